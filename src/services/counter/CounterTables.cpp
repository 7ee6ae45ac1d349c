// The counter service's answers from its tables in memory: conversions, calendars, prices.
#include "services/counter/CounterTables.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"

namespace {

std::string Quoted(std::string_view s) {
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted += '\'';
    quoted += s;
    quoted += '\'';
    return quoted;
}

// The blanks around the date are ignored for the check but shown in the message. Callers that use
// the text itself afterwards have to trim it themselves, as AddPrice and PurchasePrice do.
TDateTime ParseDate(std::string_view date, std::string_view what) {
    auto d = text::ParseYYYYMMDD(text::Trim(date));
    if (!d) throw EConvertError(std::string(what) + ": " + Quoted(date) + " is not a date (YYYYMMDD)");
    return *d;
}

// A checked YYYYMMDD text as a number: the numbers compare as the texts do.
uint32_t DateNumber(std::string_view date) {
    // "20240315" becomes 20240315. The largest date, 99991231, fits well into 32 bits. Blanks or
    // other characters would spoil the number, hence the check beforehand.
    uint32_t v = 0;
    for (char c : date) v = v * 10 + static_cast<uint32_t>(c - '0');
    return v;
}

// Calendar dates are whole days, and a YYYYMMDD text names exactly one of them.
int64_t DayKey(TDateTime day) { return static_cast<int64_t>(std::floor(day)); }

}  // namespace

// Only the end is trimmed: "A1  " and "A1" are one key, while " A1" is another.
std::string CounterKey(std::string_view s) { return text::TrimRight(s); }

// Ids count up from 0 in the order in which the names first appear, so an id is also the index
// into names_. The stored pointers stay valid while the map grows, since rehashing an
// unordered_map does not move its elements.
uint32_t CounterTables::Names::Id(std::string_view name) {
    if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
    const auto id = static_cast<uint32_t>(names_.size());
    names_.push_back(&ids_.emplace(std::string(name), id).first->first);
    return id;
}

// Unlike Id it adds nothing, so a question about an unknown name leaves the tables unchanged,
// which the answers need because several threads read them at once.
std::optional<uint32_t> CounterTables::Names::Find(std::string_view name) const {
    const auto it = ids_.find(name);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
}

// Links the rows of one item through their indexes, since rows of other items may lie between
// them. If an item owns rows 0 and 5, first is 0, row 0 has next 5, row 5 has next kNone, and last
// is 5.
template <class Row>
void CounterTables::Append(TRowBlocks<Row>& rows, Row row, uint32_t& first, uint32_t& last) {
    const uint32_t at = rows.size();
    row.next = kNone;
    rows.push_back(row);
    if (last == kNone)
        first = at;
    else
        rows[last].next = at;
    last = at;
}

// Items hold indexes into the edges and prices, and the rows hold ids of the names, so all of
// these must be emptied together.
void CounterTables::Clear() {
    items_.Clear();
    edges_.clear();
    prices_.clear();
    units_ = {};
    kinds_ = {};
    suppliers_ = {};
    conversionCount_ = 0;
    calendars_.clear();
}

const CounterTables::Item* CounterTables::FindItem(std::string_view key) const {
    return items_.Find(key);
}

void CounterTables::AddItem(std::string_view item, std::string_view baseUnit) {
    // An empty base unit gets an id like any other name, which lets BaseUnit tell an item without
    // a unit from one that is not listed. A second row for the same item replaces its unit.
    items_.Get(CounterKey(item)).baseUnit = units_.Id(CounterKey(baseUnit));
}

