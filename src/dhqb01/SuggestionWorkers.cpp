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
        room_.wait(lock, [this] { return stop_ || next_ >= rows_ || next_ < released_ + window_; });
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
            try {
                compute_(row, r.suggestion);
            } catch (...) {
                r.error = std::current_exception();
            }
            lock.lock();
            const size_t slot = static_cast<size_t>(row % window_);
            slots_[slot] = std::move(r);
            done_[slot] = row;
            lock.unlock();
            ready_.notify_all();
        }
        lock.lock();
    }
}

std::optional<TSuggestionWorkers::Result> TSuggestionWorkers::Take(int row) {
    std::unique_lock lock(mutex_);
    if (row < released_ || row >= rows_) return std::nullopt;
    // The rows before it are the loop's no more: their slots take rows further on.
    if (row > released_) {
        released_ = row;
        room_.notify_all();
    }
    const size_t slot = static_cast<size_t>(row % window_);
    ready_.wait(lock, [&] { return done_[slot] == row; });
    Result r = std::move(slots_[slot]);
    done_[slot] = -1;
    released_ = row + 1;
    lock.unlock();
    room_.notify_all();
    return r;
}
