#pragma once
// 8-bit texts are std::string holding bytes of the process code page (the system ANSI
// code page: 936 GB, 950 Big5, 65001 UTF-8, 1252 Western). Wide strings at the
// controller boundary are UTF-16. Conversion goes through iconv.
#include <string>
#include <string_view>
#include <vector>

namespace text {

constexpr int CP_UTF8 = 65001;
constexpr int CP_GBK = 936;
constexpr int CP_BIG5 = 950;
constexpr int CP_WESTERN = 1252;

// The process code page: set by SetProcessCodePage, else taken from the locale names
// in LC_ALL / LC_CTYPE / LANG (first one set): "*.GBK"/"*.GB2312"/"*.GB18030" -> 936,
// "*.BIG5"/"*.BIG5-HKSCS" -> 950, "*.UTF-8", "C", "POSIX" or unset -> 65001,
// "*.ISO-8859-1"/"*.CP1252" -> 1252.
int ProcessCodePage();
void SetProcessCodePage(int codePage);
int CodePageFromLocaleName(std::string_view localeName);
// The code page of the environment's locale names by the rule above, whatever the process
// code page was set to: the one a terminal of this process shows.
int EnvironmentCodePage();

// The iconv name of a code page ("CP936", "CP950", "UTF-8", "CP1252"); other numbers "CP<n>".
std::string IconvName(int codePage);

// Converts bytes between code pages. A character without a counterpart in the target
// becomes "?" (so does an invalid byte sequence of the source). Same code page: unchanged.
std::string Convert(std::string_view s, int fromCodePage, int toCodePage);
// The same without a "?": true with the converted text in out, or false when a character
// of s has no counterpart in the target or s is no valid text of its code page (also
// when both code pages are the same); badAt then receives the byte offset of that
// character in s.
bool TryConvert(std::string_view s, int fromCodePage, int toCodePage, std::string& out, size_t* badAt = nullptr);

std::u16string ToUtf16(std::string_view ansi, int codePage);
inline std::u16string ToUtf16(std::string_view ansi) { return ToUtf16(ansi, ProcessCodePage()); }
std::string FromUtf16(std::u16string_view wide, int codePage);
inline std::string FromUtf16(std::u16string_view wide) { return FromUtf16(wide, ProcessCodePage()); }
std::string ToUtf8(std::string_view ansi, int codePage);
inline std::string ToUtf8(std::string_view ansi) { return ToUtf8(ansi, ProcessCodePage()); }
std::string FromUtf8(std::string_view utf8, int codePage);
inline std::string FromUtf8(std::string_view utf8) { return FromUtf8(utf8, ProcessCodePage()); }

// Our own texts are written in UTF-8 in the source; Ansi() gives them in the process
// code page, where the system uses them (captions, messages, defaults).
inline std::string Ansi(std::string_view utf8) { return FromUtf8(utf8); }

// Double-byte code pages (936, 950): is b the first byte of a two-byte character?
bool IsLeadByte(int codePage, unsigned char b);

// Bytes of the character of the code page that starts at byte pos of s: 2 for a GB or
// Big5 lead byte with its trail byte, 2 to 4 for a UTF-8 sequence, 1 for any other byte
// (a malformed or cut-off sequence counts as one character per byte it cannot use);
// 0 at or after the end. What a user sees as one character is never cut by it.
size_t CharLength(int codePage, std::string_view s, size_t pos);
// s cut into its characters by CharLength.
std::vector<std::string> SplitChars(int codePage, std::string_view s);

}  // namespace text
