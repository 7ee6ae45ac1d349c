// The odbc driver: server databases through unixODBC, with the dialect the server speaks.
#include "platform/db/odbc/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>

#include <mutex>

#include "platform/db/Dialect.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/db/odbc/OdbcDataSource.h"
#include "platform/db/odbc/PostgresConnection.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"

namespace db {

// Reads the diagnostic records of a handle one by one from record 1, at most 31, and stops at the
// first number the driver has no record for. The first record gives the message and SQLSTATE that
// callers show, while the later ones can still set the fault. A lost connection outranks a busy
// state: it overwrites Busy, but Busy is set only while no fault is known, so 40P01 followed by
// 08S01 ends as ConnectionLost. It must run before another call on the same handle, because each
// ODBC call discards the records of the previous one.
OdbcDiagnostics OdbcDiag(short type, void* h) {
    OdbcDiagnostics d;
    for (SQLSMALLINT i = 1; i < 32; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR msg[2048] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
        if (!SQL_SUCCEEDED(rc)) break;
        std::string text = "[" + std::string(reinterpret_cast<char*>(state)) + "] " + reinterpret_cast<char*>(msg);
        if (d.first.empty()) {
            d.first = text;
            d.state = reinterpret_cast<char*>(state);
        }
        const std::string_view s(reinterpret_cast<char*>(state));
        // 25P03: the server ended a session whose transaction stood idle too long.
        if (s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03" || s == "25P03")
            d.fault = TDBFault::ConnectionLost;
        else if ((s == "55P03" || s == "40P01") && d.fault == TDBFault::None)
            d.fault = TDBFault::Busy;
        d.entries.push_back({static_cast<int>(native), static_cast<int>(native), std::move(text)});
    }
    // Callers build their messages from first, so it gets a text even when the handle carried no
    // record; state and entries stay empty and the fault stays None.
    if (d.first.empty()) d.first = "the ODBC driver gave no diagnostics";
    return d;
}

// Adds to OdbcDiag what only the connection knows, namely that it talks to SQLite. A fault already
// told by the SQLSTATE stands; otherwise the native codes decide.
OdbcDiagnostics OdbcConnection::Diag(short type, void* h) const {
    OdbcDiagnostics d = OdbcDiag(type, h);
    if (target_ != DialectTarget::SQLite || d.fault != TDBFault::None) return d;
    // The SQLite driver passes the engine's result code on as the native error.
    for (const TDBError& e : d.entries) {
        // The low byte is the primary result code; extended codes add their detail above it. 517
        // (SQLITE_BUSY_SNAPSHOT) is 2 * 256 + 5, so it counts as 5 and gives Busy.
        switch (e.NativeError & 0xff) {
            case 5:   // SQLITE_BUSY
            case 6:   // SQLITE_LOCKED
                d.fault = TDBFault::Busy;
                break;
            case 10:  // SQLITE_IOERR
            case 13:  // SQLITE_FULL
                d.fault = TDBFault::ConnectionLost;
                // A lost connection ends the search, whereas Busy lets it go on, so that a later
                // entry with 10 or 13 still replaces it.
                return d;
            default: break;
        }
    }
    return d;
}

namespace {

// The diagnostics as the error of statement sql; a statement handle given as owned is
// freed (they are read already).
[[noreturn]] void RaiseDiag(std::string_view sql, OdbcDiagnostics d, SQLHSTMT owned = SQL_NULL_HSTMT) {
    // The diagnostics arrive by value, read by the caller while the handle was still alive;
    // freeing it first would have taken them along. This function does not return, so this is the
    // last chance to free it.
    if (owned) SQLFreeHandle(SQL_HANDLE_STMT, owned);
    RaiseStatementError(sql, d.first, std::move(d.entries), d.fault);
}

// Allocates a statement handle that the caller owns and must free. When the allocation fails there
// is no statement to ask, so the diagnostics come from the connection handle.
SQLHSTMT NewStatement(const OdbcConnection& c, std::string_view sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    const auto dbc = static_cast<SQLHDBC>(c.Handle());
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) RaiseDiag(sql, c.Diag(SQL_HANDLE_DBC, dbc));
    return st;
}

// Masks each occurrence of the password in a driver's message before the message goes into an
// exception. An empty password is left out, since an empty search text matches at every position.
void Scrub(std::string& s, const std::string& secret) {
    if (secret.empty()) return;
    for (size_t p = s.find(secret); p != std::string::npos; p = s.find(secret, p)) s.replace(p, secret.size(), "***");
}

SQL_TIMESTAMP_STRUCT ToTimestamp(TDateTime dt) {
    const text::DateParts p = text::DecodeDateTime(dt);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(p.Year);
    ts.month = static_cast<SQLUSMALLINT>(p.Month);
    ts.day = static_cast<SQLUSMALLINT>(p.Day);
    ts.hour = static_cast<SQLUSMALLINT>(p.Hour);
    ts.minute = static_cast<SQLUSMALLINT>(p.Minute);
    ts.second = static_cast<SQLUSMALLINT>(p.Second);
    // ODBC counts the fraction in nanoseconds: 250 ms becomes 250000000. FetchInto divides by the
    // same 1000000 on the way back.
    ts.fraction = static_cast<SQLUINTEGER>(p.Millisecond) * 1000000u;
    return ts;
}

// The C type a column is read as in FetchInto. It is settled once per column from the SQL type, so
// the row loop only switches on it.
enum class Fetch { Integer, Float, DateTime, Text, Binary };

// Gives the way to read a column and, through fieldType, the type the data set shows for it.
// NUMERIC and DECIMAL are read as double, and a type not listed here falls back to text, which the
// driver converts to.
Fetch FetchKind(SQLSMALLINT type, TFieldType& fieldType) {
    switch (type) {
        case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT: case SQL_BIGINT: case SQL_BIT:
            fieldType = TFieldType::Integer;
            return Fetch::Integer;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_NUMERIC: case SQL_DECIMAL:
            fieldType = TFieldType::Float;
            return Fetch::Float;
        case SQL_TYPE_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TIMESTAMP: case SQL_DATE:
            fieldType = TFieldType::DateTime;
            return Fetch::DateTime;
        case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
            fieldType = TFieldType::Blob;
            return Fetch::Binary;
        default:
            fieldType = TFieldType::String;
            return Fetch::Text;
    }
}

// What a text returns, told by its words without asking the server: a text that is one
// SELECT returns rows (SELECT ... INTO makes a table instead), one that changes data or
// definitions returns none, unless it hands rows back (RETURNING, OUTPUT). Other texts are
// described by the driver.
enum class Returns { Rows, Nothing, Unknown };

// Judges by the first word and then looks for signs against it. "UPDATE t SET a = 1" gives
// Nothing, the same text with RETURNING gives Unknown, and so does a text that opens with WITH or
// a parenthesis. Unknown is the answer that costs only a description by the driver, so doubtful
// cases end there.
Returns WhatItReturns(std::string_view sql) {
    static constexpr std::string_view kChanges[] = {"INSERT", "UPDATE", "DELETE", "MERGE", "CREATE", "DROP",
                                                    "ALTER", "TRUNCATE", "GRANT", "REVOKE", "COMMENT"};
    std::string_view first;
    int depth = 0;
    for (const Token& t : Tokenize(sql)) {
        if (t.kind == TokKind::Space || t.kind == TokKind::Comment) continue;
        if (first.empty()) {
            if (t.kind != TokKind::Word) return Returns::Unknown;
            first = t.text;
            bool known = text::SameText(first, "SELECT");
            for (auto w : kChanges) known = known || text::SameText(first, w);
            if (!known) return Returns::Unknown;
            continue;
        }
        // Words inside parentheses belong to a subquery or an argument list and say nothing about
        // the whole text, so they count at depth 0 only. A semicolon gives Unknown at any depth,
        // even at the very end, since another statement might follow it.
        if (t.kind == TokKind::Punct && t.text == "(") ++depth;
        else if (t.kind == TokKind::Punct && t.text == ")") --depth;
        else if (t.kind == TokKind::Punct && t.text == ";") return Returns::Unknown;
        else if (depth == 0 && t.kind == TokKind::Word &&
                 ((text::SameText(t.text, "INTO") && text::SameText(first, "SELECT")) ||
                  text::SameText(t.text, "RETURNING") || text::SameText(t.text, "OUTPUT")))
            return Returns::Unknown;
    }
    if (first.empty()) return Returns::Unknown;
    return text::SameText(first, "SELECT") ? Returns::Rows : Returns::Nothing;
}

// Fetches the rest of the result of st into r.
void FetchInto(SQLHSTMT st, TDataSet::ResultSet& r, const std::function<void()>& fail) {
    auto check = [&](SQLRETURN rc) {
        if (!SQL_SUCCEEDED(rc)) fail();
    };
    SQLSMALLINT cols = 0;
    check(SQLNumResultCols(st, &cols));
    std::vector<Fetch> kinds;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeCol(st, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable));
        TFieldType ft;
        kinds.push_back(FetchKind(type, ft));
        const bool decimal = type == SQL_NUMERIC || type == SQL_DECIMAL;
        // The scale is passed on for NUMERIC and DECIMAL only; -1 stands for a column without one.
        // NUMERIC(10,2) gives 2, a DOUBLE gives -1.
        r.AddColumn(reinterpret_cast<char*>(name), ft, decimal && digits >= 0 ? digits : -1);
    }
    std::string text;
    for (;;) {
        const SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA) break;
        check(rc);
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
            SQLLEN ind = 0;
            switch (kinds[c - 1]) {
                case Fetch::Integer: {
                    int64_t v = 0;
                    check(SQLGetData(st, c, SQL_C_SBIGINT, &v, 0, &ind));
                    ind == SQL_NULL_DATA ? r.AddNull() : r.AddInteger(v);
                    break;
                }
                case Fetch::Float: {
                    double v = 0;
                    check(SQLGetData(st, c, SQL_C_DOUBLE, &v, 0, &ind));
                    ind == SQL_NULL_DATA ? r.AddNull() : r.AddFloat(v);
                    break;
                }
                case Fetch::DateTime: {
                    SQL_TIMESTAMP_STRUCT ts{};
                    check(SQLGetData(st, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
                    if (ind == SQL_NULL_DATA) {
                        r.AddNull();
                    } else {
                        text::DateParts p{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                          static_cast<int>(ts.fraction / 1000000u)};
                        r.AddDateTime(text::EncodeDateTime(p));
                    }
                    break;
                }
                case Fetch::Text:
                case Fetch::Binary: {
                    // Text is delivered with a terminating zero in each piece and binary data
                    // without, so a buffer of 4096 bytes holds 4095 bytes of text or 4096 of
                    // binary.
                    const SQLSMALLINT ctype = kinds[c - 1] == Fetch::Text ? SQL_C_CHAR : SQL_C_BINARY;
                    const SQLLEN terminator = ctype == SQL_C_CHAR ? 1 : 0;
                    text.clear();
                    char buf[4096];
                    bool isNull = false;
                    // Reads a value of unknown length piece by piece; each call continues where
                    // the last one stopped. A text of 5000 bytes first reports 5000, more than
                    // fits, and adds 4095 bytes; the second call reports the remaining 905, adds
                    // them and returns SQL_SUCCESS, which ends the loop.
                    for (;;) {
                        const SQLRETURN g = SQLGetData(st, c, ctype, buf, sizeof buf, &ind);
                        if (g == SQL_NO_DATA) break;
                        check(g);
                        if (ind == SQL_NULL_DATA) { isNull = true; break; }
                        const SQLLEN room = static_cast<SQLLEN>(sizeof buf) - terminator;
                        // The indicator holds the length left before this call, not the bytes
                        // delivered, and may be SQL_NO_TOTAL when the driver does not know it. In
                        // both cases a full buffer was delivered, so the count is capped at its
                        // room.
                        const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
                        text.append(buf, static_cast<size_t>(got));
                        if (g == SQL_SUCCESS) break;
                    }
                    isNull ? r.AddNull() : r.AddText(text.data(), text.size());
                    break;
                }
            }
        }
        r.EndRow();
    }
}

