// The system font: metrics on every kind of DC, where TextOut puts its ink, and which characters
// the program's bytes are (UTF-8 where they are UTF-8 beyond ASCII, else Windows-1252).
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

// One rule for every screen and file: a text that is valid UTF-8 and holds a character beyond
// ASCII is UTF-8; anything else, one broken sequence anywhere included, is Windows-1252 bytes.
TEST(TextBytes, Utf8BeyondAsciiIsUtf8AndAnyOtherBytesWindows1252) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string shown;
    } cases[] = {
        {"ASCII", "V(5)= 6.2%", U"V(5)= 6.2%"},
        {"the program's degree sign", "180\xB0", U"180\u00B0"},
        {"Windows-1252's own euro sign and quotes", "\x80 \x93x\x94", U"\u20AC \u201Cx\u201D"},
        {"a byte Windows-1252 leaves undefined", "\x81", U"\u0081"},
        {"two bytes of UTF-8", "Caf\xC3\xA9", U"Caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC 5", U"\u20AC 5"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"UTF-8 and a Windows-1252 byte in one text", "Caf\xC3\xA9 \xB0", U"Caf\u00C3\u00A9 \u00B0"},
        {"a sequence cut short at the end", "Z\xC3", U"Z\u00C3"},
        {"a sequence cut short inside", "\xE2\x82 x", U"\u00E2\u201A x"},
        {"a continuation byte alone", "\xA9", U"\u00A9"},
        {"an overlong slash", "\xC0\xAF", U"\u00C0\u00AF"},
        {"a surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},
        {"empty", "", U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::text_code_points(c.bytes.data(), c.bytes.size()), c.shown);
        // The same characters as UTF-8 for the files: the bytes themselves where they are UTF-8.
        std::string utf8;
        for (char32_t cp : c.shown) {
            if (cp < 0x80) utf8 += static_cast<char>(cp);
            else if (cp < 0x800) utf8 += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
            else if (cp < 0x10000)
                utf8 += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))};
            else
                utf8 += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        }
        EXPECT_EQ(plat::text_utf8(c.bytes.data(), c.bytes.size()), utf8);
    }
}

// TextOut takes the bytes and their count as the program gives them and draws the characters:
// "é" in UTF-8 (two bytes) is the glyph and the advance of "é" in Windows-1252 (one byte), also
// where the alignment needs the width; a character beyond Windows-1252 draws its own glyph.
TEST_F(GdiText, Utf8TextDrawsItsCharacters) {
    auto draw = [](const std::string& s, UINT align) {
        plat::Raster r(120, 20);
        HDC dc = plat::create_surface_dc(&r);
        SetTextAlign(dc, align);
        TextOut(dc, 60, 2, s.data(), static_cast<int>(s.size()));
        plat::release_surface_dc(dc);
        return r;
    };
    for (UINT align : {TA_LEFT | TA_TOP, TA_CENTER | TA_TOP, TA_RIGHT | TA_TOP}) {
        SCOPED_TRACE(align);
        EXPECT_EQ(draw("Caf\xC3\xA9 \xC3\x9C", align).pixels, draw("Caf\xE9 \xDC", align).pixels);
    }
    EXPECT_EQ(plat::gdi::text_width("\xC3\xA9", 2), plat::gdi::text_width("\xE9", 1));
    plat::Raster omega = draw("\xCE\xA9", TA_LEFT | TA_TOP);
    Box ink = extent(omega, 0);
    ASSERT_FALSE(ink.empty());
    EXPECT_NE(omega.pixels, draw("\xCE", TA_LEFT | TA_TOP).pixels);
    EXPECT_NE(omega.pixels, draw("O", TA_LEFT | TA_TOP).pixels);
    EXPECT_NE(plat::gdi::text_width("\xCE\xA9", 2), plat::gdi::text_width("\xCE", 1) + plat::gdi::text_width("\xA9", 1));
    EXPECT_LE(ink.right, 60 + plat::gdi::text_width("\xCE\xA9", 2) + 1);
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
