// Writes DHQB01S.conditions, the description of the batch's conditions that hosts read
// beside the module; run by the build.
#include <cstdio>
#include <exception>

#include "dhqb01/DHQB01Conditions.h"
#include "platform/os/Files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        os::SaveText(argv[1], ConditionsFileText(DHQB01Conditions()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
