#pragma once
// Exports of the glyph library, of the names and types its callers look up
// (serviceapi/GlyphLibrary.h).
class TBitmap;

extern "C" {
// The highest glyph number.
int GetMaxBmpID();
// Fills Bitmap with glyph Index; false (and the bitmap untouched) when there is none.
bool LoadBmp(TBitmap* Bitmap, int Index);
}
