// The counter service's tables read whole, one table group per connection.
#include "services/counter/CounterStore.h"

#include <algorithm>

#include "platform/text/AnsiText.h"

CounterStore::CounterStore(Connector connector) : connector_(std::move(connector)) {}

// Compares with explicit ASCII ranges, so the locale has no say in what counts as a letter.
// "Sales_1" gives "Sales_1..", while an empty name gives no prefix and leaves the table to the
// connection's own database.
std::string CounterStore::TablePrefix(const std::string& dataBaseName) {
    if (dataBaseName.empty()) return {};
    const bool plain = std::all_of(dataBaseName.begin(), dataBaseName.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain)
        throw Exception("Counter service: '" + dataBaseName +
                        "' is not a plain database name (letters, digits and \"_\" only)");
    return dataBaseName + "..";
}

// Table and columns go into the SQL text unquoted, so callers pass constants and a prefix that
// TablePrefix has checked. The connection belongs to this call and is released on an exception
// too.
void CounterStore::ReadRows(const std::string& table, const std::string& columns,
                            const std::function<void(TQuery&)>& row) const {
    std::unique_ptr<TDatabase> db = connector_();
    // Declared after db, so the query is destroyed first, while its database still exists.
    TQuery q;
    q.SessionName = db->SessionName;
    q.DatabaseName = db->DatabaseName();
    q.SQL().Add("select " + columns + " from " + table);
    // The tables are kept as the answers need them: rows are read one by one into them,
    // and a row's own fault is reported as it is.
    bool inRow = false;
    try {
        q.ReadRows([&] {
            inRow = true;
            row(q);
            inRow = false;
        });
    } catch (const Exception& e) {
        // The flag is still true when the row callback raised, and that message passes through
        // unchanged. A failure to open or fetch finds it false and gets the table name added.
        if (inRow) throw;
        throw Exception("Counter service: cannot read " + table + ": " + e.Message());
    }
    db->Close();
}

// Reads the whole table and keeps the rows whose company equals the key once trailing padding is
// gone from both.
std::vector<std::pair<std::string, std::string>> CounterStore::ReadSettings(const std::string& company) const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string key = CounterKey(company);
    // Filtered here rather than in SQL: CHAR columns compare with their padding on some
    // servers and without it on others.
    ReadRows("CNTSY", "COMPANY, NAME, VALUE", [&](TQuery& q) {
        if (CounterKey(q.FieldByName("COMPANY").AsString()) != key) return;
        out.emplace_back(CounterKey(q.FieldByName("NAME").AsString()), CounterKey(q.FieldByName("VALUE").AsString()));
    });
    // Sorting is stable, so rows with the same name stay in the order the server sent them, and
    // none is dropped.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The prefix is built before anything is read, so a bad name raises without opening a connection.
// The two reads use one connection each. If the second fails, the rows of the first remain in
// tables, and CounterServer::Tables clears them.
void CounterStore::ReadConversions(const std::string& dataBaseName, CounterTables& tables) const {
    const std::string prefix = TablePrefix(dataBaseName);
    ReadRows(prefix + "INVMB", "MB001, MB004", [&](TQuery& q) {
        tables.AddItem(q.FieldByName("MB001").AsString(), q.FieldByName("MB004").AsString());
    });
    ReadRows(prefix + "CNTUC", "ITEM, FROM_UNIT, TO_UNIT, FACTOR", [&](TQuery& q) {
        tables.AddConversion(q.FieldByName("ITEM").AsString(), q.FieldByName("FROM_UNIT").AsString(),
                             q.FieldByName("TO_UNIT").AsString(), q.FieldByName("FACTOR").AsFloat());
    });
}

void CounterStore::ReadCalendar(const std::string& dataBaseName, CounterTables& tables) const {
    const std::string prefix = TablePrefix(dataBaseName);
    ReadRows(prefix + "CNTCL", "SITE, WORK_DATE, WORKING", [&](TQuery& q) {
        const std::string flag = text::UpperCase(text::Trim(q.FieldByName("WORKING").AsString()));
        // Neither a blank nor another letter is taken as a default. One such row ends the read, so
        // the whole calendar group fails rather than answer from a doubtful day.
        if (flag != "Y" && flag != "N")
            throw Exception("Working calendar of site '" + CounterKey(q.FieldByName("SITE").AsString()) + "' on " +
                            q.FieldByName("WORK_DATE").AsString() + " has the flag '" + flag +
                            "'; it must be Y or N");
        tables.AddCalendarDay(q.FieldByName("SITE").AsString(), q.FieldByName("WORK_DATE").AsString(), flag == "Y");
    });
}

void CounterStore::ReadPrices(const std::string& dataBaseName, CounterTables& tables) const {
    const std::string prefix = TablePrefix(dataBaseName);
    ReadRows(prefix + "CNTPR", "SUPPLIER, ITEM, UNIT, PRICE_KIND, VALID_FROM, VALID_TO, MIN_QTY, PRICE",
             [&](TQuery& q) {
                 // A fresh Price for each row, filled with the texts as read. Trimming and the
                 // checks of dates and numbers are left to AddPrice.
                 CounterTables::Price p;
                 p.supplier = q.FieldByName("SUPPLIER").AsString();
                 p.item = q.FieldByName("ITEM").AsString();
                 p.unit = q.FieldByName("UNIT").AsString();
                 p.kind = q.FieldByName("PRICE_KIND").AsString();
                 p.validFrom = q.FieldByName("VALID_FROM").AsString();
                 p.validTo = q.FieldByName("VALID_TO").AsString();
                 p.minQty = q.FieldByName("MIN_QTY").AsFloat();
                 p.price = q.FieldByName("PRICE").AsFloat();
                 tables.AddPrice(std::move(p));
             });
}
