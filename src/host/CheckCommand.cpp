// batchsvr check: is a company ready for DHQB01?
#include "host/CheckCommand.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "dhqb01/PostfixEval.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/CompanySetup.h"
#include "host/HostError.h"
#include "platform/db/DB.h"
#include "platform/db/Driver.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "report/CompanyConnection.h"
#include "schema/Build.h"
#include "schema/Catalog.h"
#include "schema/DatabaseText.h"
#include "schema/SchemaFile.h"

namespace {

// Judges whether a company's data would let a DHQB01 run work, by reading the main and the company
// database. AddCheckCommand binds the arguments to a request and calls RunCheck, which prints what
// CheckCompany finds and turns it into an exit status. CheckCompany opens each database as a
// Source, a connection with its catalog, and hands both to a Checker. Its checks append findings
// to one shared list; they run in a fixed order, as later ones use the settings and items that
// earlier ones keep. A check whose tables are lacking stays silent, since the tables finding
// already names them.
bool AllDigits(const std::string& s) {
    // all_of holds for an empty range, so emptiness is refused apart. The callers pass parts of
    // the text to std::stoi afterwards and rely on there being digits only.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The counter service compares its keys without trailing blanks (fixed-width columns pad).
std::string Key(const std::string& s) { return text::TrimRight(s); }

// A database of the check with what it holds.
struct Source {
    report::CompanyConnection connection;
    // Read once by Open; Has answers from this copy and does not ask the database again.
    schema::Catalog catalog;
    bool Has(const std::string& table) const { return catalog.FindTable(table) != nullptr; }
    // The rows of a query, each field as text in the process code page.
    void Rows(const std::string& sql, const std::function<void(const std::vector<std::string>&)>& row) const {
        TQuery q;
        q.DatabaseName = connection.Database->DatabaseName();
        q.SQL().SetText(sql);
        // The connection knows the code page its texts are stored in; they are converted only when
        // the process uses another one.
        const int from = connection.TextCodePage, to = text::ProcessCodePage();
        q.ReadRows([&] {
            std::vector<std::string> fields;
            for (int i = 0; i < q.FieldCount(); ++i) {
                // A null becomes an empty string, so the checks judge a null unit, supplier or
                // setting like an empty one.
                std::string v = q.Fields(i).IsNull() ? std::string() : q.Fields(i).AsString();
                fields.push_back(from == to ? v : text::Convert(v, from, to));
            }
            // The fields stand in the order of the select list and the checks pick them by
            // position, so a changed select needs its row[...] indexes changed too.
            row(fields);
        });
    }
};

// Keeps references to the request and both sources, which must outlive it. Meant for one Run: a
// second would append to the findings and items of the first.
class Checker {
public:
    Checker(const CheckRequest& request, Source& main, Source& company)
        : r_(request), main_(main), company_(company), engine_(schema::EngineOf(*company.connection.Database)),
          mainSchema_(schema::LoadSchema(schema::Database::Main, engine_)) {}

    // Settings must come before Prices, which takes the default supplier from settings_, and Items
    // before Conversions and Prices, which go through items_. The order is also that of the
    // printed lines.
    std::vector<Finding> Run() {
        Tables();
        Settings();
        Formula();
        Warehouses();
        Items();
        Calendar();
        Conversions();
        Prices();
        Messages();
        return findings_;
    }

private:
    void Add(Finding::Level level, const std::string& subject, const std::string& detail) {
        findings_.push_back({level, subject, detail});
    }
    // Whether every table a check reads is there; the tables finding names those that are not.
    bool Readable(std::initializer_list<const char*> tables) const {
        // A table that the main schema names is looked for in the main database, every other one
        // in the company database. The first one lacking is enough to skip the check.
        for (const char* t : tables)
            if (!(mainSchema_.FindTable(t) ? main_ : company_).Has(t)) return false;
        return true;
    }

    void Tables() {
        std::vector<std::string> lacking;
        size_t count = 0;
        for (const auto database : {schema::Database::Main, schema::Database::Company}) {
            const Source& s = database == schema::Database::Main ? main_ : company_;
            // The loop's reference to the Tables member keeps the temporary schema alive until the
            // loop ends.
            for (const schema::Table& t : schema::LoadSchema(database, engine_).Tables) {
                ++count;
                if (!s.Has(t.Name)) lacking.push_back(t.Name);
            }
        }
        // Looked for apart from the schema files' tables and not counted with them, which is why
        // the ok text names it separately.
        if (!company_.Has(db::kRunLockTable)) lacking.push_back(std::string(db::kRunLockTable) + " (the run lock's table)");
        if (lacking.empty())
            Add(Finding::Ok, "tables", "the " + std::to_string(count) + " tables of the schema files, and the run lock's table");
        else
            Add(Finding::Missing, "tables",
                "the databases lack " + schema::NameList(lacking) + " (batchsvr init -d " + Database() +
                    " --add-missing makes them)");
    }

    void Settings() {
        const char* subject = "counter settings (CNTSY of the main database)";
        if (!Readable({"CNTSY"})) return;
        std::map<std::string, std::string> values;
        // All companies' rows are read and compared here through Key, so that a COMPANY padded
        // with blanks still matches. Names are trimmed and upper-cased, so "sys003 " is found as
        // SYS003; of two rows with the same name the later one read stays.
        main_.Rows("select COMPANY, NAME, VALUE from CNTSY", [&](const std::vector<std::string>& row) {
            if (Key(row[0]) == Key(r_.Company)) values[text::UpperCase(Key(row[1]))] = row[2];
        });
        std::vector<std::string> lacking, shown;
        for (const char* name : {"SYS003", "SYS011", "SYS024"}) {
            const auto it = values.find(name);
            // Only a setting without a row is lacking here; one with an empty value passes and is
            // judged further down.
            if (it == values.end()) lacking.push_back(name);
            else shown.push_back(std::string(name) + "=" + it->second);
        }
        // Kept before the return below, so that Prices still knows SYS003 when another setting is
        // lacking.
        settings_ = values;
        if (!lacking.empty()) {
            Add(Finding::Missing, subject,
                "company " + r_.Company + " has no " + schema::NameList(lacking) +
                    (values.empty() ? " (no setting at all)" : "") +
                    ": SYS003 is the default supplier, SYS011 the stock closing period YYYYMM, SYS024 2 when open "
                    "purchase lines are not converted");
            return;
        }
        Add(Finding::Ok, subject, schema::NameList(shown));
        // All three names are in the map from here on, so reading with [] adds no empty entry.
        const std::string period = Key(values["SYS011"]);
        // Length and digits are tested first, so that stoi gets exactly the two digits of the
        // month: "202413" gives 13 and "202400" gives 0, and both are reported.
        if (period.size() != 6 || !AllDigits(period) ||
            std::stoi(period.substr(4)) < 1 || std::stoi(period.substr(4)) > 12)
            Add(Finding::Suspicious, subject, "SYS011 \"" + values["SYS011"] + "\" is no period YYYYMM: the stock starts from no closing");
        const std::string mode = Key(values["SYS024"]);
        if (mode != "1" && mode != "2")
            Add(Finding::Suspicious, subject, "SYS024 \"" + values["SYS024"] + "\" is neither 1 nor 2: open purchase lines are converted as with 1");
        if (Key(values["SYS003"]).empty())
            Add(Finding::Suspicious, subject, "SYS003 is empty: an item whose supplier has no code gets none");
    }

    // Tries the formula out the way it is evaluated, with sample values: substituted, turned into
    // postfix and calculated. It is accepted when a number comes out. The warnings at the end are
    // judged even when the formula has a fault.
    void Formula() {
        const char* subject = "replenishment parameters (DHQMI)";
        if (!Readable({"DHQMI"})) return;
        std::vector<std::vector<std::string>> rows;
        company_.Rows("select MI001, MI002, MI003, MI004 from DHQMI", [&](const std::vector<std::string>& row) { rows.push_back(row); });
        if (rows.empty()) {
            Add(Finding::Missing, subject, "DHQMI has no row: the run has no formula and selects no item");
            return;
        }
        const std::string formula = rows.front()[3];
        std::string fault = FormulaLengthFault(formula);
        // Takes the place of a length fault; either one skips the trial evaluation.
        if (text::Trim(formula).empty()) fault = "the formula MI004 is empty: every suggestion would be 0";
        if (fault.empty()) {
            FormulaValues sample;  // only the form is judged: no value makes a division by zero
            // The values all differ, so a plain difference such as B - A = 1 is not zero. A longer
            // one can be: C/(A+B-C) divides by 2 + 3 - 5 = 0, which the catch below allows for.
            sample.A = 2;
            sample.B = 3;
            sample.C = 5;
            sample.D = 7;
            sample.F = 11;
            sample.G = 13;
            sample.H = 17;
            const std::string postfix = ToPostfix(SubstituteFormula(formula, sample));
            // When ToPostfix returns a message instead of an expression, value keeps that message:
            // it fails the number test below and is shown in the fault.
            std::string value = postfix;
            if (!IsToPostfixMessage(postfix)) {
                try {
                    value = CalcPostfix(postfix);
                } catch (const Exception&) {
                    // A zero passes the number test, so the formula is not blamed for the sample.
                    value = "0";  // an arithmetic fault of the sample values, not of the form
                }
            }
            if (!text::TryStrToFloat(value))
                fault = "the evaluator does not accept the formula \"" + formula + "\": " + value + " (batchsvr formula shows why)";
        }
        if (!fault.empty()) {
            Add(Finding::Missing, subject, fault);
        } else {
            Add(Finding::Ok, subject, "formula " + formula + ", MI002 " + rows.front()[1] + ", MI003 " + rows.front()[2]);
        }
        if (rows.size() > 1)
            Add(Finding::Suspicious, subject,
                "DHQMI has " + std::to_string(rows.size()) + " rows: every item is processed once per row, with the formula of the first");
        // A text that is no number, and a null, count as 0 here and give the same warning.
        if (text::TryStrToFloat(rows.front()[1]).value_or(0) == 0)
            Add(Finding::Suspicious, subject, "MI002 is 0: the period's sales give A = 0 for every item");
    }

    void Warehouses() {
        const char* subject = "warehouses of the replenishment (DHQMD)";
        if (!Readable({"DHQMD"})) return;
        int active = 0, other = 0;
        std::string first;
        company_.Rows("select MD005, MD008, MD009, MD010 from DHQMD", [&](const std::vector<std::string>& row) {
            const std::string flag = Key(row[3]);
            if (flag == "Y") {
                // The count is tested before it is raised, so B and D come from the first active
                // row read while every active row is counted.
                if (active++ == 0) first = "the first gives B=" + row[1] + ", D=" + row[2];
            } else if (flag != "N") {
                // Anything but exactly Y or N lands here, also a lower-case y or an empty flag.
                ++other;
            }
        });
        if (active == 0)
            Add(Finding::Missing, subject, "DHQMD has no active row (MD010 'Y'): B and D would be 0");
        else
            Add(Finding::Ok, subject, std::to_string(active) + " active, " + first);
        if (other > 0)
            Add(Finding::Suspicious, subject,
                text::Counted(other, "row has", "rows have") + " an MD010 other than Y or N: they count as neither");
    }

    // Counts all items and keeps the marked ones in items_ for the checks of units and prices.
    void Items() {
        const char* subject = "items marked for the replenishment (INVMB.MB109 'Y')";
        if (!Readable({"INVMB"})) return;
        int all = 0;
        company_.Rows("select MB001, MB004, MB032, MB109, MB148, MB149 from INVMB", [&](const std::vector<std::string>& row) {
            ++all;
            // The values follow the order of Item's fields: code, base unit, supplier, order unit,
            // price unit. The mark, row[3], is left out, so the indexes jump from 2 to 4.
            if (Key(row[3]) == "Y") items_.push_back({Key(row[0]), Key(row[1]), Key(row[2]), Key(row[4]), Key(row[5])});
        });
        if (items_.empty())
            Add(Finding::Missing, subject,
                (all == 1 ? std::string("not the one item") : "none of the " + std::to_string(all) + " items") +
                    ": the run would suggest nothing");
        else
            Add(Finding::Ok, subject, std::to_string(items_.size()) + " of " + std::to_string(all));
    }

    void Calendar() {
        const std::string until = NeedDate();
        const std::string subject = "working calendar (CNTCL) up to " + until;
        if (!Readable({"CNTCL", "CMSMC"})) return;
        std::set<std::string> sites;
        // Several warehouses may name the same site; the set keeps it once, and warehouses without
        // a site are passed over.
        company_.Rows("select MC003 from CMSMC", [&](const std::vector<std::string>& row) {
            if (!Key(row[0]).empty()) sites.insert(Key(row[0]));
        });
        std::map<std::string, std::string> last;
        company_.Rows("select SITE, WORK_DATE from CNTCL", [&](const std::vector<std::string>& row) {
            // A site's entry starts empty, which sorts before any date. Dates as YYYYMMDD text
            // sort in the order of time, so the greatest text is the latest day.
            std::string& l = last[Key(row[0])];
            if (Key(row[1]) > l) l = Key(row[1]);
        });
        if (sites.empty()) {
            Add(Finding::Missing, subject, "no warehouse (CMSMC) names a site (MC003): a run's site matches none");
            return;
        }
        std::vector<std::string> lacking, shown;
        // Goes by the warehouses' sites, so a calendar of a site that no warehouse names is not
        // looked at. A calendar ending on the need date itself suffices: with 20241216 needed, one
        // ending on 20241130 is reported and one ending on 20241216 is not.
        for (const std::string& site : sites) {
            const auto it = last.find(site);
            if (it == last.end())
                lacking.push_back("site " + site + " has none");
            else if (it->second < until)
                lacking.push_back("site " + site + " ends on " + it->second);
            else
                shown.push_back(site + " to " + it->second);
        }
        if (lacking.empty())
            Add(Finding::Ok, subject, schema::NameList(shown));
        else
            Add(Finding::Missing, subject,
                schema::NameList(lacking) +
                    " (the counter takes a date it does not list for a working day from Monday to Friday; "
                    "--need-date names the date the runs need)");
    }

    // Takes each item's conversion rows as links between units and asks whether a chain of them
    // leads from the base unit to the order unit, and from there to the price unit.
    void Conversions() {
        const char* subject = "unit conversions (CNTUC) of the order and price units";
        if (items_.empty() || !Readable({"CNTUC"})) return;
        std::map<std::string, std::multimap<std::string, std::string>> edges;
        company_.Rows("select ITEM, FROM_UNIT, TO_UNIT from CNTUC", [&](const std::vector<std::string>& row) {
            auto& e = edges[Key(row[0])];
            // Each row is entered in both directions, so a conversion from one unit to another
            // also serves the way back.
            e.emplace(Key(row[1]), Key(row[2]));
            e.emplace(Key(row[2]), Key(row[1]));
        });
        // Searches outward from the first unit. With rows PCS to BOX and BOX to CTN, the search
        // for PCS to CTN takes PCS, finds BOX and keeps it for later, then takes BOX and finds
        // CTN.
        auto linked = [&](const std::string& item, const std::string& from, const std::string& to) {
            // Equal units need no row, so an item whose three units are the same passes without
            // any conversion.
            if (from == to) return true;
            const auto it = edges.find(item);
            if (it == edges.end()) return false;
            // Since every link also leads back, the search would go round for ever without the
            // units already seen.
            std::set<std::string> seen{from};
            std::vector<std::string> next{from};
            while (!next.empty()) {
                // A copy, because pop_back destroys the element.
                const std::string u = next.back();
                next.pop_back();
                for (auto [a, b] = it->second.equal_range(u); a != b; ++a) {
                    if (a->second == to) return true;
                    if (seen.insert(a->second).second) next.push_back(a->second);
                }
            }
            return false;
        };
        std::vector<std::string> lacking;
        for (const Item& i : items_) {
            // Tested first, because linked would take two empty units for equal and let the item
            // pass. The else branches give an item one entry at most, so the size of lacking is a
            // number of items.
            if (i.orderUnit.empty() || i.priceUnit.empty() || i.baseUnit.empty())
                lacking.push_back(i.code + " (a unit is empty: MB004 \"" + i.baseUnit + "\", MB148 \"" + i.orderUnit +
                                  "\", MB149 \"" + i.priceUnit + "\")");
            else if (!linked(i.code, i.baseUnit, i.orderUnit))
                lacking.push_back(i.code + " " + i.baseUnit + " to " + i.orderUnit);
            else if (!linked(i.code, i.orderUnit, i.priceUnit))
                lacking.push_back(i.code + " " + i.orderUnit + " to " + i.priceUnit);
        }
        if (lacking.empty())
            Add(Finding::Ok, subject, "every item marked");
        else
            Add(Finding::Missing, subject,
                std::to_string(lacking.size()) + " of the items marked have none: " + schema::NameList(lacking, 8) +
                    " (the run rolls such an item back)");
    }

    void Prices() {
        const char* subject = "purchase prices (CNTPR) of the supplier and price unit";
        if (items_.empty() || !Readable({"CNTPR", "PURMA"})) return;
        std::set<std::string> suppliers;
        company_.Rows("select MA001 from PURMA", [&](const std::vector<std::string>& row) { suppliers.insert(Key(row[0])); });
        std::set<std::string> priced;
        company_.Rows("select SUPPLIER, ITEM, UNIT from CNTPR", [&](const std::vector<std::string>& row) {
            // The separator keeps the parts apart: without it, supplier AB with item C and
            // supplier A with item BC would make the same key.
            priced.insert(Key(row[0]) + '\x1F' + Key(row[1]) + '\x1F' + Key(row[2]));
        });
        // Stays empty when the company has no SYS003; an item without a supplier of its own is
        // then listed with "no supplier" unless a price row has an empty supplier too.
        const std::string fallback = Key(settings_.count("SYS003") ? settings_.at("SYS003") : std::string());
        std::vector<std::string> lacking, strangers;
        for (const Item& i : items_) {
            const std::string supplier = i.supplier.empty() ? fallback : i.supplier;
            if (!priced.count(supplier + '\x1F' + i.code + '\x1F' + i.priceUnit))
                lacking.push_back(i.code + " (" + (supplier.empty() ? "no supplier" : supplier) + ", " + i.priceUnit + ")");
            // Judged apart from the price, so one item can stand in both lists. Items without a
            // supplier are left out, as they use the default.
            if (!i.supplier.empty() && !suppliers.count(i.supplier)) strangers.push_back(i.code + " (" + i.supplier + ")");
        }
        if (lacking.empty())
            Add(Finding::Ok, subject, "every item marked");
        else
            Add(Finding::Missing, subject,
                std::to_string(lacking.size()) + " of the items marked have no price row: " + schema::NameList(lacking, 8) +
                    " (their suggestions would carry the price 0)");
        if (!strangers.empty())
            Add(Finding::Suspicious, "main suppliers (INVMB.MB032)",
                std::to_string(strangers.size()) + (strangers.size() == 1 ? " item names" : " items name") + " a supplier that PURMA lacks: " + schema::NameList(strangers, 8) +
                    " (their suggestions carry the default supplier SYS003)");
    }

    // Adds a finding only when messages are lacking, and then only a warning, so this check never
    // changes the exit status.
    void Messages() {
        if (!Readable({"MSGCHT"})) return;
        std::set<std::string> there;
        main_.Rows("select TYPE, ID from MSGCHT", [&](const std::vector<std::string>& row) { there.insert(Key(row[0]) + ";" + Key(row[1])); });
        std::vector<std::string> lacking;
        for (const schema::Message& m : schema::FrameworkMessages())
            if (!there.count(std::string(m.Type) + ";" + m.ID)) lacking.push_back(std::string(m.Type) + " " + m.ID);
        if (!lacking.empty())
            Add(Finding::Suspicious, "messages (MSGCHT)",
                "the framework's messages " + schema::NameList(lacking) + " are missing: the run shows their codes "
                "instead (batchsvr init -d " + Database() + " --add-missing writes them)");
    }

    std::string Database() const { return r_.Database.empty() ? r_.Company : r_.Database; }
    std::string NeedDate() const {
        // A given date has already been checked by CheckCompany, so Calendar can compare it as
        // text.
        if (!r_.NeedDate.empty()) return r_.NeedDate;
        return text::FormatYYYYMMDD(os::Date() + 90);
    }

    // Every field is trimmed by Key when it is filled, so the checks compare them directly with
    // other trimmed keys.
    struct Item {
        std::string code, baseUnit, supplier, orderUnit, priceUnit;
    };
    const CheckRequest& r_;
    Source& main_;
    Source& company_;
    // Must stay declared before mainSchema_: members are initialized in the order of declaration,
    // and loading the schema needs the engine.
    schema::Engine engine_;
    schema::Schema mainSchema_;
    std::vector<Finding> findings_;
    // Trimmed, upper-case names with the values as read, which is why the readers put the values
    // through Key themselves.
    std::map<std::string, std::string> settings_;
    // Empty when no item is marked or INVMB is lacking; Conversions and Prices then add nothing.
    std::vector<Item> items_;
};

// An error in connecting or in reading the catalog is not caught here; it reaches RunCheck, which
// ends with the failed status.
Source Open(const std::string& database, const char* name) {
    Source s;
    s.connection = report::ConnectCompany(database, name);
    s.catalog = schema::ReadCatalog(*s.connection.Database);
    return s;
}

}  // namespace

// Raises an error for a bad date or a failing database; what the data lacks comes back as
// findings. The date is judged before any database is opened.
std::vector<Finding> CheckCompany(const CheckRequest& request) {
    if (!request.NeedDate.empty()) {
        const std::string& d = request.NeedDate;
        // Eight digits are made sure of first, so that substr and stoi cannot fail; the encoding
        // then refuses days that do not exist, such as 20240230.
        if (d.size() != 8 || !AllDigits(d) ||
            !text::TryEncodeDate(std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)), std::stoi(d.substr(6, 2))))
            throw EHostError("the need date \"" + d + "\" is no date YYYYMMDD");
    }
    const InstallationProfile profile = ReadInstallationProfile();
    const std::string database = request.Database.empty() ? request.Company : request.Database;
    Source main = Open(profile.MainDatabase, "dbnCheckMain");
    // When one database serves as both, it is opened a second time under another name, so that the
    // Checker has two sources in either case.
    Source company = text::SameText(database, profile.MainDatabase) ? Open(database, "dbnCheckSame") : Open(database, "dbnCheckCompany");
    return Checker(request, main, company).Run();
}

