// An installation made with the install rules and moved elsewhere, the Debian package
// unpacked, and the installed examples made into a working installation: each runs the demo
// and DHQB01 runs with nothing of the build tree, which the loader's own report shows.
#include <gmock/gmock.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo/LocalPostgres.h"
#include "platform/db/DB.h"
#include "platform/text/CodePage.h"
#include "support/OdbcTestConfig.h"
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

// A field for a CSV file: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    return "\"" + Replaced(value, "\"", "\"\"") + "\"";
}

// The demo generator's company as CSV files, one per table that a company's data holds
// (not the run's own DHQTA, DHQLA and lock), with its texts in codePage and every number
// in the shortest form that reads back as the same value; the audit columns are left to
// their defaults. Read from the demo's databases in dataFolder, whose texts are UTF-8.
void WriteCompanyCsv(const std::string& dataFolder, const std::string& outFolder, int codePage) {
    TempFolder store("orv-install-csv");
    WriteFile(store.Path() + "registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\ORVCSV]\nDRIVER=sqlite\nPATH=" + dataFolder + "\n");
    ScopedEnv env;
    env.Set("ORVANE_REGISTRY", store.Path() + "registry.ini");
    static const std::vector<std::string> audit = {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER",
                                                   "MODI_DATE", "FLAG"};
    for (const char* database : {"DEMO", "ORVANE"}) {
        TDatabase db;
        db.SetDatabaseName(std::string("dbnCsv") + database);
        db.AliasName = "ORVCSV";
        db.LoginPrompt = false;
        db.Params.Add(std::string("DATABASE NAME=") + database);
        db.Open();
        std::vector<std::string> tables;
        TQuery list;
        list.DatabaseName = db.DatabaseName();
        list.SQL().SetText(std::string(database) == "ORVANE"
                               ? "select 'CNTSY'"
                               : "select name from sqlite_master where type='table' and name not in "
                                 "('DHQTA','DHQLA','BATCH_RUN_LOCK')");
        list.Open();
        for (list.First(); !list.Eof(); list.Next()) tables.push_back(list.Fields(0).AsString());
        for (const std::string& table : tables) {
            TQuery q;
            q.DatabaseName = db.DatabaseName();
            q.SQL().SetText("select * from " + table);
            q.Open();
            std::vector<int> kept;
            std::string csv;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const std::string name = q.Fields(i).FieldName();
                if (table != "CNTSY" && std::find(audit.begin(), audit.end(), name) != audit.end()) continue;
                csv += (kept.empty() ? "" : ",") + name;
                kept.push_back(i);
            }
            csv += "\r\n";
            for (q.First(); !q.Eof(); q.Next()) {
                for (size_t k = 0; k < kept.size(); ++k) {
                    const Variant v = q.Fields(kept[k]).AsVariant();
                    std::string field;
                    if (v.IsNull()) {
                        field.clear();
                    } else if (v.Type() == VarType::Double) {
                        char buf[32];
                        field.assign(buf, std::to_chars(buf, buf + sizeof buf, v.AsDouble()).ptr);
                    } else if (v.IsNumeric()) {
                        field = std::to_string(v.AsInt64());
                    } else {
                        field = text::FromUtf8(v.AsString(), codePage);
                    }
                    csv += (k ? "," : "") + CsvField(field);
                }
                csv += "\r\n";
            }
            WriteFile(outFolder + table + ".csv", csv);
        }
    }
}

// The rows of two suggestion reports in CSV agree line by line, to the digit: every engine
// keeps a number at its column's scale.
void ExpectSameSuggestions(const std::string& expected, const std::string& actual) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const std::vector<std::string> a = lines(expected), b = lines(actual);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 10u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

