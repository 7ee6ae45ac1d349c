// The server and client profiles: where they are found, what they read, their error codes.
#include "profile/OrvaneINI.h"

#include <gmock/gmock.h>

#include "ProfileFixture.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"
#include "profile/SQLSa.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Builds registry and ini files under the fixture's root, constructs a server or client profile
// and compares its public fields. Construction does the reading, so files must be in place before
// the object is made, and tests that loop over a table rewrite them for each row. The outcome
// shows in Loaded and ErrorCode, with the settings held in two-dimensional Variant arrays. The
// functions that resolve paths and compute conversion modes are also tested directly, and their
// tables explain the modes expected of whole profiles.
std::vector<std::string> Items(const TStrings& list) { return list.Items(); }

// Keeps the process code page of a test from leaking into the next one.
class CodePageScope {
public:
    // The old code page is saved in the initialiser list, which runs before the body replaces it.
    explicit CodePageScope(int cp) : old_(text::ProcessCodePage()) { text::SetProcessCodePage(cp); }
    ~CodePageScope() { text::SetProcessCodePage(old_); }

private:
    int old_;
};

}  // namespace

class ServerProfile : public ProfileFixture {
protected:
    // Ends in a slash, as ServerPath does once loaded, so expected paths are formed by plain
    // appending.
    std::string srv() const { return root + "srv/"; }
};

TEST_F(ServerProfile, MissingKeyOrStoreGivesError15AndInitialValues) {
    // The first round has no registry file; the second has one that holds only another program's
    // key. Both count as a missing key.
    for (bool storeFile : {false, true}) {
        if (storeFile) Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\Other]\nServerPath=/x\n");
        TOrvaneIniS ini;
        EXPECT_FALSE(ini.Loaded());
        EXPECT_EQ(ini.ErrorCode, "E;000015");
        // The table stays Empty here, not an array, so the accessors by name below must cope
        // without cells to read.
        EXPECT_TRUE(ini.DBSettings.IsEmpty());
        EXPECT_EQ(ini.MainDatabase().Alias, "");  // an absent table reads as empty
        EXPECT_EQ(ini.PasswordControl().ServerPort, 0);
        EXPECT_EQ(ini.ServerPath, "");
        EXPECT_EQ(ini.ProfileType, "0");
        EXPECT_EQ(ini.UserName, "Default");
        EXPECT_EQ(ini.UICodePage, "936");
        EXPECT_EQ(ini.SystemCodePage, std::to_string(text::ProcessCodePage()));
        // The expected mode is computed, not written out, because the system code page depends on
        // the process running the test.
        EXPECT_EQ(ini.ConvertMode, ComputeConvertMode("936", ini.SystemCodePage));
        EXPECT_EQ(ini.WorkDLLPaths.Count(), 0);
    }
}

TEST_F(ServerProfile, EmptyServerPathStopsWithoutErrorCode) {
    // Here the key exists but its ServerPath is absent or empty. That also leaves the profile
    // unloaded, but without the error code that a missing key gives.
    for (const char* values : {"ProfileType=1\n", "ServerPath=\n"}) {
        Registry(values);
        TOrvaneIniS ini;
        EXPECT_FALSE(ini.Loaded()) << values;
        EXPECT_EQ(ini.ErrorCode, "");
        EXPECT_TRUE(ini.DBSettings.IsEmpty());
        EXPECT_EQ(ini.ProfileFile, "");
    }
}

