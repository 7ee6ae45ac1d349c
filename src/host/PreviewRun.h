#pragma once
// batchsvr run --preview: the batch runs on a snapshot of the company and main databases
// in a temporary folder (SQLite's online backup, consistent even while another run writes),
// through a copy of the key store whose alias points there, so that the live databases
// stay as they are. The run's log has a name of its own and says that it was a preview;
// afterwards the report of the snapshot is written beside it.
#include <iosfwd>
#include <optional>
#include <string>

#include "host/RunReport.h"

class PreviewRun {
public:
    // Copies the databases and points ORVANE_REGISTRY at the copied key store until the
    // object goes. Raises EHostError on an alias that is not the embedded database's, a
    // database file that is missing, or a copy that fails.
    explicit PreviewRun(const std::string& companyDatabase);
    ~PreviewRun();
    PreviewRun(const PreviewRun&) = delete;
    PreviewRun& operator=(const PreviewRun&) = delete;

    const std::string& Folder() const noexcept { return folder_; }
    // The log name of the preview run: never the live run's, whose log it would replace.
    static std::string LogName(const std::string& logName) { return logName + "_PREVIEW"; }

    // Marks the run log (when the run wrote one) as a preview's, writes the HTML report
    // of the snapshot and prints where both are. False, saying why on err, when the
    // report could not be written.
    // The report's file is named after the preview's log, QUEUE + LogName(logName) +
    // "-report.html", its labels in the language of the process locale.
    bool Finish(const std::string& queue, const std::string& logName, const std::string& logFile,
                const std::optional<TRunCounts>& counts, std::ostream& out, std::ostream& err);

private:
    std::string companyDatabase_;
    std::string mainDatabase_;
    std::string folder_;
    std::optional<std::string> savedRegistry_;
};

// Puts the line into a run log's page after its header (the separator line); false when
// the page has none.
bool MarkRunLog(std::string& page, const std::string& line);
