// Memory DCs, compatible bitmaps and GetDIBits: the 16-colour conversion and the DIB's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

// The 16 colours in the index order of a 4-bit DIB.
const COLORREF kColours[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

struct Bitmap {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    HGDIOBJ old;
    int width, height;
    Bitmap(int w, int h) : bmp(CreateCompatibleBitmap(mem, w, h)), old(SelectObject(mem, bmp)), width(w), height(h) {}
    ~Bitmap() {
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    void set(int x, int y, COLORREF c) {
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HGDIOBJ prev = SelectObject(mem, pen);
        MoveTo(mem, x, y);
        LineTo(mem, x + 1, y);
        SelectObject(mem, prev);
        DeleteObject(pen);
    }
    // The whole bitmap as a DIB of `bpp` bits, bottom row first.
    std::vector<uint8_t> dib(int bpp, int* lines = nullptr, BITMAPINFO* out = nullptr) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colours[16];
        } info{};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        info.h.biWidth = width;
        info.h.biHeight = height;
        info.h.biPlanes = 1;
        info.h.biBitCount = static_cast<WORD>(bpp);
        size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
        std::vector<uint8_t> bits(stride * height, 0xEE);
        int n = GetDIBits(mem, bmp, 0, static_cast<UINT>(height), bits.data(),
                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
        if (lines) *lines = n;
        if (out) std::memcpy(out, &info, sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD));
        colourTable.assign(info.colours, info.colours + 16);
        return bits;
    }
    std::vector<RGBQUAD> colourTable;
};

// An odd-width picture with no symmetry, in distinct colours: a red/blue or a row-order swap,
// or a nibble order slip, each changes the bytes.
TEST(GdiBitmap, OddWidthPictureInSixteenColours) {
    const int picture[3][5] = {{9, 10, 12, 15, 0}, {11, 13, 14, 7, 8}, {1, 2, 4, 3, 9}};
    Bitmap b(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) b.set(x, y, kColours[picture[y][x]]);
    int lines = 0;
    EXPECT_EQ(b.dib(4, &lines), (std::vector<uint8_t>{0x12, 0x43, 0x90, 0x00,    // bottom row first,
                                                      0xBD, 0xE7, 0x80, 0x00,    // left pixel high,
                                                      0x9A, 0xCF, 0x00, 0x00})); // padded to 4 bytes
    EXPECT_EQ(lines, 3);
    // 24 bits: blue, green, red per pixel, rows bottom first, padded from 15 to 16 bytes.
    std::vector<uint8_t> rgb = b.dib(24, &lines);
    ASSERT_EQ(rgb.size(), 48u);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{0, 0, 128, 0, 128, 0}));
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 32, rgb.begin() + 38), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0}));
    EXPECT_EQ(rgb[15], 0);
}

TEST(GdiBitmap, EachStandardColourIsItsOwnIndexAndTheTableIsFilled) {
    Bitmap b(17, 1);
    for (int i = 0; i < 16; ++i) b.set(i, 0, kColours[i]);
    std::vector<uint8_t> bits = b.dib(4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((i % 2 ? bits[i / 2] & 0x0F : bits[i / 2] >> 4), i) << i;
    EXPECT_EQ(bits[8] >> 4, 15);  // the 17th pixel, still white as the bitmap was made
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(b.colourTable[i].rgbRed, GetRValue(kColours[i])) << i;
        EXPECT_EQ(b.colourTable[i].rgbGreen, GetGValue(kColours[i])) << i;
        EXPECT_EQ(b.colourTable[i].rgbBlue, GetBValue(kColours[i])) << i;
        EXPECT_EQ(b.colourTable[i].rgbReserved, 0) << i;
    }
}

TEST(GdiBitmap, NearestColourAndTiesToTheLowerIndex) {
    struct Case {
        COLORREF colour;
        int index;
    } cases[] = {
        {RGB(64, 0, 0), 0},       // black and dark red are equally near
        {RGB(64, 64, 0), 0},      // black and dark yellow
        {RGB(128, 64, 0), 1},     // dark red and dark yellow
        {RGB(160, 160, 160), 7},  // grey and light grey
        {RGB(0, 64, 128), 4},     // dark blue and dark cyan
        {RGB(250, 5, 5), 9},
        {RGB(5, 5, 250), 12},
        {RGB(200, 200, 200), 8},
        {RGB(100, 100, 100), 7},
        {RGB(240, 240, 250), 15},
        {RGB(0, 0, 192), 12},     // 63 from blue, 64 from dark blue
    };
    Bitmap b(11, 1);
    for (int i = 0; i < 11; ++i) b.set(i, 0, cases[i].colour);
    std::vector<uint8_t> bits = b.dib(4);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ((i % 2 ? bits[i / 2] & 0x0F : bits[i / 2] >> 4), cases[i].index)
            << "colour " << std::hex << cases[i].colour;
}