void CounterTables::AddConversion(std::string_view item, std::string_view fromUnit, std::string_view toUnit,
                                  double factor) {
    const std::string from = CounterKey(fromUnit), to = CounterKey(toUnit);
    // The reverse direction divides by the factor, so zero cannot be allowed; the check also stops
    // NaN and infinity. It comes before the same-unit test, so a bad factor raises there as well.
    if (!std::isfinite(factor) || factor <= 0)
        throw EConvertError("Unit conversion of item " + Quoted(CounterKey(item)) + " from " + Quoted(from) +
                            " to " + Quoted(to) + " has the factor " + text::FloatToStr(factor) +
                            "; it must be greater than 0");
    if (from == to) return;  // the same unit never needs a row
    const uint32_t f = units_.Id(from), t = units_.Id(to);
    Item& entry = items_.Get(CounterKey(item));
    // One row makes two edges: 1 BOX = 12 PCS gives BOX to PCS, multiplying by 12, and PCS to BOX,
    // dividing by 12. conversionCount_ counts the row once.
    Append(edges_, {f, t, factor, kNone, false}, entry.firstEdge, entry.lastEdge);
    Append(edges_, {t, f, factor, kNone, true}, entry.firstEdge, entry.lastEdge);
    ++conversionCount_;
}

void CounterTables::AddCalendarDay(std::string_view site, std::string_view date, bool working) {
    const TDateTime day = ParseDate(date, "Working calendar of site " + Quoted(CounterKey(site)));
    // A later row for the same site and day replaces the earlier one.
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
    // Both dates must be checked before DateNumber turns them into numbers below. The start date
    // is required; an empty end date is allowed.
    ParseDate(p.validFrom, row + ", valid from");
    if (!p.validTo.empty()) ParseDate(p.validTo, row + ", valid to");
    if (!std::isfinite(p.minQty) || !std::isfinite(p.price))
        throw EConvertError(row + " from " + p.validFrom + " has no valid quantity break or price");
    Item& entry = items_.Get(p.item);
    // An empty end date is stored as 0, which no checked date can give, so 0 is free to mean
    // open-ended.
    Append(prices_,
           {suppliers_.Id(p.supplier), units_.Id(p.unit), kinds_.Id(p.kind), DateNumber(p.validFrom),
            p.validTo.empty() ? 0 : DateNumber(p.validTo), kNone, p.minQty, p.price},
           entry.firstPrice, entry.lastPrice);
}

void CounterTables::Shrink() {
    // Only the item index is asked to shrink; each of the two row arrays has at most one partly
    // filled block.
    items_.Shrink();
}

std::string CounterTables::BaseUnit(std::string_view item) const {
    const std::string key = CounterKey(item);
    const Item* entry = FindItem(key);
    // An entry can exist without a base unit, because AddConversion and AddPrice also make entries
    // for items that AddItem never named.
    if (!entry || entry->baseUnit == kNotInItems)
        throw Exception("Item " + Quoted(key) + " is not in INVMB: no base unit");
    const std::string& unit = units_.Name(entry->baseUnit);
    if (unit.empty()) throw Exception("Item " + Quoted(key) + " has no base unit (MB004 is empty)");
    return unit;
}

