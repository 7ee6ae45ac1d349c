// Files and folders with POSIX paths; failed writes raise errors naming the path and the reason.
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Exception.h"

namespace os {

namespace {

// The error number is a parameter because a close between the failure and this call may change
// errno; such callers save it first.
[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw EInOutError(std::string(what) + " \"" + path + "\". " + std::strerror(err), err);
}

// A file made before with wider permissions keeps none beyond mode.
void NarrowPermissions(int fd, const std::string& path, unsigned mode) {
    if (mode == kAnyoneMayRead) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    // The intersection can only remove bits: 0644 with mode 0600 becomes 0600, while 0400 stays
    // 0400 and needs no fchmod.
    const mode_t wanted = st.st_mode & 07777 & static_cast<mode_t>(mode);
    if (wanted != (st.st_mode & 07777) && ::fchmod(fd, wanted) != 0) {
        const int err = errno;
        ::close(fd);
        Fail("Cannot restrict the permissions of file", path, err);
    }
}

// Writes all of data to a file opened with flags; partial writes are retried so that a
// line is never cut short without an error.
void WriteFile(const std::string& path, int flags, std::string_view data, const char* openWhat, unsigned mode) {
    // The mode counts only when open creates the file, and the umask reduces it further; an
    // existing file keeps its own, hence the next step. O_CLOEXEC keeps the descriptor out of
    // programs started by exec.
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) Fail(openWhat, path, errno);
    // This comes before the first write, so when the permissions cannot be restricted the error is
    // raised with no text written.
    NarrowPermissions(fd, path, mode);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may take less than asked: of 10 bytes with 4 taken, p moves on by 4 and 6 are left
        // for the next round. EINTR means nothing was taken, so the same range is tried again.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            Fail("Cannot write to file", path, err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (::close(fd) != 0) Fail("Cannot write to file", path, errno);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links: a link to a regular file counts, a dangling one does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns the reason as a phrase to follow the file's name, or "" when there is no obstacle.
std::string FileAccessProblem(const std::string& path, bool forWriting) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // The empty path is tested before errno, which stat has not set in that case.
        if (path.empty() || errno == ENOENT) return "does not exist";
        return std::string("cannot be reached: ") + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (forWriting && ::access(path.c_str(), W_OK) != 0) return std::string("cannot be written: ") + std::strerror(errno);
    return {};
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    // Creates the parents from the top down. For "/a/b" the cuts are at 2 and 4, giving "/a" and
    // then "/a/b"; starting at 1 keeps the leading slash from producing an empty part.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // EEXIST is also reported when a plain file has that name, so the final DirectoryExists
        // decides the result.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return DirectoryExists(path);
}

void AppendLine(const std::string& path, std::string_view line, unsigned mode) {
    // Line and break are joined first so that they are handed to write together, not as two
    // appends that another writer could come between.
    std::string data(line);
    data += '\n';
    AppendText(path, data, mode);
}

void AppendText(const std::string& path, std::string_view text, unsigned mode) {
    // With O_APPEND each write goes to the end of the file as it is at that moment, even if others
    // have extended it.
    WriteFile(path, O_CREAT | O_APPEND, text, "Cannot open file", mode);
}

void SaveLines(const std::string& path, const std::vector<std::string>& lines, std::string_view lineBreak,
               unsigned mode) {
    // The break follows the last line too: "a" and "b" with "\n" give "a\nb\n". No lines give an
    // empty file.
    std::string data;
    for (const std::string& l : lines) {
        data += l;
        data += lineBreak;
    }
    SaveText(path, data, mode);
}

void SaveText(const std::string& path, std::string_view text, unsigned mode) {
    // O_TRUNC drops the old content at open, before any new text is written.
    WriteFile(path, O_CREAT | O_TRUNC, text, "Cannot create file", mode);
}

bool CreateFileIfMissing(const std::string& path, unsigned mode) {
    // O_EXCL makes the test and the creation one step, so of several callers racing for the same
    // path only one gets true.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (errno == EEXIST) return false;
        Fail("Cannot create file", path, errno);
    }
    ::close(fd);
    return true;
}

std::string LoadText(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open file", path, errno);
    std::string r;
    char buf[65536];
    for (;;) {
        // Reading until 0 needs no size beforehand, and appending by count keeps zero bytes.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            Fail("Cannot read file", path, err);
        }
        if (n == 0) break;
        r.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return r;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string JoinPath(std::string_view a, std::string_view b) {
    // With an empty a, b is returned unchanged, so "/b" stays absolute.
    if (a.empty()) return std::string(b);
    // "/a/" with "/b" and "/a" with "b" both give "/a/b"; "/a" with "" gives "/a/".
    std::string r(a);
    // A part that begins with a separator is relative to a, never a second root.
    if (r.back() == '/' && !b.empty() && b.front() == '/') b.remove_prefix(1);
    else if (r.back() != '/' && (b.empty() || b.front() != '/')) r += '/';
    r += b;
    return r;
}

std::string IncludeTrailingSlash(std::string_view path) {
    std::string r(path);
    // An empty path stays empty, since a slash would turn it into the root.
    if (!r.empty() && r.back() != '/') r += '/';
    return r;
}

std::string ExtractFilePath(std::string_view path) {
    auto p = path.rfind('/');
    // The slash stays with the folder, so "/a/b.txt" splits into "/a/" and "b.txt", and the two
    // parts joined give the path again.
    return p == std::string_view::npos ? std::string{} : std::string(path.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view path) {
    auto p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace os
