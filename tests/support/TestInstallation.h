#pragma once
// A complete, throw-away installation of the suite in a fresh folder: the machine key
// store, the server installation folder with its profile OrvaneS.ini, a sqlite database
// alias with the company database, the framework's tables (MSGCHT, ADMMF, NXRMC) and the
// run log folder. While the object lives, ORVANE_REGISTRY points at its key store and
// TMPDIR into its folder, so that nothing a run writes lands outside it; both are
// restored when it goes. Nothing here depends on GoogleTest: failures raise
// std::runtime_error.
//
//   TestInstallation inst;                  // alias ORVTEST, database DEMO
//   inst.AddWorkDLLPath(moduleFolder);
//   inst.AddUser("U01", "G01");
//   inst.Exec("CREATE TABLE TSTTA (...)");
//   ... run a batch with CompanyID "C01", DataBaseName inst.Database() ...
//   inst.ReadLog("Q0001A.htm");
//
// Layout under Root():
//   registry.ini        [HKEY_LOCAL_MACHINE\Software\NXR\Orvane] ServerPath, ProfileType
//                       [HKEY_LOCAL_MACHINE\Software\NXR\DBEngine\Aliases\<alias>]
//                       plus what AddRegistryKey added (automation classes)
//   server/OrvaneS.ini  [DBE Setting] MainAlias, MainUserName, MainDBName, MainDBType
//                       [WorkDLLPath] Path1.. ; [BATCH Setting] BATCHPath
//   data/<DB>.db        the company database (also the alias's default database)
//   logs/               BATCHPath
//   tmp/                TMPDIR
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"
#include "support/QueryRows.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

class TestInstallation {
public:
    struct Options {
        std::string alias = "ORVTEST";
        std::string database = "DEMO";
        std::string dbType = "MSSQL";  // MainDBType of the profile
        bool withFrameworkTables = true;
        bool withLogFolder = true;     // false: the profile has no BATCHPath
    };

    TestInstallation() : TestInstallation(Options{}) {}
    explicit TestInstallation(Options options) : options_(std::move(options)) {
        std::filesystem::create_directories(Root() + "server");
        std::filesystem::create_directories(Root() + "data");
        std::filesystem::create_directories(Root() + "tmp");
        env_.Set("ORVANE_REGISTRY", Root() + "registry.ini");
        env_.Set("TMPDIR", Root() + "tmp");
        profile_ = {
            {"DBE Setting",
             {{"MainAlias", options_.alias},
              {"MainUserName", "sa"},
              {"MainDBName", options_.database},
              {"MainDBType", options_.dbType}}},
            {"WorkDLLPath", {}},
        };
        if (options_.withLogFolder) SetProfile("BATCH Setting", "BATCHPath", LogFolder());
        // A file of length 0 is an empty sqlite database.
        std::ofstream(DataFolder() + options_.database + ".db", std::ios::binary);
        WriteRegistry();
        WriteProfile();
        if (options_.withFrameworkTables) {
            Exec("CREATE TABLE MSGCHT (TYPE VARCHAR(2), ID VARCHAR(10), MSG VARCHAR(255))");
            Exec("CREATE TABLE ADMMF (MF001 VARCHAR(20), MF004 VARCHAR(20))");
            Exec("CREATE TABLE NXRMC (MC003 VARCHAR(80), MC004 VARCHAR(20), MC005 VARCHAR(20))");
        }
    }

    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    const std::string& Root() const { return folder_.Path(); }
    std::string ServerFolder() const { return Root() + "server/"; }
    std::string DataFolder() const { return Root() + "data/"; }
    std::string LogFolder() const { return Root() + "logs/"; }
    std::string ProfileFile() const { return ServerFolder() + "OrvaneS.ini"; }
    std::string RegistryFile() const { return Root() + "registry.ini"; }
    const std::string& Alias() const { return options_.alias; }
    const std::string& Database() const { return options_.database; }

    // Sets (or adds) a key of the server profile and writes the file again.
    void SetProfile(const std::string& section, const std::string& key, const std::string& value) {
        for (auto& [name, entries] : profile_) {
            if (name != section) continue;
            for (auto& entry : entries)
                if (entry.first == key) {
                    entry.second = value;
                    WriteProfile();
                    return;
                }
            entries.emplace_back(key, value);
            WriteProfile();
            return;
        }
        profile_.push_back({section, {{key, value}}});
        WriteProfile();
    }
    void RemoveProfileKey(const std::string& section, const std::string& key) {
        for (auto& [name, entries] : profile_)
            if (name == section)
                for (auto it = entries.begin(); it != entries.end(); ++it)
                    if (it->first == key) {
                        entries.erase(it);
                        WriteProfile();
                        return;
                    }
    }
    // Adds a folder to the profile's work DLL folders (searched in order).
    void AddWorkDLLPath(std::string folder) {
        if (!folder.empty() && folder.back() != '/') folder += '/';
        for (auto& [name, entries] : profile_)
            if (name == "WorkDLLPath") entries.emplace_back("Path" + std::to_string(entries.size() + 1), folder);
        WriteProfile();
    }
    // Adds a key with its values to the key store ("HKEY_CLASSES_ROOT\\CounterS.Class1").
    void AddRegistryKey(const std::string& keyPath, std::vector<std::pair<std::string, std::string>> values) {
        extraKeys_.emplace_back(keyPath, std::move(values));
        WriteRegistry();
    }
    void RemoveRegistryKey(const std::string& keyPath) {
        for (auto it = extraKeys_.begin(); it != extraKeys_.end();)
            it = it->first == keyPath ? extraKeys_.erase(it) : it + 1;
        WriteRegistry();
    }
    // Registers an automation class served by the library at path.
    void RegisterAutomation(const std::string& progID, const std::string& library) {
        AddRegistryKey("HKEY_CLASSES_ROOT\\" + progID, {{"InprocServer", library}});
    }
    // Sets a further value of the Orvane key (ClientPath, for one) and writes the key store.
    void SetOrvaneValue(const std::string& name, const std::string& value) {
        orvaneValues_.emplace_back(name, value);
        WriteRegistry();
    }
    // Sets a parameter of the database alias ("COMMIT GROUP", "LOCK WAIT") and writes the key store.
    void SetAliasParam(const std::string& name, const std::string& value) {
        std::erase_if(aliasParams_, [&](const auto& p) { return p.first == name; });
        aliasParams_.emplace_back(name, value);
        WriteRegistry();
    }
    // Removes the Orvane key from the key store (the profile cannot be found).
    void RemoveOrvaneKey() {
        withOrvaneKey_ = false;
        WriteRegistry();
    }

