// TDatabase and TQuery over the driver an alias names: sessions, parameters, fields, transactions.
#include "platform/db/DB.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/db/Dialect.h"
#include "platform/db/Driver.h"
#include "platform/db/SqlText.h"
#include "platform/os/KeyStore.h"
#include "platform/text/CodePage.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

// ---------------------------------------------------------------------------------------
// Aliases

namespace db {
namespace {

// The alias is appended as given; blanks around it are not trimmed here, only the test for a blank
// alias trims.
std::string AliasKey(const std::string& alias) { return std::string(kAliasRoot) + "\\" + alias; }

// The common entry for reading an alias: a blank alias is refused before the store is asked, since
// its key would be the root with no name behind it. Callers can therefore rely on the alias's key
// having been found.
std::vector<std::pair<std::string, std::string>> AliasValues(const os::KeyStore& store, const std::string& alias) {
    if (text::Trim(alias).empty() || !store.KeyExists(AliasKey(alias)))
        throw EDatabaseError("Unknown database alias: " + alias);
    return store.ReadValues(AliasKey(alias));
}

// A setting in seconds (a decimal number, "0.5" too) as milliseconds; fallback when unset.
int64_t SecondsSetting(const std::string& alias, const std::string& name, const std::string& value, int64_t fallback,
                       bool zeroAllowed) {
    const std::string t = text::Trim(value);
    if (t.empty()) return fallback;
    const std::optional<double> seconds = text::TryStrToFloat(t);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || (*seconds == 0 && !zeroAllowed) ||
        *seconds > 7 * 24 * 3600.0)
        throw EDatabaseError("Database alias " + alias + ": " + name + " must be a number of seconds" +
                             (zeroAllowed ? "" : " above 0") + " (at most a week), not '" + t + "'");
    return static_cast<int64_t>(std::llround(*seconds * 1000));
}

AliasTimings TimingsOf(const ConnectParams& p) {
    AliasTimings t;
    t.LockWaitMs = SecondsSetting(p.alias, "LOCK WAIT", p.AliasParam("LOCK WAIT"), t.LockWaitMs, true);
    t.RunLock.HeartbeatMs =
        SecondsSetting(p.alias, "RUN LOCK HEARTBEAT", p.AliasParam("RUN LOCK HEARTBEAT"), t.RunLock.HeartbeatMs, false);
    t.RunLock.StaleMs = SecondsSetting(p.alias, "RUN LOCK STALE", p.AliasParam("RUN LOCK STALE"), t.RunLock.StaleMs, false);
    t.CommitGroup.Ms = SecondsSetting(p.alias, "COMMIT GROUP TIME", p.AliasParam("COMMIT GROUP TIME"), t.CommitGroup.Ms,
                                      true);
    if (const std::string n = text::Trim(p.AliasParam("COMMIT GROUP")); !n.empty()) {
        const std::optional<int32_t> records = text::TryStrToInt(n);
        if (!records || *records < 1 || *records > 100000)
            throw EDatabaseError("Database alias " + p.alias +
                                 ": COMMIT GROUP must be a whole number of records from 1 to 100000, not '" + n + "'");
        t.CommitGroup.Records = *records;
    }
    // A holder gets at least three chances to show itself before a waiter gives up on it.
    if (t.RunLock.StaleMs < 3 * t.RunLock.HeartbeatMs)
        throw EDatabaseError("Database alias " + p.alias + ": RUN LOCK STALE (" +
                             text::FloatToStr(t.RunLock.StaleMs / 1000.0) +
                             " s) must be at least three times RUN LOCK HEARTBEAT (" +
                             text::FloatToStr(t.RunLock.HeartbeatMs / 1000.0) + " s)");
    return t;
}

}  // namespace

AliasTimings ReadAliasTimings(const std::string& alias) {
    ConnectParams p;
    p.alias = alias;
    p.aliasParams = AliasValues(os::KeyStore(), alias);
    return TimingsOf(p);
}

bool AliasExists(const std::string& alias) {
    return !text::Trim(alias).empty() && os::KeyStore().KeyExists(AliasKey(alias));
}

std::vector<std::string> GetAliasParams(const std::string& alias) { return GetAliasParams(os::KeyStore(), alias); }

// The alias's settings from the key store, as a connection of it reads them.
ConnectParams AliasParamsOf(const std::string& alias) {
    ConnectParams p;
    p.alias = alias;
    p.aliasParams = AliasValues(os::KeyStore(), alias);
    return p;
}

std::string AliasDriverName(const std::string& alias) { return DriverOf(AliasParamsOf(alias)).name; }

bool AliasCanSnapshot(const std::string& alias) { return static_cast<bool>(DriverOf(AliasParamsOf(alias)).snapshot); }

