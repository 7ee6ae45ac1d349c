// The allowed include arrows between the parts of src/, and the scan that holds the tree
// against them.
#include "layout/IncludeGraph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace layout {
namespace {

// The platform's public parts; its backends (the drivers and the Qt backend) are parts of
// their own that only the programs which register them include.
const char* const kPlatform = "platform/core platform/text platform/variant platform/os "
                              "platform/automation platform/db platform/ui";

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        if (w == "platform") {
            std::vector<std::string> all = Words(kPlatform);
            words.insert(words.end(), all.begin(), all.end());
        } else {
            words.push_back(w);
        }
    }
    return words;
}

bool Within(const std::string& path, const std::string& prefix) {
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '/');
}

}  // namespace

const std::vector<std::string>& Parts() {
    static const std::vector<std::string> parts = Words(
        "platform "
        "platform/db/sqlite platform/db/odbc platform/ui/qt "
        "serviceapi moduleapi sqltext profile controls uiconv batch dhqb01 module "
        "services/langlib services/glyphlib services/counter report schema demo server host tools/gallery");
    return parts;
}

const std::vector<Arrow>& Arrows() {
    static const std::vector<Arrow> arrows = [] {
        // Each part with what it may include, from the bottom up. "platform" stands for
        // the platform's public parts.
        const std::pair<const char*, const char*> table[] = {
            {"platform/text", "platform/core"},
            {"platform/variant", "platform/core platform/text"},
            {"platform/os", "platform/core platform/text platform/variant"},
            {"platform/automation", "platform/core platform/text platform/variant platform/os"},
            {"platform/db", "platform/core platform/text platform/variant platform/os"},
            {"platform/ui", "platform/core platform/text"},
            {"platform/db/sqlite", "platform/db platform/core platform/text platform/variant platform/os"},
            {"platform/db/odbc", "platform/db platform/core platform/text platform/variant platform/os"},
            {"platform/ui/qt", "platform/ui platform/core platform/text"},
            // The interfaces of what is loaded at run time: the service libraries' exports
            // and the batch modules' export.
            {"serviceapi", "platform"},
            {"moduleapi", "platform"},
            // The parts the framework stands on.
            {"sqltext", "platform"},
            {"profile", "serviceapi platform"},
            {"controls", "profile serviceapi platform"},
            {"uiconv", "controls profile serviceapi platform"},
            // The framework, the batches on it, the controllers that a module carries.
            {"batch", "uiconv controls profile sqltext moduleapi serviceapi platform"},
            {"dhqb01", "batch uiconv controls profile sqltext moduleapi serviceapi platform"},
            {"module", "batch uiconv controls profile sqltext moduleapi serviceapi platform"},
            // Beside each other at the top: the host (which loads batch modules and so knows
            // none but the formula evaluator, which its formula command uses), the demo, the
            // tools, and the service libraries (loaded by identifier or name, never included).
            // The suggestion report reads a run's tables through the installation's alias.
            {"report", "profile platform"},
            // The schema files' model: the databases of an installation are made from it
            // (by the host's init and by the demo), and a company's data judged by it.
            {"schema", "profile platform"},
            // The batch server: its queue in the main database (reached as the report reaches
            // a company), the loop that runs the rows in child processes, the status page.
            {"server", "report schema profile platform"},
            {"host", "dhqb01/PostfixEval.h server report schema demo profile sqltext moduleapi platform platform/ui/qt"},
            {"demo", "dhqb01 schema profile sqltext platform"},
            {"tools/gallery", "batch uiconv controls profile platform platform/ui/qt"},
            {"services/langlib", "serviceapi platform"},
            {"services/glyphlib", "serviceapi platform"},
            {"services/counter", "serviceapi platform"},
            // The counter library's entry connects the service through the server profile.
            {"services/counter/Counters.cpp", "profile"},
        };
        // What a link may follow besides: a batch module's entry is linked with the
        // controllers that every module carries (module/BatchModule.cmake).
        const std::pair<const char*, const char*> linkOnly[] = {
            {"dhqb01/DHQB01S.cpp", "module"},
        };
        std::vector<Arrow> out;
        for (const auto& [from, to] : table)
            for (const std::string& target : Words(to)) out.push_back({from, target});
        for (const auto& [from, to] : linkOnly)
            for (const std::string& target : Words(to)) out.push_back({from, target, true});
        return out;
    }();
    return arrows;
}

