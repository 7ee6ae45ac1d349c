// Automation objects made by program identifier from the libraries the key store names.
#include "platform/automation/Automation.h"

#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"

namespace {

std::string ClassKey(const std::string& progID) {
    return std::string(kClassesRoot) + "\\" + progID;
}

}  // namespace

std::string FindInprocServer(const std::string& progID) {
    // A blank identifier or one that would name another key is never registered.
    if (text::Trim(progID).empty() || progID.find_first_of("\\/[]") != std::string::npos) return {};
    os::KeyStore store;
    auto path = store.ReadString(ClassKey(progID), kInprocServerValue);
    if (!path) return {};
    std::string lib = text::Trim(*path);
    if (lib.empty()) return {};
    if (!os::IsAbsolutePath(lib)) lib = os::JoinPath(os::ExtractFilePath(store.Path()), lib);
    return lib;
}

std::shared_ptr<AutomationObject> CreateOleObject(const std::string& progID) {
    const std::string lib = FindInprocServer(progID);
    if (lib.empty()) throw EOleSysError("Invalid class string");

    // The library is unloaded once the last object made from it is gone.
    auto library = std::make_shared<os::Library>(lib);
    if (!library->valid())
        throw EOleSysError("Cannot load the automation library " + lib + " of " + progID + ": " + library->Error());

    auto* factory = library->Symbol<AutomationObject*(const char*)>(kFactoryName);
    if (factory == nullptr)
        throw EOleSysError("The automation library " + lib + " of " + progID + " does not export " +
                           kFactoryName);

    AutomationObject* raw = nullptr;
    try {
        raw = factory(progID.c_str());
    } catch (const Exception& e) {
        throw EOleSysError("Cannot create " + progID + " (" + lib + "): " + e.Message());
    } catch (const std::exception& e) {
        throw EOleSysError("Cannot create " + progID + " (" + lib + "): " + e.what());
    }
    if (raw == nullptr)
        throw EOleSysError("The automation library " + lib + " does not provide " + progID);
    // The deleter owns a reference to the library: the object's code stays mapped until
    // the object is destroyed.
    return std::shared_ptr<AutomationObject>(raw, [library](AutomationObject* p) { delete p; });
}

Variant OleInvoke(const Variant& object, std::string_view method, std::vector<Variant>& args) {
    if (object.Type() != VarType::Dispatch)
        throw EOleError("Variant does not reference an automation object (calling " + std::string(method) +
                        " on a value of type " + object.TypeName() + ")");
    auto obj = object.AsObject();
    if (!obj) throw EOleError("Variant does not reference an automation object (calling " + std::string(method) + ")");
    // An error raised inside the library is an object of the library's code: when the
    // caller releases the automation object while handling it, the library is unloaded
    // before the error is destroyed. So the error is copied here, while obj still holds
    // the library.
    return CallCopyingErrors([&] { return obj->Invoke(method, args); });
}
