// Rows of one table inserted many at a time, with their values bound.
#include "batch/RowInsert.h"

#include <bit>

// No query exists yet after construction: Statement creates each one when its row count is first
// needed, and Write binds and runs it.
TRowInsert::TRowInsert(TComponent* owner, std::string databaseName, std::string table,
                       std::vector<std::string> columns)
    : owner_(owner), databaseName_(std::move(databaseName)), table_(std::move(table)), columns_(std::move(columns)) {}

// Queries with an owner are left to it, since deleting them here as well would free them twice.
TRowInsert::~TRowInsert() {
    if (owner_) return;
    for (TQuery* q : statements_) delete q;
}

// A caller asks again for what is left after each statement: 300 rows go as 128, 128, 32, 8 and 4.
size_t TRowInsert::StatementRows(size_t count) noexcept {
    if (count >= kMaxRows) return kMaxRows;
    return count == 0 ? 0 : std::bit_floor(count);
}

TQuery& TRowInsert::Statement(const std::string& prefix, size_t rows) {
    if (prefix != prefix_) {
        // Another run's database: every statement is written anew when it is next used.
        texts_.assign(statements_.size(), false);
        prefix_ = prefix;
    }
    // The row count is a power of two, so its trailing zero bits give the slot: 1 row is slot 0, 8
    // rows slot 3, 128 rows slot 7.
    const size_t slot = static_cast<size_t>(std::countr_zero(rows));
    if (statements_.size() <= slot) {
        statements_.resize(slot + 1, nullptr);
        texts_.resize(slot + 1, false);
    }
    TQuery*& q = statements_[slot];
    if (!q) {
        // The owner's, so that it finds the owner's connection among the owner's components.
        q = new TQuery(owner_);
        q->DatabaseName = databaseName_;
    }
    if (!texts_[slot]) {
        std::string sql = "insert into " + prefix + table_ + " (";
        for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? "," : "") + columns_[c];
        sql += ") values ";
        // Numbering runs on across rows, as Write binds by position: two rows of three columns
        // give (:p1,:p2,:p3),(:p4,:p5,:p6).
        size_t n = 0;
        for (size_t r = 0; r < rows; ++r) {
            sql += r ? ",(" : "(";
            for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? ",:p" : ":p") + std::to_string(++n);
            sql += ")";
        }
        q->SQL().SetText(sql);
        texts_[slot] = true;
    }
    return *q;
}

void TRowInsert::Write(const std::string& prefix, const std::vector<const std::vector<TParam>*>& rows, size_t first,
                       size_t count) {
    // Zero must leave here: it would pass the next check, and Statement would take slot 64 for it.
    if (count == 0) return;
    if (StatementRows(count) != count || first + count > rows.size())
        throw EDatabaseError("Rows of " + table_ + ": no statement for " + std::to_string(count) + " rows");
    const size_t n = columns_.size();
    TQuery& q = Statement(prefix, count);
    for (size_t r = 0; r < count; ++r) {
        const std::vector<TParam>& values = *rows[first + r];
        if (values.size() != n)
            throw EDatabaseError("A row of " + table_ + " has " + std::to_string(values.size()) + " values for " +
                                 std::to_string(n) + " columns");
        // Positions count from 0: with three columns, row 1, column 2 is position 5, named :p6.
        for (size_t c = 0; c < n; ++c) q.Params(static_cast<int>(r * n + c)).Assign(values[c]);
    }
    q.ExecSQL();
}
