#pragma once
// TComponent: the root of the component model. A component has a Name, an Owner that
// frees it, and the list of Components it owns, in creation order. Owner is not Parent:
// visual parenthood lives in platform/ui. Data modules, forms, database components and
// controls are all components, so that code can walk a container's components by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum ComponentStateFlag : uint32_t {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
    csAncestor = 1u << 5,
};

class TPropList;  // platform/core/TypInfo.h

// Component, class and property names compare with ASCII letters folded, as the system
// spells them in either case.
bool SameName(std::string_view a, std::string_view b) noexcept;
// The one comparison of class names, for every InheritsFrom of every class: the system
// asks for a class by its name in either case.
bool SameClassName(std::string_view a, std::string_view b) noexcept;

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();  // frees owned components (last created first) and leaves the owner
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TComponent* Owner() const noexcept { return owner_; }
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    // Index outside 0..ComponentCount-1 raises EListError "List index out of bounds (<i>)".
    TComponent* Components(int i) const;
    const std::vector<TComponent*>& ComponentList() const noexcept { return components_; }
    // First owned component with that name (case-insensitive), or nullptr.
    TComponent* FindComponent(std::string_view name) const;
    uint32_t ComponentState() const noexcept { return state_; }
    bool Destroying() const noexcept { return (state_ & csDestroying) != 0; }
    // The class name as the system names it ("TQuery", "TfrmStatus", ...).
    virtual const char* ClassName() const noexcept { return "TComponent"; }
    // True when this class is, or derives from, the class of that name.
    virtual bool InheritsFrom(std::string_view className) const noexcept;

    // Ownership changes; the owner frees owned components in its destructor.
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    // Published properties: an override calls the inherited hook first and then adds the
    // class's own, so that lookups by name see the inherited ones too (TypInfo.h).
    virtual void PublishProperties(TPropList& props);

protected:
    void SetState(uint32_t flags) noexcept { state_ |= flags; }
    void ClearState(uint32_t flags) noexcept { state_ &= ~flags; }
    // Derived destructors call this first so that code running during destruction
    // (events, ReleaseBatch) can see csDestroying.
    void BeginDestroy() noexcept { SetState(csDestroying); }

private:
    std::string name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    uint32_t state_ = 0;
};

// A non-visual container of components (data modules).
class TDataModule : public TComponent {
public:
    using TComponent::TComponent;
    const char* ClassName() const noexcept override { return "TDataModule"; }
    bool InheritsFrom(std::string_view className) const noexcept override;
};
