// Files and folders: paths, reading, writing and the errors of failed writes.
#include "platform/os/Files.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "support/TempFolder.h"

// One file goes through its whole life here, and each check relies on the contents the step before
// it left behind.
TEST(Files, LinesAppendedAndTextsSavedReadBackAsWritten) {
    TempFolder dir;
    std::string f = dir / "run.log";
    EXPECT_FALSE(os::FileExists(f));
    os::AppendLine(f, "first");
    // The bytes C5 FA are not valid UTF-8, so reading them back unchanged shows that texts pass
    // through without conversion.
    os::AppendLine(f, "\xC5\xFA");
    EXPECT_TRUE(os::FileExists(f));
    EXPECT_EQ(os::LoadText(f), "first\n\xC5\xFA\n");
    // Saving replaces what was appended before, and the given line break also follows the last
    // line.
    os::SaveLines(f, {"a", "b"}, "\r\n");
    EXPECT_EQ(os::LoadText(f), "a\r\nb\r\n");
    os::SaveText(f, "");
    EXPECT_EQ(os::LoadText(f), "");
    EXPECT_FALSE(os::DirectoryExists(f));
    EXPECT_TRUE(os::DeleteFile(f));
    // Deleting a file that is already gone answers false and raises nothing.
    EXPECT_FALSE(os::DeleteFile(f));
}

TEST(Files, ForceDirectoriesCreatesParents) {
    TempFolder dir;
    std::string deep = dir / "s_Modi/Log/x";
    EXPECT_TRUE(os::ForceDirectories(deep));
    EXPECT_TRUE(os::DirectoryExists(deep));
    EXPECT_TRUE(os::ForceDirectories(deep + "/"));  // already there
    os::SaveText(dir / "file", "x");
    // A regular file stands where a parent folder would have to be, so this fails, and the failure
    // is a false result, not an exception.
    EXPECT_FALSE(os::ForceDirectories(dir / "file/sub"));
    EXPECT_FALSE(os::ForceDirectories(""));
}

TEST(Files, WriteErrorsNameThePathAndTheReason) {
    TempFolder dir;
    // None of the parent folders exist, so even the operations that would create the file fail
    // with ENOENT.
    const std::string missing = dir / "no/such/folder/a.log";
    using Op = void (*)(const std::string&);
    // Lambdas without captures convert to plain function pointers, which lets one loop put all
    // four operations through the same checks.
    const Op ops[] = {
        [](const std::string& p) { os::AppendLine(p, "x"); },
        [](const std::string& p) { os::SaveLines(p, {"x"}); },
        [](const std::string& p) { os::SaveText(p, "x"); },
        [](const std::string& p) { (void)os::LoadText(p); },
    };
    for (Op op : ops) {
        try {
            op(missing);
            // This records the failure without leaving the test, so the remaining operations are
            // still tried.
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message().find("\"" + missing + "\""), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
            EXPECT_EQ(e.ErrorCode, ENOENT);
        }
    }
}

TEST(Files, PathsJoinAndSplitAtSlashesOnly) {
    EXPECT_EQ(os::JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(os::JoinPath("/a/", "b"), "/a/b");
    // A slash on both sides of the joint becomes one, and a leading slash in the second part does
    // not make it replace the first.
    EXPECT_EQ(os::JoinPath("/a/", "/Log"), "/a/Log");
    EXPECT_EQ(os::JoinPath("/a", "/Log"), "/a/Log");
    EXPECT_EQ(os::JoinPath("", "b"), "b");
    EXPECT_EQ(os::IncludeTrailingSlash("/a"), "/a/");
    EXPECT_EQ(os::IncludeTrailingSlash(""), "");
    EXPECT_EQ(os::ExtractFilePath("/srv/o/OrvaneS.ini"), "/srv/o/");
    EXPECT_EQ(os::ExtractFileName("/srv/o/OrvaneS.ini"), "OrvaneS.ini");
    EXPECT_EQ(os::ExtractFilePath("name"), "");
    EXPECT_TRUE(os::IsAbsolutePath("/x"));
    EXPECT_FALSE(os::IsAbsolutePath("\\x"));
}
