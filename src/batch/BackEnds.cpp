// Starting the suite's back-end services and the framework's calls of the counter.
#include "batch/BackEnds.h"

#include <exception>
#include <vector>

#include "platform/automation/Automation.h"
#include "profile/AlertLog.h"

bool StartBackEnd(Variant& service, const std::string& progID, const std::function<void()>& then) {
    try {
        if (service.IsEmpty()) service = Variant(CreateOleObject(progID));
        if (then) then();
        return true;
    } catch (const std::exception& e) {
        // A half-started service is no service: the run-value check then stops the run.
        // The result message only says which service; the reason is kept for whoever
        // mends the installation.
        service = Variant();
        WriteErrorReport(&e, "TdmBatch.StartBackEnds", "Can not start the back-end service " + progID);
        return false;
    }
}

void LoadSysSettings(const Variant& counter, const std::string& companyID, TStringList& settings) {
    std::vector<Variant> args{Variant(companyID)};
    Variant info = OleInvoke(counter, "GetSysInfo", args);
    if (info.IsEmpty()) return;
    const int names = info.LowBound(1);
    for (int j = info.LowBound(2); j <= info.HighBound(2); ++j)
        settings.Add(info.At(names, j).AsString() + "=" + info.At(names + 1, j).AsString());
}

Variant CallCounterFunction(const Variant& counter, const std::string& name, const Variant& parameters,
                            const std::string& companyID, const std::string& dataBaseName) {
    // Built in place: a list initializer would copy the parameter array once more.
    std::vector<Variant> args;
    args.reserve(3);
    args.emplace_back(name);
    args.push_back(parameters);
    args.push_back(Variant::ArrayOf({Variant(companyID), Variant(dataBaseName)}));
    return OleInvoke(counter, "GetCounter", args);
}
