// The run log written while the run goes: the finished page in place of the earlier one,
// the same text as one write of all its lines, and a write that fails halfway keeping
// every line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/RunLog.h"
#include "platform/os/FileLock.h"
#include "platform/os/Files.h"

namespace fs = std::filesystem;

namespace {

class RunLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orv-runlog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        folder_ = dir_ + "/logs/";
        file_ = folder_ + "Q1_DHQB01.htm";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lines as a run writes them: some hold line breaks of their own.
    static std::vector<std::string> Lines(int from, int count) {
        std::vector<std::string> lines;
        for (int i = from; i < from + count; ++i)
            lines.push_back(i % 7 == 0 ? " insert into DHQTA (TA001) \r\n select '" + std::to_string(i) + "'"
                                       : "Item " + std::to_string(i) + ": Commit !!");
        return lines;
    }
    std::vector<std::string> PartFiles() const {
        std::vector<std::string> parts;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().extension() == ".part") parts.push_back(e.path().string());
        return parts;
    }

    std::string dir_, folder_, file_;
};

TEST_F(RunLogFileTest, TheFinishedPageReplacesTheEarlierOneAndReadsAsOneWriteOfItsLines) {
    os::ForceDirectories(folder_);
    os::SaveText(file_, "the earlier run's page\r\n");
    std::vector<std::string> all;
    {
        TRunLogFile log(folder_, file_);
        for (int chunk = 0; chunk < 3; ++chunk) {
            const std::vector<std::string> lines = Lines(chunk * 100, 100);
            log.Write(lines);
            all.insert(all.end(), lines.begin(), lines.end());
            // Until the page is whole, the log's name shows the earlier one.
            EXPECT_EQ(os::LoadText(file_), "the earlier run's page\r\n");
        }
        const std::vector<std::string> last = Lines(300, 5);
        all.insert(all.end(), last.begin(), last.end());
        EXPECT_EQ(log.Finish(last), "");
    }
    EXPECT_EQ(os::LoadText(file_), LogFileText(all));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(PartFiles().empty());
}

TEST_F(RunLogFileTest, AWriteThatFailsKeepsEveryLineAndLeavesTheEarlierPage) {
    os::ForceDirectories(folder_);
    os::SaveText(file_, "the earlier run's page\r\n");
    const std::vector<std::string> first = Lines(0, 50), second = Lines(50, 4000), third = Lines(4050, 10);
    const size_t limit = LogFileText(first).size() + 100;  // the second write fails halfway
    std::string reason;
    std::vector<std::string> kept;
    {
        // A full disk, as the process's file size limit makes it.
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit was{};
        getrlimit(RLIMIT_FSIZE, &was);
        rlimit small = was;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        TRunLogFile log(folder_, file_);
        log.Write(first);
        log.Write(second);
        reason = log.Finish(third);
        kept = log.Kept();
        setrlimit(RLIMIT_FSIZE, &was);
        sigaction(SIGXFSZ, &old, nullptr);
    }
    EXPECT_EQ(reason, "File too large");
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    all.insert(all.end(), third.begin(), third.end());
    // Every line, those with breaks of their own as the file held them.
    EXPECT_EQ(LogFileText(kept), LogFileText(all));
    EXPECT_EQ(os::LoadText(file_), "the earlier run's page\r\n");
    EXPECT_TRUE(PartFiles().empty());
}

TEST_F(RunLogFileTest, APageRemovesThePartFilesOfItsLogThatNoProcessHoldsAndNoOthers) {
    os::ForceDirectories(folder_);
    // A process number that exists nowhere here.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string killed = file_ + "." + std::to_string(gone) + ".part";
    // Of a run in another PID namespace, whose number means nothing here: it holds its lock.
    const std::string elsewhere = file_ + "." + std::to_string(gone + 1000000) + ".part";
    // Of a run of this namespace, known by its number.
    const std::string alive = file_ + "." + std::to_string(getppid()) + ".part";
    const std::string otherLog = folder_ + "Q2_DHQB01.htm." + std::to_string(gone) + ".part";
    for (const std::string& f : {killed, elsewhere, alive, otherLog}) os::SaveText(f, "half a page");
    auto held = os::ByteLock::TryTake(elsewhere, 0, false, 0640);
    ASSERT_TRUE(held);

    TRunLogFile log(folder_, file_);
    log.Write(Lines(0, 3));
    EXPECT_FALSE(fs::exists(killed));
    for (const std::string& f : {elsewhere, alive, otherLog}) EXPECT_TRUE(fs::exists(f)) << f;
    // Its own part file is held the same way while it writes.
    const std::string own = file_ + "." + std::to_string(getpid()) + ".part";
    EXPECT_EQ(os::ProbeByteLock(own, 0), os::ByteLockState::Held);
    EXPECT_EQ(log.Finish({}), "");
}

TEST_F(RunLogFileTest, AFolderThatCannotBeMadeIsTheReasonAndNothingIsLost) {
    os::SaveText(dir_ + "/a-file", "");
    const std::string folder = dir_ + "/a-file/logs/";
    TRunLogFile log(folder, folder + "Q1.htm");
    log.Write(Lines(0, 3));
    EXPECT_EQ(log.Finish(Lines(3, 2)), "cannot create the folder " + folder + ": Not a directory");
    EXPECT_EQ(log.Kept(), [] {
        std::vector<std::string> all = Lines(0, 3);
        for (auto& l : Lines(3, 2)) all.push_back(l);
        return all;
    }());
}

}  // namespace
