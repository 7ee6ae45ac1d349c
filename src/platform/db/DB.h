#pragma once
// The database engine: aliases configured in the machine key store, TDatabase
// connections and TQuery data sets with :name parameters. Drivers: "sqlite" (embedded
// default; an alias names a data folder, database X is the file X.db there) and "odbc"
// (unixODBC data sources). Errors are EDBEngineError with their entries; a connection
// error names the alias, the user and the database, never the password.
//
// Alias configuration, one key per alias:
//   [HKEY_LOCAL_MACHINE\Software\NXR\DBEngine\Aliases\DEMO]
//   DRIVER=sqlite            ; or odbc
//   PATH=/srv/orvane/data    ; sqlite: the data folder
//   DATABASE NAME=DEMO       ; the default database
//   SERVER NAME=localhost    ; what the server profile shows as the server name
//   SYNCHRONOUS=NORMAL       ; sqlite: PRAGMA synchronous level
//   CACHE SIZE=64M           ; sqlite: page cache per database file (KiB, or K, M, G)
//   ODBC DSN=OrvaneDemo      ; odbc: the data source
//   CREATE=TRUE              ; sqlite: create missing database files (else an error)
//   LOCK WAIT=300            ; seconds a run's write transaction waits for other writers
//   RUN LOCK HEARTBEAT=10    ; seconds between two renewals of a held run lock
//   RUN LOCK STALE=60        ; seconds a holder's heartbeat may stand still before it is
//                            ; taken over (at least three heartbeats)
//   COMMIT GROUP=256         ; records of a batch that commits in groups (one savepoint
//                            ; each) that share one transaction; 1: a transaction each
//   COMMIT GROUP TIME=1      ; seconds after which a group is committed however few
//                            ; records it holds (0: no time bound)
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exception.h"
#include "platform/text/DateTime.h"
#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"

namespace os { class KeyStore; }
class TDatabase;

