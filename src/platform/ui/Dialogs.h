#pragma once
// Modal message dialogs. Every dialog goes through one hook: a handler installed by the
// program (tests install one), else a message box of the window system when a person can
// answer it, else the text on stderr with the default button taken.
#include <functional>
#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };

struct TDialogRequest {
    std::string Message;  // process code page
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons;
};
using TDialogHandler = std::function<int(const TDialogRequest&)>;

// Installs a handler (an empty one removes it); returns the previous one.
TDialogHandler SetDialogHandler(TDialogHandler handler);
// Shows the dialog; the modal result of the button taken.
int MessageDlg(const std::string& msg, TMsgDlgType type, const TMsgDlgButtons& buttons, int helpContext = 0);
void ShowMessage(const std::string& msg);
