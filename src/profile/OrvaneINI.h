#pragma once
// The server profile "OrvaneS.ini" and the client profile "OrvaneC.ini". Both are found
// through the machine key HKEY_LOCAL_MACHINE\Software\NXR\Orvane and read once, when the
// object is made; users copy the fields they need and free the object at once. A missing
// key, value or file never raises: it shows in ErrorCode and in the defaults.
//
// Folders are POSIX paths and every folder field ends in "/". A profile value that begins
// with "/" is absolute; one that begins with "\" (as profiles written for the original
// installation do) or with anything else is relative to the installation folder.
#include <cstdint>
#include <string>

#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"

// Path unchanged when it begins with "/"; Base + Path without its first character when
// Path begins with "\"; Base + Path otherwise.
std::string ResolvePath(const std::string& Path, const std::string& Base);

// Error codes of a failed load (message references of the message table).
inline constexpr const char* kErrNoRegistryKey = "E;000015";
inline constexpr const char* kErrNoServerName = "E;000016";

// Database kinds of MainDBKind.
inline constexpr uint8_t dbkMSSQL = 0, dbkORACLE = 1, dbkDB2 = 2;

// DBSettings rows and columns.
inline constexpr int dsMain = 0, dsTemp = 1, dsPasswordCtrl = 2, dsEDI = 3;
inline constexpr int dsAlias = 0, dsLogin = 1, dsPassword = 2, dsDBType = 3, dsDBName = 4,
                     dsServerName = 5;

class TOrvaneIniS {
public:
    TOrvaneIniS();  // runs LoadProfile
    TOrvaneIniS(const TOrvaneIniS&) = delete;
    TOrvaneIniS& operator=(const TOrvaneIniS&) = delete;

    // Reads the key store and the profile file again; true when it ran to the end.
    bool LoadProfile();
    // Replaces Dest's contents with the resolved work DLL folders.
    void AssignWorkDLLPaths(TStrings& Dest) const;
    // The result of the last LoadProfile.
    bool Loaded() const noexcept { return loaded_; }

    std::string ServerPath;     // the key store's ServerPath, ending in "/"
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
    // 4 x 6 cells [row, column] (rows ds*, columns ds*); empty until the file is opened.
    // Row 2: [2,0] password-control server, [2,1] its port, [2,2] client socket port,
    // [2,3] database collation. The EDI password [3,2] is kept as stored.
    Variant DBSettings;
    std::string ErrorCode;       // "" or kErrNoRegistryKey
    TStringList WorkDLLPaths;    // resolved folders, each ending in "/"
    std::string Version;
    uint8_t MainDBKind = dbkMSSQL;

private:
    bool loaded_ = false;
};

class TOrvaneIniC {
public:
    TOrvaneIniC();  // runs LoadProfile
    TOrvaneIniC(const TOrvaneIniC&) = delete;
    TOrvaneIniC& operator=(const TOrvaneIniC&) = delete;

    bool LoadProfile();
    void AssignWorkDLLPaths(TStrings& Dest) const;
    bool Loaded() const noexcept { return loaded_; }

    std::string ClientPath;     // the key store's ClientPath, ending in "/"
    std::string ProfileFolder;
    std::string ProfileType = "0";
    std::string UserName = "Default";
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    std::string SystemCodePage;
    uint8_t ConvertMode = 0;
    uint8_t DBConvertMode = 0;
    bool SupportCallBack = false;
    std::string ProfileFile;
    // 2 x n cells: [0,k] server name or address (text), [1,k] its port (integer).
    // Empty when the load stopped before the server list.
    Variant Servers;
    std::string ErrorCode;       // "", kErrNoRegistryKey or kErrNoServerName
    std::string LangType;
    TStringList WorkDLLPaths;
    std::string Version;

private:
    bool loaded_ = false;
};

// The conversion mode rules shared by both profiles (exact text comparisons).
uint8_t ComputeConvertMode(const std::string& UICodePage, const std::string& SystemCodePage);
uint8_t ComputeDBConvertMode(const std::string& UICodePage, const std::string& DBCodePage);
