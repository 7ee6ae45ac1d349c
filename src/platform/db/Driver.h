#pragma once
// The contract between the public data access classes and the drivers. A driver opens
// a Connection from an alias's parameters; a connection prepares Statements (kept in a
// per-connection cache keyed by the SQL text, so a text repeated per record is parsed
// and planned once) and runs them into a ResultSet held wholly in memory.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/DB.h"

namespace db {

// Case-insensitive (ASCII) hashing and comparison for name lookups without copies.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

}  // namespace db

// Rows of a result, cell by cell. Numbers stay numbers; texts live in one arena so that
// a fetch makes no allocation per field.
struct TDataSet::ResultSet {
    enum class CellKind : uint8_t { Null, Integer, Float, Text, DateTime };
    // A value as the readers see it; stored as its kind and eight bytes.
    struct Cell {
        CellKind kind = CellKind::Null;
        uint32_t len = 0;  // Text: byte count
        union {
            int64_t i;
            double d;
            uint64_t off;  // Text: offset of the bytes in the arena
        };
        Cell() : i(0) {}
    };
    struct Column {
        std::string name;
        TFieldType type = TFieldType::Unknown;
        int scale = -1;  // the decimal places the column declares; -1 when it declares none
    };

    std::vector<Column> columns;  // the kept ones
    int rowCount = 0;

    // Before the first column: only the columns of these names (case-insensitive) are
    // kept; the driver still hands over every value and the others are dropped. Empty:
    // every column.
    void KeepOnly(const std::vector<std::string>& names);
    void AddColumn(std::string name, TFieldType type, int scale = -1);
    // A column name that occurs twice is found under its first position.
    int Find(std::string_view name) const;

    void AddNull() { if (Kept()) Push(CellKind::Null, 0); }
    void AddInteger(int64_t v) { if (Kept()) Push(CellKind::Integer, static_cast<uint64_t>(v)); }
    void AddFloat(double v) { if (Kept()) Push(CellKind::Float, Bits(v)); }
    void AddDateTime(double v) { if (Kept()) Push(CellKind::DateTime, Bits(v)); }
    void AddText(const char* p, size_t n);
    void EndRow() {
        next_ = 0;
        ++rowCount;
        if (!onRow) return;
        onRow();
        kinds_.clear();
        values_.clear();
        arena_.clear();
        for (uint64_t& t : lastText_) t = kNoText;
        rowCount = 0;
    }
    // When set, each row is handed to it as it arrives and then dropped: the result never
    // holds more than one row.
    std::function<void()> onRow;

