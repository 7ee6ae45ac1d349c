// The report of a company database in one of its formats, as text or as a file.
#include "report/ReportFile.h"

#include "platform/os/Files.h"
#include "report/HtmlReport.h"
#include "report/TableFormats.h"

namespace report {

// Turns format names into values and back, renders a report in the chosen format, and reads,
// renders and saves one in a single call. WriteSuggestionReport is the full path: database to
// report, report to text through RenderReport, text to file. RenderReport itself touches neither
// database nor file.
std::optional<Format> ParseFormat(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "html") return Format::Html;
    if (lower == "csv") return Format::Csv;
    if (lower == "json") return Format::Json;
    return std::nullopt;
}

const char* FormatName(Format format) {
    switch (format) {
        case Format::Html: return "html";
        case Format::Csv: return "csv";
        case Format::Json: return "json";
    }
    return "html";
}

std::string RenderReport(const SuggestionReport& report, Format format, const RenderOptions& options) {
    switch (format) {
        // CSV and JSON are given the rows alone; the database name, queue and outcome reach only
        // the HTML page. The mark has to be the very first bytes of the text.
        case Format::Csv: return (options.ByteOrderMark ? "\xEF\xBB\xBF" : "") + SuggestionsCsv(report.Rows);
        case Format::Json: return SuggestionsJson(report.Rows);
        case Format::Html: break;
    }
    return SuggestionsHtml(report, options.PageLanguage);
}

std::string ReportFileName(const std::string& queueAndLogName) { return queueAndLogName + "-report.html"; }

SuggestionReport WriteSuggestionReport(TDatabase& db, int textCodePage, const ReportRequest& request,
                                       const std::string& path) {
    SuggestionReport report = ReadSuggestionReport(db, textCodePage);
    report.Database = request.Database;
    report.Queue = request.Queue;
    report.Outcome = request.Outcome;
    // The request's database, queue and outcome must be in the report before this line, since
    // rendering reads them from there.
    os::SaveText(path, RenderReport(report, request.Kind, request.Options), os::kOwnerAndGroup);
    return report;
}

}  // namespace report
