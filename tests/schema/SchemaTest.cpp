// The schema files and what is made from them: the two engines' files state the same
// tables, a file that cannot be read is named by line, and a database is made whole, added
// to only when asked, and never has anything dropped or changed.
#include <gmock/gmock.h>

#include <memory>

#include "platform/db/DB.h"
#include "platform/db/Driver.h"
#include "platform/text/CodePage.h"
#include "schema/Build.h"
#include "schema/Catalog.h"
#include "schema/DatabaseText.h"
#include "schema/SchemaFile.h"
#include "support/TestInstallation.h"

using ::testing::HasSubstr;

namespace {

using schema::Column;
using schema::Database;
using schema::Engine;

// A schema as a text that shows everything the batch relies on of it.
std::string Described(const schema::Schema& s) {
    // Tables, columns and indexes are listed in the order the schema holds them, so a different
    // order counts as a difference too. Of a default only its presence is shown, and of an index
    // only its name and table: differing default values or indexed columns do not show in this
    // text.
    std::string d;
    for (const schema::Table& t : s.Tables) {
        d += t.Name + " key(";
        for (const std::string& k : t.Key) d += k + " ";
        d += ")\n";
        for (const Column& c : t.Columns)
            d += "  " + c.Name + " " + c.Type + (c.NotNull ? " not null" : "") + (c.HasDefault ? " default" : "") +
                 (c.form == Column::Form::Date ? " date" : c.form == Column::Form::Period ? " period" : "") + "\n";
    }
    for (const schema::Index& i : s.Indexes) d += "index " + i.Name + " on " + i.Table + "\n";
    return d;
}

TEST(SchemaFiles, BothEnginesStateTheSameTablesColumnsKeysAndIndexes) {
    // Comparing one text per schema covers everything at once, and a failure prints both texts
    // with the kind of database.
    for (const Database db : {Database::Main, Database::Company}) {
        const schema::Schema embedded = schema::LoadSchema(db, Engine::Embedded);
        const schema::Schema postgres = schema::LoadSchema(db, Engine::PostgreSQL);
        EXPECT_EQ(Described(embedded), Described(postgres)) << schema::DatabaseKindName(db);
    }
    // What the run and the load rely on, read from the files as written.
    const schema::Schema company = schema::LoadSchema(Database::Company, Engine::Embedded);
    const schema::Table* prices = company.FindTable("cntpr");
    // Fatal, as the pointer is used right after; a table that is not found comes back as null.
    ASSERT_NE(prices, nullptr);
    // The vector comparison also fixes the order of the key's columns.
    EXPECT_EQ(prices->Key, (std::vector<std::string>{"SUPPLIER", "ITEM", "UNIT", "PRICE_KIND", "VALID_FROM", "MIN_QTY"}));
    const Column* validTo = prices->Find("VALID_TO");
    ASSERT_NE(validTo, nullptr);
    EXPECT_FALSE(validTo->NotNull);
    EXPECT_EQ(validTo->form, Column::Form::Date);
    const Column* period = company.FindTable("INVLC")->Find("LC002");
    EXPECT_EQ(period->form, Column::Form::Period);
    EXPECT_EQ(period->Length, 6);
    // Sixteen digits in all with three after the point leave thirteen before it. The definition
    // keeps the whole column text, default included, beside the parsed parts.
    const Column* multiple = company.FindTable("INVMB")->Find("MB040");
    EXPECT_EQ(multiple->kind, Column::Kind::Decimal);
    EXPECT_EQ(multiple->Precision, 16);
    EXPECT_EQ(multiple->Scale, 3);
    EXPECT_EQ(multiple->Definition, "MB040 NUMERIC(16,3) NOT NULL DEFAULT 0");
    EXPECT_EQ(company.FindTable("INVMB")->Key, std::vector<std::string>{"MB001"});
    // The main database holds the counter's settings, the company database its other tables.
    EXPECT_NE(schema::LoadSchema(Database::Main, Engine::Embedded).FindTable("CNTSY"), nullptr);
    EXPECT_EQ(company.FindTable("CNTSY"), nullptr);
}

TEST(SchemaFiles, WhatCannotBeReadIsNamedWithItsLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"CREATE TABLE T (\n  A VARCHAR(4),\n  B BLOB);", "line 3: the column B has the type BLOB"},
        {"CREATE TABLE T (A VARCHAR(4));\nCREATE INDEX I ON U (A);", "line 2: the index I is on U"},
        {"CREATE TABLE T (A VARCHAR(4));\nCREATE INDEX I ON T (Z);", "names Z, no column of T"},
        {"CREATE TABLE T (A VARCHAR(4), PRIMARY KEY (B));", "the key column B is no column of T"},
        {"CREATE TABLE T (A VARCHAR(4))", "line 1: a statement without its closing \";\""},
        {"DROP TABLE T;", "\"CREATE\" expected"},
        {"CREATE TABLE T (A VARCHAR(4));\n\nCREATE TABLE T (B CHAR(1));", "line 3: the table T is made twice"},
        {"CREATE TABLE T (A NUMERIC(2,3));", "has no room for its digits"},
    };
    for (const auto& c : cases) {
        try {
            // The second argument only names the source in the message; the text parsed is the
            // first. Reaching the next line means that nothing was thrown, which is recorded
            // without stopping the remaining cases.
            schema::ParseSchema(c.text, "test.sql");
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr("Schema file test.sql, "));
            EXPECT_THAT(e.Message(), HasSubstr(c.says)) << c.text;
        }
    }
}

