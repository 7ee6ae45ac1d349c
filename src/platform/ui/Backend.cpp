#include "platform/ui/Backend.h"

#include <cstdlib>
#include <cstring>

namespace ui {
namespace {
// Backends live as long as the process: windows made by one stay valid when the
// program switches to the other.
TWidgetBackend* qtBackend = nullptr;
TWidgetBackend* headlessBackend = nullptr;
TWidgetBackend* current = nullptr;

TWidgetBackend* Headless() {
    if (!headlessBackend) headlessBackend = CreateHeadlessBackend().release();
    return headlessBackend;
}

TWidgetBackend* Qt() {
    if (!qtBackend) qtBackend = CreateQtBackend().release();
    return qtBackend;
}
}  // namespace

TWidgetBackend& Backend() {
    if (!current) {
        const char* want = std::getenv("ORV_UI_BACKEND");
        if (!(want && std::strcmp(want, "headless") == 0) && QtAvailable()) current = Qt();
        if (!current) current = Headless();
    }
    return *current;
}

void UseBackend(BackendKind kind) {
    TWidgetBackend* b = kind == BackendKind::Qt ? Qt() : Headless();
    if (!b) throw Exception("The Qt backend needs a display or QT_QPA_PLATFORM (offscreen will do)");
    current = b;
}

}  // namespace ui
