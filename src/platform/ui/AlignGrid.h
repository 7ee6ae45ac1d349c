#pragma once
// TStringAlignGrid: a string grid with per-cell hints, fonts, alignments and pick lists
// (the items of an in-cell combo box), and per-column and per-row fonts, alignments and
// pick lists. Fonts are made on first request from the grid's font; hints and pick
// lists exist only once set.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Grids.h"

class TStringAlignGrid : public TStringGrid {
public:
    explicit TStringAlignGrid(TComponent* owner = nullptr) : TStringGrid(owner) {}
    ORV_CLASS(TStringAlignGrid, TStringGrid)

    // The cell's own hint, else the grid's Hint.
    std::string HintCell(int col, int row) const;
    void SetHintCell(int col, int row, std::string v);

    TFont* FontCell(int col, int row);
    TFont* FontCol(int col);
    TFont* FontFixedCol(int col);
    TFont* FontRow(int row);
    TFont* FontFixedRow(int row);

    TAlignment AlignCell(int col, int row) const;
    void SetAlignCell(int col, int row, TAlignment a);
    void SetAlignCol(int col, TAlignment a);
    void SetAlignRow(int row, TAlignment a);

    // nullptr when no pick list was given.
    TStrings* PropCell(int col, int row);
    TStrings* PropCol(int col);
    TStrings* PropRow(int row);
    void SetPickListCell(int col, int row, const TStrings& items);
    void SetPickListCol(int col, const TStrings& items);
    void SetPickListRow(int row, const TStrings& items);

    void PublishProperties(TPropList& p) override;

protected:
    void DrawCell(int col, int row, const TRect& r, bool fixed) override;

private:
    struct Rec {
        std::unique_ptr<TFont> Font, FixedFont;
        std::unique_ptr<TStringList> PickList;
        bool HasHint = false, HasAlign = false;
        std::string Hint;
        TAlignment Align = taLeftJustify;
    };
    TFont* MakeFont(std::unique_ptr<TFont>& slot);
    Rec* FindCell(int col, int row) const;
    std::map<std::pair<int, int>, Rec> cells_;
    std::map<int, Rec> cols_, rows_;
};
