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
// Whether a process of that id exists on this host (also one of another user), as this
// process's PID namespace sees it.
bool ProcessExists(int64_t pid);
// Which kernel runs this process and in which PID namespace: "<boot id>/<namespace>"
// (containers of one host share the boot id; each PID namespace has its own number).
// Two processes with the same text see each other's process ids; "" when it cannot be read.
std::string ProcessSpace();
// The boot id part of a ProcessSpace text: the kernel that runs the process.
std::string KernelOf(const std::string& processSpace);
// 32 hexadecimal digits straight from the system's random source: a token that names one
// holder of a lock or a row. No generator state is kept, since processes that a holder
// forks would share it, and their tokens with it.
std::string RandomToken();

}  // namespace os
