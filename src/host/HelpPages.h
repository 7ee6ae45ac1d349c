#pragma once
// The manual page and the bash completion of a command line, made from its help texts
// when the program is built, so that neither says anything the --help texts do not.
#include <CLI/CLI.hpp>

#include <string>

// A man(7) page: NAME and SYNOPSIS from the program's name and description, DESCRIPTION
// from its footer, one subsection per command with its options and its footer as they
// appear in its --help, and the exit statuses, environment and files.
std::string ManPage(const CLI::App& app, const std::string& version);

// A bash completion script for the program: its commands, each command's options, and
// folders for options that take one.
std::string BashCompletion(const CLI::App& app);
