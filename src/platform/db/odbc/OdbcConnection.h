#pragma once
// Server databases through unixODBC. An alias names a data source (ODBC DSN); the
// TDatabase's user and password go with it into SQLConnect, its database becomes the
// current catalog. The server's kind (SQL_DBMS_NAME) selects the dialect: SQL Server gets the
// suite's text unchanged, SQLite gets it rewritten (and X..table attaches X.db from the
// folder of the data source's own file, as the embedded driver does).
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DatabaseFolder.h"
#include "platform/db/Driver.h"

namespace db {

class OdbcConnection : public Connection {
public:
    explicit OdbcConnection(const ConnectParams& params);
    ~OdbcConnection() override;

    std::string ServerKind() const override { return kind_; }
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }

    bool Rewrites() const noexcept { return rewrite_; }

protected:
    std::shared_ptr<Statement> DoPrepare(const std::string& sql) override;

private:
    void Configure(const ConnectParams& params);
    void Release();
    void ExecDirect(const std::string& sql);
    void SetAutoCommit(bool on);

    void* env_ = nullptr;
    void* dbc_ = nullptr;
    bool connected_ = false;
    std::string alias_;
    std::string kind_;
    bool rewrite_ = false;
    bool inTransaction_ = false;
    DatabaseFolder databases_;  // SQLite data sources: the files beside the main one
};

}  // namespace db
