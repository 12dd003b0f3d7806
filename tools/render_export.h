// The renderer's own output files: the chart as PNG or SVG, and the numbers behind it as CSV.
#ifndef ZAVRIKON_RENDER_EXPORT_H
#define ZAVRIKON_RENDER_EXPORT_H

#include <string>

#include "win16.h"

namespace render {

// Each writes FILE through the output door (outfile.h): whole or not at all, through its links,
// keeping its mode; a device or a pipe in place. False with a one-line reason.

// `bytes` as FILE.
bool write_output(const std::string& file, const std::string& bytes, std::string* error);

// The chart metafile `chart` replayed at `scale` into a 560 * scale x 440 * scale picture, as the
// window shows it, in full 24-bit colour.
bool export_png(const std::string& chart, int scale, const std::string& file, std::string* error);
// The chart metafile translated into SVG, `scale` times the page's size.
bool export_svg(const std::string& chart, int scale, const std::string& file, std::string* error);
// The numbers behind the chart as it stands, as RFC 4180 CSV (UTF-8, CRLF, a header row):
// waveform charts one row per point, the angle in degrees then each plot's value; impedance
// charts one row per harmonic order, then each plot's |Z| and angle; spectrum charts one row per
// order, then each plot's percentage and the limits, headed "KEY NAME (%)" and "limit (%)", or by
// the legend's texts with legendLabels.
bool export_csv(HWND hWnd, const std::string& file, bool legendLabels, std::string* error);

}  // namespace render

#endif
