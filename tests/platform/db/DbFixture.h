#pragma once
// A fresh data folder, key store and ODBC configuration per test. The key store holds
// the aliases SQLDEMO (sqlite, creates DEMO.db), STRICT (sqlite, no CREATE), ODBCDEMO
// (odbc on a data source that reaches DEMO.db through the SQLite ODBC driver) and, on the
// tests' PostgreSQL server (support/OdbcTestConfig.h), PGDEMO (the schema DEMO of this
// process's database), PGTXN and PGNONE (the same through data sources whose psqlODBC
// rollback level is the transaction, or nothing) and PGPREPARED (through one that prepares
// on the server).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/DB.h"

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A connected TDatabase "dbnTest" on the alias, owned by the fixture.
    TDatabase& Connect(const std::string& alias = "SQLDEMO");
    // A query on "dbnTest" with the text set.
    std::unique_ptr<TQuery> Query(const std::string& sql);
    void Exec(const std::string& sql);
    // Writes the key store with extra alias sections appended.
    void WriteKeyStore(const std::string& extra = {});
    // Empties the PostgreSQL database of the PG aliases: the schemas DEMO and OTHER are
    // made anew. Raises when there is no server.
    static void FreshPostgres();
    static bool IsPostgres(const std::string& alias);

    std::string dir_;
    std::unique_ptr<TDatabase> db_;
};
