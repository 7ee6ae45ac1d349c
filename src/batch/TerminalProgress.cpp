// The progress bar on a terminal: its layout at any width, and its drawing in place.
#include "batch/TerminalProgress.h"

#include <sys/ioctl.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace {

constexpr int kMaxBar = 40;
constexpr int kMinBar = 8;
// Clears what an earlier, longer line left to the right.
constexpr const char* kClearToEnd = "\033[K";

int Percent(const TProgressFigures& f) {
    if (f.Total <= 0) return 100;
    return static_cast<int>(std::clamp<int64_t>(f.Done, 0, f.Total) * 100 / f.Total);
}

std::optional<double> Rate(const TProgressFigures& f) {
    if (f.Done <= 0 || f.Seconds <= 0) return std::nullopt;
    return static_cast<double>(f.Done) / f.Seconds;
}

std::string RateText(double perSecond) {
    char buf[32];
    std::snprintf(buf, sizeof buf, perSecond < 10 ? "%.1f/s" : "%.0f/s", perSecond);
    return buf;
}

std::string Padded(std::string s, size_t width) { return std::string(width > s.size() ? width - s.size() : 0, ' ') + s; }

// The figures after the bar, from all of them to the percentage alone. Each keeps its
// width while the run goes on (the figures not known yet stand as "-"), so that the bar
// keeps its length from one redraw to the next.
std::vector<std::string> StatTexts(const TProgressFigures& f) {
    const std::string total = std::to_string(f.Total);
    const std::string percent = Padded(std::to_string(Percent(f)) + "%", 4);
    const std::string counts = Padded(std::to_string(f.Done), total.size()) + "/" + total;
    const std::optional<double> rate = Rate(f);
    const std::string rateText = Padded(rate ? RateText(*rate) : "-/s", 6);
    const std::string elapsed = "elapsed " + Duration(f.Seconds);
    std::string left = "left -:--";
    if (f.Done >= f.Total) left = "left " + Duration(0);
    else if (rate) left = "left " + Duration(static_cast<double>(f.Total - f.Done) / *rate);
    return {percent + " " + counts + " " + rateText + " " + elapsed + " " + left,
            percent + " " + rateText + " " + elapsed + " " + left, percent + " " + elapsed + " " + left,
            percent + " " + left, percent};
}

std::string Bar(const TProgressFigures& f, int width) {
    const int64_t done = f.Total > 0 ? std::clamp<int64_t>(f.Done, 0, f.Total) : 1;
    const int64_t total = f.Total > 0 ? f.Total : 1;
    std::string bar(static_cast<size_t>(done * width / total), '#');
    bar.resize(static_cast<size_t>(width), '.');
    return "[" + bar + "]";
}

// The label cut to at most columns, whole characters only.
std::string Cut(std::string_view label, int codePage, int columns) {
    std::string out;
    int used = 0;
    for (const std::string& c : text::SplitChars(codePage, label)) {
        const int w = TerminalColumns(c, codePage);
        if (used + w > columns) break;
        out += c;
        used += w;
    }
    return out;
}

}  // namespace

int TerminalColumns(std::string_view s, int codePage) {
    if (codePage != text::CP_UTF8) return static_cast<int>(s.size());
    const std::u16string wide = text::ToUtf16(s, codePage);
    int columns = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        UChar32 c = wide[i];
        if (U16_IS_LEAD(c) && i + 1 < wide.size() && U16_IS_TRAIL(wide[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, wide[i + 1]);
            ++i;
        }
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) continue;
        const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        columns += width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
    }
    return columns;
}

int TerminalWidth(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* c = std::getenv("COLUMNS")) {
        const int n = std::atoi(c);
        if (n > 0) return n;
    }
    return 80;
}

