#pragma once
// Server databases through unixODBC. An alias names a data source (ODBC DSN); the
// TDatabase's user and password go with it into SQLConnect. The server's kind
// (SQL_DBMS_NAME) selects the dialect and the connection class: SQL Server gets the
// suite's text unchanged and its database as the current catalog; SQLite gets it rewritten
// (and X..table attaches X.db from the folder of the data source's own file, as the
// embedded driver does); PostgreSQL has a connection of its own (PostgresConnection.h).
//
// A text without parameters runs with SQLExecDirect the first time; only a text that
// comes again, or one with parameters, is prepared. Most texts of a batch are literal
// inserts written once per record: preparing each would cost the server a plan that is
// deallocated again at once.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DatabaseFolder.h"
#include "platform/db/Dialect.h"
#include "platform/db/Driver.h"

namespace db {

// The diagnostics of an ODBC handle: every record as "[SQLSTATE] message", the first one,
// its SQLSTATE, and what the SQLSTATEs of all records mean for the work (class 08, and
// PostgreSQL's 57P01 to 57P03: the connection is gone; PostgreSQL's 55P03 and 40P01:
// another session held a lock the statement needed).
struct OdbcDiagnostics {
    std::vector<TDBError> entries;
    std::string first;
    std::string state;
    TDBFault fault = TDBFault::None;
};
OdbcDiagnostics OdbcDiag(short handleType, void* handle);

class OdbcConnection : public Connection {
public:
    ~OdbcConnection() override;

    std::string ServerKind() const override { return kind_; }
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }
    // A SQLite data source's file; "" for a server.
    std::string DatabaseFile() const override { return file_; }
    // SQL Server (not tested here) keeps the shared lock of the read to the end of the
    // transaction only when asked.
    std::string RunLockFenceSql(const std::string& database, int64_t staleMs) const override;

    DialectTarget Target() const noexcept { return target_; }
    void* Handle() const noexcept { return dbc_; }
    const std::string& Alias() const noexcept { return alias_; }

    // Runs a text without parameters or result on a statement handle of its own.
    void ExecDirect(const std::string& sql);
    // The rows of a text without parameters, fetched whole.
    void QueryDirect(const std::string& sql, TDataSet::ResultSet& result);

    // The diagnostics of a handle of this connection, with what a SQLite data source's
    // engine codes say of them (busy, locked, an I/O error, a full disk).
    OdbcDiagnostics Diag(short handleType, void* handle) const;

    // What the statements report to their connection: a statement that failed (with the
    // driver's diagnostics, already read) and one that ran (changed: its row count,
    // -1 when not known; rows: it returned a result).
    virtual void StatementFailed(const OdbcDiagnostics&) {}
    // What the error of a statement (sql as the system wrote it) adds to the driver's
    // message: how to mend it, where the server's own text does not say.
    virtual std::string FailureNote(const OdbcDiagnostics&, std::string_view /*sql*/) const { return {}; }
    virtual void StatementSucceeded(long /*changed*/, bool /*rows*/) {}

protected:
    // The connected handles of a data source, handed to the connection of its server.
    struct Session {
        void* env = nullptr;
        void* dbc = nullptr;
        std::string dsn;
        std::string kind;  // SQL_DBMS_NAME
    };
    OdbcConnection(Session session, const ConnectParams& params, DialectTarget target);
    friend std::unique_ptr<Connection> OpenOdbc(const ConnectParams& params);

    // Set-up after the connection is made; raises to refuse it.
    virtual void Configure(const ConnectParams& params);
    virtual DialectOptions Dialect();
    std::shared_ptr<Statement> DoPrepare(const std::string& sql) override;
    // "alias A, user U, database D, data source S": what a refused connection names.
    std::string Who() const;
    const std::string& Dsn() const noexcept { return dsn_; }
    const std::string& MainName() const noexcept { return databases_.MainName(); }
    bool inTransaction_ = false;

private:
    void Release();
    void SetAutoCommit(bool on);

    void* env_ = nullptr;
    void* dbc_ = nullptr;
    std::string alias_;
    std::string user_;
    std::string dsn_;
    std::string kind_;
    DialectTarget target_;
    DatabaseFolder databases_;  // SQLite data sources: the files beside the main one
    std::string file_;          // SQLite data sources: the main one
};

}  // namespace db