    Cell At(int row, int col) const;
    std::string_view TextOf(const Cell& c) const { return {arena_.data() + c.off, c.len}; }

private:
    static constexpr uint64_t kNoText = UINT64_MAX;
    static uint64_t Bits(double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    void Push(CellKind kind, uint64_t value) {
        kinds_.push_back(kind);
        values_.push_back(value);
    }
    // Whether the driver's next value belongs to a kept column.
    bool Kept() {
        if (keep_.empty()) return true;
        return keep_[next_++];
    }
    // Row-major, one kind and eight bytes per value: a large result is held for a whole
    // run. A text's eight bytes are the arena offset of its length (four bytes) and bytes.
    std::vector<CellKind> kinds_;
    std::vector<uint64_t> values_;
    std::string arena_;
    std::unordered_map<std::string, int, db::NoCaseHash, db::NoCaseEqual> index_;
    std::unordered_map<std::string, int, db::NoCaseHash, db::NoCaseEqual> wanted_;  // KeepOnly's names
    std::vector<bool> keep_;  // per driver column, while some are dropped
    size_t next_ = 0;         // the driver column of the next value in the row
    // A text equal to the one above it in its column is stored once: joined tables repeat
    // their rows' texts down a whole result.
    std::vector<uint64_t> lastText_;  // per kept column: the arena offset of its last text
};

namespace db {

// What a driver needs to connect: the alias and its configured parameters, and the
// TDatabase's own user, password and default database.
struct ConnectParams {
    std::string alias;
    std::vector<std::pair<std::string, std::string>> aliasParams;
    std::string user;
    std::string password;
    std::string databaseName;
    // The alias parameter of that name (case-insensitive), or "".
    std::string AliasParam(std::string_view name) const;
};

class Statement {
public:
    virtual ~Statement() = default;
    // The parameters in order of first occurrence in the text.
    virtual const std::vector<std::string>& ParamNames() const noexcept = 0;
    // Runs the statement with values in ParamNames order. With a result, the rows are
    // fetched whole into it; returns the number of rows changed (-1 when not known).
    virtual int Execute(const std::vector<TParam>& params, TDataSet::ResultSet* result) = 0;
    // False for statements without result columns.
    virtual bool ReturnsRows() const = 0;
};

// A run lock held for a RunLock.
class RunLease {
public:
    virtual ~RunLease() = default;
    // Shows that the holder is alive; false when the lock is no longer this holder's.
    virtual bool Renew(int64_t nowMs) = 0;
    // Gives the lock up. Engine errors are raised.
    virtual void Release() = 0;
    // What names this holder in the lock's row.
    virtual const std::string& Token() const noexcept = 0;
};

struct RunLockRow;

// While it lives, the sign that the holder of a run lock lives, where others can see it.
class RunLockSign {
public:
    virtual ~RunLockSign() = default;
};
// What the sign of a lock's holder says: it shows it (Alive), it would show it and does not
// (Gone), or this connection cannot tell (Unknown).
enum class HolderSign { Alive, Gone, Unknown };

// Statements by text, the least recently used first out, so that texts run once per record
// pass through without pushing out the statements that are run again and again. A
// statement that a query still holds stays.
class StatementCache {
public:
    explicit StatementCache(size_t limit) : limit_(limit) {}
    // The statement of that text, now the most recently used; nullptr when none.
    std::shared_ptr<Statement> Find(std::string_view text);
    void Add(std::string text, std::shared_ptr<Statement> statement);
    void Clear();

private:
    using Entry = std::pair<std::string, std::shared_ptr<Statement>>;
    void Evict();
    size_t limit_;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // keys view into recent_
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::string ServerKind() const = 0;
    // True when the server converts texts to and from the process code page (a client
    // encoding), so that they arrive in it whatever the database stores; false when texts
    // come and go as the bytes the database holds (the embedded database).
    virtual bool ConvertsTexts() const { return false; }
    // The sign that the holder of the run lock name, named by token in its row, lives, shown
    // on this connection (to its default database) while the object lives; nullptr when the
    // connection has none to show. This base version locks a byte of the file
    // <database file>-runlock beside a database file (DatabaseFile), which the kernel
    // keeps for the process, seen from every PID namespace and container of the host.
    // Raises when it cannot show one where it should, since the others would take this
    // holder for gone.
    virtual std::unique_ptr<RunLockSign> ShowRunLockHolder(const std::string& name, const std::string& token);
    // What the sign of the holder of row says. The base version: Alive while its byte is
    // locked; Gone when it is not and the holder runs on this kernel (it said so in the
    // row); else Unknown.
    virtual HolderSign RunLockHolderSign(const std::string& name, const RunLockRow& row);
    // The statement that reads the row of a run lock (parameter :NAME) of the database
    // database from inside a writing transaction of this connection, so that the row
    // cannot change before the transaction ends; staleMs is the lock's stale time. The base
    // version suits SQLite, whose writing transaction holds the database from its start.
    virtual std::string RunLockFenceSql(const std::string& database, int64_t staleMs) const;
    // The statement that swaps the row of a run lock (parameter :NAME) from its holder's
    // token (:OLD) to a taker's (:TOKEN and the owner's :QUEUE, :HOST, :PROCESS, :STARTED,
    // :HEARTBEAT, :SPACE): it must wait for every open transaction that read the row with
    // RunLockFenceSql, and change nothing once the token is no longer :OLD.
    virtual std::string RunLockTakeOverSql() const;
    // The file of this connection's default database; "" for a server's.
    virtual std::string DatabaseFile() const { return {}; }
    // A statement for this text as the system wrote it; repeated texts share one.
    std::shared_ptr<Statement> Prepare(const std::string& sql);
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Savepoints of the open transaction (a plain name): the statements SAVEPOINT, ROLLBACK
    // TO SAVEPOINT and RELEASE SAVEPOINT, which SQLite and PostgreSQL share.
    virtual void Savepoint(const std::string& name);
    virtual void RollbackToSavepoint(const std::string& name);
    virtual void ReleaseSavepoint(const std::string& name);
    // True when a statement that fails leaves nothing of what it did and the transaction
    // goes on, so that a statement of many rows needs no savepoint of its own to fail
    // alone. False where a statement may keep part of its work (SQLite: a trigger's
    // RAISE(FAIL) keeps the rows the statement wrote before it).
    virtual bool StatementsFailWhole() const { return false; }
    // True when several connections may write the database at once, each in its own
    // transaction (a server); false when one writer holds the whole database (SQLite).
    virtual bool ConcurrentWriters() const { return false; }
    // The bytes this connection's page cache holds now (all its database files), for a
    // measurement of memory; -1 where the cache is the server's.
    virtual int64_t CacheBytes() const { return -1; }

protected:
    virtual std::shared_ptr<Statement> DoPrepare(const std::string& sql) = 0;
    // Drivers call this before closing their handle: statements go first.
    void DropStatements() { cache_.Clear(); }

private:
    StatementCache cache_{256};
};

// What a waiter has seen of a lock's row: the holder's token and heartbeat, and since when
// (on the waiter's monotonic clock) they have stood still.
struct RunLockWatch {
    std::string token;
    int64_t heartbeat = 0;
    std::chrono::steady_clock::time_point since{};
    bool seen = false;
};

// The lease row of a run lock, in the table BATCH_RUN_LOCK of the connection's default
// database (created on first use): queue, host, process, start time, heartbeat and process
// space of the holder, and its token. A later run takes the row over when the holder's
// sign (ShowRunLockHolder) is gone, when in one PID namespace without a sign its process is
// gone, or when watch has seen its heartbeat stand still for timing.StaleMs. Every change
// of the row is a compare and swap on its token, so two takers never both win, with or
// without transactions. reason says why the row was taken over.
std::unique_ptr<RunLease> TryTableRunLease(Connection& c, const std::string& name, const RunLockOwner& me,
                                           const RunLockTiming& timing, RunLockWatch& watch, RunLockOwner& holder,
                                           std::optional<RunLockOwner>& tookOver, std::string& reason);
inline constexpr const char* kRunLockTable = "BATCH_RUN_LOCK";

// How long one statement waits for the locks of another writer before it fails as busy
// (TDBFault::Busy); a run's write transactions try again above it for the alias's LOCK
// WAIT, saying so in the run log.
inline constexpr int kBusyTimeoutMs = 5000;

// A driver as an alias's DRIVER value names it (compared without regard to case). Each
// driver fills the registry with a DriverRegistration object of its own, so that the public
// classes never name a driver: a program has the drivers it links.
struct DriverInfo {
    std::string name;
    // Also the driver of an alias that names none.
    bool isDefault = false;
    std::function<std::unique_ptr<Connection>(const ConnectParams&)> open;
    // Entries that the alias's parameter list shows after its own (a data source's entries);
    // given the alias and its parameters only. May be empty.
    std::function<std::vector<std::pair<std::string, std::string>>(const ConnectParams&)> listedEntries;
    // Copies databases of the alias (plain names) into the folder into, each as one
    // consistent state of it even while another connection writes, and gives the alias's
    // parameters as they must read to reach the copies. Empty for a driver whose databases
    // live on a server, where no copy of this kind can be taken.
    std::function<std::vector<std::pair<std::string, std::string>>(
        const ConnectParams&, const std::vector<std::string>& databases, const std::string& into)>
        snapshot;
};

// Registers a driver while it lives. A later registration of a name answers before an
// earlier one, which answers again once the later one is gone.
class DriverRegistration {
public:
    explicit DriverRegistration(DriverInfo info);
    ~DriverRegistration();
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    uint64_t id_;
};

// The driver the alias names (its DRIVER parameter, else the default driver), if linked.
std::optional<DriverInfo> FindDriver(const ConnectParams& params);
// The same, raising EDatabaseError naming the alias and the driver when none is linked.
DriverInfo DriverOf(const ConnectParams& params);
// The names of the registered drivers, latest first.
std::vector<std::string> RegisteredDrivers();

// The rows of BATCH_RUN_LOCK one by one, for the lease above.
struct RunLockRow {
    RunLockOwner owner;
    std::string token;
};
// Makes the table, or the column PROCESS_SPACE that an older table lacks.
void EnsureRunLockTable(Connection& c);
std::optional<RunLockRow> ReadRunLockRow(Connection& c, const std::string& name);
// The row of a result of RunLockFenceSql.
std::optional<RunLockRow> RunLockRowOf(const TDataSet::ResultSet& result);
// Where the sign of the holder of lock name with token is kept in the byte-lock file: a
// number below 2^62 that every host computes alike (also a PostgreSQL advisory key).
int64_t RunLockSignKey(const std::string& scope, const std::string& name, const std::string& token);
// The holder the lock's row names unless it is known to be gone by the signs a taker reads
// at once (its sign, or its process in this PID namespace); nullopt when there is none, or
// when the database keeps no lock table. A one-time reader cannot watch a heartbeat, so a
// frozen holder still counts as live here.
std::optional<RunLockOwner> LiveRunLockHolder(Connection& c, const std::string& name);

std::unique_ptr<Connection> OpenConnection(const ConnectParams& params);

// The first few words of a statement, for error messages that say what failed.
std::string StatementHead(std::string_view sql);
// An engine error about a statement: 'Error in "<first words>": <engine message>'.
[[noreturn]] void RaiseStatementError(std::string_view sql, const std::string& engineMessage,
                                      std::vector<TDBError> entries, TDBFault fault = TDBFault::None);

// Raises the statement error both drivers give when the values do not match the
// statement's parameters one for one.
void CheckParamCount(std::string_view sql, size_t expected, size_t given);

// The date-time text stored for date-time parameters: "YYYY-MM-DD HH:NN:SS.ZZZ".
std::string DateTimeToIso(TDateTime dt);
// A database name as a file and schema name: letters, digits, "_", "-", "$", "#" and
// bytes of double-byte characters; anything else (separators, dots, quotes) is refused.
bool IsPlainDatabaseName(std::string_view name);

}  // namespace db
