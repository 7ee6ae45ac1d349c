// The includes between the parts of src/ run only down the stated arrows.
#include "layout/IncludeGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Holds the real tree, the README's table and the arrows themselves against the rules, then tries
// the scan on small trees made up for the purpose. The first two tests read the tree named by
// ORV_SOURCE_DIR and fail when it is unset or empty. The IncludeCheck tests need no such setting:
// they write files under a temporary src folder, run CheckIncludes or FilesWithoutPurpose on it
// and compare the lines that come back.
TEST(IncludeGraph, TheSourceTreeIncludesOnlyAlongTheArrowsAndEveryFileSaysWhatItIsFor) {
    const char* root = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(root && *root) << "ORV_SOURCE_DIR names the source tree";
    // The scans open the folder with recursive_directory_iterator, which throws when it is
    // missing, so a wrong root has to stop the test here.
    ASSERT_TRUE(fs::is_directory(fs::path(root) / "src"));
    EXPECT_THAT(layout::CheckIncludes(fs::path(root) / "src"), IsEmpty());
    EXPECT_THAT(layout::FilesWithoutPurpose(fs::path(root) / "src"), IsEmpty());
}

// The README's table of arrows has one row per part, so that a part added to the tree is
// added to the page too.
TEST(IncludeGraph, TheReadmesArrowsTableNamesEveryPartOnce) {
    const char* root = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(root && *root);
    std::ifstream readme(fs::path(root) / "README.md");
    ASSERT_TRUE(readme) << "README.md of the source tree";
    std::vector<std::string> named;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        // Rows count only after this exact heading. If its wording changes, no name is gathered
        // and the comparison at the end fails.
        if (line == "| part | may include |") {
            inTable = true;
        } else if (!inTable || line.rfind("|---", 0) == 0) {
            continue;
        } else if (line.rfind("| ", 0) != 0) {
            // The first line that is no row ends the table, so a later table in the README is not
            // read as parts.
            break;
        } else {
            // Cuts out the first cell: in "| batch | uiconv |" the search from 2 finds " |" at 7,
            // and the 5 characters from 2 are "batch". A cell may name several parts with commas
            // between them, and the blank after a comma is dropped from each name.
            std::istringstream first(line.substr(2, line.find(" |", 2) - 2));
            for (std::string part; std::getline(first, part, ',');)
                named.push_back(part.substr(part.find_first_not_of(' ')));
        }
    }
    // Order is free, but a part that is missing, named twice or unknown to Parts() fails.
    EXPECT_THAT(named, ::testing::UnorderedElementsAreArray(layout::Parts()));
}

TEST(IncludeGraph, TheArrowsRunDownwardsBetweenStatedParts) {
    EXPECT_THAT(layout::Circles(), IsEmpty());
    // Circles() starts its walks from the stated parts only, so an arrow from an unstated folder
    // could escape it; both ends are therefore looked up here. An end that is a file counts by the
    // part holding it.
    for (const layout::Arrow& a : layout::Arrows()) {
        EXPECT_NE(layout::PartOf(a.from), "") << a.from;
        EXPECT_NE(layout::PartOf(a.to), "") << a.to;
    }
}

