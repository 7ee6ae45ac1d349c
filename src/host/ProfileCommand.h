#pragma once
// batchsvr profile: shows what a run (or, with --client, a client form) would read from
// the key store and the profile file, names every problem it finds, and never shows a
// password; --check also opens the database connections the server profile configures. --encode-password turns a password read from standard input into the form
// the server profile stores.
#include <iosfwd>

// Prints the report to out and returns the exit status: 0 when the profile was read
// without a problem, 1 when a problem was named. Texts are converted from the process
// code page to the terminal's (the locale's) code page. With checkConnections the server
// profile's database connections are opened too; one that fails is a problem.
int RunProfileReport(bool client, std::ostream& out, bool checkConnections = false);
// Reads one line (the password) from in and prints its stored form. Exit status 0, or 2
// with a message on err when there is no line to read.
int RunEncodePassword(std::istream& in, std::ostream& out, std::ostream& err);
