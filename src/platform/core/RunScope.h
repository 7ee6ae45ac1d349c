#pragma once
// One run of a batch as every part of the process sees it. The host and the batch
// framework each open a scope around a run, on the thread that runs it; a scope opened
// while another one is open on the same thread belongs to that run. Each batch module and
// each service library carries its own copy of the static libraries, so a step that several
// of them take in one run (reading the server profile, reporting the same fault of it)
// would happen once per copy; this library is the one they all share, and the note that a
// step was taken lives here.
#include <string_view>

struct TRunState;

class TRunScope {
public:
    TRunScope();
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TRunState* owned_ = nullptr;  // set in the outermost scope only
};

// True the first time that what is named within the current run on this thread, false
// every later time in that run; always true outside a run, where each step is its own.
bool FirstTimeInRun(std::string_view what);
