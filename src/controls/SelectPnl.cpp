// TSelectPanel: one selection condition entered as a range, a list or the user's choice of both.
#include "controls/SelectPnl.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>
#include <optional>
#include <utility>

#include "controls/ControlTexts.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"

namespace {

// Builds a group box with two inner panels, one holding a begin and an end edit and one a list,
// and shows the one that its style or its check box selects. The constructor creates the children
// and routes their events to the panel's own methods or on to its event handlers. Size and font
// changes lead to Relayout, which works from style_ and does nothing until built_ is set. When the
// focus leaves, OrderRange reads both bounds by the value type and exchanges them if they are
// reversed.
std::optional<int64_t> ReadWhole(const std::string& s) {
    std::string t = text::Trim(s);
    if (t.empty()) return std::nullopt;
    try {
        // StrToInt64 throws on text that is no number. The catch turns that into nullopt, the same
        // answer as for blank text, and callers make it 0 with value_or.
        return text::StrToInt64(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A float range bound: the whole part before the first "." and the digits after it,
// compared as a decimal number. Whatever cannot be read counts as 0, like the other
// kinds of value; a text without "." is its whole part.
double ReadFloatBound(const std::string& s) {
    std::string t = text::Trim(s);
    size_t dot = t.find('.');
    // Without a dot find gives npos and substr takes the whole text, so "12" and "12.0" both end
    // up as 12.
    std::string wholeText = text::Trim(t.substr(0, dot));
    int64_t whole = ReadWhole(wholeText).value_or(0);
    std::string fraction = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    for (char c : fraction)
        if (c < '0' || c > '9') {
            // One bad character drops the whole fraction: "1.2.3" splits into 1 and "2.3", the
            // second dot is no digit, and the result is 1.0.
            fraction.clear();
            break;
        }
    // Rebuilt from the parts so that the leading zeros of the fraction keep their place
    // (12.05 stays below 12.5) and the sign of "-0.5" is not lost with the whole part.
    std::string rebuilt = std::to_string(whole < 0 ? -whole : whole) + "." + (fraction.empty() ? "0" : fraction);
    double v = text::TryStrToFloat(rebuilt).value_or(0.0);
    // For "-0.5" the whole part reads as 0, which carries no sign, so the minus is looked up in
    // the text and 0.5 is returned as -0.5.
    bool negative = whole < 0 || (!wholeText.empty() && wholeText[0] == '-');
    return negative ? -v : v;
}

// The list is sorted as people of the user's locale expect it, letter case aside: symbols
// before digits before letters, not in the order of the code page's bytes. The C locale
// has no order of its own beyond the bytes, so it takes the common one.
int LocaleCompareText(const std::string& a, const std::string& b) {
    using Collator = std::unique_ptr<UCollator, decltype(&ucol_close)>;
    // Opened on the first comparison and then kept, so a later change of the default locale does
    // not alter the order. If ICU cannot open it, the pointer stays null and comparisons fall back
    // to CompareText.
    static const Collator collator = [] {
        std::string locale = uloc_getDefault();
        if (locale.rfind("en_US_POSIX", 0) == 0) locale.clear();
        UErrorCode err = U_ZERO_ERROR;
        Collator c(ucol_open(locale.c_str(), &err), &ucol_close);
        if (U_FAILURE(err)) return Collator(nullptr, &ucol_close);
        // Secondary strength weighs letters and accents but not case, so "abc" and "ABC" compare
        // as equal.
        ucol_setStrength(c.get(), UCOL_SECONDARY);
        return c;
    }();
    if (!collator) return text::CompareText(a, b);
    const std::string ua = text::ToUtf8(a), ub = text::ToUtf8(b);
    // ICU functions return at once when handed a failed status, so this call gets a fresh one.
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(collator.get(), ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                          static_cast<int32_t>(ub.size()), &err);
    if (U_FAILURE(err)) return text::CompareText(a, b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}


}  // namespace

// ---- companions

void TVorMaskEdit::Change() {
    // SetEditMask sets the lock while it empties and refills the begin edit, so that this juggling
    // does not look like typing to a change handler.
    if (!ChangeLocked) TMaskEdit::Change();
}

// A left click first has to win the focus. If the list does not get it, for instance because
// another control holds on to it, the click is dropped and the selection stays. Other buttons pass
// straight through.
void TVorListView::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == TMouseButton::mbLeft) {
        if (CanFocus()) SetFocus();
        if (!Focused()) return;
    }
    TListView::MouseDown(b, s, x, y);
}

void TVorListView::PublishProperties(TPropList& p) {
    TListView::PublishProperties(p);
    p.Bool("ColumnsAutoSize", [this] { return columnsAutoSize_; }, [this](bool v) { columnsAutoSize_ = v; });
}

// ---- TSelectPanel

TSelectPanel::TSelectPanel(TComponent* AOwner) : TGroupBox(AOwner) {
    hintWord_ = DesignedText("区间选择");
    // Entry 0 serves the horizontal layout and entry 1 the vertical one; Word picks between them.
    beginWords_.Add(DesignedText("起"));
    beginWords_.Add(DesignedText("起"));
    finalWords_.Add(DesignedText("止"));
    finalWords_.Add(DesignedText("止"));
    // The order must match the children array in ApplyHints, since a hint finds its control by
    // index alone.
    for (const char* h : {"用户自定输入方式", "区间选择-起始信息", "区间选择-起始信息开窗", "区间选择-截止信息",
                          "区间选择-截止信息开窗", "多选-己选择的信息", "多选-信息开窗", "多选-删除一笔信息",
                          "多选-删除己选信息"})
        childHints_.Add(DesignedText(h));
    columnCaptions_.Add("Data");

    // The panel owns the children it creates, but the parent given here decides where they sit, so
    // an edit inside RangePanel still has this panel as its owner.
    auto place = [this](TControl* c, const char* name, TWinControl* parent) {
        c->SetName(name);
        c->SetParent(parent);
        c->SetShowHint(ShowHint());
    };

    typeCheckBox_ = new TVorCheckBox(this);
    place(typeCheckBox_, "TypeCheckBox", this);
    typeCheckBox_->SetBounds(16, 17, typeCheckBox_->Width(), typeCheckBox_->Height());
    typeCheckBox_->SetCaption(hintWord_);
    if (Designing()) typeCheckBox_->SetChecked(true);

    auto innerPanel = [&](const char* name) {
        auto* p = new TPanel(this);
        place(p, name, this);
        p->SetAlign(alNone);
        p->SetBevelInner(bvNone);
        p->SetBevelOuter(bvNone);
        p->SetCaption(" ");
        return p;
    };
    // These buttons are never bound with SetF2Control, so TF2Button::Click sends no message of its
    // own. Their OnClick leads to LookupClick instead, and ChildKey does the work of the key hook.
    auto lookupButton = [&](const char* name, TWinControl* parent, bool autoAlign) {
        auto* b = new TF2Button(this);
        place(b, name, parent);
        b->SetAutoAlign(autoAlign);
        b->SetFlat(true);
        b->SetGlyphIndex(glyphIndex_);
        // SetGlyphIndex derives a cell count from the picture's proportions, so the fixed count
        // has to be set after it.
        b->SetNumGlyphs(1);
        b->SetBounds(b->Left(), b->Top(), 23, 23);
        return b;
    };
    auto glyphButton = [&](const char* name, int glyph, int cells) {
        auto* b = new TGSpeedButton(this);
        place(b, name, listPanel_);
        b->SetFlat(true);
        b->SetGlyphIndex(glyph);
        b->SetNumGlyphs(cells);
        b->SetBounds(b->Left(), b->Top(), 23, 23);
        return b;
    };
    auto edit = [&](const char* name, int height) {
        auto* e = new TVorMaskEdit(this);
        place(e, name, rangePanel_);
        e->SetHeight(height);
        e->SetEditMask("");
        e->SetText("");
        return e;
    };
    auto label = [&](const char* name, const std::string& caption) {
        auto* l = new TLabel(this);
        place(l, name, rangePanel_);
        // The layouts set a caption and read the label's width right after, which relies on the
        // label resizing itself.
        l->SetAutoSize(true);
        l->SetCaption(caption);
        return l;
    };

    // The helpers above read rangePanel_ and listPanel_ when they are called, so each panel must
    // exist before its children are made.
    rangePanel_ = innerPanel("RangePanel");
    beginLabel_ = label("BeginLabel", beginWords_[1]);
    beginEdit_ = edit("BeginEdit", 24);
    beginButton_ = lookupButton("BeginButton", rangePanel_, true);
    endLabel_ = label("EndLabel", finalWords_[1]);
    endEdit_ = edit("EndEdit", beginEdit_->Height());
    endButton_ = lookupButton("EndButton", rangePanel_, true);
    listPanel_ = innerPanel("ListPanel");
    listButton_ = lookupButton("ListButton", listPanel_, false);
    deleteButton_ = glyphButton("DeleteButton", 47, 1);
    clearButton_ = glyphButton("ClearButton", 4, 2);
    listView_ = new TVorListView(this);
    place(listView_, "ListView", listPanel_);
    listView_->SetHeight(listPanel_->Height());
    listView_->SetCursor(crHandPoint);
    listView_->SetEnabled(true);
    listView_->SetMultiSelect(true);
    listView_->SetRowSelect(true);
    listView_->SetShowColumnHeaders(false);
    listView_->SetViewStyle(vsReport);
    listView_->SetSortType(stNone);
    listView_->SetReadOnly(true);
    listView_->SetHideSelection(false);

    // HookChild, called further down, leaves the clicks of the check box and of the speed buttons
    // alone, so these handlers survive it.
    typeCheckBox_->OnClick = [this](TComponent*) { TypeClick(); };
    beginButton_->OnClick = [this](TComponent*) { LookupClick(beginEdit_); };
    endButton_->OnClick = [this](TComponent*) { LookupClick(endEdit_); };
    listButton_->OnClick = [this](TComponent*) { LookupClick(listView_); };
    deleteButton_->OnClick = [this](TComponent*) { DeleteClick(); };
    clearButton_->OnClick = [this](TComponent*) { ClearClick(); };
    listView_->OnCompare = [this](TComponent*, TListItem* a, TListItem* b, int, int& r) { r = CompareItems(a, b); };
    listView_->OnColumnClick = [this](TComponent*, TListColumn* c) {
        if (c) ColumnClicked(c->Index());
    };
    // The owner's event also gets the item's index, or -1 when no item comes with the change.
    listView_->OnSelectItem = [this](TComponent* Sender, TListItem* item, bool selected) {
        if (OnItemSelect) OnItemSelect(Sender, item, item ? item->Index() : -1, selected);
    };
    listView_->OnChange = [this](TComponent* Sender, TListItem* item, TItemChange change) {
        if (OnItemChange) OnItemChange(Sender, item, change);
    };
    listView_->OnChanging = [this](TComponent* Sender, TListItem* item, TItemChange change, bool& allow) {
        if (OnItemChanging) OnItemChanging(Sender, item, change, allow);
    };

    // The panel shows itself to its owner as one control.
    HookChild(rangePanel_, false);
    HookChild(listPanel_, false);
    HookChild(beginLabel_, false);
    HookChild(endLabel_, false);
    // True keeps the child as the sender with its own coordinates, so a handler can tell the two
    // edits and the list apart. The children hooked with false report as the panel.
    HookChild(beginEdit_, true);
    HookChild(endEdit_, true);
    HookChild(listView_, true);
    HookChild(typeCheckBox_, false);
    for (TControl* b : {static_cast<TControl*>(beginButton_), static_cast<TControl*>(endButton_),
                        static_cast<TControl*>(listButton_), static_cast<TControl*>(deleteButton_),
                        static_cast<TControl*>(clearButton_)})
        HookChild(b, false);
    // The speed buttons are left out here, so their drags are not passed on.
    for (TControl* c : {static_cast<TControl*>(rangePanel_), static_cast<TControl*>(listPanel_),
                        static_cast<TControl*>(beginLabel_), static_cast<TControl*>(endLabel_),
                        static_cast<TControl*>(beginEdit_), static_cast<TControl*>(endEdit_),
                        static_cast<TControl*>(listView_), static_cast<TControl*>(typeCheckBox_)}) {
        HookDrag(c);
        // The labels have no window of their own; the cast is valid only behind this test.
        if (c->IsWindowed()) HookDock(static_cast<TWinControl*>(c));
    }
    HookKeys(typeCheckBox_);
    HookKeys(beginEdit_);
    HookKeys(endEdit_);
    HookKeys(listView_);
    // Up to here a size message must not start a layout, because Relayout would meet child
    // pointers that are not set yet. From here on it may, and the Relayout below does not depend
    // on SetBounds having caused one.
    built_ = true;
    SetBounds(Left(), Top(), 353, 45);
    if (!Designing()) ApplyVisibility(style_);
    Relayout();
    // Hints reach the children only once ChildHints is set (or rewritten line by line).
    childHints_.OnChange = [this] { ApplyHints(); };
}

// The hint callback is cut first, so a change to the list can no longer reach deleted children
// through ApplyHints. Each member is null before its delete starts, so code that runs during the
// delete does not find a half-destroyed object in it.
TSelectPanel::~TSelectPanel() {
    BeginDestroy();
    childHints_.OnChange = nullptr;
    // The children's handlers point back here; they go while the panel is still whole.
    delete std::exchange(typeCheckBox_, nullptr);
    delete std::exchange(rangePanel_, nullptr);
    delete std::exchange(listPanel_, nullptr);
}

// Forwards a child's mouse events to the panel's handlers. With keepSender the child and its own
// point are passed on; otherwise the panel is the sender and the point is moved: for a child at
// (2, 16) directly in the panel, (5, 5) becomes (7, 21). Both choices are captured once, at
// hooking time.
void TSelectPanel::HookChild(TControl* c, bool keepSender) {
    auto sender = [this, c, keepSender]() -> TComponent* { return keepSender ? static_cast<TComponent*>(c) : this; };
    auto point = [this, c, keepSender](int x, int y) {
        return keepSender ? TPoint{x, y} : c->ClientToParent(TPoint{x, y}, this);
    };
    // The check box's click chooses range or list; the lookup buttons' clicks are theirs.
    if (c != typeCheckBox_ && !dynamic_cast<TSpeedButton*>(c))
        c->OnClick = [this, sender](TComponent*) {
            // Inside the lambda OnClick is the panel's event, read when the click comes, so a
            // handler assigned after construction is still found.
            if (OnClick) OnClick(sender());
        };
    if (!dynamic_cast<TSpeedButton*>(c))
        c->OnDblClick = [this, sender](TComponent*) {
            if (OnDblClick) OnDblClick(sender());
        };
    c->OnMouseDown = [this, sender, point](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
        TPoint p = point(x, y);
        if (OnMouseDown) OnMouseDown(sender(), b, s, p.X, p.Y);
    };
    c->OnMouseUp = [this, sender, point](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
        TPoint p = point(x, y);
        if (OnMouseUp) OnMouseUp(sender(), b, s, p.X, p.Y);
    };
    c->OnMouseMove = [this, sender, point](TComponent*, TShiftState s, int x, int y) {
        TPoint p = point(x, y);
        if (OnMouseMove) OnMouseMove(sender(), s, p.X, p.Y);
    };
}

// Drags and docking drags of a child are the panel's, at the panel's points. The end
// of a drag reports its point in the target's coordinates, so that is where it is
// converted from.
void TSelectPanel::HookDrag(TControl* c) {
    auto point = [this, c](int x, int y) { return c->ClientToParent(TPoint{x, y}, this); };
    // Goes through screen coordinates because the target need not be a relative of the panel. If
    // the drag ended on no control, the point is passed on as it came.
    auto fromTarget = [this](TComponent* target, int x, int y) {
        auto* t = dynamic_cast<TControl*>(target);
        return t ? ScreenToClient(t->ClientToScreen(TPoint{x, y})) : TPoint{x, y};
    };
    c->OnDragDrop = [this, point](TComponent*, TComponent* source, int x, int y) {
        TPoint p = point(x, y);
        if (OnDragDrop) OnDragDrop(this, source, p.X, p.Y);
    };
    c->OnDragOver = [this, point](TComponent*, TComponent* source, int x, int y, TDragState state, bool& accept) {
        TPoint p = point(x, y);
        if (OnDragOver) OnDragOver(this, source, p.X, p.Y, state, accept);
    };
    c->OnEndDrag = [this, fromTarget](TComponent*, TComponent* target, int x, int y) {
        TPoint p = fromTarget(target, x, y);
        if (OnEndDrag) OnEndDrag(this, target, p.X, p.Y);
    };
    c->OnEndDock = [this, fromTarget](TComponent*, TComponent* target, int x, int y) {
        TPoint p = fromTarget(target, x, y);
        if (OnEndDock) OnEndDock(this, target, p.X, p.Y);
    };
    c->OnStartDrag = [this](TComponent*, TDragObject*& object) {
        if (OnStartDrag) OnStartDrag(this, object);
    };
    c->OnStartDock = [this](TComponent*, TDragDockObject*& object) {
        if (OnStartDock) OnStartDock(this, object);
    };
}

// Needs a windowed child. Drop and over points are moved into the panel's coordinates, while the
// mouse point of OnGetSiteInfo goes on as received.
void TSelectPanel::HookDock(TWinControl* c) {
    auto point = [this, c](int x, int y) { return c->ClientToParent(TPoint{x, y}, this); };
    c->OnDockDrop = [this, point](TComponent*, TDragDockObject* source, int x, int y) {
        TPoint p = point(x, y);
        if (OnDockDrop) OnDockDrop(this, source, p.X, p.Y);
    };
    c->OnDockOver = [this, point](TComponent*, TDragDockObject* source, int x, int y, TDragState state,
                                  bool& accept) {
        TPoint p = point(x, y);
        if (OnDockOver) OnDockOver(this, source, p.X, p.Y, state, accept);
    };
    // These two name the panel as the docking client, whatever the child was asked about.
    c->OnGetSiteInfo = [this](TComponent* Sender, TControl*, TRect& influence, TPoint mouse, bool& canDock) {
        if (OnGetSiteInfo) OnGetSiteInfo(Sender, this, influence, mouse, canDock);
    };
    c->OnUnDock = [this](TComponent* Sender, TControl*, TWinControl* newTarget, bool& allow) {
        if (OnUnDock) OnUnDock(Sender, this, newTarget, allow);
    };
}

// The user's handler sees the key before ChildKey does, so by zeroing the key it can suppress the
// built-in action.
void TSelectPanel::HookKeys(TWinControl* c) {
    c->OnKeyDown = [this, c](TComponent* Sender, int& key, TShiftState shift) {
        if (OnKeyDown) OnKeyDown(Sender, key, shift);
        ChildKey(c, key, shift);
    };
    c->OnKeyUp = [this](TComponent* Sender, int& key, TShiftState shift) {
        if (OnKeyUp) OnKeyUp(Sender, key, shift);
    };
    c->OnKeyPress = [this](TComponent* Sender, char& key) {
        if (OnKeyPress) OnKeyPress(Sender, key);
    };
}

// The keys a data-entry user expects besides the clicks: F2 asks for the lookup of the
// edit or list it is pressed in, as a click on its button does; Delete in the list deletes
// the selected entries, as the delete button does; Enter moves on to the next control.
void TSelectPanel::ChildKey(TWinControl* c, int& key, TShiftState shift) {
    // A zero key has already been used by the handler in HookKeys. Combinations with Shift, Alt or
    // Ctrl are left to the control itself.
    if (!key || (shift & (ssShift | ssAlt | ssCtrl))) return;
    if (key == VK_F2) {
        // The check box has no lookup and yields nullptr. After SetCanOpenWin(false) the buttons
        // are invisible, so F2 then does nothing here either.
        TF2Button* button = c == beginEdit_ ? beginButton_ : c == endEdit_ ? endButton_ : c == listView_ ? listButton_ : nullptr;
        if (!button || !button->Visible() || !button->Enabled()) return;
        key = 0;
        button->Click();
    } else if (key == VK_DELETE && c == listView_) {
        if (!deleteButton_->Enabled()) return;
        key = 0;
        // Going through the button's click rather than calling DeleteClick directly means that
        // whatever is set as its OnClick runs for the key too.
        deleteButton_->Click();
    } else if (key == VK_RETURN) {
        key = 0;
        c->TopWindow()->SelectNext(c, true);
    }
}

// ---- layout

int TSelectPanel::CaptionHeight() {
    // The canvas may still hold another font, so the control's font is copied in before measuring.
    Canvas().Font.Assign(Font());
    return Canvas().TextHeight(Caption());
}

// Only the size is changed here. UserChoicePlacement takes over this width and height when it
// moves the box, so this runs before it in Relayout.
void TSelectPanel::SizeCheckBox() {
    TCanvas& c = typeCheckBox_->Canvas();
    c.Font.Assign(typeCheckBox_->Font());
    const std::string& caption = typeCheckBox_->Caption();
    typeCheckBox_->SetBounds(typeCheckBox_->Left(), typeCheckBox_->Top(), c.TextWidth(caption) + 24,
                             c.TextHeight(caption) + 2);
}

// Both panels get the same rectangle although one is covered, so that switching between them needs
// no new size.
void TSelectPanel::RangePlacement() {
    typeCheckBox_->SendToBack();
    rangePanel_->BringToFront();
    listPanel_->SendToBack();
    int top = CaptionHeight() + 3, bevel = rangePanel_->BevelWidth();
    // The right edge comes to Width - bevel - 2 and the bottom to Height - bevel - 2. For 353 by
    // 45 with a bevel of 1 and a top of 16 that is 350 and 42, a panel of 348 by 26.
    TRect r{2, top, 2 + Width() - 2 - bevel - 2, top + Height() - top - bevel - 2};
    rangePanel_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    listPanel_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// Differs from RangePlacement in the stacking order and in whose bevel is read; a change to the
// rectangle belongs in both.
void TSelectPanel::ListPlacement() {
    typeCheckBox_->SendToBack();
    listPanel_->BringToFront();
    rangePanel_->SendToBack();
    int top = CaptionHeight() + 3, bevel = listPanel_->BevelWidth();
    TRect r{2, top, 2 + Width() - 2 - bevel - 2, top + Height() - top - bevel - 2};
    listPanel_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    rangePanel_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TSelectPanel::UserChoicePlacement() {
    typeCheckBox_->BringToFront();
    typeCheckBox_->SetBounds(16, CaptionHeight() + 1, typeCheckBox_->Width(), typeCheckBox_->Height());
    // At design time ApplyVisibility hides nothing, so there the stacking order alone decides
    // which panel is seen.
    TPanel* front = userChoice_ ? rangePanel_ : listPanel_;
    TPanel* back = userChoice_ ? listPanel_ : rangePanel_;
    front->BringToFront();
    back->SendToBack();
    TCanvas& c = typeCheckBox_->Canvas();
    c.Font.Assign(typeCheckBox_->Font());
    // The panels start 2 below the check box's text. With both text heights at 13 the box sits at
    // 14 and the panels at 29; a height of 120 then leaves them 89.
    int top = c.TextHeight(typeCheckBox_->Caption()) + typeCheckBox_->Top() + 2;
    int width = Width() - 2 - 2, height = Height() - top - 2;
    front->SetBounds(2, top, width, height);
    back->SetBounds(2, top, width, height);
}

const std::string& TSelectPanel::Word(const TStrings& words, int i, TLabel* label) const {
    // A list with fewer entries gives its last one; an emptied list leaves the caption.
    if (words.Count() == 0) return label->Caption();
    // With a single entry index 1 becomes 0, so one word serves both layouts.
    return words[i < words.Count() ? i : words.Count() - 1];
}

void TSelectPanel::HorizontalLayout() {
    TLabel* bl = beginLabel_;
    TLabel* el = endLabel_;
    TVorMaskEdit* be = beginEdit_;
    TVorMaskEdit* ee = endEdit_;
    // Both captions first: the begin edit's width depends on the end label's.
    bl->SetCaption(Word(beginWords_, 0, bl));
    el->SetCaption(Word(finalWords_, 0, el));
    int rw = rangePanel_->Width();
    // The row is centred on the begin edit's height, and the other controls of the row take their
    // top from this label.
    bl->SetBounds(2, (rangePanel_->Height() - be->Height()) / 2, bl->Width(), bl->Height());
    int top = bl->Top();
    // What the labels, the visible buttons and the fixed gaps leave is halved, so both edits are
    // equally wide. For a panel of 340, labels of 12 and buttons of 23 it is (340 - 2 - 12 - 23 -
    // 12 - 23 - 8) / 2 = 130.
    int width = canOpenWin_ ? (rw - bl->Left() - bl->Width() - beginButton_->Width() - el->Width() -
                               endButton_->Width() - 8) / 2
                            : (rw - bl->Left() - bl->Width() - el->Width() - 4) / 2;
    be->SetBounds(bl->Left() + bl->Width() + 1, top, width, be->Height());
    if (canOpenWin_) beginButton_->SetBounds(be->Left() + be->Width() + 2, top, beginButton_->Width(), beginButton_->Height());
    // Hidden buttons take up no room, so the end label then follows the begin edit directly.
    int elLeft = canOpenWin_ ? beginButton_->Left() + beginButton_->Width() + 2 : be->Left() + be->Width() + 4;
    el->SetBounds(elLeft, top, el->Width(), el->Height());
    ee->SetBounds(el->Left() + el->Width() + 2, top, be->Width(), ee->Height());
    if (canOpenWin_) endButton_->SetBounds(ee->Left() + ee->Width() + 2, top, endButton_->Width(), endButton_->Height());
}

void TSelectPanel::VerticalLayout() {
    TLabel* bl = beginLabel_;
    TLabel* el = endLabel_;
    TVorMaskEdit* be = beginEdit_;
    TVorMaskEdit* ee = endEdit_;
    bl->SetCaption(Word(beginWords_, 1, bl));
    el->SetCaption(Word(finalWords_, 1, el));
    int rw = rangePanel_->Width();
    // The free height is split into three equal gaps: above, between and below the edits. A panel
    // of 78 with edits of 24 gives 10, so the rows start at 10 and 44 and the last one ends at 68.
    int gap = (rangePanel_->Height() - be->Height() - ee->Height()) / 3;
    bl->SetBounds(2, gap, bl->Width(), bl->Height());
    // For a panel of 300, a label of 12 and a button of 23 the edit is 259 wide: it covers 16 to
    // 275 and the button 276 to 299.
    int width = canOpenWin_ ? rw - bl->Left() - bl->Width() - beginButton_->Width() - 4
                            : rw - bl->Left() - bl->Width() - 2;
    be->SetBounds(bl->Left() + bl->Width() + 2, bl->Top(), width, be->Height());
    if (canOpenWin_)
        beginButton_->SetBounds(be->Left() + be->Width() + 1, bl->Top(), beginButton_->Width(), beginButton_->Height());
    el->SetBounds(bl->Left(), bl->Top() + gap + be->Height(), el->Width(), el->Height());
    ee->SetBounds(be->Left(), el->Top(), be->Width(), ee->Height());
    if (canOpenWin_) endButton_->SetBounds(beginButton_->Left(), el->Top(), endButton_->Width(), endButton_->Height());
}

void TSelectPanel::ListLayout() {
    TVorListView* lv = listView_;
    // With the list at 0, a panel of 348 and a button of 23 the list is 322 wide, and the buttons
    // start at 324.
    lv->SetBounds(lv->Left(), 0, listPanel_->Width() - lv->Left() - listButton_->Width() - 3, listPanel_->Height());
    listButton_->SetBounds(lv->Width() + 2, lv->Top(), listButton_->Width(), listButton_->Height());
    // The buttons are stacked by each other's bounds, so a hidden lookup button still keeps its
    // place at the top.
    deleteButton_->SetBounds(listButton_->Left(), listButton_->Top() + listButton_->Height(), deleteButton_->Width(),
                             deleteButton_->Height());
    clearButton_->SetBounds(deleteButton_->Left(), deleteButton_->Top() + deleteButton_->Height(),
                            clearButton_->Width(), clearButton_->Height());
}

// Takes the style as an argument because SetStyle lays out for the new style while style_ still
// holds the old one.
void TSelectPanel::FullLayout(TSelectStyle s) {
    switch (s) {
        case sp_Range:
            typeCheckBox_->Hide();
            RangePlacement();
            if (useVertical_) VerticalLayout();
            else HorizontalLayout();
            break;
        case sp_Discrete:
            typeCheckBox_->Hide();
            ListPlacement();
            ListLayout();
            break;
        // Both panels are laid out whichever is showing, so a click on the check box only has to
        // swap them. The range is vertical here whatever useVertical_ says.
        case sp_UserChoice:
            typeCheckBox_->Show();
            UserChoicePlacement();
            VerticalLayout();
            ListLayout();
            break;
    }
}

void TSelectPanel::Relayout() {
    // Early messages arrive before the children exist and late ones while they are being deleted;
    // both are ignored.
    if (!built_ || Destroying()) return;
    SizeCheckBox();
    FullLayout(style_);
}

// Setters that alter what a layout depends on use Perform(WM_SIZE, 0, 0) to get here, so a layout
// follows even when the size itself has not changed.
void TSelectPanel::WndProc(TMessage& m) {
    if (m.Msg == WM_SIZE) Relayout();
    TGroupBox::WndProc(m);
}

void TSelectPanel::FontChanged() {
    TGroupBox::FontChanged();
    // The caption and check box heights are measured from the font, so the panels' positions
    // change with it.
    Relayout();
}

void TSelectPanel::ApplyVisibility(TSelectStyle s) {
    // In the designer both panels stay visible, so that either can be worked on.
    if (Designing()) return;
    typeCheckBox_->SetVisible(s == sp_UserChoice);
    // The check box counts only while it is visible. In the discrete style it has just been
    // hidden, so a tick left over from earlier does not bring the range back.
    bool range = s == sp_Range || (typeCheckBox_->Visible() && typeCheckBox_->Checked());
    rangePanel_->SetVisible(range);
    listPanel_->SetVisible(!range);
    if (ComponentState() != 0) Perform(WM_SIZE, 0, 0);
}

// Exchanges the current size with the remembered one, so a second call undoes the first. With 353
// by 45 showing and 353 by 120 remembered, the panel grows to 120 and keeps 45 for the way back.
void TSelectPanel::SizeSwap() {
    if (TWinControl* p = Parent()) {
        // The parent's state is compared as a whole with two exact combinations, not flag by flag.
        uint32_t st = p->ComponentState();
        // A parent being read from its stored form brings the stored size with it.
        if (st == (csLoading | csReading) || st == (csLoading | csReading | csDesigning | csAncestor)) return;
    }
    int w = Width(), h = Height();
    SetBounds(Left(), Top(), otherWidth_, otherHeight_);
    otherWidth_ = w;
    otherHeight_ = h;
}

// ---- properties

void TSelectPanel::SetStyle(TSelectStyle Value) {
    // A handler can refuse the change through accept before anything has been touched. It is not
    // asked at design time.
    bool accept = true;
    TSelectStyle v = Value;
    if (!Designing() && OnStyleChanging) OnStyleChanging(this, style_, v, accept);
    if (!accept) return;
    ApplyVisibility(v);
    // The remembered size belongs to the change between a horizontal range and the other forms.
    // Going between list and user choice keeps the size, and so does leaving a vertical range.
    // While loading, the stored size stands.
    if (v != style_ && (v == sp_Range || style_ == sp_Range) && !useVertical_ && !Loading()) SizeSwap();
    // A size message caused by the steps above lays out by style_, still the old style, so the
    // layout for the new one must follow them.
    FullLayout(v);
    TSelectStyle old = style_;
    // The event comes before style_ is updated, so a handler should take the new style from its
    // arguments.
    if (!Designing() && OnStyleChange) OnStyleChange(this, old, v);
    style_ = v;
}

void TSelectPanel::SetUseVertical(bool Value) {
    // The direction can be changed only in the range style; in the others the value is ignored.
    if (Value == useVertical_ || style_ != sp_Range) return;
    useVertical_ = Value;
    if (!Loading()) SizeSwap();
    Relayout();
}

void TSelectPanel::TypeClick() {
    if (style_ != sp_UserChoice) return;
    // UserChoicePlacement reads userChoice_ to choose the front panel, so the field is brought in
    // line with the box first.
    userChoice_ = typeCheckBox_->Checked();
    UserChoicePlacement();
    ApplyVisibility(style_);
    if (!Designing() && OnTypeClick) OnTypeClick(this);
}

// Ignored outside the user choice style. Going through TypeClick makes a change from code raise
// OnTypeClick as a click does, except at design time.
void TSelectPanel::SetUserChoice(bool Value) {
    if (style_ != sp_UserChoice) return;
    typeCheckBox_->SetChecked(Value);
    TypeClick();
}

void TSelectPanel::SetHintWord(const std::string& Value) {
    typeCheckBox_->SetCaption(Value);
    // Measures the caption, so it must come after the caption is set.
    SizeCheckBox();
    hintWord_ = Value;
}

void TSelectPanel::SetCanOpenWin(bool Value) {
    if (Value == canOpenWin_) return;
    canOpenWin_ = Value;
    listButton_->SetVisible(Value);
    beginButton_->SetVisible(Value);
    endButton_->SetVisible(Value);
    // The edits' widths depend on whether the lookup buttons take up room, so the panel is laid
    // out again.
    Perform(WM_SIZE, 0, 0);
}

void TSelectPanel::SetGlyphIndex(int Value) {
    if (Value == glyphIndex_) return;
    beginButton_->SetGlyphIndex(Value);
    endButton_->SetGlyphIndex(beginButton_->GlyphIndex());
    listButton_->SetGlyphIndex(beginButton_->GlyphIndex());
    glyphIndex_ = Value;
}

// Keeps at most the first two entries of the new list. An empty list clears the words but returns
// before the layout, and the label keeps its caption.
void TSelectPanel::SetWords(TStrings& own, const TStrings& Value, TLabel* label) {
    TStringList source;
    source.Assign(Value);  // Value may be the panel's own list
    own.Clear();
    if (source.Count() == 0) return;
    if (source.Count() == 1) {
        own.Add(source[0]);
        label->SetCaption(source[0]);
    } else {
        own.Add(source[0]);
        own.Add(source[1]);
        label->SetCaption(style_ == sp_UserChoice ? source[1] : source[0]);
    }
    // The layout sets the caption once more from the list, by its own choice of entry, and fits
    // the edits to the new label width.
    Perform(WM_SIZE, 0, 0);
}

void TSelectPanel::SetBeginWords(const TStrings& Value) { SetWords(beginWords_, Value, beginLabel_); }
void TSelectPanel::SetFinalWords(const TStrings& Value) { SetWords(finalWords_, Value, endLabel_); }

void TSelectPanel::SetChildHints(const TStrings* Value) {
    if (!Value || Value == &childHints_) return;
    // The list's OnChange handler, set at the end of the constructor, passes the new lines to the
    // children.
    childHints_.Assign(*Value);
}

void TSelectPanel::ApplyHints() {
    TControl* children[] = {typeCheckBox_, beginEdit_,  beginButton_,  endEdit_,    endButton_,
                            listView_,     listButton_, deleteButton_, clearButton_};
    // Lines beyond the ninth are ignored. With fewer, the remaining children keep the hints they
    // had.
    for (int i = 0; i < childHints_.Count() && i < 9; ++i) children[i]->SetHint(childHints_[i]);
}

void TSelectPanel::SetEditMask(const std::string& Value) {
    editMask_ = Value;
    // The edit is emptied for a moment to learn what an unfilled edit reads under the new mask.
    // OrderRange and ReadDate compare with that blankText_ to recognise a bound left open. The old
    // text is put back after the mask is set.
    std::string remembered = beginEdit_->Text();
    beginEdit_->ChangeLocked = true;
    beginEdit_->SetText("");
    beginEdit_->SetEditMask(Value);
    endEdit_->SetEditMask(Value);
    blankText_ = beginEdit_->Text();
    beginEdit_->SetText(remembered);
    beginEdit_->ChangeLocked = false;
}

// The list is rebuilt from the columns on each call. It is a snapshot, and changing it does not
// change the columns; SetColumnCaptions does that.
TStrings& TSelectPanel::ColumnCaptions() {
    columnCaptions_.Clear();
    for (int i = 0; i < listView_->Columns().Count(); ++i) columnCaptions_.Add(listView_->Columns().Items(i).Caption);
    return columnCaptions_;
}

void TSelectPanel::SetColumnCaptions(const TStrings& Value) {
    // Copied first, so that the caller's list cannot change while the columns are being replaced,
    // even if it is the panel's own.
    TStringList source;
    source.Assign(Value);
    listView_->Columns().Clear();
    for (int i = 0; i < source.Count(); ++i) {
        TListColumn& c = listView_->Columns().Add();
        c.Caption = source[i];
        c.Width = -1;
    }
}

void TSelectPanel::SetSortListBox(bool Value) {
    sortListBox_ = Value;
    // Once sorting is on, the list asks OnCompare for the order, which leads to CompareItems.
    listView_->SetSortType(Value ? stText : stNone);
}

bool TSelectPanel::ListShowing() const noexcept {
    // Worked out from the style and the check box instead of the panel's visibility, since at
    // design time both panels are visible.
    return style_ == sp_Discrete || (style_ == sp_UserChoice && !typeCheckBox_->Checked());
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate Value) {
    // RemoveDuplicates compares neighbours only, so sorting has to come first to bring equal
    // captions together. Going back to cd_None leaves the sorting on.
    if (Value != cd_None) SetSortListBox(true);
    checkDuplicate_ = Value;
    if (ListShowing()) RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates() {
    if (checkDuplicate_ == cd_None) return;
    TListItems& items = listView_->Items();
    // Runs from the end so that a deletion does not shift the items still to be visited, and the
    // first of a run is kept. With case ignored, "A", "a", "B" loses item 1 and leaves "A", "B".
    // Only captions count; items that differ in their subitems are still merged.
    for (int i = items.Count() - 1; i >= 1; --i) {
        std::string a = items[i].Caption(), b = items[i - 1].Caption();
        if (checkDuplicate_ == cd_CaseInsensitive) {
            a = text::UpperCase(a);
            b = text::UpperCase(b);
        }
        if (a == b) items.Delete(i);
    }
}

// ---- sorting

int TSelectPanel::CompareItems(TListItem* a, TListItem* b) {
    // Column 0 is the caption and column c is subitem c - 1. A missing subitem counts as empty
    // text.
    auto column = [](TListItem* it, int c) -> std::string {
        if (c == 0) return it->Caption();
        return c - 1 < it->SubItems().Count() ? it->SubItems()[c - 1] : std::string();
    };
    // The chosen column leads and the first two columns break ties: column 2 gives 2, 0, 1. For
    // column 0 or 1 the repeated entry is dropped, giving 0, 1 or 1, 0.
    int order[3] = {sortColumn_, 0, 1};
    int n = 3;
    if (sortColumn_ == 0) {
        order[1] = 1;
        n = 2;
    } else if (sortColumn_ == 1) {
        order[1] = 0;
        n = 2;
    }
    int r = 0;
    for (int i = 0; i < n && r == 0; ++i) r = LocaleCompareText(column(a, order[i]), column(b, order[i]));
    // Descending order reverses the tie-breaking columns as well.
    return sortAscending_ ? r : -r;
}

// A click on the current column flips the direction; another column starts ascending. Both fields
// must be set before AlphaSort, because CompareItems reads them.
void TSelectPanel::ColumnClicked(int column) {
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    listView_->AlphaSort();
}

// ---- buttons

void TSelectPanel::LookupClick(TWinControl* control) {
    if (Designing()) return;
    // The focus moves first, so the control is already active when the owner opens its window.
    // SendMessage returns only after the owner has handled the message, so OnOpenWinClick comes
    // after that.
    if (control->CanFocus()) control->SetFocus();
    if (auto* owner = dynamic_cast<TWinControl*>(Owner()))
        SendMessage(owner, WM_OPENWIN, 0, reinterpret_cast<intptr_t>(control));
    if (OnOpenWinClick) OnOpenWinClick(this, control);
}

void TSelectPanel::DeleteClick() {
    bool accept = true;
    // The handler is asked before the first deletion and can keep the whole selection by clearing
    // accept.
    if (!Designing() && OnDeleteClick) OnDeleteClick(deleteButton_, accept);
    if (!accept) return;
    TListItems& items = listView_->Items();
    // The index stays put after a deletion because the next item moves into the gap. With items 0
    // and 1 of three selected, both are deleted at index 0 and the third is then passed over.
    for (int i = 0; i < items.Count();) {
        if (items[i].Selected()) items.Delete(i);
        else ++i;
    }
}

void TSelectPanel::ClearClick() {
    listView_->Items().Clear();
    if (listView_->CanFocus()) listView_->SetFocus();
    // Unlike OnDeleteClick, this event cannot refuse: the list is already empty when it is raised.
    if (!Designing() && OnClearClick) OnClearClick(clearButton_);
}

// ---- enabled state and focus

void TSelectPanel::SetEnabled(bool Value) {
    TGroupBox::SetEnabled(Value);
    enabled_ = Value;
    // Walks down through the inner panels, so the edits, the list and the buttons follow too. A
    // child that was disabled on its own is enabled again together with the panel.
    std::function<void(TWinControl*)> all = [&](TWinControl* w) {
        for (TControl* c : w->ControlList()) {
            c->SetEnabled(Value);
            if (c->IsWindowed()) all(static_cast<TWinControl*>(c));
        }
    };
    all(this);
}

void TSelectPanel::SetFocus() {
    TGroupBox::SetFocus();
    // While the list is showing it takes the focus on from the panel, so the arrow keys work at
    // once.
    if (ListShowing()) listView_->SetFocus();
}

// ---- leaving the panel

void TSelectPanel::DoExit() {
    // Raised once the focus has left the panel and all its controls.
    OrderRange();
    // Comes after the ordering, so an exit handler finds the bounds already in their final order.
    TGroupBox::DoExit();
}

// Reads a bound as a date number, or 0 for whatever is blank or does not make a date. The order of
// the parts comes from dateType_ and their separator from dateSign_.
double TSelectPanel::ReadDate(const std::string& Text) const {
    std::string t = text::Trim(Text);
    if (t.empty() || t == text::Trim(blankText_) || dateSign_.empty()) return 0;
    int n = 0;
    for (size_t p = t.find(dateSign_); p != std::string::npos; p = t.find(dateSign_, p + dateSign_.size())) ++n;
    // One separator means the day was left out and two make a full date. Other counts are not
    // read.
    if (n == 0 || n >= 3) return 0;
    if (n == 1) {
        switch (dateType_) {
            case dt_YYYYMMDD:
            case dt_YYMMDD:
            case dt_YYYMMDD: t = t + dateSign_ + "01"; break;
            // The day goes between the parts, with the month taken as two characters: "12/2024"
            // becomes "12", "/01" and "/2024", that is "12/01/2024". In the other orders the 01 is
            // simply added at the end or the front.
            case dt_MMDDYYYY: t = t.substr(0, 2) + dateSign_ + "01" + t.substr(std::min<size_t>(2, t.size()), 5); break;
            case dt_DDMMYYYY: t = "01" + dateSign_ + t; break;
            case dt_NoneCare: return 0;
        }
    }
    int parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = i < 2 ? t.find(dateSign_, start) : std::string::npos;
        // The first two parts end at a separator and the last takes the rest, so an extra sign
        // cannot slip through as a part.
        if (i < 2 && end == std::string::npos) return 0;
        std::optional<int32_t> v = text::TryStrToInt(text::Trim(t.substr(start, end == std::string::npos ? end : end - start)));
        if (!v) return 0;
        parts[i] = *v;
        if (end != std::string::npos) start = end + dateSign_.size();
    }
    int y = 0, m = 0, d = 0;
    switch (dateType_) {
        case dt_YYYYMMDD: y = parts[0], m = parts[1], d = parts[2]; break;
        case dt_MMDDYYYY: y = parts[2], m = parts[0], d = parts[1]; break;
        case dt_DDMMYYYY: y = parts[2], m = parts[1], d = parts[0]; break;
        case dt_YYMMDD:
        // Both of these forms count years from 1911, so 113/05/20 is read as 20 May 2024.
        case dt_YYYMMDD: y = parts[0] + 1911, m = parts[1], d = parts[2]; break;
        case dt_NoneCare: return 0;
    }
    // A day or month that does not exist, such as 30 February, gives 0 too.
    return text::TryEncodeDate(y, m, d).value_or(0.0);
}

void TSelectPanel::OrderRange() {
    // A mask that begins with "!" keeps its blanks; otherwise both texts are trimmed first, and
    // the comparisons below use the trimmed texts.
    if (beginEdit_->EditMask().rfind('!', 0) != 0) {
        beginEdit_->SetText(text::Trim(beginEdit_->Text()));
        endEdit_->SetText(text::Trim(endEdit_->Text()));
    }
    std::string b = beginEdit_->Text(), e = endEdit_->Text();
    if (b.empty() || e.empty()) return;
    // An open bound is one left unfilled under the mask or, with useDiscard_, one holding the
    // discard word. It has no place in the order.
    auto open = [this](const std::string& t) {
        return t == blankText_ || (useDiscard_ && text::Trim(t) == discard_);
    };
    bool swap = false;
    switch (valueType_) {
        case vt_String:
        case vt_Time:
            // Texts are compared character by character, so "9" to "10" is exchanged here, while
            // as vt_Number it stays.
            if (!open(b) && !open(e)) swap = text::CompareStr(b, e) > 0;
            break;
        case vt_Number:
            swap = ReadWhole(e).value_or(0) < ReadWhole(b).value_or(0);
            break;
        case vt_Date:
            // Dates are exchanged only when autoChangeDateSite_ asks for it. Without a known part
            // order they are compared as plain text.
            if (!autoChangeDateSite_ || open(b) || open(e)) break;
            if (dateType_ == dt_NoneCare) swap = text::CompareStr(b, e) > 0;
            else swap = ReadDate(b) > ReadDate(e);
            break;
        case vt_Float:
            swap = ReadFloatBound(b) > ReadFloatBound(e);
            break;
        case vt_OtherMask:
            break;
    }
    if (swap) {
        // The texts are exchanged as typed; the values read for the comparison are not written
        // back.
        beginEdit_->SetText(e);
        endEdit_->SetText(b);
    }
}

// ---- published properties

void TSelectPanel::PublishProperties(TPropList& p) {
    TGroupBox::PublishProperties(p);
    p.Bool("AutoChangeDateSite", [this] { return autoChangeDateSite_; }, [this](bool v) { autoChangeDateSite_ = v; });
    // The word lists are handed out by pointer, so edits made this way bypass SetWords. The labels
    // pick them up at the next layout.
    p.Obj<TStrings>("BeginWords", "TStrings", [this] { return &beginWords_; });
    p.Bool("ColumnsAutoSize", [this] { return ColumnsAutoSize(); }, [this](bool v) { SetColumnsAutoSize(v); });
    p.Bool("CanOpenWin", [this] { return canOpenWin_; }, [this](bool v) { SetCanOpenWin(v); });
    p.Enum<TCheckDuplicate>("CheckDuplicate", "TCheckDuplicate", [this] { return checkDuplicate_; },
                            [this](TCheckDuplicate v) { SetCheckDuplicate(v); });
    p.Obj<TStrings>("ChildHints", "TStrings", [this] { return &childHints_; });
    p.Obj<TStrings>("ColumnCaptions", "TStrings", [this] { return &ColumnCaptions(); });
    p.Obj<TListColumns>("Columns", "TListColumns", [this] { return &Columns(); });
    p.Enum<TDateType>("DateType", "TDateType", [this] { return dateType_; }, [this](TDateType v) { dateType_ = v; });
    p.Str("DateSign", "String", [this] { return dateSign_; }, [this](const std::string& v) { dateSign_ = v; });
    p.Str("Discard", "String", [this] { return discard_; }, [this](const std::string& v) { discard_ = v; });
    p.Str("EditMask", "String", [this] { return editMask_; }, [this](const std::string& v) { SetEditMask(v); });
    p.Obj<TStrings>("FinalWords", "TStrings", [this] { return &finalWords_; });
    p.Int("GlyphIndex", [this] { return glyphIndex_; }, [this](int64_t v) { SetGlyphIndex(static_cast<int>(v)); });
    p.Str("HintWord", "String", [this] { return hintWord_; }, [this](const std::string& v) { SetHintWord(v); });
    p.Bool("HideSelection", [this] { return HideSelection(); }, [this](bool v) { SetHideSelection(v); });
    p.Obj<TListItems>("Items", "TListItems", [this] { return &Items(); });
    p.Int("OtherHeight", [this] { return otherHeight_; }, [this](int64_t v) { otherHeight_ = static_cast<int>(v); });
    p.Int("OtherWidth", [this] { return otherWidth_; }, [this](int64_t v) { otherWidth_ = static_cast<int>(v); });
    p.Bool("ShowColumnHeader", [this] { return ShowColumnHeader(); }, [this](bool v) { SetShowColumnHeader(v); });
    p.Bool("SortListBox", [this] { return sortListBox_; }, [this](bool v) { SetSortListBox(v); });
    // Listed ahead of UserChoice and UseVertical, whose setters ignore a value unless the style
    // already fits.
    p.Enum<TSelectStyle>("Style", "TSelectStyle", [this] { return style_; }, [this](TSelectStyle v) { SetStyle(v); });
    p.Bool("UseDiscard", [this] { return useDiscard_; }, [this](bool v) { useDiscard_ = v; });
    p.Bool("UserChoice", [this] { return userChoice_; }, [this](bool v) { SetUserChoice(v); });
    p.Bool("UseVertical", [this] { return useVertical_; }, [this](bool v) { SetUseVertical(v); });
    p.Enum<TValueType>("ValueType", "TValueType", [this] { return valueType_; }, [this](TValueType v) { valueType_ = v; });
    p.Event("OnOpenWinClick", "TOpenWinClickEvent");
    p.Event("OnClearClick", "TNotifyEvent");
    p.Event("OnDeleteClick", "TDeleteClickEvent");
    p.Event("OnTypeClick", "TNotifyEvent");
    p.Event("OnStyleChanging", "TStyleChangingEvent");
    p.Event("OnStyleChange", "TStyleChangeEvent");
    p.Event("OnExit", "TNotifyEvent");
    p.Event("OnItemSelect", "TListViewSelectItemEvent");
    p.Event("OnItemChange", "TListViewDataChangeEvent");
    p.Event("OnItemChanging", "TListViewDataChangingEvent");
    p.Event("OnKeyDown", "TKeyEvent");
    p.Event("OnKeyUp", "TKeyEvent");
    p.Event("OnKeyPress", "TKeyPressEvent");
    PublishDockSite(p);
    PublishDockEvents(p);
    PublishDragEvents(p);
}
