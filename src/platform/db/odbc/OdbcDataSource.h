#pragma once
// The entries of an ODBC data source as unixODBC finds it: the user's odbc.ini ($ODBCINI,
// else ~/.odbc.ini) before the system's ($ODBCSYSINI/odbc.ini, else /etc/odbc.ini).
// Password entries are left out, so that listing an alias's parameters never shows one.
#include <string>
#include <utility>
#include <vector>

namespace db {

std::vector<std::pair<std::string, std::string>> DataSourceEntries(const std::string& dsn);

}  // namespace db
