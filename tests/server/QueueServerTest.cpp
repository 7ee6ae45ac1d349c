// Batch servers as real processes sharing one queue: twenty rows over four companies on
// both engines, a server killed in the middle of a run, cancels, SIGTERM with a run under
// way, and the commands submit, queue and cancel.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>

#include "ServerFixture.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class SharedQueue : public ServerFixture, public ::testing::WithParamInterface<Engine> {};

// Two servers of two workers each and four companies: each server runs two companies at a
// time, so that both take rows and the companies run side by side; no company ever runs
// twice at once, and every row runs once.
TEST_P(SharedQueue, TwoServersRunEveryRowOnceOneRunPerCompanyAtATime) {
    Install(GetParam());
    AddCompanies(4, 400);
    auto a = Serve("a", {"--workers", "2"});
    auto b = Serve("b", {"--workers", "2"});
    std::vector<int64_t> numbers;
    for (int i = 0; i < 20; ++i) {
        const std::string company = "C" + std::to_string(i % 4 + 1);
        numbers.push_back(Submit(Request(company, "Q" + std::to_string(i + 1))));
    }
    WaitEnded(numbers);

    std::map<std::string, std::vector<server::QueueRow>> byCompany;
    std::set<int64_t> servers, processes;
    for (int64_t n : numbers) {
        const server::QueueRow row = Row(n);
        EXPECT_EQ(row.State, server::RunState::Done) << Describe();
        EXPECT_EQ(row.ExitStatus, 0) << row.Note;
        EXPECT_EQ(row.Attempts, 1);
        EXPECT_THAT(row.ResultMessage.value_or(""), HasSubstr("RollBacks: 0 Records"));
        // Each run wrote its own log (a queue of its own each), and its report beside it.
        EXPECT_TRUE(os::FileExists(row.RunLog)) << row.RunLog;
        EXPECT_EQ(row.Report, os::ExtractFilePath(row.RunLog) + row.Request.Queue + "_DHQB01-report.html");
        EXPECT_TRUE(os::FileExists(row.Report));
        servers.insert(row.ServerProcess);
        processes.insert(row.RunProcess);
        byCompany[row.Request.Company].push_back(row);
    }
    EXPECT_EQ(servers, (std::set<int64_t>{a->Pid(), b->Pid()}));
    EXPECT_EQ(processes.size(), numbers.size()) << "each run has a process of its own";

    // One run per company at a time; runs of other companies at the same time.
    bool parallel = false;
    for (const auto& [company, rows] : byCompany) {
        ASSERT_EQ(rows.size(), 5u);
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = i + 1; j < rows.size(); ++j)
                EXPECT_TRUE(rows[i].EndedAt <= rows[j].StartedAt || rows[j].EndedAt <= rows[i].StartedAt)
                    << company << ": runs " << rows[i].Number << " and " << rows[j].Number << " overlap";
        for (const auto& [other, otherRows] : byCompany)
            if (other != company)
                for (const server::QueueRow& x : rows)
                    for (const server::QueueRow& y : otherRows)
                        parallel = parallel || (x.StartedAt < y.EndedAt && y.StartedAt < x.EndedAt);
        ExpectCompleteSuggestions(company);
    }
    EXPECT_TRUE(parallel) << "no two companies ran at the same time";

    // Idle servers stop at SIGTERM at once.
    a->Signal(SIGTERM);
    b->Signal(SIGTERM);
    EXPECT_EQ(a->Wait(), 0) << a->Err();
    EXPECT_EQ(b->Wait(), 0) << b->Err();
    EXPECT_THAT(a->Err(), HasSubstr("stopped"));
}

INSTANTIATE_TEST_SUITE_P(OnBothEngines, SharedQueue, ::testing::Values(Engine::Embedded, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& i) { return EngineName(i.param); });

