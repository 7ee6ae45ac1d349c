// Reading a schema file: a small tokenizer and the two statements the files hold.
#include "schema/SchemaFile.h"

#include <algorithm>
#include <cctype>
#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace schema {
namespace {

// Turns the text of a schema file into the Schema model. Reader cuts the text into tokens that
// keep their byte ranges and lines, Statements gathers them up to each ";" with the comments set
// aside, and a Parser walks one statement while ParseSchema checks and stores what it finds. The
// byte ranges let CreateSQL, Type and Definition be copied from the file as written instead of
// being rebuilt from tokens. Order counts: an index is checked against the tables parsed before
// it. Anything not understood raises an Exception through Reader::Fail, so no half-read schema is
// returned.
struct Token {
    enum Kind { Word, Number, String, Punct, Comment } kind;
    std::string text;
    size_t begin = 0, end = 0;  // byte range in the file
    int line = 0;
};

// The cast is needed because the <cctype> functions are undefined for negative values, which a
// plain char can give for the bytes of UTF-8 text.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Holds references to the text and the file name, not copies, so both must outlive the Reader and
// the parsers that report through it.
class Reader {
public:
    Reader(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    // Does not return, so the code after a failed check can rely on the checked condition without
    // an else branch.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw Exception("Schema file " + file_ + ", line " + std::to_string(line) + ": " + what);
    }

    // Goes through the text once; each branch sets the kind and moves i behind its token, and the
    // common tail fills in end. NUMERIC(16,3) becomes six tokens: the word, "(", 16, ",", 3 and
    // ")".
    std::vector<Token> Tokens() const {
        std::vector<Token> tokens;
        int line = 1;
        size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\n') {
                ++line;
                ++i;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            // Starts out as punctuation, with the line of its first character: a literal that runs
            // over several lines keeps its first line while the counter goes on.
            Token t{Token::Punct, {}, i, i, line};
            // A single "-" falls through to the last branch, which is how the sign in DEFAULT -1
            // reaches the parser.
            if (c == '-' && i + 1 < text_.size() && text_[i + 1] == '-') {
                size_t eol = text_.find('\n', i);
                if (eol == std::string::npos) eol = text_.size();
                t.kind = Token::Comment;
                t.text = text::Trim(text_.substr(i + 2, eol - i - 2));
                // Stops on the newline and not behind it, so that the top of the loop still counts
                // the line.
                i = eol;
            } else if (c == '\'') {
                t.kind = Token::String;
                size_t j = i + 1;
                for (;; ++j) {
                    if (j >= text_.size()) Fail(line, "a text literal without its closing quote");
                    if (text_[j] == '\n') ++line;
                    if (text_[j] == '\'') {
                        // A doubled quote is a quote inside the literal: in 'it''s' the middle two
                        // are stepped over as a pair and the scan ends at the fourth.
                        if (j + 1 < text_.size() && text_[j + 1] == '\'') {
                            ++j;
                            continue;
                        }
                        break;
                    }
                }
                // The quotes stay in the text, so a literal such as ';' or '(' does not equal a
                // punctuation token where only texts are compared.
                t.text = text_.substr(i, j + 1 - i);
                i = j + 1;
            } else if (IsWordStart(c)) {
                size_t j = i;
                while (j < text_.size() && IsWordChar(text_[j])) ++j;
                t.kind = Token::Word;
                t.text = text_.substr(i, j - i);
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t j = i;
                while (j < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[j])) || text_[j] == '.')) ++j;
                // 12.5 is kept as one token; WholeNumber refuses it by its point.
                t.kind = Token::Number;
                t.text = text_.substr(i, j - i);
                i = j;
            } else {
                t.text = std::string(1, c);
                ++i;
            }
            t.end = i;
            tokens.push_back(std::move(t));
        }
        return tokens;
    }

    const std::string& Text() const { return text_; }

private:
    const std::string& text_;
    const std::string& file_;
};

bool Is(const Token& t, const char* word) { return t.kind != Token::String && text::SameText(t.text, word); }

// One statement's tokens without its comments, and the comments by the line they stand on.
struct Statement {
    std::vector<Token> tokens;
    std::vector<Token> comments;
    // Runs from the first token to just before the ";", with the comments in between, and becomes
    // the CreateSQL of the table or index.
    std::string sql;
};

