// Compiled into every program that links the Qt backend (an interface source of
// orv_ui_qt): the leak checker of sanitizer builds asks the program, not its libraries,
// for its suppressions. Fontconfig keeps caches for the life of the process once Qt has
// drawn text; they are not ours to free.
extern "C" __attribute__((visibility("default"), used, weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
