// GDI objects and device contexts: handles, stock objects, pens and brushes, selection, DC state.
#include <algorithm>
#include <unordered_map>

#include "gdi/gdi.h"
#include "script.h"
#include "start.h"

namespace plat::gdi {
namespace {

// Handles are counters dressed as pointers, never reused: a stale handle finds nothing instead
// of finding whatever was allocated at the same address since.
uintptr_t g_nextId = 0x10000;

// Built on first use, so it is ready even if a static initialiser elsewhere asks first. An
// unordered_map keeps its elements in place when it grows, so an Object pointer stays good until
// that entry is erased.
std::unordered_map<uintptr_t, Object>& objects() {
    static std::unordered_map<uintptr_t, Object> table;
    return table;
}

std::unordered_map<uintptr_t, std::unique_ptr<Dc>>& dcs() {
    static std::unordered_map<uintptr_t, std::unique_ptr<Dc>> table;
    return table;
}

// Stock objects go into the same table as created ones; only the stock flag makes DeleteObject
// leave them there.
HGDIOBJ make_stock(ObjKind kind, int style, COLORREF color) {
    Object o;
    o.kind = kind;
    o.stock = true;
    if (kind == ObjKind::Pen) o.pen = Pen{style, 1, color};
    if (kind == ObjKind::Brush) o.brush = Brush{style, color, 0};
    return add_object(o);
}

struct Stock {
    HGDIOBJ whiteBrush, blackBrush, nullBrush, whitePen, blackPen, nullPen, bitmap;
    Stock() {
        whiteBrush = make_stock(ObjKind::Brush, kBsSolid, 0x00FFFFFF);
        blackBrush = make_stock(ObjKind::Brush, kBsSolid, 0);
        nullBrush = make_stock(ObjKind::Brush, kBsNull, 0);
        whitePen = make_stock(ObjKind::Pen, PS_SOLID, 0x00FFFFFF);
        blackPen = make_stock(ObjKind::Pen, PS_SOLID, 0);
        nullPen = make_stock(ObjKind::Pen, kPsNull, 0);
        Object b;
        b.kind = ObjKind::Bitmap;
        b.stock = true;
        b.bitmap = std::make_shared<Raster>(1, 1);
        bitmap = add_object(b);
    }
};

// The first call, from GetStockObject or add_dc, enters the seven stock objects in the table, so
// live_objects() counts them from then on.
Stock& stock() {
    static Stock s;
    return s;
}

// Brings a pen to what the layer draws: a style it doesn't know becomes solid, a width of 0 or
// less becomes 1, and the top byte of the colour is dropped, so 0x01FF0000 is kept as 0x00FF0000.
Pen pen_from(int style, int width, COLORREF color) {
    Pen p;
    p.style = drawn_pen_style(style);
    p.width = width < 1 ? 1 : width;
    p.color = color & 0x00FFFFFF;
    return p;
}

}  // namespace

// Objects and DCs draw from this one counter, so a DC handle never matches an object. The step
// comes before the return: the first handle is 0x10010, and a null handle is not in either table.
uintptr_t new_handle_id() {
    g_nextId += 0x10;
    return g_nextId;
}

Object* object(HGDIOBJ h) {
    auto it = objects().find(reinterpret_cast<uintptr_t>(h));
    return it == objects().end() ? nullptr : &it->second;
}

// The table holds a copy of the Object, but a bitmap's Raster is shared with it through the
// shared_ptr.
HGDIOBJ add_object(const Object& o) {
    uintptr_t id = new_handle_id();
    objects().emplace(id, o);
    return reinterpret_cast<HGDIOBJ>(id);
}

Dc* dc(HDC h) {
    auto it = dcs().find(reinterpret_cast<uintptr_t>(h));
    return it == dcs().end() ? nullptr : it->second.get();
}

// Takes ownership and selects the defaults, a black pen and a white brush, over whatever the
// caller had set. Only a memory DC gets a bitmap, the 1x1 stock one. The lookups aren't checked
// for null because DeleteObject never erases a stock entry.
HDC add_dc(std::unique_ptr<Dc> d) {
    Stock& s = stock();
    d->penHandle = s.blackPen;
    d->pen = object(s.blackPen)->pen;
    d->brushHandle = s.whiteBrush;
    d->brush = object(s.whiteBrush)->brush;
    if (d->kind == DcKind::Memory) {
        d->bitmapHandle = s.bitmap;
        d->bitmap = object(s.bitmap)->bitmap;
    }
    uintptr_t id = new_handle_id();
    dcs().emplace(id, std::move(d));
    return reinterpret_cast<HDC>(id);
}

// Destroys the Dc, so a pointer from dc() or metafile_dcs() must not be used afterwards. An
// unknown handle does nothing.
void remove_dc(HDC h) { dcs().erase(reinterpret_cast<uintptr_t>(h)); }

size_t live_objects() { return objects().size(); }
size_t live_dcs() { return dcs().size(); }

// In the table's order, which is unspecified.
std::vector<Dc*> metafile_dcs() {
    std::vector<Dc*> out;
    for (auto& [id, d] : dcs())
        if (d->kind == DcKind::Metafile) out.push_back(d.get());
    return out;
}

// The raster that drawing lands on. A metafile DC gives null, as does a null pointer, so callers
// have to check.
Raster* target(Dc* d) {
    if (!d) return nullptr;
    if (d->kind == DcKind::Surface) return d->surface;
    if (d->kind == DcKind::Memory) return d->bitmap.get();
    return nullptr;
}

}  // namespace plat::gdi

