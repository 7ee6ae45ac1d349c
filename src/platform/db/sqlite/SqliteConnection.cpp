// The sqlite driver: the embedded engine on the database files of an alias's data folder.
#include "platform/db/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/db/Dialect.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/db/sqlite/LiteralParameters.h"
#include "platform/db/sqlite/Snapshot.h"
#include "platform/db/sqlite/WrittenValues.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

namespace db {
namespace {

std::vector<TDBError> Entries(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    return {{code, code, sqlite3_errmsg(db)}};
}

// What the engine's (extended) result code means for the work: another connection held
// the lock past the busy timeout, or the file can no longer be read or written (an I/O
// error, a full disk), after which the connection's work cannot go on.
TDBFault FaultOf(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return TDBFault::Busy;
        case SQLITE_IOERR:
        case SQLITE_FULL: return TDBFault::ConnectionLost;
        default: return TDBFault::None;
    }
}

[[noreturn]] void RaiseLast(std::string_view sql, sqlite3* db) {
    RaiseStatementError(sql, sqlite3_errmsg(db), Entries(db), FaultOf(sqlite3_extended_errcode(db)));
}

TFieldType TypeFromDecl(const char* decl) {
    if (!decl) return TFieldType::Unknown;
    const std::string d = text::UpperCase(decl);
    // SQLite's affinity rules, with date and time names kept apart for AsDateTime users.
    if (d.find("INT") != std::string::npos) return TFieldType::Integer;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
        d.find("TEXT") != std::string::npos)
        return TFieldType::String;
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return TFieldType::DateTime;
    if (d.find("BLOB") != std::string::npos) return TFieldType::Blob;
    if (d.empty()) return TFieldType::Unknown;
    return TFieldType::Float;
}

// The scale a declared type gives its values: NUMERIC(20,6) and DECIMAL(16, 3) the second
// number, NUMERIC(10) none after the point (0); -1 for a type without one.
int ScaleFromDecl(const char* decl) {
    if (!decl) return -1;
    const std::string d = text::UpperCase(decl);
    if (d.find("NUMERIC") == std::string::npos && d.find("DECIMAL") == std::string::npos) return -1;
    const size_t open = d.find('('), close = d.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return -1;
    const std::string inside = d.substr(open + 1, close - open - 1);
    const size_t comma = inside.find(',');
    if (comma == std::string::npos) return text::TryStrToInt(inside) ? 0 : -1;
    const std::optional<int32_t> scale = text::TryStrToInt(inside.substr(comma + 1));
    return scale && *scale >= 0 && *scale <= 1000 ? *scale : -1;
}

TFieldType TypeFromCell(TDataSet::ResultSet::CellKind k) {
    using K = TDataSet::ResultSet::CellKind;
    switch (k) {
        case K::Integer: return TFieldType::Integer;
        case K::Float: return TFieldType::Float;
        case K::Text: return TFieldType::String;
        case K::DateTime: return TFieldType::DateTime;
        case K::Null: break;
    }
    return TFieldType::Unknown;
}

// Only blanks, comments and semicolons may follow the one statement of a text.
bool OnlyTrailer(const char* tail) {
    if (!tail) return true;
    for (const Token& t : Tokenize(tail))
        if (t.kind != TokKind::Space && t.kind != TokKind::Comment && !(t.kind == TokKind::Punct && t.text == ";"))
            return false;
    return true;
}

class SqliteStatement : public Statement {
public:
    SqliteStatement(SqliteConnection& conn, sqlite3* db, sqlite3_stmt* st, std::string sql,
                    std::vector<std::string> names, std::vector<int> markerScales = {})
        : conn_(conn),
          db_(db),
          st_(st),
          sql_(std::move(sql)),
          names_(std::move(names)),
          markerScales_(std::move(markerScales)) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    const std::vector<std::string>& ParamNames() const noexcept override { return names_; }
    bool ReturnsRows() const override { return sqlite3_column_count(st_) > 0; }

    int Execute(const std::vector<TParam>& params, TDataSet::ResultSet* result) override {
        return Run(sql_, names_.size(), params, {}, result);
    }

