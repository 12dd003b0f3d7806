// GDI's private model: object and device-context records behind the opaque handles.
#ifndef ZAVRIKON_GDI_INTERNAL_H
#define ZAVRIKON_GDI_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster.h"
#include "win16.h"

namespace plat::gdi {

// Pen and brush styles beyond those win16.h names.
constexpr int kPsNull = 5;
constexpr int kBsSolid = 0;
constexpr int kBsNull = 1;

struct Pen {
    int style = PS_SOLID;  // PS_SOLID, PS_DOT (PS_DASH draws as PS_DOT) or kPsNull
    int width = 1;
    COLORREF color = 0;
};

struct Brush {
    int style = kBsSolid;  // kBsSolid or kBsNull
    COLORREF color = 0x00FFFFFF;
    int hatch = 0;
};

enum class ObjKind { Pen, Brush, Bitmap };

struct Object {
    ObjKind kind = ObjKind::Pen;
    bool stock = false;
    Pen pen;
    Brush brush;
    std::shared_ptr<Raster> bitmap;  // shared, so a DC keeps drawing into it after DeleteObject
};

// A fresh handle value, never handed out before (handles are counters, not addresses).
uintptr_t new_handle_id();

// Live objects only: a null, stale or foreign handle gives null.
Object* object(HGDIOBJ h);
HGDIOBJ add_object(const Object& o);

enum class DcKind { Surface, Memory, Metafile };

struct Recorder;  // a metafile being recorded (metafile.cpp)

struct Dc {
    DcKind kind = DcKind::Surface;
    Raster* surface = nullptr;        // Surface: the window's pixels, owned by USER
    HBITMAP bitmapHandle = nullptr;   // Memory: the selected bitmap
    std::shared_ptr<Raster> bitmap;
    std::unique_ptr<Recorder> rec;    // Metafile

    // Selected objects, held by value: deleting one that is still selected leaves these intact.
    HPEN penHandle = nullptr;
    Pen pen;
    HBRUSH brushHandle = nullptr;
    Brush brush;

    COLORREF textColor = 0;
    COLORREF bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int curX = 0, curY = 0;
    long dotPhase = 0;  // where a dotted pen's pattern stands along the current chain of lines

    Dc();
    ~Dc();
};

Dc* dc(HDC h);
HDC add_dc(std::unique_ptr<Dc> d);
void remove_dc(HDC h);
// Every open metafile DC, for DeleteObject to record the deletion in each.
std::vector<Dc*> metafile_dcs();

// How many handles each table holds now (stock objects included), so a test can tell that a
// command left nothing held.
size_t live_objects();
size_t live_dcs();
size_t live_metafiles();

// The pixels a DC draws into (null for a metafile DC).
Raster* target(Dc* d);

// Logical coordinates are 16-bit, as in the metafile: every entry point saturates to this range.
inline int clamp16(long long v) {
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int>(v));
}

// Raster rules (raster_draw.cpp). `phase` is advanced by the length of the line.
void draw_line(Raster& r, int x0, int y0, int x1, int y1, const Pen& pen, long* phase);
void draw_rectangle(Raster& r, int l, int t, int rr, int b, const Pen& pen, const Brush& brush);
void fill_rect(Raster& r, int l, int t, int rr, int b, COLORREF c);

// Text (text.cpp). Strings are Windows-1252 bytes.
constexpr int kCellHeight = 16;
constexpr int kAscent = 13;
constexpr int kAveCharWidth = 7;
bool text_ready();
int text_width(const char* s, int n);
// Draws with the cell's top-left corner at (x, y); false when the font is missing.
bool draw_text(Raster& r, int x, int y, const char* s, int n, COLORREF color);
int max_char_width();

// Metafile recording hooks (metafile.cpp): each records one call into an open metafile DC.
void rec_select(Dc* d, HGDIOBJ h, const Object& o);
void rec_delete(Dc* d, HGDIOBJ h);
void rec_words(Dc* d, uint16_t function, const std::vector<uint16_t>& params);
void rec_text(Dc* d, int x, int y, const char* s, int n);

}  // namespace plat::gdi

#endif
