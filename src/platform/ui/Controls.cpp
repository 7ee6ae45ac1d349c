// TControl, TWinControl, TGraphicControl and TCustomControl: geometry, text, font, input, messages.
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Menus.h"

// ---- drags

// The one drag of the process (there is one mouse). It lives from BeginDrag to the
// release or EndDrag and is driven by whichever control the window system hands the
// mouse to, so it works the same with and without a window system. Handlers may free
// the source or the target, or end the drag, at any point: the operation outlives every
// handler it calls and goes when the last of them has returned.
class TDragOperation {
public:
    // Records which top window the mouse was last over and where. HandleMouseDown, HandleMouseUp
    // and HandleMouseMove call this before anything else that concerns a drag, because Begin takes
    // its starting point from here. lastTop_ is compared as an address and not dereferenced, so it
    // may outlive its window.
    static void MouseAt(const TControl* c, int x, int y) {
        lastTop_ = TopOf(c);
        lastPos_ = c->ClientToScreen(TPoint{x, y});
    }

    // Creates the operation on the heap; it deletes itself, through Busy or through the source's
    // free notification. A call while another drag is current does nothing, so the first one wins.
    static void Begin(TControl* source, bool immediate, int threshold) {
        if (current_) return;
        TWinControl* top = TopOf(source);
        auto* op = new TDragOperation(source, top, threshold);
        // A drag begun from code where the mouse is not starts from the control's corner.
        op->start_ = (top && top == lastTop_) ? lastPos_ : source->ClientToScreen(TPoint{0, 0});
        op->pos_ = op->start_;
        // The point of the source that the mouse holds, in the source's client coordinates. MoveTo
        // and Finish subtract it to keep that point under the mouse: held at (5, 3) with the mouse
        // at (100, 50), the dock rectangle starts at (95, 47).
        op->grab_ = source->ScreenToClient(op->start_);
        current_ = op;
        // An immediate drag runs its start handler here, under Busy, so that the operation
        // survives a handler that frees the source. Otherwise the drag waits in current_ until
        // MoveTo sees the mouse pass the threshold.
        if (immediate) {
            Busy b(op);
            op->Start();
        }
    }

    // A press while a drag is still around means its release never arrived (a window
    // took the mouse away): that drag ends without a drop.
    static void Abandon() {
        if (current_) current_->Finish(false);
    }

    // Escape gives up the drag that is under way; true when there was one.
    static bool Cancel() {
        // A drag still waiting for its threshold is left alone and gives false, so HandleKey
        // passes Escape on to the control as an ordinary key.
        if (!current_ || !current_->started_) return false;
        current_->Finish(false);
        return true;
    }

    // Ties EndDrag and Dragging to the control being dragged: for any other control they find no
    // operation, and neither end nor report a drag that is not theirs.
    static TDragOperation* Of(const TControl* source) {
        return current_ && current_->source_ == source ? current_ : nullptr;
    }

    // A move seen by c; true when it belongs to a drag that has started.
    static bool Move(const TControl* c, int x, int y) {
        TDragOperation* op = current_;
        // Moves in another top window are not part of this drag. Within the same one, any control
        // may report the move, because the point is converted to screen coordinates first.
        if (!op || TopOf(c) != op->top_) return false;
        Busy b(op);
        op->MoveTo(c->ClientToScreen(TPoint{x, y}));
        // The result is read before b is destroyed, so started_ is still valid even when a handler
        // ended the drag and b's destructor then deletes the operation.
        return op->started_;
    }

    // A release seen by c; true when it ended a drag that had started.
    static bool Release(const TControl* c, int x, int y) {
        TDragOperation* op = current_;
        if (!op) return false;
        // Read before Finish, which may delete op. A drag that never passed its threshold gives
        // false here, and HandleMouseUp then goes on to treat the release as a normal click.
        bool started = op->started_;
        bool here = TopOf(c) == op->top_;
        // A release in another top window ends the drag without a drop, at the last position
        // known.
        op->Finish(here, here ? c->ClientToScreen(TPoint{x, y}) : op->pos_);
        return started;
    }

    bool Started() const noexcept { return started_ && !ended_; }
    void Finish(bool drop) { Finish(drop, pos_); }

private:
    // Marks a stretch of code during which handlers may run. Scopes nest, for example when a
    // handler called from MoveTo ends the drag through Finish; the outermost one to leave deletes
    // the operation if it is over by then. Code that calls handlers must hold one, or the members
    // it reads afterwards may be freed.
    struct Busy {
        explicit Busy(TDragOperation* o) : op(o) { ++op->busy_; }
        ~Busy() {
            if (--op->busy_ == 0 && op->Gone()) {
                if (current_ == op) current_ = nullptr;
                delete op;
            }
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        TDragOperation* op;
    };

    // A negative threshold selects DragThreshold. The drag kind is copied now, so changing the
    // source's DragKind during the drag does not affect it.
    TDragOperation(TControl* source, TWinControl* top, int threshold)
        : source_(source), top_(top), kind_(source->DragKind()), threshold_(threshold < 0 ? DragThreshold : threshold) {
        // A source that goes away ends the drag without a word to anybody.
        source->AddFreeNotification(this, [this] {
            if (target_ == source_) target_ = nullptr;
            source_ = nullptr;
            if (current_ == this) current_ = nullptr;
            // With no Busy scope open nobody else is using the operation, so it can go at once.
            // Otherwise the last scope finds source_ null and deletes it.
            if (busy_ == 0) delete this;
        });
        if (top_ && top_ != source) top_->AddFreeNotification(this, [this] {
                if (target_ == top_) target_ = nullptr;
                top_ = nullptr;
            });
    }

    // Takes back the registrations on controls that are still alive, since their callbacks hold
    // this pointer and would run on a deleted operation.
    ~TDragOperation() {
        if (source_) source_->RemoveFreeNotification(this);
        if (top_ && top_ != source_) top_->RemoveFreeNotification(this);
        Watch(nullptr);
    }

    // Must be asked again after each call that can run a handler: once true, the source may no
    // longer exist and the drag must not go on.
    bool Gone() const noexcept { return !source_ || ended_; }

    // A graphic control has no window of its own, so the search starts at its parent. The result
    // is null for a graphic control that has no parent.
    static TWinControl* TopOf(const TControl* c) {
        TWinControl* w = c->IsWindowed() ? const_cast<TWinControl*>(static_cast<const TWinControl*>(c)) : c->Parent();
        return w ? w->TopWindow() : nullptr;
    }

