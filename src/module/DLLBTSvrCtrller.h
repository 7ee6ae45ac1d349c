#pragma once
// The batch controller: creates the data module of the class in dmBatchClass on the first
// Execute, runs it, and hands its result texts to the host as wide strings.
#include <memory>
#include <string>

#include "batch/BaseBatchSD.h"
#include "moduleapi/DLLBaseSvrCtrller.h"

class TDLLBTSvrCtrller : public TDLLBaseSvrController {
public:
    TDLLBTSvrCtrller() = default;
    ~TDLLBTSvrCtrller() override;
    void Initialize() override;
    std::u16string GetResultCode() override;
    std::u16string GetResultMessage() override;
    void Execute(const Variant& parameters) override;
    void ReleaseBatch() override;

    TdmBatch* Batch = nullptr;  // owned; empty until the first Execute
};
