#pragma once
// The machine key store, our stand-in for the registry's local-machine hive: an INI-style
// file whose sections are key paths and whose entries are the key's values, e.g.
//   [HKEY_LOCAL_MACHINE\Software\NXR\Orvane]
//   ServerPath=/srv/orvane/
// Key paths compare without regard to case; "HKEY_LOCAL_MACHINE\" may be left out of a
// query ("Software\NXR\Orvane" finds the section above). Read-only for the system.
// Within a run the file is read once: every later store of the same path in that run
// shares what the first one read.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

class KeyStore {
public:
    // The default path: $ORVANE_REGISTRY when set and not empty, else /etc/orvane/registry.ini.
    static std::string DefaultPath();
    // Opens the store at path (DefaultPath() when empty). A missing file is an empty
    // store (Exists() false); a file that cannot be read raises EInOutError.
    explicit KeyStore(std::string path = {});

    const std::string& Path() const noexcept { return path_; }
    bool Exists() const noexcept;
    bool KeyExists(std::string_view keyPath) const;
    // A value of a key; nullopt when the key or the value is missing.
    std::optional<std::string> ReadString(std::string_view keyPath, std::string_view valueName) const;
    // All values of a key in file order (name, value); empty when the key is missing.
    std::vector<std::pair<std::string, std::string>> ReadValues(std::string_view keyPath) const;
    // Subkey names directly below keyPath, in file order.
    std::vector<std::string> SubKeys(std::string_view keyPath) const;
    // Every key of the store (normalised paths), in file order.
    std::vector<std::string> Keys() const;

    // Normalised key path: "HKEY_LOCAL_MACHINE\" prefix added when no hive is named,
    // "/" read as "\", no trailing "\".
    static std::string NormaliseKey(std::string_view keyPath);

    struct Contents;

private:
    std::string path_;
    std::shared_ptr<const Contents> contents_;
};

}  // namespace os
