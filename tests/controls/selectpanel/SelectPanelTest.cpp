// The selection panel: styles, layouts, its list, its range in order and its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/SelectPnl.h"
#include "platform/core/TypInfo.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// The panel's built-in captions and hints are held in the ANSI code page, while the literals in
// this file are UTF-8. Expected Chinese texts pass through here first, since the raw bytes of the
// two encodings differ and a direct comparison would fail.
std::string A(const char* utf8) { return text::Ansi(utf8); }

// Left, top, width and height, not left, top, right and bottom. Equality asks for all four figures
// to match, so a control that keeps its size but moves by one pixel still fails a layout check.
struct Box {
    int l, t, w, h;
    bool operator==(const Box& o) const { return l == o.l && t == o.t && w == o.w && h == o.h; }
};
// googletest finds this operator through the namespace of Box and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.l << ", " << b.t << ", " << b.w << " x " << b.h << ")";
}
// Left and top count from the control's parent. A child of the range or list panel is therefore
// measured inside that inner panel, not inside the selection panel.
Box BoxOf(const TControl* c) { return Box{c->Left(), c->Top(), c->Width(), c->Height()}; }
// The children of the part a style does not show keep whatever layout they had.
constexpr Box kSkip{-1, -1, -1, -1};
// A left of -1 alone marks a box as skipped, so a real expected box must not use that value. As a
// macro it reports the line of the caller and the control's expression. The box argument is
// evaluated more than once, which is harmless for the plain table fields passed here.
#define EXPECT_BOX(control, box)                                           \
    do {                                                                   \
        if ((box).l != -1) {                                               \
            EXPECT_EQ(BoxOf(control), box) << #control;                    \
        }                                                                  \
    } while (0)

// A form that records the lookup requests it receives.
class TLookupForm : public TForm {
public:
    using TForm::TForm;
    // The lookup request carries the control to be filled as a pointer in LParam. The message is
    // recorded first and then handed on like the others, so the form's normal handling stays
    // intact.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_OPENWIN) requests.push_back(reinterpret_cast<TControl*>(m.LParam));
        TForm::WndProc(m);
    }
    // Controls in the order their requests arrived. The pointers do not own anything and go stale
    // once the form and its panel are deleted.
    std::vector<TControl*> requests;
};

// The headless backend measures every wide character as wide as the font is high and
// every other as half that, so the figures below are exact.
class SelectPanelTest : public testing::Test {
protected:
    // The headless backend is chosen before the first control is created, so that the measurements
    // and layouts of these controls come from it. The form is not shown here; tests that need the
    // focus call Show themselves.
    void SetUp() override {
        ui::UseBackend(ui::BackendKind::Headless);
        // Dialogs are answered with OK at once, so nothing waits for a user. The earlier handler
        // is kept because the setting outlives this fixture and TearDown has to put it back.
        previousDialogs = SetDialogHandler([](const TDialogRequest&) { return static_cast<int>(mrOk); });
        form = new TLookupForm();
        form->SetBounds(0, 0, 600, 400);
        // The form is passed as owner, which decides who frees the panel, while SetParent decides
        // where it is shown. Both are needed, and the panel must not be deleted separately.
        panel = new TSelectPanel(form);
        panel->SetParent(form);
        outside = new TEdit(form);
        outside->SetParent(form);
        // At 300 from the top the edit lies clear of the panel, which reaches down to 105 at most
        // in the styles tested, and gives the focus somewhere to go outside it.
        outside->SetBounds(0, 300, 100, 21);
    }
    // Deleting the form also frees the panel and the outside edit it owns, so all three pointers
    // dangle until SetUp runs again. Table tests call this pair inside their loops; they must
    // finish with SetUp, because googletest runs TearDown once more at the end.
    void TearDown() override {
        delete form;
        SetDialogHandler(previousDialogs);
    }
    // The first text of a row becomes the caption and the rest become sub-items. A row needs at
    // least one text, as the first is read without a check; a row shorter than the columns simply
    // has fewer sub-items.
    void AddItems(std::initializer_list<std::vector<std::string>> rows) {
        for (const auto& r : rows) {
            // The reference is used again after the caption is set. With a list that keeps itself
            // sorted the item may have changed place by then, so this relies on the reference
            // following the item and not its index.
            TListItem& it = panel->Items().Add();
            it.SetCaption(r[0]);
            for (size_t i = 1; i < r.size(); ++i) it.SubItems().Add(r[i]);
        }
    }
    // Reads the captions in the list's present order, so one comparison checks both which items
    // remain and how they are sorted.
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < panel->Items().Count(); ++i) out.push_back(panel->Items()[i].Caption());
        return out;
    }
    // Enters the range and leaves the panel the way a user does: focus in, focus out.
    void EnterAndLeave(const std::string& b, const std::string& e) {
        // Both texts are in place before the focus enters, so the ordering that runs on leaving
        // sees the complete range. On a second call the focus is still on the outside edit, and
        // entering and leaving start afresh.
        panel->BeginEdit()->SetText(b);
        panel->EndEdit()->SetText(e);
        // Focus can move only on a visible form. The check lets table tests call this helper
        // repeatedly while showing the form once.
        if (!form->Visible()) form->Show();
        panel->BeginEdit()->SetFocus();
        outside->SetFocus();
    }

    TDialogHandler previousDialogs;
    TLookupForm* form = nullptr;
    TSelectPanel* panel = nullptr;
    TEdit* outside = nullptr;
};

