// Colours, fonts, bitmaps and the canvas that draws into bitmaps.
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"

namespace {
// The classic desktop system colours, 0x00BBGGRR, which the forms were designed with.
TColor SystemColor(int index) noexcept {
    // An index without an entry gets the same grey as the button face.
    switch (index) {
        case 0: return 0xC8C8C8;
        case 1: return 0x808000;
        case 2: return 0x800000;
        case 4: return 0xC0C0C0;
        case 5: return 0xFFFFFF;
        case 6: return 0x000000;
        case 8: return 0x000000;
        case 9: return 0xFFFFFF;
        case 13: return 0x800000;
        case 14: return 0xFFFFFF;
        case 15: return 0xC0C0C0;
        case 16: return 0x808080;
        case 17: return 0x808080;
        case 18: return 0x000000;
        case 20: return 0xFFFFFF;
        case 21: return 0x000000;
        case 22: return 0xDFDFDF;
        case 23: return 0x000000;
        case 24: return 0xE1FFFF;
        default: return 0xC0C0C0;
    }
}

// The layer's registry of named pictures, one for the program and the modules it loads.
// The drawing functions are code of whoever registered them, so each entry names its
// owner, which withdraws its entries before its code goes; the latest entry of a name
// answers.
struct ResourceEntry {
    // Only compared as an address, not dereferenced, so any unique pointer serves.
    const void* owner;
    std::function<void(TBitmap&)> draw;
};
// Keys are upper-cased names, which makes lookups ignore case. Each list is in order of
// registration and its last entry answers. The mutex guards the map and the lists.
struct ResourceRegistry {
    std::mutex mutex;
    std::map<std::string, std::vector<ResourceEntry>, std::less<>> entries;
};
ResourceRegistry& Resources() {
    // Built on first use, so a registration made while another source file's statics are being
    // initialised still finds a constructed registry.
    static ResourceRegistry r;
    return r;
}
}  // namespace

TColor ColorToRGB(TColor c) noexcept {
    // System colours have the top bit set and are therefore negative: clBtnFace, 0x8000000F, gives
    // index 15 and 0xC0C0C0.
    if (c < 0) return SystemColor(c & 0xFF);
    return c & 0xFFFFFF;
}

