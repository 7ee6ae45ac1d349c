#include "RoZuzE5.h"

#include "Glyphs.h"
#include "platform/ui/Graphics.h"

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
