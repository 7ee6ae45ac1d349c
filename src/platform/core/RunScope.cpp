// The run open on each thread and the steps taken in it.
#include "platform/core/RunScope.h"

#include <set>
#include <string>

struct TRunState {
    std::set<std::string, std::less<>> taken;
};

namespace {

// A plain pointer: a thread-local with a destructor would keep this library loaded after a
// host unloads the module that brought it.
thread_local TRunState* current = nullptr;

}  // namespace

TRunScope::TRunScope() {
    if (current == nullptr) current = owned_ = new TRunState;
}

TRunScope::~TRunScope() {
    if (owned_ == nullptr) return;
    current = nullptr;
    delete owned_;
}

bool FirstTimeInRun(std::string_view what) {
    if (current == nullptr) return true;
    return current->taken.emplace(what).second;
}