constexpr const char* kHandRun =
    " run DHQB01 -q DEMO02 -c DEMO -u DS -d DEMO -l _DHQB01 --condition-count 5 -k 1=20241130 -k 2=20240901..20241130"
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
    // The two Debian packages of this build, made with its CPack configuration.
    struct Packages {
        std::string server, windows;
    };
    Packages MakePackages() {
        const std::string out = root.Path() + "package/";
        const Result made = Sh(root.Path(), std::string("'") + ORV_CPACK + "' -G DEB -B " + Quote(out) + " --config '" +
                                                ORV_BUILD_DIR + "/CPackConfig.cmake'");
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        Packages p;
        for (const auto& e : fs::directory_iterator(out, std::filesystem::directory_options::skip_permission_denied)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("orvane-batch_", 0) == 0 && e.path().extension() == ".deb") p.server = e.path().string();
            if (name.rfind("orvane-batch-gui_", 0) == 0 && e.path().extension() == ".deb") p.windows = e.path().string();
        }
        return p;
    }
    // The names of the packages a package depends on.
    std::vector<std::string> Depends(const std::string& deb) {
        const Result fields = Sh(root.Path(), "dpkg-deb -f " + Quote(deb) + " Depends");
        EXPECT_EQ(fields.status, 0) << fields.err;
        std::vector<std::string> depends;
        std::stringstream list(fields.out);
        for (std::string d; std::getline(list, d, ',');) {
            d = std::regex_replace(d, std::regex(R"(^\s+|\s*(\(.*\))?\s*$)"), "");
            if (!d.empty()) depends.push_back(d);
        }
        return depends;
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

// The Debian packages: what each holds, that they depend on run-time packages only (the
// server's on no window library), and that the server's unpacked tree works on its own.
TEST_F(InstalledTree, ThePackagesHoldTheInstallationAndDependOnRunTimePackagesOnly) {
    const Packages debs = MakePackages();
    ASSERT_FALSE(debs.server.empty());
    ASSERT_FALSE(debs.windows.empty());
    static const std::regex buildOnly(R"(-dev$|^(cmake|ninja-build|g\+\+.*|gcc.*|clang.*|pkg-config|dpkg-dev|file|)"
                                      R"(systemd|logrotate|chromium.*|libgtest.*|libgmock.*|googletest)$)");
    static const std::regex windowSystem(R"(qt|^libx|^libgl|^libegl|wayland|fontconfig)", std::regex::icase);
    const std::vector<std::string> server = Depends(debs.server);
    for (const char* needed : {"libc6", "libstdc++6", "libsqlite3-0", "libodbc2", "libsimpleini1", "libopencc1.1"})
        EXPECT_THAT(server, Contains(needed));
    for (const std::string& d : server) {
        EXPECT_FALSE(std::regex_search(d, buildOnly)) << d << " is needed to build only";
        EXPECT_FALSE(std::regex_search(d, windowSystem)) << "the server's package depends on " << d;
    }
    const std::vector<std::string> windows = Depends(debs.windows);
    for (const char* needed : {"orvane-batch", "libqt6widgets6", "libqt6gui6"}) EXPECT_THAT(windows, Contains(needed));
    EXPECT_THAT(Sh(root.Path(), "dpkg-deb -f " + Quote(debs.windows) + " Depends").out, HasSubstr("orvane-batch (= 1.0.0-1)"));

    const Result contents = Sh(root.Path(), "dpkg-deb -c " + Quote(debs.server));
    for (const char* file : {"./usr/bin/batchsvr", "./usr/lib/orvane/DHQB01S.so", "./usr/lib/orvane/libcounters.so",
                             "./usr/share/orvane/examples/embedded/registry.ini",
                             "./usr/share/orvane/examples/systemd/orvane-dhqb01.service",
                             "./usr/share/orvane/examples/systemd/orvane-batch.service",
                             "./usr/share/orvane/examples/company/INVMB.csv", "./usr/share/orvane/schema/company.sqlite.sql",
                             "./usr/share/orvane/schema/main.postgresql.sql", "./usr/share/doc/orvane-batch/README.md",
                             "./usr/share/doc/orvane-batch/docs/database-engine.md",
                             "./usr/share/man/man1/batchsvr.1"})
        EXPECT_THAT(contents.out, HasSubstr(std::string(file) + "\n")) << file;
    for (const char* stranger : {"TSTB01S", "bench_", "test_", "fake_lang", "_CPack_Packages", "controls-gallery",
                                 "liborv_ui_qt"})
        EXPECT_THAT(contents.out, Not(HasSubstr(stranger)));
    // The window package holds the windows and nothing else (folders aside).
    std::vector<std::string> guiFiles;
    std::stringstream listing(Sh(root.Path(), "dpkg-deb -c " + Quote(debs.windows)).out);
    for (std::string line; std::getline(listing, line);)
        if (!line.empty() && line.back() != '/') guiFiles.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(guiFiles, (std::vector<std::string>{"./usr/bin/controls-gallery", "./usr/lib/orvane/liborv_ui_qt.so"}));

    const std::string unpacked = root.Path() + "unpacked/";
    ASSERT_EQ(Sh(root.Path(), "dpkg-deb -x " + Quote(debs.server) + " " + Quote(unpacked)).status, 0);
    EXPECT_THAT(ReadFile(unpacked + "usr/share/orvane/examples/embedded/registry.ini"),
                HasSubstr("InprocServer=/usr/lib/orvane/libcounters.so"));
    // The schema files it ships are the tree's, one per database and engine, each with the
    // head of its engine.
    const char* source = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(source && *source);
    for (const char* database : {"main", "company"})
        for (const char* engine : {"sqlite", "postgresql"}) {
            const std::string file = std::string(database) + "." + engine + ".sql";
            const std::string shipped = ReadFile(unpacked + "usr/share/orvane/schema/" + file);
            const std::string body = ReadFile(std::string(source) + "/schema/" + database + ".sql");
            EXPECT_EQ(shipped.rfind("-- " + file + ": the " + database + " database of an Orvane installation on ", 0), 0u)
                << shipped.substr(0, 200);
            ASSERT_GE(shipped.size(), body.size()) << file;
            EXPECT_EQ(shipped.substr(shipped.size() - body.size()), body) << file;
        }
    // A display is set (the tests' offscreen one), but without the window package no Qt is loaded.
    const Result demo = Demo(unpacked + "usr/", root.Path() + "demo/");
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err.substr(0, 2000);
    ExpectOnlyTreeAndSystem(demo.err, unpacked + "usr/", "the unpacked package's demo");
    for (const std::string& f : LoadedFiles(demo.err)) EXPECT_EQ(f.find("Qt6"), std::string::npos) << f;
}

// A machine of its own for the packages: this one, seen through an overlay in a mount
// namespace, so that what dpkg, useradd and the runs change there goes into a folder of the
// test and never reaches the real machine. The script runs in it as root, with the files of
// files in /opt/orvane-test/ (readable by every user of it).
Result RunInMachine(const std::string& folder, const std::string& script, const std::vector<std::string>& files) {
    const std::string upper = folder + "upper/", work = folder + "work/", merged = folder + "merged/";
    const std::string inside = upper + "opt/orvane-test/";
    fs::create_directories(inside);
    fs::create_directories(work);
    fs::create_directories(merged);
    for (const std::string& f : files) fs::copy_file(f, inside + fs::path(f).filename().string());
    WriteFile(inside + "lsan.supp", ReadFile(ORV_LSAN_SUPPRESSIONS));
    WriteFile(inside + "script.sh", script);
    for (const std::string& d : {upper + "opt", inside}) ::chmod(d.c_str(), 0755);
    for (const auto& e : fs::directory_iterator(inside)) ::chmod(e.path().c_str(), 0644);
    const std::string mounts = "mount -t overlay overlay -o lowerdir=/,upperdir=" + upper + ",workdir=" + work + " " +
                               merged + " && mount -t proc proc " + merged + "proc && mount --rbind /dev " + merged +
                               "dev && exec chroot " + merged + " /bin/sh -e /opt/orvane-test/script.sh";
    return Sh(folder, "unshare --mount --propagation private /bin/sh -c " + Quote(mounts));
}

// The commands of a README section's first sh block, as written.
std::string ReadmeBlock(const std::string& readme, const std::string& heading) {
    const size_t section = readme.find("\n" + heading + "\n");
    if (section == std::string::npos) return {};
    const size_t begin = readme.find("```sh\n", section);
    const size_t end = readme.find("\n```\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    return readme.substr(begin + 6, end + 1 - (begin + 6));
}

// orvane-batch alone on a machine without Qt: it installs (it names no window library), and
// the README's commands of Setting up a company, read from the README it installs, set up
// the example company, find it ready, run DHQB01 and write the report, loading no Qt. With
// Qt, the window package adds the windows: batchsvr loads the Qt backend and the gallery runs.
TEST_F(InstalledTree, OnAMachineWithoutQtTheServersPackageInstallsAndRunsTheReadme) {
    const Packages debs = MakePackages();
    ASSERT_FALSE(debs.server.empty());
    ASSERT_FALSE(debs.windows.empty());
    const std::string unpacked = root.Path() + "readme/";
    ASSERT_EQ(Sh(root.Path(), "dpkg-deb -x " + Quote(debs.server) + " " + Quote(unpacked)).status, 0);
    const std::string block = ReadmeBlock(ReadFile(unpacked + "usr/share/doc/orvane-batch/README.md"),
                                          "### On the embedded database");
    ASSERT_THAT(block, AllOf(HasSubstr("batchsvr init -d DEMO"), HasSubstr("batchsvr load -d DEMO"),
                             HasSubstr("batchsvr check DEMO"), HasSubstr("batchsvr run DHQB01"),
                             HasSubstr("batchsvr report DHQB01")));
    const std::string environment =
        "export PATH=/usr/sbin:/usr/bin:/sbin:/bin LSAN_OPTIONS=suppressions=/opt/orvane-test/lsan.supp:print_suppressions=0\n"
        "cd /\n";
    const std::string withoutQt =
        environment +
        "qt=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\\n' | awk '$1 == \"ii\" && $2 ~ /^(libqt6|qt6-)/ {print $2}')\n"
        "[ -z \"$qt\" ] || dpkg --purge --force-depends $qt >/opt/orvane-test/purge.log 2>&1\n"
        "if ls /usr/lib/x86_64-linux-gnu | grep -q '^libQt6'; then echo 'Qt is still here'; exit 9; fi\n"
        "dpkg -i /opt/orvane-test/" + fs::path(debs.server).filename().string() + " >/opt/orvane-test/dpkg.log\n"
        "echo '--- the README'\n" + block +
        "echo '--- the report'\n"
        "test -s /var/log/orvane/FIRST_DHQB01-report.html && echo 'report written'\n"
        "echo '--- the libraries'\n"
        "LD_DEBUG=libs runuser -u orvane -- batchsvr check DEMO --need-date 20241216 >/dev/null 2>/opt/orvane-test/loaded\n"
        "grep -o 'calling init: .*' /opt/orvane-test/loaded\n";
    const Result bare = RunInMachine(root.Path() + "bare/", withoutQt, {debs.server});
    ASSERT_EQ(bare.status, 0) << bare.out << bare.err;
    const std::string readme = bare.out.substr(bare.out.find("--- the README"));
    EXPECT_THAT(readme, AllOf(HasSubstr("22 tables, 7 indexes and the run lock's table BATCH_RUN_LOCK made"),
                              HasSubstr("INVMB: 12 rows read from INVMB.csv, 12 written"),
                              HasSubstr("Ready for DHQB01 (0 missing"),
                              HasSubstr("DHQB01 ended with exit status 0 (the run ended cleanly)"), HasSubstr("report written")))
        << bare.out << bare.err;
    const std::string libraries = bare.out.substr(bare.out.find("--- the libraries"));
    EXPECT_THAT(libraries, HasSubstr("/lib/orvane/liborv_core.so"));
    EXPECT_THAT(libraries, AllOf(Not(HasSubstr("Qt6")), Not(HasSubstr("liborv_ui_qt")))) << libraries;

    const std::string withQt =
        environment + "dpkg -i /opt/orvane-test/" + fs::path(debs.server).filename().string() + " /opt/orvane-test/" +
        fs::path(debs.windows).filename().string() + " >/opt/orvane-test/dpkg.log\n"
        "QT_QPA_PLATFORM=offscreen LD_DEBUG=libs batchsvr --version 2>/opt/orvane-test/loaded\n"
        "grep -o 'calling init: .*' /opt/orvane-test/loaded\n"
        "QT_QPA_PLATFORM=offscreen controls-gallery --screenshot /opt/orvane-test/gallery.png 2>/dev/null\n"
        "test -s /opt/orvane-test/gallery.png && echo 'gallery drawn'\n";
    const Result windows = RunInMachine(root.Path() + "windows/", withQt, {debs.server, debs.windows});
    ASSERT_EQ(windows.status, 0) << windows.out << windows.err;
    EXPECT_THAT(windows.out, AllOf(HasSubstr("calling init: /usr/lib/orvane/liborv_ui_qt.so"), HasSubstr("libQt6Widgets"),
                                   HasSubstr("gallery drawn")));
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
    // The company database DEMO of the installation made from the embedded examples.
    std::unique_ptr<TDatabase> Company(const char* connectionName) const {
        ScopedEnv env;
        env.Set("ORVANE_REGISTRY", store);
        auto company = std::make_unique<TDatabase>();
        company->SetDatabaseName(connectionName);
        company->AliasName = "ORVANE";
        company->LoginPrompt = false;
        company->Params.Add("DATABASE NAME=DEMO");
        company->Open();
        return company;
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
                AllOf(HasSubstr("exec " + prefix + "bin/batchsvr submit DHQB01 "), Not(HasSubstr("@ORV_"))));
    EXPECT_THAT(ReadFile(examples + "systemd/orvane-batch.service"),
                AllOf(HasSubstr("ExecStart=" + prefix + "bin/batchsvr serve "), Not(HasSubstr("@ORV_"))));
    // systemd reads the units without a complaint.
    const Result verify = Sh(root.Path(), "systemd-analyze verify --man=no " +
                                              Quote(examples + "systemd/orvane-dhqb01.service") + " " +
                                              Quote(examples + "systemd/orvane-dhqb01.timer") + " " +
                                              Quote(examples + "systemd/orvane-batch.service"));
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
    // The unit queues the run and waits for it: the server's unit runs it, as its command
    // starts it (on a free port of this host's loopback address instead of 8080).
    const std::string serveUnit = ReadFile(examples + "systemd/orvane-batch.service");
    std::string serve = UnitValue(serveUnit, "ExecStart");
    ASSERT_THAT(serve, HasSubstr(" --http 127.0.0.1:8080"));
    ASSERT_EQ(UnitValue(serveUnit, "KillMode"), "mixed");
    serve = Replaced(serve, " --http 127.0.0.1:8080", " --http 127.0.0.1:0 --poll 0.2");
    std::string serveEnvironment;
    for (std::sregex_iterator it(serveUnit.begin(), serveUnit.end(), environmentLine), end; it != end; ++it)
        serveEnvironment += (*it)[1].str() + " ";
    const Result served = Sh(root.Path(), "env " + serveEnvironment + "ORVANE_REGISTRY=" + Quote(store) + " /bin/sh -c " +
                                              Quote(serve + " >" + Quote(root.Path() + "serve.log") + " 2>&1 & echo $!"));
    ASSERT_EQ(served.status, 0) << served.err;
    const pid_t server = static_cast<pid_t>(std::stol(served.out));
    struct StopServer {
        pid_t pid;
        ~StopServer() {
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) ::usleep(20000);
        }
    } stopServer{server};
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
        const std::unique_ptr<TDatabase> company = Company("dbnExamplesCompany");
        TQuery q;
        q.DatabaseName = company->DatabaseName();
        q.SQL().SetText("create trigger REFUSE_ONE before insert on DHQTA when new.TA003 = "
                        "(select min(MB001) from INVMB where MB109 = 'Y') begin select raise(abort, 'refused'); end");
        q.ExecSQL();
    }
    const Result partial = runUnit(store);
    EXPECT_NE(partial.status, 0);
    EXPECT_EQ(verdict(partial.status), "failed") << partial.status << "\n" << partial.out;
    EXPECT_THAT(partial.out, HasSubstr("RollBacks: 1 Records"));

    // A main database that is gone keeps the run from being queued: tried again later.
    fs::rename(srv + "data/ORVANE.db", srv + "data/ORVANE.away");
    const Result raised = runUnit(store);
    EXPECT_EQ(raised.status, 2) << raised.out << raised.err;
    EXPECT_EQ(verdict(raised.status), "failed, tried again");
    fs::rename(srv + "data/ORVANE.away", srv + "data/ORVANE.db");
    // The server ran what was queued, and still runs.
    EXPECT_EQ(::kill(server, 0), 0) << ReadFile(root.Path() + "serve.log");
    EXPECT_THAT(ReadFile(root.Path() + "serve.log"), HasSubstr("run 2 ended: done, exit status 4"));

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

// From the installed tree, a company set up as the README sets one up: the databases made
// by init from the schema files, the demo generator's data loaded from CSV files with GB
// texts into a code page 936 installation, check finding it ready; DHQB01 on it gives the
// suggestions of the demo's own run on the same data, and the report shows them.
class CompanySetUp : public Examples {
protected:
    // The demo's run and its report, and its data as CSV files in csv/.
    std::string DemoSuggestions() {
        const std::string demo = root.Path() + "demo/";
        const Result made = Demo(prefix, demo);
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        WriteCompanyCsv(demo + "data/", root.Path() + "csv/", 936);
        const Result report = Sh(root.Path(), "ORVANE_REGISTRY=" + Quote(demo + "registry.ini") + " " +
                                                  Quote(prefix + "bin/batchsvr") + " report DHQB01 -d DEMO --format csv");
        EXPECT_EQ(report.status, 0) << report.err;
        return report.out;
    }
    // init, load, check, the run and its report through the installation env names.
    std::string SetUpAndRun(const std::string& env) {
        const std::string batchsvr = env + Quote(prefix + "bin/batchsvr");
        const Result init = Sh(root.Path(), batchsvr + " init -d DEMO --code-page 936");
        EXPECT_EQ(init.status, 0) << init.out << init.err;
        EXPECT_THAT(init.out, AllOf(HasSubstr("The main database ORVANE"), HasSubstr("22 tables, 7 indexes and the run "
                                                                                    "lock's table BATCH_RUN_LOCK made")));
        const Result load = Sh(root.Path(), batchsvr + " load -d DEMO --encoding 936 " + Quote(root.Path() + "csv/"));
        EXPECT_EQ(load.status, 0) << load.out << load.err;
        EXPECT_THAT(load.out, AllOf(HasSubstr("INVMB: 60 rows read from INVMB.csv, 60 written"),
                                    HasSubstr("CNTSY: 3 rows read from CNTSY.csv, 3 written")));
        const Result check = Sh(root.Path(), batchsvr + " check DEMO --need-date 20241216");
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_THAT(check.out, AllOf(HasSubstr("Ready for DHQB01 (0 missing"), Not(HasSubstr("MISSING"))));
        // The profile's check says the same of the company, for the same need date.
        const Result profile = Sh(root.Path(), batchsvr + " profile --check --company DEMO --need-date 20241216");
        EXPECT_EQ(profile.status, 0) << profile.out << profile.err;
        EXPECT_THAT(profile.out, HasSubstr("Ready for DHQB01 (0 missing"));
        const Result run = Sh(root.Path(), batchsvr + " run DHQB01 -q FIRST -c DEMO -u DS -d DEMO -l _DHQB01"
                                                      " -k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const Result page = Sh(root.Path(), batchsvr + " report DHQB01 -d DEMO -q FIRST -l _DHQB01 -o " +
                                                Quote(logs + "FIRST_DHQB01-report.html"));
        EXPECT_EQ(page.status, 0) << page.err;
        EXPECT_THAT(ReadFile(logs + "FIRST_DHQB01-report.html"), HasSubstr("华润"));  // of the names, from GB to UTF-8
        const Result report = Sh(root.Path(), batchsvr + " report DHQB01 -d DEMO --format csv");
        EXPECT_EQ(report.status, 0) << report.err;
        return report.out;
    }
};

TEST_F(CompanySetUp, OnTheEmbeddedDatabase) {
    const std::string expected = DemoSuggestions();
    fs::create_directories(srv + "data");
    WriteFile(store, Localised("embedded/registry.ini"));
    WriteFile(srv + "OrvaneS.ini", Localised("embedded/OrvaneS.ini"));
    ::chmod((srv + "OrvaneS.ini").c_str(), 0600);
    const std::string actual = SetUpAndRun("ORVANE_REGISTRY=" + Quote(store) + " ");
    ExpectSameSuggestions(expected, actual);
    // The texts are GB in the database, as the profile says.
    const std::unique_ptr<TDatabase> company = Company("dbnSetUpCompany");
    TQuery q;
    q.DatabaseName = company->DatabaseName();
    q.SQL().SetText("select MC002 from CMSMC where MC001='W01'");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), text::FromUtf8("总仓", 936));
}