TEST_F(ServerProfile, MissingFileGivesEveryDefault) {
    Registry("ServerPath=" + root + "srv\n");
    TOrvaneIniS ini;
    // A missing ini file is no failure: the path alone is enough to load, and each setting takes
    // its default.
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ServerPath, srv());
    EXPECT_EQ(ini.ProfileFile, srv() + "OrvaneS.ini");
    const Variant& c = ini.DBSettings;
    ASSERT_EQ(c.DimCount(), 2);
    EXPECT_EQ(c.HighBound(1), 3);
    EXPECT_EQ(c.HighBound(2), 5);
    // Row 0 holds the main database, row 1 the temporary one, row 2 the password control and row 3
    // the EDI database. The ports 211 and 1024 must be stored as numbers, since a Variant holding
    // text does not equal one holding a number.
    std::vector<std::pair<std::pair<int, int>, Variant>> expected = {
        {{0, 0}, "Pivora"}, {{0, 1}, "sa"}, {{0, 2}, ""}, {{0, 3}, "MSSQL"}, {{0, 4}, ""}, {{0, 5}, Variant()},
        {{1, 0}, "PivoraTemp"}, {{1, 1}, "sa"}, {{1, 2}, ""}, {{1, 3}, "PARADOX"}, {{1, 4}, ""},
        {{2, 0}, ""}, {{2, 1}, 211}, {{2, 2}, 1024}, {{2, 3}, "Chinese_Taiwan_Stroke_BIN"},
        {{3, 0}, "EDIDATA"}, {{3, 1}, "sa"}, {{3, 2}, ""},
    };
    for (auto& [cell, value] : expected)
        EXPECT_EQ(c.At(cell.first, cell.second), value) << cell.first << "," << cell.second;
    // These rows have no server name, so their last cell is never filled and stays Empty.
    EXPECT_TRUE(c.At(1, 5).IsEmpty());
    EXPECT_TRUE(c.At(3, 5).IsEmpty());
    EXPECT_EQ(ini.MainDBKind, TDBKind::MSSQL);
    EXPECT_FALSE(ini.SupportCallBack);
    EXPECT_EQ(ini.Version, "");
    EXPECT_THAT(Items(ini.WorkDLLPaths), ElementsAre(srv() + "S_PKG/"));
}

TEST_F(ServerProfile, ReadsEveryKey) {
    Registry("ServerPath=" + srv() + "\n");
    // The section name is in lower case here and in mixed case in other tests, so lookup must
    // ignore case. The main and temporary passwords are written encoded, the EDI one plain, and
    // ClientSocketPort is deliberately not a number.
    Write("srv/OrvaneS.ini",
          "[ProductVersion]\nVersion=9.1\n"
          "[CodePage]\nUICodePage=950\nDBCodePage=936\n"
          "[DBE Setting]\nMainUserName=boss\nXXXXXX=" + EncodeSQLSa("m@in;pw") + "\nMainAlias=NOALIAS\n"
          "MainDBType=oracle\nMainDBName=DEMO\nTempAlias=TMP\nTempUserName=tu\nTempPassword=" + EncodeSQLSa("") +
          "\nTempDBType=MSSQL\nTempDBName=TEMPDB\nDataBaseCodeOrder=Chinese_PRC_BIN\n"
          "EctAlias=EDI\nEctUserName=eu\nEctPassword=abc\n"
          "[dbpasswordctrl]\ncomputername=  pwserver \nServerPort=3000\nClientSocketPort=abc\nSupportCallBack=yes\n"
          "[BATCH Setting]\nBATCHPath=/var/log/batch\n");
    TOrvaneIniS ini;
    ASSERT_TRUE(ini.Loaded());
    const Variant& c = ini.DBSettings;
    EXPECT_EQ(ini.Version, "9.1");
    EXPECT_EQ(c.At(0, 0), Variant("NOALIAS"));
    EXPECT_EQ(c.At(0, 1), Variant("boss"));
    // The encoded value comes back decoded, with its punctuation intact.
    EXPECT_EQ(c.At(0, 2), Variant("m@in;pw"));
    EXPECT_EQ(c.At(0, 3), Variant("oracle"));
    EXPECT_EQ(c.At(0, 4), Variant("DEMO"));
    EXPECT_TRUE(c.At(0, 5).IsEmpty());  // the alias is unknown to the engine
    EXPECT_EQ(c.At(1, 0), Variant("TMP"));
    EXPECT_EQ(c.At(1, 1), Variant("tu"));
    EXPECT_EQ(c.At(1, 2), Variant(""));
    EXPECT_EQ(c.At(1, 3), Variant("MSSQL"));
    EXPECT_EQ(c.At(1, 4), Variant("TEMPDB"));
    // The blanks around the name in the file are trimmed.
    EXPECT_EQ(c.At(2, 0), Variant("pwserver"));
    EXPECT_EQ(c.At(2, 1), Variant(3000));
    // "abc" cannot be read as a number, so the default of 1024 stands.
    EXPECT_EQ(c.At(2, 2), Variant(1024));
    EXPECT_EQ(c.At(2, 3), Variant("Chinese_PRC_BIN"));
    EXPECT_EQ(c.At(3, 0), Variant("EDI"));
    EXPECT_EQ(c.At(3, 1), Variant("eu"));
    EXPECT_EQ(c.At(3, 2), Variant("abc"));  // the EDI password is kept as stored
    // The same cells by name.
    const TDBConnectionSettings main = ini.MainDatabase(), temp = ini.TempDatabase(), edi = ini.EDIDatabase();
    EXPECT_EQ(std::vector<std::string>({main.Alias, main.Login, main.Password, main.DBType, main.DBName, main.ServerName}),
              std::vector<std::string>({"NOALIAS", "boss", "m@in;pw", "oracle", "DEMO", ""}));
    EXPECT_EQ(std::vector<std::string>({temp.Alias, temp.Login, temp.Password, temp.DBType, temp.DBName}),
              std::vector<std::string>({"TMP", "tu", "", "MSSQL", "TEMPDB"}));
    EXPECT_EQ(std::vector<std::string>({edi.Alias, edi.Login, edi.Password}),
              std::vector<std::string>({"EDI", "eu", "abc"}));
    const TPasswordControlSettings control = ini.PasswordControl();
    EXPECT_EQ(control.Server, "pwserver");
    EXPECT_EQ(control.ServerPort, 3000);
    EXPECT_EQ(control.ClientSocketPort, 1024);
    EXPECT_EQ(control.Collation, "Chinese_PRC_BIN");
    EXPECT_TRUE(ini.SupportCallBack);
    EXPECT_EQ(ini.MainDBKind, TDBKind::ORACLE);
    EXPECT_EQ(ini.UICodePage, "950");
    // An interface code page of 950 gives mode 2 with each system code page the ConvertModes table
    // pairs it with, 936 and 950.
    EXPECT_EQ(ini.ConvertMode, 2);
    EXPECT_EQ(ini.DBConvertMode, 2);
    // Reading passwords that decode must leave nothing in the alert log.
    EXPECT_TRUE(AlertFiles(srv()).empty());
}

