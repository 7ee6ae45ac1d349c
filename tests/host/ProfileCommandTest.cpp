// batchsvr profile: the report of a profile, its problems, and the stored-password form.
#include "host/ProfileCommand.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <sstream>

#include "platform/text/CodePage.h"
#include "profile/ProfileFixture.h"
#include "profile/SQLSa.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the report inside the test process on the key store and profile files that each test writes
// below root. The paths are built as root + "srv", so root has to end in a slash.
class ProfileCommand : public ProfileFixture {
protected:
    // Returns 0 for a report without problems and 1 when it lists some. The text of the previous
    // call is replaced, so in a loop the checks see the current case alone.
    int Run(bool client) {
        std::ostringstream out;
        int rc = RunProfileReport(client, out);
        output = out.str();
        return rc;
    }
    std::string output;
};

TEST_F(ProfileCommand, ShowsTheServerProfileWithoutAnyPassword) {
    // The first argument holds the values of the Orvane key itself, the second holds further
    // sections of the key store, here the alias that MainAlias names.
    Registry("ServerPath=" + root + "srv\n",
             "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\DEMO]\nDRIVER=sqlite\nPATH=" + root +
                 "data\nSERVER NAME=dbhost\n");
    // Two passwords are stored encoded and EctPassword as written, so hiding has to work for both
    // kinds. P1 starts with a backslash but is taken below ServerPath: \S_PKG becomes srv/S_PKG/
    // in the expected text.
    Write("srv/OrvaneS.ini", "[DBE Setting]\nMainAlias=DEMO\nMainDBName=DEMO\nXXXXXX=" + EncodeSQLSa("MainSecret1") +
                                 "\nTempPassword=" + EncodeSQLSa("TempSecret2") +
                                 "\nEctPassword=EdiSecret3\n[WorkDLLPath]\nP1=\\S_PKG\n[BATCH Setting]\nBATCHPath=" +
                                 root + "logs\n");
    // An empty file is enough: the report looks for the database file and does not open it.
    Write("data/DEMO.db", "");
    ::chmod((root + "srv/OrvaneS.ini").c_str(), 0600);
    std::filesystem::create_directories(root + "srv/S_PKG");
    EXPECT_EQ(Run(false), 0) << output;
    EXPECT_THAT(output, AllOf(HasSubstr(root + "registry.ini"), HasSubstr(root + "srv/OrvaneS.ini"),
                              HasSubstr("\"DEMO\""), HasSubstr("\"dbhost\""), HasSubstr(root + "srv/S_PKG/"),
                              HasSubstr("MainDBKind"), HasSubstr("ErrorCode:        (none)"),
                              HasSubstr("Problems:         none")));
    for (const char* secret : {"MainSecret1", "TempSecret2", "EdiSecret3"}) EXPECT_THAT(output, Not(HasSubstr(secret)));
    // The encoded form can be decoded again, so printing it would give the password away just as
    // well.
    EXPECT_THAT(output, Not(HasSubstr(EncodeSQLSa("MainSecret1"))));
}

TEST_F(ProfileCommand, NamesTheProblemsAndStillPrints) {
    // store says whether a key store is written at all, which differs from one whose values are
    // empty. The code E;000015 is expected for a server and for a client without a key store,
    // E;000016 for a client whose profile lists no server.
    struct Case { const char* name; bool store; std::string values; bool client; std::vector<std::string> shown; } cases[] = {
        {"no key store", false, "", false, {"(missing)", "E;000015", "does not exist"}},
        {"empty ServerPath", true, "ServerPath=\n", false, {"ServerPath:       (empty)", "no ServerPath value"}},
        {"missing file", true, "ServerPath=" + root + "srv\n", false,
         {"OrvaneS.ini (not found)", "every setting shows its default", "\"Pivora\""}},
        {"client without key", false, "", true, {"E;000015"}},
        {"client without servers", true, "ClientPath=" + root + "cli\n", true, {"E;000016", "names no server"}},
    };
    // A lone semicolon is a separator with nothing on either side, so the list is present but
    // yields no server. The file is written once, as the loop removes nothing but the key store.
    Write("cli/OrvaneC.ini", "[Server Information]\nComputerName=;\n");
    for (const Case& c : cases) {
        // Without this, a case with store false would find the key store of the case before it.
        std::filesystem::remove(root + "registry.ini");
        if (c.store) Registry(c.values);
        EXPECT_EQ(Run(c.client), 1) << c.name << "\n" << output;
        for (const std::string& s : c.shown) EXPECT_THAT(output, HasSubstr(s)) << c.name;
        // The line break right after the colon tells a list of problems from the clean report,
        // which has "none" on the same line.
        EXPECT_THAT(output, HasSubstr("Problems:\n")) << c.name;
    }
}

