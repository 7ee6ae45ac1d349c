// The parts of the server a test can call: its settings and HTTP address, the times a user
// gives, the token file and the comparison of tokens, the arguments of a run's child.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include "platform/os/Files.h"
#include "server/AccessToken.h"
#include "server/QueueServer.h"
#include "server/ServerSettings.h"
#include "server/StatusServer.h"
#include "support/TempFolder.h"

using ::testing::HasSubstr;

namespace {

// Calls the server's settings reader, address and time parsers, token functions and argument
// builder directly, without starting a server. Tests that need a file write it into a TempFolder
// of their own, so they share no state and can run in any order. Refusals are expected as
// exceptions; for the settings a part of the message is fixed too, since it must tell the user
// which value is wrong.
TEST(ServerSettings, TheProfileIsReadAndTheCommandLineOverridesIt) {
    TempFolder folder("orv-server-settings");
    const std::string profile = folder.Path() + "OrvaneS.ini";
    os::SaveText(profile, "[Batch Server]\nWorkers=4\nHeartbeat=2\nStale=7\nRetries=0\nHttp=8080\n");
    server::SettingOverrides o;
    // Workers is given twice, 4 in the profile and 8 here, to see which wins; the other keys must
    // keep the profile's values.
    o.Workers = "8";
    const server::ServerSettings s = server::ReadServerSettings(profile, o);
    EXPECT_EQ(s.Workers, 8);
    // The profile counts in seconds and the settings in milliseconds, so Heartbeat=2 becomes 2000.
    EXPECT_EQ(s.HeartbeatMs, 2000);
    EXPECT_EQ(s.StaleMs, 7000);
    // The first run counts as an attempt: no retries still leaves one.
    EXPECT_EQ(s.MaxAttempts(), 1);
    EXPECT_EQ(s.Http, "8080");
    EXPECT_EQ(s.PollMs, 2000);  // the default
}

TEST(ServerSettings, BadValuesAreRefusedByNameAndPlace) {
    using Set = void (*)(server::SettingOverrides&);
    // Lambdas without captures convert to the plain function pointer Set. The case with two values
    // is about their relation: a stale time of 20 is below three heartbeats of 10, which make 30.
    const struct {
        Set set;
        const char* says;
    } cases[] = {
        {[](server::SettingOverrides& o) { o.Workers = "0"; }, "--workers is \"0\", which is no number above 0"},
        {[](server::SettingOverrides& o) { o.Workers = "2.5"; }, "--workers is \"2.5\", which is no whole number"},
        {[](server::SettingOverrides& o) { o.Poll = "soon"; }, "--poll is \"soon\""},
        {[](server::SettingOverrides& o) { o.Heartbeat = "10", o.Stale = "20"; }, "less than three heartbeats"},
        {[](server::SettingOverrides& o) { o.Retries = "-1"; }, "--retries is \"-1\""},
        {[](server::SettingOverrides& o) { o.Http = "localhost:80"; }, "\"localhost\" is no IP address"},
        {[](server::SettingOverrides& o) { o.Http = "127.0.0.1:70000"; }, "is no port number"},
    };
    for (const auto& c : cases) {
        // Fresh overrides for each case, or the bad value of one would cause the refusal of the
        // next.
        server::SettingOverrides o;
        c.set(o);
        try {
            server::ReadServerSettings("", o);
            ADD_FAILURE() << c.says;
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
    }
}

TEST(ServerSettings, AnHttpAddressIsTheLoopbackOneUnlessGiven) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool loopback;
    } cases[] = {
        {"8080", "127.0.0.1", 8080, true},
        {"0", "127.0.0.1", 0, true},
        {"127.0.0.2:81", "127.0.0.2", 81, true},
        {"0.0.0.0:8080", "0.0.0.0", 8080, false},
        {"[::1]:8080", "::1", 8080, true},
        {"192.0.2.7:80", "192.0.2.7", 80, false},
    };
    for (const auto& c : cases) {
        const server::HttpAddress a = server::ParseHttpAddress(c.text);
        EXPECT_EQ(a.Host, c.host) << c.text;
        EXPECT_EQ(a.Port, c.port) << c.text;
        EXPECT_EQ(a.Loopback(), c.loopback) << c.text;
    }
}

