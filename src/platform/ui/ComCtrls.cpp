// Common controls: list view, tree view and status bar.
#include "platform/ui/ComCtrls.h"

#include <algorithm>

#include "platform/text/AnsiText.h"
#include "platform/ui/StdCtrls.h"

namespace {
// Columns, items and panels all keep their entries in the same kind of owned list.
template <class T>
T& EntryAt(const std::vector<std::unique_ptr<T>>& entries, int i) {
    // Tested while i is still signed, since the cast below would turn a negative index into a huge
    // one.
    if (i < 0 || i >= static_cast<int>(entries.size())) ListIndexError(i);
    return *entries[static_cast<size_t>(i)];
}

// The entry is destroyed here, and pointers and references to it end. The other entries stay where
// they are in memory, because the vector holds only pointers; for the same reason a reference
// returned by an Add outlives later additions.
template <class T>
void EraseEntry(std::vector<std::unique_ptr<T>>& entries, int i) {
    if (i < 0 || i >= static_cast<int>(entries.size())) ListIndexError(i);
    entries.erase(entries.begin() + i);
}

// Compares addresses, not contents, and searches from the front; -1 when the list does not hold
// the entry.
template <class T>
int IndexOfEntry(const std::vector<std::unique_ptr<T>>& entries, const T* entry) noexcept {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == entry) return static_cast<int>(i);
    return -1;
}
}  // namespace

// ---- columns

TListColumn& TListColumns::Items(int i) const { return EntryAt(items_, i); }

TListColumn& TListColumns::Add() {
    items_.push_back(std::make_unique<TListColumn>());
    Reindex();
    if (owner_) owner_->Invalidate();
    return *items_.back();
}

void TListColumns::Delete(int i) {
    EraseEntry(items_, i);
    Reindex();
    if (owner_) owner_->Invalidate();
}

void TListColumns::Clear() {
    items_.clear();
    if (owner_) owner_->Invalidate();
}

// The columns are copied into new objects, so references to the old ones end here. The owner stays
// the same.
void TListColumns::Assign(const TListColumns& other) {
    if (&other == this) return;
    items_.clear();
    for (const auto& c : other.items_) items_.push_back(std::make_unique<TListColumn>(*c));
    Reindex();
    if (owner_) owner_->Invalidate();
}

// A column stores its index, so it must be renewed after each change of positions: deleting column
// 0 of three turns 1 and 2 into 0 and 1. List items search for theirs instead.
void TListColumns::Reindex() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
}

// ---- items

void TListItem::SetCaption(std::string v) {
    if (v == caption_) return;
    TListView* lv = owner_ ? owner_->Owner() : nullptr;
    // A refusal from OnChanging keeps the old caption, and no ItemChanged follows.
    if (lv && !lv->ItemChanging(this, ctText)) return;
    caption_ = std::move(v);
    // The new text must be stored before this call, which may sort the list by it at once. The
    // item's Index can be another one afterwards.
    if (lv) lv->ItemChanged(this, ctText);
}

void TListItem::SetSelected(bool v) {
    if (v == selected_) return;
    TListView* lv = owner_ ? owner_->Owner() : nullptr;
    // This must come before selected_ is set, or the item would be cleared along with the others.
    // OnSelectItem thus hears of the old item's loss before the new one's gain.
    if (v && lv && !lv->MultiSelect()) lv->ClearSelection();
    selected_ = v;
    if (lv) lv->ItemSelected(this, v);
}

int TListItem::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TListItem::Delete() {
    // Destroys this very object, so nothing may touch the item after the call.
    if (owner_) owner_->Delete(Index());
}

TListItem& TListItems::Item(int i) const { return EntryAt(items_, i); }

TListItem& TListItems::Add() { return Insert(Count()); }

// With a sort type set, Changed sorts at once, while the caption is still empty, so the new item
// need not stay at i. Go on with the returned reference, which sorting leaves valid, and not with
// the index.
TListItem& TListItems::Insert(int i) {
    if (i < 0 || i > Count()) ListIndexError(i);
    auto item = std::make_unique<TListItem>(this);
    TListItem* raw = item.get();
    // A change to the sub-item texts reaches the view as a text change of the item. The handler is
    // stored inside the item that raw points to, so raw is good whenever it runs.
    raw->subItems_.OnChange = [this, raw] {
        if (owner_) owner_->ItemChanged(raw, ctText);
    };
    items_.insert(items_.begin() + i, std::move(item));
    Changed();
    return *raw;
}