TEST_F(ServerProfile, UndecodablePasswordBecomesTheMarkerAndIsReported) {
    Registry("ServerPath=" + srv() + "\n");
    // The extra "zz" spoils only the main password; the temporary one stays intact, to show that
    // one failure does not affect the other.
    Write("srv/OrvaneS.ini", "[DBE Setting]\nXXXXXX=" + EncodeSQLSa("ok") + "zz\nTempPassword=" + EncodeSQLSa("t") + "\n");
    TOrvaneIniS ini;
    ASSERT_TRUE(ini.Loaded());
    // The marker takes the place of the password while the profile still loads, so a caller that
    // checks Loaded alone does not learn of the failure.
    EXPECT_EQ(ini.DBSettings.At(0, 2), Variant(kBadPasswordMarker));
    EXPECT_EQ(ini.DBSettings.At(1, 2), Variant("t"));
    EXPECT_EQ(AlertFiles(srv()).size(), 1u);
}

TEST_F(ServerProfile, NumbersFlagsAndTheDatabaseTypeFallBackToTheirDefaults) {
    // Rows about the database type open their own section after the header the loop writes. Flags
    // accept True, Y and 1, while 2 and N are false. The type must match as a whole, ignoring
    // case: Db2 is recognised, but oracle2 falls back to MSSQL.
    struct Case { std::string lines; int port, socket; bool callBack; TDBKind kind; } cases[] = {
        {"ServerPort=abc\nSupportCallBack=True\n", 211, 1024, true, TDBKind::MSSQL},
        {"ServerPort= 42 \nClientSocketPort=7\nSupportCallBack=Y\n", 42, 7, true, TDBKind::MSSQL},
        {"SupportCallBack=1\n", 211, 1024, true, TDBKind::MSSQL},
        {"SupportCallBack=2\n", 211, 1024, false, TDBKind::MSSQL},
        {"SupportCallBack=N\n", 211, 1024, false, TDBKind::MSSQL},
        {"[DBE Setting]\nMainDBType=Db2\n", 211, 1024, false, TDBKind::DB2},
        {"[DBE Setting]\nMainDBType=ORACLE\n", 211, 1024, false, TDBKind::ORACLE},
        {"[DBE Setting]\nMainDBType=SYBASE\n", 211, 1024, false, TDBKind::MSSQL},
        {"[DBE Setting]\nMainDBType=\n", 211, 1024, false, TDBKind::MSSQL},
        {"[DBE Setting]\nMainDBType= oracle2\n", 211, 1024, false, TDBKind::MSSQL},
    };
    Registry("ServerPath=" + srv() + "\n");
    for (const Case& c : cases) {
        Write("srv/OrvaneS.ini", "[DBPasswordCtrl]\n" + c.lines);
        TOrvaneIniS ini;
        EXPECT_EQ(ini.DBSettings.At(2, 1), Variant(c.port)) << c.lines;
        EXPECT_EQ(ini.DBSettings.At(2, 2), Variant(c.socket)) << c.lines;
        EXPECT_EQ(ini.SupportCallBack, c.callBack) << c.lines;
        EXPECT_EQ(ini.MainDBKind, c.kind) << c.lines;
    }
}

