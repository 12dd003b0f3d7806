// GDI drawing calls: each either draws into the DC's pixels or records itself into its metafile.
#include <cstring>

#include "gdi/gdi.h"

using plat::Raster;
using namespace plat::gdi;
using namespace plat::wmf_format;

namespace {
// Each call looks up its Dc and saturates logical coordinates to 16 bits. It then either records
// words, through the rec_ hooks, or draws into the DC's raster. Recorded parameters go last
// argument first, so y comes before x; w16 stores a negative as two's complement, -1 as 0xFFFF.
// MoveTo and LineTo share the current position and the dash phase. Lines and rectangles pass the
// scale on, while TextOut and FillRect multiply by it themselves, since their helpers take raster
// pixels.
uint16_t w16(int v) { return static_cast<uint16_t>(static_cast<int16_t>(clamp16(v))); }
}  // namespace

DWORD MoveTo(HDC hdc, int x, int y) {
    Dc* d = dc(hdc);
    if (!d) return 0;
    DWORD previous = MAKELONG(static_cast<WORD>(d->curX), static_cast<WORD>(d->curY));
    d->curX = clamp16(x);
    d->curY = clamp16(y);
    // A move starts a new chain, so the dash pattern begins afresh; LineTo leaves the phase
    // running, which carries the pattern round corners.
    d->dotPhase = 0;
    if (d->kind == DcKind::Metafile) rec_words(d, META_MOVETO, {w16(d->curY), w16(d->curX)});
    return previous;
}

BOOL LineTo(HDC hdc, int x, int y) {
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    x = clamp16(x);
    y = clamp16(y);
    if (d->kind == DcKind::Metafile) {
        rec_words(d, META_LINETO, {w16(y), w16(x)});
    } else if (Raster* r = target(d)) {
        draw_line(*r, d->curX, d->curY, x, y, d->pen, &d->dotPhase, d->scale);
    }
    // The position advances for a metafile DC too, so a later MoveTo returns the right previous
    // point.
    d->curX = x;
    d->curY = y;
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    left = clamp16(left);
    top = clamp16(top);
    right = clamp16(right);
    bottom = clamp16(bottom);
    if (d->kind == DcKind::Metafile) {
        rec_words(d, META_RECTANGLE, {w16(bottom), w16(right), w16(top), w16(left)});
    } else if (Raster* r = target(d)) {
        draw_rectangle(*r, left, top, right, bottom, d->pen, d->brush, d->scale, d->bkColor, d->bkMode == OPAQUE);
    }
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
    Dc* d = dc(hdc);
    if (!d || count < 0 || (count > 0 && !text)) return FALSE;
    x = clamp16(x);
    y = clamp16(y);
    if (d->kind == DcKind::Metafile) {
        rec_text(d, x, y, text, count);
        return TRUE;
    }
    Raster* r = target(d);
    if (!r) return FALSE;
    if (!text_ready()) return FALSE;
    // From here on in raster pixels: the cell and the advances are those of the scaled face.
    const int s = d->scale;
    x *= s;
    y *= s;
    int width = text_width(text, count, s);
    // The horizontal values share bits (TA_CENTER is 6, TA_RIGHT 2), so the masked field is
    // compared whole rather than bit by bit.
    switch (d->align & TA_CENTER) {
        case TA_CENTER: x -= width / 2; break;
        case TA_RIGHT: x -= width; break;
        default: break;
    }
    // Moves y from the reference line up to the cell's top: at scale 2 a baseline at logical 50 is
    // 100 - 26 = 74.
    switch (d->align & TA_BASELINE) {
        case TA_BASELINE: y -= kAscent * s; break;
        case TA_BOTTOM: y -= kCellHeight * s; break;
        default: break;
    }
    // The cell is filled before the glyphs are drawn, or it would cover them.
    if (d->bkMode == OPAQUE) fill_rect(*r, x, y, x + width, y + kCellHeight * s, d->bkColor);
    return draw_text(*r, x, y, text, count, d->textColor, s) ? TRUE : FALSE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Dc* d = dc(hdc);
    Object* o = object(brush);
    if (!d || !rect || !o || o->kind != ObjKind::Brush) return 0;
    Raster* r = target(d);
    if (!r) return 0;  // a metafile has no record for it that the program needs
    const int s = d->scale;
    // Clamping comes before scaling, which keeps each product within 32768 * s in size.
    if (o->brush.style == kBsSolid)
        fill_rect(*r, clamp16(rect->left) * s, clamp16(rect->top) * s, clamp16(rect->right) * s,
                  clamp16(rect->bottom) * s, o->brush.color);
    return 1;
}
