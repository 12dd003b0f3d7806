// The renderer's output files: the chart as PNG or SVG, and the numbers behind it as CSV, as the
// window's File, Export writes them.
#ifndef ZAVRIKON_RENDER_EXPORT_H
#define ZAVRIKON_RENDER_EXPORT_H

#include <string>

#include "ZVGLOBAL.h"
#include "win16.h"

namespace render {

// Each writes FILE through the output door (outfile.h): whole or not at all, through its links,
// keeping its mode; a device or a pipe in place. False with a one-line reason.

// A plot's key as the renderer's --plot takes it: BUS:v or BUS:i; FROM,TO for a pair, and
// FROM,TO,CIRCUIT for a branch of parallel circuits (its line and label name the circuit).
std::string bus_key(const PlotRecStructure* p);
std::string pair_key(const I_RecStructure* p);
// The line the selection dialog lists for a bus record or a branch (bus pair) record, so a KEY
// picks exactly the lines of its own record, whatever the names hold.
std::string bus_line(const PlotRecStructure* r);
std::string branch_line(const I_RecStructure* r);

// `bytes` as FILE.
bool write_output(const std::string& file, const std::string& bytes, std::string* error);

// The chart metafile `chart` replayed at `scale` into a 560 * scale x 440 * scale picture, as the
// window shows it, in full 24-bit colour.
bool export_png(const std::string& chart, int scale, const std::string& file, std::string* error);
// The chart metafile translated into SVG, `scale` times the page's size.
bool export_svg(const std::string& chart, int scale, const std::string& file, std::string* error);
// How the CSV's columns are headed: for programs, "angle_deg" then "KEY NAME (UNIT)" per plot
// (KEY as --plot takes it, the names trimmed; "%" for a bus voltage file's quantities, "A" for
// branch currents; a scan's "KEY NAME |Z| (ohm)" and "KEY NAME angle (deg)" after "order"); or,
// as the first versions did, "angle" then the chart's labels as they stand.
enum class CsvHeaders { Keys, Legend };

// The numbers behind the chart as it stands, as RFC 4180 CSV (UTF-8, CRLF, a header row):
// waveform charts one row per point, the angle in degrees then each plot's value; impedance
// charts one row per harmonic order, then each plot's |Z| and angle; spectrum charts one row per
// order, then each plot's percentage ("KEY NAME (%)") and the limits drawn ("limit (%)"), or with
// the legend's headers "LABEL %" and "limit %".
bool export_csv(HWND hWnd, const std::string& file, std::string* error, CsvHeaders headers = CsvHeaders::Keys);

}  // namespace render

#endif