uint32_t ColorToPixel(TColor c) noexcept {
    uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    // Swaps red and blue and makes the pixel opaque: clRed, 0x0000FF, becomes 0xFFFF0000.
    return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

TRect IntersectRect(const TRect& a, const TRect& b) noexcept {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet give the zero rectangle, so callers see no negative widths or
    // heights.
    if (r.Empty()) return TRect{};
    return r;
}

int CharsetCodePage(uint8_t charset) {
    switch (charset) {
        case GB2312_CHARSET: return text::CP_GBK;
        case CHINESEBIG5_CHARSET: return text::CP_BIG5;
        default: return text::ProcessCodePage();
    }
}

// ---- TFont

void TFont::SetName(std::string v) { Change(name_, std::move(v)); }
void TFont::SetHeight(int v) { Change(height_, v); }
// Rounds the conversion from 96 pixels to 72 points per inch: height -11 gives (792 + 48) / 96 = 8
// points. A positive cell height yields a negative size.
int TFont::Size() const noexcept { return -(height_ * 72 - (height_ < 0 ? 48 : -48)) / 96; }
// Stores a negative height, meaning character height: 8 points give -(768 + 36) / 72 = -11, which
// Size() reads back as 8.
void TFont::SetSize(int points) { SetHeight(-(points * 96 + 36) / 72); }
void TFont::SetColor(TColor v) { Change(color_, v); }
void TFont::SetCharset(uint8_t v) { Change(charset_, v); }
void TFont::SetStyle(TFontStyles v) { Change(style_, v); }
bool TFont::SameAs(const TFont& o) const noexcept {
    return name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && charset_ == o.charset_ &&
           style_ == o.style_;
}
// Copies the look but not OnChange, which stays with its own font. The fields are set directly
// rather than through the setters, so a change of several raises one event.
void TFont::Assign(const TFont& o) {
    if (&o == this || SameAs(o)) return;
    name_ = o.name_;
    height_ = o.height_;
    color_ = o.color_;
    charset_ = o.charset_;
    style_ = o.style_;
    Changed();
}

// ---- TBitmap

TBitmap::TBitmap() = default;
TBitmap::TBitmap(const TBitmap& other)
    : Transparent(other.Transparent), width_(other.width_), height_(other.height_), bits_(other.bits_) {}
TBitmap::~TBitmap() = default;

// Keeps the top-left part that fits both sizes and leaves the new area white. width_ and height_
// change only after the copy, because Pixel() finds the old pixels through them.
void TBitmap::Resize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    std::vector<uint32_t> n(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFFFFu);
    for (int y = 0; y < std::min(h, height_); ++y)
        for (int x = 0; x < std::min(w, width_); ++x)
            n[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = Pixel(x, y);
    bits_ = std::move(n);
    width_ = w;
    height_ = h;
    Changed();
}

// The picture keeps its own canvas and OnChange; only the size, pixels and Transparent flag are
// taken over.
void TBitmap::Assign(const TBitmap* other) {
    if (other == this) return;
    if (!other) {
        SetSize(0, 0);
        return;
    }
    width_ = other->width_;
    height_ = other->height_;
    bits_ = other->bits_;
    Transparent = other->Transparent;
    Changed();
}

void TBitmap::LoadFromResourceName(std::string_view name) {
    // The function is copied out and called after the lock is released, so a drawing function may
    // itself load or register a named picture without blocking on the mutex.
    std::function<void(TBitmap&)> draw;
    {
        auto& r = Resources();
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(text::UpperCase(name));
        if (it != r.entries.end() && !it->second.empty()) draw = it->second.back().draw;
    }
    if (!draw) throw EResNotFound("Resource " + std::string(name) + " not found");
    draw(*this);
    // SetPixel raises no event, so this is what tells the owner that the drawing is finished.
    Changed();
}

TCanvas& TBitmap::Canvas() {
    // Created on first request and kept as long as the bitmap, so a reference to it stays valid
    // through resizing and Assign.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(this);
    return *canvas_;
}

void RegisterBitmapResource(std::string name, std::function<void(TBitmap&)> draw, const void* owner) {
    auto& r = Resources();
    std::lock_guard lock(r.mutex);
    auto& list = r.entries[text::UpperCase(name)];
    // An owner has at most one entry per name. Registering again replaces it and moves it to the
    // end: after A, B, A the list is B, A and A answers. Registrations with a null owner count as
    // one owner.
    std::erase_if(list, [&](const ResourceEntry& e) { return e.owner == owner; });
    list.push_back({owner, std::move(draw)});
}

void UnregisterBitmapResources(const void* owner) {
    auto& r = Resources();
    std::lock_guard lock(r.mutex);
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        std::erase_if(it->second, [&](const ResourceEntry& e) { return e.owner == owner; });
        // An earlier owner's entry answers again once the later one is gone. Names left with no
        // entries are erased, as HasBitmapResource tests only whether the name is there.
        it = it->second.empty() ? r.entries.erase(it) : std::next(it);
    }
}

bool HasBitmapResource(std::string_view name) {
    auto& r = Resources();
    std::lock_guard lock(r.mutex);
    return r.entries.count(text::UpperCase(name)) != 0;
}

// ---- accelerators

std::string StripHotkey(std::string_view caption, int* hotIndex) {
    // Example: "A&&B&C" becomes "A&BC" with hotIndex 3. The index counts bytes of the result, not
    // of the caption.
    std::string out;
    if (hotIndex) *hotIndex = -1;
    for (size_t i = 0; i < caption.size(); ++i) {
        // A lone "&" at the very end marks nothing and stays in the text.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            // Only the first mark sets the index; later ones are just removed.
            if (caption[i] != '&' && hotIndex && *hotIndex < 0) *hotIndex = static_cast<int>(out.size());
        }
        out += caption[i];
    }
    return out;
}

char GetHotkey(std::string_view caption) {
    int idx = -1;
    std::string s = StripHotkey(caption, &idx);
    if (idx < 0) return 0;
    unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(idx)]);
    // A byte from 0x80 up may be part of a multi-byte character, so it is not offered as a key.
    if (c >= 0x80) return 0;
    return static_cast<char>(std::toupper(c));
}

