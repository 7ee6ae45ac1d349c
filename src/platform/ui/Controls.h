#pragma once
// Controls: TControl (position, text, font, colour, enabled and visible state, hints,
// mouse), TWinControl (a window of its own: children, focus, keyboard, messages),
// TGraphicControl (drawn on its parent's window) and TCustomControl (a window that
// paints itself). Owner and Parent are apart: the owner frees, the parent shows.
// Messages are delivered by number through WndProc; the system's own start at WM_USER.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypInfo.h"
#include "platform/text/StringList.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Graphics.h"

// Class name and ancestry of a component class, as the system names it.
#define ORV_CLASS(Name, Base)                                                    \
    const char* ClassName() const noexcept override { return #Name; }            \
    bool InheritsFrom(std::string_view c) const noexcept override {              \
        return SameClassName(c, #Name) || Base::InheritsFrom(c);                 \
    }

constexpr unsigned WM_SIZE = 0x0005;
// A timer of the window (IWindow::SetTimer) is due; the first parameter is its id.
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;
// Asks the window that receives it to open its lookup window for the control whose
// reference is the second parameter.
constexpr unsigned WM_OPENWIN = WM_USER + 10;

struct TMessage {
    unsigned Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_END = 35,
              VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
              VK_DELETE = 46, VK_APPS = 93, VK_F2 = 113, VK_F10 = 121;

enum : unsigned {
    csAcceptsControls = 1, csCaptureMouse = 2, csClickEvents = 8, csFramed = 16, csSetCaption = 32,
    csOpaque = 64, csDoubleClicks = 128
};
using TControlStyle = unsigned;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
using TLeftRight = TAlignment;
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TCursor = int;
constexpr TCursor crDefault = 0, crDrag = -12, crHandPoint = -21;

using ui::TMouseButton;
using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TKeyEvent = std::function<void(TComponent* Sender, int& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TComponent* Sender, char& Key)>;
using TMouseEvent = std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TComponent* Sender, TShiftState Shift, int X, int Y)>;
using TContextPopupEvent = std::function<void(TComponent* Sender, TPoint MousePos, bool& Handled)>;

class TControl;
class TWinControl;
class TDragOperation;

// What travels with a drag. A handler of OnStartDrag may supply its own object, which
// then stays its own and is what the targets see as Source; otherwise the layer makes a
// TDragControlObject and the targets see the dragged control itself.
class TDragObject : public TComponent {
public:
    TDragObject() = default;
    ORV_CLASS(TDragObject, TComponent)
    // The mouse and the control under it, in the client coordinates of the top window.
    TPoint DragPos;
    TControl* DragTarget = nullptr;
};

class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(TControl* control = nullptr) : Control(control) {}
    ORV_CLASS(TDragControlObject, TDragObject)
    TControl* Control;
};

// A docking drag: DockRect is where the control would land, in the top window's client
// coordinates.
class TDragDockObject : public TDragControlObject {
public:
    using TDragControlObject::TDragControlObject;
    ORV_CLASS(TDragDockObject, TDragControlObject)
    TRect DockRect;
};

using TDragDropEvent = std::function<void(TComponent* Sender, TComponent* Source, int X, int Y)>;
using TDragOverEvent =
    std::function<void(TComponent* Sender, TComponent* Source, int X, int Y, TDragState State, bool& Accept)>;
// Also the type of OnEndDock. Target is none when nothing took the drop (X and Y are 0).
using TEndDragEvent = std::function<void(TComponent* Sender, TComponent* Target, int X, int Y)>;
using TStartDragEvent = std::function<void(TComponent* Sender, TDragObject*& DragObject)>;
using TStartDockEvent = std::function<void(TComponent* Sender, TDragDockObject*& DragObject)>;
using TDockDropEvent = std::function<void(TComponent* Sender, TDragDockObject* Source, int X, int Y)>;
using TDockOverEvent =
    std::function<void(TComponent* Sender, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TGetSiteInfoEvent = std::function<void(TComponent* Sender, TControl* DockClient, TRect& InfluenceRect,
                                             TPoint MousePos, bool& CanDock)>;
using TUnDockEvent = std::function<void(TComponent* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;

// Pixels the mouse travels from the press before a drag that was not begun at once starts.
constexpr int DragThreshold = 5;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;
    ORV_CLASS(TControl, TComponent)

    TWinControl* Parent() const noexcept { return parent_; }
    virtual void SetParent(TWinControl* parent);
    virtual bool IsWindowed() const noexcept { return false; }

    int Left() const noexcept { return left_; }
    int Top() const noexcept { return top_; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const noexcept { return TRect{left_, top_, left_ + width_, top_ + height_}; }
    virtual int ClientWidth() const noexcept { return width_; }
    virtual int ClientHeight() const noexcept { return height_; }
    void SetClientWidth(int v) { SetWidth(v + (width_ - ClientWidth())); }
    void SetClientHeight(int v) { SetHeight(v + (height_ - ClientHeight())); }
    TRect ClientRect() const noexcept { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
    // Client point of this control in the coordinates of `ancestor` (or of the top window).
    TPoint ClientToParent(TPoint p, const TWinControl* ancestor = nullptr) const;
    // The layer's screen is the client area of the control's top window: the coordinates
    // the drag machinery works in, the same on every backend.
    TPoint ClientToScreen(TPoint p) const { return ClientToParent(p); }
    TPoint ScreenToClient(TPoint p) const;

    // Caption and Text are the same window text.
    const std::string& Caption() const noexcept { return text_; }
    void SetCaption(std::string v) { SetText(std::move(v)); }
    virtual std::string Text() const { return text_; }
    virtual void SetText(std::string v);

    TFont& Font() noexcept { return font_; }
    const TFont& Font() const noexcept { return font_; }
    void SetFont(const TFont& f) { font_.Assign(f); }
    bool ParentFont() const noexcept { return parentFont_; }
    void SetParentFont(bool v);
    TColor Color() const noexcept { return color_; }
    void SetColor(TColor v);
    bool ParentColor() const noexcept { return parentColor_; }
    void SetParentColor(bool v);
    bool Ctl3D() const noexcept { return ctl3D_; }
    void SetCtl3D(bool v);
    bool ParentCtl3D() const noexcept { return parentCtl3D_; }
    void SetParentCtl3D(bool v);

    bool Enabled() const noexcept { return enabled_; }
    virtual void SetEnabled(bool v);
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent up to a visible top window.
    virtual bool Showing() const noexcept;

    const std::string& Hint() const noexcept { return hint_; }
    void SetHint(std::string v) { hint_ = std::move(v); }
    bool ShowHint() const noexcept { return showHint_; }
    void SetShowHint(bool v);
    bool ParentShowHint() const noexcept { return parentShowHint_; }
    void SetParentShowHint(bool v);

    TAlign Align() const noexcept { return align_; }
    void SetAlign(TAlign v);
    TCursor Cursor() const noexcept { return cursor_; }
    void SetCursor(TCursor v) { cursor_ = v; }
    TDragMode DragMode() const noexcept { return dragMode_; }
    void SetDragMode(TDragMode v) { dragMode_ = v; }
    TCursor DragCursor() const noexcept { return dragCursor_; }
    void SetDragCursor(TCursor v) { dragCursor_ = v; }
    TDragKind DragKind() const noexcept { return dragKind_; }
    void SetDragKind(TDragKind v) { dragKind_ = v; }
    TComponent* PopupMenu() const noexcept { return popupMenu_; }
    void SetPopupMenu(TComponent* m) { popupMenu_ = m; }
    int Tag() const noexcept { return tag_; }
    void SetTag(int v) { tag_ = v; }

    TControlStyle ControlStyle() const noexcept { return controlStyle_; }
    void SetControlStyle(TControlStyle s) noexcept { controlStyle_ = s; }

    TCanvas& Canvas() noexcept { return canvas_; }

    void Invalidate();
    void Repaint();
    void Update();
    void BringToFront();
    void SendToBack();

    // Messages by number; the default WndProc hands them to OnMessage.
    intptr_t Perform(unsigned msg, intptr_t wParam, intptr_t lParam);
    virtual void WndProc(TMessage& m);
    std::function<void(TMessage&)> OnMessage;

    virtual void Click();
    virtual void DblClick();
    TNotifyEvent OnClick, OnDblClick;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Input as the backend delivers it, in client coordinates.
    void HandleMouseDown(TMouseButton b, TShiftState s, int x, int y);
    void HandleMouseUp(TMouseButton b, TShiftState s, int x, int y);
    void HandleDblClick(TMouseButton b, TShiftState s, int x, int y);
    void HandleMouseMove(TShiftState s, int x, int y);

    // An accelerator character offered to the control; true when it took it.
    virtual bool DialogChar(char ch);

    // The context menu asked for at client point MousePos (a click of the right button, or
    // the menu key): OnContextPopup may handle it; else the control's PopupMenu shows,
    // else the control's own menu if it has one (an edit's).
    void ContextMenu(TPoint MousePos);
    TContextPopupEvent OnContextPopup;

    // Drags (DragKind dkDrag) and docking drags (dkDock) run on the layer's own mouse
    // handling: a press of a control with DragMode dmAutomatic, or BeginDrag, makes the
    // control the source; the drag starts at once with Immediate, else when the mouse
    // has moved more than Threshold pixels (DragThreshold when negative). Moves ask the
    // control under the mouse (for docking: the dock site) whether it accepts; the
    // release drops on it when it did; Escape gives the drag up. One drag at a time; a
    // second BeginDrag is ignored.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends the drag of this control: with Drop it drops where the mouse is, if accepted.
    void EndDrag(bool Drop);
    // True while this control is the source of a drag that has started.
    bool Dragging() const noexcept;
    // The target side: Source is the dragged control or the handler's own drag object.
    virtual void DragDrop(TComponent* Source, int X, int Y);
    // Accept is false unless OnDragOver is assigned, which sees it true first.
    virtual void DragOver(TComponent* Source, int X, int Y, TDragState State, bool& Accept);
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;
    TEndDragEvent OnEndDrag, OnEndDock;
    TStartDragEvent OnStartDrag;
    TStartDockEvent OnStartDock;

    // Draws the control with its Canvas (already set to the place to draw).
    virtual void Paint() {}

    // Called when this control is destroyed, for those that keep a reference to it.
    void AddFreeNotification(const void* key, std::function<void()> onFree);
    void RemoveFreeNotification(const void* key);

    void PublishProperties(TPropList& props) override;

protected:
    virtual void MouseDown(TMouseButton b, TShiftState s, int x, int y);
    virtual void MouseUp(TMouseButton b, TShiftState s, int x, int y);
    virtual void MouseMove(TShiftState s, int x, int y);
    virtual void DoContextPopup(TPoint MousePos, bool& Handled);
    // The menu of the control itself, when nothing else took the context menu; true when it has one.
    virtual bool DefaultContextMenu(TPoint /*MousePos*/) { return false; }

    // The source side of a drag and of a docking drag.
    virtual void DoStartDrag(TDragObject*& DragObject);
    virtual void DoEndDrag(TComponent* Target, int X, int Y);
    virtual void DoStartDock(TDragDockObject*& DragObject);
    virtual void DoEndDock(TComponent* Target, int X, int Y);

    // Notifications after a change of the named state.
    virtual void EnabledChanged() { Invalidate(); }
    virtual void TextChanged() { Invalidate(); }
    virtual void FontChanged() { Invalidate(); }
    virtual void ColorChanged() { Invalidate(); }
    virtual void Ctl3DChanged() { Invalidate(); }
    virtual void VisibleChanged() {}
    virtual void BoundsChanged(bool /*resized*/) {}
    void ParentFontChanged();
    void ParentColorChanged();
    void ParentCtl3DChanged();
    void ParentShowHintChanged();

    // Publishing helpers for the usual groups of properties.
    void PublishCaption(TPropList& p);
    void PublishTextProp(TPropList& p);
    void PublishFont(TPropList& p);
    void PublishColor(TPropList& p);
    void PublishCtl3D(TPropList& p);
    void PublishVisual(TPropList& p);  // Align, Enabled, Visible, ShowHint, ParentShowHint, PopupMenu, DragMode, DragCursor
    void PublishLook(TPropList& p);    // Font, Color, Ctl3D and the visual group
    void PublishDragEvents(TPropList& p);  // OnDragDrop, OnDragOver, OnEndDrag, OnStartDrag
    void PublishDockEvents(TPropList& p);  // DragKind, OnEndDock, OnStartDock

    // The caption in the canvas font, greyed while the control is disabled.
    void DrawCaption(TCanvas& c, TRect& r, unsigned flags);

    // For the many properties whose only effect is on how the control is drawn.
    template <class T, class V>
    void SetLook(T& field, V&& v) {
        field = std::forward<V>(v);
        Invalidate();
    }

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string text_;
    TCanvas canvas_;

private:
    friend class TWinControl;
    friend class TDragOperation;
    TWinControl* parent_ = nullptr;
    TFont font_;
    TColor color_ = clBtnFace;
    bool parentFont_ = true, parentColor_ = true, ctl3D_ = true, parentCtl3D_ = true;
    bool enabled_ = true, visible_ = true;
    std::string hint_;
    bool showHint_ = false, parentShowHint_ = true;
    TAlign align_ = alNone;
    TCursor cursor_ = crDefault, dragCursor_ = crDrag;
    TDragMode dragMode_ = dmManual;
    TDragKind dragKind_ = dkDrag;
    TComponent* popupMenu_ = nullptr;
    int tag_ = 0;
    TControlStyle controlStyle_ = csClickEvents | csSetCaption | csDoubleClicks;
    bool pressed_ = false;
    bool fontFromParent_ = false;
    std::vector<std::pair<const void*, std::function<void()>>> freeNotify_;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner = nullptr);
    ~TWinControl() override;
    ORV_CLASS(TWinControl, TControl)

    bool IsWindowed() const noexcept override { return true; }
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    bool Showing() const noexcept override;

    int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }
    const std::vector<TControl*>& ControlList() const noexcept { return controls_; }
    bool ContainsControl(const TControl* c) const noexcept;
    ui::IWindow* Window();

    bool TabStop() const noexcept { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // The place among the parent's windowed controls in the order Tab visits them: the
    // order they joined the parent until changed here, apart from their stacking order
    // (BringToFront, SendToBack). -1 without a parent; a value past the last place
    // moves the control to the last one.
    int TabOrder() const noexcept;
    void SetTabOrder(int v);
    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabList() const noexcept { return tabList_; }

    // Focus: the top window remembers its active control.
    virtual bool CanFocus() const noexcept;
    bool Focused() const noexcept;
    virtual void SetFocus();
    TWinControl* TopWindow() noexcept;
    const TWinControl* TopWindow() const noexcept;
    virtual bool IsForm() const noexcept { return false; }
    TWinControl* ActiveControl() const noexcept { return activeControl_; }
    // Moves the focus to the next (or previous) control that takes Tab.
    void SelectNext(TWinControl* current, bool forward);

    TNotifyEvent OnEnter, OnExit, OnResize;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Docking: a window with DockSite takes controls dropped on it by a docking drag and
    // becomes their parent.
    bool DockSite() const noexcept { return dockSite_; }
    void SetDockSite(bool v) { dockSite_ = v; }
    // Asked of every dock site while a docking drag moves: CanDock (true first) and
    // InfluenceRect (the site's own rectangle in screen coordinates first) decide whether
    // the site is a candidate for a drop at MousePos.
    virtual void GetSiteInfo(TControl* Client, TRect& InfluenceRect, TPoint MousePos, bool& CanDock);
    // Accept is true first: a dock site takes what reaches it unless OnDockOver refuses.
    virtual void DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept);
    // Raised after the dropped control has become a child of this site.
    virtual void DockDrop(TDragDockObject* Source, int X, int Y);
    // Asked of a dock site before a control docked in it moves to another site; false keeps it.
    virtual bool DoUnDock(TWinControl* NewTarget, TControl* Client);
    TDockDropEvent OnDockDrop;
    TDockOverEvent OnDockOver;
    TGetSiteInfoEvent OnGetSiteInfo;
    TUnDockEvent OnUnDock;

    // The whole keyboard path for a key that reached this control: key preview of the
    // top window, KeyDown, accelerators (Alt+letter, or a letter this control does not
    // take as text), KeyPress, KeyUp. The key's text may be several characters: each
    // ASCII one goes the KeyPress way, the others enter whole as TextInput, in the code
    // page of the font (where it lacks one, it becomes "?"). A high surrogate at the end
    // waits for its low one in the next key.
    void HandleKey(int key, TShiftState shift, std::u16string_view text);
    void HandleKey(int key, TShiftState shift, char16_t ch) {
        HandleKey(key, shift, ch ? std::u16string_view(&ch, 1) : std::u16string_view());
    }
    virtual bool WantsChars() const noexcept { return false; }
    // An input method's event: the text it commits enters as typed text; the composition
    // it shows meanwhile (with its cursor, in UTF-16 units, -1 for the end) goes to
    // Composition in the font's code page.
    void HandleInputMethod(std::u16string_view preedit, int preeditCursor, std::u16string_view commit);
    // Whether an input method may compose text for this control.
    virtual bool TakesInputMethod() const noexcept { return WantsChars(); }
    // The caret in client coordinates, where an input method shows its candidates and the
    // menu key opens the context menu.
    virtual TRect CaretRect() { return TRect{0, 0, 1, Height()}; }
    // Keys for a control from someone who adds keys to it without owning it (a lookup
    // button's F2 in its edit): seen after the control's own KeyDown, under the key of the
    // one who added them. A hook that takes the key (sets it to 0) ends the key's way.
    using TKeyHook = std::function<void(int& Key, TShiftState Shift)>;
    void AddKeyHook(const void* key, TKeyHook hook);
    void RemoveKeyHook(const void* key);
    // Controls that the window system focuses when pressed (edits, lists, buttons);
    // self-drawn controls decide in their own click handling.
    virtual bool FocusOnClick() const noexcept { return false; }
    // Text typed into the control that is not a plain ASCII character.
    virtual void TextInput(const std::string& /*bytes*/) {}
    // The text an input method composes (empty when it composes nothing), with its cursor
    // in characters; shown where it will enter, not part of the text yet.
    virtual void Composition(const std::string& /*bytes*/, int /*cursor*/) {}

    bool DialogChar(char ch) override;
    void Broadcast(TMessage& m);

    // Paints this window and its graphic children into bmp (resized to the control).
    void PaintWindow(TBitmap& bmp);
    // Paints this window and all windows inside it into bmp at (x, y).
    void PaintTo(TBitmap& bmp, int x, int y);
    // Lays out the children with an Align other than alNone.
    void AlignControls();

    void PublishProperties(TPropList& props) override;

    // Used by TControl when it joins or leaves.
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void RaiseControl(TControl* c, bool toFront);

protected:
    friend class TControl;
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(int& key, TShiftState shift);
    virtual void KeyUp(int& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual bool KeyPreviewOn() const noexcept { return false; }
    virtual void Resize();
    void FontChanged() override;
    void ColorChanged() override;
    void Ctl3DChanged() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void VisibleChanged() override;
    void BoundsChanged(bool resized) override;
    virtual void PaintBackground();
    void PublishTabs(TPropList& p);
    void PublishStdProps(TPropList& p);
    void PublishDockSite(TPropList& p);  // DockSite, OnDockDrop, OnDockOver, OnGetSiteInfo, OnUnDock  // the look and the tab group, as most windowed controls show them
    // Edits, lists and grids: a field in the window colour that takes Tab.
    void InitInputField();

private:
    void FocusChanged(TWinControl* from, TWinControl* to);
    std::vector<TControl*> controls_;     // stacking order, back to front
    std::vector<TWinControl*> tabList_;   // the windowed ones in tab order
    std::vector<std::pair<const void*, TKeyHook>> keyHooks_;
    void TypeText(std::u16string_view text, bool preview);
    std::unique_ptr<ui::IWindow> window_;
    char16_t pendingSurrogate_ = 0;  // the first half of a character typed in two keys
    bool tabStop_ = false;
    bool dockSite_ = false;
    TWinControl* activeControl_ = nullptr;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner = nullptr) : TControl(owner) {}
    ORV_CLASS(TGraphicControl, TControl)
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner = nullptr) : TWinControl(owner) {}
    ORV_CLASS(TCustomControl, TWinControl)
};

// The nearest top window (form) of a control, or nullptr.
TWinControl* GetParentForm(TControl* c);
// Delivers a message to a window; 0 when there is none.
intptr_t SendMessage(TWinControl* target, unsigned msg, intptr_t wParam, intptr_t lParam);
// The error item lists raise for an index outside them, worded as the string lists word it.
[[noreturn]] void ListIndexError(int index);

