// The run open on each thread, the steps taken in it and what it read.
#include "platform/core/RunScope.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct TRunScopeState {
    // The threads that joined the run take their steps in it too.
    std::mutex mutex;
    std::set<std::string, std::less<>> taken;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> kept;
    std::vector<void*> libraries;  // the libraries whose code destroys what is kept

    ~TRunScopeState() {
        kept.clear();
        for (auto it = libraries.rbegin(); it != libraries.rend(); ++it) ::dlclose(*it);
    }
};

namespace {

// A plain pointer: a thread-local with a destructor would keep this library loaded after a
// host unloads the module that brought it.
thread_local TRunScopeState* current = nullptr;

// A reference to the library that holds address, nullptr for the program itself (which
// stays until the process ends) or when the loader does not know the address.
void* HoldLibraryOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map || !map->l_name ||
        !*map->l_name)
        return nullptr;
    return ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace

TRunScope::TRunScope() {
    if (current == nullptr) current = owned_ = new TRunScopeState;
}

TRunScope::TRunScope(TRunScopeState* run) {
    if (current == nullptr && run != nullptr) {
        current = run;
        joined_ = true;
    }
}

TRunScope::~TRunScope() {
    if (joined_) current = nullptr;
    if (owned_ == nullptr) return;
    current = nullptr;
    delete owned_;
}

TRunScopeState* TRunScope::Current() noexcept { return current; }

bool FirstTimeInRun(std::string_view what) {
    if (current == nullptr) return true;
    const std::lock_guard lock(current->mutex);
    return current->taken.emplace(what).second;
}

namespace run_detail {

bool InRun() { return current != nullptr; }

std::shared_ptr<const void> Kept(std::string_view name) {
    if (current == nullptr) return nullptr;
    const std::lock_guard lock(current->mutex);
    auto it = current->kept.find(name);
    return it == current->kept.end() ? nullptr : it->second;
}

void Keep(std::string_view name, std::shared_ptr<const void> value, const void* code) {
    if (current == nullptr) return;
    void* library = HoldLibraryOf(code);
    const std::lock_guard lock(current->mutex);
    if (library) current->libraries.push_back(library);
    current->kept.insert_or_assign(std::string(name), std::move(value));
}

}  // namespace run_detail
