// The server and client profiles, found through the machine key store and read once.
#include "profile/OrvaneINI.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"
#include "profile/SQLSa.h"

namespace {

// What both profiles read from the machine key before they look for their file.
struct KeyValues {
    // The value as stored, "" when the key has none; LocateProfile adds the closing slash.
    std::string basePath;
    // The raw text, which may be empty; IsPerUser reads "" like "0".
    std::string profileType;
};

// nullopt when the key (or the whole store) cannot be read.
std::optional<KeyValues> ReadOrvaneKey(const char* pathValue) {
    // Opening the store and reading it share one try block, so a store that raises and a key that
    // is absent look the same to LocateProfile. A value missing from an existing key is no
    // failure: it comes back as "".
    try {
        os::KeyStore store;
        if (!store.KeyExists(kOrvaneKey)) return std::nullopt;
        return KeyValues{store.ReadString(kOrvaneKey, pathValue).value_or(""),
                         store.ReadString(kOrvaneKey, "ProfileType").value_or("")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An exact comparison: whatever is neither empty nor "0" asks for a profile per user, so "1" does
// and so does "N".
bool IsPerUser(const std::string& profileType) { return !profileType.empty() && profileType != "0"; }

// Sets folder, file and user name by the per-user rule; a per-user file that is missing
// falls back to the shared one (the user name stays).
void ChooseProfileFile(const std::string& base, const std::string& profileType, const char* fileName,
                       std::string& userName, std::string& folder, std::string& file) {
    // With base "/opt/orvane/" and user "u1", a per-user OrvaneS.ini is looked for as
    // "/opt/orvane/Profile/u1/OrvaneS.ini" and then as "/opt/orvane/OrvaneS.ini".
    folder = base;
    if (IsPerUser(profileType)) {
        userName = os::UserName();
        folder = base + "Profile/" + userName + "/";
    }
    file = folder + fileName;
    // For a shared profile this only sets the same values again. The shared file is not tested, so
    // the path handed back may name no file, and the reads that follow then give their defaults.
    if (!os::FileExists(file)) {
        folder = base;
        file = base + fileName;
    }
}

bool ReadFlag(const os::IniFile& ini, const char* section, const char* key) {
    // The upper-casing lets "yes" and "True" count as set. Other text, "2" for example, reads as
    // false, and so does a missing key through the default "0".
    std::string v = text::UpperCase(ini.ReadString(section, key, "0"));
    return v == "1" || v == "Y" || v == "YES" || v == "TRUE";
}

// Turns the section's name=value entries into bare folders, each ending in "/"; a section
// without entries gives the one default folder.
void ResolveWorkDLLPaths(TStringList& paths, const std::string& base, const char* defaultFolder) {
    // The default folder is joined as it stands, so base and defaultFolder must both end in "/"
    // already. LocateProfile sees to the first, the literals passed to Complete to the second.
    if (paths.Count() == 0) {
        paths.Add(base + defaultFolder);
        return;
    }
    // Each entry's own value: the section lists every name once, so it is the value that a
    // search by the entry's name finds, without a search per entry.
    for (int i = 0; i < paths.Count(); ++i)
        paths.Put(i, os::IncludeTrailingSlash(ResolvePath(paths.ValueFromIndex(i), base)));
}

}  // namespace

std::string ResolvePath(const std::string& Path, const std::string& Base) {
    // An absolute path goes back untouched, even when it holds a "\" further on.
    if (!Path.empty() && Path[0] == '/') return Path;
    // Only one leading "\" is dropped: "\S_PKG\Sub" with Base "/opt/orvane/" becomes
    // "/opt/orvane/S_PKG/Sub".
    std::string relative = !Path.empty() && Path[0] == '\\' ? Path.substr(1) : Path;
    // Profiles carried over from older installations write "\" between folders.
    for (char& c : relative)
        if (c == '\\') c = '/';
    // Nothing is put between the two parts, so Base must end in "/". An empty Path gives Base
    // itself.
    return Base + relative;
}

// A UI code page other than "936" gives 2 whatever the system uses. With "936" the system decides:
// "950" gives 4, anything else, such as "65001", gives 0.
uint8_t ComputeConvertMode(const std::string& UICodePage, const std::string& SystemCodePage) {
    if (UICodePage != "936") return 2;
    return SystemCodePage == "950" ? 4 : 0;
}

// Only the two mixed pairs convert: UI 950 on a 936 database gives 2, the reverse gives 1. Equal
// pages, or a page that is neither, give 0.
uint8_t ComputeDBConvertMode(const std::string& UICodePage, const std::string& DBCodePage) {
    if (UICodePage == "950" && DBCodePage == "936") return 2;
    if (UICodePage == "936" && DBCodePage == "950") return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------

void TOrvaneIniBase::AssignWorkDLLPaths(TStrings& Dest) const { Dest.Assign(WorkDLLPaths); }

// Runs first in both LoadProfile methods, so a repeated load keeps nothing of the one before, and
// one that stops early still leaves usable defaults and matching modes.
void TOrvaneIniBase::ResetCommon() {
    loaded_ = false;
    ErrorCode.clear();
    ProfileFolder.clear();
    ProfileType = "0";
    UserName = "Default";
    UICodePage = "936";
    DBCodePage = "936";
    // Set here and not in ReadCommon, which relies on it when it works out ConvertMode again.
    SystemCodePage = std::to_string(text::ProcessCodePage());
    SupportCallBack = false;
    ProfileFile.clear();
    // ReadCommon appends to this list, so without the clearing a second load would list the
    // folders twice.
    WorkDLLPaths.Clear();
    Version.clear();
    ConvertMode = ComputeConvertMode(UICodePage, SystemCodePage);
    DBConvertMode = ComputeDBConvertMode(UICodePage, DBCodePage);
}

bool TOrvaneIniBase::LocateProfile(const char* pathValue, const char* fileName, std::string& BasePath) {
    std::optional<KeyValues> key = ReadOrvaneKey(pathValue);
    if (!key) {
        ErrorCode = kErrNoRegistryKey;
        return false;
    }
    // ProfileType takes the stored text even when that is empty, replacing the default "0"; both
    // mean a shared profile.
    BasePath = key->basePath;
    ProfileType = key->profileType;
    // The caller sees false with a blank ErrorCode here, so testing ErrorCode alone does not tell
    // that a profile was read.
    if (BasePath.empty()) return false;
    // Must come before the file is chosen, because ChooseProfileFile appends names directly to the
    // base.
    BasePath = os::IncludeTrailingSlash(BasePath);
    ChooseProfileFile(BasePath, ProfileType, fileName, UserName, ProfileFolder, ProfileFile);
    return true;
}

// The flag's section is a parameter because the server profile keeps it in "DBPasswordCtrl" and
// the client profile in "Server Information".
void TOrvaneIniBase::ReadCommon(const os::IniFile& ini, const char* callBackSection) {
    Version = ini.ReadString("ProductVersion", "Version", "");
    UICodePage = ini.ReadString("CodePage", "UICodePage", "936");
    DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
    SupportCallBack = ReadFlag(ini, callBackSection, "SupportCallBack");
    // Still raw name=value entries; they become folders only in Complete.
    for (std::string& entry : ini.ReadSectionValues("WorkDLLPath")) WorkDLLPaths.Add(std::move(entry));
    // Both modes were set from the default pages in ResetCommon and must follow the pages just
    // read.
    ConvertMode = ComputeConvertMode(UICodePage, SystemCodePage);
    DBConvertMode = ComputeDBConvertMode(UICodePage, DBCodePage);
}

// The last step of a load. Any earlier return leaves loaded_ false, as ResetCommon set it.
void TOrvaneIniBase::Complete(const std::string& BasePath, const char* defaultFolder) {
    ResolveWorkDLLPaths(WorkDLLPaths, BasePath, defaultFolder);
    loaded_ = true;
}

// ---------------------------------------------------------------------------------------

TOrvaneIniS::TOrvaneIniS() { LoadProfile(); }

bool TOrvaneIniS::LoadProfile() {
    ResetCommon();
    ServerPath.clear();
    DBSettings = Variant();
    MainDBKind = TDBKind::MSSQL;
    if (!LocateProfile("ServerPath", "OrvaneS.ini", ServerPath)) return false;

    DBSettings = Variant::CreateArray2(0, 3, 0, 5);
    Variant& cells = DBSettings;
    os::IniFile ini(ProfileFile);
    const char* dbe = "DBE Setting";
    ReadCommon(ini, "DBPasswordCtrl");
    cells.At(dsMain, dsLogin) = ini.ReadString(dbe, "MainUserName", "sa");
    cells.At(dsMain, dsPassword) = DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", ""));
    cells.At(dsMain, dsAlias) = ini.ReadString(dbe, "MainAlias", "Pivora");
    cells.At(dsMain, dsDBType) = ini.ReadString(dbe, "MainDBType", "MSSQL");
    cells.At(dsMain, dsDBName) = ini.ReadString(dbe, "MainDBName", "");
    try {
        TStringList params;
        for (std::string& p : db::GetAliasParams(cells.At(dsMain, dsAlias).AsString())) params.Add(std::move(p));
        if (params.Count() > 0) cells.At(dsMain, dsServerName) = params.Values("SERVER NAME");
    } catch (...) {
        // An alias that the engine does not know simply has no server name to show.
    }
    cells.At(dsTemp, dsAlias) = ini.ReadString(dbe, "TempAlias", "PivoraTemp");
    cells.At(dsTemp, dsLogin) = ini.ReadString(dbe, "TempUserName", "sa");
    cells.At(dsTemp, dsPassword) = DecodeSQLSa(ini.ReadString(dbe, "TempPassword", ""));
    cells.At(dsTemp, dsDBType) = ini.ReadString(dbe, "TempDBType", "PARADOX");
    cells.At(dsTemp, dsDBName) = ini.ReadString(dbe, "TempDBName", "");
    cells.At(dsPasswordCtrl, 0) = text::Trim(ini.ReadString("DBPasswordCtrl", "ComputerName", ""));
    cells.At(dsPasswordCtrl, 1) = ini.ReadInteger("DBPasswordCtrl", "ServerPort", 211);
    cells.At(dsPasswordCtrl, 2) = ini.ReadInteger("DBPasswordCtrl", "ClientSocketPort", 1024);
    cells.At(dsPasswordCtrl, 3) = ini.ReadString(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
    cells.At(dsEDI, dsAlias) = ini.ReadString(dbe, "EctAlias", "EDIDATA");
    cells.At(dsEDI, dsLogin) = ini.ReadString(dbe, "EctUserName", "sa");
    cells.At(dsEDI, dsPassword) = ini.ReadString(dbe, "EctPassword", "");

    const std::string dbType = cells.At(dsMain, dsDBType).AsString();
    MainDBKind = TDBKind::MSSQL;
    if (text::SameText(dbType, "ORACLE")) MainDBKind = TDBKind::ORACLE;
    if (text::SameText(dbType, "DB2")) MainDBKind = TDBKind::DB2;

    Complete(ServerPath, "S_PKG/");
    return true;
}

namespace {

// A cell of an absent table reads as empty.
const Variant& Cell(const Variant& cells, int row, int column) {
    static const Variant kEmpty;
    return cells.IsArray() ? cells.At(row, column) : kEmpty;
}

TDBConnectionSettings ConnectionRow(const Variant& cells, int row) {
    auto text = [&](int column) { return Cell(cells, row, column).AsString(); };
    return {text(dsAlias), text(dsLogin), text(dsPassword), text(dsDBType), text(dsDBName), text(dsServerName)};
}

}  // namespace

TDBConnectionSettings TOrvaneIniS::MainDatabase() const { return ConnectionRow(DBSettings, dsMain); }
TDBConnectionSettings TOrvaneIniS::TempDatabase() const { return ConnectionRow(DBSettings, dsTemp); }
TDBConnectionSettings TOrvaneIniS::EDIDatabase() const { return ConnectionRow(DBSettings, dsEDI); }

TPasswordControlSettings TOrvaneIniS::PasswordControl() const {
    auto number = [&](int column) {
        const Variant& v = Cell(DBSettings, dsPasswordCtrl, column);
        return v.IsEmpty() ? 0 : v.AsInteger();
    };
    return {Cell(DBSettings, dsPasswordCtrl, 0).AsString(), number(1), number(2),
            Cell(DBSettings, dsPasswordCtrl, 3).AsString()};
}

// ---------------------------------------------------------------------------------------

TOrvaneIniC::TOrvaneIniC() { LoadProfile(); }

bool TOrvaneIniC::LoadProfile() {
    ResetCommon();
    ClientPath.clear();
    Servers = Variant();
    LangType.clear();
    if (!LocateProfile("ClientPath", "OrvaneC.ini", ClientPath)) return false;

    os::IniFile ini(ProfileFile);
    const char* server = "Server Information";
    // Read before the server names are checked, so the language is known even when the load ends
    // with kErrNoServerName.
    LangType = ini.ReadString("Client Components", "LangType", "ENG");
    ReadCommon(ini, server);
    std::string names = text::Trim(ini.ReadString(server, "ComputerName", "127.0.0.1"));
    const int port = ini.ReadInteger(server, "ServerPort", 211);

    // Drops one closing separator: "a;b;" becomes "a;b", and a lone ";" becomes empty and ends in
    // the error below.
    if (!names.empty() && names.back() == ';') names.pop_back();
    if (names.empty()) {
        // Complete has not run at this point, so WorkDLLPaths still holds raw entries and Loaded()
        // is false.
        ErrorCode = kErrNoServerName;
        return false;
    }
    // The names between the separators; an empty one at the very end is no server.
    std::vector<std::string_view> list;
    // For "a;b" the first pass takes "a" and moves to 2, the second finds no separator, takes "b"
    // up to the end and moves to 4, which stops the loop. An empty name in the middle, as in
    // "a;;b", stays in the list. The views point into names, which must not change until they are
    // copied below.
    for (size_t from = 0; from < names.size();) {
        const size_t sep = std::min(names.find(';', from), names.size());
        list.push_back(std::string_view(names).substr(from, sep - from));
        from = sep + 1;
    }
    // names is not empty here, so the list has at least one entry and the upper bound is never -1.
    Servers = Variant::CreateArray2(0, 1, 0, static_cast<int>(list.size()) - 1);
    for (size_t k = 0; k < list.size(); ++k) {
        Servers.At(0, static_cast<int>(k)) = std::string(list[k]);
        // The profile has a single port, repeated for each server.
        Servers.At(1, static_cast<int>(k)) = port;
    }

    Complete(ClientPath, "C_PKG/");
    return true;
}
