// Dragging and docking on both backends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

using ui::TMouseAction;

// Sends simulated mouse and key input to a small form, records the drag, drop and dock events its
// controls receive as lines of text, and compares the log with the expected one, so that order
// counts as much as content. The fixture builds the form before a test; LogDrag and LogSource then
// put logging handlers on the controls a test chooses. Handlers share one log, which tests clear
// between scenarios while controls and handlers stay as they were. The usual scenario presses on a
// source, moves over a target and releases there.
std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
// Whatever is neither enter nor leave reads as move. The expected logs hold no move line, because
// the mouse moves once per visit to a target and the release adds none.
const char* StateName(TDragState s) { return s == dsDragEnter ? "enter" : s == dsDragLeave ? "leave" : "move"; }

// A form with a source panel, a target panel and a label inside the target; every drag
// and dock event is written to a log by control name.
class DragDockTest : public uitest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        form = new TForm();
        form->SetName("form");
        form->SetBounds(0, 0, 400, 300);
        form->Show();
        src = Panel("src", form, 10, 10, 80, 40);
        dst = Panel("dst", form, 200, 50, 120, 100);
        label = new TLabel(form);
        label->SetName("label");
        label->SetParent(dst);
        label->SetAutoSize(false);
        label->SetBounds(10, 60, 50, 20);
        // Clicks and plain mouse moves go to the same log as the drag events, so comparing the
        // whole log also catches one that slips through during a drag.
        src->OnClick = [this](TComponent*) { log.push_back("click"); };
        src->OnMouseMove = [this](TComponent*, TShiftState, int x, int y) { log.push_back("mousemove " + Pt(x, y)); };
    }
    void TearDown() override {
        // The panels and the label were created with the form as owner, so deleting it is enough,
        // also after a test has freed some of them itself.
        delete form;
        BackendTest::TearDown();
    }
    TPanel* Panel(const char* name, TWinControl* parent, int l, int t, int w, int h) {
        auto* p = new TPanel(form);
        p->SetName(name);
        p->SetParent(parent);
        p->SetBounds(l, t, w, h);
        return p;
    }
    std::string Name(TComponent* c) { return c ? c->Name() : std::string("none"); }

    // The handler writes to a only to refuse; left alone, a stays true and the control accepts.
    // Calling this again replaces both handlers.
    void LogDrag(TControl* c, bool accept) {
        c->OnDragOver = [this, accept](TComponent* s, TComponent* source, int x, int y, TDragState st, bool& a) {
            log.push_back("over " + Name(s) + " " + StateName(st) + " " + Pt(x, y) + " from " + Name(source));
            if (!accept) a = false;
        };
        c->OnDragDrop = [this](TComponent* s, TComponent* source, int x, int y) {
            log.push_back("drop " + Name(s) + " " + Pt(x, y) + " from " + Name(source));
        };
    }
    // Hooks both pairs of events, so the log shows which kind of drag ran: start and end, or
    // startdock and enddock. A test that wants its own start handler has to set it after this
    // call.
    void LogSource(TControl* c) {
        c->OnStartDrag = [this](TComponent* s, TDragObject*&) { log.push_back("start " + Name(s)); };
        c->OnEndDrag = [this](TComponent* s, TComponent* target, int x, int y) {
            log.push_back("end " + Name(s) + " " + Name(target) + " " + Pt(x, y));
        };
        c->OnStartDock = [this](TComponent* s, TDragDockObject*&) { log.push_back("startdock " + Name(s)); };
        c->OnEndDock = [this](TComponent* s, TComponent* target, int x, int y) {
            log.push_back("enddock " + Name(s) + " " + Name(target) + " " + Pt(x, y));
        };
    }
    // x and y count from the corner of c, not of the form: 20,30 on dst is 220,80 on the form.
    // They may lie outside c.
    void Mouse(TControl* c, TMouseAction a, int x, int y) { ui::Backend().SimulateMouseAction(*c, a, x, y); }

    TForm* form = nullptr;
    TPanel *src = nullptr, *dst = nullptr;
    TLabel* label = nullptr;
    std::vector<std::string> log;
};

