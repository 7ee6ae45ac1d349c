// The SQL tokenizer, the dialect rewriters (SQLite, PostgreSQL) and the text rules that
// split, resolve and trim statements, on any text. The tokens always make up the text; a text without double-byte
// characters reads the same in every code page (parameters and literal boundaries); no
// rewrite changes a literal, splitting a text into lines keeps every literal, quoted name
// and comment byte for byte, and resolving the table marker every literal and quoted name.
#include <algorithm>
#include <vector>

#include "FuzzCheck.h"
#include "platform/core/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/PostgresDialect.h"
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/text/CodePage.h"

namespace {

constexpr int kCodePages[] = {text::CP_GBK, text::CP_BIG5, text::CP_UTF8, text::CP_WESTERN};

bool IsLiteral(const db::Token& t) { return t.kind == db::TokKind::String || t.kind == db::TokKind::QuotedName; }

struct Shape {
    std::vector<std::pair<size_t, size_t>> literals;  // offset, length
    size_t params = 0;
};

Shape ShapeOf(std::string_view sql, int codePage) {
    Shape s;
    std::string joined;
    for (const db::Token& t : db::Tokenize(sql, codePage)) {
        joined += t.text;
        FUZZ_CHECK(!t.text.empty(), "an empty token in " + Shown(sql));
        if (IsLiteral(t)) s.literals.emplace_back(static_cast<size_t>(t.text.data() - sql.data()), t.text.size());
        if (t.kind == db::TokKind::Param) ++s.params;
    }
    FUZZ_CHECK(joined == sql, "the tokens do not make up the text " + Shown(sql));
    return s;
}

std::vector<std::string> Literals(std::string_view sql, bool stringsOnly, bool comments = false) {
    std::vector<std::string> out;
    for (const db::Token& t : db::Tokenize(sql))
        if (stringsOnly ? t.kind == db::TokKind::String : IsLiteral(t) || (comments && t.kind == db::TokKind::Comment))
            out.emplace_back(t.text);
    return out;
}

// A literal with a NUL byte is written for SQLite as CAST(X'<hex of its value>' AS TEXT).
std::string AsWrittenForSqlite(const std::string& literal) {
    if (literal.find('\0') == std::string::npos) return literal;
    std::string value;
    bool closed = false;
    for (size_t i = 1; i < literal.size() && !closed; ++i) {
        if (literal[i] == '\'' && i + 1 < literal.size() && literal[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else if (literal[i] == '\'') {
            closed = true;
        } else {
            value += literal[i];
        }
    }
    if (!closed) return literal;  // an open literal is written as it stands
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "'";
    for (unsigned char b : value) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex + "'";
}

// The output's literals hold the input's in order; others are only those the rewrites
// add (the local time's format and modifiers, the version's prefix).
void CheckRewriteKeepsLiterals(std::string_view in, const std::string& out, bool sqlite) {
    static const char* const kAdded[] = {"'%Y-%m-%d %H:%M:%f'", "'now'", "'localtime'", "'SQLite '"};
    const std::vector<std::string> before = Literals(in, true);
    const std::vector<std::string> after = Literals(out, true);
    size_t next = 0;
    for (const std::string& lit : after) {
        if (next < before.size() && lit == (sqlite ? AsWrittenForSqlite(before[next]) : before[next])) {
            ++next;
            continue;
        }
        FUZZ_CHECK(std::any_of(std::begin(kAdded), std::end(kAdded), [&](const char* a) { return lit == a; }),
                   "the rewrite made the literal " + Shown(lit) + " of " + Shown(in) + " -> " + Shown(out));
    }
    FUZZ_CHECK(next == before.size(), "the rewrite lost a literal of " + Shown(in) + " -> " + Shown(out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view sql = FuzzText(data, size);

    bool doubleByte = false;
    for (unsigned char b : sql)
        doubleByte = doubleByte || text::IsLeadByte(text::CP_GBK, b) || text::IsLeadByte(text::CP_BIG5, b);
    Shape first;
    for (int codePage : kCodePages) {
        const Shape s = ShapeOf(sql, codePage);
        if (codePage == kCodePages[0]) first = s;
        if (doubleByte) continue;
        FUZZ_CHECK(s.literals == first.literals, "literal boundaries differ in code page " + std::to_string(codePage) +
                                                     " for " + Shown(sql));
        FUZZ_CHECK(s.params == first.params, "parameter counts differ in code page " + std::to_string(codePage) +
                                                 " for " + Shown(sql));
    }

    for (int codePage : {text::CP_UTF8, text::CP_GBK}) {
        text::SetProcessCodePage(codePage);
        db::ParseParamNames(sql);
        db::DialectOptions sqlite;
        sqlite.target = db::DialectTarget::SQLite;
        sqlite.markers = db::MarkerStyle::Numbered;
        sqlite.resolveDatabase = [](std::string_view d) { return std::string(d) == "DEMO" ? "main" : "\"x\""; };
        sqlite.isDatabase = [](std::string_view d) { return d == "DEMO"; };
        db::DialectOptions native;
        native.markers = db::MarkerStyle::Positional;
        db::DialectOptions postgres;
        postgres.target = db::DialectTarget::PostgreSQL;
        postgres.resolveDatabase = [](std::string_view d) { return db::PostgresSchemaName(d); };
        try {
            CheckRewriteKeepsLiterals(sql, db::Translate(sql, sqlite).sql, true);
        } catch (const Exception&) {
        }
        try {
            const db::TranslatedSql n = db::Translate(sql, native);
            CheckRewriteKeepsLiterals(sql, n.sql, false);
        } catch (const Exception&) {
            // A text the rewriter refuses is an answer; only what it rewrites must keep its literals.
        }
        try {
            CheckRewriteKeepsLiterals(sql, db::Translate(sql, postgres).sql, false);
        } catch (const Exception&) {
        }

        // A query's text split into lines, each line's marker resolved and trimmed as the
        // batch framework does, joined again: the same literals and quoted names.
        const std::vector<std::string> lines = db::SplitSqlLines(sql);
        std::string joined, resolved;
        for (const std::string& line : lines) {
            if (!joined.empty()) joined += '\n', resolved += '\n';
            joined += line;
            bool marked = false;
            std::string r = db::ReplaceOutsideLiterals(line, "$$", "DEMO..", &marked);
            resolved += marked ? db::TrimOutsideLiterals(r) : r;
        }
        const std::vector<std::string> literals = Literals(sql, false);
        // Comments too: a line break made inside one would turn its rest into SQL.
        FUZZ_CHECK(Literals(joined, false, true) == Literals(sql, false, true),
                   "splitting changed a literal or comment of " + Shown(sql));
        FUZZ_CHECK(Literals(resolved, false) == literals, "resolving changed a literal of " + Shown(sql));
        if (codePage == text::CP_UTF8) {
            // The first occurrence outside literals, as the whole text's tokens place them.
            for (std::string_view pattern : {"FROM", ")", " SET "}) {
                std::vector<bool> inside(sql.size(), false);
                for (const db::Token& t : db::Tokenize(sql))
                    if (IsLiteral(t))
                        for (size_t k = 0; k < t.text.size(); ++k) inside[static_cast<size_t>(t.text.data() - sql.data()) + k] = true;
                size_t expected = std::string_view::npos;
                for (size_t p = sql.find(pattern); p != std::string_view::npos && expected == std::string_view::npos;
                     p = sql.find(pattern, p + 1))
                    if (std::none_of(inside.begin() + p, inside.begin() + p + pattern.size(), [](bool b) { return b; }))
                        expected = p;
                FUZZ_CHECK(db::FindOutsideLiterals(sql, pattern) == expected,
                           "FindOutsideLiterals of '" + std::string(pattern) + "' in " + Shown(sql));
            }
        } else if (!resolved.empty()) {
            db::FindOutsideLiterals(resolved, "FROM");
        }
    }
    text::SetProcessCodePage(text::CP_UTF8);
    return 0;
}
