#pragma once
// TSelectPanel: a framed box in which a user enters one selection condition: a range
// (begin and end value), a list of chosen values, or, in the user-choice style, either
// of the two, switched by a check box. Each input has a lookup button that asks the
// owner form (WM_OPENWIN) to open its lookup window. On leaving the panel the range is
// put in order by the kind of value entered. The panel builds no condition itself: its
// user reads Style, UserChoice, the two edit texts and the list items. Besides the clicks,
// F2 in an edit or in the list asks for its lookup as its button does, Delete in the list
// deletes the selected entries as the delete button does, and Enter moves on to the next
// control.
#include <functional>
#include <string>

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };

using TOpenWinClickEvent = std::function<void(TComponent* SenderParent, TComponent* Sender)>;
using TDeleteClickEvent = std::function<void(TComponent* Sender, bool& Accept)>;
using TStyleChangingEvent =
    std::function<void(TComponent* Sender, TSelectStyle NowStyle, TSelectStyle& NewStyle, bool& Accept)>;
using TStyleChangeEvent = std::function<void(TComponent* Sender, TSelectStyle OldStyle, TSelectStyle NewStyle)>;
using TListViewSelectItemEvent =
    std::function<void(TComponent* Sender, TListItem* xItem, int xIndex, bool xIsSelect)>;
