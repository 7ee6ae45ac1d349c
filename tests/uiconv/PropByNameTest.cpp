// Published text properties by name.
#include "uiconv/PropByName.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

// A label whose Caption is republished as a number, a font property of a derived font
// type, a text property whose setter refuses values, and a count of lookups.
class TOddLabel : public TLabel {
public:
    using TLabel::TLabel;
    ORV_CLASS(TOddLabel, TLabel)
    void PublishProperties(TPropList& p) override {
        // Counts each time the object is asked for its property list, which lets a test tell a
        // name that was looked up and not found from one that was turned away before any lookup.
        ++lookups;
        TLabel::PublishProperties(p);
        // Added after the inherited list, so Caption is published twice, first as text and then as
        // an integer. The tests expect this later entry to hide the inherited one.
        p.Int("Caption", [this] { return number; }, [this](int64_t v) { number = static_cast<int>(v); });
        // The declared type name is a string of its own, apart from the C++ type: the object is a
        // plain TFont, yet only "TFontEx" is expected to match.
        p.Obj<TFont>("TitleFont", "TFontEx", [this] { return &Font(); });
        // The getter returns a constant and the setter stores nothing, so this property shows only
        // whether an error leaves the setter.
        p.Str("Strict", "String", [] { return std::string("x"); },
              [](const std::string& v) {
                  if (v.empty()) throw EConvertError("empty value refused");
              });
    }
    int number = 7;
    int lookups = 0;
};

class PropByNameTest : public testing::Test {
protected:
    // Chosen before each test body, since the bodies create forms and controls straight away.
    void SetUp() override { ui::UseBackend(ui::BackendKind::Headless); }
};

TEST_F(PropByNameTest, TextPropertiesAreReadAndWrittenByNameInAnyCase) {
    TForm form;
    form.SetCaption("Orders");
    EXPECT_EQ(GetStrPropByName(&form, "caption"), "Orders");
    SetStrPropByName(&form, "CAPTION", "Stock");
    EXPECT_EQ(form.Caption(), "Stock");
    TEdit edit(&form);
    edit.SetHint("h");
    EXPECT_EQ(GetStrPropByName(&edit, "Hint"), "h") << "inherited properties count";
    EXPECT_EQ(GetStrPropByName(&edit, "Caption"), "") << "an edit publishes Text, not Caption";
    // Writing a name the edit does not publish is silently ignored. Text staying empty shows that
    // the value was not redirected there either.
    SetStrPropByName(&edit, "Caption", "x");
    EXPECT_EQ(edit.Text(), "");
}

TEST_F(PropByNameTest, OtherKindsMissingNamesAndNoComponentGiveNothing) {
    TOddLabel label;
    label.SetCaption("kept");
    label.number = 7;
    EXPECT_EQ(GetStrPropByName(&label, "Caption"), "") << "Caption of integer kind";
    // "12" would convert to a number, so 7 remaining shows that text is never converted for an
    // integer property, and "kept" shows that the hidden inherited Caption was not written
    // instead.
    SetStrPropByName(&label, "Caption", "12");
    EXPECT_EQ(label.number, 7);
    EXPECT_EQ(label.Caption(), "kept");
    EXPECT_EQ(GetStrPropByName(&label, "Width"), "");
    EXPECT_EQ(GetStrPropByName(&label, "NoSuchThing"), "");
    SetStrPropByName(&label, "NoSuchThing", "x");
    EXPECT_EQ(GetStrPropByName(nullptr, "Caption"), "");
    SetStrPropByName(nullptr, "Caption", "x");
    EXPECT_FALSE(HasPropOfType(nullptr, "Caption", "TCaption"));

    // The calls above have already raised the counter, so it starts again from 0 here.
    label.lookups = 0;
    EXPECT_EQ(GetStrPropByName(&label, ""), "");
    SetStrPropByName(&label, "", "x");
    EXPECT_FALSE(HasPropOfType(&label, "", "TCaption"));
    EXPECT_EQ(label.lookups, 0) << "an empty name looks nothing up";
}

TEST_F(PropByNameTest, AccessorErrorsReachTheCaller) {
    TOddLabel label;
    EXPECT_THROW(SetStrPropByName(&label, "Strict", ""), EConvertError);
    EXPECT_NO_THROW(SetStrPropByName(&label, "Strict", "ok"));
}

