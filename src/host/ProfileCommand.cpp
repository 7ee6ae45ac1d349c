// batchsvr profile: what a run would read from the key store and profile, and every problem in it.
#include "host/ProfileCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/CheckCommand.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"
#include "profile/OrvaneINI.h"
#include "profile/SQLSa.h"
#include "profile/TranslatorU.h"

namespace {

// A fixed text stands in for every password, so the output does not even tell how long the real
// one is.
constexpr const char* kHidden = "******";

// Writes the report: profile texts are in the process code page, the terminal may differ.
class Report {
public:
    // Both code pages are read once, here, so all lines of one report are converted the same way.
    // Keep texts in the process code page up to this class; converting one earlier would convert
    // it twice.
    explicit Report(std::ostream& out) : out_(out), from_(text::ProcessCodePage()), to_(text::EnvironmentCodePage()) {}

    // Values start in column 19: "Key store:" has 10 characters and gets 8 blanks. A label that is
    // longer with its colon is kept whole, never cut. Only the value goes through Show; the label
    // is written as it is, so labels should stay plain ASCII.
    void Line(const std::string& label, const std::string& value) {
        std::string padded = label + ":";
        if (padded.size() < 18) padded.resize(18, ' ');
        out_ << padded << Show(value) << '\n';
    }
    void Text(const std::string& line) { out_ << Show(line) << '\n'; }
    // Only collects. Nothing is printed until Finish, so a problem can be raised in the middle of
    // a block of lines without breaking it up, and the problems come out in the order they were
    // found.
    void Problem(const std::string& what) { problems_.push_back(what); }
    // Must be the last call on the report: it prints the collected problems and turns them into
    // the exit status, 1 for one or more and 0 for none. A problem raised after it would be
    // neither shown nor counted.
    int Finish() {
        if (problems_.empty()) {
            out_ << "Problems:         none\n";
            return 0;
        }
        out_ << "Problems:\n";
        for (const std::string& p : problems_) out_ << "  - " << Show(p) << '\n';
        return 1;
    }

private:
    std::string Show(const std::string& s) const { return from_ == to_ ? s : text::Convert(s, from_, to_); }
    std::ostream& out_;
    int from_, to_;
    std::vector<std::string> problems_;
};

// The three forms keep apart what would look alike: a cell that was never set reads (not set), a
// blank text reads as two quotation marks, and a value that is no string, such as a numeric port,
// stands without quotes.
std::string Quoted(const Variant& v) {
    if (v.IsEmpty()) return "(not set)";
    if (v.IsString()) return "\"" + v.AsString() + "\"";
    return v.AsString();
}

std::string ProfileTypeMeaning(const std::string& type) {
    return type.empty() || type == "0" ? " (one shared profile)" : " (one profile per user)";
}

std::string ConvertModeMeaning(uint8_t mode) {
    switch (mode) {
        case 0: return "0 (texts shown as they are)";
        case 2: return "2 (GB texts shown in Big5, with Big5 fonts)";
        case 4: return "4 (GB texts kept, GB fonts on a Big5 system)";
        // to_string promotes the byte to int, so an unlisted mode 3 prints as the digit 3.
        // Streaming the uint8_t itself would write a control character.
        default: return std::to_string(mode);
    }
}

std::string DBConvertModeMeaning(uint8_t mode) {
    switch (mode) {
        case 0: return "0 (database texts in the interface's code page)";
        case 1: return "1 (Big5 database, GB interface)";
        case 2: return "2 (GB database, Big5 interface)";
        default: return std::to_string(mode);
    }
}

// Only words the code. The problem that makes the exit status 1 is raised by the two report
// functions for any code that is not empty, so a new code needs no entry here to be counted.
std::string ErrorCodeMeaning(const std::string& code) {
    if (code.empty()) return "(none)";
    if (code == kErrNoRegistryKey)
        return code + " - the key store has no key " + std::string(kOrvaneKey) + "; nothing else was read";
    if (code == kErrNoServerName)
        return code + " - the client profile names no server ([Server Information] ComputerName is blank)";
    return code;
}

// The password cell as it may be shown: never the password, but whether it was readable.
std::string HiddenPassword(const Variant& cell, bool decoded) {
    // The marker is a fixed text put in place of a password that could not be decoded, so saying
    // that it is there gives nothing away. Pass decoded as false for a cell that is not to be
    // compared with the marker. An empty or unset cell is shown as hidden too.
    if (decoded && cell.IsString() && cell.AsString() == kBadPasswordMarker)
        return std::string(kHidden) + " (the stored form could not be decoded; see the alert log)";
    return kHidden;
}

// "" when only the file's owner may read it, else its permissions as "0644".
std::string ReadableByOthers(const std::string& path) {
    struct stat st {};
    // Read permission for the group counts as well as for others: 0640 gives "0640", while 0600
    // gives "". A path that stat cannot reach also gives "", so a missing file raises no complaint
    // about its mode.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
    char mode[8];
    // The mask drops the file type bits that st_mode also carries and leaves at most four octal
    // digits, which fit the buffer with their terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return mode;
}

// A stored password can be decoded without a key (and some are kept as written), so the
// file that holds one must be its owner's alone.
void CheckPasswordFile(Report& r, const std::string& path, const std::string& holds) {
    const std::string mode = ReadableByOthers(path);
    if (!mode.empty())
        r.Problem(path + " holds " + holds + " and other users can read it (mode " + mode + "): chmod 600 " + path);
}

// Why a file that is there cannot be read ("it is a folder", the system's reason), or ""
// when it is missing or can be read: the readers take such a file for a missing one.
std::string Unreadable(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    // Asked before opening, because on Linux a folder can be opened for reading and fails only at
    // the first read; this gives a plainer reason than the system's.
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::strerror(errno);
    char probe;
    // Opening can succeed where reading fails, so one byte is tried. An empty file sets only the
    // end-of-file and fail bits, not bad, and so counts as readable.
    in.read(&probe, 1);
    if (in.bad()) return std::strerror(errno);
    return {};
}

void KeyStoreLines(Report& r) {
    const std::string path = os::KeyStore::DefaultPath();
    // This test comes before the store is opened, since the readers take an unreadable file for a
    // missing one and the report would then give the wrong cause. The return leaves out the Key
    // line, which would say nothing of use without a store.
    if (const std::string why = Unreadable(path); !why.empty()) {
        r.Line("Key store", path + " (cannot be read: " + why + ")");
        r.Problem("the key store " + path + " cannot be read (" + why +
                  "): a run finds no installation (set ORVANE_REGISTRY to the key store's file)");
        return;
    }
    // A store that fails while being read becomes a line and a problem, so that the rest of the
    // report still appears.
    try {
        os::KeyStore store(path);
        if (!store.Exists()) {
            r.Line("Key store", path + " (missing)");
            r.Problem("the key store " + path + " does not exist (set ORVANE_REGISTRY to use another one)");
        } else {
            r.Line("Key store", path);
            // Looks for the first value that is not empty and whose name contains PASSWORD in any
            // case. One find is enough, because the permissions belong to the whole file; it is
            // named as key, backslash and value name so that the reader can locate it. The value
            // itself is never printed.
            std::string passwordKey;
            for (const std::string& key : store.Keys())
                for (const auto& [name, value] : store.ReadValues(key))
                    if (passwordKey.empty() && !value.empty() &&
                        text::UpperCase(name).find("PASSWORD") != std::string::npos)
                        passwordKey = key + "\\" + name;
            if (!passwordKey.empty()) CheckPasswordFile(r, path, "a password (" + passwordKey + ")");
        }
        // A missing key is only marked here and raises no problem; the callers raise one from the
        // profile's ErrorCode at the end.
        r.Line("Key", std::string(kOrvaneKey) + (store.KeyExists(kOrvaneKey) ? "" : " (missing)"));
    } catch (const Exception& e) {
        r.Line("Key store", path + " (unreadable)");
        r.Problem("the key store cannot be read: " + e.Message());
    }
}

// Where the profile came from: the key's path value, the profile type and the file.
void SourceLines(Report& r, const TOrvaneIniBase& ini, const char* pathValue, const std::string& base,
                 const char* fileName) {
    r.Line(pathValue, base.empty() ? "(empty)" : base);
    // Raised only when there is no ErrorCode, because the callers report a code as a problem of
    // its own and one cause would otherwise be listed twice.
    if (ini.ErrorCode.empty() && base.empty())
        r.Problem(std::string("the key has no ") + pathValue + " value, or an empty one: no profile file was read");
    const std::string& type = ini.ProfileType;
    const std::string& profileFile = ini.ProfileFile;
    r.Line("ProfileType", type + ProfileTypeMeaning(type));
    r.Line("UserName", ini.UserName);
    if (profileFile.empty()) return;
    const std::string unreadable = Unreadable(profileFile);
    const bool exists = os::FileExists(profileFile);
    // Unreadable is tested first and wins over whatever FileExists says, so a folder or a locked
    // file in the profile's place is never shown as found or as merely missing.
    r.Line("ProfileFile", profileFile + (!unreadable.empty() ? " (cannot be read: " + unreadable + ")"
                                         : exists            ? ""
                                                             : " (not found)"));
    // With per-user profiles, a file equal to the base path plus the bare file name means the
    // shared one was taken: base "/srv/orvane/" and "/srv/orvane/OrvaneS.ini", for instance. The
    // comparison needs the base to end in a slash. This is a remark, not a problem; its 18 blanks
    // line it up with the values above.
    if (!type.empty() && type != "0" && profileFile == base + fileName)
        r.Text("                  (no " + base + "Profile/" + ini.UserName + "/" + fileName +
               ", so the shared file is used)");
    if (!unreadable.empty())
        r.Problem("the profile file " + profileFile + " is there but cannot be read (" + unreadable +
                  "): a run takes every setting's default, so it would connect to the default alias and look for "
                  "its modules in the default work DLL folder");
    else if (!exists)
        r.Problem("the profile file " + profileFile + " does not exist: every setting shows its default");
}

void CodePageLines(Report& r, const TOrvaneIniBase& ini) {
    r.Line("Code pages", "system " + ini.SystemCodePage + ", UI " + ini.UICodePage + ", DB " + ini.DBCodePage);
    r.Line("ConvertMode", ConvertModeMeaning(ini.ConvertMode));
    r.Line("DBConvertMode", DBConvertModeMeaning(ini.DBConvertMode));
    // The library is looked up only when texts are to be converted. The first candidate that fits
    // wins, so the order of the list matters. A name without a slash is left to the dynamic
    // loader's own search and cannot be tested as a path, so it is accepted as it stands and ends
    // the search.
    if (ini.ConvertMode != 0) {
        std::string found;
        for (const std::string& candidate : TTranslator::LibraryCandidates())
            if (candidate.find('/') == std::string::npos || os::FileExists(candidate)) {
                found = candidate.find('/') == std::string::npos ? candidate + " (through the loader's search)" : candidate;
                break;
            }
        r.Line("Language library", found);
    }
}

void WorkDLLLines(Report& r, const TStrings& paths) {
    r.Text("Work DLL folders:");
    // A missing folder is marked in the list but is no problem, so it does not change the exit
    // status.
    for (const std::string& p : paths.Items())
        r.Text("  " + p + (os::DirectoryExists(p) ? "" : "  (missing)"));
}

// The run log settings, which the framework reads from the profile file itself.
void RunLogLines(Report& r, const TOrvaneIniS& ini) {
    std::string folder, link, logo;
    // When the file is missing or unreadable all three settings stay empty, and the report goes on
    // as if they were not set: BATCHPath becomes a problem, the other two show their defaults.
    if (os::FileExists(ini.ProfileFile) && Unreadable(ini.ProfileFile).empty()) {
        os::IniFile file(ini.ProfileFile);
        folder = file.ReadString("BATCH Setting", "BATCHPath", "");
        link = file.ReadString("BATCH Setting", "LogLinkURL", "");
        logo = file.ReadString("BATCH Setting", "LogLogoText", "");
    }
    if (folder.empty()) {
        r.Line("BATCHPath", "(not set)");
        r.Problem("[BATCH Setting] BATCHPath is not set: a run cannot write its run log and reports "
                  "\"Write To LogFile Error!!\" (unless it runs with the log off)");
    } else {
        // The setting is resolved against ServerPath before any test, so a relative folder is not
        // judged from the directory this command happens to be started in. The slash added here is
        // relied on below, where the last character is cut off.
        const std::string resolved = os::IncludeTrailingSlash(ResolvePath(folder, ini.ServerPath));
        std::string state;
        // Four outcomes: writable, not writable, taken by something that is not a folder, and
        // missing. The middle two are problems; a missing folder is only noted, as the first run
        // makes it.
        if (os::DirectoryExists(resolved)) {
            if (::access(resolved.c_str(), W_OK) != 0) {
                state = " (not writable)";
                r.Problem("the run log folder " + resolved + " cannot be written: " + std::strerror(errno));
            }
        } else if (struct stat st {}; ::stat(resolved.substr(0, resolved.size() - 1).c_str(), &st) == 0) {
            state = " (not a folder)";
            r.Problem("the run log folder " + resolved + " is a file, not a folder");
        } else {
            state = " (missing; the first run makes it)";
        }
        r.Line("BATCHPath", resolved == folder ? folder + state : folder + " = " + resolved + state);
    }
    r.Line("LogLinkURL", link.empty() ? "(default http://localhost/)" : link);
    r.Line("LogLogoText", logo.empty() ? "(default Orvane)" : logo);
}

// Decides which alias entries are masked. PASSWORD counts anywhere in the name, PWD only as the
// whole name, both in any case and with blanks around them: "db_password" and " Pwd " match,
// "PWDFILE" does not.
bool IsPasswordName(const std::string& name) {
    const std::string upper = text::UpperCase(text::Trim(name));
    return upper.find("PASSWORD") != std::string::npos || upper == "PWD";
}

// One database connection the profile configures: its row of DBSettings.
struct ConfiguredDatabase {
    // The label serves both as the first word of the output line and in problem texts; the row is
    // the first index into DBSettings. Code that treats the main connection specially compares the
    // row with dsMain, not the position in the table, so the table may be reordered.
    const char* label;
    int row;
};
constexpr ConfiguredDatabase kDatabases[] = {{"main", dsMain}, {"temporary", dsTemp}, {"EDI", dsEDI}};

// An unset cell and a blank one both give "", so callers need a single test for "nothing
// configured". Use Quoted where the difference should be seen.
std::string Cell(const Variant& cells, int row, int column) {
    const Variant& v = cells.At(row, column);
    return v.IsEmpty() ? std::string() : v.AsString();
}

// The alias of a connection as the engine will read it: its driver, data source or folder,
// and every other entry, passwords hidden. A main alias that cannot serve a run is a problem;
// the others only matter to the programs that use them.
void AliasLines(Report& r, const Variant& cells) {
    r.Text("Database aliases:");
    for (const ConfiguredDatabase& d : kDatabases) {
        const std::string alias = Cell(cells, d.row, dsAlias);
        std::string label = std::string("  ") + d.label;
        // Pads the label to 13 characters: "  temporary" has 11 and gets two blanks. resize would
        // also cut, so a longer label needs a larger width here, in ConnectionLines and in the
        // indent of the second line below.
        label.resize(13, ' ');
        const bool main = d.row == dsMain;
        if (!db::AliasExists(alias)) {
            r.Text(label + alias + ": not in the key store" + (main ? "" : " (no batch run uses it)"));
            if (main)
                r.Problem("the main database alias " + alias + " is not in the key store (no [" + db::kAliasRoot + "\\" +
                          alias + "]): a run cannot connect");
            continue;
        }
        std::vector<std::string> params;
        try {
            params = db::GetAliasParams(alias);
        } catch (const Exception& e) {
            r.Text(label + alias + ": " + e.Message());
            if (main) r.Problem("the main database alias " + alias + " cannot be read: " + e.Message());
            continue;
        }
        TStringList values;
        for (const std::string& p : params) values.Add(p);
        const std::string driver = text::Trim(values.Values("DRIVER"));
        // A database name in the profile goes before the alias's own DATABASE NAME entry, which is
        // used only when the profile's cell is empty.
        const std::string database =
            !Cell(cells, d.row, dsDBName).empty() ? Cell(cells, d.row, dsDBName) : text::Trim(values.Values("DATABASE NAME"));
        std::string summary = alias + ": driver " + (driver.empty() ? "sqlite (the default)" : driver);
        std::string others;
        for (const std::string& p : params) {
            // An entry without an equals sign leaves eq at npos, and substr then takes the whole
            // entry as the name. DRIVER is skipped because the summary already carries it; a
            // password entry keeps its name but not its value, so "PASSWORD=abc" shows as
            // "PASSWORD=******".
            const size_t eq = p.find('=');
            const std::string name = text::Trim(p.substr(0, eq));
            if (text::SameText(name, "DRIVER")) continue;
            others += (others.empty() ? "" : ", ") + (IsPasswordName(name) ? name + "=" + kHidden : p);
        }
        if (driver.empty() || text::SameText(driver, "sqlite")) {
            const std::string folder = os::IncludeTrailingSlash(text::Trim(values.Values("PATH")));
            // PATH "/data" and database "DEMO" lead to "/data/DEMO.db". The name is put together
            // here only to test and show it; nothing is opened.
            const std::string file = folder + database + ".db";
            const bool folderThere = !folder.empty() && os::DirectoryExists(folder);
            const bool fileThere = os::FileExists(file);
            summary += ", folder " + (folder.empty() ? std::string("(not set)") : folder + (folderThere ? "" : " (missing)")) +
                       ", database " + database + (folder.empty() ? "" : " (" + file + (fileThere ? ")" : ", missing)"));
            // A chain, so that only the first cause is reported: without a folder the file is
            // bound to be missing too. An alias with CREATE=TRUE may lack its file without a
            // problem, but its data folder must still exist.
            if (main && folder.empty()) r.Problem("the main database alias " + alias + " names no PATH (its data folder)");
            else if (main && !folderThere) r.Problem("the data folder " + folder + " of the alias " + alias + " does not exist");
            else if (main && !fileThere && !text::SameText(text::Trim(values.Values("CREATE")), "TRUE"))
                r.Problem("the main database file " + file + " does not exist: a run cannot connect");
        } else if (text::SameText(driver, "odbc")) {
            const std::string dsn = text::Trim(values.Values("ODBC DSN"));
            // The engine lists the data source's entries after the alias's own: none means
            // that unixODBC does not know it either.
            const size_t own = os::KeyStore().ReadValues(std::string(db::kAliasRoot) + "\\" + alias).size();
            // With 3 entries in the key store, a list of 7 means the data source added 4 and is
            // defined; a list of 3 means it added none. The count in the store must therefore be
            // taken from the same alias key.
            const bool known = params.size() > own;
            summary += ", data source " + (dsn.empty() ? std::string("(not set)") : dsn + (known ? "" : " (not defined)")) +
                       ", database " + database;
            if (main && dsn.empty()) r.Problem("the main database alias " + alias + " names no ODBC DSN");
            else if (main && !known)
                r.Problem("the data source " + dsn + " of the alias " + alias +
                          " is defined in no odbc.ini ($ODBCINI or ~/.odbc.ini, $ODBCSYSINI/odbc.ini or /etc/odbc.ini)");
        } else {
            summary += ", database " + database;
            if (main) r.Problem("the main database alias " + alias + " names the driver '" + driver + "', which batchsvr lacks");
        }
        r.Text(label + summary);
        if (!others.empty()) r.Text(std::string(13, ' ') + others);
    }
}

// Opens each configured connection as a run would (alias, login, password, database) and
// says whether it answered. The reason of a failure never carries the password.
void ConnectionLines(Report& r, const Variant& cells) {
    r.Text("Connections:");
    for (const ConfiguredDatabase& d : kDatabases) {
        const std::string alias = Cell(cells, d.row, dsAlias);
        const std::string login = Cell(cells, d.row, dsLogin);
        const std::string password = Cell(cells, d.row, dsPassword);
        const std::string database = Cell(cells, d.row, dsDBName);
        std::string label = std::string("  ") + d.label;
        label.resize(13, ' ');
        const bool main = d.row == dsMain;
        // The main connection is tried even when its alias is missing, so that the engine's own
        // reason appears as a run would meet it. The others are optional and are passed over.
        if (!main && !db::AliasExists(alias)) {
            r.Text(label + alias + ": not checked (the alias is not in the key store)");
            continue;
        }
        const std::string who = alias + " as " + (login.empty() ? "(no login)" : login) +
                                (database.empty() ? "" : ", database " + database);
        try {
            // The connection lives inside the try block, so it is destroyed on every round, also
            // when Open throws, before the handler runs and the next one starts. Each gets a
            // database name of its own, such as dbnProfileCheckmain.
            TDatabase connection;
            connection.SetDatabaseName(std::string("dbnProfileCheck") + d.label);
            connection.AliasName = alias;
            // No prompt, so that the command can run unattended; login and password are handed
            // over as parameters instead and must be in place before Open.
            connection.LoginPrompt = false;
            connection.Params.Add("USER NAME=" + login);
            connection.Params.Add("PASSWORD=" + password);
            if (!database.empty()) connection.Params.Add("DATABASE NAME=" + database);
            connection.Open();
            // Asked while the connection is still open, since the line is written only after
            // Close. That way "ok" also covers a clean close.
            const std::string kind = connection.ServerKind();
            connection.Close();
            r.Text(label + who + ": ok (" + kind + ")");
        } catch (const std::exception& e) {
            std::string reason = e.what();
            // The drivers leave the password out; this makes sure of it.
            if (password.size() >= 3)
                for (size_t at; (at = reason.find(password)) != std::string::npos;) reason.replace(at, password.size(), kHidden);
            r.Text(label + who + ": failed: " + reason);
            // Here a failure of any of the connections is a problem, whereas AliasLines raises one
            // for the main alias alone: --check asks about each connection that is configured.
            r.Problem(std::string("the ") + d.label + " database connection failed: " + reason);
        }
    }
}

// Builds the server report from top to bottom: key store, where the profile came from, its
// settings, then the databases. Each block only adds lines and problems to the shared report, and
// a failed block does not stop the later ones, so one call shows as much as can be found.
// Connections are opened only on request; everything else is read without logging in anywhere.
int ServerReport(std::ostream& out, bool checkConnections) {
    Report r(out);
    r.Text("Server profile");
    KeyStoreLines(r);
    TOrvaneIniS ini;
    SourceLines(r, ini, "ServerPath", ini.ServerPath, "OrvaneS.ini");
    r.Line("Version", ini.Version);
    CodePageLines(r, ini);
    static const char* const kinds[] = {"0 (MSSQL or another kind)", "1 (ORACLE)", "2 (DB2)"};
    // The cast to unsigned lets one comparison guard the table: a negative value turns into a very
    // large one and is printed as a number instead of indexing outside the three texts.
    const auto kind = static_cast<unsigned>(ini.MainDBKind);
    r.Line("MainDBKind", kind < 3 ? kinds[kind] : std::to_string(kind));
    r.Line("SupportCallBack", ini.SupportCallBack ? "true" : "false");
    // Without cells there is nothing to look up, so the alias, run log, folder and connection
    // blocks are left out together. The permission check and the ErrorCode below do not depend on
    // them and still run.
    if (ini.DBSettings.IsEmpty()) {
        r.Line("DBSettings", "(not read)");
    } else {
        const Variant& c = ini.DBSettings;
        r.Text("DBSettings:");
        r.Text("  main       alias " + Quoted(c.At(0, 0)) + ", login " + Quoted(c.At(0, 1)) + ", password " +
               HiddenPassword(c.At(0, 2), true) + ", type " + Quoted(c.At(0, 3)) + ", database " +
               Quoted(c.At(0, 4)) + ", server " + Quoted(c.At(0, 5)));
        r.Text("  temporary  alias " + Quoted(c.At(1, 0)) + ", login " + Quoted(c.At(1, 1)) + ", password " +
               HiddenPassword(c.At(1, 2), true) + ", type " + Quoted(c.At(1, 3)) + ", database " +
               Quoted(c.At(1, 4)));
        r.Text("  password control server " + Quoted(c.At(2, 0)) + ", port " + Quoted(c.At(2, 1)) +
               ", client socket port " + Quoted(c.At(2, 2)) + "; collation " + Quoted(c.At(2, 3)));
        // The EDI password is passed as not decoded, so no remark about its stored form appears,
        // and the loop below covers only the main and temporary rows.
        r.Text("  EDI        alias " + Quoted(c.At(3, 0)) + ", login " + Quoted(c.At(3, 1)) + ", password " +
               HiddenPassword(c.At(3, 2), false));
        for (int row : {0, 1})
            if (c.At(row, 2).IsString() && c.At(row, 2).AsString() == kBadPasswordMarker)
                r.Problem(std::string(row == 0 ? "[DBE Setting] XXXXXX" : "[DBE Setting] TempPassword") +
                          " is not in the stored form; the batch will log in with a wrong password");
        AliasLines(r, c);
        RunLogLines(r, ini);
        WorkDLLLines(r, ini.WorkDLLPaths);
        if (checkConnections) ConnectionLines(r, c);
    }
    // The file is read again on its own, because the question is whether it holds a password at
    // all, not what the profile reader made of it. The first key with a value is enough to name,
    // as the permissions concern the whole file.
    if (!ini.ProfileFile.empty() && os::FileExists(ini.ProfileFile)) {
        std::string held;
        try {
            os::IniFile file(ini.ProfileFile);
            for (const char* key : {"XXXXXX", "TempPassword", "EctPassword"})
                if (held.empty() && !file.ReadString("DBE Setting", key, "").empty())
                    held = std::string("a database password ([DBE Setting] ") + key + ")";
        } catch (const Exception&) {
            // A file that cannot be read shows no password to check; the lines above already
            // report what the profile reader made of it.
        }
        if (!held.empty()) CheckPasswordFile(r, ini.ProfileFile, held);
    }
    r.Line("ErrorCode", ErrorCodeMeaning(ini.ErrorCode));
    // Any code makes the exit status 1, also one that ErrorCodeMeaning does not explain.
    if (!ini.ErrorCode.empty()) r.Problem("ErrorCode " + ini.ErrorCode + ": the batch makes no database connection");
    return r.Finish();
}

// Follows the same order as ServerReport and shares its key store, source and code page blocks.
// The client profile names servers instead of databases, so there are no alias, run log or
// connection blocks.
int ClientReport(std::ostream& out) {
    Report r(out);
    r.Text("Client profile");
    KeyStoreLines(r);
    TOrvaneIniC ini;
    SourceLines(r, ini, "ClientPath", ini.ClientPath, "OrvaneC.ini");
    r.Line("LangType", ini.LangType);
    r.Line("Version", ini.Version);
    CodePageLines(r, ini);
    r.Line("SupportCallBack", ini.SupportCallBack ? "true" : "false");
    if (ini.Servers.IsEmpty()) {
        r.Line("Servers", "(none)");
    } else {
        r.Text("Servers:");
        // The servers run along the second dimension, with the name in row 0 and the port in row
        // 1. HighBound gives the last index, not a count, hence the <=: a bound of 1 means two
        // servers.
        for (int k = 0; k <= ini.Servers.HighBound(2); ++k)
            r.Text("  " + Quoted(ini.Servers.At(0, k)) + " port " + Quoted(ini.Servers.At(1, k)));
    }
    // The folders are listed only when the profile was loaded.
    if (ini.Loaded()) WorkDLLLines(r, ini.WorkDLLPaths);
    r.Line("ErrorCode", ErrorCodeMeaning(ini.ErrorCode));
    if (!ini.ErrorCode.empty()) r.Problem("ErrorCode " + ini.ErrorCode);
    return r.Finish();
}

}  // namespace

