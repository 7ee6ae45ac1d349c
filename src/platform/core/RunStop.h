#pragma once
// A request that the run under way in this process stop between two records: what a host
// sets when it is told to end a run (a signal, a cancel from its queue), and what the batch
// framework's record loop looks at once per record. The run then stops as a run does that
// must not go on: the records done so far stay committed, its counts, result texts and log
// are written as they are, and Execute raises. One flag for the whole process, in the
// library that the host and every module it loads share.
#include <string>

// Asks the run to stop. Safe in a signal handler.
void RequestRunStop() noexcept;
// Whether a stop was asked for (and not withdrawn since).
bool RunStopRequested() noexcept;
// Withdraws the request, for a host that starts another run afterwards.
void ClearRunStop() noexcept;

// The text a run that stops on request records ("Stopped on request before Item X: ... !!"),
// where: the first record not done, or the step it was waiting in.
std::string RunStoppedText(const std::string& where);
