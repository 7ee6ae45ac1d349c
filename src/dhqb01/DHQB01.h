#pragma once
// TdmDHQB01: the replenishment suggestion batch DHQB01. For every item of the item query
// it puts the period's sales, the stock, the open purchase orders and the open store
// requisitions into the formula the user keeps in DHQMI, rounds the result up to the
// order multiple, converts it into the order and price units, asks the counter service
// for the order date and the price, and writes one suggestion row into DHQTA; at the end
// it stamps the rows and writes one run row into DHQLA.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "batch/BaseBatchSD.h"

class TdmDHQB01 : public TdmBatch {
public:
    explicit TdmDHQB01(TComponent* owner = nullptr);
    ~TdmDHQB01() override;
    const char* ClassName() const noexcept override { return "TdmDHQB01"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    // ---- components (owned, after the framework's) ----
    TQuery* qry_s_QTY = nullptr;  // sales of the period per item (TH004, s_Qty)
    TQuery* qry_z_QTY = nullptr;  // open purchase order lines of one item, run per item
    TQuery* qry_d_QTY = nullptr;  // open requisitions per item (TC004, d_QTY)
    TQuery* qry_bommh = nullptr;  // active bill-of-material headers
    TQuery* qry_k_QTY = nullptr;  // stock per item (MB001, k_QTY)

    // ---- fields ----
    Variant BaseDate;       // condition 1: YYYYMMDD
    Variant SalesPeriod;    // condition 2: a range of two dates
    Variant ItemCondition;  // condition 3: filter on the item code
    Variant SiteCode;       // condition 4
    Variant NeedDate;       // condition 5: YYYYMMDD
    std::string Formula;
    std::string DefaultWarehouse;
    int32_t B = 0;
    int32_t C = 0;
    int32_t D = 0;
    long double A = 0;
    long double F = 0;
    long double G = 0;
    long double H = 0;
    long double SuggestQty = 0;

    // ---- hooks ----

    // Checks the conditions' forms (a bad one ends the run, naming it), reads the run-wide
    // values and prepares the lookups; empties DHQTA and DHQLA once the preparation has
    // succeeded. Outside any record transaction.
    void BeforeBatch() override;
    // Stamps the audit columns of DHQTA and writes the DHQLA row. Outside any record transaction.
    void AfterBatch() override;
    // The item query on qryMain with the item condition. Outside any transaction.
    void PrepareMainSQL() override;
    // The suggestion of the current item row. INSIDE the item's transaction: an error that
    // leaves it rolls the item back.
    void DoOneBatch() override;
    // The framework's transaction around DoOneBatch; an item whose transaction cannot
    // start, or whose commit fails, is named in the log as an item that fails inside it is.
    void OneBatch() override;
    // Reads the five conditions; false when the container lacks one. Outside any transaction.
    bool LoadConditions() override;
    // Names the batch and asks for the counter service. Outside any transaction.
    void InitBatch() override;

    // Puts sql into qryTemp, resolves its tables, writes it to the run log and executes it.
    void ExecLogged(const std::string& sql);

    // ceil(qty / multiple) as a 32-bit integer, both read as the decimals they are written
    // as, so that 2.1 / 0.3 is 7 and 20000000.01 / 1 is 20000001. Raises EOverflow,
    // naming the quantity and the multiple (`what` says which multiple), when the ceiling
    // leaves the 32-bit range.
    static int32_t CeilQuotient(double qty, double multiple, std::string_view what = "order multiple");

private:
    bool Uses(char letter) const { return Formula.find(letter) != std::string::npos; }
    void DoItem(const std::string& item);
    double ConvertUnit(const std::string& item, double qty, const std::string& fromUnit,
                       const std::string& toUnit);
    double ConvertToBaseUnit(const std::string& item, double qty, const std::string& fromUnit);
    void PrepareDeletes();
    void CheckConditions();
    void WriteItemLog(const std::string& item, const std::string& text);

    // First row per exact item code of each prepared result set, so that an item's
    // lookup does not depend on the number of items.
    std::unordered_map<std::string, double> salesIndex_;
    std::unordered_map<std::string, double> stockIndex_;
    std::unordered_map<std::string, double> requisitionIndex_;
    std::unordered_map<std::string, std::pair<std::string, std::string>> bomIndex_;
    // DoOneBatch has named the item in the log.
    bool itemLogged_ = false;
    // Settings that do not change during a run.
    std::string sys024_;
    std::string sys003_;
};