    // The target is watched so that one freed during the drag is simply gone.
    void Watch(TControl* t) {
        // The same target keeps its accepted_ answer; a new one starts as not accepted until it
        // has been asked through Over.
        if (target_ == t) return;
        // The source and the top window already carry a notification under this same key, for the
        // length of the drag. Removing it here would cut off theirs, so these two are neither
        // added nor removed as targets.
        if (target_ && target_ != source_ && target_ != top_) target_->RemoveFreeNotification(this);
        target_ = t;
        accepted_ = false;
        if (t && t != source_ && t != top_)
            t->AddFreeNotification(this, [this] {
                target_ = nullptr;
                accepted_ = false;
            });
    }

    // Sets started_ before the handler runs, so Dragging is already true inside OnStartDrag or
    // OnStartDock. The handler may supply its own drag object; if it leaves the pointer null, a
    // default one is made.
    void Start() {
        started_ = true;
        if (kind_ == dkDock) {
            TDragDockObject* d = nullptr;
            source_->DoStartDock(d);
            // The handler may have freed the source or ended the drag. object_ then stays null,
            // which Finish takes as a drag that did not get under way.
            if (Gone()) return;
            if (!d) {
                own_ = std::make_unique<TDragDockObject>(source_);
                d = static_cast<TDragDockObject*>(own_.get());
            }
            object_ = d;
        } else {
            TDragObject* o = nullptr;
            source_->DoStartDrag(o);
            if (Gone()) return;
            if (!o) {
                own_ = std::make_unique<TDragControlObject>(source_);
                o = own_.get();
            }
            // An object from the handler is kept as a plain pointer and is not deleted here; the
            // default one belongs to own_. SourceArg compares the two to decide whether targets
            // see the source control or the handler's object.
            object_ = o;
        }
    }

    // What the targets see as the source.
    TComponent* SourceArg() const { return object_ == own_.get() ? static_cast<TComponent*>(source_) : object_; }
    // The cast holds because Start stores a TDragDockObject in object_ for each drag of kind
    // dkDock, and kind_ does not change after construction. Call it for dock drags.
    TDragDockObject* DockArg() const { return static_cast<TDragDockObject*>(object_); }

    // Finds the frontmost visible, enabled control at p, given in w's client coordinates, and goes
    // down through windowed children. The lists are walked backwards because their last entry is
    // the frontmost. When no child is hit, w itself is the answer.
    static TControl* ControlAt(TWinControl* w, TPoint p) {
        const auto& list = w->ControlList();
        // Windowed controls lie above the graphic controls of the same parent.
        for (bool windowed : {true, false})
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                TControl* c = *it;
                if (c->IsWindowed() != windowed || !c->Visible() || !c->Enabled() ||
                    !c->BoundsRect().Contains(p.X, p.Y))
                    continue;
                if (!windowed) return c;
                // The point moves into the child's coordinates: (50, 40) in w is (20, 30) in a
                // child at (30, 10).
                return ControlAt(static_cast<TWinControl*>(c), TPoint{p.X - c->Left(), p.Y - c->Top()});
            }
        return w;
    }

    // Dock sites innermost and frontmost first; the dragged control and what is inside
    // it never count.
    void CollectSites(TWinControl* w, std::vector<TWinControl*>& out) const {
        if (w == source_ || !w->Visible() || !w->Enabled()) return;
        const auto& list = w->ControlList();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->IsWindowed()) CollectSites(static_cast<TWinControl*>(*it), out);
        // Added after its children, so that a site inside another comes first and FindTarget asks
        // it first.
        if (w->DockSite()) out.push_back(w);
    }

    TControl* FindTarget(TPoint p) {
        // Outside its window the mouse is over nothing of ours.
        if (!top_ || !top_->ClientRect().Contains(p.X, p.Y)) return nullptr;
        // A plain drag takes whatever control lies under the mouse; whether that control wants the
        // drop is asked later through Over. A dock drag asks the sites themselves, because a site
        // may claim an area larger or smaller than its own.
        if (kind_ == dkDrag) return ControlAt(top_, p);
        std::vector<TWinControl*> sites;
        CollectSites(top_, sites);
        for (TWinControl* site : sites) {
            TPoint origin = site->ClientToScreen(TPoint{0, 0});
            // The proposal handed to GetSiteInfo: the site's own area, with docking allowed. A
            // handler may change the rectangle or refuse, and the first site that agrees and whose
            // rectangle holds the point is taken.
            TRect influence{origin.X, origin.Y, origin.X + site->Width(), origin.Y + site->Height()};
            bool canDock = true;
            site->GetSiteInfo(source_, influence, p, canDock);
            if (Gone()) return nullptr;
            if (canDock && influence.Contains(p.X, p.Y)) return site;
        }
        return nullptr;
    }

    bool Over(TPoint p, TDragState state) {
        TPoint l = target_->ScreenToClient(p);
        // Docking starts out accepted, so a site without an OnDockOver handler takes the control.
        // For a plain drag the start value is false, and TControl::DragOver sets its own.
        bool accept = kind_ == dkDock;
        if (kind_ == dkDock) static_cast<TWinControl*>(target_)->DockOver(DockArg(), l.X, l.Y, state, accept);
        else target_->DragOver(SourceArg(), l.X, l.Y, state, accept);
        return accept;
    }

    // Carries one mouse position through the drag: start it if the threshold is passed, find the
    // target, tell the old one it is left and the new one it is entered, or tell the same one of
    // the move. Callers hold a Busy scope, since each of these steps can run handlers.
    void MoveTo(TPoint p) {
        if (Gone()) return;
        pos_ = p;
        if (!started_) {
            // Going beyond the threshold in one direction is enough. With a threshold of 5 and a
            // start at (10, 10), the point (15, 5) does not start the drag and (16, 10) does.
            if (std::abs(p.X - start_.X) <= threshold_ && std::abs(p.Y - start_.Y) <= threshold_) return;
            Start();
            if (Gone()) return;
        }
        // Null when this move arrives while the start handler is still running, for instance
        // because that handler lets messages through. There is nothing to show to targets yet.
        if (!object_) return;
        object_->DragPos = p;
        if (kind_ == dkDock)
            DockArg()->DockRect = TRect{p.X - grab_.X, p.Y - grab_.Y, p.X - grab_.X + source_->Width(),
                                        p.Y - grab_.Y + source_->Height()};
        TControl* t = FindTarget(p);
        if (Gone()) return;
        if (t != target_) {
            if (target_) Over(p, dsDragLeave);
            if (Gone()) return;
            Watch(t);
            if (target_) {
                bool a = Over(p, dsDragEnter);
                // The target may have been freed by its own handler, and its notification has then
                // cleared target_. The answer it gave must not count in that case.
                accepted_ = target_ && a;
            }
        } else if (target_) {
            bool a = Over(p, dsDragMove);
            accepted_ = target_ && a;
        }
        if (Gone()) return;
        object_->DragTarget = target_;
    }

    void Finish(bool drop, TPoint at);

    static inline TDragOperation* current_ = nullptr;
    static inline TWinControl* lastTop_ = nullptr;
    static inline TPoint lastPos_{};

    TControl* source_;
    TWinControl* top_;
    TDragKind kind_;
    int threshold_;
    // start_ and pos_ are screen coordinates, grab_ is in the source's client coordinates.
    TPoint start_, grab_, pos_;
    bool started_ = false, accepted_ = false, ended_ = false;
    int busy_ = 0;
    TControl* target_ = nullptr;
    // own_ holds the default drag object and frees it with the operation; object_ is the one in
    // use, either that default or the handler's.
    std::unique_ptr<TDragObject> own_;
    TDragObject* object_ = nullptr;
};

