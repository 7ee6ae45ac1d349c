// Menus: trees of menu items held by a pop-up or main menu.
#include "platform/ui/Menus.h"

#include <algorithm>

TMenuItem::~TMenuItem() {
    BeginDestroy();
    // Sub-items that nobody owns go with their parent item.
    while (!items_.empty()) {
        TMenuItem* c = items_.back();
        // Taken off the list and cut from its parent first, so that the destructor of c does not
        // call Remove on the item being destroyed. A sub-item with an owner is just detached.
        items_.pop_back();
        c->parent_ = nullptr;
        if (!c->Owner()) delete c;
    }
    // Otherwise the parent would keep a pointer to a destroyed item.
    if (parent_) parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// A null item is ignored. The index is checked before the item leaves its old parent, so a bad one
// changes nothing; after that the item has this one parent.
void TMenuItem::Insert(int i, TMenuItem* item) {
    if (!item) return;
    if (i < 0 || i > Count()) throw EListError("Menu index out of range");
    if (item->parent_) item->parent_->Remove(item);
    items_.insert(items_.begin() + i, item);
    item->parent_ = this;
}

// Detaches without freeing, and ignores an item that is not a direct sub-item.
void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

// Also just detaches: the item lives on, and this item's destructor no longer frees it.
void TMenuItem::Delete(int i) {
    if (i < 0 || i >= Count()) throw EListError("Menu index out of range");
    Remove(items_[static_cast<size_t>(i)]);
}

// A disabled item ignores the call; Visible is not looked at.
void TMenuItem::Click() {
    if (Enabled && OnClick) OnClick(this);
}

void TMenuItem::PublishProperties(TPropList& p) {
    TComponent::PublishProperties(p);
    p.Str("Caption", "TCaption", [this] { return caption_; }, [this](const std::string& v) { caption_ = v; });
    p.Str("Hint", "String", [this] { return hint_; }, [this](const std::string& v) { hint_ = v; });
    p.Bool("Checked", [this] { return Checked; }, [this](bool v) { Checked = v; });
    p.Bool("Enabled", [this] { return Enabled; }, [this](bool v) { Enabled = v; });
    p.Bool("Visible", [this] { return Visible; }, [this](bool v) { Visible = v; });
    p.Ord("ShortCut", "TShortCut", tkInteger, [this] { return ShortCut; }, [this](int64_t v) { ShortCut = static_cast<int>(v); });
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {}

TMenu::~TMenu() {
    BeginDestroy();
    // The root has no owner, so it is freed here, and its destructor takes the unowned items below
    // it along.
    delete items_;
}

void TMenu::PublishProperties(TPropList& p) {
    TComponent::PublishProperties(p);
    // Has a getter and no setter: the root stays the same, and its contents are changed through
    // it.
    p.Obj<TMenuItem>("Items", "TMenuItem", [this] { return items_; });
    p.Bool("OwnerDraw", [this] { return ownerDraw_; }, [this](bool v) { ownerDraw_ = v; });
}
