// Operations on 8-bit texts with double-byte characters.
#include "platform/text/AnsiText.h"

#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

using namespace text;

TEST(AnsiPos, NeverMatchesOnATrailByte) {
    // GB 0x81 0x5C and Big5 0xB3 0x5C ("許") are single characters whose second byte is "\".
    struct Case { const char* sub; const char* s; int cp; size_t expected; };
    const Case cases[] = {
        {"\\", "\x81\x5C" "a\\b", CP_GBK, 4},
        {"\\", "\x81\x5C", CP_GBK, 0},
        {"|", "\x81\x7C|", CP_GBK, 3},
        {"\\", "\xB3\x5C" "\\", CP_BIG5, 3},
        {"\x5C\x81", "\x81\x5C\x81\x5C", CP_GBK, 0},
        {"\x81\x5C", "ab\x81\x5C", CP_GBK, 3},
        {"\\", "\x81\x5C" "a\\b", CP_UTF8, 2},  // not a double-byte page: plain search
        {"b", "abc", CP_GBK, 2},
        {"", "abc", CP_GBK, 0},
        {"abcd", "abc", CP_GBK, 0},
        {"\xE5\xA4\x84", "\xE6\x89\xB9\xE5\xA4\x84", CP_UTF8, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiPos(c.sub, c.s, c.cp), c.expected) << c.s;
}

TEST(AnsiText, TrimRemovesCodesUpToBlank) {
    std::string s = std::string("\0\t\r\n \x1F", 6) + "a b" + std::string("\0 \x20", 3);
    EXPECT_EQ(Trim(s), "a b");
    EXPECT_EQ(TrimLeft(" x "), "x ");
    EXPECT_EQ(TrimRight(" x "), " x");
    EXPECT_EQ(Trim("\x81\x20"), "\x81");  // bytes above 32 are never blanks
    EXPECT_EQ(Trim("   "), "");
}

TEST(AnsiText, CaseChangesLeaveDoubleByteCharactersAloneAndBytesCompareUnsigned) {
    EXPECT_EQ(UpperCase("abC\xC5\xFA"), "ABC\xC5\xFA");
    EXPECT_EQ(LowerCase("AbC\xC5\xDA"), "abc\xC5\xDA");
    EXPECT_TRUE(SameText("Orvane", "ORVANE"));
    EXPECT_FALSE(SameText("a", "ab"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_LT(CompareText("ab", "AB c"), 0);
    EXPECT_GT(CompareStr("\x81", "a"), 0);  // bytes compare unsigned
    EXPECT_LT(CompareStr("B", "a"), 0);
    EXPECT_EQ(QuotedStr("O'Neil"), "'O''Neil'");
    EXPECT_EQ(QuotedStr(""), "''");
}