// Ends the drag once; a second call returns at the top. The order for a drop is a last move to the
// release point, the leave call to the target, the drop itself, then the end event to the source.
// After each handler the source is checked again, because without it there is nobody left to tell.
void TDragOperation::Finish(bool drop, TPoint at) {
    if (Gone()) return;
    Busy b(this);
    // A press that did not become a drag, or a drag ended inside its own start handler, stops here
    // without any end event.
    if (!started_ || !object_) {
        ended_ = true;
        return;
    }
    // The release may come at a point no move has reported. Moving there first makes the target
    // and its acceptance those of the release point and not of the last move.
    if (drop && (at.X != pos_.X || at.Y != pos_.Y)) MoveTo(at);
    // From here on the drag is over for everybody: the handlers below may begin the next.
    ended_ = true;
    if (current_ == this) current_ = nullptr;
    if (!source_) return;
    if (target_) {
        Over(pos_, dsDragLeave);
        if (!source_) return;
    }
    // The leave call above does not change acceptance; the last enter or move answer decides. A
    // target freed during the leave call has cleared both fields.
    TControl* target = drop && accepted_ ? target_ : nullptr;
    TPoint l = target ? target->ScreenToClient(pos_) : TPoint{0, 0};
    if (target && kind_ == dkDock) {
        auto* site = static_cast<TWinControl*>(target);
        // The site the control leaves may keep it.
        TWinControl* from = source_->Parent();
        // OnUnDock is asked when the control leaves one dock site for another place. A control
        // without a parent, one dropped on the site it is already in, or one whose parent is no
        // dock site moves without a question.
        bool allow = !from || from == site || !from->DockSite() || from->DoUnDock(site, source_);
        if (!source_) return;
        if (allow && target_) {
            source_->SetParent(site);
            // Puts the held point back under the mouse: a drop at (40, 30) of the site with the
            // control held at (5, 3) places it at (35, 27). The parent is set first because the
            // position counts in the new site's coordinates.
            source_->SetBounds(l.X - grab_.X, l.Y - grab_.Y, source_->Width(), source_->Height());
            site->DockDrop(DockArg(), l.X, l.Y);
            if (!source_) return;
        }
        if (!allow) target = nullptr;
    } else if (target) {
        target->DragDrop(SourceArg(), l.X, l.Y);
        if (!source_) return;
    }
    // A target that went away in its own handler is no longer named.
    if (!target_) target = nullptr;
    // A refused or cancelled drag reports a null target and the point (0, 0) to OnEndDrag or
    // OnEndDock, which is how a handler tells it from a drop.
    if (!target) l = TPoint{0, 0};
    if (kind_ == dkDock) source_->DoEndDock(target, l.X, l.Y);
    else source_->DoEndDrag(target, l.X, l.Y);
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // The canvas measures and draws in the control's font outside painting too.
    canvas_.Font.Assign(font_);
    // A change of the font that does not come from ParentFontChanged counts as the control's own
    // choice and ends the inheritance. The canvas is updated before FontChanged, so that overrides
    // already measure in the new font.
    font_.OnChange = [this] {
        if (!fontFromParent_) parentFont_ = false;
        canvas_.Font.Assign(font_);
        FontChanged();
    };
}

TControl::~TControl() {
    BeginDestroy();
    font_.OnChange = nullptr;
    // The list is moved out first because a callback may call RemoveFreeNotification on this
    // control, as the drag operation does, and would otherwise change the list while it is walked.
    auto notify = std::move(freeNotify_);
    for (auto& n : notify) n.second();
    if (parent_) parent_->RemoveControl(this);
}

// Leaves the old parent before entering the new one, so the control is in one child list at a
// time. InsertControl then applies the new parent's font, colour, Ctl3D and hint setting where the
// control inherits them.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    bool moved = left != left_ || top != top_;
    bool resized = width != width_ || height != height_;
    // Stopping on unchanged bounds also ends the chain of alignment: AlignControls sets bounds, a
    // new size calls AlignControls of that control, and a layout that has settled goes no further.
    if (!moved && !resized) return;
    if (!IsWindowed()) Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged(resized);
    Invalidate();
}

// Adds up the positions from this control to ancestor, whose own position is not added. The point
// (1, 2) in a button at (10, 20) on a panel at (100, 50) becomes (111, 72) in the form. If
// ancestor is not among the parents, the walk ends at the top window, without that window's
// position.
TPoint TControl::ClientToParent(TPoint p, const TWinControl* ancestor) const {
    const TControl* c = this;
    while (c && c != ancestor) {
        if (!c->parent_ && c->IsWindowed()) break;
        p.X += c->left_;
        p.Y += c->top_;
        c = c->parent_;
    }
    return p;
}

void TControl::SetText(std::string v) {
    if (v == text_) return;
    text_ = std::move(v);
    TextChanged();
}

// Turning it on takes over the parent's font at once; turning it off keeps the font as it is.
void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) ParentFontChanged();
}

// The flag tells font_.OnChange that this assignment is inheritance. Without it the handler would
// clear parentFont_, and the control would follow its parent once and then no more.
void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    fontFromParent_ = true;
    font_.Assign(parent_->Font());
    fontFromParent_ = false;
}

void TControl::SetColor(TColor v) {
    // Cleared even when the colour stays the same: setting a colour that happens to match the
    // parent's still detaches the control from later changes of the parent.
    parentColor_ = false;
    if (v == color_) return;
    color_ = v;
    ColorChanged();
}

void TControl::SetParentColor(bool v) {
    parentColor_ = v;
    if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    if (color_ == parent_->Color()) return;
    color_ = parent_->Color();
    ColorChanged();
}

void TControl::SetCtl3D(bool v) {
    parentCtl3D_ = false;
    if (v == ctl3D_) return;
    ctl3D_ = v;
    Ctl3DChanged();
}

void TControl::SetParentCtl3D(bool v) {
    parentCtl3D_ = v;
    if (v) ParentCtl3DChanged();
}

void TControl::ParentCtl3DChanged() {
    if (!parentCtl3D_ || !parent_ || ctl3D_ == parent_->Ctl3D()) return;
    ctl3D_ = parent_->Ctl3D();
    Ctl3DChanged();
}

