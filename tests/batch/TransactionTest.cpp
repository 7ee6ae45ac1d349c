// The framework's transactions on a data module of the test process: the one around a
// record's or a batch's work (OneBatch, OneTransaction), the write transaction of the
// batch's own steps (WriteTransaction) and the proof of the run lock each makes first.
// Waiting for other writers takes the engine's busy timeout and is shown by the
// replenishment runs beside another writer (tests/dhqb01/batch/ConcurrentRunsTest.cpp).
// Records committed in groups: a batch that opts in keeps what a transaction per record
// promises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/BaseBatchSD.h"
#include "batch/RowInsert.h"
#include "support/TestInstallation.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A batch whose record and transaction work the test gives.
class WorkBatch : public TdmBatch {
public:
    std::function<void(WorkBatch&)> Work;
    void DoOneBatch() override { Work(*this); }
    void DoTransaction() override { Work(*this); }
    // Writes one row of T, as a record's work does.
    void Insert(const std::string& key) {
        qryOther->SQL().SetText("INSERT INTO " + RunState.DataBaseName + "..T (K) VALUES ('" + key + "')");
        qryOther->ExecSQL();
    }
};

class Transactions : public ::testing::Test {
protected:
    void SetUp() override {
        inst.Exec("CREATE TABLE T (K VARCHAR(10))");
        batch.ConnectDatabase("C01");
        ASSERT_TRUE(batch.dbBatch->Connected());
        batch.RunState.DataBaseName = inst.Database();
        batch.RunState.BatchID = "TSTB02";
        batch.RunState.QueueID = "Q1";
        // The log is collected in memory, as between OpenLog and SaveLog.
        batch.RunState.WriteLogFile = true;
        batch.RunState.LogLines = std::make_unique<TStringList>();
    }
    void TearDown() override { batch.dbBatch->Close(); }

    std::vector<std::string> Rows() { return inst.JoinedRows("SELECT K FROM T ORDER BY K"); }
    std::vector<std::string> Log() { return batch.RunState.LogLines->Items(); }
    // Another run takes the lock over: the row now names it and its token.
    void TakeTheLockOver() {
        inst.Exec("UPDATE BATCH_RUN_LOCK SET TOKEN='another', QUEUE_ID='Q9', HOST_NAME='elsewhere'");
    }

    TestInstallation inst;
    WorkBatch batch;
};