double CounterTables::Convert(std::string_view item, double qty, std::string_view fromUnit,
                              std::string_view toUnit) const {
    const std::string key = CounterKey(item), from = CounterKey(fromUnit), to = CounterKey(toUnit);
    // Comes before the item is looked up, so the same unit answers even for an item without any
    // rows.
    if (from == to) return qty;
    auto missing = [&] {
        return Exception("No unit conversion for item " + Quoted(key) + " from " + Quoted(from) + " to " +
                         Quoted(to));
    };
    const Item* entry = FindItem(key);
    const std::optional<uint32_t> start = units_.Find(from), goal = units_.Find(to);
    // A unit passes here if a row of whatever item has it; whether this item's own rows lead to it
    // shows only in the search below.
    if (!entry || entry->firstEdge == kNone || !start || !goal) throw missing();

    // Breadth first, so that a direct row wins over a chain and short chains over long
    // ones; a unit's rows are tried in the order they were given.
    struct Step {
        uint32_t unit;
        size_t prev;        // index in reached of the unit it was reached from
        const Edge* edge;
    };
    // Serves both as the queue of the search and as the list of units already visited. The start
    // sits at index 0, so 0 in found can mean "not reached".
    std::vector<Step> reached{{*start, 0, nullptr}};
    auto seen = [&](uint32_t unit) {
        return std::any_of(reached.begin(), reached.end(), [&](const Step& s) { return s.unit == unit; });
    };
    size_t found = 0;
    for (size_t next = 0; next < reached.size() && found == 0; ++next) {
        const uint32_t unit = reached[next].unit;
        for (uint32_t at = entry->firstEdge; at != kNone; at = edges_[at].next) {
            const Edge& e = edges_[at];
            // Each conversion is stored in both directions, so without the visited test the search
            // would walk back to where it came from and never run out of units.
            if (e.from != unit || seen(e.to)) continue;
            reached.push_back({e.to, next, &e});
            if (e.to == *goal) {
                found = reached.size() - 1;
                break;
            }
        }
    }
    if (found == 0) throw missing();

    std::vector<const Edge*> path;
    // Following prev from the goal collects the edges last to first, and the loop below therefore
    // runs backwards. With 1 CTN = 10 BOX and 1 BOX = 12 PCS, 240 PCS to CTN is 240 / 12 = 20,
    // then 20 / 10 = 2.
    for (size_t at = found; at != 0; at = reached[at].prev) path.push_back(reached[at].edge);
    // Dividing by the stored factor, rather than multiplying by its reciprocal, keeps
    // 36 of a unit of 12 at exactly 3.
    for (auto it = path.rbegin(); it != path.rend(); ++it) qty = (*it)->inverse ? qty / (*it)->factor : qty * (*it)->factor;
    return qty;
}

// What the site lists wins in both directions: a listed Saturday can be a working day and a listed
// Tuesday a free one. Only days it does not list, or a site without a calendar, fall back to the
// weekday.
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

std::string CounterTables::MoveWorkingDays(std::string_view site, std::string_view date, double days,
                                           std::string* passed) const {
    TDateTime d = ParseDate(date, "Calendar");
    if (!std::isfinite(days)) throw EConvertError("Calendar: the number of working days is not a number");
    // A lead time is a sum of products of stored decimals (0.2 * 14 + 0.2 is
    // 3.0000000000000004 in binary): only a fraction of its decimal is a day more.
    const std::optional<int64_t> ceiling = text::CeilDecimalQuotient(std::fabs(days), 1);
    static const TDateTime first = text::EncodeDate(1, 1, 1), last = text::EncodeDate(9999, 12, 31);
    // A missing ceiling becomes infinity, so that the range check below raises for it too.
    const double whole = ceiling ? static_cast<double>(*ceiling) : HUGE_VAL;
    // More working days than the calendar has days can never be reached.
    if (whole > last - first)
        throw EConvertError("Calendar: " + text::FloatToStr(days) + " working days from " + text::Trim(date) +
                            " lie outside the calendar");
    const double step = days < 0 ? -1 : 1;
    const auto* calendar = Calendar(site);
    // The date moves before it is tested, so the start day itself is never counted. One day on
    // from Friday 20240105, without a site calendar, passes over 20240106 and 20240107 and ends on
    // Monday 20240108.
    for (double left = whole; left > 0;) {
        d += step;
        // Still needed after the check above: free days use up dates without lowering left, so the
        // walk can reach the calendar's end. It also ends the walk for a site whose days are all
        // listed as free.
        if (d < first || d > last)
            throw EConvertError("Calendar: " + text::FloatToStr(days) + " working days from " + text::Trim(date) +
                                " lie outside the calendar");
        if (Working(calendar, d)) {
            --left;
        } else if (passed) {
            // Days are added behind whatever text passed already holds, so the caller should hand
            // over an empty string.
            if (!passed->empty()) *passed += ", ";
            *passed += text::FormatYYYYMMDD(d);
            *passed += calendar && calendar->count(DayKey(d)) ? " (not working in the site's calendar)"
                       : text::DayOfWeek(d) == 1             ? " (Sunday)"
                                                             : " (Saturday)";
        }
    }
    return text::FormatYYYYMMDD(d);
}

