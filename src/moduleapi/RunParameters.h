#pragma once
// The values of the run parameters that end up unquoted: the company database name is
// written into SQL as a table prefix, and the queue and the log name are parts of the run
// log's file name. The framework refuses a run whose values break these rules; a host may
// hold its values to the same rules first, so that such a run is refused before a module
// is even loaded.
#include <string>

// Letters, digits and "_" only: as a table prefix it cannot change what a statement does.
bool IsPlainDataBaseName(const std::string& name);
// No "/", "\", ".." or NUL: as part of the log file's name it cannot lead out of the log
// folder.
bool IsPlainFileNamePart(const std::string& value);
// Raises Exception naming the first of the values that breaks its rule, in this order:
// the database name, the queue, the log name.
void CheckRunParameterValues(const std::string& queueID, const std::string& dataBaseName,
                             const std::string& logName);
