#pragma once
// The server profile "OrvaneS.ini" and the client profile "OrvaneC.ini". Both are found
// through the machine key HKEY_LOCAL_MACHINE\Software\NXR\Orvane and read once, when the
// object is made; users copy the fields they need and free the object at once. A missing
// key, value or file never raises: it shows in ErrorCode and in the defaults.
//
// Folders are POSIX paths and every folder field ends in "/". A profile value that begins
// with "/" is absolute; one that begins with "\" (as profiles carried over from older
// installations do) or with anything else is relative to the installation folder.
#include <cstdint>
#include <string>

#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"
#include "profile/DBKind.h"

// Path unchanged when it begins with "/"; Base + Path without its first character when
// Path begins with "\"; Base + Path otherwise.
std::string ResolvePath(const std::string& Path, const std::string& Base);

// Error codes of a failed load (message references of the message table).
inline constexpr const char* kErrNoRegistryKey = "E;000015";
inline constexpr const char* kErrNoServerName = "E;000016";

// DBSettings rows and columns.
inline constexpr int dsMain = 0, dsTemp = 1, dsPasswordCtrl = 2, dsEDI = 3;
inline constexpr int dsAlias = 0, dsLogin = 1, dsPassword = 2, dsDBType = 3, dsDBName = 4,
                     dsServerName = 5;

// One database connection of the server profile, a row of DBSettings read by name.
struct TDBConnectionSettings {
    std::string Alias;
    std::string Login;
    std::string Password;
    std::string DBType;
    std::string DBName;
    std::string ServerName;  // the main database's only: its alias's SERVER NAME
};

// Row 2 of DBSettings: the password-control server and the collation.
struct TPasswordControlSettings {
    std::string Server;
    int ServerPort = 0;
    int ClientSocketPort = 0;
    std::string Collation;
};

namespace os {
class IniFile;
}

// What the server and the client profile have in common: the same fields, read by the
// same rules from the same sections.
class TOrvaneIniBase {
public:
    TOrvaneIniBase(const TOrvaneIniBase&) = delete;
    TOrvaneIniBase& operator=(const TOrvaneIniBase&) = delete;

    // Replaces Dest's contents with the resolved work DLL folders.
    void AssignWorkDLLPaths(TStrings& Dest) const;
    // The result of the last LoadProfile.
    bool Loaded() const noexcept { return loaded_; }

    std::string ProfileFolder;  // the folder of ProfileFile
    std::string ProfileType = "0";  // empty or "0": one shared profile; else one per user
    std::string UserName = "Default";  // the logged-on user with per-user profiles
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    std::string SystemCodePage;  // the process code page as decimal text
    uint8_t ConvertMode = 0;     // 0, 2 or 4
    uint8_t DBConvertMode = 0;   // 0, 1 or 2
    bool SupportCallBack = false;
    std::string ProfileFile;     // full path of the file read (it may not exist)
    std::string ErrorCode;       // "" or one of the kErr* codes
    TStringList WorkDLLPaths;    // resolved folders, each ending in "/"
    std::string Version;

protected:
    TOrvaneIniBase() = default;
    ~TOrvaneIniBase() = default;

    // Puts the shared fields back to their defaults.
    void ResetCommon();
    // Reads the key's value pathValue into BasePath (ending in "/") and the profile type,
    // then picks the profile file fileName by the per-user rule. False when there is no
    // file to read: ErrorCode tells a missing key; an empty value leaves it blank.
    bool LocateProfile(const char* pathValue, const char* fileName, std::string& BasePath);
    // Version, code pages, conversion modes, the call-back flag of callBackSection and
    // the raw work DLL entries.
    void ReadCommon(const os::IniFile& ini, const char* callBackSection);
    // Turns the work DLL entries into folders under BasePath and marks the load complete.
    void Complete(const std::string& BasePath, const char* defaultFolder);

    bool loaded_ = false;
};

class TOrvaneIniS : public TOrvaneIniBase {
public:
    TOrvaneIniS();  // runs LoadProfile

    // Reads the key store and the profile file again; true when it ran to the end.
    bool LoadProfile();

    std::string ServerPath;     // the key store's ServerPath, ending in "/"
    // 4 x 6 cells [row, column] (rows ds*, columns ds*); empty until the file is opened.
    // Row 2: [2,0] password-control server, [2,1] its port, [2,2] client socket port,
    // [2,3] database collation. The EDI password [3,2] is kept as stored.
    Variant DBSettings;
    TDBKind MainDBKind = TDBKind::MSSQL;

    // The rows of DBSettings by what they hold; every value empty (or 0) while the table is
    // absent.
    TDBConnectionSettings MainDatabase() const;  // row 0
    TDBConnectionSettings TempDatabase() const;  // row 1, without a server name
    TDBConnectionSettings EDIDatabase() const;   // row 3: alias, login and the password as stored
    TPasswordControlSettings PasswordControl() const;  // row 2
};

class TOrvaneIniC : public TOrvaneIniBase {
public:
    TOrvaneIniC();  // runs LoadProfile

    bool LoadProfile();

    std::string ClientPath;     // the key store's ClientPath, ending in "/"
    // 2 x n cells: [0,k] server name or address (text), [1,k] its port (integer).
    // Empty when the load stopped before the server list; ErrorCode is then
    // kErrNoServerName when the profile names no server.
    Variant Servers;
    std::string LangType;
};

// The conversion mode rules shared by both profiles (exact text comparisons).
uint8_t ComputeConvertMode(const std::string& UICodePage, const std::string& SystemCodePage);
uint8_t ComputeDBConvertMode(const std::string& UICodePage, const std::string& DBCodePage);
