// The check of the build's links against the stated arrows.
#include "layout/LinkGraph.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "layout/IncludeGraph.h"

namespace layout {
namespace {

namespace fs = std::filesystem;

// Reads the list of build targets into a map and holds each link of the targets under src/ against
// the arrows. CheckLinks parses the file and hands the map to Graph, whose Check finds each
// target's part and passes its link items to CheckLink. There NamesOf unwraps an item into names.
// A name in the map is judged by the part of that target, another only by whether it belongs to an
// engine.
struct Target {
    std::string type;
    fs::path folder;
    std::vector<fs::path> sources;
    std::vector<std::string> links;
};

// The library names of one link item. The build states some through the generator
// expressions of linking ($<LINK_ONLY:x>, $<LINK_LIBRARY:FEATURE,x,...>); another expression
// is no name that can be held against the arrows, so it is refused (empty with why set).
std::vector<std::string> NamesOf(std::string item, std::string& why) {
    if (item.rfind("::@", 0) == 0) return {};  // the folder markers of a link made elsewhere
    for (const char* wrapper : {"$<LINK_ONLY:", "$<LINK_LIBRARY:"}) {
        const std::string w = wrapper;
        // For "$<LINK_ONLY:foo>" the wrapper is 12 of 16 characters, so the 3 between it and the
        // closing '>' remain: "foo".
        if (item.rfind(w, 0) == 0 && item.back() == '>') {
            std::string inner = item.substr(w.size(), item.size() - w.size() - 1);
            std::vector<std::string> names;
            std::istringstream parts(inner);
            // The first piece inside LINK_LIBRARY is the feature, not a library:
            // "$<LINK_LIBRARY:F,a,b>" gives a and b.
            bool feature = w == "$<LINK_LIBRARY:";
            for (std::string part; std::getline(parts, part, ',');) {
                if (feature) {
                    feature = false;
                    continue;
                }
                for (const std::string& n : NamesOf(part, why)) names.push_back(n);
            }
            return names;
        }
    }
    if (item.find("$<") != std::string::npos) {
        why = "the link " + item + " is an expression the layout test cannot read";
        return {};
    }
    return {item};
}

// Compares text only, after normalising, and is false for the root itself. The '/' test keeps
// "/x/src2" from counting as under "/x/src".
bool Under(const fs::path& path, const fs::path& root) {
    const std::string p = path.lexically_normal().generic_string();
    const std::string r = root.lexically_normal().generic_string();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
}

// Gives the form PartOf and the arrows use, such as "batch/B.cpp".
std::string Relative(const fs::path& path, const fs::path& root) {
    return path.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
}

class Graph {
public:
    Graph(std::map<std::string, Target> targets, fs::path srcRoot)
        : targets_(std::move(targets)), src_(std::move(srcRoot)) {}

