// The counter service's answers from its tables in memory: conversions, calendars, prices.
#include "services/counter/CounterTables.h"

#include <cmath>
#include <deque>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"

namespace {

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string PriceKey(std::string_view supplier, std::string_view item, std::string_view unit) {
    std::string k(supplier);
    k += '\x01';
    k += item;
    k += '\x01';
    k += unit;
    return k;
}

TDateTime ParseDate(std::string_view date, std::string_view what) {
    auto d = text::ParseYYYYMMDD(text::Trim(date));
    if (!d) throw EConvertError(std::string(what) + ": " + Quoted(date) + " is not a date (YYYYMMDD)");
    return *d;
}

// Calendar dates are whole days, and a YYYYMMDD text names exactly one of them.
int64_t DayKey(TDateTime day) { return static_cast<int64_t>(std::floor(day)); }

}  // namespace

std::string CounterKey(std::string_view s) { return text::TrimRight(s); }

void CounterTables::Clear() {
    baseUnits_.clear();
    units_.clear();
    conversionCount_ = 0;
    calendars_.clear();
    prices_.clear();
}

void CounterTables::AddItem(std::string_view item, std::string_view baseUnit) {
    baseUnits_.insert_or_assign(CounterKey(item), CounterKey(baseUnit));
}

void CounterTables::AddConversion(std::string_view item, std::string_view fromUnit, std::string_view toUnit,
                                  double factor) {
    const std::string from = CounterKey(fromUnit), to = CounterKey(toUnit);
    if (!std::isfinite(factor) || factor <= 0)
        throw EConvertError("Unit conversion of item " + Quoted(CounterKey(item)) + " from " + Quoted(from) +
                            " to " + Quoted(to) + " has the factor " + text::FloatToStr(factor) +
                            "; it must be greater than 0");
    if (from == to) return;  // the same unit never needs a row
    auto& graph = units_[CounterKey(item)];
    graph[from].push_back({to, factor, false});
    graph[to].push_back({from, factor, true});
    ++conversionCount_;
}

void CounterTables::AddCalendarDay(std::string_view site, std::string_view date, bool working) {
    const TDateTime day = ParseDate(date, "Working calendar of site " + Quoted(CounterKey(site)));
    calendars_[CounterKey(site)].insert_or_assign(DayKey(day), working);
}

void CounterTables::AddPrice(Price p) {
    p.supplier = CounterKey(p.supplier);
    p.item = CounterKey(p.item);
    p.unit = CounterKey(p.unit);
    p.kind = CounterKey(p.kind);
    p.validFrom = text::Trim(p.validFrom);
    p.validTo = text::Trim(p.validTo);
    const std::string row = "Purchase price of supplier " + Quoted(p.supplier) + " for item " + Quoted(p.item) +
                            " in unit " + Quoted(p.unit);
    ParseDate(p.validFrom, row + ", valid from");
    if (!p.validTo.empty()) ParseDate(p.validTo, row + ", valid to");
    if (!std::isfinite(p.minQty) || !std::isfinite(p.price))
        throw EConvertError(row + " from " + p.validFrom + " has no valid quantity break or price");
    prices_[PriceKey(p.supplier, p.item, p.unit)].push_back(std::move(p));
}

std::string CounterTables::BaseUnit(std::string_view item) const {
    const std::string key = CounterKey(item);
    auto it = baseUnits_.find(key);
    if (it == baseUnits_.end()) throw Exception("Item " + Quoted(key) + " is not in INVMB: no base unit");
    if (it->second.empty()) throw Exception("Item " + Quoted(key) + " has no base unit (MB004 is empty)");
    return it->second;
}

double CounterTables::Convert(std::string_view item, double qty, std::string_view fromUnit,
                              std::string_view toUnit) const {
    const std::string key = CounterKey(item), from = CounterKey(fromUnit), to = CounterKey(toUnit);
    if (from == to) return qty;
    auto missing = [&] {
        return Exception("No unit conversion for item " + Quoted(key) + " from " + Quoted(from) + " to " +
                         Quoted(to));
    };
    auto git = units_.find(key);
    if (git == units_.end()) throw missing();
    const auto& graph = git->second;

    // Breadth first, so that a direct row wins over a chain and short chains over long ones.
    struct Step {
        std::string prev;
        const Edge* edge;
    };
    std::map<std::string, Step, std::less<>> reached{{from, {std::string(), nullptr}}};
    std::deque<std::string> queue{from};
    while (!queue.empty() && !reached.count(to)) {
        const std::string unit = queue.front();
        queue.pop_front();
        auto nit = graph.find(unit);
        if (nit == graph.end()) continue;
        for (const Edge& e : nit->second) {
            if (reached.count(e.to)) continue;
            reached.emplace(e.to, Step{unit, &e});
            queue.push_back(e.to);
        }
    }
    if (!reached.count(to)) throw missing();

    std::vector<const Edge*> path;
    for (std::string u = to; u != from; u = reached.at(u).prev) path.push_back(reached.at(u).edge);
    // Dividing by the stored factor, rather than multiplying by its reciprocal, keeps
    // 36 of a unit of 12 at exactly 3.
    for (auto it = path.rbegin(); it != path.rend(); ++it) qty = (*it)->inverse ? qty / (*it)->factor : qty * (*it)->factor;
    return qty;
}

