/*
 * Lays out columns and rows of which the leading ones can be fixed, keeps a current cell, and
 * leaves the content of a cell to DrawCell. Paint walks the cells in view, prepares the canvas and
 * calls DrawCell for each, while arrow keys and mouse presses move the current cell through SetCol
 * and SetRow. TStringGrid adds a store of texts that is resized after each change of the counts,
 * and draws from it through Cells.
 */
#pragma once
// Grids: TCustomGrid (columns, rows, fixed parts, sizes) and TStringGrid (a text per cell).
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* owner = nullptr);
    ORV_CLASS(TCustomGrid, TCustomControl)
    bool FocusOnClick() const noexcept override { return true; }
    int ColCount() const noexcept { return colCount_; }
    virtual void SetColCount(int v);
    int RowCount() const noexcept { return rowCount_; }
    virtual void SetRowCount(int v);
    int FixedCols() const noexcept { return fixedCols_; }
    void SetFixedCols(int v);
    int FixedRows() const noexcept { return fixedRows_; }
    void SetFixedRows(int v);
    int DefaultColWidth() const noexcept { return defaultColWidth_; }
    void SetDefaultColWidth(int v);
    int DefaultRowHeight() const noexcept { return defaultRowHeight_; }
    void SetDefaultRowHeight(int v);
    int ColWidths(int c) const;
    void SetColWidths(int c, int w);
    int RowHeights(int r) const;
    void SetRowHeights(int r, int h);
    int Col() const noexcept { return col_; }
    int Row() const noexcept { return row_; }
    void SetCol(int v);
    void SetRow(int v);
    TColor FixedColor() const noexcept { return fixedColor_; }
    void SetFixedColor(TColor v);
    void Paint() override;

protected:
    // Draws one cell; the canvas's font and brush are set for it.
    virtual void DrawCell(int col, int row, const TRect& r, bool fixed);
    void KeyDown(int& key, TShiftState shift) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void PublishGridProps(TPropList& p);
    void CheckCell(int c, int r) const;

private:
    // The setters keep fixedCols_ below colCount_ and fixedRows_ below rowCount_, so at least one
    // cell is left that can be current.
    int colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
    int defaultColWidth_ = 64, defaultRowHeight_ = 24;
    // Empty until a single size is set, and emptied again when the default size changes; they may
    // be shorter than the counts.
    std::vector<int> colWidths_, rowHeights_;
    // The current cell lies outside the fixed part and inside the grid.
    int col_ = 1, row_ = 1;
    TColor fixedColor_ = clBtnFace;
};

class TStringGrid : public TCustomGrid {
public:
    explicit TStringGrid(TComponent* owner = nullptr);
    ORV_CLASS(TStringGrid, TCustomGrid)
    // A cell outside the grid raises EListError ("Grid index out of range").
    virtual std::string Cells(int col, int row) const;
    virtual void SetCells(int col, int row, std::string v);
    // All texts of a column or a row.
    TStringList Cols(int col) const;
    TStringList Rows(int row) const;
    void SetColCount(int v) override;
    void SetRowCount(int v) override;
    void PublishProperties(TPropList& p) override;

protected:
    void DrawCell(int col, int row, const TRect& r, bool fixed) override;

private:
    void Resize();
    std::vector<std::vector<std::string>> cells_;  // [col][row]
};
