#pragma once
// The clipboard: texts go in and out through the backend of the calling thread, so a
// program with a window system shares them with every other program of the desktop, and
// one without keeps them for itself.
#include <string>

class TClipboard {
public:
    // In the process code page; a character the clipboard's text has no counterpart for
    // in it reads as "?".
    std::string AsText() const;
    void SetAsText(const std::string& value);
    // Without the detour through a code page: what an edit whose font shows another code
    // page copies and pastes.
    std::u16string AsWideText() const;
    void SetAsWideText(const std::u16string& value);
    bool HasText() const { return !AsWideText().empty(); }
};

TClipboard* Clipboard();
