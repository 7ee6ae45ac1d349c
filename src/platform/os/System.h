#pragma once
// The few facts of the machine the system reads.
#include <cstdint>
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
std::string ComputerName();  // the host name; "localhost" when it cannot be read
int64_t ProcessID();         // this process
// Whether a process of that id exists on this host (also one of another user).
bool ProcessExists(int64_t pid);

}  // namespace os
