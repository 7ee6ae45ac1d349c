// Finding a batch module in the work DLL folders, loading it, and its controller as a host sees it.
#include "moduleapi/ModuleLoader.h"

#include "platform/core/Exception.h"
#include "platform/os/Files.h"

// Refuses ".." anywhere, so "A..B" fails as well as "../A". A zero byte is refused because the
// system's file calls end a name there and would drop the "S.so" added after it.
bool IsBatchName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string FindBatchModule(const std::string& name, const std::vector<std::string>& folders) {
    if (!IsBatchName(name)) return {};
    for (const std::string& folder : folders) {
        // The parts are joined without a separator, so each folder must end in one: "/srv/dll/"
        // and "DHQB01" give "/srv/dll/DHQB01S.so". The order of the folders decides when several
        // hold the module.
        std::string candidate = folder + name + "S.so";
        if (os::FileExists(candidate)) return candidate;
    }
    return {};
}

TModuleController::TModuleController(TDLLBaseSvrController* controller) : controller_(controller) {
    // A cast across to an interface the controller may or may not implement. Null is a normal
    // result and makes Explainer() return nullptr.
    explainer_.Target = dynamic_cast<IItemExplainer*>(controller_);
}

TModuleController::~TModuleController() {
    // The module's controller releases its data module in its destructor and passes no
    // error on from there.
    delete controller_;
}

void TModuleController::Initialize() {
    // Each forwarded call goes through CallCopyingErrors, so that no error object belonging to the
    // module's code leaves this class. A new operation must do the same.
    CallCopyingErrors([&] { controller_->Initialize(); });
}

std::u16string TModuleController::GetResultCode() {
    return CallCopyingErrors([&] { return controller_->GetResultCode(); });
}

std::u16string TModuleController::GetResultMessage() {
    return CallCopyingErrors([&] { return controller_->GetResultMessage(); });
}

void TModuleController::Execute(const Variant& parameters) {
    CallCopyingErrors([&] { controller_->Execute(parameters); });
}

void TModuleController::ReleaseBatch() {
    CallCopyingErrors([&] { controller_->ReleaseBatch(); });
}

TItemExplanations TModuleController::Explaining::ExplainItems(const Variant& parameters,
                                                              const std::vector<std::string>& items,
                                                              TExplainConditions conditions) {
    // Target is used without a test: Explainer() hands this object out only when Target is set.
    return CallCopyingErrors([&] { return Target->ExplainItems(parameters, items, conditions); });
}

IItemExplainer* TLoadedModule::Explainer() const noexcept {
    // Controller is declared as the base class, so the wrapper has to be recovered by a cast. For
    // a failed load the pointer is empty, the cast gives null and so does this function.
    auto* controller = dynamic_cast<TModuleController*>(Controller.get());
    return controller ? controller->Explainer() : nullptr;
}

// Reports failure through Error and not by raising for a file that does not load, a missing export
// or an export that fails. Callers test the result as a bool before using Controller.
TLoadedModule LoadBatchModule(const std::string& file) {
    TLoadedModule m;
    m.Library = os::Library(file);
    if (!m.Library) {
        m.Error = "cannot load " + file + ": " + m.Library.Error();
        return m;
    }
    auto* entry = m.Library.Symbol<TDLLBaseSvrController*()>(kGetSvrControllerName);
    if (!entry) {
        m.Error = file + " is not a batch module (no GetSvrController)";
        // Closed at once, so a file that turns out to be no batch module does not stay mapped.
        m.Library.Close();
        return m;
    }
    TDLLBaseSvrController* controller = nullptr;
    try {
        // Called directly, not through the wrapper, which does not exist yet. Both handlers end
        // before the library is closed below, so the error object is destroyed while its code is
        // still mapped.
        controller = entry();
    } catch (const std::exception& e) {
        // The text is copied while the module that made it is still there.
        m.Error = file + ": GetSvrController failed: " + e.what();
    } catch (...) {
        m.Error = file + ": GetSvrController failed";
    }
    if (!controller) {
        // Reached both when the export raised and when it returned null. The test keeps the text
        // of the raised error and fills in a reason only for the plain null.
        if (m.Error.empty()) m.Error = file + " gave no controller";
        m.Library.Close();
        return m;
    }
    // From here the wrapper owns the controller, and the caller sees the module only through it.
    m.Controller = std::make_unique<TModuleController>(controller);
    return m;
}