// checkConnections has no effect on the client report; the command refuses that combination before
// it gets here.
int RunProfileReport(bool client, std::ostream& out, bool checkConnections) {
    return client ? ClientReport(out) : ServerReport(out, checkConnections);
}

// Reads one line and ignores what follows. An empty line is accepted and encoded as an empty
// password; only input that ends before any character gives status 2. The encoded form goes to out
// alone and messages go to err, so the output can be redirected straight into a file.
int RunEncodePassword(std::istream& in, std::ostream& out, std::ostream& err) {
    std::string password;
    if (!std::getline(in, password)) {
        err << "batchsvr profile: no password on standard input (type it and press Enter, or pipe it in)\n";
        return 2;
    }
    // getline removes the line feed but not the carriage return of a Windows text file. Without
    // this, "abc" from such a file would be encoded with a fourth character and the login would
    // fail.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    out << EncodeSQLSa(password) << '\n';
    return 0;
}

void AddProfileCommand(CLI::App& app, int& exitStatus) {
    struct Options {
        bool client = false;
        bool encode = false;
        bool check = false;
        CheckRequest company;
    };
    // The parser writes into these options and the callback reads them long after this function
    // has returned, so they are held by shared_ptr, which the callback copies. exitStatus is
    // captured by reference and must outlive the parsing.
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("profile", "Show what a run reads from the key store and the server profile");
    cmd->add_flag("--client", options->client, "Show the client profile (OrvaneC.ini) instead");
    cmd->add_flag("--check", options->check,
                  "Also open each configured database connection and report whether it answered, or why not");
    cmd->add_option("--company", options->company.Company,
                    "With --check: also say whether this company is ready for DHQB01, as batchsvr check does")
        ->type_name("COMPANY");
    cmd->add_option("--database", options->company.Database,
                    "With --company: the company database (default: the company's name)")
        ->type_name("DATABASE");
    cmd->add_option("--need-date", options->company.NeedDate,
                    "With --company: the date the runs' goods are needed by, as batchsvr check takes it")
        ->type_name("YYYYMMDD");
    cmd->add_flag("--encode-password", options->encode,
                  "Read a password from standard input and print the form to store in "
                  "[DBE Setting] XXXXXX or TempPassword");
    cmd->footer(HelpFooterText(
        {"The key store is $ORVANE_REGISTRY, else /etc/orvane/registry.ini. Passwords are never shown.",
         {"batchsvr profile --check --company DEMO", "batchsvr profile --encode-password < password.txt"},
         {{"0", "the profile was read without a problem (with --company: and the company is ready)"},
          {"1", "a problem was named (with --company: or something is missing)"},
          {"2", "bad arguments: options that do not go together, or no password on standard input"},
          {"3", "with --company: the profile or a database failed"}}}));
    // Runs once the arguments are parsed. Every refused combination is tested before the report
    // starts, so status 2 comes with a message on the error stream and no half-written report.
    // --encode-password is handled first and returns, so it never touches the key store.
    cmd->callback([options, &exitStatus] {
        if (options->encode) {
            if (options->client) {
                std::cerr << "batchsvr profile: --encode-password and --client do not go together\n";
                exitStatus = 2;
                return;
            }
            exitStatus = RunEncodePassword(std::cin, std::cout, std::cerr);
            return;
        }
        if (options->check && options->client) {
            std::cerr << "batchsvr profile: --check and --client do not go together (the client profile names no "
                         "database)\n";
            exitStatus = 2;
            return;
        }
        if (!options->company.Company.empty() && !options->check) {
            std::cerr << "batchsvr profile: --company goes with --check\n";
            exitStatus = 2;
            return;
        }
        exitStatus = RunProfileReport(options->client, std::cout, options->check);
        if (options->company.Company.empty()) return;
        // The flush puts the whole report out before RunCheck starts writing to either stream.
        std::cout << "\n" << std::flush;
        // The worse result wins: a report with problems (1) and a ready company (0) give 1, a
        // clean report (0) and a failed database (3) give 3. Assigning the second status alone
        // would lose the problems of the first.
        exitStatus = std::max(exitStatus, RunCheck(options->company, std::cout, std::cerr));
    });
}
