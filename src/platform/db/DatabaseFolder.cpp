// The databases of a SQLite connection as files of one folder, attached when a statement names one.
#include "platform/db/DatabaseFolder.h"

#include "platform/core/Exception.h"
#include "platform/db/Driver.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"

namespace db {

// Maps the database names in SQL statements to SQLite schema names, attaching a file the first
// time its name is resolved. SchemaFor does the attaching through the caller's callback and
// records the name in attached_, which IsDatabase also consults. The folder must be set before a
// database other than the main one can be found.
DatabaseFolder::DatabaseFolder(std::string alias, std::string mainName, bool create)
    : alias_(std::move(alias)), mainName_(std::move(mainName)), create_(create) {}

// A missing file gives false even with create_ set, so a database yet to be created counts only
// once SchemaFor has attached it.
bool DatabaseFolder::IsDatabase(std::string_view database) const {
    if (text::SameText(database, "main") || text::SameText(database, "temp")) return false;
    if (text::SameText(database, mainName_)) return true;
    for (const std::string& a : attached_)
        if (text::SameText(a, database)) return true;
    return IsPlainDatabaseName(database) && !folder_.empty() &&
           os::FileExists(os::JoinPath(folder_, std::string(database) + ".db"));
}

std::string DatabaseFolder::SchemaFor(std::string_view database, bool inTransaction, const AttachFn& attach) {
    if (text::SameText(database, mainName_)) return "main";
    const std::string name(database);
    if (!IsPlainDatabaseName(name)) throw EDatabaseError("'" + name + "' is not a valid database name");
    // The first spelling stays in use: after "Sales", a request for "SALES" returns "Sales" in
    // quotes. Coming before the transaction check, this keeps attached databases usable inside
    // one.
    for (const std::string& a : attached_)
        if (text::SameText(a, name)) return "\"" + a + "\"";
    if (inTransaction)
        throw EDBEngineError("Database " + name + " cannot be attached inside a transaction (alias " + alias_ +
                             "); use it once before the transaction starts");
    const std::string file = os::JoinPath(folder_, name + ".db");
    // With create_ set the file is not checked, so any trouble with it surfaces from attach.
    const std::string problem = folder_.empty() ? "does not exist" : create_ ? "" : os::FileAccessProblem(file, true);
    if (!problem.empty())
        throw EDBEngineError("Database " + name + " of alias " + alias_ + ": the file " + file + " " + problem);
    attach(file, name);
    // Recorded only after attach returns: if it raises, the next use tries again.
    attached_.push_back(name);
    return "\"" + name + "\"";
}

}  // namespace db
