// Dynamic libraries: loading, exports, unloading and the folders a library is looked for in.
#include "platform/os/DynLib.h"
#include "platform/os/System.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "support/TempFolder.h"

TEST(DynLib, LoadsFindsExportsAndUnloads) {
    os::Library lib(ORV_TEST_PLUGIN);
    ASSERT_TRUE(lib.valid()) << lib.Error();
    EXPECT_EQ(lib.Error(), "");
    auto* answer = lib.Symbol<int()>("OrvTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(answer(), 43);
    EXPECT_EQ(lib.Symbol<int()>("NoSuchExport"), nullptr);

    // A moved library has one owner; the moved-from value owns nothing.
    os::Library owner = std::move(lib);
    EXPECT_FALSE(lib.valid());
    EXPECT_EQ(lib.Symbol<int()>("OrvTestAnswer"), nullptr);
    EXPECT_TRUE(owner.Close());
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(owner.Close());
    EXPECT_EQ(dlopen(ORV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped after Close";

    // Loaded afresh after the unload, the library starts from its initial state again.
    os::Library again(ORV_TEST_PLUGIN);
    answer = again.Symbol<int()>("OrvTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    {
        os::Library scoped = std::move(again);
    }
    EXPECT_EQ(dlopen(ORV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped after the value went";
}

TEST(DynLib, FailuresAreReported) {
    os::Library missing("/no/such/DHQB01S.so");
    EXPECT_FALSE(missing.valid());
    EXPECT_NE(missing.Error().find("/no/such/DHQB01S.so"), std::string::npos) << missing.Error();
    EXPECT_EQ(missing.Address("x"), nullptr);
    os::Library empty("");
    EXPECT_FALSE(empty.valid());
    EXPECT_NE(empty.Error(), "");
    EXPECT_FALSE(os::Library().valid());
}

TEST(DynLib, MapsTheSystemsLibraryNames) {
    EXPECT_EQ(os::MapLibraryName("Vuzezavedu.dll"), "Vuzezavedu.so");
    EXPECT_EQ(os::MapLibraryName("DHQB01S.DLL"), "DHQB01S.so");
    EXPECT_EQ(os::MapLibraryName("libx.so"), "libx.so");
}

TEST(DynLib, CompanionsAreLookedForBesideTheModuleThenBesideTheProgram) {
    EXPECT_EQ(os::LibraryCandidates("X.so", "/srv/mods/", "/opt/orv/bin/"),
              (std::vector<std::string>{"/srv/mods/X.so", "/srv/lib/orvane/X.so", "/srv/lib/X.so", "/opt/orv/bin/X.so",
                                        "/opt/orv/lib/orvane/X.so", "/opt/orv/lib/X.so", "X.so"}));
    // Code that is part of the program itself names its folders once.
    EXPECT_EQ(os::LibraryCandidates("X.so", "/opt/orv/bin/", "/opt/orv/bin"),
              (std::vector<std::string>{"/opt/orv/bin/X.so", "/opt/orv/lib/orvane/X.so", "/opt/orv/lib/X.so", "X.so"}));
    // The folder of this code: the test program's own.
    EXPECT_EQ(os::CodeFolder(), os::HostFolder());
}

TEST(DynLib, LibraryCandidatesNeverNameTheCurrentDirectory) {
    for (const char* folder : {"/opt/orv/bin/", "/opt/orv/bin"})
        EXPECT_EQ(os::LibraryCandidates("X.so", folder),
                  (std::vector<std::string>{"/opt/orv/bin/X.so", "/opt/orv/lib/orvane/X.so", "/opt/orv/lib/X.so", "X.so"}));
    // A program folder that could not be read must not turn into paths relative to the
    // current directory: only the loader's own search is left.
    for (const char* folder : {"", "./", "bin/"}) {
        EXPECT_EQ(os::LibraryCandidates("X.so", folder), (std::vector<std::string>{"X.so"})) << folder;
        EXPECT_EQ(os::LibraryCandidates("X.so", folder, folder), (std::vector<std::string>{"X.so"})) << folder;
    }
}

// A program finds what came with it in the installation's lib/orvane/ beside its bin/, and
// in the build tree's lib/ when it runs from there.
TEST(DynLib, ProgramLibraryFolderOfAnInstallationAndOfTheBuildTree) {
    TempFolder root("orv-dynlib");
    const std::string bin = root / "bin/";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(os::ProgramLibraryFolder(bin), root / "lib/orvane/") << "neither: where an installation has it";
    std::filesystem::create_directories(root / "lib");
    EXPECT_EQ(os::ProgramLibraryFolder(bin), root / "lib/");
    std::filesystem::create_directories(root / "lib/orvane");
    EXPECT_EQ(os::ProgramLibraryFolder(bin), root / "lib/orvane/");
    EXPECT_EQ(os::ProgramLibraryFolder(root / "bin"), root / "lib/orvane/");
}
