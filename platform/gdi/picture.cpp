// The chart as picture files: PNG through libpng from the replayed chart, SVG from its records.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend.h"
#include "picture.h"

namespace plat {
namespace {

// The page at scale 1. svg.cpp has its own pair of the same values; change both together, or the
// PNG and the SVG will differ in size.
constexpr int kPageWidth = 560;
constexpr int kPageHeight = 440;

void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), n);
}

// A string needs no flushing, but with no function given libpng would install its own, which takes
// the io pointer for a FILE*.
void png_flush(png_structp) {}

// libpng requires that an error handler never return. The message is copied out first, then the
// jump lands at the setjmp in encode().
void png_error_fn(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = message;
    png_longjmp(png, 1);
}

// With no handler libpng would print its warnings to stderr.
void png_warning_fn(png_structp, png_const_charp) {}

// Nothing with a destructor lives between the setjmp and the calls that may jump back to it.
bool encode(const Raster& r, std::string* out, std::string* why) {
    std::vector<png_byte> row(static_cast<size_t>(r.width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, png_error_fn, png_warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Both pointers are set before the setjmp and not assigned between it and a jump, so they
    // still hold their values here and can be destroyed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            // A COLORREF has red in its low byte: 0x00C08040 is written as 0x40, 0x80, 0xC0.
            COLORREF c = r.at(x, y);
            row[3 * x] = GetRValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetBValue(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_png(const Raster& r, std::string* png, std::string* error) {
    // The preset reason stands when libpng fails without reporting one. Encoding into a local
    // string leaves the caller's untouched on failure.
    std::string bytes, why = "out of memory";
    if (!encode(r, &bytes, &why)) {
        if (error) *error = "cannot encode the PNG: " + why;
        return false;
    }
    *png = std::move(bytes);
    return true;
}

bool chart_png(const std::string& path, int scale, std::string* png, std::string* error) {
    if (scale < kMinScale || scale > kMaxScale) {
        if (error) *error = "the scale must be 1 to 4";
        return false;
    }
    // The chart is replayed at the larger size, not enlarged afterwards: scale 2 draws on 1120 x
    // 880 pixels.
    Raster page(kPageWidth * scale, kPageHeight * scale);
    return play_chart(path, &page, scale, error) && encode_png(page, png, error);
}

}  // namespace plat

// Returns a malloc'd copy that the caller gives back to _freepicture. On a failure or an unknown
// format it returns null and leaves *size alone.
BYTE* _chartpicture(LPCSTR path, int format, int scale, DWORD* size) {
    if (!path || !size) return nullptr;
    std::string bytes;
    bool made = format == _PICTURE_PNG   ? plat::chart_png(path, scale, &bytes, nullptr)
                : format == _PICTURE_SVG ? plat::chart_svg(path, scale, &bytes, nullptr)
                                         : false;
    if (!made || bytes.size() > 0xFFFFFFFFu) return nullptr;
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    BYTE* out = static_cast<BYTE*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!out) return nullptr;
    std::memcpy(out, bytes.data(), bytes.size());
    *size = static_cast<DWORD>(bytes.size());
    return out;
}

void _freepicture(BYTE* bytes) { std::free(bytes); }
