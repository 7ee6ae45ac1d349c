// The form converter in each mode and code page: texts, fonts, captions, grids.
#include <gtest/gtest.h>

#include "controls/SelectPnl.h"
#include "platform/ui/AlignGrid.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Tabs.h"
#include "uiconv/CodeConverter.h"
#include "uiconv/converter/ClientProfileFixture.h"

namespace {

// A control with a title font, as grids of other packages have; and one whose title font
// is of another type, which the converter must leave alone.
class TTitled : public TPanel {
public:
    using TPanel::TPanel;
    ORV_CLASS(TTitled, TPanel)
    TFont Title;
    // The declared type name is a field, so one class serves both cases. PublishProperties reads
    // it on each call, which lets the fixture change it after construction.
    std::string TitleType = "TFont";
    void PublishProperties(TPropList& p) override {
        TPanel::PublishProperties(p);
        p.Obj<TFont>("TitleFont", TitleType, [this] { return &Title; });
    }
};

// One form holding every kind of component the converter knows, with GB texts.
struct Fixture {
    // The function gb turns the UTF-8 literals into the bytes the simulated system would hold: GB
    // encodes them in GBK, while U8 passes them through unchanged.
    explicit Fixture(std::string (*gb)(const char*)) {
        form = new TForm();
        form->SetName("frmTest");
        form->SetCaption(gb("批处理进度显示"));
        form->SetHint(gb("提示"));
        auto add = [&](auto* c, const char* name) {
            c->SetName(name);
            // Menus are not controls and have no parent to set. The test is made at compile time,
            // so SetParent is not even compiled for them.
            if constexpr (std::is_base_of_v<TControl, std::remove_pointer_t<decltype(c)>>) c->SetParent(form);
            return c;
        };
        label = add(new TLabel(form), "lblTitle");
        label->SetCaption(gb("数据选择"));
        emptyLabel = add(new TLabel(form), "lblEmpty");
        emptyLabel->SetCaption("");
        edit = add(new TEdit(form), "edtValue");
        edit->SetText(gb("数据"));
        memo = add(new TMemo(form), "memNote");
        memo->Lines().Add(gb("进度"));
        memo->Lines().Add(gb("显示"));
        button = add(new TButton(form), "btnGo");
        button->SetHint(gb("选择"));
        // This box gets items but no selection, so its index is -1 when conversion starts. The
        // next box has item 1 selected. Together they cover both ways the selection is handled
        // when items are rewritten.
        dropDown = add(new TComboBox(form), "cboDropDown");
        dropDown->Items().Add(gb("数据"));
        dropDown->Items().Add(gb("选择"));
        dropDownList = add(new TComboBox(form), "cboList");
        dropDownList->SetStyle(csDropDownList);
        dropDownList->Items().Add(gb("进度"));
        dropDownList->Items().Add(gb("显示"));
        dropDownList->SetItemIndex(1);
        listBox = add(new TListBox(form), "lstBox");
        listBox->Items().Add(gb("区间"));
        status = add(new TStatusBar(form), "sbMain");
        status->Panels().Add().SetText(gb("进度"));
        listView = add(new TListView(form), "lvData");
        listView->Columns().Add().Caption = gb("数据");
        listView->Columns().Add().Caption = gb("选择");
        TListItem& it = listView->Items().Add();
        it.SetCaption(gb("区间"));
        it.SubItems().Add(gb("进度"));
        // With two columns, the caption fills the first and sub-item 0 the second, so sub-item 1
        // has no column. The converter is expected to leave it as it is.
        it.SubItems().Add(gb("显示"));  // beyond the columns
        bareList = add(new TListView(form), "lvBare");
        // This list has an item but no columns, so no text in it belongs to a column.
        bareList->Items().Add().SetCaption(gb("区间"));
        tabs = add(new TTabSet(form), "tsPages");
        tabs->Tabs().Add(gb("数据"));
        tabs->Tabs().Add(gb("选择"));
        tabs->SetTabIndex(1);
        panel = add(new TSelectPanel(form), "spItem");
        panel->ListView()->Columns().Add().Caption = gb("数据");
        panel->Items().Add().SetCaption(gb("选择"));
        popup = add(new TPopupMenu(form), "pmMain");
        mainMenu = add(new TMainMenu(form), "mmMain");
        navigator = add(new TDBNavigator(form), "dbnMain");
        navigator->Hints().Add(gb("进度"));
        tree = add(new TTreeView(form), "tvTree");
        // The inner Add makes the root node, which is then the parent of the second one. In the
        // flat item order the root is 0 and its child 1, the indexes the tests use.
        tree->Items().AddChild(tree->Items().Add(nullptr, gb("数据")), gb("选择"));
        grid = add(new TStringGrid(form), "sgGrid");
        grid->SetColCount(2);
        grid->SetRowCount(2);
        grid->SetCells(1, 1, gb("数据"));
        alignGrid = add(new TStringAlignGrid(form), "sagGrid");
        alignGrid->SetColCount(2);
        alignGrid->SetRowCount(2);
        alignGrid->SetCells(0, 1, gb("进度"));
        alignGrid->SetHintCell(0, 1, gb("显示"));
        TStringList pick;
        pick.Add(gb("区间"));
        alignGrid->SetPickListCol(1, pick);
        titled = add(new TTitled(form), "pnlTitled");
        otherTitle = add(new TTitled(form), "pnlOtherTitle");
        // Both titled panels hold a real TFont. Only the declared name differs, so a converter
        // that went by the object's type would wrongly change this one too.
        otherTitle->TitleType = "TMyFont";
    }
    // The components were created with the form as owner, so deleting the form releases them as
    // well. None of the pointers below may be used afterwards.
    ~Fixture() { delete form; }

