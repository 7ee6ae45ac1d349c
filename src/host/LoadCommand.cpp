// batchsvr load: CSV files into the tables of a company, judged by the schema files.
#include "host/LoadCommand.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/CompanySetup.h"
#include "host/CsvReader.h"
#include "host/HostError.h"
#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/variant/Variant.h"
#include "report/CompanyConnection.h"
#include "schema/Build.h"
#include "schema/Catalog.h"
#include "schema/SchemaFile.h"

namespace {

namespace fs = std::filesystem;
using schema::Column;

// A row that cannot be written, with all a person needs to find and mend it.
struct BadRow {
    // CsvReader::Next supplies this number, and TableWriter hands it back when the database
    // refuses the row, possibly many rows after the row was read.
    int line = 0;
    std::string column;  // empty: the row as a whole
    std::string value;   // as the file has it, in the process code page
    std::string reason;
};

// One file with its table, its database and the columns of its header.
struct TableFile {
    std::string path;
    // Points into one of the two schemas RunLoad holds, as the column pointers do into its
    // Columns. Both schemas must outlive the TableFile and stay unmoved, since tables and columns
    // are told apart by address.
    const schema::Table* table = nullptr;
    bool main = false;                   // a table of the main database
    std::vector<const Column*> columns;  // in the header's order
};

// One database being loaded into: its connection, the tables and columns it had when it was
// connected, and the words messages use for it, such as "company database DEMO". RunLoad makes at
// most one for the company and one for the main database.
struct Target {
    report::CompanyConnection connection;
    schema::Catalog catalog;
    std::string label;
};

// ASCII bytes mean the same in code pages 936, 950 and 65001, so a text that passes needs no
// conversion. An empty text passes too.
bool AllAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What a field of one column becomes, or why it cannot be written.
class FieldReader {
public:
    // A text goes through up to three code pages: that of the file, that of the database, in which
    // length and key are judged, and that in which the connection takes its texts. The last two
    // may differ, so the final conversion comes after the checks.
    FieldReader(int fileCodePage, int dbCodePage, int handedCodePage)
        : file_(fileCodePage), db_(dbCodePage), handed_(handedCodePage) {}

    // The value to bind, and into key the text that identifies it in a key.
    std::optional<std::string> Read(const Column& c, const std::string& field, bool inKey, Variant& value,
                                    std::string& key) const {
        // An empty field has four outcomes: refused in a key column without a default, NULL where
        // the column allows it, refused for a number that must have a value, and otherwise passed
        // on to Text as the empty text. The key test comes first, so a key column without a
        // default is refused even if it could hold NULL.
        if (field.empty()) {
            // A key column with a default takes the empty text as a value of its own (CNTPR's
            // PRICE_KIND: the general price); one without has no value here.
            if (inKey && !c.HasDefault) return std::string("the key column is empty");
            if (!c.NotNull) {
                value = Variant::Null();
                key.clear();
                return std::nullopt;
            }
            if (c.kind != Column::Kind::Text)
                return "is empty, and the column (" + c.Type +
                       ") needs a number (a column left out of the file takes its default)";
        }
        return c.kind == Column::Kind::Text ? Text(c, field, value, key) : Number(c, field, value, key);
    }

    // Messages are written in the process code page, so a field is converted for display only;
    // what is stored never comes from here.
    std::string Shown(const std::string& field) const { return file_ == Process() ? field : text::Convert(field, file_, Process()); }

private:
    static int Process() { return text::ProcessCodePage(); }

