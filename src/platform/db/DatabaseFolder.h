#pragma once
// SQLite keeps one database per file. The other databases X of a connection (named in a
// statement as X..table) are the files X.db beside its main file, attached the first
// time a statement names them. The embedded driver and ODBC data sources over SQLite
// follow the same rules; only the way they run the ATTACH differs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class DatabaseFolder {
public:
    // Attaches file under the schema name name on the connection, or raises.
    using AttachFn = std::function<void(const std::string& file, const std::string& name)>;

    // create: a missing file of a named database is created on attach rather than refused.
    DatabaseFolder(std::string alias, std::string mainName, bool create = false);

    // ODBC data sources learn the folder only once connected.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& Folder() const noexcept { return folder_; }
    const std::string& MainName() const noexcept { return mainName_; }
    bool Creates() const noexcept { return create_; }

    // Whether a statement's X..table names a database of this connection: the main one,
    // one already attached, or a file in the folder. SQLite's own schemas are not.
    bool IsDatabase(std::string_view database) const;
    // The schema name to write for database X: "main" for the main database, else the
    // quoted name, attached through attach first when it is not yet. A name that could
    // lead outside the folder is refused; so is a first use inside a transaction, where
    // SQLite cannot attach.
    std::string SchemaFor(std::string_view database, bool inTransaction, const AttachFn& attach);

private:
    std::string alias_;
    std::string mainName_;
    std::string folder_;
    bool create_;
    std::vector<std::string> attached_;
};

}  // namespace db
