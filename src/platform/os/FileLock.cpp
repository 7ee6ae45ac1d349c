// Byte locks of open file descriptions: who holds one, seen from any process of the kernel.
#include "platform/os/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Exception.h"

namespace os {
namespace {

struct flock Range(short type, int64_t offset) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(offset);
    l.l_len = 1;
    l.l_pid = 0;  // required for open file description locks
    return l;
}

[[noreturn]] void Fail(const char* what, const std::string& file, int err) {
    throw EInOutError(std::string(what) + " \"" + file + "\". " + std::strerror(err), err);
}

// Whether fd is still the file that the path names: a lock on a file that was removed or
// replaced meanwhile guards nothing anyone else can find.
bool StillNamed(int fd, const std::string& file) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<ByteLock> ByteLock::TryTake(const std::string& file, int64_t offset, bool create, unsigned mode) {
    // A few passes: each one either locks the file the path names or saw it replaced.
    for (int pass = 0; pass < 8; ++pass) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), static_cast<mode_t>(mode));
        if (fd < 0) {
            if (!create && errno == ENOENT) return nullptr;
            Fail("Cannot open the lock file", file, errno);
        }
        struct flock l = Range(F_WRLCK, offset);
        if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EAGAIN || err == EACCES) return nullptr;
            Fail("Cannot lock the file", file, err);
        }
        if (StillNamed(fd, file)) return std::unique_ptr<ByteLock>(new ByteLock(fd));
        ::close(fd);
        if (!create) return nullptr;
    }
    Fail("Cannot lock the file (it is replaced again and again)", file, EAGAIN);
}

ByteLock::~ByteLock() { ::close(fd_); }

ByteLockState ProbeByteLock(const std::string& file, int64_t offset) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ByteLockState::NoFile : ByteLockState::Unknown;
    struct flock l = Range(F_RDLCK, offset);
    const int rc = ::fcntl(fd, F_OFD_GETLK, &l);
    ::close(fd);
    if (rc != 0) return ByteLockState::Unknown;
    return l.l_type == F_UNLCK ? ByteLockState::Free : ByteLockState::Held;
}

}  // namespace os