// A company whose run takes a few seconds, on the server, for what happens in its middle.
class RunUnderWay : public ServerFixture {
protected:
    void SetUp() override {
        Install(Engine::PostgreSQL);
        AddCompanies(1, 1500);
        SlowDown("C1", 3);
        items_ = Count("C1", "select count(*) from INVMB where MB109 = 'Y'");
    }
    // Waits until the run of the row is among its items: some suggestions written.
    void WaitInTheMiddle(int64_t number) {
        WaitFor([&] { return Row(number).State == server::RunState::Running && Count("C1", "select count(*) from DHQTA") > 20; },
                "the run to be among its items", std::chrono::seconds(120), [&] { return Describe(); });
        ASSERT_LT(Count("C1", "select count(*) from DHQTA"), items_) << "the run ended before the test could act";
    }
    int64_t items_ = 0;
};

// The server that runs a row is killed: the other one finds it gone, marks the row
// interrupted and runs it again; the company's suggestions end complete.
TEST_F(RunUnderWay, ARowOfAServerKilledInTheMiddleRunsAgainOnTheOther) {
    auto a = Serve("a", {"--workers", "1"});
    const int64_t n = Submit(Request("C1", "KILLED"));
    WaitFor([&] { return Row(n).State == server::RunState::Running; }, "the row to be taken");
    // Only then the second server, which takes nothing while the first runs the row.
    auto b = Serve("b", {"--workers", "1"});
    WaitInTheMiddle(n);
    ASSERT_EQ(Row(n).ServerProcess, a->Pid());
    a->Signal(SIGKILL);
    EXPECT_EQ(a->Wait(), -1);
    WaitEnded({n});
    const server::QueueRow row = Row(n);
    EXPECT_EQ(row.State, server::RunState::Done) << Describe();
    EXPECT_EQ(row.ExitStatus, 0);
    EXPECT_EQ(row.Attempts, 2);
    EXPECT_EQ(row.ServerProcess, b->Pid());
    EXPECT_THAT(row.Note, AllOf(HasSubstr("interrupted"), HasSubstr("process " + std::to_string(a->Pid())),
                                HasSubstr("is gone"), HasSubstr("run again")));
    EXPECT_EQ(row.Commits, items_ + 1);
    EXPECT_THAT(b->Err(), HasSubstr("run " + std::to_string(n) + " taken over"));
    ExpectCompleteSuggestions("C1");
    b->Signal(SIGTERM);
    EXPECT_EQ(b->Wait(), 0);
}

// A row whose server shows no heartbeat any more (stopped, not gone: its process is still
// there) is taken over after the stale time, judged on the observer's own clock; when the
// stopped server comes back, its row is no longer its own and it writes nothing into it.
TEST_F(RunUnderWay, AStaleServersRowIsTakenOverAndItsLateOutcomeIsLeftOut) {
    auto a = Serve("a", {"--workers", "1", "--stale", "2"});
    const int64_t n = Submit(Request("C1", "STALE"));
    WaitFor([&] { return Row(n).State == server::RunState::Running; }, "the row to be taken");
    auto b = Serve("b", {"--workers", "1", "--stale", "2"});
    WaitInTheMiddle(n);
    a->Signal(SIGSTOP);
    WaitFor([&] { return Row(n).ServerProcess == b->Pid(); }, "the other server to take the row over",
            std::chrono::seconds(60), [&] { return Describe() + "\nfirst server:\n" + a->Err() + "\nsecond:\n" + b->Err(); });
    EXPECT_THAT(Row(n).Note, HasSubstr("has shown no heartbeat for"));
    a->Signal(SIGCONT);
    WaitEnded({n});
    const server::QueueRow row = Row(n);
    EXPECT_EQ(row.State, server::RunState::Done) << Describe();
    EXPECT_EQ(row.ServerProcess, b->Pid());
    EXPECT_EQ(row.Attempts, 2);
    ExpectCompleteSuggestions("C1");
    WaitFor([&] { return a->Err().find("another server took the row over") != std::string::npos; },
            "the first server to find its row taken", std::chrono::seconds(60), [&] { return a->Err(); });
    a->Signal(SIGTERM);
    b->Signal(SIGTERM);
    EXPECT_EQ(a->Wait(), 0) << a->Err();
    EXPECT_EQ(b->Wait(), 0);
}

