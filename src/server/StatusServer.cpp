// The HTTP interface of the batch server.
#include "server/StatusServer.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "report/ReportText.h"
#include "server/AccessToken.h"

namespace server {
namespace {

// Requests are answered on several threads, so the count is atomic. It only grows, which gives
// each queue this process opens here a name of its own.
std::atomic<int> connections{0};

// Each call opens a queue of its own instead of sharing one between threads. The caller owns it,
// and it goes away with the pointer, often at the end of the very statement that asked for it. The
// first name is dbnServeHttp1.
std::unique_ptr<RunQueue> OpenQueue() {
    return RunQueue::Open("dbnServeHttp" + std::to_string(++connections));
}

// A format parameter decides alone: ?format=html gives HTML even when Accept names JSON. Without
// one, application/json anywhere in Accept is enough, whatever weight it carries there.
bool WantsJson(const httplib::Request& req) {
    if (req.has_param("format")) return req.get_param_value("format") == "json";
    return req.get_header_value("Accept").find("application/json") != std::string::npos;
}

void Json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
}

// The message may hold quotes or text the client sent, so it goes through JsonString rather than
// straight between quotes.
void Error(httplib::Response& res, int status, const std::string& message) {
    Json(res, status, "{\"error\":" + report::JsonString(message) + "}\n");
}

void Html(httplib::Response& res, const std::string& body) {
    res.set_header("Content-Security-Policy", kStatusPagePolicy);
    res.set_content(body, "text/html; charset=utf-8");
}

std::string Charset(int codePage) {
    switch (codePage) {
        case text::CP_GBK: return "GBK";
        case text::CP_BIG5: return "Big5";
        case text::CP_UTF8: return "utf-8";
        default: return "windows-1252";
    }
}

// The file when it lies inside the folder (both with links resolved); "" otherwise.
std::string Confined(const std::string& file, const std::string& folder) {
    if (file.empty() || folder.empty()) return {};
    // Resolving both sides removes links and ".." before the comparison. realpath also fails for a
    // path that does not exist, so a run whose file is gone ends here with "".
    char realFile[PATH_MAX], realFolder[PATH_MAX];
    if (!::realpath(file.c_str(), realFile) || !::realpath(folder.c_str(), realFolder)) return {};
    // The closing slash makes the prefix test stop at a whole folder name: with /data/log as the
    // folder, /data/log2/a.htm does not begin with "/data/log/" and is refused.
    const std::string f = realFile, d = os::IncludeTrailingSlash(realFolder);
    if (f.rfind(d, 0) != 0 || !os::FileExists(f)) return {};
    return f;
}

std::optional<int64_t> RowNumber(const std::string& text) {
    // An int64_t holds any number of 18 digits, so stoll cannot overflow. The text must be digits
    // already, which the \d+ of the routes ensures; stoll would raise on letters.
    if (text.empty() || text.size() > 18) return std::nullopt;
    return std::stoll(text);
}

// The fields of an application/x-www-form-urlencoded text, in their order: a name runs to
// the first '=' and its value is all the rest, so that curl -d condition=1=20241130, which
// sends the value's '=' as it is, keeps it.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t begin = 0;
    // For an empty text the loop runs once, finds an empty pair and adds nothing. After the last
    // pair begin is size + 1, which ends it.
    while (begin <= text.size()) {
        size_t end = text.find('&', begin);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(begin, end - begin);
        if (!pair.empty()) {
            // The pair is split before it is decoded, so %26 and %3D inside a value do not act as
            // separators. A name without '=' gets an empty value, and '+' is decoded to a space.
            const size_t eq = pair.find('=');
            fields.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                                eq == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(eq + 1), true));
        }
        begin = end + 1;
    }
    return fields;
}