    // Runs the compiled statement for a text of its own (the one errors name): the values
    // of its parameters, then its literals after them.
    int Run(const std::string& sql, size_t paramCount, const std::vector<TParam>& params,
            const std::vector<LiteralValue>& literals, TDataSet::ResultSet* result) {
        // A test's engine hook that asks to be called while statements run.
        struct Progress {
            const std::string* sql;
            std::exception_ptr error;
        } progress{&sql, nullptr};
        const int progressEvery = EngineProgressEvery();
        struct Reset {
            sqlite3* db;
            sqlite3_stmt* st;
            bool progress;
            ~Reset() {
                // Releases the read lock of a select and the bound texts.
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                if (progress) sqlite3_progress_handler(db, 0, nullptr, nullptr);
            }
        } reset{db_, st_, progressEvery > 0};
        if (progressEvery > 0)
            sqlite3_progress_handler(
                db_, progressEvery,
                [](void* p) -> int {
                    auto* pr = static_cast<Progress*>(p);
                    try {
                        NotifyEngine(EngineEvent::Step::Running, *pr->sql);
                        return 0;
                    } catch (...) {
                        // Nothing may unwind through the engine: the statement is
                        // interrupted and the hook's error raised once it has stopped.
                        pr->error = std::current_exception();
                        return 1;
                    }
                },
                &progress);
        Bind(sql, paramCount, params);
        BindLiterals(sql, static_cast<int>(paramCount), literals);
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(db_);
        using K = TDataSet::ResultSet::CellKind;
        const int cols = sqlite3_column_count(st_);
        if (result) {
            for (int c = 0; c < cols; ++c)
                result->AddColumn(sqlite3_column_name(st_, c), TypeFromDecl(sqlite3_column_decltype(st_, c)),
                                  ScaleFromDecl(sqlite3_column_decltype(st_, c)));
        }
        for (;;) {
            const int rc = sqlite3_step(st_);
            if (rc == SQLITE_DONE) break;
            if (progress.error) std::rethrow_exception(progress.error);
            if (rc != SQLITE_ROW) RaiseLast(sql, db_);
            if (!result) continue;
            for (int c = 0; c < cols; ++c) {
                switch (sqlite3_column_type(st_, c)) {
                    case SQLITE_INTEGER: result->AddInteger(sqlite3_column_int64(st_, c)); break;
                    case SQLITE_FLOAT: result->AddFloat(sqlite3_column_double(st_, c)); break;
                    case SQLITE_TEXT: {
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
                        result->AddText(p, static_cast<size_t>(sqlite3_column_bytes(st_, c)));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, c));
                        result->AddText(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st_, c)));
                        break;
                    }
                    default: result->AddNull(); break;
                }
            }
            result->EndRow();
        }
        if (result) {
            // Expression columns have no declared type: the first value tells.
            for (int c = 0; c < static_cast<int>(result->columns.size()); ++c) {
                auto& col = result->columns[static_cast<size_t>(c)];
                if (col.type != TFieldType::Unknown) continue;
                for (int r = 0; r < result->rowCount; ++r)
                    if (K k = result->At(r, c).kind; k != K::Null) {
                        col.type = TypeFromCell(k);
                        break;
                    }
            }
        }
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE; other
        // statements changed nothing.
        return sqlite3_total_changes64(db_) == changesBefore ? 0 : sqlite3_changes(db_);
    }

