// The machine key store: the registry's local-machine hive as an INI-style file of key paths.
#include "platform/os/KeyStore.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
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

// Sections and values are found by their names with ASCII letters folded (the store's
// rule), through indexes built while the file is read, so that a store of many keys or of
// many values in one key is read and searched in time in proportion to its size.
struct KeyStore::Contents {
    struct Section {
        std::string key;
        std::vector<std::pair<std::string, std::string>> values;
        std::unordered_map<std::string, size_t> valueIndex;  // folded name -> the first value of that name
    };
    bool exists = false;
    std::vector<Section> sections;                         // in file order, one per key
    std::unordered_map<std::string, size_t> sectionIndex;  // folded key -> section
    // Folded key -> the names of the keys directly below it, each once in the spelling and
    // at the place where it first occurs. Every key that has a key below it is here.
    std::unordered_map<std::string, std::vector<std::string>> subKeys;

    const Section* Find(std::string_view normalisedKey) const {
        auto it = sectionIndex.find(text::UpperCase(normalisedKey));
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }
    void Read(const std::string& path);
    void AddSubKeys(const std::string& key, std::unordered_set<std::string>& listed);
};

void KeyStore::Contents::AddSubKeys(const std::string& key, std::unordered_set<std::string>& listed) {
    const std::string folded = text::UpperCase(key);
    // Every key above this one lists the next part of its path, unless one listed it before.
    for (size_t sep = folded.find('\\'); sep != std::string::npos;) {
        const size_t next = folded.find('\\', sep + 1);
        const size_t end = next == std::string::npos ? folded.size() : next;
        if (listed.insert(folded.substr(0, end)).second)
            subKeys[folded.substr(0, sep)].push_back(key.substr(sep + 1, end - sep - 1));
        sep = next;
    }
}

void KeyStore::Contents::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(err), err);
    }
    exists = true;
    std::unordered_set<std::string> listed;  // folded keys already listed below their parent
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
            // A key written again (in any case) adds to the first one.
            auto [it, added] = sectionIndex.try_emplace(text::UpperCase(key), sections.size());
            if (added) {
                AddSubKeys(key, listed);
                sections.push_back({std::move(key), {}, {}});
            }
            current = &sections[it->second];
            continue;
        }
        auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string name = text::Trim(std::string_view(t).substr(0, eq));
        // The first one written counts.
        if (!current->valueIndex.try_emplace(text::UpperCase(name), current->values.size()).second) continue;
        current->values.emplace_back(std::move(name), text::Trim(std::string_view(t).substr(eq + 1)));
    }
    if (in.bad()) {
        int err = errno;
        throw EInOutError("Cannot read file \"" + path + "\". " + std::strerror(err), err);
    }
}

KeyStore::KeyStore(std::string path) : path_(path.empty() ? DefaultPath() : std::move(path)) {
    contents_ = ReadOncePerRun<Contents>(path_, [this] {
        auto contents = std::make_shared<Contents>();
        if (FileExists(path_)) contents->Read(path_);
        return contents;
    });
}

bool KeyStore::Exists() const noexcept { return contents_->exists; }

bool KeyStore::KeyExists(std::string_view keyPath) const {
    const std::string key = text::UpperCase(NormaliseKey(keyPath));
    return contents_->sectionIndex.count(key) != 0 || contents_->subKeys.count(key) != 0;
}

std::optional<std::string> KeyStore::ReadString(std::string_view keyPath, std::string_view valueName) const {
    const Contents::Section* s = contents_->Find(NormaliseKey(keyPath));
    if (!s) return std::nullopt;
    auto it = s->valueIndex.find(text::UpperCase(valueName));
    if (it == s->valueIndex.end()) return std::nullopt;
    return s->values[it->second].second;
}

std::vector<std::pair<std::string, std::string>> KeyStore::ReadValues(std::string_view keyPath) const {
    const Contents::Section* s = contents_->Find(NormaliseKey(keyPath));
    return s ? s->values : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> KeyStore::Keys() const {
    std::vector<std::string> result;
    result.reserve(contents_->sections.size());
    for (const Contents::Section& s : contents_->sections) result.push_back(s.key);
    return result;
}

std::vector<std::string> KeyStore::SubKeys(std::string_view keyPath) const {
    auto it = contents_->subKeys.find(text::UpperCase(NormaliseKey(keyPath)));
    return it == contents_->subKeys.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace os
