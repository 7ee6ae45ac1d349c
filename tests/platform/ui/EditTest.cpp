// Edits on both backends: caret, selection, clipboard and masks on whole characters.
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Clipbrd.h"
#include "platform/ui/Mask.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// The same edits on texts of each code page a process can have. The three characters a
// test types stand for 华, 东 and 中 where the code page has them; Big5 has none of the
// first two, so there they are characters whose trail byte is the byte of "\".
struct Page {
    // Make sets this as the process code page, and T and P convert their results to it.
    int cp;
    const char* name;
    // Held as UTF-8 whatever cp is; T converts them to the page, Ch to UTF-16.
    const char* chars[3];
};
// The order matters, as some tests pick a page by index: 0 is UTF-8, 1 is GB.
const Page kPages[] = {
    {text::CP_UTF8, "UTF-8", {"华", "东", "中"}},
    {text::CP_GBK, "GB", {"华", "东", "中"}},
    {text::CP_BIG5, "Big5", {"許", "功", "蓋"}},
};

// Drives one edit through the backend on a code page chosen by Make, which has to run first
// because T, P, Ch and Key use the page and edit it sets. Texts are compared as bytes of that code
// page, caret and selection as counts of characters: after A12 the caret is 3, though the text
// takes 7 bytes in UTF-8 and 5 in GB.
class EditTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The code page belongs to the whole process; unless it is put back, later tests would run
        // on the last one set here.
        savedCodePage_ = text::ProcessCodePage();
    }
    void TearDown() override {
        delete form;
        text::SetProcessCodePage(savedCodePage_);
        BackendTest::TearDown();
    }
    // A shown form with one edit, made on a process of that code page.
    template <class E = TEdit>
    E* Make(const Page& p) {
        // Null on the first call, which delete allows. Later calls free the previous form with its
        // edit before the code page changes, so pointers from an earlier Make must not be used
        // again.
        delete form;
        // Only the address is kept, so p has to live as long as T, P or Ch are used.
        page = &p;
        text::SetProcessCodePage(p.cp);
        form = new TForm();
        form->SetBounds(0, 0, 300, 100);
        auto* e = new E(form);
        e->SetParent(form);
        e->SetBounds(10, 10, 200, 21);
        form->Show();
        e->SetFocus();
        edit = e;
        return e;
    }
    // A UTF-8 pattern in the page's code page, the digits 1, 2, 3 standing for its characters.
    std::string T(const std::string& pattern) const {
        // T("A31") gives A, the third character and the first. Anything else, such as 7 or -,
        // passes unchanged, and the conversion runs once over the finished string.
        std::string utf8;
        for (char c : pattern) utf8 += (c >= '1' && c <= '3') ? page->chars[c - '1'] : std::string(1, c);
        return text::FromUtf8(utf8, page->cp);
    }
    // A UTF-8 text in the page's code page, as it stands.
    std::string P(const std::string& utf8) const { return text::FromUtf8(utf8, page->cp); }
    // i counts from 0, the digits in patterns from 1. One UTF-16 unit is the whole character for
    // those in kPages.
    char16_t Ch(int i) const { return text::ToUtf16(page->chars[i], text::CP_UTF8)[0]; }
    void Key(int vk, unsigned shift = 0, char16_t ch = 0) { ui::Backend().SimulateKey(*edit, vk, shift, ch); }

    TForm* form = nullptr;
    TCustomEdit* edit = nullptr;
    const Page* page = nullptr;

private:
    int savedCodePage_ = 0;
};

