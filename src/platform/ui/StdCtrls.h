#pragma once
// Standard controls: label, edit, memo, combo box, list box, group box, check box, button.
#include <string>

#include "platform/ui/Controls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner = nullptr);
    ORV_CLASS(TLabel, TGraphicControl)
    bool AutoSize() const noexcept { return autoSize_; }
    void SetAutoSize(bool v);
    TAlignment Alignment() const noexcept { return alignment_; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const noexcept { return layout_; }
    void SetLayout(TTextLayout v);
    bool Transparent() const noexcept { return transparent_; }
    void SetTransparent(bool v);
    TWinControl* FocusControl() const noexcept { return focusControl_; }
    void SetFocusControl(TWinControl* c) noexcept { focusControl_ = c; }
    void Paint() override;
    bool DialogChar(char ch) override;
    void PublishProperties(TPropList& p) override;
    void AdjustBounds();

protected:
    void TextChanged() override;
    void FontChanged() override;

private:
    bool autoSize_ = true, transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    TWinControl* focusControl_ = nullptr;
};

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    ORV_CLASS(TCustomEdit, TWinControl)
    int MaxLength() const noexcept { return maxLength_; }
    void SetMaxLength(int v) noexcept { maxLength_ = v; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool v) noexcept { readOnly_ = v; }
    char PasswordChar() const noexcept { return passwordChar_; }
    void SetPasswordChar(char c);
    bool WantsChars() const noexcept override { return true; }
    bool FocusOnClick() const noexcept override { return true; }
    void TextInput(const std::string& bytes) override;
    TNotifyEvent OnChange;
    void Paint() override;
    // The text as the window shows it.
    virtual std::string DisplayText() const;

protected:
    void KeyPress(char& key) override;
    void KeyDown(int& key, TShiftState shift) override;
    void TextChanged() override;
    virtual void Change();
    void PublishEditProps(TPropList& p);

private:
    int maxLength_ = 0;
    bool readOnly_ = false;
    char passwordChar_ = 0;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner = nullptr) : TCustomEdit(owner) {}
    ORV_CLASS(TEdit, TCustomEdit)
    void PublishProperties(TPropList& p) override;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* owner = nullptr);
    ORV_CLASS(TMemo, TCustomEdit)
    TStrings& Lines() noexcept { return lines_; }
    void SetLines(const TStrings& v) { lines_.Assign(v); }
    std::string Text() const override { return lines_.Text(); }
    void SetText(std::string v) override { lines_.SetText(v); }
    bool WordWrap() const noexcept { return wordWrap_; }
    void SetWordWrap(bool v) noexcept { wordWrap_ = v; }
    void TextInput(const std::string& bytes) override;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void KeyPress(char& key) override;

private:
    TStringList lines_;
    bool wordWrap_ = true;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* owner = nullptr);
    ORV_CLASS(TCustomComboBox, TWinControl)
    TComboBoxStyle Style() const noexcept { return style_; }
    virtual void SetStyle(TComboBoxStyle v);
    TStrings& Items() noexcept { return items_; }
    void SetItems(const TStrings& v) { items_.Assign(v); }
    int ItemIndex() const noexcept { return itemIndex_; }
    // -1 clears the selection; an index outside the items raises EListError.
    void SetItemIndex(int v);
    bool Sorted() const noexcept { return sorted_; }
    void SetSorted(bool v);
    int DropDownCount() const noexcept { return dropDownCount_; }
    void SetDropDownCount(int v) noexcept { dropDownCount_ = v; }
    std::string Text() const override;
    void SetText(std::string v) override;
    bool WantsChars() const noexcept override { return style_ == csDropDown || style_ == csSimple; }
    bool FocusOnClick() const noexcept override { return true; }
    TNotifyEvent OnChange;
    void Paint() override;

protected:
    void KeyDown(int& key, TShiftState shift) override;
    void PublishComboProps(TPropList& p);

private:
    void ItemsChanged();
    TStringList items_;
    int itemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    bool sorted_ = false;
    int dropDownCount_ = 8;
};

class TComboBox : public TCustomComboBox {
public:
    explicit TComboBox(TComponent* owner = nullptr) : TCustomComboBox(owner) {}
    ORV_CLASS(TComboBox, TCustomComboBox)
    void PublishProperties(TPropList& p) override;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner = nullptr);
    ORV_CLASS(TListBox, TWinControl)
    bool FocusOnClick() const noexcept override { return true; }
    TListBoxStyle Style() const noexcept { return style_; }
    void SetStyle(TListBoxStyle v);
    TStrings& Items() noexcept { return items_; }
    void SetItems(const TStrings& v) { items_.Assign(v); }
    int ItemIndex() const noexcept { return itemIndex_; }
    void SetItemIndex(int v);
    bool MultiSelect() const noexcept { return multiSelect_; }
    void SetMultiSelect(bool v) noexcept { multiSelect_ = v; }
    bool Sorted() const noexcept { return sorted_; }
    void SetSorted(bool v);
    int ItemHeight() const noexcept { return itemHeight_; }
    void SetItemHeight(int v) noexcept { itemHeight_ = v; }
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    TStringList items_;
    int itemIndex_ = -1, itemHeight_ = 13;
    TListBoxStyle style_ = lbStandard;
    bool multiSelect_ = false, sorted_ = false;
};

class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* owner = nullptr);
    ORV_CLASS(TCustomGroupBox, TCustomControl)
    void Paint() override;
    bool DialogChar(char ch) override;
};

class TGroupBox : public TCustomGroupBox {
public:
    explicit TGroupBox(TComponent* owner = nullptr) : TCustomGroupBox(owner) {}
    ORV_CLASS(TGroupBox, TCustomGroupBox)
    void PublishProperties(TPropList& p) override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner = nullptr);
    ORV_CLASS(TCheckBox, TWinControl)
    bool FocusOnClick() const noexcept override { return true; }
    TCheckBoxState State() const noexcept { return state_; }
    void SetState(TCheckBoxState v);
    bool Checked() const noexcept { return state_ == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const noexcept { return allowGrayed_; }
    void SetAllowGrayed(bool v) noexcept { allowGrayed_ = v; }
    TAlignment Alignment() const noexcept { return alignment_; }
    void SetAlignment(TAlignment v);
    void Click() override;
    bool DialogChar(char ch) override;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void KeyPress(char& key) override;

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = taRightJustify;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner = nullptr);
    ORV_CLASS(TButton, TWinControl)
    bool FocusOnClick() const noexcept override { return true; }
    int ModalResult() const noexcept { return modalResult_; }
    void SetModalResult(int v) noexcept { modalResult_ = v; }
    bool DialogChar(char ch) override;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void KeyPress(char& key) override;

private:
    int modalResult_ = 0;
};

// Draws the raised or sunken frame of a 3-D control.
void DrawFrame3D(TCanvas& c, TRect r, TColor topLeft, TColor bottomRight, int width);
// The background and sunken frame of an edit or list field.
void DrawSunkenField(TCanvas& c, TRect r, TColor fill);
// Colours for drawing one item of a list: the highlight behind a selected item (filling
// back), else the given text colour.
void SetItemColors(TCanvas& c, bool selected, TRect back, TColor textColor);
