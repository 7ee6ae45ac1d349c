#pragma once
// The one way this system loads a batch module: the file <BATCH>S.so out of the work DLL
// folders, its export GetSvrController, the controller that makes. LoadBatchServer and
// batchsvr run both go through it.
#include <memory>
#include <string>
#include <vector>

#include "moduleapi/DLLBaseSvrCtrller.h"
#include "moduleapi/ItemExplainer.h"
#include "platform/os/DynLib.h"

// A batch name picks a file inside the work DLL folders and must not lead out of them:
// not empty, no "/", "\" or "..".
bool IsBatchName(const std::string& name);

// "<folder><name>S.so" of the first folder (in order) that holds it; "" when none does or
// when name is not a batch name.
std::string FindBatchModule(const std::string& name, const std::vector<std::string>& folders);

// The controller of a loaded module as this program sees it: every operation is passed
// on, and an error it raises reaches the caller as an error of this program's own classes
// (RethrowOwnCopy). The module's error is an object of the module's code; a caller whose
// unwinding frees the module (a TBTSvr in the scope of the try) would otherwise handle an
// error whose code is gone. Frees the module's controller when it goes; the library must
// outlive it.
class TModuleController final : public TDLLBaseSvrController {
public:
    explicit TModuleController(TDLLBaseSvrController* controller);
    ~TModuleController() override;
    TModuleController(const TModuleController&) = delete;
    TModuleController& operator=(const TModuleController&) = delete;

    void Initialize() override;
    std::u16string GetResultCode() override;
    std::u16string GetResultMessage() override;
    void Execute(const Variant& parameters) override;
    void ReleaseBatch() override;

    // The module's explainer of single items, its errors copied as the controller's are;
    // nullptr when the module's controller offers none.
    IItemExplainer* Explainer() noexcept { return explainer_.Target ? &explainer_ : nullptr; }

private:
    class Explaining final : public IItemExplainer {
    public:
        TItemExplanations ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                       TExplainConditions conditions) override;
        IItemExplainer* Target = nullptr;  // the module's, in the controller
    };
    TDLLBaseSvrController* controller_;  // owned; code of the module
    Explaining explainer_;
};

// One loaded batch module. The controller goes before the library whose code it is.
struct TLoadedModule {
    os::Library Library;
    std::unique_ptr<TDLLBaseSvrController> Controller;  // a TModuleController; empty on failure
    std::string Error;                                  // why loading failed; empty on success

    explicit operator bool() const noexcept { return Controller != nullptr; }
    // The controller's explainer of single items (TModuleController::Explainer); nullptr
    // when the module offers none.
    IItemExplainer* Explainer() const noexcept;
};

// Loads the module file and asks it for a controller. When the file does not load, has no
// GetSvrController, or the export raises or gives no controller, the library is unloaded
// again, nothing else is kept, and Error says what went wrong.
TLoadedModule LoadBatchModule(const std::string& file);