void TListItems::Delete(int i) {
    EraseEntry(items_, i);
    Changed();
}

void TListItems::Clear() {
    items_.clear();
    Changed();
}

// The update bracket keeps each Add from calling ItemsChanged; EndUpdate calls it once. Captions
// are written directly, so OnChanging is not asked. Caption, sub-items and Data are taken over,
// the selection is not.
void TListItems::Assign(const TListItems& other) {
    if (&other == this) return;
    BeginUpdate();
    items_.clear();
    for (const auto& src : other.items_) {
        TListItem& it = Add();
        it.caption_ = src->caption_;
        it.subItems_.Assign(src->subItems_);
        it.Data = src->Data;
    }
    EndUpdate();
}

int TListItems::IndexOf(const TListItem* item) const noexcept { return IndexOfEntry(items_, item); }

// Brackets may nest: the outermost EndUpdate reports, and a surplus one is ignored.
void TListItems::EndUpdate() {
    if (update_ > 0 && --update_ == 0) Changed();
}

void TListItems::Changed() {
    if (update_ == 0 && owner_) owner_->ItemsChanged();
}

// ---- TListView

TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner) {}
TCustomListView::~TCustomListView() = default;

TListView::TListView(TComponent* owner) : TCustomListView(owner), columns_(this), items_(this) {
    SetBounds(0, 0, 250, 150);
    InitInputField();
}

// Switching it off keeps the first selected item in list order: of 1, 3 and 4 only 1 stays. The
// flags are cleared directly, so OnSelectItem is not called for 3 and 4.
void TListView::SetMultiSelect(bool v) {
    multiSelect_ = v;
    if (!v) {
        bool first = true;
        for (auto& it : items_.items_)
            if (it->selected_) {
                if (!first) it->selected_ = false;
                first = false;
            }
    }
    Invalidate();
}

void TListView::SetShowColumnHeaders(bool v) { SetLook(showColumnHeaders_, v); }

void TListView::SetViewStyle(TViewStyle v) { SetLook(viewStyle_, v); }

// stNone ends the automatic sorting but leaves the items in their present order.
void TListView::SetSortType(TSortType v) {
    sortType_ = v;
    if (v != stNone) AlphaSort();
}

// Items that compare equal keep their order, and only the pointers move, so references to items
// stay valid. While the sort runs, slots of the list may be empty, so compare may look at its two
// items but must not walk the list, as Index() or Selected() would.
void TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    auto& v = items_.items_;
    std::stable_sort(v.begin(), v.end(), [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
        return compare(a.get(), b.get()) < 0;
    });
    Invalidate();
}

void TListView::AlphaSort() {
    // If an OnCompare handler changes an item's text, ItemChanged calls SortNow; this flag stops
    // it from starting a second sort inside the first.
    sorting_ = true;
    if (OnCompare) {
        CustomSort([this](TListItem* a, TListItem* b) {
            // A handler that leaves r alone reports the two as equal, and they keep their order.
            int r = 0;
            OnCompare(this, a, b, 0, r);
            return r;
        });
    } else {
        CustomSort([](TListItem* a, TListItem* b) { return text::CompareText(a->Caption(), b->Caption()); });
    }
    sorting_ = false;
}

void TListView::SortNow() {
    if (sortType_ != stNone && !sorting_) AlphaSort();
}

// With several selected this is the first in list order, not the one clicked last.
TListItem* TListView::Selected() const {
    for (const auto& it : items_.items_)
        if (it->selected_) return it.get();
    return nullptr;
}

int TListView::SelCount() const {
    int n = 0;
    for (const auto& it : items_.items_) n += it->selected_ ? 1 : 0;
    return n;
}

// Each flag is cleared before its handler runs, so the handler sees the item unselected. The loop
// walks the live list, so an OnSelectItem handler must not add, delete or sort items here.
void TListView::ClearSelection() {
    for (auto& it : items_.items_)
        if (it->selected_) {
            it->selected_ = false;
            ItemSelected(it.get(), false);
        }
}

bool TListView::ItemChanging(TListItem* item, TItemChange change) {
    bool allow = true;
    if (OnChanging) OnChanging(this, item, change, allow);
    return allow;
}

// OnChange runs before the sort and so still finds the item at its old index.
void TListView::ItemChanged(TListItem* item, TItemChange change) {
    if (OnChange) OnChange(this, item, change);
    if (change == ctText) SortNow();
    Invalidate();
}

