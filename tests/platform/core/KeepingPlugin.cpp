// Loaded by the run scope tests: keeps an object of its own code in the current run.
#include "platform/core/RunScope.h"

namespace {

int made = 0;

struct Marker {
    explicit Marker(int* d) : destroyed(d) {}
    ~Marker() { ++*destroyed; }
    int* destroyed;
};

}  // namespace

// Keeps a Marker that counts its destruction in *destroyed; returns how many were made.
extern "C" __attribute__((visibility("default"))) int OrvKeepInRun(int* destroyed) {
    ReadOncePerRun<Marker>("marker", [&] {
        ++made;
        return std::make_shared<Marker>(destroyed);
    });
    return made;
}
