#include "platform/automation/Automation.h"

#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"

namespace {

// Unloads the library once the last object made from it is gone.
struct LibraryHolder {
    explicit LibraryHolder(os::HMODULE h) : handle(h) {}
    ~LibraryHolder() { os::FreeLibrary(handle); }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;
    os::HMODULE handle;
};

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

    os::HMODULE handle = os::LoadLibrary(lib);
    if (handle == 0)
        throw EOleSysError("Cannot load the automation library " + lib + " of " + progID + ": " +
                           os::LastLoadError());
    auto holder = std::make_shared<LibraryHolder>(handle);

    auto factory = reinterpret_cast<OrvCreateObjectProc>(os::GetProcAddress(handle, kFactoryName));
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
    return std::shared_ptr<AutomationObject>(raw, [holder](AutomationObject* p) { delete p; });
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
    // the library, into one of our own of the same kind.
    try {
        return obj->Invoke(method, args);
    } catch (const EOleSysError& e) {
        throw EOleSysError(e.Message());
    } catch (const EOleError& e) {
        throw EOleError(e.Message());
    } catch (const EDBEngineError& e) {
        throw EDBEngineError(e.Message(), e.AllErrors());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(e.Message());
    } catch (const EConvertError& e) {
        throw EConvertError(e.Message());
    } catch (const EVariantIndexError& e) {
        throw EVariantIndexError(e.Message());
    } catch (const EVariantError& e) {
        throw EVariantError(e.Message());
    } catch (const EZeroDivide& e) {
        throw EZeroDivide(e.Message());
    } catch (const EOverflow& e) {
        throw EOverflow(e.Message());
    } catch (const EMathError& e) {
        throw EMathError(e.Message());
    } catch (const EOSError& e) {
        throw EOSError(e.Message(), e.ErrorCode);
    } catch (const EInOutError& e) {
        throw EInOutError(e.Message(), e.ErrorCode);
    } catch (const Exception& e) {
        throw Exception(e.Message());
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
