#pragma once
// The report of the company database a connection reaches, in one of its formats, as text
// or written to a file: what batchsvr report, a preview run and the demo call.
#include <optional>
#include <string>
#include <string_view>

#include "report/SuggestionReport.h"

class TDatabase;

namespace report {

enum class Format { Html, Csv, Json };
// "html", "csv" or "json" (any case); nullopt for anything else.
std::optional<Format> ParseFormat(std::string_view name);
const char* FormatName(Format format);

std::string RenderReport(const SuggestionReport& report, Format format);

struct ReportRequest {
    std::string Database;  // the company database, as the report names it
    std::string Queue;
    Format Kind = Format::Html;
    RunOutcome Outcome;
};

// Reads the run of db (texts in textCodePage), renders it and writes it to path, readable
// by owner and group only, as the run logs are. Returns the report that was written.
// Engine and file errors pass on.
SuggestionReport WriteSuggestionReport(TDatabase& db, int textCodePage, const ReportRequest& request,
                                       const std::string& path);

}  // namespace report
