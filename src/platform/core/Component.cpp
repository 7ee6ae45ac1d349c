// TComponent: name, owner and the owned components, freed with their owner.
#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Exception.h"

bool SameName(std::string_view a, std::string_view b) noexcept {
    // Only ASCII letters fold, never a byte of a double-byte character.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    // The lengths must match first: std::equal takes its length from a alone and would read past a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](unsigned char x, unsigned char y) { return fold(x) == fold(y); });
}

bool SameClassName(std::string_view a, std::string_view b) noexcept {
    return SameName(a, b);
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    SetState(csDestroying);
    // The list is read afresh each round, as a child's destructor may change it. Each child is
    // taken off and its owner cleared before the delete, so its own destructor does not call back
    // into this list. Children A, B, C go as C, B, A.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
    // Otherwise the owner would keep a dangling pointer and delete it a second time.
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int i) const {
    if (i < 0 || i >= ComponentCount()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return components_[static_cast<size_t>(i)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Components start without a name, so an empty search would match the first unnamed one.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameName(c->Name(), name)) return c;
    return nullptr;
}

bool TComponent::InheritsFrom(std::string_view className) const noexcept {
    // ClassName is virtual and yields only the object's own class; a class in between is
    // recognised through its own override, as in TDataModule.
    return SameClassName(className, "TComponent") || SameClassName(className, "TObject") ||
           SameClassName(className, ClassName());
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->owner_ == this) return;
    // Leaving the former owner first keeps a component in one list, so only one owner frees it.
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) {
    // Removal does not free the component; without an owner, its caller must.
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
    if (c && c->owner_ == this) c->owner_ = nullptr;
}

bool TDataModule::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TDataModule") || TComponent::InheritsFrom(className);
}