// A small tree of its own per case: the files the case needs, and the one include it adds.
class IncludeCheck : public ::testing::Test {
protected:
    // Replaces a file already there. The stream is a temporary that closes at the end of its
    // statement, so the text is on disk before a check reads it.
    void Write(const std::string& path, const std::string& text) {
        const fs::path p = fs::path(src_) / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    TempFolder folder_{"orv-layout"};
    // Built from folder_, so it must stay declared after it.
    const std::string src_ = folder_ / "src";
};

TEST_F(IncludeCheck, NamesEveryIncludeThatRunsUpOrSidewaysOrOutOfTheParts) {
    struct Case {
        const char* name;
        const char* file;
        // Written between quotes unless it starts with '<', which marks an engine or system
        // header.
        const char* include;
        const char* problem;  // "" when the include is allowed
    } cases[] = {
        {"down", "batch/B.cpp", "platform/db/DB.h", ""},
        {"within a part", "platform/ui/Backend.cpp", "platform/ui/headless/HeadlessBackend.h", ""},
        {"up", "batch/B.cpp", "dhqb01/DHQB01.h", "batch -> dhqb01 is no allowed arrow"},
        {"sideways", "sqltext/S.cpp", "profile/OrvaneINI.h", "sqltext -> profile is no allowed arrow"},
        {"core names a driver", "platform/db/DB.cpp", "platform/db/odbc/OdbcDataSource.h",
         "platform/db -> platform/db/odbc is no allowed arrow"},
        {"layer names its window system", "platform/ui/Backend.cpp", "platform/ui/qt/QtBackend.h",
         "platform/ui -> platform/ui/qt is no allowed arrow"},
        {"a user of the layer names its window system", "controls/C.cpp", "platform/ui/qt/QtBackend.h",
         "controls -> platform/ui/qt is no allowed arrow"},
        {"the program registers its window system", "host/main.cpp", "platform/ui/qt/QtBackend.h", ""},
        {"a service's own header", "profile/TranslatorU.cpp", "services/langlib/Vuzezavedu.h",
         "profile -> services/langlib is no allowed arrow"},
        {"the service's interface", "profile/TranslatorU.cpp", "serviceapi/LanguageLibrary.h", ""},
        {"the stated file", "host/FormulaCommand.h", "dhqb01/PostfixEval.h", ""},
        {"beside the stated file", "host/RunCommand.cpp", "dhqb01/DHQB01.h", "host -> dhqb01 is no allowed arrow"},
        {"from the stated file", "services/counter/Counters.cpp", "profile/OrvaneINI.h", ""},
        {"beside the file that may", "services/counter/CounterStore.cpp", "profile/OrvaneINI.h",
         "services/counter -> profile is no allowed arrow"},
        {"a tool from the product", "controls/C.cpp", "tools/gallery/GalleryForm.h",
         "controls -> tools/gallery is no allowed arrow"},
        {"no such file", "batch/B.cpp", "batch/Missing.h", "no file of that path under src/"},
        {"a bare name", "services/glyphlib/RoZuzE5.cpp", "Glyphs.h", "no file of that path under src/"},
        {"a folder of no part", "newpart/N.cpp", "platform/db/DB.h", "newpart/N.cpp is in no stated part"},
        // The engines' own headers, in angle brackets, only in their backends.
        {"the embedded engine outside its driver", "host/PreviewRun.cpp", "<sqlite3.h>",
         "the engine of platform/db/sqlite, which only its backend includes"},
        {"the embedded engine in its driver", "platform/db/sqlite/Snapshot.cpp", "<sqlite3.h>", ""},
        {"ODBC in the core", "platform/db/DB.cpp", "<sqlext.h>", "the engine of platform/db/odbc"},
        {"Qt in the layer", "platform/ui/Controls.cpp", "<QWidget>", "the engine of platform/ui/qt"},
        {"Qt by its module folder in a program", "host/main.cpp", "<QtWidgets/QApplication>",
         "the engine of platform/ui/qt"},
        {"Qt in its backend", "platform/ui/qt/QtBackend.cpp", "<QApplication>", ""},
        {"a library that is no backend's engine", "controls/SelectPnl.cpp", "<unicode/ucol.h>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree; a forbidden include left by the case before would
        // add a second problem.
        fs::remove_all(src_);
        // CheckIncludes asks whether the included file exists before it asks for an arrow. Without
        // these headers the "no allowed arrow" cases would report a missing file instead. They
        // include nothing, so they add no problems of their own.
        for (const char* target : {"platform/db/DB.h", "platform/db/odbc/OdbcDataSource.h",
                                   "platform/ui/headless/HeadlessBackend.h", "platform/ui/qt/QtBackend.h",
                                   "dhqb01/DHQB01.h", "dhqb01/PostfixEval.h", "profile/OrvaneINI.h",
                                   "services/langlib/Vuzezavedu.h", "services/glyphlib/Glyphs.h",
                                   "serviceapi/LanguageLibrary.h", "tools/gallery/GalleryForm.h"})
            Write(target, "#pragma once\n");
        const bool angled = c.include[0] == '<';
        const std::string written = angled ? std::string(c.include) : "\"" + std::string(c.include) + "\"";
        // The blanks before and after '#' check that the scan accepts them, and <string> that a
        // header of no engine passes.
        Write(c.file, "// a unit\n#include <string>\n  #  include " + written + "\n");
        const std::vector<std::string> problems = layout::CheckIncludes(src_);
        if (*c.problem == 0) {
            EXPECT_THAT(problems, IsEmpty());
        } else {
            // Exactly one line is expected, and the assertion also guards the index below. A wrong
            // count ends the whole test, so later cases do not run.
            ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
            EXPECT_THAT(problems[0], ::testing::HasSubstr(c.problem));
            // A file of no part is reported once, before its lines are read, so that message names
            // no include.
            if (std::string(c.name) != "a folder of no part") {
                EXPECT_THAT(problems[0], ::testing::StartsWith(std::string(c.file) + " includes " + written));
            }
        }
    }
}

TEST_F(IncludeCheck, AFileThatDoesNotOpenWithItsPurposeIsNamed) {
    Write("batch/Said.cpp", "// What this unit is for.\n#include <string>\n");
    Write("batch/Said.h", "#pragma once\n// What this unit is for.\n");
    // Only the first line of a .cpp counts, so the comment on the second does not help.
    Write("batch/Silent.cpp", "#include \"batch/Said.h\"\n// a comment too late\n");
    Write("batch/Silent.h", "#pragma once\n#include <string>\n");
    // The result is sorted by path, which makes this order certain whatever order the folder is
    // walked in.
    EXPECT_THAT(layout::FilesWithoutPurpose(src_), ElementsAre("batch/Silent.cpp", "batch/Silent.h"));
}

TEST_F(IncludeCheck, AnIncludeInACommentOrALaterPartOfALineIsNoInclude) {
    Write("dhqb01/DHQB01.h", "#pragma once\n");
    // The scan wants '#' as the first thing on a line after blanks, so neither a commented include
    // nor one quoted after code matches.
    Write("batch/B.cpp", "// #include \"dhqb01/DHQB01.h\"\n// #include <sqlite3.h>\nint x; // see #include \"dhqb01/DHQB01.h\"\n");
    EXPECT_THAT(layout::CheckIncludes(src_), IsEmpty());
    Write("batch/C.cpp", "#include \"dhqb01/DHQB01.h\" // upwards\n");
    // B.cpp is still in the tree, so the single line also shows that it adds nothing.
    EXPECT_THAT(layout::CheckIncludes(src_),
                ElementsAre("batch/C.cpp includes \"dhqb01/DHQB01.h\": batch -> dhqb01 is no allowed arrow"));
}

}  // namespace
