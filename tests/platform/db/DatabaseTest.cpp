// TDatabase and TQuery on both drivers: aliases, connections, parameters, fields, transactions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "DbFixture.h"
#include "platform/db/Driver.h"
#include "platform/text/AnsiText.h"
#include "support/ErrorOf.h"
#include "platform/text/DateTime.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Adds nothing to the shared fixture but the suite name; the connection, the folder and the
// statement helpers come from DbFixture.
class Database : public DbFixture {};

}  // namespace

TEST_F(Database, AliasParamsAreListedInOrderAndUnknownAliasesNamed) {
    EXPECT_THAT(db::GetAliasParams("SQLDEMO"),
                ::testing::ElementsAre("DRIVER=sqlite", "PATH=" + dir_, "DATABASE NAME=DEMO", "SERVER NAME=localhost",
                                       "SYNCHRONOUS=NORMAL", "CREATE=TRUE"));
    // Alias names are matched without regard to case.
    EXPECT_TRUE(db::AliasExists("sqldemo"));
    const std::vector<std::string> odbc = db::GetAliasParams("ODBCDEMO");
    // The data source's entries follow the alias's own; a name the alias has is not repeated.
    EXPECT_THAT(odbc, ::testing::ElementsAre("DRIVER=odbc", "ODBC DSN=OrvTest", "DATABASE NAME=DEMO",
                                             HasSubstr("Database=/"), "Timeout=5000"));
    for (const std::string& p : odbc) EXPECT_THAT(p, Not(HasSubstr("notshown")));
    EXPECT_EQ(ErrorOf<EDatabaseError>([] { db::GetAliasParams("NOPE"); }), "Unknown database alias: NOPE");
    // Connecting to an unknown alias gives the same message as listing its parameters.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { Connect("NOPE"); }), "Unknown database alias: NOPE");
}

