#pragma once
// The backend without a window system: windows keep nothing (the controls keep all
// state and geometry), text has fixed metrics and is drawn as one block per character,
// and the input calls go straight to the controls.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/Backend.h"

namespace ui {

class THeadlessBackend : public TWidgetBackend {
public:
    BackendKind Kind() const noexcept override { return BackendKind::Headless; }
    const char* Name() const noexcept override { return "headless"; }
    std::unique_ptr<IWindow> CreateWindow(TWinControl& control) override;
    TSize TextExtent(const TFont& font, std::u16string_view text) override;
    void DrawText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font, TColor color,
                  std::u16string_view text) override;
    std::vector<std::string> FontNames() override;
    // Delivers the timers of the calling thread's windows that are due.
    void ProcessMessages() override;
    int Run() override { return 0; }
    bool Interactive() const noexcept override { return false; }
    int MessageBox(const std::u16string&, const std::u16string&, int, const std::vector<std::u16string>&) override {
        return 0;
    }
    int CaretBlinkTime() const noexcept override { return 530; }
    int PopupMenu(TWinControl&, int, int, const std::vector<TPopupItem>&) override { return -1; }
    std::u16string ClipboardText() override;
    void SetClipboardText(const std::u16string& text) override;
    void Grab(TWinControl& control, TBitmap& out) override;
    void SaveImage(const TBitmap& bmp, const std::string& path) override;
    void SimulateMouse(TControl& control, int x, int y, bool doubleClick) override;
    void SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) override;
    void SimulateRightClick(TControl& control, int x, int y) override;
    using TWidgetBackend::SimulateKey;
    void SimulateKey(TWinControl& control, int key, unsigned shift, std::u16string_view text) override;
    void SimulateInputMethod(TWinControl& control, std::u16string_view preedit, int preeditCursor,
                             std::u16string_view commit) override;
    TRect InputMethodCursorRect(TWinControl& control) override;

    // Width of one character cell.
    static int CharWidth(const TFont& font, char16_t c);

    ~THeadlessBackend() override;

    // For the windows: their timers.
    void SetTimer(TWinControl* control, int id, int intervalMs);
    void KillTimer(TWinControl* control, int id);
    void KillTimers(TWinControl* control);

private:
    struct Timer {
        TWinControl* Control;
        int Id;
        std::chrono::milliseconds Interval;
        std::chrono::steady_clock::time_point Due;
        std::thread::id Thread;
    };
    void Capture(TControl* c);
    std::mutex timersMutex_;
    std::vector<Timer> timers_;
    TControl* captured_ = nullptr;
    // Every thread without windows of a window system shares this backend.
    std::mutex clipboardMutex_;
    std::u16string clipboard_;
};

}  // namespace ui
