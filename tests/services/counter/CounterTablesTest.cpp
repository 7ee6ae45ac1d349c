// The counter service's answers from its tables: conversions, calendars, prices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/Exception.h"
#include "services/counter/CounterTables.h"

namespace {

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(CounterTablesConvert, FindsDirectReverseAndChainedConversions) {
    CounterTables t;
    t.AddConversion("A01", "BOX", "PCS", 12);
    t.AddConversion("A01  ", "CTN", "BOX ", 10);  // server CHAR padding
    t.AddConversion("A01", "PCS", "KG", 0.25);
    t.AddConversion("B07", "BOX", "PCS", 6);

    struct Case { const char* item; double qty; const char* from; const char* to; double expected; };
    const Case cases[] = {
        {"A01", 2, "BOX", "PCS", 24},
        {"A01", 36, "PCS", "BOX", 3},     // reverse direction divides
        {"A01", 1, "CTN", "PCS", 120},    // chained over BOX
        {"A01", 240, "PCS", "CTN", 2},
        {"A01", 1, "CTN", "KG", 30},
        {"A01 ", 5, "PCS", "PCS ", 5},    // same unit: unchanged
        {"ZZZ", 5, "PCS", "PCS", 5},      // even for an unknown item
        {"B07", 2, "BOX", "PCS", 12},     // each item has its own factors
        {"A01", 0, "BOX", "PCS", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(t.Convert(c.item, c.qty, c.from, c.to), c.expected)
            << c.item << " " << c.from << "->" << c.to;
}

TEST(CounterTablesConvert, AMissingConversionNamesItemAndUnits) {
    CounterTables t;
    t.AddConversion("A01", "BOX", "PCS", 12);
    t.AddConversion("B07", "CTN", "BOX", 10);
    struct Case { const char* item; const char* from; const char* to; };
    const Case cases[] = {
        {"A01", "BOX", "KG"},   // unit of no row
        {"A01", "CTN", "PCS"},  // CTN is converted only for B07
        {"C99", "BOX", "PCS"},  // item without rows
        {"A01", "PCS", ""},     // an empty unit is not the same unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { t.Convert(c.item, 1, c.from, c.to); }),
                  std::string("No unit conversion for item '") + c.item + "' from '" + c.from + "' to '" + c.to + "'");
}

TEST(CounterTablesConvert, RefusesFactorsThatAreNotPositive) {
    CounterTables t;
    for (double f : {0.0, -2.0, std::nan("")}) {
        const std::string msg = ErrorOf([&] { t.AddConversion("A01", "BOX", "PCS", f); });
        EXPECT_NE(msg.find("item 'A01' from 'BOX' to 'PCS'"), std::string::npos) << msg;
    }
    EXPECT_EQ(t.ConversionCount(), 0u);
}

TEST(CounterTablesConvert, KnowsTheBaseUnitOfKnownItemsOnly) {
    CounterTables t;
    t.AddItem("A01  ", "PCS ");
    t.AddItem("B07", "");
    EXPECT_EQ(t.BaseUnit("A01"), "PCS");
    EXPECT_NE(ErrorOf([&] { t.BaseUnit("C99"); }).find("'C99' is not in INVMB"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { t.BaseUnit("B07"); }).find("MB004"), std::string::npos);
}

// March 2024: the 1st is a Friday. Site S1 lists a holiday on Monday the 4th and a
// working Saturday on the 9th; site S2 lists nothing.
class CounterCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        t.AddCalendarDay("S1", "20240304", false);
        t.AddCalendarDay("S1 ", "20240309", true);
        t.AddCalendarDay("S1", "20240311", true);  // a listed working weekday changes nothing
    }
    CounterTables t;
};

TEST_F(CounterCalendar, MovesOverWorkingDaysInBothDirections) {
    struct Case { const char* site; const char* date; double days; const char* expected; };
    const Case cases[] = {
        {"S1", "20240301", 1, "20240305"},   // weekend and holiday skipped
        {"S1", "20240305", -1, "20240301"},
        {"S1", "20240308", 1, "20240309"},   // the listed Saturday works
        {"S1", "20240311", -2, "20240308"},  // ... backwards too
        {"S2", "20240308", 1, "20240311"},   // unlisted site: Monday to Friday
        {"S2", "20240304", -1, "20240301"},
        {"S1", "20240303", 0, "20240303"},   // no days: the date as given
        {"S1", "20240301", 0.5, "20240305"}, // part of a day counts as a whole one
        {"S1", "20240305", -1.2, "20240229"},
        {"S2", "20240308", -(0.4 * 7 + 0.2), "20240305"},  // 3 days, 3.0000000000000004 in binary
        {"S2", "20240101", 261, "20241231"}, // the rest of a year of weekdays
        {"S2", "20241231", -261, "20240101"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.MoveWorkingDays(c.site, c.date, c.days), c.expected)
            << c.site << " " << c.date << " " << c.days;
}

TEST_F(CounterCalendar, RefusesWhatIsNotADate) {
    for (const char* bad : {"", "2024031", "20240230", "2024-03-01"})
        EXPECT_NE(ErrorOf([&] { t.MoveWorkingDays("S1", bad, 1); }).find("is not a date (YYYYMMDD)"), std::string::npos)
            << bad;
    EXPECT_NE(ErrorOf([&] { t.MoveWorkingDays("S1", "20240301", 1e12); }).find("outside the calendar"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { t.MoveWorkingDays("S1", "99991231", 1); }).find("outside the calendar"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { t.AddCalendarDay("S1", "2024", true); }).find("site 'S1'"), std::string::npos);
}

// Supplier V1 sells A01 in PCS: a general price list with breaks, a price of kind "T"
// (the supplier's MA044) and a period that replaces the base price from April on.
class CounterPrices : public ::testing::Test {
protected:
    void SetUp() override {
        Add("", "20240101", "", 0, 10);
        Add("", "20240101", "", 100, 9);
        Add("", "20240101", "20240331", 500, 8);
        Add("", "20240401", "", 0, 11);      // later row of the same break
        Add("T", "20240101", "20240630", 0, 12);
        Add("T", "20240101", "20240630", 50, 11.5);
    }
    void Add(const char* kind, const char* from, const char* to, double minQty, double price) {
        t.AddPrice({"V1", "A01", "PCS", kind, from, to, minQty, price});
    }
    CounterTables t;
};

TEST_F(CounterPrices, AreTheLargestBreakValidOnTheDate) {
    struct Case { const char* kind; const char* date; double qty; double expected; };
    const Case cases[] = {
        {"", "20240315", 10, 10},
        {"", "20240315", 100, 9},    // a break counts from its own quantity
        {"", "20240315", 499.9, 9},
        {"", "20240315", 500, 8},
        {"", "20240331", 800, 8},    // last day of the period
        {"", "20240401", 800, 9},    // the 500 break has ended
        {"", "20240401", 1, 11},     // the later row of break 0 holds
        {"", "20231231", 100, 0},    // before every price
        {"T", "20240315", 10, 12},   // the supplier's own kind
        {"T", "20240315", 60, 11.5},
        {"T", "20240701", 60, 11},   // kind ended: general prices
        {"X", "20240315", 500, 8},   // kind without rows: general prices
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(t.PurchasePrice("V1", "A01", "PCS", c.kind, c.date, c.qty), c.expected)
            << c.kind << " " << c.date << " " << c.qty;
}

TEST(CounterPriceBreaks, QuantitiesAndBreaksCompareAsDecimals) {
    CounterTables t;
    t.AddPrice({"V1", "K01", "KG", "", "20240101", "", 0, 50});
    t.AddPrice({"V1", "K01", "KG", "", "20240101", "", 2.1, 45});
    t.AddPrice({"V1", "K01", "KG", "", "20240601", "", 0.7 * 3, 40});  // the same break, later
    struct Case { const char* date; double qty; double expected; };
    const Case cases[] = {
        {"20240315", 3 * 0.7, 45},  // 3 units converted by 0.7: 2.1
        {"20240315", 2.1, 45},
        {"20240315", 2.0999, 50},
        {"20240615", 2.1, 40},      // equal breaks: the latest valid-from holds
        {"20240615", 3 * 0.7, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.PurchasePrice("V1", "K01", "KG", "", c.date, c.qty), c.expected) << c.date << " " << c.qty;
}

TEST_F(CounterPrices, OtherSupplierItemOrUnitHasNoPrice) {
    EXPECT_EQ(t.PurchasePrice("V2", "A01", "PCS", "", "20240315", 10), 0);
    EXPECT_EQ(t.PurchasePrice("V1", "A02", "PCS", "", "20240315", 10), 0);
    EXPECT_EQ(t.PurchasePrice("V1", "A01", "BOX", "", "20240315", 10), 0);
    EXPECT_DOUBLE_EQ(t.PurchasePrice("V1 ", "A01 ", "PCS ", "T ", "20240315", 10), 12);
    EXPECT_NE(ErrorOf([&] { t.PurchasePrice("V1", "A01", "PCS", "", "2024", 10); }).find("is not a date"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { Add("", "", "", 0, 1); }).find("supplier 'V1' for item 'A01'"), std::string::npos);
}

}  // namespace
