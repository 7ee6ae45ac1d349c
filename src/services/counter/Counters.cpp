// Entry of the counter service library: the automation factory.
#include "platform/automation/Automation.h"
#include "platform/text/AnsiText.h"
#include "services/counter/CounterServer.h"

extern "C" __attribute__((visibility("default"))) AutomationObject* OrvCreateObject(const char* progID) {
    if (progID != nullptr && text::SameText(progID, kCounterProgID)) return new CounterServer();
    return nullptr;
}