// A translated text and the ODBC handle it runs on. A text with parameters is prepared at
// construction and keeps its handle; one without runs directly the first time, gives the handle
// back, and is prepared when it runs again or has to be described. The handle is therefore null
// between direct runs, and Handle() makes a new one on demand.
class OdbcStatement : public Statement {
public:
    OdbcStatement(OdbcConnection& c, std::string sql, TranslatedSql t)
        : conn_(c), sql_(std::move(sql)), t_(std::move(t)), returns_(WhatItReturns(t_.sql)) {
        // Texts with parameters come again with other values: they are prepared at once.
        try {
            if (!t_.paramNames.empty()) PrepareNow();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the handle
            // has to be freed here.
            FreeHandle();
            throw;
        }
    }
    ~OdbcStatement() override { FreeHandle(); }

    const std::vector<std::string>& ParamNames() const noexcept override { return t_.paramNames; }
    // Most texts need no description before they run: describing a statement before its
    // parameters are bound costs a round trip and leaves the server to guess their types
    // (and psqlODBC keeps a little memory of a statement described that never runs).
    bool ReturnsRows() const override {
        // The words of the text answer where they can. Only an Unknown text is prepared and
        // described, once, and the column count is kept for later calls.
        if (returns_ != Returns::Unknown) return returns_ == Returns::Rows;
        if (!described_) const_cast<OdbcStatement*>(this)->Describe();
        return cols_ > 0;
    }

