#pragma once
// TMaskEdit: an edit with an input mask "mask;save-literals;blank". Mask characters
// L l A a C c 0 9 # take input; "\" makes the next character a literal; "!", ">" and
// "<" take no place; any other character is a literal. EditText is what the window
// shows (blanks as the blank character); Text leaves out the literals unless they are
// saved, and shows blanks as spaces. Each place holds one whole character of the text's
// code page: a Chinese literal is one place, and C and c take a Chinese character too.
// Editing overwrites places and never moves the literals: typing fills the place at the
// caret (a literal typed where it stands is stepped over), Backspace and Delete blank a
// place, and a paste fills places from the caret on, leaving out what they do not take.
#include <string>
#include <vector>

#include "platform/ui/StdCtrls.h"

class TCustomMaskEdit : public TCustomEdit {
public:
    explicit TCustomMaskEdit(TComponent* owner = nullptr) : TCustomEdit(owner) {}
    ORV_CLASS(TCustomMaskEdit, TCustomEdit)
    const std::string& EditMask() const noexcept { return mask_; }
    void SetEditMask(std::string m);
    bool IsMasked() const noexcept { return !slots_.empty(); }
    std::string EditText() const;
    void SetEditText(const std::string& v);
    std::string Text() const override;
    void SetText(std::string v) override;
    std::string DisplayText() const override;

protected:
    void PublishMaskProps(TPropList& p);
    std::vector<std::string> WindowChars() const override;
    void ReplaceSelection(const std::string& bytes) override;
    void DeleteSelection() override;
    void DeleteChar(bool forward) override;
    void RestoreWindowText(const std::string& windowText) override;

private:
    struct Slot {
        bool Literal;
        std::string Ch;  // the literal, or the input now there (" " for none)
        char Kind;
    };
    void Parse();
    void Sync();
    // The caret after text set by code: at the first blank place.
    void CaretToFirstBlank();
    void Blank(size_t from, size_t to);
    std::string mask_;
    std::vector<Slot> slots_;
    bool saveLiterals_ = true;
    std::string blank_ = "_";
};

class TMaskEdit : public TCustomMaskEdit {
public:
    explicit TMaskEdit(TComponent* owner = nullptr) : TCustomMaskEdit(owner) {}
    ORV_CLASS(TMaskEdit, TCustomMaskEdit)
    void PublishProperties(TPropList& p) override;
};
