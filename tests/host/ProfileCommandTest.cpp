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

class ProfileCommand : public ProfileFixture {
protected:
    int Run(bool client) {
        std::ostringstream out;
        int rc = RunProfileReport(client, out);
        output = out.str();
        return rc;
    }
    std::string output;
};

TEST_F(ProfileCommand, ShowsTheServerProfileWithoutAnyPassword) {
    Registry("ServerPath=" + root + "srv\n",
             "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\DEMO]\nDRIVER=sqlite\nPATH=" + root +
                 "data\nSERVER NAME=dbhost\n");
    Write("srv/OrvaneS.ini", "[DBE Setting]\nMainAlias=DEMO\nMainDBName=DEMO\nXXXXXX=" + EncodeSQLSa("MainSecret1") +
                                 "\nTempPassword=" + EncodeSQLSa("TempSecret2") +
                                 "\nEctPassword=EdiSecret3\n[WorkDLLPath]\nP1=\\S_PKG\n");
    ::chmod((root + "srv/OrvaneS.ini").c_str(), 0600);
    std::filesystem::create_directories(root + "srv/S_PKG");
    EXPECT_EQ(Run(false), 0) << output;
    EXPECT_THAT(output, AllOf(HasSubstr(root + "registry.ini"), HasSubstr(root + "srv/OrvaneS.ini"),
                              HasSubstr("\"DEMO\""), HasSubstr("\"dbhost\""), HasSubstr(root + "srv/S_PKG/"),
                              HasSubstr("MainDBKind"), HasSubstr("ErrorCode:        (none)"),
                              HasSubstr("Problems:         none")));
    for (const char* secret : {"MainSecret1", "TempSecret2", "EdiSecret3"}) EXPECT_THAT(output, Not(HasSubstr(secret)));
    EXPECT_THAT(output, Not(HasSubstr(EncodeSQLSa("MainSecret1"))));
}

TEST_F(ProfileCommand, NamesTheProblemsAndStillPrints) {
    struct Case { const char* name; bool store; std::string values; bool client; std::vector<std::string> shown; } cases[] = {
        {"no key store", false, "", false, {"(missing)", "E;000015", "does not exist"}},
        {"empty ServerPath", true, "ServerPath=\n", false, {"ServerPath:       (empty)", "no ServerPath value"}},
        {"missing file", true, "ServerPath=" + root + "srv\n", false,
         {"OrvaneS.ini (not found)", "every setting shows its default", "\"Pivora\""}},
        {"client without key", false, "", true, {"E;000015"}},
        {"client without servers", true, "ClientPath=" + root + "cli\n", true, {"E;000016", "names no server"}},
    };
    Write("cli/OrvaneC.ini", "[Server Information]\nComputerName=;\n");
    for (const Case& c : cases) {
        std::filesystem::remove(root + "registry.ini");
        if (c.store) Registry(c.values);
        EXPECT_EQ(Run(c.client), 1) << c.name << "\n" << output;
        for (const std::string& s : c.shown) EXPECT_THAT(output, HasSubstr(s)) << c.name;
        EXPECT_THAT(output, HasSubstr("Problems:\n")) << c.name;
    }
}

TEST_F(ProfileCommand, FilesWithAPasswordThatOthersCanReadAreProblems) {
    const std::string profile = root + "srv/OrvaneS.ini";
    const std::string store = root + "registry.ini";
    const std::string aliasWithPassword =
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\SRV]\nDRIVER=odbc\nPASSWORD=odbc-secret\n";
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
    for (const Case& c : cases) {
        Registry("ServerPath=" + root + "srv\n", c.storeMore);
        Write("srv/OrvaneS.ini", c.profileText);
        ::chmod(profile.c_str(), c.profileMode);
        ::chmod(store.c_str(), c.storeMode);
        const int rc = Run(false);
        if (c.problems.empty()) {
            EXPECT_EQ(rc, 0) << c.name << "\n" << output;
            continue;
        }
        EXPECT_EQ(rc, 1) << c.name << "\n" << output;
        for (const std::string& p : c.problems) EXPECT_THAT(output, HasSubstr(p)) << c.name << "\n" << output;
        EXPECT_THAT(output, Not(HasSubstr("odbc-secret"))) << c.name;
    }
}

TEST_F(ProfileCommand, UndecodablePasswordIsNamedNotShown) {
    Registry("ServerPath=" + root + "srv\n");
    Write("srv/OrvaneS.ini", "[DBE Setting]\nXXXXXX=plainpw\n");
    EXPECT_EQ(Run(false), 1);
    EXPECT_THAT(output, AllOf(HasSubstr("could not be decoded"), HasSubstr("XXXXXX is not in the stored form"),
                              Not(HasSubstr("plainpw")), Not(HasSubstr(kBadPasswordMarker))));
}

TEST_F(ProfileCommand, ClientServers) {
    Registry("ClientPath=" + root + "cli\n");
    Write("cli/OrvaneC.ini", "[Server Information]\nComputerName=a;b\nServerPort=3000\n");
    EXPECT_EQ(Run(true), 0);  // a missing work DLL folder is shown, but is no problem of the profile
    EXPECT_THAT(output, AllOf(HasSubstr("\"a\" port 3000"), HasSubstr("\"b\" port 3000"),
                              HasSubstr(root + "cli/C_PKG/  (missing)")));
}

TEST_F(ProfileCommand, PrintsInTheTerminalsCodePage) {
    const int old = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    SetEnv("LC_ALL", "C.UTF-8");
    Registry("ServerPath=" + root + "srv\n");
    Write("srv/OrvaneS.ini", "[ProductVersion]\nVersion=" + text::FromUtf8("版本九", text::CP_GBK) + "\n");
    Run(false);
    text::SetProcessCodePage(old);
    EXPECT_THAT(output, HasSubstr("Version:          版本九"));
}

TEST(EncodePassword, ReadsOneLineAndPrintsTheStoredForm) {
    std::istringstream in("pa ss\r\nnext\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunEncodePassword(in, out, err), 0);
    EXPECT_EQ(out.str(), EncodeSQLSa("pa ss") + "\n");

    std::istringstream none("");
    EXPECT_EQ(RunEncodePassword(none, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("no password"));
}
