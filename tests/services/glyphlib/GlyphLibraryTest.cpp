// The glyph library's exports as the glyph buttons load them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/os/DynLib.h"
#include "platform/ui/Graphics.h"

namespace {

// Each test loads the library afresh from the lib folder under ORV_BINARY_DIR and looks up both
// exports by name. A failed ASSERT in SetUp keeps the test body from running, so the bodies call
// the pointers without checking them.
class GlyphLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("ORV_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        lib = os::Library(std::string(bin) + "/lib/RoZuzE5.so");
        ASSERT_TRUE(lib.valid()) << lib.Error();
        maxId = lib.Symbol<int()>("GetMaxBmpID");
        load = lib.Symbol<bool(TBitmap*, int)>("LoadBmp");
        ASSERT_NE(maxId, nullptr);
        ASSERT_NE(load, nullptr);
    }
    // The two pointers below lead into this library, so they can be called only while it stays
    // loaded.
    os::Library lib;
    int (*maxId)() = nullptr;
    bool (*load)(TBitmap*, int) = nullptr;
};

TEST_F(GlyphLibraryTest, GlyphsAreNumberedFromOneToTheMaximum) {
    int max = maxId();
    ASSERT_GE(max, 47);
    TBitmap b;
    // A size set beforehand makes a refused load visible: the width must still be 3 afterwards.
    b.SetSize(3, 3);
    for (int outside : {0, -1, max + 1}) {
        EXPECT_FALSE(load(&b, outside)) << outside;
        EXPECT_EQ(b.Width(), 3) << "a refused number leaves the bitmap alone";
    }
    EXPECT_FALSE(load(nullptr, 1));

    // The set drops equal pixel vectors, so its size reaches max only if no two glyphs share the
    // same pixels.
    std::set<std::vector<uint32_t>> seen;
    for (int i = 1; i <= max; ++i) {
        ASSERT_TRUE(load(&b, i)) << i;
        ASSERT_GT(b.Height(), 0) << i;
        EXPECT_EQ(b.Width() % b.Height(), 0) << "a row of square cells: " << i;
        EXPECT_EQ(b.TransparentColor(), clOlive) << i;
        seen.insert(std::vector<uint32_t>(b.Bits(), b.Bits() + b.Width() * b.Height()));
    }
    EXPECT_EQ(static_cast<int>(seen.size()), max) << "every number has a picture of its own";
}

TEST_F(GlyphLibraryTest, TheGlyphsTheSelectionPanelUsesHaveTheirCells) {
    struct Case {
        int index, cells;
    } cases[] = {{4, 2}, {8, 1}, {47, 1}};
    for (const Case& c : cases) {
        TBitmap b;
        ASSERT_TRUE(load(&b, c.index));
        EXPECT_EQ(b.Height(), 23) << c.index;
        EXPECT_EQ(b.Width(), 23 * c.cells) << c.index;
    }
    // Glyph 4's second cell is its disabled look: no colour in it.
    TBitmap b;
    load(&b, 4);
    // Columns 23 to 45 are the second cell. Olive pixels are skipped because they are the
    // transparent background and not grey themselves; in the rest, equal red, green and blue mean
    // grey.
    for (int y = 0; y < 23; ++y)
        for (int x = 23; x < 46; ++x) {
            uint32_t p = b.Pixel(x, y) & 0xFFFFFF;
            if (p == (ColorToPixel(clOlive) & 0xFFFFFF)) continue;
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            EXPECT_TRUE(r == g && g == bl) << x << "," << y;
        }
}

}  // namespace
