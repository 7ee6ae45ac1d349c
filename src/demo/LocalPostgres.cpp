// The throw-away PostgreSQL server: its cluster made with initdb, started, reached and removed.
#include "demo/LocalPostgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

// Makes and drives a PostgreSQL cluster by running the server's own command line programs as child
// processes. Start fills the fields of a LocalPostgres step by step, runs initdb, appends its
// settings to postgresql.conf, starts the server and writes the description file last; Find
// rebuilds the same fields from that file. Stop, Running, Psql and the command texts work from
// those fields alone, so they need an object that came from Start or Find. Programs run through
// RunTool; Check, on top of it, turns an exit status other than 0 into an exception, while Start's
// pg_ctl and Running read the status themselves.
extern char** environ;

namespace demo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerUser = "postgres";
constexpr const char* kDescription = "server.ini";

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs argv with its output (stdout and stderr) collected, in the root folder (a tool
// that runs as another user may not be able to enter ours), with none of our files open.
Outcome RunTool(const std::vector<std::string>& argv) {
    int fds[2];
    // Close-on-exec keeps both ends out of other child processes. The copies that adddup2 makes as
    // 1 and 2 lose the flag, so the tool still has its output.
    if (pipe2(fds, O_CLOEXEC) != 0) throw EOSError("Cannot make a pipe", errno);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // A tool that asks for input reads end of file instead of waiting at the terminal.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, fds[1], 1);
    posix_spawn_file_actions_adddup2(&files, fds[1], 2);
    // Must follow the two adddup2 actions: the actions run in the order added, and this one closes
    // the pipe's own descriptors.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawn_file_actions_addchdir_np(&files, "/");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // Our copy of the write end has to go before the reading starts, or read would never report
    // the end of the output.
    close(fds[1]);
    Outcome o;
    // posix_spawnp returns the error number itself, so rc and not errno goes into the exception.
    if (rc != 0) {
        close(fds[0]);
        throw EOSError("Cannot start " + argv[0], rc);
    }
    char buf[4096];
    // Reads to the end before waitpid: a tool with more output than the pipe holds would block on
    // writing while we waited for its exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        o.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit status; -1 makes it count as failed for callers that
    // compare with 0.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// Joins argv into a line that can be pasted into a shell; RunTool passes argv without a shell and
// needs no quoting. An argument that is empty or has a special character goes in single quotes,
// and a single quote within it closes, escapes and reopens them: it's becomes 'it'\''s'.
std::string Command(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) {
        if (!s.empty()) s += ' ';
        const bool plain = !a.empty() && a.find_first_of(" '\"$\\*?;&|<>()`!#~") == std::string::npos;
        if (plain) {
            s += a;
            continue;
        }
        s += '\'';
        for (char c : a) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
        s += '\'';
    }
    return s;
}

// The message carries the whole command line, so a password must not be passed in argv.
Outcome Check(const std::vector<std::string>& argv, const std::string& what) {
    Outcome o = RunTool(argv);
    if (o.status != 0)
        throw Exception("PostgreSQL server: " + what + " failed (" + Command(argv) + ", exit status " +
                        std::to_string(o.status) + "): " + text::Trim(o.output));
    return o;
}

// Binds to port 0, for which the system picks a free port, and reads the choice back with
// getsockname. The port is free again once the socket is closed, so another process can take it
// before the server does; Start's loop deals with that.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw EOSError("Cannot open a socket", errno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    if (port == 0) throw Exception("PostgreSQL server: no free TCP port on 127.0.0.1");
    return port;
}

std::string RandomPassword() {
    std::random_device device;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 24; ++i) s += kDigits[device() % 36];
    return s;
}

// Whether the user can enter every folder above path (path itself is made for it).
bool Reachable(const fs::path& path, const passwd& user) {
    // A folder that does not exist counts as unreachable, so the parents must be made before the
    // call. The break at the root is needed because the parent of "/" is "/" again.
    for (fs::path p = fs::absolute(path).parent_path(); !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) return false;
        // The first class that matches decides, as in the kernel: an owner without the x bit is
        // refused even when others have it. A folder of root with mode 0700 fails here for the
        // server's user through the last case.
        const bool ok = st.st_uid == user.pw_uid   ? (st.st_mode & S_IXUSR) != 0
                        : st.st_gid == user.pw_gid ? (st.st_mode & S_IXGRP) != 0
                                                   : (st.st_mode & S_IXOTH) != 0;
        if (!ok) return false;
        if (p == p.root_path()) break;
    }
    return true;
}