// Passes the new value on to direct children, each of which takes it if it still follows its
// parent and hands it further down.
void TControl::SetShowHint(bool v) {
    parentShowHint_ = false;
    showHint_ = v;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->ControlList()) c->ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool v) {
    parentShowHint_ = v;
    if (v) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
    if (!parentShowHint_ || !parent_) return;
    showHint_ = parent_->ShowHint();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->ControlList()) c->ParentShowHintChanged();
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    EnabledChanged();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    if (!IsWindowed()) Invalidate();
    visible_ = v;
    VisibleChanged();
    Invalidate();
}

bool TControl::Showing() const noexcept { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetAlign(TAlign v) {
    if (v == align_) return;
    align_ = v;
    if (parent_) parent_->AlignControls();
}

// A graphic control paints into its parent's window, so the request climbs to the nearest windowed
// control. Nothing happens while no window exists yet.
void TControl::Invalidate() {
    if (Destroying()) return;
    if (IsWindowed()) {
        auto* w = static_cast<TWinControl*>(this);
        if (w->window_) w->window_->Invalidate();
    } else if (parent_) {
        parent_->Invalidate();
    }
}

void TControl::Update() {
    if (IsWindowed()) {
        auto* w = static_cast<TWinControl*>(this);
        if (w->window_) w->window_->Update();
    } else if (parent_) {
        parent_->Update();
    }
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::BringToFront() {
    if (parent_) parent_->RaiseControl(this, true);
}

void TControl::SendToBack() {
    if (parent_) parent_->RaiseControl(this, false);
}

// Handles the message at once, in the caller's thread, without a queue. Result is 0 unless WndProc
// or OnMessage sets it.
intptr_t TControl::Perform(unsigned msg, intptr_t wParam, intptr_t lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    if (OnMessage) OnMessage(m);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}

void TControl::MouseMove(TShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}

// The order matters: an old drag is given up, then the focus moves, so the OnExit of the previous
// control runs before OnMouseDown of this one.
void TControl::HandleMouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (!enabled_) return;
    TDragOperation::MouseAt(this, x, y);
    if (b == TMouseButton::mbLeft) {
        TDragOperation::Abandon();
        pressed_ = true;
        if (IsWindowed()) {
            auto* w = static_cast<TWinControl*>(this);
            if (w->FocusOnClick() && !w->Focused() && w->CanFocus()) w->SetFocus();
        }
        // Not immediate: the drag waits for the threshold, so the control still gets its MouseDown
        // and, if the mouse hardly moves, its click.
        if (dragMode_ == dmAutomatic) BeginDrag(false);
    }
    MouseDown(b, s, x, y);
}

void TControl::HandleMouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (!enabled_) return;
    TDragOperation::MouseAt(this, x, y);
    // The release of a drag belongs to the drag: it drops, and the control under the
    // press sees neither a click nor the release.
    if (b == TMouseButton::mbLeft && TDragOperation::Release(this, x, y)) {
        pressed_ = false;
        return;
    }
    // A click needs the press and the release on this control, with the release inside its client
    // area. Dragging the mouse off before letting go cancels it. The value is taken before
    // pressed_ is cleared.
    bool click = b == TMouseButton::mbLeft && pressed_ && ClientRect().Contains(x, y);
    if (b == TMouseButton::mbLeft) pressed_ = false;
    if (click && (controlStyle_ & csClickEvents)) Click();
    // The click may have freed or disabled the control's state; MouseUp still reports.
    MouseUp(b, s, x, y);
    // The context menu comes after the release of the right button, as on Windows.
    if (b == TMouseButton::mbRight && ClientRect().Contains(x, y)) ContextMenu(TPoint{x, y});
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
    if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

// Offers the request in turn to the control's OnContextPopup, its own pop-up menu, its built-in
// menu, and then its parent, with the point converted to the parent's coordinates. A disabled
// control ends the search, also when it is a parent reached on the way up.
void TControl::ContextMenu(TPoint MousePos) {
    if (!enabled_) return;
    bool handled = false;
    DoContextPopup(MousePos, handled);
    if (handled) return;
    if (auto* menu = dynamic_cast<TPopupMenu*>(popupMenu_)) {
        menu->Popup(*this, MousePos.X, MousePos.Y);
        return;
    }
    if (DefaultContextMenu(MousePos)) return;
    // A control without a menu of its own leaves it to its parent, as a window does.
    if (parent_) parent_->ContextMenu(parent_->ScreenToClient(ClientToScreen(MousePos)));
}

void TControl::HandleDblClick(TMouseButton b, TShiftState s, int x, int y) {
    if (!enabled_) return;
    // A control that does not take double clicks sees a second press instead, so a
    // double click makes two clicks.
    if (!(controlStyle_ & csDoubleClicks)) {
        HandleMouseDown(b, s, x, y);
        return;
    }
    // Lets the release that follows count as a click again, so a control with click events gets
    // OnDblClick and then a further OnClick.
    if (b == TMouseButton::mbLeft) pressed_ = true;
    MouseDown(b, s | ssDouble, x, y);
    DblClick();
}

// While a started drag is under way its moves go to the drag targets, and OnMouseMove is not
// raised.
void TControl::HandleMouseMove(TShiftState s, int x, int y) {
    if (!enabled_) return;
    TDragOperation::MouseAt(this, x, y);
    if (TDragOperation::Move(this, x, y)) return;
    MouseMove(s, x, y);
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientToScreen(TPoint{0, 0});
    return TPoint{p.X - o.X, p.Y - o.Y};
}

void TControl::BeginDrag(bool Immediate, int Threshold) { TDragOperation::Begin(this, Immediate, Threshold); }

void TControl::EndDrag(bool Drop) {
    if (TDragOperation* op = TDragOperation::Of(this)) op->Finish(Drop);
}

bool TControl::Dragging() const noexcept {
    TDragOperation* op = TDragOperation::Of(this);
    return op && op->Started();
}

void TControl::DragDrop(TComponent* Source, int X, int Y) {
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

// Without a handler the control refuses. With one, Accept starts as true, so a handler that does
// not touch it accepts the drag.
void TControl::DragOver(TComponent* Source, int X, int Y, TDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver) {
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
    if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TComponent* Target, int X, int Y) {
    if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::DoStartDock(TDragDockObject*& DragObject) {
    if (OnStartDock) OnStartDock(this, DragObject);
}

void TControl::DoEndDock(TComponent* Target, int X, int Y) {
    if (OnEndDock) OnEndDock(this, Target, X, Y);
}

bool TControl::DialogChar(char) { return false; }

void TControl::AddFreeNotification(const void* key, std::function<void()> onFree) {
    // One entry per key: registering again with the same key replaces the earlier callback. Code
    // that needs two callbacks on one control must use two keys.
    RemoveFreeNotification(key);
    freeNotify_.emplace_back(key, std::move(onFree));
}

void TControl::RemoveFreeNotification(const void* key) {
    freeNotify_.erase(std::remove_if(freeNotify_.begin(), freeNotify_.end(), [key](const auto& n) { return n.first == key; }),
                      freeNotify_.end());
}

// The getters and setters capture this, so the list must not be used after the control is gone.
// Setters go through the Set methods where a change has consequences, such as a new layout.
void TControl::PublishProperties(TPropList& p) {
    TComponent::PublishProperties(p);
    p.Int("Left", [this] { return left_; }, [this](int64_t v) { SetLeft(static_cast<int>(v)); });
    p.Int("Top", [this] { return top_; }, [this](int64_t v) { SetTop(static_cast<int>(v)); });
    p.Int("Width", [this] { return width_; }, [this](int64_t v) { SetWidth(static_cast<int>(v)); });
    p.Int("Height", [this] { return height_; }, [this](int64_t v) { SetHeight(static_cast<int>(v)); });
    p.Ord("Cursor", "TCursor", tkInteger, [this] { return cursor_; }, [this](int64_t v) { cursor_ = static_cast<int>(v); });
    p.Str("Hint", "String", [this] { return hint_; }, [this](const std::string& v) { SetHint(v); });
    p.Int("Tag", [this] { return tag_; }, [this](int64_t v) { tag_ = static_cast<int>(v); });
}

void TControl::PublishCaption(TPropList& p) {
    p.Str("Caption", "TCaption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
}

void TControl::PublishTextProp(TPropList& p) {
    p.Str("Text", "TCaption", [this] { return Text(); }, [this](const std::string& v) { SetText(v); });
}

void TControl::PublishFont(TPropList& p) {
    p.Obj<TFont>("Font", "TFont", [this] { return &font_; });
    p.Bool("ParentFont", [this] { return parentFont_; }, [this](bool v) { SetParentFont(v); });
}

void TControl::PublishColor(TPropList& p) {
    p.Ord("Color", "TColor", tkInteger, [this] { return color_; }, [this](int64_t v) { SetColor(static_cast<TColor>(v)); });
    p.Bool("ParentColor", [this] { return parentColor_; }, [this](bool v) { SetParentColor(v); });
}

void TControl::PublishCtl3D(TPropList& p) {
    p.Bool("Ctl3D", [this] { return ctl3D_; }, [this](bool v) { SetCtl3D(v); });
    p.Bool("ParentCtl3D", [this] { return parentCtl3D_; }, [this](bool v) { SetParentCtl3D(v); });
}

void TControl::PublishVisual(TPropList& p) {
    p.Enum<TAlign>("Align", "TAlign", [this] { return align_; }, [this](TAlign v) { SetAlign(v); });
    p.Bool("Enabled", [this] { return enabled_; }, [this](bool v) { SetEnabled(v); });
    p.Bool("Visible", [this] { return visible_; }, [this](bool v) { SetVisible(v); });
    p.Bool("ShowHint", [this] { return showHint_; }, [this](bool v) { SetShowHint(v); });
    p.Bool("ParentShowHint", [this] { return parentShowHint_; }, [this](bool v) { SetParentShowHint(v); });
    p.Obj<TComponent>("PopupMenu", "TPopupMenu", [this] { return popupMenu_; });
    p.Enum<TDragMode>("DragMode", "TDragMode", [this] { return dragMode_; }, [this](TDragMode v) { dragMode_ = v; });
    p.Ord("DragCursor", "TCursor", tkInteger, [this] { return dragCursor_; },
          [this](int64_t v) { dragCursor_ = static_cast<int>(v); });
}

void TControl::DrawCaption(TCanvas& c, TRect& r, unsigned flags) {
    // The grey stays in the canvas font, and PaintWindow assigns the control's font again before
    // each painting, so an enabled control does not inherit it.
    if (!Enabled()) c.Font.SetColor(clGrayText);
    c.DrawText(Caption(), r, flags);
}

void TControl::PublishDragEvents(TPropList& p) {
    p.Event("OnDragDrop", "TDragDropEvent");
    p.Event("OnDragOver", "TDragOverEvent");
    p.Event("OnEndDrag", "TEndDragEvent");
    p.Event("OnStartDrag", "TStartDragEvent");
}

void TControl::PublishDockEvents(TPropList& p) {
    p.Enum<TDragKind>("DragKind", "TDragKind", [this] { return dragKind_; }, [this](TDragKind v) { dragKind_ = v; });
    p.Event("OnEndDock", "TEndDragEvent");
    p.Event("OnStartDock", "TStartDockEvent");
}

void TControl::PublishLook(TPropList& p) {
    PublishFont(p);
    PublishColor(p);
    PublishCtl3D(p);
    PublishVisual(p);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Clears the focus if it lies inside this control, then deletes the children from the front to the
// back, and the window last, so that child windows go before the one that contains them.
TWinControl::~TWinControl() {
    BeginDestroy();
    if (TWinControl* top = TopWindow(); top && top != this && ContainsControl(top->activeControl_))
        top->activeControl_ = nullptr;
    activeControl_ = nullptr;
    // Child controls go with their window, whoever owns them.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        // Removed before it is deleted, so the child's destructor finds no parent and does not
        // reach back into this half-destroyed control.
        RemoveControl(c);
        delete c;
    }
    window_.reset();
}

// Makes the window on first request, together with those of its parents and its windowed children.
// Once it exists, the setters of this class keep it up to date.
ui::IWindow* TWinControl::Window() {
    if (!window_) {
        window_ = ui::Backend().CreateWindow(*this);
        // window_ is already set here. The parent's Window may create the parent and walk its
        // children, this one among them, and that inner call then returns the window instead of
        // making a second one.
        if (parent_) window_->SetParent(parent_->Window());
        window_->SetBounds(left_, top_, width_, height_);
        window_->SetEnabled(Enabled());
        window_->SetTitle(text::ToUtf16(text_, CharsetCodePage(Font().Charset())));
        for (TControl* c : controls_)
            if (c->IsWindowed()) static_cast<TWinControl*>(c)->Window();
        // Shown last, when bounds, title and children are in place. Without a parent, a control
        // that is not a form stays hidden.
        window_->SetVisible(Visible() && (parent_ != nullptr || IsForm()));
    }
    return window_.get();
}

void TWinControl::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
    if (window_) {
        window_->SetParent(parent ? parent->Window() : nullptr);
        window_->SetVisible(Visible() && (parent != nullptr || IsForm()));
    } else if (parent) {
        // Getting a parent creates the window at once, and the parent's too if it had none.
        Window();
    }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // Uses the fields and not the arguments, because OnResize or a WM_SIZE handler may have set
    // other bounds during the call above.
    if (window_) window_->SetBounds(left_, top_, width_, height_);
}

void TWinControl::BoundsChanged(bool resized) {
    if (!resized) return;
    AlignControls();
    // The height goes into the upper half and the width into the lower 16 bits: 640 by 480 gives
    // 480 * 65536 + 640 = 31457920. The children are already aligned when handlers see the
    // message. A move alone sends nothing.
    Perform(WM_SIZE, 0, (static_cast<intptr_t>(height_) << 16) | (width_ & 0xFFFF));
    Resize();
}

void TWinControl::Resize() {
    if (OnResize) OnResize(this);
}

bool TWinControl::Showing() const noexcept {
    if (!Visible()) return false;
    if (!Parent()) return IsForm();
    return Parent()->Showing();
}

// A control counts as containing itself, so the focus checks cover the control as well as its
// children. Null gives false.
bool TWinControl::ContainsControl(const TControl* c) const noexcept {
    for (; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

void TWinControl::InsertControl(TControl* c) {
    // The end of the list is the front of the stacking order, so a new child appears above its
    // siblings; it also comes last in the tab order.
    controls_.push_back(c);
    if (c->IsWindowed()) tabList_.push_back(static_cast<TWinControl*>(c));
    // Must come before the calls below, which read the inherited values through parent_.
    c->parent_ = this;
    c->ParentFontChanged();
    c->ParentColorChanged();
    c->ParentCtl3DChanged();
    c->ParentShowHintChanged();
    if (c->Align() != alNone) AlignControls();
    c->Invalidate();
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    // Done while the control still has its parent, since a graphic control reaches a window
    // through it.
    if (!c->IsWindowed()) c->Invalidate();
    if (TWinControl* top = TopWindow(); top && top->activeControl_ && c->IsWindowed() &&
                                        static_cast<TWinControl*>(c)->ContainsControl(top->activeControl_))
        top->activeControl_ = nullptr;
    controls_.erase(it);
    // A control that leaves while it is destroyed no longer tells that it is windowed.
    std::erase_if(tabList_, [c](TWinControl* w) { return static_cast<TControl*>(w) == c; });
    c->parent_ = nullptr;
}

// Changes the stacking order alone; tabList_ is a separate list, so the tab order stays as it was.
void TWinControl::RaiseControl(TControl* c, bool toFront) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    controls_.erase(it);
    if (toFront) controls_.push_back(c);
    else controls_.insert(controls_.begin(), c);
    if (c->IsWindowed()) {
        auto* w = static_cast<TWinControl*>(c);
        if (w->window_) {
            if (toFront) w->window_->BringToFront();
            else w->window_->SendToBack();
        }
    }
    Invalidate();
}

int TWinControl::TabOrder() const noexcept {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
    int current = TabOrder();
    if (current < 0 || v < 0) return;
    auto& list = Parent()->tabList_;
    // Positions past the end mean the last one. With A, B, C in the list, setting A to 9 gives 2:
    // A is taken out and put back behind C, for B, C, A.
    v = std::min(v, static_cast<int>(list.size()) - 1);
    if (v == current) return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + v, this);
}

TWinControl* TWinControl::TopWindow() noexcept {
    TWinControl* w = this;
    while (w->Parent()) w = w->Parent();
    return w;
}

const TWinControl* TWinControl::TopWindow() const noexcept {
    const TWinControl* w = this;
    while (w->Parent()) w = w->Parent();
    return w;
}

// The top window must be a visible, enabled form, and so must each control on the way be visible
// and enabled, this one included. A window need not exist yet.
bool TWinControl::CanFocus() const noexcept {
    const TWinControl* top = TopWindow();
    if (!top->IsForm() || !top->Visible() || !top->Enabled()) return false;
    for (const TControl* c = this; c && c != top; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const noexcept {
    const TWinControl* top = TopWindow();
    return top != this && top->activeControl_ == this;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    TWinControl* top = TopWindow();
    if (top == this) {
        if (window_) window_->SetFocus();
        return;
    }
    TWinControl* prev = top->activeControl_;
    if (prev != this) {
        // Set before the handlers run, so that Focused already names the new control inside OnExit
        // and OnEnter.
        top->activeControl_ = this;
        FocusChanged(prev, this);
    }
    if (window_) window_->SetFocus();
}

void TWinControl::FocusChanged(TWinControl* from, TWinControl* to) {
    // Leaving a control leaves every container around it that does not also hold the
    // new one (innermost first); entering goes the other way, outermost first.
    TWinControl* top = TopWindow();
    auto chain = [top](TWinControl* c) {
        std::vector<TWinControl*> v;
        for (; c && c != top; c = c->Parent()) v.push_back(c);
        return v;
    };
    std::vector<TWinControl*> out = chain(from), in = chain(to);
    // The lists run from the control outwards, so shared containers stand at their ends. Going
    // from x to y on the same panel, the panel drops out of both lists: x exits, y enters, and the
    // panel hears nothing.
    while (!out.empty() && !in.empty() && out.back() == in.back()) {
        out.pop_back();
        in.pop_back();
    }
    for (TWinControl* c : out) {
        c->DoExit();
        c->Invalidate();
    }
    for (auto it = in.rbegin(); it != in.rend(); ++it) {
        (*it)->DoEnter();
        (*it)->Invalidate();
    }
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(int& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(int& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// Moves the focus to the next tab stop among all controls inside this one, wrapping round at the
// ends. Controls that cannot take the focus are skipped, and if none can, nothing changes.
void TWinControl::SelectNext(TWinControl* current, bool forward) {
    std::vector<TWinControl*> order;
    std::function<void(TWinControl*)> collect = [&](TWinControl* w) {
        for (TWinControl* cw : w->tabList_) {
            // A container that is no tab stop is left out, but its children are still collected,
            // right after the place it would have had.
            if (cw->tabStop_) order.push_back(cw);
            collect(cw);
        }
    };
    collect(this);
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), current);
    // When current is not in the list, the start is chosen so that the first step lands on an end:
    // with four controls, forward goes from 3 to 0 and backward from 0 to 3.
    size_t start = it == order.end() ? (forward ? order.size() - 1 : 0) : static_cast<size_t>(it - order.begin());
    for (size_t n = 1; n <= order.size(); ++n) {
        // The inner n % size matters in the last round, where n equals the size: the index is then
        // the start itself, so current is the last one tried.
        size_t i = forward ? (start + n) % order.size() : (start + order.size() - n % order.size()) % order.size();
        if (order[i]->CanFocus()) {
            order[i]->SetFocus();
            return;
        }
    }
}

// Runs a whole key press: Escape for a drag, the form's preview, KeyDown, the key hooks, Tab and
// the menu keys, then the text and KeyUp. Each handler gets the key by reference, and setting it
// to 0 stops the rest. With a key of 0 the text alone is processed.
void TWinControl::HandleKey(int key, TShiftState shift, std::u16string_view text) {
    if (!Enabled()) return;
    if (key == VK_ESCAPE && TDragOperation::Cancel()) return;
    TWinControl* top = TopWindow();
    bool preview = top != this && top->KeyPreviewOn();
    int k = key;
    if (key) {
        if (preview) top->KeyDown(k, shift);
        if (k) KeyDown(k, shift);
        // A hook may remove itself, or another, while it runs.
        for (size_t i = 0; k && i < keyHooks_.size(); ++i) {
            // A copy, so that the hook stays alive while it runs even if it removes its own entry.
            TKeyHook hook = keyHooks_[i].second;
            hook(k, shift);
        }
        // A handler that takes the key away takes its character too.
        if (k == 0) return;
        // Tab moves the focus and ends here: the control sees neither KeyPress nor KeyUp for it.
        // With Alt or Ctrl held it is treated like other keys.
        if (k == VK_TAB && !(shift & (ssAlt | ssCtrl))) {
            top->SelectNext(this, !(shift & ssShift));
            return;
        }
        // The menu key and Shift+F10 open the context menu at the caret.
        if (k == VK_APPS || (k == VK_F10 && (shift & ssShift))) {
            const TRect caret = CaretRect();
            ContextMenu(TPoint{caret.Left, caret.Bottom});
            return;
        }
    }
    // Alt with an ASCII character is a shortcut for the whole window and is not typed, whether or
    // not a control answers to it.
    if (text.size() == 1 && text[0] < 0x80 && (shift & ssAlt)) top->DialogChar(static_cast<char>(text[0]));
    else if (!text.empty()) TypeText(text, preview);
    if (k) KeyUp(k, shift);
}

void TWinControl::TypeText(std::u16string_view in, bool preview) {
    std::u16string text;
    // A character beyond 0xFFFF is a pair of units that may arrive in two calls. For U+1F600 the
    // first call stores 0xD83D and types nothing; the second puts it in front of 0xDE00, and the
    // pair is converted as one.
    if (pendingSurrogate_) {
        text += pendingSurrogate_;
        pendingSurrogate_ = 0;
    }
    text += in;
    // The second half of a character may come with the next key.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        pendingSurrogate_ = text.back();
        text.pop_back();
    }
    TWinControl* top = TopWindow();
    for (size_t i = 0; i < text.size();) {
        if (text[i] >= 0x80) {
            // A run of characters beyond ASCII enters whole, in the code page of the font.
            size_t j = i;
            while (j < text.size() && text[j] >= 0x80) ++j;
            if (WantsChars())
                TextInput(text::FromUtf16(std::u16string_view(text).substr(i, j - i), CharsetCodePage(Font().Charset())));
            i = j;
            continue;
        }
        // ASCII goes through KeyPress one character at a time, first to the form if it previews
        // keys. A handler may replace the character or set it to 0 to swallow it, which the checks
        // below honour.
        char c = static_cast<char>(text[i++]);
        if (preview) top->KeyPress(c);
        if (c) KeyPress(c);
        // In a control that takes no text, such a character also serves as a shortcut without Alt.
        // Space, Enter and Escape are excepted.
        if (c && !WantsChars() && c != ' ' && c != '\r' && c != 27) top->DialogChar(c);
        // A handler may have freed or disabled the control on the way.
        if (!Enabled()) return;
    }
}

void TWinControl::HandleInputMethod(std::u16string_view preedit, int preeditCursor, std::u16string_view commit) {
    // A control that takes no input method (a password edit) takes nothing from one.
    if (!Enabled() || !TakesInputMethod()) return;
    // Committed text is entered before the new composition is shown, so the composition stands
    // behind it.
    if (!commit.empty()) TypeText(commit, TopWindow() != this && TopWindow()->KeyPreviewOn());
    const size_t cursor = preeditCursor < 0 ? preedit.size() : std::min(preedit.size(), static_cast<size_t>(preeditCursor));
    const int codePage = CharsetCodePage(Font().Charset());
    // The cursor is counted in UTF-16 units on the way in and in characters of the font's code
    // page on the way out, so the text before it is converted on its own and its characters are
    // counted.
    Composition(text::FromUtf16(preedit, codePage),
                static_cast<int>(text::SplitChars(codePage, text::FromUtf16(preedit.substr(0, cursor), codePage)).size()));
}

void TWinControl::AddKeyHook(const void* key, TKeyHook hook) {
    // A hook registered again moves to the end of the list and so runs after the others.
    RemoveKeyHook(key);
    keyHooks_.emplace_back(key, std::move(hook));
}

void TWinControl::RemoveKeyHook(const void* key) {
    std::erase_if(keyHooks_, [key](const auto& h) { return h.first == key; });
}

bool TWinControl::DialogChar(char ch) {
    // Walks a copy, because a child's handler may add, remove or restack controls. The first child
    // that takes the character ends the search, and container children search their own children
    // in the same way.
    for (TControl* c : std::vector<TControl*>(controls_))
        if (c->DialogChar(ch)) return true;
    return false;
}

void TWinControl::Broadcast(TMessage& m) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        c->WndProc(m);
        // The first child that sets a result other than zero has handled the message, and the
        // remaining ones do not see it.
        if (m.Result) return;
    }
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* c : controls_) c->ParentFontChanged();
    // The caption's bytes are read in the code page of the font's character set, so a new font can
    // change what the same text says.
    if (window_) window_->SetTitle(text::ToUtf16(text_, CharsetCodePage(Font().Charset())));
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* c : controls_) c->ParentColorChanged();
}

void TWinControl::Ctl3DChanged() {
    TControl::Ctl3DChanged();
    for (TControl* c : controls_) c->ParentCtl3DChanged();
}

void TWinControl::EnabledChanged() {
    if (window_) window_->SetEnabled(Enabled());
    // A disabled control cannot keep the focus, nor can anything inside it. The focus is dropped
    // without OnExit, and no other control receives it.
    if (!Enabled())
        if (TWinControl* top = TopWindow(); top != this && ContainsControl(top->activeControl_))
            top->activeControl_ = nullptr;
    TControl::EnabledChanged();
}

void TWinControl::TextChanged() {
    if (window_) window_->SetTitle(text::ToUtf16(text_, CharsetCodePage(Font().Charset())));
    TControl::TextChanged();
}

void TWinControl::VisibleChanged() {
    if (!Visible())
        if (TWinControl* top = TopWindow(); top != this && ContainsControl(top->activeControl_))
            top->activeControl_ = nullptr;
    // A window that exists is shown or hidden; a form that becomes visible without one gets it
    // now. Other controls get theirs when they are given a parent.
    if (window_) window_->SetVisible(Visible() && (Parent() != nullptr || IsForm()));
    else if (Visible() && IsForm()) Window();
}

void TWinControl::PaintBackground() {
    canvas_.Brush.Color = Color();
    canvas_.Brush.Style = bsSolid;
    canvas_.FillRect(ClientRect());
}

void TWinControl::PaintWindow(TBitmap& bmp) {
    // The bitmap is resized if needed, so callers may pass an empty one, as PaintTo does.
    if (bmp.Width() != ClientWidth() || bmp.Height() != ClientHeight()) bmp.SetSize(ClientWidth(), ClientHeight());
    canvas_.BeginPaint(&bmp, 0, 0, TRect{0, 0, bmp.Width(), bmp.Height()});
    canvas_.Font.Assign(Font());
    canvas_.Brush = TBrush{Color(), bsSolid};
    canvas_.Pen = TPen{};
    PaintBackground();
    // PaintBackground works with the same brush, so it is set again to give Paint a known state.
    canvas_.Brush = TBrush{Color(), bsSolid};
    Paint();
    canvas_.EndPaint();
    for (TControl* c : std::vector<TControl*>(controls_)) {
        // Windowed children have windows of their own and paint there. Graphic ones are painted
        // here in list order, the last on top, each with its own origin and limited to its bounds.
        if (c->IsWindowed() || !c->Visible()) continue;
        c->canvas_.BeginPaint(&bmp, c->left_, c->top_, c->BoundsRect());
        c->canvas_.Font.Assign(c->Font());
        c->canvas_.Brush = TBrush{c->Color(), bsSolid};
        c->canvas_.Pen = TPen{};
        c->Paint();
        c->canvas_.EndPaint();
    }
}

// Composes the picture of this control and its windowed children at (x, y) of bmp, from back to
// front, without using any window.
void TWinControl::PaintTo(TBitmap& bmp, int x, int y) {
    TBitmap own;
    PaintWindow(own);
    TCanvas dst(&bmp);
    dst.Draw(x, y, own);
    for (TControl* c : controls_) {
        if (!c->IsWindowed() || !c->Visible()) continue;
        auto* w = static_cast<TWinControl*>(c);
        // Children stay inside their parent's area.
        TBitmap part;
        // The child is painted into a copy of this control's area, and whatever lies outside the
        // copy is lost. In a parent 100 wide, a child at 80 with a width of 50 shows its first 20
        // columns.
        part.SetSize(own.Width(), own.Height());
        for (int yy = 0; yy < own.Height(); ++yy)
            for (int xx = 0; xx < own.Width(); ++xx) part.SetPixel(xx, yy, bmp.Pixel(x + xx, y + yy));
        w->PaintTo(part, w->Left(), w->Top());
        dst.Draw(x, y, part);
    }
}

// Each pass gives its controls an edge of the rectangle that is left and takes that strip away. In
// an area of 200 by 100, a top control 20 high and a left one 50 wide leave the client control 150
// by 80 at (50, 20). Within a pass the child list decides the order, so restacking can swap two
// top controls.
void TWinControl::AlignControls() {
    TRect r = ClientRect();
    auto place = [&](TAlign which) {
        for (TControl* c : controls_) {
            if (c->Align() != which || !c->Visible()) continue;
            switch (which) {
                case alTop: c->SetBounds(r.Left, r.Top, r.Width(), c->Height()); r.Top += c->Height(); break;
                case alBottom: c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height()); r.Bottom -= c->Height(); break;
                case alLeft: c->SetBounds(r.Left, r.Top, c->Width(), r.Height()); r.Left += c->Width(); break;
                case alRight: c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height()); r.Right -= c->Width(); break;
                // Does not reduce the rectangle: several such controls lie on top of each other.
                case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
                default: break;
            }
        }
    };
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