TEST_F(Database, RefusedConnectionsNameAliasUserAndDatabaseButNeverThePassword) {
    // Each of these aliases is wrong in one way: a SYNCHRONOUS value that does not exist, a data
    // source that does not exist, a database name that would climb out of the folder, and a driver
    // nobody registered.
    WriteKeyStore(
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\BADSYNC]\nDRIVER=sqlite\nPATH=" + dir_ +
        "\nDATABASE NAME=DEMO\nCREATE=TRUE\nSYNCHRONOUS=SOMETIMES\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\BADDSN]\nDRIVER=odbc\nODBC DSN=NoSuchSource\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\BADNAME]\nDRIVER=sqlite\nPATH=" + dir_ +
        "\nDATABASE NAME=../etc/x\nCREATE=TRUE\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\BADDRIVER]\nDRIVER=paradox\nPATH=" + dir_ + "\n");
    struct Case {
        const char* alias;
        std::vector<std::string> mentions;
    } cases[] = {
        {"STRICT", {"alias STRICT", "user sa", "database NODB", dir_ + "/NODB.db"}},
        {"BADDSN", {"alias BADDSN", "user sa", "database MAINDB", "NoSuchSource"}},
        {"BADNAME", {"alias BADNAME", "not a valid database name"}},
        {"BADSYNC", {"SYNCHRONOUS", "SOMETIMES"}},
        {"BADDRIVER", {"Database alias BADDRIVER: unknown driver 'paradox'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        TDatabase d;
        d.SetDatabaseName("dbnRefused");
        d.AliasName = c.alias;
        d.Params.Add("USER NAME=sa");
        // The semicolon would split the password in a connection string. Searching the message for
        // s3cr finds the whole password as well as its first piece.
        d.Params.Add("PASSWORD=s3cr;et");
        // The alias itself names no database, so MAINDB can reach the message only from the
        // connection's own parameters.
        if (std::string(c.alias) == "BADDSN") d.Params.Add("DATABASE NAME=MAINDB");
        const std::string msg = ErrorOf<EDatabaseError>([&] { d.Open(); });
        for (const std::string& m : c.mentions) EXPECT_THAT(msg, HasSubstr(m));
        EXPECT_THAT(msg, Not(HasSubstr("s3cr")));
        EXPECT_FALSE(d.Connected());
    }
    // STRICT does not create missing files, and the refused attempt must not have left an empty
    // one behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/NODB.db"));
}

// Rows read one by one: each is the query's only record while it is handed over, a fault
// of the reader stops the read, and either way the query ends closed and the connection
// free for the next statement, on both drivers.
TEST_F(Database, ReadRowsHandsOverEachRowAndEndsClosed) {
    for (const char* alias : {"SQLDEMO", "ODBCDEMO"}) {
        SCOPED_TRACE(alias);
        Connect(alias);
        Exec("create table R (A INTEGER, B TEXT)");
        Exec("insert into R (A,B) values (1,'one')");
        Exec("insert into R (A,B) values (2,'two')");
        Exec("insert into R (A,B) values (3,'three')");
        auto q = Query("select A, B, A*2 D from R order by A");
        std::vector<std::string> seen;
        // The count is 1 inside the reader although the query yields three rows: just the current
        // row is held. D is A*2, so the second row reads "two=4".
        q->ReadRows([&] {
            EXPECT_EQ(q->RecordCount(), 1);
            seen.push_back(q->FieldByName("B").AsString() + "=" + q->FieldByName("D").AsString());
        });
        EXPECT_EQ(seen, (std::vector<std::string>{"one=2", "two=4", "three=6"}));
        EXPECT_FALSE(q->Active());

        int calls = 0;
        // The reader raises on the second row; the error must reach the caller unchanged, and the
        // third row is not handed over.
        EXPECT_THROW(q->ReadRows([&] {
            if (++calls == 2) throw EConvertError("stop");
        }),
                     EConvertError);
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(q->Active());
        // The interrupted read holds nothing: the table can be written and dropped.
        Exec("delete from R where A = 1");
        // An update yields no rows, so reading rows from it is refused.
        auto none = Query("update R set B = 'x'");
        EXPECT_THROW(none->ReadRows([] {}), EDatabaseError);
        // The query is let go before the table is dropped, so that nothing of it can stand in the
        // way of the drop.
        none.reset();
        Exec("drop table R");
        db_.reset();
    }
}

// A query that keeps only some fields reads them as a whole one does, texts repeated down a
// column (stored once) and texts of the same length that differ too; the others are not
// found. Both drivers, whole and row by row.
TEST_F(Database, KeptFieldsReadAsTheWholeRowsDo) {
    for (const char* alias : {"SQLDEMO", "ODBCDEMO"}) {
        SCOPED_TRACE(alias);
        Connect(alias);
        Exec("create table K (A TEXT, B INTEGER, C TEXT, D REAL, E TEXT)");
        // C repeats one text down the column with a NULL in between, E has different texts of
        // equal length next to each other and an empty one, and D has a NULL.
        const char* rows[] = {"('x', 1, 'same', 1.5, 'ab')", "('y', 2, 'same', NULL, 'ab')",
                              "('z', 3, 'same', 2.5, 'cd')", "('w', 4, NULL, 3.5, 'cd')",
                              "('v', 5, 'same', 4.5, '')"};
        for (const char* r : rows) Exec(std::string("insert into K (A,B,C,D,E) values ") + r);
        // Returns one text per row, built from C, E and D, so that reads with different field
        // lists can be compared as a whole. An empty list keeps every field. The names are asked
        // for in another case than the table's on purpose.
        auto read = [&](std::vector<std::string> keep, bool oneByOne) {
            auto q = Query("select * from K order by B");
            q->KeepOnly(std::move(keep));
            std::vector<std::string> out;
            auto row = [&] {
                out.push_back(q->FieldByName("c").AsString() + "|" + q->FieldByName("E").AsString() + "|" +
                              q->FieldByName("D").AsString() + "|" + (q->FieldByName("C").IsNull() ? "null" : "-"));
            };
            if (oneByOne) {
                q->ReadRows(row);
            } else {
                q->Open();
                // All five fields are there when A is found, which means nothing was dropped;
                // otherwise just the three that were kept.
                EXPECT_EQ(q->FieldCount(), q->FindField("A") ? 5 : 3);
                for (; !q->Eof(); q->Next()) row();
            }
            return out;
        };
        const std::vector<std::string> whole = read({}, false);
        // Pins one row of the full read by hand, so that the comparisons below do not rest on two
        // reads that are wrong in the same way. Row 3 has a NULL in C, which reads as an empty
        // text, then cd and 3.5.
        EXPECT_EQ(whole[3], "|cd|3.5|null");
        for (bool oneByOne : {false, true}) {
            EXPECT_EQ(read({"C", "d", "E"}, oneByOne), whole);
        }
        auto q = Query("select * from K");
        q->KeepOnly({"C"});
        q->Open();
        EXPECT_THROW(q->FieldByName("A"), EDatabaseError);
        q->Close();
        // An empty list lifts the restriction, so the same query shows all five fields when it is
        // opened again.
        q->KeepOnly({});
        q->Open();
        EXPECT_EQ(q->FieldCount(), 5);
        q.reset();
        Exec("drop table K");
        db_.reset();
    }
}

// The page cache of every database file of a connection, the attached ones too, is the
// alias's CACHE SIZE; a size that is none is refused with the alias's name.
TEST_F(Database, CacheSizeIsReadForEveryFileAndRefusedWhenItIsNoSize) {
    // A bare number is in KiB, and the units K, M and G multiply it: 8M is 8192 and " 16 mib " is
    // 16384, so case and outer blanks do not matter. A fraction, a sign, T and zero are refused.
    // The largest size accepted here is 1024G, which is 1073741824 KiB; 1025G is too much.
    struct Case {
        const char* value;
        int64_t kib;  // 0: refused
    } cases[] = {
        {nullptr, 65536}, {"8M", 8192}, {"4096", 4096}, {" 16 mib ", 16384}, {"1G", 1048576}, {"64K", 64},
        {"lots", 0},      {"0", 0},     {"-5", 0},      {"1.5M", 0},         {"2T", 0},      {"1024G", 1073741824},
        {"1025G", 0},     {"", 65536},  {"99999999999", 0},
    };
    const std::string root = "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        // A null value leaves the entry out and an empty text writes it without a value; both must
        // end in the default of 65536 KiB.
        WriteKeyStore(root + "CACHED]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=DEMO\nCREATE=TRUE\n" +
                      (c.value ? std::string("CACHE SIZE=") + c.value + "\n" : std::string()) + "\n");
        if (c.kib == 0) {
            const std::string msg = ErrorOf<EDatabaseError>([&] { Connect("CACHED"); });
            // The message quotes the value without its outer blanks. The value is not null here,
            // as the case without one expects a size.
            EXPECT_THAT(msg, AllOf(HasSubstr("Database alias CACHED"), HasSubstr("CACHE SIZE"),
                                   HasSubstr(std::string("'") + text::Trim(c.value) + "'")));
            continue;
        }
        Connect("CACHED");
        // Attaches a second file, so that its cache can be asked for too. The file stays in the
        // folder from one case to the next, hence the "if not exists".
        Exec("create table if not exists OTHER..C (A TEXT)");
        for (const char* pragma : {"pragma cache_size", "pragma OTHER.cache_size"}) {
            auto q = Query(pragma);
            q->Open();
            // SQLite reports a cache size given in KiB as a negative number, a positive one being
            // pages: 8M reads back as -8192.
            EXPECT_EQ(q->Fields(0).AsFloat(), -static_cast<double>(c.kib)) << pragma;
        }
        db_.reset();
    }
    // A connection's own CACHE SIZE goes before the alias's.
    WriteKeyStore(root + "CACHED]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=DEMO\nCACHE SIZE=8M\n\n");
    Connect("CACHED").Close();
    // The parameter is added while the connection is closed, because it is read when the
    // connection opens. The result is then -64 instead of the alias's -8192.
    db_->Params.Add("CACHE SIZE=64K");
    db_->Open();
    auto q = Query("pragma cache_size");
    q->Open();
    EXPECT_EQ(q->Fields(0).AsFloat(), -64.0);
    q.reset();
    db_.reset();
}

