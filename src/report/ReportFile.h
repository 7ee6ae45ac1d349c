#pragma once
// The report of the company database a connection reaches, in one of its formats, as text
// or written to a file: what batchsvr report, a preview run and the demo call.
#include <optional>
#include <string>
#include <string_view>

#include "report/PageWords.h"
#include "report/SuggestionReport.h"

class TDatabase;

namespace report {

enum class Format { Html, Csv, Json };
// "html", "csv" or "json" (any case); nullopt for anything else.
std::optional<Format> ParseFormat(std::string_view name);
const char* FormatName(Format format);

// How a format is written beyond its rows.
struct RenderOptions {
    Language PageLanguage = Language::English;  // the page's labels
    // CSV only: a UTF-8 byte-order mark first, without which spreadsheet programs on a
    // Chinese Windows read the file in the system's code page.
    bool ByteOrderMark = false;
};

std::string RenderReport(const SuggestionReport& report, Format format, const RenderOptions& options = {});

struct ReportRequest {
    std::string Database;  // the company database, as the report names it
    std::string Queue;
    Format Kind = Format::Html;
    RenderOptions Options;
    RunOutcome Outcome;
};

// The report's file beside a run log <QUEUE><LOGNAME>.htm: "<QUEUE><LOGNAME>-report.html",
// a name that says it is the report and not the log.
std::string ReportFileName(const std::string& queueAndLogName);

// Reads the run of db (texts in textCodePage), renders it and writes it to path, readable
// by owner and group only, as the run logs are. Returns the report that was written.
// Engine and file errors pass on.
SuggestionReport WriteSuggestionReport(TDatabase& db, int textCodePage, const ReportRequest& request,
                                       const std::string& path);

}  // namespace report
