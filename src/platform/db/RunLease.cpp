// The lease row of a run lock. SQLite allows one writer at a time, so a transaction held
// open for the length of a run would stop every other writer, the run's own record
// transactions on its other connection included; a row that names its holder and that
// the holder renews does the same job with short statements, and works on any server.
#include <chrono>
#include <random>

#include "platform/db/Driver.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

const std::string kProbe = std::string("SELECT QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN FROM ") +
                           kRunLockTable + " WHERE LOCK_NAME = :NAME";
const std::string kCreate = std::string("CREATE TABLE ") + kRunLockTable +
                            " (LOCK_NAME VARCHAR(100) NOT NULL PRIMARY KEY, QUEUE_ID VARCHAR(100) NOT NULL, "
                            "HOST_NAME VARCHAR(255) NOT NULL, PROCESS_ID BIGINT NOT NULL, STARTED BIGINT NOT NULL, "
                            "HEARTBEAT BIGINT NOT NULL, TOKEN VARCHAR(40) NOT NULL)";
const std::string kInsert = std::string("INSERT INTO ") + kRunLockTable +
                            " (LOCK_NAME, QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN) "
                            "VALUES (:NAME, :QUEUE, :HOST, :PROCESS, :STARTED, :HEARTBEAT, :TOKEN)";
const std::string kTakeOver = std::string("UPDATE ") + kRunLockTable +
                              " SET QUEUE_ID = :QUEUE, HOST_NAME = :HOST, PROCESS_ID = :PROCESS, STARTED = :STARTED, "
                              "HEARTBEAT = :HEARTBEAT, TOKEN = :TOKEN WHERE LOCK_NAME = :NAME AND TOKEN = :OLD";
const std::string kRenew = std::string("UPDATE ") + kRunLockTable +
                           " SET HEARTBEAT = :HEARTBEAT WHERE LOCK_NAME = :NAME AND TOKEN = :TOKEN";
const std::string kRelease = std::string("DELETE FROM ") + kRunLockTable + " WHERE LOCK_NAME = :NAME AND TOKEN = :TOKEN";
const std::string kDeleteAll = std::string("DELETE FROM ") + kRunLockTable + " WHERE LOCK_NAME = :NAME";

// Parameter values by name; a statement takes them in the order of its parameters.
struct Values {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, int64_t>> numbers;
};

int Run(Connection& c, const std::string& sql, const Values& v, TDataSet::ResultSet* result = nullptr) {
    std::shared_ptr<Statement> st = c.Prepare(sql);
    std::vector<TParam> params;
    for (const std::string& name : st->ParamNames()) {
        TParam p(name);
        for (const auto& [n, value] : v.texts)
            if (text::SameText(n, name)) p.SetAsString(value);
        for (const auto& [n, value] : v.numbers)
            if (text::SameText(n, name)) p.SetAsInteger(value);
        params.push_back(std::move(p));
    }
    return st->Execute(params, result);
}

int64_t NumberOf(const TDataSet::ResultSet& r, int col) {
    using K = TDataSet::ResultSet::CellKind;
    const auto& cell = r.At(0, col);
    switch (cell.kind) {
        case K::Integer: return cell.i;
        case K::Float:
        case K::DateTime: return static_cast<int64_t>(cell.d);
        case K::Text: {
            const std::string t = text::Trim(r.TextOf(cell));
            try {
                return std::stoll(t);
            } catch (const std::exception&) {
                return 0;
            }
        }
        case K::Null: break;
    }
    return 0;
}

std::string TextOf(const TDataSet::ResultSet& r, int col) {
    const auto& cell = r.At(0, col);
    if (cell.kind == TDataSet::ResultSet::CellKind::Text) return text::TrimRight(r.TextOf(cell));
    return {};
}

using LeaseRow = RunLockRow;

std::optional<LeaseRow> ReadRow(Connection& c, const std::string& name) { return ReadRunLockRow(c, name); }
void EnsureTable(Connection& c) { EnsureRunLockTable(c); }

std::string NewToken() {
    static thread_local std::mt19937_64 random([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int half = 0; half < 2; ++half) {
        uint64_t v = random();
        for (int k = 0; k < 16; ++k, v >>= 4) token += kDigits[v & 15];
    }
    return token;
}

Values OwnerValues(const std::string& name, const RunLockOwner& me, int64_t now, const std::string& token) {
    return {{{"NAME", name}, {"QUEUE", me.Queue}, {"HOST", me.Host}, {"TOKEN", token}},
            {{"PROCESS", me.Process}, {"STARTED", me.Started}, {"HEARTBEAT", now}}};
}

// A holder is gone when its process no longer exists on this host (its own host is the
// only one that can tell), or, from anywhere, when it has been silent for too long.
bool IsGone(const RunLockOwner& holder, const RunLockOwner& me, int64_t now, const RunLockTiming& timing) {
    if (now - holder.Heartbeat > timing.StaleMs) return true;
    return text::SameText(holder.Host, me.Host) && !os::ProcessExists(holder.Process);
}

class TableLease : public RunLease {
public:
    TableLease(Connection& c, std::string name, std::string token)
        : c_(c), name_(std::move(name)), token_(std::move(token)) {}
    bool Renew(int64_t nowMs) override { return RenewRunLockRow(c_, name_, token_, nowMs); }
    void Release() override { DeleteRunLockRow(c_, name_, token_); }

private:
    Connection& c_;
    std::string name_;
    std::string token_;
};

}  // namespace

