// GDI's one internal header: the records behind the opaque handles, the device contexts that
// USER draws windows through, the metafile format and the inspection of a metafile's primitives.
#ifndef ZAVRIKON_GDI_H
#define ZAVRIKON_GDI_H
#ifdef ZV_DOORS_ONLY
#error "gdi/gdi.h is inside the platform layer: the program and the screen see only its top folder"
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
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
constexpr int kBsHatched = 2;

struct Pen {
    int style = PS_SOLID;  // PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT or kPsNull
    int width = 1;
    COLORREF color = 0;
};

struct Brush {
    int style = kBsSolid;  // kBsSolid, kBsNull or kBsHatched
    COLORREF color = 0x00FFFFFF;
    int hatch = 0;         // kBsHatched: HS_DIAGCROSS, the one hatch drawn
};

// A pen style as it is drawn: any style but the four drawn lines is solid.
int drawn_pen_style(int style);
// The dash pattern of a pen style at scale 1, as runs of pixels on and off from the start of a
// chain of lines; null for a solid pen. At scale s each run is s times as long.
const int* dash_pattern(int style, int* count);
// Whether the hatch sets the pixel at logical (x, y): both diagonals every 8 pixels.
bool hatch_on(int x, int y);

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
    int scale = 1;      // Surface: each logical pixel is a scale x scale block of the raster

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

// Raster rules (raster.cpp). Lines and rectangles take logical coordinates and draw them at
// `scale` (each logical pixel an s x s block of the raster); fill_rect takes raster pixels.
// `phase` is advanced by the length of the line in raster pixels.
void draw_line(Raster& r, int x0, int y0, int x1, int y1, const Pen& pen, long* phase, int scale = 1);
// A hatched brush's gaps take `bkColor` when `opaque`, else keep their pixels.
void draw_rectangle(Raster& r, int l, int t, int rr, int b, const Pen& pen, const Brush& brush,
                    int scale = 1, COLORREF bkColor = 0x00FFFFFF, bool opaque = true);
void fill_rect(Raster& r, int l, int t, int rr, int b, COLORREF c);

// Text (text.cpp). Strings are the program's bytes, read as characters by backend.h's one rule.
// The metrics are logical: at scale s the face is 13 * s pixels to the em in a cell of
// kCellHeight * s with the baseline kAscent * s down.
constexpr int kCellHeight = 16;
constexpr int kAscent = 13;
constexpr int kAveCharWidth = 7;
bool text_ready();
// The advance of the string in raster pixels at `scale`.
int text_width(const char* s, int n, int scale = 1);
// Draws with the cell's top-left corner at raster pixel (x, y); false when the font is missing.
bool draw_text(Raster& r, int x, int y, const char* s, int n, COLORREF color, int scale = 1);
int max_char_width();

// The text face's file (fontfile.cpp): the files fontconfig lists for DejaVu Sans Book, then
// `places`, the first that `opens` takes. Empty when none does, with `*error` saying which package
// to install.
const std::vector<std::string>& system_face_places();
std::string find_system_face(const std::vector<std::string>& places,
                             const std::function<bool(const std::string&)>& opens,
                             std::string* error);

// Metafile recording hooks (metafile.cpp): each records one call into an open metafile DC.
void rec_select(Dc* d, HGDIOBJ h, const Object& o);
void rec_delete(Dc* d, HGDIOBJ h);
void rec_words(Dc* d, uint16_t function, const std::vector<uint16_t>& params);
void rec_text(Dc* d, int x, int y, const char* s, int n);

}  // namespace plat::gdi

// ---- The metafile file format: record numbers, and the one checked reader that loader, player
// and inspector all share.

