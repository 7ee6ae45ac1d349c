// The language library as the translator loads it: the real file, looked up by name.
#include <gtest/gtest.h>

#include "platform/os/DynLib.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"

namespace {

using ConvertProc = std::string (*)(const std::string&);

class Vuzezavedu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lib = os::Library(os::HostFolder() + "../lib/" + os::MapLibraryName("Vuzezavedu.dll"));
        ASSERT_TRUE(lib.valid()) << lib.Error();
        toBig5 = lib.Symbol<std::string(const std::string&)>("GBtoBIG5");
        toGB = lib.Symbol<std::string(const std::string&)>("BIG5toGB");
    }
    static void TearDownTestSuite() { lib.Close(); }

    static std::string GB(const char* utf8) { return text::FromUtf8(utf8, text::CP_GBK); }
    static std::string Big5(const char* utf8) { return text::FromUtf8(utf8, text::CP_BIG5); }

    static inline os::Library lib;
    static inline ConvertProc toBig5 = nullptr;
    static inline ConvertProc toGB = nullptr;
};

}  // namespace

TEST_F(Vuzezavedu, ExportsEverythingTheWrapperLooksUp) {
    for (const char* name : {"GBtoBIG5", "BIG5toGB", "GetBIG5Data", "GetGBData", "SaveOrder", "SimplifiedToTraditional",
                             "TraditionalToSimplified"})
        EXPECT_NE(lib.Address(name), nullptr) << name;
    ASSERT_NE(toBig5, nullptr);
    ASSERT_NE(toGB, nullptr);
}

TEST_F(Vuzezavedu, ConvertsCharactersNotJustBytes) {
    struct Case { const char *simplified, *traditional; } cases[] = {
        {"批处理进度显示", "批處理進度顯示"},
        {"为了里面的线", "為了裡面的線"},        // Taiwan forms, all of them in Big5
        {"头发后面", "頭髮後面"},                // phrases pick the right character
        {"DHQB01 补货建议: 100%", "DHQB01 補貨建議: 100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toBig5(GB(c.simplified)), Big5(c.traditional)) << c.simplified;
        EXPECT_EQ(toGB(Big5(c.traditional)), GB(c.simplified)) << c.traditional;
    }
}

// A NUL byte is a character of the text like any other: what follows it is converted too.
TEST_F(Vuzezavedu, NulBytesAreKept) {
    const std::string nul(1, '\0');
    EXPECT_EQ(toBig5(GB("批") + nul + GB("处理") + nul), Big5("批") + nul + Big5("處理") + nul);
    EXPECT_EQ(toGB(nul + Big5("進度")), nul + GB("进度"));
}

TEST_F(Vuzezavedu, WithoutCounterpartGivesQuestionMark) {
    // "ā" exists in GB but not in Big5; a lone lead byte is no character at all.
    EXPECT_EQ(toBig5(GB("a ā b")), "a ? b");
    EXPECT_EQ(toBig5(std::string("x\xB4", 2)), "x?");
    EXPECT_EQ(toGB("y" + std::string("\xA4", 1)), "y?");
}

// A UTF-8 system's texts stay UTF-8: only the characters change.
TEST_F(Vuzezavedu, Utf8TextsConvertWithinUtf8) {
    auto toTrad = lib.Symbol<std::string(const std::string&)>("SimplifiedToTraditional");
    auto toSimp = lib.Symbol<std::string(const std::string&)>("TraditionalToSimplified");
    ASSERT_NE(toTrad, nullptr);
    ASSERT_NE(toSimp, nullptr);
    const std::string nul(1, '\0');
    struct Case { std::string simplified, traditional; } cases[] = {
        {"批处理处理进度-[Q01]", "批處理處理進度-[Q01]"},
        {"区间选择", "區間選擇"},
        {"为了里面的线", "為了裡面的線"},
        {"ā" + nul + "头发", "ā" + nul + "頭髮"},  // what Big5 lacks is kept, and so is a NUL
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toTrad(c.simplified), c.traditional) << c.simplified;
        EXPECT_EQ(toSimp(c.traditional), c.simplified) << c.traditional;
    }
    EXPECT_EQ(toTrad("a\xFF" "进\xE8"), "a?進?") << "malformed bytes";
}