TEST_F(ServerProfile, AProfileTypeOfOneReadsTheUsersOwnFileWhereItIs) {
    const std::string user = os::UserName();
    // The user name forms a folder of the expected path, so an empty one would make the rows below
    // meaningless.
    ASSERT_FALSE(user.empty());
    const std::string perUser = srv() + "Profile/" + user + "/";
    // An empty type and "0" choose the shared file; the other values used, even "yes", choose the
    // user's own. If that file is missing, the shared one is read, but UserName still names the
    // user.
    struct Case { std::string type; bool perUserFile; std::string file, userName; } cases[] = {
        {"", true, srv() + "OrvaneS.ini", "Default"},
        {"0", true, srv() + "OrvaneS.ini", "Default"},
        {"1", true, perUser + "OrvaneS.ini", user},
        {"1", false, srv() + "OrvaneS.ini", user},
        {"yes", true, perUser + "OrvaneS.ini", user},
    };
    for (const Case& c : cases) {
        // Removes the user's own file left by the row before, which would otherwise be found by
        // the row that expects none.
        std::filesystem::remove_all(srv());
        Registry("ServerPath=" + srv() + "\nProfileType=" + c.type + "\n");
        Write("srv/OrvaneS.ini", "[ProductVersion]\nVersion=shared\n");
        if (c.perUserFile) Write("srv/Profile/" + user + "/OrvaneS.ini", "[ProductVersion]\nVersion=mine\n");
        TOrvaneIniS ini;
        EXPECT_EQ(ini.ProfileType, c.type);
        EXPECT_EQ(ini.ProfileFile, c.file) << "type '" << c.type << "'";
        EXPECT_EQ(ini.ProfileFolder, os::ExtractFilePath(c.file));
        EXPECT_EQ(ini.UserName, c.userName);
        // The version differs between the two files, so it proves which one was read, not merely
        // which path was reported.
        EXPECT_EQ(ini.Version, c.file == srv() + "OrvaneS.ini" ? "shared" : "mine");
    }
    // Without the ProfileType value at all, the shared file.
    Registry("ServerPath=" + srv() + "\n");
    TOrvaneIniS ini;
    // Once the key is found, an absent value reads as empty and replaces the initial "0" that a
    // missing key leaves in place.
    EXPECT_EQ(ini.ProfileType, "");
    EXPECT_EQ(ini.UserName, "Default");
}

TEST_F(ServerProfile, WorkDLLFoldersResolveAgainstServerPath) {
    Registry("ServerPath=" + srv() + "\n");
    // A leading backslash is still relative to ServerPath, while a leading slash is absolute. An
    // empty entry gives ServerPath itself, backslashes become slashes, and one trailing slash is
    // ensured. The second A is dropped because its key has been seen, and the ".." of G is kept as
    // written.
    Write("srv/OrvaneS.ini",
          "[WorkDLLPath]\nA=pkg\nB=\\pkg\nC=/opt/lib\nD=\nE=\\S_PKG\\sub\\\nF=/abs/\nA=ignored\nG=..\\x\n");
    TOrvaneIniS ini;
    EXPECT_THAT(Items(ini.WorkDLLPaths),
                ElementsAre(srv() + "pkg/", srv() + "pkg/", "/opt/lib/", srv(), srv() + "S_PKG/sub/", "/abs/",
                            srv() + "../x/"));
    // The list starts with an entry of its own, to show that the assignment replaces the contents
    // instead of adding to them.
    TStringList copy{"stale"};
    ini.AssignWorkDLLPaths(copy);
    EXPECT_EQ(copy.Items(), ini.WorkDLLPaths.Items());
}

