#pragma once
// The few facts of the machine the system reads.
#include <string>

#include "platform/text/DateTime.h"

namespace os {

std::string UserName();      // the logged-on user's name (getpwuid; $USER as a fallback)
std::string TempFolder();    // $TMPDIR or /tmp, ending in "/"
std::string HostFolder();    // folder of the running executable, ending in "/"
std::string DataFolder();    // $XDG_DATA_HOME or ~/.local/share, ending in "/"
TDateTime Now();             // local date and time, millisecond resolution
TDateTime Date();            // local date, time 0
std::string GetEnv(const char* name);  // "" when unset

}  // namespace os