namespace db {
// The key under which the aliases are configured.
inline constexpr const char* kAliasRoot = "HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases";
bool AliasExists(const std::string& alias);  // in the default key store
// The alias's parameters as "NAME=value" in file order (an odbc alias adds the entries of
// its data source, passwords left out); raises EDatabaseError
// "Unknown database alias: <alias>" when the alias is not configured.
std::vector<std::string> GetAliasParams(const std::string& alias);
std::vector<std::string> GetAliasParams(const os::KeyStore& store, const std::string& alias);
// The name of the driver that opens the alias (its DRIVER, else the default driver), as the
// driver registers it; raises EDatabaseError for an unknown alias or a driver not linked.
std::string AliasDriverName(const std::string& alias);
// Whether the driver of the alias can copy its databases (SnapshotDatabases): one whose
// databases are files can, a database server's cannot. Raises as AliasDriverName.
bool AliasCanSnapshot(const std::string& alias);
// Copies the databases of the alias (plain names) into the folder into, each as one
// consistent state of it even while a run writes, and returns the alias's parameters
// (name and value, in the key store's order) as they must read to reach the copies instead.
// Raises EDatabaseError for an alias whose driver cannot copy, a database that is missing,
// or a copy that fails.
std::vector<std::pair<std::string, std::string>> SnapshotDatabases(const std::string& alias,
                                                                   const std::vector<std::string>& databases,
                                                                   const std::string& into);
class Connection;  // driver side
class RunLease;    // driver side

// Who holds a run lock: the run's queue, the host and process it runs in, when it started
// and its last heartbeat (milliseconds since 1970, UTC, by the holder's clock: they are
// shown, never compared with another clock), and the kernel and PID namespace it runs in
// (os::ProcessSpace; "" for a holder that did not say).
struct RunLockOwner {
    std::string Queue;
    std::string Host;
    int64_t Process = 0;
    int64_t Started = 0;
    int64_t Heartbeat = 0;
    std::string Space;
};
int64_t UtcNowMs();  // milliseconds since 1970, UTC

// How often a holder shows that it is alive, and how long a waiter watches a heartbeat
// that does not change before it takes the holder for stale (on its own monotonic clock):
// the alias's RUN LOCK HEARTBEAT and RUN LOCK STALE (see the list above), in milliseconds.
struct RunLockTiming {
    int64_t HeartbeatMs = 10000;
    int64_t StaleMs = 60000;
};

// How many records of a batch that commits in groups share one transaction, and for how
// long at most: the alias's COMMIT GROUP and COMMIT GROUP TIME (in milliseconds).
struct CommitGroupSize {
    int Records = 256;
    int64_t Ms = 1000;
};

// The waiting and locking settings of an alias (see the list above), in milliseconds.
struct AliasTimings {
    int64_t LockWaitMs = 300000;
    RunLockTiming RunLock;
    CommitGroupSize CommitGroup;
};
// Raises EDatabaseError naming the alias and the setting for a value that is no number
// of seconds, a heartbeat that is not above 0, a stale time below three heartbeats, or a
// COMMIT GROUP that is no whole number from 1 to 100,000.
AliasTimings ReadAliasTimings(const std::string& alias);

// A run lock that is no longer the run's: another run holds it now (Holder), or nobody
// does and this run cannot renew it.
class ERunLockLost : public EDatabaseError {
public:
    ERunLockLost(std::string message, std::optional<RunLockOwner> holder)
        : EDatabaseError(std::move(message)), Holder(std::move(holder)) {}
    const char* ClassName() const noexcept override { return "ERunLockLost"; }
    std::optional<RunLockOwner> Holder;
};

// One named lock that a database keeps for the runs of a batch: one run at a time per
// company database, also across hosts and drivers. It is a row of the table
// BATCH_RUN_LOCK that names its holder by a token of its own, and it lives on a connection
// of its own (TDatabase::OpenRunLock), which also shows that the holder lives (a lock the
// kernel keeps on a file beside the database, or a session lock of the server). While
// held, a thread of its own renews the row's heartbeat; destroying it releases it.
//
// Who waits judges the holder by what it sees itself: gone when its sign of life is gone
// (or, in one PID namespace without such a sign, its process), stale when its heartbeat
// has not changed for the stale time on the waiter's monotonic clock. A run that was taken
// for gone but lives learns it at its next write: every write transaction of a run calls
// Prove, which reads the row inside that transaction so that no other run can take it over
// before the transaction ends.
class RunLock {
public:
    RunLock(std::unique_ptr<Connection> connection, std::string database, std::string name, RunLockTiming timing);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock: true when it is ours now (previous, when given, receives the holder
    // whose lease was taken over, TakeOverReason why); false when another run holds it,
    // described in holder. Called again and again while waiting: the heartbeat is watched
    // from one call to the next. Engine errors are raised.
    bool TryAcquire(const RunLockOwner& me, RunLockOwner& holder, std::optional<RunLockOwner>* previous = nullptr);
    bool Held() const noexcept;
    // True once a renewal found the lock taken over by another run (this run was taken for
    // gone or stale: a stopped process, a paused machine), or its own connection gone.
    bool Lost() const noexcept;
    // Inside the open transaction of writer, a connection to the lock's database server:
    // that the lock is still this one's, with a read of its row that keeps every other run
    // from taking it over until the transaction ends. Raises ERunLockLost when it is not
    // (or was released); engine errors as they are.
    void Prove(TDatabase& writer) const;
    void Release();
    const std::string& Database() const noexcept { return database_; }
    const std::string& Name() const noexcept { return name_; }
    const RunLockTiming& Timing() const noexcept { return timing_; }
    // Why the last TryAcquire took the lock over from its holder ("" when it did not).
    const std::string& TakeOverReason() const noexcept { return takeOverReason_; }

private:
    void Renewals();
    struct State;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<RunLease> lease_;
    std::string database_;
    std::string name_;
    RunLockTiming timing_;
    std::string takeOverReason_;
    std::unique_ptr<State> state_;
};

// A hook into every prepare, execution, transaction start and commit of the public data
// access classes, for tests that make the engine fail on purpose: a hook that raises
// makes that step fail as an engine error would; one that ends the process crashes the
// run at that step. progressEvery > 0 also calls it with Step::Running every that many
// engine instructions while a statement of the embedded driver runs; raising there
// interrupts the statement. Inert (one relaxed atomic load per step) while no hook is set.
struct EngineEvent {
    enum class Step { Prepare, Execute, StartTransaction, Commit, Running };
    Step step;
    std::string_view sql;  // the statement as the system wrote it; empty for transactions
};
using EngineHook = std::function<void(const EngineEvent&)>;
void SetEngineHook(EngineHook hook, int progressEvery = 0);
void ClearEngineHook();
// Called by the public classes and the drivers at each step.
void NotifyEngine(EngineEvent::Step step, std::string_view sql);
bool EngineHookArmed() noexcept;
int EngineProgressEvery() noexcept;
}  // namespace db

class TDataSet;
class TQuery;

enum class TFieldType { Unknown, String, Integer, Float, DateTime, Blob };

// A field of the current row of an open data set.
class TField {
public:
    const std::string& FieldName() const noexcept;
    TFieldType DataType() const noexcept;
    // The decimal places its column declares (NUMERIC(20,6): 6), as the database stores
    // a number there; -1 when the column declares none or the driver cannot tell.
    int Scale() const noexcept;
    bool IsNull() const;
    std::string AsString() const;      // null reads as ""
    double AsFloat() const;            // null reads as 0; a text that is not a number raises EConvertError
    int32_t AsInteger() const;         // null reads as 0
    TDateTime AsDateTime() const;      // texts "YYYY-MM-DD HH:NN:SS.ZZZ", "YYYYMMDD..."; null reads as 0
    Variant AsVariant() const;         // null -> Null
    bool AsBoolean() const;

private:
    friend class TDataSet;
    TField(const TDataSet* ds, int index, int row = -1) : ds_(ds), index_(index), row_(row) {}
    int Row() const noexcept;
    const TDataSet* ds_;
    int index_;
    int row_;  // -1: the data set's current row
};

// Decimal: a number given as the decimal text it is written as ("12.5", "-3", "5E-6"),
// which the database stores as it would store that text written into the statement as a
// number: an engine that keeps numbers as written reads it as it reads such a literal, a
// column that declares a scale keeps it at that scale.
enum class TParamType { Unknown, String, Integer, Float, DateTime, Null, Decimal };

class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const noexcept { return name_; }
    TParamType DataType() const noexcept { return type_; }
    void SetAsString(std::string v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);
    // A number as its decimal text (see TParamType::Decimal); a text that is no number
    // ([sign] digits [. digits] [E [sign] digits]) fails when the statement runs.
    void SetAsDecimal(std::string numberText);
    // By the variant's kind: integers, floating point and currency, dates, texts; a
    // Boolean binds as 1 or 0; empty and null bind as null.
    void SetValue(const Variant& v);
    void Clear();                      // null
    // The value and type of from, the name staying this one's.
    void Assign(const TParam& from) {
        type_ = from.type_;
        value_ = from.value_;
    }
    const Variant& Value() const noexcept { return value_; }
    std::string AsString() const { return value_.IsNull() ? std::string() : value_.AsString(); }
    bool IsNull() const noexcept { return value_.IsEmptyOrNull(); }

private:
    std::string name_;
    TParamType type_ = TParamType::Unknown;
    Variant value_ = Variant::Null();
};