// What a record's work ends in: committed and counted, rolled back and counted with its
// error in the log, or rolled back on request and not counted; a hook's CountCommit says
// whether a commit counts.
TEST_F(Transactions, OneBatchCommitsCountsOrRollsBackAsTheWorkEnds) {
    const struct {
        const char* name;
        std::function<void(WorkBatch&)> work;
        bool countCommit;
        std::vector<std::string> rows;
        int commits, rollbacks;
        std::vector<std::string> log;
    } cases[] = {
        {"committed", [](WorkBatch& b) { b.Insert("A"); }, true, {"A"}, 1, 0, {"Commit !!"}},
        {"committed, not counted", [](WorkBatch& b) { b.Insert("A"); }, false, {"A"}, 0, 0, {}},
        {"the work fails",
         [](WorkBatch& b) {
             b.Insert("A");
             throw Exception("record A failed");
         },
         true,
         {},
         0,
         1,
         {"Record 0: record A failed", "RollBack !!"}},
        {"a rollback asked for",
         [](WorkBatch& b) {
             b.Insert("A");
             b.RunState.RollbackRequested = true;
         },
         true,
         {},
         0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst.Exec("DELETE FROM T");
        batch.RunState.CommitCount = batch.RunState.RollbackCount = 0;
        batch.RunState.LogLines->Clear();
        batch.RunState.CountCommit = c.countCommit;
        batch.Work = c.work;
        batch.OneBatch();
        EXPECT_FALSE(batch.dbBatch->InTransaction());
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(batch.RunState.CommitCount, c.commits);
        EXPECT_EQ(batch.RunState.RollbackCount, c.rollbacks);
        EXPECT_EQ(Log(), c.log);
        EXPECT_FALSE(batch.RunState.RollbackRequested) << "a request holds for one transaction only";
    }
}

// A batch's own transactions are numbered in the log and always counted; false after a
// rollback for an error. One that cannot even start is the caller's error.
TEST_F(Transactions, OneTransactionCountsEveryCommitAndNamesItsNumber) {
    batch.Work = [](WorkBatch& b) { b.Insert("A"); };
    EXPECT_TRUE(batch.OneTransaction());
    batch.Work = [](WorkBatch& b) {
        b.Insert("B");
        throw Exception("second failed");
    };
    EXPECT_FALSE(batch.OneTransaction());
    EXPECT_EQ(Rows(), std::vector<std::string>{"A"});
    EXPECT_EQ(batch.RunState.CommitCount, 1);
    EXPECT_EQ(batch.RunState.RollbackCount, 1);
    EXPECT_THAT(Log(), ElementsAre("Commit !!", "Transaction 2: second failed", "RollBack !!"));

    batch.dbBatch->Close();
    batch.Work = [](WorkBatch& b) { b.Insert("C"); };
    EXPECT_THAT([&] { batch.OneTransaction(); },
                testing::ThrowsMessage<Exception>(HasSubstr("the transaction did not start: ")));
    EXPECT_EQ(batch.RunState.RollbackCount, 1);
}

// The batch's own writes: committed whole, or rolled back with the work's error passed on.
TEST_F(Transactions, WriteTransactionCommitsTheWorkOrRollsItBackAndRaises) {
    batch.WriteTransaction("the first rows", [&] {
        batch.Insert("A");
        batch.Insert("B");
    });
    EXPECT_THAT(
        [&] {
            batch.WriteTransaction("the third row", [&] {
                batch.Insert("C");
                throw std::runtime_error("no room for C");
            });
        },
        testing::ThrowsMessage<std::runtime_error>("no room for C"));
    EXPECT_FALSE(batch.dbBatch->InTransaction());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));
    // Neither is a record of the run: nothing is counted.
    EXPECT_EQ(batch.RunState.CommitCount, 0);
    EXPECT_EQ(batch.RunState.RollbackCount, 0);
}

