#pragma once
// How many workers the host lets a run compute its records with. The six run parameters
// are fixed, so the host's choice reaches every module through the environment, as the
// run lock's does (BatchRunLock.h). A batch that computes its records apart from writing
// them (DHQB01) computes them with that many threads; every other batch runs as it always
// has, whatever the value.
#include <string>

// "1" (or unset) to "64".
inline constexpr const char* kRunWorkersEnv = "ORVANE_RUN_WORKERS";
inline constexpr int kMaxRunWorkers = 64;

// The host's choice: 1 when unset; raises Exception naming the variable for a value that
// is no whole number from 1 to kMaxRunWorkers.
int RequestedRunWorkers();
