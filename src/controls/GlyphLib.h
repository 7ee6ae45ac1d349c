#pragma once
// Where the glyph buttons take their pictures from: the suite's glyph library
// "RoZuzE5.dll" (RoZuzE5.so here), loaded on first use and kept until the library or
// program this code is part of goes. It is looked for next to that module, in
// ../lib/orvane and ../lib from there (the installation's and the build tree's layout),
// then next to the program and in the same two folders beside it, then by the system's
// library search.
#include <string>

class TBitmap;

class TGlyphSource {
public:
    virtual ~TGlyphSource() = default;
    // The highest glyph number; throws when the library cannot be reached.
    virtual int GetMaxBmpID() = 0;
    // Fills the bitmap with glyph Index; false when there is no such glyph.
    virtual bool LoadBmp(TBitmap* Bitmap, int Index) = 0;
};

// The glyph source of this process (the library unless another one was set).
TGlyphSource& GlyphSource();
// Replaces the source (nullptr: the library again); returns the previous replacement.
TGlyphSource* SetGlyphSource(TGlyphSource* source);
