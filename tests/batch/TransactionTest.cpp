// The framework's transactions on a data module of the test process: the one around a
// record's or a batch's work (OneBatch, OneTransaction), the write transaction of the
// batch's own steps (WriteTransaction) and the proof of the run lock each makes first.
// Waiting for other writers takes the engine's busy timeout and is shown by the
// replenishment runs beside another writer (tests/dhqb01/batch/ConcurrentRunsTest.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/BaseBatchSD.h"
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

    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        const std::string n = inst.Scalar("SELECT COUNT(*) FROM T");
        for (int i = 0; i < std::stoi(n); ++i)
            rows.push_back(inst.Scalar("SELECT K FROM T ORDER BY K LIMIT 1 OFFSET " + std::to_string(i)));
        return rows;
    }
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

}  // namespace
