// Entry of the counter service library: the automation factory, which connects the service
// to the main database of the server profile.
#include <atomic>
#include <memory>
#include <string>

#include "platform/automation/Automation.h"
#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"
#include "profile/OrvaneINI.h"
#include "services/counter/CounterServer.h"

namespace {

constexpr const char* kCounterCacheSize = "2M";

// Each connection gets a name of its own, so that two service objects never share one.
std::string NextConnectionName() {
    static std::atomic<unsigned> serial{0};
    return "dbnCounter" + std::to_string(++serial);
}

// The main database of the server profile: alias, login, password and database name of
// DBSettings row 0.
std::unique_ptr<TDatabase> ConnectServerProfile() {
    TOrvaneIniS profile;
    if (!profile.ErrorCode.empty())
        throw Exception("Counter service: the server profile cannot be read (" + profile.ErrorCode +
                        (profile.ErrorCode == kErrNoRegistryKey ? ": the key store has no key Software\\NXR\\Orvane" : "") +
                        ")");
    if (profile.DBSettings.DimCount() != 2)
        throw Exception("Counter service: the server profile has no database settings (no ServerPath in the key store)");
    const TDBConnectionSettings main = profile.MainDatabase();
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(NextConnectionName());
    db->LoginPrompt = false;
    db->AliasName = main.Alias;
    db->Params.Clear();
    db->Params.Add("USER NAME=" + main.Login);
    db->Params.Add("PASSWORD=" + main.Password);
    db->Params.Add("DATABASE NAME=" + main.DBName);
    // Each table is read once from start to end: a page cache of the alias's size (the
    // run's own connection wants a large one) would only hold pages never read again.
    db->Params.Add("CACHE SIZE=" + std::string(kCounterCacheSize));
    try {
        db->Open();
    } catch (const Exception& e) {
        throw Exception("Counter service: cannot connect to the main database: " + e.Message());
    }
    return db;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AutomationObject* OrvCreateObject(const char* progID) {
    if (progID != nullptr && text::SameText(progID, kCounterProgID))
        return new CounterServer(CounterStore(&ConnectServerProfile));
    return nullptr;
}