std::string Duration(double seconds) {
    const long long s = seconds > 0 ? std::llround(seconds) : 0;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string ProgressLine(std::string_view label, int codePage, const TProgressFigures& f, int columns) {
    const int room = std::max(1, columns - 1);
    const int labelWidth = TerminalColumns(label, codePage);
    const std::string lead = label.empty() ? std::string() : std::string(label) + " ";
    const int leadWidth = label.empty() ? 0 : labelWidth + 1;
    const std::vector<std::string> stats = StatTexts(f);
    // With the whole label and a bar of at least its least width, as many figures as fit;
    // the time left goes before the bar does.
    auto withBar = [&](const std::string& figures) -> std::optional<std::string> {
        const int free = room - leadWidth - static_cast<int>(figures.size()) - 3;
        if (free < kMinBar) return std::nullopt;
        return lead + Bar(f, std::min(kMaxBar, free)) + " " + figures;
    };
    auto alone = [&](const std::string& figures) -> std::optional<std::string> {
        if (leadWidth + static_cast<int>(figures.size()) > room) return std::nullopt;
        return lead + figures;
    };
    const std::string& timeLeft = stats[stats.size() - 2];
    for (size_t i = 0; i + 1 < stats.size(); ++i)
        if (std::optional<std::string> line = withBar(stats[i])) return *line;
    for (const std::optional<std::string>& line : {alone(timeLeft), withBar(stats.back()), alone(stats.back())})
        if (line) return *line;
    // At last the label is cut.
    const std::string percent = std::to_string(Percent(f)) + "%";
    const int labelRoom = room - static_cast<int>(percent.size()) - 1;
    if (labelRoom > 0 && !label.empty()) return Cut(label, codePage, labelRoom) + " " + percent;
    return percent.substr(0, static_cast<size_t>(room));
}

std::string ProgressSummary(std::string_view label, int codePage, const TProgressFigures& f, int columns) {
    const std::string counts = std::to_string(f.Done) + " of " + text::Counted(f.Total, "record", "records");
    const std::string timed = counts + " in " + Duration(f.Seconds);
    const std::optional<double> rate = Rate(f);
    const std::string full = rate ? timed + " (" + RateText(*rate) + ")" : timed;
    const int room = std::max(1, columns - 1);
    if (!label.empty() && TerminalColumns(label, codePage) + 2 + static_cast<int>(full.size()) <= room)
        return std::string(label) + ": " + full;
    const std::string bare = std::to_string(f.Done) + "/" + std::to_string(f.Total);
    for (const std::string& s : {full, timed, counts})
        if (static_cast<int>(s.size()) <= room) return s;
    return bare.substr(0, static_cast<size_t>(room));
}

void TTerminalProgress::Start(std::string label, int64_t total) {
    Finish();
    label_ = std::move(label);
    total_ = std::max<int64_t>(total, 0);
    done_ = 0;
    started_ = std::chrono::steady_clock::now();
    drawnPercent_ = -1;
    Draw();
}

void TTerminalProgress::Step(int64_t done) {
    done_ = std::clamp<int64_t>(done, 0, total_);
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && Percent(Figures()) == drawnPercent_ && done_ != total_ && now - drawnAt_ < std::chrono::seconds(1))
        return;
    Draw();
}

TProgressFigures TTerminalProgress::Figures() const {
    return TProgressFigures{done_, total_,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()};
}

void TTerminalProgress::Draw() {
    const TProgressFigures f = Figures();
    const std::string line = ProgressLine(label_, codePage_, f, TerminalWidth(::fileno(out_)));
    std::fprintf(out_, "\r%s%s", line.c_str(), kClearToEnd);
    std::fflush(out_);
    drawn_ = true;
    drawnPercent_ = Percent(f);
    drawnAt_ = std::chrono::steady_clock::now();
}

void TTerminalProgress::Finish() {
    if (!drawn_) return;
    drawn_ = false;
    const std::string line = ProgressSummary(label_, codePage_, Figures(), TerminalWidth(::fileno(out_)));
    std::fprintf(out_, "\r%s%s\n", line.c_str(), kClearToEnd);
    std::fflush(out_);
}
