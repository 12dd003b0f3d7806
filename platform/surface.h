// How USER's windows get device contexts from GDI: a DC that draws into a window's raster.
#ifndef ZAVRIKON_SURFACE_H
#define ZAVRIKON_SURFACE_H

#include <string>

#include "raster.h"
#include "win16.h"

namespace plat {

// A device context drawing into `target` (clipped to it), with the default objects selected:
// black pen, white brush, black text on an opaque white background, TA_LEFT | TA_TOP.
// `target` must outlive the DC; release it with release_surface_dc.
HDC create_surface_dc(Raster* target);
void release_surface_dc(HDC hdc);

// The raster a memory DC's selected bitmap holds (null when none is selected): for tests.
const Raster* dc_raster(HDC hdc);
// The pixels of a bitmap made by CreateCompatibleBitmap (null for other objects).
const Raster* bitmap_raster(HBITMAP bitmap);

// The client-area pixels of a window, as its last paint left them (null for an unknown window).
const Raster* window_raster(HWND hWnd);

// Loads the system font. Returns false with a reason when it cannot be found; every text call
// needs it, so the program's entry points call this before anything is drawn.
bool text_init(std::string* error);

}  // namespace plat

#endif
