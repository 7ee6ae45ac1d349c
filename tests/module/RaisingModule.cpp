// A batch module whose GetSvrController raises, with its error class as private to it as
// every batch module's classes are.
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "platform/core/Exception.h"

extern "C" TDLLBaseSvrController* GetSvrController() {
    throw EOleSysError("this module cannot make a controller");
}
