// Items computed and written by workers on connections of their own.
#include "dhqb01/SuggestionWriters.h"

#include <algorithm>

#include "platform/core/RunStop.h"

void TSuggestionWriters::Account::Append(Account&& other) {
    for (std::string& l : other.lines) lines.push_back(std::move(l));
    for (std::string& s : other.statuses) statuses.push_back(std::move(s));
    commits += other.commits;
    rollbacks += other.rollbacks;
    other = Account();
}

TSuggestionWriters::TSuggestionWriters(int workers, Job job)
    : job_(std::move(job)), run_(TRunScope::Current()), done_(static_cast<size_t>(std::max(job_.rows, 0)), 0) {
    const int n = std::max(workers, 1);
    // Connected one after the other on this thread, before any worker computes: the ODBC
    // driver may set the process's locale while it connects.
    for (int i = 0; i < n; ++i) {
        Connection c;
        c.db = job_.connect(i + 1);
        c.table = job_.table(*c.db);
        connections_.push_back(std::move(c));
    }
    running_ = n;
    threads_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { Work(connections_[static_cast<size_t>(i)]); });
}

TSuggestionWriters::~TSuggestionWriters() {
    stop_ = true;
    Join();
}

void TSuggestionWriters::Join() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    // Closed here, as they were opened, each worker having ended its transactions.
    for (Connection& c : connections_) {
        c.table.reset();
        try {
            if (c.db) c.db->Close();
        } catch (const std::exception&) {
            // A connection that is gone closes as well as it can; what ended it is reported.
        }
        c.db.reset();
    }
}

void TSuggestionWriters::Work(Connection& connection) {
    const TRunScope run(run_);
    // What this worker accounts for until its group ends, and the rows of that group.
    Account mine;
    std::vector<int> rows;
    auto publish = [&] {
        {
            const std::lock_guard lock(mutex_);
            account_.Append(std::move(mine));
            for (const int r : rows) done_[static_cast<size_t>(r)] = 1;
        }
        rows.clear();
        written_.notify_all();
    };
    try {
        TDatabase* db = connection.db.get();
        TRowInsert* table = connection.table.get();
        TGroupWriter::Hooks hooks;
        hooks.log = [&](const std::string& line) { mine.lines.push_back(line); };
        hooks.status = [&](const std::string& text) { mine.statuses.push_back(text); };
        hooks.prove = [&] { job_.prove(*db); };
        hooks.count = [&](bool committed) { ++(committed ? mine.commits : mine.rollbacks); };
        TGroupWriter writer(*db, job_.groups, job_.tablePrefix, hooks);
        try {
            // A stop on request ends the rows taken: the items written stay those before
            // the first row not taken, as the loop's message says.
            while (!stop_ && !noMore_ && !RunStopRequested()) {
                const int first = next_.fetch_add(kChunk);
                if (first >= job_.rows) break;
                for (int row = first; row < std::min(first + kChunk, job_.rows) && !stop_; ++row) {
                    const std::string name = job_.name(row);
                    bool rollback = false;
                    const bool countCommit = true;
                    auto work = [&] { job_.write(row, writer, *table); };
                    try {
                        // An item that meets other writers goes again in a group of its own,
                        // which waits for them first.
                        if (writer.Record([&] { return name; }, work, rollback, countCommit) ==
                            TGroupWriter::Outcome::Busy)
                            writer.Record([&] { return name; }, work, rollback, countCommit);
                    } catch (const ERunStopped&) {
                        throw;
                    } catch (const std::exception& e) {
                        // As the record loop says of a record whose transaction did not start.
                        mine.lines.push_back("BeforeOneBatch or AfterOneBatch Error!!");
                        mine.lines.push_back(name + ": " + e.what());
                        mine.statuses.push_back("BeforeOneBatch or AfterOneBatch Error!!");
                    }
                    rows.push_back(row);
                    if (!writer.Open()) publish();
                }
            }
            // The items done keep their work, also when another worker stopped the run.
            writer.Commit();
        } catch (...) {
            // The items of the group that ended with the error are accounted for.
            publish();
            throw;
        }
        publish();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
        stop_ = true;
    }
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    written_.notify_all();
}

void TSuggestionWriters::TakeAccount(Account& into) {
    into.Append(std::move(account_));
    if (!error_ || raised_) return;
    raised_ = true;
    try {
        std::rethrow_exception(error_);
    } catch (const ERunStopped&) {
        throw;
    } catch (const std::exception& e) {
        // A worker that cannot go on leaves its items unwritten: the run cannot end well.
        throw ERunStopped("A writer of the run stopped: " + std::string(e.what()) + " !!");
    }
}

void TSuggestionWriters::Wait(int row, Account& into) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] {
        return row < 0 || row >= job_.rows || done_[static_cast<size_t>(row)] != 0 || running_ == 0 || error_;
    });
    TakeAccount(into);
}

void TSuggestionWriters::Finish(Account& into) {
    noMore_ = true;
    Join();
    const std::lock_guard lock(mutex_);
    TakeAccount(into);
}

int TSuggestionWriters::FirstNotWritten() {
    const std::lock_guard lock(mutex_);
    const auto at = std::find(done_.begin(), done_.end(), 0);
    return static_cast<int>(at - done_.begin());
}