TEST(GdiBitmap, ScanLinesAndSizeOnly) {
    Bitmap b(3, 4);
    for (int y = 0; y < 4; ++y) b.set(0, y, kColours[y + 1]);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[16];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 3;
    info.h.biHeight = 4;
    info.h.biPlanes = 1;
    info.h.biBitCount = 4;
    BITMAPINFO* bi = reinterpret_cast<BITMAPINFO*>(&info);
    // No buffer: only the image size, and the number of lines there would be.
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 0, 4, nullptr, bi, DIB_RGB_COLORS), 4);
    EXPECT_EQ(info.h.biSizeImage, 16u);
    // Scan line 1 counts from the bottom: the third row from the top.
    uint8_t row[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 1, 1, row, bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(row[0], 0x3F);
    EXPECT_EQ(row[1], 0xF0);
    std::vector<uint8_t> many(16 * 4);
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 2, 100, many.data(), bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 4, 1, many.data(), bi, DIB_RGB_COLORS), 0);
    // What GetDIBits refuses.
    info.h.biBitCount = 8;
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 0, 4, many.data(), bi, DIB_RGB_COLORS), 0);
    info.h.biBitCount = 4;
    EXPECT_EQ(GetDIBits(nullptr, b.bmp, 0, 4, many.data(), bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(b.mem, GetStockObject(BLACK_PEN), 0, 4, many.data(), bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(b.mem, b.bmp, 0, 4, many.data(), nullptr, DIB_RGB_COLORS), 0);
}

// The export's own call: 560 x 440 into 123200 bytes, a new bitmap being white throughout.
TEST(GdiBitmap, ExportSizedBitmapStartsWhite) {
    Bitmap b(560, 440);
    int lines = 0;
    std::vector<uint8_t> bits = b.dib(4, &lines);
    EXPECT_EQ(lines, 440);
    ASSERT_EQ(bits.size(), 123200u);
    EXPECT_EQ(bits, std::vector<uint8_t>(123200, 0xFF));
}

TEST(GdiBitmap, MemoryDcAndBitmapSelection) {
    HDC mem = CreateCompatibleDC(nullptr);
    ASSERT_NE(mem, nullptr);
    const plat::Raster* first = plat::dc_raster(mem);
    ASSERT_NE(first, nullptr);  // a 1 x 1 bitmap is there from the start
    EXPECT_EQ(first->width, 1);
    HBITMAP a = CreateCompatibleBitmap(mem, 4, 3);
    HBITMAP b = CreateCompatibleBitmap(mem, 2, 2);
    HGDIOBJ stock = SelectObject(mem, a);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(plat::bitmap_raster(stock), first);
    EXPECT_EQ(SelectObject(mem, b), a);
    EXPECT_EQ(plat::dc_raster(mem), plat::bitmap_raster(b));
    EXPECT_EQ(SelectObject(mem, stock), b);
    EXPECT_EQ(plat::bitmap_raster(a)->width, 4);
    EXPECT_EQ(plat::bitmap_raster(a)->pixels, std::vector<COLORREF>(12, 0x00FFFFFF));

    // A bitmap cannot go into a window's DC; nor can sizes that make no bitmap.
    plat::Raster r(2, 2);
    HDC window = plat::create_surface_dc(&r);
    EXPECT_EQ(SelectObject(window, a), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(window, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(window, -3, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(window, 1 << 20, 1 << 20), nullptr);
    plat::release_surface_dc(window);

    // Deleted while selected: drawing goes on into it without harm until it is replaced.
    SelectObject(mem, a);
    EXPECT_TRUE(DeleteObject(a));
    MoveTo(mem, 0, 0);
    EXPECT_TRUE(LineTo(mem, 4, 0));
    EXPECT_EQ(plat::dc_raster(mem)->at(3, 0), 0u);
    EXPECT_EQ(SelectObject(mem, stock), a);
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(mem));
    DeleteObject(b);
}

}  // namespace
