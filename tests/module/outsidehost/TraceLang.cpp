// A stand-in for the language library that notes in the file named by ORV_TRACE_LANG_FILE
// that it was loaded, so that a test can tell which copy a module found. Its conversions
// leave texts as they are.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
__attribute__((constructor)) void NoteLoaded() {
    if (const char* file = std::getenv("ORV_TRACE_LANG_FILE"))
        if (FILE* f = std::fopen(file, "a")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
}
}  // namespace

extern "C" {
std::string GBtoBIG5(const std::string& Text) { return Text; }
std::string BIG5toGB(const std::string& Text) { return Text; }
}
