// Edits on both backends: caret, selection, clipboard and masks on whole characters; any
// character typed or committed by an input method, words, undo, the context menu, the
// blinking caret and the input method's composition.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Clipbrd.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/UiTestSupport.h"
#include "support/ScopedEnv.h"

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

class EditTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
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
        delete form;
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
        std::string utf8;
        for (char c : pattern) utf8 += (c >= '1' && c <= '3') ? page->chars[c - '1'] : std::string(1, c);
        return text::FromUtf8(utf8, page->cp);
    }
    // A UTF-8 text in the page's code page, as it stands.
    std::string P(const std::string& utf8) const { return text::FromUtf8(utf8, page->cp); }
    char16_t Ch(int i) const { return text::ToUtf16(page->chars[i], text::CP_UTF8)[0]; }
    void Key(int vk, unsigned shift = 0, char16_t ch = 0) { ui::Backend().SimulateKey(*edit, vk, shift, ch); }
    void Type(std::u16string_view text) { ui::Backend().SimulateKey(*edit, 0, 0, text); }
    void Compose(std::u16string_view preedit, int cursor = -1, std::u16string_view commit = u"") {
        ui::Backend().SimulateInputMethod(*edit, preedit, cursor, commit);
    }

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

// A character beyond the Basic Multilingual Plane enters as itself, however it comes: in
// one key (its two surrogates), in two keys of one surrogate each, or committed by an input
// method; a key's text of several characters enters whole. Where the code page lacks a
// character it becomes one "?", as every text conversion does.
TEST_P(EditTest, AnyCharacterEntersWholeHoweverItComes) {
    const std::u16string typed = u"A\U0002003E\U0001F600中";
    const struct {
        const char* what;
        std::function<void()> input;
    } ways[] = {
        {"one key's text", [&] { Type(typed); }},
        {"a key for each unit, a surrogate at a time",
         [&] {
             for (char16_t unit : typed) Key(0, 0, unit);
         }},
        {"an input method's commit", [&] { Compose(u"", -1, typed); }},
    };
    const struct {
        int page;
        const char* text;  // UTF-8
    } pages[] = {{0, "A𠀾😀中"}, {1, "A??中"}, {2, "A??中"}};
    for (const auto& p : pages) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(kPages[p.page].name) + ", " + way.what);
            Make(kPages[p.page]);
            way.input();
            EXPECT_EQ(edit->Text(), P(p.text));
            EXPECT_EQ(edit->CaretPos(), 4);
        }
        // The character is one character for the caret, the selection and Backspace.
        Key(VK_BACK, 0, u'\b');
        Key(VK_LEFT);
        Key(VK_LEFT, ssShift);
        EXPECT_EQ(edit->SelText(), P(p.page == 0 ? "𠀾" : "?"));
        Key(VK_END);
        Key(VK_BACK, 0, u'\b');
        EXPECT_EQ(edit->Text(), P(p.page == 0 ? "A𠀾" : "A?"));
    }
}

TEST_P(EditTest, CtrlArrowsAndADoubleClickGoByWords) {
    struct Step {
        const char* what;
        int vk;
        unsigned shift;
        int caret;
        const char* selected;  // UTF-8
    } steps[] = {
        {"Ctrl+Left to the start of the last word", VK_LEFT, ssCtrl, 11, ""},
        {"a Chinese text has words too", VK_LEFT, ssCtrl, 9, ""},
        {"a mark is a word of its own", VK_LEFT, ssCtrl, 7, ""},
        {"blanks are stepped over", VK_LEFT, ssCtrl, 4, ""},
        {"to the start", VK_LEFT, ssCtrl, 0, ""},
        {"and no further", VK_LEFT, ssCtrl, 0, ""},
        {"Ctrl+Right to the start of the next word", VK_RIGHT, ssCtrl, 4, ""},
        {"Ctrl+Shift+Right selects up to the next word", VK_RIGHT, ssCtrl | ssShift, 7, "bar"},
        {"and on", VK_RIGHT, ssCtrl | ssShift, 9, "bar, "},
        {"Ctrl+Right leaves the selection", VK_RIGHT, ssCtrl, 11, ""},
        {"to the end", VK_RIGHT, ssCtrl, 13, ""},
        {"Ctrl+Shift+Left selects the last word", VK_LEFT, ssCtrl | ssShift, 11, "中心"},
    };
    for (const Page& p : {kPages[0], kPages[1]}) {
        SCOPED_TRACE(p.name);
        Make(p);
        edit->SetText(P("foo bar, 华东中心"));
        for (const Step& s : steps) {
            Key(s.vk, s.shift);
            EXPECT_EQ(edit->CaretPos(), s.caret) << s.what;
            EXPECT_EQ(edit->SelText(), P(s.selected)) << s.what;
        }
        // A double click selects the word under it, on the left half of a character as on its right.
        auto& b = ui::Backend();
        auto at = [&](const char* prefix) { return 4 + edit->Canvas().TextWidth(P(prefix)); };
        b.SimulateMouse(*edit, at("foo b") + 1, 10, true);
        EXPECT_EQ(edit->SelText(), "bar");
        EXPECT_EQ(edit->CaretPos(), 7);
        b.SimulateMouse(*edit, at("foo bar, 华东") - 1, 10, true);
        EXPECT_EQ(edit->SelText(), P("华东"));
    }
    // A password edit keeps its words to itself: one word, all of it.
    Make(kPages[0]);
    edit->SetText("pass word");
    edit->SetPasswordChar('*');
    Key(VK_LEFT, ssCtrl);
    EXPECT_EQ(edit->CaretPos(), 0);
    ui::Backend().SimulateMouse(*edit, 6, 10, true);
    EXPECT_EQ(edit->SelLength(), 9);
}

