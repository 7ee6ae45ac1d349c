#pragma once
// INI files (GetPrivateProfileString and friends) over SimpleIni. Sections and keys
// compare without regard to case; a ";" inside a value is part of the value; a key that
// occurs twice is listed once, at its first position. The file is read when the object
// is made; a missing file reads as empty (every read gives its default). Within a run a
// file is read once: every later object of the same path in that run shares what the
// first one read.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class IniFile {
public:
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const noexcept { return path_; }
    bool Exists() const noexcept;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The value as written (surrounding blanks removed), or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value read as a decimal integer, def when missing or not a number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Every "name=value" entry of the section in file order (ReadSectionValues).
    std::vector<std::string> ReadSectionValues(std::string_view section) const;
    std::vector<std::string> ReadSection(std::string_view section) const;  // key names
    std::vector<std::string> ReadSections() const;

private:
    std::string path_;
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace os