// Cancel: a waiting row never runs; a running one stops between two items, its counts and
// log as they are.
TEST_F(RunUnderWay, CancelAWaitingAndARunningRow) {
    const int64_t waiting = Submit(Request("C1", "NEVER"));
    BatchsvrProcess cancelWaiting(folder_.Path(), "cancel1", {"cancel", std::to_string(waiting)});
    EXPECT_EQ(cancelWaiting.Wait(), 0) << cancelWaiting.Err();
    EXPECT_THAT(cancelWaiting.Out(), HasSubstr("cancelled: it will not run"));
    EXPECT_EQ(Row(waiting).State, server::RunState::Cancelled);

    auto s = Serve("s", {"--workers", "1"});
    const int64_t running = Submit(Request("C1", "STOPPED"));
    WaitInTheMiddle(running);
    BatchsvrProcess cancelRunning(folder_.Path(), "cancel2", {"cancel", std::to_string(running)});
    EXPECT_EQ(cancelRunning.Wait(), 0) << cancelRunning.Err();
    EXPECT_THAT(cancelRunning.Out(), HasSubstr("its server is asked to stop it between two items"));
    WaitEnded({running});
    const server::QueueRow row = Row(running);
    EXPECT_EQ(row.State, server::RunState::Cancelled) << Describe();
    EXPECT_EQ(row.ExitStatus, 2);
    EXPECT_THAT(row.ResultMessage.value_or(""), AllOf(HasSubstr("Stopped on request before Item "),
                                                      HasSubstr("Commits: "), HasSubstr("RollBacks: 0 Records")));
    ASSERT_TRUE(row.Commits);
    EXPECT_GT(*row.Commits, 20);
    EXPECT_LT(*row.Commits, items_);
    EXPECT_EQ(Count("C1", "select count(*) from DHQTA"), *row.Commits);
    EXPECT_EQ(Count("C1", "select count(*) from DHQLA"), 0) << "a stopped run writes no run row";
    EXPECT_THAT(os::LoadText(row.RunLog), HasSubstr("Stopped on request before Item "));
    // The waiting row stayed cancelled; an ended row has nothing to cancel.
    EXPECT_EQ(Row(waiting).State, server::RunState::Cancelled);
    EXPECT_EQ(Row(waiting).Attempts, 0);
    BatchsvrProcess again(folder_.Path(), "cancel3", {"cancel", std::to_string(running)});
    EXPECT_EQ(again.Wait(), 1);
    BatchsvrProcess none(folder_.Path(), "cancel4", {"cancel", "999"});
    EXPECT_EQ(none.Wait(), 3);
    EXPECT_THAT(none.Err(), HasSubstr("there is no run 999"));
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// A stop that comes once the run has done its last item (a cancel, or the server's SIGTERM
// while the run writes its run row) is too late to stop it: the run ends as it ran, done,
// its report written, and the row says that the stop came late; what cancel printed
// promised no state.
TEST_F(RunUnderWay, AStopAfterTheLastItemLeavesTheRunDoneWithItsReport) {
    SlowDown("C1", 4000, "dhqla");
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "SIGTERM");
        auto s = Serve(cancel ? "late-cancel" : "late-term", {"--workers", "1", "--grace", "0"});
        const int64_t n = Submit(Request("C1", cancel ? "LATECANCEL" : "LATETERM"));
        WaitFor([&] { return server::Ended(Row(n).State) || SleepsIn("dhqla"); }, "the run to write its run row",
                std::chrono::seconds(120), [&] { return Describe(); });
        ASSERT_EQ(Row(n).State, server::RunState::Running) << Describe();
        if (cancel) {
            BatchsvrProcess late(folder_.Path(), "late", {"cancel", std::to_string(n)});
            EXPECT_EQ(late.Wait(), 0) << late.Err();
            EXPECT_THAT(late.Out(), AllOf(HasSubstr("asked to stop it between two items"),
                                          HasSubstr("has done its last item by then ends as it ran")));
            WaitEnded({n});
        } else {
            s->Signal(SIGTERM);
            EXPECT_EQ(s->Wait(std::chrono::seconds(60)), 0) << s->Err();
        }
        const server::QueueRow row = Row(n);
        EXPECT_EQ(row.State, server::RunState::Done) << Describe();
        EXPECT_EQ(row.ExitStatus, 0);
        EXPECT_EQ(row.Commits, items_ + 1);
        EXPECT_THAT(row.Note, HasSubstr(cancel ? "the cancel came after the run had done its last item"
                                               : "the server's stop came after the run had done its last item"));
        EXPECT_EQ(row.Report, os::ExtractFilePath(row.RunLog) + row.Request.Queue + "_DHQB01-report.html");
        EXPECT_TRUE(os::FileExists(row.Report)) << s->Err();
        ExpectCompleteSuggestions("C1");
        if (cancel) {
            s->Signal(SIGTERM);
            EXPECT_EQ(s->Wait(), 0);
        }
    }
}

