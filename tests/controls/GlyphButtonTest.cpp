// The glyph buttons: glyphs by number, the glyph library of the build and their message texts.
#include <gtest/gtest.h>

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/GlyphLib.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// A glyph source whose answers the test chooses.
class FakeGlyphs : public TGlyphSource {
public:
    // A failing library throws here, where the button asks for the highest number, and not in
    // LoadBmp.
    int GetMaxBmpID() override {
        if (fail) throw Exception("library gone");
        return max;
    }
    bool LoadBmp(TBitmap* b, int index) override {
        // Noted before the answer, so a refused number is in the list as well. The bitmap gets a
        // size on success but no picture, as the tests look at its size and not at its pixels.
        asked.push_back(index);
        if (answer) b->SetSize(w, h);
        return answer;
    }
    int max = 10, w = 23, h = 23;
    bool answer = true, fail = false;
    std::vector<int> asked;
};

class GlyphButtonTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        form = new TForm();
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        // The source is shared by the whole program and may be a fake on the finished test's
        // stack. It has to be removed here, before the form's buttons go and before a test that
        // expects the library of the build.
        SetGlyphSource(nullptr);
        delete form;
        BackendTest::TearDown();
    }
    TForm* form = nullptr;
};

TEST_P(GlyphButtonTest, GlyphNumberDecidesGlyphCaptionAndCells) {
    // An accepted picture clears the caption and gives width / height cells: 46 / 23 = 2. A number
    // above max = 10 or a refused one shows itself as the caption, without a message. A picture of
    // height 0 and a library that throws both bring one message, but only the second leaves the
    // number as caption.
    struct Case {
        const char* what;
        int index;
        bool answer;
        int w, h;
        bool fail;
        const char* caption;
        bool hasGlyph;
        int cells;
        bool dialog;
    } cases[] = {
        {"above the maximum", 11, true, 23, 23, false, "11", false, 1, false},
        {"two cells", 5, true, 46, 23, false, "", true, 2, false},
        {"one cell", 6, true, 23, 23, false, "", true, 1, false},
        {"library says no", 7, false, 23, 23, false, "7", false, 1, false},
        {"negative, refused", -3, false, 23, 23, false, "-3", false, 1, false},
        {"negative, accepted", -4, true, 23, 23, false, "", true, 1, false},
        {"glyph of height 0", 9, true, 23, 0, false, "", false, 1, true},
        {"library failing", 2, true, 23, 23, true, "2", false, 1, true},
    };
    for (const Case& c : cases) {
        FakeGlyphs lib;
        lib.answer = c.answer;
        lib.w = c.w;
        lib.h = c.h;
        lib.fail = c.fail;
        SetGlyphSource(&lib);
        dialogs.clear();
        auto* b = new TGSpeedButton(form);
        b->SetGlyphIndex(c.index);
        EXPECT_EQ(b->GlyphIndex(), c.index) << c.what;
        EXPECT_EQ(b->Caption(), c.caption) << c.what;
        EXPECT_EQ(!b->Glyph().Empty(), c.hasGlyph) << c.what;
        EXPECT_EQ(b->NumGlyphs(), c.cells) << c.what;
        EXPECT_EQ(dialogs, c.dialog ? std::vector<std::string>{"读取 BMP 发生错误"} : std::vector<std::string>{})
            << c.what;
        // There is no lower limit: a negative number goes to the library, and its answer decides.
        if (c.index < 0) {
            EXPECT_EQ(lib.asked, std::vector<int>{c.index}) << "passed on unchanged";
        }
        if (c.index > lib.max) {
            EXPECT_TRUE(lib.asked.empty()) << c.what;
        }
        // Deleted by hand so that the button is gone before `lib`, which lives for one pass of the
        // loop.
        delete b;
    }
}

