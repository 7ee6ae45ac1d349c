// The lease row of a run lock, and the signs that tell whether its holder lives. SQLite
// allows one writer at a time, so a transaction held open for the length of a run would
// stop every other writer, the run's own record transactions on its other connection
// included; a row that names its holder and that the holder renews does the same job with
// short statements, and works on any server. Whether a silent holder still lives is told
// by a sign its process shows (a byte lock of the kernel, a session lock of the server) and
// by its heartbeat, watched on the waiter's own clock: no two hosts' clocks are compared.
#include <algorithm>
#include <chrono>

#include "platform/db/Driver.h"
#include "platform/os/FileLock.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

constexpr const char* kColumns = "QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN, PROCESS_SPACE";
const std::string kProbe = std::string("SELECT ") + kColumns + " FROM " + kRunLockTable + " WHERE LOCK_NAME = :NAME";
const std::string kCreate = std::string("CREATE TABLE ") + kRunLockTable +
                            " (LOCK_NAME VARCHAR(100) NOT NULL PRIMARY KEY, QUEUE_ID VARCHAR(100) NOT NULL, "
                            "HOST_NAME VARCHAR(255) NOT NULL, PROCESS_ID BIGINT NOT NULL, STARTED BIGINT NOT NULL, "
                            "HEARTBEAT BIGINT NOT NULL, TOKEN VARCHAR(40) NOT NULL, PROCESS_SPACE VARCHAR(100))";
const std::string kAddSpace = std::string("ALTER TABLE ") + kRunLockTable + " ADD PROCESS_SPACE VARCHAR(100)";
const std::string kInsert = std::string("INSERT INTO ") + kRunLockTable +
                            " (LOCK_NAME, QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN, PROCESS_SPACE) "
                            "VALUES (:NAME, :QUEUE, :HOST, :PROCESS, :STARTED, :HEARTBEAT, :TOKEN, :SPACE)";
const std::string kTakeOver = std::string("UPDATE ") + kRunLockTable +
                              " SET QUEUE_ID = :QUEUE, HOST_NAME = :HOST, PROCESS_ID = :PROCESS, STARTED = :STARTED, "
                              "HEARTBEAT = :HEARTBEAT, TOKEN = :TOKEN, PROCESS_SPACE = :SPACE "
                              "WHERE LOCK_NAME = :NAME AND TOKEN = :OLD";
const std::string kRenew = std::string("UPDATE ") + kRunLockTable +
                           " SET HEARTBEAT = :HEARTBEAT WHERE LOCK_NAME = :NAME AND TOKEN = :TOKEN";
const std::string kRelease = std::string("DELETE FROM ") + kRunLockTable + " WHERE LOCK_NAME = :NAME AND TOKEN = :TOKEN";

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

// The row of the first line of a result of the columns kColumns (at from on).
RunLockRow RowOf(const TDataSet::ResultSet& r, int from = 0) {
    RunLockRow row;
    row.owner.Queue = TextOf(r, from + 0);
    row.owner.Host = TextOf(r, from + 1);
    row.owner.Process = NumberOf(r, from + 2);
    row.owner.Started = NumberOf(r, from + 3);
    row.owner.Heartbeat = NumberOf(r, from + 4);
    row.token = TextOf(r, from + 5);
    row.owner.Space = TextOf(r, from + 6);
    return row;
}

Values OwnerValues(const std::string& name, const RunLockOwner& me, int64_t heartbeat, const std::string& token) {
    return {{{"NAME", name}, {"QUEUE", me.Queue}, {"HOST", me.Host}, {"TOKEN", token}, {"SPACE", os::ProcessSpace()}},
            {{"PROCESS", me.Process}, {"STARTED", me.Started}, {"HEARTBEAT", heartbeat}}};
}

// Why a holder counts as gone at once, from its sign or, in this PID namespace when it
// shows none, from its process; "" when it may live.
std::string GoneReason(Connection& c, const std::string& name, const RunLockRow& row) {
    switch (c.RunLockHolderSign(name, row)) {
        case HolderSign::Alive: return {};
        case HolderSign::Gone: return "that run is gone (it no longer shows that it lives)";
        case HolderSign::Unknown: break;
    }
    const std::string& space = row.owner.Space;
    if (!space.empty() && space == os::ProcessSpace() && !os::ProcessExists(row.owner.Process))
        return "that run is gone (its process no longer exists)";
    return {};
}