// Every write transaction proves first that the run still holds its lock: a run whose lock
// another run took over stops at its next write, before the work, and counts nothing.
TEST_F(Transactions, ALockTakenOverStopsTheNextWriteBeforeItsWork) {
    batch.ProveRunLock();  // no lock taken: nothing to prove
    batch.RunState.CountCommit = true;
    batch.LockRun();
    batch.WriteTransaction("the proof holds", [&] { batch.Insert("A"); });
    batch.Work = [](WorkBatch& b) { b.Insert("B"); };
    batch.OneBatch();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));

    TakeTheLockOver();
    const struct {
        const char* name;
        std::function<void()> write;
    } writes[] = {
        {"a record", [&] { batch.OneBatch(); }},
        {"a batch's transaction", [&] { batch.OneTransaction(); }},
        {"the batch's own write", [&] { batch.WriteTransaction("the stamp", [&] { batch.Insert("C"); }); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        bool ran = false;
        batch.Work = [&](WorkBatch& b) {
            ran = true;
            b.Insert("C");
        };
        EXPECT_THAT(w.write, testing::ThrowsMessage<ERunStopped>(
                                 HasSubstr("Run lock lost: another run holds the run lock TSTB02 of DEMO now: queue Q9 "
                                           "on host elsewhere")));
        EXPECT_FALSE(ran);
        EXPECT_FALSE(batch.dbBatch->InTransaction());
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(batch.RunState.CommitCount, 1);
    EXPECT_EQ(batch.RunState.RollbackCount, 0);
    // Proven on its own, inside the caller's transaction.
    batch.dbBatch->StartTransaction();
    EXPECT_THROW(batch.ProveRunLock(), ERunStopped);
    batch.dbBatch->Rollback();
}

// ---------------------------------------------------------------------------------
// Group commit

// A batch that commits its records in groups, each record's work given by the action of
// its row of R: its own insert into T, a row left for the group, a failure, a rollback
// asked for, a commit that does not count.
class GroupBatch : public TdmBatch {
public:
    TRowInsert Rows{this, "dbnBatch", "T", {"K"}};
    std::vector<std::string> LogAtEnd;  // the run log's lines before the summary
    std::function<void(GroupBatch&, const std::string& key)> Extra;
    std::function<void(GroupBatch&, const std::string& key)> After;

    void InitBatch() override {
        TdmBatch::InitBatch();
        SetBatchID("TSTB03");
        RunState.CommitGroups = true;
        RunState.KeyFields = "K";
    }
    void PrepareMainSQL() override {
        RunState.UseMainQuery = true;
        RunSQL(qryMain, "select K, ACTION, ROWKEY from $$R order by K");
    }
    void DoOneBatch() override {
        const std::string key = qryMain->FieldByName("K").AsString();
        const std::string action = qryMain->FieldByName("ACTION").AsString();
        if (Extra) Extra(*this, key);
        if (action == "row") {
            std::vector<TParam> values(1, TParam(""));
            values[0].SetAsString(qryMain->FieldByName("ROWKEY").AsString());
            InsertRow(Rows, std::move(values), "row " + key);
            return;
        }
        qryOther->SQL().SetText("INSERT INTO $$T (K) VALUES ('" + key + "')");
        ResolveQuery("qryOther");
        qryOther->ExecSQL();
        if (action == "fail") throw Exception("record " + key + " failed");
        if (action == "ask") RunState.RollbackRequested = true;
        if (action == "quiet") RunState.CountCommit = false;
    }
    void AfterOneBatch() override {
        if (After) After(*this, qryMain->FieldByName("K").AsString());
    }
    void AfterBatch() override { LogAtEnd = RunState.LogLines->Items(); }
};

class GroupCommit : public ::testing::Test {
protected:
    void SetUp() override {
        inst.AddUser("U01", "G01");
        inst.Exec("CREATE TABLE T (K VARCHAR(10) PRIMARY KEY)");
        inst.Exec("CREATE TABLE R (K VARCHAR(10), ACTION VARCHAR(10), ROWKEY VARCHAR(10))");
    }
    void TearDown() override { db::ClearEngineHook(); }
    Variant Params() {
        return Variant::ArrayOf({Variant("Q1"), Variant("C01"), Variant("U01"),
                                 Variant::ArrayOf({Variant(), Variant("Y"), Variant("")}), Variant("DEMO"),
                                 Variant("A")});
    }
    void Records(const std::vector<std::vector<std::string>>& rows) {
        inst.Exec("DELETE FROM R");
        for (const auto& r : rows)
            inst.Exec("INSERT INTO R VALUES ('" + r[0] + "', '" + r[1] + "', '" + (r.size() > 2 ? r[2] : "") + "')");
    }
    struct Outcome {
        std::vector<std::string> rows;
        int commits = 0, rollbacks = 0;
        std::vector<std::string> log;
        int transactions = 0;  // started by the record loop and the lock's proofs in them
        int proofs = 0;
        bool operator==(const Outcome& o) const {
            return rows == o.rows && commits == o.commits && rollbacks == o.rollbacks && log == o.log;
        }
    };
    Outcome RunWith(const std::string& group, const std::function<void(GroupBatch&)>& arm = {}) {
        inst.SetAliasParam("COMMIT GROUP", group);
        inst.Exec("DELETE FROM T");
        Outcome o;
        db::SetEngineHook([&](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::StartTransaction) ++o.transactions;
            if (e.sql.find("BATCH_RUN_LOCK WHERE LOCK_NAME") != std::string_view::npos) ++o.proofs;
        });
        GroupBatch batch;
        if (arm) arm(batch);
        batch.Run(Params());
        db::ClearEngineHook();
        o.rows = inst.JoinedRows("SELECT K FROM T ORDER BY K");
        o.commits = batch.RunState.CommitCount;
        o.rollbacks = batch.RunState.RollbackCount;
        o.log = batch.LogAtEnd;
        return o;
    }

    TestInstallation inst;
};

// The same records give the same rows, counts and log whether each has a transaction of
// its own or they share one per group: a failing record undoes only its own work, a row
// the database refuses among the rows a group sends together ends only its record, a
// rollback asked for and an uncounted commit stay as they were. The run lock is proven
// once per group's transaction.
TEST_F(GroupCommit, GroupsKeepWhatATransactionPerRecordPromises) {
    Records({{"A", "row", "A"},
             {"B", "row", "B"},
             {"C", "row", "A"},  // the same key as A's: refused in the group's statement
             {"D", "row", "D"},
             {"E", "fail"},
             {"F", "ask"},
             {"G", "quiet"},
             {"H", "insert"},
             {"I", "row", "I"}});
    const Outcome alone = RunWith("1");
    const Outcome grouped = RunWith("4");
    EXPECT_THAT(alone.rows, ElementsAre("A", "B", "D", "G", "H", "I"));
    EXPECT_EQ(alone.commits, 5);  // G's does not count
    EXPECT_EQ(alone.rollbacks, 2);
    ASSERT_GE(alone.log.size(), 13u);
    EXPECT_THAT(std::vector<std::string>(alone.log.end() - 13, alone.log.end()),
                ElementsAre("row A", "Commit !!", "row B", "Commit !!", HasSubstr("Record 3 (K=C): Error in"),
                            "RollBack !!", "row D", "Commit !!", "Record 5 (K=E): record E failed", "RollBack !!",
                            "Commit !!", "row I", "Commit !!"));
    EXPECT_TRUE(grouped == alone) << "grouped: " << ::testing::PrintToString(grouped.log);
    EXPECT_EQ(alone.transactions, 9);
    EXPECT_EQ(grouped.transactions, 3);    // A-D, E-H, I
    EXPECT_EQ(grouped.proofs, 1 + 3);      // the run's first proof outside a transaction, and each group's
}

// A group whose commit fails rolls every record of it back, each counted and named with
// the error; the groups before keep their records, and the run goes on with the next one.
TEST_F(GroupCommit, AFailedCommitRollsTheWholeGroupBackAndNamesEachRecord) {
    Records({{"A", "insert"}, {"B", "row", "B"}, {"C", "insert"}, {"D", "row", "D"}, {"E", "insert"}});
    inst.SetAliasParam("COMMIT GROUP", "2");
    inst.Exec("DELETE FROM T");
    int commits = 0;
    db::SetEngineHook([&](const db::EngineEvent& e) {
        if (e.step == db::EngineEvent::Step::Commit && ++commits == 2) throw EDBEngineError("disk on fire");
    });
    GroupBatch batch;
    batch.Run(Params());
    db::ClearEngineHook();
    EXPECT_THAT(inst.JoinedRows("SELECT K FROM T ORDER BY K"), ElementsAre("A", "B", "E"));
    EXPECT_EQ(batch.RunState.CommitCount, 3);
    EXPECT_EQ(batch.RunState.RollbackCount, 2);
    EXPECT_THAT(std::vector<std::string>(batch.LogAtEnd.end() - 8, batch.LogAtEnd.end()),
                ElementsAre("Commit !!", "row B", "Commit !!", "Record 3 (K=C): Commit failed: disk on fire",
                            "RollBack !!", "Record 4 (K=D): Commit failed: disk on fire", "RollBack !!", "Commit !!"));
}

// A group ends after COMMIT GROUP TIME however few records it holds, and a record's own
// transaction (OneTransaction) comes after the records of the group before it.
TEST_F(GroupCommit, AGroupEndsAfterItsTimeAndBeforeAnotherTransaction) {
    Records({{"A", "insert"}, {"B", "insert"}, {"C", "insert"}, {"D", "insert"}, {"E", "insert"}});
    inst.SetAliasParam("COMMIT GROUP TIME", "0.2");
    const Outcome o = RunWith("1000", [](GroupBatch& b) {
        b.Extra = [](GroupBatch&, const std::string& key) {
            if (key == "B") std::this_thread::sleep_for(std::chrono::milliseconds(250));
        };
        // A transaction of its own after D: the group of C and D is committed first.
        b.After = [](GroupBatch& batch, const std::string& key) {
            if (key == "D") {
                EXPECT_TRUE(batch.OneTransaction());
            }
        };
    });
    EXPECT_THAT(o.rows, ElementsAre("A", "B", "C", "D", "E"));
    EXPECT_EQ(o.transactions, 4);  // A-B (the time), C-D, D's own, E
}

}  // namespace
