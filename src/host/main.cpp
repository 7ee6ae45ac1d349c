// batchsvr: the batch server host. It loads a batch module, builds the run parameters
// from its options, runs the batch and reports; it also carries the tools that people
// who maintain an installation need (init, load, check, formula checker, profile viewer,
// demo).
#include <iostream>

#include "host/CommandLine.h"
#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/ui/Forms.h"
#include "platform/ui/qt/QtBackend.h"

namespace {

// The windows come from the Qt backend, which the package orvane-batch-gui installs beside
// the host's libraries: where it is there the host loads and registers it (it shows windows
// when a display exists); where it is not, as on a server without window libraries, the
// host runs without windows: a run's progress is a bar on a terminal, messages go to
// standard error.
void LoadWindowSystem() {
    if (text::SameText(os::GetEnv("ORV_UI_BACKEND"), "headless")) return;
    const std::string path = os::ProgramLibraryFolder() + ui::kQtBackendLibrary;
    if (!os::FileExists(path)) return;
    // Never unloaded, not even at the exit: what Qt keeps for the process stays mapped.
    static const os::Library* library = new os::Library(path);
    if (!*library) {
        std::cerr << "batchsvr: the window library " << path << " cannot be loaded (" << library->Error()
                  << "); running without windows\n";
        return;
    }
    if (auto entry = library->Symbol<void()>(ui::kRegisterQtBackendEntry)) entry();
}

}  // namespace

int main(int argc, char** argv) {
    // The host shows the progress window of runs on this thread when there is a display;
    // the modules it loads draw through the same UI layer.
    Application->Initialize(argc, argv);
    LoadWindowSystem();
    return RunCommandLine(argc, argv);
}
