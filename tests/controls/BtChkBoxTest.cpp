// The bitmap check box: its states, clicks, keys, pictures and published properties.
#include "controls/BtChkBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/TypInfo.h"

#include "platform/ui/UiTestSupport.h"

namespace {
using uitest::Find;
using uitest::Reddish;

// Each test starts with a shown form that owns one box with a red caption. The red lets the
// painting tests find caption pixels by colour, and the click counter tells a click event apart
// from a mere state change.
class BitCheckBoxTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        form = new TForm();
        form->SetBounds(0, 0, 300, 200);
        form->Show();
        box = new TBitCheckBox(form);
        box->SetParent(form);
        box->SetLeft(10);
        box->SetTop(10);
        box->SetCaption("Ab &Cd");
        box->Font().SetColor(clRed);
        box->OnClick = [this](TComponent*) { ++clicks; };
    }
    void TearDown() override {
        // The form owns the box and the controls that tests add with it as owner, so this one
        // delete frees them; it runs before the base class takes its own set-up down.
        delete form;
        BackendTest::TearDown();
    }
    TBitmap Paint() {
        TBitmap b;
        // The bitmap goes in without a size. The tests read pixels across the whole 97 x 17 box,
        // so PaintWindow has to size it as well as fill it.
        box->PaintWindow(b);
        return b;
    }
    void Click(bool twice = false) { ui::Backend().SimulateMouse(*box, 5, 5, twice); }

    TForm* form = nullptr;
    TBitCheckBox* box = nullptr;
    int clicks = 0;
};

TEST_P(BitCheckBoxTest, NewBoxHasTheDocumentedDefaults) {
    EXPECT_EQ(box->Width(), 97);
    EXPECT_EQ(box->Height(), 17);
    EXPECT_EQ(box->Alignment(), taRightJustify);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_FALSE(box->AllowGrayed());
    EXPECT_TRUE(box->TabStop());
    EXPECT_TRUE(box->ParentCtl3D());
    EXPECT_EQ(box->ControlStyle(), static_cast<TControlStyle>(csClickEvents | csSetCaption));
    for (TBitmap* g : {&box->CheckedGlyph(), &box->GrayedGlyph(), &box->UncheckedGlyph()}) {
        EXPECT_EQ(g->Width(), 19);
        EXPECT_EQ(g->Height(), 14);
        EXPECT_EQ(g->TransparentColor(), clOlive);
    }
    EXPECT_EQ(box->CheckedNumGlyphs(), 1);
    EXPECT_EQ(box->GrayedNumGlyphs(), 1);
    EXPECT_EQ(box->UncheckedNumGlyphs(), 1);
}

TEST_P(BitCheckBoxTest, ClicksWalkTheStates) {
    struct Case {
        bool allowGrayed;
        // The states run one click past a full cycle, so the last entry proves the wrap: without
        // gray the box goes from unchecked to checked and back, with gray the step to grayed comes
        // first.
        std::vector<TCheckBoxState> after;
    } cases[] = {{false, {cbChecked, cbUnchecked, cbChecked}}, {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}}};
    for (const Case& c : cases) {
        // The first case ends checked, so the state must go back to unchecked before the next list
        // of states can match.
        box->SetState(cbUnchecked);
        box->SetAllowGrayed(c.allowGrayed);
        clicks = 0;
        for (size_t i = 0; i < c.after.size(); ++i) {
            Click();
            EXPECT_EQ(box->State(), c.after[i]) << "allowGrayed " << c.allowGrayed << " click " << i + 1;
        }
        EXPECT_EQ(clicks, static_cast<int>(c.after.size()));
    }
    EXPECT_TRUE(box->Focused()) << "a click takes the focus";
}

TEST_P(BitCheckBoxTest, DoubleClickCountsAsTwoClicks) {
    Click(true);
    EXPECT_EQ(clicks, 2);
    // One click gives checked, the second unchecked again. The state alone would look untouched,
    // which is why the events are counted too.
    EXPECT_EQ(box->State(), cbUnchecked);
}

TEST_P(BitCheckBoxTest, CheckedFollowsAndSetsTheState) {
    box->SetState(cbGrayed);
    EXPECT_FALSE(box->Checked());
    // Checked() is already false for a grayed box, yet setting false must still move it to
    // unchecked; the setter cannot stop on an equal value of Checked().
    box->SetChecked(false);
    EXPECT_EQ(box->State(), cbUnchecked);
    box->SetChecked(true);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(clicks, 0) << "a state change raises no event";
}