// Gives each test an open connection to a database of its own that starts without tables, and the
// company schema to build into it.
class SchemaBuild : public ::testing::Test {
protected:
    // The members are complete before this body runs, so the installation's alias already exists
    // when the database is opened through it.
    SchemaBuild() {
        db_.SetDatabaseName("dbnSchemaBuild");
        db_.AliasName = inst_.Alias();
        db_.LoginPrompt = false;
        db_.Open();
    }
    // Static, because it supplies the argument for a member's initialiser, before the fixture is
    // fully constructed. Leaving out the framework's tables matters: any table already present
    // would make a plain build refuse.
    static TestInstallation::Options Empty() {
        TestInstallation::Options o;
        o.withFrameworkTables = false;
        return o;
    }
    // Asks the database itself and keeps the catalog's order, on which the comparison with MYNOTES
    // and INVMB below relies.
    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        for (const auto& t : schema::ReadCatalog(db_).Tables) names.push_back(t.Name);
        return names;
    }
    // Declared before the connection, so it is made first and destroyed last: the connection never
    // outlives the installation it uses.
    TestInstallation inst_{Empty()};
    TDatabase db_;
    const schema::Schema company_ = schema::LoadSchema(Database::Company, Engine::Embedded);
};

TEST_F(SchemaBuild, AnEmptyDatabaseGetsEveryTableIndexAndTheRunLocksTable) {
    schema::BuildOptions o;
    o.RunLockTable = true;
    const schema::BuildResult made = schema::BuildDatabase(db_, company_, o);
    // The run lock's table is reported by its own flag and not counted among the schema's tables,
    // so the counts match the schema exactly.
    EXPECT_EQ(made.TablesMade.size(), company_.Tables.size());
    EXPECT_EQ(made.IndexesMade.size(), company_.Indexes.size());
    EXPECT_TRUE(made.RunLockTableMade);
    // The catalog is read back, so the test does not rest on what the build says it made. For
    // columns only the number is compared.
    const schema::Catalog catalog = schema::ReadCatalog(db_);
    for (const schema::Table& t : company_.Tables) {
        const schema::CatalogTable* there = catalog.FindTable(t.Name);
        ASSERT_NE(there, nullptr) << t.Name;
        EXPECT_EQ(there->Columns.size(), t.Columns.size()) << t.Name;
    }
    for (const schema::Index& i : company_.Indexes) EXPECT_TRUE(catalog.HasIndex(i.Name)) << i.Name;
    EXPECT_NE(catalog.FindTable(db::kRunLockTable), nullptr);
}

