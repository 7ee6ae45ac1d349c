// The lone values of a data-changing text and the columns they are written into.
#include "platform/db/sqlite/WrittenValues.h"

#include "platform/db/SqlTokenizer.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

// A cursor over the significant tokens of one statement. FindWrittenValues picks the form from the
// first word, ReadTarget takes the table, then ReadInsert or ReadUpdate cuts the values into items
// with Item and keeps those that Lone accepts. The tokens are views into the caller's text, so
// that text must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view sql) : sql_(sql) {
        // With spaces and comments dropped, looking ahead by a fixed count works however the
        // statement is laid out.
        for (const Token& t : Tokenize(sql))
            if (t.kind != TokKind::Space && t.kind != TokKind::Comment) tokens_.push_back(t);
    }

    bool AtEnd() const { return at_ >= tokens_.size(); }
    const Token* Peek(size_t ahead = 0) const {
        return at_ + ahead < tokens_.size() ? &tokens_[at_ + ahead] : nullptr;
    }
    // May move past the last token, for example after an unclosed column list; Peek then gives
    // nullptr, so Word, Punct and Name are all false there.
    void Skip(size_t n = 1) { at_ += n; }
    bool Word(std::string_view w, size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t && t->kind == TokKind::Word && text::SameText(t->text, w);
    }
    bool Punct(std::string_view p, size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t && t->kind == TokKind::Punct && t->text == p;
    }
    bool Name(size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t && (t->kind == TokKind::Word || t->kind == TokKind::QuotedName);
    }
    // A name without the quotes of a quoted one.
    static std::string Unquoted(const Token& t) {
        if (t.kind != TokKind::QuotedName && t.kind != TokKind::String) return std::string(t.text);
        std::string s(t.text.substr(1, t.text.size() - 2));
        const char quote = t.text.front() == '[' ? ']' : t.text.front();
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            // A doubled quote inside the name stands for one: the first is copied and the second
            // skipped, so "a""b" gives a"b.
            if (s[i] == quote && i + 1 < s.size() && s[i + 1] == quote) ++i;
        }
        return out;
    }
    // Works only for a token of this reader, since it subtracts the start of sql_ from the start
    // of the token's view.
    size_t Offset(const Token& t) const { return static_cast<size_t>(t.text.data() - sql_.data()); }

    // The tokens of one value, up to a comma or closing bracket at its own level, or a
    // word that ends it; the reader then stands on that token.
    std::vector<const Token*> Item(const std::vector<std::string_view>& endWords) {
        std::vector<const Token*> item;
        int depth = 0;
        while (!AtEnd()) {
            const Token& t = *Peek();
            // Tested before the depth is changed, so a closing bracket that belongs to the
            // enclosing list stops the item and depth never falls below zero.
            if (depth == 0 && t.kind == TokKind::Punct && (t.text == "," || t.text == ")" || t.text == ";")) break;
            // Only bare words end an item; a quoted name spelled like one of them, or a FROM
            // inside a bracketed subquery, stays part of it.
            if (depth == 0 && t.kind == TokKind::Word) {
                bool ends = false;
                for (std::string_view w : endWords) ends = ends || text::SameText(t.text, w);
                if (ends) break;
            }
            if (t.kind == TokKind::Punct && t.text == "(") ++depth;
            if (t.kind == TokKind::Punct && t.text == ")") --depth;
            item.push_back(&t);
            Skip();
        }
        return item;
    }

    // The value an item is on its own, if it is one: a number or text literal, or a ?N
    // marker, with at most a sign before it.
    std::optional<WrittenValue> Lone(const std::vector<const Token*>& item) const {
        size_t k = 0;
        // The sign is stepped over and left out of offset and length: for -2.5 they cover 2.5
        // alone. A sign before a text literal makes the item an expression, hence the k == 0
        // below.
        if (item.size() > 1 && item[0]->kind == TokKind::Punct && (item[0]->text == "-" || item[0]->text == "+")) k = 1;
        const size_t rest = item.size() - k;
        WrittenValue v;
        if (rest == 1 && item[k]->kind == TokKind::Number) {
            v.kind = WrittenValue::Kind::Number;
        } else if (rest == 1 && item[k]->kind == TokKind::String && k == 0) {
            // Offset and length of a text literal include its quotes.
            v.kind = WrittenValue::Kind::Text;
        } else if (rest == 2 && item[k]->kind == TokKind::Punct && item[k]->text == "?" &&
                   item[k + 1]->kind == TokKind::Number &&
                   item[k + 1]->text.data() == item[k]->text.data() + 1 &&
                   item[k + 1]->text.find_first_not_of("0123456789") == std::string_view::npos) {
            v.kind = WrittenValue::Kind::Marker;
            v.marker = std::stoi(std::string(item[k + 1]->text));
            // Moves to the digits, so offset and length leave out the question mark: ?12 gives
            // marker 12 and length 2. The tests above demand that the digits follow it directly
            // and are nothing but digits.
            ++k;
        } else {
            return std::nullopt;
        }
        v.offset = Offset(*item[k]);
        v.length = item[k]->text.size();
        return v;
    }

private:
    std::string_view sql_;
    std::vector<Token> tokens_;  // the significant ones
    size_t at_ = 0;
};

