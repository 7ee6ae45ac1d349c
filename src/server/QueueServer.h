#pragma once
// "batchsvr serve": a batch server that takes the rows of the queue (RunQueue.h) and runs
// each in a child process of its own, as "batchsvr run ... --json" (the same program, so a
// module that crashes takes only its run down, and the module is loaded afresh for every
// run), up to the workers at once, one run of a batch and company database at a time. After
// a run of a batch that has a report (DHQB01) it writes the report beside the run log, as
// "batchsvr report" does. Meanwhile it keeps its rows' heartbeats, takes over the rows of
// servers that are gone or stale, and stops a run whose row is cancelled between two items.
//
// Signals: SIGTERM (or SIGINT) stops taking rows and lets the runs under way finish for the
// grace time, then asks them to stop between two items (their rows are interrupted, and
// run again later); a second SIGTERM asks them at once. A run that does not stop within the
// stop wait is killed. SIGHUP reads the settings again (ServerSettings.h).
#include <functional>
#include <iosfwd>
#include <string>

#include "server/RunQueue.h"
#include "server/ServerSettings.h"

namespace server {

struct ServeOptions {
    // The program that runs a row ("batchsvr" itself): run BATCH ... --json.
    std::string Program;
    SettingOverrides Overrides;
    // Checks a request submitted over HTTP as "batchsvr submit" checks its own.
    std::function<void(const RunRequest&)> Check;
};

// Exit statuses of serve.
inline constexpr int kServeStopped = 0;     // stopped by a signal, every run ended or handed back
inline constexpr int kServeNotStarted = 3;  // settings, profile, queue or HTTP address

// Serves until a signal stops it; what it does goes to log, one line each.
int Serve(const ServeOptions& options, std::ostream& log);

// The arguments of the child that runs a row, after the program: run BATCH --queue=...
// --json, each value as one argument of its own.
std::vector<std::string> RunArguments(const RunRequest& request);

}  // namespace server