// Drivers come from the registry their own code fills; the public classes name none. A
// driver whose registration the linker dropped would show here first.
TEST_F(Database, AliasesGetTheRegisteredDriverTheyNameAndTheDefaultOtherwise) {
    // Other drivers may be registered as well, so only these two are required.
    EXPECT_THAT(db::RegisteredDrivers(), ::testing::IsSupersetOf({"sqlite", "odbc"}));
    // UNNAMED has no DRIVER entry and must get the default. PROBED writes its driver with blanks
    // around it and in another case than the registered name, and must still find it.
    WriteKeyStore(
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\UNNAMED]\nPATH=" + dir_ +
        "\nDATABASE NAME=DEMO\nCREATE=TRUE\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\PROBED]\nDRIVER= Probe \nDATABASE NAME=P1\n");
    EXPECT_EQ(Connect("UNNAMED").Connection()->ServerKind(), "SQLite");
    db_.reset();

    // Declared outside the block, so that it can still be checked after the registration has
    // ended.
    std::vector<std::string> opened;
    {
        // The driver exists only as long as this object. Its open function notes what it was given
        // and then raises, so no connection has to be made.
        db::DriverRegistration probe({
            .name = "PROBE",
            .isDefault = false,
            .open = [&](const db::ConnectParams& p) -> std::unique_ptr<db::Connection> {
                opened.push_back(p.alias + "/" + p.user + "/" + p.databaseName);
                throw EDatabaseError("probe refuses");
            },
            .listedEntries = [](const db::ConnectParams&) {
                // The alias has a DATABASE NAME of its own, so this one must not be listed; only
                // PROBED BY is added after the alias's entries.
                return std::vector<std::pair<std::string, std::string>>{{"DATABASE NAME", "shadowed"}, {"PROBED BY", "probe"}};
            },
            .snapshot = {},
        });
        // The driver's own message reaches the caller as it is, without anything added.
        EXPECT_EQ(ErrorOf<EDatabaseError>([&] { Connect("PROBED"); }), "probe refuses");
        // The part between the slashes is the user, empty because the connection gave none.
        EXPECT_THAT(opened, ::testing::ElementsAre("PROBED//P1"));
        EXPECT_THAT(db::GetAliasParams("PROBED"),
                    ::testing::ElementsAre("DRIVER=Probe", "DATABASE NAME=P1", "PROBED BY=probe"));
    }
    // Gone with its registration: the alias's own entries are still listed.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { Connect("PROBED"); }), "Database alias PROBED: unknown driver 'Probe'");
    EXPECT_THAT(db::GetAliasParams("PROBED"), ::testing::ElementsAre("DRIVER=Probe", "DATABASE NAME=P1"));
    // Still one entry: neither listing the parameters nor the later refused connection called the
    // driver's open function.
    EXPECT_EQ(opened.size(), 1u);
}