class TDatabase : public TComponent {
public:
    explicit TDatabase(TComponent* owner = nullptr);
    ~TDatabase() override;
    const char* ClassName() const noexcept override { return "TDatabase"; }

    std::string AliasName;
    // The name by which data sets find this connection ("dbnBatch"). Registered in the
    // session named SessionName while the object lives.
    const std::string& DatabaseName() const noexcept { return databaseName_; }
    void SetDatabaseName(std::string name);
    // "USER NAME=", "PASSWORD=", "DATABASE NAME=" entries; "CREATE=TRUE" lets this
    // connection make its database when it is missing, as the alias's CREATE=TRUE does;
    // "CACHE SIZE=" gives this connection its own page cache instead of the alias's.
    TStringList Params;
    bool HandleShared = false;  // kept for the system's settings; every connection is its own
    bool LoginPrompt = true;    // never prompts: the credentials are those of Params
    std::string SessionName = "Default";

    bool Connected() const noexcept;
    void SetConnected(bool on) { on ? Open() : Close(); }
    // Connects by the alias; "DATABASE NAME" of Params, else of the alias, is the default
    // database. When already connected, closes the data sets and connects anew. Raises
    // EDBEngineError naming alias, user and database (never the password) when refused.
    void Open();
    void Close();   // closes the data sets first
    int DataSetCount() const noexcept { return static_cast<int>(dataSets_.size()); }
    TDataSet* DataSets(int i) const { return dataSets_.at(static_cast<size_t>(i)); }
    void CloseDataSets();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const noexcept;
    // Savepoints of the open transaction, by name (a plain name, letters, digits and "_").
    // A savepoint reaches the server only once a statement of this connection runs after
    // it: one that no statement followed has nothing to undo, and costs nothing. Rolling
    // back to a savepoint undoes the statements after it and keeps it; releasing it keeps
    // what they did and drops it and the savepoints set after it. Commit and Rollback end
    // them all. Errors are the engine's.
    void Savepoint(const std::string& name);
    void RollbackToSavepoint(const std::string& name);
    void ReleaseSavepoint(const std::string& name);
    // True when a statement that fails leaves nothing of its work and the transaction goes
    // on (db::Connection::StatementsFailWhole); false when not connected.
    bool StatementsFailWhole() const;
    // True when several connections may write the database at once (a server); false when
    // one writer holds it whole, or when not connected (db::Connection::ConcurrentWriters).
    bool ConcurrentWriters() const;
    // The bytes the connection's page cache holds now, -1 where the cache is the server's
    // or when not connected (db::Connection::CacheBytes).
    int64_t CacheBytes() const;
    // Whether a statement ran since the savepoint name was set (it reached the server).
    bool SavepointUsed(const std::string& name) const noexcept;
    // Sets the savepoints that wait for a statement: the data sets call it before they run one.
    void BeforeStatement() {
        if (savepointsWaiting_) SetWaitingSavepoints();
    }
    // The server's kind as its driver reports it ("SQLite", "Microsoft SQL Server", ...).
    std::string ServerKind() const;
    // The code page of the texts this connection hands over, for a database that stores
    // its texts in storedCodePage (the installation's DBCodePage): the process code page
    // when the server converts texts (a client encoding), else storedCodePage itself.
    int TextCodePage(int storedCodePage) const;