private:
    void BindLiterals(const std::string& sql, int after, const std::vector<LiteralValue>& literals) {
        using Kind = LiteralValue::Kind;
        for (size_t i = 0; i < literals.size(); ++i) {
            const int slot = after + static_cast<int>(i) + 1;
            const LiteralValue& v = literals[i];
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Kind::Integer: rc = sqlite3_bind_int64(st_, slot, v.integer); break;
                case Kind::Real: rc = sqlite3_bind_double(st_, slot, v.real); break;
                case Kind::Text:
                    rc = sqlite3_bind_text(st_, slot, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
                    break;
            }
            if (rc != SQLITE_OK) RaiseLast(sql, db_);
        }
    }

    void Bind(const std::string& sql, size_t paramCount, const std::vector<TParam>& params) {
        CheckParamCount(sql, paramCount, params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const int slot = static_cast<int>(i) + 1;
            const TParam& p = params[i];
            int rc = SQLITE_OK;
            if (p.IsNull()) {
                rc = sqlite3_bind_null(st_, slot);
            } else {
                switch (p.DataType()) {
                    case TParamType::Integer: rc = sqlite3_bind_int64(st_, slot, p.Value().AsInt64()); break;
                    case TParamType::Float: rc = sqlite3_bind_double(st_, slot, Scaled(i, p.Value().AsDouble())); break;
                    case TParamType::DateTime: {
                        const std::string s = DateTimeToIso(p.Value().AsDate());
                        rc = sqlite3_bind_text(st_, slot, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                        break;
                    }
                    case TParamType::Decimal: rc = BindDecimal(sql, slot, i, p.Value().AsString()); break;
                    default: {
                        const std::string s = p.Value().AsString();
                        rc = sqlite3_bind_text(st_, slot, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                        break;
                    }
                }
            }
            if (rc != SQLITE_OK) RaiseLast(sql, db_);
        }
    }

    // A number given as its text, stored as that text written into the statement stores:
    // at the scale of its column, and read as the engine reads a literal.
    int BindDecimal(const std::string& sql, int slot, size_t marker, const std::string& number) {
        std::optional<std::string> scaled;
        const bool hasScale = marker < markerScales_.size() && markerScales_[marker] >= 0;
        if (hasScale) scaled = text::RoundDecimalText(number, markerScales_[marker]);
        const std::string& t = scaled ? *scaled : number;
        const std::optional<LiteralValue> v = NumberLiteral(t);
        if (!v)
            RaiseStatementError(sql, "the value of parameter " + names_[marker] + ", '" + number + "', is not a number",
                                {});
        if (v->kind == LiteralValue::Kind::Integer) return sqlite3_bind_int64(st_, slot, v->integer);
        // A column with a scale has numeric affinity, which reads the text as the engine
        // reads a literal (and keeps a whole number as an integer, as it keeps that literal).
        if (hasScale) return sqlite3_bind_text(st_, slot, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return sqlite3_bind_double(st_, slot, conn_.RealOf(t));
    }

    // A number bound for a column with a scale, at that scale.
    double Scaled(size_t marker, double value) const {
        if (marker >= markerScales_.size() || markerScales_[marker] < 0 || !std::isfinite(value)) return value;
        const std::optional<std::string> rounded = text::RoundDecimalText(text::FloatToStr(value), markerScales_[marker]);
        return rounded ? text::StrToFloat(*rounded) : value;
    }

    SqliteConnection& conn_;
    sqlite3* db_;
    sqlite3_stmt* st_;
    std::string sql_;
    std::vector<std::string> names_;
    std::vector<int> markerScales_;  // by marker, from ?1; -1 or missing: as bound
};

// A text whose literals were taken out: the statement compiled for all texts of its form,
// run with this text's literals.
class LiteralBoundStatement : public Statement {
public:
    LiteralBoundStatement(std::shared_ptr<SqliteStatement> shared, std::string sql, std::vector<std::string> names,
                          std::vector<LiteralValue> literals)
        : shared_(std::move(shared)), sql_(std::move(sql)), names_(std::move(names)), literals_(std::move(literals)) {}

    const std::vector<std::string>& ParamNames() const noexcept override { return names_; }
    bool ReturnsRows() const override { return shared_->ReturnsRows(); }
    int Execute(const std::vector<TParam>& params, TDataSet::ResultSet* result) override {
        return shared_->Run(sql_, names_.size(), params, literals_, result);
    }

private:
    std::shared_ptr<SqliteStatement> shared_;
    std::string sql_;
    std::vector<std::string> names_;
    std::vector<LiteralValue> literals_;
};

std::string NormalisedSynchronous(const ConnectParams& p) {
    std::string s = text::UpperCase(text::Trim(p.AliasParam("SYNCHRONOUS")));
    if (s.empty()) return "NORMAL";
    static constexpr std::string_view kLevels[] = {"OFF", "NORMAL", "FULL", "EXTRA", "0", "1", "2", "3"};
    if (std::find(std::begin(kLevels), std::end(kLevels), s) == std::end(kLevels))
        throw EDatabaseError("Database alias " + p.alias + ": SYNCHRONOUS must be OFF, NORMAL, FULL or EXTRA, not '" +
                             s + "'");
    return s;
}

// The page cache of each database file, in KiB: a whole number, or one with K, M or G.
// The engine's default of 2 MiB makes a run's preparation read the same pages from the
// file again and again once the company is large; the cache only grows as pages are read.
constexpr int64_t kDefaultCacheKiB = 64 * 1024;

int64_t CacheSizeKiB(const ConnectParams& p) {
    const std::string s = text::UpperCase(text::Trim(p.AliasParam("CACHE SIZE")));
    if (s.empty()) return kDefaultCacheKiB;
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    const std::string unit = text::Trim(s.substr(digits));
    int shift = -1;
    if (unit.empty() || unit == "K" || unit == "KB" || unit == "KIB") shift = 0;
    else if (unit == "M" || unit == "MB" || unit == "MIB") shift = 10;
    else if (unit == "G" || unit == "GB" || unit == "GIB") shift = 20;
    // The engine keeps the size as a 32-bit count of KiB.
    constexpr int64_t kMaxKiB = int64_t{1} << 30;
    int64_t kib = 0;
    bool ok = digits > 0 && digits <= 10 && shift >= 0;
    if (ok) {
        kib = std::stoll(s.substr(0, digits)) << shift;
        ok = kib > 0 && kib <= kMaxKiB;
    }
    if (!ok)
        throw EDatabaseError("Database alias " + p.alias +
                             ": CACHE SIZE must be a size from 1 KiB to 1 TiB, in KiB or with K, M or G (64M), not '" +
                             text::Trim(p.AliasParam("CACHE SIZE")) + "'");
    return kib;
}

// The engine's memory statistics take a process-wide lock on every allocation, and
// parsing a statement makes hundreds of them; nothing here reads the statistics. The
// setting only takes before the engine's first use in the process; later it is refused
// and changes nothing.
void ConfigureEngine() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

// The embedded driver also serves the aliases that name no driver.
const DriverRegistration kSqliteDriver({
    .name = "sqlite",
    .isDefault = true,
    .open = [](const ConnectParams& params) -> std::unique_ptr<Connection> {
        return std::make_unique<SqliteConnection>(params);
    },
    .listedEntries = {},
    .snapshot = SnapshotSqliteDatabases,
});

SqliteConnection::SqliteConnection(const ConnectParams& p)
    : databases_(p.alias, text::Trim(p.databaseName), text::SameText(text::Trim(p.AliasParam("CREATE")), "TRUE")) {
    const std::string who = "alias " + p.alias + ", user " + p.user + ", database " + p.databaseName;
    const std::string folder = text::Trim(p.AliasParam("PATH"));
    if (folder.empty()) throw EDBEngineError("Cannot connect (" + who + "): the alias names no PATH");
    databases_.SetFolder(folder);
    const std::string& mainName = databases_.MainName();
    if (!IsPlainDatabaseName(mainName))
        throw EDBEngineError("Cannot connect (" + who + "): '" + mainName + "' is not a valid database name");
    synchronous_ = NormalisedSynchronous(p);
    cacheKiB_ = CacheSizeKiB(p);
    const bool create = databases_.Creates();
    const std::string file = os::JoinPath(folder, mainName + ".db");
    file_ = file;
    if (!create) {
        const std::string problem = os::FileAccessProblem(file, true);
        if (!problem.empty()) throw EDBEngineError("Cannot connect (" + who + "): the database file " + file + " " + problem);
    }
    ConfigureEngine();
    // The engine would make a missing file readable by everyone; company data is not.
    if (create) os::CreateFileIfMissing(file, os::kOwnerAndGroup);
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::vector<TDBError> entries = db_ ? Entries(db_) : std::vector<TDBError>{};
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // The engine's text ("unable to open database file") does not say why; the system does.
        if (db_ && sqlite3_system_errno(db_) != 0) msg += ": " + std::string(std::strerror(sqlite3_system_errno(db_)));
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDBEngineError("Cannot connect (" + who + "): " + msg + " (" + file + ")", std::move(entries));
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        ApplyJournal("main");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    DropStatements();
    templates_.Clear();
    for (sqlite3_stmt* st : {begin_, commit_, rollback_, toReal_}) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

void SqliteConnection::RaiseEngine(const std::string& what) const {
    throw EDBEngineError(what + ": " + sqlite3_errmsg(db_), Entries(db_), FaultOf(sqlite3_extended_errcode(db_)));
}

void SqliteConnection::Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) RaiseLast(sql, db_);
}

void SqliteConnection::ApplyJournal(const std::string& schema) {
    // WAL lets readers of other processes go on while a record's transaction writes.
    const std::string q = schema == "main" ? schema : "\"" + schema + "\"";
    Exec(("PRAGMA " + q + ".journal_mode=WAL").c_str());
    Exec(("PRAGMA " + q + ".synchronous=" + synchronous_).c_str());
    Exec(("PRAGMA " + q + ".cache_size=-" + std::to_string(cacheKiB_)).c_str());
}

void SqliteConnection::Step(sqlite3_stmt*& st, const char* sql) {
    if (!st && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
        RaiseLast(sql, db_);
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(st);
        return;
    }
    // The message first: resetting may replace it.
    const std::vector<TDBError> entries = Entries(db_);
    const std::string message = sqlite3_errmsg(db_);
    const TDBFault fault = FaultOf(sqlite3_extended_errcode(db_));
    sqlite3_reset(st);
    RaiseStatementError(sql, message, entries, fault);
}

// Every transaction of the system writes. A deferred one would read first and ask for the
// write lock later, which SQLite refuses at once (busy, without waiting) when another
// connection has written meanwhile; taking the lock at the start lets the busy timeout
// wait for a writer beside the run instead.
void SqliteConnection::StartTransaction() { Step(begin_, "BEGIN IMMEDIATE"); }
void SqliteConnection::Commit() { Step(commit_, "COMMIT"); }
void SqliteConnection::Rollback() { Step(rollback_, "ROLLBACK"); }
bool SqliteConnection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

int64_t SqliteConnection::CacheBytes() const {
    int used = 0, highest = 0;
    if (sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK) return -1;
    return used;
}

std::string SqliteConnection::SchemaFor(std::string_view database) {
    bool attached = false;
    std::string schema = databases_.SchemaFor(database, InTransaction(), [&](const std::string& file,
                                                                             const std::string& name) {
        sqlite3_stmt* st = nullptr;
        if (databases_.Creates()) os::CreateFileIfMissing(file, os::kOwnerAndGroup);
        const std::string attach = "ATTACH DATABASE ?1 AS \"" + name + "\"";
        if (sqlite3_prepare_v2(db_, attach.c_str(), -1, &st, nullptr) != SQLITE_OK)
            RaiseEngine("Cannot attach " + name);
        sqlite3_bind_text(st, 1, file.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            const int err = sqlite3_system_errno(db_);
            RaiseEngine("Cannot attach database " + name + " (" + file + (err ? ": " + std::string(std::strerror(err)) : "") +
                        ")");
        }
        attached = true;
    });
    if (attached) ApplyJournal(std::string(database));
    return schema;
}

sqlite3_stmt* SqliteConnection::Compile(const std::string& text, const std::string& sql, bool quiet) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        if (quiet) return nullptr;
        RaiseLast(sql, db_);
    }
    if (!st) {
        if (quiet) return nullptr;
        RaiseStatementError(sql, "the text holds no statement", {});
    }
    if (!OnlyTrailer(tail)) {
        sqlite3_finalize(st);
        if (quiet) return nullptr;
        RaiseStatementError(sql, "only one statement can be run at a time", {});
    }
    return st;
}

