#pragma once
// The controller a batch module hands its host: five operations through which the host
// starts a run, reads back its results and releases the run's data. The host only knows
// this abstract class; the module's GetSvrController creates the class that the
// module-wide DLLSvrControllerClass names.
#include <string>

#include "platform/variant/Variant.h"

class TDLLBaseSvrController {
public:
    virtual ~TDLLBaseSvrController() = default;
    virtual void Initialize() = 0;
    virtual std::u16string GetResultCode() = 0;
    virtual std::u16string GetResultMessage() = 0;
    virtual void Execute(const Variant& parameters) = 0;
    virtual void ReleaseBatch() = 0;
};

// A class reference to a controller: creates one with the default constructor.
using TDLLSvrControllerClass = TDLLBaseSvrController* (*)();

// Set while the library loads (by the initialization of DLLBTSvrCtrller); never changed.
extern TDLLSvrControllerClass DLLSvrControllerClass;

// The module's single export. Raises Exception when DLLSvrControllerClass is not set.
extern "C" TDLLBaseSvrController* GetSvrController();
using TGetSvrController = TDLLBaseSvrController* (*)();