    // Converts to the database's code page, checks length and form there, takes the key, and only
    // then converts to the connection's code page. Taking the key earlier or later would give
    // bytes that do not compare with the keys LoadTable reads from the table.
    std::optional<std::string> Text(const Column& c, const std::string& field, Variant& value, std::string& key) const {
        std::string stored;
        if (AllAscii(field)) {
            stored = field;
        } else if (!text::TryConvert(field, file_, db_, stored)) {
            // The conversion failed either because the bytes are malformed or because the target
            // lacks a character. Converting from the file's code page to itself can fail only for
            // the first reason, so it tells the two apart. The offset counts from 0 and the
            // message from 1: a bad byte at offset 4 is shown as byte 5.
            std::string check;
            size_t bad = 0;
            if (!text::TryConvert(field, file_, file_, check, &bad))
                return "is no valid text of code page " + CodePageName(file_) + " (from byte " + std::to_string(bad + 1) +
                       "; --encoding names the files' code page)";
            // The bytes are well formed here, so the conversion is repeated for the offset of the
            // character the database's code page lacks. CharLength then cuts out that whole
            // character, not just its first byte, for the message.
            text::TryConvert(field, file_, db_, check, &bad);
            return "has the character \"" + Shown(field.substr(bad, text::CharLength(file_, field, bad))) +
                   "\", which code page " + CodePageName(db_) + " of the database lacks";
        }
        // The limit counts bytes in the database's code page, not characters or bytes of the file.
        // Five Chinese characters take 15 bytes in a UTF-8 file but 10 in code page 936, so they
        // fit a length of 10 there. A Length of 0 or less means no limit is checked.
        if (c.Length > 0 && stored.size() > static_cast<size_t>(c.Length))
            return "is " + std::to_string(stored.size()) + " bytes long in code page " + CodePageName(db_) +
                   ", and the column (" + c.Type + ") holds " + std::to_string(c.Length);
        if (c.form == Column::Form::Date && !stored.empty() && !IsDate(stored)) return std::string("is no date YYYYMMDD");
        if (c.form == Column::Form::Period && !IsPeriod(stored)) return std::string("is no period YYYYMM");
        key = stored;
        // The key stays in the database's code page; only the value to bind is converted again.
        // The length was judged before this step, so a longer form in the connection's code page
        // does not count against the column.
        if (handed_ != db_ && !AllAscii(stored)) {
            std::string handed;
            if (!text::TryConvert(stored, db_, handed_, handed))
                return "cannot be handed to the database in code page " + CodePageName(handed_);
            stored = std::move(handed);
        }
        value = Variant(stored);
        return std::nullopt;
    }

