// The run log's page: its header, footer, escaping, line ends and the write of its file.
#include "batch/RunLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>

#include <unistd.h>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"

const std::string kLogSeparatorLine(69, '=');

namespace {
constexpr const char* kBatchSection = "BATCH Setting";
constexpr const char* kLogLinkKey = "LogLinkURL";
constexpr const char* kLogLogoKey = "LogLogoText";
}  // namespace

TRunLogFooter ReadRunLogFooter(const os::IniFile& profile) {
    TRunLogFooter footer;
    footer.LinkTarget = profile.ReadString(kBatchSection, kLogLinkKey, footer.LinkTarget);
    footer.LogoText = profile.ReadString(kBatchSection, kLogLogoKey, footer.LogoText);
    return footer;
}

// The page is HTML, and what a run logs (user names, item codes, whole statements with
// their values) is text that must not become markup. Line breaks stay (they make the
// file's lines); other control bytes, which are no text a page can hold raw, become
// character references. Bytes from 0x80 on are the code page's characters and stay as
// they are; none of them is a trail byte that looks like "<", ">", "&" or a quote in GB
// or Big5.
std::string EscapeLogText(std::string_view s, bool inAttribute) {
    // Every statement a run writes passes here: one table look-up per byte.
    static constexpr auto kSpecial = [] {
        std::array<uint8_t, 256> t{};  // 1 in text, 2 also in attribute values
        for (int c = 0; c < 0x20; ++c) t[c] = (c == '\t' || c == '\r' || c == '\n') ? 0 : 1;
        t['&'] = t['<'] = t['>'] = t[0x7F] = 1;
        t['"'] = 2;
        return t;
    }();
    const uint8_t mask = inAttribute ? 3 : 1;
    auto special = [&](char c) { return (kSpecial[static_cast<unsigned char>(c)] & mask) != 0; };
    size_t i = 0;
    while (i < s.size() && !special(s[i])) ++i;
    if (i == s.size()) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t from = 0;
    for (; i < s.size(); ++i) {
        if (!special(s[i])) continue;
        out.append(s, from, i - from);
        from = i + 1;
        switch (const auto c = static_cast<unsigned char>(s[i])) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += "&#" + std::to_string(c) + ";"; break;
        }
    }
    out.append(s, from, std::string_view::npos);
    return out;
}

void AddLogHeader(TStringList& lines, const std::string& batchID, const std::string& userID,
                  const std::string& dateTime) {
    lines.Add("<HTML>");
    lines.Add("<BODY>");
    lines.Add("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#0000FF\" BACKGROUND=\"rightbg.gif\">");
    lines.Add("<FONT SIZE=3>");
    lines.Add("<PRE>");
    lines.Add(EscapeLogText("LogFile of " + batchID + " User :" + userID + " DateTime: " + dateTime));
    lines.Add(kLogSeparatorLine);
}

void AddLogFooter(TStringList& lines, const TRunLogFooter& footer) {
    lines.Add("</PRE>");
    lines.Add("<CENTER>");
    lines.Add("<A HREF=\"" + EscapeLogText(footer.LinkTarget, true) + "\"><IMG SRC=\"logos64.gif\" ALT=\"" +
              EscapeLogText(footer.LogoText, true) + "\" border=0></A>");
    lines.Add("</CENTER>");
    lines.Add("</BODY>");
    lines.Add("</HTML>");
}

// The SQL texts that batches log join their lines with a bare LF, and message texts break
// lines with a bare CR. The file is built as one text in one pass: the log of a long run
// is large, and a converted copy of its lines beside the file text would hold it in
// memory twice over.
std::string LogFileText(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string out;
    out.reserve(size + size / 64);
    for (const std::string& line : lines) {
        size_t from = 0;
        for (size_t at = line.find_first_of("\r\n"); at != std::string::npos;
             at = line.find_first_of("\r\n", from)) {
            out.append(line, from, at - from);
            out += "\r\n";
            from = at + 1;
            if (line[at] == '\r' && from < line.size() && line[from] == '\n') ++from;
        }
        out.append(line, from, std::string::npos);
        out += "\r\n";
    }
    return out;
}