    // Runs a statement on the company database (its sqlite dialect or the suite's).
    void Exec(const std::string& sql) {
        Session s(*this);
        TQuery q;
        q.DatabaseName = s.name;
        q.SQL().SetText(sql);
        q.ExecSQL();
    }
    // The rows of a query on the company database (support/QueryRows.h): field by field,
    // or each row's fields joined by "|".
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        Session s(*this);
        return QueryCells(s.name, sql);
    }
    std::vector<std::string> JoinedRows(const std::string& sql) {
        Session s(*this);
        return QueryRows(s.name, sql);
    }
    std::string Scalar(const std::string& sql) {
        auto rows = Rows(sql);
        if (rows.empty() || rows[0].empty()) throw std::runtime_error("no value: " + sql);
        return rows[0][0];
    }
    void AddMessage(const std::string& type, const std::string& id, const std::string& msg) {
        Exec("INSERT INTO MSGCHT (TYPE, ID, MSG) VALUES (" + text::QuotedStr(type) + ", " + text::QuotedStr(id) +
             ", " + text::QuotedStr(msg) + ")");
    }
    void AddUser(const std::string& user, const std::string& group) {
        Exec("INSERT INTO ADMMF (MF001, MF004) VALUES (" + text::QuotedStr(user) + ", " + text::QuotedStr(group) + ")");
    }
    void AddCaseAuditor(const std::string& caseCode, const std::string& progID, const std::string& newCaseCode) {
        Exec("INSERT INTO NXRMC (MC003, MC004, MC005) VALUES (" + text::QuotedStr(progID) + ", " +
             text::QuotedStr(newCaseCode) + ", " + text::QuotedStr(caseCode) + ")");
    }

    // A run log file of LogFolder(), as bytes; "" when it does not exist.
    std::string ReadLog(const std::string& fileName) const { return ReadFile(LogFolder() + fileName); }
    bool LogExists(const std::string& fileName) const { return std::filesystem::exists(LogFolder() + fileName); }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines of a text split at CR LF (a last line without CR LF is kept as well).
    static std::vector<std::string> SplitCrLf(const std::string& content) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(content.substr(start, end - start));
        if (start < content.size()) lines.push_back(content.substr(start));
        return lines;
    }

private:
    // A connection of its own, under a name no batch uses.
    struct Session {
        explicit Session(TestInstallation& inst) : name("dbnTestInstallation" + std::to_string(++inst.sessions_)) {
            db.SetDatabaseName(name);
            db.AliasName = inst.options_.alias;
            db.LoginPrompt = false;
            db.Params.Add("DATABASE NAME=" + inst.options_.database);
            db.Open();
        }
        std::string name;
        TDatabase db;
    };

    void WriteFile(const std::string& path, const std::string& content) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    void WriteRegistry() const {
        std::string s;
        if (withOrvaneKey_) {
            s += "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\nServerPath=" + ServerFolder() + "\nProfileType=0\n";
            for (const auto& [name, value] : orvaneValues_) s += name + "=" + value + "\n";
            s += "\n";
        }
        s += "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\" + options_.alias + "]\n";
        s += "DRIVER=sqlite\nPATH=" + DataFolder() + "\nDATABASE NAME=" + options_.database +
             "\nSERVER NAME=localhost\n";
        for (const auto& [name, value] : aliasParams_) s += name + "=" + value + "\n";
        s += "\n";
        for (const auto& [key, values] : extraKeys_) {
            s += "[" + key + "]\n";
            for (const auto& [name, value] : values) s += name + "=" + value + "\n";
            s += "\n";
        }
        WriteFile(RegistryFile(), s);
    }
    void WriteProfile() const {
        std::string s;
        for (const auto& [section, entries] : profile_) {
            s += "[" + section + "]\n";
            for (const auto& [key, value] : entries) s += key + "=" + value + "\n";
            s += "\n";
        }
        WriteFile(ProfileFile(), s);
    }

    Options options_;
    // The environment is restored before the folder goes.
    TempFolder folder_{"orv-inst"};
    ScopedEnv env_;
    bool withOrvaneKey_ = true;
    int sessions_ = 0;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> profile_;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> extraKeys_;
    std::vector<std::pair<std::string, std::string>> orvaneValues_;
    std::vector<std::pair<std::string, std::string>> aliasParams_;
};