    // False for an empty text, which Number relies on to refuse a lone point. It accepts the ten
    // ASCII digits only, whatever the locale.
    static bool Digits(std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    static bool IsDate(const std::string& s) { return text::ParseYYYYMMDD(s).has_value(); }
    static bool IsPeriod(const std::string& s) {
        // The size and digit tests come first, so the stoi calls get only digits and cannot throw.
        // 202412 passes; 202413 fails on its month and 000001 on its year.
        return s.size() == 6 && Digits(s) && std::stoi(s.substr(0, 4)) > 0 && std::stoi(s.substr(4, 2)) >= 1 &&
               std::stoi(s.substr(4, 2)) <= 12;
    }

    // Splits the field into sign, whole part and fraction. A Float column is parsed by from_chars
    // as it stands, while the other number columns are first measured against their digits, so
    // that too many decimals are refused and not rounded away.
    std::optional<std::string> Number(const Column& c, const std::string& field, Variant& value,
                                      std::string& key) const {
        std::string_view s = field;
        std::string_view sign;
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            sign = s.substr(0, 1);
            s.remove_prefix(1);
        }
        // Without a point, find gives npos and substr(0, npos) makes the whole field the whole
        // part.
        const size_t point = s.find('.');
        std::string_view whole = s.substr(0, point);
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
        // Accepts "12", "12.", "12.50" and ".5"; refuses ".", "1,000" and "1e3". Only the kinds
        // other than Float are held to this form.
        const bool plain = (Digits(whole) && (point == std::string_view::npos || fraction.empty() || Digits(fraction))) ||
                           (whole.empty() && Digits(fraction));
        double d = 0;
        if (c.kind == Column::Kind::Float) {
            // Any number the engine's own reading accepts, exponent forms too.
            const std::string text = std::string(sign == "-" ? "-" : "") + std::string(s);
            // from_chars knows no leading plus sign, so the sign was split off and only a minus is
            // put back. A second sign is therefore refused explicitly: "+-5" would otherwise read
            // as -5. It also accepts "inf" and "nan", which isfinite turns away, and the end
            // pointer must be reached, so "12x" is refused.
            const char* end = text.data() + text.size();
            const auto parsed = std::from_chars(text.data(), end, d);
            if (s.empty() || s[0] == '-' || s[0] == '+' || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(d))
                return std::string("is not a number");
        } else {
            // Zeros at the end of the fraction carry no value and are dropped before the decimals
            // are counted: "1.500" has one decimal and fits a scale of 2, while "1.505" has three
            // and is refused.
            if (!plain) return "is not a number (digits, with a point for decimals)";
            while (fraction.size() > 0 && fraction.back() == '0') fraction.remove_suffix(1);
            // Leading zeros do not count as digits either, so "007" takes one. A whole part of
            // zero takes none, which lets "0.25" into a column whose precision equals its scale.
            std::string_view significant = whole;
            while (significant.size() > 1 && significant.front() == '0') significant.remove_prefix(1);
            if (significant == "0" || significant.empty()) significant = {};
            const int scale = c.kind == Column::Kind::Integer ? 0 : c.Scale;
            // An int64_t holds any number of 18 digits, but not every one of 19, hence the limit
            // for integer columns. Elsewhere the room before the point is what the scale leaves:
            // precision 10 and scale 2 allow 8 digits.
            const int wholeDigits = c.kind == Column::Kind::Integer ? 18 : c.Precision - c.Scale;
            if (static_cast<int>(fraction.size()) > scale)
                return scale == 0 ? "has decimals, and the column (" + c.Type + ") holds whole numbers"
                                  : "has " + std::to_string(fraction.size()) + " decimals, and the column (" + c.Type +
                                        ") keeps " + std::to_string(scale);
            if (static_cast<int>(significant.size()) > wholeDigits)
                return "is too large for the column (" + c.Type + "): at most " + std::to_string(wholeDigits) +
                       " digits before the point";
            const std::string text =
                std::string(sign == "-" ? "-" : "") + std::string(whole.empty() ? "0" : whole) +
                (fraction.empty() ? std::string() : "." + std::string(fraction));
            // With no decimals left the value is bound as an integer and its key is written
            // without a point, so "12", "+12" and "12.00" all give the key "12" and count as
            // duplicates of each other.
            if (fraction.empty()) {
                int64_t i = 0;
                std::from_chars(text.data(), text.data() + text.size(), i);
                value = Variant(i);
                key = std::to_string(i);
                return std::nullopt;
            }
            std::from_chars(text.data(), text.data() + text.size(), d);
        }
        if (d == 0) d = 0;  // a negative zero is stored as the zero it reads as
        value = Variant(d);
        // The shortest text that reads back as the same double. LoadTable writes the fractional
        // keys of existing rows the same way, so 1.5 in the file meets 1.5 in the table.
        char buf[32];
        key.assign(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
        return std::nullopt;
    }

    int file_, db_, handed_;
};

// The rows of one table, inserted a hundred at a time by one prepared statement inside the
// table's transaction; a statement the database refuses is tried again row by row, so that
// the refused row is the one named.
class TableWriter {
public:
    // Database, table and columns are kept by reference and must outlive the writer. It neither
    // starts nor ends a transaction: after a BadRow the caller has to roll back.
    TableWriter(TDatabase& db, const schema::Table& table, const std::vector<const Column*>& columns)
        : db_(db), table_(table), columns_(columns) {}