    // Runs the text with params in the order of ParamNames and returns the number of rows changed,
    // or -1 when the driver gives none. Rows are fetched only when result is given. The connection
    // hears of the outcome either way, through StatementSucceeded here or StatementFailed in Fail.
    int Execute(const std::vector<TParam>& params, TDataSet::ResultSet* result) override {
        CheckParamCount(sql_, t_.paramNames.size(), params.size());
        // The second run of a text shows it is one that comes again.
        if (!prepared_ && runs_ > 0) PrepareNow();
        ++runs_;
        Handle();
        // A kept handle may still carry a cursor and bindings from an earlier run. The bindings
        // point into that run's buffers, which no longer exist, so they are dropped before new
        // ones are made.
        SQLFreeStmt(st_, SQL_CLOSE);
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
        // SQLBindParameter stores addresses and the values are read only at execution. The buffers
        // are therefore sized once, never moved, and live until the end of the run. There is one
        // per marker, not per parameter: with :a, :b, :a in the text, markerParams is 0, 1, 0 and
        // the value of a is bound twice.
        std::vector<Buffer> buffers(t_.markerParams.size());
        for (size_t k = 0; k < buffers.size(); ++k)
            Bind(static_cast<SQLUSMALLINT>(k + 1), params[static_cast<size_t>(t_.markerParams[k])], buffers[k]);
        const SQLRETURN rc = prepared_ ? SQLExecute(st_)
                                       : SQLExecDirect(st_, reinterpret_cast<SQLCHAR*>(t_.sql.data()),
                                                       static_cast<SQLINTEGER>(t_.sql.size()));
        // SQL_NO_DATA is what an UPDATE or DELETE that matched no row returns, so it counts as
        // success.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail();
        SQLLEN changed = -1;
        if (SQLRowCount(st_, &changed) != SQL_SUCCESS) changed = -1;
        if (result) FetchInto(st_, *result, [this] { Fail(); });
        SQLFreeStmt(st_, SQL_CLOSE);
        // The driver manager checks every handle it is given against all the handles of
        // the connection: a text run once keeps none.
        if (!prepared_) FreeHandle();
        conn_.StatementSucceeded(static_cast<long>(changed), result != nullptr);
        return static_cast<int>(changed);
    }

private:
    // The storage behind one bound marker. Bind fills the member that fits the type; ind carries
    // the length of a text or the mark for NULL, and the driver reads it at execution too.
    struct Buffer {
        int64_t i = 0;
        double d = 0;
        SQL_TIMESTAMP_STRUCT ts{};
        std::string s;
        SQLLEN ind = 0;
    };