// Walks the tokens of one statement: Peek looks, Accept steps on only when the token matches, Next
// and Expect insist on one. pos_ goes no further than the number of tokens, and running out ends
// in Fail instead of a read past the vector. The Statement is held by reference and must stay in
// place while the Parser lives.
class Parser {
public:
    Parser(const Reader& reader, Statement& st) : r_(reader), st_(st), t_(st.tokens) {}

    bool AtEnd() const { return pos_ >= t_.size(); }
    const Token& Peek() const {
        if (AtEnd()) r_.Fail(Line(), "the statement ends too early");
        return t_[pos_];
    }
    // Past the last token there is no current line, so the last token's line is given; 0 is left
    // for a statement without tokens.
    int Line() const { return t_.empty() ? 0 : t_[std::min(pos_, t_.size() - 1)].line; }
    const Token& Next() {
        const Token& t = Peek();
        ++pos_;
        return t;
    }
    void Expect(const char* what) {
        if (AtEnd() || !Is(t_[pos_], what)) r_.Fail(Line(), std::string("\"") + what + "\" expected");
        ++pos_;
    }
    bool Accept(const char* what) {
        if (AtEnd() || !Is(t_[pos_], what)) return false;
        ++pos_;
        return true;
    }
    std::string Name() {
        const Token& t = Next();
        if (t.kind != Token::Word) r_.Fail(t.line, "a name expected, found \"" + t.text + "\"");
        return t.text;
    }
    int WholeNumber() {
        const Token& t = Next();
        if (t.kind != Token::Number || t.text.find('.') != std::string::npos)
            r_.Fail(t.line, "a whole number expected, found \"" + t.text + "\"");
        return std::stoi(t.text);
    }
    // Skips a parenthesised group that starts at the current token.
    void SkipGroup() {
        // Counts nested parentheses: in (A > (1 + 2)) the depth goes 1, 2, 1, 0 and the loop ends
        // behind the last one. The first token is taken before any test, so the caller must stand
        // on the "(". A group that is not closed fails in Next.
        int depth = 0;
        do {
            const Token& t = Next();
            if (t.text == "(") ++depth;
            if (t.text == ")") --depth;
        } while (depth > 0);
    }
    std::vector<std::string> NameList() {
        Expect("(");
        std::vector<std::string> names;
        // A name is demanded before the first comma is looked for, so an empty list "()" is
        // refused.
        do names.push_back(Name());
        while (Accept(","));
        Expect(")");
        return names;
    }
    size_t Pos() const { return pos_; }
    const Token& At(size_t i) const { return t_[i]; }

