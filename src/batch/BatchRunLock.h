#pragma once
// The run lock of a batch: one run of a batch works on a company database at a time.
// The lock itself is the database's (db::RunLock); this part decides whether a run
// waits for another, tells what it is waiting for, and takes over the lock of a run that
// is gone.
#include <functional>
#include <memory>
#include <string>

#include "platform/db/DB.h"

// The environment variable through which the host says whether a run may wait: "wait"
// (or unset) waits, "no-wait" raises. The six run parameters are fixed, so the host's
// choice reaches every module this way.
inline constexpr const char* kRunLockEnv = "ORVANE_RUN_LOCK";

// Takes the run lock of batchID that the database dataBaseName of db keeps, for the run
// of queueID, and returns it held. While another run holds it: waits and looks again
// every half second, or, with ORVANE_RUN_LOCK "no-wait", raises naming that run's queue
// and host. A holder that is gone (it no longer shows that it lives, or in one PID
// namespace its process is gone) is taken over at once, one whose heartbeat has not
// changed for the alias's RUN LOCK STALE (platform/db/DB.h) after it was first seen
// waiting. What happens on the way (waiting, a take-over and why, the other run's end)
// goes to log; whom it waits for is also shown on stderr when that is a terminal. Raises
// for an ORVANE_RUN_LOCK of another value and for engine errors.
std::unique_ptr<db::RunLock> TakeBatchRunLock(TDatabase& db, const std::string& dataBaseName,
                                              const std::string& batchID, const std::string& queueID,
                                              const std::function<void(const std::string&)>& log);

// "queue Q on host H (process P, started YYYY/MM/DD HH:NN:SS)".
std::string DescribeRunLockHolder(const db::RunLockOwner& holder);
