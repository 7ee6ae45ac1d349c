// A shared library that is not a batch module: it has no GetSvrController.
extern "C" int NotABatchModule() {
    return 1;
}
