// The backend without a window system: fixed text metrics, text drawn as blocks, no windows.
#include "platform/ui/headless/HeadlessBackend.h"

#include <algorithm>
#include <fstream>

#include "platform/ui/Controls.h"

namespace ui {
namespace {
// Lets controls run without a screen: text is measured by formula and painted into bitmaps, the
// clipboard is a string in memory, and simulated input calls the control's handlers directly. A
// window here ignores geometry, visibility and focus and only forwards timer calls, filed under
// its control. The backend keeps these timers in one list guarded by a mutex. They tick only when
// ProcessMessages runs on the thread that set them.
class THeadlessWindow : public IWindow {
public:
    THeadlessWindow(THeadlessBackend& backend, TWinControl& control) : backend_(backend), control_(control) {}
    ~THeadlessWindow() override {
        // The backend's list holds plain control pointers, so the timers have to go together with
        // the window.
        if (timers_) backend_.KillTimers(&control_);
    }
    void SetParent(IWindow*) override {}
    void SetBounds(int, int, int, int) override {}
    void SetVisible(bool) override {}
    void SetEnabled(bool) override {}
    void SetTitle(const std::u16string&) override {}
    void Invalidate() override {}
    void Update() override {}
    void SetFocus() override {}
    void BringToFront() override {}
    void SendToBack() override {}
    void CaretChanged() override {}
    void SetTimer(int id, int intervalMs) override {
        timers_ = true;
        backend_.SetTimer(&control_, id, intervalMs);
    }
    void KillTimer(int id) override {
        if (timers_) backend_.KillTimer(&control_, id);
    }

private:
    THeadlessBackend& backend_;
    TWinControl& control_;
    bool timers_ = false;  // a window that never had one need not tell the backend it goes
};

bool Wide(char16_t c) { return c >= 0x2E80; }

// Each character of a text once: a pair of surrogates is one.
template <class F>
void ForEachChar(std::u16string_view text, F f) {
    // f gets only the first unit of a pair. A lead surrogate lies above 0x2E80, so such a
    // character counts as one wide character.
    for (size_t i = 0; i < text.size(); ++i) {
        f(text[i]);
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
    }
}
}  // namespace

std::unique_ptr<TWidgetBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

std::unique_ptr<IWindow> THeadlessBackend::CreateWindow(TWinControl& control) {
    return std::make_unique<THeadlessWindow>(*this, control);
}

// A wide character takes the full pixel height and others half of it, never less than 1: at height
// 13 that is 13 and 6.
int THeadlessBackend::CharWidth(const TFont& font, char16_t c) {
    int px = font.PixelHeight();
    if (px < 1) px = 1;
    return Wide(c) ? px : std::max(1, px / 2);
}

TSize THeadlessBackend::TextExtent(const TFont& font, std::u16string_view text) {
    int px = font.PixelHeight();
    // The height depends on the font alone, 13 + 2 = 15 at pixel height 13, which lets DrawText
    // ask for it with an empty text.
    TSize s{0, px + px / 5};
    ForEachChar(text, [&](char16_t c) { s.cx += CharWidth(font, c); });
    return s;
}

void THeadlessBackend::DrawText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font, TColor color,
                                std::u16string_view text) {
    uint32_t p = ColorToPixel(color);
    int h = TextExtent(font, u"").cy;
    ForEachChar(text, [&](char16_t c) {
        int w = CharWidth(font, c);
        // A blank only advances x. Other blocks leave two rows free above and below and a column
        // on each side, so a cell 6 wide paints 4 columns; cells of 1 or 2 pixels keep their full
        // width, or nothing would remain to paint.
        if (c != u' ')
            for (int yy = y + 2; yy < y + h - 2; ++yy)
                for (int xx = x + (w > 2 ? 1 : 0); xx < x + w - (w > 2 ? 1 : 0); ++xx)
                    if (clip.Contains(xx, yy)) target.SetPixel(xx, yy, p);
        x += w;
    });
}

std::vector<std::string> THeadlessBackend::FontNames() { return {"MS Sans Serif", "SimSun"}; }

std::u16string THeadlessBackend::ClipboardText() {
    std::lock_guard lock(clipboardMutex_);
    return clipboard_;
}

void THeadlessBackend::SetClipboardText(const std::u16string& text) {
    std::lock_guard lock(clipboardMutex_);
    clipboard_ = text;
}

void THeadlessBackend::Grab(TWinControl& control, TBitmap& out) {
    // The bitmap takes the control's size first, because PaintTo draws into it from its top left
    // corner.
    out.SetSize(control.Width(), control.Height());
    control.PaintTo(out, 0, 0);
}

void THeadlessBackend::SaveImage(const TBitmap& bmp, const std::string& path) {
    // Without a window system only the plain portable pixmap format is written.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".ppm") != 0)
        throw Exception("Without a window system pictures are written as .ppm only: " + path);
    std::ofstream f(path, std::ios::binary);
    // The header gives the size and the largest sample value, 255; three bytes for each pixel
    // follow, row by row from y = 0.
    f << "P6\n" << bmp.Width() << ' ' << bmp.Height() << "\n255\n";
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF8000 is written
            // as FF 80 00.
            uint32_t p = bmp.Pixel(x, y);
            char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                           static_cast<char>(p & 0xFF)};
            f.write(rgb, 3);
        }
    // A stream that failed to open stays failed through the writes, so this one test covers
    // opening as well.
    if (!f) throw Exception("Cannot write picture " + path);
}

