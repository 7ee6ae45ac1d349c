#pragma once
// batchsvr's command line as a whole: its commands, --version, the help command, one style
// for every help text, and the one boundary where every command's errors end, so that no
// error ends the program without a word.
#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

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
// letter and ends without a full stop; an option shows the type name it was given (FILE,
// N, or the words it takes, html|csv|json), never CLI11's texts of its checks or of the
// options it needs or excludes, which its description says in words; a positional is
// named by what it is (BATCH), without CLI11's name of its C++ type (TEXT). Applied to
// app and its commands, recursively.
void ApplyHelpStyle(CLI::App& app);

// The type name an option's help shows. Our type names hold no colon: what follows one is
// the text CLI11 appends for a check (":{936,950,65001}").
std::string HelpTypeName(const CLI::Option& option);
// The words an option takes, when its type name lists them ("html|csv|json"); else none.
std::vector<std::string> HelpTypeWords(const CLI::Option& option);
// A command's usage line as its --help gives it, without "Usage: ", for example
// "batchsvr run [OPTIONS] BATCH"; program names the program.
std::string UsageLine(const CLI::App& command, const std::string& program);

// What a command's help says below its options, in the one order every command's help
// gives it: what it does beyond its description, one or more examples, its exit statuses.
struct HelpFooter {
    std::string About;                                              // lines of at most 100 columns, paragraphs apart
    std::vector<std::string> Examples;                              // whole command lines, continued after a backslash
    std::vector<std::pair<std::string, std::string>> ExitStatuses;  // "0", what it means
};
// The footer's text: About, then "Example:" (or "Examples:") with each command line
// indented, then "Exit status:" with one status a line, its meaning wrapped beside it.
std::string HelpFooterText(const HelpFooter& footer);