std::optional<RunLockRow> ReadRunLockRow(Connection& c, const std::string& name) {
    TDataSet::ResultSet r;
    Run(c, kProbe, {{{"NAME", name}}, {}}, &r);
    if (r.rowCount == 0) return std::nullopt;
    RunLockRow row;
    row.owner.Queue = TextOf(r, 0);
    row.owner.Host = TextOf(r, 1);
    row.owner.Process = NumberOf(r, 2);
    row.owner.Started = NumberOf(r, 3);
    row.owner.Heartbeat = NumberOf(r, 4);
    row.token = TextOf(r, 5);
    return row;
}

// The first use of a database makes the table; two first users race for it, and the one
// that loses finds it made.
void EnsureRunLockTable(Connection& c) {
    try {
        ReadRunLockRow(c, {});
        return;
    } catch (const EDatabaseError&) {
        // No table yet: made below.
    }
    try {
        Run(c, kCreate, {});
    } catch (const EDatabaseError&) {
        // Another user made it meanwhile, or it cannot be made: the read below tells which.
    }
    ReadRunLockRow(c, {});
}

void WriteRunLockRow(Connection& c, const std::string& name, const RunLockOwner& owner, int64_t nowMs,
                     const std::string& token) {
    Run(c, kDeleteAll, {{{"NAME", name}}, {}});
    Run(c, kInsert, OwnerValues(name, owner, nowMs, token));
}

bool RenewRunLockRow(Connection& c, const std::string& name, const std::string& token, int64_t nowMs) {
    return Run(c, kRenew, {{{"NAME", name}, {"TOKEN", token}}, {{"HEARTBEAT", nowMs}}}) == 1;
}

void DeleteRunLockRow(Connection& c, const std::string& name, const std::string& token) {
    Run(c, kRelease, {{{"NAME", name}, {"TOKEN", token}}, {}});
}

int64_t UtcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<RunLease> TryTableRunLease(Connection& c, const std::string& name, const RunLockOwner& me,
                                           const RunLockTiming& timing, RunLockOwner& holder,
                                           std::optional<RunLockOwner>& tookOver) {
    EnsureTable(c);
    tookOver.reset();
    const std::string token = NewToken();
    // Each pass either decides or saw the row change under it; a row that keeps changing
    // means others are taking it in turn, and this run then waits like any other.
    for (int pass = 0; pass < 8; ++pass) {
        std::optional<LeaseRow> row = ReadRow(c, name);
        const int64_t now = UtcNowMs();
        if (!row) {
            try {
                Run(c, kInsert, OwnerValues(name, me, now, token));
                return std::make_unique<TableLease>(c, name, token);
            } catch (const EDatabaseError&) {
                if (ReadRow(c, name)) continue;  // another run inserted it first
                throw;
            }
        }
        if (!IsGone(row->owner, me, now, timing)) {
            holder = row->owner;
            return nullptr;
        }
        Values v = OwnerValues(name, me, now, token);
        v.texts.emplace_back("OLD", row->token);
        if (Run(c, kTakeOver, v) == 1) {
            tookOver = row->owner;
            return std::make_unique<TableLease>(c, name, token);
        }
    }
    std::optional<LeaseRow> row = ReadRow(c, name);
    holder = row ? row->owner : RunLockOwner{};
    return nullptr;
}

std::optional<RunLockOwner> LiveRunLockHolder(Connection& c, const std::string& name, const RunLockTiming& timing) {
    std::optional<RunLockRow> row;
    try {
        row = ReadRunLockRow(c, name);
    } catch (const EDatabaseError&) {
        return std::nullopt;  // no table: no run has taken a lock here
    }
    RunLockOwner here;
    here.Host = os::ComputerName();
    if (!row || IsGone(row->owner, here, UtcNowMs(), timing)) return std::nullopt;
    return row->owner;
}

std::unique_ptr<RunLease> Connection::TryRunLock(const std::string& name, const RunLockOwner& me,
                                                 const RunLockTiming& timing, RunLockOwner& holder,
                                                 std::optional<RunLockOwner>& tookOver) {
    return TryTableRunLease(*this, name, me, timing, holder, tookOver);
}

}  // namespace db
