#pragma once
// The Qt 6 Widgets backend: one QWidget per windowed control. A window paints by asking
// its control to paint into a bitmap (the control's Canvas and its graphic children) and
// shows that; mouse, keyboard and focus events go back to the control.
#include "platform/ui/Backend.h"

namespace ui {

class TQtBackend : public TWidgetBackend {
public:
    TQtBackend();
    BackendKind Kind() const noexcept override { return BackendKind::Qt; }
    const char* Name() const noexcept override { return "qt"; }
    std::unique_ptr<IWindow> CreateWindow(TWinControl& control) override;
    TSize TextExtent(const TFont& font, std::u16string_view text) override;
    void DrawText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font, TColor color,
                  std::u16string_view text) override;
    std::vector<std::string> FontNames() override;
    void ProcessMessages() override;
    int Run() override;
    bool Interactive() const noexcept override;
    int MessageBox(const std::u16string& title, const std::u16string& text, int type,
                   const std::vector<std::u16string>& buttons) override;
    void Grab(TWinControl& control, TBitmap& out) override;
    void SaveImage(const TBitmap& bmp, const std::string& path) override;
    void SimulateMouse(TControl& control, int x, int y, bool doubleClick) override;
    void SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) override;
    void SimulateKey(TWinControl& control, int key, unsigned shift, char16_t ch) override;
};

}  // namespace ui