// A database with tables is refused whole, naming them; asked to add what is missing, it
// gets the missing tables, columns and indexes, and keeps its rows and its own tables.
TEST_F(SchemaBuild, ADatabaseWithTablesIsRefusedOrAddedToNeverChanged) {
    // One table is unknown to the schema; the other belongs to it but has only two of its columns
    // and holds a row.
    inst_.Exec("CREATE TABLE MYNOTES (N VARCHAR(10))");
    inst_.Exec("CREATE TABLE INVMB (MB001 VARCHAR(40) NOT NULL PRIMARY KEY, MB109 CHAR(1) NOT NULL DEFAULT 'N')");
    inst_.Exec("INSERT INTO INVMB (MB001, MB109) VALUES ('A01', 'Y')");
    try {
        // The first option is the permission to add, false here and true in the later calls. The
        // text is how the message names the database.
        schema::BuildDatabase(db_, company_, {false, true, "the company database DEMO"});
        ADD_FAILURE() << "built over tables";
    } catch (const schema::EHoldsTables& e) {
        EXPECT_EQ(e.Message(), "the company database DEMO already holds the tables MYNOTES and INVMB");
    }
    // The refusal comes before any work: still just the two tables made by hand.
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"MYNOTES", "INVMB"}));

    const schema::BuildResult added = schema::BuildDatabase(db_, company_, {true, true, "DEMO"});
    // INVMB was there, so one table fewer is made; of its columns MB001 and MB109 were there,
    // hence two fewer are added.
    EXPECT_EQ(added.TablesMade.size(), company_.Tables.size() - 1);
    EXPECT_THAT(added.ColumnsAdded, ::testing::Contains("INVMB.MB148"));
    EXPECT_EQ(added.ColumnsAdded.size(), company_.FindTable("INVMB")->Columns.size() - 2);
    EXPECT_EQ(added.Foreign, std::vector<std::string>{"MYNOTES"});
    // The old values A01 and Y are kept, and the added columns take their defaults in the existing
    // row: 0 for MB036 and an empty text for MB148. A null in either would make the whole
    // concatenation null.
    EXPECT_EQ(inst_.Scalar("select MB001 || MB109 || MB036 || '[' || MB148 || ']' from INVMB"), "A01Y0[]");
    // A second build finds nothing missing and reports no change.
    const schema::BuildResult again = schema::BuildDatabase(db_, company_, {true, true, "DEMO"});
    EXPECT_FALSE(again.Changed());

    // A key column that is missing cannot be added to a table that may hold rows: refused
    // before anything is made.
    inst_.Exec("DROP TABLE DHQMI");
    inst_.Exec("CREATE TABLE DHQMI (MI004 VARCHAR(255))");
    // Gives the build a table it would otherwise make. That it is still missing after the refusal
    // shows that the key check precedes every creation.
    inst_.Exec("DROP TABLE BOMMH");
    try {
        schema::BuildDatabase(db_, company_, {true, true, "DEMO"});
        ADD_FAILURE() << "added a key column";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("the table DHQMI lacks the column MI001, which is part of its key"));
    }
    EXPECT_EQ(schema::ReadCatalog(db_).FindTable("BOMMH"), nullptr);
}

// The target code page decides the script as well as the encoding: 936 keeps the simplified
// characters, 950 turns them into traditional ones. Results in 950 are converted back to UTF-8 for
// comparison with the literals here.
TEST(DatabaseText, SimplifiedTextsBecomeTraditionalForBig5AndNothingBecomesAQuestionMark) {
    EXPECT_EQ(schema::DatabaseText("无符合的信息!!", 936), text::FromUtf8("无符合的信息!!", 936));
    EXPECT_EQ(text::ToUtf8(schema::DatabaseText("无符合的信息!!", 950), 950), "無符合的信息!!");
    EXPECT_EQ(text::ToUtf8(schema::DatabaseText("矿泉水", 950), 950), "礦泉水");
    // The third argument sets only the encoding of the result; the script still follows 950, so
    // the text is traditional.
    EXPECT_EQ(schema::DatabaseText("矿泉水", 950, 65001), "礦泉水");  // handed over in UTF-8
    try {
        // The four bytes are one valid UTF-8 character, an emoji, that code page 936 does not
        // have. It must raise an error, not be replaced by a question mark.
        schema::DatabaseText("水\xF0\x9F\x98\x80", 936);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("that code page 936 lacks"));
    }
}

}  // namespace
