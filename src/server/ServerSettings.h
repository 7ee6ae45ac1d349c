#pragma once
// The settings of "batchsvr serve": the section [Batch Server] of the server profile,
// each overridden by its option on the command line. The section is read again when the
// server gets SIGHUP (the HTTP address only at the start).
//
//   [Batch Server]
//   Workers=2        ; runs at once
//   Poll=2           ; seconds between two looks at the queue
//   Heartbeat=10     ; seconds between two heartbeats of a running row
//   Stale=60         ; seconds another server's heartbeat may stand still before its rows
//                    ; are taken over (at least three heartbeats)
//   Retries=2        ; times an interrupted row is run again before it is left failed
//   Grace=300        ; seconds SIGTERM lets running runs finish before it stops them
//   StopWait=60      ; seconds a run asked to stop has before it is killed
//   Http=            ; [ADDRESS:]PORT of the status page; the address 127.0.0.1 unless given
//   TokenFile=       ; the file of the token that submit and cancel over HTTP need (0600)
//   Recent=50        ; ended rows the status page shows
#include <cstdint>
#include <optional>
#include <string>

namespace server {

struct ServerSettings {
    int Workers = 2;
    int64_t PollMs = 2000;
    int64_t HeartbeatMs = 10000;
    int64_t StaleMs = 60000;
    int Retries = 2;
    int64_t GraceMs = 300000;
    int64_t StopWaitMs = 60000;
    std::string Http;
    std::string TokenFile;
    int Recent = 50;
    // The times a row may be taken: the first run and the retries.
    int MaxAttempts() const { return 1 + Retries; }
};

// What the command line gives; each one set overrides the profile's.
struct SettingOverrides {
    std::optional<std::string> Workers, Poll, Heartbeat, Stale, Retries, Grace, StopWait, Http, TokenFile, Recent;
};

inline constexpr const char* kServerSection = "Batch Server";

// Reads the section of the profile file (none when profileFile is ""), then the overrides.
// Raises Exception naming the setting and where it was given for a value that is no
// number of the right kind, or a stale time below three heartbeats.
ServerSettings ReadServerSettings(const std::string& profileFile, const SettingOverrides& overrides);

// "2 workers, poll 2 s, heartbeat 10 s, stale 60 s, 2 retries, grace 300 s", for the log.
std::string DescribeSettings(const ServerSettings& s);

// An HTTP address: "PORT" or "ADDRESS:PORT" ("[::1]:PORT" for IPv6); the address is
// 127.0.0.1 when only a port is given. Raises Exception for anything else.
struct HttpAddress {
    std::string Host;
    int Port = 0;
    bool Loopback() const;
};
HttpAddress ParseHttpAddress(const std::string& text);

}  // namespace server