TEST_P(EditTest, UndoTakesBackEachStepAndRedoDoesItAgain) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;  // pattern of the page
        int caret, selLength;
    } steps[] = {
        {"typing", [this] { for (char16_t c : std::u16string(u"ab")) Key(0, 0, c); Key(0, 0, Ch(0)); },
         "ab1", 3, 0},
        {"Backspace", [this] { Key(VK_BACK, 0, u'\b'); }, "ab", 2, 0},
        {"a paste over a selection", [this] { Clipboard()->SetAsWideText(u"xy"); Key('A', ssCtrl); Key('V', ssCtrl); },
         "xy", 2, 0},
        {"Ctrl+Z takes the paste back, with the selection it replaced", [this] { Key('Z', ssCtrl); }, "ab", 2, 2},
        {"then the Backspace", [this] { Key('Z', ssCtrl); }, "ab1", 3, 0},
        {"then the typed characters, as one step", [this] { Key('Z', ssCtrl); }, "", 0, 0},
        {"nothing before that", [this] { Key('Z', ssCtrl); }, "", 0, 0},
        {"Ctrl+Y does it again", [this] { Key('Y', ssCtrl); }, "ab1", 3, 0},
        {"so does Ctrl+Shift+Z, to the state it was undone from", [this] { Key('Z', ssCtrl | ssShift); }, "ab", 2, 2},
        {"typing after the caret moved is a step of its own",
         [this] { Key(VK_HOME); Key(0, 0, u'x'); Key(VK_END); Key(0, 0, u'y'); }, "xaby", 4, 0},
        {"so it is undone alone", [this] { Key('Z', ssCtrl); }, "xab", 3, 0},
        {"a new step leaves nothing to do again", [this] { Key(VK_DELETE); Key(VK_HOME); Key(VK_DELETE); Key('Y', ssCtrl); },
         "ab", 0, 0},
    };
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        Make(p);
        EXPECT_FALSE(edit->CanUndo());
        for (const Step& s : steps) {
            s.act();
            EXPECT_EQ(edit->Text(), T(s.text)) << s.what;
            EXPECT_EQ(edit->CaretPos(), s.caret) << s.what;
            EXPECT_EQ(edit->SelLength(), s.selLength) << s.what;
        }
        // Text set by code starts a new history.
        edit->SetText("new");
        EXPECT_FALSE(edit->CanUndo());
        Key('Z', ssCtrl);
        EXPECT_EQ(edit->Text(), "new");
        // A read-only edit undoes nothing.
        Key(0, 0, u'!');
        edit->SetReadOnly(true);
        Key('Z', ssCtrl);
        EXPECT_EQ(edit->Text(), "new!");
    }
    // A masked edit gets its places back.
    auto* e = Make<TMaskEdit>(kPages[1]);
    e->SetEditMask(P("9999年99月99日;1;_"));
    e->SetText("");
    for (char16_t c : std::u16string(u"2001")) Key(0, 0, c);
    Key(VK_BACK, 0, u'\b');
    EXPECT_EQ(e->EditText(), P("200_年__月__日"));
    Key('Z', ssCtrl);
    EXPECT_EQ(e->EditText(), P("2001年__月__日"));
    Key('Z', ssCtrl);
    EXPECT_EQ(e->EditText(), P("____年__月__日"));
    EXPECT_EQ(e->CaretPos(), 0);
}

