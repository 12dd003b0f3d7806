// Memory device contexts, compatible bitmaps, and their conversion to device-independent bitmaps.
#include <algorithm>
#include <cstring>

#include "gdi/gdi.h"
#include "resources.h"

using namespace plat;
using namespace plat::gdi;

namespace {

// The colour table of a 4-bit DIB: the 16 standard colours, in the order of their indices.
struct Palette16 {
    RGBQUAD entry[16];
    Palette16() {
        for (int i = 0; i < 16; ++i) {
            COLORREF c = standard_color(i);
            entry[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        }
    }
};
const Palette16 kPalette16;

// A bitmap larger than this is refused rather than risking an allocation failure mid-paint.
constexpr long long kMaxPixels = 64LL << 20;

// The nearest of the 16 colours by squared RGB distance; the lower index wins a tie.
uint8_t nearest16(COLORREF c) {
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        const RGBQUAD& e = kPalette16.entry[i];
        long dr = r - e.rgbRed, dg = g - e.rgbGreen, db = b - e.rgbBlue;
        long dist = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !dc(hdc)) return nullptr;  // null means "compatible with the screen"
    auto d = std::make_unique<Dc>();
    d->kind = DcKind::Memory;
    return add_dc(std::move(d));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!dc(hdc) || width <= 0 || height <= 0) return nullptr;
    if (static_cast<long long>(width) * height > kMaxPixels) return nullptr;
    Object o;
    o.kind = ObjKind::Bitmap;
    o.bitmap = std::make_shared<Raster>(width, height);
    return add_object(o);
}

BOOL DeleteDC(HDC hdc) {
    Dc* d = dc(hdc);
    if (!d || d->kind == DcKind::Surface) return FALSE;  // window DCs go back through ReleaseDC
    remove_dc(hdc);  // a metafile DC deleted unclosed is abandoned; its file stays empty
    return TRUE;
}

// Rows of the DIB come bottom first when biHeight is positive (top first when negative); row k of
// `bits` is scan line startScan + k. The header's width and height describe the caller's buffer;
// pixels outside the bitmap read as white.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits,
              BITMAPINFO* info, UINT usage) {
    Object* o = object(bitmap);
    if (!dc(hdc) || !o || o->kind != ObjKind::Bitmap || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if ((bpp != 4 && bpp != 24) || h.biWidth <= 0 || h.biHeight == 0) return 0;
    long long width = h.biWidth;
    long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    long long stride = ((width * bpp + 31) / 32) * 4;
    if (stride * height > 0xFFFFFFFFLL) return 0;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    if (startScan >= height) return 0;
    long long lines = std::min<long long>(scanLines, height - startScan);
    if (!bits) return static_cast<int>(lines);

    const Raster& src = *o->bitmap;
    if (bpp == 4) std::memcpy(info->bmiColors, kPalette16.entry, sizeof kPalette16.entry);
    uint8_t* out = static_cast<uint8_t*>(bits);
    COLORREF lastColor = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (long long k = 0; k < lines; ++k) {
        long long scan = startScan + k;
        long long y = h.biHeight > 0 ? height - 1 - scan : scan;
        uint8_t* row = out + k * stride;
        std::memset(row, 0, static_cast<size_t>(stride));
        for (long long x = 0; x < width; ++x) {
            COLORREF c = src.inside(static_cast<int>(x), static_cast<int>(y))
                             ? src.at(static_cast<int>(x), static_cast<int>(y))
                             : 0x00FFFFFF;
            if (bpp == 24) {
                row[x * 3] = GetBValue(c);
                row[x * 3 + 1] = GetGValue(c);
                row[x * 3 + 2] = GetRValue(c);
                continue;
            }
            if (c != lastColor) {
                lastColor = c;
                lastIndex = nearest16(c);
            }
            row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? lastIndex << 4 : lastIndex);
        }
    }
    return static_cast<int>(lines);
}