TEST_F(CompanySetUp, OnPostgreSQL) {
    const std::string expected = DemoSuggestions();
    const testodbc::PostgresForTests& pg = testodbc::Postgres();
    const std::string database = testodbc::PostgresDatabase();
    const std::string odbc = root.Path() + "odbc/";
    WriteFile(odbc + "odbcinst.ini", demo::LocalPostgres::OdbcDriverSection());
    WriteFile(odbc + "odbc.ini", pg.server.OdbcDataSource("orvane", database));
    WriteFile(store, Localised("postgresql/registry.ini"));
    WriteFile(srv + "OrvaneS.ini", Localised("postgresql/OrvaneS.ini"));
    ::chmod((srv + "OrvaneS.ini").c_str(), 0600);
    const std::string env = "ORVANE_REGISTRY=" + Quote(store) + " ODBCSYSINI=" + Quote(odbc) + " ODBCINI=" +
                            Quote(odbc + "odbc.ini") + " ";
    const std::string actual = SetUpAndRun(env);
    ExpectSameSuggestions(expected, actual);
    EXPECT_EQ(pg.server.Psql(database, "select count(*) from pg_namespace where nspname in ('orvane', 'demo')"), "2\n");
}

// Both files of the nightly run, the run log and the JSON rows of the README's cron line,
// dated with the night they were written: the rotation comes the day after.
TEST_F(Examples, TheLogrotateExampleKeepsEachNightsRunLog) {
    const char* source = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(source && *source);
    EXPECT_THAT(ReadFile(std::string(source) + "/README.md"), HasSubstr("--json >>/var/log/orvane/nightly.json 2>&1"));
    EXPECT_THAT(ReadFile(examples + "logrotate/orvane"), HasSubstr("\n/var/log/orvane/nightly.json {\n"));
    std::string config = Localised("logrotate/orvane");
    // The rotation runs as the test's user here; as root it switches to that user as well.
    const std::string user = getpwuid(geteuid())->pw_name;
    const std::string group = getgrgid(getegid())->gr_name;
    ASSERT_THAT(config, HasSubstr("su orvane orvane"));
    config = Replaced(config, "su orvane orvane", geteuid() == 0 ? "su " + user + " " + group : "");
    WriteFile(root.Path() + "logrotate.conf", config);
    WriteFile(logs + "NIGHTLY_DHQB01.htm", "<html>last night</html>\n");
    WriteFile(logs + "nightly.json", "{\"batch\":\"DHQB01\",\"exit_status\":0}\n");
    const Result r = Sh(root.Path(), "logrotate -s " + Quote(root.Path() + "logrotate.state") + " -f " +
                                         Quote(root.Path() + "logrotate.conf"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(logs + "NIGHTLY_DHQB01.htm"));
    EXPECT_EQ(ReadFile(logs + "NIGHTLY_DHQB01-" + Today(-1) + ".htm"), "<html>last night</html>\n");
    EXPECT_FALSE(fs::exists(logs + "nightly.json"));
    EXPECT_EQ(ReadFile(logs + "nightly-" + Today(-1) + ".json"), "{\"batch\":\"DHQB01\",\"exit_status\":0}\n");
}

}  // namespace
