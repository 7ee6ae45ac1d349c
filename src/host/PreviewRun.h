#pragma once
// batchsvr run --preview: the batch runs on a snapshot of the company and main databases
// in a temporary folder (db::SnapshotDatabases: the embedded driver's online backup,
// consistent even while another run writes), through a copy of the key store whose alias
// reaches the copies, so that the live databases stay as they are. The run's log has a
// name of its own and says that it was a preview; afterwards the report of the snapshot
// is written beside it.
#include <iosfwd>
#include <optional>
#include <string>

#include "host/RunReport.h"

class PreviewRun {
public:
    // Copies the databases and points ORVANE_REGISTRY at the copied key store until the
    // object goes. The copy of the company database starts without suggestions (DHQTA and
    // DHQLA empty), so that what the report of the snapshot shows is what the preview's run
    // wrote, never an earlier run's rows. Raises EHostError on an alias that is not the
    // embedded database's, a database file that is missing, or a copy that fails.
    explicit PreviewRun(const std::string& companyDatabase);
    ~PreviewRun();
    PreviewRun(const PreviewRun&) = delete;
    PreviewRun& operator=(const PreviewRun&) = delete;

    const std::string& Folder() const noexcept { return folder_; }
    // The log name of the preview run: never the live run's, whose log it would replace.
    static std::string LogName(const std::string& logName) { return logName + "_PREVIEW"; }

    // Marks the run log (when the run wrote one) as a preview's, writes the HTML report
    // of the snapshot and prints where both are. A run that did not end cleanly (exit
    // status other than 0; why: its error or result message) is said to be one on the page
    // and in what is printed. False, saying why on err, when the report could not be
    // written. The report's file is named after the preview's log, QUEUE + LogName(logName)
    // + "-report.html", its labels in the language of the process locale.
    bool Finish(const std::string& queue, const std::string& logName, const std::string& logFile,
                const std::optional<TRunCounts>& counts, int status, const std::string& why, std::ostream& out,
                std::ostream& err);

private:
    void RestoreRegistry() const;
    std::string companyDatabase_;
    std::string mainDatabase_;
    std::string folder_;
    std::optional<std::string> savedRegistry_;
};

// Puts the line into a run log's page after its header (the separator line); false when
// the page has none.
bool MarkRunLog(std::string& page, const std::string& line);
