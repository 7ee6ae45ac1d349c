// The Qt 6 Widgets backend: one QWidget per windowed control, painted from the control's bitmap.
#include "platform/ui/qt/QtBackend.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTimerEvent>
#include <QToolTip>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/CodePage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace ui {
namespace {

// The length goes along with the pointer, so the view needs no terminating zero; the QString holds
// its own copy and may outlive the view.
QString ToQString(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// The face name is stored as bytes in the code page of the font's charset, so it is decoded with
// that code page before Qt can match it.
QFont ToQFont(const TFont& f) {
    QFont q;
    QString name = ToQString(text::ToUtf16(f.Name(), CharsetCodePage(f.Charset())));
    // The faces the system's forms name ("SimSun" and the like) are mostly not
    // installed here; the installed CJK face stands in for whatever is missing.
    q.setFamilies({name, QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")});
    // Qt refuses a pixel size of zero or less and would keep its default size, hence the lower
    // limit of 1.
    q.setPixelSize(std::max(1, f.PixelHeight()));
    q.setBold(f.Style() & fsBold);
    q.setItalic(f.Style() & fsItalic);
    q.setUnderline(f.Style() & fsUnderline);
    q.setStrikeOut(f.Style() & fsStrikeOut);
    return q;
}

// Mouse handlers pass the buttons held as well; key handlers leave them out and get the modifiers
// alone.
TShiftState Shift(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Every button that is neither right nor middle counts as the left one, extra side buttons
// included.
TMouseButton Button(Qt::MouseButton b) {
    if (b == Qt::RightButton) return TMouseButton::mbRight;
    if (b == Qt::MiddleButton) return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

struct KeyPair {
    int qt, vk;
};
// Both lookups take the first match, so the order matters where a code appears twice. VK_TAB turns
// into Key_Tab, not Key_Backtab, and VK_RETURN into Key_Return, not Key_Enter, while all four Qt
// keys still map to their virtual key.
const KeyPair kKeys[] = {{Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},     {Qt::Key_Backtab, VK_TAB},
                         {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Escape, VK_ESCAPE},
                         {Qt::Key_Space, VK_SPACE},    {Qt::Key_End, VK_END},     {Qt::Key_Home, VK_HOME},
                         {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},       {Qt::Key_Right, VK_RIGHT},
                         {Qt::Key_Down, VK_DOWN},      {Qt::Key_Delete, VK_DELETE}, {Qt::Key_F2, VK_F2},
                         {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Menu, VK_APPS},   {Qt::Key_F10, VK_F10}};

// Qt's codes for A to Z and 0 to 9 are the ASCII values, as are the virtual keys, so these pass
// unchanged. 0 means that the key has no counterpart; keyPressEvent then relies on the text alone.
int ToVK(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

// The reverse of ToVK, used for simulated keys. Key_unknown lets SimulateKey fall back to the
// character.
int ToQtKey(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    for (const KeyPair& k : kKeys)
        if (k.vk == vk) return k.qt;
    return Qt::Key_unknown;
}

class TControlWidget : public QWidget {
public:
    // WA_OpaquePaintEvent stops Qt from clearing the background first, as paintEvent lays the
    // control's bitmap over the widget. Without mouse tracking, Qt reports moves only while a
    // button is held.
    explicit TControlWidget(TWinControl& c) : control_(&c) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The controls decide who takes the focus; the widgets follow.
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(false);
        // Text controls take composed input (Chinese input methods).
        setAttribute(Qt::WA_InputMethodEnabled, c.WantsChars());
    }
    // Not owned. ~TQtWindow sets it to null just before it deletes the widget, so handlers that
    // can run during the deletion test it first.
    TWinControl* control_;

protected:
    // The control draws itself whole into a fresh bitmap, whatever region Qt asked for. The QImage
    // only borrows the bitmap's memory at 4 bytes per pixel, so bmp has to be declared before img
    // and live until the painter is done.
    void paintEvent(QPaintEvent*) override {
        if (!control_ || control_->Destroying()) return;
        TBitmap bmp;
        control_->PaintWindow(bmp);
        if (bmp.Empty()) return;
        QImage img(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), bmp.Width() * 4,
                   QImage::Format_RGB32);
        QPainter p(this);
        p.drawImage(0, 0, img);
    }

    // The graphic control under a point, else the window's own control.
    TControl* Target(QPoint pos, QPoint& local) {
        // The list is walked from its end, so where graphic children overlap the later one wins.
        // Windowed children are skipped because they have widgets of their own, to which Qt
        // delivers directly. A child at Left 10, Top 20 hit at (15, 26) gets local (5, 6).
        const auto& list = control_->ControlList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            TControl* c = *it;
            if (c->IsWindowed() || !c->Visible() || !c->BoundsRect().Contains(pos.x(), pos.y())) continue;
            local = LocalTo(c, pos);
            return c;
        }
        local = pos;
        return control_;
    }

    // A point of this window in the client coordinates of c, the window's control or one
    // of its graphic children.
    static QPoint LocalTo(const TControl* c, QPoint pos) {
        // The result may lie outside c: for a child at Left 100, a captured move at x 90 gives
        // -10.
        return c->IsWindowed() ? pos : QPoint(pos.x() - c->Left(), pos.y() - c->Top());
    }

    // A press or double click captures the control under it for the moves and the release.
    void Press(QMouseEvent* e, void (TControl::*handle)(TMouseButton, TShiftState, int, int)) {
        QPoint local;
        // The capture is stored before the handler runs, so a move or release that arrives while
        // the handler is still busy already goes to the same control.
        pressed_ = Target(e->position().toPoint(), local);
        (pressed_->*handle)(Button(e->button()), Shift(e->modifiers(), e->buttons()), local.x(), local.y());
    }

    void mousePressEvent(QMouseEvent* e) override { Press(e, &TControl::HandleMouseDown); }
    // The control that took the press gets the release even when the pointer has left it, with the
    // point converted to its own coordinates. Without a capture, the control under the pointer
    // gets it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint local;
        TControl* t = Target(e->position().toPoint(), local);
        if (pressed_ && pressed_ != t) {
            local = LocalTo(pressed_, e->position().toPoint());
            t = pressed_;
        }
        // Cleared before the handler is called, so that events arriving during it are aimed by
        // position again.
        pressed_ = nullptr;
        t->HandleMouseUp(Button(e->button()), Shift(e->modifiers(), e->buttons()), local.x(), local.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e, &TControl::HandleDblClick); }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint local;
        // While a press is captured no search is made, so a drag stays with one control across its
        // neighbours.
        TControl* t = pressed_ ? pressed_ : Target(e->position().toPoint(), local);
        if (pressed_) local = LocalTo(t, e->position().toPoint());
        t->HandleMouseMove(Shift(e->modifiers(), e->buttons()), local.x(), local.y());
    }
    void keyPressEvent(QKeyEvent* e) override {
        int vk = ToVK(e->key());
        // The key's whole text: a character beyond the Basic Multilingual Plane comes as a
        // pair of surrogates, a composed key as several characters.
        std::u16string text = e->text().toStdU16String();
        // Control characters other than Enter, Escape and Backspace are no text; Delete
        // comes as the key alone.
        const bool single = text.size() == 1;
        // The length test was made beforehand because the string changes during the erasure. A
        // lone code 1, as Ctrl+A can give, is dropped and leaves the virtual key 'A' with ssCtrl;
        // a lone code 13 stays. Within a longer text even Enter is dropped.
        std::erase_if(text, [single](char16_t c) {
            const bool kept = single && (c == u'\r' || c == 27 || c == 8);
            return (c < 32 && !kept) || c == 0x7F;
        });
        // Alt with a letter may come without text, yet the control still gets the lower-case
        // letter: for VK 'F', 70 - 65 + 97 = 102, which is 'f'.
        if (text.empty() && (e->modifiers() & Qt::AltModifier) && vk >= 'A' && vk <= 'Z')
            text = std::u16string(1, static_cast<char16_t>(vk - 'A' + 'a'));
        // With neither a key nor a text there is nothing to hand on, as when a modifier is pressed
        // alone. The base class ignores the event, so Qt offers it to the parent widget; events
        // given to HandleKey stay accepted and end here.
        if (vk == 0 && text.empty()) {
            QWidget::keyPressEvent(e);
            return;
        }
        unsigned shift = Shift(e->modifiers());
        // Tab and Backtab share VK_TAB, so ssShift is what tells the control to go backwards,
        // whether or not Qt reported the modifier.
        if (e->key() == Qt::Key_Backtab) shift |= ssShift;
        control_->HandleKey(vk, shift, std::u16string_view(text));
    }
    void focusInEvent(QFocusEvent*) override {
        // This catches focus that Qt gave by itself. When the control already counts as focused,
        // the change began on its side and is not sent back to it.
        if (control_ && !control_->Focused() && control_->Parent() && control_->CanFocus()) control_->SetFocus();
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is the controls' business
    // An input method commits whole texts (a character beyond the Basic Multilingual Plane
    // as its pair of surrogates) and shows its composition at the caret meanwhile.
    void inputMethodEvent(QInputMethodEvent* e) override {
        e->accept();
        if (!control_) return;
        // -1 tells the control that the input method named no cursor position within the
        // composition.
        int cursor = -1;
        for (const QInputMethodEvent::Attribute& a : e->attributes())
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        control_->HandleInputMethod(e->preeditString().toStdU16String(), cursor, e->commitString().toStdU16String());
    }
    // The input method asks where the caret is (its candidate window goes there) and how
    // the text is written.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        // The answers are taken from the control at each query, so they follow its present state,
        // unlike WA_InputMethodEnabled, which is set once in the constructor.
        if (!control_) return QWidget::inputMethodQuery(query);
        switch (query) {
            case Qt::ImEnabled: return control_->TakesInputMethod();
            case Qt::ImCursorRectangle: {
                const TRect r = control_->CaretRect();
                return QRect(r.Left, r.Top, r.Width(), r.Height());
            }
            case Qt::ImFont: return ToQFont(control_->Font());
            default: return QWidget::inputMethodQuery(query);
        }
    }
    // Qt knows only its own timer id, so the map is searched by value for the control's id, which
    // WM_TIMER carries.
    void timerEvent(QTimerEvent* e) override {
        for (const auto& [id, qtId] : timers_)
            if (qtId == e->timerId()) {
                if (control_) control_->Perform(WM_TIMER, id, 0);
                // Leaving at once is needed: the control's handler may call SetTimer or KillTimer,
                // which change the map this loop is walking.
                return;
            }
        QWidget::timerEvent(e);
    }
    bool event(QEvent* e) override {
        // Tooltips are caught before QWidget handles them, because a graphic child has no widget
        // and its hint must be found by position. A hint appears only if the application and the
        // control both allow it and it is not empty; otherwise one still showing is hidden.
        if (e->type() == QEvent::ToolTip && control_) {
            auto* h = static_cast<QHelpEvent*>(e);
            QPoint local;
            TControl* t = Target(h->pos(), local);
            if (Application->ShowHint() && t->ShowHint() && !t->Hint().empty())
                QToolTip::showText(h->globalPos(),
                                   ToQString(text::ToUtf16(t->Hint(), CharsetCodePage(t->Font().Charset()))), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }
    // The form decides: if it is still visible after Close, it refused, and ignoring the event
    // keeps the Qt window open. Controls that are not forms accept the close.
    void closeEvent(QCloseEvent* e) override {
        if (auto* f = dynamic_cast<TCustomForm*>(control_)) {
            f->Close();
            if (f->Visible()) {
                e->ignore();
                return;
            }
        }
        e->accept();
    }

public:
    void SetTimer(int id, int intervalMs) {
        // An id in use is restarted. Overwriting the map entry alone would leave the old Qt timer
        // running with nothing left to stop it by.
        KillTimer(id);
        // A Qt timer with interval 0 fires whenever the event loop is idle, so the shortest
        // interval is 1 ms.
        timers_[id] = startTimer(std::max(1, intervalMs));
    }
    void KillTimer(int id) {
        // An id that is not running is ignored, which lets SetTimer call this without a check.
        if (auto it = timers_.find(id); it != timers_.end()) {
            killTimer(it->second);
            timers_.erase(it);
        }
    }

private:
    // The control holding the mouse between press and release, either control_ or one of its
    // graphic children; null when no press is active. Not owned.
    TControl* pressed_ = nullptr;
    std::map<int, int> timers_;  // the control's timer ids and Qt's
};

// The control's handle on its widget. Calls pass through to Qt and do nothing once the widget is
// gone.
class TQtWindow : public IWindow {
public:
    explicit TQtWindow(TWinControl& c) : w_(new TControlWidget(c)) {}
    // The back pointer is cut first, since deleting a widget can still send it events, and those
    // must not reach a control that may be half destroyed.
    ~TQtWindow() override {
        if (w_) {
            static_cast<TControlWidget*>(w_.data())->control_ = nullptr;
            delete w_.data();
        }
    }
    void SetParent(IWindow* parent) override {
        if (!w_) return;
        // A null parent makes the widget a top-level window. The cast requires that the parent's
        // window was made by this backend too.
        QWidget* p = parent ? static_cast<TQtWindow*>(parent)->w_.data() : nullptr;
        bool vis = w_->isVisibleTo(w_->parentWidget()) || !w_->isHidden();
        w_->setParent(p);
        (void)vis;
    }
    void SetBounds(int l, int t, int w, int h) override {
        if (!w_) return;
        // For a top-level window, move places the outer frame while resize sets the inside, so the
        // two calls are not the same as setGeometry. A window is kept at least 1 by 1; a child may
        // shrink to nothing, and a width of -5 becomes 0.
        if (w_->isWindow()) {
            w_->move(l, t);
            w_->resize(std::max(w, 1), std::max(h, 1));
        } else {
            w_->setGeometry(l, t, std::max(w, 0), std::max(h, 0));
        }
    }
    void SetVisible(bool v) override {
        if (w_) w_->setVisible(v);
    }
    void SetEnabled(bool v) override {
        if (w_) w_->setEnabled(v);
    }
    void SetTitle(const std::u16string& t) override {
        // Only top-level windows have a caption to show, so a child's title is dropped.
        if (w_ && w_->isWindow()) w_->setWindowTitle(ToQString(t));
    }
    void Invalidate() override {
        // Only queues a paint; several calls before the next turn of the event loop are merged
        // into one.
        if (w_) w_->update();
    }
    void Update() override {
        // Paints before returning, unlike Invalidate, so the control's PaintWindow can run inside
        // this call.
        if (w_) w_->repaint();
    }
    void SetFocus() override {
        if (w_) w_->setFocus(Qt::OtherFocusReason);
    }
    void BringToFront() override {
        if (w_) w_->raise();
    }
    void SendToBack() override {
        if (w_) w_->lower();
    }
    void CaretChanged() override {
        // Qt then asks inputMethodQuery for the caret rectangle again, which moves the candidate
        // window along. Only the focused widget is asked, so the others have nothing to report.
        if (w_ && w_->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    }
    void SetTimer(int id, int intervalMs) override {
        if (w_) static_cast<TControlWidget*>(w_.data())->SetTimer(id, intervalMs);
    }
    void KillTimer(int id) override {
        if (w_) static_cast<TControlWidget*>(w_.data())->KillTimer(id);
    }
    QWidget* Widget() const { return w_.data(); }

private:
    // Becomes null by itself when Qt deletes the widget, for instance along with its parent
    // widget. That is why the methods test it, and why the destructor does not delete twice.
    QPointer<QWidget> w_;
};

// Valid only for a control whose window came from TQtBackend::CreateWindow, as the cast is
// unchecked. The result is null once Qt has deleted the widget.
QWidget* WidgetOf(TWinControl& c) { return static_cast<TQtWindow*>(c.Window())->Widget(); }

// Qt tells on stderr that it chose a runtime folder itself when XDG_RUNTIME_DIR is not
// set (services, tests, containers); the programs of this system print nothing they
// were not asked for, so that notice is dropped. Every other message passes.
QtMessageHandler previousHandler = nullptr;
// Kept apart from previousHandler, because a null there does not tell whether the filter is
// installed.
bool handlerInstalled = false;

void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    // Messages go on to the handler that was in place before; with none, they are formatted with
    // Qt's pattern and written to stderr.
    if (previousHandler) {
        previousHandler(type, context, msg);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

// Does nothing unless the filter was installed here, so a handler set by the host program is left
// alone. Once the library is unloaded, Qt would otherwise call into code that is gone.
void RestoreMessageHandler() {
    if (!handlerInstalled) return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    handlerInstalled = false;
}

// Widgets, fonts and the clipboard need an application object, so the methods that use Qt call
// EnsureApplication first. The simulated input is sent as real Qt events and so takes the same
// path through TControlWidget as a user's input.
class TQtBackend : public TWidgetBackend {
public:
    explicit TQtBackend(std::thread::id owner) : owner_(owner) {}
    ~TQtBackend() override;
    BackendKind Kind() const noexcept override { return BackendKind::Windowed; }
    const char* Name() const noexcept override { return "qt"; }
    // Qt's widgets may be used only on the thread of the application object, so the backend
    // belongs to one thread for its whole life.
    bool OwnsCurrentThread() const noexcept override { return std::this_thread::get_id() == owner_; }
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
    int CaretBlinkTime() const noexcept override;
    int PopupMenu(TWinControl& control, int x, int y, const std::vector<TPopupItem>& items) override;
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

private:
    // Makes the Qt application object on first use, on the owning thread (the layer hands
    // the backend to no other).
    void EnsureApplication() const;
    std::thread::id owner_;
    // Qt keeps the argument count and vector it was given for the application's life; they
    // are copied here, so that they never point into code or data that may be unloaded
    // (a module that set Application's arguments).
    mutable int argc_ = 0;
    // Mutable, like its neighbours, because const methods such as Interactive may be the first to
    // need the application.
    mutable std::vector<std::string> args_;
    mutable std::vector<char*> argv_;
};

// Plain objects of this file, so that they outlive the unregistration below, which is
// destroyed first.
std::mutex qtMutex;
// Made by the first successful OpenQt and destroyed on registering or unregistering, both under
// qtMutex. The raw pointer OpenQt hands out is valid until then.
std::unique_ptr<TQtBackend> theBackend;
// The thread of the latest RegisterQtBackend call, copied into the backend when it is made.
std::thread::id ownerThread;

TWidgetBackend* OpenQt() {
    std::lock_guard lock(qtMutex);
    // Asked on every call, even when a backend exists; null tells the caller that Qt cannot be
    // used.
    if (!QtAvailable()) return nullptr;
    if (!theBackend) theBackend = std::make_unique<TQtBackend>(ownerThread);
    return theBackend.get();
}

// Withdrawn when the library goes, so that the layer never calls into it afterwards.
struct Unregistration {
    ~Unregistration() { UnregisterQtBackend(); }
} unregistration;
}  // namespace

// An existing QApplication settles it whatever the environment says. An application object of
// another kind rules Qt out, since a process can have only one and widgets need a QApplication.
// With none yet, one of the display variables must be set.
bool QtAvailable() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    if (QCoreApplication::instance()) return false;
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        // A variable that is set but empty counts as not set.
        if (s && *s) return true;
    }
    return false;
}

void RegisterQtBackend() {
    {
        // The inner block releases the mutex before the layer is called. OpenQt takes the same
        // mutex, which is not recursive.
        std::lock_guard lock(qtMutex);
        ownerThread = std::this_thread::get_id();
        // Drops a backend tied to the earlier thread, so the next OpenQt builds one for the new
        // owner.
        theBackend.reset();
    }
    RegisterWindowSystem(&OpenQt);
}

void UnregisterQtBackend() {
    // Withdrawn before the backend is destroyed, so that the layer cannot open a new one in
    // between. The mutex is taken only after this call.
    UnregisterWindowSystem(&OpenQt);
    std::lock_guard lock(qtMutex);
    // The application object stays, as the windows Qt may still hold do; only this
    // library's hooks into Qt go.
    theBackend.reset();
    RestoreMessageHandler();
}

TQtBackend::~TQtBackend() = default;

}  // namespace ui

// C linkage and default visibility keep the name unmangled and exported, so the function can be
// looked up by name in a loaded library.
extern "C" __attribute__((visibility("default"))) void OrvRegisterQtBackend() { ui::RegisterQtBackend(); }

namespace ui {

void TQtBackend::EnsureApplication() const {
    // An application object made by the host program is used as it is; its arguments and message
    // handler then stay untouched.
    if (QCoreApplication::instance()) return;
    // Copying stops at the first null entry even if ArgC promises more.
    if (Application->ArgV && Application->ArgC > 0)
        for (int i = 0; i < Application->ArgC && Application->ArgV[i]; ++i) args_.emplace_back(Application->ArgV[i]);
    // Qt requires at least one argument, the program name.
    if (args_.empty()) args_.emplace_back("orvane");
    // Pointers are taken only after args_ is complete, since adding a string could move the
    // earlier ones and leave argv_ dangling.
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    // The closing null is not counted: two arguments give argc_ 2 and three entries in argv_.
    argc_ = static_cast<int>(args_.size());
    // Installed before the application object is made, so that messages from its start-up pass
    // through the filter too.
    if (!handlerInstalled) {
        previousHandler = qInstallMessageHandler(FilterQtMessages);
        handlerInstalled = true;
    }
    // Lives as long as the process, like the windows it serves.
    new QApplication(argc_, argv_.data());
}

std::unique_ptr<IWindow> TQtBackend::CreateWindow(TWinControl& control) {
    EnsureApplication();
    return std::make_unique<TQtWindow>(control);
}

TSize TQtBackend::TextExtent(const TFont& font, std::u16string_view s) {
    EnsureApplication();
    QFontMetrics fm(ToQFont(font));
    // The width is the advance, where a following text would start, and not the inked area. The
    // height depends on the font alone, so an empty text measures 0 wide but a full line high.
    return TSize{fm.horizontalAdvance(ToQString(s)), fm.height()};
}

void TQtBackend::DrawText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font, TColor color,
                          std::u16string_view s) {
    if (target.Empty() || clip.Empty()) return;
    EnsureApplication();
    // The image wraps the target's own memory, so painting on it changes the bitmap directly and
    // nothing is copied back.
    QImage img(reinterpret_cast<uchar*>(target.Bits()), target.Width(), target.Height(), target.Width() * 4,
               QImage::Format_RGB32);
    QPainter p(&img);
    p.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
    QFont qf = ToQFont(font);
    p.setFont(qf);
    TColor rgb = ColorToRGB(color);
    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
    p.setPen(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    // The caller's y is the top of the text while Qt wants the baseline, so the ascent is added: y
    // 10 with an ascent of 12 draws at 22.
    p.drawText(x, y + QFontMetrics(qf).ascent(), ToQString(s));
}

std::vector<std::string> TQtBackend::FontNames() {
    EnsureApplication();
    std::vector<std::string> out;
    for (const QString& f : QFontDatabase::families()) out.push_back(f.toStdString());
    return out;
}

void TQtBackend::ProcessMessages() {
    EnsureApplication();
    // Handles what is pending and returns without waiting for more, whereas Run blocks until the
    // application quits.
    QCoreApplication::processEvents();
}

int TQtBackend::Run() {
    EnsureApplication();
    return QApplication::exec();
}

bool TQtBackend::Interactive() const noexcept {
    EnsureApplication();
    QString p = QGuiApplication::platformName();
    // These two Qt platforms show nothing on a screen, so no user could answer a dialog.
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

int TQtBackend::MessageBox(const std::u16string& title, const std::u16string& text, int type,
                           const std::vector<std::u16string>& buttons) {
    EnsureApplication();
    QMessageBox box;
    box.setWindowTitle(ToQString(title));
    box.setText(ToQString(text));
    box.setIcon(type == 0 ? QMessageBox::Warning
                : type == 1 ? QMessageBox::Critical
                : type == 3 ? QMessageBox::Question
                : type == 2 ? QMessageBox::Information
                            : QMessageBox::NoIcon);
    std::vector<QPushButton*> pushed;
    // The buttons are kept in the caller's order, so the result is an index into that list
    // wherever the style places them. For an empty list Qt adds an OK button of its own, which
    // matches none here and gives -1.
    for (const auto& b : buttons) pushed.push_back(box.addButton(ToQString(b), QMessageBox::AcceptRole));
    box.exec();
    for (size_t i = 0; i < pushed.size(); ++i)
        if (box.clickedButton() == pushed[i]) return static_cast<int>(i);
    return -1;
}

int TQtBackend::CaretBlinkTime() const noexcept {
    EnsureApplication();
    // Qt's flash time is the whole cycle, shown and hidden.
    return QGuiApplication::styleHints()->cursorFlashTime() / 2;
}

int TQtBackend::PopupMenu(TWinControl& control, int x, int y, const std::vector<TPopupItem>& items) {
    EnsureApplication();
    QWidget* w = WidgetOf(control);
    QMenu menu(w);
    std::vector<QAction*> actions;
    for (const TPopupItem& item : items) {
        QAction* a = item.Separator ? menu.addSeparator() : menu.addAction(ToQString(item.Caption));
        a->setEnabled(item.Enabled && !item.Separator);
        // Separators are recorded too, so positions match the caller's list: in Open, separator,
        // Close, choosing Close returns 2.
        actions.push_back(a);
    }
    QAction* chosen = menu.exec(w->mapToGlobal(QPoint(x, y)));
    for (size_t i = 0; i < actions.size(); ++i)
        if (chosen && actions[i] == chosen) return static_cast<int>(i);
    return -1;
}

std::u16string TQtBackend::ClipboardText() {
    EnsureApplication();
    QString t = QGuiApplication::clipboard()->text();
    // utf16() points into t, so the text is copied out with its length before t goes.
    return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
}

void TQtBackend::SetClipboardText(const std::u16string& text) {
    EnsureApplication();
    QGuiApplication::clipboard()->setText(ToQString(text));
}

void TQtBackend::Grab(TWinControl& control, TBitmap& out) {
    EnsureApplication();
    QWidget* w = WidgetOf(control);
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The size comes from the picture, not from the control, as a grab on a scaled screen can have
    // more pixels than the widget has units.
    out.SetSize(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) out.SetPixel(x, y, line[x]);
    }
}

void TQtBackend::SaveImage(const TBitmap& bmp, const std::string& path) {
    EnsureApplication();
    QImage img(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), bmp.Width() * 4,
               QImage::Format_RGB32);
    // Qt picks the file format from the path's extension. An empty bitmap is refused before
    // anything is written, with the same exception as a failed save.
    if (bmp.Empty() || !img.save(QString::fromStdString(path)))
        throw Exception("Cannot write picture " + path);
}

void TQtBackend::SimulateMouse(TControl& control, int x, int y, bool doubleClick) {
    EnsureApplication();
    // A graphic control has no widget, so the event goes to its parent's widget at a shifted
    // point, and Target finds the control again: (3, 4) in a child at Left 10, Top 20 is sent as
    // (13, 24). Without a parent nothing happens.
    TWinControl* win = control.IsWindowed() ? static_cast<TWinControl*>(&control) : control.Parent();
    if (!win) return;
    QPointF pos(control.IsWindowed() ? x : x + control.Left(), control.IsWindowed() ? y : y + control.Top());
    QWidget* w = WidgetOf(*win);
    // The held buttons describe the state after the event, so a press includes the left button and
    // its release does not. sendEvent returns only when the handlers are done, so the event can
    // live on the stack.
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, pos, w->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // A real double click arrives as press, release, double click, release, so the control sees a
    // full single click first.
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

void TQtBackend::SimulateMouseAction(TControl& control, TMouseAction action, int x, int y) {
    EnsureApplication();
    TWinControl* win = control.IsWindowed() ? static_cast<TWinControl*>(&control) : control.Parent();
    if (!win) return;
    QPointF pos(control.IsWindowed() ? x : x + control.Left(), control.IsWindowed() ? y : y + control.Top());
    QWidget* w = WidgetOf(*win);
    // The widget that took the press keeps the mouse until the release, as Qt's own
    // implicit grab does with a real mouse.
    static QPointer<QWidget> grab;
    // The grab outlasts this call, so press, moves and release may come in separate calls and even
    // name different controls. It empties itself if the widget is deleted meanwhile.
    QWidget* to = w;
    if (action == TMouseAction::Press) {
        grab = w;
    } else if (grab) {
        to = grab.data();
        // The point was relative to the named control's window; going through screen coordinates
        // turns it into one of the grabbing widget.
        pos = to->mapFromGlobal(w->mapToGlobal(pos));
    }
    QEvent::Type type = action == TMouseAction::Press  ? QEvent::MouseButtonPress
                        : action == TMouseAction::Move ? QEvent::MouseMove
                                                       : QEvent::MouseButtonRelease;
    // A press has set the grab just above, so it counts as held; a move does only between press
    // and release. For a move, Qt expects no button as the cause of the event.
    Qt::MouseButtons held = action == TMouseAction::Release || !grab ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, to->mapToGlobal(pos), action == TMouseAction::Move ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    // Released before sending, so that a handler which simulates further input starts without a
    // grab; the target is already in to.
    if (action == TMouseAction::Release) grab = nullptr;
    QCoreApplication::sendEvent(to, &e);
}

void TQtBackend::SimulateRightClick(TControl& control, int x, int y) {
    EnsureApplication();
    TWinControl* win = control.IsWindowed() ? static_cast<TWinControl*>(&control) : control.Parent();
    if (!win) return;
    QPointF pos(control.IsWindowed() ? x : x + control.Left(), control.IsWindowed() ? y : y + control.Top());
    QWidget* w = WidgetOf(*win);
    // The parent lookup and point shift work as in SimulateMouse. Only the press and the release
    // are sent, both naming the right button as their cause.
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void TQtBackend::SimulateKey(TWinControl& control, int key, unsigned shift, std::u16string_view text) {
    EnsureApplication();
    Qt::KeyboardModifiers m;
    if (shift & ssShift) m |= Qt::ShiftModifier;
    if (shift & ssAlt) m |= Qt::AltModifier;
    if (shift & ssCtrl) m |= Qt::ControlModifier;
    // Only a text of a single unit can stand in for a missing key code.
    const char16_t ch = text.size() == 1 ? text[0] : 0;
    int qk = key ? ToQtKey(key) : Qt::Key_unknown;
    // 'c' becomes Key_A + 2, which is Key_C, so keyPressEvent gets a virtual key as from a
    // keyboard. VK_TAB with ssShift is sent as Key_Tab with the modifier and reaches the control
    // just as Backtab does.
    if (qk == Qt::Key_unknown && ch >= 'a' && ch <= 'z') qk = Qt::Key_A + (ch - 'a');
    QKeyEvent e(QEvent::KeyPress, qk, m, ToQString(text));
    QCoreApplication::sendEvent(WidgetOf(control), &e);
}

void TQtBackend::SimulateInputMethod(TWinControl& control, std::u16string_view preedit, int preeditCursor,
                                     std::u16string_view commit) {
    EnsureApplication();
    QList<QInputMethodEvent::Attribute> attributes;
    // A negative cursor means the end of the composition: for a preedit of two units, -1 is sent
    // as 2. The length 1 makes the cursor visible.
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                               preeditCursor < 0 ? static_cast<int>(preedit.size()) : preeditCursor, 1);
    QInputMethodEvent e(ToQString(preedit), attributes);
    e.setCommitString(ToQString(commit));
    QCoreApplication::sendEvent(WidgetOf(control), &e);
}

TRect TQtBackend::InputMethodCursorRect(TWinControl& control) {
    EnsureApplication();
    const QRect r = WidgetOf(control)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // QRect::right() is the last pixel inside, one less than the exclusive edge used here: left 5
    // and width 2 give 7, where right() would say 6.
    return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace ui
