// DHQB01S.so driven by a host of someone else's (OutsideHost.h) that has no window system:
// the controller's calling order, two live controllers on two aliases, runs on other
// threads, unloading and loading again, and a module copied away from the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module/outsidehost/OutsideHost.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using outside::Company;
using outside::Execute;
using outside::Module;
using outside::Present;
using outside::Utf8;

class OutsideHost : public ::testing::Test {
protected:
    void SetUp() override { env_.Set("ORVANE_REGISTRY", folder_ / "none.ini"); }
    // The environment goes back before the folder goes.
    TempFolder folder_{"orv-outside"};
    ScopedEnv env_;
};

TEST_F(OutsideHost, TheControllerAnswersInItsCallingOrder) {
    Company company(folder_ / "a", "ORVA", 12);
    Module module(ORV_DHQB01_MODULE);
    auto c = module.NewController();
    // Before Execute: the defaults.
    EXPECT_EQ(c->GetResultCode(), u"-1");
    EXPECT_EQ(c->GetResultMessage(), u"Com Does not Execute!");
    c->Initialize();
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(Execute(*c, company.Params("Q1")), "") << "run " << run;
        EXPECT_EQ(Utf8(c->GetResultMessage()), company.CleanSummary()) << "run " << run;
        EXPECT_EQ(company.Count("DHQLA"), 1) << "run " << run;
    }
    EXPECT_GT(company.Count("DHQTA"), 0);
    c->ReleaseBatch();
    c->ReleaseBatch();
    EXPECT_EQ(c->GetResultCode(), u"-1");
    EXPECT_EQ(c->GetResultMessage(), u"Com Does not Execute!");
    // Freed after a run without ReleaseBatch: the data module goes with it (the sanitizer
    // build's leak check sees what stays).
    EXPECT_EQ(Execute(*c, company.Params("Q2")), "");
    c.reset();

    // A rejected run raises, and its results say why.
    auto d = module.NewController();
    Variant params = company.Params("Q3");
    params.At(4) = Variant("DEMO;DROP TABLE DHQTA");
    const std::string error = Execute(*d, params);
    EXPECT_NE(error.find("Invalid DataBaseName"), std::string::npos) << error;
    EXPECT_EQ(Utf8(d->GetResultMessage()), error + "; ");
    EXPECT_EQ(Utf8(d->GetResultCode()), "E;-1; ");
}

// Each controller's data module has its own connection: B's statements run on B's
// connection, inside B's transaction, while A's data module is still alive.
TEST_F(OutsideHost, TwoLiveControllersWriteOnlyWhereTheirProfileSays) {
    Company a(folder_ / "a", "ORVA", 12);
    Company b(folder_ / "b", "ORVB", 5);
    // One key store with both aliases (b's, made last, is the process's); its profile
    // names A's alias first.
    {
        std::ifstream in(a.Installation().RegistryFile);
        std::ofstream out(b.Installation().RegistryFile, std::ios::app);
        bool alias = false;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '[') alias = line.find("\\Aliases\\ORVA]") != std::string::npos;
            if (alias) out << line << "\n";
        }
    }
    auto pointProfileAt = [&](const std::string& alias) {
        const std::string file = b.Installation().ProfileFile;
        std::ifstream in(file);
        std::string text, line;
        while (std::getline(in, line)) text += (line.rfind("MainAlias=", 0) == 0 ? "MainAlias=" + alias : line) + "\n";
        in.close();
        std::ofstream(file, std::ios::trunc) << text;
    };
    pointProfileAt("ORVA");

    Module module(ORV_DHQB01_MODULE);
    auto ca = module.NewController();
    auto cb = module.NewController();
    ASSERT_EQ(Execute(*ca, a.Params("QA")), "");
    EXPECT_EQ(Utf8(ca->GetResultMessage()), a.CleanSummary());
    const int rowsA = a.Count("DHQTA");
    ASSERT_GT(rowsA, 0);

    pointProfileAt("ORVB");
    ASSERT_EQ(Execute(*cb, b.Params("QB")), "");
    EXPECT_EQ(Utf8(cb->GetResultMessage()), b.CleanSummary());
    EXPECT_EQ(b.Count("DHQLA"), 1);
    EXPECT_GT(b.Count("DHQTA"), 0);
    EXPECT_EQ(a.Count("DHQTA"), rowsA) << "B wrote into A's database";
    EXPECT_EQ(a.Count("DHQLA"), 1) << "B wrote into A's database";

    // B's emptying of its tables fails half-way: its own transaction takes back the first
    // delete, in B's database.
    const int rowsB = b.Count("DHQTA");
    b.Exec("create trigger KEEP_DHQTA before delete on DHQTA begin select raise(abort, 'DHQTA is kept'); end");
    const std::string error = Execute(*cb, b.Params("QB"));
    EXPECT_NE(error.find("DHQTA is kept"), std::string::npos) << error;
    EXPECT_EQ(b.Count("DHQLA"), 1) << "the delete of DHQLA was not rolled back";
    EXPECT_EQ(b.Count("DHQTA"), rowsB);
    EXPECT_EQ(a.Count("DHQTA"), rowsA);
    EXPECT_EQ(a.Count("DHQLA"), 1);
}

