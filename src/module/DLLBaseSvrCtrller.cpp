// The export of every batch module and its class variable (moduleapi/DLLBaseSvrCtrller.h).
#include "moduleapi/DLLBaseSvrCtrller.h"

#include "platform/core/Exception.h"

TDLLSvrControllerClass DLLSvrControllerClass = nullptr;

extern "C" TDLLBaseSvrController* GetSvrController() {
    if (!DLLSvrControllerClass)
        throw Exception("NXR DLL Internal Error :\rNot Assign \"DLLSvrControllerClass\" varible");
    return DLLSvrControllerClass();
}
