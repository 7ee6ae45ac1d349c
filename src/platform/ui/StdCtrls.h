#pragma once
// Standard controls: label, edit, memo, combo box, list box, group box, check box, button.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// A single-line edit. It edits whole characters of its text's code page (the one of its
// font's charset: GB, Big5 or UTF-8), never single bytes of one: typing (a key's or an
// input method's whole text, characters beyond the Basic Multilingual Plane included
// where the code page has them), Backspace and Delete, the caret (Left, Right, Home, End,
// Ctrl+Left and Ctrl+Right by word, a press of the mouse), the selection (with Shift, by
// dragging the mouse, a double click selects a word) and the clipboard (Ctrl+C, Ctrl+X,
// Ctrl+V, and Ctrl+Insert, Shift+Delete, Shift+Insert; Ctrl+A selects all); Ctrl+Z undoes,
// Ctrl+Y (or Ctrl+Shift+Z) does again; the right button and the menu key open a menu with
// these. Positions (SelStart, SelLength) count characters of the window text. Text set by
// code puts the caret after the last character and starts a new undo history; entering
// the edit other than by the mouse selects everything when AutoSelect is on, so that what
// is typed then replaces it. While it has the focus the caret blinks, and an input
// method's composition shows at the caret until it is committed.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    ORV_CLASS(TCustomEdit, TWinControl)
    // In bytes of the text; 0 for no limit. What would go past it is not typed or pasted.
    int MaxLength() const noexcept { return maxLength_; }
    void SetMaxLength(int v) noexcept { maxLength_ = v; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool v) noexcept { readOnly_ = v; }
    char PasswordChar() const noexcept { return passwordChar_; }
    void SetPasswordChar(char c);
    bool AutoSelect() const noexcept { return autoSelect_; }
    void SetAutoSelect(bool v) noexcept { autoSelect_ = v; }
    bool WantsChars() const noexcept override { return true; }
    bool FocusOnClick() const noexcept override { return true; }
    void TextInput(const std::string& bytes) override;
    TNotifyEvent OnChange;
    void Paint() override;
    // The text as the window shows it.
    virtual std::string DisplayText() const;
    // The code page of the text: the one of the font's charset.
    int TextCodePage() const;

    int SelStart() const noexcept { return std::min(anchor_, caret_); }
    // Puts the caret there, with nothing selected.
    void SetSelStart(int v);
    int SelLength() const noexcept { return std::abs(caret_ - anchor_); }
    // Selects from SelStart on; the caret goes to the end of the selection.
    void SetSelLength(int v);
    // Where the caret is: the end of the selection that moves with Shift and the mouse.
    int CaretPos() const noexcept { return caret_; }
    std::string SelText() const;
    // Replaces the selection (or puts the text in at the caret) as typing does.
    void SetSelText(const std::string& v);
    void SelectAll();
    // Deletes the selected text.
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    // The clipboard's text up to its first line break, in the text's code page.
    void PasteFromClipboard();
    // Selects the word (or the run of blanks, or the mark) that holds character pos.
    void SelectWord(int pos);

    // Every editing step can be undone: typing (a run of typed characters is one step),
    // Backspace and Delete, cut, paste, SetSelText and ClearSelection.
    bool CanUndo() const noexcept { return !undo_.empty(); }
    void Undo();
    bool CanRedo() const noexcept { return !redo_.empty(); }
    void Redo();
    void ClearUndo();

    // The caret is drawn now (it blinks while the edit has the focus).
    bool CaretShown() const noexcept { return caretShown_; }
    // What an input method composes at the caret, in the text's code page; empty when none.
    const std::string& CompositionText() const noexcept { return preedit_; }
    bool TakesInputMethod() const noexcept override;
    void Composition(const std::string& bytes, int cursor) override;
    TRect CaretRect() override;
    void WndProc(TMessage& m) override;

protected:
    void KeyPress(char& key) override;
    void KeyDown(int& key, TShiftState shift) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void DoEnter() override;
    void DoExit() override;
    bool DefaultContextMenu(TPoint MousePos) override;
    void TextChanged() override;
    virtual void Change();
    void PublishEditProps(TPropList& p);

    // Runs one editing step that Undo can take back (typing steps in a row make one).
    void UserEdit(bool typing, const std::function<void()>& step);
    // Text set by code: what was done before cannot be undone any more.
    void ForgetUndo();
    // Writes an earlier window text back (undo, redo). A masked edit puts it into its places.
    virtual void RestoreWindowText(const std::string& windowText);

    // The editing steps, on characters of the window text. A masked edit does them its
    // own way, so that its literals stay where the mask puts them.
    virtual std::vector<std::string> WindowChars() const;
    virtual void ReplaceSelection(const std::string& bytes);
    virtual void DeleteSelection();
    // Deletes the selection, else the character after (forward) or before the caret.
    virtual void DeleteChar(bool forward);
    // Caret and anchor, clamped to the window text.
    void SetCaret(int caret, int anchor);
    void SetCaret(int caret) { SetCaret(caret, caret); }
    // Writes the text of an editing step and puts the caret after what it put in.
    void SetEditedText(const std::string& s, int caret);

private:
    struct TEditState {
        std::string Text;  // the window text
        int Caret, Anchor;
    };
    std::vector<std::string> DisplayChars() const;
    // What the window shows: the display characters with the composition at the caret,
    // and where the caret stands in them.
    std::vector<std::string> ShownChars() const;
    int ShownCaret() const;
    int PrefixWidth(const std::vector<std::string>& chars, int n);
    int CharAt(int x);
    int CharUnder(int x);
    void ScrollToCaret();
    void MoveCaret(int to, bool extend);
    int WordStep(bool forward);
    TEditState State() const;
    void Restore(const TEditState& state);
    void RestartBlink();
    void StopBlink();
    void CaretMoved();
    std::vector<TEditState> undo_, redo_;
    bool typingRun_ = false;  // the last step was typing, and the caret has not moved since
    bool restoring_ = false;
    std::string preedit_;
    int preeditCursor_ = 0;
    bool caretShown_ = true;
    int maxLength_ = 0;
    bool readOnly_ = false;
    char passwordChar_ = 0;
    bool autoSelect_ = true;
    int caret_ = 0, anchor_ = 0;
    int scroll_ = 0;          // pixels of the text scrolled out on the left
    bool editing_ = false;    // an editing step is writing the text
    bool selecting_ = false;  // the mouse was pressed here and not yet released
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
    // Several lines are typed at their end; the caret and selection of a single-line
    // edit are not a memo's.
    void KeyPress(char& key) override;
    void KeyDown(int& key, TShiftState shift) override { TWinControl::KeyDown(key, shift); }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override { TWinControl::MouseDown(b, s, x, y); }
    void MouseMove(TShiftState s, int x, int y) override { TWinControl::MouseMove(s, x, y); }
    void DoEnter() override { TWinControl::DoEnter(); }
    bool DefaultContextMenu(TPoint) override { return false; }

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