using namespace plat::gdi;
using namespace plat::wmf_format;

namespace plat {

// The DC keeps the pointer it is given, so the raster has to outlive the DC.
HDC create_surface_dc(Raster* surface, int scale) {
    if (!surface || scale < 1 || scale > kMaxScale) return nullptr;
    auto d = std::make_unique<Dc>();
    d->kind = DcKind::Surface;
    d->surface = surface;
    d->scale = scale;
    return add_dc(std::move(d));
}

// Checks the kind first, so a memory or metafile DC passed here stays alive.
void release_surface_dc(HDC hdc) {
    Dc* d = dc(hdc);
    if (d && d->kind == DcKind::Surface) remove_dc(hdc);
}

const Raster* dc_raster(HDC hdc) { return target(dc(hdc)); }

const Raster* bitmap_raster(HBITMAP bitmap) {
    Object* o = object(bitmap);
    return o && o->kind == ObjKind::Bitmap ? o->bitmap.get() : nullptr;
}

}  // namespace plat

HPEN CreatePen(int style, int width, COLORREF color) {
    Object o;
    o.kind = ObjKind::Pen;
    o.pen = pen_from(style, width, color);
    return add_object(o);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    // Only the x of the width counts; y is ignored.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    Object o;
    o.kind = ObjKind::Brush;
    o.brush = Brush{kBsSolid, color & 0x00FFFFFF, 0};
    return add_object(o);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch != HS_DIAGCROSS) return nullptr;  // the one hatch the layer draws
    Object o;
    o.kind = ObjKind::Brush;
    o.brush = Brush{kBsHatched, color & 0x00FFFFFF, hatch};
    return add_object(o);
}

HGDIOBJ GetStockObject(int which) {
    Stock& s = stock();
    switch (which) {
        case WHITE_BRUSH: return s.whiteBrush;
        case BLACK_BRUSH: return s.blackBrush;
        case NULL_BRUSH: return s.nullBrush;
        case WHITE_PEN: return s.whitePen;
        case BLACK_PEN: return s.blackPen;
        case NULL_PEN: return s.nullPen;
        default: return nullptr;
    }
}

