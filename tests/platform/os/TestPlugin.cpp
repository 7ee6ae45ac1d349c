// Loaded by the dynamic library tests; the counter shows that an unload really dropped the state.
static int calls = 0;

extern "C" __attribute__((visibility("default"))) int OrvTestAnswer() { return 42 + calls++; }