// The context menu of an edit: what it offers follows the edit's state, a choice acts on
// the edit, it reads in the user's language, the menu key opens it at the caret, and an
// edit's own pop-up menu takes its place.
TEST_P(EditTest, TheContextMenuCutsCopiesPastesAndSelectsAll) {
    ScopedEnv env;
    env.Set("LC_ALL", "C.UTF-8");
    std::vector<TPopupRequest> asked;
    std::string choose;  // the caption to choose
    const TPopupHandler previous = SetPopupHandler([&](const TPopupRequest& r) {
        asked.push_back(r);
        for (size_t i = 0; i < r.Items.size(); ++i)
            if (text::FromUtf16(r.Items[i].Caption, text::CP_UTF8) == choose) return static_cast<int>(i);
        return -1;
    });
    // The entries offered, a dash for a disabled one, "|" for a separator.
    auto offered = [&] {
        std::string s;
        for (const ui::TPopupItem& i : asked.back().Items)
            s += i.Separator ? "|" : (i.Enabled ? text::FromUtf16(i.Caption, text::CP_UTF8) : "-") + std::string(" ");
        return s;
    };
    auto& b = ui::Backend();
    Make(kPages[0]);
    Clipboard()->SetAsWideText(u"on the clipboard");
    edit->SetText(T("A12"));
    Key(VK_LEFT, ssShift);
    Key(VK_LEFT, ssShift);
    choose = "Cu&t";
    b.SimulateRightClick(*edit, 20, 10);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back().Control, edit);
    EXPECT_EQ(asked.back().At.X, 20);
    EXPECT_EQ(offered(), "- |Cu&t &Copy &Paste &Delete |Select &All ");
    EXPECT_EQ(edit->Text(), "A");
    EXPECT_EQ(Clipboard()->AsWideText(), std::u16string(1, Ch(0)) + Ch(1));

    choose = "&Paste";
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(offered(), "&Undo |- - &Paste - |Select &All ");
    EXPECT_EQ(edit->Text(), T("A12"));
    choose = "Select &All";
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(edit->SelLength(), 3);
    choose = "&Undo";
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(edit->Text(), "A");
    // A disabled entry does nothing, even when the answer names it.
    choose = "&Copy";
    Key(VK_END);
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(Clipboard()->AsWideText(), std::u16string(1, Ch(0)) + Ch(1));

    // Read-only and password edits offer only what they allow.
    edit->SetText("secret");
    edit->SelectAll();
    edit->SetReadOnly(true);
    choose.clear();
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(offered(), "- |- &Copy - - |- ");
    edit->SetReadOnly(false);
    edit->SetPasswordChar('*');
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(offered(), "- |- - &Paste &Delete |- ");
    edit->SetPasswordChar(0);

    // The menu key opens it below the caret; in a Chinese locale it reads in Chinese.
    const struct {
        const char* locale;
        const char* offered;
    } languages[] = {
        {"zh_CN.UTF-8", "- |- - 粘贴(&P) - |全选(&A) "},
        {"zh_TW.BIG5", "- |- - 貼上(&P) - |全選(&A) "},
    };
    edit->SetText("ab");
    for (const auto& l : languages) {
        env.Set("LC_ALL", l.locale);
        Key(VK_APPS);
        EXPECT_EQ(offered(), l.offered);
        const TRect caret = edit->CaretRect();
        EXPECT_EQ(asked.back().At.X, caret.Left);
        EXPECT_EQ(asked.back().At.Y, caret.Bottom);
    }
    Key(VK_F10, ssShift);
    EXPECT_EQ(asked.size(), 10u) << "Shift+F10 too";

    // An edit with a pop-up menu of its own shows that one.
    TPopupMenu own(form);
    auto* item = new TMenuItem(&own);
    item->SetCaption("Own");
    int clicks = 0;
    item->OnClick = [&](TComponent*) { ++clicks; };
    own.Items()->Add(item);
    edit->SetPopupMenu(&own);
    choose = "Own";
    b.SimulateRightClick(*edit, 20, 10);
    EXPECT_EQ(offered(), "Own ");
    EXPECT_EQ(clicks, 1);
    edit->SetPopupMenu(nullptr);
    SetPopupHandler(previous);

    // Qt shows its own menu; choosing in it acts as above.
    if (GetParam() == ui::BackendKind::Windowed) {
        env.Set("LC_ALL", "C.UTF-8");
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator()) shown += a->text() + (a->isEnabled() ? " " : "- ");
                if (a->text() == "Select &All") menu->setActiveAction(a);
            }
            // As a person chooses: the entry under the mouse, and Enter.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
        });
        Key(VK_HOME);
        b.SimulateRightClick(*edit, 20, 10);
        EXPECT_EQ(shown.toStdString(), "&Undo- Cu&t- &Copy- &Paste &Delete- Select &All ");
        EXPECT_EQ(edit->SelLength(), 2);
    }
}

