// An installation made with the install rules and moved elsewhere, the Debian package
// unpacked, and the installed examples made into a working installation: each runs the demo
// and DHQB01 runs with nothing of the build tree, which the loader's own report shows.
#include <gmock/gmock.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

std::string Quote(const std::string& s) { return "'" + Replaced(s, "'", "'\\''") + "'"; }

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// A command in a shell, in folder, with nothing of the build's environment: no library
// path, none of the test's own variables, the current directory elsewhere.
Result Sh(const std::string& folder, const std::string& command) {
    const std::string suppressions = folder + "lsan.supp";
    if (!fs::exists(suppressions)) WriteFile(suppressions, ReadFile(ORV_LSAN_SUPPRESSIONS));
    const std::string full = "cd " + Quote(folder) + " && env -u LD_LIBRARY_PATH -u ORV_SOURCE_DIR -u ORV_BINARY_DIR " +
                             "LSAN_OPTIONS=suppressions=" + Quote(suppressions) +
                             ":print_suppressions=0:fast_unwind_on_malloc=0 " + command + " >" + Quote(folder + "out") +
                             " 2>" + Quote(folder + "err") + " </dev/null";
    const int status = std::system(full.c_str());
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(folder + "out");
    r.err = ReadFile(folder + "err");
    return r;
}

// The files the dynamic loader initialised, from its report (LD_DEBUG=libs).
std::vector<std::string> LoadedFiles(const std::string& loaderReport) {
    std::vector<std::string> files;
    static const std::regex init(R"(calling init: (\S+))");
    for (std::sregex_iterator it(loaderReport.begin(), loaderReport.end(), init), end; it != end; ++it)
        files.push_back(fs::path((*it)[1].str()).lexically_normal().string());
    return files;
}

// Every file a run loaded is the tree's own or the system's; none is the build tree's.
void ExpectOnlyTreeAndSystem(const std::string& loaderReport, const std::string& tree, const char* what) {
    const std::vector<std::string> files = LoadedFiles(loaderReport);
    EXPECT_FALSE(files.empty()) << what << ": no report of the loader";
    for (const std::string& f : files) {
        const bool system = f.rfind("/lib/", 0) == 0 || f.rfind("/usr/lib/", 0) == 0 || f.rfind("/lib64/", 0) == 0;
        EXPECT_TRUE(f.rfind(tree, 0) == 0 || system) << what << " loaded " << f;
        EXPECT_EQ(f.find(ORV_BUILD_DIR), std::string::npos) << what << " loaded " << f << " from the build tree";
    }
}

