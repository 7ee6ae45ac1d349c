// RunLock: a batch's run lock held on a connection of its own and renewed by a thread of its own.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/db/DB.h"
#include "platform/db/Driver.h"

namespace db {

struct RunLock::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool lost = false;
    std::thread renewals;
};

RunLock::RunLock(std::unique_ptr<Connection> connection, std::string database, std::string name,
                 RunLockTiming timing)
    : connection_(std::move(connection)),
      database_(std::move(database)),
      name_(std::move(name)),
      timing_(timing),
      state_(std::make_unique<State>()) {}

RunLock::~RunLock() {
    try {
        Release();
    } catch (...) {
        // The lease stays behind; its holder is gone, so the next run takes it over.
    }
}

bool RunLock::TryAcquire(const RunLockOwner& me, RunLockOwner& holder, std::optional<RunLockOwner>* previous) {
    if (lease_) return true;
    std::optional<RunLockOwner> tookOver;
    std::unique_ptr<RunLease> lease = connection_->TryRunLock(name_, me, timing_, holder, tookOver);
    if (!lease) return false;
    lease_ = std::move(lease);
    if (previous) *previous = tookOver;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = false;
        state_->lost = false;
    }
    // The connection is this thread's from here on, until Release has joined it.
    state_->renewals = std::thread([this] { Renewals(); });
    return true;
}

void RunLock::Renewals() {
    std::unique_lock lock(state_->mutex);
    while (!state_->wake.wait_for(lock, std::chrono::milliseconds(timing_.HeartbeatMs), [this] { return state_->stop; })) {
        lock.unlock();
        bool ours = true;
        try {
            ours = lease_->Renew(UtcNowMs());
        } catch (...) {
            // A busy database or a broken moment: the next heartbeat tries again, long
            // before the holder counts as silent.
        }
        lock.lock();
        if (!ours) {
            state_->lost = true;
            return;
        }
    }
}

bool RunLock::Held() const noexcept {
    if (!lease_) return false;
    std::lock_guard lock(state_->mutex);
    return !state_->lost;
}

bool RunLock::Lost() const noexcept {
    std::lock_guard lock(state_->mutex);
    return state_->lost;
}

void RunLock::Release() {
    if (!lease_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    if (state_->renewals.joinable()) state_->renewals.join();
    std::unique_ptr<RunLease> lease = std::move(lease_);
    // A lease that another run took over is that run's now.
    if (!Lost()) lease->Release();
}

}  // namespace db
