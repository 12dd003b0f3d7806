// The pixel rules: lines without their end point, rectangles on l..r-1 and t..b-1, all clipped.
#include <algorithm>
#include <cstdlib>

#include "gdi/gdi.h"

namespace plat::gdi {
namespace {

// The patterns, in pixels on and off from the start of a chain of lines (MoveTo or selecting the
// pen starts a new chain), so clipping never shifts them: dotted two on, two off; dashed six on,
// four off; dash-dot six on, two off, two on, two off.
constexpr int kDot[] = {2, 2};
constexpr int kDash[] = {6, 4};
constexpr int kDashDot[] = {6, 2, 2, 2};

// Whether step `step` of a chain is on in `pattern` (runs times `scale`).
bool pattern_on(const int* pattern, int count, long step, int scale) {
    long period = 0;
    for (int i = 0; i < count; ++i) period += pattern[i] * scale;
    long at = step % period;
    for (int i = 0; i < count; ++i) {
        at -= pattern[i] * scale;
        if (at < 0) return i % 2 == 0;
    }
    return false;
}

}  // namespace

int drawn_pen_style(int style) {
    switch (style) {
        case PS_DASH:
        case PS_DOT:
        case PS_DASHDOT:
        case kPsNull: return style;
        default: return PS_SOLID;
    }
}

const int* dash_pattern(int style, int* count) {
    switch (style) {
        case PS_DOT: *count = 2; return kDot;
        case PS_DASH: *count = 2; return kDash;
        case PS_DASHDOT: *count = 4; return kDashDot;
        default: *count = 0; return nullptr;
    }
}

bool hatch_on(int x, int y) { return ((x + y) & 7) == 0 || ((x - y) & 7) == 0; }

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
    int runs = 0;
    const int* pattern = dash_pattern(pen.style, &runs);
    for (long long i = lo; i <= hi; ++i) {
        if (pattern && !pattern_on(pattern, runs, start + static_cast<long>(i), static_cast<int>(s))) continue;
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

namespace {

// The inside of a hatched rectangle, raster pixels [x0, x1) x [y0, y1): each logical pixel's block
// in the brush's colour where the hatch sets it, else in the background's.
void fill_hatched(Raster& r, int x0, int y0, int x1, int y1, const Brush& brush, int scale, COLORREF bkColor,
                  bool opaque) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, r.width);
    y1 = std::min(y1, r.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool on = hatch_on(x / scale, y / scale);
            if (on || opaque) r.pixels[static_cast<size_t>(y) * r.width + x] = on ? brush.color : bkColor;
        }
}

}  // namespace

void draw_rectangle(Raster& r, int l, int t, int rr, int b, const Pen& pen, const Brush& brush,
                    int scale, COLORREF bkColor, bool opaque) {
    if (scale < 1) scale = 1;
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    if (l == rr || t == b) return;
    // The inside is the same with or without a border: a null pen leaves the border pixels as
    // they were rather than widening the fill.
    if (brush.style == kBsSolid)
        fill_rect(r, (l + 1) * scale, (t + 1) * scale, (rr - 1) * scale, (b - 1) * scale, brush.color);
    else if (brush.style == kBsHatched)
        fill_hatched(r, (l + 1) * scale, (t + 1) * scale, (rr - 1) * scale, (b - 1) * scale, brush, scale, bkColor,
                     opaque);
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
