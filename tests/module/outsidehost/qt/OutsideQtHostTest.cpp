// DHQB01S.so driven by a host of someone else's kind that shows windows: it links the Qt
// backend and registers it from its main thread, as a host must. The module has no Qt of
// its own; its progress window is a Qt window on the main thread and headless on any
// other, and after the module is unloaded nothing in Qt points into it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "module/outsidehost/OutsideHost.h"
#include "platform/ui/qt/QtBackend.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

using outside::Company;
using outside::Execute;
using outside::Module;
using outside::Utf8;

// The library a function of the process lies in.
std::string LibraryOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return "(none)";
    return std::filesystem::path(info.dli_fname).filename().string();
}

class OutsideQtHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::RegisterQtBackend();
    }
    void SetUp() override { env_.Set("ORVANE_REGISTRY", folder_ / "none.ini"); }
    TempFolder folder_{"orv-outside-qt"};
    ScopedEnv env_;
};

TEST_F(OutsideQtHost, RunsOnTheWindowThreadAndOnOthersAndAfterUnloadingNothingPointsIntoTheModule) {
    Company company(folder_ / "a", "ORVA", 8);
    for (int load = 1; load <= 2; ++load) {
        Module module(ORV_DHQB01_MODULE);
        {
            auto c = module.NewController();
            // On the thread that registered the backend the progress window is Qt's.
            ASSERT_EQ(Execute(*c, company.Params("Q1")), "");
            EXPECT_EQ(Utf8(c->GetResultMessage()), company.CleanSummary());
            ASSERT_NE(QCoreApplication::instance(), nullptr) << "the run made no Qt window";
            // Elsewhere it is headless: the run ends, and Qt is not touched there.
            for (int t = 0; t < 2; ++t)
                outside::OnThread([&] {
                    EXPECT_EQ(Execute(*c, company.Params("Q1")), "");
                    EXPECT_EQ(Utf8(c->GetResultMessage()), company.CleanSummary());
                });
            ASSERT_EQ(Execute(*c, company.Params("Q1")), "");
            EXPECT_EQ(Utf8(c->GetResultMessage()), company.CleanSummary());
        }
        module.Unload();
        ASSERT_FALSE(outside::Present(ORV_DHQB01_MODULE)) << "load " << load;

        // Qt's message handler and its arguments belong to the host's side.
        QtMessageHandler handler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handler);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(handler)), "liborv_ui_qt.so");
        qWarning("a message after the module went");
        EXPECT_FALSE(QCoreApplication::arguments().isEmpty());
    }
}

}  // namespace
