// Drawing at an integer scale: lines, rectangles and fills as their scale-1 pixels enlarged, text in
// the enlarged cell, and a chart metafile replayed at a scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "win16.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Draws the same scene of axis-parallel lines (both ways, solid, dotted, dashed and dash-dot, some
// off the edge), rectangles with and without a border or fill, a hatched one, a one-pixel rectangle
// and a FillRect.
void scene(HDC dc) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HPEN dotted = CreatePen(PS_DOT, 1, kBlue);
    HPEN dashed = CreatePen(PS_DASH, 1, kRed);
    HPEN dashDot = CreatePen(PS_DASHDOT, 1, kBlue);
    HBRUSH yellow = CreateSolidBrush(kYellow);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kBlue);
    HGDIOBJ oldPen = SelectObject(dc, red);
    MoveTo(dc, 1, 1);
    LineTo(dc, 20, 1);
    LineTo(dc, 20, 12);
    LineTo(dc, 3, 12);   // leftwards
    LineTo(dc, 3, 4);    // upwards
    MoveTo(dc, -5, 14);
    LineTo(dc, 40, 14);  // through both edges
    SelectObject(dc, dotted);
    MoveTo(dc, 0, 16);
    LineTo(dc, 23, 16);
    LineTo(dc, 23, 2);
    MoveTo(dc, 22, 0);
    LineTo(dc, 22, 30);
    SelectObject(dc, dashed);
    MoveTo(dc, -3, 20);
    LineTo(dc, 29, 20);
    LineTo(dc, 29, 0);
    SelectObject(dc, dashDot);
    MoveTo(dc, 27, 22);
    LineTo(dc, 0, 22);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    Rectangle(dc, 14, 17, 27, 24);
    SelectObject(dc, yellow);
    Rectangle(dc, 5, 5, 11, 10);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 12, 5, 17, 10);
    SelectObject(dc, red);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 24, 2, 28, 9);
    Rectangle(dc, 26, 12, 27, 13);
    RECT r{8, 17, 13, 19};
    FillRect(dc, &r, yellow);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    DeleteObject(dotted);
    DeleteObject(dashed);
    DeleteObject(dashDot);
    DeleteObject(yellow);
    DeleteObject(hatch);
}

plat::Raster drawn(int w, int h, int scale, void (*draw)(HDC)) {
    plat::Raster r(w * scale, h * scale);
    HDC dc = plat::create_surface_dc(&r, scale);
    EXPECT_NE(dc, nullptr);
    draw(dc);
    plat::release_surface_dc(dc);
    return r;
}

plat::Raster enlarged(const plat::Raster& r, int s) {
    plat::Raster out(r.width * s, r.height * s);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.set(x, y, r.at(x / s, y / s));
    return out;
}

// The first pixel where two rasters differ, as "x,y", or "" when they are the same.
std::string firstDifference(const plat::Raster& a, const plat::Raster& b) {
    if (a.width != b.width || a.height != b.height)
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) return std::to_string(x) + "," + std::to_string(y);
    return "";
}

// The rows and columns that hold a pixel of `ink`: top, bottom (inclusive), left, right.
struct Box {
    int top = -1, bottom = -1, left = -1, right = -1;
};
Box inkBox(const plat::Raster& r, COLORREF ink) {
    Box b;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            if (r.at(x, y) != ink) continue;
            if (b.top < 0) b.top = y;
            b.bottom = y;
            if (b.left < 0 || x < b.left) b.left = x;
            if (x > b.right) b.right = x;
        }
    return b;
}

TEST(GdiScale, AxisLinesRectanglesAndFillsAreTheirScaleOnePixelsEnlarged) {
    plat::Raster one = drawn(30, 25, 1, scene);
    for (int s = 2; s <= plat::kMaxScale; ++s) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        EXPECT_EQ(firstDifference(drawn(30, 25, s, scene), enlarged(one, s)), "");
    }
}

