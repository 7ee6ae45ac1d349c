#pragma once
// The daily alert log: where library code with no window and no caller to tell writes
// what went wrong. One file per day, "Alert_ZOPALGenerator_YYYYMMDD.log", in the "Log"
// folder under the installation's base folder; every line carries its own time stamp
// and the file is opened and closed once per line, so nothing stays open between calls.
#include <exception>
#include <string>
#include <vector>

#include "platform/text/DateTime.h"

// The machine key that names the installation folders (values ServerPath, ClientPath,
// ProfileType); shared by the profile readers and the log.
inline constexpr const char* kOrvaneKey = "HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane";

// Writes the report block for Error (may be null), each line as WriteAlertLog writes it.
// Never raises: a line that cannot be written is lost and the next one is tried.
void WriteErrorReport(const std::exception* Error, const std::string& Where,
                      const std::string& ProgrammerMessage);
// Appends "[<local date-time>] " + Text + CR LF to today's file, creating the folder
// when needed. False when the line could not be written; never raises.
bool WriteAlertLog(const std::string& Text);
// The key store's ClientPath, else its ServerPath, else the user's temporary folder,
// else "/tmp/". Never empty.
std::string GetLogBaseFolder();
// Appends every line as WriteAlertLog does, with one opening of the file for all of them
// (a whole run log may come this way). False when they could not be written; never raises.
bool WriteAlertLogLines(const std::vector<std::string>& Lines);
// WriteAlertLog with the given local date-time for the file's date and the stamp.
bool WriteAlertLogAt(const std::string& Text, TDateTime When);
// The folder WriteAlertLog writes to (GetLogBaseFolder() + "Log"), and the day's file in it.
std::string GetAlertLogFolder();
std::string GetAlertLogFileName(TDateTime When);