// A copy of the embedded databases is the state their last commit left, even while another
// connection holds a write open, and the parameters it gives reach the copy; the ODBC
// driver cannot copy what a data source reaches.
TEST_F(Database, ASnapshotCopiesTheCommittedStateAndAnOdbcAliasRefusesIt) {
    Connect();
    Exec("create table T (A INTEGER)");
    Exec("insert into T values (1)");
    // A second connection to the same alias under another name. Its insert stays uncommitted while
    // the copy is made.
    TDatabase writer;
    writer.SetDatabaseName("dbnWriter");
    writer.AliasName = "SQLDEMO";
    writer.Open();
    writer.StartTransaction();
    TQuery pending;
    pending.DatabaseName = "dbnWriter";
    pending.SQL().SetText("insert into T values (2)");
    pending.ExecSQL();

    const std::string into = dir_ + "/copy/";
    std::filesystem::create_directories(into);
    ASSERT_TRUE(db::AliasCanSnapshot("SQLDEMO"));
    // The same database named twice is accepted and copied as one.
    const auto params = db::SnapshotDatabases("SQLDEMO", {"DEMO", "DEMO"}, into);
    // Ends the pending write, so that the live database can take row 3 further down.
    writer.Rollback();
    std::string section = "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\COPY]\n";
    // The returned parameters become an alias of their own. CREATE is turned off, so a copy that
    // is not where they say fails to open instead of being made anew and empty.
    for (const auto& [name, value] : params) section += name + "=" + (name == "CREATE" ? "FALSE" : value) + "\n";
    EXPECT_THAT(section, HasSubstr("PATH=" + into + "\n"));
    WriteKeyStore(section);
    Exec("insert into T values (3)");  // the live database goes on; the copy does not
    Connect("COPY");
    auto q = Query("select count(*) N, max(A) M from T");
    q->Open();
    // Only row 1 is in the copy: 2 was never committed, and 3 was written to the live database
    // afterwards.
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("M").AsInteger(), 1);

    // A database without a file is refused with the full path that was looked for.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { db::SnapshotDatabases("SQLDEMO", {"NODB"}, into); }),
              "the database NODB has no file " + dir_ + "/NODB.db");
    EXPECT_FALSE(db::AliasCanSnapshot("ODBCDEMO"));
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { db::SnapshotDatabases("ODBCDEMO", {"DEMO"}, into); }),
              "Database alias ODBCDEMO: its driver odbc cannot copy its databases");
}

TEST_F(Database, OdbcCredentialsCannotAddConnectionAttributes) {
    // Puts a marker table into the database through the embedded driver; the ODBC connection below
    // must reach that same database.
    Connect("SQLDEMO");
    Exec("create table MARK (A)");
    db_.reset();
    TDatabase d;
    d.SetDatabaseName("dbnTest");
    d.AliasName = "ODBCDEMO";
    // Both values try to set a second Database attribute after a semicolon. The password also has
    // a closing brace, which would end a braced ODBC value early if it were not doubled.
    d.Params.Add("USER NAME=u;Database=" + dir_ + "/EVIL.db");
    d.Params.Add("PASSWORD=p}w;Database=" + dir_ + "/EVIL2.db");
    d.Open();
    auto q = Query("select count(*) as N from MARK");
    q->Open();
    // There are no rows to count; what matters is that the query runs, since only the intended
    // database has the table MARK.
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 0);
    // SQLite makes a missing file when it is opened, so a file of either name would show that an
    // added attribute had taken effect.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_THAT(e.path().filename().string(), Not(HasSubstr("EVIL")));
}

