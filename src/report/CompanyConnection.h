#pragma once
// A connection to a company database as the installation's runs make theirs: the main
// database's alias, login and password of the server profile, the company database as the
// default database; and the code page its texts arrive in.
#include <memory>
#include <string>

class TDatabase;

namespace report {

struct CompanyConnection {
    std::unique_ptr<TDatabase> Database;
    int TextCodePage = 0;
    std::string Alias;
    std::string Driver;  // the name of the driver that opens the alias ("sqlite", "odbc")
};

// Raises Exception with a message for the user when the profile cannot be read or names no
// alias, and the engine's error (without the password) when the database does not answer.
// create: a database that is missing is made (an empty file, or a schema), for this
// connection only.
CompanyConnection ConnectCompany(const std::string& database, const std::string& connectionName,
                                 bool create = false);

}  // namespace report
