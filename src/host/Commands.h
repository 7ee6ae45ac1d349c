#pragma once
// The subcommands of batchsvr. Each command is a unit of its own that adds itself to the
// command line and runs when chosen; BuildCommandLine (CommandLine.h) lists them.
#include <CLI/CLI.hpp>

// Every Add*Command registers a subcommand on app; the callback it installs sets the
// process exit status through the reference it is given.
void AddFormulaCommand(CLI::App& app, int& exitStatus);
void AddProfileCommand(CLI::App& app, int& exitStatus);
void AddDemoCommand(CLI::App& app, int& exitStatus);
void AddRunCommand(CLI::App& app, int& exitStatus);
void AddExplainCommand(CLI::App& app, int& exitStatus);
void AddReportCommand(CLI::App& app, int& exitStatus);
void AddInitCommand(CLI::App& app, int& exitStatus);
void AddLoadCommand(CLI::App& app, int& exitStatus);
void AddCheckCommand(CLI::App& app, int& exitStatus);
void AddSubmitCommand(CLI::App& app, int& exitStatus);
void AddQueueCommand(CLI::App& app, int& exitStatus);
void AddCancelCommand(CLI::App& app, int& exitStatus);
void AddServeCommand(CLI::App& app, int& exitStatus);