TEST_F(ProfileCommand, FilesWithAPasswordThatOthersCanReadAreProblems) {
    const std::string profile = root + "srv/OrvaneS.ini";
    const std::string store = root + "registry.ini";
    // No profile below names the alias SRV, yet its password still makes the key store a problem:
    // what counts is that the file holds one, not that a run uses it.
    const std::string aliasWithPassword =
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\SRV]\nDRIVER=odbc\nPASSWORD=odbc-secret\n";
    // The modes open the read bits separately: 0640 to the group, 0604 to others, 0644 to both.
    // Each is a problem when the file holds a password, while 0644 without one stays a clean
    // report.
    struct Case {
        const char* name;
        std::string profileText;
        mode_t profileMode;
        std::string storeMore;
        mode_t storeMode;
        std::vector<std::string> problems;  // what the report names; none: a clean report
    } cases[] = {
        {"stored password, owner only", "[DBE Setting]\nXXXXXX=" + EncodeSQLSa("pw") + "\n", 0600, "", 0644, {}},
        {"stored password, world-readable", "[DBE Setting]\nXXXXXX=" + EncodeSQLSa("pw") + "\n", 0644, "", 0644,
         {profile + " holds a database password ([DBE Setting] XXXXXX)", "mode 0644", "chmod 600 " + profile}},
        {"temporary password, group-readable", "[DBE Setting]\nTempPassword=" + EncodeSQLSa("pw") + "\n", 0640, "",
         0600, {"([DBE Setting] TempPassword)", "mode 0640"}},
        {"EDI password as written", "[DBE Setting]\nEctPassword=plain\n", 0604, "", 0600, {"EctPassword", "mode 0604"}},
        {"no password at all", "[DBE Setting]\nMainAlias=X\n", 0644, "", 0644, {}},
        {"key store with a password", "[DBE Setting]\nMainAlias=X\n", 0600, aliasWithPassword, 0644,
         {store + " holds a password", "Aliases\\SRV\\PASSWORD", "mode 0644"}},
        {"key store with a password, owner only", "[DBE Setting]\nMainAlias=X\n", 0600, aliasWithPassword, 0600, {}},
    };
    // Otherwise the profiles have all a run needs: the aliases they name, a log folder.
    std::string aliases;
    // A profile that sets no MainAlias falls back to Pivora, the others name X. Both aliases must
    // exist with a database file, or the cases that expect a clean report would fail for an
    // unrelated reason.
    for (const char* name : {"Pivora", "X"})
        aliases += std::string("[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\") + name + "]\nPATH=" + root +
                   "data\nDATABASE NAME=ORVANE\n";
    Write("data/ORVANE.db", "");
    for (const Case& c : cases) {
        Registry("ServerPath=" + root + "srv\n", aliases + c.storeMore);
        // The modes are set after both files are written, so a case does not depend on the mode
        // the previous one left behind.
        Write("srv/OrvaneS.ini", c.profileText + "[BATCH Setting]\nBATCHPath=" + root + "logs\n");
        ::chmod(profile.c_str(), c.profileMode);
        ::chmod(store.c_str(), c.storeMode);
        const int rc = Run(false);
        // A case without expected problems demands status 0, which also shows that no unrelated
        // problem crept in.
        if (c.problems.empty()) {
            EXPECT_EQ(rc, 0) << c.name << "\n" << output;
            continue;
        }
        EXPECT_EQ(rc, 1) << c.name << "\n" << output;
        for (const std::string& p : c.problems) EXPECT_THAT(output, HasSubstr(p)) << c.name << "\n" << output;
        EXPECT_THAT(output, Not(HasSubstr("odbc-secret"))) << c.name;
    }
}

// A value that is not in the stored form may be a password typed in as it is, so the report names
// the key and keeps back both the text and the marker that stands for a failed decoding.
TEST_F(ProfileCommand, UndecodablePasswordIsNamedNotShown) {
    Registry("ServerPath=" + root + "srv\n");
    Write("srv/OrvaneS.ini", "[DBE Setting]\nXXXXXX=plainpw\n");
    // This bare profile has other problems too, such as no BATCHPath, so the status alone does not
    // show that the password was noticed; the texts below do.
    EXPECT_EQ(Run(false), 1);
    EXPECT_THAT(output, AllOf(HasSubstr("could not be decoded"), HasSubstr("XXXXXX is not in the stored form"),
                              Not(HasSubstr("plainpw")), Not(HasSubstr(kBadPasswordMarker))));
}

