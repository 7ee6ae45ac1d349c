// Values that reach the database exactly, a writer beside a transaction, the engine's fault
// hook and the permissions of the files it makes. (The run lock is RunLockTest's.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DbFixture.h"
#include "platform/db/Driver.h"
#include "platform/db/SqlText.h"
#include "platform/os/FileLock.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "support/ErrorOf.h"

using ::testing::HasSubstr;
using namespace std::string_literals;

namespace {

// ---------------------------------------------------------------------------------------
// SQL text

TEST(SqlText, LinesBreakOnlyOutsideLiteralsAndQuotedNames) {
    // A break is \r\n, \n or a lone \r, and \r\n counts once: "a\r\nb\nc\rd\n" gives the four
    // lines a, b, c, d. A break at the very end adds no empty line, while "a\n\nb" keeps its empty
    // middle one. Comments hold breaks as well: a lone \r does not end a -- comment, but \n does.
    const struct {
        std::string sql;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one line", {"one line"}},
        {"a\r\nb\nc\rd\n", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"select 'x\r\ny'\r\nfrom T", {"select 'x\r\ny'", "from T"}},
        {"select [a\nb], \"c\rd\" \nfrom T", {"select [a\nb], \"c\rd\" ", "from T"}},
        {"select 'it''s\n' \n, 'open\n", {"select 'it''s\n' ", ", 'open\n"}},
        {"-- comment\nselect 1", {"-- comment", "select 1"}},
        {"select 1 -- a\rb\nfrom T /* c\r\nd */", {"select 1 -- a\rb", "from T /* c\r\nd */"}},
    };
    for (const auto& c : cases) {
        // The free function and the query's own SQL list must split alike, so each text goes
        // through both.
        EXPECT_EQ(db::SplitSqlLines(c.sql), c.lines) << c.sql;
        TQuery q;
        q.SQL().SetText(c.sql);
        EXPECT_EQ(q.SQL().Items(), c.lines) << c.sql;
    }
}

TEST(SqlText, SearchesAndReplacementsSkipLiterals) {
    // The quoted FROM starts at offset 8 and is skipped; the keyword after it starts at 14.
    EXPECT_EQ(db::FindOutsideLiterals("select 'FROM' FROM T", "FROM"), 14u);
    // Nothing is found for two reasons: the bracketed name is skipped, and the lower-case from
    // does not match because the search is case-sensitive.
    EXPECT_EQ(db::FindOutsideLiterals("select [FROM] from T", "FROM"), std::string::npos);
    // The first FROM starts at 2, so a search from 3 must go on to the one at 9.
    EXPECT_EQ(db::FindOutsideLiterals("a FROM b FROM c", "FROM", 3), 9u);
    bool found = false;
    EXPECT_EQ(db::ReplaceOutsideLiterals("$$T '$$' [$$] \"$$\" $$U", "$$", "D..", &found),
              "D..T '$$' [$$] \"$$\" D..U");
    EXPECT_TRUE(found);
    // The flag is still true from the call before, so this also checks that a call that replaces
    // nothing sets it back to false.
    EXPECT_EQ(db::ReplaceOutsideLiterals("'$$'", "$$", "D..", &found), "'$$'");
    EXPECT_FALSE(found);
    // Control bytes at the ends are trimmed like blanks, but the blanks inside the literal stay.
    EXPECT_EQ(db::TrimOutsideLiterals(" \x01 select ' a ' \x05 "), "select ' a '");
    // A literal that is never closed runs to the end of the text, so the trailing blanks and
    // control byte belong to it.
    EXPECT_EQ(db::TrimOutsideLiterals(" select ' open \x05 "), "select ' open \x05 ");
    // The doubled quote stands for a quote inside the literal and does not close it, so here too
    // the tail is kept.
    EXPECT_EQ(db::TrimOutsideLiterals(" select 'it'' \x05 "), "select 'it'' \x05 ");
}

// ---------------------------------------------------------------------------------------
// Values written exactly

class ExactValues : public DbFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExactValues, LiteralsKeepLineBreaksControlBytesAndMarkers) {
    // PostgreSQL cannot store a NUL byte in a text: such a value is refused by name, and
    // the others are stored as they are.
    const bool postgres = IsPostgres(GetParam());
    if (postgres) FreshPostgres();
    Connect(GetParam());
    Exec("create table V (K INTEGER, T TEXT)");
    const std::string values[] = {
        "S0$$1", "C:\\dir\\", "A\r\n*B", "A\rB", "A\nB", " lead and trail ", "\r\n", "it's", "\x01\x02\x03\x04\x05\x06\x07\x08\x09",
        "x\0y"s, "\0"s, "'\0'\0"s, "--not a comment", "/*no*/",
    };
    // Only the values the driver accepted, each with its key. The rows read back by K are compared
    // with this list in order.
    std::vector<std::pair<int, std::string>> stored;
    int k = 0;
    for (const std::string& v : values) {
        // As the batches write values: a quoted literal in the statement's text.
        auto q = Query("insert into V (K, T)\r\n values (" + std::to_string(++k) + ",\r\n " + text::QuotedStr(v) + ")");
        // On PostgreSQL the refused values still use up their keys: 10, 11 and 12 are missing from
        // the table, and the key after 9 is 13. Order by K still matches the order of the stored
        // list.
        if (postgres && v.find('\0') != std::string::npos) {
            try {
                q->ExecSQL();
                ADD_FAILURE() << "a NUL byte reached PostgreSQL";
            } catch (const EDBEngineError& e) {
                EXPECT_THAT(e.Message(), HasSubstr("NUL byte"));
            }
            continue;
        }
        q->ExecSQL();
        stored.emplace_back(k, v);
    }
    // Read back through the embedded driver, and through the one that wrote them.
    std::vector<std::string> readers = {GetParam()};
    // A table written through ODBC is read first through the embedded driver and then through ODBC
    // itself; PostgreSQL is read back through its own driver alone.
    if (!postgres) readers.insert(readers.begin(), "SQLDEMO");
    for (const std::string& reader : readers) {
        Connect(reader);
        auto q = Query("select T from V order by K");
        q->Open();
        EXPECT_EQ(q->RecordCount(), static_cast<int>(stored.size()));
        for (const auto& [key, v] : stored) {
            ASSERT_FALSE(q->Eof());
            // The SQLite ODBC driver hands a text back only up to its first NUL byte.
            if (reader == "SQLDEMO" || v.find('\0') == std::string::npos) {
                EXPECT_EQ(q->FieldByName("T").AsString(), v) << reader;
            }
            // The cursor moves on even when the comparison was skipped, or the rows and the stored
            // pairs would fall out of step.
            q->Next();
        }
    }
    // The texts also select exactly: a literal in a WHERE clause is the same value.
    Connect(GetParam());
    // Values with a NUL byte are checked through ODBC here as well, since the result carries the
    // integer key and not the text.
    for (const auto& [key, v] : stored) {
        auto w = Query("select K from V where T = " + text::QuotedStr(v));
        w->Open();
        ASSERT_FALSE(w->Eof()) << key;
        EXPECT_EQ(w->FieldByName("K").AsInteger(), key);
    }
    if (postgres) {
        // A parameter is no way round it either.
        auto p = Query("insert into V (K, T) values (99, :t)");
        p->ParamByName("t").SetAsString("a\0b"s);
        EXPECT_THAT(ErrorOf([&] { p->ExecSQL(); }), HasSubstr("NUL byte"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ExactValues, ::testing::Values("SQLDEMO", "ODBCDEMO", "PGDEMO"));

// ---------------------------------------------------------------------------------------
// Savepoints

class Savepoints : public DbFixture, public ::testing::WithParamInterface<const char*> {};

// Rolling back to a savepoint undoes only what ran after it, also a statement that failed
// there, and the transaction commits the rest; a savepoint that no statement followed
// never reaches the server.
TEST_P(Savepoints, UndoWhatRanAfterThemAndCostNothingUnused) {
    if (IsPostgres(GetParam())) FreshPostgres();
    TDatabase& d = Connect(GetParam());
    Exec("create table T (A INTEGER PRIMARY KEY)");
    std::vector<std::string> sent;
    // The filter also catches the ROLLBACK TO and RELEASE statements, as their texts contain the
    // same word. The event's text is only a view, so it is copied into the list.
    db::SetEngineHook([&](const db::EngineEvent& e) {
        if (e.sql.find("SAVEPOINT") != std::string_view::npos) sent.emplace_back(e.sql);
    });
    d.StartTransaction();
    Exec("insert into T values (1)");
    d.Savepoint("ITEM");
    Exec("insert into T values (2)");
    // Key 1 is taken, so this fails inside the savepoint. PostgreSQL then refuses further
    // statements in the transaction until it is rolled back to the savepoint.
    EXPECT_THROW(Exec("insert into T values (1)"), EDBEngineError);
    EXPECT_TRUE(d.SavepointUsed("ITEM"));
    d.RollbackToSavepoint("ITEM");
    d.ReleaseSavepoint("ITEM");
    // No statement runs between setting this savepoint and releasing it, so none of its three
    // calls may show up in the sent texts.
    d.Savepoint("UNUSED");
    EXPECT_FALSE(d.SavepointUsed("UNUSED"));
    d.RollbackToSavepoint("UNUSED");
    d.ReleaseSavepoint("UNUSED");
    // A released name can be used again in the same transaction.
    d.Savepoint("ITEM");
    Exec("insert into T values (3)");
    d.ReleaseSavepoint("ITEM");
    d.Commit();
    db::ClearEngineHook();
    EXPECT_THAT(sent, ::testing::ElementsAre("SAVEPOINT ITEM", "ROLLBACK TO SAVEPOINT ITEM", "RELEASE SAVEPOINT ITEM",
                                             "SAVEPOINT ITEM", "RELEASE SAVEPOINT ITEM"));
    auto q = Query("select count(*), sum(A) from T");
    q->Open();
    // Rows 1 and 3 remain and 2 was undone, hence two rows with the sum 4.
    EXPECT_EQ(q->Fields(0).AsInteger(), 2);
    EXPECT_EQ(q->Fields(1).AsInteger(), 4);
    EXPECT_THROW(d.Savepoint("NONE"), EDatabaseError) << "outside a transaction";
    // A transaction is opened first so that the next two calls fail because of the name they are
    // given and not for want of a transaction.
    d.StartTransaction();
    EXPECT_THROW(d.Savepoint("A; DROP TABLE T"), EDatabaseError);
    EXPECT_THROW(d.ReleaseSavepoint("NEVER"), EDatabaseError);
    d.Rollback();
}

INSTANTIATE_TEST_SUITE_P(Drivers, Savepoints, ::testing::Values("SQLDEMO", "PGDEMO"));

// ---------------------------------------------------------------------------------------
// A writer beside a transaction

class Writers : public DbFixture {};

TEST_F(Writers, ATransactionWaitsForAnotherWriterInsteadOfFailing) {
    Connect();
    Exec("create table W (A INTEGER)");
    Exec("create table OTHER (B INTEGER)");
    std::atomic<bool> holding{false};
    // The second writer has a connection under a name of its own, so that the two databases of the
    // process are not confused.
    std::jthread other([&] {
        TDatabase d;
        d.SetDatabaseName("dbnOther");
        d.AliasName = "SQLDEMO";
        d.Open();
        d.StartTransaction();
        TQuery q;
        q.DatabaseName = "dbnOther";
        q.SQL().SetText("insert into OTHER values (1)");
        q.ExecSQL();
        // Set only after the insert, so the main thread starts its transaction while this one
        // already holds the write lock. The pause then keeps the lock long enough for the two to
        // overlap.
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        d.Commit();
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read first, then write, as a record transaction does: a transaction that took no
    // write lock at its start could not get it once the other writer has committed.
    db_->StartTransaction();
    auto r = Query("select count(*) N from OTHER");
    r->Open();
    Exec("insert into W values (1)");
    db_->Commit();
    other.join();
    auto n = Query("select (select count(*) from W) + (select count(*) from OTHER) N");
    n->Open();
    EXPECT_EQ(n->FieldByName("N").AsInteger(), 2);
}

// ---------------------------------------------------------------------------------------
// Engine hook

class EngineHookTest : public DbFixture {
protected:
    // The hook goes first: it refers to locals of the test that no longer exist here, and closing
    // the database may still reach the engine. This also covers a test that ended early.
    void TearDown() override {
        db::ClearEngineHook();
        DbFixture::TearDown();
    }
};

TEST_F(EngineHookTest, TheKthStepFailsAndNothingElse) {
    Connect();
    Exec("create table H (A INTEGER)");
    std::vector<std::string> seen;
    int k = 0;
    db::SetEngineHook([&](const db::EngineEvent& e) {
        // Indexed by the numeric value of the step, so the names must stay in the order of the
        // enumerators.
        static const char* names[] = {"prepare", "execute", "begin", "commit", "running"};
        seen.push_back(std::string(names[static_cast<int>(e.step)]) + " " + std::string(e.sql));
        // The step is recorded before the fault is raised, so the failed prepare appears in the
        // list too.
        if (++k == 4) throw EDBEngineError("injected fault");
    });
    db_->StartTransaction();                                   // 1
    Exec("insert into H values (1)");                         // 2, 3
    EXPECT_THROW(Exec("insert into H values (2)"), EDBEngineError);  // 4: its prepare fails
    // The injected fault leaves the transaction open, and it still commits the first row.
    db_->Commit();                                             // 5
    db::ClearEngineHook();
    // Begin and commit carry no statement text, which leaves the blank after their names.
    EXPECT_EQ(seen, (std::vector<std::string>{"begin ", "prepare insert into H values (1)",
                                              "execute insert into H values (1)", "prepare insert into H values (2)",
                                              "commit "}));
    auto q = Query("select count(*) N from H");
    q->Open();
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
}

TEST_F(EngineHookTest, AHookWhileAStatementRunsInterruptsIt) {
    Connect();
    Exec("create table H (A INTEGER)");
    // Fills the table with 1 to 500, enough rows for the update to be interrupted while it runs.
    Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) insert into H select i from n");
    int running = 0;
    db::SetEngineHook(
        [&](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::Running && ++running == 3) throw EDBEngineError("stopped midway");
        },
        10);
    EXPECT_THROW(Exec("update H set A = A + 1"), EDBEngineError);
    db::ClearEngineHook();
    // No further call came after the one that raised.
    EXPECT_EQ(running, 3);
    auto q = Query("select sum(A) S from H");
    q->Open();
    // The sum is still 125250; a completed update would have made it 125750.
    EXPECT_EQ(q->FieldByName("S").AsInteger(), 500 * 501 / 2);  // the statement left nothing behind
}

// ---------------------------------------------------------------------------------------
// Files

TEST_F(Writers, DatabaseFilesTheEngineMakesAreNotForEveryone) {
    // A fixed mask makes the result independent of the caller's. It would let others read a file
    // created with 0666, so 0640 must come from the engine's side.
    const mode_t old = umask(022);
    Connect();  // CREATE=TRUE makes DEMO.db
    Exec("create table X (A INTEGER)");
    Exec("create table OTHERDB..X (A INTEGER)");  // attaching makes OTHERDB.db
    // The mask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(old);
    for (const char* name : {"DEMO.db", "OTHERDB.db"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir_ + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    }
}

}  // namespace
