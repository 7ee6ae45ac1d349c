// A language library that lacks one of the two conversions.
#include <string>

extern "C" {
std::string GBtoBIG5(const std::string& Text) { return Text; }
int GetBIG5Data() { return 0; }
}
