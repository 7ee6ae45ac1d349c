// The replenishment run as one set-based statement per engine.
#include "demo/SetBasedRun.h"

#include <string_view>
#include <vector>

#include "dhqb01/DHQB01F.h"
#include "platform/text/AnsiText.h"
#include "sqltext/StrUtils.h"

namespace demo {
namespace {

std::string Quoted(const std::string& s) { return text::QuotedStr(s); }

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return text::Trim(s);
}

// A date text YYYYMMDD as the engines' date functions read it.
std::string IsoDate(const std::string& d) { return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2); }

// What differs between the engines: the numbers. The run computes in doubles and writes
// each number as the text of its fifteen significant digits, which a column with a scale
// keeps rounded there, halves away from zero. PostgreSQL has that in its types: a float8 is
// IEEE arithmetic as the run's, and becomes the NUMERIC of its fifteen digits, which its
// column rounds so. The embedded database computes in doubles too; its round() rounds the
// digits its printf gives (sixteen, so that a value whose fifteenth digit makes a tie at the
// scale could round the other way: the demo's values have none, and the benchmark compares
// the rows), and it reads a number's text as the run's driver does.
class Numbers {
public:
    explicit Numbers(bool postgres) : pg_(postgres) {}

    std::string Real(const std::string& x) const {
        return pg_ ? "CAST(" + x + " AS DOUBLE PRECISION)" : "CAST(" + x + " AS REAL)";
    }
    // The double of x's fifteen significant digits: the value of a letter in the formula.
    std::string Digits15(const std::string& x) const {
        return pg_ ? "CAST(CAST(" + x + " AS NUMERIC) AS DOUBLE PRECISION)" : "CAST(printf('%.15g'," + x + ") AS REAL)";
    }
    // x as a column of scale 6 keeps the text the run writes of it.
    std::string Stored(const std::string& x) const { return pg_ ? x : "round(" + x + ",6)"; }
    // The formula's value: its digits rounded to two places, 0 when below 0.
    std::string TwoPlaces(const std::string& x) const {
        const std::string r = pg_ ? "CAST(ROUND(CAST(" + x + " AS NUMERIC),2) AS DOUBLE PRECISION)" : "round(" + x + ",2)";
        return "(CASE WHEN " + r + ">=0 THEN " + r + " ELSE 0 END)";
    }
    // ceil(a / m) on the decimals, for a of at most two places and m of the column's
    // three, both above 0; and the double of the decimal m times that.
    std::string CeilQuotient(const std::string& a, const std::string& m) const {
        if (pg_) return "CAST(CEIL(CAST(" + a + " AS NUMERIC)/CAST(" + m + " AS NUMERIC)) AS BIGINT)";
        return "((CAST(round(" + a + "*1000) AS INTEGER)+CAST(round(" + m + "*1000) AS INTEGER)-1)/CAST(round(" + m +
               "*1000) AS INTEGER))";
    }
    std::string Times(const std::string& m, const std::string& k) const {
        if (pg_) return "CAST(CAST(" + m + " AS NUMERIC)*" + k + " AS DOUBLE PRECISION)";
        return "(CAST(CAST(round(" + m + "*1000) AS INTEGER)*" + k + " AS REAL)/1000)";
    }
    // ceil(q / m) on the decimals, for q of any digits and m of three places: on the
    // embedded database on q's six places.
    std::string CeilBatches(const std::string& q, const std::string& m) const {
        if (pg_) return CeilQuotient(q, m);
        return "((CAST(round(" + q + "*1000000) AS INTEGER)+CAST(round(" + m + "*1000000) AS INTEGER)-1)/CAST(round(" +
               m + "*1000000) AS INTEGER))";
    }
    // The physical order of a table's rows, in which the run reads them.
    std::string RowOrder() const { return pg_ ? "ctid" : "rowid"; }

private:
    bool pg_;
};

