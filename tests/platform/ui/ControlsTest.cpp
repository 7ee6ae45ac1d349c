// The component layer's controls on both backends: parents, properties, items, painting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ui/AlignGrid.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Gauges.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Tabs.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "support/TempFolder.h"

namespace {

// Each test starts with its own form of 400 by 300, which stays hidden until the test shows it.
// The controls get the form as their owner, and those a test does not delete are left to the
// deletion of the form.
class ControlsTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        // The form is made after the base class has set up and deleted before it tears down, so it
        // never outlives what the base class provides.
        BackendTest::SetUp();
        form = new TForm();
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        delete form;
        BackendTest::TearDown();
    }
    TForm* form = nullptr;
};

TEST_P(ControlsTest, ParentShowsAndFreesItsControlsWhileTheOwnerListsThem) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    // The owner lists both controls however they are nested, while the parent counts the edit
    // because it was placed in it.
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(panel->ComponentCount(), 0);
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(GetParentForm(edit), form);

    form->Font().SetName("SimSun");
    EXPECT_EQ(edit->Font().Name(), "SimSun") << "ParentFont passes the font down";
    // Changing the edit's own font switches ParentFont off, so the next change on the form no
    // longer reaches it. Switching ParentFont on again fetches the form's current font at once.
    edit->Font().SetHeight(-20);
    EXPECT_FALSE(edit->ParentFont());
    form->Font().SetName("Other");
    EXPECT_EQ(edit->Font().Name(), "SimSun");
    edit->SetParentFont(true);
    EXPECT_EQ(edit->Font().Name(), "Other");

    delete panel;
    // Only the panel was deleted, yet the owner's count falls from 2 to 0, so a control freed by
    // its parent also leaves its owner's list.
    EXPECT_EQ(form->ComponentCount(), 0) << "the edit went with its parent";
}

TEST_P(ControlsTest, ClassesPublishTheirPropertiesWithTheSystemsTypeNames) {
    auto* tabs = new TTabSet(form);
    auto* tree = new TTreeView(form);
    auto* nav = new TDBNavigator(form);
    auto* mask = new TMaskEdit(form);
    auto* gauge = new TGauge(form);
    auto* bevel = new TBevel(form);
    auto* panel = new TPanel(form);
    auto* group = new TGroupBox(form);
    auto* speed = new TSpeedButton(form);
    auto* menu = new TMainMenu(form);
    auto* check = new TCheckBox(form);
    auto* grid = new TStringAlignGrid(form);
    auto* label = new TLabel(form);
    // Each row names a property with its declared type and kind. The type name is compared letter
    // by letter, and Boolean belongs to the enumerations.
    struct Case {
        TComponent* c;
        const char* prop;
        const char* type;
        TTypeKind kind;
    } cases[] = {
        {form, "Caption", "TCaption", tkLString},     {form, "KeyPreview", "Boolean", tkEnumeration},
        {form, "Font", "TFont", tkClass},             {tabs, "Tabs", "TStrings", tkClass},
        {tree, "Items", "TTreeNodes", tkClass},       {nav, "Hints", "TStrings", tkClass},
        {mask, "EditMask", "TEditMask", tkLString},   {mask, "Text", "TCaption", tkLString},
        {gauge, "Progress", "Integer", tkInteger},    {bevel, "Shape", "TBevelShape", tkEnumeration},
        {panel, "Caption", "TCaption", tkLString},    {group, "Caption", "TCaption", tkLString},
        {speed, "Glyph", "TBitmap", tkClass},         {menu, "OwnerDraw", "Boolean", tkEnumeration},
        {menu, "Items", "TMenuItem", tkClass},        {check, "State", "TCheckBoxState", tkEnumeration},
        {grid, "ColCount", "Integer", tkInteger},     {label, "Hint", "String", tkLString},
        {label, "Name", "TComponentName", tkLString},
    };
    for (const Case& c : cases) {
        auto p = GetPropInfo(c.c, c.prop);
        // The test must stop here when the property is absent, because the next lines read through
        // the optional.
        ASSERT_TRUE(p.has_value()) << c.c->ClassName() << "." << c.prop;
        EXPECT_EQ(p->TypeName, c.type) << c.c->ClassName() << "." << c.prop;
        EXPECT_EQ(p->Kind, c.kind) << c.c->ClassName() << "." << c.prop;
    }
    EXPECT_FALSE(IsPublishedProp(bevel, "Caption"));
    // The masked edit publishes its text as Text, even though the type of that property is
    // TCaption.
    EXPECT_FALSE(IsPublishedProp(mask, "Caption"));
    EXPECT_TRUE(grid->InheritsFrom("TStringGrid"));
    // Class names are compared without regard to case.
    EXPECT_TRUE(grid->InheritsFrom("tcustomgrid"));
    EXPECT_FALSE(panel->InheritsFrom("TGraphicControl"));
}

