#pragma once
// One run of a batch as every part of the process sees it. The host and the batch
// framework each open a scope around a run, on the thread that runs it; a scope opened
// while another one is open on the same thread belongs to that run. Each batch module and
// each service library carries its own copy of the static libraries, so a step that several
// of them take in one run (reading the server profile, reporting the same fault of it)
// would happen once per copy; this library is the one they all share, and the note that a
// step was taken lives here, as does what a run read once and reads again.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

struct TRunScopeState;

class TRunScope {
public:
    TRunScope();
    // Joins, on this thread, the run that another thread of it opened (Current there): a
    // thread that works for that run takes its steps in it. The run outlives this scope.
    explicit TRunScope(TRunScopeState* run);
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

    // The run open on this thread, for the threads that join it; nullptr outside a run.
    static TRunScopeState* Current() noexcept;

private:
    TRunScopeState* owned_ = nullptr;  // set in the outermost scope only
    bool joined_ = false;
};

// True the first time that what is named within the current run (on this thread, or one
// that joined it), false every later time in that run; always true outside a run, where
// each step is its own.
bool FirstTimeInRun(std::string_view what);

namespace run_detail {
bool InRun();
std::shared_ptr<const void> Kept(std::string_view name);
// Keeps value until the run ends, together with the library that holds `code`: the value
// is destroyed by that library's code, which must still be there when the run ends even
// if whoever loaded it has let it go meanwhile.
void Keep(std::string_view name, std::shared_ptr<const void> value, const void* code);
// Internal linkage: each translation unit has its own, inside the library or program that
// it is linked into.
[[maybe_unused]] static const char kThisLibrary = 0;
}  // namespace run_detail

// What read() gives, read the first time that name is asked for within the current run on
// this thread and the same object every later time in that run; outside a run read() runs
// every time. A read that raises keeps nothing, so the next one tries again.
template <class T, class Read>
std::shared_ptr<const T> ReadOncePerRun(std::string_view name, Read&& read) {
    if (!run_detail::InRun()) return std::shared_ptr<const T>(std::forward<Read>(read)());
    const std::string key = std::string(typeid(T).name()) + '\n' + std::string(name);
    if (std::shared_ptr<const void> kept = run_detail::Kept(key)) return std::static_pointer_cast<const T>(kept);
    std::shared_ptr<const T> value(std::forward<Read>(read)());
    run_detail::Keep(key, value, &run_detail::kThisLibrary);
    return value;
}
