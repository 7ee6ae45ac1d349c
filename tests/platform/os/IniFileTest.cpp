// INI files: sections, keys, values as written, repeated keys.
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include "platform/core/RunScope.h"
#include "platform/os/Files.h"
#include "support/TempFolder.h"

namespace {
// Checks how INI text is looked up, listed and converted, and when a file is read again. The
// fixture writes this text to a file before a test starts, and the tests open it by path through
// os::IniFile. The text holds the awkward cases: blanks around a value, a key repeated in other
// case, quotes, a semicolon and numbers in several forms.
const char kIni[] =
    "[System]\n"
    "MainDBKind = 0 \n"
    "Alias=DEMO;extra\n"
    "Quoted=\"a b\"\n"
    "Number=12x\n"
    "Hex=$10\n"
    "alias=second\n"
    "Zeta=last\n"
    "[Other]\n"
    "K=\xC5\xFA\n";
}  // namespace

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { os::SaveText(path, kIni); }
    TempFolder dir;
    // Built from dir, so dir must stay declared above it: members are initialised in the order of
    // their declaration.
    std::string path = dir / "OrvaneS.ini";
};

TEST_F(IniFileTest, ReadsTextsAndIntegersWithDefaults) {
    os::IniFile ini(path);
    EXPECT_TRUE(ini.Exists());
    struct Case { const char* section; const char* key; const char* expected; };
    // Section and key match in any case. Blanks around a value are dropped, so " 0 " reads as "0",
    // but quotes stay part of it.
    const Case cases[] = {
        {"System", "MainDBKind", "0"},
        {"SYSTEM", "alias", "DEMO;extra"},  // the first of a repeated key; ";" is part of the value
        {"system", "Quoted", "\"a b\""},
        {"Other", "k", "\xC5\xFA"},
        {"System", "Missing", "def"},
        {"Missing", "Alias", "def"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.key;
    EXPECT_EQ(ini.ReadInteger("System", "MainDBKind", 9), 0);
    // "12x" is not a number as a whole, so the default 9 comes back and not the leading 12.
    EXPECT_EQ(ini.ReadInteger("System", "Number", 9), 9);
    // A leading $ marks hexadecimal: $10 is 16.
    EXPECT_EQ(ini.ReadInteger("System", "Hex", 9), 16);
    EXPECT_EQ(ini.ReadInteger("System", "None", -1), -1);
    EXPECT_TRUE(ini.SectionExists("other"));
    EXPECT_FALSE(ini.SectionExists("nothing"));
    EXPECT_TRUE(ini.ValueExists("system", "ZETA"));
}

TEST_F(IniFileTest, ListsEntriesInFileOrderOnce) {
    os::IniFile ini(path);
    // The second alias line is left out and Zeta after it is kept. Entries come back as key=value
    // without the blanks around the equals sign.
    EXPECT_EQ(ini.ReadSectionValues("system"),
              (std::vector<std::string>{"MainDBKind=0", "Alias=DEMO;extra", "Quoted=\"a b\"", "Number=12x",
                                        "Hex=$10", "Zeta=last"}));
    EXPECT_EQ(ini.ReadSection("Other"), (std::vector<std::string>{"K"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"System", "Other"}));
    EXPECT_TRUE(ini.ReadSectionValues("none").empty());
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    os::IniFile ini(dir / "missing.ini");
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("System", "Alias", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("System", "MainDBKind", 3), 3);
    EXPECT_TRUE(ini.ReadSections().empty());
}

// Within a run a file is read once; the next run, and every reading outside a run, sees the
// file as it is then.
TEST_F(IniFileTest, ARunReadsTheFileOnce) {
    // Each call builds a new IniFile, so what a run remembers cannot live in the object itself.
    const auto alias = [&] { return os::IniFile(path).ReadString("System", "Alias", "none"); };
    {
        const TRunScope run;
        EXPECT_EQ(alias(), "DEMO;extra");
        os::SaveText(path, "[System]\nAlias=CHANGED\n");
        EXPECT_EQ(alias(), "DEMO;extra");
        EXPECT_EQ(os::IniFile(path).ReadSections(), (std::vector<std::string>{"System", "Other"}));
    }
    EXPECT_EQ(alias(), "CHANGED");
    // Begins after the rewrite, so it must not find the text remembered by the first run.
    const TRunScope next;
    EXPECT_EQ(alias(), "CHANGED");
}