// SIGTERM while a run is under way: the run gets the grace time, then stops between two
// items; its row is interrupted, and the next server runs it again to its end.
TEST_F(RunUnderWay, SigtermStopsTheRunAfterTheGraceTimeAndTheRowRunsAgain) {
    auto s = Serve("s", {"--workers", "1", "--grace", "0.5"});
    const int64_t n = Submit(Request("C1", "TERM"));
    WaitInTheMiddle(n);
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(std::chrono::seconds(60)), 0) << s->Err();
    EXPECT_THAT(s->Err(), AllOf(HasSubstr("SIGTERM: no more rows are taken"), HasSubstr("the server stops"),
                                HasSubstr("interrupted")));
    server::QueueRow row = Row(n);
    EXPECT_EQ(row.State, server::RunState::Interrupted) << Describe();
    EXPECT_THAT(row.Note, HasSubstr("its server was stopped"));
    ASSERT_TRUE(row.Commits);
    EXPECT_LT(*row.Commits, items_);

    auto next = Serve("next", {"--workers", "1"});
    WaitEnded({n});
    row = Row(n);
    EXPECT_EQ(row.State, server::RunState::Done) << Describe();
    EXPECT_EQ(row.Attempts, 2);
    ExpectCompleteSuggestions("C1");
    next->Signal(SIGTERM);
    EXPECT_EQ(next->Wait(), 0);
}

