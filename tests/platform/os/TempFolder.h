/*
 * Creates a uniquely named folder on construction, builds paths inside it by plain concatenation
 * onto a path ending in a slash, and deletes the folder with its contents on destruction.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orv-os-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so tmpl then holds the real name; a failure
        // leaves the path empty.
        path_ = ::mkdtemp(tmpl.data()) ? tmpl + "/" : std::string{};
    }
    ~TempFolder() {
        std::error_code ec;
        // The empty path of a failed creation is skipped, and the error code keeps a failed
        // removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};
