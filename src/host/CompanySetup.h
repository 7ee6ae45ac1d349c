#pragma once
// What "batchsvr init", "load" and "check" share: the installation as its server profile
// names it (the main database's alias and name, the database code page), where a database
// of it lies, and recording the code page its databases are made for.
#include <string>

struct InstallationProfile {
    std::string ProfileFile;
    std::string Alias;         // [DBE Setting] MainAlias
    std::string MainDatabase;  // [DBE Setting] MainDBName
    int DBCodePage = 936;      // [CodePage] DBCodePage
};

// Raises EHostError saying what to mend when the key store or the profile cannot be read,
// or the profile names no alias or no main database.
InstallationProfile ReadInstallationProfile();

// For people: the file of a database on the embedded database, or "schema x of the data
// source D" on a server.
std::string DatabasePlace(const std::string& alias, const std::string& database);

// "936 (GB)", "950 (Big5)", "65001 (UTF-8)".
std::string CodePageName(int codePage);

// Writes DBCodePage=codePage into the [CodePage] section of the profile file, keeping every
// other line, its comments and the file's owner and permissions; the section or the key is
// added when missing. Raises EInOutError when the file cannot be written.
void RecordDBCodePage(const std::string& profileFile, int codePage);
