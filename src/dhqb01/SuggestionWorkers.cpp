// Suggestions computed ahead of the record loop by worker threads.
#include "dhqb01/SuggestionWorkers.h"

#include <algorithm>

TSuggestionWorkers::TSuggestionWorkers(int workers, int rows, Compute compute, int window)
    : rows_(rows),
      window_(std::max(window, kChunk)),
      compute_(std::move(compute)),
      slots_(static_cast<size_t>(window_)),
      done_(static_cast<size_t>(window_), -1),
      run_(TRunScope::Current()) {
    threads_.reserve(static_cast<size_t>(std::max(workers, 1)));
    for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { Work(); });
}

TSuggestionWorkers::~TSuggestionWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TSuggestionWorkers::Work() {
    const TRunScope run(run_);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The next rows, once the loop has let go of the rows a window before them.
        ++idle_;
        room_.wait(lock, [this] { return stop_ || next_ >= rows_ || next_ < released_ + window_; });
        --idle_;
        if (stop_ || next_ >= rows_) return;
        // Rows the loop let go before any worker took them are not computed at all.
        next_ = std::max(next_, released_);
        if (next_ >= rows_) return;
        const int first = next_;
        const int last = std::min({first + kChunk, rows_, released_ + window_});
        next_ = last;
        lock.unlock();
        for (int row = first; row < last; ++row) {
            Result r;
            compute_(row, r);
            lock.lock();
            const size_t slot = static_cast<size_t>(row % window_);
            slots_[slot] = std::move(r);
            done_[slot] = row;
            // Woken only when the loop waits for this very row.
            const bool wanted = waitingFor_ == row;
            lock.unlock();
            if (wanted) ready_.notify_one();
        }
        lock.lock();
    }
}

std::optional<TSuggestionWorkers::Result> TSuggestionWorkers::Take(int row) {
    std::unique_lock lock(mutex_);
    if (row < released_ || row >= rows_) return std::nullopt;
    const int before = released_;
    // The rows before it are the loop's no more: their slots take rows further on.
    released_ = row;
    const size_t slot = static_cast<size_t>(row % window_);
    if (done_[slot] != row) {
        WakeWorkers(before);
        waitingFor_ = row;
        ready_.wait(lock, [&] { return done_[slot] == row; });
        waitingFor_ = -1;
    }
    Result r = std::move(slots_[slot]);
    done_[slot] = -1;
    released_ = row + 1;
    WakeWorkers(before);
    return r;
}

void TSuggestionWorkers::WakeWorkers(int releasedBefore) {
    // Idle workers wait for a chunk's room; they are woken once the loop has let go of one.
    if (idle_ > 0 && released_ / kChunk != releasedBefore / kChunk) room_.notify_all();
}
