// The language library's wrapper: where it looks, what it loads and its errors.
#include "profile/TranslatorU.h"

#include <gmock/gmock.h>

#include <fstream>

#include "platform/core/Exception.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"
#include "support/ErrorOf.h"
#include "support/TempFolder.h"

namespace {

// The build puts libraries in lib/ beside the bin/ folder of this test.
std::string FixtureLibrary(const char* name) { return os::HostFolder() + "../lib/" + name + ".so"; }

std::string TranslatorError(const std::string& path) {
    return ErrorOf([&] { TTranslator t(path); });
}

}  // namespace

TEST(TTranslator, FindsTheLanguageLibraryAndConvertsBothWays) {
    EXPECT_EQ(TTranslator::LibraryCandidates().back(), "Vuzezavedu.so");
    TTranslator t;
    const std::string gb = text::FromUtf8("批处理进度显示", text::CP_GBK);
    const std::string big5 = text::FromUtf8("批處理進度顯示", text::CP_BIG5);
    EXPECT_EQ(t.GBtoBIG5(gb), big5);
    EXPECT_EQ(t.BIG5toGB(big5), gb);
    EXPECT_EQ(t.GBtoBIG5(""), "");
    EXPECT_EQ(t.BIG5toGB(""), "");
    ASSERT_TRUE(t.HasUtf8Conversions());
    EXPECT_EQ(t.SimplifiedToTraditional("批处理进度显示"), "批處理進度顯示");
    EXPECT_EQ(t.TraditionalToSimplified("批處理進度顯示"), "批处理进度显示");
}

// The module's folder and the lib folder beside it, then the program's, then the loader's
// search by name; a folder that is not absolute would mean the current directory and is
// not tried.
TEST(TTranslator, LibraryCandidatesNeverNameTheCurrentDirectory) {
    using Candidates = std::vector<std::string>;
    EXPECT_EQ(TTranslator::LibraryCandidates("/srv/modules/", "/opt/orvane/bin/"),
              (Candidates{"/srv/modules/Vuzezavedu.so", "/srv/lib/orvane/Vuzezavedu.so", "/srv/lib/Vuzezavedu.so",
                          "/opt/orvane/bin/Vuzezavedu.so", "/opt/orvane/lib/orvane/Vuzezavedu.so",
                          "/opt/orvane/lib/Vuzezavedu.so", "Vuzezavedu.so"}));
    for (const char* folder : {"./", "", "bin/"})
        EXPECT_EQ(TTranslator::LibraryCandidates(folder, folder), Candidates{"Vuzezavedu.so"}) << "'" << folder << "'";
}

TEST(TTranslator, ALibraryWithOnlyTheTwoConversionsRefusesTheOthers) {
    TTranslator t(FixtureLibrary("fake_lang_both"));
    EXPECT_EQ(t.GBtoBIG5("x"), "B5(x)");
    EXPECT_EQ(t.BIG5toGB(""), "GB()");
    EXPECT_FALSE(t.HasUtf8Conversions());
    EXPECT_THROW(
        {
            try {
                t.SimplifiedToTraditional("x");
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Get Library Procedure Address Error!");
                throw;
            }
        },
        Exception);
}

TEST(TTranslator, ALibraryThatCannotBeLoadedOrLacksAnExportIsRefused) {
    EXPECT_EQ(TranslatorError(FixtureLibrary("fake_lang_no_big5togb")), "Get Library Procedure Address Error!");
    EXPECT_EQ(TranslatorError("/nonexistent/Vuzezavedu.dll"), "Load Library Vuzezavedu.dll Error!");
    // A file that is there but is no library.
    TempFolder dir;
    const std::string notALibrary = dir / "orv-not-a-library.so";
    { std::ofstream(notALibrary) << "text"; }
    EXPECT_EQ(TranslatorError(notALibrary), "Load Library orv-not-a-library.so Error!");
}
