#pragma once
// Menus: TMenuItem trees held by a pop-up or main menu, and pop-up menus shown by the
// window system (or answered by a program's handler).
#include <functional>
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
    // Shows the visible items at client point (x, y) of control and clicks the one chosen.
    void Popup(TControl& control, int x, int y);
};

// A pop-up menu as the one who answers it sees it.
struct TPopupRequest {
    TControl* Control = nullptr;
    TPoint At;  // client point of Control
    std::vector<ui::TPopupItem> Items;
};
using TPopupHandler = std::function<int(const TPopupRequest&)>;
// Installs a handler that answers every pop-up menu in place of the window system (an
// empty one removes it); returns the previous one.
TPopupHandler SetPopupHandler(TPopupHandler handler);
// Shows a pop-up menu at client point (x, y) of control; the index of the item chosen, or
// -1 when none was (a separator or a disabled item cannot be chosen).
int TrackPopup(TControl& control, int x, int y, const std::vector<ui::TPopupItem>& items);

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner = nullptr) : TMenu(owner) {}
    ORV_CLASS(TMainMenu, TMenu)
};