// The body of a request, read through the reader. A request with neither a length nor
// chunks has none (curl -X POST sends such), where the library would wait for the client to
// close its side; a multipart body is read past, its parts left unread. False when the body
// could not be read (too long, or cut short): the response's status says how.
bool ReadBody(const httplib::Request& req, const httplib::ContentReader& read, std::string& body) {
    if (!req.has_header("Content-Length") && req.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos)
        return true;
    if (req.is_multipart_form_data())
        return read([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    // Returning true asks the reader for the next piece. The body arrives in pieces of any length,
    // so they are appended until the reader reports the end or a failure.
    return read([&](const char* data, size_t length) {
        body.append(data, length);
        return true;
    });
}

}  // namespace

// Both ways of writing a time fill a struct tm, which mktime turns into seconds. mktime silently
// carries values that are out of range into the next unit, so the result is compared with what was
// given. The answer is in milliseconds since 1970.
int64_t ParseNotBefore(const std::string& given) {
    const std::string t = text::Trim(given);
    if (t.empty()) return 0;
    const bool digits = t.find_first_not_of("0123456789") == std::string::npos;
    struct tm tm {};
    if (digits && (t.size() == 12 || t.size() == 14)) {
        // struct tm counts years from 1900 and months from 0: "202411302215" gives tm_year 124,
        // tm_mon 10, tm_mday 30, tm_hour 22 and tm_min 15.
        tm.tm_year = std::stoi(t.substr(0, 4)) - 1900;
        tm.tm_mon = std::stoi(t.substr(4, 2)) - 1;
        tm.tm_mday = std::stoi(t.substr(6, 2));
        tm.tm_hour = std::stoi(t.substr(8, 2));
        tm.tm_min = std::stoi(t.substr(10, 2));
        tm.tm_sec = t.size() == 14 ? std::stoi(t.substr(12, 2)) : 0;
    } else if (t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
               std::isdigit(static_cast<unsigned char>(t[1])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
               std::isdigit(static_cast<unsigned char>(t[4]))) {
        const time_t now = ::time(nullptr);
        // This supplies today's date; only the time of day is then replaced.
        localtime_r(&now, &tm);
        tm.tm_hour = std::stoi(t.substr(0, 2));
        tm.tm_min = std::stoi(t.substr(3, 2));
        tm.tm_sec = 0;
        // This must come before the mktime below, which would turn 24:10 into 00:10 of the next
        // day and hide the mistake.
        if (tm.tm_hour > 23 || tm.tm_min > 59) throw Exception("\"" + given + "\" is no time of a day");
        tm.tm_isdst = -1;
        // The current minute counts as passed: at 14:30:20, "14:30" means 14:30:00 and so
        // tomorrow. On the last day of a month tm_mday goes past its end, and the second mktime
        // carries it into the next month.
        if (::mktime(&tm) <= now) ++tm.tm_mday;
    } else {
        throw Exception("\"" + given + "\" is no time: write YYYYMMDDHHMM, YYYYMMDDHHMMSS or HH:MM (local time)");
    }
    // With -1 mktime works out itself whether daylight saving time applies on that date. It is set
    // again because the mktime above has filled in today's answer, which may not hold for
    // tomorrow.
    tm.tm_isdst = -1;
    // These are kept because mktime overwrites tm. "202402300800" goes in as month 1, day 30 and
    // comes out as month 2, day 1; the difference is what gets it refused.
    const int month = tm.tm_mon, day = tm.tm_mday, hour = tm.tm_hour, minute = tm.tm_min;
    const time_t at = ::mktime(&tm);
    // An HH:MM time is left out of the date comparison, since its day may rightly roll over: the
    // 32nd of January is the 1st of February. Month 00 goes in as -1 and comes back as 11, so the
    // comparison catches it too.
    if (at == static_cast<time_t>(-1) || hour > 23 || minute > 59 || month > 11 || day < 1 ||
        (t.size() != 5 && (tm.tm_mon != month || tm.tm_mday != day)))
        throw Exception("\"" + given + "\" is no time of a day that exists");
    return static_cast<int64_t>(at) * 1000;
}

// The callback returns all values given under a name, in order, and none when the name is absent.
// Form and JSON bodies differ only in that callback, so the rules below hold for both.
RunRequest RequestOfFields(const std::function<std::vector<std::string>(const std::string&)>& field) {
    // Reads a field that may be given once. Two values are refused even when they are equal, and
    // an empty value counts as not given.
    auto one = [&](const char* name, bool required) {
        const std::vector<std::string> v = field(name);
        if (v.size() > 1) throw Exception(std::string("the field ") + name + " is given twice");
        if (v.empty() || v[0].empty()) {
            if (required) throw Exception(std::string("the field ") + name + " is missing");
            return std::string();
        }
        return v[0];
    };
    RunRequest r;
    r.Batch = one("batch", true);
    r.Queue = one("queue", true);
    r.Company = one("company", true);
    r.User = one("user", true);
    r.Database = one("database", true);
    r.LogName = one("log_name", false);
    // The only field that may repeat; its values keep the order in which they were sent.
    r.Conditions = field("condition");
    r.ConditionCount = one("condition_count", false);
    const std::string noLog = one("no_log", false);
    // A JSON true arrives here as the text "true" and a JSON 1 as "1", so the same four spellings
    // serve both kinds of body. An absent field means false.
    if (!noLog.empty() && noLog != "true" && noLog != "false" && noLog != "1" && noLog != "0")
        throw Exception("the field no_log is \"" + noLog + "\": true or false");
    r.NoLog = noLog == "true" || noLog == "1";
    r.Tail = one("tail", false);
    r.NotBefore = ParseNotBefore(one("not_before", false));
    r.RequestedBy = one("requested_by", false);
    return r;
}

// The handlers capture this and run on other threads, so the object must stay where it is until
// they have ended. All of them are registered before the address is bound and the thread starts.
StatusServer::StatusServer(StatusServerOptions options) : o_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
    httplib::Server& s = *http_;
    // 1 << 20 is 1048576 bytes. A longer body makes ReadBody return false.
    s.set_payload_max_length(1 << 20);
    const bool loopback = o_.Address.Loopback();
    // Answered only under the names of this address: a page elsewhere that made a name of
    // its own lead to the loopback address gets nothing.
    s.set_pre_routing_handler([this, loopback](const httplib::Request& req, httplib::Response& res) {
        // These are set before the Host is looked at, so that a refusal carries them as well.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
        if (!loopback) return httplib::Server::HandlerResponse::Unhandled;
        std::string host = req.get_header_value("Host");
        const std::string port = ":" + std::to_string(port_);
        // Only this server's own port is cut off: on port 8080 "localhost:8080" becomes
        // "localhost", while "localhost:9090" stays whole and matches none of the names below.
        if (host.size() > port.size() && host.compare(host.size() - port.size(), port.size(), port) == 0)
            host.resize(host.size() - port.size());
        if (host == o_.Address.Host || host == "localhost" || host == "[" + o_.Address.Host + "]" ||
            host == "127.0.0.1" || host == "[::1]")
            return httplib::Server::HandlerResponse::Unhandled;
        Error(res, 421, "this server answers to " + o_.Address.Host + port + " and localhost" + port + " only");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Takes what a handler lets escape, such as a queue that cannot be opened, and answers it as
    // JSON with status 500. "unknown error" remains for a thrown object that is no std::exception.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Error(res, 500, what);
    });

    s.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(StatusPageStyle(), "text/css; charset=utf-8");
    });
    s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_ptr<RunQueue> q = OpenQueue();
        QueueFilter underWay;
        underWay.States = {RunState::Waiting, RunState::Running, RunState::Interrupted};
        std::vector<QueueRow> rows = q->List(underWay);
        std::reverse(rows.begin(), rows.end());  // in the order they will run
        QueueFilter ended;
        ended.States = {RunState::Done, RunState::Failed, RunState::Cancelled};
        // The limit holds for the ended rows only; the list of rows under way is asked for without
        // one.
        ended.Limit = static_cast<size_t>(o_.Recent);
        const std::vector<QueueRow> recent = q->List(ended);
        if (WantsJson(req))
            Json(res, 200, StatusPageJson(o_.Server(), rows, recent));
        else
            Html(res, StatusPageHtml(o_.Server(), rows, recent));
    });
    s.Get(R"(/runs/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<int64_t> no = RowNumber(req.matches[1]);
        std::optional<QueueRow> row;
        // A number of more than 18 digits leaves no empty, so it ends in the same 404 as an
        // unknown row, without opening the queue.
        if (no) row = OpenQueue()->Find(*no);
        if (!row) return Error(res, 404, "there is no run " + std::string(req.matches[1]) + " in the queue");
        if (WantsJson(req))
            Json(res, 200, RowJson(*row, true) + "\n");
        else
            Html(res, RowPageHtml(o_.Server(), *row));
    });
    s.Get(R"(/runs/(\d+)/(log|report))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<int64_t> no = RowNumber(req.matches[1]);
        std::optional<QueueRow> row;
        if (no) row = OpenQueue()->Find(*no);
        if (!row) return Error(res, 404, "there is no run " + std::string(req.matches[1]) + " in the queue");
        const bool log = req.matches[2] == "log";
        // The path comes from the row; the request chooses only the number and which of the two
        // files. A row that names no file gives "" and the 404 below.
        const std::string file = Confined(log ? row->RunLog : row->Report, o_.LogFolder);
        if (file.empty())
            return Error(res, 404, "run " + std::to_string(*no) + " has no " + (log ? "run log" : "report") +
                                       " in the log folder " + o_.LogFolder);
        // A run log is the framework's page in the code page of the runs, and needs nothing
        // beside itself; the report carries its own style and script, and loads nothing.
        res.set_header("Content-Security-Policy",
                       log ? "default-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"
                           : "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src "
                             "data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        res.set_content(os::LoadText(file), log ? "text/html; charset=" + Charset(o_.CodePage) : "text/html; charset=utf-8");
    });

    // What changes the queue needs the token.
    auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string token = o_.Token ? o_.Token() : std::string();
        // Tested before the header, so that an empty token never takes part in the comparison.
        if (token.empty()) {
            Error(res, 403, "submitting and cancelling over HTTP are off: the server has no token file (--token-file)");
            return false;
        }
        const std::string header = req.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        if (header.rfind(bearer, 0) != 0) {
            res.set_header("WWW-Authenticate", "Bearer");
            Error(res, 401, "this needs the server's token: Authorization: Bearer TOKEN");
            return false;
        }
        if (!SameToken(text::Trim(header.substr(bearer.size())), token)) {
            Error(res, 403, "the token is not the server's");
            return false;
        }
        return true;
    };
    // Bodies are read here rather than by the library: it splits a form field at its last
    // '=' and waits for a body that a POST without a length does not have.
    auto unreadable = [](httplib::Response& res) {
        // A status the library has already set for the failure, such as 413 for a body that is too
        // long, is kept; otherwise the answer is 400.
        Error(res, res.status >= 400 ? res.status : 400, "the request's body could not be read");
    };
    s.Post("/runs", [this, authorised, unreadable](const httplib::Request& req, httplib::Response& res,
                                                   const httplib::ContentReader& read) {
        std::string text;
        // The body is read before the token is checked, so a refused request leaves no unread
        // bytes on a connection that may carry the next one.
        if (!ReadBody(req, read, text)) return unreadable(res);
        if (!authorised(req, res)) return;
        const std::string type = req.get_header_value("Content-Type");
        if (req.is_multipart_form_data())
            return Error(res, 415, "send the fields form-encoded (curl -d) or as a JSON object, not as multipart/form-data");
        RunRequest r;
        // Whatever fails in here, from broken JSON to a refusal by Check, is answered with 400,
        // and nothing has been queued. Submit stands outside, so its failures reach the exception
        // handler as 500.
        try {
            if (type.find("application/json") == 0) {
                const nlohmann::json body = nlohmann::json::parse(text);
                if (!body.is_object()) throw Exception("the body is no JSON object");
                r = RequestOfFields([&](const std::string& name) {
                    std::vector<std::string> values;
                    // RequestOfFields asks for "condition", but the JSON member is "conditions".
                    // It may be a list or a single text.
                    const std::string key = name == "condition" ? "conditions" : name;
                    if (!body.contains(key)) return values;
                    const nlohmann::json& v = body.at(key);
                    if (v.is_array()) {
                        if (name != "condition") throw Exception("the field " + name + " is a list");
                        for (const auto& e : v) values.push_back(e.get<std::string>());
                    } else if (v.is_string()) {
                        values.push_back(v.get<std::string>());
                    } else if (v.is_number_integer() || v.is_boolean()) {
                        // dump writes 3 as "3" and true as "true", the texts a form would send.
                        // Null falls through both branches and counts as not given, while a
                        // fraction or an object is refused.
                        values.push_back(v.dump());
                    } else if (!v.is_null()) {
                        throw Exception("the field " + name + " is neither a text nor a number");
                    }
                    return values;
                });
            } else {
                // The fields of the address's query, then those of a form body.
                const size_t query = req.target.find('?');
                // The query is taken from the raw target, still encoded, because FormFields
                // decodes it. A single field given in both query and body counts as given twice
                // and is refused; conditions from both are joined, the query's first.
                auto fields = FormFields(query == std::string::npos ? std::string() : req.target.substr(query + 1));
                if (type.find("application/x-www-form-urlencoded") == 0)
                    for (auto& field : FormFields(text)) fields.push_back(std::move(field));
                r = RequestOfFields([&](const std::string& name) {
                    std::vector<std::string> values;
                    for (const auto& [key, value] : fields)
                        if (key == name) values.push_back(value);
                    return values;
                });
            }
            if (r.RequestedBy.empty()) r.RequestedBy = "HTTP";
            r.RequestedBy += " from " + req.remote_addr;
            if (o_.Check) o_.Check(r);
        } catch (const std::exception& e) {
            return Error(res, 400, std::string("the run is refused: ") + e.what());
        }
        const int64_t number = OpenQueue()->Submit(r);
        if (o_.Changed) o_.Changed();
        res.set_header("Location", "/runs/" + std::to_string(number));
        Json(res, 201, "{\"run\":" + std::to_string(number) + ",\"url\":" + report::JsonString("/runs/" + std::to_string(number)) + "}\n");
    });
    s.Post(R"(/runs/(\d+)/cancel)", [this, authorised, unreadable](const httplib::Request& req, httplib::Response& res,
                                                                  const httplib::ContentReader& read) {
        std::string ignored;
        if (!ReadBody(req, read, ignored)) return unreadable(res);
        if (!authorised(req, res)) return;
        const std::optional<int64_t> no = RowNumber(req.matches[1]);
        // A number too long for RowNumber is treated like a row that does not exist.
        const CancelResult r = no ? OpenQueue()->Cancel(*no) : CancelResult::NoSuchRow;
        if (o_.Changed) o_.Changed();
        // no is set in every case but NoSuchRow, which therefore repeats the text of the address
        // instead. A stop that is only requested answers 202, because the run has not ended yet.
        switch (r) {
            case CancelResult::Cancelled: return Json(res, 200, "{\"run\":" + std::to_string(*no) + ",\"cancel\":\"cancelled\"}\n");
            case CancelResult::StopRequested:
                return Json(res, 202, "{\"run\":" + std::to_string(*no) + ",\"cancel\":\"stop requested\"}\n");
            case CancelResult::AlreadyEnded: return Error(res, 409, "run " + std::to_string(*no) + " has ended already");
            case CancelResult::NoSuchRow: return Error(res, 404, "there is no run " + std::string(req.matches[1]));
        }
    });

    if (o_.Address.Port == 0) {
        // port_ has to be known before the thread starts, since the Host check compares with it
        // and Url shows it.
        port_ = s.bind_to_any_port(o_.Address.Host);
        if (port_ <= 0) throw Exception("the status page cannot listen on " + o_.Address.Host + " (no free port)");
    } else {
        if (!s.bind_to_port(o_.Address.Host, o_.Address.Port))
            throw Exception("the status page cannot listen on " + o_.Address.Host + ":" + std::to_string(o_.Address.Port) +
                            " (in use, or not an address of this host)");
        port_ = o_.Address.Port;
    }
    // listen_after_bind blocks until stop is called, hence the thread. A failed bind has raised
    // before this, so the constructor never leaves a running thread behind when it fails.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

StatusServer::~StatusServer() {
    // stop makes listen_after_bind return, and join waits for that. Both come before the members
    // are destroyed, because the handlers use them and a thread destroyed while joinable ends the
    // process.
    http_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string StatusServer::Url() const {
    const bool v6 = o_.Address.Host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + o_.Address.Host + "]" : o_.Address.Host) + ":" + std::to_string(port_) + "/";
}

}  // namespace server