void Own(const fs::path& p, const passwd& user) {
    if (chown(p.c_str(), user.pw_uid, user.pw_gid) != 0)
        throw EOSError("PostgreSQL server: cannot give " + p.string() + " to the user " + user.pw_name, errno);
}

}  // namespace

std::string PostgresBinDir() {
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    // With ec, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = entry.path().filename().string();
        // Only names of digits alone are taken, so "16" counts and "9.6" is passed over. The
        // comparison below is by number, since as text "9" would come after "16".
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int version = std::stoi(name);
        if (version > bestVersion && os::FileExists((entry.path() / "bin" / "initdb").string())) {
            bestVersion = version;
            best = (entry.path() / "bin").string() + "/";
        }
    }
    if (!best.empty()) return best;
    for (const std::string dir : {"/usr/bin/", "/usr/local/bin/", "/usr/local/pgsql/bin/"})
        if (os::FileExists(dir + "initdb") && os::FileExists(dir + "pg_ctl")) return dir;
    throw Exception("PostgreSQL server: no PostgreSQL server programs found (initdb, pg_ctl); install the Debian "
                    "package postgresql");
}

std::vector<std::string> LocalPostgres::AsServerUser(std::vector<std::string> argv) const {
    if (RunAs.empty()) return argv;
    // The "--" ends runuser's own options, so that -D and the like reach the tool.
    argv.insert(argv.begin(), {"runuser", "-u", RunAs, "--"});
    return argv;
}