TEST_F(SelectPanelTest, NewPanelHasItsDefaultsAndUnhintedChildrenInOrder) {
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(panel->Height(), 45);
    // The other size waits in reserve: a panel that changes between the range style and another
    // one trades 353 x 45 for 200 x 105 and stores the size it gave up here.
    EXPECT_EQ(panel->OtherWidth(), 200);
    EXPECT_EQ(panel->OtherHeight(), 105);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_TRUE(panel->CanOpenWin());
    EXPECT_TRUE(panel->AutoChangeDateSite());
    EXPECT_TRUE(panel->ColumnsAutoSize());
    EXPECT_EQ(panel->GlyphIndex(), 8);
    EXPECT_EQ(panel->DateSign(), "/");
    EXPECT_EQ(panel->HintWord(), A("区间选择"));
    // The first word labels the range style and the second the user-choice style. By default both
    // are the same, so changing style leaves the caption as it was.
    EXPECT_EQ(panel->BeginWords().Items(), (std::vector<std::string>{A("起"), A("起")}));
    EXPECT_EQ(panel->FinalWords().Items(), (std::vector<std::string>{A("止"), A("止")}));
    // The count is asserted, not just expected, because index 8 is read below and would lie beyond
    // a shorter list.
    ASSERT_EQ(panel->ChildHints().Count(), 9);
    EXPECT_EQ(panel->ChildHints()[0], A("用户自定输入方式"));
    EXPECT_EQ(panel->ChildHints()[8], A("多选-删除己选信息"));
    // The constructor's "Data" caption makes no column.
    EXPECT_EQ(panel->ColumnCaptions().Count(), 0);
    EXPECT_EQ(panel->Columns().Count(), 0);

    // Component names are compared as one list, so a child that is added, renamed or created in
    // another order shows up here.
    std::vector<std::string> names;
    for (TComponent* c : panel->ComponentList()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"TypeCheckBox", "RangePanel", "BeginLabel", "BeginEdit", "BeginButton",
                                               "EndLabel", "EndEdit", "EndButton", "ListPanel", "ListButton",
                                               "DeleteButton", "ClearButton", "ListView"}));
    EXPECT_EQ(panel->BeginEdit()->Hint(), "") << "a panel made by code keeps unhinted children";

    TVorListView* lv = panel->ListView();
    EXPECT_TRUE(lv->MultiSelect());
    EXPECT_TRUE(lv->RowSelect());
    EXPECT_TRUE(lv->ReadOnly());
    EXPECT_FALSE(lv->ShowColumnHeaders());
    EXPECT_FALSE(lv->HideSelection());
    EXPECT_EQ(lv->ViewStyle(), vsReport);
    EXPECT_EQ(lv->Cursor(), crHandPoint);
    EXPECT_EQ(panel->DeleteButton()->GlyphIndex(), 47);
    EXPECT_EQ(panel->ClearButton()->GlyphIndex(), 4);
    EXPECT_EQ(panel->ClearButton()->NumGlyphs(), 2);
    EXPECT_FALSE(panel->ListButton()->AutoAlign());
    EXPECT_TRUE(panel->BeginButton()->AutoAlign());

    // A form designer finds the panel's events under their own types.
    const std::pair<const char*, const char*> events[] = {
        {"OnOpenWinClick", "TOpenWinClickEvent"}, {"OnClearClick", "TNotifyEvent"},
        {"OnDeleteClick", "TDeleteClickEvent"}, {"OnTypeClick", "TNotifyEvent"},
        {"OnStyleChanging", "TStyleChangingEvent"}, {"OnStyleChange", "TStyleChangeEvent"},
        {"OnExit", "TNotifyEvent"}, {"OnItemSelect", "TListViewSelectItemEvent"},
        {"OnItemChange", "TListViewDataChangeEvent"}, {"OnItemChanging", "TListViewDataChangingEvent"},
        {"OnKeyDown", "TKeyEvent"}, {"OnKeyUp", "TKeyEvent"}, {"OnKeyPress", "TKeyPressEvent"},
        {"OnDragDrop", "TDragDropEvent"}, {"OnDragOver", "TDragOverEvent"}, {"OnEndDrag", "TEndDragEvent"},
        {"OnStartDrag", "TStartDragEvent"}, {"OnEndDock", "TEndDragEvent"}, {"OnStartDock", "TStartDockEvent"},
        {"OnDockDrop", "TDockDropEvent"}, {"OnDockOver", "TDockOverEvent"},
        {"OnGetSiteInfo", "TGetSiteInfoEvent"}, {"OnUnDock", "TUnDockEvent"}};
    // A property is looked up by name, and its type name must match exactly, since that is how a
    // designer pairs an event with a handler. The lookup result is asserted first because the
    // following lines dereference it.
    for (const auto& [event, type] : events) {
        auto info = GetPropInfo(panel, event);
        ASSERT_TRUE(info) << event;
        EXPECT_EQ(info->TypeName, type) << event;
        EXPECT_EQ(info->Kind, tkMethod) << event;
    }
    const std::pair<const char*, const char*> drag[] = {
        {"DragMode", "TDragMode"}, {"DragKind", "TDragKind"}, {"DragCursor", "TCursor"}, {"DockSite", "Boolean"}};
    for (const auto& [prop, type] : drag) {
        auto info = GetPropInfo(panel, prop);
        ASSERT_TRUE(info) << prop;
        EXPECT_EQ(info->TypeName, type) << prop;
    }
    // Writes the value by property name and reads it back through the getter, which shows that the
    // published property and the panel's own accessor share one state.
    SetOrdProp(panel, "DragKind", dkDock);
    EXPECT_EQ(panel->DragKind(), dkDock);
}

TEST_F(SelectPanelTest, EachStyleLaysItsControlsOutAtTheDesignedFigures) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. The panel comes in as
        // an argument because each case runs on a newly made one, which does not exist yet when
        // the table is built.
        void (*setup)(TSelectPanel*);
        // The figures chain from left to right. In the horizontal range the begin edit starts at
        // 14 and is 135 wide, ending at 149; its button follows at 151 and ends at 174, and the
        // end label follows at 176.
        Box panel, range, beginLabel, beginEdit, beginButton, endLabel, endEdit, endButton;
        // In the list style the view takes 169 of the 195 pixels and the buttons stand 2 further
        // right at 171. They are 23 high and stacked without gaps, at 0, 23 and 46.
        Box list, listView, listButton, deleteButton, clearButton, checkBox;
        bool checkVisible, rangeVisible;
    } cases[] = {
        {"horizontal range", [](TSelectPanel*) {},
         {0, 0, 353, 45}, {2, 16, 348, 26},
         {2, 1, 11, 13}, {14, 1, 135, 24}, {151, 1, 23, 23}, {176, 1, 11, 13}, {189, 1, 135, 24}, {326, 1, 23, 23},
         {2, 16, 348, 26}, kSkip, kSkip, kSkip, kSkip, {16, 17, 68, 15},
         false, true},
        {"list", [](TSelectPanel* p) { p->SetStyle(sp_Discrete); },
         {0, 0, 200, 105}, {2, 16, 195, 86},
         kSkip, kSkip, kSkip, kSkip, kSkip, kSkip,
         {2, 16, 195, 86}, {0, 0, 169, 86}, {171, 0, 23, 23}, {171, 23, 23, 23}, {171, 46, 23, 23}, {16, 17, 68, 15},
         false, false},
        {"vertical range", [](TSelectPanel* p) { p->SetUseVertical(true); },
         {0, 0, 200, 105}, {2, 16, 195, 86},
         {2, 12, 11, 13}, {15, 12, 155, 24}, {171, 12, 23, 23}, {2, 48, 11, 13}, {15, 48, 155, 24}, {171, 48, 23, 23},
         {2, 16, 195, 86}, kSkip, kSkip, kSkip, kSkip, {16, 17, 68, 15},
         false, true},
        {"user choice", [](TSelectPanel* p) { p->SetStyle(sp_UserChoice); },
         {0, 0, 200, 105}, {2, 29, 196, 74},
         {2, 8, 11, 13}, {15, 8, 156, 24}, {172, 8, 23, 23}, {2, 40, 11, 13}, {15, 40, 156, 24}, {172, 40, 23, 23},
         {2, 29, 196, 74}, {0, 0, 170, 74}, {172, 0, 23, 23}, {172, 23, 23, 23}, {172, 46, 23, 23}, {16, 14, 68, 15},
         true, false},
        {"horizontal range without lookup buttons", [](TSelectPanel* p) { p->SetCanOpenWin(false); },
         {0, 0, 353, 45}, {2, 16, 348, 26},
         // (348 - 2 - 11 - 11 - 4) / 2 = 160; the end label 4 right of the begin edit
         {2, 1, 11, 13}, {14, 1, 160, 24}, {151, 1, 23, 23}, {178, 1, 11, 13}, {191, 1, 160, 24}, {326, 1, 23, 23},
         {2, 16, 348, 26}, kSkip, kSkip, kSkip, kSkip, {16, 17, 68, 15},
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the panel made by the fixture or by the previous case, so that a style or size
        // swap from one case cannot reach the next. TearDown has to come first, or the old form
        // would leak.
        TearDown();
        SetUp();
        c.setup(panel);
        EXPECT_EQ(BoxOf(panel), c.panel);
        EXPECT_BOX(panel->RangePanel(), c.range);
        EXPECT_BOX(panel->BeginLabel(), c.beginLabel);
        EXPECT_BOX(panel->BeginEdit(), c.beginEdit);
        EXPECT_BOX(panel->BeginButton(), c.beginButton);
        EXPECT_BOX(panel->EndLabel(), c.endLabel);
        EXPECT_BOX(panel->EndEdit(), c.endEdit);
        EXPECT_BOX(panel->EndButton(), c.endButton);
        EXPECT_BOX(panel->ListPanel(), c.list);
        EXPECT_BOX(panel->ListView(), c.listView);
        EXPECT_BOX(panel->ListButton(), c.listButton);
        EXPECT_BOX(panel->DeleteButton(), c.deleteButton);
        EXPECT_BOX(panel->ClearButton(), c.clearButton);
        EXPECT_BOX(panel->TypeCheckBox(), c.checkBox);
        EXPECT_EQ(panel->TypeCheckBox()->Visible(), c.checkVisible);
        EXPECT_EQ(panel->RangePanel()->Visible(), c.rangeVisible);
        // Exactly one of the two inner panels shows in each case, so the list's visibility needs
        // no column of its own in the table.
        EXPECT_EQ(panel->ListPanel()->Visible(), !c.rangeVisible);
    }
}