TEST_P(EditTest, KeysMoveSelectAndDeleteWholeCharacters) {
    // The steps build on each other: each starts from the text, caret and selection the one before
    // it left, so adding or moving one changes what the later ones must expect.
    struct Step {
        const char* what;
        int vk;
        unsigned shift;
        int typed;  // 0, or the number of the character typed
        const char* text;
        int caret, selLength;
    } steps[] = {
        {"Backspace takes the last character", VK_BACK, 0, 0, "A1", 2, 0},
        {"Left", VK_LEFT, 0, 0, "A1", 1, 0},
        {"typing puts in at the caret", 0, 0, 3, "A31", 2, 0},
        {"Shift+Left selects one character", VK_LEFT, ssShift, 0, "A31", 1, 1},
        {"Right collapses the selection to its end", VK_RIGHT, 0, 0, "A31", 2, 0},
        {"Delete takes the character after the caret", VK_DELETE, 0, 0, "A3", 2, 0},
        {"Home", VK_HOME, 0, 0, "A3", 0, 0},
        {"Backspace at the start", VK_BACK, 0, 0, "A3", 0, 0},
        {"Shift+End selects to the end", VK_END, ssShift, 0, "A3", 2, 2},
        {"typing replaces the selection", 0, 0, 2, "2", 1, 0},
        {"Right at the end", VK_RIGHT, 0, 0, "2", 1, 0},
    };
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        Make(p);
        edit->SetText(T("A12"));
        EXPECT_EQ(edit->CaretPos(), 3) << "text set by code leaves the caret after it";
        for (const Step& s : steps) {
            // Typed characters come with key code 0 and just the character; Backspace carries both
            // its key code and its control character.
            if (s.typed) Key(0, 0, Ch(s.typed - 1));
            else Key(s.vk, s.shift, s.vk == VK_BACK ? u'\b' : 0);
            EXPECT_EQ(edit->Text(), T(s.text)) << s.what;
            EXPECT_EQ(edit->CaretPos(), s.caret) << s.what;
            EXPECT_EQ(edit->SelLength(), s.selLength) << s.what;
        }
    }
}

TEST_P(EditTest, ClipboardCarriesWholeCharactersInAndOut) {
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        Make(p);
        edit->SetText(T("A12"));
        Key(VK_LEFT, ssShift);
        Key(VK_LEFT, ssShift);
        EXPECT_EQ(edit->SelText(), T("12"));
        Key('C', ssCtrl);
        const std::u16string copied = std::u16string(1, Ch(0)) + Ch(1);
        EXPECT_EQ(Clipboard()->AsWideText(), copied);
        if (GetParam() == ui::BackendKind::Windowed) {
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), copied) << "the system's clipboard";
        }
        Key('X', ssCtrl);
        EXPECT_EQ(edit->Text(), "A");

        // A paste over a selection takes the first line, converted into the edit's code page.
        Clipboard()->SetAsWideText(std::u16string(1, Ch(2)) + Ch(0) + u"\r\nsecond line");
        // The cut left A alone in the edit. These two keys select it, so the paste replaces it and
        // the result is 31, not A31.
        Key(VK_HOME);
        Key(VK_RIGHT, ssShift);
        Key('V', ssCtrl);
        EXPECT_EQ(edit->Text(), T("31"));
        EXPECT_EQ(edit->CaretPos(), 2);
        Key(VK_INSERT, ssShift);
        EXPECT_EQ(edit->Text(), T("3131"));

        // Read-only: copied, not cut, and nothing pasted.
        edit->SetReadOnly(true);
        Key(VK_HOME, ssShift);
        // Shift+Delete is a cut. On a read-only edit it must leave the clipboard alone too, so the
        // second line pasted from earlier is still there.
        Key(VK_DELETE, ssShift);
        EXPECT_EQ(edit->Text(), T("3131"));
        EXPECT_EQ(Clipboard()->AsWideText(), std::u16string(1, Ch(2)) + Ch(0) + u"\r\nsecond line") << "unchanged";
        Key(VK_INSERT, ssCtrl);
        EXPECT_EQ(Clipboard()->AsWideText(), std::u16string(1, Ch(2)) + Ch(0) + Ch(2) + Ch(0));
        Key('V', ssCtrl);
        EXPECT_EQ(edit->Text(), T("3131"));
        edit->SetReadOnly(false);

        // A password edit hides its characters one by one and hands none out.
        edit->SetPasswordChar('*');
        EXPECT_EQ(edit->DisplayText(), "****");
        // A known text goes in first, so a copy that got through would be seen to replace it.
        Clipboard()->SetAsWideText(u"kept");
        Key('A', ssCtrl);
        Key('C', ssCtrl);
        EXPECT_EQ(Clipboard()->AsWideText(), u"kept");
    }
}

