#pragma once
// Shared by the tests of the component layer and of the controls: the two backends as a
// test parameter, a dialog handler that records instead of showing, and pixel helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/qt/QtBackend.h"

namespace uitest {

// The Qt backend, registered once for the test program from its main thread, as a program
// that shows windows registers it; on Qt's offscreen platform.
inline void UseQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static const bool registered = (ui::RegisterQtBackend(), true);
    (void)registered;
    ui::UseBackend(ui::BackendKind::Windowed);
}

inline const char* BackendName(const testing::TestParamInfo<ui::BackendKind>& i) {
    return i.param == ui::BackendKind::Windowed ? "Qt" : "Headless";
}

// Each test runs once per backend, with dialogs recorded (as UTF-8).
class BackendTest : public testing::TestWithParam<ui::BackendKind> {
protected:
    void SetUp() override {
        if (GetParam() == ui::BackendKind::Windowed)
            UseQt();
        else
            ui::UseBackend(ui::BackendKind::Headless);
        previous_ = SetDialogHandler([this](const TDialogRequest& r) {
            dialogs.push_back(text::ToUtf8(r.Message));
            return static_cast<int>(mrOk);
        });
    }
    void TearDown() override { SetDialogHandler(previous_); }
    std::vector<std::string> dialogs;

private:
    TDialogHandler previous_;
};

#define UI_BACKENDS(Suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, testing::Values(ui::BackendKind::Headless, ui::BackendKind::Windowed), \
                             uitest::BackendName)

inline uint32_t RGB(const TBitmap& b, int x, int y) { return b.Pixel(x, y) & 0xFFFFFF; }

// Pixels of a region that satisfy a test, as (x, y) pairs.
template <class F>
std::vector<std::pair<int, int>> Find(const TBitmap& b, TRect r, F test) {
    std::vector<std::pair<int, int>> out;
    r = IntersectRect(r, TRect{0, 0, b.Width(), b.Height()});
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (test(RGB(b, x, y))) out.emplace_back(x, y);
    return out;
}

inline int MinX(const std::vector<std::pair<int, int>>& v) {
    int m = 1 << 30;
    for (auto& p : v) m = std::min(m, p.first);
    return m;
}
inline int MaxX(const std::vector<std::pair<int, int>>& v) {
    int m = -1;
    for (auto& p : v) m = std::max(m, p.first);
    return m;
}

// Text drawn in pure red, with or without smoothing of its edges.
inline bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110; }

}  // namespace uitest