    std::vector<std::string> Check() {
        std::vector<std::string> problems;
        for (const auto& [name, t] : targets_) {
            // Under leaves out the root itself, so a target stated directly in src/ is let in by
            // the second test.
            if (!Under(t.folder, src_) && t.folder != src_) continue;
            // A transparent library is judged through the targets that link it. Targets that are
            // neither programs nor libraries are skipped.
            if (Transparent(t) || (t.type != "EXECUTABLE" && t.type.find("LIBRARY") == std::string::npos)) continue;
            const std::string part = PartOfTarget(t);
            if (part.empty()) {
                problems.push_back(name + " is in no stated part");
                continue;
            }
            // Kept per target, so the same forbidden link is reported again for another target.
            std::set<std::string> seen;
            for (const std::string& item : t.links) CheckLink(name, t, part, item, seen, problems);
        }
        return problems;
    }

private:
    static bool Transparent(const Target& t) {
        return t.type == "INTERFACE_LIBRARY" && t.sources.empty() && !t.links.empty();
    }
    std::vector<std::string> SourcesInSrc(const Target& t) const {
        std::vector<std::string> out;
        for (const fs::path& s : t.sources)
            if (Under(s, src_)) out.push_back(Relative(s, src_));
        return out;
    }
    std::string PartOfTarget(const Target& t) const {
        std::set<std::string> parts;
        for (const std::string& s : SourcesInSrc(t)) parts.insert(PartOf(s));
        // Sources of two parts, or of an unstated one, leave the choice to the folder: a target in
        // src/module with sources from batch and dhqb01 belongs to module.
        if (parts.size() == 1 && !parts.begin()->empty()) return *parts.begin();
        return Under(t.folder, src_) ? PartOf(Relative(t.folder, src_)) : std::string();
    }
    bool IsProgram(const Target& t, const std::string& part) const {
        if (t.type == "EXECUTABLE") return true;
        return (t.type == "SHARED_LIBRARY" || t.type == "MODULE_LIBRARY") && part.rfind("platform", 0) != 0;
    }
    // Whether an arrow leads from the target (its part, or one of its sources) to the linked
    // one (its part, or the header of one of its sources).
    bool Follows(const Target& from, const std::string& fromPart, const Target& to, const std::string& toPart) const {
        std::vector<std::string> files = SourcesInSrc(from);
        // The empty entry stands for the part alone, so the loops also run for a target without
        // sources. No arrow has an empty end, so it matches none by itself.
        files.emplace_back();
        std::vector<std::string> headers;
        // Arrows may name a header while targets list sources: "dhqb01/PostfixEval.cpp" becomes
        // "dhqb01/PostfixEval.h", which the host's arrow names.
        for (const std::string& s : SourcesInSrc(to)) headers.push_back(fs::path(s).replace_extension(".h").generic_string());
        headers.emplace_back();
        for (const std::string& f : files)
            for (const std::string& h : headers)
                if (Allowed(fromPart, f, toPart, h, true)) return true;
        return false;
    }
    void CheckLink(const std::string& name, const Target& t, const std::string& part, const std::string& item,
                   std::set<std::string>& seen, std::vector<std::string>& problems) {
        std::string why;
        const std::vector<std::string> names = NamesOf(item, why);
        // An unreadable expression is reported, and any names that could be read are still
        // checked.
        if (!why.empty()) problems.push_back(name + ": " + why);
        for (const std::string& linked : names) {
            // Reports a library reached by two ways once, and ends the recursion when interface
            // libraries link each other.
            if (!seen.insert(linked).second) continue;
            const auto it = targets_.find(linked);
            if (it == targets_.end()) {
                const std::string owner = EngineOwner(linked);
                if (!owner.empty() && owner != part)
                    problems.push_back(name + " (" + part + ") links " + linked + ": the engine of " + owner +
                                       ", which only its backend links");
                continue;
            }
            const Target& u = it->second;
            if (Transparent(u)) {
                // The first target and its part are passed on, so the arrow is judged from the
                // target that pulls the library in.
                for (const std::string& inner : u.links) CheckLink(name, t, part, inner, seen, problems);
                continue;
            }
            const std::string toPart = PartOfTarget(u);
            const std::string said = name + " (" + part + ") links " + linked + " (" + toPart + "): ";
            // Comes before the backend rule, so targets of one backend may link each other.
            if (toPart.empty() || toPart == part) continue;
            const bool backend = std::find(Backends().begin(), Backends().end(), toPart) != Backends().end();
            // For a backend the kind of target decides alone: an executable in host may link
            // platform/db/sqlite though no arrow leads there.
            if (backend) {
                if (!IsProgram(t, part)) problems.push_back(said + "only a program links a backend");
                continue;
            }
            if (!Follows(t, part, u, toPart)) problems.push_back(said + part + " -> " + toPart + " is no allowed arrow");
        }
    }

    std::map<std::string, Target> targets_;
    fs::path src_;
};

}  // namespace

std::vector<std::string> CheckLinks(const fs::path& linkGraph, const fs::path& srcRoot) {
    std::ifstream in(linkGraph);
    // Returned as a problem, since an empty graph would pass as having no forbidden links.
    if (!in) return {"the link graph " + linkGraph.string() + " cannot be read (the build writes it when configured)"};
    std::map<std::string, Target> targets;
    // Points into the map, whose entries stay in place while others are added.
    Target* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space);
        // Everything after the first blank, so a path with blanks stays whole.
        const std::string value = line.substr(space + 1);
        if (kind == "target") {
            const size_t at = value.find(' ');
            // A target named again goes on filling the same entry.
            current = &targets[value.substr(0, at)];
            current->type = at == std::string::npos ? std::string() : value.substr(at + 1);
        } else if (!current) {
            return {"the link graph " + linkGraph.string() + " names no target before: " + line};
        } else if (kind == "folder") {
            current->folder = value;
        } else if (kind == "source") {
            current->sources.emplace_back(value);
        } else if (kind == "link") {
            current->links.push_back(value);
        }
    }
    return Graph(std::move(targets), srcRoot).Check();
}

}  // namespace layout