TEST_P(ControlsTest, MaskedEditKeepsLiteralsAndShowsBlanks) {
    auto* e = new TMaskEdit(form);
    // A mask has three parts divided by semicolons: the places, a 1 or 0 for keeping the literals
    // in Text, and the character shown for a blank. With "9999/99/99;0; " the text 20010501 is
    // shown as 2001/05/01 and read back without slashes. Places left blank read back as spaces,
    // and an empty mask lets the text through unchanged.
    struct Case {
        const char* mask;
        const char* text;
        const char* editText;
        const char* readBack;
    } cases[] = {
        {"!9999/99/99;1;_", "", "____/__/__", "    /  /  "},
        {"!9999/99/99;0;_", "", "____/__/__", "        "},
        {"9999/99/99;1;_", "2001/05/01", "2001/05/01", "2001/05/01"},
        {"9999/99/99;0; ", "20010501", "2001/05/01", "20010501"},
        {"000\\-00;1;*", "12 -3", "12*-3*", "12 -3 "},
        {"", "free text", "free text", "free text"},
    };
    for (const Case& c : cases) {
        e->SetEditMask(c.mask);
        e->SetText(c.text);
        EXPECT_EQ(e->EditText(), c.editText) << c.mask;
        EXPECT_EQ(e->Text(), c.readBack) << c.mask;
    }
    e->SetEditMask("99:99;1;_");
    e->SetText("");
    // The digits 1 and 2 fill the first places, the letter is refused by a digit place, and 3
    // lands behind the colon, which is skipped as a literal.
    for (char k : std::string("12a3")) ui::Backend().SimulateKey(*e, 0, 0, static_cast<char16_t>(k));
    EXPECT_EQ(e->EditText(), "12:3_") << "typing fills the places that take that character";
}

TEST_P(ControlsTest, ComboAndListBoxesKeepStyleItemsAndSelection) {
    auto* combo = new TComboBox(form);
    combo->Items().SetText("a\nb\n");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "b");
    // With two items the last valid index is 1.
    EXPECT_THROW(combo->SetItemIndex(2), EListError);
    combo->Items().SetText("x\ny\n");
    EXPECT_EQ(combo->ItemIndex(), -1) << "rewritten items lose the selection";
    combo->SetItemIndex(1);
    combo->Items().Add("z");
    // Adding an item keeps the selection, unlike rewriting the whole list above.
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->SetStyle(csOwnerDrawFixed);
    EXPECT_EQ(combo->Style(), csOwnerDrawFixed);
    // Changing the style must not cost the selection either.
    EXPECT_EQ(combo->ItemIndex(), 1);

    auto* lb = new TListBox(form);
    EXPECT_EQ(lb->Style(), lbStandard);
    lb->SetStyle(lbOwnerDrawFixed);
    // The style is read here through its published property, where it appears as its ordinal
    // number.
    EXPECT_EQ(GetOrdProp(lb, "Style"), 1);
}

