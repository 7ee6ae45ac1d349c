// The run log folder of the server profile, by the profile's path rule.
#include "profile/BatchPath.h"

#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/text/AnsiText.h"
#include "profile/OrvaneINI.h"

std::string ResolveBatchPath(const std::string& value, const std::string& serverPath) {
    const std::string folder = text::Trim(value);
    if (folder.empty()) return {};
    return os::IncludeTrailingSlash(ResolvePath(folder, os::IncludeTrailingSlash(serverPath)));
}

std::string ReadBatchPath(const os::IniFile& profile, const std::string& serverPath) {
    return ResolveBatchPath(profile.ReadString(kBatchSettingSection, kBatchPathKey, ""), serverPath);
}
