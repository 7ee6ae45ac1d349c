// The run on the demo company against an oracle: the suggestion of every item worked out
// here from the raw lines (sales, returns and transfers of the period, stock balances and
// movements, open purchase lines with their units, open requisitions), with the rules of the
// replenishment written out once more and none of the batch's code: the formula computed with
// the letters' values as they are, negative or almost 0; its value to two places, halves away
// from zero; below 0 it is 0; up to the order multiple; every number stored at the six places
// its column keeps.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SafetyFixture.h"
#include "platform/text/FloatText.h"

namespace {

std::vector<std::string> Split(const std::string& row) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) cells.push_back(row.substr(from, bar - from));
    cells.push_back(row.substr(from));
    return cells;
}
long double Number(const std::string& s) { return s.empty() ? 0 : std::stold(s); }

// x rounded to `places` decimals, halves away from zero, on its decimal of 15 significant
// digits (the precision with which the batch writes and reads every number).
long double RoundHalfAway(long double x, int places) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.14Le", std::fabs(x));  // d.dddddddddddddde±x
    const std::string s = digits;
    const int exponent = std::stoi(s.substr(s.find('e') + 1));
    std::string mantissa = s.substr(0, 1) + s.substr(2, 14);  // 15 digits, the point after the first
    // Scaled to an integer of units of 10^-places, with the first dropped digit deciding.
    const int shift = exponent + places;  // digits of the mantissa before the cut, less one
    if (shift < -1) return 0;             // below half a unit of the last place
    long double units = 0;
    bool up = false;
    for (int k = 0; k < static_cast<int>(mantissa.size()); ++k) {
        if (k <= shift) {
            units = units * 10 + (mantissa[static_cast<size_t>(k)] - '0');
        } else {
            up = mantissa[static_cast<size_t>(k)] >= '5';
            break;
        }
    }
    for (int k = static_cast<int>(mantissa.size()); k <= shift; ++k) units *= 10;
    if (up) units += 1;
    const long double r = units / std::pow(10.0L, places);
    return x < 0 ? -r : r;
}

struct Expected {
    long double A = 0, F = 0, G = 0, H = 0, Base = 0;
};