TEST_P(ControlsTest, ListViewHoldsColumnsItemsSubItemsAndSortsByHandler) {
    auto* lv = new TListView(form);
    lv->SetViewStyle(vsReport);
    lv->Columns().Add().Caption = "Code";
    lv->Columns().Add().Caption = "Name";
    // The items start unsorted, and each sub-item repeats its caption, so the test can see that
    // sorting moves whole rows.
    for (const char* s : {"b", "c", "a"}) {
        TListItem& it = lv->Items().Add();
        it.SetCaption(s);
        it.SubItems().Add(std::string("n") + s);
    }
    lv->SetMultiSelect(true);
    lv->Items()[0].SetSelected(true);
    lv->Items()[2].SetSelected(true);
    EXPECT_EQ(lv->SelCount(), 2);
    lv->SetMultiSelect(false);
    // Leaving multiple selection has to reduce two selected items to one.
    EXPECT_EQ(lv->SelCount(), 1);
    lv->Items()[1].SetSelected(true);
    EXPECT_EQ(lv->SelCount(), 1) << "single selection moves";

    int compares = 0;
    // The handler answers through r, where a negative number puts a before b. Comparing b with a
    // turns the order round: for "c" and "b" the result is negative, so "c" comes first. It is
    // assigned before the sort type, because setting that type already sorts.
    lv->OnCompare = [&](TComponent*, TListItem* a, TListItem* b, int, int& r) {
        ++compares;
        r = b->Caption().compare(a->Caption());  // descending
    };
    lv->SetSortType(stText);
    EXPECT_GT(compares, 0);
    EXPECT_EQ(lv->Items()[0].Caption(), "c");
    EXPECT_EQ(lv->Items()[2].SubItems()[0], "na");
    // The item enters the list with no caption yet, so it must find its place when the caption is
    // set.
    lv->Items().Add().SetCaption("d");
    EXPECT_EQ(lv->Items()[0].Caption(), "d") << "a sorted list stays sorted";
    lv->Items().Delete(0);
    EXPECT_EQ(lv->Items().Count(), 3);
    EXPECT_THROW(lv->Items().Item(3), EListError);

    TListItem* sel = nullptr;
    // The handler also hears of items that lose the selection, with s false; only the newly
    // selected one is kept.
    lv->OnSelectItem = [&](TComponent*, TListItem* it, bool s) {
        if (s) sel = it;
    };
    lv->Items()[2].SetSelected(true);
    EXPECT_EQ(sel, &lv->Items()[2]);
}

TEST_P(ControlsTest, TreeNodesCountInAbsoluteOrder) {
    auto* tv = new TTreeView(form);
    TTreeNode* a = tv->Items().Add(nullptr, "a");
    TTreeNode* b = tv->Items().Add(nullptr, "b");
    // The children are added in mixed order, so the order of creation differs from the order
    // expected below.
    tv->Items().AddChild(a, "a1");
    tv->Items().AddChild(b, "b1");
    tv->Items().AddChild(a, "a2");
    std::vector<std::string> order;
    for (int i = 0; i < tv->Items().Count(); ++i) order.push_back(tv->Items().Item(i)->Text());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
    // Node b comes after a and both children of a, hence index 3.
    EXPECT_EQ(b->AbsoluteIndex(), 3);
    tv->SetSelected(a);
    // Deleting a node takes its children along, so five nodes become two. The selection was on the
    // deleted node and must become null instead of pointing at freed memory.
    tv->Items().Delete(a);
    EXPECT_EQ(tv->Items().Count(), 2);
    EXPECT_EQ(tv->Selected(), nullptr);
}

