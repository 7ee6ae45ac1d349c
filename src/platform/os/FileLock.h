#pragma once
// Locks that the kernel keeps for an open file (open file description locks on single
// bytes): held while the object lives and dropped by the kernel however the process ends,
// a killed one too. Every open of the file on the same kernel sees them, in this process
// or any other, whatever PID namespace or container it runs in, so that they tell whether
// a process that said it holds one still lives where process numbers cannot.
#include <cstdint>
#include <memory>
#include <string>

namespace os {

class ByteLock {
public:
    // The write lock on byte offset of file, or nullptr when another open of the file holds
    // a lock there. create: a missing file is made with mode (else: nullptr for it). Raises
    // EInOutError when the file cannot be opened or locked for another reason.
    static std::unique_ptr<ByteLock> TryTake(const std::string& file, int64_t offset, bool create, unsigned mode);
    ~ByteLock();
    ByteLock(const ByteLock&) = delete;
    ByteLock& operator=(const ByteLock&) = delete;

private:
    explicit ByteLock(int fd) : fd_(fd) {}
    int fd_;
};

enum class ByteLockState { Held, Free, NoFile, Unknown };
// Whether an open of file holds a lock on byte offset: Held, Free, NoFile when there is no
// such file, Unknown when it cannot be opened for reading.
ByteLockState ProbeByteLock(const std::string& file, int64_t offset);

}  // namespace os
