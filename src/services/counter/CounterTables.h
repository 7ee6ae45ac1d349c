#pragma once
// The counter service's answers, computed from its tables held in memory: unit
// conversions per item, working calendars per site and purchase prices. Texts are keys
// with trailing blanks removed (server CHAR columns pad them); dates are "YYYYMMDD".
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/ItemIndex.h"

// Rows appended in blocks that stay where they are: a large table grows without copying
// itself, which would hold it twice for a moment.
template <class Row>
class TRowBlocks {
public:
    void push_back(const Row& row) {
        if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<Row[]>(kBlock));
        blocks_.back()[size_ & kMask] = row;
        ++size_;
    }
    Row& operator[](uint32_t at) { return blocks_[at >> kShift][at & kMask]; }
    const Row& operator[](uint32_t at) const { return blocks_[at >> kShift][at & kMask]; }
    uint32_t size() const noexcept { return size_; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr uint32_t kShift = 12, kBlock = 1u << kShift, kMask = kBlock - 1;
    std::vector<std::unique_ptr<Row[]>> blocks_;
    uint32_t size_ = 0;
};

class CounterTables {
public:
    // ---- filling (the store's loaders, or tests) ----
    void Clear();
    // The item's base unit (INVMB.MB004).
    void AddItem(std::string_view item, std::string_view baseUnit);
    // 1 fromUnit = factor toUnit; factor must be a positive finite number.
    void AddConversion(std::string_view item, std::string_view fromUnit, std::string_view toUnit, double factor);
    void AddCalendarDay(std::string_view site, std::string_view date, bool working);
    struct Price {
        std::string supplier, item, unit, kind, validFrom, validTo;  // validTo "" = open-ended
        double minQty = 0;
        double price = 0;
    };
    void AddPrice(Price price);
    // Once filled: gives back what the filling left unused.
    void Shrink();

    // ---- answers ----
    // The item's base unit; raises when the item is not known.
    std::string BaseUnit(std::string_view item) const;
    // qty in fromUnit expressed in toUnit, over the item's conversions in either
    // direction and chained over its other units. Same unit: qty unchanged. Raises,
    // naming the item and both units, when no conversion leads there.
    double Convert(std::string_view item, double qty, std::string_view fromUnit, std::string_view toUnit) const;
    // date moved by days working days of the site (negative: backwards); the days are
    // rounded away from zero to whole days, taken as the decimal they are written as;
    // 0 leaves the date as it is. A date the site does not list is a working day from
    // Monday to Friday. passed, when given, gets the days passed over as not working,
    // each "YYYYMMDD (why)", joined by ", ".
    std::string MoveWorkingDays(std::string_view site, std::string_view date, double days,
                                std::string* passed = nullptr) const;
    // The price of the supplier for qty of the item in unit on date: among the rows
    // valid on that date, of the price kind (rows of the empty kind when none of the kind
    // applies), the one with the largest quantity break not above qty, the latest
    // valid-from date among equal breaks; breaks and qty compare as the decimals they are
    // written as. 0 when none applies. used, when given, says which row gave the price, or
    // why none applies.
    double PurchasePrice(std::string_view supplier, std::string_view item, std::string_view unit,
                         std::string_view kind, std::string_view date, double qty, std::string* used = nullptr) const;

    size_t ConversionCount() const noexcept { return conversionCount_; }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // Names that many rows share (units, price kinds, suppliers), each stored once.
    class Names {
    public:
        Names() = default;
        // The names point into the map's nodes, which a move keeps and a copy would not.
        Names(const Names&) = delete;
        Names& operator=(const Names&) = delete;
        Names(Names&&) = default;
        Names& operator=(Names&&) = default;
        uint32_t Id(std::string_view name);
        // The id of a name that some row has; none when no row has it.
        std::optional<uint32_t> Find(std::string_view name) const;
        const std::string& Name(uint32_t id) const { return *names_[id]; }

    private:
        std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> ids_;
        std::vector<const std::string*> names_;  // by id: the keys of ids_, which stay put
    };
    // An item's conversions and prices lie in two arrays for all items, each row naming the
    // item's next one: a large company has many items, and no allocation per item.
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Edge {
        uint32_t from, to;  // unit ids
        double factor;
        uint32_t next;  // the item's next edge in edges_, or kNone
        bool inverse;   // divide by factor instead of multiplying
    };
    struct PriceRow {
        uint32_t supplier, unit, kind;  // ids
        uint32_t validFrom, validTo;    // YYYYMMDD as a number; validTo 0 = open-ended
        uint32_t next;                  // the item's next row in prices_, or kNone
        double minQty, price;
    };
    // What the answers need of one item, in one entry per item.
    static constexpr uint32_t kNotInItems = UINT32_MAX;
    struct Item {
        uint32_t baseUnit = kNotInItems;  // a unit id once the item is in INVMB
        // Both directions of each conversion, in the order given; the prices likewise.
        uint32_t firstEdge = kNone, lastEdge = kNone;
        uint32_t firstPrice = kNone, lastPrice = kNone;
    };
    // Appends row to rows as item's last, linked from the one before.
    template <class Row>
    static void Append(TRowBlocks<Row>& rows, Row row, uint32_t& first, uint32_t& last);
    // By day number: the lead time walks the calendar day by day for every item.
    using SiteCalendar = std::unordered_map<int64_t, bool>;
    const SiteCalendar* Calendar(std::string_view site) const;
    bool Working(const SiteCalendar* site, double day) const;
    const Item* FindItem(std::string_view key) const;
    const PriceRow* BestPrice(const Item& item, uint32_t supplier, uint32_t unit, std::optional<uint32_t> kind,
                              uint32_t date, double qty) const;

    TItemIndex<Item> items_;
    TRowBlocks<Edge> edges_;
    TRowBlocks<PriceRow> prices_;
    Names units_, kinds_, suppliers_;
    size_t conversionCount_ = 0;
    std::map<std::string, SiteCalendar, std::less<>> calendars_;
};

// A text key: trailing blanks and control characters removed.
std::string CounterKey(std::string_view s);
