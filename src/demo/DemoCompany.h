#pragma once
// Reproducible data of a demo company for the replenishment batch: items in several
// units with order multiples and lead times, suppliers, warehouses (one left out of the
// replenishment), sales, returns and store transfers over several months, stock balances
// and movements, open purchase orders (some in the order unit), open requisitions,
// bill-of-material headers, and the counter service's conversions, calendar and prices.
// The same seed and item count always give the same rows; item i is the same in every
// company size, so a small company is the head of a large one.
#include <cstdint>
#include <string>

#include "platform/db/DB.h"
#include "platform/variant/Variant.h"

namespace demo {

struct CompanyOptions {
    int Items = 2000;
    uint64_t Seed = 20241130;
};

// The conditions the demo runs with; the data is made for them.
struct RunConditions {
    std::string BaseDate = "20241130";
    std::string SalesFrom = "20240901";
    std::string SalesTo = "20241130";
    std::string SiteCode = "S01";
    std::string NeedDate = "20241216";
    std::string Formula = "A*(B+C)-F-G+H";
};

// What was generated, for the demo's summary.
struct CompanyCounts {
    int Items = 0;
    int ReplenishedItems = 0;  // MB109 'Y'
    int SalesLines = 0;
    int ReturnLines = 0;
    int TransferLines = 0;
    int StockBalances = 0;
    int StockMovements = 0;
    int PurchaseLines = 0;
    int Requisitions = 0;
    int BomHeaders = 0;
    int Conversions = 0;
    int Prices = 0;
};

// Fills the (empty) company tables of db, which must be connected with the company
// database as its default database.
CompanyCounts GenerateCompany(TDatabase& db, const CompanyOptions& options, const RunConditions& run = {});

// The six run parameters of a DHQB01 run on the company.
Variant RunParameters(const std::string& queueID, const std::string& companyID, const std::string& userID,
                      const std::string& database, const std::string& logName, const RunConditions& run,
                      bool writeLog = true);

}  // namespace demo
