// The few facts of the machine the system reads: user, host, processes, folders, local time.
#include "platform/os/System.h"

#include <pwd.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/os/Files.h"

namespace os {

namespace {

// The password database entry of the effective user: name and home folder.
bool UserEntry(std::string* name, std::string* home) {
    // sysconf answers -1 when the system sets no limit, and the buffer then gets 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // A return of 0 with a null result means that the user has no entry, so both are checked. The
    // strings in pw point into buf and have to be copied out before it goes.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) return false;
    if (name) *name = pw.pw_name ? pw.pw_name : "";
    if (home) *home = pw.pw_dir ? pw.pw_dir : "";
    return true;
}

}  // namespace

std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    // A std::string must not be built from a null pointer. Callers cannot tell an unset variable
    // from an empty one.
    return v ? v : "";
}

std::string ComputerName() {
    char buf[256] = {};
    // One byte is held back so that the zeroed buffer still ends in a NUL when a long name is cut
    // without one.
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

int64_t ProcessID() { return static_cast<int64_t>(::getpid()); }

bool ProcessExists(int64_t pid) {
    // kill() takes 0 and negative numbers as process groups, and a number above INT_MAX would
    // change in the cast to pid_t, so neither may reach it.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only asks; EPERM means it exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string ProcessSpace() {
    // Worked out once, on the first call; a failure is kept as "" too.
    static const std::string space = [] {
        std::string boot;
        try {
            boot = LoadText("/proc/sys/kernel/random/boot_id");
        } catch (const std::exception&) {
            return std::string();
        }
        while (!boot.empty() && static_cast<unsigned char>(boot.back()) <= ' ') boot.pop_back();
        char link[128] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
        if (boot.empty() || n <= 0) return std::string();
        // "pid:[4026531836]": the namespace's number.
        std::string ns(link, static_cast<size_t>(n));
        // For the text above, open is 4 and close is 15, so the ten characters from index 5 are
        // taken. Empty brackets count as unreadable.
        const size_t open = ns.find('['), close = ns.find(']');
        if (open == std::string::npos || close == std::string::npos || close <= open + 1) return std::string();
        return boot + "/" + ns.substr(open + 1, close - open - 1);
    }();
    return space;
}

std::string KernelOf(const std::string& processSpace) {
    // "abc/4026531836" gives "abc". A text without a slash, such as the "" of an unreadable space,
    // gives "", so two empty results do not show that the kernels match.
    const size_t slash = processSpace.find('/');
    return slash == std::string::npos ? std::string() : processSpace.substr(0, slash);
}

std::string UserName() {
    std::string name;
    if (UserEntry(&name, nullptr) && !name.empty()) return name;
    name = GetEnv("USER");
    return name.empty() ? GetEnv("LOGNAME") : name;
}

std::string TempFolder() {
    std::string t = GetEnv("TMPDIR");
    return IncludeTrailingSlash(t.empty() ? "/tmp" : t);
}

std::string HostFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    // readlink writes no terminating NUL; n alone gives the length of the path.
    return ExtractFilePath(std::string(buf, static_cast<size_t>(n)));
}

std::string DataFolder() {
    std::string d = GetEnv("XDG_DATA_HOME");
    if (!d.empty()) return IncludeTrailingSlash(d);
    std::string home = GetEnv("HOME");
    // $HOME goes before the password database, which is asked only when the variable is empty.
    if (home.empty()) UserEntry(nullptr, &home);
    return IncludeTrailingSlash(JoinPath(home.empty() ? "/tmp" : home, ".local/share"));
}

TDateTime Now() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    ::localtime_r(&ts.tv_sec, &tm);
    text::DateParts p;
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2.
    p.Year = tm.tm_year + 1900;
    p.Month = tm.tm_mon + 1;
    p.Day = tm.tm_mday;
    p.Hour = tm.tm_hour;
    p.Minute = tm.tm_min;
    p.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as its minute's last
    // Cut, not rounded, so that 999999999 ns stays at 999 and never becomes 1000.
    p.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return text::EncodeDateTime(p);
}

TDateTime Date() {
    TDateTime now = Now();
    text::DateParts p = text::DecodeDateTime(now);
    return text::EncodeDate(p.Year, p.Month, p.Day);
}

std::string RandomToken() {
    std::random_device device;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int word = 0; word < 4; ++word) {
        uint32_t v = device();
        // Writes the lowest four bits first, so 0x1234ABCD becomes "dcba4321". Eight rounds per
        // word keep zero digits, which fixes the length at 32.
        for (int k = 0; k < 8; ++k, v >>= 4) token += kDigits[v & 15];
    }
    return token;
}

}  // namespace os
