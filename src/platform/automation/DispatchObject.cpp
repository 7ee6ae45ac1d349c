// A base for automation objects with a fixed set of methods found by name.
#include "platform/automation/DispatchObject.h"

#include "platform/automation/Automation.h"
#include "platform/text/AnsiText.h"

void DispatchObject::AddMethod(std::string name, size_t minArgs, size_t maxArgs, Method method) {
    // Duplicate names are not refused: Find returns the first match, so a later entry of the same
    // name is never reached. Adding may move the entries, so a pointer from Find holds only until
    // the next AddMethod.
    methods_.push_back({std::move(name), minArgs, maxArgs, std::move(method)});
}

const DispatchObject::Entry* DispatchObject::Find(std::string_view name) const {
    for (const auto& e : methods_)
        if (text::SameText(e.name, name)) return &e;
    return nullptr;
}

bool DispatchObject::HasMethod(std::string_view name) const { return Find(name) != nullptr; }

Variant DispatchObject::Invoke(std::string_view name, std::vector<Variant>& args) {
    const Entry* e = Find(name);
    if (e == nullptr) throw EOleError("Unknown name " + std::string(name) + " of " + progID_);
    // Both bounds are inclusive. With 1 and 3 registered, four arguments raise "takes 1 to 3
    // arguments, 4 given".
    if (args.size() < e->minArgs || args.size() > e->maxArgs) {
        std::string expected = e->minArgs == e->maxArgs
                                   ? std::to_string(e->minArgs)
                                   : std::to_string(e->minArgs) + " to " + std::to_string(e->maxArgs);
        throw EOleError(progID_ + "." + e->name + " takes " + expected + " arguments, " +
                        std::to_string(args.size()) + " given");
    }
    // The method gets the caller's own vector, so what it changes there the caller sees.
    return e->method(args);
}
