// The run summary of the result message: its text and its reading.
#include "moduleapi/RunSummary.h"

#include <charconv>

namespace {

constexpr std::string_view kCommits = "Commits: ";
constexpr std::string_view kRollBacks = " Records, RollBacks: ";
constexpr std::string_view kRecords = " Records";

// An optionally negative decimal count at the front of rest, taken off it; false, with
// rest as it was, when there is none. fits: false when its digits exceed a count.
bool TakeCount(std::string_view& rest, long long& count, bool& fits) {
    size_t digits = rest.size() > 0 && rest[0] == '-' ? 1 : 0;
    const size_t sign = digits;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == sign) return false;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, count);
    fits = fits && error == std::errc() && end == rest.data() + digits;
    rest.remove_prefix(digits);
    return true;
}

bool TakeText(std::string_view& rest, std::string_view text) {
    if (rest.substr(0, text.size()) != text) return false;
    rest.remove_prefix(text.size());
    return true;
}

}  // namespace

std::string FormatRunSummary(const TRunCounts& counts) {
    return std::string(kCommits) + std::to_string(counts.Commits) + std::string(kRollBacks) +
           std::to_string(counts.RollBacks) + std::string(kRecords);
}

std::optional<TRunCounts> ReadRunSummary(std::string_view text) {
    for (size_t at = text.find(kCommits); at != std::string_view::npos; at = text.find(kCommits, at + 1)) {
        std::string_view rest = text.substr(at + kCommits.size());
        TRunCounts counts;
        bool fits = true;
        if (TakeCount(rest, counts.Commits, fits) && TakeText(rest, kRollBacks) &&
            TakeCount(rest, counts.RollBacks, fits) && TakeText(rest, kRecords)) {
            // A count beyond what a number holds is no summary the framework writes.
            if (!fits) return std::nullopt;
            return counts;
        }
    }
    return std::nullopt;
}

bool IsCleanRunSummary(std::string_view message) {
    const std::optional<TRunCounts> counts = ReadRunSummary(message);
    return counts && counts->RollBacks == 0 && message == FormatRunSummary(*counts) + "; ";
}
