// Menus: trees of menu items held by a pop-up or main menu.
#include "platform/ui/Menus.h"

#include <algorithm>

#include "platform/text/CodePage.h"

// Keeps menu items as a tree and turns one level of it into a pop-up. Parent and child hold plain
// pointers to each other, and insertion, removal and destruction update both sides together. To
// show a pop-up, the visible top-level items are flattened into rows, the installed handler or
// else the window system answers with a row index, and that index leads back to the item to click.
TMenuItem::~TMenuItem() {
    BeginDestroy();
    // Sub-items that nobody owns go with their parent item.
    while (!items_.empty()) {
        TMenuItem* c = items_.back();
        items_.pop_back();
        // Cleared before the delete, so that the child's destructor does not call back into this
        // half-destroyed parent. An owned child just loses its parent here.
        c->parent_ = nullptr;
        if (!c->Owner()) delete c;
    }
    if (parent_) parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int i, TMenuItem* item) {
    if (!item) return;
    // An index equal to Count() is accepted and appends, which Add relies on. Checked before
    // anything is detached, so a throw changes nothing.
    if (i < 0 || i > Count()) throw EListError("Menu index out of range");
    if (item->parent_) item->parent_->Remove(item);
    items_.insert(items_.begin() + i, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

// Only detaches the item; it is not destroyed, and an item without an owner is then the caller's
// to free.
void TMenuItem::Delete(int i) {
    if (i < 0 || i >= Count()) throw EListError("Menu index out of range");
    Remove(items_[static_cast<size_t>(i)]);
}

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

// The root item has no owner, so the destructor deletes it itself.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {}

TMenu::~TMenu() {
    BeginDestroy();
    delete items_;
}

void TMenu::PublishProperties(TPropList& p) {
    TComponent::PublishProperties(p);
    p.Obj<TMenuItem>("Items", "TMenuItem", [this] { return items_; });
    p.Bool("OwnerDraw", [this] { return ownerDraw_; }, [this](bool v) { ownerDraw_ = v; });
}

namespace {
TPopupHandler& PopupHandler() {
    static TPopupHandler h;
    return h;
}
}  // namespace

TPopupHandler SetPopupHandler(TPopupHandler handler) {
    TPopupHandler old = std::move(PopupHandler());
    PopupHandler() = std::move(handler);
    return old;
}

int TrackPopup(TControl& control, int x, int y, const std::vector<ui::TPopupItem>& items) {
    int chosen = -1;
    if (PopupHandler()) {
        chosen = PopupHandler()(TPopupRequest{&control, TPoint{x, y}, items});
    } else {
        // The window system shows a menu on a window: a graphic control's is its parent's.
        TWinControl* window = control.IsWindowed() ? static_cast<TWinControl*>(&control) : control.Parent();
        if (!window) return -1;
        const TPoint at = window->ScreenToClient(control.ClientToScreen(TPoint{x, y}));
        chosen = ui::Backend().PopupMenu(*window, at.X, at.Y, items);
    }
    // The answer comes from outside, so it is range-checked before it is used as an index: with 3
    // items, both -1 and 3 give -1.
    if (chosen < 0 || static_cast<size_t>(chosen) >= items.size()) return -1;
    const ui::TPopupItem& item = items[static_cast<size_t>(chosen)];
    return item.Enabled && !item.Separator ? chosen : -1;
}

void TPopupMenu::Popup(TControl& control, int x, int y) {
    std::vector<TMenuItem*> shown;
    std::vector<ui::TPopupItem> items;
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        if (!item->Visible) continue;
        // Grows in step with the rows, as hidden items shift the indexes: for A, hidden B and C,
        // row 1 is C.
        shown.push_back(item);
        const bool separator = item->Caption() == "-";
        items.push_back(ui::TPopupItem{separator ? std::u16string() : text::ToUtf16(item->Caption()), item->Enabled,
                                       separator});
    }
    if (items.empty()) return;
    const int chosen = TrackPopup(control, x, y, items);
    if (chosen >= 0) shown[static_cast<size_t>(chosen)]->Click();
}
