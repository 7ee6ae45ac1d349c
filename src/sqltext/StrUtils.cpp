// Small text and variant operations used when SQL texts are rewritten and parameters read.
#include "sqltext/StrUtils.h"

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

std::string ExtractField(std::string_view Text, std::string_view Separator, int32_t N) {
    std::string_view rest = Text;
    std::string_view field;
    int32_t i = 1;
    bool found = !rest.empty();
    while (i <= N && found) {
        const size_t p = text::AnsiPos(Separator, rest);
        if (p == 0) {
            field = rest;
            found = false;
        } else {
            field = rest.substr(0, p - 1);
            rest.remove_prefix(p - 1 + Separator.size());
            ++i;
        }
    }
    if (N > i) return {};
    return std::string(field);
}

void SplitHead(std::string& Text, std::string_view Separator, std::string& Head) {
    const size_t p = text::AnsiPos(Separator, Text);
    if (p == 0) {
        Head = std::move(Text);
        Text.clear();
        return;
    }
    std::string head = Text.substr(0, p - 1);
    Text.erase(0, p - 1 + Separator.size());
    Head = std::move(head);
}

Variant ChooseValue(bool Condition, const Variant& IfTrue, const Variant& IfFalse) {
    return Condition ? IfTrue : IfFalse;
}

std::string ReplaceAll(std::string_view Text, std::string_view Old, std::string_view New, bool TrimResult) {
    std::string result(Text);
    if (!Old.empty() && !text::SameText(Old, New)) {
        const int codePage = text::ProcessCodePage();
        // Searching again from the start would find the inserted text itself for ever.
        if (text::AnsiPos(Old, New, codePage) != 0)
            throw Exception("ReplaceAll: the new text '" + std::string(New) + "' contains the old text '" +
                            std::string(Old) + "', so the replacement would never end");
        // Searching from the very start after each replacement finds what a search from
        // `from` finds: the text before a replacement is unchanged and held no occurrence,
        // so the next one starts at most Old.size() - 1 bytes before the inserted text.
        // `from` stays on a character boundary so that double-byte characters are read
        // as the full search reads them.
        const bool doubleByte = codePage == text::CP_GBK || codePage == text::CP_BIG5;
        // A new text that forms the old one with its neighbours or with another copy of
        // itself ("a" before "\xFF" in the text, or at its own end before its own start)
        // can feed the replacement for ever, too. A replacement whose occurrences each
        // take at least one byte of the text ends within as many replacements as the text
        // has bytes; one that goes far beyond that feeds on itself.
        const size_t limit = (Text.size() + 1) * (New.size() + 1) + 4096;
        size_t replacements = 0;
        size_t from = 0;
        for (;;) {
            const size_t pos = text::AnsiPos(Old, std::string_view(result).substr(from), codePage);
            if (pos == 0) break;
            if (++replacements > limit || result.size() > limit)
                throw Exception("ReplaceAll: replacing '" + std::string(Old) + "' by '" + std::string(New) +
                                "' does not come to an end: the new text keeps forming the old one");
            const size_t p = from + pos - 1;
            result.replace(p, Old.size(), New);
            const size_t earliest = p + 1 >= Old.size() ? p + 1 - Old.size() : 0;
            if (!doubleByte) {
                from = earliest;
                continue;
            }
            // Character boundaries can only be found walking forwards.
            if (earliest < from) from = 0;
            while (from < earliest) {
                const size_t step =
                    text::IsLeadByte(codePage, static_cast<unsigned char>(result[from])) ? 2 : 1;
                if (from + step > earliest) break;
                from += step;
            }
        }
    }
    if (TrimResult) return text::Trim(result);
    return result;
}
