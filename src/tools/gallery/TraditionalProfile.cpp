// A throw-away client installation that asks for a traditional-Chinese user interface.
#include "tools/gallery/TraditionalProfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Exception.h"

// Writes a key store and a client profile into a new temporary folder and points ORVANE_REGISTRY
// at the store; the destructor puts the variable back and deletes the folder. The environment
// belongs to the whole process, so nested objects must end in reverse order.
TTraditionalProfile::TTraditionalProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-gallery-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw Exception("Cannot make a temporary folder for the Big5 profile");
    root_ = pattern + "/";
    std::filesystem::create_directories(root_ + "client");
    std::ofstream reg(root_ + "registry.ini");
    reg << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\nClientPath=" << root_ << "client/\nProfileType=0\n";
    std::ofstream ini(root_ + "client/OrvaneC.ini");
    ini << "[CodePage]\nUICodePage=950\nDBCodePage=936\n";
    if (!reg || !ini) throw Exception("Cannot write the Big5 profile in " + root_);
    const char* old = std::getenv("ORVANE_REGISTRY");
    // Stays without a value when the variable was unset, which tells the destructor to unset it
    // again.
    if (old) savedRegistry_ = old;
    setenv("ORVANE_REGISTRY", (root_ + "registry.ini").c_str(), 1);
}

TTraditionalProfile::~TTraditionalProfile() {
    if (savedRegistry_) setenv("ORVANE_REGISTRY", savedRegistry_->c_str(), 1);
    else unsetenv("ORVANE_REGISTRY");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}
