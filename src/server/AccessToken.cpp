// The HTTP interface's token file and the comparison of tokens.
#include "server/AccessToken.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace server {

// Reads the token that guards the HTTP interface and compares it with what a caller gives.
// ReadAccessToken opens the file, judges the open descriptor by type, mode and owner, and only
// then reads, closing it on the failing path as well. The trimmed first line is the token.
// SameToken goes through both texts to the end instead of stopping at the first difference.
std::string ReadAccessToken(const std::string& file) {
    // Opened first and judged by what was opened, so that the file cannot be swapped
    // between the look and the read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw Exception("the token file " + file + " cannot be opened: " + strerror(errno));
    struct stat st {};
    std::string text;
    try {
        if (::fstat(fd, &st) != 0) throw Exception("the token file " + file + " cannot be read: " + strerror(errno));
        if (!S_ISREG(st.st_mode)) throw Exception("the token file " + file + " is no regular file");
        // 077 picks the bits of the group and of others: 0640 leaves 040 and is refused, 0600 and
        // 0400 leave 0.
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            throw Exception("the token file " + file + " has mode " + mode +
                            ": others than its owner may use it; chmod 600 it");
        }
        if (st.st_uid != ::geteuid())
            throw Exception("the token file " + file + " belongs to user " + std::to_string(st.st_uid) +
                            ", not to the server's user " + std::to_string(::geteuid()));
        char buf[4096];
        // No further block is added once 65536 bytes are held, so a huge file cannot fill the
        // memory.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536;) text.append(buf, static_cast<size_t>(n));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    const std::string token = text::Trim(text.substr(0, text.find('\n')));
    if (token.size() < 16)
        throw Exception("the token file " + file + " holds " + (token.empty() ? "no token" : "a token of fewer than 16 "
                                                                                               "characters") +
                        " (make one with: head -c 24 /dev/urandom | base64 > FILE)");
    return token;
}

bool SameToken(const std::string& given, const std::string& token) {
    // Every byte of the longer one is looked at; the lengths count as a difference too.
    const size_t n = std::max(given.size(), token.size());
    // Differences are gathered with OR and not undone: c against d (0x63 ^ 0x64 = 0x07) keeps diff
    // nonzero to the end.
    unsigned char diff = given.size() == token.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
        diff = static_cast<unsigned char>(diff | (a ^ b));
    }
    // Two empty texts would compare equal, so an empty token matches nothing.
    return diff == 0 && !token.empty();
}

}  // namespace server
