#pragma once
// The folder of the run logs: "BATCH Setting" / "BATCHPath" of the server profile, read by
// the profile's path rule (absolute only when it begins with "/", anything else relative to
// the server folder, every "\" read as "/"). The batch framework writes its logs there and
// a host finds them there.
#include <string>

namespace os {
class IniFile;
}

inline constexpr const char* kBatchSettingSection = "BATCH Setting";
inline constexpr const char* kBatchPathKey = "BATCHPath";

// The value resolved against serverPath, trimmed, ending in "/"; "" when value is blank.
std::string ResolveBatchPath(const std::string& value, const std::string& serverPath);
// The log folder a profile sets, by the rule above; "" when it sets none.
std::string ReadBatchPath(const os::IniFile& profile, const std::string& serverPath);
