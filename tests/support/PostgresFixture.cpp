// The CTest fixture of the tests that need PostgreSQL: "start STATE" makes a throw-away
// server in a fresh folder of the temporary folder and names that folder in the file
// STATE, which the tests read; "stop STATE" stops the server and removes its folder.
// A server left by an interrupted run is stopped before a new one starts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/LocalPostgres.h"
#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"

namespace {

void StopLeftOver(const std::string& state) {
    if (!os::FileExists(state)) return;
    const std::string dir = text::Trim(os::LoadText(state));
    if (auto server = demo::LocalPostgres::Find(dir)) server->Stop(true);
    os::DeleteFile(state);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
        std::fprintf(stderr, "usage: %s start|stop STATE-FILE\n", argv[0]);
        return 2;
    }
    const std::string state = argv[2];
    try {
        StopLeftOver(state);
        if (std::string(argv[1]) == "stop") return 0;
        char pattern[] = "/tmp/orv-test-postgres-XXXXXX";
        if (!mkdtemp(pattern)) throw Exception("cannot make a folder in /tmp");
        demo::LocalPostgresOptions o;
        o.Dir = pattern;
        demo::LocalPostgres server = demo::LocalPostgres::Start(o);
        os::SaveText(state, server.Dir + "\n");
        std::printf("PostgreSQL test server in %s, socket %s, port %d\n", server.RealDir.c_str(),
                    server.SocketDir.c_str(), server.Port);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
