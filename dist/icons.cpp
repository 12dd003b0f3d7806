// zavrikon-icons: the desktop's icons (PNG at any size, SVG) drawn from the program's own icon.
//
//   zavrikon-icons OUT.png SIZE    the icon scaled nearest-neighbour to SIZE x SIZE pixels
//   zavrikon-icons OUT.svg         the icon as squares of colour, crisp at any size
//
// Run by the build; the picture is the resource script's ZAVRIK icon, so the window, the menu
// entry and the package show the same pixels.
#include <png.h>

#include <cerrno>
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

// Pixel (x, y) of the icon as 0xRRGGBB.
unsigned rgb_at(const IconData& icon, int x, int y) {
    COLORREF c = icon.rgb[static_cast<size_t>(y) * icon.width + x];
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void write_png(const IconData& icon, const char* path, int size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::fclose(f);
        fail("out of memory");
    }
    std::vector<png_byte> row(static_cast<size_t>(size) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        fail(std::string("cannot write ") + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        int sy = static_cast<int>(static_cast<long>(y) * icon.height / size);
        for (int x = 0; x < size; ++x) {
            unsigned c = rgb_at(icon, static_cast<int>(static_cast<long>(x) * icon.width / size), sy);
            row[3 * x] = static_cast<png_byte>(c >> 16);
            row[3 * x + 1] = static_cast<png_byte>(c >> 8);
            row[3 * x + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

// One rectangle per run of a colour along a row: a few hundred elements for 32 x 32.
void write_svg(const IconData& icon, const char* path) {
    std::string s;
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                  icon.width, icon.height, icon.width, icon.height);
    s += buf;
    s += "<title>Zavrikon</title>\n";
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width;) {
            unsigned c = rgb_at(icon, x, y);
            int end = x + 1;
            while (end < icon.width && rgb_at(icon, end, y) == c) ++end;
            std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06x\"/>\n",
                          x, y, end - x, c);
            s += buf;
            x = end;
        }
    }
    s += "</svg>\n";
    FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    if (std::fclose(f) != 0 || !ok) fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: zavrikon-icons OUT.png SIZE | zavrikon-icons OUT.svg";
    if (argc < 2) fail(usage);
    std::string out = argv[1];
    const IconData* icon = plat::resources().icon("ZAVRIK");
    if (!icon) fail("the resource script has no icon ZAVRIK" +
                    (plat::resources_error().empty() ? std::string() : " (" + plat::resources_error() + ")"));
    if (ends_with(out, ".png") && argc == 3) {
        char* end = nullptr;
        long size = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || size < 1 || size > 1024) fail(std::string("not a size from 1 to 1024: ") + argv[2]);
        gOut = argv[1];
        write_png(*icon, argv[1], static_cast<int>(size));
    } else if (ends_with(out, ".svg") && argc == 2) {
        gOut = argv[1];
        write_svg(*icon, argv[1]);
    } else {
        fail(usage);
    }
    return 0;
}
