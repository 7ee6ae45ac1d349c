/*
 * Builds menus as trees of items under a root item that each menu creates and frees itself.
 * Putting an item into a tree sets its parent and takes it out of the one it was in. An item
 * without an owner is freed by its parent, while one with an owner is just detached when the
 * parent goes. Click passes the item to its OnClick handler if it is enabled.
 */
#pragma once
// Menus: TMenuItem trees held by a pop-up or main menu.
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TMenuItem() override;
    ORV_CLASS(TMenuItem, TComponent)
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    const std::string& Hint() const noexcept { return hint_; }
    void SetHint(std::string v) { hint_ = std::move(v); }
    bool Checked = false, Enabled = true, Visible = true;
    int ShortCut = 0;
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // A bad index, negative ones included, throws std::out_of_range here, not the EListError of
    // Insert and Delete.
    TMenuItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
    TMenuItem* Parent() const noexcept { return parent_; }
    void Add(TMenuItem* item);
    void Insert(int i, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int i);
    void Click();
    TNotifyEvent OnClick;
    void PublishProperties(TPropList& p) override;

private:
    std::string caption_, hint_;
    std::vector<TMenuItem*> items_;
    // Kept in step with the parent's items_; null for a root or a detached item.
    TMenuItem* parent_ = nullptr;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner = nullptr);
    ~TMenu() override;
    ORV_CLASS(TMenu, TComponent)
    TMenuItem* Items() const noexcept { return items_; }
    bool OwnerDraw() const noexcept { return ownerDraw_; }
    void SetOwnerDraw(bool v) noexcept { ownerDraw_ = v; }
    void PublishProperties(TPropList& p) override;

private:
    TMenuItem* items_;
    bool ownerDraw_ = false;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner = nullptr) : TMenu(owner) {}
    ORV_CLASS(TPopupMenu, TMenu)
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner = nullptr) : TMenu(owner) {}
    ORV_CLASS(TMainMenu, TMenu)
};
