#pragma once
// batchsvr submit, queue and cancel: the queue of runs (server/RunQueue.h) from the
// command line. What they share with serve: a run's options as a row's request and back,
// and the checks a submitted run passes before it is queued.
#include <string>

#include "host/RunOptions.h"
#include "server/RunQueue.h"

// Exit statuses of submit (with --wait it exits with the run's, 0 to 4, as batchsvr run).
inline constexpr int kSubmitQueued = 0;
inline constexpr int kSubmitUnreachable = 2;  // the main database does not answer
inline constexpr int kSubmitRefused = 3;    // options, run values, conditions, profile, module, no queue table
inline constexpr int kSubmitCancelled = 5;  // --wait: the run was cancelled before it ran

// The request of a run's options (texts from the process code page to UTF-8), and back.
server::RunRequest RequestOfOptions(const RunOptions& options);
RunOptions OptionsOfRequest(const server::RunRequest& request);

// What "batchsvr run" checks before its module runs, for a request to be queued: raises
// EHostError with the reason.
void CheckRunRequest(const server::RunRequest& request);

// "user@host", who asks.
std::string Requester();
