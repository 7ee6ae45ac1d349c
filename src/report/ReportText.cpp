// Texts and numbers written into HTML, JSON strings and CSV fields.
#include "report/ReportText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text/FloatText.h"

namespace report {

// Makes values fit to stand in HTML, in JSON and in CSV, and gives numbers and dates one written
// form. The functions are independent and keep no state; only JsonString decodes UTF-8, while the
// others work on bytes. HtmlEscape replaces both kinds of quote, so its result suits attribute
// values as well as text, and its single pass never escapes an ampersand it has just written. Text
// already escaped would be escaped again, so call it once.
std::string HtmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when it is none.
size_t Utf8Sequence(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    // The lead byte alone gives the length; a continuation byte in its place gives 0.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n. It rejects overlong forms: C0
    // AF decodes to 0x2F, below the 0x80 that two bytes require.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    out.reserve(s.size() + 2);
    char buf[16];
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const size_t n = Utf8Sequence(s, i, cp);
        if (n == 0) {
            // A bad byte becomes the replacement character and only that byte is skipped, so E4 41
            // still keeps its "A".
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (cp == '"') out += "\\\"";
        else if (cp == '\\') out += "\\\\";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::string CsvField(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        // Quotes inside a quoted field are doubled: 5" pipe becomes "5"" pipe".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string NumberText(double value) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value)) return "0";
    // -0 is written as 0.
    return text::FloatToStr(value == 0 ? 0.0 : value);
}

std::string DateText(std::string_view s) {
    const auto digits = [&](size_t from, size_t count) {
        if (from + count > s.size()) return false;
        for (size_t i = from; i < from + count; ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        return true;
    };
    const auto part = [&](size_t from, size_t count) { return std::string(s.substr(from, count)); };
    if (s.size() == 8 && digits(0, 8)) return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2);
    // With 17 digits the last three are dropped: 20240305143000123 gives 2024-03-05 14:30:00.
    if ((s.size() == 14 || s.size() == 17) && digits(0, s.size()))
        return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2) + " " + part(8, 2) + ":" + part(10, 2) + ":" +
               part(12, 2);
    // The nine characters from position 10 include the space before the time.
    if (s.size() == 19 && digits(0, 4) && s[4] == '/' && digits(5, 2) && s[7] == '/' && digits(8, 2) &&
        s[10] == ' ' && digits(11, 2) && s[13] == ':' && digits(14, 2) && s[16] == ':' && digits(17, 2))
        return part(0, 4) + "-" + part(5, 2) + "-" + part(8, 2) + part(10, 9);
    // Any other shape, empty text included, is returned unchanged.
    return std::string(s);
}

}  // namespace report
