/*
 * Declares three windowed controls whose contents live in collection objects held by value inside
 * the control. The collections own their elements through unique_ptr, while items, nodes and
 * panels point back to their collection, and the collection to its control, by raw pointer, so a
 * change made on an element has a path up to the control that shows it. Pointers and references
 * handed out are therefore borrowed and last no longer than the collection keeps the element. The
 * setters kept out of line are the place for work beyond storing a value; plain public fields and
 * inline setters just store.
 */
#pragma once
// Common controls: list view (columns, items with sub-items, selection, sorting),
// tree view (nodes), status bar (panels).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

class TListView;

// Caption, Width and Alignment are plain fields, so writing them notifies nobody; code that
// changes a column on screen has to ask the list view for a repaint itself.
class TListColumn {
public:
    std::string Caption;
    int Width = 50;  // -1: as wide as the widest text
    TAlignment Alignment = taLeftJustify;
    int Index() const noexcept { return index_; }

private:
    friend class TListColumns;
    // The stored position that Index() returns. TListColumns is the one friend that can write it,
    // and it must renumber when columns are inserted or removed, or the later columns report stale
    // positions.
    int index_ = 0;
};

class TListColumns {
public:
    explicit TListColumns(TListView* owner) : owner_(owner) {}
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // The const covers the collection, not the column: even through a const TListColumns the
    // caller gets a column it can edit.
    TListColumn& Items(int i) const;
    TListColumn& Add();
    void Delete(int i);
    void Clear();
    void Assign(const TListColumns& other);

private:
    void Reindex();
    TListView* owner_;
    // Columns are allocated one by one, so a TListColumn& from Add keeps its address when this
    // vector grows and moves its pointers.
    std::vector<std::unique_ptr<TListColumn>> items_;
};

class TListItems;

class TListItem {
public:
    explicit TListItem(TListItems* owner) : owner_(owner) {}
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string v);
    TStrings& SubItems() noexcept { return subItems_; }
    const TStrings& SubItems() const noexcept { return subItems_; }
    bool Selected() const noexcept { return selected_; }
    void SetSelected(bool v);
    // A bare pointer that the item does not free, so whoever stores an object here remains
    // responsible for deleting it.
    void* Data = nullptr;
    // Unlike a column, an item stores no position, so the answer has to come from the owner's list
    // and stays right after inserts, deletes and sorts.
    int Index() const;
    void Delete();
    TListItems* Owner() const noexcept { return owner_; }

private:
    friend class TListItems;
    friend class TListView;
    TListItems* owner_;
    std::string caption_;
    TStringList subItems_;
    bool selected_ = false;
};

class TListItems {
public:
    explicit TListItems(TListView* owner) : owner_(owner) {}
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TListItem& Item(int i) const;
    TListItem& operator[](int i) const { return Item(i); }
    TListItem& Add();
    TListItem& Insert(int i);
    void Delete(int i);
    void Clear();
    void Assign(const TListItems& other);
    int IndexOf(const TListItem* item) const noexcept;
    // Counts instead of setting a flag, so that update blocks can nest: two calls in a row leave
    // update_ at 2.
    void BeginUpdate() { ++update_; }
    void EndUpdate();
    TListView* Owner() const noexcept { return owner_; }

private:
    friend class TListView;
    friend class TListItem;
    void Changed();
    TListView* owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
    int update_ = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };

using TLVCompareEvent = std::function<void(TComponent* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVSelectItemEvent = std::function<void(TComponent* Sender, TListItem* Item, bool Selected)>;
using TLVChangeEvent = std::function<void(TComponent* Sender, TListItem* Item, TItemChange Change)>;
using TLVChangingEvent = std::function<void(TComponent* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;
using TLVColumnClickEvent = std::function<void(TComponent* Sender, TListColumn* Column)>;

class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* owner = nullptr);
    ~TCustomListView() override;
    ORV_CLASS(TCustomListView, TWinControl)
};

class TListView : public TCustomListView {
public:
    explicit TListView(TComponent* owner = nullptr);
    ORV_CLASS(TListView, TCustomListView)
    bool FocusOnClick() const noexcept override { return true; }