LocalPostgres LocalPostgres::Start(const LocalPostgresOptions& o) {
    LocalPostgres s;
    s.BinDir = PostgresBinDir();
    s.Superuser = o.Superuser;
    s.Password = RandomPassword();
    // The path must be absolute because RunTool starts the tools in "/". Slashes at the end are
    // cut off because parent_path of "/tmp/pg/" would be "/tmp/pg" and not "/tmp".
    s.Dir = fs::absolute(o.Dir).lexically_normal().string();
    while (s.Dir.size() > 1 && s.Dir.back() == '/') s.Dir.pop_back();
    s.RealDir = s.Dir;
    std::error_code ec;
    if (fs::exists(s.Dir) && !fs::is_empty(s.Dir, ec))
        throw Exception("PostgreSQL server: the folder " + s.Dir + " is not empty");

    // Stays null unless we run as root; the later changes of ownership depend on it.
    const passwd* server = nullptr;
    if (geteuid() == 0) {
        server = getpwnam(kServerUser);
        if (!server)
            throw Exception("PostgreSQL server: running as root, the server needs the user postgres to run as, and "
                            "there is none (install the Debian package postgresql)");
        s.RunAs = kServerUser;
        // Reachable looks at folders that exist, so the parents are made first.
        fs::create_directories(fs::path(s.Dir).parent_path(), ec);
        if (!Reachable(s.Dir, *server)) {
            // Below a folder the server's user cannot enter: the cluster lives in that
            // user's own home folder (where a system's clusters live, and which outlives a
            // restart of the machine, as /tmp does not), and the folder asked for points there.
            const std::string home = server->pw_dir && *server->pw_dir ? server->pw_dir : "/var/tmp";
            std::string pattern = os::IncludeTrailingSlash(home) + "orvane-postgres-XXXXXX";
            // mkdtemp writes the name it chose into pattern itself, which is why RealDir is taken
            // from it afterwards.
            if (!mkdtemp(pattern.data()))
                throw EOSError("PostgreSQL server: cannot make a folder in " + home, errno);
            s.RealDir = pattern;
            // The link cannot be made while something has its name. At most an empty folder stands
            // there, as checked above. Of these three calls only the last one's error counts: if
            // an earlier one failed in a way that matters, the link fails too.
            fs::remove(s.Dir, ec);
            fs::create_directories(fs::path(s.Dir).parent_path(), ec);
            fs::create_directory_symlink(s.RealDir, s.Dir, ec);
            if (ec)
                throw Exception("PostgreSQL server: cannot link " + s.Dir + " to " + s.RealDir + ": " + ec.message());
        }
    }
    if (!os::ForceDirectories(s.RealDir)) throw Exception("PostgreSQL server: cannot make the folder " + s.RealDir);
    chmod(s.RealDir.c_str(), 0700);
    if (server) Own(s.RealDir, *server);
    s.DataDir = s.RealDir + "/data";
    s.SocketDir = s.RealDir;
    s.LogFile = s.RealDir + "/server.log";
    // A socket's path has room for 107 characters and the closing zero on Linux. The server adds a
    // name such as "/.s.PGSQL.65432", 15 characters, to the folder. A folder of 87 characters just
    // passes (87 + 20 = 107), one of 88 is refused.
    if (s.SocketDir.size() + 20 > 107)
        throw Exception("PostgreSQL server: the folder " + s.RealDir + " is too long a path for the server's socket");

    const std::string pwfile = s.RealDir + "/password";
    // The password goes to initdb in a file because command lines show in the process list. The
    // file must belong to the user that initdb runs as, or it could not be read.
    os::SaveText(pwfile, s.Password + "\n", os::kOwnerOnly);
    if (server) Own(pwfile, *server);
    Check(s.AsServerUser({s.BinDir + "initdb", "--no-sync", "-D", s.DataDir, "-U", s.Superuser, "--auth-local=trust",
                          "--auth-host=scram-sha-256", "--pwfile=" + pwfile, "-E", "UTF8", "--locale=C"}),
          "initdb");
    os::DeleteFile(pwfile);

    // In postgresql.conf the last line for a setting wins, so appending is enough to override what
    // initdb wrote.
    std::string conf = "\n# throw-away server\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '" +
                       s.SocketDir + "'\nmax_connections = 200\n";
    // With synchronous_commit off a crash can lose the latest commits but leaves the cluster
    // consistent; with fsync and full_page_writes off as well, a crash of the machine can leave it
    // unusable.
    conf += o.Durable ? "synchronous_commit = off\n"
                      : "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    if (o.StatementStatistics)
        conf += "shared_preload_libraries = 'pg_stat_statements'\npg_stat_statements.track = all\n";
    os::AppendText(s.DataDir + "/postgresql.conf", conf);

    // A port taken between the probe and the start is tried again with another.
    for (int attempt = 0;; ++attempt) {
        s.Port = o.Port > 0 ? o.Port : FreePort();
        // Each attempt adds a line, and the last one counts. As the port stands in the file,
        // StartCommand does not have to name it.
        os::AppendText(s.DataDir + "/postgresql.conf", "port = " + std::to_string(s.Port) + "\n");
        // The -l matters beyond the log: without it the server would inherit the pipe as its
        // output, and RunTool would wait for its end as long as the server runs.
        Outcome started = RunTool(
            s.AsServerUser({s.BinDir + "pg_ctl", "-D", s.DataDir, "-l", s.LogFile, "-w", "-t", "60", "start"}));
        if (started.status == 0) break;
        const std::string log = os::FileExists(s.LogFile) ? os::LoadText(s.LogFile) : std::string();
        // A port the caller chose is not replaced by another. Otherwise attempts 0 to 3 allow four
        // starts, repeated only when the log names a failed bind; that text is in English because
        // the cluster was made with --locale=C.
        if (o.Port > 0 || attempt >= 3 || log.find("could not bind") == std::string::npos)
            throw Exception("PostgreSQL server: pg_ctl start failed (exit status " + std::to_string(started.status) +
                            "): " + text::Trim(started.output) + (log.empty() ? "" : "\n" + text::Trim(log)));
    }
    // Written after the start succeeded, so Find does not report a server that never came up.
    s.WriteDescription();
    return s;
}

// The keys must stay the same as those Find reads. The file lies in RealDir and is also found
// under Dir, which is either the same folder or a link to it.
void LocalPostgres::WriteDescription() const {
    const std::vector<std::string> lines = {
        "[Server]",           "Dir=" + Dir,         "RealDir=" + RealDir,     "DataDir=" + DataDir,
        "SocketDir=" + SocketDir, "LogFile=" + LogFile, "BinDir=" + BinDir,   "Superuser=" + Superuser,
        "Password=" + Password, "RunAs=" + RunAs,   "Port=" + std::to_string(Port),
    };
    const std::string file = RealDir + "/" + kDescription;
    os::SaveLines(file, lines, "\n", os::kOwnerOnly);
}