// Today's local date moved by whole days, as date -d "N days" gives it.
std::string Today(int plusDays = 0) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_mday += plusDays;
    tm.tm_hour = 12;  // clear of a change to or from summer time
    tm.tm_isdst = -1;
    std::mktime(&tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

constexpr const char* kHandRun =
    " run DHQB01 -q DEMO02 -c DEMO -u DS -d DEMO -l _DHQB01 --conditions 5 -k 1=20241130 -k 2=20240901..20241130"
    " -k 3=DR000000..DR999999 -k 4=S01 -k 5=20241201";

class InstalledTree : public ::testing::Test {
protected:
    // Installs this build under a prefix of the test's folder.
    std::string Install(const std::string& name) {
        const std::string prefix = root.Path() + name + "/";
        const Result r = Sh(root.Path(), std::string("'") + ORV_CMAKE + "' --install '" + ORV_BUILD_DIR + "' --prefix " +
                                             Quote(prefix));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return prefix;
    }
    // The demo made by the tree's batchsvr in folder demo/, with the loader's report.
    Result Demo(const std::string& tree, const std::string& dir) {
        return Sh(root.Path(), "LD_DEBUG=libs " + Quote(tree + "bin/batchsvr") + " demo --items 60 --dir " + Quote(dir));
    }
    TempFolder root{"orv-install"};
};

TEST_F(InstalledTree, AMovedTreeRunsTheDemoAndDHQB01WithoutTheBuildTree) {
    const std::string staged = Install("staged");
    const std::string tree = root.Path() + "moved/";
    fs::rename(staged, tree);

    // Run paths relative to the files themselves, nothing absolute.
    std::vector<std::string> elves = {tree + "bin/batchsvr", tree + "bin/controls-gallery"};
    // lib/orvane also holds what a module publishes beside it (its conditions), which is no ELF file.
    for (const auto& e : fs::directory_iterator(tree + "lib/orvane"))
        if (e.path().extension() == ".so") elves.push_back(e.path().string());
    EXPECT_TRUE(fs::is_regular_file(tree + "lib/orvane/DHQB01S.conditions"));
    for (const char* library : {"DHQB01S.so", "libcounters.so", "Vuzezavedu.so", "RoZuzE5.so", "liborv_core.so"})
        EXPECT_THAT(elves, Contains(tree + "lib/orvane/" + library));
    for (const std::string& elf : elves) {
        const Result r = Sh(root.Path(), "readelf -d " + Quote(elf));
        std::smatch m;
        const std::string dynamic = r.out;
        ASSERT_TRUE(std::regex_search(dynamic, m, std::regex(R"(R(UN)?PATH\)\s+Library r(un)?path: \[([^\]]*)\])")))
            << elf << "\n" << dynamic;
        std::stringstream entries(m[3].str());
        for (std::string entry; std::getline(entries, entry, ':');)
            EXPECT_EQ(entry.rfind("$ORIGIN", 0), 0u) << elf << " searches " << entry;
    }

    const std::string demo = root.Path() + "demo/";
    const Result made = Demo(tree, demo);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_THAT(made.out, HasSubstr("batchsvr run ended with exit status 0"));
    ExpectOnlyTreeAndSystem(made.err, tree, "the demo");
    EXPECT_THAT(LoadedFiles(made.err), AllOf(Contains(tree + "lib/orvane/DHQB01S.so"),
                                             Contains(tree + "lib/orvane/libcounters.so")));
    EXPECT_THAT(ReadFile(demo + "registry.ini"), HasSubstr("InprocServer=" + tree + "lib/orvane/libcounters.so"));
    EXPECT_THAT(ReadFile(demo + "server/OrvaneS.ini"), HasSubstr("Path1=" + tree + "lib/orvane/"));

    // A run by hand with other conditions, and the profile it reads.
    const std::string store = "ORVANE_REGISTRY=" + Quote(demo + "registry.ini") + " ";
    const Result run = Sh(root.Path(), store + "LD_DEBUG=libs " + Quote(tree + "bin/batchsvr") + kHandRun);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("Result message: Commits: "));
    EXPECT_TRUE(fs::exists(demo + "log/DEMO02_DHQB01.htm"));
    ExpectOnlyTreeAndSystem(run.err, tree, "the run");
    const Result profile = Sh(root.Path(), store + Quote(tree + "bin/batchsvr") + " profile --check");
    EXPECT_EQ(profile.status, 0) << profile.out;
    EXPECT_THAT(profile.out, AllOf(HasSubstr("Work DLL folders:\n  " + tree + "lib/orvane/\n"), HasSubstr(": ok (SQLite)")));

    // The gallery's buttons and converter find the glyph and language libraries of the tree.
    const Result gallery = Sh(root.Path(), "QT_QPA_PLATFORM=offscreen LD_DEBUG=libs " + Quote(tree + "bin/controls-gallery") +
                                               " --screenshot " + Quote(root.Path() + "gallery.png"));
    EXPECT_EQ(gallery.status, 0) << gallery.err.substr(0, 2000);
    ExpectOnlyTreeAndSystem(gallery.err, tree, "the gallery");
    EXPECT_THAT(LoadedFiles(gallery.err), AllOf(Contains(tree + "lib/orvane/RoZuzE5.so"),
                                                Contains(tree + "lib/orvane/Vuzezavedu.so")));
}

