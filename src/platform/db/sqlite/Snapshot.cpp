// The online backup of the embedded databases, for a run that must leave the live ones alone.
#include "platform/db/sqlite/Snapshot.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

// The whole of source into a new file target. A writer may hold the source for as long as
// its record's transaction lasts; the copy waits for it rather than fail.
void Backup(const std::string& source, const std::string& target) {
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
    if (!problem.empty()) throw EDatabaseError(source + " cannot be copied to " + target + ": " + problem);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SnapshotSqliteDatabases(const ConnectParams& params,
                                                                        const std::vector<std::string>& databases,
                                                                        const std::string& into) {
    const std::string folder = text::Trim(params.AliasParam("PATH"));
    if (folder.empty()) throw EDatabaseError("the alias " + params.alias + " names no PATH");
    for (const std::string& database : databases) {
        if (!IsPlainDatabaseName(database))
            throw EDatabaseError("the database name \"" + database + "\" is not a plain name");
        const std::string source = os::JoinPath(folder, database + ".db");
        if (!os::FileExists(source)) throw EDatabaseError("the database " + database + " has no file " + source);
        const std::string target = os::JoinPath(into, database + ".db");
        if (!os::FileExists(target)) Backup(source, target);
    }
    std::vector<std::pair<std::string, std::string>> copied = params.aliasParams;
    for (auto& [name, value] : copied)
        if (text::SameText(text::Trim(name), "PATH")) value = into;
    return copied;
}

}  // namespace db
