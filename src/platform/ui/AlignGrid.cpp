// TStringAlignGrid: hints, fonts, alignments and pick lists per cell, column and row of a grid.
#include "platform/ui/AlignGrid.h"

// The slot keeps ownership, so callers must not delete the result. The handler is set after
// construction, so the new font reports to this grid whatever handler the grid's font has.
TFont* TStringAlignGrid::MakeFont(std::unique_ptr<TFont>& slot) {
    if (!slot) {
        slot = std::make_unique<TFont>(Font());
        slot->OnChange = [this] { Invalidate(); };
    }
    return slot.get();
}

// Looks up without creating, whereas cells_[{col, row}] would add an empty record. The const_cast
// lets const readers and the non-const methods share one lookup.
TStringAlignGrid::Rec* TStringAlignGrid::FindCell(int col, int row) const {
    auto it = cells_.find({col, row});
    return it == cells_.end() ? nullptr : const_cast<Rec*>(&it->second);
}

std::string TStringAlignGrid::HintCell(int col, int row) const {
    CheckCell(col, row);
    Rec* r = FindCell(col, row);
    // The flag, not the text, decides: after SetHintCell(2, 3, "") that cell answers "" and no
    // longer the grid's Hint.
    return r && r->HasHint ? r->Hint : Hint();
}

void TStringAlignGrid::SetHintCell(int col, int row, std::string v) {
    CheckCell(col, row);
    Rec& r = cells_[{col, row}];
    r.Hint = std::move(v);
    r.HasHint = true;
}

// Merely asking creates the record and its font, and from then on DrawCell uses that font for the
// cell instead of the row's or the column's.
TFont* TStringAlignGrid::FontCell(int col, int row) {
    CheckCell(col, row);
    return MakeFont(cells_[{col, row}].Font);
}
TFont* TStringAlignGrid::FontCol(int col) {
    CheckCell(col, 0);
    return MakeFont(cols_[col].Font);
}
TFont* TStringAlignGrid::FontFixedCol(int col) {
    CheckCell(col, 0);
    return MakeFont(cols_[col].FixedFont);
}
TFont* TStringAlignGrid::FontRow(int row) {
    CheckCell(0, row);
    return MakeFont(rows_[row].Font);
}
TFont* TStringAlignGrid::FontFixedRow(int row) {
    CheckCell(0, row);
    return MakeFont(rows_[row].FixedFont);
}

// The order is cell, column, row, then left: a centred column crossing a right-aligned row gives a
// centred cell. HasAlign is needed because taLeftJustify is also the default, so a cell set to
// left on purpose still overrides its column.
TAlignment TStringAlignGrid::AlignCell(int col, int row) const {
    CheckCell(col, row);
    if (Rec* r = FindCell(col, row); r && r->HasAlign) return r->Align;
    if (auto it = cols_.find(col); it != cols_.end() && it->second.HasAlign) return it->second.Align;
    if (auto it = rows_.find(row); it != rows_.end() && it->second.HasAlign) return it->second.Align;
    return taLeftJustify;
}

void TStringAlignGrid::SetAlignCell(int col, int row, TAlignment a) {
    CheckCell(col, row);
    Rec& r = cells_[{col, row}];
    r.Align = a;
    r.HasAlign = true;
    Invalidate();
}
void TStringAlignGrid::SetAlignCol(int col, TAlignment a) {
    CheckCell(col, 0);
    cols_[col].Align = a;
    cols_[col].HasAlign = true;
    Invalidate();
}
void TStringAlignGrid::SetAlignRow(int row, TAlignment a) {
    CheckCell(0, row);
    rows_[row].Align = a;
    rows_[row].HasAlign = true;
    Invalidate();
}

// A record may exist for a hint or a font alone, and the result is then still nullptr. The list
// stays the grid's.
TStrings* TStringAlignGrid::PropCell(int col, int row) {
    CheckCell(col, row);
    Rec* r = FindCell(col, row);
    return r ? r->PickList.get() : nullptr;
}
TStrings* TStringAlignGrid::PropCol(int col) {
    auto it = cols_.find(col);
    return it == cols_.end() ? nullptr : it->second.PickList.get();
}
TStrings* TStringAlignGrid::PropRow(int row) {
    auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : it->second.PickList.get();
}

// The items are copied into the grid's own list. A list already there is refilled, not replaced,
// so a pointer got from PropCell stays good and shows the new items.
void TStringAlignGrid::SetPickListCell(int col, int row, const TStrings& items) {
    CheckCell(col, row);
    auto& p = cells_[{col, row}].PickList;
    if (!p) p = std::make_unique<TStringList>();
    p->Assign(items);
}
void TStringAlignGrid::SetPickListCol(int col, const TStrings& items) {
    CheckCell(col, 0);
    auto& p = cols_[col].PickList;
    if (!p) p = std::make_unique<TStringList>();
    p->Assign(items);
}
void TStringAlignGrid::SetPickListRow(int row, const TStrings& items) {
    CheckCell(0, row);
    auto& p = rows_[row].PickList;
    if (!p) p = std::make_unique<TStringList>();
    p->Assign(items);
}

// A row whose record lacks the font wanted, FixedFont for a fixed cell and Font for others, falls
// through to the column. The cell's own Font serves both kinds. If none is found, the canvas keeps
// the font it has.
void TStringAlignGrid::DrawCell(int col, int row, const TRect& r, bool fixed) {
    TCanvas& c = Canvas();
    // The most particular font given wins: cell, then row, then column.
    if (Rec* cell = FindCell(col, row); cell && cell->Font) c.Font.Assign(*cell->Font);
    else if (auto it = rows_.find(row); it != rows_.end() && (fixed ? it->second.FixedFont : it->second.Font))
        c.Font.Assign(fixed ? *it->second.FixedFont : *it->second.Font);
    else if (auto jt = cols_.find(col); jt != cols_.end() && (fixed ? jt->second.FixedFont : jt->second.Font))
        c.Font.Assign(fixed ? *jt->second.FixedFont : *jt->second.Font);
    TAlignment a = AlignCell(col, row);
    // Two pixels stay free on either side: a cell from 10 to 60 has its text between 12 and 58.
    TRect t{r.Left + 2, r.Top, r.Right - 2, r.Bottom};
    c.DrawText(Cells(col, row), t,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : 0));
}

void TStringAlignGrid::PublishProperties(TPropList& p) { TStringGrid::PublishProperties(p); }