TEST_P(BitCheckBoxTest, SpaceClicksAndTheAcceleratorTogglesWithoutEvent) {
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(60);
    // The focus starts on another control, so Alt+C has to find the box from there through the &
    // in its caption, and the focus has to move with it.
    other->SetFocus();

    ui::Backend().SimulateKey(*form->ActiveControl(), 'C', ssAlt, u'c');
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(box->Focused());

    ui::Backend().SimulateKey(*box, VK_SPACE, 0, u' ');
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(clicks, 1);

    // The key press handler may take the key away, or turn another key into a space.
    box->OnKeyPress = [](TComponent*, char& k) { k = k == ' ' ? 0 : ' '; };
    // The handler turns this space into 0, and the count stays at 1. The x sent next comes out as
    // a space and brings it to 2.
    ui::Backend().SimulateKey(*box, VK_SPACE, 0, u' ');
    EXPECT_EQ(clicks, 1);
    ui::Backend().SimulateKey(*box, 'X', 0, u'x');
    EXPECT_EQ(clicks, 2);
    box->OnKeyPress = nullptr;

    box->SetEnabled(false);
    other->SetFocus();
    TCheckBoxState before = box->State();
    ui::Backend().SimulateKey(*other, 'C', ssAlt, u'c');
    EXPECT_EQ(box->State(), before) << "a disabled box ignores its accelerator";
}

TEST_P(BitCheckBoxTest, PublishedDragEventsAreTheLayersOwn) {
    const std::pair<const char*, const char*> props[] = {
        {"OnDragDrop", "TDragDropEvent"}, {"OnDragOver", "TDragOverEvent"}, {"OnEndDrag", "TEndDragEvent"},
        {"OnStartDrag", "TStartDragEvent"}, {"DragMode", "TDragMode"}, {"DragCursor", "TCursor"}};
    for (const auto& [name, type] : props) {
        auto info = GetPropInfo(box, name);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->TypeName, type) << name;
    }
    EXPECT_FALSE(IsPublishedProp(box, "OnStartDock")) << "the box publishes drags only";

    // A box dragged onto another: the events reach the handlers, and no click toggles it.
    auto* other = new TBitCheckBox(form);
    other->SetParent(form);
    other->SetBounds(10, 100, 97, 17);
    std::vector<std::string> seen;
    // Set by name through the type information, which also proves the property can be written;
    // dmAutomatic lets a mouse press begin the drag.
    SetOrdProp(box, "DragMode", dmAutomatic);
    box->OnStartDrag = [&](TComponent* s, TDragObject*&) { seen.push_back(s == box ? "start" : "?"); };
    box->OnEndDrag = [&](TComponent*, TComponent* t, int x, int y) {
        seen.push_back(std::string("end ") + (t == other ? "other " : "? ") + std::to_string(x) + "," + std::to_string(y));
    };
    other->OnDragOver = [&](TComponent*, TComponent* source, int, int, TDragState, bool& accept) {
        accept = source == box;
    };
    other->OnDragDrop = [&](TComponent* s, TComponent*, int, int) { seen.push_back(s == other ? "drop" : "?"); };
    ui::Backend().SimulateMouseAction(*box, ui::TMouseAction::Press, 5, 5);
    ui::Backend().SimulateMouseAction(*other, ui::TMouseAction::Move, 30, 8);
    ui::Backend().SimulateMouseAction(*other, ui::TMouseAction::Release, 30, 8);
    // The end event follows the drop and gives its point in the target's coordinates: 30,8 is
    // where the button was released on the second box.
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "drop", "end other 30,8"}));
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(clicks, 0);
}

TEST_P(BitCheckBoxTest, PictureSizeSetsTheCellCount) {
    // A width that is a multiple of the height gives width / height cells, at most 2: 26 / 13 = 2,
    // 39 / 13 = 3 becomes 2, 13 / 13 = 1. 19 x 14 is no multiple and keeps the old count, and so
    // does a picture of height 0, which must not reach the division.
    struct Case {
        int w, h, countBefore, countAfter;
    } cases[] = {{26, 13, 1, 2}, {39, 13, 1, 2}, {13, 13, 2, 1}, {19, 14, 2, 2}, {0, 0, 2, 2}, {26, 0, 1, 1}};
    for (const Case& c : cases) {
        box->SetCheckedNumGlyphs(c.countBefore);
        TBitmap pic;
        pic.SetSize(c.w, c.h);
        box->SetCheckedGlyph(&pic);
        EXPECT_EQ(box->CheckedNumGlyphs(), c.countAfter) << c.w << "x" << c.h;
        EXPECT_EQ(box->CheckedGlyph().Width(), c.w);
    }
    box->SetCheckedGlyph(nullptr);
    EXPECT_EQ(box->CheckedGlyph().Width(), 19) << "none brings our own picture back";
    for (auto [in, out] : {std::pair{0, 1}, {-4, 1}, {2, 2}, {7, 2}}) {
        box->SetGrayedNumGlyphs(in);
        EXPECT_EQ(box->GrayedNumGlyphs(), out) << in;
    }
}