    db::Connection* Connection() const noexcept { return connection_.get(); }
    // Finds the database of that name in a session (withoutOwnerOnly: among the databases
    // that belong to no component); nullptr when none.
    static TDatabase* Find(std::string_view sessionName, std::string_view databaseName,
                           bool withoutOwnerOnly = false);
    // The run lock name that the database databaseName of this alias keeps, on a
    // connection of its own with this object's login (this object need not be connected);
    // timing: the alias's RUN LOCK settings unless given.
    std::unique_ptr<db::RunLock> OpenRunLock(const std::string& databaseName, const std::string& name,
                                             std::optional<db::RunLockTiming> timing = std::nullopt) const;
    // The alias's LOCK WAIT as this connection read it (the default before the first Open).
    int64_t LockWaitMs() const noexcept { return lockWaitMs_; }
    // The alias's COMMIT GROUP and COMMIT GROUP TIME as this connection read them.
    const db::CommitGroupSize& CommitGroup() const noexcept { return commitGroup_; }
    // The run that holds the run lock name of the connected default database now, for a
    // reader that must know whether a run is writing (a report of its tables); nullopt
    // when no run holds it or its holder is known to be gone. Raises EDatabaseError when
    // not connected.
    std::optional<db::RunLockOwner> LiveRunLockHolder(const std::string& name) const;

private:
    friend class TDataSet;
    void SetWaitingSavepoints();
    std::string databaseName_;
    std::unique_ptr<db::Connection> connection_;
    // The savepoints of the open transaction, the latest last; set: it reached the server.
    std::vector<std::pair<std::string, bool>> savepoints_;
    bool savepointsWaiting_ = false;
    std::vector<TDataSet*> dataSets_;
    int64_t lockWaitMs_ = db::AliasTimings{}.LockWaitMs;
    db::CommitGroupSize commitGroup_;
};

// The SQL text of a query. Setting the text splits it into lines only at line breaks
// outside string literals and quoted names: a value keeps its line breaks.
class TSQLStrings : public TStringList {
public:
    void SetText(std::string_view text) override;
};