// Without a window system nothing depends on the thread: one controller runs on the main
// thread and on two others in turn, with QT_QPA_PLATFORM set and without.
TEST_F(OutsideHost, RunsOnOtherThreadsWithAndWithoutADisplaySetting) {
    Company company(folder_ / "a", "ORVA", 8);
    Module module(ORV_DHQB01_MODULE);
    for (bool offscreen : {true, false}) {
        ScopedEnv env;
        if (offscreen)
            env.Set("QT_QPA_PLATFORM", "offscreen");
        else
            env.Unset("QT_QPA_PLATFORM");
        auto c = module.NewController();
        std::vector<std::string> messages(3);
        ASSERT_EQ(Execute(*c, company.Params("Q1")), "");
        messages[0] = Utf8(c->GetResultMessage());
        for (int t = 1; t <= 2; ++t)
            outside::OnThread([&] {
                EXPECT_EQ(Execute(*c, company.Params("Q1")), "");
                messages[t] = Utf8(c->GetResultMessage());
            });
        for (const std::string& m : messages) EXPECT_EQ(m, company.CleanSummary()) << "offscreen " << offscreen;
    }
    // The module brought the UI layer, and no window system with it.
    EXPECT_TRUE(Present("/liborv_ui.so"));
    EXPECT_FALSE(outside::AnyMapped("libQt6"));
}

// After dlclose nothing of the module is left (no thread-local cache, no registration);
// the layer it brought goes with it, and the module loads and runs again.
TEST_F(OutsideHost, AnUnloadedModuleIsGoneAndRunsAgainWhenLoadedAgain) {
    Company company(folder_ / "a", "ORVA", 6);
    for (int load = 1; load <= 2; ++load) {
        Module module(ORV_DHQB01_MODULE);
        ASSERT_TRUE(Present(ORV_DHQB01_MODULE));
        {
            auto c = module.NewController();
            EXPECT_EQ(Execute(*c, company.Params("Q1")), "") << "load " << load;
            EXPECT_EQ(Utf8(c->GetResultMessage()), company.CleanSummary()) << "load " << load;
        }
        module.Unload();
        EXPECT_FALSE(Present(ORV_DHQB01_MODULE)) << "load " << load << ": the module stayed";
        EXPECT_FALSE(Present("/liborv_ui.so")) << "load " << load << ": the UI layer stayed";
    }
}

// What a module exports, and what it needs: GetSvrController only, and no window system.
TEST_F(OutsideHost, TheModuleExportsOnlyGetSvrControllerAndNeedsNoWindowSystem) {
    std::string exports, needed;
    char buf[512];
    if (FILE* nm = popen(("nm -D --defined-only '" + std::string(ORV_DHQB01_MODULE) + "'").c_str(), "r")) {
        while (fgets(buf, sizeof buf, nm)) exports += buf;
        ASSERT_EQ(pclose(nm), 0) << "nm failed";
    }
    ASSERT_NE(exports.find(" T GetSvrController\n"), std::string::npos) << exports;
    EXPECT_EQ(std::count(exports.begin(), exports.end(), '\n'), 1) << exports;
    if (FILE* rd = popen(("readelf -d '" + std::string(ORV_DHQB01_MODULE) + "'").c_str(), "r")) {
        while (fgets(buf, sizeof buf, rd)) needed += buf;
        ASSERT_EQ(pclose(rd), 0) << "readelf failed";
    }
    EXPECT_NE(needed.find("liborv_ui.so"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libQt6"), std::string::npos) << needed;
}

// A module copied to a folder of its own finds the language library that lies beside it,
// not only beside the host program (a Big5 installation converts its progress window).
TEST_F(OutsideHost, ACopiedModuleFindsItsCompanionLibrariesBesideIt) {
    Company company(folder_ / "a", "ORVA", 4);
    const std::string modules = folder_ / "modules/";
    fs::create_directories(modules);
    fs::copy_file(ORV_DHQB01_MODULE, modules + "DHQB01S.so");
    fs::copy_file(ORV_TRACE_LANG, modules + "Vuzezavedu.so");
    const std::string trace = folder_ / "lang-trace";
    env_.Set("ORV_TRACE_LANG_FILE", trace);
    // The client profile of a traditional-Chinese installation on a GB system.
    fs::create_directories(folder_ / "client");
    std::ofstream(folder_ / "client/OrvaneC.ini")
        << "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=host\n";
    {
        const std::string file = company.Installation().RegistryFile;
        std::ifstream in(file);
        std::string text, line;
        while (std::getline(in, line)) {
            text += line + "\n";
            if (line.rfind("ServerPath=", 0) == 0) text += "ClientPath=" + folder_ / "client/" + "\n";
        }
        in.close();
        std::ofstream(file, std::ios::trunc) << text;
    }
    const int codePage = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    {
        Module module(modules + "DHQB01S.so");
        auto c = module.NewController();
        EXPECT_EQ(Execute(*c, company.Params("Q1")), "");
        EXPECT_EQ(Utf8(c->GetResultMessage()).find("Load Library"), std::string::npos);
    }
    text::SetProcessCodePage(codePage);
    EXPECT_TRUE(fs::exists(trace)) << "the language library beside the module was not the one loaded";
}

}  // namespace