    SQLHSTMT Handle() {
        if (!st_) st_ = NewStatement(conn_, sql_);
        return st_;
    }
    void FreeHandle() {
        if (st_) SQLFreeHandle(SQL_HANDLE_STMT, st_);
        st_ = SQL_NULL_HSTMT;
    }
    // Can be called with or without a handle, since Handle() supplies one. prepared_ is set only
    // after success, because Fail uses it to decide whether the handle is kept.
    void PrepareNow() {
        if (!SQL_SUCCEEDED(SQLPrepare(Handle(), reinterpret_cast<SQLCHAR*>(t_.sql.data()),
                                      static_cast<SQLINTEGER>(t_.sql.size()))))
            Fail();
        prepared_ = true;
    }
    void Describe() {
        if (!prepared_) PrepareNow();
        if (!SQL_SUCCEEDED(SQLNumResultCols(st_, &cols_))) Fail();
        described_ = true;
    }

    [[noreturn]] void Fail() {
        // The diagnostics have to be read first: closing the cursor or freeing the handle would
        // discard them. A prepared handle stays for the next run, an unprepared one goes. The
        // connection is told before the exception leaves, and the error names the text as the
        // caller wrote it, not its translation.
        OdbcDiagnostics d = conn_.Diag(SQL_HANDLE_STMT, st_);
        SQLFreeStmt(st_, SQL_CLOSE);
        if (!prepared_) FreeHandle();
        conn_.StatementFailed(d);
        RaiseStatementError(sql_, d.first + conn_.FailureNote(d, sql_), std::move(d.entries), d.fault);
    }
    void Check(SQLRETURN rc) {
        if (!SQL_SUCCEEDED(rc)) Fail();
    }

