#pragma once
// TMaskEdit: an edit with an input mask "mask;save-literals;blank". Mask characters
// L l A a C c 0 9 # take input; "\" makes the next character a literal; "!", ">" and
// "<" take no place; any other character is a literal. EditText is what the window
// shows (blanks as the blank character); Text leaves out the literals unless they are
// saved, and shows blanks as spaces.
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
    void TextInput(const std::string& bytes) override;

protected:
    void KeyPress(char& key) override;
    void PublishMaskProps(TPropList& p);

private:
    struct Slot {
        bool Literal;
        char Ch;  // the literal, or the input now there (' ' for none)
        char Kind;
    };
    void Parse();
    void Sync();
    std::string mask_;
    std::vector<Slot> slots_;
    bool saveLiterals_ = true;
    char blank_ = '_';
};

class TMaskEdit : public TCustomMaskEdit {
public:
    explicit TMaskEdit(TComponent* owner = nullptr) : TCustomMaskEdit(owner) {}
    ORV_CLASS(TMaskEdit, TCustomMaskEdit)
    void PublishProperties(TPropList& p) override;
};
