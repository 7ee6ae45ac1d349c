// Stand-ins for the suite's back ends, so that the framework's start-up of its services can
// be watched without the real counter service: "CounterS.Class1" answers two settings and
// echoes GetCounter's arguments, "TransManager.TxnManager", "ValidatorS.Class1" and
// "Case.Auditor" can be made and do nothing.
#include <strings.h>

#include "platform/automation/Automation.h"
#include "platform/automation/DispatchObject.h"

namespace {

class Counter : public DispatchObject {
public:
    Counter() : DispatchObject("CounterS.Class1") {
        AddMethod("GetSysInfo", 1, 1, [](std::vector<Variant>& a) {
            Variant info = Variant::CreateArray2(0, 1, 0, 1);
            info.At(0, 0) = Variant("SYS003");
            info.At(1, 0) = Variant("V01-" + a[0].AsString());
            info.At(0, 1) = Variant("SYS011");
            info.At(1, 1) = Variant(202401);
            return info;
        });
        // "name|first parameter|company|database": what the framework handed over.
        AddMethod("GetCounter", 3, 3, [](std::vector<Variant>& a) {
            return Variant(a[0].AsString() + "|" + a[1].At(0).AsString() + "|" + a[2].At(0).AsString() + "|" +
                           a[2].At(1).AsString());
        });
    }
};

class Idle : public DispatchObject {
public:
    using DispatchObject::DispatchObject;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AutomationObject* OrvCreateObject(const char* progID) {
    if (strcasecmp(progID, "CounterS.Class1") == 0) return new Counter();
    for (const char* id : {"TransManager.TxnManager", "ValidatorS.Class1", "Case.Auditor"})
        if (strcasecmp(progID, id) == 0) return new Idle(id);
    return nullptr;
}