bool IsHotkey(std::string_view caption, char ch) {
    char h = GetHotkey(caption);
    // The test for 0 keeps a ch of 0 from matching a caption that has no accelerator.
    return h != 0 && h == static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

// ---- TCanvas

void TCanvas::BeginPaint(TBitmap* target, int originX, int originY, TRect clip) {
    target_ = target;
    ox_ = originX;
    oy_ = originY;
    // The clip is cut to the bitmap here, so the drawing methods need no bounds check of their
    // own; a null target leaves it empty.
    clip_ = target ? IntersectRect(clip, TRect{0, 0, target->Width(), target->Height()}) : TRect{};
    clipSet_ = true;
}

void TCanvas::EndPaint() {
    // Without a target, drawing calls do nothing until the next BeginPaint.
    target_ = nullptr;
    clipSet_ = false;
}

TRect TCanvas::ClipRect() const noexcept {
    if (!target_) return TRect{};
    TRect c = clipSet_ ? clip_ : TRect{0, 0, target_->Width(), target_->Height()};
    return TRect{c.Left - ox_, c.Top - oy_, c.Right - ox_, c.Bottom - oy_};
}

// Moves a canvas rectangle to bitmap coordinates and clips it. It reads target_ when no clip is
// set, so callers test target_ first.
TRect TCanvas::ToTarget(const TRect& r) const noexcept {
    TRect t{r.Left + ox_, r.Top + oy_, r.Right + ox_, r.Bottom + oy_};
    TRect c = clipSet_ ? clip_ : TRect{0, 0, target_->Width(), target_->Height()};
    return IntersectRect(t, c);
}

void TCanvas::Fill(const TRect& r, uint32_t pixel) {
    if (!target_) return;
    TRect t = ToTarget(r);
    for (int y = t.Top; y < t.Bottom; ++y)
        for (int x = t.Left; x < t.Right; ++x) target_->SetPixel(x, y, pixel);
}

void TCanvas::Plot(int x, int y, uint32_t pixel) {
    if (!target_) return;
    int tx = x + ox_, ty = y + oy_;
    TRect c = clipSet_ ? clip_ : TRect{0, 0, target_->Width(), target_->Height()};
    if (c.Contains(tx, ty)) target_->SetPixel(tx, ty, pixel);
}

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == bsClear) return;
    Fill(r, ColorToPixel(Brush.Color));
}

// The frame is one pixel wide in the brush colour; neither the pen nor Brush.Style plays a part.
void TCanvas::FrameRect(const TRect& r) {
    uint32_t p = ColorToPixel(Brush.Color);
    Fill(TRect{r.Left, r.Top, r.Right, r.Top + 1}, p);
    Fill(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, p);
    Fill(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, p);
    Fill(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, p);
}

// Right and bottom are exclusive: Rectangle(0, 0, 10, 10) covers pixels 0 to 9. The border is one
// pixel wide whatever Pen.Width says, and the fill stays inside it.
void TCanvas::Rectangle(int l, int t, int r, int b) {
    if (Brush.Style != bsClear) Fill(TRect{l + 1, t + 1, r - 1, b - 1}, ColorToPixel(Brush.Color));
    uint32_t p = ColorToPixel(Pen.Color);
    Fill(TRect{l, t, r, t + 1}, p);
    Fill(TRect{l, b - 1, r, b}, p);
    Fill(TRect{l, t, l + 1, b}, p);
    Fill(TRect{r - 1, t, r, b}, p);
}