TEST_F(PropByNameTest, HasPropOfTypeComparesTheDeclaredTypeNameOnly) {
    TForm form;
    auto* memo = new TMemo(&form);
    auto* list = new TListView(&form);
    auto* combo = new TComboBox(&form);
    auto* lb = new TListBox(&form);
    auto* bar = new TStatusBar(&form);
    auto* odd = new TOddLabel(&form);
    // Type names match in any case ("tstrings") but must otherwise be the declared name: a base
    // class such as TPersistent does not match a TFont property. A missing property gives false,
    // not an error.
    struct Case {
        TComponent* c;
        const char* prop;
        const char* type;
        bool has;
    } cases[] = {
        {memo, "Lines", "tstrings", true},      {list, "Items", "TStrings", false},
        {list, "Items", "TListItems", true},    {combo, "Style", "TComboBoxStyle", true},
        {combo, "Items", "TStrings", true},     {lb, "Style", "TListBoxStyle", true},
        {lb, "Style", "TComboBoxStyle", false}, {bar, "Panels", "TStatusPanels", true},
        {memo, "Font", "TFont", true},          {odd, "TitleFont", "TFont", false},
        {odd, "TitleFont", "TFontEx", true},    {memo, "Font", "TPersistent", false},
        {&form, "Caption", "TCaption", true},   {memo, "Missing", "TStrings", false},
    };
    // One failing case does not stop the loop, so the message names the property and type to show
    // which row failed.
    for (const Case& c : cases) EXPECT_EQ(HasPropOfType(c.c, c.prop, c.type), c.has) << c.prop << " " << c.type;
}

TEST_F(PropByNameTest, ObjectAndOrdinalPropertiesAreReachedByName) {
    TForm form;
    auto* combo = new TComboBox(&form);
    combo->Items().SetText("a\nb\nc\n");
    ASSERT_TRUE(HasPropOfType(combo, "Items", "TStrings"));
    TStrings* items = GetObjectPropAs<TStrings>(combo, "Items");
    // Compares addresses: the caller gets the combo's own list, not a copy, so changes through it
    // reach the control.
    ASSERT_EQ(items, &combo->Items());
    EXPECT_EQ(GetObjectPropAs<TFont>(combo, "Items"), nullptr) << "only as the declared type";
    EXPECT_EQ(GetObjectPropAs<TFont>(combo, "Font"), &combo->Font());

    EXPECT_EQ(GetOrdProp(combo, "Style"), csDropDown);
    SetOrdProp(combo, "Style", csOwnerDrawVariable);
    EXPECT_EQ(combo->Style(), csOwnerDrawVariable);
    // The three items set above make 2 the last valid index.
    SetOrdProp(combo, "ItemIndex", 2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    SetOrdProp(combo, "ParentFont", false);
    EXPECT_FALSE(combo->ParentFont());
    EXPECT_EQ(GetOrdProp(combo, "ParentFont"), 0);

    auto* bar = new TStatusBar(&form);
    bar->Panels().Add().SetText("p1");
    auto* panels = GetObjectPropAs<TStatusPanels>(bar, "Panels");
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->Items(0).Text(), "p1");

    auto* menu = new TPopupMenu(&form);
    SetOrdProp(menu, "OwnerDraw", true);
    EXPECT_TRUE(menu->OwnerDraw());
}

TEST_F(PropByNameTest, WritingAMissingOrdinalRaisesPropertyNotFound) {
    TForm form;
    auto* menu = new TMainMenu(&form);
    try {
        SetOrdProp(menu, "ParentFont", 0);
        // Reached only if nothing was thrown; without it a silent write would pass the test.
        FAIL() << "no error";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), "Property ParentFont does not exist");
    }
    // Unlike the text functions, which give "" or do nothing for an unknown name, ordinal and
    // object access raises.
    EXPECT_THROW(GetOrdProp(menu, "Nothing"), EPropertyError);
    EXPECT_THROW(GetObjectProp(menu, "Nothing"), EPropertyError);
    EXPECT_THROW(SetOrdProp(menu, "Name", 1), EPropertyError) << "a text property is not an ordinal";
}

}  // namespace