using TListViewDataChangeEvent = std::function<void(TComponent* Sender, TListItem* Item, TItemChange Change)>;
using TListViewDataChangingEvent =
    std::function<void(TComponent* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;

class TVorCheckBox : public TBitCheckBox {
public:
    explicit TVorCheckBox(TComponent* owner = nullptr) : TBitCheckBox(owner) {}
    ORV_CLASS(TVorCheckBox, TBitCheckBox)
};

class TVorMaskEdit : public TMaskEdit {
public:
    explicit TVorMaskEdit(TComponent* owner = nullptr) : TMaskEdit(owner) {}
    ORV_CLASS(TVorMaskEdit, TMaskEdit)
    // While true the edit raises no change notification.
    bool ChangeLocked = false;

protected:
    void Change() override;
};

class TVorListView : public TListView {
public:
    explicit TVorListView(TComponent* owner = nullptr) : TListView(owner) {}
    ORV_CLASS(TVorListView, TListView)
    bool ColumnsAutoSize() const noexcept { return columnsAutoSize_; }
    void SetColumnsAutoSize(bool v) noexcept { columnsAutoSize_ = v; }
    void PublishProperties(TPropList& p) override;

protected:
    // A press first takes the focus; a list that cannot keep it ignores the press.
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    bool columnsAutoSize_ = true;
};

class TSelectPanel : public TGroupBox {
public:
    explicit TSelectPanel(TComponent* AOwner = nullptr);
    ~TSelectPanel() override;
    ORV_CLASS(TSelectPanel, TGroupBox)

    void SetEnabled(bool Value) override;
    void SetFocus() override;
    void WndProc(TMessage& m) override;
    void PublishProperties(TPropList& p) override;

    // Published properties.
    bool AutoChangeDateSite() const noexcept { return autoChangeDateSite_; }
    void SetAutoChangeDateSite(bool v) noexcept { autoChangeDateSite_ = v; }
    const TStrings& BeginWords() const noexcept { return beginWords_; }
    void SetBeginWords(const TStrings& Value);
    const TStrings& FinalWords() const noexcept { return finalWords_; }
    void SetFinalWords(const TStrings& Value);
    bool ColumnsAutoSize() const noexcept { return listView_->ColumnsAutoSize(); }
    void SetColumnsAutoSize(bool v) noexcept { listView_->SetColumnsAutoSize(v); }
    bool CanOpenWin() const noexcept { return canOpenWin_; }
    void SetCanOpenWin(bool Value);
    TCheckDuplicate CheckDuplicate() const noexcept { return checkDuplicate_; }
    void SetCheckDuplicate(TCheckDuplicate Value);
    TStrings& ChildHints() noexcept { return childHints_; }
    // nullptr is ignored; an empty list empties the hints.
    void SetChildHints(const TStrings* Value);
    // A snapshot: changing the returned list does not reach the columns.
    TStrings& ColumnCaptions();
    void SetColumnCaptions(const TStrings& Value);
    TListColumns& Columns() noexcept { return listView_->Columns(); }
    void SetColumns(const TListColumns& Value) { listView_->Columns().Assign(Value); }
    TDateType DateType() const noexcept { return dateType_; }
    void SetDateType(TDateType v) noexcept { dateType_ = v; }
    const std::string& DateSign() const noexcept { return dateSign_; }
    void SetDateSign(std::string v) { dateSign_ = std::move(v); }
    const std::string& Discard() const noexcept { return discard_; }
    void SetDiscard(std::string v) { discard_ = std::move(v); }
    const std::string& EditMask() const noexcept { return editMask_; }
    void SetEditMask(const std::string& Value);
    int GlyphIndex() const noexcept { return glyphIndex_; }
    void SetGlyphIndex(int Value);
    const std::string& HintWord() const noexcept { return hintWord_; }
    void SetHintWord(const std::string& Value);
    bool HideSelection() const noexcept { return listView_->HideSelection(); }
    void SetHideSelection(bool v) { listView_->SetHideSelection(v); }
    TListItems& Items() noexcept { return listView_->Items(); }
    void SetItems(const TListItems& Value) { listView_->Items().Assign(Value); }
    int OtherHeight() const noexcept { return otherHeight_; }
    void SetOtherHeight(int v) noexcept { otherHeight_ = v; }
    int OtherWidth() const noexcept { return otherWidth_; }
    void SetOtherWidth(int v) noexcept { otherWidth_ = v; }
    bool ShowColumnHeader() const noexcept { return listView_->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool v) { listView_->SetShowColumnHeaders(v); }
    bool SortListBox() const noexcept { return sortListBox_; }
    void SetSortListBox(bool Value);
    TSelectStyle Style() const noexcept { return style_; }
    void SetStyle(TSelectStyle Value);
    bool UseDiscard() const noexcept { return useDiscard_; }
    void SetUseDiscard(bool v) noexcept { useDiscard_ = v; }
    bool UserChoice() const noexcept { return userChoice_; }
    void SetUserChoice(bool Value);
    bool UseVertical() const noexcept { return useVertical_; }
    void SetUseVertical(bool Value);
    TValueType ValueType() const noexcept { return valueType_; }
    void SetValueType(TValueType v) noexcept { valueType_ = v; }

    // The children, for the user that reads the condition.
    TVorCheckBox* TypeCheckBox() const noexcept { return typeCheckBox_; }
    TPanel* RangePanel() const noexcept { return rangePanel_; }
    TLabel* BeginLabel() const noexcept { return beginLabel_; }
    TVorMaskEdit* BeginEdit() const noexcept { return beginEdit_; }
    TF2Button* BeginButton() const noexcept { return beginButton_; }
    TLabel* EndLabel() const noexcept { return endLabel_; }
    TVorMaskEdit* EndEdit() const noexcept { return endEdit_; }
    TF2Button* EndButton() const noexcept { return endButton_; }
    TPanel* ListPanel() const noexcept { return listPanel_; }
    TF2Button* ListButton() const noexcept { return listButton_; }
    TGSpeedButton* DeleteButton() const noexcept { return deleteButton_; }
    TGSpeedButton* ClearButton() const noexcept { return clearButton_; }
    TVorListView* ListView() const noexcept { return listView_; }

    // The text the begin edit shows when empty under the current mask.
    const std::string& BlankText() const noexcept { return blankText_; }
    // The range reading of a date text under DateType and DateSign; 0 for no date.
    double ReadDate(const std::string& Text) const;

    TOpenWinClickEvent OnOpenWinClick;
    TNotifyEvent OnClearClick;
    TDeleteClickEvent OnDeleteClick;
    TNotifyEvent OnTypeClick;
    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;
    TListViewSelectItemEvent OnItemSelect;
    TListViewDataChangeEvent OnItemChange;
    TListViewDataChangingEvent OnItemChanging;

protected:
    void DoExit() override;
    void FontChanged() override;

private:
    bool Designing() const noexcept { return (ComponentState() & csDesigning) != 0; }
    bool Loading() const noexcept { return (ComponentState() & csLoading) != 0; }
    bool ListShowing() const noexcept;
    int CaptionHeight();
    void SizeCheckBox();
    void RangePlacement();
    void ListPlacement();
    void UserChoicePlacement();
    void HorizontalLayout();
    void VerticalLayout();
    void ListLayout();
    void FullLayout(TSelectStyle s);
    void Relayout();
    void ApplyVisibility(TSelectStyle s);
    void SizeSwap();
    void SetWords(TStrings& own, const TStrings& Value, TLabel* label);
    const std::string& Word(const TStrings& words, int i, TLabel* label) const;
    void ApplyHints();
    void RemoveDuplicates();
    int CompareItems(TListItem* a, TListItem* b);
    void ColumnClicked(int column);
    void TypeClick();
    void LookupClick(TWinControl* control);
    void DeleteClick();
    void ClearClick();
    void OrderRange();
    void HookChild(TControl* c, bool keepSender);
    void HookDrag(TControl* c);
    void HookDock(TWinControl* c);
    void HookKeys(TWinControl* c);
    void ChildKey(TWinControl* c, int& key, TShiftState shift);

    TVorCheckBox* typeCheckBox_ = nullptr;
    TPanel* rangePanel_ = nullptr;
    TLabel* beginLabel_ = nullptr;
    TVorMaskEdit* beginEdit_ = nullptr;
    TF2Button* beginButton_ = nullptr;
    TLabel* endLabel_ = nullptr;
    TVorMaskEdit* endEdit_ = nullptr;
    TF2Button* endButton_ = nullptr;
    TPanel* listPanel_ = nullptr;
    TF2Button* listButton_ = nullptr;
    TGSpeedButton* deleteButton_ = nullptr;
    TGSpeedButton* clearButton_ = nullptr;
    TVorListView* listView_ = nullptr;

    bool autoChangeDateSite_ = true;
    TStringList beginWords_, finalWords_, childHints_, columnCaptions_;
    bool canOpenWin_ = true;
    TCheckDuplicate checkDuplicate_ = cd_None;
    TDateType dateType_ = dt_NoneCare;
    std::string dateSign_ = "/";
    std::string discard_;
    std::string editMask_;
    int glyphIndex_ = 8;
    std::string hintWord_;
    int otherHeight_ = 105, otherWidth_ = 200;
    bool sortListBox_ = false;
    TSelectStyle style_ = sp_Range;
    bool useDiscard_ = false;
    bool userChoice_ = true;
    bool useVertical_ = false;
    TValueType valueType_ = vt_String;

    std::string blankText_;
    int sortColumn_ = 0;
    bool sortAscending_ = true;
    bool enabled_ = true;
    bool built_ = false;
};