int RunCheck(const CheckRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<Finding> findings;
    const std::string database = request.Database.empty() ? request.Company : request.Database;
    try {
        findings = CheckCompany(request);
    } catch (const std::exception& e) {
        err << "batchsvr check: " << e.what() << "\n";
        return kCheckFailed;
    }
    const InstallationProfile profile = ReadInstallationProfile();
    // Written only once the check has gone through: after an error, out stays empty and err has
    // the message.
    out << "Company " << request.Company << ", company database " << database << " ("
        << DatabasePlace(profile.Alias, database) << "), main database " << profile.MainDatabase << "\n";
    int missing = 0, suspicious = 0;
    for (const Finding& f : findings) {
        // The three words are padded to the same width, so that the subjects line up.
        const char* level = f.level == Finding::Ok ? "ok      " : f.level == Finding::Missing ? "MISSING " : "warn    ";
        missing += f.level == Finding::Missing;
        suspicious += f.level == Finding::Suspicious;
        out << "  " << level << f.subject << ": " << f.detail << "\n";
    }
    const std::string counts = std::to_string(missing) + " missing, " + std::to_string(suspicious) + " to look at";
    out << (missing == 0 ? "Ready for DHQB01" : "Not ready for DHQB01") << " (" << counts << ").\n";
    // Only missing things decide: 0 missing and 3 to look at still prints "Ready for DHQB01" and
    // returns the ready status.
    return missing == 0 ? kCheckReady : kCheckMissing;
}