TEST_P(ControlsTest, AlignedGridSuppliesHintsFontsAndPickLists) {
    auto* g = new TStringAlignGrid(form);
    g->SetColCount(3);
    g->SetRowCount(2);
    g->SetHint("grid hint");
    // The column comes first: (2, 1) is the last cell of this grid with three columns and two
    // rows, and column 3 below is out of range.
    g->SetCells(2, 1, "x");
    EXPECT_EQ(g->Cells(2, 1), "x");
    EXPECT_THROW(g->Cells(3, 0), EListError);
    // A cell without a hint of its own answers with the hint of the grid.
    EXPECT_EQ(g->HintCell(1, 1), "grid hint");
    g->SetHintCell(1, 1, "cell hint");
    EXPECT_EQ(g->HintCell(1, 1), "cell hint");
    EXPECT_EQ(g->PropCell(0, 0), nullptr);
    // A column has no property list until something is stored for it; the pick list set below
    // brings it into being.
    EXPECT_EQ(g->PropCol(1), nullptr);
    TStringList pick{"p", "q"};
    g->SetPickListCol(1, pick);
    // The test stops here on null, since the next line reads through the pointer.
    ASSERT_NE(g->PropCol(1), nullptr);
    EXPECT_EQ(g->PropCol(1)->Text(), "p\nq\n");
    g->Font().SetName("GridFace");
    // The cell's font starts out with the face of the grid. The pointer leads to the font the grid
    // keeps for this cell, so a change made through it is seen by the next call.
    TFont* f = g->FontCell(0, 1);
    EXPECT_EQ(f->Name(), "GridFace");
    f->SetCharset(CHINESEBIG5_CHARSET);
    EXPECT_EQ(g->FontCell(0, 1)->Charset(), CHINESEBIG5_CHARSET) << "the same font each time";
    for (TFont* x : {g->FontCol(2), g->FontFixedCol(0), g->FontRow(1), g->FontFixedRow(0)}) EXPECT_NE(x, nullptr);
}

TEST_P(ControlsTest, GaugesStatusBarsNavigatorsAndMenusKeepTheirState) {
    auto* gauge = new TGauge(form);
    gauge->SetMaxValue(10);
    gauge->SetProgress(12);
    // Progress beyond the maximum is cut to the maximum, here from 12 to 10.
    EXPECT_EQ(gauge->Progress(), 10);
    gauge->SetProgress(5);
    EXPECT_EQ(gauge->PercentDone(), 50);

    auto* bar = new TStatusBar(form);
    bar->Panels().Add().SetText("one");
    bar->Panels().Add().SetText("two");
    EXPECT_EQ(bar->Panels().Count(), 2);
    EXPECT_EQ(bar->Panels().Items(1).Index(), 1);

    auto* nav = new TDBNavigator(form);
    EXPECT_EQ(nav->ButtonHint(nbFirst), "First record");
    // The lines of Hints replace the built-in texts by position, so the first line belongs to the
    // first button.
    nav->Hints().SetText("Erste\n");
    EXPECT_EQ(nav->ButtonHint(nbFirst), "Erste");

    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("&Open");
    menu->Items()->Add(item);
    EXPECT_EQ(menu->Items()->Count(), 1);
    // The item was added to the menu and is freed directly, so it has to remove itself or the menu
    // would keep a dangling pointer.
    delete item;
    EXPECT_EQ(menu->Items()->Count(), 0) << "a freed item leaves its menu";
}

