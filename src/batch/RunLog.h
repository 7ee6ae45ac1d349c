#pragma once
// The run log as a page: the header and footer lines of its HTML, the escaping that keeps
// what a run logs from becoming markup, the CR LF line ends of the file, and the file
// written as the run goes. TdmBatch decides what is logged and when; this part knows what
// the page looks like and how it reaches its file.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/FileLock.h"
#include "platform/text/StringList.h"

namespace os {
class IniFile;
}

// The line that closes the header and opens the summary: 69 "=".
extern const std::string kLogSeparatorLine;

// The footer's link target and the logo's alternative text: settings of the server
// profile's "BATCH Setting", next to BATCHPath.
struct TRunLogFooter {
    std::string LinkTarget = "http://localhost/";
    std::string LogoText = "Orvane";
};
// The footer settings of a profile, each falling back to its default.
TRunLogFooter ReadRunLogFooter(const os::IniFile& profile);

// A text as the page shows it: "&", "<" and ">" (and with inAttribute the double quote)
// become references, and so do control bytes other than tab, CR and LF; everything else,
// the code page's characters too, stays as it is.
std::string EscapeLogText(std::string_view s, bool inAttribute = false);

// The seven header lines: the page's opening tags, "LogFile of <batch> User :<user>
// DateTime: <dateTime>" (escaped) and the separator line.
void AddLogHeader(TStringList& lines, const std::string& batchID, const std::string& userID,
                  const std::string& dateTime);
// The six footer lines: the closing tags and the link with the logo.
void AddLogFooter(TStringList& lines, const TRunLogFooter& footer);

// The file's text: every line, and every line break inside one (CR, LF or CR LF), ends
// in CR LF.
std::string LogFileText(const std::vector<std::string>& lines);

// A page written while the run goes: the lines go in chunks to a part file beside the log
// file (<file>.<process>.part), and the finished page replaces the log file at once, so
// that nobody (not a reader, not another run of the same queue) finds half a page under
// the log's name, and an earlier page stays until the new one is whole. A write that fails
// stops the writing; from then on the lines are kept, with those already written read
// back, for the caller to put elsewhere. While it writes its part file the page holds a
// lock the kernel keeps on it; the first write removes the part files of the same log file
// that no process holds any more (those of runs that were killed).
class TRunLogFile {
public:
    // folder: made with its parents on the first write; file: the log file's path in it.
    // The page is readable by owner and group only.
    TRunLogFile(std::string folder, std::string file);
    ~TRunLogFile();  // an unfinished part file is removed
    TRunLogFile(const TRunLogFile&) = delete;
    TRunLogFile& operator=(const TRunLogFile&) = delete;

    // Appends the lines (the page's, escaped) to the part file.
    void Write(const std::vector<std::string>& lines);
    // Writes the last lines and puts the page in place of the log file: "" when it is
    // written, else why not (the system's reason; the folder is named when it is the
    // folder that failed).
    std::string Finish(const std::vector<std::string>& lines);
    // After a failure: every line of the page, as far as it was given.
    const std::vector<std::string>& Kept() const noexcept { return kept_; }

private:
    void Fail(std::string reason, const std::vector<std::string>& lines);
    void RemoveAbandonedParts() const;
    std::string folder_;
    std::string file_;
    std::string part_;
    bool started_ = false;  // the part file exists
    bool finished_ = false;
    size_t written_ = 0;    // bytes of the part file that whole writes put there
    std::string failure_;
    std::vector<std::string> kept_;
    std::unique_ptr<os::ByteLock> partLock_;  // held while the part file is this page's
};

// The run's entries of a page's lines as plain text, for a reader without a browser: the
// page's own tags left out, references turned back into their characters, every line
// break inside an entry a line of its own.
std::vector<std::string> LogTextLines(const std::vector<std::string>& lines);
