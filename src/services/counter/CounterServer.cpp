// The counter service "CounterS.Class1": its methods, argument checks and table snapshots.
#include "services/counter/CounterServer.h"

#include "platform/text/AnsiText.h"

namespace {

// Null and arrays are answered before the text conversion is tried, and a value that refuses the
// conversion is named by its type, so that building an error message does not raise a conversion
// error of its own.
std::string Describe(const Variant& v) {
    if (v.IsNull()) return "Null";
    if (v.IsArray()) return "an array";
    try {
        return "'" + v.AsString() + "'";
    } catch (const Exception&) {
        return std::string("a value of type ") + v.TypeName();
    }
}

// Replaces the conversion's own exception with one that names the argument. The caller's words
// open the message, as in "UnitConvert: the item code must be a text, not ...".
std::string Text(const Variant& v, const std::string& what) {
    try {
        return v.AsString();
    } catch (const Exception&) {
        throw EConvertError(what + " must be a text, not " + Describe(v));
    }
}

double Number(const Variant& v, const std::string& what) {
    try {
        return v.AsDouble();
    } catch (const Exception&) {
        throw EConvertError(what + " must be a number, not " + Describe(v));
    }
}

// The functions address their parameters from 0, whatever lower bound the caller's array has: an
// array with the bounds 1 to 3 comes back as p[0], p[1] and p[2].
std::vector<Variant> Elements(const Variant& parameters, const std::string& function) {
    if (!parameters.IsArray() || parameters.DimCount() != 1)
        throw EConvertError("GetCounter " + function + ": the parameters must be a one-dimensional array, not " +
                            Describe(parameters));
    const int low = parameters.LowBound(), high = parameters.HighBound();
    std::vector<Variant> out;
    // Both bounds are inclusive, so the bounds 1 to 4 make 4 elements.
    out.reserve(static_cast<size_t>(high - low + 1));
    for (int i = low; i <= high; ++i) out.push_back(parameters.At(i));
    return out;
}

// Must run before a function indexes p, which has no check of its own. The message says "4" when
// both limits are equal and "3 or 4" for UnitConvert's range.
void ExpectCount(const std::vector<Variant>& p, const std::string& function, size_t low, size_t high) {
    if (p.size() >= low && p.size() <= high) return;
    const std::string expected = low == high ? std::to_string(low) : std::to_string(low) + " or " + std::to_string(high);
    throw Exception("GetCounter " + function + " takes " + expected + " parameters, " + std::to_string(p.size()) +
                    " given");
}

}  // namespace

// The handlers capture this, so they are tied to this one object; its mutex and atomics keep it
// from being copied or moved.
CounterServer::CounterServer(CounterStore store) : DispatchObject(kCounterProgID), store_(std::move(store)) {
    AddMethod("GetSysInfo", 1, 2, [this](std::vector<Variant>& a) {
        // The context comes first, so that a changed database takes effect before the answer is
        // made. An empty argument counts as not given and keeps the database of an earlier call.
        if (a.size() > 1 && !a[1].IsEmpty()) SetContext(a[1]);
        return GetSysInfo(a[0]);
    });
    AddMethod("GetCounter", 2, 3, [this](std::vector<Variant>& a) {
        if (a.size() > 2 && !a[2].IsEmpty()) SetContext(a[2]);
        return GetCounter(Text(a[0], "GetCounter: the function name"), a[1]);
    });
}

// For callers that do not hold loading_. SetContext already holds it and calls ResetLocked
// instead, because locking a std::mutex twice in one thread is not allowed.
void CounterServer::Reset() {
    const std::lock_guard lock(loading_);
    ResetLocked();
}

// Lowering ready sends later callers of Tables to the lock, where they wait until the reset is
// done. Clearing error as well gives a group that failed a new attempt.
void CounterServer::ResetLocked() {
    for (Group& g : groups_) {
        g.ready.store(false, std::memory_order_release);
        g.tables.Clear();
        g.loaded = false;
        g.error.clear();
    }
}

void CounterServer::SetContext(const Variant& context) {
    // The difference of the bounds is one less than the number of elements, so 0 to 1 gives 1 and
    // passes. Longer arrays pass too; only the second element is read.
    if (!context.IsArray() || context.DimCount() != 1 || context.HighBound() - context.LowBound() < 1)
        throw EConvertError("Counter service: the context must be the array [CompanyID, DataBaseName], not " +
                            Describe(context));
    const std::string name = text::Trim(Text(context.At(context.LowBound() + 1), "Counter service: DataBaseName"));
    CounterStore::TablePrefix(name);  // refuses a name that is not plain before it is kept
    // Workers that start together all bring the context of the run's first calls.
    const std::lock_guard lock(loading_);
    // The same name again leaves the loaded tables in place, so repeating the context on every
    // call costs no new reading. The comparison is exact: a name that differs only in case counts
    // as another database.
    if (name != dataBaseName_) {
        ResetLocked();
        dataBaseName_ = name;
    }
}