const CounterTables::PriceRow* CounterTables::BestPrice(const Item& item, uint32_t supplier, uint32_t unit,
                                                        std::optional<uint32_t> kind, uint32_t date,
                                                        double qty) const {
    // No id means that no price row has this kind, so there is nothing to search.
    if (!kind) return nullptr;
    const PriceRow* best = nullptr;
    // Breaks and quantities are decimals: 3 of a unit converted by 0.7 is 2.1, the break
    // at 2.1 applies although the double is 2.0999999999999996.
    for (uint32_t at = item.firstPrice; at != kNone; at = prices_[at].next) {
        const PriceRow& p = prices_[at];
        // Both ends of the validity are inclusive: a row valid to 20240331 still applies on that
        // day. Comparing the dates as numbers is enough, as year, month and day stand in that
        // order.
        if (p.supplier != supplier || p.unit != unit || p.kind != *kind || p.validFrom > date ||
            (p.validTo != 0 && date > p.validTo) || text::CompareDecimal(p.minQty, qty) > 0)
            continue;
        // The first row that applies always becomes best. With breaks at 1, 10 and 100, a quantity
        // of 50 takes the row at 10. If break and start date are both equal, the row added first
        // stays.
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
    const std::string supplierKey = CounterKey(supplier), itemKey = CounterKey(item), unitKey = CounterKey(unit);
    // The account is asked for on every call: written in place, piece by piece.
    auto rows = [&](std::string& a) {
        a += "supplier '";
        a += supplierKey;
        a += "', item '";
        a += itemKey;
        a += "', unit '";
        a += unitKey;
        a += "'";
    };
    const Item* entry = FindItem(itemKey);
    const std::optional<uint32_t> s = suppliers_.Find(supplierKey), u = units_.Find(unitKey);
    // A supplier, unit or item that no row names cannot have a price, so the search is skipped and
    // the account leaves out kind and date.
    if (!entry || !s || !u) {
        if (used) {
            used->assign("no price row of ");
            rows(*used);
            *used += ": 0";
        }
        return 0;
    }
    // The check at the top ignored the blanks around the date, but DateNumber takes every
    // character as a digit, so they have to go first.
    const std::string dateText = text::Trim(date);
    const uint32_t d = DateNumber(dateText);
    const std::string k = CounterKey(kind);
    const PriceRow* best = BestPrice(*entry, *s, *u, kinds_.Find(k), d, qty);
    // Rows without a kind are asked only when none of the requested kind applies, even if their
    // break would fit better. An empty kind has already searched them.
    if (!best && !k.empty()) best = BestPrice(*entry, *s, *u, kinds_.Find(""), d, qty);
    if (used) {
        std::string& a = *used;
        a.clear();
        if (best) {
            a += "price row of ";
            rows(a);
            a += ", kind '";
            a += kinds_.Name(best->kind);
            a += "', valid ";
            if (best->validFrom != 0) a += std::to_string(best->validFrom);
            a += "..";
            if (best->validTo != 0) a += std::to_string(best->validTo);
            a += ", quantity break ";
            a += text::FloatToStr(best->minQty);
            a += ": ";
            a += text::FloatToStr(best->price);
        } else {
            a += "no price row of ";
            rows(a);
            a += " of kind '";
            a += k;
            // For an empty kind there was no second search, so the text does not mention one.
            a += k.empty() ? "'" : "' or of no kind";
            a += " applies on ";
            a += dateText;
            a += " to ";
            a += text::FloatToStr(qty);
            a += ": 0";
        }
    }
    // A row may itself have the price 0; only the text in used tells that from no row at all.
    return best ? best->price : 0;
}