    // Reads from the column's name up to the comma or parenthesis that ends it, and leaves that
    // token for ParseSchema. A PRIMARY KEY written on the column adds its name to key_; UNIQUE and
    // CHECK are stepped over and live on only in the copied text.
    Column ColumnDefinition() {
        Column c;
        const Token& first = Peek();
        c.Name = Name();
        const Token& type = Next();
        if (type.kind != Token::Word) r_.Fail(type.line, "the type of the column " + c.Name + " expected");
        const std::string t = text::UpperCase(type.text);
        if (t == "VARCHAR" || t == "CHAR" || t == "CHARACTER" || t == "TEXT") {
            c.kind = Column::Kind::Text;
            c.Fixed = t != "VARCHAR" && t != "TEXT";
            if (Accept("(")) {
                c.Length = WholeNumber();
                Expect(")");
            } else if (t != "TEXT") {
                // CHAR without a length is one character in SQL, and VARCHAR is treated alike
                // here; TEXT keeps 0, which means no limit.
                c.Length = 1;
            }
        } else if (t == "NUMERIC" || t == "DECIMAL") {
            c.kind = Column::Kind::Decimal;
            Expect("(");
            c.Precision = WholeNumber();
            if (Accept(",")) c.Scale = WholeNumber();
            Expect(")");
            // NUMERIC(16,3) passes and leaves 13 digits before the point; NUMERIC(3,5) and
            // NUMERIC(0) are refused. NUMERIC(16) passes with Scale still 0.
            if (c.Scale > c.Precision || c.Precision == 0)
                r_.Fail(type.line, "the column " + c.Name + " has no room for its digits");
        } else if (t == "DOUBLE") {
            Expect("PRECISION");
            c.kind = Column::Kind::Float;
        } else if (t == "REAL" || t == "FLOAT") {
            c.kind = Column::Kind::Float;
        } else if (t == "INTEGER" || t == "INT" || t == "BIGINT" || t == "SMALLINT") {
            c.kind = Column::Kind::Integer;
        } else {
            r_.Fail(type.line, "the column " + c.Name + " has the type " + type.text +
                                   ", which is none of VARCHAR, CHAR, NUMERIC, DOUBLE PRECISION, INTEGER, BIGINT");
        }
        // Token pos_ - 1 is the last one of the type here, so this must run before the constraints
        // move pos_ on.
        c.Type = r_.Text().substr(type.begin, t_[pos_ - 1].end - type.begin);
        // The constraints, up to the comma or parenthesis that ends the column.
        while (!AtEnd() && Peek().text != "," && Peek().text != ")") {
            if (Accept("NOT")) {
                Expect("NULL");
                c.NotNull = true;
            } else if (Accept("NULL")) {
            } else if (Accept("DEFAULT")) {
                c.HasDefault = true;
                // The sign is a token of its own, so a negative default takes two steps and an
                // expression in parentheses is skipped whole. The model notes only that there is a
                // default; its value stays in Definition.
                if (Peek().text == "-") Next();
                if (Peek().text == "(") SkipGroup();
                else Next();
            } else if (Accept("PRIMARY")) {
                Expect("KEY");
                key_.push_back(c.Name);
                c.NotNull = true;
            } else if (Accept("UNIQUE")) {
            } else if (Accept("CHECK")) {
                if (Peek().text != "(") r_.Fail(Line(), "\"(\" expected after CHECK");
                SkipGroup();
            } else {
                r_.Fail(Peek().line, "the column " + c.Name + " has \"" + Peek().text + "\", which is not understood");
            }
        }
        // Ends with the last token read, so neither the separating comma nor a comment behind it
        // gets into the text.
        c.Definition = r_.Text().substr(first.begin, t_[pos_ - 1].end - first.begin);
        // A comment on the column's first line names its form.
        for (const Token& comment : st_.comments) {
            // Only the line on which the column's name stands counts; comments further down a long
            // definition set no form.
            if (comment.line != first.line) continue;
            // Cuts at the first blank or mark, so "YYYYMMDD, day of entry" gives YYYYMMDD. With no
            // such character find_first_of gives npos and the whole comment is the word. Case
            // counts in the comparison below.
            const std::string word = comment.text.substr(0, comment.text.find_first_of(" :,;"));
            if (word == "YYYYMMDD") c.form = Column::Form::Date;
            if (word == "YYYYMM") c.form = Column::Form::Period;
        }
        return c;
    }

    // Written from two sides: by ColumnDefinition for a key stated on a column, and by ParseSchema
    // for a PRIMARY KEY (...) among the columns.
    std::vector<std::string> key_;

private:
    const Reader& r_;
    Statement& st_;
    const std::vector<Token>& t_;
    size_t pos_ = 0;
};

// Comments ahead of a statement's first token belong to no statement and are dropped. A ";" with
// nothing before it is an error, so each Statement returned has at least one token and front() may
// be used on it.
std::vector<Statement> Statements(const Reader& reader) {
    std::vector<Statement> out;
    Statement current;
    for (Token& t : reader.Tokens()) {
        if (t.kind == Token::Comment) {
            if (!current.tokens.empty()) current.comments.push_back(std::move(t));
            continue;
        }
        if (t.text == ";") {
            if (current.tokens.empty()) reader.Fail(t.line, "an empty statement");
            current.sql = reader.Text().substr(current.tokens.front().begin, t.begin - current.tokens.front().begin);
            out.push_back(std::move(current));
            // A moved-from Statement has unspecified contents, so the next one starts from a fresh
            // object.
            current = Statement{};
            continue;
        }
        current.tokens.push_back(std::move(t));
    }
    if (!current.tokens.empty()) reader.Fail(current.tokens.front().line, "a statement without its closing \";\"");
    return out;
}

bool SameName(const std::string& a, const std::string& b) { return text::SameText(a, b); }

}  // namespace

// The pointer leads into Columns and holds only until that vector changes.
const Column* Table::Find(const std::string& column) const {
    for (const Column& c : Columns)
        if (SameName(c.Name, column)) return &c;
    return nullptr;
}

