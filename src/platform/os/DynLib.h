#pragma once
// Dynamic libraries over dlopen / dlsym / dlclose. A library named "X.dll" in the system
// is the file "X.so".
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace os {

// One loaded library, unloaded when the value goes (or on Close). Move-only, so that
// exactly one owner unloads it. A value that failed to load is not valid() and says why.
class Library {
public:
    Library() = default;
    // RTLD_NOW | RTLD_LOCAL. An empty path never loads (dlopen would hand out the program).
    explicit Library(const std::string& path);
    ~Library() { Close(); }
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool valid() const noexcept { return handle_ != nullptr; }
    explicit operator bool() const noexcept { return valid(); }
    const std::string& Path() const noexcept { return path_; }
    // Why loading failed (the loader's text, which names the file); empty when it did not.
    const std::string& Error() const noexcept { return error_; }

    // The exported function of that name as a pointer of type Fn, nullptr when missing:
    //   auto entry = lib.Symbol<TDLLBaseSvrController*()>("GetSvrController");
    template <class Fn>
    Fn* Symbol(const char* name) const {
        static_assert(std::is_function_v<Fn>, "Symbol<Fn> takes a function type, e.g. int(const char*)");
        return reinterpret_cast<Fn*>(Address(name));
    }
    void* Address(const char* name) const;  // nullptr when missing

    // Unloads the library now; the value is no longer valid. True when it was loaded and
    // the loader let it go.
    bool Close() noexcept;

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// "Vuzezavedu.dll" -> "Vuzezavedu.so"; names without ".dll" unchanged.
std::string MapLibraryName(std::string_view systemName);

// The folder of the library (or program) that this code is linked into, ending in "/":
// inside a batch module the module's folder, in a program the program's. "" when the
// loader cannot say.
std::string CodeFolder();

// The folder where a program finds the libraries and modules that come with it, ending in
// "/": lib/orvane/ beside its bin/ folder in an installation, lib/ beside it in the build
// tree (the first of the two that exists; the installation's when neither does).
std::string ProgramLibraryFolder(const std::string& programFolder);
std::string ProgramLibraryFolder();  // of HostFolder()

// Where a library of the suite that ships with the code is looked for, in order: the
// folder of the library or program this code is part of (codeFolder), the installation's
// library folder beside it (../lib/orvane/) and the "lib" folder beside it (../lib/, the
// build tree's), then the same three for the program's folder, then the loader's own
// search by bare name. A module loaded by a host from elsewhere finds the companions
// that lie next to it. Folders that are not absolute are left out, so the current
// directory is never searched and no planted library is loaded from there; a folder named
// twice is searched once.
std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& codeFolder,
                                           const std::string& programFolder);
std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& programFolder);
std::vector<std::string> LibraryCandidates(std::string_view fileName);  // CodeFolder(), HostFolder()

}  // namespace os