    void Bind(SQLUSMALLINT n, const TParam& p, Buffer& b) {
        SQLRETURN rc;
        // NULL is settled before the type, so a parameter that is null is never asked for its
        // value, whatever type it was declared with.
        TParamType type = p.IsNull() ? TParamType::Null : p.DataType();
        // SQLite keeps date-times as the same text the embedded driver writes; servers
        // get them typed.
        if (type == TParamType::DateTime && conn_.Target() == DialectTarget::SQLite) {
            b.s = DateTimeToIso(p.Value().AsDate());
            type = TParamType::String;
        } else if (type == TParamType::String || type == TParamType::Decimal) {
            b.s = p.Value().AsString();
            if (conn_.Target() == DialectTarget::PostgreSQL && b.s.find('\0') != std::string::npos) {
                const std::string& name = t_.paramNames[static_cast<size_t>(t_.markerParams[n - 1])];
                RaiseStatementError(
                    sql_, "the value of parameter " + name + " holds a NUL byte (character 0), which PostgreSQL cannot store",
                    {});
            }
        }
        switch (type) {
            case TParamType::Null:
                b.ind = SQL_NULL_DATA;
                // The type given for NULL is a placeholder of size 1; the indicator alone makes
                // the value NULL, so no data pointer is needed.
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
                break;
            case TParamType::Integer:
                b.i = p.Value().AsInt64();
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.i, 0, nullptr);
                break;
            case TParamType::Float:
                b.d = p.Value().AsDouble();
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
                break;
            case TParamType::DateTime:
                b.ts = ToTimestamp(p.Value().AsDate());
                // 23 and 3 describe a time with milliseconds written out: "2024-01-31
                // 12:30:45.250" has 23 characters, 3 of them after the point.
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &b.ts,
                                      0, nullptr);
                break;
            case TParamType::Decimal:
                // The text goes to the server as a number of its own digits, which a column
                // with a scale stores at that scale, as it stores the same literal.
                b.ind = static_cast<SQLLEN>(b.s.size());
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, b.s.empty() ? 1 : b.s.size(),
                                      0, b.s.data(), b.ind, &b.ind);
                break;
            default:
                // The length goes along explicitly instead of relying on a terminating zero. An
                // empty text has length 0 but is declared with size 1, because drivers may refuse
                // a column size of 0; the indicator still says 0, so it arrives empty and not as
                // NULL.
                b.ind = static_cast<SQLLEN>(b.s.size());
                rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                      b.s.empty() ? 1 : b.s.size(), 0, b.s.data(), b.ind, &b.ind);
                break;
        }
        Check(rc);
    }

    // Borrowed, not owned: the statement reaches its dialect, diagnostics and transaction
    // bookkeeping through it, so the connection must be there whenever the statement runs.
    OdbcConnection& conn_;
    SQLHSTMT st_ = SQL_NULL_HSTMT;
    // The text as it was handed in, kept for error messages; t_.sql is what goes to the driver.
    std::string sql_;
    TranslatedSql t_;
    // Worked out from t_.sql in the constructor, so it must stay declared after t_: members are
    // initialized in the order of their declaration.
    Returns returns_;
    bool prepared_ = false;
    bool described_ = false;
    SQLSMALLINT cols_ = 0;
    int runs_ = 0;
};

}  // namespace

