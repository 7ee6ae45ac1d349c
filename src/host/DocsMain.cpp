// batchsvr-docs: writes batchsvr's man page or its bash completion, made from the same
// command line batchsvr builds; run by the build, whose files are installed with batchsvr.
#include <cstdio>
#include <exception>
#include <string>

#include "host/CommandLine.h"
#include "host/HelpPages.h"
#include "platform/os/Files.h"

int main(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "man" && what != "completion") {
        std::fprintf(stderr, "usage: batchsvr-docs man|completion FILE\n");
        return 2;
    }
    try {
        CLI::App app{"batchsvr"};
        app.name("batchsvr");
        int exitStatus = 0;
        BuildCommandLine(app, exitStatus);
        os::SaveText(argv[2], what == "man" ? ManPage(app, BatchsvrVersion()) : BashCompletion(app));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batchsvr-docs: %s\n", e.what());
        return 1;
    }
    return 0;
}
