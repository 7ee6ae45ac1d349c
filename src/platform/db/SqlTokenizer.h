#pragma once
// A tokenizer for the SQL the suite writes: it knows string literals ('' inside doubled),
// quoted names ([x] and "x"), comments (-- to the end of the line, /* */), :name
// parameters and @@ variables, so that rewrites and parameter parsing never look inside
// a literal or a comment. Texts are bytes of the process code page; the trail byte of a
// double-byte character is never taken for punctuation.
#include <string_view>
#include <vector>

namespace db {

enum class TokKind { Space, Comment, String, QuotedName, Word, Number, Param, Variable, Punct };

struct Token {
    TokKind kind;
    std::string_view text;  // a view into the tokenized SQL
};

std::vector<Token> Tokenize(std::string_view sql, int codePage);
std::vector<Token> Tokenize(std::string_view sql);  // process code page

// The parameter's name without the colon.
inline std::string_view ParamName(const Token& t) { return t.text.substr(1); }

}  // namespace db