TEST_F(Database, QueriesFindTheirDatabaseByNameWithinTheSession) {
    Connect();
    auto q = Query("select 1 as ONE");
    // The database is found although its name is written in another case.
    q->DatabaseName = "DBNTEST";
    q->Open();
    EXPECT_EQ(q->FieldByName("one").AsInteger(), 1);
    EXPECT_EQ(q->Database(), db_.get());
    EXPECT_EQ(db_->DataSetCount(), 1);

    auto other = Query("select 1");
    // Names are looked up within one session only. Without a match there, opening takes the name
    // for an alias, which explains the message.
    other->SessionName = "Other";
    EXPECT_EQ(other->Database(), nullptr);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { other->Open(); }), "Unknown database alias: dbnTest");

    db_.reset();  // a destroyed database closes its data sets and leaves the session
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { q->Open(); }), "Unknown database alias: DBNTEST");
}

// Two instances of one data module carry a database of the same name each; every query
// reaches the one of its own data module, also while the other exists, and never another
// module's. A database without owner serves the queries that have none of their own.
TEST_F(Database, QueriesOfADataModuleReachItsOwnDatabaseOnly) {
    WriteKeyStore("[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\OTHER]\nDRIVER=sqlite\nPATH=" + dir_ +
                  "\nDATABASE NAME=OTHER\nCREATE=TRUE\n");
    // Built like a batch's data module: the components are owned by root and go with it, so the
    // three pointers are for access only.
    struct Module {
        explicit Module(const char* alias) {
            db = new TDatabase(&root);
            db->SetDatabaseName("dbnBatch");
            db->AliasName = alias;
            query = new TQuery(&root);
            query->DatabaseName = "dbnBatch";
            // This query's owner is the part and not the module, so finding the database means
            // climbing from owner to owner.
            auto* part = new TComponent(&root);  // a query owned one level further down
            nested = new TQuery(part);
            nested->DatabaseName = "DBNBATCH";
        }
        TDataModule root;
        TDatabase* db;
        TQuery* query;
        TQuery* nested;
    };
    // Both modules use the name dbnBatch and differ only in their alias. They exist at the same
    // time, so a search by name alone could return the wrong one.
    Module first("SQLDEMO");
    Module second("OTHER");
    for (Module* m : {&first, &second}) {
        EXPECT_EQ(m->query->Database(), m->db);
        EXPECT_EQ(m->nested->Database(), m->db);
    }
    second.query->SQL().SetText("create table T (K INTEGER)");
    // Running the statement opens the module's database by itself, which makes OTHER.db.
    second.query->ExecSQL();
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/OTHER.db"));
    EXPECT_EQ(first.db->Connected(), false) << "the other module's connection was used";
    // A statement that was only executed does not stay behind as an open data set.
    EXPECT_EQ(second.db->DataSetCount(), 0);

    // A module without a database of that name does not borrow another module's.
    TDataModule bare;
    auto* lost = new TQuery(&bare);
    lost->DatabaseName = "dbnBatch";
    // Two databases named dbnBatch exist at this point, but both belong to other modules.
    EXPECT_EQ(lost->Database(), nullptr);
    // A database of no module serves queries without owner, and owned ones that have none.
    Connect();
    lost->DatabaseName = "dbnTest";
    EXPECT_EQ(lost->Database(), db_.get());
    EXPECT_EQ(Query("select 1")->Database(), db_.get());
}