class TableLease : public RunLease {
public:
    TableLease(Connection& c, std::string name, std::string token, std::unique_ptr<RunLockSign> sign,
               int64_t heartbeat)
        : c_(c), name_(std::move(name)), token_(std::move(token)), sign_(std::move(sign)), heartbeat_(heartbeat) {}
    bool Renew(int64_t nowMs) override {
        // Each renewal changes the heartbeat, whatever this host's clock did meanwhile: a
        // waiter looks only for a change.
        heartbeat_ = std::max(nowMs, heartbeat_ + 1);
        return Run(c_, kRenew, {{{"NAME", name_}, {"TOKEN", token_}}, {{"HEARTBEAT", heartbeat_}}}) == 1;
    }
    void Release() override {
        // The row first: while the sign still shows, nobody takes this holder for gone.
        Run(c_, kRelease, {{{"NAME", name_}, {"TOKEN", token_}}, {}});
        sign_.reset();
    }
    const std::string& Token() const noexcept override { return token_; }

private:
    Connection& c_;
    std::string name_;
    std::string token_;
    std::unique_ptr<RunLockSign> sign_;
    int64_t heartbeat_;
};

// The byte a holder keeps locked in the file beside its database while it holds the lock.
class FileSign : public RunLockSign {
public:
    explicit FileSign(std::unique_ptr<os::ByteLock> lock) : lock_(std::move(lock)) {}

private:
    std::unique_ptr<os::ByteLock> lock_;
};

std::string SignFile(const Connection& c) {
    const std::string file = c.DatabaseFile();
    return file.empty() ? std::string() : file + "-runlock";
}

}  // namespace

int64_t RunLockSignKey(const std::string& scope, const std::string& name, const std::string& token) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::string& s) {
        for (unsigned char b : s) {
            h ^= b;
            h *= 1099511628211ull;
        }
        h *= 1099511628211ull;  // between the parts: "ab" + "c" is not "a" + "bc"
    };
    add(scope);
    add(name);
    add(token);
    return static_cast<int64_t>(h >> 2);
}

std::unique_ptr<RunLockSign> Connection::ShowRunLockHolder(const std::string& name, const std::string& token) {
    const std::string file = SignFile(*this);
    if (file.empty()) return nullptr;
    std::unique_ptr<os::ByteLock> lock =
        os::ByteLock::TryTake(file, RunLockSignKey({}, name, token), true, os::kOwnerAndGroup);
    // Nobody else can hold the byte of a token just made; one that does is no sign of ours.
    if (!lock) throw EDBEngineError("The run lock " + name + " cannot show that its holder lives: the byte of its "
                                    "new token in " + file + " is locked already");
    return std::make_unique<FileSign>(std::move(lock));
}

HolderSign Connection::RunLockHolderSign(const std::string& name, const RunLockRow& row) {
    const std::string file = SignFile(*this);
    if (file.empty()) return HolderSign::Unknown;
    const os::ByteLockState state = os::ProbeByteLock(file, RunLockSignKey({}, name, row.token));
    if (state == os::ByteLockState::Held) return HolderSign::Alive;
    // A free byte says something only of a holder on this kernel: another host's locks on a
    // shared folder are not necessarily seen here.
    const std::string kernel = os::KernelOf(row.owner.Space);
    if ((state == os::ByteLockState::Free || state == os::ByteLockState::NoFile) && !kernel.empty() &&
        kernel == os::KernelOf(os::ProcessSpace()))
        return HolderSign::Gone;
    return HolderSign::Unknown;
}

std::string Connection::RunLockFenceSql(const std::string& database, int64_t) const {
    return std::string("SELECT ") + kColumns + " FROM " + database + ".." + kRunLockTable + " WHERE LOCK_NAME = :NAME";
}

