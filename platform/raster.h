// A 24-bit picture in memory: what window surfaces and compatible bitmaps draw into.
#ifndef ZAVRIKON_RASTER_H
#define ZAVRIKON_RASTER_H

#include <cstdint>
#include <vector>

#include "win16.h"

namespace plat {

// The largest integer scale a chart is drawn at (a high-density screen, a PNG export).
constexpr int kMaxScale = 4;

// Pixels are COLORREF values (0x00BBGGRR), rows top first. New rasters are white.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    Raster() = default;
    Raster(int w, int h, COLORREF fill = 0x00FFFFFF) { resize(w, h, fill); }
    void resize(int w, int h, COLORREF fill = 0x00FFFFFF) {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void set(int x, int y, COLORREF c) {
        if (inside(x, y)) pixels[static_cast<size_t>(y) * width + x] = c;
    }
};

}  // namespace plat

#endif
