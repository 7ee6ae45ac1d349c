// Dynamic libraries: loaded by path, exports found by name, unloaded; where a library is sought.
#include "platform/os/DynLib.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

namespace os {

namespace {

// Where an installation keeps its libraries and modules, seen from its bin/ folder (the
// install rules put them there: cmake/Install.cmake).
constexpr const char* kInstalledLibraries = "../lib/orvane/";

}  // namespace

Library::Library(const std::string& path) : path_(path) {
    if (path.empty()) {
        error_ = "empty library path";
        return;
    }
    // RTLD_NOW resolves undefined functions during the load, so a missing one fails here and ends
    // up in error_ instead of surfacing at its first call. RTLD_LOCAL keeps the exports out of the
    // symbol lookup of libraries loaded later.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when it hands it out, so it is called once and the pointer
        // kept; a second call would give null.
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + path;
    }
}

// The source is left with a null handle, so its destructor's Close does nothing and the library is
// unloaded once.
Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // The library held so far goes first, because overwriting its handle would leave it loaded
        // for good. The self test above keeps a self-move from unloading it.
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

void* Library::Address(const char* name) const {
    // A null handle must not reach dlsym: glibc reads it as RTLD_DEFAULT and would search the
    // whole program.
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

bool Library::Close() noexcept {
    if (!handle_) return false;
    // The handle is cleared whatever dlclose returns, so a later Close or the destructor never
    // passes it on again.
    return ::dlclose(std::exchange(handle_, nullptr)) == 0;
}

std::string MapLibraryName(std::string_view systemName) {
    constexpr std::string_view ext = ".dll";
    // The size test comes first because the subtraction would wrap for a shorter name. "X.dll" has
    // 5 characters, 5 - 4 keeps "X", and the result is "X.so".
    if (systemName.size() >= ext.size() &&
        text::SameText(systemName.substr(systemName.size() - ext.size()), ext))
        return std::string(systemName.substr(0, systemName.size() - ext.size())) + ".so";
    return std::string(systemName);
}

std::string CodeFolder() {
    // Any function of this file will do: it lies in whatever library or program this copy
    // of the platform layer is linked into.
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&CodeFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        !map || !map->l_name)
        return {};
    // The program itself has no name in the loader's list.
    if (!*map->l_name) return HostFolder();
    std::error_code ec;
    // Symbolic links are resolved, so the folder is that of the real file and not of a link to it.
    // The error code overload turns a failure into "" instead of an exception.
    std::filesystem::path file = std::filesystem::canonical(map->l_name, ec);
    if (ec) return {};
    return IncludeTrailingSlash(file.parent_path().string());
}

std::string ProgramLibraryFolder(const std::string& programFolder) {
    const std::string f = IncludeTrailingSlash(programFolder);
    const std::string installed = std::filesystem::path(f + kInstalledLibraries).lexically_normal().string();
    const std::string built = std::filesystem::path(f + "../lib/").lexically_normal().string();
    // For "/opt/x/bin" the choice is between "/opt/x/lib/orvane/" and "/opt/x/lib/". An
    // installation has both, one being the parent of the other, so the existence of lib/ alone
    // must not decide.
    return DirectoryExists(installed) || !DirectoryExists(built) ? installed : built;
}

std::string ProgramLibraryFolder() { return ProgramLibraryFolder(HostFolder()); }

std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& codeFolder,
                                           const std::string& programFolder) {
    const std::string file(fileName);
    std::vector<std::string> candidates;
    auto add = [&](const std::string& path) {
        // Comparing normalised paths keeps the first occurrence and with it the search order.
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) candidates.push_back(path);
    };
    for (const std::string* folder : {&codeFolder, &programFolder}) {
        if (folder->empty() || (*folder)[0] != '/') continue;
        const std::string f = IncludeTrailingSlash(*folder);
        add(std::filesystem::path(f + file).lexically_normal().string());
        add(std::filesystem::path(f + kInstalledLibraries + file).lexically_normal().string());
        add(std::filesystem::path(f + "../lib/" + file).lexically_normal().string());
    }
    // A name without a slash makes dlopen use its own search path.
    add(file);
    return candidates;
}

std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& programFolder) {
    // The empty code folder is skipped by the loop, leaving the program's three places and the
    // bare name.
    return LibraryCandidates(fileName, std::string(), programFolder);
}

std::vector<std::string> LibraryCandidates(std::string_view fileName) {
    return LibraryCandidates(fileName, CodeFolder(), HostFolder());
}

}  // namespace os
