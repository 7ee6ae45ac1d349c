#pragma once
// The parts of src/ and the arrows between them that an include may follow. A part is a
// folder (a file belongs to the part of the longest folder that holds it); an arrow runs
// from a part, or one file of it, to a part, or one file of it. An include within a part
// always counts; any other include needs an arrow.
#include <filesystem>
#include <string>
#include <vector>

namespace layout {

struct Arrow {
    std::string from;  // a part, or a file of one ("services/counter/Counters.cpp")
    std::string to;    // a part, or a file of one ("dhqb01/PostfixEval.h")
    // An arrow that a link may follow and an include may not (LinkGraph.h).
    bool linkOnly = false;
};

const std::vector<std::string>& Parts();
const std::vector<Arrow>& Arrows();
// The backends: the parts that only programs link and include (the drivers, the Qt backend).
const std::vector<std::string>& Backends();
// The backend whose engine a library or header name belongs to ("platform/db/sqlite" for
// "sqlite3.h" and "PkgConfig::SQLITE3", "platform/ui/qt" for "QWidget" and "Qt6::Widgets"),
// or "" for any other name.
std::string EngineOwner(const std::string& name);
// Whether an arrow leads from a part or a file (from, of the part fromPart) to a part or a
// file (to, of the part toPart); with links, also the link-only arrows.
bool Allowed(const std::string& fromPart, const std::string& from, const std::string& toPart, const std::string& to,
             bool links = false);

// The part a path relative to src/ belongs to, or "" when no stated part holds it.
std::string PartOf(const std::string& path);

// Every quoted include of the files under srcRoot (.h, .cpp and .in) that follows no arrow,
// names no file under srcRoot, or stands in a file of no stated part, and every include in
// angle brackets of an engine's header outside its backend, as one line each:
// 'batch/X.cpp includes "dhqb01/DHQB01.h": batch -> dhqb01 is no allowed arrow',
// 'host/P.cpp includes <sqlite3.h>: the engine of platform/db/sqlite, which only its backend includes'.
std::vector<std::string> CheckIncludes(const std::filesystem::path& srcRoot);

// Every source file under srcRoot whose first line (after "#pragma once" in a header) is no
// comment saying what the file is for.
std::vector<std::string> FilesWithoutPurpose(const std::filesystem::path& srcRoot);

// The arrows between parts that close a circle ("a -> b -> a"); none when they all run
// downwards.
std::vector<std::string> Circles();

}  // namespace layout
