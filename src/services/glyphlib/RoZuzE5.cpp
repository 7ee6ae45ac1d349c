// The glyph library's exports: the highest glyph number and a glyph drawn into a bitmap.
#include "services/glyphlib/RoZuzE5.h"

#include <type_traits>

#include "platform/ui/Graphics.h"
#include "serviceapi/GlyphLibrary.h"
#include "services/glyphlib/Glyphs.h"

// Callers reach the exports through pointers of exactly these types.
static_assert(std::is_same_v<decltype(&::GetMaxBmpID), glyphlib::GetMaxBmpIDProc>);
static_assert(std::is_same_v<decltype(&::LoadBmp), glyphlib::LoadBmpProc>);

extern "C" {

__attribute__((visibility("default"))) int GetMaxBmpID() { return glyphs::kMaxGlyph; }

__attribute__((visibility("default"))) bool LoadBmp(TBitmap* Bitmap, int Index) {
    if (!Bitmap) return false;
    try {
        return glyphs::Draw(*Bitmap, Index);
    } catch (...) {
        // Nothing may leave a C export.
        return false;
    }
}
}