std::vector<std::pair<std::string, std::string>> SnapshotDatabases(const std::string& alias,
                                                                   const std::vector<std::string>& databases,
                                                                   const std::string& into) {
    const ConnectParams p = AliasParamsOf(alias);
    const DriverInfo driver = DriverOf(p);
    if (!driver.snapshot)
        throw EDatabaseError("Database alias " + alias + ": its driver " + driver.name + " cannot copy its databases");
    return driver.snapshot(p, databases, into);
}

// Lists the alias's own entries as "name=value" in the order the store gives them. An alias for
// which FindDriver finds nothing, or whose driver lists no entries, still gets its own entries
// back.
std::vector<std::string> GetAliasParams(const os::KeyStore& store, const std::string& alias) {
    std::vector<std::string> out;
    ConnectParams p;
    p.alias = alias;
    p.aliasParams = AliasValues(store, alias);
    for (const auto& [name, value] : p.aliasParams) out.push_back(name + "=" + value);
    // The driver may add entries of its own (such as a data source's), after the alias's
    // and without repeating a name the alias has.
    const std::optional<DriverInfo> driver = FindDriver(p);
    if (!driver || !driver->listedEntries) return out;
    for (const auto& entry : driver->listedEntries(p)) {
        // A named copy: clang 14 cannot capture a structured binding.
        const std::string& name = entry.first;
        // Names are compared by SameText with the stored name trimmed, so a stored name with
        // blanks around it still suppresses the driver's entry of that name. The value set in the
        // alias is the one that stays.
        const bool known = std::any_of(p.aliasParams.begin(), p.aliasParams.end(),
                                       [&](const auto& v) { return text::SameText(text::Trim(v.first), name); });
        if (!known) out.push_back(name + "=" + entry.second);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Engine hook

namespace {
// The flag lets the common case, no hook set, pass without taking the mutex. The hook itself is
// read and replaced only under HookMutex.
std::atomic<bool> hookArmed{false};
std::atomic<int> hookProgress{0};
std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const EngineHook>& HookSlot() {
    static std::shared_ptr<const EngineHook> hook;
    return hook;
}
}  // namespace

// Replaces the hook for the whole process; an empty hook disarms it. A negative progressEvery is
// stored as 0, and without a hook the interval is 0 whatever was passed.
void SetEngineHook(EngineHook hook, int progressEvery) {
    std::lock_guard lock(HookMutex());
    HookSlot() = hook ? std::make_shared<const EngineHook>(std::move(hook)) : nullptr;
    hookProgress.store(HookSlot() ? std::max(progressEvery, 0) : 0);
    hookArmed.store(HookSlot() != nullptr);
}

void ClearEngineHook() { SetEngineHook(nullptr); }

bool EngineHookArmed() noexcept { return hookArmed.load(std::memory_order_relaxed); }

int EngineProgressEvery() noexcept { return hookArmed.load(std::memory_order_relaxed) ? hookProgress.load() : 0; }

void NotifyEngine(EngineEvent::Step step, std::string_view sql) {
    if (!hookArmed.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const EngineHook> hook;
    {
        // The lock covers only the copy of the pointer. The hook runs outside it, so it may itself
        // set or clear the hook without blocking on this mutex, and the copy keeps it alive if
        // another thread replaces it meanwhile.
        std::lock_guard lock(HookMutex());
        hook = HookSlot();
    }
    // The flag was read without the lock, so the hook may have been cleared since; the slot
    // decides.
    if (hook) (*hook)(EngineEvent{step, sql});
}

}  // namespace db

// ---------------------------------------------------------------------------------------
// Session: the live TDatabase objects, found by session and database name

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::vector<TDatabase*>& Registry() {
    static std::vector<TDatabase*> r;
    return r;
}

using Cell = TDataSet::ResultSet::Cell;
using CellKind = TDataSet::ResultSet::CellKind;

[[noreturn]] void NotInteger(const std::string& s) { throw EConvertError("'" + s + "' is not a valid integer value"); }

// Narrows without wrapping: 2147483647 passes, 2147483648 raises EConvertError with the number in
// its message.
int32_t CheckedInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        NotInteger(text::IntToStr(v));
    return static_cast<int32_t>(v);
}

// "YYYYMMDDHHNNSSZZZ" and its leading parts (date, hour, minute, second) as the suite stores them.
std::optional<TDateTime> ParseCompactDateTime(std::string_view s) {
    // Eight digits are the shortest form, a bare date, and seventeen the longest, down to
    // milliseconds. Whatever does not fit gives nullopt instead of an error, so that AsDateTime
    // can try its general parser next.
    if (s.size() < 8 || s.size() > 17) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    // Reading stops at the end of the text, so parts that are left out count as 0: "20240229" is
    // midnight, "2024022913" is 13:00 and "20240229130507250" is 13:05:07.250 of the same day.
    auto num = [&](size_t pos, size_t len) {
        int v = 0;
        for (size_t i = pos; i < pos + len && i < s.size(); ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    text::DateParts p;
    p.Year = num(0, 4);
    p.Month = num(4, 2);
    p.Day = num(6, 2);
    p.Hour = num(8, 2);
    p.Minute = num(10, 2);
    p.Second = num(12, 2);
    p.Millisecond = num(14, 3);
    if (p.Hour > 23 || p.Minute > 59 || p.Second > 59) return std::nullopt;
    // The date is tested first with the form that reports failure by its result, so an impossible
    // month or day leaves through nullopt.
    if (!text::TryEncodeDate(p.Year, p.Month, p.Day)) return std::nullopt;
    return text::EncodeDateTime(p);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TDatabase

TDatabase::TDatabase(TComponent* owner) : TComponent(owner) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(this);
}

// The object stays registered while Close runs and is taken out afterwards, under the lock.
// Nothing may escape from here, as an exception leaving a destructor ends the process.
TDatabase::~TDatabase() {
    BeginDestroy();
    try {
        Close();
    } catch (...) {
        // A failing rollback while the object goes away has nobody to tell.
    }
    std::lock_guard lock(RegistryMutex());
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void TDatabase::SetDatabaseName(std::string name) { databaseName_ = std::move(name); }

// Session and database name must both match by SameText. The registry is in order of construction,
// so among equally named databases the one created first is found. With withoutOwnerOnly,
// databases that belong to a component are passed over.
TDatabase* TDatabase::Find(std::string_view sessionName, std::string_view databaseName, bool withoutOwnerOnly) {
    std::lock_guard lock(RegistryMutex());
    for (TDatabase* d : Registry())
        if ((!withoutOwnerOnly || !d->Owner()) && text::SameText(d->SessionName, sessionName) &&
            text::SameText(d->databaseName_, databaseName))
            return d;
    return nullptr;
}

bool TDatabase::Connected() const noexcept { return connection_ != nullptr; }

namespace {
// What the driver needs for a connection of d; databaseName, when not blank, replaces the
// default database.
db::ConnectParams ConnectParamsOf(const TDatabase& d, const std::string& databaseName = {}) {
    db::ConnectParams p;
    p.alias = d.AliasName;
    p.aliasParams = db::AliasValues(os::KeyStore(), d.AliasName);
    p.user = d.Params.Values("USER NAME");
    p.password = d.Params.Values("PASSWORD");
    p.databaseName = text::Trim(databaseName).empty() ? d.Params.Values("DATABASE NAME") : databaseName;
    if (text::Trim(p.databaseName).empty()) p.databaseName = p.AliasParam("DATABASE NAME");
    if (p.user.empty()) p.user = p.AliasParam("USER NAME");
    // A connection that is to make its database when it is missing says so itself, for
    // this connection only (the alias's own CREATE=TRUE would do it for every caller).
    if (text::SameText(text::Trim(d.Params.Values("CREATE")), "TRUE")) {
        std::erase_if(p.aliasParams, [](const auto& e) { return text::SameText(text::Trim(e.first), "CREATE"); });
        p.aliasParams.emplace_back("CREATE", "TRUE");
    }
    // Likewise a connection that needs another page cache than the alias's (one that reads
    // each table once needs hardly any).
    if (const std::string cache = text::Trim(d.Params.Values("CACHE SIZE")); !cache.empty()) {
        std::erase_if(p.aliasParams, [](const auto& e) { return text::SameText(text::Trim(e.first), "CACHE SIZE"); });
        p.aliasParams.emplace_back("CACHE SIZE", cache);
    }
    return p;
}
}  // namespace

void TDatabase::Open() {
    // Connecting again means a fresh session: the data sets of the old one go first.
    if (connection_) Close();
    const db::ConnectParams params = ConnectParamsOf(*this);
    // A setting the alias gets wrong stops the connection, before anything could wait by it.
    const db::AliasTimings timings = db::TimingsOf(params);
    lockWaitMs_ = timings.LockWaitMs;
    commitGroup_ = timings.CommitGroup;
    connection_ = db::OpenConnection(params);
}

std::unique_ptr<db::RunLock> TDatabase::OpenRunLock(const std::string& databaseName, const std::string& name,
                                                    std::optional<db::RunLockTiming> timing) const {
    const db::ConnectParams params = ConnectParamsOf(*this, databaseName);
    const db::RunLockTiming t = timing ? *timing : db::TimingsOf(params).RunLock;
    return std::make_unique<db::RunLock>(db::OpenConnection(params), databaseName, name, t);
}

std::optional<db::RunLockOwner> TDatabase::LiveRunLockHolder(const std::string& name) const {
    if (!connection_) throw EDatabaseError("Database " + databaseName_ + " is not connected");
    return db::LiveRunLockHolder(*connection_, name);
}

void TDatabase::Close() {
    CloseDataSets();
    savepoints_.clear();
    savepointsWaiting_ = false;
    if (!connection_) return;
    std::unique_ptr<db::Connection> c = std::move(connection_);
    if (c->InTransaction()) {
        try {
            c->Rollback();
        } catch (const Exception&) {
            // Closing the handle ends the transaction anyway.
        }
    }
}

// Works from the back of a list that shrinks meanwhile: ReleaseDatabase normally detaches the data
// set, which erases it from dataSets_. An iterator over the list would not survive that.
void TDatabase::CloseDataSets() {
    while (!dataSets_.empty()) {
        TDataSet* ds = dataSets_.back();
        ds->ReleaseDatabase();
        // Guarantees progress: if the data set is still the last entry after its release, it is
        // dropped here, otherwise the loop would meet it again without end.
        if (!dataSets_.empty() && dataSets_.back() == ds) dataSets_.pop_back();
    }
}

namespace {
db::Connection& RequireConnection(const TDatabase& d, const std::unique_ptr<db::Connection>& c) {
    if (!c) throw EDatabaseError("Database " + d.DatabaseName() + " is not connected");
    return *c;
}
}  // namespace

void TDatabase::StartTransaction() {
    db::Connection& c = RequireConnection(*this, connection_);
    if (c.InTransaction()) throw EDatabaseError("Database " + DatabaseName() + ": a transaction is already active");
    db::NotifyEngine(db::EngineEvent::Step::StartTransaction, {});
    savepoints_.clear();
    savepointsWaiting_ = false;
    c.StartTransaction();
}

void TDatabase::Commit() {
    db::Connection& c = RequireConnection(*this, connection_);
    if (!c.InTransaction()) throw EDatabaseError("Database " + DatabaseName() + ": no transaction is active");
    db::NotifyEngine(db::EngineEvent::Step::Commit, {});
    c.Commit();
    savepoints_.clear();
    savepointsWaiting_ = false;
}

void TDatabase::Rollback() {
    db::Connection& c = RequireConnection(*this, connection_);
    if (!c.InTransaction()) throw EDatabaseError("Database " + DatabaseName() + ": no transaction is active");
    savepoints_.clear();
    savepointsWaiting_ = false;
    c.Rollback();
}

namespace {
bool PlainSavepointName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}
}  // namespace

void TDatabase::Savepoint(const std::string& name) {
    db::Connection& c = RequireConnection(*this, connection_);
    if (!c.InTransaction()) throw EDatabaseError("Database " + DatabaseName() + ": no transaction is active");
    // The name goes into the statement's text.
    if (!PlainSavepointName(name)) throw EDatabaseError("'" + name + "' is not a plain savepoint name");
    savepoints_.emplace_back(name, false);
    savepointsWaiting_ = true;
}

void TDatabase::SetWaitingSavepoints() {
    db::Connection& c = RequireConnection(*this, connection_);
    for (auto& [name, set] : savepoints_) {
        if (set) continue;
        const std::string sql = "SAVEPOINT " + name;
        db::NotifyEngine(db::EngineEvent::Step::Execute, sql);
        c.Savepoint(name);
        set = true;
    }
    savepointsWaiting_ = false;
}

bool TDatabase::ConcurrentWriters() const { return connection_ && connection_->ConcurrentWriters(); }

int64_t TDatabase::CacheBytes() const { return connection_ ? connection_->CacheBytes() : -1; }

bool TDatabase::StatementsFailWhole() const { return connection_ && connection_->StatementsFailWhole(); }

bool TDatabase::SavepointUsed(const std::string& name) const noexcept {
    for (auto it = savepoints_.rbegin(); it != savepoints_.rend(); ++it)
        if (it->first == name) return it->second;
    return false;
}

namespace {
// The latest savepoint of that name, from the end; raises naming it when there is none.
template <class List>
auto LatestSavepoint(List& list, const std::string& name, const std::string& database) {
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->first == name) return it;
    }
    throw EDatabaseError("Database " + database + ": no savepoint " + name);
}
}  // namespace

void TDatabase::RollbackToSavepoint(const std::string& name) {
    db::Connection& c = RequireConnection(*this, connection_);
    const auto it = LatestSavepoint(savepoints_, name, DatabaseName());
    // The savepoints after it are undone with their statements.
    savepoints_.erase(it + 1, savepoints_.end());
    if (!it->second) return;  // nothing ran after it
    const std::string sql = "ROLLBACK TO SAVEPOINT " + name;
    db::NotifyEngine(db::EngineEvent::Step::Execute, sql);
    c.RollbackToSavepoint(name);
}

void TDatabase::ReleaseSavepoint(const std::string& name) {
    db::Connection& c = RequireConnection(*this, connection_);
    const auto it = LatestSavepoint(savepoints_, name, DatabaseName());
    const bool set = it->second;
    savepoints_.erase(it, savepoints_.end());
    savepointsWaiting_ = std::any_of(savepoints_.begin(), savepoints_.end(), [](const auto& s) { return !s.second; });
    if (!set) return;
    const std::string sql = "RELEASE SAVEPOINT " + name;
    db::NotifyEngine(db::EngineEvent::Step::Execute, sql);
    c.ReleaseSavepoint(name);
}

// Answers false both without a connection and when the driver cannot tell, since an exception may
// not leave a noexcept method.
bool TDatabase::InTransaction() const noexcept {
    try {
        return connection_ && connection_->InTransaction();
    } catch (...) {
        return false;
    }
}

std::string TDatabase::ServerKind() const { return RequireConnection(*this, connection_).ServerKind(); }

// When the connection converts texts itself, they are in the code page of the process and the
// stored one no longer applies. Without a connection there is no answer, so this raises.
int TDatabase::TextCodePage(int storedCodePage) const {
    return RequireConnection(*this, connection_).ConvertsTexts() ? text::ProcessCodePage() : storedCodePage;
}

// ---------------------------------------------------------------------------------------
// TParam

void TParam::SetAsString(std::string v) {
    type_ = TParamType::String;
    value_ = Variant(std::move(v));
}

void TParam::SetAsInteger(int64_t v) {
    type_ = TParamType::Integer;
    // The variant holds the narrowest type that fits, 2147483647 as int and 2147483648 as int64,
    // while the parameter's type is Integer for both.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        value_ = Variant(static_cast<int>(v));
    else
        value_ = Variant(v);
}

void TParam::SetAsFloat(double v) {
    type_ = TParamType::Float;
    value_ = Variant(v);
}

void TParam::SetAsDateTime(TDateTime v) {
    type_ = TParamType::DateTime;
    value_ = Variant::FromDate(v);
}

void TParam::SetAsDecimal(std::string numberText) {
    type_ = TParamType::Decimal;
    value_ = Variant(std::move(numberText));
}

// The parameter takes its type from the variant: a Boolean becomes the integer 1 or 0, Currency
// becomes a Float, and types not listed go in as their text. Empty and Null go through Clear,
// which keeps a type set earlier.
void TParam::SetValue(const Variant& v) {
    switch (v.Type()) {
        case VarType::Empty:
        case VarType::Null: Clear(); break;
        case VarType::Integer:
        case VarType::Int64: SetAsInteger(v.AsInt64()); break;
        case VarType::Boolean: SetAsInteger(v.AsBoolean() ? 1 : 0); break;
        case VarType::Double:
        case VarType::Currency: SetAsFloat(v.AsDouble()); break;
        case VarType::Date: SetAsDateTime(v.AsDate()); break;
        default: SetAsString(v.AsString()); break;
    }
}

void TParam::Clear() {
    // Null means deliberately set to null, Unknown means never given a value; CheckParamValues
    // refuses only the latter. A type set earlier stays, so an Integer parameter that is cleared
    // is an Integer without a value.
    if (type_ == TParamType::Unknown) type_ = TParamType::Null;
    value_ = Variant::Null();
}

// ---------------------------------------------------------------------------------------
// TDataSet and TField

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// Takes this object out of the database's list, which would otherwise keep a pointer to it and use
// it in CloseDataSets.
TDataSet::~TDataSet() { DetachDatabase(); }

bool TDataSet::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TDataSet") || TComponent::InheritsFrom(className);
}

