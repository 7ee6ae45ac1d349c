#pragma once
// The options of a batch run, shared by the commands that set a run up (batchsvr run, and
// batchsvr explain, which computes single records of one): their definitions, the checks
// of what can be known before the module runs, the six run parameters built from them, the
// module found through the server profile and loaded.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "moduleapi/ModuleLoader.h"
#include "platform/variant/Variant.h"

struct RunOptions {
    std::string batch;
    std::string queue;
    std::string company;
    std::string user;
    std::string database;
    std::string logName;
    std::vector<std::string> conditions;     // -k/--condition N=VALUE
    std::vector<std::string> oldConditions;  // --cond, the earlier spelling of --condition
    std::string conditionCount;              // --condition-count, "" when not given
    std::string oldConditionCount;           // --conditions, its earlier spelling
    bool noLog = false;
    std::string tail;
    // batchsvr explain: nothing is logged, so no queue is needed; with lastRun the batch
    // takes the conditions it keeps of the last run, and says itself what it lacks.
    bool explaining = false;
    bool lastRun = false;
};

// Adds BATCH and the options that make the run parameters to command.
void AddRunOptions(CLI::App& command, RunOptions& options);

// The module's file in the profile's work DLL folders, and the profile's log folder.
struct RunInstallation {
    std::string moduleFile;
    std::string logFolder;
};

// A run's parameters and where its module is.
struct RunSetUp {
    Variant parameters;  // the six run parameters
    RunInstallation installation;
};

// Checks what can be known before the module runs (the batch name, the options a run
// needs, the run values the framework would refuse, the conditions against what the batch
// publishes, the profile and the module's file) and builds the six run parameters.
// Raises Exception (EHostError) with the reason.
RunSetUp BuildRunParameters(const RunOptions& options);

// Loads the module of the installation. Raises EHostError with the reason.
TLoadedModule LoadRunModule(const RunInstallation& installation);

// The help on the options and the conditions, with those the named batch publishes, for a
// command's footer (what it says of "a run" holds for every command that sets one up):
// what a run needs and where its log and module are, then ConditionsHelp.
std::string RunOptionsHelp(const std::string& batch);
// The help on the conditions, with those the named batch publishes.
std::string ConditionsHelp(const std::string& batch);

// The batches a run can find: the modules <BATCH>S.so of the server profile's work DLL
// folders, or, when the profile cannot be read, of the program's own library folder (the
// build's lib/, an installation's lib/orvane/). Sorted, each once.
std::vector<std::string> InstalledBatches();