    TListColumns& Columns() noexcept { return columns_; }
    TListItems& Items() noexcept { return items_; }
    bool MultiSelect() const noexcept { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool RowSelect() const noexcept { return rowSelect_; }
    // Stores the flag and asks for no repaint, unlike the setters of this class that are defined
    // out of line.
    void SetRowSelect(bool v) noexcept { rowSelect_ = v; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool v) noexcept { readOnly_ = v; }
    bool HideSelection() const noexcept { return hideSelection_; }
    void SetHideSelection(bool v) noexcept { hideSelection_ = v; }
    bool ShowColumnHeaders() const noexcept { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    TViewStyle ViewStyle() const noexcept { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    // Any type but stNone keeps the items sorted (through OnCompare when set, else by text).
    TSortType SortType() const noexcept { return sortType_; }
    void SetSortType(TSortType v);
    void AlphaSort();
    void CustomSort(const std::function<int(TListItem*, TListItem*)>& compare);

    TListItem* Selected() const;  // the first selected item
    int SelCount() const;
    void ClearSelection();
    // The item at a client point in the report rows, or nullptr.
    TListItem* GetItemAt(int x, int y) const;
    // Column click as the header delivers it.
    void ColumnClick(int index);

    // The handler returns void and gives its answer by writing to the Compare reference;
    // OnChanging answers in the same way through AllowChange.
    TLVCompareEvent OnCompare;
    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVColumnClickEvent OnColumnClick;

    void Paint() override;
    void PublishProperties(TPropList& p) override;

    // Used by the items.
    bool ItemChanging(TListItem* item, TItemChange change);
    void ItemChanged(TListItem* item, TItemChange change);
    void ItemSelected(TListItem* item, bool selected);
    void ItemsChanged();

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyDown(int& key, TShiftState shift) override;
    int RowHeight();
    int HeaderHeight();

private:
    void SortNow();
    // Neither collection has a default constructor, so the list view's constructor must give both
    // their owner. Members are destroyed in reverse order, so the items go before the columns.
    TListColumns columns_;
    TListItems items_;
    bool multiSelect_ = false, rowSelect_ = false, readOnly_ = false, hideSelection_ = true;
    bool showColumnHeaders_ = true;
    TViewStyle viewStyle_ = vsIcon;
    TSortType sortType_ = stNone;
    bool sorting_ = false;
};

class TTreeNodes;

// Nodes belong to TTreeNodes::nodes_. parent_ and children_ are bare links that own nothing, so a
// node that is deleted must also be taken out of every list that still names it.
class TTreeNode {
public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}
    const std::string& Text() const noexcept { return text_; }
    void SetText(std::string v);
    TTreeNode* Parent() const noexcept { return parent_; }
    int Count() const noexcept { return static_cast<int>(children_.size()); }
    // at() throws std::out_of_range for a bad index; a negative i becomes a huge size_t and is
    // caught by the same check.
    TTreeNode* Item(int i) const { return children_.at(static_cast<size_t>(i)); }
    int AbsoluteIndex() const;
    int Level() const noexcept;
    // A plain field: expanding or collapsing a node by writing it does not repaint the tree.
    bool Expanded = false;
    void* Data = nullptr;

private:
    friend class TTreeNodes;
    TTreeNodes* owner_;
    TTreeNode* parent_;
    std::string text_;
    std::vector<TTreeNode*> children_;
};

class TTreeView;

class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
    ~TTreeNodes();
    // Nodes in absolute order: each node followed by its children.
    int Count() const noexcept { return static_cast<int>(order_.size()); }
    TTreeNode* Item(int absoluteIndex) const { return order_.at(static_cast<size_t>(absoluteIndex)); }
    // front() on an empty vector is undefined, so an empty tree answers nullptr here.
    TTreeNode* GetFirstNode() const { return order_.empty() ? nullptr : order_.front(); }
    TTreeNode* Add(TTreeNode* sibling, std::string text);  // a new last sibling (top level when none)
    TTreeNode* AddChild(TTreeNode* parent, std::string text);
    void Delete(TTreeNode* node);
    void Clear();
    int IndexOf(const TTreeNode* n) const noexcept;

private:
    friend class TTreeNode;
    void Rebuild();
    TTreeView* owner_;
    // The owning list. roots_ and order_ hold bare pointers to the same nodes and must drop a node
    // no later than this list frees it.
    std::vector<std::unique_ptr<TTreeNode>> nodes_;
    std::vector<TTreeNode*> roots_;
    // The flat list behind Count, Item and GetFirstNode. With roots A and D, where A has children
    // B and C, it reads A, B, C, D, so absolute index 3 is D.
    std::vector<TTreeNode*> order_;
};

class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* owner = nullptr);
    ORV_CLASS(TTreeView, TWinControl)
    bool FocusOnClick() const noexcept override { return true; }
    TTreeNodes& Items() noexcept { return items_; }
    TTreeNode* Selected() const noexcept { return selected_; }
    void SetSelected(TTreeNode* n);
    void Paint() override;
    void PublishProperties(TPropList& p) override;
    // Keeps selected_ from pointing at a freed node. It compares a single pointer, so when a
    // branch is removed it has to be called for the descendants as well as for the branch itself.
    void NodeRemoved(TTreeNode* n) {
        if (selected_ == n) selected_ = nullptr;
    }

private:
    TTreeNodes items_;
    TTreeNode* selected_ = nullptr;
};

class TStatusPanels;

// Text changes go through SetText, which can tell the owner; Width and Alignment are plain fields
// and change silently.
class TStatusPanel {
public:
    explicit TStatusPanel(TStatusPanels* owner) : owner_(owner) {}
    const std::string& Text() const noexcept { return text_; }
    void SetText(std::string v);
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    int Index() const;

private:
    TStatusPanels* owner_;
    std::string text_;
};

class TStatusBar;

class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* owner) : owner_(owner) {}
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TStatusPanel& Items(int i) const;
    TStatusPanel& Add();
    void Delete(int i);
    void Clear();
    int IndexOf(const TStatusPanel* p) const noexcept;
    // TStatusPanel is not a friend of this class, as TListItem is of TListItems, so a panel can
    // reach this only while it is public.
    void Changed();

private:
    TStatusBar* owner_;
    std::vector<std::unique_ptr<TStatusPanel>> items_;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner = nullptr);
    ORV_CLASS(TStatusBar, TWinControl)
    TStatusPanels& Panels() noexcept { return panels_; }
    bool SimplePanel() const noexcept { return simplePanel_; }
    void SetSimplePanel(bool v);
    const std::string& SimpleText() const noexcept { return simpleText_; }
    void SetSimpleText(std::string v);
    void Paint() override;
    void PublishProperties(TPropList& p) override;

private:
    // The panels and the simple text are stored side by side, so the bar can hold both while
    // simplePanel_ records which mode is on.
    TStatusPanels panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
};
