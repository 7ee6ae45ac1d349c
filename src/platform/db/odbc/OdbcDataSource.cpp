// The entries of an ODBC data source as unixODBC finds them, passwords left out.
#include "platform/db/odbc/OdbcDataSource.h"

#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

namespace db {

// Collects the candidate files in order of precedence and takes the entries of the first one that
// has the section dsn, without merging sections across files; the result is empty when none has
// it.
std::vector<std::pair<std::string, std::string>> DataSourceEntries(const std::string& dsn) {
    std::vector<std::string> files;
    const std::string userIni = os::GetEnv("ODBCINI");
    if (!userIni.empty()) files.push_back(userIni);
    else if (const std::string home = os::GetEnv("HOME"); !home.empty()) files.push_back(os::JoinPath(home, ".odbc.ini"));
    const std::string sysDir = os::GetEnv("ODBCSYSINI");
    // ODBCSYSINI names a directory, whereas ODBCINI above is the path of the file itself.
    files.push_back(os::JoinPath(sysDir.empty() ? "/etc" : sysDir, "odbc.ini"));
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& f : files) {
        os::IniFile ini(f);
        if (!ini.SectionExists(dsn)) continue;
        for (const std::string& entry : ini.ReadSectionValues(dsn)) {
            const size_t eq = entry.find('=');
            // Without a '=', eq is npos, so the whole entry becomes the name and its value below
            // is empty.
            std::string name = text::Trim(entry.substr(0, eq));
            if (text::SameText(name, "PWD") || text::SameText(name, "PASSWORD")) continue;
            out.emplace_back(std::move(name), eq == std::string::npos ? std::string() : entry.substr(eq + 1));
        }
        // Ends the search even if the section gave no entries.
        break;
    }
    return out;
}

}  // namespace db
