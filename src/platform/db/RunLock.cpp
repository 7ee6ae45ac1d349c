// RunLock: a batch's run lock held on a connection of its own and renewed by a thread of its
// own; the proof, inside each write transaction of the run, that it is still held.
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
    RunLockWatch watch;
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
    std::unique_ptr<RunLease> lease =
        TryTableRunLease(*connection_, name_, me, timing_, state_->watch, holder, tookOver, takeOverReason_);
    if (!lease) return false;
    lease_ = std::move(lease);
    if (previous) *previous = tookOver;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = false;
        state_->lost = false;
        state_->watch = {};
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
        } catch (const std::exception& e) {
            // A busy database or a broken moment: the next heartbeat tries again, long
            // before the holder counts as stale. A connection that is gone took the sign of
            // life with it (a server's session lock), and renews nothing any more.
            ours = DBFaultOf(e) != TDBFault::ConnectionLost;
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

void RunLock::Prove(TDatabase& writer) const {
    const std::string what = "the run lock " + name_ + " of " + database_;
    if (!lease_) throw ERunLockLost("this run does not hold " + what, std::nullopt);
    Connection* c = writer.Connection();
    if (!c) throw EDatabaseError("Database " + writer.DatabaseName() + " is not connected");
    const std::string sql = c->RunLockFenceSql(database_, timing_.StaleMs);
    NotifyEngine(EngineEvent::Step::Execute, sql);
    std::shared_ptr<Statement> st = c->Prepare(sql);
    std::vector<TParam> params;
    for (const std::string& p : st->ParamNames()) params.emplace_back(p).SetAsString(name_);
    TDataSet::ResultSet result;
    st->Execute(params, &result);
    const std::optional<RunLockRow> row = RunLockRowOf(result);
    if (row && row->token == lease_->Token()) {
        if (!Lost()) return;
        throw ERunLockLost("this run can no longer renew " + what + " (its own connection to the database is gone), "
                           "so that other runs take it for gone",
                           std::nullopt);
    }
    if (!row) throw ERunLockLost("no run holds " + what + " any more", std::nullopt);
    throw ERunLockLost("another run holds " + what + " now", row->owner);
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