void TListView::ItemSelected(TListItem* item, bool selected) {
    if (OnSelectItem) OnSelectItem(this, item, selected);
    Invalidate();
}

void TListView::ItemsChanged() {
    SortNow();
    Invalidate();
}

void TListView::ColumnClick(int index) {
    if (index < 0 || index >= columns_.Count()) return;
    if (OnColumnClick) OnColumnClick(this, &columns_.Items(index));
}

// The font is set first because the canvas measures with its own. Paint and GetItemAt both take
// the height from here, which keeps a click on the row that was drawn.
int TListView::RowHeight() {
    canvas_.Font.Assign(Font());
    return canvas_.TextHeight("Wg") + 2;
}

int TListView::HeaderHeight() {
    // Four pixels more than a row: a text height of 13 gives rows of 15 and a header of 19.
    return (viewStyle_ == vsReport && showColumnHeaders_) ? RowHeight() + 4 : 0;
}

// The horizontal position is ignored, so the whole row counts. With rows of 15 and a header of 19,
// y = 40 gives (40 - 2 - 19) / 15 = 1, the second item.
TListItem* TListView::GetItemAt(int, int y) const {
    auto* self = const_cast<TListView*>(this);
    int row = (y - 2 - self->HeaderHeight()) / std::max(1, self->RowHeight());
    // The test on y is needed because integer division rounds towards zero: y = 10 in the header
    // would give -11 / 15 = 0 and hit the first item.
    if (y < 2 + self->HeaderHeight() || row < 0 || row >= items_.Count()) return nullptr;
    return &items_.Item(row);
}

void TListView::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == TMouseButton::mbLeft && viewStyle_ == vsReport && showColumnHeaders_ && y >= 2 && y < 2 + HeaderHeight()) {
        int left = 2;
        for (int i = 0; i < columns_.Count(); ++i) {
            // A negative width counts as 80 pixels. Paint uses the same rule, and the two must
            // agree for a click to find the header drawn there.
            int w = columns_.Items(i).Width < 0 ? 80 : columns_.Items(i).Width;
            if (x >= left && x < left + w) ColumnClick(i);
            left += w;
        }
    } else if (b == TMouseButton::mbLeft) {
        TListItem* it = GetItemAt(x, y);
        if (it) {
            if (multiSelect_ && (s & ssCtrl)) it->SetSelected(!it->Selected());
            else {
                // An item already selected is cleared and selected again, so OnSelectItem is
                // called twice for it. A click below the last item leaves the selection alone.
                ClearSelection();
                it->SetSelected(true);
            }
        }
    }
    TWinControl::MouseDown(b, s, x, y);
}

void TListView::KeyDown(int& key, TShiftState shift) {
    // The inherited method runs first and gets key by reference, so a key it changes is judged
    // below by its new value.
    TWinControl::KeyDown(key, shift);
    // With nothing selected cur is -1: Down then selects item 0, while Up gives -2 and is dropped
    // by the range test. At either end of the list the selection stays put.
    int cur = Selected() ? Selected()->Index() : -1;
    int next = key == VK_DOWN ? cur + 1 : key == VK_UP ? cur - 1 : cur;
    if (next != cur && next >= 0 && next < items_.Count()) {
        ClearSelection();
        items_.Item(next).SetSelected(true);
    }
}