TEST_F(SelectPanelTest, StyleChangeSwapsSizeOnlyToAndFromRange) {
    panel->SetStyle(sp_Discrete);
    // Leaving the range style trades the two sizes: 353 x 45 goes into reserve and 200 x 105
    // becomes the panel's size. Going back below reverses the trade, so no size is lost.
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 200, 105}));
    EXPECT_EQ(panel->OtherWidth(), 353);
    EXPECT_EQ(panel->OtherHeight(), 45);
    panel->SetStyle(sp_UserChoice);  // neither is the range style
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 200, 105}));
    panel->SetStyle(sp_Range);
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 353, 45}));
    EXPECT_EQ(panel->OtherWidth(), 200);
    EXPECT_EQ(panel->OtherHeight(), 105);

    // The vertical range already has the other size; the list keeps it.
    panel->SetUseVertical(true);
    // Turning the range vertical makes the same trade as leaving the range style. The change to
    // the list below must not trade again, or the panel would fall back to 353 x 45.
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 200, 105}));
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 200, 105}));
    EXPECT_EQ(panel->OtherWidth(), 353);
    // UseVertical outside the range style is ignored.
    panel->SetUseVertical(false);
    // The flag still holds the true set while the style was a range; the call with false, made in
    // the list style, left it alone.
    EXPECT_TRUE(panel->UseVertical());
}

TEST_F(SelectPanelTest, StyleChangingHandlerVetoesOrRedirects) {
    std::vector<std::string> events;
    // The next style arrives by reference, as does the acceptance flag, so a handler can refuse
    // the change or replace its target. The event comes before the panel has altered anything.
    panel->OnStyleChanging = [&](TComponent* s, TSelectStyle now, TSelectStyle& next, bool& accept) {
        EXPECT_EQ(s, panel);
        events.push_back("changing " + std::to_string(now) + "->" + std::to_string(next));
        accept = false;
    };
    panel->OnStyleChange = [&](TComponent*, TSelectStyle oldStyle, TSelectStyle newStyle) {
        events.push_back("change " + std::to_string(oldStyle) + "->" + std::to_string(newStyle));
    };
    // Taken before the attempt, to show that a refused change leaves the children's layout alone
    // as well as the style and the panel's size.
    Box before = BoxOf(panel->BeginEdit());
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_EQ(BoxOf(panel), (Box{0, 0, 353, 45}));
    EXPECT_EQ(BoxOf(panel->BeginEdit()), before);
    EXPECT_TRUE(panel->RangePanel()->Visible());
    // The styles are logged as their numeric values, here 0 for the range and 1 for the list.
    // There is no "change" entry, because a refused change does not raise the second event.
    EXPECT_EQ(events, (std::vector<std::string>{"changing 0->1"}));

    events.clear();
    // The acceptance flag is left untouched and the change still goes through, so it arrives as
    // true. The handler needs to write it only to refuse.
    panel->OnStyleChanging = [&](TComponent*, TSelectStyle, TSelectStyle& next, bool&) { next = sp_UserChoice; };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_UserChoice);
    EXPECT_TRUE(panel->TypeCheckBox()->Visible());
    // The event after the change reports the style really taken, 2 for user choice, and not the 1
    // that the caller asked for.
    EXPECT_EQ(events, (std::vector<std::string>{"change 0->2"}));
}

TEST_F(SelectPanelTest, CheckBoxChoosesRangeOrListInUserChoiceOnly) {
    int typeClicks = 0;
    panel->OnTypeClick = [&](TComponent* s) {
        EXPECT_EQ(s, panel);
        ++typeClicks;
    };
    panel->SetUserChoice(false);  // ignored outside the user-choice style
    EXPECT_TRUE(panel->UserChoice());

    panel->SetStyle(sp_UserChoice);
    EXPECT_FALSE(panel->RangePanel()->Visible()) << "a new check box is unchecked";
    // A click on the check box and a call of SetUserChoice take effect on the same state: the box,
    // the panel's flag and the visible inner panel move together.
    panel->TypeCheckBox()->Click();
    EXPECT_TRUE(panel->TypeCheckBox()->Checked());
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_TRUE(panel->RangePanel()->Visible());
    EXPECT_FALSE(panel->ListPanel()->Visible());
    panel->SetUserChoice(false);
    EXPECT_FALSE(panel->TypeCheckBox()->Checked());
    EXPECT_TRUE(panel->ListPanel()->Visible());
    // One count comes from the click and one from SetUserChoice(false), which changes the check
    // box and so raises the event too. The ignored call at the start raised none.
    EXPECT_EQ(typeClicks, 2);
}

