// The installation as init, load and check see it.
#include "host/CompanySetup.h"

#include <vector>

#include "host/HostError.h"
#include "platform/db/DB.h"
#include "platform/db/PostgresDialect.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"
#include "platform/text/StringList.h"
#include "profile/AlertLog.h"
#include "profile/OrvaneINI.h"

// Reads the server profile into the values that setup work needs, names the place where a database
// lies, and writes a code page back into the profile. Reading goes in order of dependence: key
// store, profile file, the alias and main database names, the alias in the key store, the code
// page. The first check that fails raises EHostError, so a profile that is returned has passed
// them all. Recording a code page changes only the file: an InstallationProfile read before it
// keeps its old DBCodePage.
InstallationProfile ReadInstallationProfile() {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty())
        throw EHostError("the server profile cannot be read (error " + ini.ErrorCode + "): the key store " +
                         os::KeyStore::DefaultPath() + " has no usable " + kOrvaneKey + " (batchsvr profile says why)");
    if (ini.ProfileFile.empty() || !os::FileExists(ini.ProfileFile))
        throw EHostError("the server profile " + (ini.ProfileFile.empty() ? std::string("(none)") : ini.ProfileFile) +
                         " does not exist: copy one of /usr/share/orvane/examples/*/OrvaneS.ini there first");
    InstallationProfile p;
    p.ProfileFile = ini.ProfileFile;
    const Variant& cells = ini.DBSettings;
    p.Alias = text::Trim(cells.At(dsMain, dsAlias).AsString());
    p.MainDatabase = text::Trim(cells.At(dsMain, dsDBName).AsString());
    if (p.Alias.empty()) throw EHostError("the server profile " + p.ProfileFile + " names no alias ([DBE Setting] MainAlias)");
    if (p.MainDatabase.empty())
        throw EHostError("the server profile " + p.ProfileFile + " names no main database ([DBE Setting] MainDBName)");
    if (!db::AliasExists(p.Alias))
        throw EHostError("the alias " + p.Alias + " of the server profile is not in the key store " +
                         os::KeyStore::DefaultPath() + " (no [" + db::kAliasRoot + "\\" + p.Alias + "])");
    const std::optional<int> codePage = text::TryStrToInt(text::Trim(ini.DBCodePage));
    if (!codePage)
        throw EHostError("the server profile " + p.ProfileFile + " has DBCodePage=" + ini.DBCodePage +
                         ", which is no code page ([CodePage] DBCodePage: 936, 950 or 65001)");
    p.DBCodePage = *codePage;
    return p;
}

std::string DatabasePlace(const std::string& alias, const std::string& database) {
    TStringList values;
    for (const std::string& p : db::GetAliasParams(alias)) values.Add(p);
    const std::string driver = text::Trim(values.Values("DRIVER"));
    // An alias without a DRIVER counts as sqlite. PATH=/data and the database MAIN give
    // /data/MAIN.db.
    if (driver.empty() || text::SameText(driver, "sqlite"))
        return os::IncludeTrailingSlash(text::Trim(values.Values("PATH"))) + database + ".db";
    if (text::SameText(driver, "odbc"))
        return "schema " + db::PostgresSchemaName(database) + " of the data source " + text::Trim(values.Values("ODBC DSN"));
    return database + " of the alias " + alias;
}

std::string CodePageName(int codePage) {
    switch (codePage) {
        case 936: return "936 (GB)";
        case 950: return "950 (Big5)";
        case 65001: return "65001 (UTF-8)";
        // Reading the profile checks only that the code page is a number, so others can arrive
        // here: 1252 gives "1252".
        default: return std::to_string(codePage);
    }
}

// Works on the whole text in memory: splits it into lines, finds the first [CodePage] section,
// replaces or inserts the entry, and joins the lines again.
void RecordDBCodePage(const std::string& profileFile, int codePage) {
    const std::string original = os::LoadText(profileFile);
    // One CRLF anywhere decides for the whole file, since the lines are kept without their ends
    // and all get this one back.
    const std::string lineBreak = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    // "a\nb" and "a\nb\n" both give two lines: a break at the very end starts no further, empty
    // line.
    for (size_t at = 0; at < original.size();) {
        size_t end = original.find('\n', at);
        if (end == std::string::npos) end = original.size();
        std::string line = original.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    const std::string entry = "DBCodePage=" + std::to_string(codePage);
    auto isSection = [](const std::string& line) {
        const std::string t = text::Trim(line);
        return t.size() >= 2 && t.front() == '[' && t.back() == ']';
    };
    // lines.size() stands for "not found"; the loop also ends on it, so the first matching section
    // wins.
    size_t section = lines.size();
    for (size_t i = 0; i < lines.size() && section == lines.size(); ++i) {
        const std::string t = text::Trim(lines[i]);
        if (isSection(t) && text::SameText(text::Trim(t.substr(1, t.size() - 2)), "CodePage")) section = i;
    }
    bool done = false;
    if (section < lines.size()) {
        size_t i = section + 1;
        // Stops at the next section header, so a DBCodePage key of another section is left alone.
        for (; i < lines.size() && !isSection(lines[i]); ++i) {
            const std::string t = text::Trim(lines[i]);
            // A commented entry such as ";DBCodePage=950" stays as it is and does not count as the
            // key.
            if (t.empty() || t[0] == ';' || t[0] == '#') continue;
            const size_t eq = t.find('=');
            if (eq != std::string::npos && text::SameText(text::Trim(t.substr(0, eq)), "DBCodePage")) {
                lines[i] = entry;
                done = true;
                break;
            }
        }
        // Directly below the header, the entry is sure to belong to this section, whatever
        // follows.
        if (!done) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section) + 1, entry);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.push_back("[CodePage]");
        lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : lines) text += line + lineBreak;
    // Written in place: the file keeps its owner and permissions (it holds a password).
    os::SaveText(profileFile, text);
}