TEST_P(EditTest, MaxLengthCountsBytesButCutsOnlyBetweenCharacters) {
    // Five bytes: 华 and 东 take three each in UTF-8, two in GB.
    const struct {
        int page;
        const char* pasted;
        const char* typed;  // then x twice
    } cases[] = {{0, "A1", "A1x"}, {1, "A12", "A12"}};
    // In UTF-8, A and 华 make 1+3 = 4 bytes; 东 would make 7, so the paste stops there, the first x
    // fills byte 5 and the second is refused. In GB, 1+2+2 = 5 bytes are full after the paste, and
    // neither x goes in.
    for (const auto& c : cases) {
        SCOPED_TRACE(kPages[c.page].name);
        Make(kPages[c.page]);
        edit->SetMaxLength(5);
        edit->SetText("A");
        Clipboard()->SetAsWideText(std::u16string(1, Ch(0)) + Ch(1) + Ch(2));
        edit->PasteFromClipboard();
        EXPECT_EQ(edit->Text(), T(c.pasted));
        Key(0, 0, u'x');
        Key(0, 0, u'x');
        EXPECT_EQ(edit->Text(), T(c.typed));
    }
}

TEST_P(EditTest, MousePutsTheCaretAndDraggingSelectsWhatIsThenShownSelected) {
    Make(kPages[0]);
    edit->SetText(T("A12"));
    // The x inside the edit where the text after the prefix starts, counting 4 pixels before the
    // first character.
    auto at = [&](const char* prefix) { return 4 + edit->Canvas().TextWidth(T(prefix)); };
    auto& b = ui::Backend();
    b.SimulateMouseAction(*edit, ui::TMouseAction::Press, at("A") + 1, 10);
    b.SimulateMouseAction(*edit, ui::TMouseAction::Release, at("A") + 1, 10);
    EXPECT_EQ(edit->CaretPos(), 1) << "a press puts the caret at the nearest boundary";
    EXPECT_EQ(edit->SelLength(), 0) << "also right after the press gave the edit the focus";
    // One pixel left of the boundary is still nearest to it, so the selection starts after A; the
    // move ends nearest to the end of the text, which takes in both characters.
    b.SimulateMouseAction(*edit, ui::TMouseAction::Press, at("A") - 1, 10);
    b.SimulateMouseAction(*edit, ui::TMouseAction::Move, at("A12") - 2, 10);
    b.SimulateMouseAction(*edit, ui::TMouseAction::Release, at("A12") - 2, 10);
    EXPECT_EQ(edit->SelText(), T("12"));
    EXPECT_EQ(edit->CaretPos(), 3);

    TBitmap shot;
    b.Grab(*form, shot);
    // In form coordinates, hence the edit's left edge of 10 added to at().
    const TRect band{10 + at("A"), 12, 10 + at("A12"), 29};
    const uint32_t highlight = ColorToPixel(clHighlight) & 0xFFFFFF;
    // Searches the full width of the edit, not just the band, so that highlight painted outside
    // the selection is found as well. Find passes pixels without their top byte, which is why
    // highlight is masked the same way.
    auto marked = uitest::Find(shot, TRect{10, 12, 210, 29}, [&](uint32_t px) { return px == highlight; });
    // Needed before the bounds: for an empty list MinX gives a huge number and MaxX gives -1, and
    // both checks below would pass.
    ASSERT_FALSE(marked.empty());
    EXPECT_GE(uitest::MinX(marked), band.Left);
    EXPECT_LT(uitest::MaxX(marked), band.Right);
}