TEST_F(SelectPanelTest, DeleteRemovesSelectedItemsUnlessRefusedAndClearEmptiesFirst) {
    panel->SetStyle(sp_Discrete);
    AddItems({{"a"}, {"b"}, {"c"}, {"d"}});
    panel->Items()[1].SetSelected(true);
    panel->Items()[2].SetSelected(true);

    bool refuse = true;
    TComponent* deleteSender = nullptr;
    // The handler captures the refusal flag by reference, so the same handler refuses the first
    // click and lets the second through once the flag is flipped.
    panel->OnDeleteClick = [&](TComponent* s, bool& accept) {
        deleteSender = s;
        accept = !refuse;
    };
    panel->DeleteButton()->Click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The sender is the button, not the panel, unlike the check box event, which names the panel.
    EXPECT_EQ(deleteSender, panel->DeleteButton());
    refuse = false;
    // Nothing is selected anew before this click, so the removal of "b" and "c" also shows that a
    // refusal leaves the selection in place.
    panel->DeleteButton()->Click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "d"}));

    // Starts at a value that no count can have, so the 0 expected later can only come from the
    // handler having run.
    int countSeen = -1;
    TComponent* clearSender = nullptr;
    panel->OnClearClick = [&](TComponent* s) {
        clearSender = s;
        // The count is read inside the handler. Finding 0 there proves that the list is emptied
        // before the event is raised, so a handler can no longer read the old items.
        countSeen = panel->Items().Count();
    };
    panel->ClearButton()->Click();
    EXPECT_EQ(countSeen, 0);
    EXPECT_EQ(clearSender, panel->ClearButton());
}

TEST_F(SelectPanelTest, ColumnClicksSortWithTiesBrokenByTheOtherColumns) {
    panel->SetStyle(sp_Discrete);
    std::vector<std::string> cols = {"No", "Name", "Kind"};
    TStringList captions;
    for (auto& c : cols) captions.Add(c);
    panel->SetColumnCaptions(captions);
    EXPECT_EQ(panel->ColumnCaptions().Items(), cols);
    EXPECT_EQ(panel->Columns().Items(0).Width, -1);
    // The last row has no text for the third column, which lets the sort on that column show how a
    // missing sub-item ranks.
    AddItems({{"2", "b", "x"}, {"1", "B", "y"}, {"1", "a", "y"}, {"3", "a"}});
    // Joins each caption with its first sub-item, so rows that share the caption "1" can still be
    // told apart as "1B" and "1a".
    auto order = [&] {
        std::string s;
        for (int i = 0; i < panel->Items().Count(); ++i)
            s += panel->Items()[i].Caption() + panel->Items()[i].SubItems()[0] + " ";
        return s;
    };
    panel->ListView()->ColumnClick(0);  // the sort column already: descending
    // The direction applies to the tie as well: the two rows with "1" are decided by the name
    // column, and in descending order "B" stands before "a".
    EXPECT_EQ(order(), "3a 2b 1B 1a ");
    panel->ListView()->ColumnClick(0);
    EXPECT_EQ(order(), "1a 1B 2b 3a ");
    panel->ListView()->ColumnClick(1);  // ties ("a", "B"/"b" without case) go to column 0
    EXPECT_EQ(order(), "1a 3a 1B 2b ");
    // Column 2: ties go to column 0, then column 1; a missing sub-item is an empty text.
    panel->ListView()->ColumnClick(2);
    // The row without a third text comes first, then "x", then the two rows with "y". Those tie
    // again on "1" in column 0, and column 1 puts "a" before "B".
    EXPECT_EQ(order(), "3a 2b 1a 1B ");

    // Sorted by text while the list keeps itself sorted.
    panel->ListView()->ColumnClick(0);
    panel->SetSortListBox(true);
    // No column is clicked after this. The new row has to find its place by itself, and "0" sorts
    // before the captions "1", "2" and "3".
    AddItems({{"0", "z"}});
    EXPECT_EQ(panel->Items()[0].Caption(), "0");
}