TEST_P(DragDockTest, AutomaticDragStartsPastTheThresholdAndDropsOnTheAcceptingControl) {
    src->SetDragMode(dmAutomatic);
    LogSource(src);
    LogDrag(dst, true);
    LogDrag(label, true);

    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(src, TMouseAction::Move, 10, 8);  // 5 pixels: not yet a drag
    EXPECT_FALSE(src->Dragging());
    // The press was at 15,15 on the form and this is 220,80, so the drag starts here, and the same
    // move already enters dst.
    Mouse(dst, TMouseAction::Move, 20, 30);
    EXPECT_TRUE(src->Dragging());
    Mouse(label, TMouseAction::Move, 4, 5);  // the label lies over its panel
    Mouse(dst, TMouseAction::Move, 22, 31);
    Mouse(dst, TMouseAction::Release, 22, 31);
    EXPECT_FALSE(src->Dragging());
    // The old target is left before the new one is entered, and both get the same mouse position
    // in their own coordinates: 4,5 on the label is 214,115 on the form and so 14,65 on dst. The
    // release first leaves the target, then drops, then ends the drag at the source.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "mousemove 10,8", "start src",
                       "over dst enter 20,30 from src", "over dst leave 14,65 from src",
                       "over label enter 4,5 from src", "over label leave 12,-29 from src",
                       "over dst enter 22,31 from src", "over dst leave 22,31 from src",
                       "drop dst 22,31 from src", "end src dst 22,31"}))
        << "no click, and no mouse moves once the drag has started";

    // A press and a release without a move is a click as before.
    log.clear();
    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(src, TMouseAction::Release, 5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

TEST_P(DragDockTest, DropOnAControlThatDoesNotAcceptEndsWithoutTarget) {
    // The form would take anything; the mouse outside the form is over nothing.
    LogDrag(form, true);
    // In the first two cases the mouse is over dst, a child of the form. No line for the form may
    // appear, which shows that the parent is not asked when its child refuses or has no handler.
    // In the third, 900,30 on dst is 1100,80 on the form, past its width of 400.
    struct Case {
        const char* name;
        bool handler;
        int x, y;
    } cases[] = {{"refusing handler", true, 20, 30}, {"no handler", false, 20, 30}, {"outside", false, 900, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        src->SetDragMode(dmAutomatic);
        LogSource(src);
        if (c.handler) LogDrag(dst, false);
        else dst->OnDragOver = nullptr, dst->OnDragDrop = nullptr;
        Mouse(src, TMouseAction::Press, 5, 5);
        Mouse(dst, TMouseAction::Move, c.x, c.y);
        Mouse(dst, TMouseAction::Release, c.x, c.y);
        std::vector<std::string> want{"start src"};
        if (c.handler) {
            want.push_back("over dst enter 20,30 from src");
            want.push_back("over dst leave 20,30 from src");
        }
        // Without a target the end event reports 0,0, not the last mouse position.
        want.push_back("end src none 0,0");
        EXPECT_EQ(log, want);
    }
}

TEST_P(DragDockTest, DragBegunFromCodeShowsTheHandlersObjectAndEndsByEscapeOrFromCode) {
    // A manual source begins its own drag, at once, from its press handler.
    TDragObject mine;
    mine.SetName("mine");
    LogSource(src);
    // Replaces the start handler LogSource has just set. The object put into o is what targets see
    // as the source, hence "from mine" in the log, while the end event still goes to src.
    src->OnStartDrag = [&](TComponent* s, TDragObject*& o) {
        log.push_back("start " + Name(s));
        o = &mine;
    };
    src->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { src->BeginDrag(true); };
    LogDrag(dst, true);
    Mouse(src, TMouseAction::Press, 5, 5);
    EXPECT_TRUE(src->Dragging());
    Mouse(dst, TMouseAction::Move, 20, 30);
    EXPECT_EQ(mine.DragTarget, dst);
    EXPECT_EQ(mine.DragPos.X, 220);
    ui::Backend().SimulateKey(*form, VK_ESCAPE, 0, 27);  // gives the drag up
    EXPECT_FALSE(src->Dragging());
    Mouse(dst, TMouseAction::Release, 20, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"start src", "over dst enter 20,30 from mine",
                                             "over dst leave 20,30 from mine", "end src none 0,0"}));

    // EndDrag drops where the mouse last was (or not at all); the release then is a plain one.
    log.clear();
    src->OnStartDrag = nullptr;
    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(dst, TMouseAction::Move, 21, 31);
    src->EndDrag(true);
    Mouse(dst, TMouseAction::Release, 21, 31);
    // Being the last line, it also shows that the release after EndDrag added no click.
    EXPECT_EQ(log.back(), "end src dst 21,31");
    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(dst, TMouseAction::Move, 21, 31);
    src->EndDrag(false);
    Mouse(dst, TMouseAction::Release, 21, 31);
    EXPECT_EQ(log.back(), "end src none 0,0");
}

