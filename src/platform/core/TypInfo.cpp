// Published properties of component classes, found and set by name.
#include "platform/core/TypInfo.h"

#include "platform/core/Exception.h"

namespace {
[[noreturn]] void NotFound(std::string_view name) {
    throw EPropertyError("Property " + std::string(name) + " does not exist");
}

// The text in what completes the sentence: for a property "Caption" and "a readable text property"
// the message reads "Property Caption is not a readable text property".
[[noreturn]] void WrongKind(std::string_view name, const char* what) {
    throw EPropertyError("Property " + std::string(name) + " is not " + what);
}

// GetPropInfo gives none for a null component and for an empty name as well, so both end in the
// same "does not exist" error as an unpublished name.
TPropInfo Require(TComponent* c, std::string_view name) {
    auto p = GetPropInfo(c, name);
    if (!p) NotFound(name);
    return std::move(*p);
}
}  // namespace

// The root of the hook chain. The accessors capture this, so a TPropInfo or TPropList taken from a
// component must not be used after that component is gone.
void TComponent::PublishProperties(TPropList& props) {
    props.Str("Name", "TComponentName", [this] { return Name(); },
              [this](const std::string& v) { SetName(v); });
}

void TPropList::Add(TPropInfo info) {
    for (TPropInfo& p : items_)
        if (SameName(p.Name, info.Name)) {
            // Replacing in place keeps the position of the inherited entry and leaves one entry
            // per name, so the first match in Find is the only one.
            p = std::move(info);
            return;
        }
    items_.push_back(std::move(info));
}

void TPropList::Str(std::string name, std::string typeName, std::function<std::string()> get,
                    std::function<void(const std::string&)> set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.TypeName = std::move(typeName);
    p.Kind = tkLString;
    p.GetStr = std::move(get);
    p.SetStr = std::move(set);
    Add(std::move(p));
}

void TPropList::Ord(std::string name, std::string typeName, TTypeKind kind, std::function<int64_t()> get,
                    std::function<void(int64_t)> set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.TypeName = std::move(typeName);
    p.Kind = kind;
    p.GetOrd = std::move(get);
    p.SetOrd = std::move(set);
    Add(std::move(p));
}

void TPropList::Bool(std::string name, std::function<bool()> get, std::function<void(bool)> set) {
    std::function<void(int64_t)> s;
    // An absent setter has to stay empty: a lambda wrapped around it would count as present, pass
    // the check in SetOrdProp and fail only when called. Any number but 0 sets true, so 5 is
    // written as true and read back as 1.
    if (set) s = [set = std::move(set)](int64_t v) { set(v != 0); };
    Ord(std::move(name), "Boolean", tkEnumeration, [get = std::move(get)]() -> int64_t { return get() ? 1 : 0; },
        std::move(s));
}

const TPropInfo* TPropList::Find(std::string_view name) const {
    for (const TPropInfo& p : items_)
        if (SameName(p.Name, name)) return &p;
    return nullptr;
}

// The list is built anew on each call, so every access by name runs the whole publishing chain of
// the component.
TPropList GetPropList(TComponent& c) {
    TPropList list;
    c.PublishProperties(list);
    return list;
}

std::optional<TPropInfo> GetPropInfo(TComponent* c, std::string_view name) {
    if (!c || name.empty()) return std::nullopt;
    TPropList list = GetPropList(*c);
    const TPropInfo* p = list.Find(name);
    if (!p) return std::nullopt;
    // Returned as a copy, because p points into the local list that ends with this call.
    return *p;
}

bool IsPublishedProp(TComponent* c, std::string_view name) { return GetPropInfo(c, name).has_value(); }

std::string GetStrProp(TComponent* c, std::string_view name) {
    TPropInfo p = Require(c, name);
    if (!IsTextKind(p.Kind) || !p.GetStr) WrongKind(name, "a readable text property");
    return p.GetStr();
}

void SetStrProp(TComponent* c, std::string_view name, const std::string& value) {
    TPropInfo p = Require(c, name);
    if (!IsTextKind(p.Kind) || !p.SetStr) WrongKind(name, "a writable text property");
    p.SetStr(value);
}

int64_t GetOrdProp(TComponent* c, std::string_view name) {
    TPropInfo p = Require(c, name);
    if (!IsOrdinalKind(p.Kind) || !p.GetOrd) WrongKind(name, "a readable ordinal property");
    return p.GetOrd();
}

void SetOrdProp(TComponent* c, std::string_view name, int64_t value) {
    TPropInfo p = Require(c, name);
    if (!IsOrdinalKind(p.Kind) || !p.SetOrd) WrongKind(name, "a writable ordinal property");
    p.SetOrd(value);
}

TPropObject GetObjectProp(TComponent* c, std::string_view name) {
    TPropInfo p = Require(c, name);
    if (p.Kind != tkClass || !p.GetObj) WrongKind(name, "an object property");
    return p.GetObj();
}
