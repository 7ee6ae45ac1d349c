// The stored password form: decoding, encoding and what a bad stored text gives.
#include "profile/SQLSa.h"

#include <gmock/gmock.h>

#include "ProfileFixture.h"
#include "platform/core/RunScope.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

bool IsLowerHex(const std::string& s) { return s.find_first_not_of("0123456789abcdef") == std::string::npos; }

}  // namespace

TEST(SQLSa, EveryByteRoundTripsAtEveryPosition) {
    // Each shift puts every byte value at every position of the rotation cycle and far beyond.
    for (int shift = 0; shift < 16; ++shift) {
        std::string plain;
        for (int i = 0; i < 512; ++i) plain += static_cast<char>((i * 7 + shift) & 0xFF);
        std::string stored = EncodeSQLSa(plain);
        ASSERT_EQ(stored.size(), plain.size() * 2);
        ASSERT_TRUE(IsLowerHex(stored));
        ASSERT_EQ(DecodeSQLSa(stored), plain) << "shift " << shift;
    }
    for (int b = 0; b < 256; ++b)
        for (size_t pos = 0; pos < 16; ++pos) {
            std::string plain(16, 'x');
            plain[pos] = static_cast<char>(b);
            ASSERT_EQ(DecodeSQLSa(EncodeSQLSa(plain)), plain) << "byte " << b << " at " << pos + 1;
        }
}

TEST(SQLSa, StoredFormHidesThePlainText) {
    std::string plain = "secret";
    std::string stored = EncodeSQLSa(plain);
    std::string plainHex;
    for (unsigned char c : plain) plainHex += "0123456789abcdef"[c >> 4], plainHex += "0123456789abcdef"[c & 15];
    EXPECT_NE(stored, plainHex);
}

TEST(SQLSa, TheEmptyPasswordHasItsMarkerAndIncompleteTextsDecodeToNothing) {
    const std::string encodedMarker = EncodeSQLSa(kEmptyPasswordMarker);
    EXPECT_EQ(EncodeSQLSa(""), encodedMarker);
    EXPECT_EQ(EncodeSQLSa("").size(), 72u);

    std::string upper = EncodeSQLSa("Pa55word");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case { std::string stored, plain; } cases[] = {
        {"", ""},
        {"a", ""},                                   // no complete pair
        {encodedMarker, ""},                         // the marker stands for the empty password
        {upper, "Pa55word"},                         // either case of digits
        {EncodeSQLSa("abc") + "f", "abc"},           // a last digit without partner is ignored
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeSQLSa(c.stored), c.plain) << c.stored;
}

class SQLSaReport : public ProfileFixture {};

TEST_F(SQLSaReport, BadPairGivesTheMarkerAndOneReport) {
    Registry("ServerPath=" + root + "srv\n");
    const std::string good = EncodeSQLSa("ab");
    for (std::string bad : {"g1", "1g"}) {
        std::filesystem::remove_all(root + "srv/Log");
        std::string stored = good + bad + EncodeSQLSa("cd");
        EXPECT_EQ(DecodeSQLSa(stored), kBadPasswordMarker);

        auto files = AlertFiles(root + "srv/");
        ASSERT_EQ(files.size(), 1u);
        auto lines = AlertLines(files[0]);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], std::string(34, '-') + " on " + EncodeSQLSa("DecodeSQLSa") + " " + std::string(34, '-'));
        EXPECT_EQ(lines[1], text::Ansi("讯息信息:"));
        EXPECT_EQ(lines[2], "Exception is EConvertError");
        EXPECT_THAT(lines[3], HasSubstr("Message 01: "));
        EXPECT_EQ(lines[4], "ErrorMessage Count: 1");
        EXPECT_EQ(lines[5], "Programer Message: " + text::Ansi("解析 Sa 时发生错误!"));
        // The report names neither the routine in clear nor any part of the stored text.
        std::string all = Read(files[0]);
        EXPECT_THAT(all, Not(HasSubstr("DecodeSQLSa")));
        EXPECT_THAT(all, Not(HasSubstr(bad)));
        EXPECT_THAT(all, Not(HasSubstr(good)));
    }
}

// A run reads the profile in several places (host, framework, each back end), each with
// its own copy of the reader: a bad stored text is reported once per run, each bad text
// on its own, and again in the next run.
TEST_F(SQLSaReport, OneReportPerBadTextAndRun) {
    Registry("ServerPath=" + root + "srv\n");
    auto reports = [&] {
        auto files = AlertFiles(root + "srv/");
        if (files.empty()) return 0;
        int n = 0;
        for (const std::string& line : AlertLines(files[0])) n += line.rfind("Programer Message: ", 0) == 0;
        return n;
    };
    {
        TRunScope run;
        for (int read = 0; read < 8; ++read) EXPECT_EQ(DecodeSQLSa("zz"), kBadPasswordMarker);
        EXPECT_EQ(reports(), 1);
        {
            TRunScope backEnd;  // opened inside the run: the same run
            DecodeSQLSa("zz");
            DecodeSQLSa("yy");
        }
        DecodeSQLSa("yy");
        EXPECT_EQ(reports(), 2);
    }
    {
        TRunScope next;
        DecodeSQLSa("zz");
        DecodeSQLSa("zz");
    }
    EXPECT_EQ(reports(), 3);
    DecodeSQLSa("zz");  // outside a run every decoding is its own
    DecodeSQLSa("zz");
    EXPECT_EQ(reports(), 5);
}