// What a run depends on besides the profile's own keys: the alias it connects through (its
// driver, its folder or data source, every entry with passwords hidden) and the run log
// settings the framework reads from the file.
TEST_F(ProfileCommand, ShowsTheAliasesAndTheRunLogSettings) {
    // EDI1 points to a data source that is not defined, and PivoraTemp has no alias at all. Both
    // are shown, yet the expected status stays 0; the same fault in the main alias is a problem,
    // as the next test shows. The key store is set to 0600 because EDI1 carries a password.
    Registry("ServerPath=" + root + "srv\n",
             "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\MAIN]\nDRIVER=sqlite\nPATH=" + root +
                 "data\nSYNCHRONOUS=FULL\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\EDI1]\nDRIVER=odbc\nODBC DSN=nosuchdsn\n"
                 "PASSWORD=alias-secret\n");
    ::chmod((root + "registry.ini").c_str(), 0600);
    Write("data/ORVANE.db", "");
    // BATCHPath is taken below ServerPath with its backslashes turned: \logs\run becomes
    // srv/logs/run/. That the folder is missing is no problem, since the first run makes it.
    // LogLogoText is left out to show its default.
    Write("srv/OrvaneS.ini", "[DBE Setting]\nMainAlias=MAIN\nMainDBName=ORVANE\nEctAlias=EDI1\n"
                             "[BATCH Setting]\nBATCHPath=\\logs\\run\nLogLinkURL=http://intra/\n");
    EXPECT_EQ(Run(false), 0) << output;
    EXPECT_THAT(output, AllOf(HasSubstr("main       MAIN: driver sqlite, folder " + root + "data/, database ORVANE (" +
                                        root + "data/ORVANE.db)"),
                              HasSubstr("SYNCHRONOUS=FULL"),
                              HasSubstr("temporary  PivoraTemp: not in the key store (no batch run uses it)"),
                              HasSubstr("EDI        EDI1: driver odbc, data source nosuchdsn (not defined)"),
                              HasSubstr("PASSWORD=******"), Not(HasSubstr("alias-secret")),
                              HasSubstr("BATCHPath:        \\logs\\run = " + root + "srv/logs/run/ (missing; the first run makes it)"),
                              HasSubstr("LogLinkURL:       http://intra/"), HasSubstr("LogLogoText:      (default Orvane)")));
}

