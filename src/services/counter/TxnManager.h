#pragma once
// The auditor "TransManager.TxnManager". The batch framework only creates it, so the
// stand-in answers its identity and nothing else.
#include "platform/automation/DispatchObject.h"

inline constexpr const char* kTxnManagerProgID = "TransManager.TxnManager";

class TxnManager : public DispatchObject {
public:
    TxnManager();
};
