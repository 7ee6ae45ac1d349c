#pragma once
// Files and folders with POSIX paths ("/" separator). Failures of writing operations raise
// EInOutError naming the path and the system's reason.
//
// Writers take the permissions of the file they make (further narrowed by the umask); a
// file that exists already loses the permissions beyond them, and never gains any.
#include <string>
#include <string_view>
#include <vector>

namespace os {

bool FileExists(const std::string& path);        // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
// Why path is no regular file that this process may read (and with forWriting, write):
// "does not exist", "is a folder, not a file", "cannot be read: <the system's reason>", ...;
// "" when it is one.
std::string FileAccessProblem(const std::string& path, bool forWriting);
// Creates the folder and its parents; true when it exists afterwards (ForceDirectories).
bool ForceDirectories(const std::string& path);

inline constexpr unsigned kAnyoneMayRead = 0666;  // the usual 0644 under umask 022
inline constexpr unsigned kOwnerOnly = 0600;      // files that hold a stored password
inline constexpr unsigned kOwnerAndGroup = 0640;  // databases and logs

void AppendLine(const std::string& path, std::string_view line, unsigned mode = kAnyoneMayRead);  // line + "\n"
void AppendText(const std::string& path, std::string_view text, unsigned mode = kAnyoneMayRead);
void SaveLines(const std::string& path, const std::vector<std::string>& lines, std::string_view lineBreak = "\n",
               unsigned mode = kAnyoneMayRead);
void SaveText(const std::string& path, std::string_view text, unsigned mode = kAnyoneMayRead);
// Makes an empty file unless one exists; true when it made one.
bool CreateFileIfMissing(const std::string& path, unsigned mode);
std::string LoadText(const std::string& path);                     // raises EInOutError when missing
bool DeleteFile(const std::string& path);
// "/a/b/" + "c" style joining: inserts "/" when a is not empty and ends in none.
std::string JoinPath(std::string_view a, std::string_view b);
std::string IncludeTrailingSlash(std::string_view path);           // "" stays ""
std::string ExtractFilePath(std::string_view path);                // up to and including the last "/"
std::string ExtractFileName(std::string_view path);
bool IsAbsolutePath(std::string_view path);                        // begins with "/"

}  // namespace os
