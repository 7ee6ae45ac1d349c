#include "platform/os/DynLib.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

namespace os {

namespace {
thread_local std::string g_lastError;
}

HMODULE LoadLibrary(const std::string& path) {
    if (path.empty()) {
        // dlopen(NULL) would hand out the program itself.
        g_lastError = "empty library path";
        return 0;
    }
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        g_lastError = e ? e : ("cannot load " + path);
        return 0;
    }
    return reinterpret_cast<HMODULE>(h);
}

std::string LastLoadError() { return g_lastError; }

void* GetProcAddress(HMODULE lib, const char* name) {
    if (lib == 0 || !name) return nullptr;
    ::dlerror();
    return ::dlsym(reinterpret_cast<void*>(lib), name);
}

bool FreeLibrary(HMODULE lib) { return lib != 0 && ::dlclose(reinterpret_cast<void*>(lib)) == 0; }

std::string MapLibraryName(std::string_view systemName) {
    constexpr std::string_view ext = ".dll";
    if (systemName.size() >= ext.size() &&
        text::SameText(systemName.substr(systemName.size() - ext.size()), ext))
        return std::string(systemName.substr(0, systemName.size() - ext.size())) + ".so";
    return std::string(systemName);
}

std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& programFolder) {
    const std::string file(fileName);
    std::vector<std::string> candidates;
    if (!programFolder.empty() && programFolder[0] == '/') {
        const std::string folder = IncludeTrailingSlash(programFolder);
        candidates.push_back(folder + file);
        candidates.push_back(std::filesystem::path(folder + "../lib/" + file).lexically_normal().string());
    }
    candidates.push_back(file);
    return candidates;
}

std::vector<std::string> LibraryCandidates(std::string_view fileName) {
    return LibraryCandidates(fileName, HostFolder());
}

}  // namespace os
