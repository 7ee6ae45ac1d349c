#pragma once
// The items of the run computed and written by workers that each write on a connection of
// their own, for a database server that takes several writers at once (PostgreSQL). Each
// worker takes the next few rows of the item query not yet taken, computes each item and
// writes it in groups on its connection as the framework's record loop writes a record
// (batch/GroupWriter.h): every group a transaction that proves the run lock first, each item
// in a savepoint of its own, the rows of a group sent together. What a group's end says of
// its items (their log lines, their counts, a result message) is handed to the record loop's
// thread, which writes it to the run log: the lines of one item stay together and in their
// order, the items of different workers' groups come in the order their groups ended. An
// error that stops the run (a lost connection or run lock) on one worker stops the others
// after their open group; the record loop raises it.
//
// The rows are taken in their order, a few at a time, and a worker that stops on request
// (RunStop.h) or because the loop ends first does the rows it took: the items written are
// then exactly those before the first row no worker took.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/GroupWriter.h"
#include "platform/core/RunScope.h"
#include "platform/db/DB.h"

class TSuggestionWriters {
public:
    // What a worker needs of the batch; called on the workers' threads at once.
    struct Job {
        int rows = 0;                // of the item query
        db::CommitGroupSize groups;  // the groups of each worker
        std::string tablePrefix;     // the run's "$$"
        // A connection of the worker's own, open; number tells the workers apart.
        std::function<std::unique_ptr<TDatabase>(int number)> connect;
        // How the log names the item on row.
        std::function<std::string(int row)> name;
        // The item on row written by writer (on insert's table): raising ends the item.
        std::function<void(int row, TGroupWriter& writer, TRowInsert& insert)> write;
        // The rows' table for a worker's connection.
        std::function<std::unique_ptr<TRowInsert>(TDatabase& db)> table;
        // The run lock's proof in the open transaction of a worker's connection.
        std::function<void(TDatabase& db)> prove;
    };
    // What the record loop's thread takes over: log lines, result messages, counts.
    struct Account {
        std::vector<std::string> lines;
        std::vector<std::string> statuses;
        int32_t commits = 0;
        int32_t rollbacks = 0;
        // Adds other's lines, results and counts after these; other is left empty.
        void Append(Account&& other);
    };

    // workers (at least 1) start at once, each joining the run open on the calling thread,
    // once each one's connection is open (an error in opening one is raised here).
    TSuggestionWriters(int workers, Job job);
    // Stops the workers after their open groups and joins them.
    ~TSuggestionWriters();
    TSuggestionWriters(const TSuggestionWriters&) = delete;
    TSuggestionWriters& operator=(const TSuggestionWriters&) = delete;

    // Waits until the item on row has been written (its group ended) or the workers have
    // stopped, and adds what the workers accounted for since the last call to into. Then
    // raises ERunStopped when a worker stopped the run (once).
    void Wait(int row, Account& into);
    // Waits for every worker to end, which takes no new rows from here on and does those
    // it took; the rest of the account, raising as Wait.
    void Finish(Account& into);
    // Once finished: the first row whose item was not written (rows when every one was).
    int FirstNotWritten();

private:
    struct Connection {
        std::unique_ptr<TDatabase> db;
        std::unique_ptr<TRowInsert> table;
    };
    void Work(Connection& connection);
    void Join();
    void TakeAccount(Account& into);

    // Rows a worker takes at once: few, so that a stop on request ends soon.
    static constexpr int kChunk = 8;
    Job job_;
    TRunScopeState* run_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};     // at once: an error, or the end without Finish
    std::atomic<bool> noMore_{false};   // once the rows taken are done
    std::mutex mutex_;
    std::condition_variable written_;
    std::vector<uint8_t> done_;  // by row: its item's group has ended
    Account account_;
    std::exception_ptr error_;   // what stopped the run
    bool raised_ = false;
    int running_ = 0;
    std::vector<Connection> connections_;  // a worker's each
    std::vector<std::thread> threads_;
};
