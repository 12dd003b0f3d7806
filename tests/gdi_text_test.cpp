// The system font: metrics on every kind of DC, where TextOut puts its ink, and Windows-1252 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kGreen = RGB(0, 255, 0);

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
    bool empty() const { return right < 0; }
};

Box extent(const plat::Raster& r, COLORREF c) {
    Box b;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.at(x, y) == c) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

class GdiText : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(plat::text_init(&why)) << why;
    }
};

TEST_F(GdiText, EveryDcReportsTheSystemFontMetrics) {
    plat::Raster r(4, 4);
    HDC surface = plat::create_surface_dc(&r);
    HDC memory = CreateCompatibleDC(surface);
    HDC meta = CreateMetaFile(nullptr);
    for (HDC dc : {surface, memory, meta}) {
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(tm.tmHeight, 16);
        EXPECT_EQ(tm.tmAveCharWidth, 7);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    }
    DeleteMetaFile(CloseMetaFile(meta));
    DeleteDC(memory);
    plat::release_surface_dc(surface);
}

// Black ink inside the text's cell, placed by the alignment; in opaque mode the cell (its
// advance width by 16) is filled with the background colour first.
TEST_F(GdiText, TextOutInksItsCellAtTheAlignment) {
    const std::string text = "Angle 180";
    int width = 0;
    for (UINT align : {static_cast<UINT>(TA_LEFT), static_cast<UINT>(TA_CENTER), static_cast<UINT>(TA_RIGHT)}) {
        SCOPED_TRACE(align);
        plat::Raster r(200, 40);
        HDC dc = plat::create_surface_dc(&r);
        SetTextAlign(dc, align | TA_TOP);
        SetBkColor(dc, kGreen);
        ASSERT_TRUE(TextOut(dc, 100, 10, text.data(), static_cast<int>(text.size())));
        Box cell = extent(r, kGreen), ink = extent(r, 0);
        ASSERT_FALSE(cell.empty());
        ASSERT_FALSE(ink.empty());
        EXPECT_EQ(cell.top, 10);
        EXPECT_EQ(cell.bottom, 26);
        if (width == 0) width = cell.right - cell.left;
        EXPECT_EQ(cell.right - cell.left, width);  // the same advance width in every alignment
        EXPECT_GT(width, 5 * 7);
        EXPECT_LT(width, 12 * 9);
        int wantLeft = align == TA_LEFT ? 100 : align == TA_RIGHT ? 100 - width : 100 - width / 2;
        EXPECT_EQ(cell.left, wantLeft);
        // The ink stays in the cell, and starts near its left edge and ends near its right.
        EXPECT_GE(ink.left, cell.left);
        EXPECT_LE(ink.right, cell.right);
        EXPECT_LE(ink.left - cell.left, 2);
        EXPECT_LE(cell.right - ink.right, 3);
        EXPECT_GE(ink.top, cell.top);
        EXPECT_LE(ink.bottom, cell.bottom);
        plat::release_surface_dc(dc);
    }
}

TEST_F(GdiText, TransparentModeAndTextColour) {
    plat::Raster r(80, 20, kGreen);
    HDC dc = plat::create_surface_dc(&r);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOut(dc, 2, 2, "Vsoln", 5);
    EXPECT_TRUE(extent(r, kWhite).empty());
    EXPECT_FALSE(extent(r, RGB(255, 0, 0)).empty());
    EXPECT_TRUE(extent(r, 0).empty());
    plat::release_surface_dc(dc);
}

TEST_F(GdiText, BaselineAndBottomAlignment) {
    plat::Raster top(40, 60), base(40, 60), bottom(40, 60);
    struct {
        plat::Raster* r;
        UINT align;
        int y;
    } cases[] = {{&top, TA_TOP, 20}, {&base, TA_BASELINE, 33}, {&bottom, TA_BOTTOM, 36}};
    for (auto& c : cases) {
        HDC dc = plat::create_surface_dc(c.r);
        SetTextAlign(dc, c.align);
        TextOut(dc, 5, c.y, "Ag", 2);
        plat::release_surface_dc(dc);
    }
    EXPECT_EQ(top.pixels, base.pixels);
    EXPECT_EQ(top.pixels, bottom.pixels);
}

// The program's strings are Windows-1252: 0xB0 is the degree sign, a small ring high in the cell;
// 0x80 is the euro sign, which is not the glyph of an undefined byte.
TEST_F(GdiText, Windows1252Characters) {
    auto draw = [](const char* s) {
        plat::Raster r(30, 20);
        HDC dc = plat::create_surface_dc(&r);
        TextOut(dc, 2, 0, s, 1);
        plat::release_surface_dc(dc);
        return r;
    };
    plat::Raster degree = draw("\xB0");
    Box ring = extent(degree, 0);
    ASSERT_FALSE(ring.empty());
    EXPECT_LE(ring.bottom, 9);
    EXPECT_LE(ring.right - ring.left, 7);
    EXPECT_NE(draw("\x80").pixels, draw("\x81").pixels);
    EXPECT_NE(draw("\x80").pixels, draw("E").pixels);
}

TEST_F(GdiText, TextClippedAtTheEdgeDoesNotCrash) {
    plat::Raster r(10, 10);
    HDC dc = plat::create_surface_dc(&r);
    std::string longText(2000, 'W');
    EXPECT_TRUE(TextOut(dc, -5, -8, longText.data(), static_cast<int>(longText.size())));
    EXPECT_TRUE(TextOut(dc, 32767, 32767, "x", 1));
    EXPECT_TRUE(TextOut(dc, -100000, 5, "x", 1));
    EXPECT_TRUE(TextOut(dc, 0, 0, "", 0));
    plat::release_surface_dc(dc);
}

}  // namespace