// Connects in three stages: the environment and connection handles, the connect itself, then a
// connection object chosen by the server's own name. Until that object exists, fail cleans up and
// throws; from then on its destructor does.
std::unique_ptr<Connection> OpenOdbc(const ConnectParams& p) {
    const std::string dsn = text::Trim(p.AliasParam("ODBC DSN"));
    const std::string who =
        "alias " + p.alias + ", user " + p.user + ", database " + p.databaseName + ", data source " + dsn;
    if (dsn.empty()) throw EDBEngineError("Cannot connect (" + who + "): the alias names no ODBC DSN");
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    auto release = [&] {
        if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    };
    // Reads the diagnostics while the handle still exists, masks the password in the message and
    // in each entry, frees both handles, and only then throws. A null handle means the environment
    // could not be allocated, which leaves nothing to ask.
    auto fail = [&](SQLSMALLINT type, SQLHANDLE h) {
        OdbcDiagnostics d = h ? OdbcDiag(type, h) : OdbcDiagnostics{{}, "out of memory", {}};
        Scrub(d.first, p.password);
        for (auto& e : d.entries) Scrub(e.Message, p.password);
        release();
        throw EDBEngineError("Cannot connect (" + who + "): " + d.first, std::move(d.entries));
    };
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) fail(0, nullptr);
    // The ODBC version has to be set before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) fail(SQL_HANDLE_ENV, env);
    // Data source, user and password go as separate arguments: in a connection string a
    // ";" in a password would add attributes, since not every driver honours braces.
    auto arg = [](const std::string& v) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(v.c_str())); };
    {
        // One connect at a time in the process: a driver may set the process's locale while
        // it connects (psqlODBC does), which two threads must not do at once.
        static std::mutex connecting;
        const std::lock_guard lock(connecting);
        if (!SQL_SUCCEEDED(SQLConnect(dbc, arg(dsn), SQL_NTS, arg(p.user), SQL_NTS, arg(p.password), SQL_NTS)))
            fail(SQL_HANDLE_DBC, dbc);
    }
    OdbcConnection::Session session{env, dbc, dsn, {}};
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLen)))
        session.kind = reinterpret_cast<char*>(name);
    // Compared in capitals, so that "PostgreSQL" and "SQLite" are found however the driver spells
    // them. A server that gives no name, or another one, is spoken to in the Native dialect.
    const std::string kind = text::UpperCase(session.kind);
    // From here the connection owns the handles and frees them, also when it is refused.
    std::unique_ptr<OdbcConnection> c;
    if (kind.find("POSTGRES") != std::string::npos)
        c = std::make_unique<PostgresConnection>(session, p);
    else
        c.reset(new OdbcConnection(session, p,
                                   kind.find("SQLITE") != std::string::npos ? DialectTarget::SQLite
                                                                            : DialectTarget::Native));
    c->Configure(p);
    return c;
}

