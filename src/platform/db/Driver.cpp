// What the drivers share: results held in memory, the statement cache, statement errors.
#include "platform/db/Driver.h"

#include <cstdio>
#include <cstring>

#include "platform/text/AnsiText.h"

namespace db {
namespace {
// Only ASCII a to z are folded, so 'a' (97) becomes 'A' (65). Bytes from 0x80 up stay as they are,
// whatever the locale, so accented letters in different case count as different.
inline unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

// Must fold exactly as NoCaseEqual does: names that compare equal have to hash equal, or a lookup
// misses them.
size_t NoCaseHash::operator()(std::string_view s) const noexcept {
    size_t h = 1469598103934665603ull;  // FNV-1a over the folded bytes
    for (unsigned char c : s) {
        h ^= Fold(c);
        h *= 1099511628211ull;
    }
    return h;
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string ConnectParams::AliasParam(std::string_view name) const {
    // The first matching entry wins. A missing parameter and one with an empty value both come
    // back as an empty string.
    for (const auto& [k, v] : aliasParams)
        if (text::SameText(text::Trim(k), name)) return v;
    return {};
}

// A hit moves its entry to the front, which keeps the list in order of last use. splice relinks
// the node without invalidating iterators, so index_ needs no update.
std::shared_ptr<Statement> StatementCache::Find(std::string_view text) {
    const auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->second;
}

// Expects a text that is not indexed yet, as Prepare ensures by calling Find first: emplace would
// leave an older index entry in place.
void StatementCache::Add(std::string text, std::shared_ptr<Statement> statement) {
    recent_.emplace_front(std::move(text), std::move(statement));
    index_.emplace(recent_.front().first, recent_.begin());
    Evict();
}

void StatementCache::Clear() {
    index_.clear();
    recent_.clear();
}

void StatementCache::Evict() {
    // Statements a query still holds stay; the others are prepared again when needed.
    auto it = recent_.end();
    // Walks from the least recently used end. A use count of 1 means only the cache holds the
    // statement; when the others are all in use, the cache stays above its limit. The statement
    // Prepare has just added survives, since its caller still holds it.
    while (index_.size() > limit_ && it != recent_.begin()) {
        --it;
        if (it->second.use_count() != 1) continue;
        // The index entry goes first, while the list node that supplies its key still exists.
        index_.erase(it->first);
        it = recent_.erase(it);
    }
}

std::shared_ptr<Statement> Connection::Prepare(const std::string& sql) {
    if (std::shared_ptr<Statement> cached = cache_.Find(sql)) return cached;
    // If this raises, nothing is cached and the next call tries again.
    std::shared_ptr<Statement> stmt = DoPrepare(sql);
    cache_.Add(sql, stmt);
    return stmt;
}

// The name goes into the text unquoted, so it must be an identifier the server accepts bare.
// Reusing names lets the cached statements be reused too.
void Connection::Savepoint(const std::string& name) { Prepare("SAVEPOINT " + name)->Execute({}, nullptr); }
void Connection::RollbackToSavepoint(const std::string& name) {
    Prepare("ROLLBACK TO SAVEPOINT " + name)->Execute({}, nullptr);
}
void Connection::ReleaseSavepoint(const std::string& name) {
    Prepare("RELEASE SAVEPOINT " + name)->Execute({}, nullptr);
}

std::string StatementHead(std::string_view sql) {
    constexpr size_t kWords = 6;
    constexpr size_t kMaxChars = 80;
    std::string out;
    size_t words = 0;
    size_t i = 0;
    while (i < sql.size() && words < kWords) {
        while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
        if (i >= sql.size()) break;
        const size_t start = i;
        while (i < sql.size() && static_cast<unsigned char>(sql[i]) > ' ') ++i;
        if (!out.empty()) out += ' ';
        out.append(sql.substr(start, i - start));
        ++words;
    }
    while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    // Trailing blanks were skipped above, so "..." appears only when a further word follows or the
    // text was cut at 80 characters.
    bool more = i < sql.size();
    if (out.size() > kMaxChars) {
        out.resize(kMaxChars);
        more = true;
    }
    if (more) out += " ...";
    return out;
}

void RaiseStatementError(std::string_view sql, const std::string& engineMessage, std::vector<TDBError> entries,
                         TDBFault fault) {
    throw EDBEngineError("Error in \"" + StatementHead(sql) + "\": " + engineMessage, std::move(entries), fault);
}

void CheckParamCount(std::string_view sql, size_t expected, size_t given) {
    if (given != expected)
        RaiseStatementError(sql,
                            "the statement has " +
                                text::Counted(static_cast<long long>(expected), "parameter", "parameters") + ", " +
                                std::to_string(given) + " given",
                            {});
}

std::string DateTimeToIso(TDateTime dt) {
    const text::DateParts p = text::DecodeDateTime(dt);
    char buf[32];
    // Fixed widths, as in "2024-03-05 07:08:09.004", make the texts sort in time order and match
    // the form that SQLite's getdate() rewrite yields.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
    return buf;
}

bool IsPlainDatabaseName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        // Dots, slashes, colons, blanks and quotes are refused, so a name cannot carry a path step
        // or close its own quoting.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '$' || c == '#' || c >= 0x80;
        if (!ok) return false;
    }
    return true;
}

}  // namespace db