TEST_P(ControlsTest, FocusMovesByTabAndTheFormPreviewsKeys) {
    auto* a = new TEdit(form);
    a->SetParent(form);
    auto* b = new TEdit(form);
    b->SetParent(form);
    EXPECT_THROW(a->SetFocus(), EInvalidOperation) << "a hidden form cannot give the focus";
    form->Show();
    a->SetFocus();
    std::vector<int> seen;
    form->SetKeyPreview(true);
    // The form records key codes as positive numbers and the edit records them as negative ones,
    // so a single list shows who saw the key and in which order.
    form->OnKeyDown = [&](TComponent* s, int& k, TShiftState) { seen.push_back(s == form ? k : -k); };
    a->OnKeyDown = [&](TComponent*, int& k, TShiftState) { seen.push_back(-k); };
    ui::Backend().SimulateKey(*a, VK_TAB, 0, 0);
    // The form sees the key before the control does, and the focus moves on although both handlers
    // ran.
    EXPECT_EQ(seen, (std::vector<int>{VK_TAB, -VK_TAB}));
    EXPECT_TRUE(b->Focused());
    // Shift reverses the direction, so the focus returns from b to a.
    ui::Backend().SimulateKey(*b, VK_TAB, ssShift, 0);
    EXPECT_TRUE(a->Focused());

    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(200, 0, 50, 50);
    ui::Backend().SimulateMouse(*panel, 5, 5, false);
    EXPECT_TRUE(a->Focused()) << "a panel takes no focus when pressed";
    ui::Backend().SimulateMouse(*b, 5, 5, false);
    EXPECT_TRUE(b->Focused()) << "an edit does";
    a->SetFocus();

    auto* label = new TLabel(form);
    label->SetParent(form);
    // The ampersand marks N as the accelerator. A label takes no focus itself, so Alt+N pressed in
    // another edit goes to the control named on the next line.
    label->SetCaption("&Name");
    label->SetFocusControl(b);
    ui::Backend().SimulateKey(*a, 'N', ssAlt, u'n');
    EXPECT_TRUE(b->Focused()) << "the label's accelerator focuses its control";
    // Hiding the focused control must clear the focus, and the form is then left without an active
    // control.
    b->Hide();
    EXPECT_FALSE(b->Focused());
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_P(ControlsTest, TabOrderIsItsOwnOrderApartFromStacking) {
    TEdit* e[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = new TEdit(form);
        e[i]->SetName("e" + std::to_string(i + 1));
        e[i]->SetParent(form);
    }
    form->Show();
    // Each run starts at e1 and presses Tab three times, so the list holds one full round and ends
    // where it began if all three edits are reached.
    auto tabs = [&] {
        std::vector<std::string> names;
        e[0]->SetFocus();
        for (int i = 0; i < 3; ++i) {
            ui::Backend().SimulateKey(*form->ActiveControl(), VK_TAB, 0, 0);
            names.push_back(form->ActiveControl()->Name());
        }
        return names;
    };
    e[1]->BringToFront();
    // The last entry of the control list is the topmost one, so bringing to front moves e2 there
    // without touching its tab order.
    EXPECT_EQ(form->ControlList().back(), e[1]) << "stacked on top";
    EXPECT_EQ(tabs(), (std::vector<std::string>{"e2", "e3", "e1"}));
    EXPECT_EQ(e[1]->TabOrder(), 1);
    e[2]->SendToBack();
    EXPECT_EQ(GetOrdProp(e[2], "TabOrder"), 2);

    // Moving e2 to place 0 pushes e1 to place 1, and e3 keeps place 2.
    SetOrdProp(e[1], "TabOrder", 0);
    EXPECT_EQ(form->ControlList().front(), e[2]) << "stacking stays";
    EXPECT_EQ(form->ControlList().back(), e[1]);
    EXPECT_EQ((std::vector<int>{e[0]->TabOrder(), e[1]->TabOrder(), e[2]->TabOrder()}), (std::vector<int>{1, 0, 2}));
    // The order is now e2, e1, e3. Starting from e1, Tab reaches e3, wraps round to e2 and comes
    // back to e1.
    EXPECT_EQ(tabs(), (std::vector<std::string>{"e3", "e2", "e1"}));
    e[1]->SetTabOrder(99);
    EXPECT_EQ(e[1]->TabOrder(), 2) << "past the end is the last place";
    // Before this the order is e1, e3, e2; with e1 gone the other two each move down by one.
    delete e[0];
    EXPECT_EQ(e[2]->TabOrder(), 0) << "the others close up";
    EXPECT_EQ(e[1]->TabOrder(), 1);
    TEdit loose;
    // A control without a parent has no place in any tab order.
    EXPECT_EQ(loose.TabOrder(), -1);
}

TEST_P(ControlsTest, FocusLeavesAndEntersTheContainersBetween) {
    auto* outer = new TPanel(form);
    outer->SetName("outer");
    outer->SetParent(form);
    auto* inner = new TPanel(form);
    inner->SetName("inner");
    inner->SetParent(outer);
    auto* a = new TEdit(form);
    a->SetName("a");
    a->SetParent(inner);
    auto* b = new TEdit(form);
    b->SetName("b");
    b->SetParent(outer);
    auto* c = new TEdit(form);
    c->SetName("c");
    c->SetParent(form);
    std::vector<std::string> log;
    // The element type is spelled out because the list mixes panels and edits, which meet only in
    // their common base class.
    for (TWinControl* w : std::vector<TWinControl*>{outer, inner, a, b, c}) {
        w->OnEnter = [&log](TComponent* s) { log.push_back("+" + s->Name()); };
        w->OnExit = [&log](TComponent* s) { log.push_back("-" + s->Name()); };
    }
    form->Show();
    a->SetFocus();
    // Containers are entered from the outside inwards, before the control itself.
    EXPECT_EQ(log, (std::vector<std::string>{"+outer", "+inner", "+a"}));
    log.clear();
    b->SetFocus();
    // Both edits lie inside the outer panel, so it reports neither leaving nor entering. Leaving
    // runs from the inside outwards, the reverse of entering.
    EXPECT_EQ(log, (std::vector<std::string>{"-a", "-inner", "+b"}));
    log.clear();
    c->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"-b", "-outer", "+c"}));
}

