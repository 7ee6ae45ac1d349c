#pragma once
// Reads the counter service's tables. Every read opens its own connection through the
// connector its creator gives, reads one table group whole and closes again, so that the
// service holds no connection between calls. The connection is to the main database (the
// library's entry connects to the server profile's); the company tables are addressed as
// <DataBaseName>..<table>.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "services/counter/CounterTables.h"

class CounterStore {
public:
    // Answers an open connection; raises with a message naming what failed.
    using Connector = std::function<std::unique_ptr<TDatabase>()>;
    explicit CounterStore(Connector connector);

    // CNTSY of the main database, the company's rows in name order.
    std::vector<std::pair<std::string, std::string>> ReadSettings(const std::string& company) const;
    // INVMB base units and CNTUC of the company database.
    void ReadConversions(const std::string& dataBaseName, CounterTables& tables) const;
    void ReadCalendar(const std::string& dataBaseName, CounterTables& tables) const;
    void ReadPrices(const std::string& dataBaseName, CounterTables& tables) const;

    // "<name>.." for a plain database name (letters, digits, "_"), "" for an empty one;
    // anything else raises, because the name becomes part of SQL text.
    static std::string TablePrefix(const std::string& dataBaseName);

private:
    void ReadRows(const std::string& table, const std::string& columns,
                  const std::function<void(TQuery&)>& row) const;
    Connector connector_;
};