// Past "OR REPLACE" and the like.
void SkipConflictClause(Reader& r) {
    if (r.Word("OR") && r.Name(1)) r.Skip(2);
}

// Reads table or schema.table with an optional AS alias, and leaves the reader on what follows.
// Without a qualifier out.schema is not touched.
bool ReadTarget(Reader& r, WrittenValues& out) {
    if (!r.Name()) return false;
    if (r.Punct(".", 1) && r.Name(2)) {
        out.schema = Reader::Unquoted(*r.Peek());
        out.table = Reader::Unquoted(*r.Peek(2));
        r.Skip(3);
    } else {
        out.table = Reader::Unquoted(*r.Peek());
        r.Skip();
    }
    if (r.Word("AS") && r.Name(1)) r.Skip(2);
    return true;
}

// Words that close the last item of a select list. ON is among them for an upsert clause that
// follows a SELECT without FROM.
const std::vector<std::string_view> kSelectEnd = {"FROM",  "WHERE",     "GROUP",  "HAVING", "ORDER",    "LIMIT",
                                                  "UNION", "INTERSECT", "EXCEPT", "WINDOW", "RETURNING", "ON"};
const std::vector<std::string_view> kSetEnd = {"WHERE", "FROM", "RETURNING", "ORDER", "LIMIT"};

// Position counts every item, lone or not, so that a value still meets its column: with (a, b)
// VALUES (x + 1, 2.5), 2.5 is at position 1 and goes to b. Without a column list only the position
// is recorded, and the caller has to map it to the table's order.
void ReadInsert(Reader& r, WrittenValues& out) {
    std::vector<std::string> columns;
    if (r.Punct("(")) {
        r.Skip();
        while (!r.AtEnd() && !r.Punct(")")) {
            const Token& t = *r.Peek();
            if (t.kind == TokKind::Word || t.kind == TokKind::QuotedName || t.kind == TokKind::String)
                columns.push_back(Reader::Unquoted(t));
            r.Skip();
        }
        r.Skip();
        out.namedColumns = true;
    }
    auto add = [&](const std::vector<const Token*>& item, int position) {
        std::optional<WrittenValue> v = r.Lone(item);
        if (!v) return;
        v->position = position;
        if (out.namedColumns) {
            // A value beyond the named columns has no target and is dropped.
            if (static_cast<size_t>(position) >= columns.size()) return;
            v->column = columns[static_cast<size_t>(position)];
        }
        out.values.push_back(std::move(*v));
    };
    if (r.Word("VALUES")) {
        r.Skip();
        // One pass per row. Position restarts at 0 in each, so a column can appear several times
        // in out.values. Stopping early keeps the values found so far.
        while (r.Punct("(")) {
            r.Skip();
            for (int position = 0;; ++position) {
                add(r.Item({}), position);
                if (!r.Punct(",")) break;
                r.Skip();
            }
            if (!r.Punct(")")) return;
            r.Skip();
            if (!r.Punct(",")) return;
            r.Skip();
        }
    } else if (r.Word("SELECT")) {
        r.Skip();
        if (r.Word("DISTINCT") || r.Word("ALL")) r.Skip();
        for (int position = 0;; ++position) {
            // An item with an alias, such as 1.5 AS x, is more than one token and therefore not a
            // lone value.
            add(r.Item(kSelectEnd), position);
            if (!r.Punct(",")) break;
            r.Skip();
        }
    }
}

// SET a = 1.25, b = c + 1, d = ?3 records a and d; b is read past as an expression. A target that
// is not a plain name followed by =, such as a bracketed column list, ends the reading with what
// was found before it.
void ReadUpdate(Reader& r, WrittenValues& out) {
    out.namedColumns = true;
    if (!r.Word("SET")) return;
    r.Skip();
    for (;;) {
        if (!r.Name() || !r.Punct("=", 1)) return;
        std::string column = Reader::Unquoted(*r.Peek());
        r.Skip(2);
        if (std::optional<WrittenValue> v = r.Lone(r.Item(kSetEnd))) {
            v->column = std::move(column);
            out.values.push_back(std::move(*v));
        }
        if (!r.Punct(",")) return;
        r.Skip();
    }
}

}  // namespace

// Gives nullopt when the text does not start as an INSERT, REPLACE or UPDATE with a readable
// target. A result with no values is different: the target was read, but nothing lone is written,
// as with INSERT INTO t DEFAULT VALUES.
std::optional<WrittenValues> FindWrittenValues(std::string_view sql) {
    Reader r(sql);
    WrittenValues out;
    if (r.Word("INSERT") || r.Word("REPLACE")) {
        // Remembered before the word is skipped, because only INSERT, not REPLACE, can carry an OR
        // clause.
        const bool insert = r.Word("INSERT");
        r.Skip();
        if (insert) SkipConflictClause(r);
        if (!r.Word("INTO")) return std::nullopt;
        r.Skip();
        if (!ReadTarget(r, out)) return std::nullopt;
        ReadInsert(r, out);
    } else if (r.Word("UPDATE")) {
        r.Skip();
        SkipConflictClause(r);
        if (!ReadTarget(r, out)) return std::nullopt;
        ReadUpdate(r, out);
    } else {
        return std::nullopt;
    }
    return out;
}

}  // namespace db
