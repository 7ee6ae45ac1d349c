// The connection to a company database that the report reads, made as the installation's runs make theirs.
#include "report/CompanyConnection.h"

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "profile/AlertLog.h"
#include "profile/OrvaneINI.h"

namespace report {

CompanyConnection ConnectCompany(const std::string& database, const std::string& connectionName, bool create) {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty())
        throw Exception("the server profile cannot be read (error " + ini.ErrorCode + "): the key store " +
                        os::KeyStore::DefaultPath() + " has no usable " + kOrvaneKey +
                        " (batchsvr profile says why)");
    if (!ini.DBSettings.IsArray()) throw Exception("the server profile " + ini.ProfileFile + " cannot be read");
    const TDBConnectionSettings main = ini.MainDatabase();
    CompanyConnection c;
    c.Alias = main.Alias;
    if (text::Trim(c.Alias).empty())
        throw Exception("the server profile " + ini.ProfileFile + " names no alias of the main database");
    c.Driver = db::AliasDriverName(c.Alias);
    c.Database = std::make_unique<TDatabase>();
    c.Database->SetDatabaseName(connectionName);
    c.Database->AliasName = c.Alias;
    c.Database->LoginPrompt = false;
    c.Database->Params.Add("USER NAME=" + main.Login);
    c.Database->Params.Add("PASSWORD=" + main.Password);
    c.Database->Params.Add("DATABASE NAME=" + database);
    if (create) c.Database->Params.Add("CREATE=TRUE");
    c.Database->Open();
    c.TextCodePage = c.Database->TextCodePage(
        text::TryStrToInt(text::Trim(ini.DBCodePage)).value_or(text::ProcessCodePage()));
    return c;
}

}  // namespace report
