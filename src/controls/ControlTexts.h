#pragma once
// The controls' own texts. They are designed in GB, as the suite's forms are: on a Chinese
// system a control's texts are GB bytes even where the system's code page is Big5, so
// that the form text converter finds what it expects; elsewhere they are in the process
// code page.
#include <string>

// A text of a control as designed (from its UTF-8 source text).
std::string DesignedText(const char* utf8);
// A text for a message box, which the system shows in its own code page. On a Big5 system
// the GB text is converted to Big5 by the language library, so that the simplified
// characters Big5 lacks come out as their traditional forms rather than as "?"; without
// the library the message still goes out, with "?" for those. Elsewhere the text in the
// process code page.
std::string DialogText(const char* utf8);
