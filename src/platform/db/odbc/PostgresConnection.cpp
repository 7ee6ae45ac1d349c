#include "platform/db/odbc/PostgresConnection.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <thread>

#include "platform/db/PostgresDialect.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace db {
namespace {

// psqlODBC's own connection attribute for its UseDeclareFetch setting.
constexpr SQLINTEGER kUseDeclareFetch = 65539;

std::string Setting(const std::string& dsn, const char* key) {
    char value[256] = {};
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return text::Trim(value);
}

// The first value of the first row as text ("" for none or null).
std::string FirstText(const TDataSet::ResultSet& r) {
    if (r.rowCount == 0 || r.columns.empty()) return {};
    const auto& cell = r.At(0, 0);
    using K = TDataSet::ResultSet::CellKind;
    switch (cell.kind) {
        case K::Null: return {};
        case K::Integer: return std::to_string(cell.i);
        case K::Float:
        case K::DateTime: return std::to_string(static_cast<int64_t>(cell.d));
        case K::Text: return text::Trim(r.TextOf(cell));
    }
    return {};
}

// A 64-bit key that every host computes alike for the same schema and lock name.
int64_t AdvisoryKey(const std::string& schema, const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (unsigned char b : schema) add(b);
    add(0);
    for (unsigned char b : name) add(b);
    return static_cast<int64_t>(h);
}

// The lock a session holds while it lives. Its row in BATCH_RUN_LOCK tells the others who
// holds it; the lock itself needs no renewal and no take-over, since the server drops it
// with the session of a process that is gone. Renewal shows that the session still lives.
class AdvisoryLease : public RunLease {
public:
    AdvisoryLease(PostgresConnection& c, int64_t key, std::string name, std::string token)
        : c_(c), key_(key), name_(std::move(name)), token_(std::move(token)) {}

    bool Renew(int64_t nowMs) override {
        try {
            if (!Held()) return false;
        } catch (const Exception&) {
            return false;  // the session is gone, and the lock with it
        }
        try {
            RenewRunLockRow(c_, name_, token_, nowMs);
        } catch (const Exception&) {
            // The row only informs; the lock holds.
        }
        return true;
    }

    void Release() override {
        try {
            DeleteRunLockRow(c_, name_, token_);
        } catch (const Exception&) {
            // Unlocking matters more; a row left behind is replaced by the next holder.
        }
        c_.ExecDirect("SELECT pg_advisory_unlock(" + std::to_string(key_) + ")");
    }

private:
    bool Held() {
        TDataSet::ResultSet r;
        c_.QueryDirect(HeldQuery(key_, "pid = pg_backend_pid()"), r);
        return FirstText(r) != "0";
    }

public:
    // The sessions that hold the lock of key (and meet the condition), counted.
    static std::string HeldQuery(int64_t key, const std::string& condition) {
        const uint64_t k = static_cast<uint64_t>(key);
        return "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 AND "
               "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND classid = " +
               std::to_string(k >> 32) + " AND objid = " + std::to_string(k & 0xFFFFFFFFull) + " AND " + condition;
    }
    static std::string HolderQuery(int64_t key) {
        const uint64_t k = static_cast<uint64_t>(key);
        return "SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 AND "
               "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND classid = " +
               std::to_string(k >> 32) + " AND objid = " + std::to_string(k & 0xFFFFFFFFull);
    }

private:
    PostgresConnection& c_;
    int64_t key_;
    std::string name_;
    std::string token_;
};

std::string TokenOf(const std::string& backendPid) { return "pg:" + backendPid; }

}  // namespace

PostgresConnection::PostgresConnection(Session session, const ConnectParams& params)
    : OdbcConnection(std::move(session), params, DialectTarget::PostgreSQL) {}

int PostgresConnection::RollbackLevel(const std::string& protocol) {
    const size_t dash = protocol.find('-');
    if (dash == std::string::npos || dash + 1 >= protocol.size()) return -1;
    const char level = protocol[dash + 1];
    return level >= '0' && level <= '9' ? level - '0' : -1;
}

