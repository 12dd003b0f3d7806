// The chart metafile as the picture files other programs read: PNG and SVG. The window's File,
// Export and the renderer both call these, so the same chart gives the same bytes in both.
#ifndef ZAVRIKON_PICTURE_H
#define ZAVRIKON_PICTURE_H

#include <string>

#include "raster.h"

namespace plat {

// A raster as a PNG file's bytes: 8-bit RGB, no interlace, no time stamp, so the same pixels give
// the same bytes. False with a reason (libpng's) when it cannot be encoded.
bool encode_png(const Raster& r, std::string* png, std::string* error);

// The chart metafile at `path` replayed at `scale` (1 to kMaxScale) into a 560 * scale x
// 440 * scale picture on white, as the window shows it, in full 24-bit colour, as PNG bytes.
// False with a reason when the file cannot be read or is not a whole metafile, or the scale is
// out of range.
bool chart_png(const std::string& path, int scale, std::string* png, std::string* error);

// The chart metafile at `path` as an SVG document, translated record by record: chains of lines
// as polylines through the pixels' centres with their pens (dotted as a dash array), rectangles,
// and each text as a <text> element (DejaVu Sans, 13 px) with its alignment and colour, over its
// opaque background. The viewBox is the 560 x 440 page; width and height are `scale` (1 to
// kMaxScale) times that. False with a reason when the file cannot be read or is not a metafile.
bool chart_svg(const std::string& path, int scale, std::string* svg, std::string* error);

}  // namespace plat

#endif