void TDataSet::CheckActive() const {
    if (!active_) {
        const std::string prefix = Name().empty() ? std::string() : Name() + ": ";
        throw EDatabaseError(prefix + "Cannot perform this operation on a closed dataset");
    }
}

// Drops the rows but leaves the link to the database as it is; ReleaseDatabase and the derived
// Close decide about that. It may be called on a data set that is already closed.
void TDataSet::Close() {
    active_ = false;
    result_.reset();
    row_ = 0;
    eof_ = bof_ = true;
}

void TDataSet::ReleaseDatabase() {
    Close();
    DetachDatabase();
}

void TDataSet::SetResult(std::unique_ptr<ResultSet> result) {
    result_ = std::move(result);
    // Must precede First, which refuses a data set that is not active.
    active_ = true;
    First();
}

// Keeps both sides in step: attachedDb_ names the database and its dataSets_ holds this object
// once. Leaving the old database first means a data set is never in two lists.
void TDataSet::AttachDatabase(TDatabase* d) {
    if (attachedDb_ == d) return;
    DetachDatabase();
    attachedDb_ = d;
    if (d) d->dataSets_.push_back(this);
}

void TDataSet::DetachDatabase() {
    if (!attachedDb_) return;
    auto& v = attachedDb_->dataSets_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    attachedDb_ = nullptr;
}