// quantity of the item in unit from expressed in unit to, by the item's conversion row
// between the two (either way, the first one); NULL when there is none.
std::string Converted(const std::string& quantity, const std::string& item, const std::string& from,
                      const std::string& to, const Numbers& n) {
    const std::string qty = "(" + quantity + ")";
    return "(CASE WHEN " + from + "=" + to + " THEN " + qty +
           " ELSE (SELECT CASE WHEN c.FROM_UNIT=" + from + " THEN " + qty + "*c.FACTOR ELSE " + qty +
           "/c.FACTOR END FROM CNTUC c WHERE c.ITEM=" + item + " AND ((c.FROM_UNIT=" + from + " AND c.TO_UNIT=" + to +
           ") OR (c.FROM_UNIT=" + to + " AND c.TO_UNIT=" + from + ")) ORDER BY c." + n.RowOrder() + " LIMIT 1) END)";
}

}  // namespace

std::string SetBasedRunSQL(const SetBasedRunValues& v, bool postgres) {
    const Numbers n(postgres);
    const RunConditions& run = v.Run;
    const std::string base = Quoted(run.BaseDate);
    const std::string site = Quoted(text::Trim(run.SiteCode));
    auto period = [](std::string sql, const std::string& from, const std::string& to) {
        sql = ReplaceAll(ReplaceAll(sql, ":begin", Quoted(from), false), ":end", Quoted(to), false);
        return ReplaceAll(sql, "$$", "", false);
    };
    const std::string sales = period(Joined(TfrmDHQB01F::s_QTYLines()), run.SalesFrom, run.SalesTo);
    const std::string month = run.BaseDate.substr(0, 6);
    const std::string stockPeriod = text::CompareStr(month, v.ClosedPeriod) > 0 ? v.ClosedPeriod : month;
    const std::string stock = period(Joined(TfrmDHQB01F::k_QTYLines()), stockPeriod, run.BaseDate);
    const std::string excluded = "(SELECT DISTINCT MD005 FROM DHQMD WHERE MD010='N')";
    const bool asWritten = v.PurchaseUnitRule == "2";
    auto uses = [&](char letter) { return run.Formula.find(letter) != std::string::npos; };
    const std::string zero = n.Real("0");
    // B and D from the first DHQMD row that is active, as the run reads them.
    auto constant = [&](char letter, const char* column) {
        if (!uses(letter)) return zero;
        return n.Real("COALESCE((SELECT " + std::string(column) + " FROM DHQMD WHERE MD010='Y' LIMIT 1),0)");
    };
    // The formula on the letters' fifteen-digit values.
    std::string formula;
    for (const char c : run.Formula)
        formula += std::string_view("ABCDFGH").find(c) != std::string_view::npos ? std::string("f.v") + c
                                                                                    : std::string(1, c);
    if (formula.empty()) formula = "0";
    const std::string m = " AS MATERIALIZED (";

    std::string sql = "WITH RECURSIVE\n";
    // The item query's rows, with what the computation reads of them.
    sql += " it" + m + "SELECT INVMB.MB001 MB001, INVMB.MB004 MB004, COALESCE(INVMB.MB017,'') MB017,"
           " COALESCE(INVMB.MB032,'') MB032, INVMB.MB036 MB036, INVMB.MB037 MB037, INVMB.MB038 MB038,"
           " INVMB.MB040 MB040, COALESCE(INVMB.MB148,'') MB148, COALESCE(INVMB.MB149,'') MB149, DHQMI.MI002 MI002,"
           " DHQMI.MI003 MI003, COALESCE(PURMA.MA021,'') MA021, COALESCE(PURMA.MA044,'') MA044,"
           " COALESCE(CMSMC.MC003,'') MC003\n"
           "  FROM INVMB JOIN DHQMI ON MB109='Y' LEFT JOIN PURMA ON MB032=MA001 LEFT JOIN CMSMC ON MB017=MC001),\n";
    sql += " s" + m + sales + "),\n";
    sql += " k" + m + stock + "),\n";
    sql += " h" + m + "SELECT TC004, sum(TC017-TC024) d_QTY FROM DHQTC WHERE TC014='Y' AND TC015='Y' AND TC021='N'"
           " AND TC017-TC024>0 AND TC018<=" + base + " GROUP BY TC004),\n";
    // The open purchase lines in their order, each with what it adds to G: as written in the
    // base unit, else converted (NULL when no conversion leads there: the item fails).
    sql += " lc" + m + "SELECT l.TD004 TD004, row_number() OVER (PARTITION BY l.TD004 ORDER BY l." + n.RowOrder() +
           ") n, count(*) OVER (PARTITION BY l.TD004) lines, " + n.Real("l.TD008") + " o, " + n.Real("l.TD015") +
           " r, CASE WHEN " + (asWritten ? std::string("1=1") : "l.TD009=i.MB004") + " THEN 0 ELSE 1 END conv, " +
           Converted(n.Real("l.TD008") + "-" + n.Real("l.TD015"), "l.TD004", "l.TD009", "i.MB004", n) +
           " cq FROM PURTD l JOIN INVMB i ON i.MB001=l.TD004 WHERE l.TD018='Y' AND l.TD016='N' AND l.TD008>l.TD015"
           " AND l.TD012<=" + base + " AND l.TD007 NOT IN " + excluded + "),\n";
    sql += " g(item, n, lines, v) AS (SELECT TD004, n, lines, CASE WHEN conv=0 THEN (o+0)-r ELSE 0+cq END FROM lc"
           " WHERE n=1 UNION ALL SELECT lc.TD004, lc.n, lc.lines, CASE WHEN lc.conv=0 THEN (lc.o+g.v)-lc.r ELSE"
           " g.v+lc.cq END FROM g JOIN lc ON lc.TD004=g.item AND lc.n=g.n+1),\n";
    // The letters the formula uses (else 0) and its value: the quantities gathered, G
    // NULL for an item whose lines could not all be converted.
    sql += " q" + m + "SELECT it.*, " +
           (uses('A') ? "CASE WHEN it.MI002<>0 AND s.s_Qty IS NOT NULL THEN " + n.Real("s.s_Qty") + "/" +
                            n.Real("it.MI002") + " ELSE " + zero + " END"
                      : zero) +
           " A, " + (uses('F') ? n.Real("COALESCE(k.k_QTY,0)") : zero) + " F, " +
           (uses('G') ? "CASE WHEN g.item IS NULL THEN " + zero + " ELSE g.v END" : zero) + " G, " +
           (uses('H') ? n.Real("COALESCE(h.d_QTY,0)") : zero) + " H, " + constant('B', "MD008") + " B, " +
           (uses('C') ? n.Real("it.MI003") : zero) + " C, " + constant('D', "MD009") +
           " D FROM it LEFT JOIN s ON s.TH004=it.MB001 LEFT JOIN k ON k.MB001=it.MB001 LEFT JOIN h ON"
           " h.TC004=it.MB001 LEFT JOIN g ON g.item=it.MB001 AND g.n=g.lines" +
           (uses('G') ? " WHERE g.item IS NULL OR g.v IS NOT NULL" : "") + "),\n";
    sql += " f" + m + "SELECT q.*, " + n.Digits15("q.A") + " vA, q.B vB, q.C vC, q.D vD, " + n.Digits15("q.F") +
           " vF, " + n.Digits15("q.G") + " vG, " + n.Digits15("q.H") + " vH FROM q),\n";
    // Rounded up to the order multiple, then in the order unit.
    sql += " b" + m + "SELECT f.*, " + n.TwoPlaces(n.Real("(" + formula + ")")) + " FV FROM f),\n";
    sql += " o" + m + "SELECT b.*, CASE WHEN b.MB040=0 THEN b.FV ELSE " +
           n.Times(n.Real("b.MB040"), n.CeilQuotient("b.FV", n.Real("b.MB040"))) + " END BQ FROM b),\n";
    sql += " u" + m + "SELECT o.*, " + Converted("o.BQ", "o.MB001", "o.MB004", "o.MB148", n) + " OQ FROM o),\n";
    // In the price unit, and the lead time's whole days when there is something to order.
    sql += " p" + m + "SELECT u.*, " + Converted("u.OQ", "u.MB001", "u.MB148", "u.MB149", n) +
           " PQ, CASE WHEN u.OQ<=0 THEN 0 WHEN u.MB038=0 THEN " + n.Real("u.MB036") + " ELSE " + n.Real("u.MB037") +
           "*" + n.CeilBatches("u.OQ", n.Real("u.MB038")) + "+" + n.Real("u.MB036") +
           " END L FROM u WHERE u.OQ IS NOT NULL),\n";
    // The site's working days back from the need date, numbered: the n-th is the order
    // date of a lead time of n days.
    const std::string need = Quoted(IsoDate(run.NeedDate));
    if (postgres) {
        sql += " cal AS (SELECT d.k k, TO_CHAR(DATE " + need + " - d.k, 'YYYYMMDD') dt, EXTRACT(ISODOW FROM DATE " +
               need + " - d.k) <= 5 weekday FROM generate_series(1, 2000) d(k)),\n";
    } else {
        sql += " cal(k, dt, weekday) AS (SELECT 1, strftime('%Y%m%d', julianday(" + need +
               ")-1), strftime('%w', julianday(" + need + ")-1) BETWEEN '1' AND '5' UNION ALL SELECT k+1,"
               " strftime('%Y%m%d', julianday(" + need + ")-(k+1)), strftime('%w', julianday(" + need +
               ")-(k+1)) BETWEEN '1' AND '5' FROM cal WHERE k<2000),\n";
    }
    sql += " od" + m + "SELECT n, dt FROM (SELECT dt, working, sum(CASE WHEN working THEN 1 ELSE 0 END) OVER (ORDER"
           " BY k) n FROM (SELECT cal.k k, cal.dt dt, CASE WHEN c.WORKING IS NULL THEN cal.weekday ELSE"
           " UPPER(c.WORKING)='Y' END working FROM cal LEFT JOIN CNTCL c ON c.SITE=" + site +
           " AND c.WORK_DATE=cal.dt) w0) w WHERE working),\n";
    const std::string days = postgres ? "CAST(CEIL(CAST(ABS(p.L) AS NUMERIC)) AS BIGINT)"
                                      : "CAST(ceil(round(abs(p.L),6)) AS INTEGER)";
    sql += " r" + m + "SELECT p.*, CASE WHEN p.OQ<=0 THEN " + Quoted(run.NeedDate) + " ELSE od.dt END OD, CASE WHEN"
           " p.MA021='' THEN " + Quoted(v.DefaultSupplier) + " ELSE p.MA021 END SUP, " + n.Digits15("p.PQ") +
           " PQ15 FROM p LEFT JOIN od ON od.n=(CASE WHEN p.OQ<=0 THEN 0 ELSE " + days + " END) WHERE p.PQ IS NOT NULL)\n";
    // The price: the supplier's break of its kind (else of no kind) valid on the order
    // date, the largest not above the quantity, of the latest date among equal ones.
    const std::string supplier = "CASE WHEN r.MB032='' THEN r.SUP ELSE r.MB032 END";
    auto best = [&](const std::string& kind) {
        return "(SELECT x.PRICE FROM CNTPR x WHERE x.SUPPLIER=" + supplier + " AND x.ITEM=r.MB001 AND x.UNIT=r.MB149"
               " AND x.PRICE_KIND=" + kind + " AND x.VALID_FROM<=r.OD AND (x.VALID_TO IS NULL OR x.VALID_TO='' OR"
               " r.OD<=x.VALID_TO) AND x.MIN_QTY<=r.PQ15 ORDER BY x.MIN_QTY DESC, x.VALID_FROM DESC LIMIT 1)";
    };
    sql += "INSERT INTO DHQTA (TA001,TA002,TA003,TA004,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,TA013,TA014,"
           "TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA022,TA023,TA024,TA025,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,"
           "FLAG)\n";
    sql += "SELECT " + base + "," + base + ",r.MB001,''," + n.Stored("r.A") + ",r.B,r.D," + n.Stored("r.F") + "," +
           n.Stored("r.G") + "," + n.Stored("r.H") + "," + n.Stored("r.OQ") + "," + Quoted(run.NeedDate) +
           ",'N','N',r.OD,r.SUP," + n.Stored("COALESCE(" + best("r.MA044") + "," + best("''") + ",0)") +
           ",r.MB148,COALESCE(mh.MH002,''),COALESCE(mh.MH003,''),CASE WHEN r.MC003=" + site +
           " THEN r.MB017 ELSE COALESCE((SELECT MC001 FROM CMSMC WHERE MC003=" + Quoted(run.SiteCode) +
           " LIMIT 1),'') END,r.MB032,r.MB149," + n.Stored("r.PQ") + "," + n.Stored("r.BQ") + "," + Quoted(v.Company) +
           "," + Quoted(v.User) + "," + Quoted(v.UserGroup) + "," + Quoted(v.Today) +
           ",1\n FROM r LEFT JOIN BOMMH mh ON mh.MH001=r.MB001 AND mh.MH004='Y' AND mh.MH005='Y'";
    return sql;
}

}  // namespace demo
