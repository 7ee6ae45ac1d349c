// INI files over SimpleIni, read once, with sections and keys found without regard to case.
#include "platform/os/IniFile.h"

#include <SimpleIni.h>

#include "platform/core/RunScope.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

namespace os {

// Multi-key mode keeps every occurrence of a repeated key in load order; reads then take
// the first one, which is the entry the suite's profile readers have always taken
// (with multi-key off the library would let the last occurrence win).
struct IniFile::Impl {
    CSimpleIniA ini{false, true, false};
    bool exists = false;

    const char* Value(std::string_view section, std::string_view key) const {
        return ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
    }

    std::vector<std::string> Keys(std::string_view section) const {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(std::string(section).c_str(), names);
        names.sort(CSimpleIniA::Entry::LoadOrder());
        std::vector<std::string> r;
        for (const auto& e : names) r.emplace_back(e.pItem);
        return r;
    }
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    impl_ = ReadOncePerRun<Impl>(path_, [this] {
        auto impl = std::make_shared<Impl>();
        // The texts are bytes of the process code page: no conversion on load.
        impl->ini.SetUnicode(false);
        if (FileExists(path_)) impl->exists = impl->ini.LoadFile(path_.c_str()) >= 0;
        return impl;
    });
}

bool IniFile::Exists() const noexcept { return impl_->exists; }

IniFile::~IniFile() = default;

bool IniFile::SectionExists(std::string_view section) const {
    return impl_->ini.GetSection(std::string(section).c_str()) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return impl_->Value(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const char* v = impl_->Value(section, key);
    return v ? text::Trim(v) : std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const char* v = impl_->Value(section, key);
    if (!v) return def;
    auto n = text::TryStrToInt(v);
    return n ? *n : def;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> r;
    for (const std::string& key : impl_->Keys(section)) {
        const char* v = impl_->Value(section, key);
        r.push_back(key + "=" + (v ? text::Trim(v) : std::string{}));
    }
    return r;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const { return impl_->Keys(section); }

std::vector<std::string> IniFile::ReadSections() const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> r;
    for (const auto& e : names)
        if (*e.pItem) r.emplace_back(e.pItem);  // entries before any section have no name
    return r;
}

}  // namespace os