void TDataSet::First() {
    CheckActive();
    row_ = 0;
    bof_ = true;
    // Without rows the data set is at its beginning and its end at once, so a loop that runs until
    // Eof does not start.
    eof_ = result_->rowCount == 0;
}

// Moving past the last row only sets Eof; row_ stays on that row. With three rows row_ goes 0, 1,
// 2, and the third Next leaves it at 2 with Eof true, so fields still read the last row.
void TDataSet::Next() {
    CheckActive();
    if (row_ + 1 < result_->rowCount) {
        ++row_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

// The mirror of Next. From Eof of three rows, where row_ is 2, it moves to row 1 and clears Eof;
// on the first row it only sets Bof.
void TDataSet::Prior() {
    CheckActive();
    if (row_ > 0) {
        --row_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

bool TDataSet::Eof() const noexcept { return !active_ || eof_; }
bool TDataSet::Bof() const noexcept { return !active_ || bof_; }
int TDataSet::RecordCount() const noexcept { return active_ ? result_->rowCount : 0; }
int TDataSet::FieldCount() const noexcept { return active_ ? static_cast<int>(result_->columns.size()) : 0; }

TField TDataSet::Fields(int i) const {
    CheckActive();
    if (i < 0 || i >= FieldCount()) throw EDatabaseError("Field index out of range: " + std::to_string(i));
    // A field is just this data set and a column number. It holds no value, so one taken before a
    // loop reads whichever row is current at the time of each call.
    return TField(this, i);
}

TField TDataSet::FieldByName(std::string_view name) const {
    CheckActive();
    const int i = result_->Find(name);
    if (i < 0) {
        const std::string prefix = Name().empty() ? std::string() : Name() + ": ";
        throw EDatabaseError(prefix + "Field '" + std::string(name) + "' not found");
    }
    return TField(this, i);
}

TField TDataSet::FieldAt(int row, std::string_view name) const {
    const TField f = FieldByName(name);
    if (row < 0 || row >= result_->rowCount)
        throw EDatabaseError("Row " + std::to_string(row) + " of " + Name() + " is not in its result");
    return TField(this, f.index_, row);
}

// Unlike FieldByName this raises nothing: a closed data set and an unknown name both give nullopt,
// by way of the -1 from FieldIndex.
std::optional<TField> TDataSet::FindField(std::string_view name) const {
    const int i = FieldIndex(name);
    if (i < 0) return std::nullopt;
    return TField(this, i);
}

int TDataSet::FieldIndex(std::string_view name) const {
    return active_ ? result_->Find(name) : -1;
}

std::vector<std::string> TDataSet::FieldNames() const {
    std::vector<std::string> out;
    if (active_)
        for (const auto& c : result_->columns) out.push_back(c.name);
    return out;
}

namespace {
// Every value reader of TField starts here, so they share one rule for closed and empty data sets.
// The reference points into the result set, or to the static null cell, and must not be kept
// beyond a Close.
Cell CurrentCell(const TDataSet* ds, int index, int row) {
    static const Cell kNull;
    const TDataSet::ResultSet* r = ds->Result();
    if (!ds->Active() || !r) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (r->rowCount == 0) return kNull;  // no current record: every field reads as null
    return r->At(row, index);
}

// A cell as a number: null reads as 0, a date-time as its day count; only a text needs
// the reader's own parse.
template <class FromText>
double NumberOf(const TDataSet::ResultSet& r, const Cell& c, FromText fromText) {
    switch (c.kind) {
        case CellKind::Null: return 0;
        case CellKind::Integer: return static_cast<double>(c.i);
        case CellKind::Float:
        case CellKind::DateTime: return c.d;
        case CellKind::Text: return fromText(r.TextOf(c));
    }
    return 0;
}
}  // namespace

int TField::Row() const noexcept { return row_ >= 0 ? row_ : ds_->row_; }

// The name is returned by reference into the result set's columns, so copy it if it is needed
// after the data set closes. Once closed, the static empty string stands in.
const std::string& TField::FieldName() const noexcept {
    static const std::string kEmpty;
    const TDataSet::ResultSet* r = ds_->Result();
    return r ? r->columns[static_cast<size_t>(index_)].name : kEmpty;
}

TFieldType TField::DataType() const noexcept {
    const TDataSet::ResultSet* r = ds_->Result();
    return r ? r->columns[static_cast<size_t>(index_)].type : TFieldType::Unknown;
}

int TField::Scale() const noexcept {
    const TDataSet::ResultSet* r = ds_->Result();
    return r ? r->columns[static_cast<size_t>(index_)].scale : -1;
}

bool TField::IsNull() const { return CurrentCell(ds_, index_, Row()).kind == CellKind::Null; }

std::string TField::AsString() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    switch (c.kind) {
        case CellKind::Null: return {};
        case CellKind::Integer: return text::IntToStr(c.i);
        case CellKind::Float: return text::FloatToStr(c.d);
        case CellKind::DateTime: return text::DateTimeToStr(c.d);
        case CellKind::Text: return std::string(ds_->result_->TextOf(c));
    }
    return {};
}

double TField::AsFloat() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    return NumberOf(*ds_->result_, c, [](std::string_view t) { return text::StrToFloat(t); });
}

int32_t TField::AsInteger() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    switch (c.kind) {
        case CellKind::Null: return 0;
        case CellKind::Integer: return CheckedInt32(c.i);
        case CellKind::Float:
        case CellKind::DateTime: {
            const double r = std::nearbyint(c.d);  // half to even, as Round does
            if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
                NotInteger(text::FloatToStr(c.d));
            return static_cast<int32_t>(r);
        }
        case CellKind::Text: return text::StrToInt(ds_->result_->TextOf(c));
    }
    return 0;
}

TDateTime TField::AsDateTime() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    return NumberOf(*ds_->result_, c, [](std::string_view t) -> TDateTime {
        const std::string s = text::Trim(t);
        if (auto v = ParseCompactDateTime(s)) return *v;
        if (auto v = text::ParseDateTime(s)) return *v;
        throw EConvertError("'" + s + "' is not a valid date and time");
    });
}

