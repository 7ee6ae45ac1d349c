// Code pages: the process code page from the locale, conversions and what cannot be converted.
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"

using namespace text;

namespace {
const char kGbUtf8[] = "批处理进度显示";
const char kGb936[] = "\xC5\xFA\xB4\xA6\xC0\xED\xBD\xF8\xB6\xC8\xCF\xD4\xCA\xBE";
const char kBig5Utf8[] = "批處理進度顯示";
const char kBig5950[] = "\xA7\xE5\xB3\x42\xB2\x7A\xB6\x69\xAB\xD7\xC5\xE3\xA5\xDC";
}  // namespace

TEST(CodePage, ChineseTextsRoundTrip) {
    struct Case { int cp; const char* ansi; const char* utf8; };
    const Case cases[] = {{CP_GBK, kGb936, kGbUtf8}, {CP_BIG5, kBig5950, kBig5Utf8}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(c.ansi, c.cp), c.utf8) << c.cp;
        EXPECT_EQ(FromUtf8(c.utf8, c.cp), c.ansi) << c.cp;
        std::u16string wide = ToUtf16(c.ansi, c.cp);
        EXPECT_EQ(wide.size(), 7u);
        EXPECT_EQ(FromUtf16(wide, c.cp), c.ansi);
        EXPECT_EQ(FromUtf16(wide, CP_UTF8), c.utf8);
    }
    EXPECT_EQ(ToUtf16("\xC5\xFA", CP_GBK), u"批");
    EXPECT_EQ(Convert(kGb936, CP_GBK, CP_UTF8), kGbUtf8);
    EXPECT_EQ(Convert("\xE9", CP_WESTERN, CP_UTF8), "é");
}

TEST(CodePage, EachUnconvertibleOrMalformedCharacterBecomesOneQuestionMark) {
    struct Case { const char* in; int from; int to; const char* expected; };
    const Case cases[] = {
        {"a\xF0\x9F\x98\x80" "b", CP_UTF8, CP_GBK, "a?b"},        // no counterpart in GB
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", CP_UTF8, CP_GBK, "??"},
        {"a\xFF" "b", CP_UTF8, CP_GBK, "a?b"},                    // invalid UTF-8 byte
        {"a\xE6\x89", CP_UTF8, CP_GBK, "a?"},                     // cut-off UTF-8 sequence
        {"a\x81", CP_GBK, CP_UTF8, "a?"},                          // lone lead byte at the end
        {"\x81 x", CP_GBK, CP_UTF8, "? x"},                        // lead byte before a blank keeps the blank
        {"\xC5\xFA", CP_GBK, CP_WESTERN, "?"},
        {"", CP_GBK, CP_UTF8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.in, c.from, c.to), c.expected) << c.in;
    EXPECT_EQ(FromUtf16(u"x\U0001F600y", CP_GBK), "x?y");
    EXPECT_EQ(Convert("\xFF\xFE", CP_UTF8, CP_UTF8), "\xFF\xFE");  // same page: untouched
}


// Where a "?" would stand for a character, the strict form answers false and names the
// byte where that character begins; the same code page is checked too.
TEST(CodePage, TryConvertRefusesWhatWouldBecomeAQuestionMark) {
    struct Case { const char* in; int from; int to; bool ok; size_t badAt; const char* out; };
    const Case cases[] = {
        {kGbUtf8, CP_UTF8, CP_GBK, true, 0, kGb936},
        {"ab\xE7\x9F\xBF", CP_UTF8, CP_BIG5, false, 2, ""},  // 矿 is simplified: Big5 lacks it
        {"a\xF0\x9F\x98\x80", CP_UTF8, CP_GBK, false, 1, ""},
        {"ok\xFF", CP_UTF8, CP_UTF8, false, 2, ""},          // no UTF-8 text, though nothing converts
        {"x\x81", CP_GBK, CP_GBK, false, 1, ""},             // a lone lead byte at the end
        {"", CP_GBK, CP_BIG5, true, 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        size_t badAt = 99;
        EXPECT_EQ(TryConvert(c.in, c.from, c.to, out, &badAt), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
        } else {
            EXPECT_EQ(badAt, c.badAt) << c.in;
        }
    }
}
// Editing and cutting work on these pieces, so none may split what is one character.
TEST(CodePage, SplitCharsKeepsEveryCharacterWhole) {
    using V = std::vector<std::string>;
    struct Case { int cp; const char* in; V out; };
    const Case cases[] = {
        {CP_UTF8, "A华东", {"A", "华", "东"}},
        {CP_UTF8, "\xF0\x9F\x98\x80x", {"\xF0\x9F\x98\x80", "x"}},  // beyond the 16-bit range
        {CP_UTF8, "a\xE4\xB8", {"a", "\xE4\xB8"}},                      // cut off: one piece
        {CP_UTF8, "\x80\xFFz", {"\x80", "\xFF", "z"}},                  // malformed bytes one by one
        {CP_GBK, "A\xBB\xAA\xB6\xAB", {"A", "\xBB\xAA", "\xB6\xAB"}},  // A华东
        {CP_BIG5, "\xB3\x5C\\", {"\xB3\x5C", "\\"}},                 // 許 ends in the byte of "\\"
        {CP_GBK, "\x81 ", {"\x81", " "}},                                 // a lead byte before a blank
        // The byte ranges at their edges: lead bytes 0x81..0xFE, trail bytes from 0x40 (a
        // digit or a colon after a lead byte is a character of its own).
        {CP_GBK, "\x81\x40\xFE\xFE", {"\x81\x40", "\xFE\xFE"}},
        {CP_GBK, "\x81" "0\x81:\x81?", {"\x81", "0", "\x81", ":", "\x81", "?"}},
        {CP_GBK, "\x80" "A\xFF" "A", {"\x80", "A", "\xFF", "A"}},
        {CP_BIG5, "\xA4" "1\x80" "A", {"\xA4", "1", "\x80", "A"}},
        {CP_GBK, "\xC5", {"\xC5"}},
        {CP_WESTERN, "\xE9\xE9", {"\xE9", "\xE9"}},
        {CP_UTF8, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitChars(c.cp, c.in), c.out) << c.cp << " " << c.in;
    EXPECT_EQ(CharLength(CP_UTF8, "A华", 1), 3u);
    EXPECT_EQ(CharLength(CP_UTF8, "A华", 4), 0u);
}

TEST(CodePage, IsTakenFromTheLocaleName) {
    struct Case { const char* name; int cp; };
    const Case cases[] = {
        {"zh_CN.GBK", 936}, {"zh_CN.gb2312", 936}, {"zh_CN.GB18030", 936}, {"zh_TW.BIG5", 950},
        {"zh_HK.big5-hkscs", 950}, {"en_US.UTF-8", 65001}, {"C", 65001}, {"POSIX", 65001},
        {"", 65001}, {"de_DE.ISO-8859-1", 1252}, {"de_DE.utf8@euro", 65001},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageFromLocaleName(c.name), c.cp) << c.name;
}

TEST(CodePage, ProcessCodePageCanBeSetByTheHost) {
    int before = ProcessCodePage();
    ScopedEnv env;
    env.Set("LC_ALL", "");
    env.Set("LC_CTYPE", "zh_TW.BIG5");
    SetProcessCodePage(CP_GBK);
    EXPECT_EQ(ProcessCodePage(), CP_GBK);
    EXPECT_EQ(Ansi(kGbUtf8), kGb936);
    EXPECT_EQ(EnvironmentCodePage(), CP_BIG5) << "the terminal keeps the environment's code page";
    SetProcessCodePage(before);
    EXPECT_EQ(ProcessCodePage(), before);
}