TEST_P(ControlsTest, MessagesByNumberReachTheWindow) {
    std::vector<unsigned> got;
    form->OnMessage = [&](TMessage& m) {
        got.push_back(m.Msg);
        m.Result = 5;
    };
    // The result set by the handler is what the sender gets back.
    EXPECT_EQ(SendMessage(form, WM_OPENWIN, 0, 0), 5);
    EXPECT_EQ(WM_OPENWIN, 1034u);
    form->SetBounds(0, 0, 200, 100);
    // The new size arrives through the same handler as the message sent by hand, and nothing else
    // may have arrived in between.
    EXPECT_EQ(got, (std::vector<unsigned>{WM_OPENWIN, WM_SIZE}));
}

TEST_P(ControlsTest, HintSwitchRebuildsTheHintWindowWithScreensHintFont) {
    // The font is changed before the switch below, because the rebuilt hint window is expected to
    // carry it.
    Screen->HintFont().SetName("HintFace");
    int gen = Application->HintWindowGeneration();
    // Two changes bring the switch back to where it was, and together they may rebuild the window
    // only once.
    Application->SetShowHint(!Application->ShowHint());
    Application->SetShowHint(!Application->ShowHint());
    EXPECT_TRUE(Application->ShowHint());
    EXPECT_EQ(Application->HintWindowGeneration(), gen + 1);
    EXPECT_EQ(Application->HintWindowFont().Name(), "HintFace");
    EXPECT_GT(Screen->Fonts().Count(), 0);
}

// Tests written with TEST_P run only once they are instantiated for their parameters; the plain
// tests below do not depend on this line.
UI_BACKENDS(ControlsTest);

// 8-bit texts are read through the code page of the font's charset.
TEST(CanvasTextTest, TextIsMeasuredThroughTheCharsetsCodePage) {
    ui::UseBackend(ui::BackendKind::Headless);
    // The code page belongs to the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    int keep = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_WESTERN);
    const std::string gb = "\xD6\xD0\xCE\xC4";  // two characters in GB, four in Western
    TCanvas c;
    c.Font.SetHeight(-12);
    c.Font.SetCharset(GB2312_CHARSET);
    EXPECT_EQ(c.TextWidth(gb), 2 * 12);
    c.Font.SetCharset(DEFAULT_CHARSET);
    EXPECT_EQ(c.TextWidth(gb), 4 * 6);
    c.Font.SetCharset(ANSI_CHARSET);
    EXPECT_EQ(c.TextWidth("ab"), 2 * 6);
    text::SetProcessCodePage(keep);
}

TEST(DialogTest, WithoutHandlerOrPersonTheTextGoesToStderr) {
    ui::UseBackend(ui::BackendKind::Headless);
    // Setting a handler returns the one before it, which is restored at the end because the
    // setting is shared.
    TDialogHandler keep = SetDialogHandler({});
    testing::internal::CaptureStderr();
    int r = MessageDlg("Disk full", mtError, {mbRetry, mbCancel});
    std::string err = testing::internal::GetCapturedStderr();
    // With nobody to press a button the call does not wait; of Retry and Cancel it answers Retry.
    EXPECT_EQ(r, mrRetry);
    EXPECT_EQ(err, "Error: Disk full\n");
    SetDialogHandler(keep);
}

