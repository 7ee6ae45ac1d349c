#pragma once
// What a batch module exports and what a host calls: the controller a module hands its
// host, the export that makes one, and the two module-wide class variables that decide
// which controller and which batch a module makes. Hosts (batchsvr, LoadBatchServer, a
// program of someone else's) and modules include this and nothing above it. The export and
// the class variables are defined beside it (DLLBaseSvrCtrller.cpp) and end up in each
// module that carries a controller (module/), which refers to them; a host, which loads
// modules and refers to neither, has none of them.
//
// A host loads <BATCH>S.so, looks up GetSvrController, calls it (no arguments) and then
// the controller's operations: Initialize (may), Execute with the six run parameters,
// GetResultCode / GetResultMessage (at any time), ReleaseBatch and/or delete. See the
// README for threads and unloading.
#include <string>

#include "platform/variant/Variant.h"

class TComponent;
class TdmBatch;

class TDLLBaseSvrController {
public:
    virtual ~TDLLBaseSvrController() = default;
    virtual void Initialize() = 0;
    virtual std::u16string GetResultCode() = 0;
    virtual std::u16string GetResultMessage() = 0;
    virtual void Execute(const Variant& parameters) = 0;
    virtual void ReleaseBatch() = 0;
};

// The module's single export, looked up by this name. Raises Exception when
// DLLSvrControllerClass is not set.
extern "C" TDLLBaseSvrController* GetSvrController();
using TGetSvrController = TDLLBaseSvrController* (*)();
inline constexpr const char* kGetSvrControllerName = "GetSvrController";

// A class reference to a controller: creates one with the default constructor. Set while
// the library loads (by the initialization of DLLBTSvrCtrller); never changed.
using TDLLSvrControllerClass = TDLLBaseSvrController* (*)();
extern TDLLSvrControllerClass DLLSvrControllerClass;

// A class reference to a batch: creates an instance of that class with the given owner
// (batch/BaseBatchSD.h: BatchClassOf<T>()). Set by the library's main block, after the
// unit initializations; never changed.
using TdmBatchClass = TdmBatch* (*)(TComponent* owner);
extern TdmBatchClass dmBatchClass;
