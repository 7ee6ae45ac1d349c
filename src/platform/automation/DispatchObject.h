#pragma once
// A base for automation objects that answer a fixed set of methods: the methods are
// registered by name once, and Invoke finds them without regard to case, checks the
// argument count and reports unknown names with the object's program identifier.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/Variant.h"

class DispatchObject : public AutomationObject {
public:
    using Method = std::function<Variant(std::vector<Variant>& args)>;

    explicit DispatchObject(std::string progID) : progID_(std::move(progID)) {}
    Variant Invoke(std::string_view name, std::vector<Variant>& args) override;
    std::string ProgID() const override { return progID_; }
    bool HasMethod(std::string_view name) const;

protected:
    // Registers a method taking between minArgs and maxArgs arguments.
    void AddMethod(std::string name, size_t minArgs, size_t maxArgs, Method method);

private:
    struct Entry {
        std::string name;
        size_t minArgs;
        size_t maxArgs;
        Method method;
    };
    const Entry* Find(std::string_view name) const;
    std::string progID_;
    std::vector<Entry> methods_;
};
