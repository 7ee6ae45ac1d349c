// The description of a batch's conditions in its file beside the module: what it reads
// back, and a file that says what it may not.
#include "moduleapi/BatchConditions.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Exception.h"
#include "support/TempFolder.h"

namespace {

using ::testing::HasSubstr;

// Goes the full way from description to text to file and back. Count is 4 while only 1, 2 and 4
// are described, so a gap in the numbers must survive and must not be taken for an error.
TEST(BatchConditions, TheFileReadsBackAsTheDescriptionItWasMadeFrom) {
    TempFolder folder("orv-conditions");
    // The meanings hold a semicolon, an equals sign and nothing at all, which a reader of
    // key=value lines could cut short or drop.
    const TBatchConditions written{"TSTB01",
                                   4,
                                   {{1, "base date", TConditionForm::Date, true, "the day; its stock"},
                                    {2, "period", TConditionForm::DateRange, true, ""},
                                    {4, "site", TConditionForm::Single, false, "a = b; c"}}};
    // The folder and the module's name stay and only the ending changes, from .so to .conditions.
    const std::string file = ConditionsFileOf(folder.Path() + "TSTB01S.so");
    EXPECT_EQ(file, folder.Path() + "TSTB01S.conditions");
    std::ofstream(file) << ConditionsFileText(written);
    const auto read = ReadConditionsFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Batch, "TSTB01");
    EXPECT_EQ(read->Count, 4);
    // Stops here on a wrong size, because the loop indexes three items.
    ASSERT_EQ(read->Items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->Items[i].Number, written.Items[i].Number);
        EXPECT_EQ(read->Items[i].Name, written.Items[i].Name);
        EXPECT_EQ(read->Items[i].Form, written.Items[i].Form);
        EXPECT_EQ(read->Items[i].Required, written.Items[i].Required);
        EXPECT_EQ(read->Items[i].Meaning, written.Items[i].Meaning);
    }
    // A file that is not there gives an empty result, not an exception.
    EXPECT_FALSE(ReadConditionsFile(folder.Path() + "NONE.conditions"));
}

// Each text breaks one rule, and the error must begin with the file's path and name the section.
// 10000 is the first number above the range of Count, and condition 3 is the first one beyond a
// Count of 2.
TEST(BatchConditions, AFileThatSaysWhatItMayNotIsRefusedByName) {
    TempFolder folder("orv-conditions");
    const std::string file = folder.Path() + "X.conditions";
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"[Conditions]\n", "[Conditions] Count must be a number from 0 to 9999"},
        {"[Conditions]\nCount=10000\n", "[Conditions] Count must be a number from 0 to 9999"},
        {"[Conditions]\nCount=2\n[Condition 1]\nForm=month\n", "[Condition 1] Form=month is none of"},
        {"[Conditions]\nCount=2\n[Condition 2]\nRequired=maybe\n", "[Condition 2] Required must be yes or no"},
        {"[Conditions]\nCount=2\n[Condition 3]\nName=x\n", "[Condition 3] is no condition of 1 to Count 2"},
    };
    for (const auto& c : cases) {
        // Opening the stream truncates the file, so nothing of the case before is left in it.
        std::ofstream(file) << c.text;
        try {
            ReadConditionsFile(file);
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(file + ": " + c.says)) << c.text;
        }
    }
    // A folder under the file's name is there but cannot be read, which must raise and not pass
    // for a missing file.
    std::filesystem::create_directories(folder.Path() + "Y.conditions");
    EXPECT_THROW(ReadConditionsFile(folder.Path() + "Y.conditions"), Exception);
}

}  // namespace
