// Grids: TCustomGrid and TStringGrid.
#include "platform/ui/Grids.h"

#include <algorithm>

namespace {
// Column widths and row heights: set ones are kept, -1 and those past the end take the default.
int SizeOf(const std::vector<int>& sizes, int i, int defaultSize) {
    // A negative i is turned away before the cast, which would make it a huge index. With sizes
    // {-1, 80} and a default of 64, index 0 gives 64, index 1 gives 80 and index 2, past the end,
    // gives 64.
    return i >= 0 && static_cast<size_t>(i) < sizes.size() && sizes[static_cast<size_t>(i)] >= 0
               ? sizes[static_cast<size_t>(i)]
               : defaultSize;
}

// Needs an i that is not negative; SetColWidths and SetRowHeights check the range before they call
// it. The gap up to i is filled with -1, so storing 80 at 3 in an empty list gives {-1, -1, -1,
// 80} and the columns before it still follow the default.
void StoreSize(std::vector<int>& sizes, int i, int size) {
    if (sizes.size() <= static_cast<size_t>(i)) sizes.resize(static_cast<size_t>(i) + 1, -1);
    sizes[static_cast<size_t>(i)] = size;
}
}  // namespace

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 320, 120);
    InitInputField();
}

void TCustomGrid::CheckCell(int c, int r) const {
    if (c < 0 || r < 0 || c >= colCount_ || r >= rowCount_) throw EListError("Grid index out of range");
}

// Clamps in an order that keeps fixedCols_ <= col_ < colCount_: first the count, then the fixed
// part, then the current column. Going from 5 columns to 3 with col_ at 4 moves it to 2; a count
// of 0 or less becomes 1, which leaves no fixed column and col_ at 0. Widths stored for dropped
// columns stay and apply again if the count grows back.
void TCustomGrid::SetColCount(int v) {
    colCount_ = std::max(v, 1);
    if (fixedCols_ >= colCount_) fixedCols_ = colCount_ - 1;
    if (col_ >= colCount_) col_ = colCount_ - 1;
    Invalidate();
}

void TCustomGrid::SetRowCount(int v) {
    rowCount_ = std::max(v, 1);
    if (fixedRows_ >= rowCount_) fixedRows_ = rowCount_ - 1;
    if (row_ >= rowCount_) row_ = rowCount_ - 1;
    Invalidate();
}

// Throws before anything changes, so a refused count leaves the grid as it was. At least one
// column stays free, and a current column that would now be fixed moves to the first free one:
// with col_ at 1, fixing 3 columns moves it to 3.
void TCustomGrid::SetFixedCols(int v) {
    if (v < 0 || v >= colCount_) throw EInvalidOperation("Fixed column count must be less than column count");
    fixedCols_ = v;
    col_ = std::max(col_, v);
    Invalidate();
}

void TCustomGrid::SetFixedRows(int v) {
    if (v < 0 || v >= rowCount_) throw EInvalidOperation("Fixed row count must be less than row count");
    fixedRows_ = v;
    row_ = std::max(row_, v);
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int v) {
    defaultColWidth_ = v;
    // Without this, columns with a width of their own would keep it and not follow the new
    // default.
    colWidths_.clear();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    defaultRowHeight_ = v;
    rowHeights_.clear();
    Invalidate();
}

int TCustomGrid::ColWidths(int c) const { return SizeOf(colWidths_, c, defaultColWidth_); }

// The range is checked here because StoreSize would grow the list for whatever index it gets. A
// negative width is stored but read back as the default.
void TCustomGrid::SetColWidths(int c, int w) {
    if (c < 0 || c >= colCount_) throw EListError("Grid index out of range");
    StoreSize(colWidths_, c, w);
    Invalidate();
}

int TCustomGrid::RowHeights(int r) const { return SizeOf(rowHeights_, r, defaultRowHeight_); }

void TCustomGrid::SetRowHeights(int r, int h) {
    if (r < 0 || r >= rowCount_) throw EListError("Grid index out of range");
    StoreSize(rowHeights_, r, h);
    Invalidate();
}

// A column in the fixed part or outside the grid is ignored without an error. KeyDown and
// MouseDown rely on this: they pass on whatever column they come to and need no edge checks of
// their own.
void TCustomGrid::SetCol(int v) {
    if (v < fixedCols_ || v >= colCount_) return;
    col_ = v;
    Invalidate();
}

void TCustomGrid::SetRow(int v) {
    if (v < fixedRows_ || v >= rowCount_) return;
    row_ = v;
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor v) { SetLook(fixedColor_, v); }

void TCustomGrid::KeyDown(int& key, TShiftState shift) {
    // The base goes first and takes key by reference, so the switch works on the value it leaves
    // there.
    TCustomControl::KeyDown(key, shift);
    switch (key) {
        case VK_LEFT: SetCol(col_ - 1); break;
        case VK_RIGHT: SetCol(col_ + 1); break;
        case VK_UP: SetRow(row_ - 1); break;
        case VK_DOWN: SetRow(row_ + 1); break;
        default: break;
    }
}

// Finds the cell by walking the same layout as Paint: each cell is followed by one pixel of grid
// line. With default sizes column 1 starts at 65 and row 1 at 25, so a press at (70, 30) picks
// cell (1, 1). A press on a row's fixed cell changes just the row, since SetCol ignores the fixed
// column. The base is called last, so what it runs already sees the new cell.
void TCustomGrid::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    int cx = 0;
    for (int c = 0; c < colCount_; ++c) {
        int cy = 0;
        for (int r = 0; r < rowCount_; ++r) {
            if (TRect{cx, cy, cx + ColWidths(c), cy + RowHeights(r)}.Contains(x, y)) {
                SetCol(c);
                SetRow(r);
            }
            cy += RowHeights(r) + 1;
        }
        cx += ColWidths(c) + 1;
    }
    TCustomControl::MouseDown(b, s, x, y);
}