    TForm* form;
    TLabel *label, *emptyLabel;
    TEdit* edit;
    TMemo* memo;
    TButton* button;
    TComboBox *dropDown, *dropDownList;
    TListBox* listBox;
    TStatusBar* status;
    TListView *listView, *bareList;
    TTabSet* tabs;
    TSelectPanel* panel;
    TPopupMenu* popup;
    TMainMenu* mainMenu;
    TDBNavigator* navigator;
    TTreeView* tree;
    TStringGrid* grid;
    TStringAlignGrid* alignGrid;
    TTitled *titled, *otherTitle;
};

class CodeConverterTest : public ClientProfileFixture {};

// Checks name and charset together, because a substituted font needs both: the charset tells which
// encoding the text bytes are drawn in.
void ExpectSimSun(const TFont& f, uint8_t charset, const char* what) {
    EXPECT_EQ(f.Name(), "SimSun") << what;
    EXPECT_EQ(f.Charset(), charset) << what;
}

TEST_F(CodeConverterTest, TraditionalInterfaceOnAGBSystemConvertsEveryKnownText) {
    // The code page and profile must be in place before the converter is built, because its mode
    // is already fixed when it is checked right after construction. System 936 with interface 950
    // gives mode 2.
    Installation(text::CP_GBK, "950");
    Fixture f(GB);
    TCodeConverter conv(f.form);
    ASSERT_EQ(conv.ConvertMode(), 2);
    ASSERT_TRUE(conv.HasTranslator());
    // Taken as a copy, not a reference, so that the later comparison is with the font as it was
    // before conversion.
    const TFont formFont = f.form->Font();
    const int hintWindow = Application->HintWindowGeneration();

    // The empty name keeps the exception list out of play. The final true extends the conversion
    // to trees and grids, which a run with false leaves alone.
    conv.ConvertForm(f.form, "", true);

    // The form's caption follows the system code page (GB here), its font is its own.
    EXPECT_EQ(f.form->Caption(), GB("批处理进度显示"));
    EXPECT_TRUE(f.form->Font().SameAs(formFont));
    EXPECT_EQ(f.form->Hint(), Big5("提示"));
    EXPECT_EQ(f.label->Caption(), Big5("數據選擇"));
    ExpectSimSun(f.label->Font(), CHINESEBIG5_CHARSET, "label font");
    EXPECT_EQ(f.emptyLabel->Caption(), "");
    EXPECT_EQ(f.edit->Text(), GB("数据")) << "an edit's contents are the user's";
    EXPECT_EQ(f.memo->Lines().Items(), (std::vector<std::string>{Big5("進度"), Big5("顯示")}));
    EXPECT_EQ(f.button->Hint(), Big5("選擇"));

    // Two steps act on this box: its csDropDown style first becomes csOwnerDrawVariable, then the
    // step for its class makes it csOwnerDrawFixed. In mode 4 only the first step runs, and the
    // box ends as csOwnerDrawVariable.
    EXPECT_EQ(f.dropDown->Style(), csOwnerDrawFixed) << "4 by its style, then 3 by its class";
    EXPECT_EQ(f.dropDown->ItemIndex(), 0) << "a box without selection selects its first item";
    EXPECT_EQ(f.dropDown->Items()[1], Big5("選擇"));
    EXPECT_EQ(f.dropDownList->Style(), csOwnerDrawFixed);
    EXPECT_EQ(f.dropDownList->ItemIndex(), 1) << "the selection survives the rewritten items";
    EXPECT_EQ(f.listBox->Style(), lbOwnerDrawFixed);
    EXPECT_EQ(f.listBox->Items()[0], Big5("區間"));
    EXPECT_EQ(f.status->Panels().Items(0).Text(), Big5("進度"));

    // Columns decide how far the items are converted. Two columns cover the caption and sub-item
    // 0, so sub-item 1 keeps its GB bytes, and the list without columns keeps even its captions.
    EXPECT_EQ(f.listView->Columns().Items(0).Caption, Big5("數據"));
    EXPECT_EQ(f.listView->Items()[0].Caption(), Big5("區間"));
    EXPECT_EQ(f.listView->Items()[0].SubItems()[0], Big5("進度"));
    EXPECT_EQ(f.listView->Items()[0].SubItems()[1], GB("显示")) << "no column for it";
    EXPECT_EQ(f.bareList->Items()[0].Caption(), GB("区间")) << "a list without columns keeps its items";
    EXPECT_EQ(f.tabs->Tabs()[0], Big5("數據"));
    EXPECT_EQ(f.tabs->TabIndex(), 1);

    // The fixture never sets these texts. They are the panel's own built-in ones, so this checks
    // that the converter also reaches the panel's internal hints, labels and check box.
    EXPECT_EQ(f.panel->ChildHints()[1], Big5("區間選擇-起始信息"));
    EXPECT_EQ(f.panel->BeginLabel()->Caption(), Big5("起"));
    EXPECT_EQ(f.panel->HintWord(), Big5("區間選擇"));
    EXPECT_EQ(f.panel->TypeCheckBox()->Caption(), Big5("區間選擇"));
    EXPECT_EQ(f.panel->ListView()->Columns().Items(0).Caption, Big5("數據"));
    EXPECT_EQ(f.panel->Items()[0].Caption(), Big5("選擇"));
    // Translating the hint list alone is not enough: the new text must also be handed to the child
    // edit that displays it.
    EXPECT_EQ(f.panel->BeginEdit()->Hint(), Big5("區間選擇-起始信息")) << "hints reach the children";
    ExpectSimSun(f.panel->Font(), CHINESEBIG5_CHARSET, "panel font");

    EXPECT_TRUE(f.popup->OwnerDraw());
    EXPECT_TRUE(f.mainMenu->OwnerDraw());
    EXPECT_EQ(f.navigator->Hints()[0], Big5("進度"));
    EXPECT_EQ(f.tree->Items().Item(0)->Text(), Big5("數據"));
    EXPECT_EQ(f.tree->Items().Item(1)->Text(), Big5("選擇"));
    EXPECT_EQ(f.grid->Cells(1, 1), Big5("數據"));
    // A cell that was never filled must stay empty and not pick up a value from the conversion.
    EXPECT_EQ(f.grid->Cells(0, 0), "");
    EXPECT_EQ(f.alignGrid->Cells(0, 1), Big5("進度"));
    EXPECT_EQ(f.alignGrid->HintCell(0, 1), Big5("顯示"));
    EXPECT_EQ(f.alignGrid->PropCol(1)->Strings(0), Big5("區間"));
    ExpectSimSun(*f.alignGrid->FontCell(1, 0), CHINESEBIG5_CHARSET, "grid cell font");
    ExpectSimSun(*f.alignGrid->FontFixedRow(1), CHINESEBIG5_CHARSET, "grid fixed row font");
    ExpectSimSun(f.titled->Title, CHINESEBIG5_CHARSET, "title font");
    EXPECT_NE(f.otherTitle->Title.Name(), "SimSun") << "a title font of another type";

    // These fonts belong to the whole process and not to the form. The base fixture saves them
    // before each test and puts them back, so later tests do not start with substituted fonts.
    ExpectSimSun(Screen->IconFont(), CHINESEBIG5_CHARSET, "icon font");
    ExpectSimSun(Screen->HintFont(), CHINESEBIG5_CHARSET, "hint font");
    ExpectSimSun(Screen->MenuFont(), CHINESEBIG5_CHARSET, "menu font");
    EXPECT_GT(Application->HintWindowGeneration(), hintWindow) << "the hint window is rebuilt";
    EXPECT_TRUE(Application->ShowHint());
}

// Returns its argument unchanged. It exists so that Fixture can take it in place of GB, whose
// signature it shares.
std::string U8(const char* utf8) { return utf8; }

// On a UTF-8 system the designed texts are UTF-8: GB -> Big5 bytes would garble them all.
TEST_F(CodeConverterTest, TraditionalInterfaceOnAUtf8SystemConvertsWithinUtf8) {
    Installation(text::CP_UTF8, "950");
    Fixture f(U8);
    TCodeConverter conv(f.form);
    ASSERT_EQ(conv.ConvertMode(), 2);
    EXPECT_EQ(conv.SystemCodePage(), "65001");
    const TFont formFont = f.form->Font();

    conv.ConvertForm(f.form, "", true);

    // On the GB system the caption kept its simplified text, because the title bar follows the
    // system code page. UTF-8 can hold both scripts, so here the caption is translated like the
    // rest.
    EXPECT_EQ(f.form->Caption(), "批處理進度顯示") << "a UTF-8 title bar shows it as the other texts";
    EXPECT_TRUE(f.form->Font().SameAs(formFont));
    EXPECT_EQ(f.form->Hint(), "提示");
    EXPECT_EQ(f.label->Caption(), "數據選擇");
    // The bytes are UTF-8 whatever the script, so a Big5 charset would make them unreadable. The
    // font gets the default charset instead.
    ExpectSimSun(f.label->Font(), DEFAULT_CHARSET, "label font: shown in the process code page");
    EXPECT_EQ(f.edit->Text(), "数据") << "an edit's contents are the user's";
    EXPECT_EQ(f.memo->Lines().Items(), (std::vector<std::string>{"進度", "顯示"}));
    EXPECT_EQ(f.dropDownList->Items()[1], "顯示");
    EXPECT_EQ(f.dropDownList->ItemIndex(), 1);
    EXPECT_EQ(f.listView->Items()[0].SubItems()[0], "進度");
    EXPECT_EQ(f.panel->HintWord(), "區間選擇");
    EXPECT_EQ(f.panel->TypeCheckBox()->Caption(), "區間選擇");
    EXPECT_EQ(f.panel->ChildHints()[1], "區間選擇-起始信息");
    EXPECT_EQ(f.tree->Items().Item(1)->Text(), "選擇");
    EXPECT_EQ(f.alignGrid->HintCell(0, 1), "顯示");
    ExpectSimSun(*f.alignGrid->FontCell(1, 0), DEFAULT_CHARSET, "grid cell font");
    ExpectSimSun(Screen->HintFont(), DEFAULT_CHARSET, "hint font");

    // ConvertValue follows the converter's own mode, here 2, from simplified to traditional.
    // ConvertValueAs takes the mode as an argument: 1 goes the other way and 4 leaves the text
    // alone.
    EXPECT_EQ(conv.ConvertValue(Variant("进度")), Variant("進度"));
    EXPECT_EQ(conv.ConvertValueAs(1, Variant("進度")), Variant("进度"));
    EXPECT_EQ(conv.ConvertValueAs(4, Variant("进度")), Variant("进度"));
    f.label->SetCaption("作业进度");
    // Converts a single component without walking the form, so a caption set after ConvertForm can
    // be translated by itself.
    conv.ConvertCaption(f.label);
    EXPECT_EQ(f.label->Caption(), "作業進度");
    // Starting from a GB charset shows that each mode really replaces it. On a UTF-8 system the
    // mode no longer affects the charset.
    for (uint8_t mode : {0, 1, 2, 3, 4}) {
        TFont font;
        font.SetCharset(GB2312_CHARSET);
        conv.SubstituteFont(mode, &font);
        ExpectSimSun(font, DEFAULT_CHARSET, "every mode");
    }
}

TEST_F(CodeConverterTest, ShallowConversionLeavesTreesAndGridsAndASecondRunConvertsAgain) {
    Installation(text::CP_GBK, "950");
    Fixture f(GB);
    TCodeConverter conv(f.form);
    conv.ConvertForm(f.form, "", false);
    EXPECT_EQ(f.tree->Items().Item(0)->Text(), GB("数据"));
    EXPECT_EQ(f.grid->Cells(1, 1), GB("数据"));
    EXPECT_EQ(f.alignGrid->Cells(0, 1), GB("进度"));
    // Kept as a copy, since the second run overwrites the label's caption.
    const std::string once = f.label->Caption();
    EXPECT_EQ(once, Big5("數據選擇"));
    // Nothing marks a form as converted, so every call translates again. On a GB system the second
    // run takes Big5 bytes for GB and garbles them, so a form should be converted only once.
    conv.ConvertForm(f.form, "", false);
    EXPECT_NE(f.label->Caption(), once) << "Big5 bytes read as GB once more";
}

TEST_F(CodeConverterTest, GBInterfaceOnABig5SystemKeepsTextsAndForcesGBFonts) {
    // System 950 with interface 936 gives mode 4: the texts are already in the wanted script, and
    // only fonts and drawing styles have to change so that GB bytes display on a Big5 system.
    Installation(text::CP_BIG5, "936");
    Fixture f(GB);
    TCodeConverter conv(f.form);
    ASSERT_EQ(conv.ConvertMode(), 4);
    conv.ConvertForm(f.form, "", true);

    // The caption is the one text translated in this mode, because the title bar is drawn in the
    // system code page and could not show GB bytes.
    EXPECT_EQ(f.form->Caption(), Big5("批處理進度顯示")) << "the caption follows the system code page";
    EXPECT_EQ(f.label->Caption(), GB("数据选择"));
    EXPECT_EQ(f.memo->Lines()[0], GB("进度"));
    EXPECT_EQ(f.listView->Items()[0].Caption(), GB("区间"));
    EXPECT_EQ(f.panel->HintWord(), GB("区间选择")) << "the panel is designed in GB too";
    EXPECT_EQ(f.tree->Items().Item(0)->Text(), GB("数据"));
    ExpectSimSun(f.label->Font(), GB2312_CHARSET, "label font");
    ExpectSimSun(f.titled->Title, GB2312_CHARSET, "title font");
    ExpectSimSun(Screen->HintFont(), GB2312_CHARSET, "hint font");
    EXPECT_TRUE(f.popup->OwnerDraw());
    EXPECT_TRUE(f.mainMenu->OwnerDraw());
    EXPECT_EQ(f.dropDown->Style(), csOwnerDrawVariable) << "no class step in mode 4";
    // The first item is not selected here either, in contrast to mode 2, where the same box ends
    // at index 0.
    EXPECT_EQ(f.dropDown->ItemIndex(), -1);
    EXPECT_EQ(f.dropDownList->Style(), csOwnerDrawFixed);
    EXPECT_EQ(f.listBox->Style(), lbOwnerDrawFixed);
}

TEST_F(CodeConverterTest, GBInterfaceOnAGBSystemChangesNothing) {
    Installation(text::CP_GBK, "936");
    Fixture f(GB);
    const TFont hint = Screen->HintFont();
    TCodeConverter conv(f.form);
    EXPECT_EQ(conv.ConvertMode(), 0);
    EXPECT_FALSE(conv.HasTranslator());
    // Mode 0 must be a complete no-op even with trees and grids included: texts, fonts, styles,
    // menus and screen fonts all stay as they were.
    conv.ConvertForm(f.form, "", true);
    EXPECT_EQ(f.form->Caption(), GB("批处理进度显示"));
    EXPECT_EQ(f.label->Caption(), GB("数据选择"));
    // SubstituteFont would set SimSun if called with mode 0, so this also shows that ConvertForm
    // does not call it for the label in this mode.
    EXPECT_NE(f.label->Font().Name(), "SimSun");
    EXPECT_EQ(f.dropDown->Style(), csDropDown);
    EXPECT_FALSE(f.popup->OwnerDraw());
    EXPECT_TRUE(Screen->HintFont().SameAs(hint));
    EXPECT_EQ(conv.ConvertValue(Variant(GB("数据"))), Variant(GB("数据")));
}

TEST_F(CodeConverterTest, ExceptionListLeavesNamedGroupsAlone) {
    Installation(text::CP_GBK, "950");
    Fixture f(GB);
    TCodeConverter conv(f.form);
    // An entry is the component name, the character 3 and the groups to leave alone. Names match
    // in any letter case, so this one finds lblTitle and protects its caption while its font is
    // still substituted. The octal escape ends before the C, which is no octal digit.
    conv.ExceptList().Add("LBLTITLE\3Caption");
    conv.ExceptList().Add("lstBox\3");           // no groups named: left alone entirely
    conv.ExceptList().Add("lvData\3TitleFont");  // "Font" occurs too; the list view rule is skipped
    // Without an exception name the list is not consulted.
    TCodeConverter plain(nullptr);
    // Both converters hold the same entries, so the different results below can come only from the
    // name passed to ConvertForm.
    plain.ExceptList().Assign(conv.ExceptList());

    conv.ConvertForm(f.form, "x", true);
    EXPECT_EQ(f.label->Caption(), GB("数据选择"));
    ExpectSimSun(f.label->Font(), CHINESEBIG5_CHARSET, "label font");
    // Being listed turns ParentFont off, even for the list box, which is otherwise left entirely
    // alone.
    EXPECT_FALSE(f.label->ParentFont());
    EXPECT_EQ(f.listBox->Items()[0], GB("区间"));
    EXPECT_EQ(f.listBox->Style(), lbStandard);
    EXPECT_FALSE(f.listBox->ParentFont());
    EXPECT_NE(f.listView->Font().Name(), "SimSun");
    EXPECT_EQ(f.listView->Items()[0].Caption(), GB("区间"));
    EXPECT_EQ(f.button->Hint(), Big5("選擇")) << "components not in the list convert as usual";

    // A fresh form is needed, because f has already been converted and a second run would garble
    // its texts.
    Fixture g(GB);
    plain.ConvertForm(g.form, "", true);
    EXPECT_EQ(g.label->Caption(), Big5("數據選擇"));

    // A named component without ParentFont stops the conversion with the property error.
    Fixture h(GB);
    conv.ExceptList().Add("pmMain\3Caption");
    // Listed components get ParentFont written by name, and a popup menu publishes no such
    // property. The error is not caught inside the converter, so an entry naming a menu aborts the
    // whole run.
    EXPECT_THROW(conv.ConvertForm(h.form, "x", true), EPropertyError);
}

TEST_F(CodeConverterTest, ValuesConvertAsTextsAndArraysElementByElement) {
    Installation(text::CP_GBK, "950");
    // Converting values needs no form, so the converter is built without one. The mode still comes
    // from the installation.
    TCodeConverter conv(nullptr);
    EXPECT_EQ(conv.ConvertValue(Variant(GB("进度"))), Variant(Big5("進度")));
    // A number comes back as its text, not as a number, so callers must not expect the type to
    // survive.
    Variant number = conv.ConvertValue(Variant(12.5));
    EXPECT_TRUE(number.IsString());
    EXPECT_EQ(number.AsString(), "12.5");
    // Empty and null are kept apart and returned as they came, instead of becoming empty strings.
    EXPECT_TRUE(conv.ConvertValue(Variant()).IsEmpty());
    EXPECT_TRUE(conv.ConvertValue(Variant::Null()).IsNull());
    EXPECT_EQ(conv.ConvertValueAs(4, Variant(GB("进度"))), Variant(GB("进度")));
    EXPECT_EQ(conv.ConvertValueAs(1, Variant(Big5("進度"))), Variant(GB("进度")));

    Variant inner = Variant::ArrayOf({Variant(GB("数据"))});
    // One array mixes a text, an empty value, a nested array and a number. Each element follows
    // the rule for single values: the nested array is converted in turn, and 7 becomes "7".
    Variant arr = Variant::ArrayOf({Variant(GB("选择")), Variant(), inner, Variant(7)});
    Variant out = conv.ConvertValue(arr);
    EXPECT_EQ(out[0], Variant(Big5("選擇")));
    EXPECT_TRUE(out[1].IsEmpty());
    EXPECT_EQ(out[2][0], Variant(Big5("數據")));
    EXPECT_EQ(out[3], Variant("7"));

    // The first index runs from 0 to 1 and the second from 1 to 2. Reading the result at (1, 2)
    // checks that the lower bounds survive, since a copy counted from 0 would have no such
    // element.
    Variant grid = Variant::CreateArray2(0, 1, 1, 2);
    grid.At(1, 2) = Variant(GB("区间"));
    Variant g = conv.ConvertValue(grid);
    EXPECT_EQ(g.At(1, 2), Variant(Big5("區間")));
    EXPECT_TRUE(g.At(0, 1).IsEmpty());
}

TEST_F(CodeConverterTest, SubstituteFontByModeAndTheDesignTypeProperty) {
    Installation(text::CP_GBK, "936");
    TCodeConverter conv(nullptr);
    // Modes 0, 1 and 4 give the GB charset 134, modes 2 and 3 the Big5 charset 136. Mode 5 lies
    // outside the known range and must leave the font untouched.
    struct Case {
        uint8_t mode;
        const char* name;
        uint8_t charset;
    } cases[] = {{0, "SimSun", 134}, {1, "SimSun", 134}, {2, "SimSun", 136}, {3, "SimSun", 136},
                 {4, "SimSun", 134}, {5, "Arial", 0}};
    // The converter itself is in mode 0 here, so the differing results show that SubstituteFont
    // goes by its argument and not by the converter's own mode.
    for (const Case& c : cases) {
        TFont font;
        font.SetName("Arial");
        font.SetCharset(0);
        conv.SubstituteFont(c.mode, &font);
        EXPECT_EQ(font.Name(), c.name) << int(c.mode);
        EXPECT_EQ(font.Charset(), c.charset) << int(c.mode);
    }
    // The converter publishes DesignType as an ordinal, so it can be read and set by name through
    // the same helpers as a control's properties. It starts as dtClient.
    EXPECT_EQ(GetOrdProp(&conv, "DesignType"), dtClient);
    SetOrdProp(&conv, "DesignType", dtServer);
    EXPECT_EQ(conv.DesignType(), dtServer);
    EXPECT_EQ(conv.ConvertMode(), 0) << "writing DesignType reads no profile";
}

}  // namespace
