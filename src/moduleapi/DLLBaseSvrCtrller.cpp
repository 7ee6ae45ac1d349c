// The export of every batch module and its two module-wide class variables.
#include "moduleapi/DLLBaseSvrCtrller.h"

#include "platform/core/Exception.h"

TDLLSvrControllerClass DLLSvrControllerClass = nullptr;
TdmBatchClass dmBatchClass = nullptr;

extern "C" TDLLBaseSvrController* GetSvrController() {
    if (!DLLSvrControllerClass)
        throw Exception("NXR DLL Internal Error :\rNot Assign \"DLLSvrControllerClass\" varible");
    return DLLSvrControllerClass();
}