// The Debian package: what it holds, that it depends on run-time packages only, and that
// its unpacked tree works on its own.
TEST_F(InstalledTree, ThePackageHoldsTheInstallationAndDependsOnRunTimePackagesOnly) {
    const std::string out = root.Path() + "package/";
    const Result made = Sh(root.Path(), std::string("'") + ORV_CPACK + "' -G DEB -B " + Quote(out) + " --config '" +
                                            ORV_BUILD_DIR + "/CPackConfig.cmake'");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string deb;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << made.out;
    EXPECT_THAT(deb, HasSubstr("orvane-batch_"));

    const Result fields = Sh(root.Path(), "dpkg-deb -f " + Quote(deb) + " Depends");
    ASSERT_EQ(fields.status, 0) << fields.err;
    std::vector<std::string> depends;
    std::stringstream list(fields.out);
    for (std::string d; std::getline(list, d, ',');) {
        d = std::regex_replace(d, std::regex(R"(^\s+|\s*(\(.*\))?\s*$)"), "");
        if (!d.empty()) depends.push_back(d);
    }
    for (const char* needed : {"libc6", "libstdc++6", "libqt6widgets6", "libsqlite3-0", "libodbc2", "libsimpleini1"})
        EXPECT_THAT(depends, Contains(needed)) << fields.out;
    static const std::regex buildOnly(R"(-dev$|^(cmake|ninja-build|g\+\+.*|gcc.*|clang.*|pkg-config|dpkg-dev|file|)"
                                      R"(systemd|logrotate|chromium.*|libgtest.*|libgmock.*|googletest)$)");
    for (const std::string& d : depends) EXPECT_FALSE(std::regex_search(d, buildOnly)) << d << " is needed to build only";

    const Result contents = Sh(root.Path(), "dpkg-deb -c " + Quote(deb));
    for (const char* file : {"./usr/bin/batchsvr", "./usr/bin/controls-gallery", "./usr/lib/orvane/DHQB01S.so",
                             "./usr/lib/orvane/libcounters.so", "./usr/share/orvane/examples/embedded/registry.ini",
                             "./usr/share/orvane/examples/systemd/orvane-dhqb01.service"})
        EXPECT_THAT(contents.out, HasSubstr(std::string(file) + "\n")) << file;
    for (const char* stranger : {"TSTB01S", "bench_", "test_", "fake_lang", "_CPack_Packages"})
        EXPECT_THAT(contents.out, Not(HasSubstr(stranger)));

    const std::string unpacked = root.Path() + "unpacked/";
    ASSERT_EQ(Sh(root.Path(), "dpkg-deb -x " + Quote(deb) + " " + Quote(unpacked)).status, 0);
    EXPECT_THAT(ReadFile(unpacked + "usr/share/orvane/examples/embedded/registry.ini"),
                HasSubstr("InprocServer=/usr/lib/orvane/libcounters.so"));
    const Result demo = Demo(unpacked + "usr/", root.Path() + "demo/");
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err.substr(0, 2000);
    ExpectOnlyTreeAndSystem(demo.err, unpacked + "usr/", "the unpacked package's demo");
}

// The installed examples name the installation's prefix; with their folders put into the
// test's own, they are a working installation, checked by "profile --check" and run as the
// systemd unit runs it, whose exit-status settings give each outcome its unit state.
class Examples : public InstalledTree {
protected:
    void SetUp() override {
        prefix = Install("prefix");
        examples = prefix + "share/orvane/examples/";
        srv = root.Path() + "srv/";
        logs = root.Path() + "runlogs/";
        store = root.Path() + "etc/registry.ini";
    }
    // An example with the system's folders replaced by the test's.
    std::string Localised(const std::string& example) const {
        return Replaced(Replaced(ReadFile(examples + example), "/var/lib/orvane/", srv), "/var/log/orvane/", logs);
    }
    // The value of a "Name=" line of a unit.
    static std::string UnitValue(const std::string& unit, const std::string& name) {
        std::smatch m;
        return std::regex_search(unit, m, std::regex("(^|\n)" + name + "=([^\n]*)")) ? m[2].str() : std::string();
    }
    std::string prefix, examples, srv, logs, store;
};