    // A refusal of the database, named by the row's line; nothing when written.
    std::optional<BadRow> Add(int line, std::vector<Variant> values) {
        // Rows wait here until the batch is full, so a refusal may come rows later than its cause
        // and name an earlier line than the one just added. The last rows are written only when
        // the caller calls Flush itself.
        pending_.push_back({line, std::move(values)});
        return pending_.size() == kBatch ? Flush() : std::nullopt;
    }
    std::optional<BadRow> Flush() {
        if (pending_.empty()) return std::nullopt;
        // A full batch reuses one prepared statement. last_ is prepared for the exact number of
        // rows left over, which works because a short batch occurs only once, in the final Flush.
        TQuery& q = Statement(pending_.size() == kBatch ? full_ : last_, pending_.size());
        try {
            Bind(q, 0, pending_.size());
            q.ExecSQL();
        } catch (const std::exception& e) {
            // A refused statement changed nothing; the rows one by one name the one refused.
            for (size_t i = 0; i < pending_.size(); ++i) {
                try {
                    Bind(Statement(single_, 1), i, 1);
                    single_.ExecSQL();
                } catch (const std::exception& one) {
                    // Rows before this one may have gone in singly by now. They are not counted as
                    // written, and the caller's rollback takes them out again.
                    BadRow bad{pending_[i].line, {}, {}, std::string("the database refused the row: ") + one.what()};
                    pending_.clear();
                    return bad;
                }
            }
            // Reached when each row went in alone although the statement for all of them was
            // refused. No single row can be named, so the range of lines is given with the first
            // error, and the table still counts as refused.
            BadRow bad{pending_.front().line, {}, {},
                       "the database refused the rows from here to line " + std::to_string(pending_.back().line) + ": " +
                           e.what()};
            pending_.clear();
            return bad;
        }
        written_ += static_cast<int>(pending_.size());
        pending_.clear();
        return std::nullopt;
    }
    int Written() const { return written_; }

private:
    static constexpr size_t kBatch = 100;
    struct Row {
        int line;
        std::vector<Variant> values;
    };

    // Builds and prepares the statement on first use only; later calls return it unchanged and
    // ignore rows. A query must therefore always be asked for with the same number of rows.
    TQuery& Statement(TQuery& q, size_t rows) {
        if (q.SQL().Count() == 0) {
            std::string names;
            for (const Column* c : columns_) names += std::string(names.empty() ? "" : ", ") + c->Name;
            std::string sql = "insert into " + table_.Name + " (" + names + ") values ";
            for (size_t r = 0; r < rows; ++r) {
                sql += r ? ", (" : "(";
                // Parameters are numbered through all rows: with 3 columns, the second row gets
                // :P3, :P4 and :P5. Bind fills them by position in that same order, row by row and
                // column by column.
                for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? ", :P" : ":P") + std::to_string(r * columns_.size() + c);
                sql += ")";
            }
            q.DatabaseName = db_.DatabaseName();
            q.SQL().SetText(sql);
            q.Prepare();
        }
        return q;
    }
    void Bind(TQuery& q, size_t first, size_t rows) {
        int p = 0;
        for (size_t r = first; r < first + rows; ++r)
            for (const Variant& v : pending_[r].values) q.Params(p++).SetValue(v);
    }

    TDatabase& db_;
    const schema::Table& table_;
    const std::vector<const Column*>& columns_;
    TQuery full_, last_, single_;
    std::vector<Row> pending_;
    int written_ = 0;
};

// A line on a terminal that shows how far a large file is read.
class ProgressLine {
public:
    // The line is on only for files of at least 1 MiB, which also keeps the division by the size
    // in Show away from zero.
    ProgressLine(std::ostream& err, bool on, const std::string& name, uint64_t size)
        : err_(err), on_(on && size >= kLargeFile), name_(name), size_(size) {}
    ~ProgressLine() {
        // Goes back to the start of the line and erases it, but only if something was drawn;
        // shown_ is still -1 otherwise.
        if (shown_ >= 0) err_ << "\r\033[K" << std::flush;
    }
    void Show(uint64_t bytes) {
        if (!on_) return;
        const int percent = static_cast<int>(bytes * 100 / size_);
        // Redraws only when the whole percentage changes, so at most about a hundred writes happen
        // however many rows there are. The bar has 25 places of 4 percent: 47 percent fills 11 and
        // leaves 14 blank.
        if (percent == shown_) return;
        shown_ = percent;
        const int filled = percent / 4;
        err_ << "\r" << name_ << " [" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(25 - filled), ' ') << "] " << percent << "%" << std::flush;
    }

private:
    static constexpr uint64_t kLargeFile = 1 << 20;
    std::ostream& err_;
    bool on_;
    std::string name_;
    uint64_t size_;
    int shown_ = -1;
};

// A UTF-8 byte order mark at the start of a file would otherwise become part of the first column's
// name, which would then match no column.
std::string Trimmed(std::string s) {
    if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    return text::Trim(s);
}

