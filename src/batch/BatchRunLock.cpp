// Taking the run lock of a batch on a company database: waiting, refusing, taking over.
#include "batch/BatchRunLock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/RunStop.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"

namespace {

// How often a waiting run looks again.
constexpr auto kRunLockPoll = std::chrono::milliseconds(500);

}  // namespace

std::string DescribeRunLockHolder(const db::RunLockOwner& h) {
    std::string started = "?";
    const time_t seconds = static_cast<time_t>(h.Started / 1000);
    struct tm local {};
    if (h.Started > 0 && localtime_r(&seconds, &local))
        started = text::DateTimeToStr(text::EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                             local.tm_hour, local.tm_min, local.tm_sec, 0}));
    return "queue " + h.Queue + " on host " + h.Host + " (process " + std::to_string(h.Process) + ", started " +
           started + ")";
}

std::unique_ptr<db::RunLock> TakeBatchRunLock(TDatabase& db, const std::string& dataBaseName,
                                              const std::string& batchID, const std::string& queueID,
                                              const std::function<void(const std::string&)>& log) {
    const std::string mode = text::Trim(os::GetEnv(kRunLockEnv));
    if (!mode.empty() && mode != "wait" && mode != "no-wait")
        throw Exception(std::string(kRunLockEnv) + " must be \"wait\" or \"no-wait\", not \"" + mode + "\" !!");
    const bool wait = mode != "no-wait";
    db::RunLockOwner me;
    me.Queue = queueID;
    me.Host = os::ComputerName();
    me.Process = os::ProcessID();
    me.Started = db::UtcNowMs();
    std::unique_ptr<db::RunLock> lock = db.OpenRunLock(dataBaseName, batchID);
    // Often enough that a stale holder is taken over soon after the stale time.
    const auto poll = std::min<std::chrono::milliseconds>(
        kRunLockPoll, std::chrono::milliseconds(std::max<int64_t>(lock->Timing().StaleMs / 4, 1)));
    const std::string what = batchID + " on " + dataBaseName;
    std::string shown;
    for (;;) {
        db::RunLockOwner holder;
        std::optional<db::RunLockOwner> previous;
        bool got = false;
        try {
            got = lock->TryAcquire(me, holder, &previous);
        } catch (const std::exception& e) {
            // Another program holds the database longer than the engine waits: a run that
            // waits anyway looks again.
            if (DBFaultOf(e) != TDBFault::Busy || !wait) throw;
            std::this_thread::sleep_for(poll);
            continue;
        }
        if (got) {
            if (previous)
                log("Took over the run lock of " + what + " from " + DescribeRunLockHolder(*previous) + ": " +
                    lock->TakeOverReason());
            if (!shown.empty()) log("The other run of " + what + " has ended; this run goes on");
            return lock;
        }
        const std::string running = DescribeRunLockHolder(holder);
        if (!wait) throw Exception(what + " is already running: " + running + " !!");
        // A host that asks the run to end (RunStop.h) ends its wait too.
        if (RunStopRequested()) throw Exception(RunStoppedText("its records, waiting for the run of " + what));
        if (running != shown) {
            shown = running;
            const std::string line = "Waiting for the run of " + what + ": " + running;
            log(line);
            // Someone at a terminal sees why nothing moves; the progress bar comes later.
            if (isatty(STDERR_FILENO) == 1) std::cerr << line << std::endl;
        }
        std::this_thread::sleep_for(poll);
    }
}
