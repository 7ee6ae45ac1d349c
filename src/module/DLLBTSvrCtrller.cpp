// The batch controller, which instantiates the module's batch class (dmBatchClass).
#include "module/DLLBTSvrCtrller.h"

#include <utility>

#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"

namespace {
// Has exactly the signature of TDLLSvrControllerClass, so its address can stand in the class
// variable. The caller owns the object it returns.
TDLLBaseSvrController* CreateController() {
    return new TDLLBTSvrCtrller();
}

// The unit's initialization: this module's controller is the batch controller.
[[maybe_unused]] const bool registered = (DLLSvrControllerClass = &CreateController, true);
}  // namespace

TDLLBTSvrCtrller::~TDLLBTSvrCtrller() {
    try {
        ReleaseBatch();
    } catch (...) {
        // A destructor cannot pass the error on; Batch is empty either way.
    }
}

void TDLLBTSvrCtrller::Initialize() {}

// Answers at any time: "-1" stands for no batch, which holds before the first Execute and again
// after ReleaseBatch. When Run raises, Batch stays set and its result texts can still be read.
std::u16string TDLLBTSvrCtrller::GetResultCode() {
    if (!Batch) return u"-1";
    return text::ToUtf16(Batch->RunState.ResultCode);
}

std::u16string TDLLBTSvrCtrller::GetResultMessage() {
    if (!Batch) return u"Com Does not Execute!";
    return text::ToUtf16(Batch->RunState.ResultMessage);
}

// Makes the batch on first need and keeps it, so a second Execute or ExplainItems works on the
// same instance until ReleaseBatch. It is created without an owner component, which leaves
// deleting it to this controller.
TdmBatch& TDLLBTSvrCtrller::MadeBatch() {
    if (!Batch) {
        if (!dmBatchClass) throw Exception("NXR DLL Internal Error :\rNot Assign \"dmBatchClass\" varible");
        Batch = dmBatchClass(nullptr);
    }
    return *Batch;
}

void TDLLBTSvrCtrller::Execute(const Variant& parameters) {
    const Variant params = parameters;
    MadeBatch().Run(params);
}

TItemExplanations TDLLBTSvrCtrller::ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                                 TExplainConditions conditions) {
    const Variant params = parameters;
    TdmBatch& batch = MadeBatch();
    // IItemExplainer is no base of TdmBatch, so only a cast at run time can tell whether the
    // concrete batch class also implements it.
    auto* explainer = dynamic_cast<IItemExplainer*>(&batch);
    if (!explainer) throw Exception(std::string("The batch ") + batch.ClassName() + " explains no items");
    return explainer->ExplainItems(params, items, conditions);
}

void TDLLBTSvrCtrller::ReleaseBatch() {
    if (!Batch) return;
    // Batch is emptied before the delete, so a destructor that raises or calls back into
    // ReleaseBatch finds no batch and nothing is deleted twice. A batch already being destroyed is
    // only let go.
    TdmBatch* batch = std::exchange(Batch, nullptr);
    if (!batch->Destroying()) delete batch;
}