// Copies the object's values into the DC beside its handle, so drawing needs no lookup and goes on
// working after the object is deleted. Returns the handle it replaced, for the caller to select
// back later; null means nothing changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    Dc* d = dc(hdc);
    Object* o = object(h);
    if (!d || !o) return nullptr;
    HGDIOBJ previous = nullptr;
    switch (o->kind) {
        case ObjKind::Pen:
            previous = d->penHandle;
            d->penHandle = h;
            d->pen = o->pen;
            // The dash pattern starts again even when the same pen is selected twice.
            d->dotPhase = 0;
            break;
        case ObjKind::Brush:
            previous = d->brushHandle;
            d->brushHandle = h;
            d->brush = o->brush;
            break;
        case ObjKind::Bitmap:
            // Refused before any field is touched: only a memory DC can change its bitmap.
            if (d->kind != DcKind::Memory) return nullptr;
            previous = d->bitmapHandle;
            d->bitmapHandle = h;
            d->bitmap = o->bitmap;
            return previous;
    }
    // Only pens and brushes get here, since the bitmap case has already returned.
    if (d->kind == DcKind::Metafile) rec_select(d, h, *o);
    return previous;
}

// A DC that has the object selected keeps its copied pen or brush, or its share of the bitmap's
// raster. Its stored handle goes stale, though, and selecting that handle back returns null.
BOOL DeleteObject(HGDIOBJ h) {
    Object* o = object(h);
    if (!o) return FALSE;
    if (o->stock) return TRUE;  // stock objects live for the whole process
    // Open metafiles are told while the handle can still be looked up, so this must stay before
    // the erase.
    for (Dc* d : metafile_dcs()) rec_delete(d, h);
    objects().erase(reinterpret_cast<uintptr_t>(h));
    return TRUE;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    Dc* d = dc(hdc);
    if (!d) return 0;
    UINT previous = d->align;
    d->align = align;
    // The DC keeps the whole value but the record only its low 16 bits: 0x10006 is recorded as
    // 0x0006.
    if (d->kind == DcKind::Metafile) rec_words(d, META_SETTEXTALIGN, {static_cast<uint16_t>(align)});
    return previous;
}

namespace {
// Sets the text or background colour of a DC, recorded as `function` into a metafile; the colour
// it had.
COLORREF set_color(HDC hdc, COLORREF Dc::*field, uint16_t function, COLORREF color) {
    Dc* d = dc(hdc);
    // 0 is also the value of black, so a caller can't tell a bad DC from a black previous colour.
    if (!d) return 0;
    COLORREF previous = d->*field;
    d->*field = color & 0x00FFFFFF;
    // The masked colour is recorded as two words, low one first: 0x00C08040 becomes 0x8040, then
    // 0x00C0.
    if (d->kind == DcKind::Metafile)
        rec_words(d, function, {static_cast<uint16_t>(d->*field & 0xFFFF),
                                static_cast<uint16_t>((d->*field >> 16) & 0xFF)});
    return previous;
}
}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return set_color(hdc, &Dc::textColor, META_SETTEXTCOLOR, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return set_color(hdc, &Dc::bkColor, META_SETBKCOLOR, color);
}

// An unknown mode leaves the DC as it was and returns 0, which is neither of the two modes.
int SetBkMode(HDC hdc, int mode) {
    Dc* d = dc(hdc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = d->bkMode;
    d->bkMode = mode;
    if (d->kind == DcKind::Metafile) rec_words(d, META_SETBKMODE, {static_cast<uint16_t>(mode)});
    return previous;
}

// The figures don't depend on the DC's kind or scale; the DC only has to exist.
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    if (!dc(hdc) || !tm) return FALSE;
    tm->tmHeight = kCellHeight;
    tm->tmAscent = kAscent;
    tm->tmDescent = kCellHeight - kAscent;
    tm->tmInternalLeading = kCellHeight - kAscent;
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = kAveCharWidth;
    tm->tmMaxCharWidth = max_char_width();
    return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
    if (!dc(hdc) || count < 0 || (count > 0 && !text)) return 0;
    // The width shares a DWORD with the height and has 16 bits. Without the cap a width of 65546
    // would wrap round to 10.
    int width = std::min(text_width(text, count, 1), 0xFFFF);
    return static_cast<DWORD>(MAKELONG(width, kCellHeight));
}

int GetDeviceCaps(HDC hdc, int index) {
    Dc* d = dc(hdc);
    if (!d || (index != LOGPIXELSX && index != LOGPIXELSY)) return 0;
    // A surface reports its enlargement as resolution: 192 at scale 2. Memory and metafile DCs
    // report 96.
    return 96 * (d->kind == DcKind::Surface ? d->scale : 1);
}
