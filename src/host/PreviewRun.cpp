#include "host/PreviewRun.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

#include "host/HostError.h"
#include "host/ReportCommand.h"
#include "moduleapi/RunParameters.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/OrvaneINI.h"
#include "report/CompanyConnection.h"
#include "report/ReportFile.h"
#include "report/ReportText.h"

namespace {

constexpr const char* kRegistryVariable = "ORVANE_REGISTRY";

std::string AliasValue(const os::KeyStore& store, const std::string& alias, const char* name) {
    return text::Trim(store.ReadString(std::string(db::kAliasRoot) + "\\" + alias, name).value_or(""));
}

// The whole of source into a new file target, as one consistent state of it.
void Snapshot(const std::string& source, const std::string& target) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    std::string problem;
    if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(from);
    } else if (sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
               SQLITE_OK) {
        problem = sqlite3_errmsg(to);
    } else {
        ::chmod(target.c_str(), os::kOwnerAndGroup);
        sqlite3_busy_timeout(from, 10000);
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            problem = sqlite3_errmsg(to);
        } else {
            const int step = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (step != SQLITE_DONE) problem = sqlite3_errstr(step);
        }
    }
    sqlite3_close(from);
    sqlite3_close(to);
    if (!problem.empty()) throw EHostError("--preview: " + source + " cannot be copied to " + target + ": " + problem);
}

// The snapshot's suggestions and run row removed: a run that stops before its deletes
// would otherwise leave the earlier run's rows to be taken for its own. A company without
// those tables keeps what it has.
void ForgetSuggestions(const std::string& file) {
    sqlite3* db = nullptr;
    std::string problem;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db);
    } else {
        for (const char* table : {"DHQTA", "DHQLA"}) {
            char* error = nullptr;
            const std::string sql = std::string("DELETE FROM ") + table;
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK &&
                std::string(error ? error : "").rfind("no such table", 0) != 0)
                problem = error ? error : "the delete failed";
            sqlite3_free(error);
        }
    }
    sqlite3_close(db);
    if (!problem.empty()) throw EHostError("--preview: the snapshot " + file + " cannot be emptied of its suggestions: " + problem);
}

// The key store with the alias's folder set to folder; every other key and value as it was.
std::string KeyStoreText(const os::KeyStore& store, const std::string& alias, const std::string& folder) {
    const std::string aliasKey = os::KeyStore::NormaliseKey(std::string(db::kAliasRoot) + "\\" + alias);
    std::string s;
    for (const std::string& key : store.Keys()) {
        s += "[" + key + "]\n";
        const bool isAlias = text::SameText(key, aliasKey);
        for (const auto& [name, value] : store.ReadValues(key))
            s += name + "=" + (isAlias && text::SameText(text::Trim(name), "PATH") ? folder : value) + "\n";
        s += "\n";
    }
    return s;
}

}  // namespace

bool MarkRunLog(std::string& page, const std::string& line) {
    const std::string separator(69, '=');
    const size_t at = page.find(separator);
    if (at == std::string::npos) return false;
    const size_t end = page.find('\n', at);
    if (end == std::string::npos) return false;
    page.insert(end + 1, line + "\r\n");
    return true;
}

