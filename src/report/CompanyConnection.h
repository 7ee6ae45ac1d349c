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
    std::string Driver;  // "sqlite" or "odbc", as the alias names it (lower case)
};

// Raises Exception with a message for the user when the profile cannot be read or names no
// alias, and the engine's error (without the password) when the database does not answer.
CompanyConnection ConnectCompany(const std::string& database, const std::string& connectionName);

// The driver the alias names, in lower case ("sqlite" when it names none).
std::string AliasDriver(const std::string& alias);

}  // namespace report