TEST_F(Database, ValuesRoundTripExactly) {
    Connect();
    Exec("create table V (K INTEGER, T TEXT, I INTEGER, F REAL, D TEXT, N TEXT)");
    const std::string gbk = "\xD6\xD0\xCE\xC4 it's";
    const TDateTime when = text::EncodeDateTime({2024, 3, 15, 13, 45, 1, 7});
    const double floats[] = {0.1, 1e-7, -2.5e15, 123456789.125};
    // One statement is run four times; only the values of its parameters change between the runs.
    auto ins = Query("insert into V values (:K, :T, :I, :F, :D, :N)");
    for (int k = 0; k < 4; ++k) {
        ins->ParamByName("K").SetAsInteger(k);
        ins->ParamByName("T").SetAsString(gbk);
        // Larger than 32 bits can hold, so that a loss on the way in or out would show.
        ins->ParamByName("I").SetAsInteger(int64_t{1} << 40);
        ins->ParamByName("F").SetAsFloat(floats[k]);
        ins->ParamByName("D").SetAsDateTime(when);
        ins->ParamByName("N").Clear();
        ins->ExecSQL();
        EXPECT_EQ(ins->RowsAffected(), 1);
    }
    auto q = Query("select * from V order by K");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 4);
    // The counter follows the rows because they are ordered by K, which was written from the same
    // counter; it picks the float to compare with.
    for (int k = 0; !q->Eof(); q->Next(), ++k) {
        EXPECT_EQ(q->FieldByName("T").AsString(), gbk);
        EXPECT_EQ(q->FieldByName("I").AsVariant().AsInt64(), int64_t{1} << 40);
        // A value that does not fit is an error here and is not cut down; as a 64-bit variant it
        // can be read.
        EXPECT_THROW(q->FieldByName("I").AsInteger(), EConvertError);
        EXPECT_EQ(q->FieldByName("F").AsFloat(), floats[k]);
        EXPECT_EQ(q->FieldByName("D").AsString(), "2024-03-15 13:45:01.007");
        EXPECT_EQ(q->FieldByName("D").AsDateTime(), when);
        // Text and number reads of a NULL give "" and 0 and do not raise, so only IsNull tells it
        // from a real empty value.
        EXPECT_TRUE(q->FieldByName("N").IsNull());
        EXPECT_EQ(q->FieldByName("N").AsString(), "");
        EXPECT_EQ(q->FieldByName("N").AsFloat(), 0);
    }

    // Dates held as texts are read in several forms: eight digits for a day, seventeen with the
    // time down to milliseconds (13 45 01 007), and one with slashes, whose missing seconds count
    // as zero.
    struct DateText {
        const char* text;
        TDateTime value;
    } dates[] = {{"20240315", text::EncodeDate(2024, 3, 15)},
                 {"20240315134501007", when},
                 {"2024/03/15 13:45", text::EncodeDateTime({2024, 3, 15, 13, 45, 0, 0})}};
    for (const DateText& d : dates) {
        auto t = Query("select :S as S");
        t->ParamByName("S").SetAsString(d.text);
        t->Open();
        EXPECT_EQ(t->FieldByName("S").AsDateTime(), d.value) << d.text;
    }
    // A text that is no date or no number raises; it is not read as zero.
    auto bad = Query("select 'soon' as S, 'x1' as N");
    bad->Open();
    EXPECT_THROW(bad->FieldByName("S").AsDateTime(), EConvertError);
    EXPECT_THROW(bad->FieldByName("N").AsFloat(), EConvertError);
}

TEST_F(Database, ParametersBindByNameAndByPosition) {
    Connect();
    // :A repeats :a in another case and is the same parameter. The colon inside the literal ':c'
    // starts none.
    auto q = Query("select :a + :B as S, :A as A2, ':c' as L, :b2 as B2");
    ASSERT_EQ(q->ParamCount(), 3);  // a, B, b2: the repeated name is one parameter
    EXPECT_EQ(q->Params(0).Name(), "a");
    q->ParamByName("A").SetAsInteger(40);
    // Parameters can be set by index too, in the order of their first appearance: 40 by name and
    // 2.5 by position give 42.5.
    q->Params(1).SetAsFloat(2.5);
    // A parameter that was never given a value stops the open; clearing it, as the next step does,
    // counts as giving it NULL.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { q->Open(); }), "No value for parameter 'b2'");
    q->Params(2).Clear();
    q->Open();
    EXPECT_EQ(q->FieldByName("S").AsFloat(), 42.5);
    EXPECT_EQ(q->FieldByName("A2").AsInteger(), 40);
    EXPECT_EQ(q->FieldByName("L").AsString(), ":c");
    EXPECT_TRUE(q->FieldByName("B2").IsNull());
    EXPECT_THAT(ErrorOf<EDatabaseError>([&] { q->ParamByName("zz"); }), HasSubstr("Parameter 'zz' not found"));
    EXPECT_THROW(q->Params(3), EListError);

    // Writing a line closes the query, keeps the values of names that stay.
    q->SQL().Put(0, "select :A * 2 as D, :new as N");
    EXPECT_FALSE(q->Active());
    ASSERT_EQ(q->ParamCount(), 2);
    q->ParamByName("new").SetValue(Variant("n"));
    q->Open();
    EXPECT_EQ(q->FieldByName("D").AsInteger(), 80);
    EXPECT_EQ(q->FieldByName("N").AsString(), "n");
}