TEST_F(Examples, AreWrittenForTheirPrefix) {
    EXPECT_THAT(ReadFile(examples + "embedded/registry.ini"),
                AllOf(HasSubstr("InprocServer=" + prefix + "lib/orvane/libcounters.so"), Not(HasSubstr("@ORV_"))));
    EXPECT_THAT(ReadFile(examples + "postgresql/registry.ini"), HasSubstr("InprocServer=" + prefix + "lib/orvane/"));
    for (const char* profile : {"embedded/OrvaneS.ini", "postgresql/OrvaneS.ini"})
        EXPECT_THAT(ReadFile(examples + profile), HasSubstr("Path1=" + prefix + "lib/orvane/")) << profile;
    EXPECT_THAT(ReadFile(examples + "systemd/orvane-dhqb01.service"),
                AllOf(HasSubstr("exec " + prefix + "bin/batchsvr run DHQB01 "), Not(HasSubstr("@ORV_"))));
    // systemd reads both units without a complaint.
    const Result verify = Sh(root.Path(), "systemd-analyze verify --man=no " +
                                              Quote(examples + "systemd/orvane-dhqb01.service") + " " +
                                              Quote(examples + "systemd/orvane-dhqb01.timer"));
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out + verify.err, "");
}

TEST_F(Examples, TheEmbeddedExampleRunsAsTheSystemdUnitRunsIt) {
    // The demo's databases are what the example's alias names: ORVANE, company DEMO.
    ASSERT_EQ(Demo(prefix, root.Path() + "demo/").status, 0);
    fs::create_directories(srv + "data");
    for (const char* db : {"ORVANE.db", "DEMO.db"}) fs::copy_file(root.Path() + "demo/data/" + db, srv + "data/" + db);
    WriteFile(store, Localised("embedded/registry.ini"));
    WriteFile(srv + "OrvaneS.ini", Localised("embedded/OrvaneS.ini"));
    ::chmod((srv + "OrvaneS.ini").c_str(), 0600);
    const std::string batchsvr = Quote(prefix + "bin/batchsvr");
    const Result check = Sh(root.Path(), "ORVANE_REGISTRY=" + Quote(store) + " " + batchsvr + " profile --check");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_THAT(check.out, AllOf(HasSubstr("main       ORVANE as orvane, database ORVANE: ok (SQLite)"),
                                 HasSubstr("Problems:         none")));

    // The unit's command as systemd hands it to the shell ("$$" and "%%" unescaped), with
    // the unit's environment and the test's key store.
    const std::string unit = ReadFile(examples + "systemd/orvane-dhqb01.service");
    std::string exec = UnitValue(unit, "ExecStart");
    ASSERT_EQ(exec.rfind("/bin/sh -c '", 0), 0u) << exec;
    ASSERT_EQ(exec.back(), '\'');
    std::string script = Replaced(Replaced(exec.substr(12, exec.size() - 13), "$$", "$"), "%%", "%");
    // The report's form is the run command's own; the conditions and the exit status are the unit's.
    EXPECT_THAT(script, HasSubstr(" --json"));
    script = Replaced(script, " --json", "");
    std::string environment;
    const std::regex environmentLine("\nEnvironment=([^\n]*)");
    for (std::sregex_iterator it(unit.begin(), unit.end(), environmentLine), end; it != end; ++it)
        environment += (*it)[1].str() + " ";
    auto runUnit = [&](const std::string& registry) {
        return Sh(root.Path(), "env " + environment + "ORVANE_REGISTRY=" + Quote(registry) + " /bin/sh -c " + Quote(script));
    };
    // systemd's verdict on an exit status: success, or a failure it tries again or not.
    const std::string success = UnitValue(unit, "SuccessExitStatus");
    const std::string prevent = " " + UnitValue(unit, "RestartPreventExitStatus") + " ";
    ASSERT_EQ(UnitValue(unit, "Restart"), "on-failure");
    auto verdict = [&](int status) -> std::string {
        if (status == 0 || (" " + success + " ").find(" " + std::to_string(status) + " ") != std::string::npos)
            return "success";
        return prevent.find(" " + std::to_string(status) + " ") != std::string::npos ? "failed" : "failed, tried again";
    };

    const Result clean = runUnit(store);
    EXPECT_EQ(verdict(clean.status), "success") << clean.status << "\n" << clean.out << clean.err;
    // Today's run: base date today, sales of the 90 days up to today, goods needed in 16 days.
    const std::string log = ReadFile(logs + "NIGHTLY_DHQB01.htm");
    EXPECT_THAT(log, AllOf(HasSubstr("'" + Today() + "'"), HasSubstr("'" + Today(-90) + "'"), HasSubstr("'" + Today(16) + "'")));

    {   // An item whose row cannot be written is rolled back: a partial failure, not tried again.
        ScopedEnv env;
        env.Set("ORVANE_REGISTRY", store);
        TDatabase company;
        company.SetDatabaseName("dbnExamplesCompany");
        company.AliasName = "ORVANE";
        company.LoginPrompt = false;
        company.Params.Add("DATABASE NAME=DEMO");
        company.Open();
        TQuery q;
        q.DatabaseName = company.DatabaseName();
        q.SQL().SetText("create trigger REFUSE_ONE before insert on DHQTA when new.TA003 = "
                        "(select min(MB001) from INVMB where MB109 = 'Y') begin select raise(abort, 'refused'); end");
        q.ExecSQL();
    }
    const Result partial = runUnit(store);
    EXPECT_NE(partial.status, 0);
    EXPECT_EQ(verdict(partial.status), "failed") << partial.status << "\n" << partial.out;
    EXPECT_THAT(partial.out, HasSubstr("RollBacks: 1 Records"));

    // A main database that is gone makes the batch raise: tried again later.
    fs::rename(srv + "data/ORVANE.db", srv + "data/ORVANE.away");
    const Result raised = runUnit(store);
    EXPECT_EQ(raised.status, 2) << raised.out << raised.err;
    EXPECT_EQ(verdict(raised.status), "failed, tried again");
    fs::rename(srv + "data/ORVANE.away", srv + "data/ORVANE.db");

    // An installation that cannot be found: a run that cannot start, not tried again.
    const Result notStarted = runUnit(root.Path() + "etc/missing.ini");
    EXPECT_EQ(notStarted.status, 3) << notStarted.err;
    EXPECT_EQ(verdict(notStarted.status), "failed");
}

