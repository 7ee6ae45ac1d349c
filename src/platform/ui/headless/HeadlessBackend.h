#pragma once
// The backend without a window system: windows keep nothing (the controls keep all
// state and geometry), text has fixed metrics and is drawn as one block per character,
// and the input calls go straight to the controls.
#include <mutex>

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
    void ProcessMessages() override {}
    int Run() override { return 0; }
    bool Interactive() const noexcept override { return false; }
    int MessageBox(const std::u16string&, const std::u16string&, int, const std::vector<std::u16string>&) override {
        return 0;
    }
    std::u16string ClipboardText() override;
    void SetClipboardText(const std::u16string& text) override;
    void Grab(TWinControl& control, TBitmap& out) override;
    void SaveImage(const TBitmap& bmp, const std::string& path) override;
    void SimulateMouse(TControl& control, int x, int y, bool doubleClick) override;
    void SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) override;
    void SimulateKey(TWinControl& control, int key, unsigned shift, char16_t ch) override;

    // Width of one character cell.
    static int CharWidth(const TFont& font, char16_t c);

    ~THeadlessBackend() override;

private:
    void Capture(TControl* c);
    TControl* captured_ = nullptr;
    // Every thread without windows of a window system shares this backend.
    std::mutex clipboardMutex_;
    std::u16string clipboard_;
};

}  // namespace ui