PreviewRun::PreviewRun(const std::string& companyDatabase) : companyDatabase_(companyDatabase) {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty() || !ini.DBSettings.IsArray())
        throw EHostError("--preview: the server profile cannot be read (batchsvr profile says why)");
    const TDBConnectionSettings main = ini.MainDatabase();
    const std::string alias = main.Alias;
    mainDatabase_ = text::Trim(main.DBName);
    const os::KeyStore store;
    if (!store.KeyExists(std::string(db::kAliasRoot) + "\\" + alias))
        throw EHostError("--preview: the alias " + alias + " of the main database is not in the key store " +
                         store.Path());
    const std::string driver = db::AliasDriverName(alias);
    if (driver != "sqlite")
        throw EHostError("--preview needs the embedded database: the alias " + alias + " uses the driver " + driver +
                         ", a database server, whose databases a preview cannot copy; run without --preview");
    const std::string dataFolder = os::IncludeTrailingSlash(AliasValue(store, alias, "PATH"));
    if (dataFolder.empty()) throw EHostError("--preview: the alias " + alias + " names no PATH");
    if (!IsPlainDataBaseName(mainDatabase_))
        throw EHostError("--preview: the profile's main database \"" + mainDatabase_ + "\" is not a plain name");

    std::string pattern = os::TempFolder() + "orvane-preview-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw EHostError("--preview: no temporary folder can be made in " + os::TempFolder());
    folder_ = pattern + "/";
    const std::string data = folder_ + "data/";
    if (!os::ForceDirectories(data)) throw EHostError("--preview: the folder " + data + " cannot be made");
    for (const std::string& database : {mainDatabase_, companyDatabase_}) {
        const std::string source = dataFolder + database + ".db";
        if (!os::FileExists(source))
            throw EHostError("--preview: the database " + database + " has no file " + source);
        if (!os::FileExists(data + database + ".db")) Snapshot(source, data + database + ".db");
    }
    ForgetSuggestions(data + companyDatabase_ + ".db");
    const std::string registry = folder_ + "registry.ini";
    os::SaveText(registry, KeyStoreText(store, alias, data), os::kOwnerOnly);
    if (const char* old = std::getenv(kRegistryVariable)) savedRegistry_ = old;
    ::setenv(kRegistryVariable, registry.c_str(), 1);
}

PreviewRun::~PreviewRun() {
    if (savedRegistry_) ::setenv(kRegistryVariable, savedRegistry_->c_str(), 1);
    else ::unsetenv(kRegistryVariable);
}

bool PreviewRun::Finish(const std::string& queue, const std::string& logName, const std::string& logFile,
                        const std::optional<TRunCounts>& counts, int status, const std::string& why,
                        std::ostream& out, std::ostream& err) {
    const std::string note = "Preview: this run ran on a snapshot of the databases " + mainDatabase_ + " and " +
                             companyDatabase_ + " in " + folder_ + "data/; the live databases were not changed.";
    if (!logFile.empty()) {
        try {
            std::string page = os::LoadText(logFile);
            if (MarkRunLog(page, report::HtmlEscape(note))) os::SaveText(logFile, page, os::kOwnerAndGroup);
        } catch (const std::exception& e) {
            err << "batchsvr run: the preview's run log cannot be marked as a preview: " << e.what() << "\n";
        }
    }
    const std::string ending = "exit status " + std::to_string(status) + ", " + ExitStatusMeaning(status);
    const std::string reportFile = folder_ + text::Trim(queue) + LogName(logName) + ".html";
    try {
        report::CompanyConnection company = report::ConnectCompany(companyDatabase_, "dbnPreviewReport");
        report::ReportRequest request;
        request.Database = text::ToUtf8(companyDatabase_);
        request.Queue = text::ToUtf8(text::Trim(queue));
        if (!logFile.empty()) request.Outcome = OutcomeFromRunLog(logFile);
        request.Outcome.Preview = text::ToUtf8(folder_ + "data/");
        if (counts) {
            request.Outcome.Commits = counts->Commits;
            request.Outcome.RollBacks = counts->RollBacks;
        }
        if (status != kRunClean)
            request.Outcome.NotClean = "This preview's run did not end cleanly (" + ending + ")" +
                                       (why.empty() ? std::string() : ": " + text::ToUtf8(text::Trim(why))) +
                                       ". The rows shown are only what it wrote.";
        const report::SuggestionReport r =
            report::WriteSuggestionReport(*company.Database, company.TextCodePage, request, reportFile);
        out << "Preview: the batch ran on a snapshot in " << folder_ << "data/; the live databases were not changed\n"
            << "Preview report: " << reportFile << " (" << r.Rows.size() << " suggestions"
            << (status == kRunClean ? std::string() : "; the run did not end cleanly: " + ending) << ")\n"
            << std::flush;
    } catch (const std::exception& e) {
        err << "batchsvr run: the preview's report cannot be written to " << reportFile << ": " << e.what() << "\n";
        return false;
    }
    return true;
}