// Many work DLL folders resolve each by its own entry, in order, as a few do.
TEST_F(ServerProfile, ManyWorkDLLFoldersResolveAsFewDo) {
    for (int n : {3, 40000}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Registry("ServerPath=" + srv() + "\n");
        const char* forms[] = {"\\pkg\\p", "/abs/p", "rel"};
        std::string text = "[WorkDLLPath]\n";
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) {
            const std::string value = forms[i % 3] + std::to_string(i);
            text += "Path" + std::to_string(i) + "=" + value + "\n";
            // The three forms take turns: entry 0 is \pkg\p0 and becomes pkg/p0/ under the server
            // folder, entry 1 is absolute and only gains its slash, and entry 2 is rel2 and
            // becomes rel2/ under the server folder.
            expected.push_back(i % 3 == 1 ? value + "/" : srv() + (i % 3 == 0 ? "pkg/p" : "rel") + std::to_string(i) + "/");
        }
        // This key differs from Path0 only in case, so it counts as a duplicate and must add no
        // folder.
        text += "path0=ignored\n";
        Write("srv/OrvaneS.ini", text);
        TOrvaneIniS ini;
        EXPECT_EQ(Items(ini.WorkDLLPaths), expected);
    }
}

TEST(ResolvePath, RelativeBackslashedAndAbsolutePathsResolveAgainstTheBase) {
    // Unlike the folder lists, the result gains no trailing slash. An empty path or a lone
    // backslash gives the base, and an absolute path is returned untouched, so "/x\y" keeps its
    // backslash.
    struct Case { const char* path; const char* expected; } cases[] = {
        {"pkg", "/srv/pkg"}, {"\\pkg", "/srv/pkg"}, {"/lib", "/lib"}, {"", "/srv/"},
        {"\\", "/srv/"}, {"a\\b", "/srv/a/b"}, {"/x\\y", "/x\\y"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.path, "/srv/"), c.expected) << c.path;
}

TEST(ConvertModes, FollowTheInterfaceDatabaseAndSystemCodePages) {
    // The first mode depends on interface and system: 936 on 936 or 65001 gives 0, 936 on 950
    // gives 4, and an interface other than 936 gives 2. The second depends on interface and
    // database: 950 with 936 gives 2, 936 with 950 gives 1, and the other pairs give 0. Names are
    // compared as text without trimming, so " 936" does not count as 936.
    struct Case { const char *ui, *db, *sys; int mode, dbMode; } cases[] = {
        {"950", "936", "936", 2, 2}, {"936", "950", "950", 4, 1}, {"936", "950", "65001", 0, 1},
        {"1252", "936", "936", 2, 0}, {"936", "936", "950", 4, 0}, {"936", "936", "936", 0, 0},
        {" 936", "950", "936", 2, 0}, {"950", "950", "950", 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeConvertMode(c.ui, c.sys), c.mode) << c.ui << "/" << c.sys;
        EXPECT_EQ(ComputeDBConvertMode(c.ui, c.db), c.dbMode) << c.ui << "/" << c.db;
    }
}

TEST_F(ServerProfile, ModesFollowTheSystemCodePage) {
    // Makes the system code page 950 until the test ends, while the interface keeps its default of
    // 936; that pair gives mode 4.
    CodePageScope big5(text::CP_BIG5);
    for (bool withKey : {false, true}) {
        if (withKey) {
            Registry("ServerPath=" + srv() + "\n");
            Write("srv/OrvaneS.ini", "[CodePage]\nDBCodePage=950\n");
        }
        TOrvaneIniS ini;
        EXPECT_EQ(ini.SystemCodePage, "950");
        EXPECT_EQ(ini.ConvertMode, 4);
        // The system mode is computed even when the key is missing, but the database mode stays 0
        // until a profile supplies DBCodePage; 936 with 950 then gives 1.
        EXPECT_EQ(ini.DBConvertMode, withKey ? 1 : 0);
    }
}

