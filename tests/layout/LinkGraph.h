#pragma once
// The libraries the build's targets link, held against the arrows of IncludeGraph.h. The
// build writes what each target states (cmake/LinkGraph.cmake); a target under src/ belongs
// to the part that holds all of its sources, else to the part of its folder. A link runs
// from the target's part to the part of the target it links, and must follow an arrow
// (link-only arrows too). Besides:
//   - a backend is linked only by a program: an executable, or a shared library outside the
//     platform (a batch module, a service library), which carries its own copy of the engine;
//   - an engine's library (PkgConfig::SQLITE3, PkgConfig::ODBC, Qt6::...) only by its backend;
//   - an interface library without sources that links something stands for what it links.
// Tests, benchmarks and fuzz targets (outside src/) are not held to the arrows.
#include <filesystem>
#include <string>
#include <vector>

namespace layout {

// Every link of a target under srcRoot that the rules above forbid, one line each:
// 'orv_profile (profile) links orv_db_sqlite_objects (platform/db/sqlite): only a program
// links a backend'. A link graph that cannot be read is one line saying why.
std::vector<std::string> CheckLinks(const std::filesystem::path& linkGraph, const std::filesystem::path& srcRoot);

}  // namespace layout
