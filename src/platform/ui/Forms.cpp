// Forms, the screen and the application.
#include "platform/ui/Forms.h"

#include <algorithm>

#include "platform/text/CodePage.h"

namespace {
TScreen screenInstance;
TApplication applicationInstance;
}  // namespace

TScreen* Screen = &screenInstance;
TApplication* Application = &applicationInstance;

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
    SetBounds(0, 0, 320, 240);
    SetTabStop(false);
    // Screen's list holds every form from here until its destructor, whether shown or hidden.
    std::lock_guard lock(Screen->formsMutex_);
    Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
    BeginDestroy();
    // The handler runs before the lock is taken: formsMutex_ is not recursive, so a handler asking
    // for Screen->FormCount() under it would block its own thread.
    if (OnDestroy) OnDestroy(this);
    std::lock_guard lock(Screen->formsMutex_);
    auto& f = Screen->forms_;
    f.erase(std::remove(f.begin(), f.end(), this), f.end());
    if (Screen->activeForm_ == this) Screen->activeForm_ = nullptr;
    // With the main form gone the pointer is null again, and the next form shown takes the role.
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c && c->CanFocus()) c->SetFocus();
}

void TCustomForm::Show() {
    // Centring uses Screen's fixed 1024 by 768: a 320 by 240 form goes to (1024 - 320) / 2 = 352
    // and (768 - 240) / 2 = 264.
    if (position_ == poScreenCenter || position_ == poDesktopCenter)
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    {
        // Test and assignment share one lock, so when two threads show their first forms together,
        // only one of them becomes the main form.
        std::lock_guard lock(Screen->formsMutex_);
        if (!Application->MainForm()) Application->SetMainForm(this);
    }
    SetVisible(true);
    Window();
    {
        std::lock_guard lock(Screen->formsMutex_);
        Screen->activeForm_ = this;
    }
    if (OnShow) OnShow(this);
}

void TCustomForm::Close() {
    TCloseAction action = caHide;
    // The action starts as caHide, so a form without a handler hides; a handler keeps the form
    // open by setting caNone.
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    SetVisible(false);
}

void TCustomForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TCustomForm::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p);
    PublishLook(p);
    p.Int("ClientWidth", [this] { return ClientWidth(); }, [this](int64_t v) { SetClientWidth(static_cast<int>(v)); });
    p.Int("ClientHeight", [this] { return ClientHeight(); }, [this](int64_t v) { SetClientHeight(static_cast<int>(v)); });
    p.Bool("KeyPreview", [this] { return keyPreview_; }, [this](bool v) { keyPreview_ = v; });
    p.Bool("Scaled", [this] { return scaled_; }, [this](bool v) { scaled_ = v; });
    p.Enum<TPosition>("Position", "TPosition", [this] { return position_; }, [this](TPosition v) { position_ = v; });
    p.Enum<TFormBorderStyle>("BorderStyle", "TFormBorderStyle", [this] { return borderStyle_; },
                             [this](TFormBorderStyle v) { borderStyle_ = v; });
    // Published as its bit mask: the default icons read 1 + 2 + 4 = 7.
    p.Ord("BorderIcons", "TBorderIcons", tkSet, [this] { return borderIcons_; },
          [this](int64_t v) { borderIcons_ = static_cast<unsigned>(v); });
}

TScreen::TScreen() {
    iconFont_.SetName("MS Sans Serif");
    hintFont_.SetName("MS Sans Serif");
    menuFont_.SetName("MS Sans Serif");
}

int TScreen::FormCount() const {
    std::lock_guard lock(formsMutex_);
    return static_cast<int>(forms_.size());
}

TCustomForm* TScreen::Forms(int i) const {
    std::lock_guard lock(formsMutex_);
    // A bad index throws std::out_of_range; a negative one turns into a huge size_t and throws
    // too.
    return forms_.at(static_cast<size_t>(i));
}

TCustomForm* TScreen::ActiveForm() const {
    std::lock_guard lock(formsMutex_);
    return activeForm_;
}

TStrings& TScreen::Fonts() {
    if (!fontsRead_) {
        // The flag records the reading, not the list's length, so a backend without fonts is asked
        // only once.
        fontsRead_ = true;
        for (const std::string& n : ui::Backend().FontNames()) fonts_.Add(text::FromUtf8(n));
    }
    return fonts_;
}

void TApplication::Initialize(int& argc, char** argv) {
    ArgC = argc;
    ArgV = argv;
}

void TApplication::SetShowHint(bool v) {
    if (v == showHint_) return;
    showHint_ = v;
    if (v) {
        // Only switching on counts, so a changed hint font is taken up by turning hints off and on
        // again, which moves the generation from 1 to 2.
        ++hintGeneration_;
        hintWindowFont_.Assign(Screen->HintFont());
    }
}

void TApplication::ProcessMessages() { ui::Backend().ProcessMessages(); }

int TApplication::Run() {
    terminated_ = false;
    return ui::Backend().Run();
}
