#pragma once
// The widget backend: the only place that knows a window system. The component layer
// keeps all state itself and asks the backend for windows, font metrics, text drawing,
// the event loop, modal message boxes and pictures on disk. The layer itself has the
// headless backend, which keeps geometry only and draws text as blocks. A backend of a
// window system lives in a library of its own that a program links and registers
// (RegisterWindowSystem); the layer never names one, so that code which only links the
// layer (a batch module) never needs a window system's libraries.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Graphics.h"

class TControl;
class TWinControl;

namespace ui {

// The window of one windowed control.
class IWindow {
public:
    virtual ~IWindow() = default;
    virtual void SetParent(IWindow* parent) = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetTitle(const std::u16string& title) = 0;  // top-level windows
    virtual void Invalidate() = 0;
    virtual void Update() = 0;  // paint now
    virtual void SetFocus() = 0;
    virtual void BringToFront() = 0;
    virtual void SendToBack() = 0;
    // The control's caret (CaretRect) moved or its composition changed: an input method
    // puts its candidate window there.
    virtual void CaretChanged() = 0;
    // A timer of the window: every intervalMs the control gets WM_TIMER with the id, while
    // the window system runs its events (the headless backend in ProcessMessages), until
    // KillTimer or the window goes. Setting an id again starts its interval anew.
    virtual void SetTimer(int id, int intervalMs) = 0;
    virtual void KillTimer(int id) = 0;
};

// One entry of a pop-up menu.
struct TPopupItem {
    std::u16string Caption;  // "&" marks the accelerator
    bool Enabled = true;
    bool Separator = false;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TMouseAction { Press, Move, Release };

enum class BackendKind { Windowed, Headless };

class TWidgetBackend {
public:
    virtual ~TWidgetBackend() = default;
    virtual BackendKind Kind() const noexcept = 0;
    virtual const char* Name() const noexcept = 0;
    // True when the calling thread may make and use this backend's windows. A window
    // system's objects belong to one thread; on any other the layer serves headless.
    virtual bool OwnsCurrentThread() const noexcept { return true; }

    virtual std::unique_ptr<IWindow> CreateWindow(TWinControl& control) = 0;

    virtual TSize TextExtent(const TFont& font, std::u16string_view text) = 0;
    // Draws text with its top-left corner at (x, y) of target, nothing outside clip.
    virtual void DrawText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font, TColor color,
                          std::u16string_view text) = 0;
    virtual std::vector<std::string> FontNames() = 0;  // UTF-8

    virtual void ProcessMessages() = 0;
    virtual int Run() = 0;  // until the last shown window is closed
    // True when a person can see and answer a modal dialog.
    virtual bool Interactive() const noexcept = 0;
    // Modal message box; returns the index of the button pressed.
    virtual int MessageBox(const std::u16string& title, const std::u16string& text, int type,
                           const std::vector<std::u16string>& buttons) = 0;

    // Milliseconds the caret shows, and then hides, when it blinks; 0 for a caret that does not blink.
    virtual int CaretBlinkTime() const noexcept = 0;
    // A pop-up menu at client point (x, y) of control, as the window system shows one;
    // the index of the entry chosen, -1 for none (the headless backend has no one to choose).
    virtual int PopupMenu(TWinControl& control, int x, int y, const std::vector<TPopupItem>& items) = 0;

    // The clipboard's text. A window system's backend uses the system's clipboard, which
    // other programs share; the headless one keeps a clipboard of its own for the process.
    virtual std::u16string ClipboardText() = 0;
    virtual void SetClipboardText(const std::u16string& text) = 0;

    // The picture of a window and what is inside it, as the window system shows it.
    virtual void Grab(TWinControl& control, TBitmap& out) = 0;
    // Writes a picture in the format of the file's extension (PNG); throws on failure.
    virtual void SaveImage(const TBitmap& bmp, const std::string& path) = 0;

    // Input as the window system delivers it, for the control at client point (x, y).
    virtual void SimulateMouse(TControl& control, int x, int y, bool doubleClick) = 0;
    // One step of the left button at client point (x, y) of control. As with a real
    // mouse, after a press the moves and the release go to the pressed control, whatever
    // control the point lies in.
    virtual void SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) = 0;
    // The right button pressed and released at client point (x, y) of control.
    virtual void SimulateRightClick(TControl& control, int x, int y) = 0;
    // A key press: virtual key, shift state (ssShift/ssAlt/ssCtrl), and the text it
    // produces (none, one character, or several: a pair of surrogates, a composed key).
    virtual void SimulateKey(TWinControl& control, int key, unsigned shift, std::u16string_view text) = 0;
    void SimulateKey(TWinControl& control, int key, unsigned shift, char16_t ch) {
        SimulateKey(control, key, shift, ch ? std::u16string_view(&ch, 1) : std::u16string_view());
    }
    // What an input method sends: the composition it shows (preedit, with the cursor at
    // preeditCursor UTF-16 units into it, -1 for its end) and the text it commits.
    virtual void SimulateInputMethod(TWinControl& control, std::u16string_view preedit, int preeditCursor,
                                     std::u16string_view commit) = 0;
    // Where the window system puts an input method's candidate window for the control: the
    // cursor rectangle it asks the control for, in client coordinates.
    virtual TRect InputMethodCursorRect(TWinControl& control) = 0;
};

// The backend for the calling thread: the one chosen by UseBackend, else the registered
// window system when it can open windows here (a display, or QT_QPA_PLATFORM set,
// offscreen included) and ORV_UI_BACKEND is not "headless", else headless. On a thread
// that the window system's backend does not own, the headless backend.
TWidgetBackend& Backend();
// Chooses the backend for windows created from now on. Windowed raises Exception when no
// window system is registered or none can open windows here.
void UseBackend(BackendKind kind);

// Opens a window system's backend: called once, when a backend is first chosen after the
// registration; nullptr when no window system can exist here (no display). The backend
// stays the registrant's, and must stay alive until it unregisters.
using TOpenWindowSystem = TWidgetBackend* (*)();
// For the program that links a window system's backend (its Register function calls it).
void RegisterWindowSystem(TOpenWindowSystem open);
// Withdraws the registration made with open; the headless backend serves from then on.
void UnregisterWindowSystem(TOpenWindowSystem open);

std::unique_ptr<TWidgetBackend> CreateHeadlessBackend();

}  // namespace ui
