// batchsvr run --preview: the snapshot the run works on, and the report of what it wrote there.
#include "host/PreviewRun.h"

#include <stdlib.h>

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
#include "schema/Catalog.h"

namespace {

// The constructor points this variable at the copied key store and RestoreRegistry puts it back.
// It belongs to the process, so everything that runs between the two sees the copy.
constexpr const char* kRegistryVariable = "ORVANE_REGISTRY";

// The snapshot's suggestions and run row removed: a run that stops before its deletes
// would otherwise leave the earlier run's rows to be taken for its own. A company without
// those tables keeps what it has. Reached through the copied key store.
void ForgetSuggestions(const std::string& company, const std::string& folder) {
    // May be called only once the variable names the copied key store: the deletes have no
    // condition and would otherwise empty the tables of the live company.
    try {
        report::CompanyConnection c = report::ConnectCompany(company, "dbnPreviewSnapshot");
        const schema::Catalog catalog = schema::ReadCatalog(*c.Database);
        for (const char* table : {"DHQTA", "DHQLA"}) {
            if (!catalog.FindTable(table)) continue;
            TQuery q;
            q.DatabaseName = c.Database->DatabaseName();
            q.SQL().SetText(std::string("DELETE FROM ") + table);
            q.ExecSQL();
        }
    } catch (const Exception& e) {
        throw EHostError("--preview: the snapshot of " + company + " in " + folder +
                         " cannot be emptied of its suggestions: " + e.Message());
    }
}

// The key store with the alias's values replaced by aliasValues; every other key and value
// as it was.
std::string KeyStoreText(const os::KeyStore& store, const std::string& alias,
                         const std::vector<std::pair<std::string, std::string>>& aliasValues) {
    // The caller has checked that this key exists. If it did not, no section would match and the
    // copy would still lead to the live databases.
    const std::string aliasKey = os::KeyStore::NormaliseKey(std::string(db::kAliasRoot) + "\\" + alias);
    std::string s;
    for (const std::string& key : store.Keys()) {
        s += "[" + key + "]\n";
        // The alias's section is replaced as a whole, not merged: a value missing from aliasValues
        // is missing from the copy. Each key becomes a "[key]" line, its "name=value" lines and an
        // empty line.
        for (const auto& [name, value] : text::SameText(key, aliasKey) ? aliasValues : store.ReadValues(key))
            s += name + "=" + value + "\n";
        s += "\n";
    }
    return s;
}

}  // namespace

// Puts the line below the first line that holds 69 equals signs in a row. If there is no such
// line, or it has no line end, the page is left unchanged and the result is false.
bool MarkRunLog(std::string& page, const std::string& line) {
    const std::string separator(69, '=');
    const size_t at = page.find(separator);
    if (at == std::string::npos) return false;
    const size_t end = page.find('\n', at);
    if (end == std::string::npos) return false;
    page.insert(end + 1, line + "\r\n");
    return true;
}

// Checks the profile, alias, driver and name before anything is made on disk, then copies the
// databases, writes the key store copy and switches the process over to it. The order matters: the
// switch must follow the copying, which works on the live alias, and come before the snapshot is
// emptied.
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
    if (!db::AliasCanSnapshot(alias))
        throw EHostError("--preview needs the embedded database: the alias " + alias + " uses the driver " +
                         db::AliasDriverName(alias) +
                         ", a database server, whose databases a preview cannot copy; run without --preview");
    if (!IsPlainDataBaseName(mainDatabase_))
        throw EHostError("--preview: the profile's main database \"" + mainDatabase_ + "\" is not a plain name");

    std::string pattern = os::TempFolder() + "orvane-preview-XXXXXX";
    // mkdtemp replaces the six X in place and makes the folder for its owner alone, so pattern
    // holds the real name afterwards and two previews never share a folder.
    if (!::mkdtemp(pattern.data())) throw EHostError("--preview: no temporary folder can be made in " + os::TempFolder());
    folder_ = pattern + "/";
    const std::string data = folder_ + "data/";
    if (!os::ForceDirectories(data)) throw EHostError("--preview: the folder " + data + " cannot be made");
    std::vector<std::pair<std::string, std::string>> copied;
    try {
        copied = db::SnapshotDatabases(alias, {mainDatabase_, companyDatabase_}, data);
    } catch (const EDatabaseError& e) {
        throw EHostError("--preview: " + e.Message());
    }
    const std::string registry = folder_ + "registry.ini";
    // The copy holds the values of all the other keys too, so only the owner may read it.
    os::SaveText(registry, KeyStoreText(store, alias, copied), os::kOwnerOnly);
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. If the
    // variable was not set, savedRegistry_ stays empty, and it is removed again later rather than
    // set to an empty text.
    if (const char* old = std::getenv(kRegistryVariable)) savedRegistry_ = old;
    ::setenv(kRegistryVariable, registry.c_str(), 1);
    try {
        ForgetSuggestions(companyDatabase_, data);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the variable has to be put back
        // here.
        RestoreRegistry();
        throw;
    }
}

void PreviewRun::RestoreRegistry() const {
    if (savedRegistry_) ::setenv(kRegistryVariable, savedRegistry_->c_str(), 1);
    else ::unsetenv(kRegistryVariable);
}

// The folder with the snapshot and the report is not removed, so both can be looked at afterwards.
// Finish has to be called before this point, as it connects to the snapshot through the variable.
PreviewRun::~PreviewRun() { RestoreRegistry(); }

bool PreviewRun::Finish(const std::string& queue, const std::string& logName, const std::string& logFile,
                        const std::optional<TRunCounts>& counts, int status, const std::string& why,
                        std::ostream& out, std::ostream& err) {
    const std::string note = "Preview: this run ran on a snapshot of the databases " + mainDatabase_ + " and " +
                             companyDatabase_ + " in " + folder_ + "data/; the live databases were not changed.";
    // A log that cannot be marked is only reported; the preview report is still written and the
    // result does not depend on it. The file is saved again only if the mark found its place.
    if (!logFile.empty()) {
        try {
            std::string page = os::LoadText(logFile);
            if (MarkRunLog(page, report::HtmlEscape(note))) os::SaveText(logFile, page, os::kOwnerAndGroup);
        } catch (const std::exception& e) {
            err << "batchsvr run: the preview's run log cannot be marked as a preview: " << e.what() << "\n";
        }
    }
    const std::string ending = "exit status " + std::to_string(status) + ", " + ExitStatusMeaning(status);
    const std::string reportFile = folder_ + report::ReportFileName(text::Trim(queue) + LogName(logName));
    try {
        report::CompanyConnection company = report::ConnectCompany(companyDatabase_, "dbnPreviewReport");
        report::ReportRequest request;
        request.Database = text::ToUtf8(companyDatabase_);
        request.Queue = text::ToUtf8(text::Trim(queue));
        // Replaces the whole outcome, so it has to come before the lines that set its single
        // fields; the counts handed in then take precedence over those from the log.
        if (!logFile.empty()) request.Outcome = OutcomeFromRunLog(logFile);
        request.Options.PageLanguage = report::LocaleLanguage();
        request.Outcome.Preview = text::ToUtf8(folder_ + "data/");
        if (counts) {
            request.Outcome.Commits = counts->Commits;
            request.Outcome.RollBacks = counts->RollBacks;
        }
        // The report is written for a failed run as well, with the exit status and, if there is
        // one, the reason, so that its rows are not taken for a complete result.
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
        // Only a report that fails gives false. The status of the run itself is not changed here;
        // the caller has both to decide on.
        return false;
    }
    return true;
}