// Draws nothing: Paint has already filled the cell, and a derived grid adds the content.
void TCustomGrid::DrawCell(int, int, const TRect&, bool) {}

void TCustomGrid::Paint() {
    TCanvas& c = Canvas();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    int x = 0;
    // Stops at the first column that starts beyond the right edge; the row loop does the same at
    // the bottom.
    for (int col = 0; col < colCount_ && x < Width(); ++col) {
        int y = 0;
        for (int row = 0; row < rowCount_ && y < Height(); ++row) {
            bool fixed = col < fixedCols_ || row < fixedRows_;
            TRect r{x, y, x + ColWidths(col), y + RowHeights(row)};
            // Brush and font are set again for each cell, because DrawCell may have changed them
            // for the one before.
            c.Brush.Style = bsSolid;
            c.Brush.Color = fixed ? fixedColor_ : (col == col_ && row == row_ && Focused() ? clHighlight : Color());
            c.FillRect(r);
            c.Font.Assign(Font());
            DrawCell(col, row, r, fixed);
            c.Brush.Color = clBtnShadow;
            // The line right of the cell, then the line below it. A cell from 0 to 64 gets its
            // line at 64, which is why x and y advance by the size plus 1.
            c.FillRect(TRect{r.Right, r.Top, r.Right + 1, r.Bottom + 1});
            c.FillRect(TRect{r.Left, r.Bottom, r.Right + 1, r.Bottom + 1});
            y += RowHeights(row) + 1;
        }
        x += ColWidths(col) + 1;
    }
}

void TCustomGrid::PublishGridProps(TPropList& p) {
    PublishStdProps(p);
    // The counts are listed ahead of the fixed counts, whose setters throw unless the value is
    // below the current count. Values applied in this order meet the right count.
    p.Int("ColCount", [this] { return colCount_; }, [this](int64_t v) { SetColCount(static_cast<int>(v)); });
    p.Int("RowCount", [this] { return rowCount_; }, [this](int64_t v) { SetRowCount(static_cast<int>(v)); });
    p.Int("FixedCols", [this] { return fixedCols_; }, [this](int64_t v) { SetFixedCols(static_cast<int>(v)); });
    p.Int("FixedRows", [this] { return fixedRows_; }, [this](int64_t v) { SetFixedRows(static_cast<int>(v)); });
    p.Int("DefaultColWidth", [this] { return defaultColWidth_; }, [this](int64_t v) { SetDefaultColWidth(static_cast<int>(v)); });
    p.Int("DefaultRowHeight", [this] { return defaultRowHeight_; },
          [this](int64_t v) { SetDefaultRowHeight(static_cast<int>(v)); });
    p.Ord("FixedColor", "TColor", tkInteger, [this] { return fixedColor_; },
          [this](int64_t v) { SetFixedColor(static_cast<TColor>(v)); });
}

TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner) { Resize(); }

// The outer list is resized first, so that columns just added, still empty, get their rows in the
// loop. Texts inside the new size stay where they are, and those outside it are dropped.
void TStringGrid::Resize() {
    cells_.resize(static_cast<size_t>(ColCount()));
    for (auto& c : cells_) c.resize(static_cast<size_t>(RowCount()));
}

void TStringGrid::SetColCount(int v) {
    // The base runs first because it clamps v; Resize then reads the count actually in force, not
    // v.
    TCustomGrid::SetColCount(v);
    Resize();
}

void TStringGrid::SetRowCount(int v) {
    TCustomGrid::SetRowCount(v);
    Resize();
}

std::string TStringGrid::Cells(int col, int row) const {
    // The check must come before the indexing, which has no bounds check of its own.
    CheckCell(col, row);
    return cells_[static_cast<size_t>(col)][static_cast<size_t>(row)];
}

void TStringGrid::SetCells(int col, int row, std::string v) {
    CheckCell(col, row);
    cells_[static_cast<size_t>(col)][static_cast<size_t>(row)] = std::move(v);
    Invalidate();
}

// Reads through the virtual Cells, so a derived grid that overrides it is followed here too. A bad
// column raises EListError at the first cell, as there is at least one row.
TStringList TStringGrid::Cols(int col) const {
    TStringList l;
    for (int r = 0; r < RowCount(); ++r) l.Add(Cells(col, r));
    return l;
}

TStringList TStringGrid::Rows(int row) const {
    TStringList l;
    for (int c = 0; c < ColCount(); ++c) l.Add(Cells(c, row));
    return l;
}

// The text is inset by 2 pixels on either side, and DT_NOPREFIX shows an "&" as it is, not as a
// hotkey mark.
void TStringGrid::DrawCell(int col, int row, const TRect& r, bool) {
    TRect t{r.Left + 2, r.Top, r.Right - 2, r.Bottom};
    Canvas().DrawText(Cells(col, row), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The grid properties are published here and not in TCustomGrid, so another grid derived from that
// class chooses for itself whether to call PublishGridProps.
void TStringGrid::PublishProperties(TPropList& p) {
    TCustomGrid::PublishProperties(p);
    PublishGridProps(p);
}
