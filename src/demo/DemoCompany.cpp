// The demo company's data, written reproducibly from a seed, and the demo run's conditions.
#include "demo/DemoCompany.h"

#include <cmath>
#include <exception>
#include <vector>

#include "dhqb01/DHQB01F.h"
#include "demo/DemoInstallation.h"
#include "platform/text/AnsiText.h"
#include "schema/Build.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "sqltext/Conditions.h"
#include "sqltext/StrUtils.h"

namespace demo {

namespace {

// splitmix64: small, fast and the same on every platform and library, which the
// standard distributions are not.
struct Rng {
    uint64_t state;
    uint64_t Next() {
        // The counter moves on before it is mixed, so a stream is fully determined by its starting
        // state, and a single extra or missing draw shifts each value that follows it.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits are scaled by 2^-53, which a double holds exactly, so the result can be 0
    // but stays below 1.
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Both ends are included: Int(1, 8) takes a remainder of 0 to 7 and adds 1. hi must not lie
    // below lo, since hi = lo - 1 would make the divisor zero.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    // One draw is used whatever p is, so changing a probability alone leaves the positions of the
    // later draws in the stream as they were.
    bool Chance(double p) { return Uniform() < p; }
};

// Separate streams keep the stages apart: 1 draws the items, 2 the number of sales lines, 3 the
// order headers, 4 the sales lines and 5 the remaining documents, so an extra draw in one stage
// leaves the others unchanged. item + 1 lets the first item, number 0, contribute to the state as
// well.
Rng StreamFor(uint64_t seed, uint64_t item, uint64_t stream) {
    Rng r{seed * 0x100000001B3ull ^ (item + 1) * 0xD6E8FEB86659FD93ull ^ stream << 48};
    // The first output is thrown away. Dropping this step would move each stream by one draw and
    // change the whole company.
    r.Next();
    return r;
}

// A template from which items are drawn. RateLo to RateHi and the quantities made from them are in
// the base unit, while PriceLo and PriceHi refer to the order unit when PriceInOrderUnit is set,
// so a drink's 28 to 90 is the price of a CTN of 24.
struct Category {
    const char* Prefix;
    const char* Nouns[6];
    const char* Specs[3];
    const char* BaseUnit;
    const char* OrderUnit;
    double OrderFactor;  // base units in one order unit
    bool PriceInOrderUnit;
    double Multiple;     // in base units; 0: free quantities
    double RateLo, RateHi;  // sales per day, base units
    int LeadLo, LeadHi;
    int Decimals;        // of quantities in the base unit
    double PriceLo, PriceHi;  // per price unit
};

// The position of a row matters: it selects the block of eight suppliers its items buy from.
// GenerateCompany also relies on there being five rows and tests the first letter of the prefix
// for H and F, so a new row needs a new divisor there, more suppliers and a prefix with another
// initial.
const Category kCategories[] = {
    {"DR", {"矿泉水", "绿茶", "可乐", "橙汁", "苏打水", "咖啡饮料"}, {"500ml", "1.5L", "330ml"},
     "PCS", "CTN", 24, true, 24, 5, 60, 2, 5, 0, 28, 90},
    {"SN", {"薯片", "饼干", "坚果", "海苔", "牛肉干", "巧克力"}, {"80g", "150g", "家庭装"},
     "BAG", "CTN", 20, false, 20, 3, 30, 3, 6, 0, 3, 25},
    {"DA", {"纯牛奶", "酸奶", "奶酪", "豆奶", "乳酸菌饮料", "奶油"}, {"250ml", "1L", "200g"},
     "PCS", "BOX", 6, true, 6, 10, 80, 1, 2, 0, 15, 60},
    {"FR", {"苹果", "香蕉", "西红柿", "黄瓜", "土豆", "橙子"}, {"一级", "特级", "散装"},
     "KG", "KG", 1, true, 0.3, 2, 25, 1, 1, 1, 3, 18},
    {"HH", {"洗衣液", "纸巾", "牙膏", "洗发水", "垃圾袋", "洗洁精"}, {"标准装", "加大装", "补充装"},
     "PCS", "BOX", 12, false, 12, 1, 10, 3, 7, 0, 4, 40},
};
// The draws and the supplier names index this list modulo 8, so its length must stay in step with
// them.
const char* kBrands[] = {"华润", "康源", "天润", "嘉禾", "金谷", "福满", "益佳", "盛泰"};

// Five categories with eight suppliers apiece use the codes V001 to V040 exactly.
constexpr int kSuppliers = 40;
constexpr const char* kOrphanSupplier = "V099";  // main supplier without a PURMA row

// Pads with zeros on the left but never cuts: 7 at width 4 becomes 0007, and 12345 at width 4
// stays 12345, so codes grow longer rather than collide.
std::string Code(const char* prefix, int64_t n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return prefix + digits;
}

// Halves go away from zero. With one decimal 7.26 becomes 72.6, then 73, then 7.3; with none the
// result is a whole number.
double RoundTo(double v, int decimals) {
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// Days as YYYYMMDD texts from a first date.
struct Days {
    TDateTime first;
    // Offset 0 is the first day itself, so offsets 0 to 121 from 1 August 2024 cover 122 days and
    // end on 30 November.
    std::string operator()(int offset) const { return text::FormatYYYYMMDD(first + offset); }
};

// Rows of one table, inserted inside the caller's transaction a hundred at a time by one
// parameterised multi-row INSERT, prepared once: a server database then sees one round
// trip per hundred rows. The rows still pending go in when the object goes, unless an
// error is on its way.
class Inserter {
public:
    // The column names are kept as pointers, so they must outlive the object, as string literals
    // do. The number of exceptions in flight is noted here for the destructor to compare with.
    Inserter(TDatabase& db, const std::string& table, std::initializer_list<const char*> columns)
        : db_(db), table_(table), columns_(columns), uncaught_(std::uncaught_exceptions()) {}
    // The last insert may fail, and a destructor is noexcept unless declared otherwise, so without
    // noexcept(false) that failure would end the program instead of reaching the rollback. If more
    // exceptions are in flight than at construction, the pending rows are dropped, because a
    // second throw during unwinding would also terminate.
    ~Inserter() noexcept(false) {
        if (std::uncaught_exceptions() == uncaught_) Flush();
    }
    // The values must match the constructor's columns in number and order. Nothing checks this,
    // and a missing value would shift all values behind it in the batch.
    void Row(std::initializer_list<Variant> values) {
        pending_.insert(pending_.end(), values.begin(), values.end());
        ++count_;
        if (++rows_ == kBatch) Flush();
    }
    void Flush() {
        if (rows_ == 0) return;
        // Full batches share one prepared statement and the remainder has its own. last_ is
        // prepared for a single row count, which holds because a partial batch is sent only from
        // the destructor; flushing by hand in mid-run would break that.
        TQuery& q = rows_ == kBatch ? full_ : last_;
        if (q.SQL().Count() == 0) {
            q.DatabaseName = db_.DatabaseName();
            q.SQL().SetText(Statement(rows_));
            q.Prepare();
        }
        // pending_ holds the values row after row, in the same order in which Statement writes the
        // placeholders, so the position alone ties a value to its parameter.
        for (size_t i = 0; i < pending_.size(); ++i) q.Params(static_cast<int>(i)).SetValue(pending_[i]);
        q.ExecSQL();
        pending_.clear();
        rows_ = 0;
    }
    // Rows are counted when they are queued, so the number is right even while some still wait for
    // the destructor.
    int Count() const { return count_; }

private:
    static constexpr int kBatch = 100;
    // The row number is appended to the column name to keep the parameters distinct: two rows of
    // MA001 and MA002 give (:MA001_0, :MA002_0), (:MA001_1, :MA002_1).
    std::string Statement(int rows) const {
        std::string cols;
        for (const char* c : columns_) cols += std::string(cols.empty() ? "" : ", ") + c;
        std::string sql = "insert into " + table_ + " (" + cols + ") values ";
        for (int r = 0; r < rows; ++r) {
            sql += r ? ", (" : "(";
            for (size_t c = 0; c < columns_.size(); ++c)
                sql += std::string(c ? ", :" : ":") + columns_[c] + "_" + std::to_string(r);
            sql += ")";
        }
        return sql;
    }

    TDatabase& db_;
    std::string table_;
    std::vector<const char*> columns_;
    int uncaught_;
    TQuery full_, last_;
    std::vector<Variant> pending_;
    int rows_ = 0;
    int count_ = 0;
};

// What the later stages need to know of an item. Cat points into kCategories, which lives as long
// as the program, so copying or moving an Item is harmless.
struct Item {
    std::string Code;
    const Category* Cat;
    std::string BaseUnit, OrderUnit, Warehouse;
    double Rate;  // sales per day, base units
};

}  // namespace

CompanyCounts GenerateCompany(TDatabase& db, const CompanyOptions& options, const RunConditions& run) {
    CompanyCounts counts;
    const int n = options.Items;
    const uint64_t seed = options.Seed;
    const Days days{text::EncodeDate(2024, 8, 1)};  // sales history from August to November
    const Days nov{text::EncodeDate(2024, 11, 1)};

    schema::InOneTransaction(db, [&] {
        // Master data that does not grow with the company.
        {
            Inserter wh(db, "CMSMC", {"MC001", "MC002", "MC003"});
            wh.Row({"W01", DemoText("总仓"), "S01"});
            wh.Row({"W02", DemoText("北区仓"), "S01"});
            wh.Row({"W03", DemoText("南区仓"), "S02"});
            wh.Row({"W04", DemoText("冷链仓"), "S01"});
            wh.Row({"W09", DemoText("退货仓"), "S01"});
            Inserter md(db, "DHQMD", {"MD001", "MD005", "MD008", "MD009", "MD010"});
            md.Row({"01", "W01", 14, 3, "Y"});
            md.Row({"02", "W02", 14, 3, "Y"});
            md.Row({"03", "W03", 10, 2, "Y"});
            md.Row({"04", "W04", 7, 1, "Y"});
            md.Row({"09", "W09", 0, 0, "N"});
            Inserter mi(db, "DHQMI", {"MI001", "MI002", "MI003", "MI004"});
            mi.Row({"0001", 91, 7, run.Formula});
            Inserter ma(db, "PURMA", {"MA001", "MA002", "MA021", "MA044"});
            for (int s = 1; s <= kSuppliers; ++s) {
                std::string code = Code("V", s, 3);
                std::string name = DemoText(std::string(kBrands[s % 8]) + "供应商" + std::to_string(s) + "号");
                ma.Row({code, name, s % 10 == 0 ? "" : code, s % 3 == 0 ? "A" : ""});
            }
            Inserter cl(db, "CNTCL", {"SITE", "WORK_DATE", "WORKING"});
            for (const char* site : {"S01", "S02"}) {
                for (int d = 1; d <= 7; ++d) cl.Row({site, "2024100" + std::to_string(d), "N"});
                cl.Row({site, "20241012", "Y"});
                cl.Row({site, "20250101", "N"});
            }
        }

        std::vector<Item> items;
        items.reserve(static_cast<size_t>(n));
        {
            Inserter mb(db, "INVMB", {"MB001", "MB002", "MB003", "MB004", "MB017", "MB032", "MB036", "MB037", "MB038",
                                      "MB040", "MB109", "MB148", "MB149"});
            Inserter uc(db, "CNTUC", {"ITEM", "FROM_UNIT", "TO_UNIT", "FACTOR"});
            Inserter pr(db, "CNTPR", {"SUPPLIER", "ITEM", "UNIT", "PRICE_KIND", "VALID_FROM", "VALID_TO", "MIN_QTY",
                                      "PRICE"});
            Inserter mh(db, "BOMMH", {"MH001", "MH002", "MH003", "MH004", "MH005"});
            for (int i = 0; i < n; ++i) {
                Rng r = StreamFor(seed, static_cast<uint64_t>(i), 1);
                const Category& cat = kCategories[r.Next() % 5];
                Item it;
                it.Cat = &cat;
                it.Code = Code(cat.Prefix, i + 1, 6);
                it.BaseUnit = cat.BaseUnit;
                it.OrderUnit = cat.OrderUnit;
                double u = r.Uniform();
                it.Rate = cat.RateLo + (cat.RateHi - cat.RateLo) * u * u;
                double w = r.Uniform();
                it.Warehouse = w < 0.5 ? "W01" : w < 0.7 ? "W02" : w < 0.85 ? "W03" : "W04";
                int supplierNo = static_cast<int>(&cat - kCategories) * 8 + r.Int(1, 8);
                std::string supplier = r.Chance(0.05) ? kOrphanSupplier : Code("V", supplierNo, 3);
                std::string name = DemoText(std::string(kBrands[r.Next() % 8]) + cat.Nouns[r.Next() % 6]);
                std::string spec = DemoText(cat.Specs[r.Next() % 3]);
                int lead = r.Int(cat.LeadLo, cat.LeadHi);
                bool batched = cat.Prefix[0] == 'H' && r.Chance(0.5);
                double multiple = cat.Multiple;
                if (cat.Prefix[0] == 'F') multiple = r.Chance(0.5) ? 0.3 : (r.Chance(0.5) ? 0.5 : 0);
                std::string priceUnit = cat.PriceInOrderUnit ? it.OrderUnit : it.BaseUnit;
                const bool replenished = !r.Chance(0.03);
                mb.Row({it.Code, name, spec, it.BaseUnit, it.Warehouse, supplier, lead, batched ? 1 : 0,
                        batched ? 10 : 0, multiple, replenished ? "Y" : "N", it.OrderUnit, priceUnit});
                if (replenished) ++counts.ReplenishedItems;
                // A draw of its own once counted the items: kept, so that the company's
                // later values stay what they have always been.
                r.Chance(0.03);
                if (it.OrderUnit != it.BaseUnit) uc.Row({it.Code, it.OrderUnit, it.BaseUnit, cat.OrderFactor});

                double price = RoundTo(r.Between(cat.PriceLo, cat.PriceHi), 2);
                pr.Row({supplier, it.Code, priceUnit, "", "20240101", Variant::Null(), 0, price});
                if (r.Chance(0.5)) pr.Row({supplier, it.Code, priceUnit, "", "20240101", Variant::Null(), 10,
                                           RoundTo(price * 0.95, 2)});
                if (supplierNo % 3 == 0) pr.Row({supplier, it.Code, priceUnit, "A", "20240101", Variant::Null(), 0,
                                                 RoundTo(price * 0.97, 2)});
                if (r.Chance(0.1)) pr.Row({supplier, it.Code, priceUnit, "", "20241220", Variant::Null(), 0,
                                           RoundTo(price * 1.05, 2)});
                if (cat.Prefix[0] == 'H' && r.Chance(0.4))
                    mh.Row({it.Code, DemoText("组合装") + name, "V1." + std::to_string(r.Int(0, 3)),
                            "Y", r.Chance(0.9) ? "Y" : "N"});
                items.push_back(std::move(it));
            }
            counts.Items = mb.Count();
            counts.Conversions = uc.Count();
            counts.Prices = pr.Count();
            counts.BomHeaders = mh.Count();
        }

        // Sales: about six lines per item, spread over orders of about five lines.
        {
            std::vector<int> lineCount(static_cast<size_t>(n));
            int total = 0;
            for (int i = 0; i < n; ++i) {
                Rng r = StreamFor(seed, static_cast<uint64_t>(i), 2);
                lineCount[static_cast<size_t>(i)] = r.Chance(0.05) ? 0 : r.Int(3, 9);
                total += lineCount[static_cast<size_t>(i)];
            }
            const int headers = std::max(1, total / 5);
            Inserter tg(db, "COPTG", {"TG001", "TG002", "TG003", "TG004"});
            std::vector<std::string> headerDate(static_cast<size_t>(headers));
            std::vector<int> headerLines(static_cast<size_t>(headers), 0);
            Rng hr = StreamFor(seed, 0, 3);
            for (int h = 0; h < headers; ++h) {
                headerDate[static_cast<size_t>(h)] = days(hr.Int(0, 121));
                tg.Row({"230", Code("", 24000000 + h, 8), headerDate[static_cast<size_t>(h)], Code("C", hr.Int(1, 300), 4)});
            }
            Inserter th(db, "COPTH", {"TH001", "TH002", "TH003", "TH004", "TH007", "TH008", "TH020"});
            for (int i = 0; i < n; ++i) {
                const Item& it = items[static_cast<size_t>(i)];
                Rng r = StreamFor(seed, static_cast<uint64_t>(i), 4);
                int k = lineCount[static_cast<size_t>(i)];
                for (int l = 0; l < k; ++l) {
                    int h = static_cast<int>(r.Next() % static_cast<uint64_t>(headers));
                    double qty = RoundTo(it.Rate * 122.0 / k * r.Between(0.6, 1.4), it.Cat->Decimals);
                    if (qty <= 0) qty = 1;
                    th.Row({"230", Code("", 24000000 + h, 8), Code("", ++headerLines[static_cast<size_t>(h)], 4), it.Code,
                            r.Chance(0.03) ? "W09" : it.Warehouse, qty, r.Chance(0.03) ? "N" : "Y"});
                }
            }
            counts.SalesLines = th.Count();
        }

        // Returns, store transfers, stock, open purchases and requisitions, per item.
        {
            Inserter ti(db, "COPTI", {"TI001", "TI002", "TI003", "TI004"});
            Inserter tj(db, "COPTJ", {"TJ001", "TJ002", "TJ003", "TJ004", "TJ007", "TJ013", "TJ021"});
            Inserter tn(db, "DHQTN", {"TN001", "TN002", "TN003", "TN004"});
            Inserter to(db, "DHQTO", {"TO001", "TO002", "TO003", "TO004", "TO010", "TO023", "TO024"});
            Inserter lc(db, "INVLC", {"LC001", "LC002", "LC003", "LC004"});
            Inserter la(db, "INVLA", {"LA001", "LA004", "LA005", "LA006", "LA007", "LA009", "LA011"});
            Inserter td(db, "PURTD", {"TD001", "TD002", "TD003", "TD004", "TD007", "TD008", "TD009", "TD012", "TD015",
                                      "TD016", "TD018"});
            Inserter tc(db, "DHQTC", {"TC001", "TC002", "TC003", "TC004", "TC014", "TC015", "TC017", "TC018", "TC021",
                                      "TC024"});
            int returns = 0, transfers = 0, purchases = 0, requisitions = 0, movements = 0;
            for (int i = 0; i < n; ++i) {
                const Item& it = items[static_cast<size_t>(i)];
                const int dec = it.Cat->Decimals;
                Rng r = StreamFor(seed, static_cast<uint64_t>(i), 5);
                if (r.Chance(0.15)) {
                    std::string no = Code("", 24100000 + returns / 3, 8);
                    if (returns % 3 == 0) ti.Row({"240", no, days(r.Int(0, 121)), Code("C", r.Int(1, 300), 4)});
                    tj.Row({"240", no, Code("", returns % 3 + 1, 4), it.Code,
                            std::max(RoundTo(it.Rate * r.Between(1, 4), dec), 1.0), it.Warehouse,
                            r.Chance(0.95) ? "Y" : "N"});
                    ++returns;
                }
                int nTransfers = r.Chance(0.4) ? r.Int(1, 2) : 0;
                for (int t = 0; t < nTransfers; ++t) {
                    std::string no = Code("", 24200000 + transfers / 4, 8);
                    if (transfers % 4 == 0) tn.Row({"250", no, days(r.Int(0, 121)), Code("T", r.Int(1, 60), 3)});
                    double qty = RoundTo(it.Rate * r.Between(2, 8), dec);
                    to.Row({"250", no, Code("", transfers % 4 + 1, 4), it.Code, qty, r.Chance(0.95) ? "Y" : "N",
                            r.Chance(0.1) ? RoundTo(qty * 0.1, dec) : 0.0});
                    ++transfers;
                }
                double opening = RoundTo(it.Rate * r.Between(2, 14), dec);
                lc.Row({it.Code, "202410", it.Warehouse, RoundTo(opening * r.Between(0.8, 1.2), dec)});
                lc.Row({it.Code, "202411", it.Warehouse, opening});
                if (r.Chance(0.1)) lc.Row({it.Code, "202411", "W09", RoundTo(it.Rate * r.Between(1, 3), dec)});
                double onHand = opening;
                int nMoves = r.Int(2, 4);
                for (int m = 0; m < nMoves; ++m) {
                    bool in = m == 0 || r.Chance(0.5);
                    double qty = RoundTo(it.Rate * (in ? r.Between(2, 6) : r.Between(1, 5)), dec);
                    if (!in && qty > onHand) qty = RoundTo(onHand / 2, dec);
                    onHand += in ? qty : -qty;
                    la.Row({it.Code, nov(r.Int(0, 29)), qty, in ? "34" : "11", Code("", 24300000 + movements, 8),
                            it.Warehouse, in ? 1 : -1});
                    ++movements;
                }
                la.Row({it.Code, text::FormatYYYYMMDD(text::EncodeDate(2024, 10, r.Int(1, 31))),
                        RoundTo(it.Rate * 4, dec), "11", Code("", 24300000 + movements, 8), it.Warehouse, -1});
                ++movements;

                int nPurchases = r.Chance(0.55) ? r.Int(1, 2) : 0;
                for (int p = 0; p < nPurchases; ++p) {
                    bool inOrderUnit = it.OrderUnit != it.BaseUnit && r.Chance(0.5);
                    double ordered = inOrderUnit ? r.Int(2, 10) : RoundTo(it.Rate * r.Between(3, 12), dec);
                    if (ordered <= 0) ordered = 1;
                    double received = r.Chance(0.4) ? RoundTo(ordered * r.Between(0.2, 0.8), inOrderUnit ? 0 : dec) : 0;
                    td.Row({"330", Code("", 24400000 + purchases / 3, 8), Code("", purchases % 3 + 1, 4), it.Code,
                            r.Chance(0.04) ? "W09" : it.Warehouse, ordered, inOrderUnit ? it.OrderUnit : it.BaseUnit,
                            nov(r.Int(0, 44)), received, r.Chance(0.08) ? "Y" : "N", r.Chance(0.95) ? "Y" : "N"});
                    ++purchases;
                }
                if (r.Chance(0.3)) {
                    double qty = RoundTo(it.Rate * r.Between(2, 6), dec);
                    if (qty <= 0) qty = 1;
                    tc.Row({"260", Code("", 24500000 + requisitions / 5, 8), Code("", requisitions % 5 + 1, 4), it.Code,
                            "Y", r.Chance(0.95) ? "Y" : "N", qty, nov(r.Int(0, 34)), r.Chance(0.95) ? "N" : "Y",
                            r.Chance(0.3) ? RoundTo(qty * 0.5, dec) : 0.0});
                    ++requisitions;
                }
            }
            counts.ReturnLines = tj.Count();
            counts.TransferLines = to.Count();
            counts.StockBalances = lc.Count();
            counts.StockMovements = la.Count();
            counts.PurchaseLines = td.Count();
            counts.Requisitions = tc.Count();
        }
    });
    return counts;
}

// Packs a run's conditions into an array nested inside the outer one. Positions carry the meaning:
// elements 0 and 3 of the conditions are left unset, and the conditions come before the database
// and log name in the result, unlike in the parameter list. The leading parameters are all
// strings, so the compiler will not notice two of them swapped.
Variant RunParameters(const std::string& queueID, const std::string& companyID, const std::string& userID,
                      const std::string& database, const std::string& logName, const RunConditions& run,
                      bool writeLog) {
    Variant conditions = Variant::CreateArray(0, 7);
    conditions[1] = run.BaseDate;
    conditions[2] = RangeCondition(run.SalesFrom, run.SalesTo);
    conditions[4] = run.SiteCode;
    conditions[5] = run.NeedDate;
    conditions[6] = std::string(writeLog ? "Y" : "N");
    conditions[7] = std::string();
    return Variant::ArrayOf({queueID, companyID, userID, conditions, database, logName});
}

}  // namespace demo
