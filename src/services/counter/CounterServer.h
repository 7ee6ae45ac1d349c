#pragma once
// The counter service "CounterS.Class1" as the batch framework calls it:
//   GetSysInfo(company [, context])          -> 2-D array: row 0 names, row 1 values
//   GetCounter(function, parameters [, context]) -> the function's answer
// context is the array [CompanyID, DataBaseName]; DataBaseName names the company
// database whose tables answer GetCounter (the connection's default database when no
// context was ever given). Functions:
//   "UnitConvert"  (item, qty, from, to) or (item, qty, from): [qty in to (or in the
//                  item's base unit MB004), that unit]
//   "Calendar"     ("1", date YYYYMMDD, signed working days, site): [the date text, the
//                  days passed over as not working, each "YYYYMMDD (why)", joined by ", "]
//   "PurUnitPrice" (supplier MB032, item, price unit, supplier code, MA044, date, qty):
//                  [the price, 0 when none applies; the price row it took, or why none]
// The second element of the calendar's and the price's answer says what gave the first,
// for whoever explains a result; a caller that needs only the value reads element 0, as
// it does of a conversion.
// Tables are read on first use and answered from memory; GetSysInfo starts a new
// snapshot (the framework calls it once at the start of every run), and so does a
// context naming another database. A table group that failed to load keeps failing with
// the same message until then, without reconnecting for every call. GetCounter may be
// called from several threads at once (a batch's workers): the tables are read once, by
// the first caller, and only read after.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/automation/DispatchObject.h"
#include "services/counter/CounterStore.h"
#include "services/counter/CounterTables.h"

inline constexpr const char* kCounterProgID = "CounterS.Class1";

class CounterServer : public DispatchObject {
public:
    explicit CounterServer(CounterStore store);

    Variant GetSysInfo(const Variant& company);
    Variant GetCounter(const std::string& function, const Variant& parameters);
    // Takes [CompanyID, DataBaseName]; raises for a database name that is not plain.
    void SetContext(const Variant& context);
    const std::string& DataBaseName() const noexcept { return dataBaseName_; }

private:
    struct Group {
        CounterTables tables;
        bool loaded = false;
        std::string error;
        std::atomic<bool> ready{false};  // loaded, seen without the lock
    };
    enum GroupIndex { gConversions, gCalendar, gPrices, gCount };
    const CounterTables& Tables(GroupIndex g);
    void Reset();
    void ResetLocked();  // with loading_ held
    Variant UnitConvert(const std::vector<Variant>& p);
    Variant Calendar(const std::vector<Variant>& p);
    Variant PurUnitPrice(const std::vector<Variant>& p);

    CounterStore store_;
    std::string dataBaseName_;
    Group groups_[gCount];
    // Guards the loading of the groups (and their reset by a new snapshot or context), and
    // the context's database name.
    std::mutex loading_;
};
