// The stop request of the process's run: one lock-free flag.
#include "platform/core/RunStop.h"

#include <atomic>

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from signal handlers");

}  // namespace

void RequestRunStop() noexcept { stopRequested.store(true, std::memory_order_relaxed); }
bool RunStopRequested() noexcept { return stopRequested.load(std::memory_order_relaxed); }
void ClearRunStop() noexcept { stopRequested.store(false, std::memory_order_relaxed); }

std::string RunStoppedText(const std::string& where) {
    return "Stopped on request before " + where + "; what was done before stays !!";
}
