#pragma once
// Colours, fonts, bitmaps and the canvas. A TColor is 0x00BBGGRR, or a system colour
// (0x80000000 | index) resolved by ColorToRGB. Bitmaps keep their pixels in memory
// (0xFFRRGGBB); a canvas draws into a bitmap with its own rasteriser and leaves text to
// the widget backend, which knows the fonts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"

using TColor = int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clWindow = clSystemColor | 5,
                 clWindowFrame = clSystemColor | 6, clMenu = clSystemColor | 4,
                 clWindowText = clSystemColor | 8, clCaptionText = clSystemColor | 9,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;

// The colour as 0x00BBGGRR: system colours take their classic desktop values.
TColor ColorToRGB(TColor c) noexcept;
// 0xFFRRGGBB pixel of a colour, and back.
uint32_t ColorToPixel(TColor c) noexcept;
inline TColor PixelToColor(uint32_t p) noexcept {
    return static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

struct TPoint {
    int X = 0, Y = 0;
};
struct TSize {
    int cx = 0, cy = 0;
};
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const noexcept { return Right - Left; }
    int Height() const noexcept { return Bottom - Top; }
    bool Empty() const noexcept { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const noexcept { return x >= Left && x < Right && y >= Top && y < Bottom; }
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
TRect IntersectRect(const TRect& a, const TRect& b) noexcept;

// Font character sets, as stored in forms.
constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128,
                  GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136;
// The code page through which 8-bit texts in a font of that charset are shown:
// GB2312 -> 936, Big5 -> 950, anything else the process code page.
int CharsetCodePage(uint8_t charset);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TFont {
public:
    TFont() = default;
    TFont(const TFont& other) { Assign(other); }
    TFont& operator=(const TFont& other) {
        Assign(other);
        return *this;
    }

    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string v);
    // Negative: character height in pixels; positive: cell height.
    int Height() const noexcept { return height_; }
    void SetHeight(int v);
    int Size() const noexcept;  // points at 96 pixels per inch
    void SetSize(int points);
    TColor Color() const noexcept { return color_; }
    void SetColor(TColor v);
    uint8_t Charset() const noexcept { return charset_; }
    void SetCharset(uint8_t v);
    TFontStyles Style() const noexcept { return style_; }
    void SetStyle(TFontStyles v);
    int PixelHeight() const noexcept { return height_ < 0 ? -height_ : (height_ * 4 + 2) / 5; }
    void Assign(const TFont& other);
    bool SameAs(const TFont& other) const noexcept;

    // Raised after every change; controls repaint and pass the font on to their children.
    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    // Setting a font to what it already is raises no OnChange, so nothing repaints for it.
    template <class T, class V>
    void Change(T& field, V&& v) {
        if (v == field) return;
        field = std::forward<V>(v);
        Changed();
    }
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    uint8_t charset_ = DEFAULT_CHARSET;
    TFontStyles style_ = 0;
};

class TCanvas;

// A picture in memory. The pixel operations are written inline so that a library that
// fills a bitmap handed to it (the glyph library) needs nothing else of this layer.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    // Copies are pictures of their own: pixels only, no canvas and no OnChange.
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other) {
        Assign(&other);
        return *this;
    }

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool Empty() const noexcept { return width_ == 0 || height_ == 0; }
    void SetSize(int w, int h) {
        width_ = w > 0 ? w : 0;
        height_ = h > 0 ? h : 0;
        bits_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFFFFFFFFu);
        Changed();
    }
    void SetWidth(int w) { Resize(w, height_); }
    void SetHeight(int h) { Resize(width_, h); }
    // The pixel buffer, rows top to bottom, 0xFFRRGGBB.
    uint32_t* Bits() noexcept { return bits_.data(); }
    const uint32_t* Bits() const noexcept { return bits_.data(); }
    uint32_t Pixel(int x, int y) const noexcept {
        return Inside(x, y) ? bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]
                            : 0xFF000000u;
    }
    void SetPixel(int x, int y, uint32_t p) noexcept {
        if (Inside(x, y)) bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = p | 0xFF000000u;
    }
    // As TColor (0x00BBGGRR); outside the picture clBlack.
    TColor Pixels(int x, int y) const noexcept { return PixelToColor(Pixel(x, y)); }
    void SetPixels(int x, int y, TColor c) noexcept { SetPixel(x, y, ColorToPixel(c)); }
    bool Inside(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // The colour of the bottom-left pixel, which marks the see-through parts.
    TColor TransparentColor() const noexcept { return Empty() ? clNone : Pixels(0, height_ - 1); }
    bool Transparent = false;

    void Assign(const TBitmap* other);  // nullptr empties the picture
    void ReleaseImage() { SetSize(0, 0); }
    // A picture registered by this program under that name; EResNotFound when none.
    void LoadFromResourceName(std::string_view name);
    TCanvas& Canvas();

    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    void Resize(int w, int h);
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> bits_;
    std::unique_ptr<TCanvas> canvas_;
};


