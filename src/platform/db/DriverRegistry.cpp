// The drivers a program links, found by the name an alias gives as its DRIVER.
#include <algorithm>
#include <mutex>

#include "platform/db/Driver.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

struct Entry {
    uint64_t id;
    DriverInfo info;
};

// Registrations are static objects of the drivers, made before main or when a module is
// loaded; connections are opened on any thread meanwhile.
struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;  // in order of registration
    uint64_t lastId = 0;
};

// Made on first use, which is the first registration, so it outlives every registration
// object of its copy of the library.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

DriverRegistration::DriverRegistration(DriverInfo info) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    id_ = ++r.lastId;
    r.entries.push_back({id_, std::move(info)});
}

DriverRegistration::~DriverRegistration() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.entries, [&](const Entry& e) { return e.id == id_; });
}

std::optional<DriverInfo> FindDriver(const ConnectParams& p) {
    const std::string driver = text::Trim(p.AliasParam("DRIVER"));
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto found = std::find_if(r.entries.rbegin(), r.entries.rend(), [&](const Entry& e) {
        return driver.empty() ? e.info.isDefault : text::SameText(e.info.name, driver);
    });
    if (found == r.entries.rend()) return std::nullopt;
    return found->info;
}

DriverInfo DriverOf(const ConnectParams& p) {
    if (std::optional<DriverInfo> found = FindDriver(p)) return *std::move(found);
    const std::string driver = text::Trim(p.AliasParam("DRIVER"));
    if (driver.empty())
        throw EDatabaseError("Database alias " + p.alias + " names no DRIVER, and no default driver is linked");
    throw EDatabaseError("Database alias " + p.alias + ": unknown driver '" + driver + "'");
}

std::vector<std::string> RegisteredDrivers() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it) names.push_back(it->info.name);
    return names;
}

std::unique_ptr<Connection> OpenConnection(const ConnectParams& p) { return DriverOf(p).open(p); }

}  // namespace db
