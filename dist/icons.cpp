// zavrikon-icons: the desktop's icons (PNG at any size, SVG) drawn from the program's own icon.
//
//   zavrikon-icons OUT.png SIZE    the icon at SIZE x SIZE pixels
//   zavrikon-icons OUT.svg         the icon as a few shapes, smooth at any size
//
// Run by the build. At 32 pixels the PNG is the resource script's ZAVRIK icon itself, pixel for
// pixel, so the window, the menu entry and the package show the same picture at the size it was
// drawn for. Every other size, and the SVG, come from the shapes that icon is made of (frame,
// grid, axes, waveform), traced below in its own 32-unit square: the waveform is anti-aliased by
// its coverage of each pixel, and the straight lines are kept on whole pixels, at least one wide,
// so that they stay crisp at 16 and 24 pixels too.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources.h"

namespace {

const char* gOut = nullptr;

[[noreturn]] void fail(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-icons: %s\n", reason.c_str());
    if (gOut) std::remove(gOut);
    std::exit(1);
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The shapes, in the resource icon's units (32 across, y down), painted in this order.
constexpr double kUnits = 32;
constexpr unsigned kFrame = 0x000080, kPaper = 0xffffff, kGrid = 0x808080, kAxis = 0x000000,
                   kWave = 0xff0000;

// An upright rectangle; a dashed one is a dotted line along its longer side, DASH units on and
// DASH off from its start.
struct Box {
    double x0, y0, x1, y1;
    unsigned rgb;
    double dash;
};

constexpr Box kBoxes[] = {
    {0, 0, 32, 32, kFrame, 0},
    {1, 1, 31, 31, kPaper, 0},
    // The grid: a dot every other unit, as the chart's dotted grid lines.
    {12, 3, 13, 30, kGrid, 1}, {20, 3, 21, 30, kGrid, 1}, {28, 3, 29, 30, kGrid, 1},
    {5, 8, 30, 9, kGrid, 1}, {5, 24, 30, 25, kGrid, 1},
    // The axes.
    {4, 3, 5, 30, kAxis, 0}, {5, 16, 30, 17, kAxis, 0},
};

struct Point {
    double x, y;
};

constexpr double kAxisY = 16.5;  // the centre of the horizontal axis

// A whole cycle from its first half: the second is the first turned over the axis.
std::vector<Point> full_cycle(const std::vector<Point>& half) {
    std::vector<Point> pts = half;
    for (size_t i = 1; i < half.size(); ++i) pts.push_back({half[i].x + 12, 2 * kAxisY - half[i].y});
    return pts;
}

// The waveform's centre line through the icon's red pixels: a distorted cycle, its flat crests
// flanked by shoulders with a notch in each.
std::vector<Point> traced_waveform() {
    return full_cycle({{5.5, 16.5}, {6.5, 16.5}, {6.5, 11.5}, {7.8, 11.8}, {8.5, 14.3}, {9.4, 14.3},
                       {9.8, 11.5}, {10.5, 11.3}, {10.5, 8.5}, {13.5, 8.5}, {13.5, 11.3}, {14.2, 11.5},
                       {14.6, 14.3}, {15.5, 14.3}, {16.2, 11.8}, {17.5, 11.5}, {17.5, 16.5}});
}

// Below 32 pixels a notch would be a smudge a pixel wide: the small icons keep the steps only.
std::vector<Point> stepped_waveform() {
    return full_cycle({{5.5, 16.5}, {6.5, 16.5}, {6.5, 11.5}, {10.5, 11.5}, {10.5, 8.5}, {13.5, 8.5},
                       {13.5, 11.5}, {17.5, 11.5}, {17.5, 16.5}});
}

// Corner cutting, TIMES over (each segment keeps its middle half), the ends kept: the traced
// corners become curves.
std::vector<Point> rounded(std::vector<Point> p, int times) {
    for (int t = 0; t < times; ++t) {
        std::vector<Point> q{p.front()};
        for (size_t i = 1; i < p.size(); ++i) {
            Point a = p[i - 1], b = p[i];
            q.push_back({a.x * 0.75 + b.x * 0.25, a.y * 0.75 + b.y * 0.25});
            q.push_back({a.x * 0.25 + b.x * 0.75, a.y * 0.25 + b.y * 0.75});
        }
        q.push_back(p.back());
        p = q;
    }
    return p;
}

// The waveform as the large icons and the SVG draw it, a little wider than a unit where the
// icon's line is one pixel and, at the notches, two.
std::vector<Point> smooth_waveform() { return rounded(traced_waveform(), 2); }
constexpr double kWaveWidth = 1.25;

// An image being painted, one RGB triple of 0..1 a pixel.
struct Canvas {
    int size;
    std::vector<double> rgb;

    explicit Canvas(int n) : size(n), rgb(static_cast<size_t>(n) * n * 3, 0.0) {}

    // Lays COLOUR over pixel (x, y), covering the share COVER of it.
    void cover(int x, int y, unsigned colour, double cover) {
        if (cover <= 0) return;
        cover = std::min(cover, 1.0);
        double* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
        const double c[3] = {(colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0,
                             (colour & 0xff) / 255.0};
        for (int i = 0; i < 3; ++i) p[i] += (c[i] - p[i]) * cover;
    }
};

// An edge at E units, on the pixel grid of an icon of N pixels: rounded from the nearer side,
// so that the frame and the lines come out alike on both sides.
double snap(double e, int n) {
    double s = n / kUnits;
    return e <= kUnits / 2 ? std::round(e * s) : n - std::round((kUnits - e) * s);
}

// The pixel span [a, b] of an edge pair, on whole pixels and at least one wide.
void snap_span(double& a, double& b, int n) {
    double sa = snap(a, n), sb = snap(b, n);
    if (sb - sa < 1) {
        if (a <= kUnits / 2) sb = sa + 1;
        else sa = sb - 1;
    }
    a = sa;
    b = sb;
}

// How much of pixel column [p, p + 1] the span [a, b] covers, or the dots along it, every other
// DASH pixels from a, when DASH is not 0.
double coverage_1d(int p, double a, double b, double dash) {
    auto overlap = [p](double lo, double hi) {
        return std::max(0.0, std::min<double>(hi, p + 1) - std::max<double>(lo, p));
    };
    if (dash <= 0) return overlap(a, b);
    double covered = 0;
    for (double d = a; d < b; d += 2 * dash) covered += overlap(d, std::min(d + dash, b));
    return covered;
}

// Fills the pixel rectangle [x0, x1] x [y0, y1], dotted along x or y when DASH_X or DASH_Y is set.
void fill(Canvas& c, double x0, double y0, double x1, double y1, unsigned rgb, double dash_x, double dash_y) {
    int n = c.size;
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min<double>(n, std::ceil(y1)); ++y) {
        double cy = coverage_1d(y, y0, y1, dash_y);
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min<double>(n, std::ceil(x1)); ++x)
            c.cover(x, y, rgb, coverage_1d(x, x0, x1, dash_x) * cy);
    }
}

void paint_box(Canvas& c, const Box& box) {
    int n = c.size;
    double s = n / kUnits;
    bool across = box.x1 - box.x0 >= box.y1 - box.y0;  // which way a dotted box runs
    if (box.dash > 0 && box.dash * s >= 1) {
        // Dots of a pixel or more: each a box of its own, on whole pixels.
        double start = across ? box.x0 : box.y0, end = across ? box.x1 : box.y1;
        for (double d = start; d < end; d += 2 * box.dash) {
            double d1 = std::min(d + box.dash, end);
            paint_box(c, across ? Box{d, box.y0, d1, box.y1, box.rgb, 0} : Box{box.x0, d, box.x1, d1, box.rgb, 0});
        }
        return;
    }
    double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    snap_span(x0, x1, n);
    snap_span(y0, y1, n);
    if (box.dash == 0) {
        fill(c, x0, y0, x1, y1, box.rgb, 0, 0);
    } else if (across) {  // smaller dots blend into a lighter line of the run's true length
        fill(c, box.x0 * s, y0, box.x1 * s, y1, box.rgb, box.dash * s, 0);
    } else {
        fill(c, x0, box.y0 * s, x1, box.y1 * s, box.rgb, 0, box.dash * s);
    }
}

double distance_to_segment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// A line of WIDTH units with round joins and ends, at least a pixel wide. Each pixel is split
// into 4 x 4 samples, and each sample is covered by as much as its distance to the edge lets
// (the edge smoothed over one sample), so the outline is smooth at any size.
void paint_stroke(Canvas& c, const std::vector<Point>& line, double width, unsigned rgb) {
    int n = c.size;
    double s = n / kUnits;
    std::vector<Point> px;
    for (const Point& p : line) px.push_back({p.x * s, p.y * s});
    double half = std::max(width * s, 1.0) / 2;
    constexpr int kSub = 4;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            Point centre{x + 0.5, y + 0.5};
            double nearest = 1e9;
            for (size_t i = 1; i < px.size(); ++i)
                nearest = std::min(nearest, distance_to_segment(centre, px[i - 1], px[i]));
            if (nearest > half + 1) continue;
            double covered = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    Point q{x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub};
                    double d = 1e9;
                    for (size_t i = 1; i < px.size(); ++i) d = std::min(d, distance_to_segment(q, px[i - 1], px[i]));
                    covered += std::clamp((half - d) * kSub + 0.5, 0.0, 1.0);
                }
            }
            c.cover(x, y, rgb, covered / (kSub * kSub));
        }
    }
}