// The second press of a double click arrives as HandleDblClick instead of another HandleMouseDown.
// The capture is not touched here, unlike in SimulateMouseAction.
void THeadlessBackend::SimulateMouse(TControl& control, int x, int y, bool doubleClick) {
    control.HandleMouseDown(TMouseButton::mbLeft, ssLeft, x, y);
    control.HandleMouseUp(TMouseButton::mbLeft, 0, x, y);
    if (doubleClick) {
        control.HandleDblClick(TMouseButton::mbLeft, ssLeft, x, y);
        control.HandleMouseUp(TMouseButton::mbLeft, 0, x, y);
    }
}

// Withdraws the notification left with a captured control, whose callback would otherwise write to
// a destroyed backend.
THeadlessBackend::~THeadlessBackend() { Capture(nullptr); }

void THeadlessBackend::Capture(TControl* c) {
    // The old registration goes first; otherwise freeing the former control later would clear the
    // capture of the new one.
    if (captured_) captured_->RemoveFreeNotification(this);
    captured_ = c;
    if (c) c->AddFreeNotification(this, [this] { captured_ = nullptr; });
}

void THeadlessBackend::SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) {
    if (action == TMouseAction::Press) {
        Capture(&control);
        control.HandleMouseDown(TMouseButton::mbLeft, ssLeft, x, y);
        return;
    }
    // While captured, moves and the release go to the pressed control, whichever one is passed in.
    // The point is converted through the screen: (5, 5) in a control at (100, 50) becomes (25, 15)
    // in a captured one at (80, 40).
    TControl* to = captured_ ? captured_ : &control;
    TPoint p = to->ScreenToClient(control.ClientToScreen(TPoint{x, y}));
    if (action == TMouseAction::Move) {
        TShiftState held = 0;
        if (captured_) held = ssLeft;
        to->HandleMouseMove(held, p.X, p.Y);
    } else {
        // The capture ends before the handler runs, so a capture begun in the handler is kept. The
        // target was read into a local beforehand, because this call clears captured_.
        Capture(nullptr);
        to->HandleMouseUp(TMouseButton::mbLeft, 0, p.X, p.Y);
    }
}

void THeadlessBackend::SimulateRightClick(TControl& control, int x, int y) {
    control.HandleMouseDown(TMouseButton::mbRight, ssRight, x, y);
    control.HandleMouseUp(TMouseButton::mbRight, 0, x, y);
}

void THeadlessBackend::SimulateKey(TWinControl& control, int key, unsigned shift, std::u16string_view text) {
    control.HandleKey(key, shift, text);
}

void THeadlessBackend::SimulateInputMethod(TWinControl& control, std::u16string_view preedit, int preeditCursor,
                                           std::u16string_view commit) {
    control.HandleInputMethod(preedit, preeditCursor, commit);
}

TRect THeadlessBackend::InputMethodCursorRect(TWinControl& control) { return control.CaretRect(); }

void THeadlessBackend::SetTimer(TWinControl* control, int id, int intervalMs) {
    std::lock_guard lock(timersMutex_);
    // Setting a timer again under the same control and id replaces it, restarting its interval, so
    // each pair is listed once.
    std::erase_if(timers_, [&](const Timer& t) { return t.Control == control && t.Id == id; });
    const std::chrono::milliseconds interval(std::max(1, intervalMs));
    timers_.push_back(Timer{control, id, interval, std::chrono::steady_clock::now() + interval,
                            std::this_thread::get_id()});
}

void THeadlessBackend::KillTimer(TWinControl* control, int id) {
    std::lock_guard lock(timersMutex_);
    std::erase_if(timers_, [&](const Timer& t) { return t.Control == control && t.Id == id; });
}

void THeadlessBackend::KillTimers(TWinControl* control) {
    std::lock_guard lock(timersMutex_);
    std::erase_if(timers_, [&](const Timer& t) { return t.Control == control; });
}

void THeadlessBackend::ProcessMessages() {
    const auto now = std::chrono::steady_clock::now();
    // Due ticks are collected under the lock and delivered after its release, since a handler may
    // set or kill timers, which takes the same mutex.
    std::vector<std::pair<TWinControl*, int>> due;
    {
        std::lock_guard lock(timersMutex_);
        for (Timer& t : timers_)
            if (t.Thread == std::this_thread::get_id() && t.Due <= now) {
                due.emplace_back(t.Control, t.Id);
                // The next tick counts from now, so missed ones are not made up: a 100 ms timer
                // first polled after 350 ms ticks once and is next due at 450.
                t.Due = now + t.Interval;
            }
    }
    for (const auto& [control, id] : due) {
        // An earlier tick may have killed this timer, or freed its control.
        {
            std::lock_guard lock(timersMutex_);
            // The pointer is only compared here, not followed, as the control may no longer exist.
            if (std::none_of(timers_.begin(), timers_.end(),
                             [&](const Timer& t) { return t.Control == control && t.Id == id; }))
                continue;
        }
        control->Perform(WM_TIMER, id, 0);
    }
}

}  // namespace ui
