#pragma once
// The validator "ValidatorS.Class1". The batch framework only creates it, so the
// stand-in answers its identity and nothing else.
#include "platform/automation/DispatchObject.h"

inline constexpr const char* kValidatorProgID = "ValidatorS.Class1";

class Validator : public DispatchObject {
public:
    Validator();
};