TEST_F(ServerProfile, ServerNameComesFromTheAliasParameters) {
    const std::string aliases = "\n[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\WITHNAME]\n"
                                "DRIVER=sqlite\nPATH=" + root + "data\nSERVER NAME=dbhost\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\NONAME]\n"
                                "DRIVER=sqlite\nPATH=" + root + "data\n";
    // An alias that exists without a server name gives empty text, while an unknown alias leaves
    // the cell Empty. Alias names are found regardless of case.
    struct Case { const char* alias; Variant expected; } cases[] = {
        {"WITHNAME", "dbhost"}, {"withname", "dbhost"}, {"NONAME", ""}, {"MISSING", Variant()},
    };
    Registry("ServerPath=" + srv() + "\n", aliases);
    for (const Case& c : cases) {
        Write("srv/OrvaneS.ini", std::string("[DBE Setting]\nMainAlias=") + c.alias + "\n");
        TOrvaneIniS ini;
        EXPECT_EQ(ini.DBSettings.At(0, 5), c.expected) << c.alias;
        // Checks the kind separately, so that empty text and Empty cannot be mistaken for each
        // other.
        EXPECT_EQ(ini.DBSettings.At(0, 5).Type(), c.expected.Type()) << c.alias;
    }
}

// ---------------------------------------------------------------------------------------

class ClientProfile : public ProfileFixture {
protected:
    std::string cli() const { return root + "cli/"; }
    // Also registers a ServerPath that leads elsewhere, so a client profile that took the wrong
    // value would miss the file written here. Each call replaces the ini file of the one before.
    void Client(const std::string& ini) {
        Registry("ClientPath=" + root + "cli\nServerPath=/elsewhere/\n");
        Write("cli/OrvaneC.ini", ini);
    }
};

TEST_F(ClientProfile, AMissingKeyOrFileLeavesItUnloadedAndTheDefaultsApply) {
    {
        TOrvaneIniC ini;
        EXPECT_FALSE(ini.Loaded());
        EXPECT_EQ(ini.ErrorCode, "E;000015");
        EXPECT_TRUE(ini.Servers.IsEmpty());
        EXPECT_EQ(ini.LangType, "");
    }
    {
        // The key exists but has no ClientPath: the profile is not loaded, yet no error code is
        // set, and the ServerPath is not used instead.
        Registry("ServerPath=/srv/\n");
        TOrvaneIniC ini;
        EXPECT_FALSE(ini.Loaded());
        EXPECT_EQ(ini.ErrorCode, "");
        EXPECT_EQ(ini.ProfileFile, "");
    }
    {
        Registry("ClientPath=" + root + "cli\n");
        TOrvaneIniC ini;
        ASSERT_TRUE(ini.Loaded());
        EXPECT_EQ(ini.ClientPath, cli());
        EXPECT_EQ(ini.ProfileFile, cli() + "OrvaneC.ini");
        EXPECT_EQ(ini.LangType, "ENG");
        EXPECT_EQ(ini.Servers.At(0, 0), Variant("127.0.0.1"));
        EXPECT_EQ(ini.Servers.At(1, 0), Variant(211));
        // Row 0 holds the names and row 1 the ports, with one column per server, so an upper bound
        // of 0 means a single server.
        EXPECT_EQ(ini.Servers.HighBound(2), 0);
        EXPECT_THAT(Items(ini.WorkDLLPaths), ElementsAre(cli() + "C_PKG/"));
    }
}

TEST_F(ClientProfile, TheServerListIsSplitAtSemicolons) {
    // A semicolon ends a name, and one empty name left at the end is then dropped: "a;b;;" holds
    // a, b and an empty name, and reads as a and b. Empty names elsewhere are kept. Blanks are
    // trimmed around the whole value only, so "a ; b" keeps its inner ones.
    struct Case { std::string names; std::vector<std::string> servers; } cases[] = {
        {"a;b", {"a", "b"}}, {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}}, {"a ; b", {"a ", " b"}}, {" srv1 ", {"srv1"}}, {"a;b;;", {"a", "b"}},
    };
    for (const Case& c : cases) {
        Client("[Server Information]\nComputerName=" + c.names + "\nServerPort=3000\n");
        TOrvaneIniC ini;
        ASSERT_TRUE(ini.Loaded()) << c.names;
        ASSERT_EQ(ini.Servers.HighBound(2) + 1, static_cast<int>(c.servers.size())) << c.names;
        for (size_t k = 0; k < c.servers.size(); ++k) {
            EXPECT_EQ(ini.Servers.At(0, static_cast<int>(k)), Variant(c.servers[k])) << c.names << " #" << k;
            // The single ServerPort applies to each server in the list.
            EXPECT_EQ(ini.Servers.At(1, static_cast<int>(k)), Variant(3000));
        }
    }
}