std::string PostgresConnection::ClientEncoding(int codePage) {
    switch (codePage) {
        case text::CP_GBK: return "GBK";
        case text::CP_BIG5: return "BIG5";
        case text::CP_UTF8: return "UTF8";
        case text::CP_WESTERN: return "WIN1252";
        default: break;
    }
    throw EDBEngineError("PostgreSQL has no client encoding for the code page " + std::to_string(codePage));
}

void PostgresConnection::CheckDataSource() {
    const std::string protocol = Setting(Dsn(), "Protocol");
    const int level = RollbackLevel(protocol);
    if (level >= 0 && level != 2) {
        const char* what = level == 1 ? "rolls the whole transaction back at a failed statement and commits the "
                                        "statements after it in a new one"
                                      : "leaves the transaction aborted at a failed statement, so that its commit "
                                        "stores nothing and reports success";
        throw EDBEngineError("Cannot connect (" + Who() + "): the data source's setting Protocol=" + protocol + " " +
                             what + "; set Protocol=7.4-2 (only the failed statement is rolled back) in its section [" +
                             Dsn() + "] of odbc.ini, or leave Protocol out");
    }
    // The Unicode driver hands texts through the driver manager's conversion from the
    // locale's character set, which is not the code page of the process's texts.
    char driver[256] = {};
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(static_cast<SQLHDBC>(Handle()), SQL_DRIVER_NAME, driver, sizeof driver, &len)) &&
        text::UpperCase(driver).find("PSQLODBCW") != std::string::npos)
        throw EDBEngineError("Cannot connect (" + Who() + "): the data source uses psqlODBC's Unicode driver (" +
                             driver + "); texts go in the process's code page only through the ANSI driver: set "
                             "Driver=PostgreSQL ANSI in its section [" + Dsn() + "] of odbc.ini");
}

void PostgresConnection::Configure(const ConnectParams& p) {
    CheckDataSource();
    SQLINTEGER declareFetch = 0;
    cursors_ = SQL_SUCCEEDED(SQLGetConnectAttr(static_cast<SQLHDBC>(Handle()), kUseDeclareFetch, &declareFetch,
                                               sizeof declareFetch, nullptr)) &&
               declareFetch != 0;
    const std::string encoding = ClientEncoding(text::ProcessCodePage());
    std::string settings = "SET client_encoding = '" + encoding + "'; SET standard_conforming_strings = on";
    const std::string& database = MainName();
    if (!text::Trim(database).empty()) settings += "; SET search_path = " + PostgresSchemaName(database);
    try {
        ExecDirect(settings);
    } catch (const EDBEngineError& e) {
        throw EDBEngineError("Cannot connect (" + Who() + "): " + e.Message(), e.AllErrors());
    }
    if (text::Trim(database).empty()) return;
    TDataSet::ResultSet r;
    QueryDirect("SELECT COUNT(*) FROM pg_namespace WHERE nspname = " + text::QuotedStr(PostgresSchemaKey(database)), r);
    if (FirstText(r) != "0") return;
    if (text::SameText(text::Trim(p.AliasParam("CREATE")), "TRUE")) {
        ExecDirect("CREATE SCHEMA IF NOT EXISTS " + PostgresSchemaName(database));
        return;
    }
    TDataSet::ResultSet current;
    QueryDirect("SELECT current_database()", current);
    throw EDBEngineError("Cannot connect (" + Who() + "): the database " + database +
                         " does not exist: the PostgreSQL database " + FirstText(current) +
                         " of the data source has no schema " + PostgresSchemaName(database) +
                         " (make it with CREATE SCHEMA, or set CREATE=TRUE in the alias)");
}

DialectOptions PostgresConnection::Dialect() {
    DialectOptions opt;
    opt.target = DialectTarget::PostgreSQL;
    opt.markers = MarkerStyle::Positional;
    opt.resolveDatabase = [](std::string_view d) { return PostgresSchemaName(d); };
    return opt;
}

