// What batchsvr run makes of a run's results: the exit status, and the JSON text, which a
// JSON reader must take whatever bytes the texts hold.
#include "host/RunReport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

namespace {

TEST(RunReport, TheResultMessageGivesTheExitStatus) {
    const struct {
        bool raised;
        const char* message;
        int status;
    } cases[] = {
        {false, "Commits: 3 Records, RollBacks: 0 Records; ", kRunClean},
        {false, "Commits: 0 Records, RollBacks: 0 Records; ", kRunClean},
        {false, "无符合的信息!!; Commits: 0 Records, RollBacks: 0 Records; ", kRunMessages},
        {false, "Commits: 3 Records, RollBacks: 0 Records; Write To LogFile Error!! x: y; ", kRunMessages},
        // A rollback is a partial failure whatever else the run says.
        {false, "Commits: 2 Records, RollBacks: 1 Records; ", kRunRolledBack},
        {false, "Write DHQLA Error!! (x); Commits: 2 Records, RollBacks: 1 Records; ", kRunRolledBack},
        {false, "", kRunMessages},  // no summary: the run did not end as one does
        {true, "Commits: 2 Records, RollBacks: 1 Records; ", kRunRaised},
    };
    for (const auto& c : cases) EXPECT_EQ(RunExitStatus(c.raised, c.message), c.status) << c.message;
}

TEST(RunReport, JsonStringsReadBackAsTheTextTheyHold) {
    const struct {
        std::string text;
        std::u16string read;
    } cases[] = {
        {"plain", u"plain"},
        {"quote \" backslash \\ slash /", u"quote \" backslash \\ slash /"},
        {"CR\r LF\n tab\t bell\x07 nul" + std::string(1, '\0') + " del\x7f", u"CR\r LF\n tab\t bell\x07 nul" + std::u16string(1, u'\0') + u" del\x7f"},
        {"中文 \xF0\x9F\x98\x80", u"中文 \U0001F600"},
        // Bytes that are no UTF-8 (a path of another code page, a cut sequence, an overlong
        // form, a surrogate) become replacement characters, one per byte.
        {"GB \xD6\xD0", u"GB \uFFFD\uFFFD"},
        {"cut \xE4\xB8", u"cut \uFFFD\uFFFD"},
        {"overlong \xC0\xAF", u"overlong \uFFFD\uFFFD"},
        {"surrogate \xED\xA0\x80", u"surrogate \uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::string json = "[" + JsonString(c.text) + "]";
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        EXPECT_EQ(doc.array().at(0).toString().toStdU16String(), c.read) << json;
    }
}

}  // namespace