TEST_F(SelectPanelTest, SortingFollowsTheLocalesOrderRatherThanTheBytes) {
    // By bytes with letters folded, "_" comes after every letter and "-" before the digits.
    panel->SetStyle(sp_Discrete);
    AddItems({{"b"}, {"_b"}, {"B2"}, {"a"}, {"A"}, {"10"}, {"-1"}, {"9"}});
    panel->SetSortListBox(true);
    std::vector<std::string> got = Captions();
    // Gives the position of a caption, so a smaller result means earlier in the list. Comparing
    // pairs leaves open how "a" and "A" stand to one another, which this test does not settle.
    auto at = [&](const char* s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
    EXPECT_LT(at("_b"), at("a"));
    EXPECT_LT(at("_b"), at("10"));
    EXPECT_LT(at("-1"), at("10"));
    // The captions are ordered as text and not as numbers: "10" stands before "9" because its
    // first character is the smaller one.
    EXPECT_LT(at("10"), at("9"));
    EXPECT_LT(at("9"), at("a"));
    EXPECT_LT(at("A"), at("b"));
    EXPECT_LT(at("a"), at("b"));
    // Case does not decide here; the shorter text comes first. By bytes the capital "B" would have
    // put "B2" ahead of "b".
    EXPECT_LT(at("b"), at("B2"));
}

TEST_F(SelectPanelTest, DuplicateCheckRemovesEqualNeighboursWhenTheListShows) {
    struct Case {
        TSelectStyle style;
        TCheckDuplicate check;
        std::vector<std::string> left;
    } cases[] = {
        {sp_Discrete, cd_CaseInsensitive, {"a", "b"}},
        {sp_Discrete, cd_CheckCase, {"a", "A", "b"}},
        {sp_UserChoice, cd_CaseInsensitive, {"a", "b"}},  // check box unchecked: the list shows
        {sp_Range, cd_CaseInsensitive, {"a", "A", "b"}},   // sorted, but nothing removed
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        panel->SetStyle(c.style);
        AddItems({{"b"}, {"a"}, {"A"}});
        // The items go in unsorted, as "b", "a", "A". Setting the check turns sorting on, which
        // brings equal texts together as "a", "A", "b"; only then can a comparison of neighbours
        // drop "A" and leave "a", "b".
        panel->SetCheckDuplicate(c.check);
        EXPECT_TRUE(panel->SortListBox());
        EXPECT_EQ(Captions(), c.left) << c.style << " " << c.check;
    }
}

TEST_F(SelectPanelTest, LeavingThePanelPutsTheRangeInOrder) {
    struct Case {
        const char* what;
        // The type decides how the same texts compare. "100" and "20" are in order as text, since
        // "1" comes before "2", but as numbers 100 is greater than 20 and the two are exchanged.
        TValueType type;
        // The date type gives the order of the parts. Read as day, month, year, "02/05/2001" is 2
        // May and precedes "01/06/2001", 1 June, though by bytes it would come second. A date that
        // cannot be read, such as one with month 13, ranks before a readable one.
        TDateType dateType;
        const char* begin;
        const char* end;
        bool swapped;
    } cases[] = {
        {"text", vt_String, dt_NoneCare, "B", "A", true},
        {"text in order", vt_String, dt_NoneCare, "A", "B", false},
        {"texts compare by bytes", vt_String, dt_NoneCare, "a", "B", true},
        {"time", vt_Time, dt_NoneCare, "12:00", "09:30", true},
        {"number", vt_Number, dt_NoneCare, "100", "20", true},
        {"not a number counts as 0", vt_Number, dt_NoneCare, "abc", "5", false},
        {"number beyond 32 bits", vt_Number, dt_NoneCare, "9000000000", "20", true},
        {"date", vt_Date, dt_YYYYMMDD, "2001/05/01", "2001/01/31", true},
        {"date in order", vt_Date, dt_YYYYMMDD, "2001/01/31", "2001/05/01", false},
        {"republic years", vt_Date, dt_YYMMDD, "90/1/1", "89/12/31", true},
        {"year and month only", vt_Date, dt_YYYYMMDD, "2001/05", "2001/04/30", true},
        {"month, day, year", vt_Date, dt_MMDDYYYY, "05/2001", "04/30/2001", true},
        {"day, month, year", vt_Date, dt_DDMMYYYY, "02/05/2001", "01/06/2001", false},
        {"unreadable end date", vt_Date, dt_YYYYMMDD, "2001/05/01", "2001/13/01", true},
        {"unreadable begin date", vt_Date, dt_YYYYMMDD, "2001/13/01", "2001/05/01", false},
        {"dates without a date type compare by bytes", vt_Date, dt_NoneCare, "2001/5/1", "2001/10/1", true},
        {"float", vt_Float, dt_NoneCare, "12.5", "12.25", true},
        {"float fraction with a leading zero", vt_Float, dt_NoneCare, "12.05", "12.5", false},
        {"float without a point", vt_Float, dt_NoneCare, "12", "11.9", true},
        {"negative floats", vt_Float, dt_NoneCare, "-0.25", "-0.5", true},
        {"other mask", vt_OtherMask, dt_NoneCare, "B", "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One panel serves the whole table, so both types are set in every case, even where the
        // date type has no influence; otherwise a case would inherit the setting of the one before
        // it.
        panel->SetValueType(c.type);
        panel->SetDateType(c.dateType);
        // The added blanks check trimming: the texts expected afterwards have none, whether or not
        // the range was exchanged, and also for the value type that is not reordered.
        EnterAndLeave(std::string(" ") + c.begin, std::string(c.end) + " ");
        EXPECT_EQ(panel->BeginEdit()->Text(), c.swapped ? c.end : c.begin);
        EXPECT_EQ(panel->EndEdit()->Text(), c.swapped ? c.begin : c.end);
    }
}

TEST_F(SelectPanelTest, OpenBoundsAndUntouchedMasksAreNotReordered) {
    panel->SetUseDiscard(true);
    panel->SetDiscard("ALL");
    for (TValueType t : {vt_String, vt_Date}) {
        panel->SetValueType(t);
        panel->SetDateType(dt_YYYYMMDD);
        // By plain text comparison "ZZZ" is greater than "ALL" and the two would be exchanged. The
        // begin text staying put shows that the discard word is taken as an open bound before any
        // comparison is made.
        EnterAndLeave("ZZZ", "ALL");
        EXPECT_EQ(panel->BeginEdit()->Text(), "ZZZ") << t;
    }
    panel->SetAutoChangeDateSite(false);
    // The loop above ends with the date type in force, and 1 May lies after 31 January, so this
    // pair would be exchanged if the automatic ordering were still on.
    EnterAndLeave("2001/05/01", "2001/01/31");
    EXPECT_EQ(panel->BeginEdit()->Text(), "2001/05/01");
    panel->SetAutoChangeDateSite(true);

    // An untouched masked edit shows the mask's empty text, which stands for no bound.
    panel->SetUseDiscard(false);
    panel->SetEditMask("9999/99/99;1;_");
    // The mask has places for four, two and two digits. With nothing entered they show as blanks
    // while the two slashes stay, which gives ten characters in all.
    EXPECT_EQ(panel->BlankText(), "    /  /  ");
    for (TValueType t : {vt_String, vt_Time, vt_Date}) {
        panel->SetValueType(t);
        // Clearing the end edit leaves the blank text in it and not an empty one. A blank sorts
        // before the digit "2", so a comparison that took this text for a value would exchange the
        // bounds.
        EnterAndLeave("2001/05/01", "");
        EXPECT_EQ(panel->BeginEdit()->Text(), "2001/05/01") << t;
        EXPECT_EQ(panel->EndEdit()->Text(), panel->BlankText()) << t;
    }
}

TEST_F(SelectPanelTest, ExitEventFollowsTheOrderingAndOnlyWhenFocusLeavesThePanel) {
    std::vector<std::string> seen;
    panel->OnExit = [&](TComponent* s) {
        EXPECT_EQ(s, panel);
        // Reads the edit at the moment of the event. Seeing "A" where "B" was entered shows that
        // the range is already in order when the owner's handler runs.
        seen.push_back(panel->BeginEdit()->Text());
    };
    panel->BeginEdit()->SetText("B");
    panel->EndEdit()->SetText("A");
    form->Show();
    panel->BeginEdit()->SetFocus();
    panel->EndEdit()->SetFocus();  // still inside the panel
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(panel->BeginEdit()->Text(), "B");
    outside->SetFocus();
    EXPECT_EQ(seen, (std::vector<std::string>{"A"}));

    // A panel that has the focus itself hands it to its list when the list shows.
    panel->SetStyle(sp_Discrete);
    panel->SetFocus();
    EXPECT_TRUE(panel->ListView()->Focused());
    // Still the single exit from before: the focus passing from the panel to its own list does not
    // count as leaving the panel.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SelectPanelTest, EditMaskKeepsTheTextWithoutChangeEvents) {
    int changes = 0;
    panel->BeginEdit()->OnChange = [&](TComponent*) { ++changes; };
    panel->BeginEdit()->SetText("20010501");
    // Discards whatever entering the first text has counted, so that the following check concerns
    // the mask alone.
    changes = 0;
    panel->SetEditMask("9999/99/99;1;_");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(panel->BeginEdit()->EditMask(), "9999/99/99;1;_");
    EXPECT_EQ(panel->EndEdit()->EditMask(), "9999/99/99;1;_");
    // The lock must be down again after the mask is set, since text entered later has to notify
    // the owner as usual; the next two lines check that it does.
    EXPECT_FALSE(panel->BeginEdit()->ChangeLocked);
    panel->BeginEdit()->SetText("2001/06/01");
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectPanelTest, LookupButtonsAskTheOwnerFormForTheirControl) {
    // Pairs of panel and control in the order of the event's arguments. The second is the edit or
    // list to be filled, not the button that was clicked.
    std::vector<std::pair<TComponent*, TComponent*>> clicks;
    panel->OnOpenWinClick = [&](TComponent* parent, TComponent* s) { clicks.emplace_back(parent, s); };
    form->Show();
    panel->BeginButton()->Click();
    panel->EndButton()->Click();
    // The list is hidden in the range style, yet its button still sends the request and raises the
    // event. Only the move of the focus fails, which therefore stays on the end edit.
    panel->ListButton()->Click();
    ASSERT_EQ(form->requests.size(), 3u);
    EXPECT_EQ(form->requests[0], panel->BeginEdit());
    EXPECT_EQ(form->requests[1], panel->EndEdit());
    EXPECT_EQ(form->requests[2], panel->ListView());
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[1], (std::pair<TComponent*, TComponent*>{panel, panel->EndEdit()}));
    EXPECT_TRUE(panel->EndEdit()->Focused()) << "the hidden list cannot take the focus";
}

// The keys go through each backend's own key path.
class SelectPanelKeysTest : public uitest::BackendTest {
protected:
    // The base class goes first, before any control is created, and TearDown runs in the opposite
    // order, so the form is gone before the base class cleans up. The form is shown here because
    // the key tests need a control that can take the focus.
    void SetUp() override {
        BackendTest::SetUp();
        form = new TLookupForm();
        form->SetBounds(0, 0, 600, 400);
        panel = new TSelectPanel(form);
        panel->SetParent(form);
        panel->OnOpenWinClick = [this](TComponent*, TComponent* s) { opened.push_back(s); };
        outside = new TEdit(form);
        outside->SetParent(form);
        outside->SetTop(300);
        form->Show();
    }
    void TearDown() override {
        delete form;
        BackendTest::TearDown();
    }
    // Sends one key to a control through the backend in use. Keys that produce no character, such
    // as F2 and Delete, leave the last argument at 0; Enter has to pass its carriage return.
    void Key(TWinControl* c, int vk, char16_t ch = 0) { ui::Backend().SimulateKey(*c, vk, 0, ch); }
    TLookupForm* form = nullptr;
    TSelectPanel* panel = nullptr;
    TEdit* outside = nullptr;
    std::vector<TComponent*> opened;
};

TEST_P(SelectPanelKeysTest, F2AsksForTheLookupOfItsEditAndEnterMovesOn) {
    panel->BeginEdit()->SetFocus();
    Key(panel->BeginEdit(), VK_F2);
    // Enter is sent to the begin edit again, which also shows that the request made by F2 does not
    // move the focus away. The next stop is the end edit, passing over the lookup button in
    // between.
    Key(panel->BeginEdit(), VK_RETURN, u'\r');
    EXPECT_TRUE(panel->EndEdit()->Focused());
    Key(panel->EndEdit(), VK_F2);
    // One key press reaches the owner in two ways, as a message to the form and as the panel's
    // event, and both name the edit that had the focus.
    EXPECT_EQ(form->requests, (std::vector<TControl*>{panel->BeginEdit(), panel->EndEdit()}));
    EXPECT_EQ(opened, (std::vector<TComponent*>{panel->BeginEdit(), panel->EndEdit()}));
    Key(panel->EndEdit(), VK_RETURN, u'\r');
    EXPECT_TRUE(outside->Focused()) << "on to the control after the panel";

    panel->SetCanOpenWin(false);
    panel->BeginEdit()->SetFocus();
    Key(panel->BeginEdit(), VK_F2);
    // The count stays at the two requests made earlier, so switching off the lookup disables the
    // key along with the buttons.
    EXPECT_EQ(form->requests.size(), 2u) << "no lookup without the buttons";
}

TEST_P(SelectPanelKeysTest, DeleteInTheListDeletesTheSelectedEntriesAsItsButtonDoes) {
    panel->SetStyle(sp_Discrete);
    for (const char* s : {"a", "b", "c"}) panel->Items().Add().SetCaption(s);
    panel->Items()[1].SetSelected(true);
    panel->Items()[2].SetSelected(true);
    // Captured by reference in the handler below, so the first Delete is refused and the second
    // accepted without a new handler. The selection has to survive the refusal for the second one
    // to remove both items.
    bool accept = false;
    std::vector<TComponent*> senders;
    panel->OnDeleteClick = [&](TComponent* s, bool& a) {
        senders.push_back(s);
        a = accept;
    };
    panel->ListView()->SetFocus();
    Key(panel->ListView(), VK_DELETE);
    EXPECT_EQ(panel->Items().Count(), 3) << "refused";
    accept = true;
    Key(panel->ListView(), VK_DELETE);
    ASSERT_EQ(panel->Items().Count(), 1);
    EXPECT_EQ(panel->Items()[0].Caption(), "a");
    // The key goes to the list, yet the sender is the delete button both times, so a handler
    // cannot tell the key from a click. The refused attempt is recorded too.
    EXPECT_EQ(senders, (std::vector<TComponent*>{panel->DeleteButton(), panel->DeleteButton()}));

    Key(panel->ListView(), VK_F2);
    EXPECT_EQ(form->requests, std::vector<TControl*>{panel->ListView()});
}

// Tests written with TEST_P run only for a suite that is instantiated with parameters; without
// such a step googletest would not run the two key tests above.
UI_BACKENDS(SelectPanelKeysTest);

TEST_F(SelectPanelTest, WordsHintsAndGlyphsReachTheChildren) {
    TStringList words;
    words.Add("From");
    words.Add("Begin");
    words.Add("ignored");
    panel->SetBeginWords(words);
    // A list of words is cut to two entries, one for the range style and one for user choice, so
    // the third is dropped.
    EXPECT_EQ(panel->BeginWords().Count(), 2);
    EXPECT_EQ(panel->BeginLabel()->Caption(), "From");
    panel->SetStyle(sp_UserChoice);
    EXPECT_EQ(panel->BeginLabel()->Caption(), "Begin");
    TStringList one;
    one.Add("To");
    panel->SetFinalWords(one);
    // The user-choice style would take the second word. With a single word in the list, the label
    // falls back to the first.
    EXPECT_EQ(panel->EndLabel()->Caption(), "To");
    panel->SetFinalWords(TStringList());  // emptied: the caption stays, no relayout needed
    EXPECT_EQ(panel->FinalWords().Count(), 0);
    EXPECT_EQ(panel->EndLabel()->Caption(), "To");

    TStringList hints;
    hints.Add("check");
    hints.Add("begin");
    panel->SetChildHints(&hints);
    EXPECT_EQ(panel->TypeCheckBox()->Hint(), "check");
    EXPECT_EQ(panel->BeginEdit()->Hint(), "begin");
    // The panel notices a change made directly in its hint list: entry 1 reaches the begin edit
    // without the list being set again. Entry 0 belongs to the check box.
    panel->ChildHints().Put(1, "changed");
    EXPECT_EQ(panel->BeginEdit()->Hint(), "changed");
    panel->SetChildHints(nullptr);
    // A null list changes nothing; the two hints set before are still there.
    EXPECT_EQ(panel->ChildHints().Count(), 2);

    panel->SetHintWord("Range?");
    EXPECT_EQ(panel->TypeCheckBox()->Caption(), "Range?");
    // Six narrow characters of 5 pixels plus 24 for the box give 54. The default caption fits the
    // same rule: four wide characters of 11 plus 24 give the 68 seen in the layout table.
    EXPECT_EQ(panel->TypeCheckBox()->Width(), 6 * 5 + 24);

    panel->SetGlyphIndex(1000);  // beyond the library: the buttons show the number
    EXPECT_EQ(panel->GlyphIndex(), 1000);
    EXPECT_EQ(panel->EndButton()->GlyphIndex(), 1000);
    EXPECT_EQ(panel->ListButton()->Caption(), "1000");
}

TEST_F(SelectPanelTest, EnabledStateReachesEveryInnerControl) {
    panel->SetEnabled(false);
    EXPECT_FALSE(panel->Enabled());
    // The list and its clear button are hidden in the default style but must follow the enabled
    // state too, or they would be out of step when a later style change shows them. The casts give
    // the mixed control types one common element type.
    for (TControl* c : {static_cast<TControl*>(panel->RangePanel()), static_cast<TControl*>(panel->BeginEdit()),
                        static_cast<TControl*>(panel->ListView()), static_cast<TControl*>(panel->ClearButton()),
                        static_cast<TControl*>(panel->EndLabel())})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    panel->SetEnabled(true);
    EXPECT_TRUE(panel->ListButton()->Enabled());
}

TEST_F(SelectPanelTest, ChildEventsReachTheOwnerAsThePanels) {
    std::vector<std::string> seen;
    // The test panel has no name of its own, so it is recognised by its address; other senders are
    // logged by name.
    auto name = [&](TComponent* s) { return s == panel ? std::string("panel") : s->Name(); };
    panel->OnClick = [&](TComponent* s) { seen.push_back("click " + name(s)); };
    panel->OnMouseDown = [&](TComponent* s, TMouseButton, TShiftState, int x, int y) {
        seen.push_back("down " + name(s) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    panel->OnKeyDown = [&](TComponent* s, int& key, TShiftState) {
        seen.push_back("key " + name(s) + " " + std::to_string(key));
    };
    panel->OnItemSelect = [&](TComponent* s, TListItem*, int index, bool selected) {
        seen.push_back("select " + name(s) + " " + std::to_string(index) + (selected ? " on" : " off"));
    };
    form->Show();
    ui::Backend().SimulateMouse(*panel->BeginLabel(), 3, 4, false);
    ui::Backend().SimulateMouse(*panel->BeginEdit(), 3, 4, false);
    ui::Backend().SimulateKey(*panel->EndEdit(), VK_DOWN, 0, 0);
    AddItems({{"a"}, {"b"}});
    panel->Items()[1].SetSelected(true);
    // A label passes its mouse events on as the panel's, with the point converted: 3 + 2 + 2 = 7
    // across and 4 + 1 + 16 = 21 down, adding the label's and the range panel's offsets. The edits
    // and the list stay the sender themselves, and the edit keeps its own coordinates. Pressing
    // comes before the click.
    EXPECT_EQ(seen, (std::vector<std::string>{"down panel 7,21", "click panel", "down BeginEdit 3,4",
                                              "click BeginEdit", "key EndEdit 40", "select ListView 1 on"}));
}

// Drag and dock events of the children, as the panel's owner sees them.
class SelectPanelDragTest : public SelectPanelTest {
protected:
    void SetUp() override {
        SelectPanelTest::SetUp();
        // Moves the panel away from the form's corner, so that a point given in the form's
        // coordinates by mistake would differ from one in the panel's. FromForm subtracts the same
        // 20 and 30, so the two places must change together.
        panel->SetBounds(20, 30, panel->Width(), panel->Height());
        outside->SetName("outside");
        form->Show();
    }
    // A drag can end without a target, so a null component gets a name of its own and is not
    // dereferenced.
    std::string Name(TComponent* c) { return c == panel ? std::string("panel") : c ? c->Name() : "none"; }
    static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    // A point of a control inside the panel, in the panel's client coordinates.
    std::string InPanel(TControl* c, int x, int y) {
        // Adds the offset of each parent on the way up until the panel is reached. The control
        // must lie inside the panel, or the walk would run past the topmost parent.
        for (TControl* p = c; p != panel; p = p->Parent()) {
            x += p->Left();
            y += p->Top();
        }
        return Pt(x, y);
    }
    // A point of a control outside the panel, in the panel's client coordinates.
    std::string FromForm(TControl* c, int x, int y) { return Pt(c->Left() + x - 20, c->Top() + y - 30); }
    void Mouse(TControl* c, ui::TMouseAction a, int x, int y) { ui::Backend().SimulateMouseAction(*c, a, x, y); }
    // The target gets a move before the release, as with a real mouse, so it can be asked whether
    // it accepts before anything is dropped on it. The press lands at 3, 4 of the source.
    void Drag(TControl* from, TControl* to, int x, int y) {
        Mouse(from, ui::TMouseAction::Press, 3, 4);
        Mouse(to, ui::TMouseAction::Move, x, y);
        Mouse(to, ui::TMouseAction::Release, x, y);
    }
    std::vector<std::string> log;
};

TEST_F(SelectPanelDragTest, DragsOfTheChildrenAreThePanelsAtThePanelsPoints) {
    panel->OnStartDrag = [&](TComponent* s, TDragObject*&) { log.push_back("start " + Name(s)); };
    panel->OnEndDrag = [&](TComponent* s, TComponent* t, int x, int y) {
        log.push_back("end " + Name(s) + " " + Name(t) + " " + Pt(x, y));
    };
    panel->OnDragOver = [&](TComponent* s, TComponent* source, int x, int y, TDragState st, bool&) {
        log.push_back("over " + Name(s) + " " + std::to_string(st) + " " + Pt(x, y) + " from " + Name(source));
    };
    panel->OnDragDrop = [&](TComponent* s, TComponent* source, int x, int y) {
        log.push_back("drop " + Name(s) + " " + Pt(x, y) + " from " + Name(source));
    };
    // The empty handler leaves the acceptance flag as it arrives, and the drop below goes through,
    // so having a handler here is enough to accept.
    outside->OnDragOver = [](TComponent*, TComponent*, int, int, TDragState, bool&) {};
    outside->OnDragDrop = [&](TComponent* s, TComponent* source, int x, int y) {
        log.push_back("outside drop " + Name(s) + " " + Pt(x, y) + " from " + Name(source));
    };

    // Out of the panel: start and end are the panel's, the end at the panel's point.
    TVorMaskEdit* edit = panel->BeginEdit();
    edit->SetDragMode(dmAutomatic);
    Drag(edit, outside, 10, 5);
    // The drop is reported at the edit's own point, but the end of the drag at the panel's. The
    // edit stands at 0, 300, so 10, 5 in it becomes -10, 275 seen from a panel at 20, 30.
    EXPECT_EQ(log, (std::vector<std::string>{"start panel", "outside drop outside 10,5 from BeginEdit",
                                             "end panel outside " + FromForm(outside, 10, 5)}));

    // Into the panel: over and drop are the panel's; passing a lookup button says nothing.
    // A control that is left hears so at the new point.
    log.clear();
    outside->SetDragMode(dmAutomatic);
    Mouse(outside, ui::TMouseAction::Press, 3, 4);
    Mouse(panel->BeginButton(), ui::TMouseAction::Move, 5, 5);
    Mouse(panel->EndLabel(), ui::TMouseAction::Move, 1, 2);
    // Moving from the label to the edit yields two entries, state 1 for the label being left and
    // state 0 for the edit being entered. Both carry the new point, 22, 24, and not the label's
    // 179, 19.
    Mouse(edit, ui::TMouseAction::Move, 6, 7);
    // Releasing first leaves the edit, with state 1, and then drops, which is why a leave entry
    // stands directly before the drop in the expected log.
    Mouse(edit, ui::TMouseAction::Release, 6, 7);
    std::string label = InPanel(panel->EndLabel(), 1, 2), at = InPanel(edit, 6, 7);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "over panel 0 " + label + " from outside", "over panel 1 " + at + " from outside",
                       "over panel 0 " + at + " from outside", "over panel 1 " + at + " from outside",
                       "drop panel " + at + " from outside"}));
}

