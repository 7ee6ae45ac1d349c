#pragma once
// The suggestions of the item query's rows, computed ahead of the record loop by threads
// of their own. The computation of an item reads only the prepared lookups, its row and
// the counter service, and writes nothing, so that several items are computed at once;
// the record loop then takes each row's suggestion in its own order and writes it, so that
// the rows, the counts and the run log are those of a run without workers. Each worker
// takes the next few rows not yet taken; none runs further ahead of the loop than a window
// of rows, which bounds what waits in memory.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dhqb01/ItemSuggestion.h"
#include "platform/db/DB.h"
#include "platform/core/RunScope.h"

// One item as the run writes it: its suggestion, the notes its log gets, the values of its
// row and the statement the log shows of it; or the error that ended the item (the
// suggestion and the notes then hold the steps before it).
struct TItemWork {
    TItemSuggestion suggestion;
    std::vector<std::string> notes;
    std::vector<TParam> values;
    std::string logged;
    std::exception_ptr error;
};

class TSuggestionWorkers {
public:
    using Result = TItemWork;
    // Computes the work of row (from 0), the error into the work.
    using Compute = std::function<void(int row, TItemWork& work)>;

    // workers threads (at least 1) for rows rows, started at once; each joins the run open
    // on the calling thread (platform/core/RunScope.h), whose steps the computing takes.
    TSuggestionWorkers(int workers, int rows, Compute compute, int window = 1024);
    // Stops the workers (a row being computed is finished first) and joins them.
    ~TSuggestionWorkers();
    TSuggestionWorkers(const TSuggestionWorkers&) = delete;
    TSuggestionWorkers& operator=(const TSuggestionWorkers&) = delete;

    // The result of row, waiting for it when no worker has finished it yet. Rows are taken
    // in rising order, each at most once: the rows before it are let go (a row the loop
    // skipped was computed for nothing). nullopt for a row let go already or beyond the
    // rows: its caller computes it itself.
    std::optional<Result> Take(int row);

private:
    void Work();
    // Wakes the idle workers when the loop let go of rows enough for another chunk since
    // releasedBefore; with the mutex held.
    void WakeWorkers(int releasedBefore);

    static constexpr int kChunk = 16;  // rows a worker takes at once
    const int rows_;
    const int window_;
    Compute compute_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a row is done (for Take)
    std::condition_variable room_;   // the loop let rows go, or the end (for the workers)
    int next_ = 0;                   // the first row no worker has taken
    int released_ = 0;               // rows before it are the loop's no more
    bool stop_ = false;
    int idle_ = 0;         // workers waiting for room
    int waitingFor_ = -1;  // the row the loop waits for
    std::vector<Result> slots_;      // by row modulo the window
    std::vector<int> done_;          // by slot: the row whose result it holds, -1 none
    TRunScopeState* run_;  // the run the workers join
    std::vector<std::thread> threads_;
};