// The caret blinks while the edit has the focus, on the window system's clock, and shows
// again at once when it moves.
TEST_P(EditTest, TheCaretBlinksWhileTheEditHasTheFocus) {
    Make(kPages[0]);
    edit->SetText("ab");
    auto& b = ui::Backend();
    ASSERT_GT(b.CaretBlinkTime(), 0);
    auto caretDrawn = [&] {
        TBitmap shot;
        b.Grab(*form, shot);
        const int x = 10 + edit->CaretRect().Left;
        return uitest::RGB(shot, x, 10 + 10) == (ColorToPixel(clWindowText) & 0xFFFFFF);
    };
    EXPECT_TRUE(edit->CaretShown());
    EXPECT_TRUE(caretDrawn());
    // Waits for what the blinking does next, a few blinks at most.
    auto waitFor = [&](bool shown) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10 * b.CaretBlinkTime());
        while (edit->CaretShown() != shown && std::chrono::steady_clock::now() < until) {
            b.ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return edit->CaretShown() == shown;
    };
    ASSERT_TRUE(waitFor(false)) << "the caret hides";
    EXPECT_FALSE(caretDrawn());
    ASSERT_TRUE(waitFor(true)) << "and shows again";
    ASSERT_TRUE(waitFor(false));
    Key(VK_LEFT);
    EXPECT_TRUE(edit->CaretShown()) << "a moved caret shows at once";
    EXPECT_TRUE(caretDrawn());
}

// An input method composes at the caret: its text shows there underlined, its candidate
// window goes where the caret is (the cursor rectangle the window system asks for), and
// only what it commits enters the text.
TEST_P(EditTest, AnInputMethodComposesAtTheCaret) {
    Make(kPages[0]);
    edit->SetText("A1");
    auto& b = ui::Backend();
    auto caretAt = [&](const std::string& prefix) { return 4 + edit->Canvas().TextWidth(prefix); };
    EXPECT_EQ(b.InputMethodCursorRect(*edit).Left, caretAt("A1"));
    EXPECT_EQ(b.InputMethodCursorRect(*edit).Bottom, edit->Height() - 4);

    Compose(u"zhong");
    EXPECT_EQ(edit->CompositionText(), "zhong");
    EXPECT_EQ(edit->Text(), "A1") << "composed, not entered";
    const TRect cursor = b.InputMethodCursorRect(*edit);
    EXPECT_EQ(cursor.Left, caretAt("A1zhong"));
    EXPECT_EQ(cursor.Left, edit->CaretRect().Left);
    Compose(u"zhong", 2);
    EXPECT_EQ(b.InputMethodCursorRect(*edit).Left, caretAt("A1zh")) << "the input method's cursor in its text";

    // Drawn at the caret with a line under it.
    TBitmap shot;
    b.Grab(*form, shot);
    const int h = edit->Canvas().TextHeight(" ");
    const int row = 10 + 2 + (edit->Height() - 4 - h) / 2 + h - 1;
    const auto underline = uitest::Find(shot, TRect{10 + caretAt("A1"), row, 10 + caretAt("A1zhong"), row + 1},
                                        [](uint32_t px) { return px == (ColorToPixel(clWindowText) & 0xFFFFFF); });
    EXPECT_EQ(static_cast<int>(underline.size()), caretAt("A1zhong") - caretAt("A1"));

    Compose(u"", -1, u"中\U0002003E");
    EXPECT_EQ(edit->Text(), "A1中𠀾");
    EXPECT_EQ(edit->CompositionText(), "");
    EXPECT_EQ(b.InputMethodCursorRect(*edit).Left, caretAt("A1中𠀾"));

    // A composition left when the edit loses the focus goes with it.
    Compose(u"wen");
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 40, 100, 21);
    other->SetFocus();
    EXPECT_EQ(edit->CompositionText(), "");
    EXPECT_EQ(edit->Text(), "A1中𠀾");

    // A password edit takes nothing from an input method.
    edit->SetFocus();
    edit->SetPasswordChar('*');
    Compose(u"mi", -1, u"密");
    EXPECT_EQ(edit->Text(), "A1中𠀾");
    EXPECT_EQ(edit->CompositionText(), "");
}

// Gives the suite its two runs, Headless and Qt; a TEST_P has no parameter to run with until its
// suite is instantiated.
UI_BACKENDS(EditTest);

}  // namespace