TEST_P(BitCheckBoxTest, PaintsPictureAndCaptionOnTheAlignedSides) {
    // The picture is 19 wide and 14 high in a box 17 high: it starts at y = 1; its
    // box's white edge is at (2, 1) of the picture, and its olive corner shows Color.
    box->SetColor(clYellow);
    TBitmap right = Paint();
    EXPECT_EQ(uitest::RGB(right, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(uitest::RGB(right, 0, 14), 0xFFFF00u) << "transparent corner takes the brush colour";
    auto red = Find(right, box->ClientRect(), Reddish);
    ASSERT_FALSE(red.empty());
    // The caption starts at 19 + 4 = 23, picture width plus gap; three more columns allow for the
    // blank space before the first letter.
    EXPECT_GE(uitest::MinX(red), 23);
    EXPECT_LE(uitest::MinX(red), 26);

    box->SetAlignment(taLeftJustify);
    TBitmap left = Paint();
    // The picture now ends at the right border, so it starts at 97 - 19 = 78, and its white edge
    // is 2 further in.
    EXPECT_EQ(uitest::RGB(left, 97 - 19 + 2, 2), 0xFFFFFFu);
    EXPECT_EQ(uitest::RGB(left, 2, 2) == 0xFFFFFFu, false);
    red = Find(left, box->ClientRect(), Reddish);
    ASSERT_FALSE(red.empty());
    EXPECT_GE(uitest::MinX(red), 1);
    EXPECT_LE(uitest::MinX(red), 4);
    EXPECT_LT(uitest::MaxX(red), 97 - 19);
}

TEST_P(BitCheckBoxTest, DisabledBoxDrawsTheSecondCellAndGrayCaption) {
    TBitmap two;
    two.SetSize(26, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 26; ++x) two.SetPixels(x, y, x < 13 ? clLime : clBlue);
    two.SetPixels(0, 12, clOlive);  // the see-through corner
    box->SetCheckedGlyph(&two);
    box->SetState(cbChecked);
    int y = (17 - 13) / 2;
    EXPECT_EQ(uitest::RGB(Paint(), 5, y + 5), 0x00FF00u) << "enabled: first cell";

    box->SetEnabled(false);
    TBitmap off = Paint();
    EXPECT_EQ(uitest::RGB(off, 5, y + 5), 0x0000FFu) << "disabled: second cell";
    // The caption follows one cell, not the whole picture: 13 + 4 = 17.
    TRect caption{13 + 4, 0, 97, 17};
    EXPECT_TRUE(Find(off, caption, Reddish).empty()) << "no text in the font colour";
    auto gray = [](uint32_t p) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r < 0xB0 && std::abs(r - g) < 8 && std::abs(g - b) < 8;
    };
    auto white = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0; };
    EXPECT_FALSE(Find(off, caption, gray).empty());
    EXPECT_FALSE(Find(off, caption, white).empty()) << "3-D look embosses in the highlight colour";

    box->SetCtl3D(false);
    TBitmap flat = Paint();
    EXPECT_FALSE(Find(flat, caption, gray).empty());
    EXPECT_TRUE(Find(flat, caption, white).empty());

    // One cell is drawn in both states.
    box->SetCheckedNumGlyphs(1);
    // The box is still disabled, but with a count of 1 there is no second cell to choose and the
    // lime at the left is drawn.
    EXPECT_EQ(uitest::RGB(Paint(), 5, y + 5), 0x00FF00u);
}

TEST_P(BitCheckBoxTest, FocusDrawsTheFocusFrameAroundTheCaptionOnly) {
    TBitmap plain = Paint();
    box->SetFocus();
    TBitmap focused = Paint();
    int changed = 0, minX = 1000;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 97; ++x)
            if (uitest::RGB(plain, x, y) != uitest::RGB(focused, x, y)) {
                ++changed;
                minX = std::min(minX, x);
            }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(minX, 19 + 4 - 1) << "the frame is the caption rectangle widened by one";
}

// Tests written with TEST_P run only for the parameters their suite is instantiated with, so the
// tests above depend on this line.
UI_BACKENDS(BitCheckBoxTest);

}  // namespace