Variant TField::AsVariant() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    switch (c.kind) {
        case CellKind::Null: return Variant::Null();
        case CellKind::Integer:
            if (c.i >= std::numeric_limits<int32_t>::min() && c.i <= std::numeric_limits<int32_t>::max())
                return Variant(static_cast<int>(c.i));
            return Variant(c.i);
        case CellKind::Float: return Variant(c.d);
        case CellKind::DateTime: return Variant::FromDate(c.d);
        case CellKind::Text: return Variant(ds_->result_->TextOf(c));
    }
    return Variant::Null();
}

bool TField::AsBoolean() const {
    const Cell& c = CurrentCell(ds_, index_, Row());
    if (c.kind == CellKind::Null) return false;
    return AsVariant().AsBoolean();
}

// ---------------------------------------------------------------------------------------
// TQuery

void TSQLStrings::SetText(std::string_view text) {
    // All lines are replaced before the single Changed(), so the text is never parsed for
    // parameters half set.
    items_ = db::SplitSqlLines(text);
    Changed();
}

struct TQuery::Impl {
    // Shared, so that a running call can hold the statement by its own copy while UnPrepare drops
    // this one.
    std::shared_ptr<db::Statement> statement;
    bool implicit = false;  // prepared by Open, so Close unprepares
};

