// The stored password form: decoding never raises, and encoding and decoding give back
// what they were given.
#include <stdlib.h>

#include <cctype>

#include "FuzzCheck.h"
#include "profile/SQLSa.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A stored text that cannot be decoded is reported to the alert log; during fuzzing
    // it can go nowhere (its folder cannot be made), instead of filling a disk.
    setenv("ORVANE_REGISTRY", "/dev/null/no-key-store", 1);
    setenv("TMPDIR", "/dev/null/", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(FuzzText(data, size));
    const std::string stored = EncodeSQLSa(input);
    for (char c : stored) FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c), Shown(stored));
    if (input != kEmptyPasswordMarker) FUZZ_CHECK(DecodeSQLSa(stored) == input, "round trip of " + Shown(input));

    const std::string plain = DecodeSQLSa(input);
    if (plain != kBadPasswordMarker) {
        // Whole pairs were read; an odd last digit is left over.
        std::string pairs = input.substr(0, input.size() - input.size() % 2);
        for (char& c : pairs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!pairs.empty())
            FUZZ_CHECK(EncodeSQLSa(plain) == pairs || (plain.empty() && pairs == EncodeSQLSa("")),
                       "decoded " + Shown(input) + " does not encode back");
    }
    return 0;
}
