// The queue of runs: its rows in the main database, taken, kept alive, finished, taken over.
#include "server/RunQueue.h"

#include <time.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/db/Driver.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/OrvaneINI.h"
#include "report/CompanyConnection.h"
#include "schema/Catalog.h"

namespace server {
namespace {

// StateName indexes this with the enum's number, so the order has to follow RunState. The same
// words stand as literals in the SQL of Submit, Cancel, Take, Heartbeat and Finish, so a changed
// word has to change there too, and in rows already stored.
constexpr const char* kStateNames[] = {"waiting", "running", "done", "failed", "cancelled", "interrupted"};

// RowOf reads these columns by name, so a column it needs has to be listed here for Find, List,
// Take and StaleRows alike.
constexpr const char* kColumns =
    "RUN_NO, BATCH_ID, QUEUE_ID, COMPANY_ID, USER_ID, DATABASE_NAME, LOG_NAME, CONDITIONS, CONDITION_COUNT, NO_LOG, "
    "TAIL, REQUESTED_BY, REQUESTED_AT, NOT_BEFORE, STATE, ATTEMPTS, CANCEL_REQUESTED, HOST_NAME, SERVER_PROCESS, "
    "SERVER_SPACE, TOKEN, HEARTBEAT, RUN_PROCESS, STARTED_AT, ENDED_AT, EXIT_STATUS, RESULT_CODE, RESULT_MESSAGE, "
    "COMMITS, ROLLBACKS, RUN_LOG, REPORT, NOTE";

// How long a statement waits for other writers of the main database before it gives up.
constexpr auto kBusyWait = std::chrono::seconds(60);

// Every time stored in the queue is in these milliseconds; 0 in a time column means that it is not
// set.
int64_t NowMs() { return db::UtcNowMs(); }

// Null and text that does not start with a number both read as 0. Submit relies on this:
// max(RUN_NO) of an empty table is null, so the first run gets number 1.
int64_t Int64Of(const TField& f) {
    if (f.IsNull()) return 0;
    const Variant v = f.AsVariant();
    if (v.IsNumeric()) return v.AsInt64();
    try {
        return std::stoll(text::Trim(f.AsString()));
    } catch (const std::exception&) {
        return 0;
    }
}

// The transaction lock of a batch and company database among the servers of one
// PostgreSQL database: a number made of the pair.
int64_t PairKey(const std::string& batch, const std::string& database) {
    // Every server on one database must come to the same number for a pair, so a change to these
    // constants or to the order of the texts would let servers with the old and the new code run
    // the same pair side by side.
    uint64_t h = 1469598103934665603ull;
    // The leading text sets the queue's numbers apart from advisory locks taken for other purposes
    // in the same database. Upper case makes names that differ only in case share one lock.
    for (const std::string& s : {std::string("orvane batch queue"), text::UpperCase(batch), text::UpperCase(database)}) {
        for (unsigned char b : s) {
            h ^= b;
            h *= 1099511628211ull;
        }
        // This extra step marks the end of each text, so that "AB" with "C" and "A" with "BC" do
        // not give the same number.
        h *= 1099511628211ull;
    }
    // Dropping two bits keeps the value below 2^62, so it is never negative and fits the signed
    // 64-bit key of the lock function. Should two pairs share a number, the worst outcome is that
    // one of them waits for a later Take.
    return static_cast<int64_t>(h >> 2);
}

// The line break keeps "AB" with "C" apart from "A" with "BC". This key serves within one call of
// Take; PairKey serves between servers.
std::string PairOf(const std::string& batch, const std::string& database) {
    return text::UpperCase(batch) + "\n" + text::UpperCase(database);
}

}  // namespace

// There is no range check: the state has to be one of the six named above.
const char* StateName(RunState state) { return kStateNames[static_cast<int>(state)]; }

// An unknown name gives no state, and the caller decides what that means; RowOf reads it as
// failed.
std::optional<RunState> StateOfName(const std::string& name) {
    for (int i = 0; i < 6; ++i)
        if (text::SameText(text::Trim(name), kStateNames[i])) return static_cast<RunState>(i);
    return std::nullopt;
}

// Interrupted is not an end, although TakeOver sets ENDED_AT for it: Take picks such a row up
// again.
bool Ended(RunState s) { return s == RunState::Done || s == RunState::Failed || s == RunState::Cancelled; }

// From ten seconds on, parts of a unit are cut off, not rounded: 9500 gives "9.5 s", 59999 gives
// "59 s", 75000 gives "1 min 15 s". A negative span, as from a clock set back, counts as 0.
std::string Duration(int64_t ms) {
    if (ms < 0) ms = 0;
    if (ms < 10000) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms) / 1000.0);
        return buf;
    }
    const int64_t s = ms / 1000;
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    // For 3725 s this is 1 h, then 62 minutes modulo 60 = 2 min; the 5 s left over are dropped.
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