TEST_P(GlyphButtonTest, BackToZeroDropsTheGlyphAndShowsZero) {
    FakeGlyphs lib;
    SetGlyphSource(&lib);
    TGSpeedButton b(form);
    b.SetGlyphIndex(3);
    ASSERT_FALSE(b.Glyph().Empty());
    // The fake would accept 0 too, so the empty glyph shows that 0 means no picture whatever the
    // library holds.
    b.SetGlyphIndex(0);
    EXPECT_TRUE(b.Glyph().Empty());
    EXPECT_EQ(b.Caption(), "0");
    lib.asked.clear();
    b.SetGlyphIndex(0);
    EXPECT_TRUE(lib.asked.empty()) << "the same number again does nothing";
    EXPECT_TRUE(dialogs.empty());
}

TEST_P(GlyphButtonTest, TheGlyphLibraryOfTheBuildIsFound) {
    TGSpeedButton b(form);
    // No fake is installed, so this number is looked up in the real library: its picture 4 is 46
    // wide, two cells of 23.
    b.SetGlyphIndex(4);
    EXPECT_TRUE(dialogs.empty()) << (dialogs.empty() ? "" : dialogs[0]);
    EXPECT_EQ(b.Glyph().Width(), 46);
    EXPECT_EQ(b.NumGlyphs(), 2);
    EXPECT_EQ(b.Caption(), "");
    TF2Button f2(form);
    EXPECT_EQ(f2.GlyphIndex(), 8);
    EXPECT_TRUE(f2.Flat());
    EXPECT_EQ(f2.Gap(), 2);
    EXPECT_TRUE(f2.AutoAlign());
    EXPECT_EQ(f2.NumGlyphs(), 1);
}

// A message box shows the system's code page. Big5 lacks the simplified characters of
// the designed texts; the language library gives their traditional forms.
TEST_P(GlyphButtonTest, DialogTextsOnABig5SystemAreConvertedByTheLanguageLibrary) {
    // The code page holds for the whole process; it is put back before the comparison so that
    // nothing after it sees Big5.
    const int keep = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_BIG5);
    FakeGlyphs working, failing;
    failing.fail = true;
    SetGlyphSource(&working);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    auto* first = new TF2Button(form);
    first->SetParent(form);
    first->SetF2Control(edit);
    auto* second = new TF2Button(form);
    second->SetParent(form);
    // Swapped in only after both F2 buttons exist, so the one failed load is the speed button's.
    // The messages then come in the order of the two calls below.
    SetGlyphSource(&failing);
    auto* b = new TGSpeedButton(form);
    b->SetGlyphIndex(2);
    second->SetF2Control(edit);
    text::SetProcessCodePage(keep);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"讀取 BMP 發生錯誤", "不能同時有兩個 F2Button 指到同一個 Edit."}));
}

class F2ButtonTest : public GlyphButtonTest {
protected:
    void SetUp() override {
        GlyphButtonTest::SetUp();
        // The fake must be in place before the button is made, since the button starts with a
        // glyph number of its own.
        SetGlyphSource(&lib);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 20, 100, 21);
        button = new TF2Button(form);
        button->SetParent(form);
        button->SetBounds(300, 200, 30, 30);
        form->OnMessage = [this](TMessage& m) {
            if (m.Msg == WM_OPENWIN) messages.push_back(m);
        };
        button->OnClick = [this](TComponent*) { ++clicks; };
    }
    FakeGlyphs lib;
    TEdit* edit = nullptr;
    TF2Button* button = nullptr;
    std::vector<TMessage> messages;
    int clicks = 0;
};

TEST_P(F2ButtonTest, BindingPlacesTheButtonRightOfTheEdit) {
    button->SetGap(5);
    button->SetF2Control(edit);
    EXPECT_EQ(button->F2Control(), edit);
    // 10 + 100 + 5 = 115: the edit's right side plus the gap. The button becomes a square of the
    // edit's height, and a later change of the gap moves it at once.
    EXPECT_EQ(button->Left(), 115);
    EXPECT_EQ(button->Top(), 20);
    EXPECT_EQ(button->Width(), 21);
    EXPECT_EQ(button->Height(), 21);
    button->SetGap(9);
    EXPECT_EQ(button->Left(), 119);
}

TEST_P(F2ButtonTest, WithoutAutoAlignTheButtonStaysUntilSwitchedOn) {
    button->SetAutoAlign(false);
    button->SetF2Control(edit);
    EXPECT_EQ(button->BoundsRect().Left, 300);
    EXPECT_EQ(button->Width(), 30);
    button->SetAutoAlign(true);
    // Switching on aligns at once: 10 + 100 + the default gap of 2.
    EXPECT_EQ(button->Left(), 112);
    EXPECT_EQ(button->Width(), 21);
}

