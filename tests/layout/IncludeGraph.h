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
};

const std::vector<std::string>& Parts();
const std::vector<Arrow>& Arrows();

// The part a path relative to src/ belongs to, or "" when no stated part holds it.
std::string PartOf(const std::string& path);

// Every quoted include of the files under srcRoot (.h, .cpp and .in) that follows no arrow,
// names no file under srcRoot, or stands in a file of no stated part, as one line each:
// 'batch/X.cpp includes "dhqb01/DHQB01.h": batch -> dhqb01 is no allowed arrow'.
std::vector<std::string> CheckIncludes(const std::filesystem::path& srcRoot);

// The arrows between parts that close a circle ("a -> b -> a"); none when they all run
// downwards.
std::vector<std::string> Circles();

}  // namespace layout