OdbcConnection::OdbcConnection(Session s, const ConnectParams& p, DialectTarget target)
    : env_(s.env),
      dbc_(s.dbc),
      alias_(p.alias),
      user_(p.user),
      dsn_(s.dsn),
      kind_(s.kind),
      target_(target),
      databases_(p.alias, text::Trim(p.databaseName)) {}

std::string OdbcConnection::Who() const {
    return "alias " + alias_ + ", user " + user_ + ", database " + databases_.MainName() + ", data source " + dsn_;
}

// Finishes a connection that is already open by settling its default database. For SQLite the
// driver is asked which file it opened; for others the alias's database is made the current
// catalog, and an alias without one keeps what the data source chose. An exception leaves the
// handles to the destructor.
void OdbcConnection::Configure(const ConnectParams&) {
    if (target_ == DialectTarget::SQLite) {
        // The data source's file is the default database; its folder holds the others.
        TDataSet::ResultSet r;
        QueryDirect("PRAGMA database_list", r);
        const int nameCol = r.Find("name"), fileCol = r.Find("file");
        for (int row = 0; row < r.rowCount && nameCol >= 0 && fileCol >= 0; ++row)
            if (r.TextOf(r.At(row, nameCol)) == "main") {
                file_ = std::string(r.TextOf(r.At(row, fileCol)));
                databases_.SetFolder(os::ExtractFilePath(file_));
            }
    } else if (const std::string& mainName = databases_.MainName(); !mainName.empty()) {
        const SQLRETURN c = SQLSetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG,
                                              reinterpret_cast<SQLPOINTER>(const_cast<char*>(mainName.data())),
                                              static_cast<SQLINTEGER>(mainName.size()));
        if (!SQL_SUCCEEDED(c)) {
            OdbcDiagnostics d = OdbcDiag(SQL_HANDLE_DBC, dbc_);
            throw EDBEngineError("Cannot connect (" + Who() + "): cannot use the database: " + d.first,
                                 std::move(d.entries));
        }
    }
}

OdbcConnection::~OdbcConnection() { Release(); }

// The order matters: SQLDisconnect is refused while a transaction is open, a connection handle can
// be freed only once disconnected, and the environment only after its connections. Clearing the
// pointers makes a second call do nothing to them.
void OdbcConnection::Release() {
    DropStatements();
    if (dbc_) {
        if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = nullptr;
    }
    if (env_) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
    }
}

void OdbcConnection::SetAutoCommit(bool on) {
    const SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc)) {
        OdbcDiagnostics d = Diag(SQL_HANDLE_DBC, dbc_);
        throw EDBEngineError("Database alias " + alias_ + ": " + d.first, std::move(d.entries), d.fault);
    }
}

// ODBC has no call to begin a transaction: with auto-commit off, the next statement opens one. The
// flag is set only after the switch worked.
void OdbcConnection::StartTransaction() {
    SetAutoCommit(false);
    inTransaction_ = true;
}

// After a failed commit inTransaction_ stays true and auto-commit stays off, so the caller can
// still roll back, and Release does so if nobody else has.
void OdbcConnection::Commit() {
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
        OdbcDiagnostics d = Diag(SQL_HANDLE_DBC, dbc_);
        throw EDBEngineError("Commit failed (alias " + alias_ + "): " + d.first, std::move(d.entries), d.fault);
    }
    inTransaction_ = false;
    SetAutoCommit(true);
}