TEST_P(F2ButtonTest, TwoButtonsOfOneParentCannotShareAnEdit) {
    button->SetF2Control(edit);
    auto* second = new TF2Button(form);
    second->SetParent(form);
    second->SetBounds(0, 100, 23, 23);
    second->SetF2Control(edit);
    EXPECT_EQ(dialogs, std::vector<std::string>{"不能同时有两个 F2Button 指到同一个 Edit."});
    EXPECT_EQ(second->F2Control(), nullptr);
    EXPECT_EQ(second->Top(), 100) << "the refused button stays where it was";
    EXPECT_EQ(button->F2Control(), edit);

    dialogs.clear();
    // The search for another button on this edit must not count the asking button itself, or
    // binding again would be refused.
    button->SetF2Control(edit);
    EXPECT_TRUE(dialogs.empty()) << "binding the same edit again changes nothing";
    EXPECT_EQ(button->F2Control(), edit);

    button->SetF2Control(nullptr);
    second->SetF2Control(edit);
    EXPECT_EQ(second->F2Control(), edit);
    EXPECT_TRUE(dialogs.empty());
}

TEST_P(F2ButtonTest, ClickAsksTheEditsOwnerForItsLookupWindow) {
    button->SetF2Control(edit);
    form->Show();
    ui::Backend().SimulateMouse(*button, 3, 3, false);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(messages.size(), 1u);
    // A literal, so a changed value of WM_OPENWIN fails here; LParam carries the edit the lookup
    // is for.
    EXPECT_EQ(messages[0].Msg, 1034u);
    EXPECT_EQ(messages[0].WParam, 0);
    EXPECT_EQ(messages[0].LParam, reinterpret_cast<intptr_t>(edit));
    EXPECT_TRUE(edit->Focused());
}

TEST_P(F2ButtonTest, ClickWithAnEditThatCannotBeFocusedOnlyRaisesOnClick) {
    button->SetF2Control(edit);
    form->Show();
    edit->SetEnabled(false);
    button->Click();
    // Enabled again, so that the second click meets an edit that is hidden and nothing else.
    edit->SetEnabled(true);
    edit->Hide();
    button->Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(messages.empty());
}

TEST_P(F2ButtonTest, F2InTheBoundEditDoesWhatAClickDoesAndEnterMovesOn) {
    auto* next = new TEdit(form);
    next->SetParent(form);
    next->SetBounds(10, 60, 100, 21);
    button->SetF2Control(edit);
    form->Show();
    edit->SetText("A-1");
    edit->SetFocus();
    ui::Backend().SimulateKey(*edit, VK_F2, 0, 0);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].LParam, reinterpret_cast<intptr_t>(edit));

    ui::Backend().SimulateKey(*edit, VK_F2, ssShift, 0);
    button->Hide();
    ui::Backend().SimulateKey(*edit, VK_F2, 0, 0);
    EXPECT_EQ(clicks, 1) << "Shift+F2, and F2 while the button cannot be clicked, do nothing";
    button->Show();

    ui::Backend().SimulateKey(*edit, VK_RETURN, 0, u'\r');
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(edit->Text(), "A-1");
    ui::Backend().SimulateKey(*next, VK_F2, 0, 0);
    button->SetF2Control(nullptr);
    ui::Backend().SimulateKey(*edit, VK_F2, 0, 0);
    EXPECT_EQ(messages.size(), 1u) << "F2 is the bound edit's only";
}

TEST_P(F2ButtonTest, AnEditThatGoesAwayLeavesTheButtonUnbound) {
    button->SetF2Control(edit);
    // The button has to hear of the deletion, or it would keep a pointer to a freed edit and the
    // click would use it.
    delete edit;
    EXPECT_EQ(button->F2Control(), nullptr);
    button->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(messages.empty());
}

UI_BACKENDS(GlyphButtonTest);
UI_BACKENDS(F2ButtonTest);

}  // namespace
