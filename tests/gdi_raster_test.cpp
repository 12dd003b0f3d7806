// The pixel rules of lines and rectangles on a raster, clipping, pens, and handles that are not valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

struct Surface {
    plat::Raster raster;
    HDC dc;
    Surface(int w, int h, COLORREF fill = kWhite) : raster(w, h, fill), dc(plat::create_surface_dc(&raster)) {}
    ~Surface() { plat::release_surface_dc(dc); }
    COLORREF at(int x, int y) const { return raster.at(x, y); }
    int count(COLORREF c) const {
        int n = 0;
        for (COLORREF p : raster.pixels) n += p == c;
        return n;
    }
    // The picture as text, one row a line: '#' for `ink`, '.' for anything else.
    std::string row(int y, COLORREF ink) const {
        std::string s;
        for (int x = 0; x < raster.width; ++x) s += at(x, y) == ink ? '#' : '.';
        return s;
    }
};

TEST(GdiRaster, LineStopsBeforeItsEndPointAndMovesThere) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {
        {2, 3, 9, 3}, {9, 3, 2, 3},   // horizontal, both ways
        {4, 1, 4, 8}, {4, 8, 4, 1},   // vertical
        {1, 1, 7, 7}, {7, 1, 1, 7},   // diagonals
        {0, 0, 11, 4}, {11, 9, 0, 5}, // shallow
        {3, 0, 5, 9}, {6, 9, 1, 0},   // steep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        Surface s(12, 10);
        MoveTo(s.dc, c.x0, c.y0);
        ASSERT_TRUE(LineTo(s.dc, c.x1, c.y1));
        int steps = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
        EXPECT_EQ(s.count(kBlack), steps);
        EXPECT_EQ(s.at(c.x0, c.y0), kBlack);
        EXPECT_EQ(s.at(c.x1, c.y1), kWhite);
        // Every drawn pixel but the start touches another one: the line is connected.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                if (s.at(x, y) != kBlack || (x == c.x0 && y == c.y0)) continue;
                bool touches = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx || dy) && s.raster.inside(x + dx, y + dy) &&
                            s.at(x + dx, y + dy) == kBlack)
                            touches = true;
                EXPECT_TRUE(touches) << "lone pixel at " << x << "," << y;
            }
        DWORD pos = MoveTo(s.dc, 0, 0);
        EXPECT_EQ(LOWORD(pos), c.x1);
        EXPECT_EQ(HIWORD(pos), c.y1);
    }
}

TEST(GdiRaster, ChainedLinesMeetWithoutGapsOrOverlap) {
    Surface s(10, 10);
    MoveTo(s.dc, 1, 1);
    LineTo(s.dc, 8, 1);
    LineTo(s.dc, 8, 8);
    LineTo(s.dc, 1, 8);
    LineTo(s.dc, 1, 1);
    EXPECT_EQ(s.count(kBlack), 28);
    EXPECT_EQ(s.row(1, kBlack), ".########.");
    EXPECT_EQ(s.row(4, kBlack), ".#......#.");
}

TEST(GdiRaster, RectangleBorderAndFill) {
    Surface s(12, 9, kGrey);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(s.dc, red);
    ASSERT_TRUE(Rectangle(s.dc, 2, 1, 10, 7));
    // Border on x = 2..9 and y = 1..6; inside red; the rest untouched.
    const char* want[] = {
        "............", "..########..", "..#rrrrrr#..", "..#rrrrrr#..", "..#rrrrrr#..",
        "..#rrrrrr#..", "..########..", "............", "............",
    };
    for (int y = 0; y < 9; ++y) {
        std::string got;
        for (int x = 0; x < 12; ++x)
            got += s.at(x, y) == kBlack ? '#' : s.at(x, y) == kRed ? 'r' : '.';
        EXPECT_EQ(got, want[y]) << "row " << y;
    }
    EXPECT_EQ(s.count(kGrey), 12 * 9 - 8 * 6);
    DeleteObject(red);
}

TEST(GdiRaster, RectangleWithDefaultsIsBlackOnWhite) {
    Surface s(6, 6, kGrey);
    Rectangle(s.dc, 0, 0, 5, 5);
    EXPECT_EQ(s.at(0, 0), kBlack);
    EXPECT_EQ(s.at(4, 4), kBlack);
    EXPECT_EQ(s.at(2, 2), kWhite);
    EXPECT_EQ(s.at(5, 5), kGrey);
}

TEST(GdiRaster, NullPenAndNullBrush) {
    Surface a(8, 8, kGrey);
    SelectObject(a.dc, GetStockObject(NULL_PEN));
    Rectangle(a.dc, 1, 1, 7, 7);
    MoveTo(a.dc, 0, 0);
    LineTo(a.dc, 8, 0);
    EXPECT_EQ(a.count(kBlack), 0);
    EXPECT_EQ(a.at(1, 1), kGrey);   // no border
    EXPECT_EQ(a.at(3, 3), kWhite);  // the inside is still filled
    EXPECT_EQ(a.count(kWhite), 4 * 4);

    Surface b(8, 8, kGrey);
    SelectObject(b.dc, GetStockObject(NULL_BRUSH));
    Rectangle(b.dc, 1, 1, 7, 7);
    EXPECT_EQ(b.count(kBlack), 20);
    EXPECT_EQ(b.at(3, 3), kGrey);
}

