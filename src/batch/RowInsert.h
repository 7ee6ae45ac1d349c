#pragma once
// The rows that the records of a run insert into one table, with their values bound: one
// statement "insert into <table> (c1,...,cn) values (:p1,...,:pn),(...)" carries many rows
// at once, so that a server is sent a group's rows in a few messages instead of one each.
// A statement is compiled once for each number of rows it carries, a power of two up to
// kMaxRows, and kept for the run: a group of any size is written as a few of them.
//
// TdmBatch::InsertRow is how a batch uses it (BaseBatchSD.h).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/db/DB.h"

class TRowInsert {
public:
    // Rows of table (plain name, written after the run's table prefix) with the values of
    // columns in this order; the queries belong to owner and reach the database named
    // databaseName among its components, as the owner's own queries do (without an owner,
    // they are this object's and go with it).
    TRowInsert(TComponent* owner, std::string databaseName, std::string table, std::vector<std::string> columns);
    ~TRowInsert();
    TRowInsert(const TRowInsert&) = delete;
    TRowInsert& operator=(const TRowInsert&) = delete;

    static constexpr size_t kMaxRows = 128;
    size_t ColumnCount() const noexcept { return columns_.size(); }

    // Inserts count rows from first, each ColumnCount values in the order of the columns,
    // into the table after prefix (the run's "$$" replacement), in one statement: count is
    // StatementRows of some number. Errors are the engine's.
    void Write(const std::string& prefix, const std::vector<const std::vector<TParam>*>& rows, size_t first,
               size_t count);
    // The most rows of one statement for count rows to write: the largest power of two not
    // above count, at most kMaxRows.
    static size_t StatementRows(size_t count) noexcept;

private:
    TQuery& Statement(const std::string& prefix, size_t rows);

    TComponent* owner_;
    std::string databaseName_;
    std::string table_;
    std::vector<std::string> columns_;
    std::string prefix_;  // that of the statements below
    // By the power of two of their row count: 1, 2, 4, ... kMaxRows; owned by owner_, or by
    // this object when there is none.
    std::vector<TQuery*> statements_;
    std::vector<bool> texts_;  // the statement's text is written for prefix_
};
