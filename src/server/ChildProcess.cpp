// A child process of the server, started with fork and exec so that it can be tied to its
// server's life before the program runs.
#include "server/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Exception.h"

// Starts a program with fork and exec and follows it until it is reaped. The constructor prepares
// arguments, environment and files before the fork, and the child only makes system calls until
// execve. Ended collects the exit without waiting and fills in either the exit status or the
// signal. An object destroyed while its child runs kills the child and waits for it, so no zombie
// is left.
extern char** environ;

namespace server {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                           const std::string& outFile, const std::string& errFile)
    : out_(outFile), err_(errFile) {
    if (argv.empty()) throw Exception("no program to start");
    // Everything the child needs is made before the fork: after it, in a process of many
    // threads, only what is safe in a signal handler may be called.
    std::vector<std::string> names;
    // Keeps the "=" in the name, so that "A=" does not also replace a variable "AB=...". Each
    // entry must contain one.
    for (const std::string& e : extraEnvironment) names.push_back(e.substr(0, e.find('=') + 1));
    std::vector<std::string> env = extraEnvironment;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& n : names) replaced = replaced || std::string(*e).rfind(n, 0) == 0;
        if (!replaced) env.emplace_back(*e);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec keeps these descriptors out of other children; the copies dup2 makes on 0, 1
    // and 2 do not carry the flag and survive execve.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        const std::string reason = strerror(errno);
        for (int fd : {out, err, in})
            if (fd >= 0) ::close(fd);
        throw Exception("cannot open the output files of a run (" + outFile + "): " + reason);
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);  // the server died before the line above
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2}) ::signal(sig, SIG_DFL);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // Saved at once, since the closes below may change errno.
    const int forkError = errno;
    for (int fd : {out, err, in}) ::close(fd);
    if (pid_ < 0) throw Exception(std::string("cannot start a run: ") + strerror(forkError));
}

ChildProcess::~ChildProcess() {
    // After reaping, the kernel may give the number to another process, so it must not be
    // signalled any more.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Ended() {
    if (ended_) return true;
    int status = 0;
    // Gives 0 while the child still runs. Once it gives pid_ the number is free again, which is
    // why ended_ is set and waitpid is not called a second time.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r != pid_) return false;
    ended_ = true;
    if (WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    return true;
}

std::string ChildProcess::SignalText() const {
    if (signal_ == 0) return {};
    const char* name = strsignal(signal_);
    return "signal " + std::to_string(signal_) + (name ? std::string(" (") + name + ")" : std::string());
}

void ChildProcess::Send(int sig) {
    // A pid_ of -1 would make kill address every process the server may signal.
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

}  // namespace server