namespace {

// Why the folder cannot hold the log; "" when it can.
std::string FolderProblem(const std::string& folder) {
    if (folder.empty()) return "no folder";
    if (!os::DirectoryExists(folder) && !os::ForceDirectories(folder))
        return "cannot create the folder " + folder + ": " + std::strerror(errno);
    return {};
}

// A write's failure as the log reports it: the system's reason.
template <class Write>
std::string Written(Write write) {
    try {
        write();
        return {};
    } catch (const EInOutError& e) {
        return std::strerror(e.ErrorCode);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The lines of a file that LogFileText wrote.
std::vector<std::string> FileLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

}  // namespace

TRunLogFile::TRunLogFile(std::string folder, std::string file)
    : folder_(std::move(folder)), file_(std::move(file)), part_(file_ + "." + std::to_string(::getpid()) + ".part") {}

TRunLogFile::~TRunLogFile() {
    if (started_ && !finished_ && failure_.empty()) ::unlink(part_.c_str());
}

void TRunLogFile::RemoveAbandonedParts() const {
    namespace fs = std::filesystem;
    const fs::path log(file_);
    const std::string head = log.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(log.parent_path().empty() ? fs::path(".") : log.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= head.size() + 5 || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const std::string number = name.substr(head.size(), name.size() - head.size() - 5);
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 18) continue;
        const int64_t pid = std::stoll(number);
        // A writer of this PID namespace is known by its number (also one of an earlier
        // version, which held no lock); the lock tells of those in any other.
        if (pid == ::getpid() || os::ProcessExists(pid)) continue;
        try {
            if (auto lock = os::ByteLock::TryTake(entry.path().string(), 0, false, os::kOwnerAndGroup))
                ::unlink(entry.path().c_str());
        } catch (const std::exception&) {
            // One that cannot even be opened is not this run's to remove.
        }
    }
}

void TRunLogFile::Fail(std::string reason, const std::vector<std::string>& lines) {
    failure_ = std::move(reason);
    if (started_) {
        // What the part file holds is read back, so that the page's lines go elsewhere whole.
        std::string written;
        const std::string unread = Written([&] { written = os::LoadText(part_); });
        // A write that failed halfway left part of its lines: they are kept whole below.
        written.resize(std::min(written.size(), written_));
        kept_ = FileLines(written);
        if (!unread.empty())
            kept_.push_back("(the first lines of this log were written to " + part_ + " and cannot be read back: " +
                            unread + ")");
        else
            ::unlink(part_.c_str());
    }
    kept_.insert(kept_.end(), lines.begin(), lines.end());
}

void TRunLogFile::Write(const std::vector<std::string>& lines) {
    if (!failure_.empty()) {
        kept_.insert(kept_.end(), lines.begin(), lines.end());
        return;
    }
    if (lines.empty()) return;
    const std::string text = LogFileText(lines);
    std::string reason;
    if (!started_) {
        reason = FolderProblem(folder_);
        if (reason.empty()) {
            RemoveAbandonedParts();
            // Locked before it is written, so that no other run takes it for abandoned; a
            // lock that cannot be had (a file system without them) leaves the pid to tell.
            try {
                partLock_ = os::ByteLock::TryTake(part_, 0, true, os::kOwnerAndGroup);
            } catch (const std::exception&) {
                partLock_.reset();
            }
            // A part file a finished process left under this name is no part of this page.
            reason = Written([&] { os::SaveText(part_, text, os::kOwnerAndGroup); });
        }
        started_ = reason.empty() || os::FileExists(part_);
    } else {
        reason = Written([&] { os::AppendText(part_, text, os::kOwnerAndGroup); });
    }
    if (!reason.empty()) {
        Fail(std::move(reason), lines);
        return;
    }
    written_ += text.size();
}

std::string TRunLogFile::Finish(const std::vector<std::string>& lines) {
    Write(lines);
    if (failure_.empty()) {
        if (!started_) {
            // A page without lines still replaces the earlier one.
            std::string reason = FolderProblem(folder_);
            if (reason.empty()) reason = Written([&] { os::SaveText(file_, LogFileText({}), os::kOwnerAndGroup); });
            if (!reason.empty()) Fail(std::move(reason), {});
        } else if (::rename(part_.c_str(), file_.c_str()) != 0) {
            Fail(std::strerror(errno), {});
        }
    }
    finished_ = true;
    return failure_;
}

namespace {

// The text a reference of EscapeLogText stands for; the reference itself when it is none.
std::string Unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            const size_t end = s.find(';', i);
            if (end != std::string_view::npos && end - i <= 6) {
                const std::string_view ref = s.substr(i + 1, end - i - 1);
                char c = 0;
                if (ref == "amp") c = '&';
                else if (ref == "lt") c = '<';
                else if (ref == "gt") c = '>';
                else if (ref == "quot") c = '"';
                else if (ref.size() >= 2 && ref[0] == '#' && ref.find_first_not_of("0123456789", 1) == std::string_view::npos)
                    c = static_cast<char>(std::stoi(std::string(ref.substr(1))));
                if (c != 0 || ref == "#0") {
                    out += c;
                    i = end;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

bool IsPageTag(const std::string& line) {
    static const char* const kTags[] = {"<HTML>", "<BODY>", "<FONT SIZE=3>", "<PRE>", "</PRE>", "<CENTER>",
                                        "</CENTER>", "</BODY>", "</HTML>"};
    for (const char* tag : kTags)
        if (line == tag) return true;
    return line.rfind("<BODY ", 0) == 0 || line.rfind("<A HREF=", 0) == 0;
}

}  // namespace

std::vector<std::string> LogTextLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (IsPageTag(line)) continue;
        const std::string text = Unescaped(line);
        size_t from = 0;
        for (size_t at = text.find_first_of("\r\n"); at != std::string::npos; at = text.find_first_of("\r\n", from)) {
            out.push_back(text.substr(from, at - from));
            from = at + 1;
            if (text[at] == '\r' && from < text.size() && text[from] == '\n') ++from;
        }
        out.push_back(text.substr(from));
    }
    return out;
}