void AddCheckCommand(CLI::App& app, int& exitStatus) {
    // The options write into this request when the command line is parsed, after this function has
    // returned. The callback's copy of the pointer keeps it alive until then.
    auto request = std::make_shared<CheckRequest>();
    CLI::App* cmd = app.add_subcommand("check", "Say whether a company is ready for DHQB01, and what is missing");
    cmd->add_option("COMPANY", request->Company, "The company (the -c of a run), whose counter settings are read")
        ->required();
    cmd->add_option("-d,--database", request->Database, "The company database (the -d of a run; default: COMPANY)")
        ->type_name("DATABASE");
    cmd->add_option("--need-date", request->NeedDate,
                    "The date the runs' goods are needed by (YYYYMMDD): each site's working calendar must reach "
                    "it (default: 90 days from today)")
        ->type_name("YYYYMMDD");
    cmd->footer(HelpFooterText(
        {"It reads the main and the company database through the server profile, as a run does, and writes\n"
         "nothing: the tables and the run lock's table, the counter settings SYS003, SYS011 and SYS024 of the\n"
         "company, the formula of DHQMI (which the evaluator must accept) and its divisor, an active row of\n"
         "DHQMD, the items marked for the replenishment, a working calendar of each site up to the need date,\n"
         "a unit conversion for the order and the price unit of every item marked, and a purchase price of\n"
         "its supplier in its price unit. MISSING lines would make the run's numbers wrong (or empty);\n"
         "lines marked warn are worth a look.",
         {"batchsvr check DEMO -d DEMO --need-date 20241216"},
         {{"0", "ready for DHQB01 (there may be lines to look at)"},
          {"1", "something is missing"},
          {"2", "bad arguments"},
          {"3", "the profile or a database failed"}}}));
    // exitStatus is held by reference, so the caller's variable must live until parsing is over;
    // it is set only when the check command was given.
    cmd->callback([request, &exitStatus] { exitStatus = RunCheck(*request, std::cout, std::cerr); });
}