// The file's header against its table: every column known, none twice, the key and the
// columns without a default there, and the database's table holding them all.
std::vector<std::string> ReadHeader(TableFile& f, const std::vector<std::string>& header, const schema::CatalogTable* there,
                                    const std::string& where, const std::string& database) {
    std::vector<std::string> problems;
    const std::string file = fs::path(f.path).filename().string();
    // Without the table in the database its columns cannot be compared, so this one problem stands
    // for all the others.
    if (!there) {
        problems.push_back(file + ": the " + where + " has no table " + f.table->Name +
                           " (batchsvr init -d " + database + " --add-missing makes it)");
        return problems;
    }
    for (const std::string& raw : header) {
        const std::string name = Trimmed(raw);
        const Column* c = f.table->Find(name);
        // An unknown name is left out of f.columns, which then no longer lines up with the fields
        // of a row. That does no harm, as any problem stops RunLoad before a row is read; with
        // none, the position in f.columns is the position in the row.
        if (!c) {
            problems.push_back(file + ", line 1: \"" + name + "\" is no column of " + f.table->Name);
            continue;
        }
        if (std::find(f.columns.begin(), f.columns.end(), c) != f.columns.end())
            problems.push_back(file + ", line 1: the column " + c->Name + " is named twice");
        if (!there->HasColumn(c->Name))
            problems.push_back(file + ": the table " + f.table->Name + " of the " + where + " lacks the column " + c->Name +
                               " (batchsvr init -d " + database + " --add-missing adds it)");
        f.columns.push_back(c);
    }
    // Columns the header leaves out: a key column must be given even if it has a default, and
    // another column only if it can take neither NULL nor a default.
    for (const Column& c : f.table->Columns) {
        if (std::find(f.columns.begin(), f.columns.end(), &c) != f.columns.end()) continue;
        if (f.table->InKey(c.Name))
            problems.push_back(file + ", line 1: the key column " + c.Name + " of " + f.table->Name + " is missing");
        else if (c.NotNull && !c.HasDefault)
            problems.push_back(file + ", line 1: the column " + c.Name + " of " + f.table->Name +
                               " is missing, and it has no default");
    }
    return problems;
}

// Expands folders into their .csv files, without going into subfolders. Files named directly are
// taken whatever their extension. Paths that yield nothing are added to problems, so the caller
// can report them all together.
std::vector<std::string> CsvFiles(const std::vector<std::string>& paths, std::vector<std::string>& problems) {
    std::vector<std::string> files;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<std::string> found;
            for (const auto& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file() && text::SameText(e.path().extension().string(), ".csv"))
                    found.push_back(e.path().string());
            // A folder is listed in no particular order; sorting makes the order of loading and of
            // messages the same each time.
            std::sort(found.begin(), found.end());
            if (found.empty()) problems.push_back(p + " holds no .csv file");
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
        } else {
            problems.push_back(p + " is neither a file nor a folder");
        }
    }
    return files;
}

std::string Described(const BadRow& bad, const std::string& file, const FieldReader& reader) {
    std::string s = file + ", line " + std::to_string(bad.line);
    // BadRow carries the field's bytes as read from the file, so they are turned into the process
    // code page here, by a reader made for that file's encoding.
    if (!bad.column.empty()) s += ", column " + bad.column + " (\"" + reader.Shown(bad.value) + "\")";
    return s + ": " + bad.reason;
}