void TCanvas::LineTo(int x, int y) {
    uint32_t p = ColorToPixel(Pen.Color);
    int x0 = penX_, y0 = penY_;
    int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // Bresenham's algorithm, with dy kept negative so that err balances both axes. From (0, 0) to
    // (3, 1) err starts at 2 and the pixels are (0, 0), (1, 0) and (2, 1).
    int err = dx + dy;
    while (x0 != x || y0 != y) {
        // Thickness is added downwards on flatter lines and to the right on steep ones, not
        // centred on the line. A width of 0 or less draws one pixel.
        for (int w = 0; w < std::max(Pen.Width, 1); ++w) Plot(dx >= -dy ? x0 : x0 + w, dx >= -dy ? y0 + w : y0, p);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The pen moves to the end point, so the next LineTo starts there and draws the pixel left out
    // here.
    penX_ = x;
    penY_ = y;
}

TColor TCanvas::Pixels(int x, int y) const {
    if (!target_) return clBlack;
    return target_->Pixels(x + ox_, y + oy_);
}

void TCanvas::SetPixels(int x, int y, TColor c) { Plot(x, y, ColorToPixel(c)); }

void TCanvas::Draw(int x, int y, const TBitmap& bmp) {
    CopyRect(TRect{x, y, x + bmp.Width(), y + bmp.Height()}, bmp, TRect{0, 0, bmp.Width(), bmp.Height()});
}

void TCanvas::CopyRect(const TRect& dest, const TBitmap& src, const TRect& s) {
    if (!target_ || dest.Empty() || s.Empty()) return;
    for (int y = dest.Top; y < dest.Bottom; ++y)
        for (int x = dest.Left; x < dest.Right; ++x) {
            // Takes the nearest source pixel, rounding down: two columns stretched to four are
            // read as 0, 0, 1, 1.
            int sx = s.Left + (x - dest.Left) * s.Width() / dest.Width();
            int sy = s.Top + (y - dest.Top) * s.Height() / dest.Height();
            // Where the source rectangle reaches beyond its bitmap, the destination keeps its
            // pixels.
            if (src.Inside(sx, sy)) Plot(x, y, src.Pixel(sx, sy));
        }
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap& src, const TRect& s, TColor transparent) {
    if (!target_ || dest.Empty() || s.Empty()) return;
    // The alpha byte is masked off, so colours are compared by red, green and blue only.
    uint32_t key = ColorToPixel(transparent) & 0xFFFFFF;
    uint32_t brush = ColorToPixel(Brush.Color);
    for (int y = dest.Top; y < dest.Bottom; ++y)
        for (int x = dest.Left; x < dest.Right; ++x) {
            int sx = s.Left + (x - dest.Left) * s.Width() / dest.Width();
            int sy = s.Top + (y - dest.Top) * s.Height() / dest.Height();
            if (!src.Inside(sx, sy)) continue;
            uint32_t p = src.Pixel(sx, sy);
            // Matching pixels are painted in the brush colour rather than skipped, so the caller
            // must first set the brush to the background wanted there.
            Plot(x, y, (p & 0xFFFFFF) == key ? brush : p);
        }
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (!target_ || r.Empty()) return;
    auto flip = [this](int x, int y) {
        int tx = x + ox_, ty = y + oy_;
        TRect c = clipSet_ ? clip_ : TRect{0, 0, target_->Width(), target_->Height()};
        // Inverts the colour and leaves alpha alone, so a second flip restores the pixel. Each
        // pixel must therefore be flipped at most once per call.
        if (c.Contains(tx, ty)) target_->SetPixel(tx, ty, target_->Pixel(tx, ty) ^ 0x00FFFFFFu);
    };
    // Every other pixel along the border, as the system's dotted focus frame.
    for (int x = r.Left; x < r.Right; x += 2) {
        flip(x, r.Top);
        // A pixel is flipped when its column and row offsets add up to an even number. The height
        // test stops a one-pixel-high rectangle from flipping its only row twice.
        if (r.Bottom - 1 > r.Top && ((x - r.Left + r.Bottom - 1 - r.Top) % 2 == 0)) flip(x, r.Bottom - 1);
    }
    // The odd columns of the bottom row: at height 10 its row offset is 9, so columns 1, 3, 5 and
    // so on are flipped.
    for (int x = r.Left + 1; x < r.Right; x += 2)
        if (r.Bottom - 1 > r.Top && ((x - r.Left + r.Bottom - 1 - r.Top) % 2 == 0)) flip(x, r.Bottom - 1);
    // Starts two rows down and stops before the last, because the corners belong to the horizontal
    // loops and a second flip would erase them.
    for (int y = r.Top + 2; y < r.Bottom - 1; y += 2) {
        flip(r.Left, y);
        if (r.Right - 1 > r.Left && ((r.Right - 1 - r.Left + y - r.Top) % 2 == 0)) flip(r.Right - 1, y);
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; y += 2)
        if (r.Right - 1 > r.Left && ((r.Right - 1 - r.Left + y - r.Top) % 2 == 0)) flip(r.Right - 1, y);
}

// The clip is in canvas coordinates, while the backend gets the position and clip in those of the
// bitmap. A brush that is not clear fills the area of the text first.
void TCanvas::DrawString(int x, int y, const TRect& clip, std::u16string_view s) {
    if (!target_ || s.empty()) return;
    TRect t = ToTarget(clip);
    if (t.Empty()) return;
    if (Brush.Style != bsClear) {
        TSize e = ui::Backend().TextExtent(Font, s);
        Fill(IntersectRect(TRect{x, y, x + e.cx, y + e.cy}, clip), ColorToPixel(Brush.Color));
    }
    ui::Backend().DrawText(*target_, t, x + ox_, y + oy_, Font, Font.Color(), s);
}

void TCanvas::TextOut(int x, int y, std::string_view s) {
    // Far larger than the drawing area, so in effect only the paint clip limits the text.
    TRect all{-100000, -100000, 100000, 100000};
    DrawString(x, y, all, text::ToUtf16(s, CharsetCodePage(Font.Charset())));
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view s) {
    if (Brush.Style != bsClear) Fill(r, ColorToPixel(Brush.Color));
    TBrushStyle keep = Brush.Style;
    // The whole rectangle is already filled, so the brush is cleared to keep DrawString from
    // painting a second background behind the text.
    Brush.Style = bsClear;
    DrawString(x, y, r, text::ToUtf16(s, CharsetCodePage(Font.Charset())));
    Brush.Style = keep;
}

TSize TCanvas::TextExtent(std::string_view s) {
    std::u16string w = text::ToUtf16(s, CharsetCodePage(Font.Charset()));
    TSize e = ui::Backend().TextExtent(Font, w);
    // Empty text has no width but keeps the height the backend gives.
    if (w.empty()) e.cx = 0;
    return e;
}

void TCanvas::DrawText(std::string_view s, TRect& r, unsigned flags) {
    int hot = -1;
    std::string shown = (flags & DT_NOPREFIX) ? std::string(s) : StripHotkey(s, &hot);
    TSize e = TextExtent(shown);
    // Empty text is measured as a space, so DT_CALCRECT still gives the height of a line.
    if (shown.empty()) e.cy = TextExtent(" ").cy;
    if (flags & DT_CALCRECT) {
        r.Right = r.Left + e.cx;
        r.Bottom = r.Top + e.cy;
        return;
    }
    int x = r.Left, y = r.Top;
    // Text wider than the rectangle sticks out on both sides: width 30 in 20 starts at -5, and the
    // clip cuts it unless DT_NOCLIP is set.
    if (flags & DT_CENTER) x = r.Left + (r.Width() - e.cx) / 2;
    else if (flags & DT_RIGHT) x = r.Right - e.cx;
    if (flags & DT_VCENTER) y = r.Top + (r.Height() - e.cy) / 2;
    else if (flags & DT_BOTTOM) y = r.Bottom - e.cy;
    TRect clip = (flags & DT_NOCLIP) ? TRect{-100000, -100000, 100000, 100000} : r;
    TBrushStyle keep = Brush.Style;
    // The text is drawn without a background whatever the brush; the caller's style is put back
    // afterwards.
    Brush.Style = bsClear;
    DrawString(x, y, clip, text::ToUtf16(shown, CharsetCodePage(Font.Charset())));
    Brush.Style = keep;
    if (hot >= 0) {
        int before = TextWidth(std::string_view(shown).substr(0, static_cast<size_t>(hot)));
        // The accelerator may take more than one byte, so its full length is measured and the
        // underline spans the whole character.
        size_t len = text::CharLength(CharsetCodePage(Font.Charset()), shown, static_cast<size_t>(hot));
        int w = TextWidth(std::string_view(shown).substr(static_cast<size_t>(hot), len));
        uint32_t p = ColorToPixel(Font.Color());
        // The underline is the bottom row of the text's extent, placed after the width of the text
        // before the letter.
        TRect u = IntersectRect(TRect{x + before, y + e.cy - 1, x + before + w, y + e.cy}, clip);
        Fill(u, p);
    }
}