double SqliteConnection::RealOf(const std::string& number) {
    // The engine's own reading of the text, which is how it reads a literal; a library
    // conversion differs from it in the last digit for about one decimal in ten thousand.
    if (const auto it = reals_.find(number); it != reals_.end()) return it->second;
    if (!toReal_ && sqlite3_prepare_v3(db_, "SELECT CAST(?1 AS REAL)", -1, SQLITE_PREPARE_PERSISTENT, &toReal_,
                                       nullptr) != SQLITE_OK) {
        sqlite3_finalize(toReal_);
        toReal_ = nullptr;
        RaiseEngine("Cannot read the number " + number);
    }
    sqlite3_bind_text(toReal_, 1, number.data(), static_cast<int>(number.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(toReal_);
    const double value = rc == SQLITE_ROW ? sqlite3_column_double(toReal_, 0) : 0;
    sqlite3_reset(toReal_);
    sqlite3_clear_bindings(toReal_);
    if (rc != SQLITE_ROW) RaiseEngine("Cannot read the number " + number);
    // The amounts of a run repeat; the memo stays small whatever the run writes.
    if (reals_.size() >= 4096) reals_.clear();
    reals_.emplace(number, value);
    return value;
}

std::shared_ptr<Statement> SqliteConnection::DoPrepare(const std::string& sql) {
    DialectOptions opt;
    opt.target = DialectTarget::SQLite;
    opt.markers = MarkerStyle::Numbered;
    opt.resolveDatabase = [this](std::string_view d) { return SchemaFor(d); };
    opt.isDatabase = [this](std::string_view d) { return databases_.IsDatabase(d); };
    TranslatedSql t = Translate(sql, opt);
    std::vector<int> markerScales;
    t.sql = ScaleWrittenValues(t.sql, markerScales);
    if (std::optional<ParameterisedText> p = ParameteriseLiterals(t.sql, static_cast<int>(t.paramNames.size()) + 1)) {
        std::shared_ptr<Statement> shared = templates_.Find(p->text);
        if (!shared) {
            // A form the engine does not take with markers runs as written.
            if (sqlite3_stmt* st = Compile(p->text, sql, true)) {
                shared = std::make_shared<SqliteStatement>(*this, db_, st, sql, t.paramNames, markerScales);
                templates_.Add(p->text, shared);
            }
        }
        if (shared) {
            for (LiteralValue& v : p->values)
                if (v.kind == LiteralValue::Kind::Real) v.real = RealOf(v.text);
            return std::make_shared<LiteralBoundStatement>(std::static_pointer_cast<SqliteStatement>(shared), sql,
                                                           std::move(t.paramNames), std::move(p->values));
        }
    }
    sqlite3_stmt* st = Compile(t.sql, sql, false);
    return std::make_shared<SqliteStatement>(*this, db_, st, sql, std::move(t.paramNames), std::move(markerScales));
}

int SqliteConnection::TableScales::Of(const std::string& column) const {
    for (const auto& [name, scale] : columns)
        if (text::SameText(name, column)) return scale;
    return -1;
}

const SqliteConnection::TableScales& SqliteConnection::ScalesOf(const std::string& schema, const std::string& table) {
    const std::string key = text::UpperCase(schema + "." + table);
    if (const auto it = scales_.find(key); it != scales_.end()) return it->second;
    TableScales scales;
    sqlite3_stmt* st = nullptr;
    const char* sql = schema.empty() ? "SELECT name, type FROM pragma_table_info(?1)"
                                     : "SELECT name, type FROM pragma_table_info(?1, ?2)";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        if (!schema.empty()) sqlite3_bind_text(st, 2, schema.data(), static_cast<int>(schema.size()), SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            scales.columns.emplace_back(name ? name : "", ScaleFromDecl(type));
        }
    }
    // A table that is not there has no scales; the statement's own error says so.
    sqlite3_finalize(st);
    if (scales_.size() >= 256) scales_.clear();
    return scales_.emplace(key, std::move(scales)).first->second;
}

std::string SqliteConnection::ScaleWrittenValues(const std::string& sql, std::vector<int>& markerScales) {
    // What a text does to the schema may change the scales kept of it.
    const size_t first = sql.find_first_not_of(" \t\r\n(");
    auto startsWith = [&](std::string_view word) {
        return first != std::string::npos && sql.size() - first >= word.size() &&
               text::SameText(std::string_view(sql).substr(first, word.size()), word);
    };
    if (startsWith("CREATE") || startsWith("ALTER") || startsWith("DROP")) scales_.clear();
    const std::optional<WrittenValues> written = FindWrittenValues(sql);
    if (!written || written->values.empty()) return sql;
    const TableScales& table = ScalesOf(written->schema, written->table);
    std::string out;
    size_t from = 0;
    for (const WrittenValue& v : written->values) {
        int scale = -1;
        if (written->namedColumns)
            scale = table.Of(v.column);
        else if (static_cast<size_t>(v.position) < table.columns.size())
            scale = table.columns[static_cast<size_t>(v.position)].second;
        if (scale < 0) continue;
        const std::string_view token = std::string_view(sql).substr(v.offset, v.length);
        std::optional<std::string> rounded;
        switch (v.kind) {
            case WrittenValue::Kind::Number: rounded = text::RoundDecimalText(token, scale); break;
            case WrittenValue::Kind::Text: {
                // A text that reads as a number is stored as that number by the column.
                std::string value;
                for (size_t i = 1; i + 1 < token.size(); ++i) {
                    value += token[i];
                    if (token[i] == '\'') ++i;
                }
                if (const std::optional<std::string> number = text::RoundDecimalText(value, scale))
                    rounded = text::QuotedStr(*number);
                break;
            }
            case WrittenValue::Kind::Marker:
                if (v.marker > 0) {
                    if (markerScales.size() < static_cast<size_t>(v.marker))
                        markerScales.resize(static_cast<size_t>(v.marker), -1);
                    markerScales[static_cast<size_t>(v.marker) - 1] = scale;
                }
                break;
        }
        if (!rounded || *rounded == token) continue;
        out.append(sql, from, v.offset - from);
        out += *rounded;
        from = v.offset + v.length;
    }
    if (from == 0) return sql;
    out.append(sql, from, std::string::npos);
    return out;
}

}  // namespace db
