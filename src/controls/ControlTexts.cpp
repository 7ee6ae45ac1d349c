// The controls' own texts, designed in GB and given in the code page a control shows them in.
#include "controls/ControlTexts.h"

#include <exception>

#include "platform/text/CodePage.h"
#include "profile/TranslatorU.h"

std::string DesignedText(const char* utf8) {
    return text::ProcessCodePage() == text::CP_BIG5 ? text::FromUtf8(utf8, text::CP_GBK) : text::Ansi(utf8);
}

std::string DialogText(const char* utf8) {
    if (text::ProcessCodePage() != text::CP_BIG5) return text::Ansi(utf8);
    try {
        const TTranslator translator;
        return translator.GBtoBIG5(text::FromUtf8(utf8, text::CP_GBK));
    } catch (const std::exception&) {
        // The dialog reports a fault already; a missing language library must not hide it.
        return text::Ansi(utf8);
    }
}