// A long server list is read as a short one: every name in order, empty ones kept, one
// empty name at the very end left out.
TEST_F(ClientProfile, ManyServersReadAsFewDo) {
    for (int n : {3, 20000}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::string names;
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) {
            // Each fifth name is empty. In the long run that includes the last one, number 19999,
            // which must still be kept.
            expected.push_back(i % 5 == 4 ? "" : "10.0.0." + std::to_string(i));
            names += expected.back() + ";";
        }
        // This extra semicolon adds the one empty name that is dropped at the end, so the count
        // stays n even when the last expected name is itself empty.
        names += ";";
        Client("[Server Information]\nComputerName=" + names + "\nServerPort=3000\n");
        TOrvaneIniC ini;
        ASSERT_TRUE(ini.Loaded());
        ASSERT_EQ(ini.Servers.HighBound(2) + 1, n);
        for (int k = 0; k < n; ++k) {
            // Stops at the first mismatch, since a shift by one would otherwise report thousands
            // of failures.
            ASSERT_EQ(ini.Servers.At(0, k), Variant(expected[static_cast<size_t>(k)])) << k;
            ASSERT_EQ(ini.Servers.At(1, k), Variant(3000)) << k;
        }
    }
}

TEST_F(ClientProfile, BlankServerNameIsError16WithTheRestRead) {
    // Nothing, blanks and a lone semicolon all leave no server to connect to.
    for (const char* names : {"", "  ", ";"}) {
        Client(std::string("[CodePage]\nUICodePage=950\n[Server Information]\nComputerName=") + names +
               "\nSupportCallBack=TRUE\n[WorkDLLPath]\nP=pkg\n");
        TOrvaneIniC ini;
        EXPECT_FALSE(ini.Loaded());
        EXPECT_EQ(ini.ErrorCode, "E;000016") << "'" << names << "'";
        EXPECT_TRUE(ini.Servers.IsEmpty());
        EXPECT_EQ(ini.UICodePage, "950");
        EXPECT_EQ(ini.ConvertMode, 2);
        EXPECT_TRUE(ini.SupportCallBack);
        // In this case the list still holds the raw entry with its key, whereas a loaded profile
        // holds resolved folders ending in a slash.
        EXPECT_THAT(Items(ini.WorkDLLPaths), ElementsAre("P=pkg"));
    }
}

TEST_F(ClientProfile, ReadsItsKeysAndPerUserFile) {
    const std::string user = os::UserName();
    Registry("ClientPath=" + cli() + "\nProfileType=1\n");
    // The shared file gives a different LangType, so CHS below can only come from the user's own
    // file.
    Write("cli/OrvaneC.ini", "[Client Components]\nLangType=CHT\n");
    Write("cli/Profile/" + user + "/OrvaneC.ini",
          "[Client Components]\nLangType=CHS\n[ProductVersion]\nVersion=2.0\n[CodePage]\nUICodePage=936\n"
          "DBCodePage=950\n[WorkDLLPath]\nX=\\mods\n");
    TOrvaneIniC ini;
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ProfileFolder, cli() + "Profile/" + user + "/");
    EXPECT_EQ(ini.UserName, user);
    EXPECT_EQ(ini.LangType, "CHS");
    EXPECT_EQ(ini.Version, "2.0");
    EXPECT_EQ(ini.DBConvertMode, 1);
    EXPECT_FALSE(ini.SupportCallBack);
    // The folder is resolved against ClientPath, not against the user's own folder that the ini
    // file was read from.
    EXPECT_THAT(Items(ini.WorkDLLPaths), ElementsAre(cli() + "mods/"));
}
