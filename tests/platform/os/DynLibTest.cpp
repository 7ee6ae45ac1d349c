#include "platform/os/DynLib.h"

#include <gtest/gtest.h>

TEST(DynLib, LoadsFindsExportsAndUnloads) {
    os::HMODULE lib = os::LoadLibrary(ORV_TEST_PLUGIN);
    ASSERT_GT(lib, 32u) << os::LastLoadError();
    auto answer = reinterpret_cast<int (*)()>(os::GetProcAddress(lib, "OrvTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(answer(), 43);
    EXPECT_EQ(os::GetProcAddress(lib, "NoSuchExport"), nullptr);
    EXPECT_TRUE(os::FreeLibrary(lib));

    // Loaded afresh after the unload, the library starts from its initial state again.
    lib = os::LoadLibrary(ORV_TEST_PLUGIN);
    answer = reinterpret_cast<int (*)()>(os::GetProcAddress(lib, "OrvTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(os::FreeLibrary(lib));
}

TEST(DynLib, FailuresAreReported) {
    EXPECT_EQ(os::LoadLibrary("/no/such/DHQB01S.so"), 0u);
    EXPECT_NE(os::LastLoadError().find("/no/such/DHQB01S.so"), std::string::npos) << os::LastLoadError();
    EXPECT_EQ(os::LoadLibrary(""), 0u);
    EXPECT_EQ(os::GetProcAddress(0, "x"), nullptr);
    EXPECT_FALSE(os::FreeLibrary(0));
}

TEST(DynLib, MapsTheSystemsLibraryNames) {
    EXPECT_EQ(os::MapLibraryName("Vuzezavedu.dll"), "Vuzezavedu.so");
    EXPECT_EQ(os::MapLibraryName("DHQB01S.DLL"), "DHQB01S.so");
    EXPECT_EQ(os::MapLibraryName("libx.so"), "libx.so");
}

TEST(DynLib, LibraryCandidatesNeverNameTheCurrentDirectory) {
    EXPECT_EQ(os::LibraryCandidates("X.so", "/opt/orv/bin/"),
              (std::vector<std::string>{"/opt/orv/bin/X.so", "/opt/orv/lib/X.so", "X.so"}));
    EXPECT_EQ(os::LibraryCandidates("X.so", "/opt/orv/bin"),
              (std::vector<std::string>{"/opt/orv/bin/X.so", "/opt/orv/lib/X.so", "X.so"}));
    // A program folder that could not be read must not turn into paths relative to the
    // current directory: only the loader's own search is left.
    for (const char* folder : {"", "./", "bin/"})
        EXPECT_EQ(os::LibraryCandidates("X.so", folder), (std::vector<std::string>{"X.so"})) << folder;
}
