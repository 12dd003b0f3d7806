// The pixel rules: lines without their end point, rectangles on l..r-1 and t..b-1, all clipped.
#include <algorithm>
#include <cstdlib>

#include "gdi/gdi.h"

namespace plat::gdi {
namespace {

// The dotted pen: two pixels on, two off, counted from the start of a chain of lines (MoveTo or
// selecting the pen starts a new chain), so clipping never shifts the pattern. At scale s the runs
// are s times as long.
constexpr long kDotPeriod = 4;
constexpr long kDotOn = 2;

bool dot_on(long step, int scale) { return (step % (kDotPeriod * scale)) < kDotOn * scale; }

}  // namespace

// At scale 1, step i of a line of n steps lies at round(i * minor / n) along the minor axis
// (halves away from the start), in closed form so a clipped line can start at its first visible
// step. At scale s a logical pixel is an s x s block: the line takes n * s steps across the blocks
// it passes, from the edge of the first block it enters by, and each step sets s pixels across
// the minor axis. A horizontal or vertical line is thus exactly its scale-1 pixels enlarged.
void draw_line(Raster& r, int x0, int y0, int x1, int y1, const Pen& pen, long* phase, int scale) {
    const long long s = scale < 1 ? 1 : scale;
    long long dx = static_cast<long long>(x1) - x0;
    long long dy = static_cast<long long>(y1) - y0;
    long long adx = std::llabs(dx), ady = std::llabs(dy);
    long long n = std::max(adx, ady) * s;
    long start = *phase;
    *phase += static_cast<long>(n);
    if (n == 0 || pen.style == kPsNull || r.width <= 0 || r.height <= 0) return;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool xMajor = adx >= ady;
    long long minor = (xMajor ? ady : adx) * s;
    int ms = xMajor ? sx : sy;
    int ns = xMajor ? sy : sx;
    // The first step's major coordinate: the near edge of the first block in the line's direction.
    long long m0 = (xMajor ? x0 : y0) * s + (ms < 0 ? s - 1 : 0);
    long long n0 = (xMajor ? y0 : x0) * s;
    long long limit = xMajor ? r.width : r.height;
    long long across = xMajor ? r.height : r.width;
    // Steps whose major coordinate falls on the raster.
    long long lo, hi;
    if (ms > 0) {
        lo = -m0;
        hi = limit - 1 - m0;
    } else {
        lo = m0 - (limit - 1);
        hi = m0;
    }
    lo = std::max(lo, 0LL);
    hi = std::min(hi, n - 1);
    for (long long i = lo; i <= hi; ++i) {
        if (pen.style == PS_DOT && !dot_on(start + static_cast<long>(i), static_cast<int>(s))) continue;
        long long off = (2 * i * minor + n) / (2 * n);
        long long major = m0 + ms * i;
        long long first = n0 + ns * off;
        long long a = std::max(first, 0LL), b = std::min(first + s, across);
        for (long long m = a; m < b; ++m) {
            long long x = xMajor ? major : m;
            long long y = xMajor ? m : major;
            r.pixels[static_cast<size_t>(y) * r.width + static_cast<size_t>(x)] = pen.color;
        }
    }
}

void fill_rect(Raster& r, int l, int t, int rr, int b, COLORREF c) {
    int x0 = std::max(l, 0), x1 = std::min(rr, r.width);
    int y0 = std::max(t, 0), y1 = std::min(b, r.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y)
        std::fill(r.pixels.begin() + static_cast<long>(y) * r.width + x0,
                  r.pixels.begin() + static_cast<long>(y) * r.width + x1, c);
}

void draw_rectangle(Raster& r, int l, int t, int rr, int b, const Pen& pen, const Brush& brush,
                    int scale) {
    if (scale < 1) scale = 1;
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    if (l == rr || t == b) return;
    // The inside is the same with or without a border: a null pen leaves the border pixels as
    // they were rather than widening the fill.
    if (brush.style == kBsSolid)
        fill_rect(r, (l + 1) * scale, (t + 1) * scale, (rr - 1) * scale, (b - 1) * scale, brush.color);
    if (pen.style == kPsNull) return;
    if (rr - l == 1 && b - t == 1) {
        fill_rect(r, l * scale, t * scale, (l + 1) * scale, (t + 1) * scale, pen.color);
        return;
    }
    // The border as one chain, clockwise from the top-left corner, each side ending where the
    // next begins: every border pixel is drawn once and a dotted pattern runs on round the corners.
    long phase = 0;
    draw_line(r, l, t, rr - 1, t, pen, &phase, scale);
    draw_line(r, rr - 1, t, rr - 1, b - 1, pen, &phase, scale);
    draw_line(r, rr - 1, b - 1, l, b - 1, pen, &phase, scale);
    draw_line(r, l, b - 1, l, t, pen, &phase, scale);
}

}  // namespace plat::gdi