TEST(GdiRaster, DrawingIsClippedToTheSurface) {
    Surface s(20, 10, kGrey);
    MoveTo(s.dc, -10, 5);
    LineTo(s.dc, 100, 5);
    EXPECT_EQ(s.row(5, kBlack), std::string(20, '#'));
    Rectangle(s.dc, -5, -5, 25, 3);  // border outside but for its bottom side
    EXPECT_EQ(s.row(2, kBlack), std::string(20, '#'));
    EXPECT_EQ(s.row(0, kWhite), std::string(20, '#'));

    // Far outside, and across from far outside: no crash, and only what lies on the surface.
    Surface f(20, 10);
    MoveTo(f.dc, -1000000, -1000000);
    LineTo(f.dc, 1000000, -1000000);
    Rectangle(f.dc, 100000, 100000, 2000000, 2000000);
    Rectangle(f.dc, -2000000, -2000000, -100000, -100000);
    EXPECT_EQ(f.count(kBlack), 0);
    MoveTo(f.dc, -1000000, 3);
    LineTo(f.dc, 1000000, 3);
    EXPECT_EQ(f.row(3, kBlack), std::string(20, '#'));
    Rectangle(f.dc, -1000000, -1000000, 1000000, 1000000);  // covers everything with white
    EXPECT_EQ(f.count(kWhite), 200);
}

// The dotted pen is two pixels on, two off, counted from the start of a chain of lines.
TEST(GdiRaster, DottedPenPatternIsContinuous) {
    Surface s(16, 4);
    HPEN dot = CreatePen(PS_DOT, 1, kRed);
    SelectObject(s.dc, dot);
    MoveTo(s.dc, 0, 0);
    LineTo(s.dc, 16, 0);
    EXPECT_EQ(s.row(0, kRed), "##..##..##..##..");

    // Clipping does not restart the pattern: it runs on from the line's real start.
    MoveTo(s.dc, -3, 1);
    LineTo(s.dc, 16, 1);
    EXPECT_EQ(s.row(1, kRed), ".##..##..##..##.");

    // A chain carries the pattern on from one segment to the next.
    MoveTo(s.dc, 0, 2);
    LineTo(s.dc, 3, 2);
    LineTo(s.dc, 16, 2);
    EXPECT_EQ(s.row(2, kRed), s.row(0, kRed));

    // And so does a rectangle's border, round its corners.
    Surface r(6, 6);
    SelectObject(r.dc, dot);
    SelectObject(r.dc, GetStockObject(NULL_BRUSH));
    Rectangle(r.dc, 0, 0, 6, 6);
    EXPECT_EQ(r.row(0, kRed), "##..##");
    EXPECT_EQ(r.row(5, kRed), "..##..");
    EXPECT_EQ(r.count(kRed), 10);
    DeleteObject(dot);
}

// Dashed six on, four off; dash-dot six on, two off, two on, two off: each from the start of its
// chain, on round a chain's corner and through a clipped start as the dotted pen's.
TEST(GdiRaster, DashedPensRunTheirPatternsAlongAChain) {
    struct Case {
        int style;
        std::string steps;  // the first 30 steps of a chain
    } cases[] = {
        {PS_DASH, "######....######....######...."},
        {PS_DASHDOT, "######..##..######..##..######"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Surface s(24, 3);
        HPEN pen = CreatePen(c.style, 1, kRed);
        SelectObject(s.dc, pen);
        MoveTo(s.dc, 0, 0);
        LineTo(s.dc, 24, 0);
        EXPECT_EQ(s.row(0, kRed), c.steps.substr(0, 24));
        MoveTo(s.dc, 0, 1);
        LineTo(s.dc, 7, 1);
        LineTo(s.dc, 24, 1);
        EXPECT_EQ(s.row(1, kRed), c.steps.substr(0, 24));
        MoveTo(s.dc, -5, 2);
        LineTo(s.dc, 24, 2);
        EXPECT_EQ(s.row(2, kRed), c.steps.substr(5, 24));
        DeleteObject(pen);
    }
}

// A hatched brush fills the inside with both diagonals every 8 pixels of the page, so two
// rectangles side by side join into one pattern; the gaps take the background colour, or keep
// their pixels when the background is transparent.
TEST(GdiRaster, HatchedBrushFillsTheInsideWithThePagesDiagonals) {
    Surface s(18, 10, kGrey);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kRed);
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, kRed), nullptr);  // no other hatch is drawn
    SelectObject(s.dc, hatch);
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    Rectangle(s.dc, 0, 0, 10, 10);
    Rectangle(s.dc, 8, 0, 18, 10);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 17; ++x) {
            bool on = (x + y) % 8 == 0 || (x - y + 16) % 8 == 0;
            EXPECT_EQ(s.at(x, y), on ? kRed : kWhite) << x << "," << y;
        }
    EXPECT_EQ(s.at(0, 0), kGrey);  // the null pen's border stays as it was

    Surface t(10, 10, kGrey);
    SelectObject(t.dc, hatch);
    SetBkMode(t.dc, TRANSPARENT);
    Rectangle(t.dc, 0, 0, 10, 10);
    EXPECT_EQ(t.row(4, kRed), "....#.....");  // the diagonals cross at (4, 4)
    EXPECT_EQ(t.at(2, 4), kGrey);
    SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
}