void TWinControl::PublishTabs(TPropList& p) {
    p.Ord("TabOrder", "TTabOrder", tkInteger, [this] { return TabOrder(); },
          [this](int64_t v) { SetTabOrder(static_cast<int>(v)); });
    p.Bool("TabStop", [this] { return tabStop_; }, [this](bool v) { tabStop_ = v; });
}

void TWinControl::PublishStdProps(TPropList& p) {
    PublishLook(p);
    PublishTabs(p);
}

void TWinControl::PublishDockSite(TPropList& p) {
    p.Bool("DockSite", [this] { return dockSite_; }, [this](bool v) { dockSite_ = v; });
    p.Event("OnDockDrop", "TDockDropEvent");
    p.Event("OnDockOver", "TDockOverEvent");
    p.Event("OnGetSiteInfo", "TGetSiteInfoEvent");
    p.Event("OnUnDock", "TUnDockEvent");
}

// Without a handler the rectangle and CanDock stay as FindTarget proposed them.
void TWinControl::GetSiteInfo(TControl* Client, TRect& InfluenceRect, TPoint MousePos, bool& CanDock) {
    if (OnGetSiteInfo) OnGetSiteInfo(this, Client, InfluenceRect, MousePos, CanDock);
}

void TWinControl::DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) {
    if (OnDockOver) OnDockOver(this, Source, X, Y, State, Accept);
}