TEST(GdiScale, ASlantedLineIsAnUnbrokenBandOfTheScaleWidth) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{1, 1, 13, 6}, {13, 9, 1, 2}, {2, 1, 7, 10}, {7, 10, 2, 0}, {1, 1, 9, 9}};
    for (const Case& c : cases) {
        for (int s = 1; s <= plat::kMaxScale; ++s) {
            SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1
                                            << " at scale " << s);
            plat::Raster r(16 * s, 12 * s);
            HDC dc = plat::create_surface_dc(&r, s);
            MoveTo(dc, c.x0, c.y0);
            LineTo(dc, c.x1, c.y1);
            plat::release_surface_dc(dc);
            bool xMajor = std::abs(c.x1 - c.x0) >= std::abs(c.y1 - c.y0);
            int from = (xMajor ? std::min(c.x0, c.x1) : std::min(c.y0, c.y1)) * s;
            int to = (xMajor ? std::max(c.x0, c.x1) : std::max(c.y0, c.y1)) * s;
            // Every step along the major axis sets exactly s pixels, one unbroken run of them.
            int steps = 0;
            for (int m = 0; m < (xMajor ? r.width : r.height); ++m) {
                int n = 0, first = -1, last = -1;
                for (int k = 0; k < (xMajor ? r.height : r.width); ++k) {
                    bool ink = (xMajor ? r.at(m, k) : r.at(k, m)) == kBlack;
                    if (!ink) continue;
                    ++n;
                    if (first < 0) first = k;
                    last = k;
                }
                if (n == 0) continue;
                ++steps;
                EXPECT_EQ(n, s) << "at " << m;
                EXPECT_EQ(last - first + 1, s) << "at " << m;
            }
            EXPECT_EQ(steps, to - from);
            // The start's block is set where the line enters it; the end's block is left out.
            int sx = c.x0 * s + (c.x1 < c.x0 ? s - 1 : 0), sy = c.y0 * s + (c.y1 < c.y0 ? s - 1 : 0);
            EXPECT_EQ(r.at(xMajor ? sx : c.x0 * s, xMajor ? c.y0 * s : sy), kBlack);
            EXPECT_EQ(r.at(c.x1 * s + (s - 1) / 2, c.y1 * s + (s - 1) / 2), kWhite);
        }
    }
}

TEST(GdiScale, TextStandsInTheEnlargedCell) {
    for (int s = 1; s <= plat::kMaxScale; ++s) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        plat::Raster r(60 * s, 60 * s, kRed);
        HDC dc = plat::create_surface_dc(&r, s);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(tm.tmHeight, 16);  // the program keeps laying out in logical units
        EXPECT_EQ(tm.tmAveCharWidth, 7);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        ASSERT_TRUE(TextOut(dc, 5, 4, "H", 1));
        SetTextAlign(dc, TA_LEFT | TA_BASELINE);
        SetBkMode(dc, TRANSPARENT);
        ASSERT_TRUE(TextOut(dc, 30, 40, "H", 1));
        plat::release_surface_dc(dc);

        // The opaque background is the cell: 16 * s rows from y * s, as wide as the advance.
        Box cell = inkBox(r, kWhite);
        EXPECT_EQ(cell.top, 4 * s);
        EXPECT_EQ(cell.bottom, 20 * s - 1);
        EXPECT_EQ(cell.left, 5 * s);
        int advance = plat::gdi::text_width("H", 1, s);
        EXPECT_EQ(cell.right, 5 * s + advance - 1);
        EXPECT_NEAR(advance, s * plat::gdi::text_width("H", 1, 1), s);

        // The face is 13 * s to the em: a capital H stands on the baseline and is about 0.73 em high.
        plat::Raster top(r.width, 30 * s);
        for (int y = 0; y < top.height; ++y)
            for (int x = 0; x < top.width; ++x) top.set(x, y, r.at(x, y));
        Box h = inkBox(top, kBlack);
        EXPECT_EQ(h.bottom, 4 * s + 13 * s - 1);
        EXPECT_NEAR(h.bottom - h.top + 1, 0.73 * 13 * s, 1.0 + 0.1 * s);
        Box b = inkBox(r, kBlack);
        EXPECT_EQ(b.bottom, 40 * s - 1);  // the second H, on the baseline at y = 40
    }
}

TEST(GdiScale, ScalesOutOfRangeAreRefused) {
    plat::Raster r(4, 4);
    EXPECT_EQ(plat::create_surface_dc(&r, 0), nullptr);
    EXPECT_EQ(plat::create_surface_dc(&r, plat::kMaxScale + 1), nullptr);
    EXPECT_EQ(plat::create_surface_dc(nullptr, 2), nullptr);
}

