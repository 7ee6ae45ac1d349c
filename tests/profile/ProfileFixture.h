#pragma once
// A fresh installation per test: a temporary folder holding the key store (ORVANE_REGISTRY
// points at it while the fixture lives), the profile files and the alert log. TMPDIR is
// pointed into the folder too, so that nothing a test writes lands outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

class ProfileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("ORVANE_REGISTRY", root + "registry.ini");
        std::filesystem::create_directories(root + "tmp");
        env_.Set("TMPDIR", root + "tmp");
    }

    // Writes a file under root (folders created); content as given, byte for byte.
    void Write(const std::string& relative, const std::string& content) {
        std::filesystem::path p = root + relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    // The key store with the Orvane key and the given values ("Name=value" lines).
    void Registry(const std::string& orvaneValues, const std::string& more = {}) {
        Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\n" + orvaneValues + more);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines of an alert log file without their "[date-time] " stamps. A line that
    // carries a CR LF inside itself shows as two entries, the second without a stamp.
    std::vector<std::string> AlertLines(const std::string& path) const {
        std::vector<std::string> lines;
        std::string content = Read(path);
        size_t start = 0;
        for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string line = content.substr(start, end - start);
            if (!line.empty() && line[0] == '[') line.erase(0, line.find("] ") + 2);
            lines.push_back(line);
        }
        EXPECT_EQ(start, content.size()) << "a line without CR LF at the end of " << path;
        return lines;
    }
    // Every alert log file under folder/Log.
    std::vector<std::string> AlertFiles(const std::string& folder) const {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(folder + "Log", ec)) files.push_back(e.path().string());
        return files;
    }

    // Sets an environment variable for the test's duration.
    void SetEnv(const std::string& name, const std::string& value) { env_.Set(name, value); }

private:
    TempFolder folder_{"orv-profile"};
    ScopedEnv env_;  // declared after the folder, so restored before it goes

protected:
    const std::string root = folder_.Path();  // ends in "/"
};