void TWinControl::DockDrop(TDragDockObject* Source, int X, int Y) {
    if (OnDockDrop) OnDockDrop(this, Source, X, Y);
}

// Without an OnUnDock handler the site lets the control go.
bool TWinControl::DoUnDock(TWinControl* NewTarget, TControl* Client) {
    bool allow = true;
    if (OnUnDock) OnUnDock(this, Client, NewTarget, allow);
    return allow;
}

// Gives an input field its tab stop and the window colour, which from then on does not follow the
// parent's.
void TWinControl::InitInputField() {
    SetTabStop(true);
    SetColor(clWindow);
    SetParentColor(false);
}

void TWinControl::PublishProperties(TPropList& p) { TControl::PublishProperties(p); }

// Null when the control sits in no form yet, for instance on a panel that has no parent.
TWinControl* GetParentForm(TControl* c) {
    if (!c) return nullptr;
    TWinControl* w = c->IsWindowed() ? static_cast<TWinControl*>(c) : c->Parent();
    if (!w) return nullptr;
    TWinControl* top = w->TopWindow();
    return top->IsForm() ? top : nullptr;
}

// Delivered directly through Perform, so the handlers have finished when this returns. A null
// target gives 0.
intptr_t SendMessage(TWinControl* target, unsigned msg, intptr_t wParam, intptr_t lParam) {
    return target ? target->Perform(msg, wParam, lParam) : 0;
}

// Does not return: callers can rely on the exception and need no value for a bad index.
void ListIndexError(int index) { throw EListError("List index out of bounds (" + std::to_string(index) + ")"); }
