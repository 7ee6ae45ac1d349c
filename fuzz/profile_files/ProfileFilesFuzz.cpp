// The machine key store and the INI reader on any file: read without a crash, and what one
// call lists the others find again. Each input is written to a file of its own folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"

namespace {
std::string gFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string folder = (getenv("TMPDIR") && *getenv("TMPDIR") ? std::string(getenv("TMPDIR")) : std::string("/tmp")) +
                         "/orv-fuzz-profile-XXXXXX";
    if (!mkdtemp(folder.data())) abort();
    static std::string made = folder;
    gFile = folder + "/input.ini";
    std::atexit([] {
        ::unlink(gFile.c_str());
        ::rmdir(made.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::SaveText(gFile, FuzzText(data, size));
    try {
        os::KeyStore store(gFile);
        for (const std::string& key : store.Keys()) {
            FUZZ_CHECK(store.KeyExists(key), "a listed key is not found: " + Shown(key));
            const auto values = store.ReadValues(key);
            for (size_t i = 0; i < values.size(); ++i) {
                // A value read by its name is its first value of that name.
                bool first = true;
                for (size_t j = 0; j < i; ++j) first = first && !text::SameText(values[j].first, values[i].first);
                if (!first) continue;
                const auto read = store.ReadString(key, values[i].first);
                FUZZ_CHECK(read && *read == values[i].second,
                           "value " + Shown(values[i].first) + " of " + Shown(key) + " reads otherwise");
            }
            store.SubKeys(key);
        }
        store.SubKeys("HKEY_LOCAL_MACHINE");
    } catch (const Exception&) {
        // A file the key store refuses is an answer; the property holds for what it lists.
    }
    try {
        os::IniFile ini(gFile);
        for (const std::string& section : ini.ReadSections()) {
            FUZZ_CHECK(ini.SectionExists(section), "a listed section is not found: " + Shown(section));
            for (const std::string& key : ini.ReadSection(section)) {
                FUZZ_CHECK(ini.ValueExists(section, key), "a listed key is not found: " + Shown(key));
                ini.ReadString(section, key, "");
                ini.ReadInteger(section, key, 0);
            }
            ini.ReadSectionValues(section);
        }
    } catch (const Exception&) {
        // A file the INI reader refuses is an answer; the property holds for what it lists.
    }
    return 0;
}