TEST(GdiRaster, DefaultsOfANewDc) {
    Surface s(4, 4);
    EXPECT_EQ(SetTextColor(s.dc, kRed), kBlack);
    EXPECT_EQ(SetBkColor(s.dc, kRed), kWhite);
    EXPECT_EQ(SetBkMode(s.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetTextAlign(s.dc, TA_CENTER), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(MoveTo(s.dc, 1, 1), 0u);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_EQ(SelectObject(s.dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(s.dc, GetStockObject(NULL_BRUSH)), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
}

TEST(GdiRaster, PenDeletedWhileSelectedStillDraws) {
    Surface s(8, 2);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(s.dc, pen);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));
    CreatePen(PS_SOLID, 1, kGrey);  // whatever comes next must not take its place
    MoveTo(s.dc, 0, 0);
    LineTo(s.dc, 8, 0);
    EXPECT_EQ(s.row(0, kRed), "########");
    EXPECT_EQ(SelectObject(s.dc, pen), nullptr);
}

TEST(GdiRaster, FillRectFillsLeftTopUpToRightBottom) {
    Surface s(6, 4, kGrey);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT rc = {1, 1, 4, 3};
    EXPECT_EQ(FillRect(s.dc, &rc, red), 1);
    EXPECT_EQ(s.row(1, kRed), ".###..");
    EXPECT_EQ(s.row(2, kRed), ".###..");
    EXPECT_EQ(s.count(kRed), 6);
    EXPECT_EQ(s.count(kBlack), 0);  // no pen involved
    DeleteObject(red);
    EXPECT_EQ(FillRect(s.dc, &rc, red), 0);
}

TEST(GdiRaster, NullAndStaleHandlesFailCleanly) {
    HDC stale = plat::create_surface_dc(nullptr);
    EXPECT_EQ(stale, nullptr);
    plat::Raster r(4, 4);
    HDC gone = plat::create_surface_dc(&r);
    plat::release_surface_dc(gone);
    HPEN deadPen = CreatePen(PS_SOLID, 1, kRed);
    DeleteObject(deadPen);
    TEXTMETRIC tm;
    RECT rc = {0, 0, 1, 1};
    for (HDC dc : {static_cast<HDC>(nullptr), gone}) {
        EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
        EXPECT_FALSE(Rectangle(dc, 0, 0, 2, 2));
        EXPECT_EQ(MoveTo(dc, 1, 1), 0u);
        EXPECT_FALSE(LineTo(dc, 2, 2));
        EXPECT_EQ(SetTextAlign(dc, TA_RIGHT), 0u);
        EXPECT_EQ(SetTextColor(dc, kRed), 0u);
        EXPECT_EQ(SetBkColor(dc, kRed), 0u);
        EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
        EXPECT_FALSE(TextOut(dc, 0, 0, "x", 1));
        EXPECT_FALSE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(FillRect(dc, &rc, GetStockObject(WHITE_BRUSH)), 0);
        EXPECT_FALSE(DeleteDC(dc));
        EXPECT_EQ(CloseMetaFile(dc), nullptr);
        EXPECT_FALSE(PlayMetaFile(dc, nullptr));
        EXPECT_EQ(CreateCompatibleBitmap(dc, 4, 4), nullptr);
        EXPECT_EQ(plat::dc_raster(dc), nullptr);
    }
    HDC live = plat::create_surface_dc(&r);
    EXPECT_EQ(SelectObject(live, nullptr), nullptr);
    EXPECT_EQ(SelectObject(live, deadPen), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(CreatePenIndirect(nullptr), nullptr);
    EXPECT_EQ(GetStockObject(42), nullptr);
    EXPECT_FALSE(TextOut(live, 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOut(live, 0, 0, "abc", -1));
    EXPECT_FALSE(GetTextMetrics(live, nullptr));
    EXPECT_FALSE(DeleteDC(live));  // a window's DC goes back through its own release
    EXPECT_EQ(plat::dc_raster(live), &r);
    plat::release_surface_dc(live);
    EXPECT_EQ(plat::bitmap_raster(deadPen), nullptr);
    EXPECT_FALSE(DeleteMetaFile(nullptr));
    EXPECT_EQ(CopyMetaFile(nullptr, nullptr), nullptr);
}

}  // namespace
