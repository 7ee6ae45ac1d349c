// The choice of the widget backend: the registered window system or the headless one.
#include "platform/ui/Backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ui/headless/HeadlessBackend.h"

namespace ui {
namespace {

// The headless backend is part of the layer and goes with it: a host that loads and
// unloads modules which bring the layer along keeps nothing of it.
THeadlessBackend& Headless() {
    static THeadlessBackend backend;
    return backend;
}

std::mutex& ChoiceMutex() {
    static std::mutex m;
    return m;
}

TOpenWindowSystem openWindowed = nullptr;  // the registration
TWidgetBackend* windowed = nullptr;        // what it opened
bool windowedOpened = false;               // opened once per registration
std::atomic<TWidgetBackend*> chosen{nullptr};

// Under ChoiceMutex.
TWidgetBackend* Windowed() {
    if (!windowedOpened && openWindowed) {
        windowedOpened = true;
        windowed = openWindowed();
    }
    return windowed;
}

TWidgetBackend* Choose() {
    std::lock_guard lock(ChoiceMutex());
    if (TWidgetBackend* b = chosen.load()) return b;
    const char* want = std::getenv("ORV_UI_BACKEND");
    TWidgetBackend* b = want && std::strcmp(want, "headless") == 0 ? nullptr : Windowed();
    if (!b) b = &Headless();
    chosen.store(b);
    return b;
}

}  // namespace

TWidgetBackend& Backend() {
    TWidgetBackend* b = chosen.load(std::memory_order_acquire);
    if (!b) b = Choose();
    if (b != &Headless() && !b->OwnsCurrentThread()) return Headless();
    return *b;
}

void UseBackend(BackendKind kind) {
    std::lock_guard lock(ChoiceMutex());
    if (kind == BackendKind::Headless) {
        chosen.store(&Headless());
        return;
    }
    TWidgetBackend* b = Windowed();
    if (!b)
        throw Exception(openWindowed ? "The window system's backend cannot open windows here (no display)"
                                     : "No window system's backend is registered in this program");
    chosen.store(b);
}

void RegisterWindowSystem(TOpenWindowSystem open) {
    std::lock_guard lock(ChoiceMutex());
    openWindowed = open;
    windowed = nullptr;
    windowedOpened = false;
    // Chosen again when next asked, now with the window system.
    chosen.store(nullptr);
}

void UnregisterWindowSystem(TOpenWindowSystem open) {
    std::lock_guard lock(ChoiceMutex());
    if (openWindowed != open) return;
    if (windowed && chosen.load() == windowed) chosen.store(&Headless());
    openWindowed = nullptr;
    windowed = nullptr;
    windowedOpened = false;
}

}  // namespace ui