// Zero is a time that is not set, so it gives an empty text and not a date in 1970.
std::string LocalTime(int64_t ms) {
    if (ms <= 0) return {};
    const time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm local {};
    // localtime_r fills the caller's own struct, where localtime would share one buffer among
    // threads. It returns null for a year it cannot represent.
    if (!localtime_r(&seconds, &local)) return {};
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// ---------------------------------------------------------------------------------
// Statements

namespace {

// One statement on the queue's connection, with its values bound by name.
class Statement {
public:
    // The text is set before any value is bound, because the parameters are looked up by the names
    // found in it.
    Statement(TDatabase& db, const std::string& sql) : q_(std::make_unique<TQuery>()) {
        q_->DatabaseName = db.DatabaseName();
        q_->SQL().SetText(sql);
    }
    Statement& Text(const char* name, const std::string& value) {
        q_->ParamByName(name).SetAsString(value);
        return *this;
    }
    Statement& Number(const char* name, int64_t value) {
        q_->ParamByName(name).SetAsInteger(value);
        return *this;
    }
    // Stores a null, which RowOf keeps apart from an empty text or a zero in the optional fields.
    Statement& Null(const char* name) {
        q_->ParamByName(name).Clear();
        return *this;
    }
    // The number of rows changed is how the queue learns whether a condition in the where clause
    // still held: 1 means the row was as expected, 0 that someone else had moved it on.
    int Exec() {
        q_->ExecSQL();
        return q_->RowsAffected();
    }
    // The query, open on its first row; it outlives the statement.
    std::unique_ptr<TQuery> Open() {
        // Handing the query out leaves this object without one, so a Statement is opened once and
        // not used afterwards. That is also what lets a temporary Statement be built, bound and
        // opened in one expression.
        q_->Open();
        q_->First();
        return std::move(q_);
    }

private:
    std::unique_ptr<TQuery> q_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// The queue

std::unique_ptr<RunQueue> RunQueue::Open(const std::string& connectionName) {
    TOrvaneIniS ini;
    // The profile is checked before any connection is made, so a broken profile is reported as
    // such and not as a failed connection.
    if (!ini.ErrorCode.empty() || !ini.DBSettings.IsArray())
        throw Exception("the server profile cannot be read (error " + ini.ErrorCode + "): batchsvr profile says why");
    const std::string mainDatabase = text::Trim(ini.DBSettings.At(dsMain, dsDBName).AsString());
    if (mainDatabase.empty())
        throw Exception("the server profile " + ini.ProfileFile + " names no main database ([DBE Setting] MainDBName)");
    std::unique_ptr<RunQueue> q(new RunQueue);
    q->label_ = "the main database " + mainDatabase;
    report::CompanyConnection c = report::ConnectCompany(mainDatabase, connectionName);
    // Kept for the life of the queue: requests and notes are UTF-8 in the program and are
    // converted to and from this code page at the table.
    q->textCodePage_ = c.TextCodePage;
    q->db_ = std::move(c.Database);
    // Decides whether Take uses row locks and advisory locks, which are written here in
    // PostgreSQL's own syntax.
    q->postgres_ = schema::EngineOf(*q->db_) == schema::Engine::PostgreSQL;
    try {
        // Run numbers start at 1, so this counts nothing; it is asked only because it fails when
        // the table is missing, which then shows at the start and not at the first Take.
        Statement(*q->db_, std::string("select count(*) from ") + kQueueTable + " where RUN_NO = 0").Open();
    } catch (const EDatabaseError&) {
        throw Exception(q->label_ + " has no queue table " + kQueueTable +
                        ": batchsvr init -d DATABASE --add-missing adds it (DATABASE: one of the installation's "
                        "company databases)");
    }
    return q;
}

RunQueue::~RunQueue() = default;

namespace {

// Runs work in one transaction, tried again while other writers hold the database.
template <class Work>
auto InTransaction(TDatabase& db, Work&& work) -> decltype(work()) {
    // The deadline is set once and covers all tries together. Work may run several times, so
    // whatever it changes outside the database has to come out right when it is repeated from the
    // beginning.
    const auto until = std::chrono::steady_clock::now() + kBusyWait;
    // The pauses double up to a ceiling of a second: 20, 40, 80, 160, 320, 640, then 1000 ms each
    // time.
    for (int pause = 20;; pause = std::min(pause * 2, 1000)) {
        try {
            db.StartTransaction();
            // A void result cannot be held in a variable, hence the two branches. In both, the
            // caller gets control back only after the commit; a commit that fails as busy is
            // rolled back and the whole work done again.
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                db.Commit();
                return;
            } else {
                auto result = work();
                db.Commit();
                return result;
            }
        } catch (const std::exception& e) {
            try {
                // The failed transaction has to be closed before the next try starts another one.
                if (db.InTransaction()) db.Rollback();
            } catch (const std::exception&) {
                // The work's error is the one to pass on.
            }
            // Only a busy database is worth another try. The inner handler has ended by now, so
            // this throw passes on the work's own exception with its type, which Submit needs to
            // catch it as EDatabaseError.
            if (DBFaultOf(e) != TDBFault::Busy || std::chrono::steady_clock::now() > until) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
}

}  // namespace

int64_t RunQueue::Submit(const RunRequest& r) {
    const auto in = [this](const std::string& utf8) { return text::FromUtf8(utf8, textCodePage_); };
    // Two submits on a server may read the same highest number; the second insert is then
    // refused for the key, and it tries with the next one.
    for (int attempt = 0;; ++attempt) {
        try {
            return InTransaction(*db_, [&] {
                const std::unique_ptr<TQuery> last = Statement(*db_, std::string("select max(RUN_NO) as LAST from ") + kQueueTable).Open();
                const int64_t number = Int64Of(last->FieldByName("LAST")) + 1;
                // The conditions go into one column as a JSON array of texts, which RowOf parses
                // again. Columns not named here take the table's defaults; Take selects on
                // CANCEL_REQUESTED = 'N', so a new row must get that value by default to be run.
                Statement(*db_,
                          std::string("insert into ") + kQueueTable +
                              " (RUN_NO, BATCH_ID, QUEUE_ID, COMPANY_ID, USER_ID, DATABASE_NAME, LOG_NAME, CONDITIONS, "
                              "CONDITION_COUNT, NO_LOG, TAIL, REQUESTED_BY, REQUESTED_AT, NOT_BEFORE, STATE) values "
                              "(:NO, :BATCH, :QUEUE, :COMPANY, :USR, :DB, :LOG, :CONDITIONS, :COUNT, :NOLOG, :TAIL, :BY, "
                              ":AT, :NOTBEFORE, 'waiting')")
                    .Number("NO", number)
                    .Text("BATCH", in(r.Batch))
                    .Text("QUEUE", in(r.Queue))
                    .Text("COMPANY", in(r.Company))
                    .Text("USR", in(r.User))
                    .Text("DB", in(r.Database))
                    .Text("LOG", in(r.LogName))
                    .Text("CONDITIONS", in(nlohmann::json(r.Conditions).dump()))
                    .Text("COUNT", r.ConditionCount)
                    .Text("NOLOG", r.NoLog ? "Y" : "N")
                    .Text("TAIL", in(r.Tail))
                    .Text("BY", in(r.RequestedBy))
                    .Number("AT", NowMs())
                    .Number("NOTBEFORE", r.NotBefore)
                    .Exec();
                return number;
            });
        } catch (const EDatabaseError& e) {
            // The highest number is read again on each try, and after the first try 20 more are
            // allowed. On a lost connection another try could not succeed, so that error goes out
            // at once.
            if (attempt >= 20 || DBFaultOf(e) == TDBFault::ConnectionLost) throw;
        }
    }
}

namespace {

// Reads the row the query stands on and does not move it. The query has to have selected all of
// kColumns.
QueueRow RowOf(const TQuery& q, int codePage) {
    // Blanks at the end, such as the padding of fixed-width columns, are dropped, so that
    // comparisons like the one with "Y" hold. The result texts, TAIL and NOTE are read without
    // this, since their blanks may belong to them.
    const auto text = [&](const char* name) { return text::ToUtf8(text::TrimRight(q.FieldByName(name).AsString()), codePage); };
    const auto optionalText = [&](const char* name) -> std::optional<std::string> {
        if (q.FieldByName(name).IsNull()) return std::nullopt;
        return text::ToUtf8(q.FieldByName(name).AsString(), codePage);
    };
    const auto number = [&](const char* name) { return Int64Of(q.FieldByName(name)); };
    const auto optionalNumber = [&](const char* name) -> std::optional<int64_t> {
        if (q.FieldByName(name).IsNull()) return std::nullopt;
        return Int64Of(q.FieldByName(name));
    };
    QueueRow row;
    row.Number = number("RUN_NO");
    RunRequest& r = row.Request;
    r.Batch = text("BATCH_ID");
    r.Queue = text("QUEUE_ID");
    r.Company = text("COMPANY_ID");
    r.User = text("USER_ID");
    r.Database = text("DATABASE_NAME");
    r.LogName = text("LOG_NAME");
    // A text that is no JSON, or an element that is no text, ends here in one error that names the
    // run, so that the row can be found.
    try {
        const nlohmann::json conditions = nlohmann::json::parse(text("CONDITIONS"));
        for (const auto& c : conditions) r.Conditions.push_back(c.get<std::string>());
    } catch (const std::exception& e) {
        throw Exception("Run " + std::to_string(row.Number) + " of the queue has conditions that are no JSON array of "
                        "texts: " + e.what());
    }
    r.ConditionCount = text("CONDITION_COUNT");
    r.NoLog = text("NO_LOG") == "Y";
    // Here text:: still means the namespace, although a lambda named text is in scope: a name
    // before :: is never looked up as a variable.
    r.Tail = q.FieldByName("TAIL").IsNull() ? std::string() : text::ToUtf8(q.FieldByName("TAIL").AsString(), codePage);
    r.RequestedBy = text("REQUESTED_BY");
    r.NotBefore = number("NOT_BEFORE");
    row.RequestedAt = number("REQUESTED_AT");
    // A state nobody knows counts as failed, so the row looks neither ready to run nor under way.
    row.State = StateOfName(text("STATE")).value_or(RunState::Failed);
    row.Attempts = static_cast<int>(number("ATTEMPTS"));
    row.CancelRequested = text("CANCEL_REQUESTED") == "Y";
    row.Host = text("HOST_NAME");
    row.ServerProcess = number("SERVER_PROCESS");
    row.ServerSpace = text("SERVER_SPACE");
    row.Token = text("TOKEN");
    row.Heartbeat = number("HEARTBEAT");
    row.RunProcess = number("RUN_PROCESS");
    row.StartedAt = number("STARTED_AT");
    row.EndedAt = number("ENDED_AT");
    // Stays empty while no exit status is stored, which is not the same as exit status 0.
    if (const auto s = optionalNumber("EXIT_STATUS")) row.ExitStatus = static_cast<int>(*s);
    row.ResultCode = optionalText("RESULT_CODE");
    row.ResultMessage = optionalText("RESULT_MESSAGE");
    row.Commits = optionalNumber("COMMITS");
    row.RollBacks = optionalNumber("ROLLBACKS");
    row.RunLog = text("RUN_LOG");
    row.Report = text("REPORT");
    row.Note = q.FieldByName("NOTE").IsNull() ? std::string() : text::ToUtf8(q.FieldByName("NOTE").AsString(), codePage);
    return row;
}

// All rows are copied out before the caller goes on, so Take can run further statements on the
// connection while it walks through them.
std::vector<QueueRow> RowsOf(TQuery& q, int codePage) {
    std::vector<QueueRow> rows;
    for (q.First(); !q.Eof(); q.Next()) rows.push_back(RowOf(q, codePage));
    return rows;
}

}  // namespace

std::optional<QueueRow> RunQueue::Find(int64_t number) {
    const std::unique_ptr<TQuery> q = Statement(*db_, std::string("select ") + kColumns + " from " + kQueueTable + " where RUN_NO = :NO")
                    .Number("NO", number)
                    .Open();
    if (q->Eof()) return std::nullopt;
    return RowOf(*q, textCodePage_);
}

std::vector<QueueRow> RunQueue::List(const QueueFilter& f) {
    // The condition that is always true lets each filter below simply add its own " and ...".
    std::string sql = std::string("select ") + kColumns + " from " + kQueueTable + " where 1 = 1";
    if (!f.States.empty()) {
        sql += " and STATE in (";
        // States are written straight into the statement because StateName yields only the fixed
        // words above; company and batch come from outside and are bound as values. Two states
        // give, for example, in ('waiting', 'running').
        for (size_t i = 0; i < f.States.size(); ++i) sql += std::string(i ? ", " : "") + "'" + StateName(f.States[i]) + "'";
        sql += ")";
    }
    if (!f.Company.empty()) sql += " and COMPANY_ID = :COMPANY";
    if (!f.Batch.empty()) sql += " and BATCH_ID = :BATCH";
    // Newest first, so that a limit keeps the latest runs.
    sql += " order by RUN_NO desc";
    Statement st(*db_, sql);
    // These tests repeat the ones above, since a parameter can be bound only if its filter was put
    // into the text.
    if (!f.Company.empty()) st.Text("COMPANY", text::FromUtf8(f.Company, textCodePage_));
    if (!f.Batch.empty()) st.Text("BATCH", text::FromUtf8(f.Batch, textCodePage_));
    const std::unique_ptr<TQuery> q = st.Open();
    std::vector<QueueRow> rows;
    // A limit of 0 means no limit.
    for (q->First(); !q->Eof() && (f.Limit == 0 || rows.size() < f.Limit); q->Next()) rows.push_back(RowOf(*q, textCodePage_));
    return rows;
}

// A row that is not running is ended on the spot. A running one belongs to its server, so it is
// only marked, and that server learns of it from its next Heartbeat.
CancelResult RunQueue::Cancel(int64_t number) {
    return InTransaction(*db_, [&] {
        const int cancelled = Statement(*db_, std::string("update ") + kQueueTable +
                                                  " set STATE = 'cancelled', ENDED_AT = :NOW, NOTE = :NOTE where "
                                                  "RUN_NO = :NO and STATE in ('waiting', 'interrupted')")
                                  .Number("NOW", NowMs())
                                  .Text("NOTE", text::FromUtf8("cancelled before it ran", textCodePage_))
                                  .Number("NO", number)
                                  .Exec();
        if (cancelled == 1) return CancelResult::Cancelled;
        const int asked = Statement(*db_, std::string("update ") + kQueueTable +
                                              " set CANCEL_REQUESTED = 'Y' where RUN_NO = :NO and STATE = 'running'")
                              .Number("NO", number)
                              .Exec();
        if (asked == 1) return CancelResult::StopRequested;
        const std::unique_ptr<TQuery> q = Statement(*db_, std::string("select STATE from ") + kQueueTable + " where RUN_NO = :NO")
                        .Number("NO", number)
                        .Open();
        // The row exists but neither update matched it, so it has already come to its end.
        return q->Eof() ? CancelResult::NoSuchRow : CancelResult::AlreadyEnded;
    });
}

// Takes the lowest run numbers first, but at most one row of each pair. With a count of 2 and rows
// 5 and 6 of one pair and row 7 of another, it takes 5 and 7; row 6 waits until 5 has ended.
std::vector<QueueRow> RunQueue::Take(const ServerIdentity& me, size_t count) {
    if (count == 0) return {};
    return InTransaction(*db_, [&] {
        const int64_t now = NowMs();
        // On PostgreSQL the rows another server is taking are locked: passed over.
        const std::unique_ptr<TQuery> candidates =
            Statement(*db_, std::string("select ") + kColumns + " from " + kQueueTable +
                                " where STATE in ('waiting', 'interrupted') and NOT_BEFORE <= :NOW and "
                                "CANCEL_REQUESTED = 'N' order by RUN_NO" +
                                (postgres_ ? " for update skip locked" : ""))
                .Number("NOW", now)
                .Open();
        // All rows that are due are read, not just as many as wanted, because any of them may be
        // passed over for its pair.
        std::vector<QueueRow> rows = RowsOf(*candidates, textCodePage_);
        std::set<std::string> looked;
        std::vector<QueueRow> taken;
        for (QueueRow& row : rows) {
            if (taken.size() >= count) break;
            const std::string pair = PairOf(row.Request.Batch, row.Request.Database);
            // One look at a pair is enough: either its first row was taken now or the pair is
            // busy, and later rows of it would fare no better.
            if (!looked.insert(pair).second) continue;
            if (postgres_) {
                // Held to the commit: another server that looks at this pair meanwhile waits
                // for nothing and passes it over, and one that looks after it sees the row
                // running.
                const std::unique_ptr<TQuery> lock = Statement(*db_, "select cast(pg_try_advisory_xact_lock(" +
                                                   std::to_string(PairKey(row.Request.Batch, row.Request.Database)) +
                                                   ") as integer) as GOT")
                                   .Open();
                if (Int64Of(lock->FieldByName("GOT")) != 1) continue;
            }
            // Counted only once the advisory lock is held. In the other order two servers could
            // both count 0 and both start the pair.
            const std::unique_ptr<TQuery> running = Statement(*db_, std::string("select count(*) as N from ") + kQueueTable +
                                                  " where STATE = 'running' and BATCH_ID = :BATCH and DATABASE_NAME = :DB")
                                  .Text("BATCH", text::FromUtf8(row.Request.Batch, textCodePage_))
                                  .Text("DB", text::FromUtf8(row.Request.Database, textCodePage_))
                                  .Open();
            if (Int64Of(running->FieldByName("N")) != 0) continue;
            // Read after the look above, which saw the end of the pair's previous run: the
            // start is never before that end, whichever server wrote it.
            const int64_t started = NowMs();
            // Each take gets a token of its own. Heartbeat, SetRunProcess and Finish change the
            // row only with the current token, so a server that has lost the row cannot write over
            // the next run of it.
            row.Token = os::RandomToken();
            row.Heartbeat = started;
            row.StartedAt = started;
            row.Host = me.Host;
            row.ServerProcess = me.Process;
            row.ServerSpace = me.Space;
            // The state is tested once more in the update, so a row cancelled or taken since it
            // was read changes nothing and is left out. RUN_PROCESS goes back to 0 until
            // SetRunProcess names the new child.
            const int changed =
                Statement(*db_, std::string("update ") + kQueueTable +
                                    " set STATE = 'running', ATTEMPTS = ATTEMPTS + 1, TOKEN = :TOKEN, HEARTBEAT = :NOW, "
                                    "STARTED_AT = :NOW2, ENDED_AT = 0, HOST_NAME = :HOST, SERVER_PROCESS = :PROCESS, "
                                    "SERVER_SPACE = :SPACE, RUN_PROCESS = 0 where RUN_NO = :NO and STATE in "
                                    "('waiting', 'interrupted')")
                    .Text("TOKEN", row.Token)
                    .Number("NOW", started)
                    .Number("NOW2", started)
                    .Text("HOST", text::FromUtf8(me.Host, textCodePage_))
                    .Number("PROCESS", me.Process)
                    .Text("SPACE", me.Space)
                    .Number("NO", row.Number)
                    .Exec();
            if (changed != 1) continue;
            row.State = RunState::Running;
            // Follows ATTEMPTS + 1 in the update, so the caller sees the count that TakeOver will
            // later hold against its limit.
            ++row.Attempts;
            taken.push_back(row);
        }
        return taken;
    });
}

// False means the row is no longer this server's: it was taken over or has ended. In that case
// cancelRequested is left untouched, so it may be read only after true.
bool RunQueue::Heartbeat(int64_t number, const std::string& token, int64_t heartbeat, bool& cancelRequested) {
    return InTransaction(*db_, [&] {
        const int changed = Statement(*db_, std::string("update ") + kQueueTable +
                                                " set HEARTBEAT = :HB where RUN_NO = :NO and TOKEN = :TOKEN and "
                                                "STATE = 'running'")
                                .Number("HB", heartbeat)
                                .Number("NO", number)
                                .Text("TOKEN", token)
                                .Exec();
        if (changed != 1) return false;
        const std::unique_ptr<TQuery> q = Statement(*db_, std::string("select CANCEL_REQUESTED from ") + kQueueTable + " where RUN_NO = :NO")
                        .Number("NO", number)
                        .Open();
        cancelRequested = !q->Eof() && text::Trim(q->FieldByName("CANCEL_REQUESTED").AsString()) == "Y";
        return true;
    });
}

// Records the child only while the row is still held under this token; false means it was lost in
// the meantime.
bool RunQueue::SetRunProcess(int64_t number, const std::string& token, int64_t process) {
    return InTransaction(*db_, [&] {
        return Statement(*db_, std::string("update ") + kQueueTable +
                                   " set RUN_PROCESS = :PROCESS where RUN_NO = :NO and TOKEN = :TOKEN and STATE = "
                                   "'running'")
                   .Number("PROCESS", process)
                   .Number("NO", number)
                   .Text("TOKEN", token)
                   .Exec() == 1;
    });
}

// Works once for each take: afterwards the row is not running, so a second call, or one from a
// server whose row was taken over, changes nothing and returns false. The state may also be
// interrupted, which hands the row back to Take.
bool RunQueue::Finish(int64_t number, const std::string& token, const RunOutcome& o) {
    const auto in = [this](const std::string& utf8) { return text::FromUtf8(utf8, textCodePage_); };
    return InTransaction(*db_, [&] {
        Statement st(*db_, std::string("update ") + kQueueTable +
                               " set STATE = :STATE, ENDED_AT = :NOW, EXIT_STATUS = :STATUS, RESULT_CODE = :CODE, "
                               "RESULT_MESSAGE = :MESSAGE, COMMITS = :COMMITS, ROLLBACKS = :ROLLBACKS, RUN_PROCESS = "
                               ":PROCESS, RUN_LOG = :LOG, REPORT = :REPORT, NOTE = :NOTE where RUN_NO = :NO and "
                               "TOKEN = :TOKEN and STATE = 'running'");
        st.Text("STATE", StateName(o.State)).Number("NOW", NowMs());
        // What the run did not report is stored as null, so that "no commits" and "number of
        // commits unknown" stay different.
        o.ExitStatus ? st.Number("STATUS", *o.ExitStatus) : st.Null("STATUS");
        o.ResultCode ? st.Text("CODE", in(*o.ResultCode)) : st.Null("CODE");
        o.ResultMessage ? st.Text("MESSAGE", in(*o.ResultMessage)) : st.Null("MESSAGE");
        o.Commits ? st.Number("COMMITS", *o.Commits) : st.Null("COMMITS");
        o.RollBacks ? st.Number("ROLLBACKS", *o.RollBacks) : st.Null("ROLLBACKS");
        st.Number("PROCESS", o.RunProcess)
            .Text("LOG", in(o.RunLog))
            .Text("REPORT", in(o.Report))
            .Text("NOTE", in(o.Note))
            .Number("NO", number)
            .Text("TOKEN", token);
        return st.Exec() == 1;
    });
}

// A heartbeat is judged only by whether it changes, timed by this server's steady clock, so the
// clocks of the servers need not agree. With staleMs 60000, a heartbeat first seen at second 0 and
// unchanged at second 60 is stale; had it changed by a look at second 30, the count would start
// there. The same watch has to be passed each time, as a row seen for the first time has stood
// still for 0 ms.
std::vector<StaleRow> RunQueue::StaleRows(const ServerIdentity& me, RowWatch& watch, int64_t staleMs) {
    const std::unique_ptr<TQuery> q = Statement(*db_, std::string("select ") + kColumns + " from " + kQueueTable + " where STATE = 'running'")
                    .Open();
    const std::vector<QueueRow> running = RowsOf(*q, textCodePage_);
    const auto now = std::chrono::steady_clock::now();
    std::map<int64_t, RowWatch::Seen> seen;
    std::vector<StaleRow> stale;
    for (const QueueRow& row : running) {
        RowWatch::Seen s{row.Token, row.Heartbeat, now};
        const auto it = watch.Rows.find(row.Number);
        // The token is compared as well, so a row that was taken again starts a new count even if
        // its heartbeat happened to be equal.
        if (it != watch.Rows.end() && it->second.Token == row.Token && it->second.Heartbeat == row.Heartbeat)
            s.Since = it->second.Since;
        seen[row.Number] = s;
        // My own rows are kept alive by me; whether I live is not mine to judge.
        if (row.Host == me.Host && row.ServerProcess == me.Process && row.ServerSpace == me.Space) continue;
        std::string reason;
        // A process number means something only within its own process space, so a missing process
        // counts as proof only when both servers share one. Such a row is stale at once, without
        // waiting for staleMs.
        if (!row.ServerSpace.empty() && row.ServerSpace == me.Space && !os::ProcessExists(row.ServerProcess))
            reason = "its server (process " + std::to_string(row.ServerProcess) + " on " + row.Host + ") is gone";
        const int64_t still = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.Since).count();
        if (reason.empty() && still >= staleMs)
            reason = "its server (process " + std::to_string(row.ServerProcess) + " on " + row.Host +
                     ") has shown no heartbeat for " + Duration(still);
        if (!reason.empty()) stale.push_back({row, reason});
    }
    // The new map holds only rows that are running now, so ended runs drop out and the watch does
    // not grow.
    watch.Rows = std::move(seen);
    return stale;
}

std::optional<RunState> RunQueue::TakeOver(const StaleRow& stale, int maxAttempts) {
    const QueueRow& row = stale.Row;
    // A cancel wins over the attempts. Take has already counted the lost attempt: with a limit of
    // 3, a row lost on its second take is interrupted and runs again, and one lost on its third
    // has failed.
    RunState state = row.CancelRequested ? RunState::Cancelled
                     : row.Attempts >= maxAttempts ? RunState::Failed
                                                   : RunState::Interrupted;
    std::string note = "interrupted: " + stale.Reason;
    if (state == RunState::Failed)
        note += "; taken " + text::Counted(row.Attempts, "time", "times") + ", it is not run again";
    else if (state == RunState::Cancelled)
        note += "; it was cancelled";
    else
        note += "; it is run again";
    const bool changed = InTransaction(*db_, [&] {
        // Only as it was seen: a heartbeat or a finish of its server meanwhile keeps it.
        return Statement(*db_, std::string("update ") + kQueueTable +
                                   " set STATE = :STATE, ENDED_AT = :NOW, NOTE = :NOTE, TOKEN = '' where RUN_NO = :NO "
                                   "and STATE = 'running' and TOKEN = :TOKEN and HEARTBEAT = :HB")
                   .Text("STATE", StateName(state))
                   .Number("NOW", NowMs())
                   .Text("NOTE", text::FromUtf8(note, textCodePage_))
                   .Number("NO", row.Number)
                   .Text("TOKEN", row.Token)
                   .Number("HB", row.Heartbeat)
                   .Exec() == 1;
    });
    // When several servers find the same stale row, only one update matches; the others get no
    // state and must leave the row alone.
    if (!changed) return std::nullopt;
    return state;
}

}  // namespace server