void TListView::Paint() {
    TCanvas& c = Canvas();
    DrawSunkenField(c, ClientRect(), Color());
    int rh = RowHeight(), y = 2;
    std::vector<int> widths;
    for (int i = 0; i < columns_.Count(); ++i) widths.push_back(columns_.Items(i).Width < 0 ? 80 : columns_.Items(i).Width);
    // Without columns one entry spans the view inside its frame. The drawing of rows relies on
    // widths[0] being there.
    if (widths.empty()) widths.push_back(Width() - 4);
    if (HeaderHeight() > 0) {
        int x = 2;
        for (int i = 0; i < columns_.Count(); ++i) {
            TRect h{x, y, x + widths[static_cast<size_t>(i)], y + HeaderHeight()};
            c.Brush.Color = clBtnFace;
            c.FillRect(h);
            DrawFrame3D(c, h, clBtnHighlight, clBtnShadow, 1);
            TRect t{h.Left + 4, h.Top, h.Right - 2, h.Bottom};
            c.DrawText(columns_.Items(i).Caption, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            x += widths[static_cast<size_t>(i)];
        }
        y += HeaderHeight();
    }
    for (int r = 0; r < items_.Count() && y < Height(); ++r, y += rh) {
        TListItem& it = items_.Item(r);
        bool sel = it.Selected() && (!hideSelection_ || Focused());
        SetItemColors(c, sel, TRect{2, y, rowSelect_ ? Width() - 2 : 2 + widths[0], y + rh}, Font().Color());
        int x = 2;
        for (size_t col = 0; col < widths.size(); ++col) {
            // Column 0 shows the caption and column n the sub-item n - 1, so column 2 reads
            // SubItems()[1]. The count is tested first because the index operator raises
            // EListError for a missing one.
            std::string s = col == 0 ? it.Caption()
                            : static_cast<int>(col) - 1 < it.SubItems().Count() ? it.SubItems()[static_cast<int>(col) - 1]
                                                                                 : std::string();
            TRect t{x + 4, y, x + widths[col] - 2, y + rh};
            c.DrawText(s, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            x += widths[col];
            // Outside the report style only the caption is drawn.
            if (viewStyle_ != vsReport) break;
        }
    }
}

void TListView::PublishProperties(TPropList& p) {
    TCustomListView::PublishProperties(p);
    PublishStdProps(p);
    p.Obj<TListColumns>("Columns", "TListColumns", [this] { return &columns_; });
    p.Obj<TListItems>("Items", "TListItems", [this] { return &items_; });
    p.Bool("MultiSelect", [this] { return multiSelect_; }, [this](bool v) { SetMultiSelect(v); });
    p.Bool("RowSelect", [this] { return rowSelect_; }, [this](bool v) { rowSelect_ = v; });
    p.Bool("ReadOnly", [this] { return readOnly_; }, [this](bool v) { readOnly_ = v; });
    p.Bool("HideSelection", [this] { return hideSelection_; }, [this](bool v) { hideSelection_ = v; });
    p.Bool("ShowColumnHeaders", [this] { return showColumnHeaders_; }, [this](bool v) { SetShowColumnHeaders(v); });
    p.Enum<TViewStyle>("ViewStyle", "TViewStyle", [this] { return viewStyle_; }, [this](TViewStyle v) { SetViewStyle(v); });
    p.Enum<TSortType>("SortType", "TSortType", [this] { return sortType_; }, [this](TSortType v) { SetSortType(v); });
}

// ---- tree

void TTreeNode::SetText(std::string v) {
    text_ = std::move(v);
    if (owner_ && owner_->owner_) owner_->owner_->Invalidate();
}

// The position in display order across the whole tree, not among the node's siblings.
int TTreeNode::AbsoluteIndex() const { return owner_ ? owner_->IndexOf(this) : -1; }

int TTreeNode::Level() const noexcept {
    int l = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_) ++l;
    return l;
}

TTreeNodes::~TTreeNodes() = default;

// The new node goes to the end of sibling's level, not right behind it. Without a sibling it
// becomes the last root.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::string text) {
    return AddChild(sibling ? sibling->parent_ : nullptr, std::move(text));
}

// nodes_ owns the nodes; children_, roots_ and order_ hold plain pointers to them. Whatever adds
// or removes a node must keep all of these in step.
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::string text) {
    nodes_.push_back(std::make_unique<TTreeNode>(this, parent));
    TTreeNode* n = nodes_.back().get();
    n->text_ = std::move(text);
    (parent ? parent->children_ : roots_).push_back(n);
    Rebuild();
    return n;
}

// Children go first, from the last to the first. Each call takes its node out of the parent's
// children_, which is what ends the loop.
void TTreeNodes::Delete(TTreeNode* node) {
    if (!node) return;
    while (!node->children_.empty()) Delete(node->children_.back());
    auto& list = node->parent_ ? node->parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    // The owner must hear of it while the node still exists, for the erase below destroys it.
    // order_ keeps the dead pointer until Rebuild, so nothing may read it in between.
    if (owner_) owner_->NodeRemoved(node);
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [node](const auto& p) { return p.get() == node; }),
                 nodes_.end());
    Rebuild();
}

void TTreeNodes::Clear() {
    for (auto& n : nodes_)
        if (owner_) owner_->NodeRemoved(n.get());
    roots_.clear();
    nodes_.clear();
    Rebuild();
}

int TTreeNodes::IndexOf(const TTreeNode* n) const noexcept {
    for (size_t i = 0; i < order_.size(); ++i)
        if (order_[i] == n) return static_cast<int>(i);
    return -1;
}