class DemoOracle : public SafetyRun {
protected:
    std::vector<std::vector<std::string>> Table(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& r : Rows(sql)) rows.push_back(Split(r));
        return rows;
    }

    std::map<std::string, Expected> Oracle() {
        const std::string from = run_.SalesFrom, to = run_.SalesTo, base = run_.BaseDate;
        std::map<std::string, std::string> settings(inst_.Options.Settings.begin(), inst_.Options.Settings.end());
        auto excluded = [&, left = Table("select MD005 from DHQMD where MD010='N'")](const std::string& w) {
            for (const auto& r : left)
                if (r[0] == w) return true;
            return false;
        };
        auto inPeriod = [&](const std::string& d) { return d >= from && d <= to; };
        std::map<std::string, long double> sales, stock, open, requested;
        std::map<std::string, std::string> orderDate;
        for (const auto& r : Table("select TG001, TG002, TG003 from COPTG")) orderDate["G" + r[0] + "|" + r[1]] = r[2];
        for (const auto& r : Table("select TI001, TI002, TI003 from COPTI")) orderDate["I" + r[0] + "|" + r[1]] = r[2];
        for (const auto& r : Table("select TN001, TN002, TN003 from DHQTN")) orderDate["N" + r[0] + "|" + r[1]] = r[2];
        for (const auto& r : Table("select TH001, TH002, TH004, TH007, TH008, TH020 from COPTH"))
            if (inPeriod(orderDate["G" + r[0] + "|" + r[1]]) && r[5] == "Y" && Number(r[4]) > 0 && !excluded(r[3]))
                sales[r[2]] += Number(r[4]);
        for (const auto& r : Table("select TJ001, TJ002, TJ004, TJ013, TJ007, TJ021 from COPTJ"))
            if (inPeriod(orderDate["I" + r[0] + "|" + r[1]]) && r[5] == "Y" && Number(r[4]) > 0 && !excluded(r[3]))
                sales[r[2]] -= Number(r[4]);
        for (const auto& r : Table("select TO001, TO002, TO004, TO010, TO024, TO023 from DHQTO"))
            if (inPeriod(orderDate["N" + r[0] + "|" + r[1]]) && r[5] == "Y" && (Number(r[3]) != 0 || Number(r[4]) != 0))
                sales[r[2]] += Number(r[3]) - Number(r[4]);
        // The stock of the base date's month, or of the closed period when that is earlier.
        std::string period = base.substr(0, 6);
        if (period > settings["SYS011"]) period = settings["SYS011"];
        for (const auto& r : Table("select LC001, LC002, LC003, LC004 from INVLC"))
            if (r[1] == period && !excluded(r[2])) stock[r[0]] += Number(r[3]);
        for (const auto& r : Table("select LA001, LA004, LA009, LA005, LA011 from INVLA"))
            if (r[1] >= period && r[1] <= base && !excluded(r[2])) stock[r[0]] += Number(r[3]) * Number(r[4]);
        std::map<std::string, long double> factor;  // item|from|to: 1 from = factor to
        for (const auto& r : Table("select ITEM, FROM_UNIT, TO_UNIT, FACTOR from CNTUC")) {
            factor[r[0] + "|" + r[1] + "|" + r[2]] = Number(r[3]);
            factor[r[0] + "|" + r[2] + "|" + r[1]] = 1 / Number(r[3]);
        }
        std::map<std::string, std::string> baseUnit;
        for (const auto& r : Table("select MB001, MB004 from INVMB")) baseUnit[r[0]] = r[1];
        for (const auto& r : Table("select TD004, TD007, TD008, TD009, TD012, TD015, TD016, TD018 from PURTD")) {
            const long double left = Number(r[2]) - Number(r[5]);
            if (r[7] != "Y" || r[6] != "N" || !(left > 0) || r[4] > base || excluded(r[1])) continue;
            const bool sameUnit = settings["SYS024"] == "2" || r[3] == baseUnit[r[0]];
            open[r[0]] += sameUnit ? left : left * factor.at(r[0] + "|" + r[3] + "|" + baseUnit[r[0]]);
        }
        for (const auto& r : Table("select TC004, TC014, TC015, TC017, TC018, TC021, TC024 from DHQTC"))
            if (r[1] == "Y" && r[2] == "Y" && r[5] == "N" && Number(r[3]) - Number(r[6]) > 0 && r[4] <= base)
                requested[r[0]] += Number(r[3]) - Number(r[6]);

        const auto parameters = Table("select MI002, MI003, MI004 from DHQMI");
        EXPECT_EQ(parameters.size(), 1u);
        EXPECT_EQ(parameters.at(0)[2], "A*(B+C)-F-G+H");
        const long double days = Number(parameters[0][0]), C = Number(parameters[0][1]);
        const long double B = Number(Table("select MD008 from DHQMD where MD010='Y'").at(0)[0]);
        std::map<std::string, Expected> out;
        for (const auto& r : Table("select MB001, MB040 from INVMB where MB109='Y'")) {
            Expected e;
            e.A = days != 0 ? sales[r[0]] / days : 0;
            e.F = stock[r[0]];
            e.G = open[r[0]];
            e.H = requested[r[0]];
            long double value = RoundHalfAway(e.A * (B + C) - e.F - e.G + e.H, 2);
            if (value < 0) value = 0;
            const long double multiple = Number(r[1]);
            // Both decimals with at most three places: whole thousandths divide exactly.
            if (multiple != 0) {
                const long long v = std::llround(value * 1000), m = std::llround(multiple * 1000);
                value = multiple * static_cast<long double>(v / m + (v % m != 0 ? 1 : 0));
            }
            e.Base = value;
            out[r[0]] = e;
        }
        return out;
    }
};

TEST_F(DemoOracle, TheRunOnTheDemoIsWhatTheRulesGiveForEveryItem) {
    Generate(2000);
    PlantQuantitiesTheEvaluatorMisread();
    const Outcome run = RunHere();
    ASSERT_EQ(run.ExitStatus(), 0) << run.message << run.error;
    const std::map<std::string, Expected> expected = Oracle();
    std::map<std::string, std::vector<std::string>> written;
    for (const std::string& r : Rows("select TA003, TA005, TA008, TA009, TA010, TA025 from DHQTA"))
        written.emplace(r.substr(0, r.find('|')), Split(r));
    ASSERT_EQ(written.size(), expected.size());
    int negativeA = 0, negativeF = 0, differing = 0;
    for (const auto& [item, e] : expected) {
        SCOPED_TRACE(item);
        ASSERT_EQ(written.count(item), 1u);
        const std::vector<std::string>& w = written.at(item);
        negativeA += e.A < 0;
        negativeF += e.F < 0;
        // Stored at six places: each letter within half a millionth of the oracle's sum.
        const long double letters[] = {e.A, e.F, e.G, e.H};
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<double>(Number(w[k + 1])), static_cast<double>(letters[k]), 5.1e-7) << "letter " << "AFGH"[k];
        const bool same = text::FloatToStr(static_cast<double>(Number(w[5]))) ==
                          text::FloatToStr(static_cast<double>(RoundHalfAway(e.Base, 6)));
        differing += !same;
        EXPECT_TRUE(same) << "TA025 " << w[5] << ", the rules give " << static_cast<double>(e.Base);
    }
    EXPECT_EQ(differing, 0);
    // The demo has what the mended rules are about: items with more returned than sold and
    // with a negative stock; the planted ZTINY01, whose stock the embedded database sums to
    // about 1E-17, was once computed as 210 - 5.55111512312578 - 17.
    EXPECT_GT(negativeA, 0);
    EXPECT_GT(negativeF, 0);
    EXPECT_EQ(written.at("ZNEG01")[5], "347");
    EXPECT_EQ(written.at("ZTINY01")[5], "210");
}

}  // namespace