// A chart-like metafile on disk: a white page, a framed area, a dotted zero line, a curve, texts.
std::string recordChart(const std::string& path) {
    HDC mf = CreateMetaFile(path.c_str());
    EXPECT_NE(mf, nullptr);
    HPEN white = CreatePen(PS_SOLID, 1, kWhite);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HPEN dot = CreatePen(PS_DOT, 1, kBlue);
    SelectObject(mf, white);
    Rectangle(mf, 0, 0, 80, 60);
    SelectObject(mf, red);
    Rectangle(mf, 10, 5, 70, 45);
    SelectObject(mf, dot);
    MoveTo(mf, 10, 25);
    LineTo(mf, 70, 25);
    SelectObject(mf, red);
    MoveTo(mf, 10, 30);
    for (int x = 12; x < 70; x += 2) LineTo(mf, x, 25 + ((x * 7) % 17) - 8);
    SetTextColor(mf, kBlue);
    SetTextAlign(mf, TA_CENTER | TA_TOP);
    TextOut(mf, 40, 44, "0\xB0 Angle", 8);
    SetTextAlign(mf, TA_RIGHT | TA_TOP);
    TextOut(mf, 9, 0, "1.0", 3);
    HMETAFILE hmf = CloseMetaFile(mf);
    EXPECT_NE(hmf, nullptr);
    DeleteMetaFile(hmf);
    DeleteObject(white);
    DeleteObject(red);
    DeleteObject(dot);
    return path;
}

TEST(GdiScale, ChartReplayedAtAScale) {
    char dir[] = "/tmp/zv-scale-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = recordChart(std::string(dir) + "/chart.met");

    // At scale 1 it is what the window's replay draws.
    plat::Raster window(80, 60);
    HMETAFILE hmf = GetMetaFile(path.c_str());
    ASSERT_NE(hmf, nullptr);
    HDC dc = plat::create_surface_dc(&window);
    PlayMetaFile(dc, hmf);
    plat::release_surface_dc(dc);
    DeleteMetaFile(hmf);
    plat::Raster one(80, 60);
    std::string error;
    ASSERT_TRUE(plat::play_chart(path, &one, 1, &error)) << error;
    EXPECT_EQ(firstDifference(one, window), "");

    // At scale 2 the frame is that of scale 1 enlarged, and the texts are there.
    plat::Raster two(160, 120);
    ASSERT_TRUE(plat::play_chart(path, &two, 2, &error)) << error;
    plat::Raster big = enlarged(one, 2);
    for (int x = 20; x < 140; ++x) {
        EXPECT_EQ(two.at(x, 10), big.at(x, 10)) << x;
        EXPECT_EQ(two.at(x, 11), big.at(x, 11)) << x;
    }
    for (int y = 10; y < 90; ++y) EXPECT_EQ(two.at(139, y), big.at(139, y)) << y;
    Box texts = inkBox(two, kBlue);
    EXPECT_LT(texts.top, 2 * 16);  // the "1.0" in the top corner
    EXPECT_GT(texts.bottom, 2 * 44 + 8);

    // Failures draw nothing.
    plat::Raster untouched(10, 10, kYellow);
    EXPECT_FALSE(plat::play_chart(path, &untouched, 0, &error));
    EXPECT_NE(error.find("scale"), std::string::npos) << error;
    EXPECT_FALSE(plat::play_chart(path, &untouched, plat::kMaxScale + 1, &error));
    EXPECT_FALSE(plat::play_chart(std::string(dir) + "/missing.met", &untouched, 1, &error));
    EXPECT_NE(error.find("missing.met"), std::string::npos) << error;
    std::string junk = std::string(dir) + "/junk.met";
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a metafile at all", f);
    std::fclose(f);
    EXPECT_FALSE(plat::play_chart(junk, &untouched, 1, &error));
    EXPECT_NE(error.find("metafile"), std::string::npos) << error;
    for (COLORREF c : untouched.pixels) ASSERT_EQ(c, kYellow);

    unlink(junk.c_str());
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