// The icon drawn from its shapes at N x N pixels, as rows of 8-bit RGB.
std::vector<png_byte> draw_shapes(int n) {
    Canvas c(n);
    for (const Box& box : kBoxes) paint_box(c, box);
    if (n < kUnits) {
        // On whole pixels: each corner on a pixel's centre, so the one-pixel line stays crisp,
        // and as far above the axis as below it.
        double sc = n / kUnits;
        double axis = std::floor(kAxisY * sc) + 0.5;
        std::vector<Point> line = stepped_waveform();
        for (Point& p : line)
            p = {(std::floor(p.x * sc) + 0.5) / sc, (axis + std::round((p.y - kAxisY) * sc)) / sc};
        paint_stroke(c, line, 1 / sc, kWave);
    } else {
        paint_stroke(c, smooth_waveform(), kWaveWidth, kWave);
    }
    std::vector<png_byte> out(c.rgb.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<png_byte>(std::lround(std::clamp(c.rgb[i], 0.0, 1.0) * 255));
    return out;
}

// The resource script's icon, as rows of 8-bit RGB.
std::vector<png_byte> resource_pixels(const IconData& icon) {
    std::vector<png_byte> out;
    for (COLORREF c : icon.rgb) {
        out.push_back(GetRValue(c));
        out.push_back(GetGValue(c));
        out.push_back(GetBValue(c));
    }
    return out;
}

void write_file(const char* path, const std::string& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

void write_png(const char* path, int size, const std::vector<png_byte>& pixels) {
    FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        fail("out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        fail(std::string("cannot write ") + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * size * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

// Appends printf-style text (a short piece: at most 255 bytes) to S.
[[gnu::format(printf, 2, 3)]] void append(std::string& s, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n > 0) s.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// The same shapes as SVG: a path per run of boxes of one colour and kind (filled, or dotted
// lines drawn with a dash pattern), then the waveform as one stroked path.
std::string svg_text() {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
                    "<title>Zavrikon</title>\n";
    const size_t count = sizeof kBoxes / sizeof kBoxes[0];
    for (size_t i = 0; i < count;) {
        const Box& first = kBoxes[i];
        if (first.dash == 0) {
            append(s, "<path fill=\"#%06x\" d=\"", first.rgb);
        } else {
            append(s, "<path fill=\"none\" stroke=\"#%06x\" stroke-width=\"%g\" stroke-dasharray=\"%g\" d=\"",
                   first.rgb, std::min(first.x1 - first.x0, first.y1 - first.y0), first.dash);
        }
        for (; i < count && kBoxes[i].rgb == first.rgb && kBoxes[i].dash == first.dash; ++i) {
            const Box& b = kBoxes[i];
            if (b.dash == 0)
                append(s, "M%g %gH%gV%gH%gZ", b.x0, b.y0, b.x1, b.y1, b.x0);
            else if (b.x1 - b.x0 >= b.y1 - b.y0)
                append(s, "M%g %gH%g", b.x0, (b.y0 + b.y1) / 2, b.x1);
            else
                append(s, "M%g %gV%g", (b.x0 + b.x1) / 2, b.y0, b.y1);
        }
        s += "\"/>\n";
    }
    append(s, "<path fill=\"none\" stroke=\"#%06x\" stroke-width=\"%g\" stroke-linecap=\"round\" "
              "stroke-linejoin=\"round\" d=\"", kWave, kWaveWidth);
    const char* op = "M";
    for (const Point& p : smooth_waveform()) {
        append(s, "%s%g %g", op, p.x, p.y);
        op = "L";
    }
    s += "\"/>\n</svg>\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: zavrikon-icons OUT.png SIZE | zavrikon-icons OUT.svg";
    if (argc < 2) fail(usage);
    std::string out = argv[1];
    const IconData* icon = plat::resources().icon("ZAVRIK");
    if (!icon) fail("the resource script has no icon ZAVRIK" +
                    (plat::resources_error().empty() ? std::string() : " (" + plat::resources_error() + ")"));
    if (icon->width != kUnits || icon->height != kUnits)
        fail("the icon ZAVRIK is " + std::to_string(icon->width) + " x " + std::to_string(icon->height) +
             ", not the 32 x 32 its shapes here were traced from");
    if (ends_with(out, ".png") && argc == 3) {
        char* end = nullptr;
        long size = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || size < 1 || size > 1024) fail(std::string("not a size from 1 to 1024: ") + argv[2]);
        gOut = argv[1];
        int n = static_cast<int>(size);
        write_png(argv[1], n, n == kUnits ? resource_pixels(*icon) : draw_shapes(n));
    } else if (ends_with(out, ".svg") && argc == 2) {
        gOut = argv[1];
        write_file(argv[1], svg_text());
    } else {
        fail(usage);
    }
    return 0;
}
