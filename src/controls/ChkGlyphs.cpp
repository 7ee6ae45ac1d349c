// The bitmap check box's own state pictures, drawn once and registered as bitmap resources.
#include "controls/ChkGlyphs.h"

#include "platform/ui/Graphics.h"

namespace {
constexpr int kW = 19, kH = 14;

// The box: light grey, white top-left edge, dark grey bottom-right edge.
void Box(TBitmap& b) {
    b.SetSize(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b.SetPixels(x, y, clOlive);
    const int l = 2, t = 1, r = 14, bt = 13;  // right and bottom exclusive
    for (int y = t; y < bt; ++y)
        for (int x = l; x < r; ++x) b.SetPixels(x, y, clSilver);
    for (int x = l; x < r; ++x) {
        b.SetPixels(x, t, clWhite);
        b.SetPixels(x, bt - 1, clGray);
    }
    for (int y = t; y < bt; ++y) {
        b.SetPixels(l, y, clWhite);
        b.SetPixels(r - 1, y, clGray);
    }
    b.SetPixels(r - 1, t, clGray);
}

void Line(TBitmap& b, int x0, int y0, int x1, int y1, TColor c, int thick) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int n = dx > dy ? dx : dy;
    for (int i = 0; i <= n; ++i) {
        int x = x0 + (x1 - x0) * i / (n ? n : 1), y = y0 + (y1 - y0) * i / (n ? n : 1);
        for (int k = 0; k < thick; ++k) b.SetPixels(x, y + k, c);
    }
}

void Checked(TBitmap& b) {
    Box(b);
    // The tick runs past the box's upper right corner.
    Line(b, 4, 6, 7, 9, clBlue, 3);
    Line(b, 7, 9, 17, 0, clBlue, 3);
}

void Grayed(TBitmap& b) {
    Box(b);
    static const char* q[] = {"  XXXX  ", " XX  XX ", " XX  XX ", "     XX ", "    XX  ", "   XX   ",
                              "   XX   ", "        ", "   XX   ", "   XX   "};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 8; ++x)
            if (q[y][x] == 'X') b.SetPixels(4 + x, 2 + y, clBlue);
}
}  // namespace

void RegisterCheckBoxGlyphs() {
    // The registry belongs to the UI layer, which the program and the modules it loads
    // share; the drawing code is this library's, so its entries go when it is unloaded.
    static const struct Glyphs {
        Glyphs() {
            RegisterBitmapResource("CHECKED", Checked, this);
            RegisterBitmapResource("GRAYED", Grayed, this);
            RegisterBitmapResource("UNCHECKED", Box, this);
        }
        ~Glyphs() { UnregisterBitmapResources(this); }
    } glyphs;
}
