#pragma once
// What the batch server shows of its queue: the status page (the rows waiting and running,
// the recent runs, each with its state, company, conditions, counts, result texts and
// duration, and links to its run log and report), one row's page, and the same as JSON for
// scripts ("batchsvr queue --json" writes the rows alike). The pages load nothing but their
// own stylesheet from the same server and run no script; while runs are under way they ask
// the browser to load them again every few seconds.
#include <string>
#include <vector>

#include "server/RunQueue.h"

namespace server {

// Who shows the page.
struct PageServer {
    std::string Host;
    int64_t Process = 0;
    int Workers = 0;
    int RefreshSeconds = 3;
};

// The links of a row's log and report ("/runs/N/log"), when the row names the file.
std::string LogLink(const QueueRow& row);
std::string ReportLink(const QueueRow& row);

// One row as a JSON object on one line; links: with the addresses of its log and report.
std::string RowJson(const QueueRow& row, bool links = false);
// [row, ...], one row a line.
std::string RowsJson(const std::vector<QueueRow>& rows, bool links = false);

// The status page: the rows under way (waiting, running, interrupted) and the recent ones.
std::string StatusPageHtml(const PageServer& server, const std::vector<QueueRow>& underWay,
                           const std::vector<QueueRow>& recent);
std::string StatusPageJson(const PageServer& server, const std::vector<QueueRow>& underWay,
                           const std::vector<QueueRow>& recent);
// One row with all it holds.
std::string RowPageHtml(const PageServer& server, const QueueRow& row);

// The one stylesheet of the pages (served as /style.css).
const char* StatusPageStyle();
// The Content-Security-Policy of the pages: nothing but the stylesheet of this server.
inline constexpr const char* kStatusPagePolicy =
    "default-src 'none'; style-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace server
