#pragma once
// Text operations on SQL that leave string literals and quoted names alone. A value the
// system writes into a statement stands between quotes; whatever it holds (line breaks,
// control bytes, the table marker, words such as FROM) is the value, never SQL, and
// must reach the database byte for byte. Texts are bytes of the process code page.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The lines of a SQL text, split at "\r\n", "\n" or "\r" as a string list splits a text
// (a break at the very end makes no empty last line; an empty text has no line), except
// that a line break inside a string literal, a quoted name or a comment belongs to its line.
std::vector<std::string> SplitSqlLines(std::string_view sql);

// sql with every occurrence of marker outside string literals and quoted names replaced
// by replacement, left to right. found (when given) tells whether there was one.
std::string ReplaceOutsideLiterals(std::string_view sql, std::string_view marker, std::string_view replacement,
                                   bool* found = nullptr);

// Position of the first occurrence of pattern at or after from that lies wholly outside
// string literals and quoted names and does not start on the trail byte of a double-byte
// character; npos when there is none.
size_t FindOutsideLiterals(std::string_view sql, std::string_view pattern, size_t from = 0);

// Whether a string literal or quoted name token (as the tokenizer gives it) ends with its
// closing quote; one that runs to the end of its text without it does not.
bool IsClosedLiteral(std::string_view token);

// sql without its leading and trailing bytes 0..32, except the end of a literal or quoted
// name that the text leaves open (its bytes are the value's).
std::string TrimOutsideLiterals(std::string_view sql);

}  // namespace db