TEST_P(EditTest, MaskedEditsKeepTheirMaskWhileEdited) {
    // Positions count literals too: in 2001年05月01日 the literals stand at 4, 7 and 10, so eight
    // typed digits leave the caret at 10, before the last one. As in the key test, every step
    // continues from the one before.
    struct Step {
        const char* what;
        int vk;
        unsigned shift;
        const char* typed;  // UTF-8
        const char* editText;
        int caret, selLength;
    } steps[] = {
        {"typing fills the places, stepping over the literals", 0, 0, "20010501", "2001年05月01日", 10, 0},
        {"Backspace blanks the place before the caret", VK_BACK, 0, nullptr, "2001年05月0_日", 9, 0},
        {"Left", VK_LEFT, 0, nullptr, "2001年05月0_日", 8, 0},
        {"Left to a Chinese literal", VK_LEFT, 0, nullptr, "2001年05月0_日", 7, 0},
        {"Shift+Left", VK_LEFT, ssShift, nullptr, "2001年05月0_日", 6, 1},
        {"Shift+Left again", VK_LEFT, ssShift, nullptr, "2001年05月0_日", 5, 2},
        {"typing over a selection blanks it and fills from its start", 0, 0, "1", "2001年1_月0_日", 6, 0},
        {"Right over a blank place", VK_RIGHT, 0, nullptr, "2001年1_月0_日", 7, 0},
        {"Delete at a literal blanks the next place", VK_DELETE, 0, nullptr, "2001年1_月__日", 7, 0},
        {"the literal typed where it stands is stepped over", 0, 0, "月", "2001年1_月__日", 8, 0},
        {"a letter goes nowhere", 0, 0, "x", "2001年1_月__日", 8, 0},
        {"Home", VK_HOME, 0, nullptr, "2001年1_月__日", 0, 0},
        {"Shift+Right selects", VK_RIGHT, ssShift, nullptr, "2001年1_月__日", 1, 1},
    };
    for (const Page& p : {kPages[0], kPages[1]}) {
        SCOPED_TRACE(p.name);
        auto* e = Make<TMaskEdit>(p);
        // P and not T, because T would replace the digits 1 to 3 in these dates.
        e->SetEditMask(P("9999年99月99日;1;_"));
        e->SetText("");
        EXPECT_EQ(e->EditText(), P("____年__月__日"));
        EXPECT_EQ(e->CaretPos(), 0);
        for (const Step& s : steps) {
            if (s.typed)
                for (char16_t c : text::ToUtf16(s.typed, text::CP_UTF8)) Key(0, 0, c);
            else
                Key(s.vk, s.shift, s.vk == VK_BACK ? u'\b' : 0);
            EXPECT_EQ(e->EditText(), P(s.editText)) << s.what;
            EXPECT_EQ(e->CaretPos(), s.caret) << s.what;
            EXPECT_EQ(e->SelLength(), s.selLength) << s.what;
        }
        // A paste over a selection fills places from its start and leaves out what none takes.
        Key(VK_END, ssShift);
        Clipboard()->SetAsWideText(u"1999-12-31");
        Key('V', ssCtrl);
        EXPECT_EQ(e->EditText(), P("1999年12月31日"));
        EXPECT_EQ(e->Text(), P("1999年12月31日"));
        Key(VK_HOME);
        Key(VK_RIGHT, ssShift);
        Key(VK_RIGHT, ssShift);
        Key('X', ssCtrl);
        EXPECT_EQ(e->EditText(), P("__99年12月31日"));
        EXPECT_EQ(Clipboard()->AsWideText(), u"19");

        // Places for any character take a Chinese one.
        e->SetEditMask("CC-00;0;_");
        e->SetText("");
        Key(0, 0, Ch(0));
        Key(0, 0, Ch(1));
        Key(0, 0, u'-');
        Key(0, 0, u'7');
        EXPECT_EQ(e->EditText(), T("12-7_"));
        EXPECT_EQ(e->Text(), T("127 "));
        Key(VK_BACK, 0, u'\b');
        // The first Backspace blanks the 7. This one steps back over the hyphen, which stays, and
        // blanks the second character.
        Key(VK_BACK, 0, u'\b');
        EXPECT_EQ(e->EditText(), T("1_-__"));
    }
}

// Gives the suite its two runs, Headless and Qt; a TEST_P has no parameter to run with until its
// suite is instantiated.
UI_BACKENDS(EditTest);

}  // namespace
