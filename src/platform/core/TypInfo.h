#pragma once
// Run-time type information of published properties. Every component class publishes
// its properties through TComponent::PublishProperties: the inherited hook first, then
// its own, so a lookup sees inherited properties too and a class may republish a name
// with another type (the later entry replaces the earlier one in place). Each property
// has a name, the name of its declared type as the system spells it ("TFont",
// "TStrings", "TComboBoxStyle", ...), a kind and accessors bound to the instance.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/Component.h"

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass,
    tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkInt64
};

// True for the three text kinds (short, long and wide strings).
inline bool IsTextKind(TTypeKind k) noexcept { return k == tkString || k == tkLString || k == tkWString; }
// Kinds read and written as a number (Boolean is an enumeration).
inline bool IsOrdinalKind(TTypeKind k) noexcept {
    return k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet || k == tkWChar || k == tkInt64;
}

// The object held by an object property, with the property's declared static type, so
// that a caller can only take it as exactly that type.
struct TPropObject {
    void* Ptr = nullptr;
    const std::type_info* Type = nullptr;
};

struct TPropInfo {
    std::string Name;
    std::string TypeName;
    TTypeKind Kind = tkUnknown;
    std::function<std::string()> GetStr;            // text kinds
    std::function<void(const std::string&)> SetStr;
    std::function<int64_t()> GetOrd;                // ordinal kinds
    std::function<void(int64_t)> SetOrd;
    std::function<TPropObject()> GetObj;            // tkClass
    bool Readable() const noexcept { return GetStr || GetOrd || GetObj; }
};

class TPropList {
public:
    // Adds a property; one of the same name (letter case ignored) is replaced in place.
    void Add(TPropInfo info);

    void Str(std::string name, std::string typeName, std::function<std::string()> get,
             std::function<void(const std::string&)> set = {});
    void Ord(std::string name, std::string typeName, TTypeKind kind, std::function<int64_t()> get,
             std::function<void(int64_t)> set = {});
    void Int(std::string name, std::function<int64_t()> get, std::function<void(int64_t)> set = {}) {
        Ord(std::move(name), "Integer", tkInteger, std::move(get), std::move(set));
    }
    void Bool(std::string name, std::function<bool()> get, std::function<void(bool)> set = {});
    template <class T>
    void Obj(std::string name, std::string typeName, std::function<T*()> get) {
        TPropInfo p;
        p.Name = std::move(name);
        p.TypeName = std::move(typeName);
        p.Kind = tkClass;
        p.GetObj = [get = std::move(get)]() { return TPropObject{static_cast<void*>(get()), &typeid(T)}; };
        Add(std::move(p));
    }
    // Enumerations are read and written by number; the names of their values are the
    // business of the class that declares them.
    template <class E>
    void Enum(std::string name, std::string typeName, std::function<E()> get, std::function<void(E)> set = {}) {
        std::function<void(int64_t)> s;
        if (set) s = [set = std::move(set)](int64_t v) { set(static_cast<E>(v)); };
        Ord(std::move(name), std::move(typeName), tkEnumeration,
            [get = std::move(get)]() { return static_cast<int64_t>(get()); }, std::move(s));
    }

    // An event: published by name and type, set in code (no accessors by name).
    void Event(std::string name, std::string typeName) {
        TPropInfo p;
        p.Name = std::move(name);
        p.TypeName = std::move(typeName);
        p.Kind = tkMethod;
        Add(std::move(p));
    }

    const TPropInfo* Find(std::string_view name) const;
    const std::vector<TPropInfo>& Items() const noexcept { return items_; }

private:
    std::vector<TPropInfo> items_;
};

// All published properties of a component, inherited ones first.
TPropList GetPropList(TComponent& c);
// The published property of that name (letter case ignored), or none.
std::optional<TPropInfo> GetPropInfo(TComponent* c, std::string_view name);
bool IsPublishedProp(TComponent* c, std::string_view name);

// Accessors by name. A component without a published property of that name raises
// EPropertyError "Property <name> does not exist"; a property of another kind, or one
// without the needed accessor, raises EPropertyError as well.
std::string GetStrProp(TComponent* c, std::string_view name);
void SetStrProp(TComponent* c, std::string_view name, const std::string& value);
int64_t GetOrdProp(TComponent* c, std::string_view name);
void SetOrdProp(TComponent* c, std::string_view name, int64_t value);
TPropObject GetObjectProp(TComponent* c, std::string_view name);

// The object of an object property when its declared type is exactly T, else nullptr.
template <class T>
T* GetObjectPropAs(TComponent* c, std::string_view name) {
    TPropObject o = GetObjectProp(c, name);
    return (o.Type && *o.Type == typeid(T)) ? static_cast<T*>(o.Ptr) : nullptr;
}