// A run whose process dies (as a module that crashes would make it) fails its row only: the
// server goes on with the next row, which runs to its end.
TEST_F(RunUnderWay, ARunWhoseProcessDiesFailsAloneAndTheServerGoesOn) {
    auto s = Serve("s", {"--workers", "1"});
    const int64_t crashed = Submit(Request("C1", "CRASH"));
    const int64_t next = Submit(Request("C1", "NEXT"));
    WaitInTheMiddle(crashed);
    ASSERT_GT(Row(crashed).RunProcess, 0);
    ::kill(static_cast<pid_t>(Row(crashed).RunProcess), SIGKILL);
    WaitEnded({crashed, next});
    EXPECT_EQ(Row(crashed).State, server::RunState::Failed) << Describe();
    EXPECT_FALSE(Row(crashed).ExitStatus);
    EXPECT_THAT(Row(crashed).Note, HasSubstr("its process ended by signal 9"));
    EXPECT_EQ(Row(next).State, server::RunState::Done) << Describe();
    ExpectCompleteSuggestions("C1");
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// The commands as a user runs them: submit refuses what run would refuse, prints the
// number, waits with --wait and exits with the run's status; queue lists and shows.
class Commands : public ServerFixture {};

TEST_F(Commands, SubmitQueueAndWait) {
    Install(Engine::Embedded);
    AddCompanies(1, 50);
    const std::vector<std::string> run = {"DHQB01", "-q", "CMD", "-c", "C1", "-u", "DS", "-d", "C1", "-l", "_DHQB01",
                                          "-k", "1=20241130", "-k", "2=20240901..20241130", "-k", "4=S01"};
    {   // Condition 5 missing: refused before anything is queued.
        std::vector<std::string> args = {"submit"};
        args.insert(args.end(), run.begin(), run.end());
        BatchsvrProcess refused(folder_.Path(), "refused", args);
        EXPECT_EQ(refused.Wait(), 3);
        EXPECT_THAT(refused.Err(), HasSubstr("DHQB01 needs condition 5"));
        EXPECT_TRUE(Rows().empty());
    }
    auto s = Serve("s");
    std::vector<std::string> args = {"submit"};
    args.insert(args.end(), run.begin(), run.end());
    args.insert(args.end(), {"-k", "5=20241216", "--wait"});
    BatchsvrProcess waited(folder_.Path(), "waited", args);
    EXPECT_EQ(waited.Wait(), 0) << waited.Err();
    EXPECT_THAT(waited.Out(), AllOf(HasSubstr("1\n"), HasSubstr("Result message: Commits: "),
                                    HasSubstr("Run log: "), HasSubstr("Report: "),
                                    HasSubstr("Run 1 (DHQB01) is done, exit status 0 (the run ended cleanly)")));
    BatchsvrProcess list(folder_.Path(), "list", {"queue", "--state", "done"});
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_THAT(list.Out(), AllOf(HasSubstr("RUN    STATE"), HasSubstr("done         DHQB01  C1")));
    BatchsvrProcess one(folder_.Path(), "one", {"queue", "1", "--json"});
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_THAT(one.Out(), AllOf(HasSubstr("\"run\":1,\"state\":\"done\""), HasSubstr("\"exit_status\":0"),
                                 HasSubstr("\"conditions\":[\"1=20241130\",\"2=20240901..20241130\",\"4=S01\",\"5=20241216\"]")));
    BatchsvrProcess badState(folder_.Path(), "bad", {"queue", "--state", "finished"});
    EXPECT_EQ(badState.Wait(), 3);
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// A row that cannot run (its module is not there) fails alone; the server goes on.
TEST_F(Commands, ARowThatCannotRunFailsAloneAndTheServerGoesOn) {
    Install(Engine::Embedded);
    AddCompanies(1, 50);
    server::RunRequest unknown = Request("C1", "BAD");
    unknown.Batch = "NOSUCH";  // past the command's checks, as a row of a module since removed
    const int64_t bad = Submit(unknown);
    const int64_t good = Submit(Request("C1", "GOOD"));
    auto s = Serve("s", {"--workers", "1"});
    WaitEnded({bad, good});
    EXPECT_EQ(Row(bad).State, server::RunState::Failed);
    EXPECT_EQ(Row(bad).ExitStatus, 3);
    EXPECT_THAT(Row(bad).Note, HasSubstr("no module NOSUCHS.so"));
    EXPECT_EQ(Row(good).State, server::RunState::Done);
    ExpectCompleteSuggestions("C1");
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// SIGHUP reads the profile's settings again; a setting that does not do leaves the old ones.
TEST_F(Commands, SighupReadsTheSettingsAgain) {
    Install(Engine::Embedded);
    auto s = Serve("s");
    EXPECT_THAT(s->Err(), HasSubstr("2 workers"));
    os::AppendText(inst_.ProfileFile, "\n[Batch Server]\nWorkers=3\nRetries=5\n", os::kOwnerOnly);
    s->Signal(SIGHUP);
    WaitFor([&] { return s->Err().find("settings read again: 3 workers") != std::string::npos; }, "the new settings",
            std::chrono::seconds(30), [&] { return s->Err(); });
    EXPECT_THAT(s->Err(), HasSubstr("5 retries"));
    std::string profile = os::LoadText(inst_.ProfileFile);
    profile.replace(profile.find("Retries=5"), 9, "Retries=many");
    os::SaveText(inst_.ProfileFile, profile, os::kOwnerOnly);
    s->Signal(SIGHUP);
    WaitFor([&] { return s->Err().find("SIGHUP: the settings were not changed") != std::string::npos; },
            "the refusal", std::chrono::seconds(30), [&] { return s->Err(); });
    EXPECT_THAT(s->Err(), HasSubstr("Retries of [Batch Server] in " + inst_.ProfileFile + " is \"many\""));
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

}  // namespace