TEST_F(SelectPanelDragTest, DockingOfTheChildrenIsThePanelsWithThePanelAsClient) {
    panel->OnStartDock = [&](TComponent* s, TDragDockObject*&) { log.push_back("startdock " + Name(s)); };
    panel->OnEndDock = [&](TComponent* s, TComponent* t, int x, int y) {
        log.push_back("enddock " + Name(s) + " " + Name(t) + " " + Pt(x, y));
    };
    panel->OnDockOver = [&](TComponent* s, TDragDockObject* source, int x, int y, TDragState st, bool&) {
        log.push_back("dockover " + Name(s) + " " + std::to_string(st) + " " + Pt(x, y) + " " +
                      Name(source->Control));
    };
    panel->OnDockDrop = [&](TComponent* s, TDragDockObject* source, int x, int y) {
        log.push_back("dockdrop " + Name(s) + " " + Pt(x, y) + " " + Name(source->Control));
    };
    // The client named here is the panel, even though another control is being dragged. The sender
    // is the inner panel that asks, unlike the dock-over and dock-drop events, where the panel is
    // the sender.
    panel->OnGetSiteInfo = [&](TComponent* s, TControl* client, TRect&, TPoint, bool&) {
        log.push_back("siteinfo " + Name(s) + " client " + Name(client));
    };
    panel->OnUnDock = [&](TComponent* s, TControl* client, TWinControl* to, bool&) {
        log.push_back("undock " + Name(s) + " client " + Name(client) + " to " + Name(to));
    };

    // A child docked elsewhere: start and end are the panel's.
    auto* site = new TPanel(form);
    site->SetName("site");
    site->SetParent(form);
    site->SetBounds(400, 200, 100, 80);
    site->SetDockSite(true);
    TLabel* label = panel->BeginLabel();
    // With the docking kind, the same mouse gestures start a dock and not a plain drag, so the
    // dock events are the ones raised.
    label->SetDragKind(dkDock);
    label->SetDragMode(dmAutomatic);
    Drag(label, site, 30, 20);
    EXPECT_EQ(label->Parent(), site);
    // No site information is logged, as the site is a panel of the form and not one inside the
    // selection panel. The end point 30, 20 becomes 410, 190 in the panel's coordinates.
    EXPECT_EQ(log, (std::vector<std::string>{"startdock panel", "enddock panel site " + FromForm(site, 30, 20)}));

    // A control docked into an inner panel: the panel's over and drop, at its points, and
    // the site asks for its information with the panel as client.
    log.clear();
    panel->RangePanel()->SetDockSite(true);
    outside->SetDragKind(dkDock);
    outside->SetDragMode(dmAutomatic);
    Drag(outside, panel->RangePanel(), 40, 5);
    EXPECT_EQ(outside->Parent(), panel->RangePanel());
    // The range panel stands at 2, 16 in the selection panel, so the point 40, 5 is expected as
    // 42, 21.
    std::string at = InPanel(panel->RangePanel(), 40, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"siteinfo RangePanel client panel", "dockover panel 0 " + at + " outside",
                                             "dockover panel 1 " + at + " outside",
                                             "dockdrop panel " + at + " outside"}));

    // Leaving it again asks the inner panel, which names the panel as the client.
    log.clear();
    Drag(outside, site, 10, 10);
    EXPECT_EQ(outside->Parent(), site);
    // The log holds just the undocking: the new site lies outside the panel, so its own events do
    // not reach these handlers, and the dragged edit's start and end are not the panel's.
    EXPECT_EQ(log, (std::vector<std::string>{"undock RangePanel client panel to site"}));
}