// One table from its file, in one transaction. The first bad row rolls it back.
std::optional<BadRow> LoadTable(const TableFile& f, Target& target, const LoadRequest& request, int dbCodePage,
                                std::ostream& out, std::ostream& err, const FieldReader& reader) {
    TDatabase& db = *target.connection.Database;
    const schema::Table& table = *f.table;
    const std::string file = fs::path(f.path).filename().string();
    // Filled in the order of the table's key, not of the header. The keys of existing rows are put
    // together in that order too, so both texts line up even if the file names its columns
    // differently.
    std::vector<size_t> keyAt;  // positions of the key's columns in the header
    for (const std::string& k : table.Key)
        for (size_t i = 0; i < f.columns.size(); ++i)
            if (text::SameText(f.columns[i]->Name, k)) keyAt.push_back(i);
    auto rollback = [&] {
        try {
            db.Rollback();
        } catch (...) {
            // The bad row is the news; a failed rollback leaves the transaction to the engine.
        }
    };

    // Outside the try block: if the transaction cannot be started, there is nothing to roll back.
    db.StartTransaction();
    try {
        TQuery q;
        q.DatabaseName = db.DatabaseName();
        int replaced = 0;
        // keys holds the keys of the table and of the file so far, keyLines only those of the file
        // with their lines. The difference lets a duplicate be blamed on a line or on the table.
        std::set<std::string> keys;
        std::map<std::string, int> keyLines;
        if (request.Replace) {
            // The rows are counted before they are deleted, for the closing message only. Both
            // happen inside the transaction, so a later bad row brings the old rows back.
            q.SQL().SetText("select count(*) from " + table.Name);
            q.Open();
            replaced = q.Fields(0).AsInteger();
            q.Close();
            q.SQL().SetText("delete from " + table.Name);
            q.ExecSQL();
        } else if (!table.Key.empty()) {
            std::string names;
            for (const std::string& k : table.Key) names += std::string(names.empty() ? "" : ", ") + k;
            q.SQL().SetText("select " + names + " from " + table.Name);
            // Reads the keys of all existing rows into memory, so a duplicate is found and named
            // before the database sees it. With --replace this is not needed, as the table is
            // empty by then.
            q.ReadRows([&] {
                std::string key;
                for (size_t i = 0; i < table.Key.size(); ++i) {
                    const TField field = q.Fields(static_cast<int>(i));
                    const Column* c = table.Find(table.Key[i]);
                    std::string part;
                    if (c->kind == Column::Kind::Text) {
                        part = field.AsString();
                        // The connection delivers texts in its own code page, while FieldReader
                        // gives its keys in the database's. Without this conversion equal keys
                        // that are not ASCII would not match.
                        if (target.connection.TextCodePage != dbCodePage && !AllAscii(part))
                            part = text::Convert(part, target.connection.TextCodePage, dbCodePage);
                    } else {
                        char buf[32];
                        const double d = field.AsFloat();
                        part.assign(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
                        // The shortest form of 100000 is "1e+05", but Number writes a whole number
                        // as plain digits. Whole values are rewritten that way below 9e15, a range
                        // in which a double still holds every integer exactly.
                        if (d == std::floor(d) && std::fabs(d) < 9e15) part = std::to_string(static_cast<int64_t>(d));
                    }
                    // The separator keeps the parts of a key apart: "AB" with "C" and "A" with
                    // "BC" would otherwise make the same text.
                    key += part + '\x1F';
                }
                keys.insert(key);
            });
        }

        CsvReader csv(f.path, request.Encoding == text::CP_UTF8);
        ProgressLine progress(err, request.Progress, file, csv.Size());
        std::vector<std::string> fields;
        int line = 0;
        csv.Next(fields, line);  // the header, judged before
        TableWriter writer(db, table, f.columns);
        int read = 0;
        while (csv.Next(fields, line)) {
            // A line with one empty field cannot be told from a blank line, so it is skipped in a
            // table file of a single column as well. Skipped lines do not count as read.
            if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
            ++read;
            progress.Show(csv.BytesRead());
            if (fields.size() != f.columns.size()) {
                rollback();
                return BadRow{line,
                              {},
                              {},
                              "has " + text::Counted(static_cast<long long>(fields.size()), "field", "fields") +
                                  ", and the header names " +
                                  text::Counted(static_cast<long long>(f.columns.size()), "column", "columns")};
            }
            std::vector<Variant> values(fields.size());
            std::vector<std::string> parts(fields.size());
            for (size_t i = 0; i < fields.size(); ++i) {
                const Column& c = *f.columns[i];
                if (auto why = reader.Read(c, fields[i], table.InKey(c.Name), values[i], parts[i])) {
                    rollback();
                    return BadRow{line, c.Name, fields[i], *why};
                }
            }
            if (!keyAt.empty()) {
                std::string key;
                for (size_t i : keyAt) key += parts[i] + '\x1F';
                // insert fails if the key is known already. keyLines is not touched then, so the
                // message names the line where the key first stood; a key absent from it came from
                // the table.
                if (!keys.insert(key).second) {
                    std::string shown;
                    for (size_t i : keyAt) shown += (shown.empty() ? "" : ", ") + f.columns[i]->Name + " \"" + reader.Shown(fields[i]) + "\"";
                    const auto earlier = keyLines.find(key);
                    rollback();
                    return BadRow{line, {}, {},
                                  "the key (" + shown + ") is " +
                                      (earlier != keyLines.end() ? "on line " + std::to_string(earlier->second) + " already"
                                                                 : "in the table already (--replace empties the table first)")};
                }
                keyLines.emplace(key, line);
            }
            // The refusal may concern an earlier row of the batch; its line is in the BadRow, so
            // line is not used here.
            if (auto bad = writer.Add(line, std::move(values))) {
                rollback();
                return bad;
            }
        }
        // Writes the rows that did not fill a batch. It has to come before the commit, or they
        // would be lost without a message.
        if (auto bad = writer.Flush()) {
            rollback();
            return bad;
        }
        db.Commit();
        out << table.Name << ": " << text::Counted(static_cast<long long>(read), "row", "rows") << " read from "
            << file << ", " << writer.Written() << " written"
            << (request.Replace
                    ? " in place of " + text::Counted(static_cast<long long>(replaced), "earlier row", "earlier rows")
                    : std::string())
            << "\n";
    } catch (...) {
        // Anything but a bad row, such as a lost connection or a failed commit, ends the whole
        // load. Tables committed before this one stay loaded.
        rollback();
        throw;
    }
    return std::nullopt;
}

}  // namespace