TEST_F(Database, FieldsAreFoundByNameAndNavigationWalksTheRows) {
    Connect();
    auto q = Query("select 1 as A, 'x' as B union all select 2, 'y' order by 1");
    // Field access needs an open query; before that the error is about the closed data set and not
    // about the name.
    EXPECT_THAT(ErrorOf<EDatabaseError>([&] { q->FieldByName("A"); }),
                HasSubstr("Cannot perform this operation on a closed dataset"));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldCount(), 2);
    EXPECT_EQ(q->FieldByName("a").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("a").DataType(), TFieldType::Integer);
    q->Next();
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("B").AsString(), "y");
    // Moving past the last row sets Eof but leaves the current record where it is.
    q->Next();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->FieldByName("B").AsString(), "y");  // stays on the last row
    q->First();
    EXPECT_EQ(q->Fields(1).AsString(), "x");
    // Once the query has a name, its error messages begin with it.
    q->SetName("qryMain");
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { q->FieldByName("MB999"); }), "qryMain: Field 'MB999' not found");
    // The gentler way to ask: a missing field gives an empty result where FieldByName raises.
    EXPECT_FALSE(q->FindField("MB999").has_value());

    // A result without rows still has its fields; they read as NULL, and Eof is true at once.
    auto empty = Query("select 1 as A where 0");
    empty->Open();
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->FieldByName("A").IsNull());
    EXPECT_THAT(ErrorOf<EDatabaseError>([&] { Query("delete from nothing_here")->Open(); }),
                HasSubstr("no such table"));
}

TEST_F(Database, BadStatementsNameTheirFirstWordsAndTheEngineMessage) {
    Connect();
    auto q = Query("select MB001, MB002 from NOPE_TABLE where MB001 = :x and more and more");
    q->ParamByName("x").SetAsString("A");
    try {
        q->Open();
        FAIL() << "no exception";
    } catch (const EDBEngineError& e) {
        // The message carries the beginning of the statement together with the engine's own words,
        // so a failure can be traced to its query.
        EXPECT_THAT(e.Message(), AllOf(HasSubstr("select MB001, MB002 from NOPE_TABLE where"),
                                       HasSubstr("no such table: NOPE_TABLE")));
        ASSERT_GE(e.ErrorCount(), 1);
        EXPECT_NE(e.Errors(0).ErrorCode, 0);
        EXPECT_THAT(e.Errors(0).Message, HasSubstr("no such table"));
    }
    // The failed open must not leave the query half open.
    EXPECT_FALSE(q->Active());
    EXPECT_THAT(ErrorOf<EDBEngineError>([&] { Exec("selec 1"); }), HasSubstr("syntax error"));
    EXPECT_THAT(ErrorOf<EDBEngineError>([&] { Exec("select 1; select 2"); }), HasSubstr("one statement"));

    // Opening a statement without result set is refused before it runs.
    Exec("create table T (A INTEGER)");
    EXPECT_THAT(ErrorOf<EDatabaseError>([&] { Query("insert into T values (1)")->Open(); }),
                HasSubstr("returns no result set: insert into T values (1)"));
    // Still no rows: the refused insert did not run.
    auto n = Query("select count(*) as N from T");
    n->Open();
    EXPECT_EQ(n->FieldByName("N").AsInteger(), 0);
}

TEST_F(Database, PreparedQueriesOutliveTheStatementCache) {
    Connect();
    auto held = Query("select :v * 2 as D");
    held->Prepare();
    // Runs 600 different texts to push the prepared one out of the connection's cache. The query
    // holds its statement itself and must go on working.
    for (int i = 0; i < 600; ++i) Exec("select " + std::to_string(i));
    held->ParamByName("v").SetAsInteger(21);
    held->Open();
    EXPECT_EQ(held->FieldByName("D").AsInteger(), 42);
}

TEST_F(Database, TextsRunAgainStayPreparedAmongTextsRunOnce) {
    TDatabase& d = Connect();
    const std::string reused = "select 1 as A";
    // Weak pointers watch the statements without keeping them alive, so whether they live on is
    // decided by the cache.
    std::weak_ptr<db::Statement> kept = d.Connection()->Prepare(reused);
    std::weak_ptr<db::Statement> once = d.Connection()->Prepare("select 0 as B");
    for (int i = 1; i < 600; ++i) {
        d.Connection()->Prepare("select " + std::to_string(i) + " as B");
        // Asking for the text in each round keeps it recently used. Had it been evicted, the weak
        // pointer would be empty and Prepare would return a new statement.
        ASSERT_EQ(d.Connection()->Prepare(reused), kept.lock()) << "evicted after " << i << " other texts";
    }
    EXPECT_TRUE(once.expired());  // the cache stays bounded
}

