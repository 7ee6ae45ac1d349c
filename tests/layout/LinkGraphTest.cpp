// The build's targets link only down the stated arrows, and only programs choose a backend.
#include "layout/LinkGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

TEST(LinkGraph, TheBuildLinksOnlyAlongTheArrows) {
    const char* source = std::getenv("ORV_SOURCE_DIR");
    const char* binary = std::getenv("ORV_BINARY_DIR");
    ASSERT_TRUE(source && *source && binary && *binary) << "ORV_SOURCE_DIR and ORV_BINARY_DIR name the trees";
    EXPECT_THAT(layout::CheckLinks(fs::path(binary) / "layout/links.txt", fs::path(source) / "src"), IsEmpty());
}

class LinkCheck : public ::testing::Test {
protected:
    TempFolder folder_{"orv-links"};
    const fs::path root_ = fs::path(folder_.Path());
    const fs::path src_ = root_ / "src";
};

// Each case is a link graph as the build writes it: the targets its link needs, and the link.
TEST_F(LinkCheck, NamesEveryLinkThatTheArrowsOrTheBackendsForbid) {
    // name, type, the source (under src/) or "" for none; links
    struct Node {
        const char* name;
        const char* type;
        const char* source;
        std::vector<const char*> links;
    };
    const std::vector<Node> tree = {
        {"orv_db_core", "STATIC_LIBRARY", "platform/db/DB.cpp", {}},
        {"orv_db_sqlite_objects", "STATIC_LIBRARY", "platform/db/sqlite/SqliteConnection.cpp",
         {"orv_db_core", "$<LINK_ONLY:PkgConfig::SQLITE3>"}},
        {"orv_db_sqlite", "INTERFACE_LIBRARY", "", {"$<LINK_LIBRARY:WHOLE_ARCHIVE,orv_db_sqlite_objects>"}},
        {"orv_db", "INTERFACE_LIBRARY", "", {"orv_db_core", "orv_db_sqlite"}},
        {"orv_ui_qt", "SHARED_LIBRARY", "platform/ui/qt/QtBackend.cpp", {"Qt6::Widgets"}},
        {"orv_formula", "STATIC_LIBRARY", "dhqb01/PostfixEval.cpp", {}},
        {"orv_dhqb01", "STATIC_LIBRARY", "dhqb01/DHQB01.cpp", {}},
        {"orv_module", "STATIC_LIBRARY", "module/DLLBTSvrCtrller.cpp", {}},
        {"orv_profile", "STATIC_LIBRARY", "profile/OrvaneINI.cpp", {}},
    };
    const struct Case {
        const char* name;
        Node node;          // the target that links
        const char* problem;  // "" when its links are allowed
    } cases[] = {
        {"a program chooses the drivers", {"batchsvr", "EXECUTABLE", "host/main.cpp", {"orv_db"}}, ""},
        {"a library names a driver", {"orv_profile2", "STATIC_LIBRARY", "profile/SQLSa.cpp", {"orv_db"}},
         "orv_profile2 (profile) links orv_db_sqlite_objects (platform/db/sqlite): only a program links a backend"},
        {"a module carries its drivers", {"DHQB01S", "SHARED_LIBRARY", "dhqb01/DHQB01S.cpp", {"orv_db", "orv_module"}},
         ""},
        {"the platform's shared layer is no program", {"orv_ui", "SHARED_LIBRARY", "platform/ui/Controls.cpp",
                                                       {"orv_ui_qt"}},
         "orv_ui (platform/ui) links orv_ui_qt (platform/ui/qt): only a program links a backend"},
        {"the engine outside its driver", {"orv_host_commands", "STATIC_LIBRARY", "host/PreviewRun.cpp",
                                           {"$<LINK_ONLY:PkgConfig::SQLITE3>"}},
         "orv_host_commands (host) links PkgConfig::SQLITE3: the engine of platform/db/sqlite"},
        {"Qt outside its backend", {"controls-gallery", "EXECUTABLE", "tools/gallery/main.cpp", {"Qt6::Widgets"}},
         "the engine of platform/ui/qt"},
        {"sideways", {"orv_sqltext", "STATIC_LIBRARY", "sqltext/Conditions.cpp", {"orv_profile"}},
         "orv_sqltext (sqltext) links orv_profile (profile): sqltext -> profile is no allowed arrow"},
        {"the stated file's library", {"orv_host", "STATIC_LIBRARY", "host/FormulaCommand.cpp", {"orv_formula"}}, ""},
        {"beside the stated file", {"orv_host", "STATIC_LIBRARY", "host/RunCommand.cpp", {"orv_dhqb01"}},
         "host -> dhqb01 is no allowed arrow"},
        {"a link-only arrow is no arrow of the part", {"orv_dhqb01x", "STATIC_LIBRARY", "dhqb01/X.cpp", {"orv_module"}},
         "dhqb01 -> module is no allowed arrow"},
        {"an expression the check cannot read", {"orv_host", "STATIC_LIBRARY", "host/A.cpp",
                                                 {"$<$<CONFIG:Debug>:orv_profile>"}},
         "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string graph;
        std::vector<Node> nodes = tree;
        nodes.push_back(c.node);
        for (const Node& n : nodes) {
            const fs::path source = src_ / n.source;
            graph += std::string("target ") + n.name + " " + n.type + "\nfolder " +
                     (*n.source ? source.parent_path() : src_ / "platform/db").string() + "\n";
            if (*n.source) graph += "source " + source.string() + "\n";
            for (const char* link : n.links) graph += std::string("link ") + link + "\n";
        }
        std::ofstream(root_ / "links.txt") << graph;
        const std::vector<std::string> problems = layout::CheckLinks(root_ / "links.txt", src_);
        if (*c.problem == 0) {
            EXPECT_THAT(problems, IsEmpty());
        } else {
            ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
            EXPECT_THAT(problems[0], HasSubstr(c.problem));
        }
    }
}

// The whole way: a project configured with the build's own writer of the graph, and a link
// planted in it that the arrows forbid.
TEST_F(LinkCheck, FindsALinkPlantedInAConfiguredProject) {
    for (const char* file : {"src/sqltext/Conditions.cpp", "src/profile/OrvaneINI.cpp",
                             "src/platform/db/sqlite/SqliteConnection.cpp"}) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << "// a unit\nint f() { return 0; }\n";
    }
    const char* source = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(source && *source);
    std::ofstream(root_ / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.22)\nproject(planted LANGUAGES CXX)\n"
        << "include(" << source << "/cmake/LinkGraph.cmake)\nadd_subdirectory(src)\n"
        << "orv_write_link_graph(${CMAKE_BINARY_DIR}/links.txt)\n";
    std::ofstream(src_ / "CMakeLists.txt")
        << "add_library(orv_profile STATIC profile/OrvaneINI.cpp)\n"
        << "add_library(orv_db_sqlite_objects STATIC platform/db/sqlite/SqliteConnection.cpp)\n"
        << "add_library(orv_db_sqlite INTERFACE)\n"
        << "target_link_libraries(orv_db_sqlite INTERFACE \"$<LINK_LIBRARY:WHOLE_ARCHIVE,orv_db_sqlite_objects>\")\n"
        << "add_library(orv_sqltext STATIC sqltext/Conditions.cpp)\n"
        << "target_link_libraries(orv_sqltext PRIVATE orv_db_sqlite)\n";  // planted
    const std::string command = std::string(ORV_CMAKE) + " -S '" + root_.string() + "' -B '" +
                                (root_ / "build").string() + "' > '" + (root_ / "cmake.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> problems = layout::CheckLinks(root_ / "build/links.txt", src_);
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0],
              "orv_sqltext (sqltext) links orv_db_sqlite_objects (platform/db/sqlite): only a program links a backend");
}

}  // namespace
