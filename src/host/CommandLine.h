#pragma once
// batchsvr's command line as a whole: its commands, --version, the help command, one style
// for every help text, and the one boundary where every command's errors end, so that no
// error ends the program without a word.
#include <CLI/CLI.hpp>

// "batchsvr <version>", as --version prints it.
std::string BatchsvrVersion();

// Makes batchsvr's whole command line in app: every command (Commands.h), --version and
// the command "help", with the help texts in their one style. The chosen command sets
// exitStatus.
void BuildCommandLine(CLI::App& app, int& exitStatus);

// Parses argv, runs the chosen command and answers the exit status. A usage error, an
// unknown command or none at all names the commands and answers 2 (a usage error of run
// answers 3, run's "could not be started"); an error that escapes a command is printed
// with the command's name and answers 3. --help, --version and "help" answer 0.
int RunCommandLine(int argc, const char* const* argv);

// The boundary of RunCommandLine for an app that BuildCommandLine made: parses, runs the
// chosen command (which sets exitStatus) and answers as RunCommandLine does.
int ParseAndRun(CLI::App& app, const int& exitStatus, int argc, const char* const* argv);

// Help texts in one style: every description of a command or option begins with a capital
// letter and ends without a full stop. Applied to app and its commands, recursively.
void ApplyHelpStyle(CLI::App& app);