TEST(QtBackendTest, WindowsPaintThroughTheControlsAndReportFonts) {
    uitest::UseQt();
    TForm form;
    form.SetBounds(0, 0, 120, 80);
    form.SetColor(clWhite);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 10, 50, 40);
    panel->SetColor(clRed);
    // Without its bevel the panel is plain red, so no edge drawing can affect the colours checked
    // below.
    panel->SetBevelOuter(bvNone);
    form.Show();
    TBitmap shot;
    ui::Backend().Grab(form, shot);
    // The size is checked first, because the pixel checks make sense only on a picture of the
    // whole form.
    ASSERT_EQ(shot.Width(), 120);
    // The panel covers 10 to 59 across and 10 to 49 down, so (30, 30) lies on it and (5, 5) on the
    // bare form.
    EXPECT_EQ(uitest::RGB(shot, 30, 30), 0xFF0000u);
    EXPECT_EQ(uitest::RGB(shot, 5, 5), 0xFFFFFFu);
    TCanvas c;
    c.Font.SetCharset(GB2312_CHARSET);
    EXPECT_GT(c.TextWidth("\xD6\xD0"), 0) << "a CJK face is there to measure";
    TempFolder dir("orv-ui");
    std::string path = dir / "shot.png";
    ui::Backend().SaveImage(shot, path);
    EXPECT_TRUE(std::filesystem::file_size(path) > 0);
    // A bitmap without a size cannot be saved, and this is reported by an exception.
    EXPECT_THROW(ui::Backend().SaveImage(TBitmap(), path), Exception);
}

// The layer knows no window system of its own: the program registers one, whose windows
// belong to the registering thread; every other thread, and a program without one, gets
// headless windows, also when a display is named.
TEST(BackendChoice, WindowsBelongToTheThreadThatRegisteredTheWindowSystem) {
    uitest::UseQt();
    EXPECT_STREQ(ui::Backend().Name(), "qt");
    std::string elsewhere;
    // The thread writes the name into a local variable of the test; join() ends the thread before
    // that variable is read.
    std::thread([&] {
        elsewhere = ui::Backend().Name();
        TForm form;  // made, shown and freed without Qt
        form.SetBounds(0, 0, 60, 40);
        form.Show();
        TBitmap pic;
        ui::Backend().Grab(form, pic);
        EXPECT_EQ(pic.Width(), 60);
    }).join();
    EXPECT_EQ(elsewhere, "headless");

    ui::UnregisterQtBackend();
    // The named display has to be present, or the next check would not show that it is ignored.
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_STREQ(ui::Backend().Name(), "headless");
    // Asking outright for windows fails when no window system is registered; only the automatic
    // choice falls back to headless.
    EXPECT_THROW(ui::UseBackend(ui::BackendKind::Windowed), Exception);
    ui::RegisterQtBackend();
    ui::UseBackend(ui::BackendKind::Windowed);
    EXPECT_STREQ(ui::Backend().Name(), "qt");
    // The headless choice is left in place for the tests that follow.
    ui::UseBackend(ui::BackendKind::Headless);
}

// Named pictures are registered by whoever carries their drawing code, and withdrawn
// before that code goes; the latest registration of a name answers.
TEST(BitmapResources, EachOwnerWithdrawsOnlyItsOwnEntries) {
    // Only the addresses of these two variables matter: they tell the owners of the registrations
    // apart.
    int program = 0, module = 0;
    RegisterBitmapResource("PROBEGLYPH", [](TBitmap& b) { b.SetSize(1, 1); }, &program);
    RegisterBitmapResource("probeglyph", [](TBitmap& b) { b.SetSize(2, 2); }, &module);
    TBitmap b;
    b.LoadFromResourceName("ProbeGlyph");
    // The later registration answers even though its name is spelled in another case. It only
    // covers the earlier one, which answers again, with width 1, once the later owner has
    // withdrawn.
    EXPECT_EQ(b.Width(), 2);
    UnregisterBitmapResources(&module);
    b.LoadFromResourceName("PROBEGLYPH");
    EXPECT_EQ(b.Width(), 1);
    UnregisterBitmapResources(&program);
    EXPECT_FALSE(HasBitmapResource("PROBEGLYPH"));
    EXPECT_THROW(b.LoadFromResourceName("PROBEGLYPH"), EResNotFound);
}

}  // namespace
