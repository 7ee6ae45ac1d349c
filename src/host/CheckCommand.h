#pragma once
// batchsvr check COMPANY: whether a company is ready for DHQB01, as a list of what is
// missing (the run would give wrong numbers, or none) and what is suspicious. It reads the
// main and the company database through the server profile, as a run does, and writes
// nothing.
#include <iosfwd>
#include <string>
#include <vector>

struct CheckRequest {
    std::string Company;   // the -c of a run: the counter's settings are kept by it
    std::string Database;  // the -d of a run; empty: the company's name
    // The working calendar of each site must reach this date (YYYYMMDD), the need date of
    // the runs to come; empty: 90 days from today.
    std::string NeedDate;
};

struct Finding {
    enum Level { Ok, Missing, Suspicious };
    Level level = Ok;
    std::string subject;  // "counter settings (CNTSY)"
    std::string detail;
};

// Exit statuses of check.
inline constexpr int kCheckReady = 0;     // nothing missing (warnings may be)
inline constexpr int kCheckMissing = 1;   // something is missing
inline constexpr int kCheckFailed = 3;    // the profile or a database failed

// What check finds, in the order it prints them. Raises on a profile or database failure.
std::vector<Finding> CheckCompany(const CheckRequest& request);

// Prints the findings to out and answers the exit status (errors go to err).
int RunCheck(const CheckRequest& request, std::ostream& out, std::ostream& err);
