#pragma once
// The batch server's small HTTP interface, on cpp-httplib:
//
//   GET  /                  the status page (?format=json, or Accept: application/json: JSON)
//   GET  /runs/N            one row (JSON likewise)
//   GET  /runs/N/log        the row's run log, GET /runs/N/report its report: files of the
//                           installation's log folder only
//   GET  /style.css         the pages' stylesheet
//   POST /runs              submit a run (form fields or a JSON object), answers its number
//   POST /runs/N/cancel     cancel a row, or ask its server to stop it between two items
//
// Submitting and cancelling need the token of the token file (Authorization: Bearer
// TOKEN), compared in constant time; without a token file they are refused. On a loopback
// address only requests that name it (or localhost) as their Host are answered, so that a
// page of another site cannot reach the interface by a name that leads here.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/RunQueue.h"
#include "server/ServerSettings.h"
#include "server/StatusPage.h"

namespace httplib {
class Server;
}

namespace server {

struct StatusServerOptions {
    HttpAddress Address;
    std::string LogFolder;  // the only folder whose files are served
    int CodePage = 0;       // the code page of the run logs (the process's)
    // The server's state for the page, and the token ("" none), read at each request.
    std::function<PageServer()> Server;
    std::function<std::string()> Token;
    int Recent = 50;
    // Checks a request as "batchsvr submit" does; raises Exception with the reason.
    std::function<void(const RunRequest&)> Check;
    // Called after a row was added or cancelled, so that the server looks at the queue.
    std::function<void()> Changed;
};

class StatusServer {
public:
    // Binds the address (port 0: a free one) and answers on threads of its own. Raises
    // Exception when the address cannot be bound.
    explicit StatusServer(StatusServerOptions options);
    ~StatusServer();  // stops answering
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // "http://127.0.0.1:8080/".
    std::string Url() const;
    int Port() const noexcept { return port_; }

private:
    StatusServerOptions o_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
};

// The request of a form or JSON body: batch, queue, company, user, database, log_name,
// condition (repeated; or conditions, a JSON array), condition_count, no_log, tail,
// not_before (as ParseNotBefore reads it), requested_by. Raises
// Exception naming a field that is missing or of the wrong kind.
RunRequest RequestOfFields(const std::function<std::vector<std::string>(const std::string&)>& field);

// A time a person gives: "YYYYMMDDHHMM" or "YYYYMMDDHHMMSS" local, "HH:MM" (today, or
// tomorrow when that has passed); "" is at once (0). Raises Exception otherwise.
int64_t ParseNotBefore(const std::string& text);

}  // namespace server
