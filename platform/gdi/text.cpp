// The system font: DejaVu Sans through FreeType, monochrome glyphs in a 16-pixel cell (16 * s at
// scale s), cached for each scale and code point. A text's bytes become code points by the one
// rule of backend.h (UTF-8 where it is UTF-8 beyond ASCII, else Windows-1252).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"

namespace plat::gdi {
namespace {

// 13 pixels to the em puts DejaVu's ascender (0.93 em) and descender (0.24 em) inside the
// 16-pixel cell with the baseline 13 pixels down, like the system font it stands in for.
constexpr int kEmPixels = 13;

struct Glyph {
    bool loaded = false;
    int advance = 0;
    int left = 0, top = 0;  // bitmap origin relative to the pen on the baseline (top is upwards)
    int width = 0, height = 0;
    std::vector<uint8_t> ink;  // width * height, 1 where the glyph is set
};

struct Font {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
    std::string error;
    int sizedFor = 0;  // the scale the face is sized for now
    std::array<std::array<Glyph, 256>, kMaxScale> latin;  // U+0000 to U+00FF, the most drawn
    std::array<std::unordered_map<uint32_t, Glyph>, kMaxScale> others;
};

Font& font() {
    static Font f;
    return f;
}

bool load_font(Font& f) {
    if (f.tried) return f.face != nullptr;
    f.tried = true;
    if (FT_Init_FreeType(&f.lib) != 0) {
        f.error = "the font library could not be initialised";
        return false;
    }
    std::string found = find_system_face(
        system_face_places(),
        [&f](const std::string& path) {
            if (FT_New_Face(f.lib, path.c_str(), 0, &f.face) == 0) return true;
            f.face = nullptr;
            return false;
        },
        &f.error);
    if (found.empty()) return false;
    for (int s = kMaxScale; s >= 1; --s) {
        if (FT_Set_Pixel_Sizes(f.face, 0, kEmPixels * s) != 0) {
            f.error = "the system font DejaVu Sans cannot be sized";
            FT_Done_Face(f.face);
            f.face = nullptr;
            return false;
        }
    }
    f.sizedFor = 1;
    return true;
}

int clamp_scale(int scale) { return scale < 1 ? 1 : (scale > kMaxScale ? kMaxScale : scale); }

const Glyph& glyph(uint32_t cp, int scale) {
    Font& f = font();
    scale = clamp_scale(scale);
    Glyph& g = cp < 256 ? f.latin[scale - 1][cp] : f.others[scale - 1][cp];
    if (g.loaded) return g;
    g.loaded = true;
    if (f.sizedFor != scale) {
        if (FT_Set_Pixel_Sizes(f.face, 0, kEmPixels * scale) != 0) return g;
        f.sizedFor = scale;
    }
    // A character the face lacks draws as the face's own missing-glyph box.
    if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return g;
    FT_GlyphSlot slot = f.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return g;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.ink.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<long>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                          : row[x] >= 128;
            g.ink[static_cast<size_t>(y) * g.width + x] = on ? 1 : 0;
        }
    }
    return g;
}

}  // namespace

bool text_ready() { return load_font(font()); }

int text_width(const char* s, int n, int scale) {
    if (!text_ready() || n <= 0) return 0;
    long long w = 0;
    for (char32_t cp : text_code_points(s, static_cast<size_t>(n))) {
        if (w >= INT_MAX / 2) break;
        w += glyph(cp, scale).advance;
    }
    return static_cast<int>(std::min<long long>(w, INT_MAX / 2));
}

bool draw_text(Raster& r, int x, int y, const char* s, int n, COLORREF color, int scale) {
    if (!text_ready()) return false;
    int baseline = y + kAscent * clamp_scale(scale);
    if (n <= 0) return true;
    for (char32_t cp : text_code_points(s, static_cast<size_t>(n))) {
        const Glyph& g = glyph(cp, scale);
        int gx = x + g.left, gy = baseline - g.top;
        for (int row = 0; row < g.height; ++row) {
            int py = gy + row;
            if (py < 0 || py >= r.height) continue;
            const uint8_t* ink = g.ink.data() + static_cast<size_t>(row) * g.width;
            for (int col = 0; col < g.width; ++col)
                if (ink[col]) r.set(gx + col, py, color);
        }
        x += g.advance;
    }
    return true;
}

int max_char_width() {
    if (!text_ready()) return 2 * kAveCharWidth;
    int m = 0;
    for (int c = 0x20; c < 0x100; ++c) m = std::max(m, glyph(cp1252_code_point(static_cast<unsigned char>(c)), 1).advance);
    return m;
}

}  // namespace plat::gdi

namespace plat {

bool text_init(std::string* error) {
    gdi::Font& f = gdi::font();
    if (gdi::load_font(f)) return true;
    if (error) *error = f.error;
    return false;
}

}  // namespace plat
