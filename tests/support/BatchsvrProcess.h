#pragma once
// The batchsvr program run as a user, a scheduler or a second host would run it: in a shell
// to its end (RunBatchsvr), or as a child process the test waits for, signals or kills
// (BatchsvrProcess). Either keeps what it printed in files of the test's folder. Needs
// ORV_BATCHSVR (the program) and ORV_LSAN_SUPPRESSIONS from the build.
//
// Under the sanitizers the child gets the suppressions of the blocks that are not its own:
// the sanitizer runtime's, fontconfig's caches, and the ini cache that the SQLite ODBC
// driver's configuration library fills and never frees (by the time the leak check runs that
// library is unloaded, so only the driver's frame names it).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace batchsvr_process_detail {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The LSAN_OPTIONS value for a child, its suppressions file written into folder.
inline std::string LeakOptions(const std::string& folder) {
    const std::string suppressions = folder + "lsan.supp";
    std::ofstream(suppressions) << ReadFile(ORV_LSAN_SUPPRESSIONS) << "\nleak:libodbcinst.so\nleak:libsqlite3odbc.so\n";
    return "suppressions=" + suppressions + ":print_suppressions=0:fast_unwind_on_malloc=0";
}

}  // namespace batchsvr_process_detail

struct BatchsvrResult {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out;
    std::string err;
};

// env: "NAME=value ..." words put before the program (single-quoted by the caller where
// needed); args: its arguments, likewise. folder takes the output files.
inline BatchsvrResult RunBatchsvr(const std::string& folder, const std::string& env, const std::string& args) {
    using namespace batchsvr_process_detail;
    const std::string cmd = "LSAN_OPTIONS='" + LeakOptions(folder) + "' " + env + " '" + ORV_BATCHSVR + "' " + args +
                            " >'" + folder + "out' 2>'" + folder + "err' </dev/null";
    const int status = std::system(cmd.c_str());
    BatchsvrResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(folder + "out");
    r.err = ReadFile(folder + "err");
    return r;
}

// One batchsvr process, started at once, its output in folder + name + ".out" / ".err". A
// process the test has not waited for is killed when the object goes, so that a failed
// assertion never leaves a run or a server behind.
class BatchsvrProcess {
public:
    struct Options {
        // A program and its arguments that run batchsvr (unshare, faketime).
        std::vector<std::string> prefix;
        // NAME=value entries added to the test's environment.
        std::vector<std::string> environment;
    };

    BatchsvrProcess(const std::string& folder, const std::string& name, const std::vector<std::string>& args)
        : BatchsvrProcess(folder, name, args, Options{}) {}
    BatchsvrProcess(const std::string& folder, const std::string& name, const std::vector<std::string>& args,
                    const Options& options)
        : out_(folder + name + ".out"), err_(folder + name + ".err") {
        std::vector<std::string> all = options.prefix;
        all.push_back(ORV_BATCHSVR);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"LSAN_OPTIONS=" + batchsvr_process_detail::LeakOptions(folder)};
        env.insert(env.end(), options.environment.begin(), options.environment.end());
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LSAN_OPTIONS=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A process group of its own, with the test as the parent outside it: what is
        // signalled to the test's group (job control, a group's end) never reaches it, and a
        // process the test stops stays stopped until the test continues it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid_, all[0].c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    ~BatchsvrProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    BatchsvrProcess(const BatchsvrProcess&) = delete;
    BatchsvrProcess& operator=(const BatchsvrProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig) { ::kill(pid_, sig); }
    // The exit status; -1 when it could not start, a signal ended it, or it did not end
    // within timeout (then it is killed).
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(600)) {
        if (waited_ || pid_ <= 0) return exited_;
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        waited_ = true;
        exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exited_;
    }
    // Whether it is still running (an ended process is reaped, its status kept for Wait).
    bool Running() {
        if (pid_ <= 0 || waited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        waited_ = true;
        exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    std::string Out() const { return batchsvr_process_detail::ReadFile(out_); }
    std::string Err() const { return batchsvr_process_detail::ReadFile(err_); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    bool waited_ = false;
    int exited_ = -1;
};