// Makes the same gesture three times with different answers from site and home. The docked case
// has to come last: it moves box out of home, where the other two need it to be.
TEST_P(DragDockTest, DockDropMovesTheControlIntoTheSiteItLeavesWhenAllowed) {
    auto* home = Panel("home", form, 5, 160, 150, 120);
    home->SetDockSite(true);
    auto* site = Panel("site", form, 200, 160, 150, 120);
    site->SetDockSite(true);
    auto* box = Panel("box", home, 10, 10, 40, 30);
    box->SetDragKind(dkDock);
    box->SetDragMode(dmAutomatic);
    LogSource(box);
    // The handlers capture these by reference, so the loop changes the answers without setting the
    // handlers again.
    bool allowUndock = true, canDock = true;
    // influence arrives with the site's own corner, 200,160, and mouse is in form coordinates:
    // 200+30 and 160+40 give the 230,200 in the log.
    site->OnGetSiteInfo = [&](TComponent* s, TControl* client, TRect& influence, TPoint mouse, bool& can) {
        log.push_back("siteinfo " + Name(s) + " " + Name(client) + " " + Pt(mouse.X, mouse.Y) + " in " +
                      Pt(influence.Left, influence.Top));
        can = canDock;
    };
    site->OnDockOver = [&](TComponent* s, TDragDockObject* source, int x, int y, TDragState st, bool& accept) {
        log.push_back("dockover " + Name(s) + " " + StateName(st) + " " + Pt(x, y) + " " + Name(source->Control));
        EXPECT_TRUE(accept) << "a dock site accepts unless it refuses";
    };
    // The control has already changed parents when this runs, so the expected line names site, not
    // home.
    site->OnDockDrop = [&](TComponent* s, TDragDockObject* source, int x, int y) {
        log.push_back("dockdrop " + Name(s) + " " + Pt(x, y) + " parent " + Name(source->Control->Parent()));
    };
    home->OnUnDock = [&](TComponent* s, TControl* client, TWinControl* to, bool& allow) {
        log.push_back("undock " + Name(s) + " " + Name(client) + " to " + Name(to));
        allow = allowUndock;
    };

    struct Case {
        const char* name;
        bool can, allow;
        const char* parent;
    } cases[] = {{"site refuses in its site info", false, true, "home"},
                 {"home keeps it", true, false, "home"},
                 {"docked", true, true, "site"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        canDock = c.can;
        allowUndock = c.allow;
        Mouse(box, TMouseAction::Press, 4, 6);
        Mouse(site, TMouseAction::Move, 30, 40);
        Mouse(site, TMouseAction::Release, 30, 40);
        EXPECT_EQ(Name(box->Parent()), c.parent);
        std::vector<std::string> want{"startdock box", "siteinfo site box 230,200 in 200,160"};
        // A refusal in the site info stops everything before dockover. A refusal by home comes at
        // the release, after the site has been entered and left, and turns the drop into an end
        // without target.
        if (!c.can) {
            want.push_back("enddock box none 0,0");
        } else {
            want.insert(want.end(), {"dockover site enter 30,40 box", "dockover site leave 30,40 box",
                                     "undock home box to site"});
            want.push_back(c.allow ? "dockdrop site 30,40 parent site" : "enddock box none 0,0");
            if (c.allow) want.push_back("enddock box site 30,40");
        }
        EXPECT_EQ(log, want);
    }
    // Box was pressed at 4,6 and released at 30,40 on the site, so its corner lands at 30-4 = 26
    // and 40-6 = 34.
    EXPECT_EQ(box->Left(), 26) << "where it was grabbed stays under the mouse";
    EXPECT_EQ(box->Top(), 34);
}

TEST_P(DragDockTest, ControlsFreedByTheirOwnHandlersLeaveTheDragSafely) {
    src->SetDragMode(dmAutomatic);
    LogSource(src);
    // An empty handler is enough to make dst a target, since the accept flag stays as it came.
    dst->OnDragOver = [](TComponent*, TComponent*, int, int, TDragState, bool&) {};
    dst->OnDragDrop = [this](TComponent*, TComponent*, int, int) { delete dst; };
    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(dst, TMouseAction::Move, 20, 30);
    // This is 20,30 on dst. It is sent through the form because dst deletes itself while the
    // release is handled, and the form is still there afterwards.
    Mouse(form, TMouseAction::Release, 220, 80);
    EXPECT_EQ(log, (std::vector<std::string>{"start src", "end src none 0,0"}))
        << "a target that is gone is not named";

    // A source freed while it is dragged ends the drag; the next press starts afresh.
    auto* other = Panel("other", form, 10, 200, 50, 50);
    other->SetDragMode(dmAutomatic);
    LogSource(other);
    log.clear();
    Mouse(src, TMouseAction::Press, 5, 5);
    Mouse(form, TMouseAction::Move, 100, 100);
    // The end handler goes with src, so the log gets no end line for it.
    delete src;
    Mouse(form, TMouseAction::Release, 100, 100);
    Mouse(other, TMouseAction::Press, 5, 5);
    Mouse(form, TMouseAction::Move, 100, 100);
    EXPECT_TRUE(other->Dragging());
    Mouse(form, TMouseAction::Release, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"start src", "start other", "end other none 0,0"}));

    // A drag whose release never came ends at the next press.
    log.clear();
    other->BeginDrag(true);
    Mouse(form, TMouseAction::Press, 1, 1);
    Mouse(form, TMouseAction::Release, 1, 1);
    EXPECT_FALSE(other->Dragging());
    EXPECT_EQ(log, (std::vector<std::string>{"start other", "end other none 0,0"}));
}

UI_BACKENDS(DragDockTest);

}  // namespace
