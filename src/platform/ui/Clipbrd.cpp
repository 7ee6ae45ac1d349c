// The clipboard, carried through the backend of the calling thread.
#include "platform/ui/Clipbrd.h"

#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"

std::string TClipboard::AsText() const { return text::FromUtf16(AsWideText()); }

void TClipboard::SetAsText(const std::string& value) { SetAsWideText(text::ToUtf16(value)); }

std::u16string TClipboard::AsWideText() const { return ui::Backend().ClipboardText(); }

void TClipboard::SetAsWideText(const std::u16string& value) { ui::Backend().SetClipboardText(value); }

// One object, made on the first call, serves all callers, who must not delete it. It holds no
// text: each access asks the backend of the thread then calling.
TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
