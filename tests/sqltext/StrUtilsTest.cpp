// The string and list utilities used on SQL texts.
#include "sqltext/StrUtils.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace {

// Every test sets the code page it needs; the process one depends on the environment.
class StrUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = text::ProcessCodePage(); text::SetProcessCodePage(text::CP_UTF8); }
    void TearDown() override { text::SetProcessCodePage(saved_); }
    int saved_ = 0;
};

TEST_F(StrUtilsTest, ExtractFieldCountsFieldsFromOne) {
    struct Case {
        const char* text;
        const char* sep;
        int n;
        const char* expected;
    } cases[] = {
        {"a;b;c", ";", 1, "a"},     {"a;b;c", ";", 2, "b"},  {"a;b;c", ";", 3, "c"},
        {"a;b;c", ";", 4, ""},      {"a;b;", ";", 2, "b"},   {"a;b;", ";", 3, ""},
        {"a;b;", ";", 4, ""},       {"abc", ";", 1, "abc"},  {"abc", ";", 2, ""},
        {"a;b", ";", 0, ""},        {"a;b", ";", -1, ""},    {"", ";", 1, ""},
        {";b", ";", 1, ""},         {";b", ";", 2, "b"},     {"update  T set", " ", 2, ""},
        {"update T set", " ", 2, "T"}, {"a::b::c", "::", 3, "c"}, {"abc", "", 1, "abc"},
        {"name\x03" "caption", "\x03", 2, "caption"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractField(c.text, c.sep, c.n), c.expected) << c.text << " N=" << c.n;
}

TEST_F(StrUtilsTest, SplitHeadCutsAtTheFirstSeparator) {
    std::string text = "select a FROM b FROM c";
    std::string head = "old";
    SplitHead(text, " FROM ", head);
    EXPECT_EQ(head, "select a");
    EXPECT_EQ(text, "b FROM c");

    text = "select a from b";
    SplitHead(text, " FROM ", head);  // case-sensitive
    EXPECT_EQ(head, "select a from b");
    EXPECT_EQ(text, "");

    text = "a,b";
    SplitHead(text, "", head);  // an empty separator is never found
    EXPECT_EQ(head, "a,b");
    EXPECT_EQ(text, "");
}

TEST_F(StrUtilsTest, ChooseValueCopiesTheChosenVariantWhole) {
    Variant array = Variant::ArrayOf({"x", 2});
    Variant chosen = ChooseValue(true, array, Variant(5));
    array.At(0) = "changed";
    ASSERT_TRUE(chosen.IsArray());
    EXPECT_EQ(chosen.At(0).AsString(), "x");
    EXPECT_EQ(ChooseValue(false, array, Variant(5)).AsInteger(), 5);
    EXPECT_TRUE(ChooseValue(false, array, Variant::Null()).IsNull());
}

TEST_F(StrUtilsTest, ReplaceAllReplacesUntilNoOccurrenceIsLeft) {
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        bool trim;
        const char* expected;
    } cases[] = {
        {"$$A join $$B", "$$", "DB1..", false, "DB1..A join DB1..B"},
        {"$$$", "$$", "$", false, "$"},           // the replacement forms a new occurrence
        {"aaaa", "aa", "a", false, "a"},
        {"xabcabcx", "abc", "", false, "xx"},
        {" $$A ", "$$", "$$", false, " $$A "},    // equal: nothing replaced
        {" abc ", "abc", "ABC", true, "abc"},     // equal apart from case: only trimmed
        {"  \t$$T\r\n", "$$", "", true, "T"},
        {"  keep \n", "x", "y", false, "  keep \n"},
        {"text", "", "y", false, "text"},
        {"", "$$", "DB..", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText, c.trim), c.expected) << c.text;
}

TEST_F(StrUtilsTest, ReplaceAllRefusesANewTextThatContainsTheOld) {
    try {
        ReplaceAll("select * from $$A", "$$", "x$$", false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("x$$"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("never end"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(ReplaceAll("", "a", "ba", false), Exception);
    // A new text that forms the old one with its neighbour, and then again with its next
    // copy (its end "a" before its own start "b"), is refused too instead of growing for ever.
    try {
        ReplaceAll("abb", "ab", "bbXaa", false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("does not come to an end"), std::string::npos) << e.Message();
    }
    // One that stops feeding itself is replaced to the end.
    EXPECT_EQ(ReplaceAll("aab", "ab", "ba", false), "baa");
}

// In GB text "\xB0" "A" is one character whose trail byte is "A": a match must never
// start on that trail byte, also after replacements moved it.
TEST_F(StrUtilsTest, SearchesNeverMatchOnATrailByte) {
    text::SetProcessCodePage(text::CP_GBK);
    EXPECT_EQ(ReplaceAll("\xB0" "AA", "AA", "x", false), "\xB0" "AA");
    EXPECT_EQ(ReplaceAll("AA\xB0" "AA", "AA", "", false), "\xB0" "AA");
    EXPECT_EQ(ReplaceAll("A\xB0" "AAA", "AA", "A", false), "A\xB0" "AA");
    EXPECT_EQ(ReplaceAll("x\xB0" "AAA", "AA", "y", false), "x\xB0" "Ay");
    EXPECT_EQ(ExtractField("\xB0" "AA", "A", 2), "");
    EXPECT_EQ(ExtractField("\xB0" "A;b", ";", 2), "b");
    std::string text = "\xB0" "AAx";
    std::string head;
    SplitHead(text, "A", head);
    EXPECT_EQ(head, "\xB0" "A");
    EXPECT_EQ(text, "x");
}

// ReplaceAll resumes its search near the last replacement instead of at the start; on
// random texts it must give what the plain search from the start gives.
TEST_F(StrUtilsTest, ReplaceAllAgreesWithSearchingFromTheStart) {
    auto plain = [](std::string s, const std::string& o, const std::string& n) {
        for (size_t p; (p = text::AnsiPos(o, s)) != 0;) s.replace(p - 1, o.size(), n);
        return s;
    };
    const char alphabet[] = {'a', 'b', '\xB0', '\x81'};
    const std::pair<std::string, std::string> rules[] = {
        {"ab", "b"}, {"ba", "a"}, {"aa", ""}, {"a\xB0", "b"}, {"\xB0" "a", "bb"}, {"aba", "bb"}, {"b", "\xB0"}};
    std::mt19937 random(7);
    for (int round = 0; round < 800; ++round) {
        text::SetProcessCodePage(round % 2 ? text::CP_GBK : text::CP_UTF8);
        std::string s;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) s += alphabet[random() % 4];
        for (const auto& [o, n] : rules) EXPECT_EQ(ReplaceAll(s, o, n, false), plain(s, o, n)) << s << " " << o;
    }
}

}  // namespace
