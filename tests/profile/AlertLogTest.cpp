// The alert log: its folder, its file of the day and its lines.
#include "profile/AlertLog.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "ProfileFixture.h"
#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Points the alert log at folders under the fixture's root by writing registry values, then reads
// back the files it produced. The tests go from the choice of folder to the daily file name and
// line format, the file's mode, an unusable folder and the exact lines of error reports. Registry
// values have to be written before a log function is called, because the folder follows from them.
class AlertLog : public ProfileFixture {};

TEST_F(AlertLog, BaseFolderPrefersClientThenServerThenTemp) {
    const std::string cli = "ClientPath=" + root + "cli\n", srv = "ServerPath=" + root + "srv\n";
    // An empty ClientPath counts as absent and falls through to ServerPath. The last row runs with
    // no registry file at all and must end in the temporary folder like the row without paths.
    struct Case { bool store; std::string values, expected; } cases[] = {
        {true, cli + srv, root + "cli"},
        {true, "ClientPath=\n" + srv, root + "srv"},
        {true, "ProfileType=0\n", root + "tmp/"},
        {false, "", root + "tmp/"},
    };
    for (const Case& c : cases) {
        // Clears the previous row's store, without which the row that wants none would still find
        // one.
        std::filesystem::remove(root + "registry.ini");
        if (c.store) Registry(c.values);
        EXPECT_EQ(GetLogBaseFolder(), c.expected) << c.values;
        EXPECT_EQ(GetAlertLogFolder(), os::JoinPath(c.expected, "Log"));
    }
}

TEST_F(AlertLog, OneFilePerDayWithStampedLines) {
    Registry("ClientPath=" + root + "cli/\n");
    // The two times are two seconds apart but on either side of midnight, so the time passed in,
    // not the clock, must pick the file.
    const TDateTime lateEvening = text::EncodeDateTime({2024, 3, 15, 23, 59, 59, 0});
    const TDateTime nextMorning = text::EncodeDateTime({2024, 3, 16, 0, 0, 1, 0});
    EXPECT_TRUE(WriteAlertLogAt("first", lateEvening));
    EXPECT_TRUE(WriteAlertLogAt("second", lateEvening));
    EXPECT_TRUE(WriteAlertLogAt("third", nextMorning));

    const std::string day1 = root + "cli/Log/Alert_ZOPALGenerator_20240315.log";
    const std::string day2 = root + "cli/Log/Alert_ZOPALGenerator_20240316.log";
    EXPECT_EQ(GetAlertLogFileName(lateEvening), day1);
    EXPECT_EQ(Read(day1), "[2024/03/15 23:59:59] first\r\n[2024/03/15 23:59:59] second\r\n");
    EXPECT_EQ(Read(day2), "[2024/03/16 00:00:01] third\r\n");
}

TEST_F(AlertLog, TheFileIsForTheServiceAndItsGroupOnly) {
    Registry("ClientPath=" + root + "cli/\n");
    const TDateTime when = text::EncodeDateTime({2024, 3, 15, 12, 0, 0, 0});
    // Under this mask a file created with mode 0666 would end up as 0644, so the expected 0640
    // cannot come from the mask alone. The mask belongs to the whole process and is put back
    // before the assertions, one of which can leave the test early.
    const mode_t old = umask(022);
    EXPECT_TRUE(WriteAlertLogAt("names a database and a user", when));
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(GetAlertLogFileName(when).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AlertLog, UnwritableFolderLosesTheLineQuietly) {
    // A regular file stands in the place of the base folder, so no Log folder can be created below
    // it, whatever rights the test runs with.
    Write("blocker", "a file where the base folder should be");
    Registry("ClientPath=" + root + "blocker\n");
    EXPECT_FALSE(WriteAlertLog("lost"));
    EConvertError error("boom");
    EXPECT_NO_THROW(WriteErrorReport(&error, "Where", "Programmer"));
}

TEST_F(AlertLog, EachErrorClassWritesItsReportLines) {
    const std::string dashes(34, '-');
    const std::string intro = text::Ansi("讯息信息:");
    // The percent sign in the third message must come out unchanged, so message text must not be
    // treated as a format string.
    EDBEngineError dbError("three", {{11, 0, "first"}, {65535, 0, "second"}, {3, 0, "third 50%"}});
    EOSError osError("Access is denied", -5);
    EInOutError ioError("File not found", 2);
    EConvertError convertError("'12%s%d' is not a valid integer value");

    // A blank where or programmer text is left out, but one with content keeps its spaces: " X"
    // gives two blanks after "on". Entries are numbered from 01, and the count line follows the
    // last of them.
    struct Case {
        const char* name;
        const std::exception* error;
        std::string where, programmer;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", nullptr, "", "", {dashes + dashes}},
        {"blank where and message", nullptr, " \t ", "  ", {dashes + dashes}},
        {"where kept untrimmed", nullptr, " X", "", {dashes + " on  X " + dashes}},
        {"programmer message", nullptr, "X", " note", {dashes + " on X " + dashes, "Programer Message:  note"}},
        {"engine error entries",
         &dbError,
         "X",
         "",
         {dashes + " on X " + dashes, intro, "EDBEngineError Error 01: Code: 11, Message: first",
          "EDBEngineError Error 02: Code: 65535, Message: second", "EDBEngineError Error 03: Code: 3, Message: third 50%",
          "ErrorMessage Count: 3"}},
        {"os error",
         &osError,
         "",
         "",
         {dashes + dashes, intro, "EWin32Error Error 01: Code: -5, Message: Access is denied", "ErrorMessage Count: 1"}},
        {"io error",
         &ioError,
         "",
         "",
         {dashes + dashes, intro, "EInOutError Error 01: Code: 2, Message: File not found", "ErrorMessage Count: 1"}},
        {"other error, percent signs kept",
         &convertError,
         "",
         "why",
         {dashes + dashes, intro, "Exception is EConvertError", "Message 01: '12%s%d' is not a valid integer value",
          "ErrorMessage Count: 1", "Programer Message: why"}},
    };
    Registry("ClientPath=" + root + "cli\n");
    for (const Case& c : cases) {
        // Starts each row without a log, so the lines read back belong to that row alone.
        std::filesystem::remove_all(root + "cli/Log");
        WriteErrorReport(c.error, c.where, c.programmer);
        auto files = AlertFiles(root + "cli/");
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_THAT(AlertLines(files[0]), ElementsAreArray(c.lines)) << c.name;
    }
}

TEST_F(AlertLog, StandardExceptionReportsItsTypeName) {
    Registry("ClientPath=" + root + "cli\n");
    std::out_of_range error("index 7");
    WriteErrorReport(&error, "", "");
    auto files = AlertFiles(root + "cli/");
    ASSERT_EQ(files.size(), 1u);
    auto lines = AlertLines(files[0]);
    // The five lines are the dashes, the introduction, the class, the message and the count; the
    // check also guards the indexing below.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Exception is std::out_of_range");
    EXPECT_EQ(lines[3], "Message 01: index 7");
}