const std::vector<std::string>& Backends() {
    static const std::vector<std::string> backends = {"platform/db/sqlite", "platform/db/odbc", "platform/ui/qt"};
    return backends;
}

std::string EngineOwner(const std::string& name) {
    static const std::map<std::string, std::string> named = {
        {"sqlite3.h", "platform/db/sqlite"},    {"sqlite3ext.h", "platform/db/sqlite"},
        {"PkgConfig::SQLITE3", "platform/db/sqlite"},
        {"sql.h", "platform/db/odbc"},          {"sqlext.h", "platform/db/odbc"},
        {"sqltypes.h", "platform/db/odbc"},     {"sqlucode.h", "platform/db/odbc"},
        {"odbcinst.h", "platform/db/odbc"},     {"odbcinstext.h", "platform/db/odbc"},
        {"PkgConfig::ODBC", "platform/db/odbc"}, {"PkgConfig::ODBCINST", "platform/db/odbc"},
    };
    if (const auto it = named.find(name); it != named.end()) return it->second;
    // Qt's class headers (<QWidget>), its module folders (<QtWidgets/QWidget>) and targets.
    static const std::regex qt(R"re(^(Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/.*|Qt[0-9]*::.*)$)re");
    if (std::regex_match(name, qt)) return "platform/ui/qt";
    return {};
}

bool Allowed(const std::string& fromPart, const std::string& from, const std::string& toPart, const std::string& to,
             bool links) {
    // An arrow to a part leads into that part, not into a part below its folder (the arrow
    // to platform/ui is none to platform/ui/qt).
    return std::any_of(Arrows().begin(), Arrows().end(), [&](const Arrow& a) {
        return (links || !a.linkOnly) && (a.from == fromPart || a.from == from) && (a.to == toPart || a.to == to);
    });
}

std::string PartOf(const std::string& path) {
    std::string best;
    for (const std::string& part : Parts())
        if (Within(path, part) && part.size() > best.size()) best = part;
    return best;
}

std::vector<std::string> CheckIncludes(const std::filesystem::path& srcRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(srcRoot)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".in")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex system(R"re(^\s*#\s*include\s*<([^>]+)>)re");
    for (const fs::path& file : files) {
        const std::string from = fs::relative(file, srcRoot).generic_string();
        const std::string fromPart = PartOf(from);
        if (fromPart.empty()) {
            problems.push_back(from + " is in no stated part");
            continue;
        }
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, system)) {
                const std::string owner = EngineOwner(m[1].str());
                if (!owner.empty() && owner != fromPart)
                    problems.push_back(from + " includes <" + m[1].str() + ">: the engine of " + owner +
                                       ", which only its backend includes");
                continue;
            }
            if (!std::regex_search(line, m, include)) continue;
            const std::string to = m[1].str();
            const std::string said = from + " includes \"" + to + "\": ";
            if (!fs::is_regular_file(srcRoot / to)) {
                problems.push_back(said + "no file of that path under src/ (write includes from src/)");
                continue;
            }
            const std::string toPart = PartOf(to);
            if (toPart == fromPart) continue;
            if (!Allowed(fromPart, from, toPart, to))
                problems.push_back(said + fromPart + " -> " + (toPart.empty() ? to : toPart) +
                                   " is no allowed arrow");
        }
    }
    return problems;
}

std::vector<std::string> FilesWithoutPurpose(const std::filesystem::path& srcRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(srcRoot)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
        std::ifstream in(e.path());
        std::string line;
        std::getline(in, line);
        if (ext == ".h" && line == "#pragma once") std::getline(in, line);
        if (line.rfind("// ", 0) != 0) files.push_back(fs::relative(e.path(), srcRoot).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Circles() {
    std::map<std::string, std::set<std::string>> next;
    for (const Arrow& a : Arrows()) next[PartOf(a.from)].insert(PartOf(a.to));
    std::vector<std::string> circles;
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& part) {
        state[part] = 1;
        path.push_back(part);
        for (const std::string& n : next[part]) {
            if (state[n] == 1) {
                std::string circle;
                for (auto it = std::find(path.begin(), path.end(), n); it != path.end(); ++it) circle += *it + " -> ";
                circles.push_back(circle + n);
            } else if (state[n] == 0) {
                visit(n);
            }
        }
        path.pop_back();
        state[part] = 2;
    };
    for (const std::string& part : Parts())
        if (state[part] == 0) visit(part);
    return circles;
}

}  // namespace layout
