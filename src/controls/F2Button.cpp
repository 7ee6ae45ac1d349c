// TF2Button: the lookup button bound to an edit, which asks the edit's window to open a lookup.
#include "controls/F2Button.h"

#include "controls/ControlTexts.h"
#include "platform/ui/Dialogs.h"

// SetF2Control hangs two callbacks on the bound control, one for its destruction and one for its
// keys, and Unbind takes both off again. A key reaches BoundKey through the hook, where F2 runs
// the same Click as the mouse. Click then sends the owner's window the control's pointer.
// AlignToControl runs when the binding, the gap or the alignment switch is set, so a later move of
// the edit needs another call.
TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner) {
    autoAlign_ = true;
    gap_ = 2;
    SetGlyphIndex(8);
    SetFlat(true);
}

TF2Button::~TF2Button() {
    BeginDestroy();
    // The key hook captures this, so it must be off the control before the button is gone.
    Unbind();
}

void TF2Button::Unbind() {
    if (f2Control_) {
        f2Control_->RemoveFreeNotification(this);
        f2Control_->RemoveKeyHook(this);
    }
    f2Control_ = nullptr;
}

void TF2Button::BoundKey(int& key, TShiftState shift) {
    // With a modifier held the key stays with the edit; a key handled below is zeroed to mark it
    // used.
    if (shift & (ssShift | ssAlt | ssCtrl)) return;
    if (key == VK_F2) {
        if (!Visible() || !Enabled()) return;
        key = 0;
        Click();
    } else if (key == VK_RETURN && f2Control_) {
        key = 0;
        f2Control_->TopWindow()->SelectNext(f2Control_, true);
    }
}

void TF2Button::AlignToControl() {
    if (!autoAlign_ || !f2Control_) return;
    int h = f2Control_->Height();
    SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), h, h);
}

void TF2Button::SetGap(uint8_t Value) {
    if (Value == gap_) return;
    gap_ = Value;
    AlignToControl();
}

void TF2Button::SetAutoAlign(bool Value) {
    autoAlign_ = Value;
    AlignToControl();
}

bool TF2Button::CheckUnique(TWinControl* Value) {
    TWinControl* parent = Parent();
    if (!parent) return true;
    for (TComponent* c : parent->ComponentList()) {
        auto* b = dynamic_cast<TF2Button*>(c);
        if (!b || b->f2Control_ != Value) continue;
        // Meeting this button itself also gives false, but silently: binding the same control
        // again keeps the existing hooks.
        if (b != this) MessageDlg(DialogText("不能同时有两个 F2Button 指到同一个 Edit."), mtError, {mbOK});
        return false;
    }
    return true;
}

void TF2Button::SetF2Control(TWinControl* Value) {
    if (Value && !CheckUnique(Value)) return;
    // The old binding goes only after the new control has passed the check, so a refusal leaves it
    // intact.
    Unbind();
    if (!Value) return;
    f2Control_ = Value;
    // A bound control that goes away leaves the button unbound rather than dangling.
    Value->AddFreeNotification(this, [this] { f2Control_ = nullptr; });
    Value->AddKeyHook(this, [this](int& key, TShiftState shift) { BoundKey(key, shift); });
    AlignToControl();
}

void TF2Button::Click() {
    TGSpeedButton::Click();
    TWinControl* c = f2Control_;
    if (!c || !c->Enabled()) return;
    if (c->CanFocus()) c->SetFocus();
    if (c->Focused())
        if (auto* owner = dynamic_cast<TWinControl*>(c->Owner()))
            SendMessage(owner, WM_OPENWIN, 0, reinterpret_cast<intptr_t>(c));
}

void TF2Button::PublishProperties(TPropList& p) {
    TGSpeedButton::PublishProperties(p);
    p.Bool("AutoAlign", [this] { return autoAlign_; }, [this](bool v) { SetAutoAlign(v); });
    p.Obj<TWinControl>("F2Control", "TWinControl", [this] { return f2Control_; });
    p.Ord("Gap", "Byte", tkInteger, [this] { return gap_; }, [this](int64_t v) { SetGap(static_cast<uint8_t>(v)); });
}
