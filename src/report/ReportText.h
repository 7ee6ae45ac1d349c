#pragma once
// How the report writes texts and numbers into its formats: HTML text, JSON strings that
// may stand inside a <script> block, RFC 4180 CSV fields and numbers with a point.
#include <string>
#include <string_view>

namespace report {

// "&", "<", ">", '"' and "'" as references.
std::string HtmlEscape(std::string_view utf8);
// A JSON string literal of a UTF-8 text; a byte sequence that is no UTF-8 becomes U+FFFD.
// "<", ">" and "&" are written as \u escapes, and so are U+2028 and U+2029, so that the
// literal can stand inside a <script> block without ending it.
std::string JsonString(std::string_view utf8);
// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view utf8);
// A number as the decimal it is (15 significant digits, a point, no grouping).
std::string NumberText(double value);
// A date of the database ("YYYYMMDD"), a server date-time ("YYYYMMDDHHNNSS", milliseconds
// after it dropped) or a local one ("YYYY/MM/DD HH:NN:SS") in the one form the page shows
// them in: "YYYY-MM-DD" and "YYYY-MM-DD HH:NN:SS". Any other text is returned as it is.
std::string DateText(std::string_view date);

}  // namespace report