bool CounterTables::Working(const SiteCalendar* site, TDateTime day) const {
    if (site != nullptr) {
        auto it = site->find(DayKey(day));
        if (it != site->end()) return it->second;
    }
    const int dow = text::DayOfWeek(day);  // 1 Sunday .. 7 Saturday
    return dow >= 2 && dow <= 6;
}

const CounterTables::SiteCalendar* CounterTables::Calendar(std::string_view site) const {
    auto it = calendars_.find(CounterKey(site));
    return it == calendars_.end() ? nullptr : &it->second;
}

bool CounterTables::IsWorkingDay(std::string_view site, std::string_view date) const {
    return Working(Calendar(site), ParseDate(date, "Calendar"));
}

std::string CounterTables::MoveWorkingDays(std::string_view site, std::string_view date, double days,
                                           std::vector<std::string>* passed) const {
    TDateTime d = ParseDate(date, "Calendar");
    if (!std::isfinite(days)) throw EConvertError("Calendar: the number of working days is not a number");
    // A lead time is a sum of products of stored decimals (0.2 * 14 + 0.2 is
    // 3.0000000000000004 in binary): only a fraction of its decimal is a day more.
    const std::optional<int64_t> ceiling = text::CeilDecimalQuotient(std::fabs(days), 1);
    static const TDateTime first = text::EncodeDate(1, 1, 1), last = text::EncodeDate(9999, 12, 31);
    const double whole = ceiling ? static_cast<double>(*ceiling) : HUGE_VAL;
    // More working days than the calendar has days can never be reached.
    if (whole > last - first)
        throw EConvertError("Calendar: " + text::FloatToStr(days) + " working days from " + text::Trim(date) +
                            " lie outside the calendar");
    const double step = days < 0 ? -1 : 1;
    const auto* calendar = Calendar(site);
    for (double left = whole; left > 0;) {
        d += step;
        if (d < first || d > last)
            throw EConvertError("Calendar: " + text::FloatToStr(days) + " working days from " + text::Trim(date) +
                                " lie outside the calendar");
        if (Working(calendar, d))
            --left;
        else if (passed)
            passed->push_back(text::FormatYYYYMMDD(d) +
                              (calendar && calendar->count(DayKey(d)) ? " (not working in the site's calendar)"
                               : text::DayOfWeek(d) == 1             ? " (Sunday)"
                                                                     : " (Saturday)"));
    }
    return text::FormatYYYYMMDD(d);
}

const CounterTables::Price* CounterTables::BestPrice(const std::vector<Price>& rows, std::string_view kind,
                                                     std::string_view date, double qty) const {
    const Price* best = nullptr;
    // Breaks and quantities are decimals: 3 of a unit converted by 0.7 is 2.1, the break
    // at 2.1 applies although the double is 2.0999999999999996.
    for (const Price& p : rows) {
        if (p.kind != kind || p.validFrom > date || (!p.validTo.empty() && date > p.validTo) ||
            text::CompareDecimal(p.minQty, qty) > 0)
            continue;
        const int vsBest = best ? text::CompareDecimal(p.minQty, best->minQty) : 1;
        if (vsBest > 0 || (vsBest == 0 && p.validFrom > best->validFrom)) best = &p;
    }
    return best;
}

double CounterTables::PurchasePrice(std::string_view supplier, std::string_view item, std::string_view unit,
                                    std::string_view kind, std::string_view date, double qty,
                                    std::string* used) const {
    ParseDate(date, "PurUnitPrice");
    if (!std::isfinite(qty)) throw EConvertError("PurUnitPrice: the quantity is not a number");
    auto it = prices_.find(PriceKey(CounterKey(supplier), CounterKey(item), CounterKey(unit)));
    const std::string rows = "supplier " + Quoted(CounterKey(supplier)) + ", item " + Quoted(CounterKey(item)) +
                             ", unit " + Quoted(CounterKey(unit));
    if (it == prices_.end()) {
        if (used) *used = "no price row of " + rows + ": 0";
        return 0;
    }
    const std::string d = text::Trim(date), k = CounterKey(kind);
    const Price* best = BestPrice(it->second, k, d, qty);
    if (!best && !k.empty()) best = BestPrice(it->second, "", d, qty);
    if (used) {
        *used = best ? "price row of " + rows + ", kind " + Quoted(best->kind) + ", valid " + best->validFrom + ".." +
                           best->validTo + ", quantity break " + text::FloatToStr(best->minQty) + ": " +
                           text::FloatToStr(best->price)
                     : "no price row of " + rows + " of kind " + Quoted(k) + (k.empty() ? "" : " or of no kind") +
                           " applies on " + d + " to " + text::FloatToStr(qty) + ": 0";
    }
    return best ? best->price : 0;
}