// First judges the files and collects all problems, then loads table by table. A refused header
// stops everything, while a bad row stops only its own table; exceptions are left to the caller.
int RunLoad(const LoadRequest& request, std::ostream& out, std::ostream& err) {
    const InstallationProfile profile = ReadInstallationProfile();
    std::vector<std::string> problems;
    const std::vector<std::string> files = CsvFiles(request.Paths, problems);

    std::map<std::string, Target> targets;  // by "company" and "main"
    // Connects on first use and keeps the result, so the main database is opened only if a file
    // belongs to it. The returned reference stays valid, since adding to a map does not move its
    // elements.
    auto target = [&](bool main) -> Target& {
        const std::string kind = main ? "main" : "company";
        auto it = targets.find(kind);
        if (it != targets.end()) return it->second;
        const std::string database = main ? profile.MainDatabase : request.Database;
        Target t;
        try {
            t.connection = report::ConnectCompany(database, main ? "dbnLoadMain" : "dbnLoadCompany");
        } catch (const std::exception& e) {
            throw EHostError(std::string(e.what()) + " (batchsvr init -d " + request.Database + " makes the databases)");
        }
        t.catalog = schema::ReadCatalog(*t.connection.Database);
        t.label = kind + " database " + database;
        return targets.emplace(kind, std::move(t)).first->second;
    };
    // The company database is connected even if every file is for the main one, because its engine
    // decides which form of both schemas is loaded.
    const schema::Engine engine = schema::EngineOf(*target(false).connection.Database);
    const schema::Schema company = schema::LoadSchema(schema::Database::Company, engine);
    const schema::Schema main = schema::LoadSchema(schema::Database::Main, engine);

    // Every file is judged by its name and header before any table is touched.
    std::vector<TableFile> tables;
    for (const std::string& path : files) {
        const std::string name = fs::path(path).stem().string();
        const std::string file = fs::path(path).filename().string();
        TableFile f;
        f.path = path;
        // The company's schema is asked first, so a table name found in both goes to the company
        // database.
        f.table = company.FindTable(name);
        if (!f.table) {
            f.table = main.FindTable(name);
            f.main = f.table != nullptr;
        }
        if (!f.table) {
            problems.push_back(file + ": there is no table " + name + " in the schema files (" + company.File + ", " +
                               main.File + "); a file is named after its table, as INVMB.csv");
            continue;
        }
        // A second file for a table would, with --replace, delete the rows the first had just
        // loaded, so it is refused whatever the options.
        const auto same = std::find_if(tables.begin(), tables.end(), [&](const TableFile& t) { return t.table == f.table; });
        if (same != tables.end()) {
            problems.push_back(file + ": the table " + f.table->Name + " has a file already (" + same->path + ")");
            continue;
        }
        CsvReader csv(path, request.Encoding == text::CP_UTF8);
        std::vector<std::string> header;
        int line = 0;
        if (!csv.Next(header, line)) {
            problems.push_back(file + " is empty: its first line names the columns");
            continue;
        }
        Target& t = target(f.main);
        for (const std::string& p :
             ReadHeader(f, header, t.catalog.FindTable(f.table->Name), t.label, request.Database))
            problems.push_back(p);
        tables.push_back(std::move(f));
    }
    // Problems are gathered over all files, so one attempt shows everything there is to mend in
    // names and headers.
    if (!problems.empty()) {
        for (const std::string& p : problems) err << "batchsvr load: " << p << "\n";
        err << "Nothing was loaded.\n";
        return kLoadRefused;
    }

    int refused = 0;
    for (const TableFile& f : tables) {
        Target& t = target(f.main);
        const FieldReader reader(request.Encoding, profile.DBCodePage, t.connection.TextCodePage);
        // Each table has its own transaction, so the loop goes on after a refused one; the exit
        // status still tells that something was refused.
        if (const auto bad = LoadTable(f, t, request, profile.DBCodePage, out, err, reader)) {
            err << "batchsvr load: " << Described(*bad, fs::path(f.path).filename().string(), reader) << "; the table "
                << f.table->Name << " was left as it was\n";
            ++refused;
        }
    }
    return refused > 0 ? kLoadRefused : kLoadDone;
}