TEST_F(Database, AFailedCommitLeavesTheTransactionToRollBack) {
    TDatabase& d = Connect();
    // SQLite checks foreign keys only on connections that have switched this on.
    Exec("PRAGMA foreign_keys=ON");
    Exec("create table P (ID INTEGER PRIMARY KEY)");
    // Deferred to the commit: inserting a row without its parent succeeds, and only COMMIT fails.
    Exec("create table C (P INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)");
    // The second round shows that the rollback left the connection fit for a new transaction.
    for (int round = 0; round < 2; ++round) {
        d.StartTransaction();
        Exec("insert into C values (5)");
        EXPECT_THAT(ErrorOf<EDBEngineError>([&] { d.Commit(); }),
                    AllOf(HasSubstr("COMMIT"), HasSubstr("FOREIGN KEY constraint failed")));
        EXPECT_TRUE(d.InTransaction());
        d.Rollback();
        EXPECT_FALSE(d.InTransaction());
    }
    d.StartTransaction();
    Exec("insert into P values (5)");
    Exec("insert into C values (5)");
    d.Commit();
    auto q = Query("select count(*) as N from C");
    q->Open();
    // Only the last row counts; those of the two failed rounds were rolled back.
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
}

TEST_F(Database, TransactionsCommitAndRollBack) {
    TDatabase& d = Connect();
    Exec("create table T (A INTEGER)");
    d.StartTransaction();
    EXPECT_TRUE(d.InTransaction());
    // A nested start is refused without harm to the open transaction, which still commits below.
    EXPECT_THROW(d.StartTransaction(), EDatabaseError);
    Exec("insert into T values (1)");
    d.Commit();
    d.StartTransaction();
    Exec("insert into T values (2)");
    d.Rollback();
    EXPECT_FALSE(d.InTransaction());
    // With no transaction open there is nothing to commit, and that is an error.
    EXPECT_THROW(d.Commit(), EDatabaseError);
    auto q = Query("select count(*) as N, max(A) as M from T");
    q->Open();
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("M").AsInteger(), 1);

    // Closing with an open transaction rolls it back.
    d.StartTransaction();
    Exec("insert into T values (3)");
    d.Close();
    d.Open();
    // The query is opened again on the new connection and must not see row 3.
    q->Open();
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
}

TEST_F(Database, ASecondConnectClosesTheOpenQueriesFirst) {
    TDatabase& d = Connect();
    auto open = Query("select 1 as A");
    open->Open();
    auto prepared = Query("select 2 as A");
    prepared->Prepare();
    // A query that is only prepared counts as a data set of the connection, just like an open one.
    EXPECT_EQ(d.DataSetCount(), 2);
    // Opening a connected database connects anew. Statements of the old connection cannot be used
    // on the new one, so both queries lose theirs.
    d.Open();
    EXPECT_TRUE(d.Connected());
    EXPECT_FALSE(open->Active());
    EXPECT_FALSE(prepared->Prepared());
    EXPECT_EQ(d.DataSetCount(), 0);
    // No new Prepare is needed: opening the query prepares it again on the new connection.
    prepared->Open();
    EXPECT_EQ(prepared->FieldByName("A").AsInteger(), 2);
}

TEST_F(Database, OtherDatabasesAreAttachedOnDemand) {
    TDatabase& d = Connect();
    // The first mention of another database attaches its file, and CREATE=TRUE lets a missing one
    // be made.
    Exec("create table OTHER..T (A TEXT)");
    Exec("insert into OTHER..T values ('o')");
    // The connection's own database can be named as well; the table is the same one that the plain
    // name T2 finds.
    Exec("create table DEMO.T2 (B)");
    Exec("insert into T2 values (1)");
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/OTHER.db"));
    // Covers a name in another case, a column qualified by database and table, and a join across
    // both databases.
    for (const char* sql : {"select A from other..T", "select OTHER.T.A from OTHER.T", "select A from DEMO..T2, OTHER.T"}) {
        SCOPED_TRACE(sql);
        auto q = Query(sql);
        q->Open();
        EXPECT_EQ(q->FieldByName("A").AsString(), "o");
    }

    // The alias has no CREATE entry, so naming a database without a file is an error that gives
    // the path, and no file is made.
    WriteKeyStore("[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\NOCREATE]\nPATH=" + dir_ +
                  "\nDATABASE NAME=DEMO\n");
    Connect("NOCREATE");
    EXPECT_THAT(ErrorOf<EDBEngineError>([&] { Exec("select * from MISSING..T"); }),
                AllOf(HasSubstr("MISSING"), HasSubstr(dir_ + "/MISSING.db"), HasSubstr("does not exist")));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/MISSING.db"));
    // OTHER.db exists and could be attached otherwise, so the refusal comes from the open
    // transaction alone.
    db_->StartTransaction();
    EXPECT_THAT(ErrorOf<EDBEngineError>([&] { Exec("select * from OTHER..T"); }),
                HasSubstr("inside a transaction"));
    db_->Rollback();
    // A bracketed name can hold a slash, which would lead to another folder once it becomes part
    // of a file path; it is refused as a database name.
    EXPECT_THAT(ErrorOf<EDatabaseError>([&] { Exec("select * from [a/b]..T"); }),
                HasSubstr("not a valid database name"));
    (void)d;
}
