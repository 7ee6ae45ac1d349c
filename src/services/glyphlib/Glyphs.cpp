// The glyph images of the glyph library, drawn cell by cell into the caller's bitmap.
#include "services/glyphlib/Glyphs.h"

#include <cstdint>
#include <cstdlib>

#include "platform/ui/Graphics.h"

namespace glyphs {
namespace {
// Pixels as 0xRRGGBB; only the bitmap's inline operations are used, so this library
// needs nothing of the program that loads it.
constexpr uint32_t kOlive = 0x808000, kBlack = 0x000000, kGray = 0x808080, kWhite = 0xFFFFFF, kRed = 0xC00000,
                   kNavy = 0x000080, kSilver = 0xC0C0C0, kYellow = 0xFFFF00;

struct Painter {
    TBitmap& b;
    int ox;  // left edge of the cell
    void Dot(int x, int y, uint32_t c) { b.SetPixel(ox + x, y, c); }
    void Fill(int l, int t, int r, int bt, uint32_t c) {
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x) Dot(x, y, c);
    }
    void Line(int x0, int y0, int x1, int y1, uint32_t c, int w = 1) {
        int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) {
            int x = x0 + (x1 - x0) * i / (n ? n : 1), y = y0 + (y1 - y0) * i / (n ? n : 1);
            for (int k = 0; k < w; ++k)
                for (int j = 0; j < w; ++j) Dot(x + k, y + j, c);
        }
    }
    void Ring(int cx, int cy, int r, uint32_t c, int w) {
        for (int y = -r - w; y <= r + w; ++y)
            for (int x = -r - w; x <= r + w; ++x) {
                int d = x * x + y * y;
                if (d >= r * r && d < (r + w) * (r + w)) Dot(cx + x, cy + y, c);
            }
    }
    void Disc(int cx, int cy, int r, uint32_t c) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) Dot(cx + x, cy + y, c);
    }
};

void Background(TBitmap& b, int cells) {
    b.SetSize(kCell * cells, kCell);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, kOlive);
}

void Lookup(TBitmap& b) {
    Background(b, 1);
    Painter p{b, 0};
    p.Disc(9, 9, 6, 0xE0F0FF);
    p.Ring(9, 9, 6, kNavy, 2);
    p.Line(14, 14, 19, 19, kBlack, 3);
}

void ClearList(TBitmap& b) {
    Background(b, 2);
    for (int cell = 0; cell < 2; ++cell) {
        Painter p{b, cell * kCell};
        uint32_t paper = cell == 0 ? kWhite : kSilver, ink = cell == 0 ? kNavy : kGray, cross = cell == 0 ? kRed : kGray;
        p.Fill(3, 3, 17, 20, paper);
        p.Line(3, 3, 16, 3, kBlack);
        p.Line(3, 19, 16, 19, kBlack);
        p.Line(3, 3, 3, 19, kBlack);
        p.Line(16, 3, 16, 19, kBlack);
        for (int y = 6; y <= 16; y += 3) p.Line(5, y, 14, y, ink);
        p.Line(10, 10, 20, 20, cross, 2);
        p.Line(20, 10, 10, 20, cross, 2);
    }
}

void DeleteOne(TBitmap& b) {
    Background(b, 1);
    Painter p{b, 0};
    p.Fill(3, 5, 19, 17, kWhite);
    p.Line(3, 5, 18, 5, kBlack);
    p.Line(3, 16, 18, 16, kBlack);
    p.Line(3, 5, 3, 16, kBlack);
    p.Line(18, 5, 18, 16, kBlack);
    p.Fill(6, 10, 16, 12, kRed);
}

// The other numbers: a shape and a colour picked by the number, so that each glyph
// looks different from its neighbours.
void Generic(TBitmap& b, int n) {
    static const uint32_t colours[] = {0x0060C0, 0x008000, 0xC06000, 0x800080, 0x008080, 0xC00000, 0x404040, 0x806000};
    Background(b, 1);
    Painter p{b, 0};
    uint32_t c = colours[n % 8];
    switch (n % 6) {
        case 0: p.Disc(11, 11, 7, c); break;
        case 1: p.Fill(4, 4, 19, 19, c); break;
        case 2:
            for (int y = 4; y < 19; ++y) p.Line(11 - (y - 4) / 2, y, 11 + (y - 4) / 2, y, c);
            break;
        case 3:
            for (int y = -7; y <= 7; ++y) p.Line(11 - (7 - std::abs(y)), 11 + y, 11 + (7 - std::abs(y)), 11 + y, c);
            break;
        case 4: p.Fill(9, 3, 14, 20, c); p.Fill(3, 9, 20, 14, c); break;
        default: p.Fill(3, 8, 20, 15, c); break;
    }
    // A small mark of the number's tens, so that 1 and 25 differ too.
    for (int i = 0; i < n / 6; ++i) p.Dot(2 + 2 * i, 21, kYellow);
}
}  // namespace

bool Draw(TBitmap& bmp, int n) {
    if (n < 1 || n > kMaxGlyph) return false;
    switch (n) {
        case 4: ClearList(bmp); break;
        case 8: Lookup(bmp); break;
        case 47: DeleteOne(bmp); break;
        default: Generic(bmp, n); break;
    }
    return true;
}

}  // namespace glyphs
