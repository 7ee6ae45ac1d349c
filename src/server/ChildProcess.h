#pragma once
// A program run in a child process of the server, its standard output and error in files:
// one run of the queue ("batchsvr run ... --json"), or the report after it. The child
// ends with its server: should the server die, the kernel sends it SIGTERM, which a run
// takes as the request to stop between two records. Its signals are those of a program
// started afresh (none blocked, none ignored).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace server {

class ChildProcess {
public:
    // Starts argv[0] with argv, the server's environment plus extraEnvironment
    // ("NAME=value"), standard input /dev/null, output and error into the files (made
    // 0640). Raises Exception when it cannot be started. Must be called from a thread that
    // lives as long as the child (the kernel's parent-death signal follows the thread).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                 const std::string& outFile, const std::string& errFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const noexcept { return pid_; }
    // Whether it has ended (reaped here, without waiting).
    bool Ended();
    // Its exit status when it exited, nullopt when a signal ended it (Signal()).
    std::optional<int> ExitStatus() const noexcept { return exitStatus_; }
    int Signal() const noexcept { return signal_; }
    // "signal 11 (Segmentation fault)"; "" when it exited.
    std::string SignalText() const;
    // Sends sig while it runs.
    void Send(int sig);
    const std::string& OutFile() const noexcept { return out_; }
    const std::string& ErrFile() const noexcept { return err_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::optional<int> exitStatus_;
    int signal_ = 0;
    std::string out_, err_;
};

}  // namespace server
