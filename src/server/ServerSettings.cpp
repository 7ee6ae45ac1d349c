// The settings of the batch server, from the profile and the command line.
#include "server/ServerSettings.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdlib>

#include "platform/core/Exception.h"
#include "platform/os/IniFile.h"
#include "platform/text/AnsiText.h"

namespace server {
namespace {

// One setting's text, where it came from ("Workers of [Batch Server] in FILE", "--workers").
struct Given {
    // Kept as it was written, blanks included: Number trims a copy of its own, so that the error
    // quotes what the user typed.
    std::string text;
    std::string where;
};

// Strict by comparing the end pointer with the end of the trimmed text: "1.5" passes, while "2s"
// stops strtod at the "s" and is refused with the setting's place in the message.
double Number(const Given& g, double min) {
    const std::string t = text::Trim(g.text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also reads "inf" and "nan"; isfinite has to refuse them, since a NaN compares false
    // with min and would get past the range test.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v) || v < min)
        throw Exception(g.where + " is \"" + g.text + "\", which is no number" +
                        (min > 0 ? " above 0" : " of 0 or more"));
    return v;
}

// The cap of 1000000 keeps the cast to int in range. "1e3" is taken as 1000, "2.5" is refused
// because floor changes it.
int Whole(const Given& g, int min) {
    const double v = Number(g, min);
    if (v != std::floor(v) || v > 1000000) throw Exception(g.where + " is \"" + g.text + "\", which is no whole number");
    return static_cast<int>(v);
}

// The smallest value taken is 0.001 s, which is 1 ms, so a time read here never rounds down to 0;
// "2.5" gives 2500.
int64_t Milliseconds(const Given& g) { return static_cast<int64_t>(std::llround(Number(g, 0.001) * 1000.0)); }

}  // namespace

// Starts from the defaults of ServerSettings and replaces just what one of the two sources gives.
// The checks at the end come after all of this because they judge the values in their final
// combination, wherever each came from.
ServerSettings ReadServerSettings(const std::string& profileFile, const SettingOverrides& o) {
    ServerSettings s;
    std::optional<os::IniFile> ini;
    if (!profileFile.empty()) ini.emplace(profileFile);
    // The command line's value, else the profile's, else none.
    auto given = [&](const char* key, const std::optional<std::string>& option, const char* optionName)
        -> std::optional<Given> {
        // An option that is set wins even when its text is empty: an empty --http clears an
        // address from the profile, while an empty number is refused by Number.
        if (option) return Given{*option, optionName};
        if (ini && ini->ValueExists(kServerSection, key))
            return Given{ini->ReadString(kServerSection, key, ""),
                         std::string(key) + " of [" + kServerSection + "] in " + profileFile};
        return std::nullopt;
    };
    if (auto g = given("Workers", o.Workers, "--workers")) s.Workers = Whole(*g, 1);
    if (auto g = given("Poll", o.Poll, "--poll")) s.PollMs = Milliseconds(*g);
    if (auto g = given("Heartbeat", o.Heartbeat, "--heartbeat")) s.HeartbeatMs = Milliseconds(*g);
    if (auto g = given("Stale", o.Stale, "--stale")) s.StaleMs = Milliseconds(*g);
    // 0 is allowed here: MaxAttempts() is then 1, the first run alone.
    if (auto g = given("Retries", o.Retries, "--retries")) s.Retries = Whole(*g, 0);
    // Calls Number directly because Milliseconds refuses 0, and a grace of 0 is a valid setting.
    if (auto g = given("Grace", o.Grace, "--grace")) s.GraceMs = static_cast<int64_t>(std::llround(Number(*g, 0) * 1000.0));
    if (auto g = given("StopWait", o.StopWait, "--stop-wait")) s.StopWaitMs = Milliseconds(*g);
    if (auto g = given("Http", o.Http, "--http")) s.Http = text::Trim(g->text);
    if (auto g = given("TokenFile", o.TokenFile, "--token-file")) s.TokenFile = text::Trim(g->text);
    if (auto g = given("Recent", o.Recent, "--recent")) s.Recent = Whole(*g, 0);
    // Checked on the merged values, so one changed setting can fail against the other's default: a
    // heartbeat of 30 s with the default stale time compares 60000 with 90000 and raises. Exactly
    // three heartbeats pass.
    if (s.StaleMs < 3 * s.HeartbeatMs)
        throw Exception("the stale time (" + std::to_string(s.StaleMs) + " ms) is less than three heartbeats (" +
                        std::to_string(s.HeartbeatMs) + " ms each): a live server would be taken for dead");
    // Called for its exception alone, so that a bad address fails while the settings are read;
    // s.Http keeps the text and the parsed result is dropped.
    if (!s.Http.empty()) ParseHttpAddress(s.Http);
    return s;
}

std::string DescribeSettings(const ServerSettings& s) {
    auto seconds = [](int64_t ms) {
        char buf[32];
        // %g drops trailing zeros: 2000 ms reads "2 s", 1500 ms "1.5 s".
        std::snprintf(buf, sizeof buf, "%g s", static_cast<double>(ms) / 1000.0);
        return std::string(buf);
    };
    return std::to_string(s.Workers) + (s.Workers == 1 ? " worker" : " workers") + ", poll " + seconds(s.PollMs) +
           ", heartbeat " + seconds(s.HeartbeatMs) + ", stale " + seconds(s.StaleMs) + ", " +
           std::to_string(s.Retries) + (s.Retries == 1 ? " retry" : " retries") + ", grace " + seconds(s.GraceMs) +
           ", stop wait " + seconds(s.StopWaitMs);
}

bool HttpAddress::Loopback() const {
    in_addr v4{};
    if (::inet_pton(AF_INET, Host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return Host == "::1";
}

HttpAddress ParseHttpAddress(const std::string& text) {
    // The parameter does not hide the namespace here, because a name before "::" is looked up
    // among namespaces and types only.
    const std::string t = text::Trim(text);
    HttpAddress a;
    std::string port = t;
    a.Host = "127.0.0.1";
    if (!t.empty() && t[0] == '[') {
        // For "[::1]:8080" the "]:" is found at 4, so the host is the 3 characters from 1, "::1",
        // and the port starts at 6.
        const size_t close = t.find("]:");
        if (close == std::string::npos) throw Exception("--http " + t + ": write [ADDRESS]:PORT for an IPv6 address");
        a.Host = t.substr(1, close - 1);
        port = t.substr(close + 2);
    } else if (const size_t colon = t.rfind(':'); colon != std::string::npos) {
        // Split at the last colon. A bare "::1" therefore gives the host ":" and is refused below,
        // which is why IPv6 needs the brackets.
        a.Host = t.substr(0, colon);
        port = t.substr(colon + 1);
    }
    // inet_pton takes numeric addresses only and looks no names up, so "localhost" is refused.
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, a.Host.c_str(), &v4) != 1 && ::inet_pton(AF_INET6, a.Host.c_str(), &v6) != 1)
        throw Exception("--http " + t + ": \"" + a.Host + "\" is no IP address (write PORT, ADDRESS:PORT or [ADDRESS]:PORT)");
    // The order matters: stoi runs only on one to five digits, so it can neither throw nor
    // overflow, and a sign or a blank is refused before it.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        throw Exception("--http " + t + ": \"" + port + "\" is no port number (0 to 65535; 0 takes a free one)");
    a.Port = std::stoi(port);
    return a;
}

}  // namespace server
