#pragma once
// A PostgreSQL server through psqlODBC. The data source names one PostgreSQL database
// for the whole installation; each suite database is a schema of it, and the
// connection's own database (DATABASE NAME) is its search_path, since psqlODBC accepts a
// current catalog and ignores it. At connect the connection
//   - refuses a data source whose psqlODBC Protocol setting rolls back more or less than
//     the failed statement (7.4-1: the whole transaction, and the rest commits in a new
//     one; 7.4-0: nothing, the transaction stays aborted and COMMIT stores nothing), as
//     both lose rows without an error;
//   - sets client_encoding to the process code page (GBK, BIG5, UTF8, WIN1252), since
//     every 8-bit text of the process is in it, and standard_conforming_strings on, so
//     that a backslash in a literal is the character it is;
//   - checks that the schema exists (CREATE=TRUE in the alias makes a missing one).
// A transaction that the server ended at an error (psqlODBC's statement-level rollback
// does not cover every statement) is reported by Commit as a failed commit.
// Results come whole: a data source's UseDeclareFetch=1 (results in blocks through a
// cursor) is turned off, since psqlODBC crashes when the server fails a later block.
// The sign that a run lock's holder lives is a session-level advisory lock on a key of its
// token, which ends with the session; the fence reads the lock's row FOR KEY SHARE, which
// a take-over (that locks the row FOR UPDATE first) waits for and the holder's heartbeat
// does not, and has the server end the transaction's session once it stands idle for the
// lock's stale time. A statement waits at most kBusyTimeoutMs for another writer's lock
// (lock_timeout), as SQLite's busy timeout does, so that a run's LOCK WAIT holds here too.
// A statement that the server refuses for a text the client encoding cannot hold names
// the tables it read and what to do.
#include <memory>
#include <optional>
#include <string>

#include "platform/db/odbc/OdbcConnection.h"

namespace db {

class PostgresConnection final : public OdbcConnection {
public:
    PostgresConnection(Session session, const ConnectParams& params);

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    void RollbackToSavepoint(const std::string& name) override;
    // A failed statement is rolled back alone (Protocol 7.4-2, which the connection insists
    // on), and PostgreSQL keeps nothing of a statement that failed.
    bool StatementsFailWhole() const override { return true; }
    bool ConcurrentWriters() const override { return true; }
    void StatementFailed(const OdbcDiagnostics& d) override;
    void StatementSucceeded(long changed, bool rows) override;
    // client_encoding is the process code page: the server converts every text.
    bool ConvertsTexts() const override { return true; }

    std::unique_ptr<RunLockSign> ShowRunLockHolder(const std::string& name, const std::string& token) override;
    HolderSign RunLockHolderSign(const std::string& name, const RunLockRow& row) override;
    std::string RunLockFenceSql(const std::string& database, int64_t staleMs) const override;
    std::string RunLockTakeOverSql() const override;
    std::string FailureNote(const OdbcDiagnostics& d, std::string_view sql) const override;

    // The client_encoding that carries texts of the code page; raises for one PostgreSQL
    // has no encoding for.
    static std::string ClientEncoding(int codePage);
    // The rollback level of a psqlODBC Protocol setting ("7.4-2" -> 2); -1 when the value
    // leaves it to the driver (which then rolls back the statement).
    static int RollbackLevel(const std::string& protocol);

protected:
    void Configure(const ConnectParams& params) override;
    DialectOptions Dialect() override;

private:
    void CheckDataSource();
    void ResetTransactionState();
    // What the advisory keys of this schema's run locks are made from.
    std::string RunLockScope();

    // Of the current transaction: whether a statement changed something, the first
    // error, and what the server did at it.
    bool wrote_ = false;
    std::string firstError_;
    bool aborted_ = false;  // the transaction refuses every further statement
    bool lost_ = false;     // the transaction was rolled back and a new one began
    bool probing_ = false;
};

}  // namespace db