// Lists each node before its children: a root A with A1 and A2, followed by a root B, gives A, A1,
// A2, B. IndexOf searches this order, so it must be rebuilt after each change of the tree.
void TTreeNodes::Rebuild() {
    order_.clear();
    // A std::function, because the lambda has to call itself by name.
    std::function<void(TTreeNode*)> walk = [&](TTreeNode* n) {
        order_.push_back(n);
        for (TTreeNode* c : n->children_) walk(c);
    };
    for (TTreeNode* r : roots_) walk(r);
    if (owner_) owner_->Invalidate();
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), items_(this) {
    SetBounds(0, 0, 121, 97);
    InitInputField();
}

void TTreeView::SetSelected(TTreeNode* n) { SetLook(selected_, n); }

void TTreeView::Paint() {
    TCanvas& c = Canvas();
    DrawSunkenField(c, ClientRect(), Color());
    int rh = c.TextHeight("Wg") + 2, y = 2;
    for (int i = 0; i < items_.Count() && y < Height(); ++i, y += rh) {
        TTreeNode* n = items_.Item(i);
        // Each level indents by 16 pixels: a root starts at 4, a node of level 2 at 36.
        TRect t{4 + n->Level() * 16, y, Width() - 2, y + rh};
        bool sel = n == selected_;
        // The selection bar covers only the text, with two pixels on either side of it.
        SetItemColors(c, sel, sel ? TRect{t.Left, t.Top, t.Left + c.TextWidth(n->Text()) + 4, t.Bottom} : t, Font().Color());
        t.Left += 2;
        c.DrawText(n->Text(), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

void TTreeView::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishStdProps(p);
    p.Obj<TTreeNodes>("Items", "TTreeNodes", [this] { return &items_; });
}

// ---- status bar

void TStatusPanel::SetText(std::string v) {
    // The text is stored even when it is unchanged, and each call asks the bar to repaint.
    text_ = std::move(v);
    if (owner_) owner_->Changed();
}

int TStatusPanel::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

TStatusPanel& TStatusPanels::Items(int i) const { return EntryAt(items_, i); }

TStatusPanel& TStatusPanels::Add() {
    items_.push_back(std::make_unique<TStatusPanel>(this));
    Changed();
    return *items_.back();
}

void TStatusPanels::Delete(int i) {
    EraseEntry(items_, i);
    Changed();
}

void TStatusPanels::Clear() {
    items_.clear();
    Changed();
}

int TStatusPanels::IndexOf(const TStatusPanel* p) const noexcept { return IndexOfEntry(items_, p); }

void TStatusPanels::Changed() {
    if (owner_) owner_->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), panels_(this) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool v) { SetLook(simplePanel_, v); }

void TStatusBar::SetSimpleText(std::string v) { SetLook(simpleText_, std::move(v)); }

void TStatusBar::Paint() {
    TCanvas& c = Canvas();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    auto cell = [&](TRect r, const std::string& s) {
        DrawFrame3D(c, r, clBtnShadow, clBtnHighlight, 1);
        TRect t{r.Left + 3, r.Top, r.Right - 2, r.Bottom};
        c.DrawText(s, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    };
    // A bar without panels shows the simple text too, even when SimplePanel is off.
    if (simplePanel_ || panels_.Count() == 0) {
        cell(TRect{0, 2, Width(), Height()}, simpleText_);
        return;
    }
    int x = 0;
    for (int i = 0; i < panels_.Count(); ++i) {
        // The last panel takes what is left, whatever its own Width: in a bar 200 wide, panels of
        // 50, 60 and 30 become 50, 60 and 90.
        int w = i == panels_.Count() - 1 ? Width() - x : panels_.Items(i).Width;
        // Each frame ends two pixels early, which leaves the gap between panels: the first of 50
        // is drawn from 0 to 48, the next starts at 50.
        cell(TRect{x, 2, x + w - 2, Height()}, panels_.Items(i).Text());
        x += w;
    }
}

void TStatusBar::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishFont(p);
    PublishColor(p);
    PublishVisual(p);
    p.Obj<TStatusPanels>("Panels", "TStatusPanels", [this] { return &panels_; });
    p.Bool("SimplePanel", [this] { return simplePanel_; }, [this](bool v) { SetSimplePanel(v); });
    p.Str("SimpleText", "String", [this] { return simpleText_; }, [this](const std::string& v) { SetSimpleText(v); });
}
