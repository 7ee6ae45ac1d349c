// batchsvr: the batch server host. It loads a batch module, builds the run parameters
// from its options, runs the batch and reports; it also carries the tools that people
// who maintain an installation need (formula checker, profile viewer, demo).
#include "host/CommandLine.h"
#include "platform/ui/Forms.h"
#include "platform/ui/qt/QtBackend.h"

int main(int argc, char** argv) {
    // The host shows the progress window of runs on this thread when there is a display;
    // the modules it loads draw through the same UI layer.
    Application->Initialize(argc, argv);
    ui::RegisterQtBackend();
    return RunCommandLine(argc, argv);
}
