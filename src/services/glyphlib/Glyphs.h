#pragma once
// The glyph images of the suite's shared glyph library: numbers 1 to kMaxGlyph, each a
// row of square cells of 23 pixels on an olive background (the see-through colour).
// Glyph 4 (clear a list) has two cells, enabled and disabled; glyph 8 is the lookup
// glass and glyph 47 deletes one entry.
class TBitmap;

namespace glyphs {
constexpr int kMaxGlyph = 48;
constexpr int kCell = 23;
// Draws glyph n into bmp; false when there is no glyph n.
bool Draw(TBitmap& bmp, int n);
}  // namespace glyphs