std::string Connection::RunLockTakeOverSql() const { return kTakeOver; }

std::optional<RunLockRow> ReadRunLockRow(Connection& c, const std::string& name) {
    TDataSet::ResultSet r;
    Run(c, kProbe, {{{"NAME", name}}, {}}, &r);
    if (r.rowCount == 0) return std::nullopt;
    return RowOf(r);
}

std::optional<RunLockRow> RunLockRowOf(const TDataSet::ResultSet& r) {
    if (r.rowCount == 0) return std::nullopt;
    return RowOf(r);
}

// The first use of a database makes the table; two first users race for it, and the one
// that loses finds it made. A table an earlier version made gets the column it lacks.
void EnsureRunLockTable(Connection& c) {
    try {
        ReadRunLockRow(c, {});
        return;
    } catch (const EDatabaseError&) {
        // No table yet, or one without PROCESS_SPACE: made or mended below.
    }
    try {
        Run(c, kCreate, {});
    } catch (const EDatabaseError&) {
        try {
            Run(c, kAddSpace, {});
        } catch (const EDatabaseError&) {
            // Another user made or mended it meanwhile, or it cannot be: the read below tells.
        }
    }
    ReadRunLockRow(c, {});
}

int64_t UtcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<RunLease> TryTableRunLease(Connection& c, const std::string& name, const RunLockOwner& me,
                                           const RunLockTiming& timing, RunLockWatch& watch, RunLockOwner& holder,
                                           std::optional<RunLockOwner>& tookOver, std::string& reason) {
    EnsureRunLockTable(c);
    tookOver.reset();
    reason.clear();
    const std::string token = os::RandomToken();
    // Each pass either decides or saw the row change under it; a row that keeps changing
    // means others are taking it in turn, and this run then waits like any other.
    for (int pass = 0; pass < 8; ++pass) {
        std::optional<RunLockRow> row = ReadRunLockRow(c, name);
        const auto now = std::chrono::steady_clock::now();
        const int64_t heartbeat = UtcNowMs();
        if (!row) {
            // The sign first: from the moment the row names this run, it shows that it lives.
            std::unique_ptr<RunLockSign> sign = c.ShowRunLockHolder(name, token);
            try {
                Run(c, kInsert, OwnerValues(name, me, heartbeat, token));
                return std::make_unique<TableLease>(c, name, token, std::move(sign), heartbeat);
            } catch (const EDatabaseError&) {
                if (ReadRunLockRow(c, name)) continue;  // another run inserted it first
                throw;
            }
        }
        if (!watch.seen || watch.token != row->token || watch.heartbeat != row->owner.Heartbeat) {
            watch = {row->token, row->owner.Heartbeat, now, true};
        }
        std::string why = GoneReason(c, name, *row);
        const int64_t still = std::chrono::duration_cast<std::chrono::milliseconds>(now - watch.since).count();
        if (why.empty() && still >= timing.StaleMs)
            why = "that run has shown no heartbeat for " + std::to_string(still / 1000) + " s";
        if (why.empty()) {
            holder = row->owner;
            return nullptr;
        }
        std::unique_ptr<RunLockSign> sign = c.ShowRunLockHolder(name, token);
        Values v = OwnerValues(name, me, heartbeat, token);
        v.texts.emplace_back("OLD", row->token);
        if (Run(c, c.RunLockTakeOverSql(), v) == 1) {
            tookOver = row->owner;
            reason = why;
            return std::make_unique<TableLease>(c, name, token, std::move(sign), heartbeat);
        }
    }
    std::optional<RunLockRow> row = ReadRunLockRow(c, name);
    holder = row ? row->owner : RunLockOwner{};
    return nullptr;
}

std::optional<RunLockOwner> LiveRunLockHolder(Connection& c, const std::string& name) {
    std::optional<RunLockRow> row;
    try {
        row = ReadRunLockRow(c, name);
    } catch (const EDatabaseError&) {
        return std::nullopt;  // no table: no run has taken a lock here
    }
    if (!row || !GoneReason(c, name, *row).empty()) return std::nullopt;
    return row->owner;
}

}  // namespace db