// Loads a group on first use and afterwards answers it without the lock. The result refers to the
// group's own tables, not to a copy, and the next reset empties them.
const CounterTables& CounterServer::Tables(GroupIndex index) {
    Group& g = groups_[index];
    // The acquire pairs with the release stores below: a thread that sees ready as true also sees
    // the finished tables and the error text written before it.
    if (g.ready.load(std::memory_order_acquire)) {
        if (!g.error.empty()) throw Exception(g.error);
        return g.tables;
    }
    const std::lock_guard lock(loading_);
    // Second look under the lock: threads that waited while another one loaded the group find it
    // done here and do not read it again.
    if (g.loaded) {
        if (!g.error.empty()) throw Exception(g.error);
        return g.tables;
    }
    // An exception that the handler below does not catch leaves loaded false and perhaps some rows
    // behind; clearing first keeps the next attempt from adding them twice.
    g.tables.Clear();
    try {
        switch (index) {
            case gConversions: store_.ReadConversions(dataBaseName_, g.tables); break;
            case gCalendar: store_.ReadCalendar(dataBaseName_, g.tables); break;
            case gPrices: store_.ReadPrices(dataBaseName_, g.tables); break;
            case gCount: break;
        }
    } catch (const Exception& e) {
        // A failure counts as loaded, with its message kept, so later calls raise that message
        // again instead of going to the database.
        g.loaded = true;
        g.error = e.Message();
        g.tables.Clear();
        g.ready.store(true, std::memory_order_release);
        throw;
    }
    // Has to come before ready is set, because from then on other threads read the tables without
    // the lock.
    g.tables.Shrink();
    g.loaded = true;
    g.ready.store(true, std::memory_order_release);
    return g.tables;
}

Variant CounterServer::GetSysInfo(const Variant& company) {
    // Converted before the reset, so a company that is not a text raises and leaves the current
    // snapshot as it was.
    const std::string id = Text(company, "GetSysInfo: the company");
    Reset();
    const auto settings = store_.ReadSettings(id);
    // No rows give an empty Variant; the array below would otherwise get the column bounds 0 to
    // -1.
    if (settings.empty()) return Variant();
    Variant out = Variant::CreateArray2(0, 1, 0, static_cast<int>(settings.size()) - 1);
    for (size_t j = 0; j < settings.size(); ++j) {
        out.At(0, static_cast<int>(j)) = Variant(settings[j].first);
        out.At(1, static_cast<int>(j)) = Variant(settings[j].second);
    }
    return out;
}

Variant CounterServer::GetCounter(const std::string& function, const Variant& parameters) {
    const std::string name = text::Trim(function);
    if (text::SameText(name, "UnitConvert")) return UnitConvert(Elements(parameters, "UnitConvert"));
    if (text::SameText(name, "Calendar")) return Calendar(Elements(parameters, "Calendar"));
    if (text::SameText(name, "PurUnitPrice")) return PurUnitPrice(Elements(parameters, "PurUnitPrice"));
    throw Exception("GetCounter: unknown function '" + function + "'");
}

Variant CounterServer::UnitConvert(const std::vector<Variant>& p) {
    ExpectCount(p, "UnitConvert", 3, 4);
    const std::string item = Text(p[0], "UnitConvert: the item code");
    const double qty = Number(p[1], "UnitConvert: the quantity");
    const std::string from = CounterKey(Text(p[2], "UnitConvert: the unit"));
    std::string to = p.size() == 4 ? CounterKey(Text(p[3], "UnitConvert: the target unit"))
                                   : Tables(gConversions).BaseUnit(item);
    // The same unit needs no table, so it answers even where the tables are missing.
    const double converted = from == to ? qty : Tables(gConversions).Convert(item, qty, from, to);
    return Variant::ArrayOf({Variant(converted), Variant(to)});
}

Variant CounterServer::Calendar(const std::vector<Variant>& p) {
    ExpectCount(p, "Calendar", 4, 4);
    const std::string mode = text::Trim(Text(p[0], "Calendar: the calendar function"));
    if (mode != "1") throw Exception("Calendar: unknown calendar function '" + mode + "' (only \"1\", working days)");
    const std::string date = Text(p[1], "Calendar: the date");
    const double days = Number(p[2], "Calendar: the number of working days");
    const std::string site = Text(p[3], "Calendar: the site");
    std::string passed;
    std::string moved = Tables(gCalendar).MoveWorkingDays(site, date, days, &passed);
    return Variant::ArrayOf({Variant(std::move(moved)), Variant(std::move(passed))});
}

Variant CounterServer::PurUnitPrice(const std::vector<Variant>& p) {
    ExpectCount(p, "PurUnitPrice", 7, 7);
    std::string supplier = CounterKey(Text(p[0], "PurUnitPrice: the supplier"));
    const std::string item = Text(p[1], "PurUnitPrice: the item code");
    const std::string unit = Text(p[2], "PurUnitPrice: the price unit");
    // An item without a main supplier is bought from the supplier code the batch
    // passes (the supplier's MA021 or the default supplier).
    if (supplier.empty()) supplier = CounterKey(Text(p[3], "PurUnitPrice: the supplier code"));
    const std::string kind = Text(p[4], "PurUnitPrice: MA044");
    const std::string date = Text(p[5], "PurUnitPrice: the date");
    const double qty = Number(p[6], "PurUnitPrice: the quantity");
    std::string used;
    const double price = Tables(gPrices).PurchasePrice(supplier, item, unit, kind, date, qty, &used);
    return Variant::ArrayOf({Variant(price), Variant(std::move(used))});
}