std::optional<LocalPostgres> LocalPostgres::Find(const std::string& dir) {
    const std::string file = os::IncludeTrailingSlash(dir) + kDescription;
    if (!os::FileExists(file)) return std::nullopt;
    os::IniFile ini(file);
    LocalPostgres s;
    s.Dir = ini.ReadString("Server", "Dir", "");
    s.RealDir = ini.ReadString("Server", "RealDir", "");
    s.DataDir = ini.ReadString("Server", "DataDir", "");
    s.SocketDir = ini.ReadString("Server", "SocketDir", "");
    s.LogFile = ini.ReadString("Server", "LogFile", "");
    s.BinDir = ini.ReadString("Server", "BinDir", "");
    s.Superuser = ini.ReadString("Server", "Superuser", "");
    s.Password = ini.ReadString("Server", "Password", "");
    s.RunAs = ini.ReadString("Server", "RunAs", "");
    s.Port = std::atoi(ini.ReadString("Server", "Port", "0").c_str());
    // A port that is missing or not a number reads as 0, so a damaged description counts as no
    // server.
    if (s.DataDir.empty() || s.Port <= 0) return std::nullopt;
    return s;
}

bool LocalPostgres::Running() const {
    // pg_isready gives 0 only when the server accepts connections; one still starting up counts as
    // not running. If the program itself cannot be started, RunTool raises.
    return RunTool({BinDir + "pg_isready", "-q", "-h", SocketDir, "-p", std::to_string(Port)}).status == 0;
}

void LocalPostgres::Stop(bool removeFolder) {
    // Without postmaster.pid pg_ctl has no server to stop and would fail, so Stop can be called on
    // one already stopped. When stopping fails, Check raises before the folder is touched.
    if (os::DirectoryExists(DataDir) && os::FileExists(DataDir + "/postmaster.pid"))
        Check(AsServerUser({BinDir + "pg_ctl", "-D", DataDir, "-m", "fast", "-w", "-t", "60", "stop"}), "pg_ctl stop");
    if (!removeFolder) return;
    std::error_code ec;
    fs::remove_all(RealDir, ec);
    // Removes the link that Start put in place of the folder asked for, once its target is gone.
    if (Dir != RealDir && fs::is_symlink(Dir, ec)) fs::remove(Dir, ec);
}

std::string LocalPostgres::Psql(const std::string& database, const std::string& sql) const {
    // -X keeps a personal psqlrc from changing the output. RunTool collects stderr too, so
    // warnings appear in the result, and the line end stays: SELECT 1 gives "1\n".
    return Check({BinDir + "psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", SocketDir, "-p",
                  std::to_string(Port), "-U", Superuser, "-d", database, "-c", sql},
                 "psql")
        .output;
}

// The name is quoted as an identifier, which keeps its case; a double quote in it is doubled, so
// a"b becomes "a""b". template0 is the template that allows an encoding and locale other than its
// own.
void LocalPostgres::CreateDatabase(const std::string& name) const {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    Psql("postgres", "CREATE DATABASE " + quoted + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
}

std::string LocalPostgres::OdbcDriverSection() {
    // The section's name must match the Driver entry that OdbcDataSource writes.
    return "[PostgreSQL ANSI]\nDescription=PostgreSQL ODBC driver (ANSI version)\nDriver=psqlodbca.so\n"
           "CommLog=0\nDebug=0\n";
}

std::string LocalPostgres::OdbcDataSource(const std::string& dsn, const std::string& database,
                                          const std::string& protocol) const {
    // A Servername that begins with a slash is taken as the socket's folder, and Port selects the
    // socket in it. No password is needed there because initdb set local connections to trust.
    return "[" + dsn + "]\nDriver=PostgreSQL ANSI\nServername=" + SocketDir + "\nPort=" + std::to_string(Port) +
           "\nDatabase=" + database + "\nUsername=" + Superuser + "\nProtocol=" + protocol +
           "\nUseDeclareFetch=0\nUseServerSidePrepare=0\nCommLog=0\nDebug=0\n";
}

std::string LocalPostgres::PsqlCommand(const std::string& database) const {
    return Command({BinDir + "psql", "-h", SocketDir, "-p", std::to_string(Port), "-U", Superuser, "-d", database});
}

std::string LocalPostgres::StartCommand() const {
    return Command(AsServerUser({BinDir + "pg_ctl", "-D", DataDir, "-l", LogFile, "-w", "start"}));
}

std::string LocalPostgres::StopCommand() const {
    return Command(AsServerUser({BinDir + "pg_ctl", "-D", DataDir, "-m", "fast", "stop"}));
}

}  // namespace demo