void PostgresConnection::ResetTransactionState() {
    wrote_ = aborted_ = lost_ = false;
    firstError_.clear();
}

void PostgresConnection::UseCursors(bool on) {
    if (cursors_)
        SQLSetConnectAttr(static_cast<SQLHDBC>(Handle()), kUseDeclareFetch,
                          reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(on ? 1 : 0)), 0);
}

void PostgresConnection::StartTransaction() {
    ResetTransactionState();
    OdbcConnection::StartTransaction();
    UseCursors(false);
}

void PostgresConnection::StatementSucceeded(long changed, bool rows) {
    if (inTransaction_ && !rows && changed != 0) wrote_ = true;
}

void PostgresConnection::StatementFailed(const OdbcDiagnostics& d) {
    if (!inTransaction_ || probing_) return;
    if (firstError_.empty()) firstError_ = d.first;
    if (aborted_ || lost_) return;
    // psqlODBC rolls a failed statement back to a savepoint of its own, but not every
    // statement: after some the server refuses the rest of the transaction, after others
    // the driver rolls it back whole and goes on in a new one. The transaction id tells.
    probing_ = true;
    try {
        TDataSet::ResultSet r;
        QueryDirect("SELECT txid_current_if_assigned()", r);
        if (wrote_ && FirstText(r).empty()) lost_ = true;
    } catch (const Exception&) {
        aborted_ = true;
    }
    probing_ = false;
}

void PostgresConnection::Commit() {
    if (aborted_ || lost_) {
        // The transaction stays for the caller's rollback, as after any failed commit.
        throw EDBEngineError(
            "Commit failed (alias " + Alias() + "): " +
            (aborted_ ? "the server ended the transaction at an error, so that none of its statements can be stored: "
                      : "the data source rolled the transaction back at an error and went on in a new one, so that "
                        "the statements before the error are lost: ") +
            firstError_);
    }
    OdbcConnection::Commit();
    ResetTransactionState();
    UseCursors(true);
}

void PostgresConnection::Rollback() {
    ResetTransactionState();
    UseCursors(true);
    OdbcConnection::Rollback();
}

std::unique_ptr<RunLease> PostgresConnection::TryRunLock(const std::string& name, const RunLockOwner& me,
                                                         const RunLockTiming&, RunLockOwner& holder,
                                                         std::optional<RunLockOwner>& tookOver) {
    tookOver.reset();
    EnsureRunLockTable(*this);
    const int64_t key = AdvisoryKey(PostgresSchemaKey(MainName()), name);
    TDataSet::ResultSet got;
    QueryDirect("SELECT CAST(pg_try_advisory_lock(" + std::to_string(key) + ") AS INTEGER), pg_backend_pid()", got);
    if (got.rowCount == 1 && FirstText(got) == "1") {
        const std::string token = TokenOf(std::to_string(got.At(0, 1).i));
        try {
            // A row left by a session that is gone names the run this one follows.
            if (std::optional<RunLockRow> old = ReadRunLockRow(*this, name); old && old->token != token)
                tookOver = old->owner;
            StartTransaction();
            WriteRunLockRow(*this, name, me, UtcNowMs(), token);
            Commit();
        } catch (...) {
            if (InTransaction()) Rollback();
            ExecDirect("SELECT pg_advisory_unlock(" + std::to_string(key) + ")");
            throw;
        }
        return std::make_unique<AdvisoryLease>(*this, key, name, token);
    }
    // The holder writes its row just after it took the lock: a moment later it is there.
    for (int attempt = 0;; ++attempt) {
        TDataSet::ResultSet pid;
        QueryDirect(AdvisoryLease::HolderQuery(key), pid);
        std::optional<RunLockRow> row = ReadRunLockRow(*this, name);
        const bool current = row && !FirstText(pid).empty() && row->token == TokenOf(FirstText(pid));
        if (current || attempt >= 50 || FirstText(pid).empty()) {
            holder = row ? row->owner : RunLockOwner{};
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace db
