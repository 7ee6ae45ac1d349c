#pragma once
// The token that submitting and cancelling over HTTP need: read from a file that only its
// owner may read (mode 0600 or 0400), so that the token is as safe as the file. A file
// that the group or others may read or write, or that belongs to another user than the
// server's, is refused: anyone who could read it could submit runs.
#include <string>

namespace server {

// The token of the file: its first line without blanks around it. Raises Exception naming
// the file and what is wrong with it (missing, not a regular file, its mode or owner, empty,
// shorter than 16 characters).
std::string ReadAccessToken(const std::string& file);

// Whether given equals token, in a time that does not depend on where they differ.
bool SameToken(const std::string& given, const std::string& token);

}  // namespace server