// A data set that fetches its whole result into memory.
class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;
    const char* ClassName() const noexcept override { return "TDataSet"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    bool Active() const noexcept { return active_; }
    virtual void Open() = 0;
    virtual void Close();
    // Operations that need an open data set raise EDatabaseError
    // "<Name>: Cannot perform this operation on a closed dataset" otherwise.
    void First();
    void Next();
    void Prior();
    bool Eof() const noexcept;
    bool Bof() const noexcept;
    int RecordCount() const noexcept;
    int RecNo() const noexcept { return row_ + 1; }
    void FetchAll() {}  // results are always fetched whole on Open
    int FieldCount() const noexcept;
    TField Fields(int i) const;
    // Case-insensitive lookup; a missing field raises EDatabaseError "Field '<name>' not found".
    TField FieldByName(std::string_view name) const;
    std::optional<TField> FindField(std::string_view name) const;
    // The field of that name on row (from 0) instead of the current row, for readers that
    // go through the rows apart from the data set's position, on several threads at once
    // (reading an open data set changes nothing). A row outside the result raises.
    TField FieldAt(int row, std::string_view name) const;
    int FieldIndex(std::string_view name) const;  // -1 when missing; O(1)
    std::vector<std::string> FieldNames() const;

    // Result storage shared with the drivers.
    struct ResultSet;
    const ResultSet* Result() const noexcept { return result_.get(); }

protected:
    void SetResult(std::unique_ptr<ResultSet> result);
    void AttachDatabase(TDatabase* db);
    void DetachDatabase();
    // Called by TDatabase::Close: close and give up every handle of the connection.
    virtual void ReleaseDatabase();
    void CheckActive() const;
    TDatabase* attachedDb_ = nullptr;
    std::unique_ptr<ResultSet> result_;
    bool active_ = false;
    int row_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    friend class TField;
    friend class TDatabase;
};

class TQuery : public TDataSet {
public:
    explicit TQuery(TComponent* owner = nullptr);
    ~TQuery() override;
    const char* ClassName() const noexcept override { return "TQuery"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    std::string DatabaseName;  // the TDatabase of that name in SessionName
    std::string SessionName = "Default";
    // Writing the text (any line) closes an open query, unprepares it and re-parses the parameters.
    TStringList& SQL() noexcept { return sql_; }
    const TStringList& SQL() const noexcept { return sql_; }
    std::string SQLText() const;  // lines joined with "\n"

    int ParamCount() const noexcept;
    TParam& Params(int i);
    TParam& ParamByName(std::string_view name);   // raises EDatabaseError "Parameter '<name>' not found"
    TParam* FindParam(std::string_view name);

    void Prepare();
    void UnPrepare();
    bool Prepared() const noexcept { return prepared_; }
    void Open() override;     // runs the statement and fetches all rows
    void Close() override;
    void ExecSQL();           // a statement without result set
    // Runs the statement and calls row for each row as it arrives, the query standing on
    // it as its only record; no row is kept after row returns, so a large result read
    // into a structure of the caller's is never held whole beside it. The query is closed
    // when this returns. Expression columns report the type Unknown.
    void ReadRows(const std::function<void()>& row);
    // The fields that Open and ReadRows keep of the rows, for a large result of which
    // only some fields are read (empty: all of them, as after construction). Another
    // field then is not found. Kept until changed, whatever the text.
    void KeepOnly(std::vector<std::string> fields) { keptFields_ = std::move(fields); }
    int RowsAffected() const noexcept { return rowsAffected_; }
    // The connection the query uses, found by DatabaseName in SessionName: for a query
    // with an owner, the database among the components of its owner (or of their owners),
    // else one that belongs to no component; for a query without owner, any database of
    // the session. nullptr when none.
    TDatabase* Database() const;

protected:
    void ReleaseDatabase() override;

private:
    void SqlChanged();
    TDatabase& RequireDatabase() const;
    void CheckParamValues() const;
    TSQLStrings sql_;
    std::vector<TParam> params_;
    std::vector<std::string> keptFields_;
    bool prepared_ = false;
    int rowsAffected_ = -1;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