// Component states as a form reader sets them.
class TReadingForm : public TForm {
public:
    using TForm::TForm;
    // Lets a test put the form into the states of being loaded or read, which are otherwise set
    // from inside the component classes.
    void Reading(uint32_t flags) { SetState(flags); }
};
class TReadingPanel : public TSelectPanel {
public:
    using TSelectPanel::TSelectPanel;
    void Reading(uint32_t flags) { SetState(flags); }
};

TEST_F(SelectPanelTest, PanelsReadFromAStoredFormKeepTheirStoredSize) {
    // A separate form on the stack, so that the reading state does not touch the fixture's form.
    // It owns the panel created next and frees it when the test ends.
    TReadingForm stored;
    auto* p = new TSelectPanel(&stored);
    p->SetParent(&stored);
    // Set after the panel has its parent and before its style changes, so that the style change is
    // what meets a parent still being read.
    stored.Reading(csLoading | csReading);
    p->SetStyle(sp_Discrete);
    EXPECT_EQ(BoxOf(p), (Box{0, 0, 353, 45})) << "the parent is being read";
    // The list panel gets 348 x 26, the room inside the 353 x 45 that was kept, and not the 195 x
    // 86 it has after a normal style change.
    EXPECT_EQ(BoxOf(p->ListPanel()), (Box{2, 16, 348, 26})) << "laid out for the size it has";

    auto* loading = new TReadingPanel(form);
    loading->SetParent(form);
    // Here the panel itself is loading while its parent is not, so this covers a second condition
    // that holds back the size swap.
    loading->Reading(csLoading);
    loading->SetStyle(sp_Discrete);
    EXPECT_EQ(BoxOf(loading), (Box{0, 0, 353, 45})) << "a loading panel skips the swap";
    // Loading holds back only the trade of sizes; the style itself takes effect, and the list
    // shows.
    EXPECT_TRUE(loading->ListPanel()->Visible());
}

}  // namespace