void AddLoadCommand(CLI::App& app, int& exitStatus) {
    // The options write into this object when the command line is parsed, after this function has
    // returned. The callback's copy of the shared pointer keeps it alive until then; exitStatus is
    // held by reference and must live as long.
    auto request = std::make_shared<LoadRequest>();
    CLI::App* cmd = app.add_subcommand("load", "Load a company's data from CSV files, one per table");
    cmd->add_option("-d,--database", request->Database, "The company database (the -d of a run)")
        ->type_name("DATABASE")
        ->required();
    cmd->add_option("PATH", request->Paths,
                    "CSV files named after their tables (INVMB.csv), or folders whose .csv files are loaded")
        ->required();
    cmd->add_option("--encoding", request->Encoding,
                    "The code page of the files: 65001 (UTF-8, the default), 936 (GB) or 950 (Big5)")
        ->type_name("65001|936|950")
        ->check(CLI::IsMember({65001, 936, 950}));
    cmd->add_flag("--replace", request->Replace, "Empty each table first (in the same transaction as its rows)");
    cmd->footer(HelpFooterText(
        {"Each file's first line names its columns, in any order; a column left out takes its default.\n"
         "Tables of the main database (CNTSY: the counter's settings by company) go there, the others to\n"
         "the company database. Each table is loaded in one transaction: the first bad row (a number that is\n"
         "not one, a date that is not YYYYMMDD, a text longer than its column or with a character the\n"
         "database's code page lacks, an empty or a duplicate key) is named with its file, line, column and\n"
         "value, and the table is left as it was. An empty field is the empty text, NULL where the column\n"
         "allows it; an empty number is refused. Files are checked by name and header before any is loaded.",
         {"batchsvr load -d DEMO --encoding 936 /srv/orvane-import/"},
         {{"0", "every table was loaded"},
          {"1", "a file or a table was refused (the others were loaded)"},
          {"2", "bad arguments"},
          {"3", "the profile or a database failed"}}}));
    cmd->callback([request, &exitStatus] {
        LoadRequest r = *request;
        // The progress line goes to the error stream, so that stream decides, and redirecting only
        // the output keeps the progress visible.
        r.Progress = ::isatty(STDERR_FILENO) == 1;
        try {
            exitStatus = RunLoad(r, std::cout, std::cerr);
        } catch (const std::exception& e) {
            // Only failures outside single rows and headers arrive here as exceptions; refusals
            // have been printed by RunLoad and come back as its status.
            std::cerr << "batchsvr load: " << e.what() << "\n";
            exitStatus = kLoadFailed;
        }
    });
}
