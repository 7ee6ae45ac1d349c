// The validator "ValidatorS.Class1", which answers its identity only.
#include "services/counter/Validator.h"

#include "platform/automation/Automation.h"
#include "platform/text/AnsiText.h"

// Exposes one callable method, ProgID, and exports the factory that creates a new object when the
// requested id matches, or returns null for a null or different id.
Validator::Validator() : DispatchObject(kValidatorProgID) {
    AddMethod("ProgID", 0, 0, [this](std::vector<Variant>&) { return Variant(ProgID()); });
}

extern "C" __attribute__((visibility("default"))) AutomationObject* OrvCreateObject(const char* progID) {
    if (progID != nullptr && text::SameText(progID, kValidatorProgID)) return new Validator();
    return nullptr;
}
