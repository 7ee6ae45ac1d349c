#pragma once
// Forms, the screen and the application. A form is a top window; Application holds
// the hint switch and runs the event loop; Screen lists the fonts and keeps the icon,
// hint and menu fonts shared by all windows.
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner = nullptr);
    ~TCustomForm() override;
    ORV_CLASS(TCustomForm, TWinControl)

    bool IsForm() const noexcept override { return true; }
    bool KeyPreview() const noexcept { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    TPosition Position() const noexcept { return position_; }
    void SetPosition(TPosition v) { position_ = v; }
    TFormBorderStyle BorderStyle() const noexcept { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
    TBorderIcons BorderIcons() const noexcept { return borderIcons_; }
    void SetBorderIcons(TBorderIcons v) { borderIcons_ = v; }
    bool Scaled() const noexcept { return scaled_; }
    void SetScaled(bool v) { scaled_ = v; }
    void SetActiveControl(TWinControl* c);

    // Shows the form (centred on the screen when Position asks for it).
    void Show();
    void Close();
    TNotifyEvent OnCreate, OnDestroy, OnShow;
    std::function<void(TComponent* Sender, TCloseAction& Action)> OnClose;

    // Runs OnCreate; the system's forms call it at the end of their constructor.
    void DoCreate();

    void PublishProperties(TPropList& p) override;

protected:
    bool KeyPreviewOn() const noexcept override { return keyPreview_; }

private:
    bool keyPreview_ = false, scaled_ = true;
    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* owner = nullptr) : TCustomForm(owner) {}
    ORV_CLASS(TForm, TCustomForm)
};

class TScreen {
public:
    TScreen();
    // Names of the installed fonts (process code page), read once.
    TStrings& Fonts();
    TFont& IconFont() noexcept { return iconFont_; }
    TFont& HintFont() noexcept { return hintFont_; }
    TFont& MenuFont() noexcept { return menuFont_; }
    int Width() const noexcept { return 1024; }
    int Height() const noexcept { return 768; }
    // The forms list is the program's, also of modules that run batches on threads of
    // their own; it is kept under a lock.
    int FormCount() const;
    TCustomForm* Forms(int i) const;
    TCustomForm* ActiveForm() const;

private:
    friend class TCustomForm;
    TStringList fonts_;
    bool fontsRead_ = false;
    TFont iconFont_, hintFont_, menuFont_;
    mutable std::mutex formsMutex_;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
};

class TApplication {
public:
    // Passes the program's arguments on to the window system (which may take its own).
    void Initialize(int& argc, char** argv);
    bool ShowHint() const noexcept { return showHint_; }
    // Switching hints rebuilds the hint window, which then takes Screen's hint font.
    void SetShowHint(bool v);
    int HintWindowGeneration() const noexcept { return hintGeneration_; }
    TFont& HintWindowFont() noexcept { return hintWindowFont_; }
    std::string Title;
    TCustomForm* MainForm() const noexcept { return mainForm_; }
    void SetMainForm(TCustomForm* f) noexcept { mainForm_ = f; }
    void ProcessMessages();
    int Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const noexcept { return terminated_; }
    int ArgC = 0;
    char** ArgV = nullptr;

private:
    bool showHint_ = true;
    int hintGeneration_ = 1;
    TFont hintWindowFont_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TScreen* Screen;
extern TApplication* Application;