TEST_F(Examples, ThePostgreSQLExampleNamesItsDataSourceAndItsSettings) {
    WriteFile(store, Localised("postgresql/registry.ini"));
    WriteFile(srv + "OrvaneS.ini", Localised("postgresql/OrvaneS.ini"));
    ::chmod((srv + "OrvaneS.ini").c_str(), 0600);
    const std::string env = "ORVANE_REGISTRY=" + Quote(store) + " ODBCINI=" + Quote(examples + "postgresql/odbc.ini") +
                            " ODBCSYSINI=" + Quote(root.Path()) + " ";
    const Result report = Sh(root.Path(), env + Quote(prefix + "bin/batchsvr") + " profile");
    EXPECT_THAT(report.out, AllOf(HasSubstr("main       ORVPG: driver odbc, data source orvane, database ORVANE"),
                                  HasSubstr("Servername=dbhost"), HasSubstr("Protocol=7.4-2"),
                                  HasSubstr("UseDeclareFetch=0"), HasSubstr("CommLog=0")))
        << report.out;
    EXPECT_THAT(report.out, Not(HasSubstr("is defined in no odbc.ini")));
}

TEST_F(Examples, TheLogrotateExampleKeepsEachNightsRunLog) {
    std::string config = Localised("logrotate/orvane");
    // The rotation runs as the test's user here; as root it switches to that user as well.
    const std::string user = getpwuid(geteuid())->pw_name;
    const std::string group = getgrgid(getegid())->gr_name;
    ASSERT_THAT(config, HasSubstr("su orvane orvane"));
    config = Replaced(config, "su orvane orvane", geteuid() == 0 ? "su " + user + " " + group : "");
    WriteFile(root.Path() + "logrotate.conf", config);
    WriteFile(logs + "NIGHTLY_DHQB01.htm", "<html>last night</html>\n");
    const Result r = Sh(root.Path(), "logrotate -s " + Quote(root.Path() + "logrotate.state") + " -f " +
                                         Quote(root.Path() + "logrotate.conf"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(logs + "NIGHTLY_DHQB01.htm"));
    EXPECT_EQ(ReadFile(logs + "NIGHTLY_DHQB01-" + Today() + ".htm"), "<html>last night</html>\n");
}

}  // namespace
