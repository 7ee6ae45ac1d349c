// The suite's SQL Server forms rewritten on the token stream for servers of another dialect.
#include "platform/db/Dialect.h"

#include <algorithm>

#include "platform/db/Driver.h"
#include "platform/db/PostgresDialect.h"
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

// 'now' is fixed for the whole statement in SQLite, as getdate() is on the server.
constexpr std::string_view kSqliteNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";
constexpr std::string_view kSqliteVersion = "('SQLite '||sqlite_version())";

constexpr std::string_view kSelectListEnd[] = {"FROM",  "INTO",      "WHERE", "GROUP", "ORDER", "HAVING",
                                               "UNION", "INTERSECT", "EXCEPT", "FOR",  "OPTION"};

std::string Unquote(std::string_view name) {
    if (name.size() >= 2 && (name.front() == '[' || name.front() == '"')) {
        const char close = name.front() == '[' ? ']' : '"';
        std::string out;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            out += name[i];
            if (name[i] == close && name[i + 1] == close) ++i;
        }
        return out;
    }
    return std::string(name);
}

// SQLite reads a statement only up to a NUL byte, also inside a literal. A value that holds
// one is written as the cast of a blob of its bytes, which keeps them all.
void AppendTextWithNul(std::string_view literal, std::string& s) {
    std::string value;
    bool closed = false;
    for (size_t i = 1; i < literal.size(); ++i) {
        if (literal[i] == '\'') {
            if (i + 1 < literal.size() && literal[i + 1] == '\'') {
                value += '\'';
                ++i;
                continue;
            }
            closed = true;
            break;
        }
        value += literal[i];
    }
    if (!closed) {
        s += literal;  // a literal left open stays as written, and the statement is refused
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    s += "CAST(X'";
    for (unsigned char b : value) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    s += "' AS TEXT)";
}

// SQL Server type names of convert() and the SQLite type they cast to; "" when unknown.
std::string_view SqliteCastType(std::string_view type) {
    static constexpr std::string_view kInt[] = {"int", "integer", "bigint", "smallint", "tinyint", "bit"};
    static constexpr std::string_view kReal[] = {"float", "real", "numeric", "decimal", "money", "smallmoney"};
    static constexpr std::string_view kText[] = {"char", "varchar", "nchar", "nvarchar", "text", "ntext"};
    for (auto t : kInt) if (text::SameText(type, t)) return "INTEGER";
    for (auto t : kReal) if (text::SameText(type, t)) return "REAL";
    for (auto t : kText) if (text::SameText(type, t)) return "TEXT";
    return {};
}

class Rewriter {
public:
    Rewriter(std::string_view sql, const std::vector<Token>& toks, const DialectOptions& opt, TranslatedSql& out)
        : sql_(sql),
          t_(toks),
          o_(opt),
          out_(out),
          rewrite_(opt.target != DialectTarget::Native),
          pg_(opt.target == DialectTarget::PostgreSQL) {}

    // Appends the rewritten tokens [b, e) to s. statementStart: the top level of the text,
    // where statements begin and end.
    void Emit(size_t b, size_t e, bool statementStart, std::string& s) {
        bool atStart = statementStart;
        for (size_t i = b; i < e;) {
            const Token& tok = t_[i];
            if (tok.kind == TokKind::Space || tok.kind == TokKind::Comment) {
                s += tok.text;
                ++i;
                continue;
            }
            const bool wasStart = atStart;
            atStart = false;
            if (tok.kind == TokKind::Punct && tok.text == ";") {
                if (statementStart) EndStatement(s);
                s += tok.text;
                atStart = statementStart;
                ++i;
                continue;
            }
            i = EmitToken(i, e, wasStart, s);
            if (statementStart) lastSignificantEnd_ = s.size();
        }
        if (statementStart) EndStatement(s);
    }

private:
    // Appends the rewrite of the significant token at i (and of the tokens it takes with
    // it); returns the index after them.
    size_t EmitToken(size_t i, size_t e, bool wasStart, std::string& s) {
        const Token& tok = t_[i];
        if (tok.kind == TokKind::Param) {
            s += Marker(ParamName(tok));
            return i + 1;
        }
        if (!rewrite_) {
            s += tok.text;
            return i + 1;
        }
        {
            if (tok.kind == TokKind::String && tok.text.find('\0') != std::string_view::npos) {
                if (pg_ && IsClosedLiteral(tok.text))
                    Fail("a text that holds a NUL byte (character 0) cannot be stored in PostgreSQL");
                if (!pg_) {
                    AppendTextWithNul(tok.text, s);
                    return i + 1;
                }
            }
            if (tok.kind == TokKind::Punct && tok.text == "+" &&
                (IsKind(PrevSig(i, 0), TokKind::String) || IsTextLiteral(NextSig(i + 1, t_.size()))))
                Fail("\"+\" beside a text literal cannot be translated: on SQL Server it joins texts, here it "
                     "would add numbers; write CONCAT(...)");
            if (tok.kind == TokKind::Variable && text::SameText(tok.text, "@@version")) {
                s += pg_ ? kPostgresVersion : kSqliteVersion;
                return i + 1;
            }
            if ((tok.kind == TokKind::Word || tok.kind == TokKind::QuotedName) && i + 3 < e &&
                IsPunct(i + 1, ".") && IsPunct(i + 2, ".") &&
                (t_[i + 3].kind == TokKind::Word || t_[i + 3].kind == TokKind::QuotedName)) {
                s += o_.resolveDatabase ? o_.resolveDatabase(Unquote(tok.text)) : Unquote(tok.text);
                s += '.';
                return i + 3;
            }
            if (IsName(i) && IsPunct(i + 1, ".") && IsName(i + 2) && !IsPunct(PrevSig(i, 0), ".") &&
                o_.isDatabase && o_.resolveDatabase) {
                const bool column = IsPunct(i + 3, ".") && IsName(i + 4);
                const size_t prev = PrevSig(i, 0);
                bool table = false;
                for (auto w : {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"}) table = table || IsWord(prev, w);
                if ((column || table) && o_.isDatabase(Unquote(tok.text))) {
                    s += o_.resolveDatabase(Unquote(tok.text));
                    s += '.';
                    return i + 2;
                }
            }
            if (tok.kind == TokKind::Word) {
                if (wasStart && text::SameText(tok.text, "DELETE")) {
                    s += tok.text;
                    const size_t j = NextSig(i + 1, e);
                    if (j < e && !IsWord(j, "FROM")) s += " FROM";
                    return i + 1;
                }
                if (text::SameText(tok.text, "getdate")) {
                    const size_t open = NextSig(i + 1, e);
                    if (IsPunct(open, "(")) {
                        const size_t close = NextSig(open + 1, e);
                        if (IsPunct(close, ")")) {
                            s += pg_ ? kPostgresNow : kSqliteNow;
                            return close + 1;
                        }
                    }
                }
                if (text::SameText(tok.text, "convert")) {
                    size_t next = 0;
                    if (Convert(i, e, next, s)) return next;
                }
                if (text::SameText(tok.text, "isnull") && IsPunct(NextSig(i + 1, e), "(")) {
                    s += "coalesce";
                    return i + 1;
                }
                if (text::SameText(tok.text, "SELECT")) return EmitSelect(i, e, wasStart, s);
            }
            if (pg_ && (tok.kind == TokKind::QuotedName || tok.kind == TokKind::Word)) {
                s += NameText(i);
                return i + 1;
            }
        }
        s += tok.text;
        return i + 1;
    }

    [[noreturn]] void Fail(const std::string& what) const { RaiseStatementError(sql_, what, {}); }

    // A name as written for the target: PostgreSQL takes quoted names in lower case and
    // needs its own reserved words quoted.
    std::string NameText(size_t i) const {
        const Token& tok = t_[i];
        if (pg_ && tok.kind == TokKind::QuotedName && IsClosedLiteral(tok.text))
            return PostgresQuotedName(Unquote(tok.text));
        if (pg_ && tok.kind == TokKind::Word && IsPostgresOnlyKeyword(tok.text)) return PostgresQuotedName(tok.text);
        return std::string(tok.text);
    }

    // The end of a statement: a TOP taken from its SELECT becomes its LIMIT, after its last
    // word and before what only trails it (blanks, comments).
    void EndStatement(std::string& s) {
        if (pendingLimit_.empty()) return;
        s.insert(lastSignificantEnd_, " LIMIT " + pendingLimit_);
        pendingLimit_.clear();
    }

    bool IsPunct(size_t i, std::string_view p) const {
        return i < t_.size() && t_[i].kind == TokKind::Punct && t_[i].text == p;
    }
    bool IsWord(size_t i, std::string_view w) const {
        return i < t_.size() && t_[i].kind == TokKind::Word && text::SameText(t_[i].text, w);
    }
    bool IsKind(size_t i, TokKind k) const { return i < t_.size() && t_[i].kind == k; }
    // A text literal starts at i: 'x', or N'x'.
    bool IsTextLiteral(size_t i) const {
        return IsKind(i, TokKind::String) || (IsWord(i, "N") && IsKind(i + 1, TokKind::String));
    }
    bool IsName(size_t i) const {
        return i < t_.size() && (t_[i].kind == TokKind::Word || t_[i].kind == TokKind::QuotedName);
    }
    // The significant token before i (not before b), or the size of the list when none.
    size_t PrevSig(size_t i, size_t b) const {
        while (i > b) {
            --i;
            if (t_[i].kind != TokKind::Space && t_[i].kind != TokKind::Comment) return i;
        }
        return t_.size();
    }
    size_t NextSig(size_t i, size_t e) const {
        while (i < e && (t_[i].kind == TokKind::Space || t_[i].kind == TokKind::Comment)) ++i;
        return i;
    }
    // The ")" that closes the "(" at open, or e.
    size_t MatchParen(size_t open, size_t e) const {
        int depth = 0;
        for (size_t i = open; i < e; ++i) {
            if (IsPunct(i, "(")) ++depth;
            else if (IsPunct(i, ")") && --depth == 0) return i;
        }
        return e;
    }

    std::string Marker(std::string_view name) {
        int index = -1;
        for (size_t k = 0; k < out_.paramNames.size(); ++k)
            if (text::SameText(out_.paramNames[k], name)) { index = static_cast<int>(k); break; }
        if (index < 0) {
            index = static_cast<int>(out_.paramNames.size());
            out_.paramNames.emplace_back(name);
        }
        if (o_.markers == MarkerStyle::Numbered) return "?" + std::to_string(index + 1);
        out_.markerParams.push_back(index);
        return "?";
    }

    // convert(type, x) with a known type and no style argument, appended as a cast; false
    // leaves it to be written as it stands (SQLite then names the function it lacks).
    // PostgreSQL has a convert() of its own that would read the arguments otherwise: there
    // a form the rewrite does not know is an error.
    bool Convert(size_t i, size_t e, size_t& next, std::string& s) {
        auto refuse = [&](const std::string& why) {
            if (pg_) Fail("convert(" + why + ") cannot be translated for PostgreSQL");
            return false;
        };
        const size_t open = NextSig(i + 1, e);
        if (!IsPunct(open, "(")) return false;
        const size_t close = MatchParen(open, e);
        if (close >= e) return refuse("...");
        const size_t type = NextSig(open + 1, close);
        if (type >= close || t_[type].kind != TokKind::Word) return refuse("...");
        const std::string typeName(t_[type].text);
        std::string args;  // "(10,2)" as written
        size_t comma = NextSig(type + 1, close);
        if (IsPunct(comma, "(")) {
            const size_t argsEnd = MatchParen(comma, close);
            for (size_t k = comma; k <= argsEnd && k < close; ++k) {
                const Token& a = t_[k];
                const bool size = a.kind == TokKind::Number || a.kind == TokKind::Space || IsPunct(k, ",") ||
                                  IsPunct(k, "(") || IsPunct(k, ")") ||
                                  (a.kind == TokKind::Word && text::SameText(a.text, "max"));
                // Anything else would be dropped with the sizes.
                if (!size) return refuse(typeName + " with the arguments given");
                args += a.text;
            }
            comma = NextSig(argsEnd + 1, close);
        }
        if (!IsPunct(comma, ",")) return refuse(typeName + " ...");
        int depth = 0;
        for (size_t k = comma + 1; k < close; ++k) {
            if (IsPunct(k, "(")) ++depth;
            else if (IsPunct(k, ")")) --depth;
            else if (depth == 0 && IsPunct(k, ",")) return refuse(typeName + ", value, style");
        }
        std::string value;
        if (pg_) {
            const std::optional<std::string> castType = PostgresCastType(typeName, args);
            if (!castType) return refuse(typeName + args + ", ...");
            Emit(comma + 1, close, false, value);
            s += castType->empty() ? PostgresIntegerCast(typeName, value) : "CAST(" + value + " AS " + *castType + ")";
        } else {
            const std::string_view castType = SqliteCastType(typeName);
            if (castType.empty()) return false;
            Emit(comma + 1, close, false, value);
            s += "CAST(" + value + " AS " + std::string(castType) + ")";
        }
        next = close + 1;
        return true;
    }

    bool EndsSelectList(size_t k) const {
        if (t_[k].kind != TokKind::Word) return false;
        for (auto w : kSelectListEnd)
            if (text::SameText(t_[k].text, w)) return true;
        return false;
    }

    // SELECT and its list of items; returns the index after the list. first: the SELECT
    // begins its statement.
    size_t EmitSelect(size_t i, size_t e, bool first, std::string& s) {
        s += t_[i].text;
        size_t j = i + 1;
        for (;;) {
            const size_t k = NextSig(j, e);
            if (k < e && (IsWord(k, "DISTINCT") || IsWord(k, "ALL"))) {
                for (; j <= k; ++j) s += t_[j].text;
                continue;
            }
            if (k < e && IsWord(k, "TOP")) {
                j = TakeTop(i, k, e, first);
                continue;
            }
            break;
        }
        size_t end = j;
        std::vector<size_t> commas;
        int depth = 0;
        for (; end < e; ++end) {
            if (IsPunct(end, "(")) ++depth;
            else if (IsPunct(end, ")")) { if (depth-- == 0) break; }
            else if (depth == 0 && (IsPunct(end, ";") || EndsSelectList(end))) break;
            else if (depth == 0 && IsPunct(end, ",")) commas.push_back(end);
        }
        size_t itemStart = j;
        commas.push_back(end);
        for (size_t c = 0; c < commas.size(); ++c) {
            const size_t itemEnd = commas[c];
            EmitItem(itemStart, itemEnd, s);
            if (c + 1 < commas.size()) s += t_[itemEnd].text;
            itemStart = itemEnd + 1;
        }
        return end;
    }

    // "TOP n" (or "TOP (n)") at top after the SELECT at select: the statement ends in
    // "LIMIT n" instead. That says the same only for the outermost SELECT of a statement
    // that combines no others; every other TOP is refused. Returns the index after it.
    size_t TakeTop(size_t select, size_t top, size_t e, bool first) {
        const std::string refused =
            "SELECT TOP cannot be translated here: only a plain TOP n of a statement's outermost SELECT, "
            "with no UNION, INTERSECT or EXCEPT, becomes LIMIT n";
        if (!first) Fail(refused);
        size_t k = NextSig(top + 1, e);
        const bool parens = IsPunct(k, "(");
        if (parens) k = NextSig(k + 1, e);
        if (!IsKind(k, TokKind::Number) || t_[k].text.find_first_not_of("0123456789") != std::string_view::npos)
            Fail(refused);
        const std::string count(t_[k].text);
        size_t after = k + 1;
        if (parens) {
            k = NextSig(after, e);
            if (!IsPunct(k, ")")) Fail(refused);
            after = k + 1;
        }
        k = NextSig(after, e);
        if (IsWord(k, "PERCENT") || IsWord(k, "WITH")) Fail(refused);
        int depth = 0;
        for (size_t m = select + 1; m < e; ++m) {
            if (IsPunct(m, "(")) ++depth;
            else if (IsPunct(m, ")")) --depth;
            else if (depth == 0 && IsPunct(m, ";")) break;
            else if (depth == 0 && (IsWord(m, "UNION") || IsWord(m, "INTERSECT") || IsWord(m, "EXCEPT") ||
                                    IsWord(m, "FOR") || IsWord(m, "OPTION") || IsWord(m, "LIMIT")))
                Fail(refused);
        }
        pendingLimit_ = count;
        return after;
    }

    void EmitItem(size_t b, size_t e, std::string& s) {
        const size_t name = NextSig(b, e);
        const size_t eq = NextSig(name + 1, e);
        if (name >= e || (t_[name].kind != TokKind::Word && t_[name].kind != TokKind::QuotedName) ||
            !IsPunct(eq, "=")) {
            Emit(b, e, false, s);
            return;
        }
        size_t last = e;
        while (last > eq + 1 && (t_[last - 1].kind == TokKind::Space || t_[last - 1].kind == TokKind::Comment)) --last;
        // After a literal left open, " AS name" would become part of the value.
        if ((t_[last - 1].kind == TokKind::String || t_[last - 1].kind == TokKind::QuotedName) &&
            !IsClosedLiteral(t_[last - 1].text)) {
            Emit(b, e, false, s);
            return;
        }
        Emit(b, name, false, s);
        Emit(NextSig(eq + 1, last), last, false, s);
        s += " AS ";
        s += NameText(name);
        Emit(last, e, false, s);
    }

    std::string_view sql_;
    const std::vector<Token>& t_;
    const DialectOptions& o_;
    TranslatedSql& out_;
    bool rewrite_;
    bool pg_;
    std::string pendingLimit_;        // the count of a TOP, until its statement ends
    size_t lastSignificantEnd_ = 0;   // where the statement's last word ends in the output
};

}  // namespace

TranslatedSql Translate(std::string_view sql, const DialectOptions& options) {
    const std::vector<Token> toks = Tokenize(sql);
    TranslatedSql out;
    Rewriter r(sql, toks, options, out);
    out.sql.reserve(sql.size() + 16);
    r.Emit(0, toks.size(), true, out.sql);
    return out;
}

std::vector<std::string> ParseParamNames(std::string_view sql) {
    std::vector<std::string> names;
    // Every edit of a query's text lands here, and most texts (literal inserts written per
    // record) have no colon at all: they cannot hold a parameter, so they need no tokens.
    if (sql.find(':') == std::string_view::npos) return names;
    for (const Token& t : Tokenize(sql)) {
        if (t.kind != TokKind::Param) continue;
        const std::string_view name = ParamName(t);
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return text::SameText(n, name); }))
            names.emplace_back(name);
    }
    return names;
}

}  // namespace db
