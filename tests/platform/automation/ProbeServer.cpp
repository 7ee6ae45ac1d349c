// A small automation library of the tests' own: it serves "Probe.Echo" and fails to make
// "Probe.Broken", so that creation, by-reference calls and unloading can be observed.
#include <strings.h>

#include "platform/automation/Automation.h"
#include "platform/automation/DispatchObject.h"
#include "support/ExceptionSamples.h"

namespace {

int liveObjects = 0;

class Echo : public DispatchObject {
public:
    Echo() : DispatchObject("Probe.Echo") {
        ++liveObjects;
        AddMethod("Echo", 1, 1, [](std::vector<Variant>& a) { return a[0]; });
        // Hands values back through its arguments, as out parameters do.
        AddMethod("Swap", 2, 2, [](std::vector<Variant>& a) {
            std::swap(a[0], a[1]);
            return Variant(true);
        });
        AddMethod("LiveObjects", 0, 0, [](std::vector<Variant>&) { return Variant(liveObjects); });
        AddMethod("Fail", 0, 0, [](std::vector<Variant>&) -> Variant { throw Exception("probe failure"); });
        AddMethod("FailConvert", 0, 0, [](std::vector<Variant>&) -> Variant { throw EConvertError("not a number"); });
        // Raises the sample error of the class named by its argument (support/ExceptionSamples.h).
        AddMethod("Raise", 1, 1, [](std::vector<Variant>& a) -> Variant {
            samples::Raise(a[0].AsString());
            return Variant(false);
        });
    }
    ~Echo() override { --liveObjects; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AutomationObject* OrvCreateObject(const char* progID) {
    if (strcasecmp(progID, "Probe.Echo") == 0) return new Echo();
    if (strcasecmp(progID, "Probe.Broken") == 0) throw Exception("the probe cannot make this object");
    return nullptr;
}