// Unlike Commit, it leaves the transaction state even when the server reports an error. The
// diagnostics are read before SetAutoCommit, whose call on the same handle would discard them, and
// the error is raised last; if the switch fails as well, its error is the one thrown.
void OdbcConnection::Rollback() {
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    OdbcDiagnostics d;
    if (!SQL_SUCCEEDED(rc)) d = Diag(SQL_HANDLE_DBC, dbc_);
    inTransaction_ = false;
    SetAutoCommit(true);
    if (!SQL_SUCCEEDED(rc))
        throw EDBEngineError("Rollback failed (alias " + alias_ + "): " + d.first, std::move(d.entries), d.fault);
}

// Runs a text as it stands, without translation, parameters or the bookkeeping of OdbcStatement.
// In the error path Diag is evaluated as an argument, so it has read the handle before RaiseDiag
// frees it.
void OdbcConnection::ExecDirect(const std::string& sql) {
    SQLHSTMT st = NewStatement(*this, sql);
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) RaiseDiag(sql, Diag(SQL_HANDLE_STMT, st), st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// The same short path for a text that returns rows. A failure while fetching also goes through
// RaiseDiag, which frees the handle, so the last line is reached only on success.
void OdbcConnection::QueryDirect(const std::string& sql, TDataSet::ResultSet& result) {
    SQLHSTMT st = NewStatement(*this, sql);
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) RaiseDiag(sql, Diag(SQL_HANDLE_STMT, st), st);
    FetchInto(st, result, [&] { RaiseDiag(sql, Diag(SQL_HANDLE_STMT, st), st); });
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Puts the lock hint behind the table name, just before the first " WHERE ": "FROM t WHERE x"
// becomes "FROM t WITH (HOLDLOCK) WHERE x". The hint keeps the lock of this read until the
// transaction ends, so the row that RunLock::Prove has checked cannot change before the writes
// commit. It relies on the base text holding " WHERE " in capitals right after the table.
std::string OdbcConnection::RunLockFenceSql(const std::string& database, int64_t staleMs) const {
    if (target_ != DialectTarget::Native) return Connection::RunLockFenceSql(database, staleMs);
    const std::string sql = Connection::RunLockFenceSql(database, staleMs);
    const std::string where = " WHERE ";
    return sql.substr(0, sql.find(where)) + " WITH (HOLDLOCK)" + sql.substr(sql.find(where));
}

// The callbacks capture this connection and read inTransaction_ when they are called, so the
// options must not outlive it. Positional markers carry no names, which is why a translated text
// brings markerParams along.
DialectOptions OdbcConnection::Dialect() {
    DialectOptions opt;
    opt.target = target_;
    opt.markers = MarkerStyle::Positional;
    opt.resolveDatabase = [this](std::string_view d) {
        return databases_.SchemaFor(d, inTransaction_, [this](const std::string& file, const std::string& name) {
            ExecDirect("ATTACH DATABASE " + text::QuotedStr(file) + " AS \"" + name + "\"");
        });
    };
    opt.isDatabase = [this](std::string_view d) { return databases_.IsDatabase(d); };
    return opt;
}

// Translation comes before any handle is made, and it can itself run an ATTACH through
// resolveDatabase when the text names another database file.
std::shared_ptr<Statement> OdbcConnection::DoPrepare(const std::string& sql) {
    return std::make_shared<OdbcStatement>(*this, sql, Translate(sql, Dialect()));
}

// Listing an alias's parameters shows its data source's entries too.
const DriverRegistration kOdbcDriver({
    .name = "odbc",
    .isDefault = false,
    .open = [](const ConnectParams& params) -> std::unique_ptr<Connection> {
        return OpenOdbc(params);
    },
    .listedEntries = [](const ConnectParams& params) {
        // An alias without a data source simply lists nothing here, whereas opening it raises an
        // error.
        const std::string dsn = text::Trim(params.AliasParam("ODBC DSN"));
        return dsn.empty() ? std::vector<std::pair<std::string, std::string>>() : DataSourceEntries(dsn);
    },
    // A data source's databases are the server's to copy, not a client's.
    .snapshot = {},
});

}  // namespace db
