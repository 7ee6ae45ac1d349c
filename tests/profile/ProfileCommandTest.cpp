/*
 * Runs the two commands, RunProfileReport and RunEncodePassword, against string streams and checks
 * return codes and printed text. A profile test first writes the key store and, as a rule, an ini
 * file under root, then calls Run, which leaves the report in output for the matchers. A report
 * without problems returns 0 and one that lists problems returns 1. Passwords in stored form are
 * made with EncodeSQLSa, so the expectations follow the codec.
 */
#include "host/ProfileCommand.h"

#include <gmock/gmock.h>

#include <sstream>

#include "ProfileFixture.h"
#include "platform/text/CodePage.h"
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
    std::filesystem::create_directories(root + "srv/S_PKG");
    EXPECT_EQ(Run(false), 0) << output;
    EXPECT_THAT(output, AllOf(HasSubstr(root + "registry.ini"), HasSubstr(root + "srv/OrvaneS.ini"),
                              HasSubstr("\"DEMO\""), HasSubstr("\"dbhost\""), HasSubstr(root + "srv/S_PKG/"),
                              HasSubstr("MainDBKind"), HasSubstr("ErrorCode:        (none)"),
                              HasSubstr("Problems:         none")));
    for (const char* secret : {"MainSecret1", "TempSecret2", "EdiSecret3"}) EXPECT_THAT(output, Not(HasSubstr(secret)));
    // The stored form must stay out too, since DecodeSQLSa turns it back into the password.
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
    // A lone separator: the ComputerName value is there but yields no name, which leads to
    // E;000016.
    Write("cli/OrvaneC.ini", "[Server Information]\nComputerName=;\n");
    for (const Case& c : cases) {
        // Without this, the store of the missing file case would still be there for the client
        // case without a key, which expects E;000015.
        std::filesystem::remove(root + "registry.ini");
        if (c.store) Registry(c.values);
        EXPECT_EQ(Run(c.client), 1) << c.name << "\n" << output;
        for (const std::string& s : c.shown) EXPECT_THAT(output, HasSubstr(s)) << c.name;
        // The line break right after the colon tells a list of problems from the one-line form
        // ending in none.
        EXPECT_THAT(output, HasSubstr("Problems:\n")) << c.name;
    }
}

TEST_F(ProfileCommand, UndecodablePasswordIsNamedNotShown) {
    Registry("ServerPath=" + root + "srv\n");
    // The p is no hex digit, so decoding fails at the first pair. Such a value may be a password
    // typed in clear, hence the report names the key and not the text.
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
    // The code page is process-wide and the fixture does not restore it, so the test puts it back
    // itself.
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
    // The CR goes with the line end, the inner space stays, and the second line is not encoded.
    std::istringstream in("pa ss\r\nnext\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunEncodePassword(in, out, err), 0);
    EXPECT_EQ(out.str(), EncodeSQLSa("pa ss") + "\n");

    std::istringstream none("");
    EXPECT_EQ(RunEncodePassword(none, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("no password"));
}