// Each thing that stops a run, or makes it fail at its end, is named, and the rest still
// prints.
TEST_F(ProfileCommand, NamesWhatARunCannotDoWithout) {
    // Just the section header: each case appends the entries it needs, so an alias can lack a PATH
    // or name another driver.
    const std::string alias = "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\MAIN]\n";
    // A profile with nothing wrong in it, so that in the cases using it the fault lies in the key
    // store or in what its alias points to.
    const std::string good = "[DBE Setting]\nMainAlias=MAIN\nMainDBName=ORVANE\n[BATCH Setting]\nBATCHPath=" + root + "logs\n";
    // The word "folder" in store or profile is a marker for the loop, not file text: a folder is
    // then made at the path where the file belongs.
    struct Case {
        const char* name;
        std::string store;    // key store beyond the Orvane key; "folder": the key store is a folder
        std::string profile;  // OrvaneS.ini; "folder": the profile path is a folder
        std::vector<std::string> shown;
    } cases[] = {
        {"key store is a folder", "folder", good, {"(cannot be read: it is a folder, not a file)", "a run finds no installation"}},
        {"profile is a folder", alias + "PATH=" + root + "data\n", "folder",
         {"OrvaneS.ini (cannot be read: it is a folder, not a file)", "is there but cannot be read",
          "look for its modules in the default work DLL folder"}},
        {"no BATCHPath", alias + "PATH=" + root + "data\n", "[DBE Setting]\nMainAlias=MAIN\nMainDBName=ORVANE\n",
         {"BATCHPath:        (not set)", "BATCHPath is not set", "\"Write To LogFile Error!!\""}},
        {"main alias missing", "", good, {"MAIN: not in the key store", "a run cannot connect"}},
        {"data folder missing", alias + "PATH=" + root + "nodata\n", good,
         {"folder " + root + "nodata/ (missing)", "the data folder " + root + "nodata/ of the alias MAIN does not exist"}},
        {"database file missing", alias + "PATH=" + root + "data\n",
         "[DBE Setting]\nMainAlias=MAIN\nMainDBName=NOSUCH\n[BATCH Setting]\nBATCHPath=" + root + "logs\n",
         {"NOSUCH.db, missing)", "the main database file " + root + "data/NOSUCH.db does not exist"}},
        {"no PATH", alias + "DRIVER=sqlite\n", good, {"folder (not set)", "names no PATH"}},
        {"unknown data source", alias + "DRIVER=odbc\nODBC DSN=nosuchdsn\n", good,
         {"data source nosuchdsn (not defined)", "is defined in no odbc.ini"}},
        {"unknown driver", alias + "DRIVER=oracle8\n", good, {"driver oracle8", "names the driver 'oracle8'"}},
        {"run log folder is a file", alias + "PATH=" + root + "data\n",
         "[DBE Setting]\nMainAlias=MAIN\nMainDBName=ORVANE\n[BATCH Setting]\nBATCHPath=" + root + "logfile\n",
         {"logfile/ (not a folder)", "is a file, not a folder"}},
    };
    Write("data/ORVANE.db", "");
    // A plain file at the path one case gives as BATCHPath. The report adds the slash of a folder
    // before it looks, hence logfile/ in the expected text.
    Write("logfile", "");
    for (const Case& c : cases) {
        // remove_all copes with whatever the last case left, a file or a folder with content. A
        // leftover folder at either path would keep the next case from writing its file there.
        std::filesystem::remove_all(root + "registry.ini");
        std::filesystem::remove_all(root + "srv");
        if (c.store == "folder") std::filesystem::create_directories(root + "registry.ini");
        else Registry("ServerPath=" + root + "srv\n", c.store);
        if (c.profile == "folder") std::filesystem::create_directories(root + "srv/OrvaneS.ini");
        else Write("srv/OrvaneS.ini", c.profile);
        EXPECT_EQ(Run(false), 1) << c.name << "\n" << output;
        for (const std::string& shown : c.shown) EXPECT_THAT(output, HasSubstr(shown)) << c.name << "\n" << output;
        EXPECT_THAT(output, HasSubstr("ErrorCode:")) << c.name << ": the report goes on after a problem";
    }
}

TEST_F(ProfileCommand, AClientProfileShowsEachServerWithItsPort) {
    Registry("ClientPath=" + root + "cli\n");
    // The names are split at the semicolon and the single ServerPort goes to both, giving a and b
    // port 3000 each.
    Write("cli/OrvaneC.ini", "[Server Information]\nComputerName=a;b\nServerPort=3000\n");
    EXPECT_EQ(Run(true), 0);  // a missing work DLL folder is shown, but is no problem of the profile
    EXPECT_THAT(output, AllOf(HasSubstr("\"a\" port 3000"), HasSubstr("\"b\" port 3000"),
                              HasSubstr(root + "cli/C_PKG/  (missing)")));
}

TEST_F(ProfileCommand, PrintsInTheTerminalsCodePage) {
    // The code page belongs to the whole process, so it is kept here and put back after the run;
    // otherwise later tests would work in GBK.
    const int old = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    // LC_ALL outranks LANG and the other LC_ variables, so the terminal counts as UTF-8 whatever
    // the machine's locale is.
    SetEnv("LC_ALL", "C.UTF-8");
    Registry("ServerPath=" + root + "srv\n");
    // The file holds the three characters as 6 bytes of GBK, and the report must print them as 9
    // bytes of UTF-8. Passing the bytes through unchanged would fail the comparison.
    Write("srv/OrvaneS.ini", "[ProductVersion]\nVersion=" + text::FromUtf8("版本九", text::CP_GBK) + "\n");
    Run(false);
    text::SetProcessCodePage(old);
    EXPECT_THAT(output, HasSubstr("Version:          版本九"));
}

// Input ends at the first line break, and the carriage return before it is dropped: "pa
// ss\r\nnext\n" gives the password "pa ss". The blank inside belongs to the password and stays.
TEST(EncodePassword, ReadsOneLineAndPrintsTheStoredForm) {
    std::istringstream in("pa ss\r\nnext\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunEncodePassword(in, out, err), 0);
    EXPECT_EQ(out.str(), EncodeSQLSa("pa ss") + "\n");

    // Input that ends before any text gives status 2 and a message on the error stream, instead of
    // the encoded form of an empty password.
    std::istringstream none("");
    EXPECT_EQ(RunEncodePassword(none, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("no password"));
}
