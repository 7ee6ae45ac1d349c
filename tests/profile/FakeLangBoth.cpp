// A language library with nothing but the two conversions; they tag their input so a
// test can tell which one ran.
#include <string>

extern "C" {
std::string GBtoBIG5(const std::string& Text) { return "B5(" + Text + ")"; }
std::string BIG5toGB(const std::string& Text) { return "GB(" + Text + ")"; }
}
