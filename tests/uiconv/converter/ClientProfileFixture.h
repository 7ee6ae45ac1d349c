#pragma once
// A fresh client installation per test: a temporary folder with the key store
// (ORVANE_REGISTRY points at it while the fixture lives) and the client profile
// OrvaneC.ini with the code pages a test asks for. The process code page, which stands
// for the system's, is set by the test and restored afterwards, and so are the screen's
// fonts, which a conversion changes for the whole process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Forms.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

class ClientProfileFixture : public testing::Test {
protected:
    void SetUp() override {
        ui::UseBackend(ui::BackendKind::Headless);
        std::filesystem::create_directories(root_ + "client");
        env_.Set("ORVANE_REGISTRY", root_ + "registry.ini");
        std::ofstream(root_ + "registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\nClientPath=" << root_
                                               << "client/\nProfileType=0\n";
        savedCodePage_ = text::ProcessCodePage();
        savedIcon_.Assign(Screen->IconFont());
        savedHint_.Assign(Screen->HintFont());
        savedMenu_.Assign(Screen->MenuFont());
    }
    void TearDown() override {
        text::SetProcessCodePage(savedCodePage_);
        Screen->IconFont().Assign(savedIcon_);
        Screen->HintFont().Assign(savedHint_);
        Screen->MenuFont().Assign(savedMenu_);
    }
    // The system code page and the profile's UI code page: ("936", "950") gives mode 2,
    // ("950", "936") mode 4, ("936", "936") mode 0.
    void Installation(int systemCodePage, const std::string& uiCodePage) {
        text::SetProcessCodePage(systemCodePage);
        std::ofstream(root_ + "client/OrvaneC.ini") << "[CodePage]\nUICodePage=" << uiCodePage
                                                    << "\nDBCodePage=936\n[Server Information]\nComputerName=host\n";
    }
    static std::string GB(const char* utf8) { return text::FromUtf8(utf8, text::CP_GBK); }
    static std::string Big5(const char* utf8) { return text::FromUtf8(utf8, text::CP_BIG5); }

private:
    // The environment is restored before the folder goes.
    TempFolder folder_{"orv-client"};
    const std::string& root_ = folder_.Path();
    ScopedEnv env_;
    int savedCodePage_ = 0;
    TFont savedIcon_, savedHint_, savedMenu_;
};