TEST(ServerSettings, NotBeforeTimes) {
    EXPECT_EQ(server::ParseNotBefore(""), 0);
    EXPECT_GT(server::ParseNotBefore("202412010230"), 0);
    // Seconds may be left out: twelve digits mean the same instant as fourteen ending in 00.
    EXPECT_EQ(server::ParseNotBefore("20241201023000"), server::ParseNotBefore("202412010230"));
    const int64_t at = server::ParseNotBefore("02:30");
    const int64_t now = static_cast<int64_t>(::time(nullptr)) * 1000;
    EXPECT_GT(at, now);
    // A time of day alone means its next occurrence, so it lies at most a day, 86400000 ms, ahead.
    EXPECT_LE(at, now + 24 * 3600 * 1000);
    // In turn: no time at all, month 13, 30 February, hour 25, and an hour without its minutes.
    for (const char* bad : {"tomorrow", "202413010230", "202402300230", "25:00", "2024120102"})
        EXPECT_THROW(server::ParseNotBefore(bad), std::exception) << bad;
}

TEST(AccessToken, OnlyAFileOfItsOwnerAloneGivesAToken) {
    TempFolder folder("orv-server-token");
    const std::string file = folder.Path() + "token";
    // The blanks around the token and the second line must not become part of it.
    os::SaveText(file, "  0123456789abcdef-token \nsecond line\n", 0600);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(server::ReadAccessToken(file), "0123456789abcdef-token");
    ::chmod(file.c_str(), 0400);
    EXPECT_EQ(server::ReadAccessToken(file), "0123456789abcdef-token");
    // Each mode gives the group or others some access, be it reading or only writing. A failure
    // prints the mode in decimal, 0644 as 420.
    for (const mode_t mode : {0644, 0620, 0602, 0660}) {
        ::chmod(file.c_str(), mode);
        EXPECT_THROW(server::ReadAccessToken(file), std::exception) << mode;
    }
    // The mode is right again, so only the token's length can be the reason for this refusal.
    os::SaveText(file, "short\n", 0600);
    ::chmod(file.c_str(), 0600);
    EXPECT_THROW(server::ReadAccessToken(file), std::exception);
    std::filesystem::create_symlink(file, folder.Path() + "link");
    EXPECT_THROW(server::ReadAccessToken(folder.Path() + "link"), std::exception);
    EXPECT_THROW(server::ReadAccessToken(folder.Path() + "missing"), std::exception);
}

TEST(AccessToken, TokensAreEqualOnlyWhenEveryByteIs) {
    EXPECT_TRUE(server::SameToken("abcdefghijklmnop", "abcdefghijklmnop"));
    // One differs in its last byte, one in the case of its first; the shorter and the longer one
    // would pass a comparison that stops at the common length.
    for (const char* other : {"abcdefghijklmnoq", "abcdefghijklmno", "abcdefghijklmnopq", "", "Abcdefghijklmnop"})
        EXPECT_FALSE(server::SameToken(other, "abcdefghijklmnop")) << other;
    // Equal byte for byte and still refused: an empty token matches nothing, not even itself.
    EXPECT_FALSE(server::SameToken("", ""));
}

// Every value stays one argument with its option: a value that looks like an option is
// still the value.
TEST(RunArguments, EachValueIsOneArgumentWithItsOption) {
    server::RunRequest r;
    r.Batch = "DHQB01";
    r.Queue = "-x";
    r.Company = "C 1";
    r.User = "--json";
    r.Database = "DB";
    r.Conditions = {"1=--help", "3="};
    r.NoLog = true;
    r.Tail = "t";
    // The order is fixed as well. The closing --json is added by RunArguments itself; the earlier
    // one is the user's name.
    EXPECT_EQ(server::RunArguments(r),
              (std::vector<std::string>{"run", "DHQB01", "--queue=-x", "--company=C 1", "--user=--json",
                                        "--database=DB", "--condition=1=--help", "--condition=3=", "--no-log",
                                        "--tail=t", "--json"}));
}

}  // namespace
