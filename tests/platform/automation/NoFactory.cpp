// A library that loads but exports no factory.
extern "C" __attribute__((visibility("default"))) int OrvNotAFactory() { return 1; }
