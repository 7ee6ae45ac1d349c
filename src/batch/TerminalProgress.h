#pragma once
// The progress bar on a terminal that stands in for the progress window when no one can
// see a window: a label, the bar, the percentage, records per second, the time taken and
// the time left, on one line that is drawn again in place and never gets wider than the
// terminal (its width is read again at each redraw, so a resized terminal is followed).
// When the run is over, a last line gives the counts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Columns a text of the code page takes on a terminal: a character of a GB or Big5
// terminal takes one column per byte (the wide ones are the double-byte ones); on a
// UTF-8 terminal East Asian wide and full-width characters take two, combining marks none.
int TerminalColumns(std::string_view text, int codePage);
// The width of the terminal on fd: the terminal's own, else COLUMNS, else 80.
int TerminalWidth(int fd);

// Seconds as "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds);

// The figures of a bar at one moment.
struct TProgressFigures {
    int64_t Done = 0;
    int64_t Total = 0;
    double Seconds = 0;  // since the start
};

// The bar's line for a terminal `columns` wide, in the terminal's code page (the label is
// in it already). It takes at most columns - 1 columns, so that the terminal never wraps
// it: what does not fit goes, the least needed first: the counts, the rate, the time
// taken, the bar itself, the time left, then the end of the label.
std::string ProgressLine(std::string_view label, int codePage, const TProgressFigures& f, int columns);
// The last line: the label, the records done of the total, the time and the rate; on a
// narrow terminal without the label, then without the rate, at last the counts alone.
std::string ProgressSummary(std::string_view label, int codePage, const TProgressFigures& f, int columns);

class TTerminalProgress {
public:
    // Draws on out, a terminal, whose texts are of codePage.
    TTerminalProgress(std::FILE* out, int codePage) : out_(out), codePage_(codePage) {}
    ~TTerminalProgress() { Finish(); }
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    // A new bar (the one before, if drawn, ends with its last line).
    void Start(std::string label, int64_t total);
    // Done records of the total: drawn again when the percentage moves, a second has
    // passed, or the last record is done, so that long runs do not flood the terminal.
    void Step(int64_t done);
    // The last line, once, if a bar was drawn.
    void Finish();

private:
    void Draw();
    TProgressFigures Figures() const;
    std::FILE* out_;
    int codePage_;
    std::string label_;
    int64_t done_ = 0, total_ = 0;
    std::chrono::steady_clock::time_point started_{}, drawnAt_{};
    int drawnPercent_ = -1;
    bool drawn_ = false;
};
