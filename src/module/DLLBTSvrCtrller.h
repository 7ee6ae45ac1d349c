#pragma once
// The batch controller: creates the data module of the class in dmBatchClass on the first
// Execute, runs it, and hands its result texts to the host as wide strings. It explains
// single items when its batch does (moduleapi/ItemExplainer.h).
#include <memory>
#include <string>

#include "batch/BaseBatchSD.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "moduleapi/ItemExplainer.h"

class TDLLBTSvrCtrller : public TDLLBaseSvrController, public IItemExplainer {
public:
    TDLLBTSvrCtrller() = default;
    ~TDLLBTSvrCtrller() override;
    void Initialize() override;
    std::u16string GetResultCode() override;
    std::u16string GetResultMessage() override;
    void Execute(const Variant& parameters) override;
    void ReleaseBatch() override;
    // Passed on to the batch (made as Execute makes it); raises when the batch explains
    // no items.
    TItemExplanations ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                   TExplainConditions conditions) override;

    TdmBatch* Batch = nullptr;  // owned; empty until the first Execute

private:
    TdmBatch& MadeBatch();
};
