// The ODBC connection to a PostgreSQL server: its checks at connect, its schema, its run lock signs.
#include "platform/db/odbc/PostgresConnection.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "platform/db/PostgresDialect.h"
#include "platform/db/SqlTokenizer.h"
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

// The sign of a run lock's holder: a session-level advisory lock of the lock's own
// connection on a key of the holder's token, which the server drops with the session,
// whether the holder released it, its process was killed or its connection broke.
class AdvisorySign : public RunLockSign {
public:
    AdvisorySign(PostgresConnection& c, int64_t key) : c_(c), key_(key) {}
    ~AdvisorySign() override {
        try {
            c_.ExecDirect("SELECT pg_advisory_unlock(" + std::to_string(key_) + ")");
        } catch (const Exception&) {
            // A session that is gone holds nothing any more.
        }
    }

private:
    PostgresConnection& c_;
    int64_t key_;
};

// The sessions of this database that hold the advisory lock of key, counted.
std::string HolderCountQuery(int64_t key) {
    const uint64_t k = static_cast<uint64_t>(key);
    return "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 AND "
           "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND classid = " +
           std::to_string(k >> 32) + " AND objid = " + std::to_string(k & 0xFFFFFFFFull);
}

// The names after FROM and JOIN of a statement, as it names them ("DEMO..INVMB").
std::string TablesRead(std::string_view sql) {
    std::vector<std::string> names;
    std::string name;  // the one being read, while its words and dots come
    bool next = false;
    auto done = [&] {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        name.clear();
    };
    for (const Token& t : Tokenize(sql)) {
        if (t.kind == TokKind::Comment || (t.kind == TokKind::Space && next && name.empty())) continue;
        if (next && (t.kind == TokKind::Word || (t.kind == TokKind::Punct && t.text == "."))) {
            name += t.text;
            continue;
        }
        done();
        next = t.kind == TokKind::Word && (text::SameText(t.text, "FROM") || text::SameText(t.text, "JOIN"));
    }
    done();
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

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
    // psqlODBC fetches a result in blocks through a cursor when the data source sets
    // UseDeclareFetch=1, and crashes in SQLFetch when the server fails a later block (a
    // text the client encoding cannot hold, in row 1,001): results come whole, so that
    // such an error comes with the statement, as any other.
    SQLINTEGER declareFetch = 0;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(static_cast<SQLHDBC>(Handle()), kUseDeclareFetch, &declareFetch,
                                        sizeof declareFetch, nullptr)) &&
        declareFetch != 0 &&
        !SQL_SUCCEEDED(SQLSetConnectAttr(static_cast<SQLHDBC>(Handle()), kUseDeclareFetch,
                                         reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(0)), 0)))
        throw EDBEngineError("Cannot connect (" + Who() + "): the data source's UseDeclareFetch=1 cannot be turned off; "
                             "set UseDeclareFetch=0 in its section [" + Dsn() + "] of odbc.ini");
    const std::string encoding = ClientEncoding(text::ProcessCodePage());
    std::string settings = "SET client_encoding = '" + encoding + "'; SET standard_conforming_strings = on; " +
                           "SET lock_timeout = " + std::to_string(kBusyTimeoutMs);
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

void PostgresConnection::StartTransaction() {
    ResetTransactionState();
    OdbcConnection::StartTransaction();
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
}

void PostgresConnection::RollbackToSavepoint(const std::string& name) {
    OdbcConnection::RollbackToSavepoint(name);
    // The statements after the savepoint are undone with their errors: the transaction
    // goes on as it stood there. One the data source rolled back whole has no savepoint
    // left, and the statement above failed.
    aborted_ = false;
    firstError_.clear();
}

void PostgresConnection::Rollback() {
    ResetTransactionState();
    OdbcConnection::Rollback();
}

std::string PostgresConnection::RunLockScope() { return PostgresSchemaKey(MainName()); }

std::unique_ptr<RunLockSign> PostgresConnection::ShowRunLockHolder(const std::string& name, const std::string& token) {
    const int64_t key = RunLockSignKey(RunLockScope(), name, token);
    TDataSet::ResultSet got;
    QueryDirect("SELECT CAST(pg_try_advisory_lock(" + std::to_string(key) + ") AS INTEGER)", got);
    if (FirstText(got) != "1")
        throw EDBEngineError("The run lock " + name + " cannot show that its holder lives: the advisory lock " +
                             std::to_string(key) + " of its new token is held already");
    return std::make_unique<AdvisorySign>(*this, key);
}

HolderSign PostgresConnection::RunLockHolderSign(const std::string& name, const RunLockRow& row) {
    TDataSet::ResultSet r;
    try {
        QueryDirect(HolderCountQuery(RunLockSignKey(RunLockScope(), name, row.token)), r);
    } catch (const Exception&) {
        return HolderSign::Unknown;
    }
    // Every session of every host is seen here.
    return FirstText(r) == "0" ? HolderSign::Gone : HolderSign::Alive;
}

std::string PostgresConnection::RunLockFenceSql(const std::string& database, int64_t staleMs) const {
    // The weakest row lock: the holder's heartbeat, an update of no key, goes on beside it,
    // so that a run whose connections always have a group open still renews its lock and is
    // never judged stale for it. A take-over locks the row FOR UPDATE, which waits for it.
    // A transaction that stands idle for the stale time is a frozen run's (a stopped
    // process, a paused machine), which the others take for gone: the server ends its
    // session, so that the take-over goes on, and the run finds its connection lost when it
    // resumes. Set for this transaction only (1 = 1: is_local; the SQL text rules would take
    // a bare true for a column).
    std::string sql = Connection::RunLockFenceSql(database, staleMs);
    sql.insert(sql.find(" FROM "), ", set_config('idle_in_transaction_session_timeout', '" +
                                       std::to_string(std::max<int64_t>(staleMs, 1)) + "', 1 = 1)");
    return sql + " FOR KEY SHARE";
}

std::string PostgresConnection::RunLockTakeOverSql() const {
    // The row is locked FOR UPDATE, which waits for every transaction that read it with the
    // fence, in the WITH query (a locking clause there locks only if the query is read,
    // hence the EXISTS). Read again after the wait, the row is swapped only while its token
    // is still the one judged.
    return std::string("WITH JUDGED AS (SELECT LOCK_NAME FROM ") + kRunLockTable +
           " WHERE LOCK_NAME = :NAME AND TOKEN = :OLD FOR UPDATE) " + Connection::RunLockTakeOverSql() +
           " AND EXISTS (SELECT 1 FROM JUDGED)";
}

std::string PostgresConnection::FailureNote(const OdbcDiagnostics& d, std::string_view sql) const {
    // 22P05 untranslatable_character, 22021 character_not_in_repertoire.
    if (d.state != "22P05" && d.state != "22021") return {};
    const std::string tables = TablesRead(sql);
    return " (reading " + (tables.empty() ? std::string("the statement's tables") : tables) +
           "; a text there holds a character that the client encoding " +
           ClientEncoding(text::ProcessCodePage()) + " of this process's code page " +
           std::to_string(text::ProcessCodePage()) +
           " has no character for: correct that text, or run the installation in a code page that holds it, "
           "such as UTF-8)";
}

}  // namespace db