// Named bitmap resources ("CHECKED", ...), drawn by a function. The registry is shared by
// the program and the modules it loads; owner (any address of the registrant's own)
// withdraws its entries with UnregisterBitmapResources before its code is unloaded.
// A name registered by several owners answers with the latest registration.
void RegisterBitmapResource(std::string name, std::function<void(TBitmap&)> draw, const void* owner = nullptr);
void UnregisterBitmapResources(const void* owner);
bool HasBitmapResource(std::string_view name);

enum TBrushStyle : uint8_t { bsSolid, bsClear };
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

// DrawText flags as the system uses them.
constexpr unsigned DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
                   DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;

class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(TBitmap* target) : target_(target) {}

    TFont Font;
    TBrush Brush;
    TPen Pen;

    // Drawing goes into target, with (originX, originY) as the canvas's (0, 0) and
    // nothing drawn outside clip (target coordinates). Controls paint through this.
    void BeginPaint(TBitmap* target, int originX, int originY, TRect clip);
    void EndPaint();
    bool HasTarget() const noexcept { return target_ != nullptr; }
    TRect ClipRect() const noexcept;  // in canvas coordinates

    void FillRect(const TRect& r);
    void Rectangle(int l, int t, int r, int b);
    void FrameRect(const TRect& r);
    void MoveTo(int x, int y) {
        penX_ = x;
        penY_ = y;
    }
    void LineTo(int x, int y);  // the end point is not drawn
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor c);
    void Draw(int x, int y, const TBitmap& bmp);
    void CopyRect(const TRect& dest, const TBitmap& src, const TRect& srcRect);
    // Copies part of a bitmap; its pixels of colour `transparent` take the brush colour.
    void BrushCopy(const TRect& dest, const TBitmap& src, const TRect& srcRect, TColor transparent);
    // The dotted focus rectangle; drawing it twice removes it.
    void DrawFocusRect(const TRect& r);

    // Texts are 8-bit in the code page of Font's charset.
    void TextOut(int x, int y, std::string_view text);
    void TextRect(const TRect& r, int x, int y, std::string_view text);
    TSize TextExtent(std::string_view text);
    int TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int TextHeight(std::string_view text) { return TextExtent(text).cy; }
    // Single-line DrawText: "&" marks the accelerator (underlined, "&&" is one "&")
    // unless DT_NOPREFIX. With DT_CALCRECT only r's right and bottom are computed.
    void DrawText(std::string_view text, TRect& r, unsigned flags);

private:
    void Fill(const TRect& canvasRect, uint32_t pixel);
    void Plot(int x, int y, uint32_t pixel);
    TRect ToTarget(const TRect& r) const noexcept;
    void DrawString(int x, int y, const TRect& clip, std::u16string_view s);
    TBitmap* target_ = nullptr;
    int ox_ = 0, oy_ = 0;
    TRect clip_{};
    bool clipSet_ = false;
    int penX_ = 0, penY_ = 0;
};

// Removes the accelerator marks of a caption ("&&" stays as one "&"); the index of the
// accelerator letter in the result, or -1.
std::string StripHotkey(std::string_view caption, int* hotIndex = nullptr);
// The accelerator letter of a caption, upper-cased (ASCII), or 0.
char GetHotkey(std::string_view caption);
// True when ch, in either case, is the accelerator of the caption.
bool IsHotkey(std::string_view caption, char ch);