// Call before the first AddColumn, which decides on each column as it arrives. An empty list keeps
// all columns.
void TDataSet::ResultSet::KeepOnly(const std::vector<std::string>& names) {
    wanted_.clear();
    for (const std::string& n : names) wanted_.try_emplace(n, 0);
}

void TDataSet::ResultSet::AddColumn(std::string name, TFieldType type, int scale) {
    if (!wanted_.empty()) {
        const bool kept = wanted_.count(name) != 0;
        // One flag per column offered, dropped ones included, so positions here differ from those
        // in columns.
        keep_.push_back(kept);
        if (!kept) return;
    }
    const int index = static_cast<int>(columns.size());
    // With duplicate names the first column keeps the index entry, and Find returns that one.
    index_.try_emplace(name, index);
    columns.push_back({std::move(name), type, scale});
    lastText_.push_back(kNoText);
}

int TDataSet::ResultSet::Find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

void TDataSet::ResultSet::AddText(const char* p, size_t n) {
    if (!Kept()) return;
    // Cells arrive row by row, so the count so far gives the column: with 3 columns and 7 cells
    // stored, the next is column 1. The reference lets the assignment below update lastText_.
    uint64_t& last = lastText_[kinds_.size() % columns.size()];
    const auto len = static_cast<uint32_t>(n);
    if (last != kNoText) {
        uint32_t lastLen;
        // Lengths sit unaligned in the arena: "abc" at offset 0 takes 4 + 3 bytes, so the next
        // text starts at 7. Hence memcpy.
        std::memcpy(&lastLen, arena_.data() + last, sizeof lastLen);
        if (lastLen == len && std::memcmp(arena_.data() + last + sizeof lastLen, p, n) == 0) {
            // A text equal to the column's previous one shares its arena bytes, so runs of
            // repeated values are stored once.
            Push(CellKind::Text, last);
            return;
        }
    }
    last = arena_.size();
    arena_.append(reinterpret_cast<const char*>(&len), sizeof len);
    arena_.append(p, n);
    Push(CellKind::Text, last);
}

TDataSet::ResultSet::Cell TDataSet::ResultSet::At(int row, int col) const {
    // Row and column are not checked; the caller keeps them in range.
    const size_t at = static_cast<size_t>(row) * columns.size() + static_cast<size_t>(col);
    Cell c;
    c.kind = kinds_[at];
    const uint64_t v = values_[at];
    switch (c.kind) {
        case CellKind::Null: break;
        case CellKind::Integer: c.i = static_cast<int64_t>(v); break;
        case CellKind::Float:
        case CellKind::DateTime: std::memcpy(&c.d, &v, sizeof c.d); break;
        case CellKind::Text:
            std::memcpy(&c.len, arena_.data() + v, sizeof c.len);
            // An offset past the length prefix, not a pointer, so it still holds after the arena
            // grows and moves.
            c.off = v + sizeof c.len;
            break;
    }
    return c;
}