bool Table::InKey(const std::string& column) const {
    for (const std::string& k : Key)
        if (SameName(k, column)) return true;
    return false;
}

const Table* Schema::FindTable(const std::string& table) const {
    for (const Table& t : Tables)
        if (SameName(t.Name, table)) return &t;
    return nullptr;
}

Schema ParseSchema(const std::string& text, const std::string& file) {
    Reader reader(text, file);
    Schema schema;
    schema.File = file;
    for (Statement& st : Statements(reader)) {
        Parser p(reader, st);
        const int line = st.tokens.front().line;
        p.Expect("CREATE");
        if (p.Accept("TABLE")) {
            Table table;
            table.Name = p.Name();
            if (schema.FindTable(table.Name)) reader.Fail(line, "the table " + table.Name + " is made twice");
            p.Expect("(");
            do {
                // The first word of each entry decides what it is, so table constraints may stand
                // anywhere between the columns, and a column cannot be named PRIMARY, CHECK or
                // UNIQUE.
                if (p.Accept("PRIMARY")) {
                    p.Expect("KEY");
                    // key_ is already filled when a column above carried PRIMARY KEY or an earlier
                    // entry stated the key.
                    if (!p.key_.empty()) reader.Fail(p.Line(), "the table " + table.Name + " has two primary keys");
                    p.key_ = p.NameList();
                } else if (p.Accept("CHECK") || p.Accept("UNIQUE")) {
                    p.SkipGroup();
                } else {
                    Column c = p.ColumnDefinition();
                    if (table.Find(c.Name)) reader.Fail(line, "the column " + c.Name + " of " + table.Name + " is there twice");
                    table.Columns.push_back(std::move(c));
                }
            } while (p.Accept(","));
            p.Expect(")");
            if (!p.AtEnd()) reader.Fail(p.Line(), "\"" + p.Peek().text + "\" after the table's columns");
            if (p.key_.size() > 1)
                for (Column& c : table.Columns)
                    if (std::find_if(p.key_.begin(), p.key_.end(), [&](const std::string& k) {
                            return SameName(k, c.Name);
                        }) != p.key_.end())
                        c.NotNull = true;
            // Checked only once the whole list is read, so a key may be stated ahead of the
            // columns it names.
            for (const std::string& k : p.key_)
                if (!table.Find(k)) reader.Fail(line, "the key column " + k + " is no column of " + table.Name);
            table.Key = p.key_;
            table.CreateSQL = st.sql;
            schema.Tables.push_back(std::move(table));
        } else {
            // That an index is unique is not kept as a field; CreateSQL still says so.
            p.Accept("UNIQUE");
            p.Expect("INDEX");
            Index index;
            index.Name = p.Name();
            p.Expect("ON");
            index.Table = p.Name();
            const Table* table = schema.FindTable(index.Table);
            if (!table) reader.Fail(line, "the index " + index.Name + " is on " + index.Table + ", which the file does not make first");
            for (const std::string& c : p.NameList())
                if (!table->Find(c)) reader.Fail(line, "the index " + index.Name + " names " + c + ", no column of " + index.Table);
            if (!p.AtEnd()) reader.Fail(p.Line(), "\"" + p.Peek().text + "\" after the index's columns");
            for (const Index& other : schema.Indexes)
                if (SameName(other.Name, index.Name)) reader.Fail(line, "the index " + index.Name + " is made twice");
            index.CreateSQL = st.sql;
            schema.Indexes.push_back(std::move(index));
        }
    }
    return schema;
}

std::string SchemaFileName(Database database, Engine engine) {
    return std::string(database == Database::Main ? "main" : "company") +
           (engine == Engine::Embedded ? ".sqlite.sql" : ".postgresql.sql");
}

std::string ShippedSchemaFile(Database database, Engine engine) {
    return "share/orvane/schema/" + SchemaFileName(database, engine);
}

// The path serves only as the name in messages and in Schema::File; the text comes from
// SchemaText.
Schema LoadSchema(Database database, Engine engine) {
    return ParseSchema(SchemaText(database, engine), ShippedSchemaFile(database, engine));
}

const char* EngineName(Engine engine) { return engine == Engine::Embedded ? "the embedded database" : "PostgreSQL"; }
const char* DatabaseKindName(Database database) { return database == Database::Main ? "main" : "company"; }

}  // namespace schema