TQuery::TQuery(TComponent* owner) : TDataSet(owner), impl_(std::make_unique<Impl>()) {
    // Each edit of the SQL must drop the prepared statement and rebuild the parameters, which
    // SqlChanged does. The callback holds this, so the destructor takes it away first.
    sql_.OnChange = [this] { SqlChanged(); };
}

TQuery::~TQuery() {
    BeginDestroy();
    sql_.OnChange = nullptr;
    // Done here and not left to the base destructor, which only detaches: closing and unpreparing
    // need impl_, a member of this class.
    Close();
    UnPrepare();
}

bool TQuery::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TQuery") || TDataSet::InheritsFrom(className);
}

// Lines are joined with a line feed between them and none at the end: "select 1" and "from t" give
// "select 1\nfrom t".
std::string TQuery::SQLText() const {
    std::string s;
    for (int i = 0; i < sql_.Count(); ++i) {
        if (i) s += '\n';
        s += sql_.Strings(i);
    }
    return s;
}

void TQuery::SqlChanged() {
    Close();
    UnPrepare();
    // Values of parameters that keep their name survive an edit of the text.
    std::vector<TParam> fresh;
    for (std::string& name : db::ParseParamNames(SQLText())) {
        TParam p(std::move(name));
        if (TParam* old = FindParam(p.Name())) {
            switch (old->DataType()) {
                case TParamType::Unknown: break;
                case TParamType::Null: p.Clear(); break;
                case TParamType::Decimal: p.SetAsDecimal(old->AsString()); break;
                default: p.SetValue(old->Value());
            }
        }
        fresh.push_back(std::move(p));
    }
    params_ = std::move(fresh);
}

