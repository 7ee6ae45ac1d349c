// The machine key store: the registry's local-machine hive as an INI-style file of key paths.
#include "platform/os/KeyStore.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

// The store is parsed here rather than through the INI library: key paths are long,
// contain backslashes and are matched by prefix for SubKeys, and values are taken exactly
// as written after the "=" (blanks around them removed; quotes and ";" kept), so that a
// path or a connection text never loses characters.

namespace os {

namespace {

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::SameText(s.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string KeyStore::DefaultPath() {
    std::string env = GetEnv("ORVANE_REGISTRY");
    return env.empty() ? "/etc/orvane/registry.ini" : env;
}

std::string KeyStore::NormaliseKey(std::string_view keyPath) {
    std::string k(text::Trim(keyPath));
    for (char& c : k)
        if (c == '/') c = '\\';
    // Collapse doubled separators and drop leading and trailing ones.
    std::string r;
    for (char c : k) {
        if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
        r += c;
    }
    // Blanks before a trailing separator end the path once the separator is gone: a key is
    // found again under the name it is listed by.
    for (size_t before = std::string::npos; before != r.size();) {
        before = r.size();
        while (!r.empty() && r.back() == '\\') r.pop_back();
        r = text::TrimRight(r);
    }
    if (!StartsWithText(r, "HKEY_")) r = r.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + r;
    return r;
}

KeyStore::KeyStore(std::string path) : path_(path.empty() ? DefaultPath() : std::move(path)) {
    if (!FileExists(path_)) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        int err = errno;
        throw EInOutError("Cannot open file \"" + path_ + "\". " + std::strerror(err), err);
    }
    exists_ = true;
    std::string line;
    Section* current = nullptr;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        std::string t = text::Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            std::string key = NormaliseKey(std::string_view(t).substr(1, t.size() - 2));
            current = nullptr;
            for (Section& s : sections_)
                if (text::SameText(s.key, key)) current = &s;
            if (!current) {
                sections_.push_back({key, {}});
                current = &sections_.back();
            }
            continue;
        }
        auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string name = text::Trim(std::string_view(t).substr(0, eq));
        std::string value = text::Trim(std::string_view(t).substr(eq + 1));
        bool known = false;
        for (auto& [n, v] : current->values)
            if (text::SameText(n, name)) known = true;  // the first one written counts
        if (!known) current->values.emplace_back(std::move(name), std::move(value));
    }
    if (in.bad()) {
        int err = errno;
        throw EInOutError("Cannot read file \"" + path_ + "\". " + std::strerror(err), err);
    }
}

bool KeyStore::KeyExists(std::string_view keyPath) const {
    std::string key = NormaliseKey(keyPath);
    for (const Section& s : sections_)
        if (text::SameText(s.key, key) || StartsWithText(s.key, key + "\\")) return true;
    return false;
}

std::optional<std::string> KeyStore::ReadString(std::string_view keyPath, std::string_view valueName) const {
    std::string key = NormaliseKey(keyPath);
    for (const Section& s : sections_) {
        if (!text::SameText(s.key, key)) continue;
        for (const auto& [n, v] : s.values)
            if (text::SameText(n, valueName)) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> KeyStore::ReadValues(std::string_view keyPath) const {
    std::string key = NormaliseKey(keyPath);
    for (const Section& s : sections_)
        if (text::SameText(s.key, key)) return s.values;
    return {};
}

std::vector<std::string> KeyStore::Keys() const {
    std::vector<std::string> result;
    for (const Section& s : sections_) {
        bool seen = false;
        for (const std::string& k : result) seen = seen || text::SameText(k, s.key);
        if (!seen) result.push_back(s.key);
    }
    return result;
}

std::vector<std::string> KeyStore::SubKeys(std::string_view keyPath) const {
    std::string prefix = NormaliseKey(keyPath) + "\\";
    std::vector<std::string> result;
    for (const Section& s : sections_) {
        if (!StartsWithText(s.key, prefix)) continue;
        std::string rest = s.key.substr(prefix.size());
        std::string child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const std::string& c : result)
            if (text::SameText(c, child)) seen = true;
        if (!seen && !child.empty()) result.push_back(child);
    }
    return result;
}

}  // namespace os
