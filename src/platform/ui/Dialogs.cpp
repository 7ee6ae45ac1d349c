// Modal message dialogs through one hook: a program's handler, the window system, or stderr.
#include "platform/ui/Dialogs.h"

#include <cstdio>

#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"

namespace {
// Asks the user a question and returns the modal result of the answer, through one process-wide
// handler kept in this function's static and created on first use. ShowMessage calls MessageDlg,
// which tries that handler first, then an interactive backend, then stderr. SetDialogHandler swaps
// the handler, and the one it returns can be put back later.
TDialogHandler& Handler() {
    static TDialogHandler h;
    return h;
}

const char* TypeTitle(TMsgDlgType t) {
    switch (t) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        // mtCustom has no title, so its line on stderr starts with the colon.
        default: return "";
    }
}

struct ButtonInfo {
    const char* Label;
    int Result;
};

// Gives both the label shown and the result returned, so the two can't drift apart. An ampersand
// marks the access key of the label.
ButtonInfo Info(TMsgDlgBtn b) {
    switch (b) {
        case mbYes: return {"&Yes", mrYes};
        case mbNo: return {"&No", mrNo};
        case mbOK: return {"OK", mrOk};
        case mbCancel: return {"Cancel", mrCancel};
        case mbAbort: return {"&Abort", mrAbort};
        case mbRetry: return {"&Retry", mrRetry};
        case mbIgnore: return {"&Ignore", mrIgnore};
        case mbAll: return {"&All", mrAll};
        case mbNoToAll: return {"N&o to All", mrNoToAll};
        case mbYesToAll: return {"Yes to &All", mrYesToAll};
        case mbHelp: return {"&Help", mrNone};
    }
    return {"OK", mrOk};
}
}  // namespace

TDialogHandler SetDialogHandler(TDialogHandler handler) {
    // The old handler is moved out first, since the next line overwrites the slot.
    TDialogHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int MessageDlg(const std::string& msg, TMsgDlgType type, const TMsgDlgButtons& buttons, int) {
    // An empty list becomes a single OK, which keeps btns.front() below valid.
    TMsgDlgButtons btns = buttons.empty() ? TMsgDlgButtons{mbOK} : buttons;
    TDialogRequest req{msg, type, btns};
    // The handler's number is returned as it is, without being matched against the buttons.
    if (Handler()) return Handler()(req);
    ui::TWidgetBackend& b = ui::Backend();
    if (b.Interactive()) {
        std::vector<std::u16string> labels;
        // Labels keep the order of btns, because the index that comes back is looked up in btns.
        for (TMsgDlgBtn x : btns) labels.push_back(text::ToUtf16(Info(x).Label, text::CP_UTF8));
        int i = b.MessageBox(text::ToUtf16(TypeTitle(type), text::CP_UTF8), text::ToUtf16(msg), static_cast<int>(type),
                             labels);
        // With Yes and No, index 1 gives mrNo. An index outside the list, such as -1, counts as
        // mrCancel even if no Cancel button was offered.
        if (i >= 0 && static_cast<size_t>(i) < btns.size()) return Info(btns[static_cast<size_t>(i)]).Result;
        return mrCancel;
    }
    // Nobody can answer: the text goes to stderr and the first button is taken.
    std::fprintf(stderr, "%s: %s\n", TypeTitle(type), text::ToUtf8(msg).c_str());
    return Info(btns.front()).Result;
}

void ShowMessage(const std::string& msg) { MessageDlg(msg, mtCustom, {mbOK}); }
