#pragma once
// Runs the batchsvr program in a shell, as a user or a scheduler would, and keeps what it
// printed. Under the sanitizers the child gets the suppressions of the blocks that are not
// its own (the sanitizer runtime's, fontconfig's caches, the ini cache that the SQLite ODBC
// driver's configuration library fills and never frees; by the time the leak check runs
// that library is unloaded, so only the driver's frame names it).
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct BatchsvrResult {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out;
    std::string err;
};

// env: "NAME=value ..." words put before the program (single-quoted by the caller where
// needed); args: its arguments, likewise. folder takes the output files.
inline BatchsvrResult RunBatchsvr(const std::string& folder, const std::string& env, const std::string& args) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string suppressions = folder + "lsan.supp";
    std::ofstream(suppressions) << read(ORV_LSAN_SUPPRESSIONS) << "leak:libodbcinst.so\nleak:libsqlite3odbc.so\n";
    const std::string cmd = "LSAN_OPTIONS=suppressions='" + suppressions +
                            "':print_suppressions=0:fast_unwind_on_malloc=0 " + env + " '" + ORV_BATCHSVR + "' " + args +
                            " >'" + folder + "out' 2>'" + folder + "err' </dev/null";
    const int status = std::system(cmd.c_str());
    BatchsvrResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read(folder + "out");
    r.err = read(folder + "err");
    return r;
}