namespace plat::wmf_format {

enum : uint16_t {
    META_EOF = 0x0000,
    META_SETBKMODE = 0x0102,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTALIGN = 0x012E,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_RECTANGLE = 0x041B,
    META_TEXTOUT = 0x0521,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_CREATEREGION = 0x06FF,
};

constexpr size_t kHeaderBytes = 18;
constexpr uint16_t kHeaderWords = 9;
constexpr uint16_t kVersion = 0x0300;
constexpr uint16_t kTypeMemory = 1;
constexpr uint16_t kTypeDisk = 2;
// The largest metafile we write or accept: a chart is a few kilobytes.
constexpr size_t kMaxBytes = 16u << 20;

struct HeaderView {
    uint16_t type = 0;
    uint16_t headerWords = 0;
    uint16_t version = 0;
    uint32_t sizeWords = 0;
    uint16_t objects = 0;
    uint32_t maxRecordWords = 0;
};

// One record inside the bytes it was parsed from (which must outlive it).
struct RecordView {
    uint32_t sizeWords = 0;
    uint16_t function = 0;
    const uint8_t* params = nullptr;
    uint32_t paramWords = 0;
    uint16_t word(uint32_t i) const {
        return static_cast<uint16_t>(params[2 * i] | (params[2 * i + 1] << 8));
    }
    int16_t sword(uint32_t i) const { return static_cast<int16_t>(word(i)); }
    uint32_t color(uint32_t i) const {
        return (word(i) | (static_cast<uint32_t>(word(i + 1)) << 16)) & 0x00FFFFFF;
    }
};

// Checks the whole file: header fields against the byte count, every record's size, the
// parameters that the records we play need, every object index against the table as the
// records build it, and a final META_EOF at the very end. False with a reason otherwise.
bool parse(const uint8_t* data, size_t size, HeaderView* header, std::vector<RecordView>* records,
           std::string* error);

// Whether a record function puts an object into the table.
bool creates_object(uint16_t function);

}  // namespace plat::wmf_format

// ---- Reading a metafile back as the primitives it draws: for tests and tools, not for the program.

namespace wmf {

// The header's fields: type 1 memory, 2 disk; 9 header words; version 0x0300.
using Header = plat::wmf_format::HeaderView;

struct Record {
    uint32_t sizeWords = 0;
    uint16_t function = 0;
    std::vector<uint16_t> params;
};

// What a replay draws, in order. A line runs from (x0, y0) to (x1, y1) with the pen that was
// selected; a rectangle is (x0, y0)-(x1, y1); a text stands at (x0, y0) with the alignment and
// text colour in force. `color` is the pen colour for lines and rectangles, the text colour for texts.
struct Prim {
    enum Type { Line, Rect, Text } type = Line;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    COLORREF color = 0;
    int penStyle = 0;                  // PS_SOLID, PS_DASH, PS_DOT or PS_DASHDOT
    int brushStyle = 0;                // rectangles: the brush's style (0 solid, 1 null, 2 hatched),
    COLORREF brushColor = 0x00FFFFFF;  // its colour (white: the default brush)
    int brushHatch = 0;                // and its hatch
    UINT align = 0;                    // TA_ flags for texts
    std::string text;
};

// Parses the bytes of a metafile; false with a reason on a malformed file.
bool parse(const std::vector<uint8_t>& bytes, Header* header, std::vector<Record>* records,
           std::string* error);
// The primitives of the metafile at `path`; empty when it cannot be read or parsed.
std::vector<Prim> primitives(const std::string& path);
std::vector<Prim> primitives(const std::vector<uint8_t>& bytes);

}  // namespace wmf

namespace plat {

// Reads a chart metafile file whole for drawing at `scale` (1 to kMaxScale); false with a reason
// when the scale is out of range or the file cannot be read.
bool read_chart(const std::string& path, int scale, std::vector<uint8_t>* bytes, std::string* error);

// A device context drawing into `target` (clipped to it), with the default objects selected:
// black pen, white brush, black text on an opaque white background, TA_LEFT | TA_TOP.
// At `scale` s (1 to kMaxScale) every coordinate is multiplied by s, pens are s pixels wide (a
// dotted pen's runs s times as long) and text is drawn at 13 * s pixels to the em; the program
// still sees logical units (GetTextMetrics is unchanged). Null for a null target or a scale out
// of range. `target` must outlive the DC; release it with release_surface_dc.
HDC create_surface_dc(Raster* target, int scale = 1);
void release_surface_dc(HDC hdc);

}  // namespace plat

#endif