int TQuery::ParamCount() const noexcept { return static_cast<int>(params_.size()); }

TParam& TQuery::Params(int i) {
    if (i < 0 || i >= ParamCount()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return params_[static_cast<size_t>(i)];
}

TParam* TQuery::FindParam(std::string_view name) {
    for (TParam& p : params_)
        if (text::SameText(p.Name(), name)) return &p;
    return nullptr;
}

TParam& TQuery::ParamByName(std::string_view name) {
    if (TParam* p = FindParam(name)) return *p;
    const std::string prefix = Name().empty() ? std::string() : Name() + ": ";
    throw EDatabaseError(prefix + "Parameter '" + std::string(name) + "' not found");
}

TDatabase* TQuery::Database() const {
    // A query of a data module reaches the connection of that data module: two instances
    // of one data module carry equally named databases, and each query must keep to its
    // own. Databases that belong to a component are private to its owner's components;
    // only a database without owner serves the whole session.
    if (Owner()) {
        // Searches outward from the nearest owner, so a database beside the query wins over an
        // equally named one further up.
        for (const TComponent* scope = Owner(); scope; scope = scope->Owner())
            for (TComponent* c : scope->ComponentList())
                if (auto* d = dynamic_cast<TDatabase*>(c);
                    d && text::SameText(d->SessionName, SessionName) && text::SameText(d->DatabaseName(), DatabaseName))
                    return d;
        // Only databases without owner qualify here; an owned one that matched by name would
        // belong to a component outside this query's chain of owners.
        return TDatabase::Find(SessionName, DatabaseName, true);
    }
    return TDatabase::Find(SessionName, DatabaseName);
}

TDatabase& TQuery::RequireDatabase() const {
    TDatabase* d = Database();
    if (!d) throw EDatabaseError("Unknown database alias: " + DatabaseName);
    // Connects on first use, so preparing a query is enough to open its database. A database that
    // is already connected keeps its session.
    if (!d->Connected()) d->Open();
    return *d;
}

void TQuery::CheckParamValues() const {
    for (const TParam& p : params_)
        if (p.DataType() == TParamType::Unknown) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
}

void TQuery::Prepare() {
    if (prepared_) return;
    const std::string text = SQLText();
    // A name before :: is looked up among namespaces and types only, so the local variable text
    // does not hide the namespace text.
    if (text::Trim(text).empty()) throw EDatabaseError("No SQL statement available");
    TDatabase& d = RequireDatabase();
    db::NotifyEngine(db::EngineEvent::Step::Prepare, text);
    impl_->statement = d.Connection()->Prepare(text);
    // Attaching lets the database find this query when it closes and take the statement back
    // first. It and prepared_ come after the driver's Prepare, so a statement the driver refuses
    // leaves the query unprepared.
    AttachDatabase(&d);
    prepared_ = true;
}

void TQuery::UnPrepare() {
    impl_->statement.reset();
    impl_->implicit = false;
    prepared_ = false;
    // An open data set stays attached even without a statement, so that closing the database still
    // closes it; the later Close then detaches it.
    if (!active_) DetachDatabase();
}

void TQuery::Close() {
    TDataSet::Close();
    // The base Close has already cleared active_, which lets UnPrepare detach too. A query the
    // caller prepared keeps its statement and its database, ready for the next Open.
    if (impl_->implicit) UnPrepare();
    else if (!prepared_) DetachDatabase();
}

// Called when the database goes away: a statement the caller prepared is given up too, which Close
// alone would keep. The last call covers what is still attached and does nothing if nothing is.
void TQuery::ReleaseDatabase() {
    Close();
    UnPrepare();
    DetachDatabase();
}

void TQuery::Open() {
    if (active_) return;
    const bool wasPrepared = prepared_;
    Prepare();
    std::shared_ptr<db::Statement> stmt = impl_->statement;
    try {
        if (!stmt->ReturnsRows())
            throw EDatabaseError("Statement returns no result set: " + db::StatementHead(SQLText()));
        CheckParamValues();
        auto result = std::make_unique<ResultSet>();
        result->KeepOnly(keptFields_);
        attachedDb_->BeforeStatement();
        if (db::EngineHookArmed()) db::NotifyEngine(db::EngineEvent::Step::Execute, SQLText());
        stmt->Execute(params_, result.get());
        SetResult(std::move(result));
        impl_->implicit = !wasPrepared;
    } catch (...) {
        if (!wasPrepared) UnPrepare();
        throw;
    }
}

void TQuery::ReadRows(const std::function<void()>& row) {
    Close();
    const bool wasPrepared = prepared_;
    Prepare();
    std::shared_ptr<db::Statement> stmt = impl_->statement;
    auto finish = [&] {
        TDataSet::Close();
        if (!wasPrepared) UnPrepare();
    };
    try {
        if (!stmt->ReturnsRows())
            throw EDatabaseError("Statement returns no result set: " + db::StatementHead(SQLText()));
        CheckParamValues();
        result_ = std::make_unique<ResultSet>();
        result_->KeepOnly(keptFields_);
        result_->onRow = [this, &row] {
            active_ = true;
            row_ = 0;
            bof_ = true;
            eof_ = false;
            row();
        };
        attachedDb_->BeforeStatement();
        if (db::EngineHookArmed()) db::NotifyEngine(db::EngineEvent::Step::Execute, SQLText());
        stmt->Execute(params_, result_.get());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TQuery::ExecSQL() {
    const bool wasPrepared = prepared_;
    Prepare();
    std::shared_ptr<db::Statement> stmt = impl_->statement;
    TDatabase* database = attachedDb_;
    if (!wasPrepared) UnPrepare();  // the connection's cache keeps it for the next call
    CheckParamValues();
    database->BeforeStatement();
    if (db::EngineHookArmed()) db::NotifyEngine(db::EngineEvent::Step::Execute, SQLText());
    rowsAffected_ = stmt->Execute(params_, nullptr);
}
