// The renderer's own output files: the chart as PNG or SVG from the platform's pictures, and the
// numbers behind it from the program's own CSV: the very bytes the window's File, Export writes.
#include "render_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZAVRIK.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVGLOBAL.h"
#include "outfile.h"
#include "picture.h"

namespace render {
namespace {

// Returns false whatever happens, so a caller can set the reason and leave in one return
// statement; a null `error` drops the reason.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::string bus_key(const PlotRecStructure* p) {
    char key[16];
    PlotKey(p, key, sizeof key);
    return key;
}

std::string pair_key(const I_RecStructure* p) {
    char key[24];
    i_PlotKey(p, key, sizeof key);
    return key;
}

std::string bus_line(const PlotRecStructure* r) {
    // The line must match the dialog's own text character for character, since the chart session
    // compares whole lines. Bus 12 gives two spaces, 12, a space, the type letter, a tab and the
    // name; snprintf cuts at 63 characters.
    char line[64];
    std::snprintf(line, sizeof line, "%4i %c\t%s", r->BusNo, r->PlotType, r->BusName);
    return line;
}

std::string branch_line(const I_RecStructure* r) {
    char line[80];
    i_FormatBranchLine(r, line, sizeof line);
    return line;
}

bool write_output(const std::string& file, const std::string& bytes, std::string* error) {
    plat::OutFile out;
    if (!plat::out_open(&out, file.c_str())) return fail(error, "cannot create " + file + ": " + std::strerror(errno));
    if (!plat::out_write(&out, bytes.data(), bytes.size())) {
        // errno is kept before the discard, whose own system calls may overwrite it.
        int err = errno;
        plat::out_discard(&out);
        return fail(error, "could not write " + file + ": " + std::strerror(err));
    }
    if (!plat::out_commit(&out)) return fail(error, "could not write " + file + ": " + std::strerror(errno));
    return true;
}

bool export_png(const std::string& chart, int scale, const std::string& file, std::string* error) {
    std::string png;
    // The file is not touched unless the picture was made, and `error` holds the reason of
    // whichever half failed.
    return plat::chart_png(chart, scale, &png, error) && write_output(file, png, error);
}

bool export_svg(const std::string& chart, int scale, const std::string& file, std::string* error) {
    std::string svg;
    return plat::chart_svg(chart, scale, &svg, error) && write_output(file, svg, error);
}

bool export_csv(HWND hWnd, const std::string& file, std::string* error, CsvHeaders headers) {
    if (data_type == DATA_NONE) return fail(error, "no chart to take numbers from: no solution file is open");
    size_t size = 0;
    // The buffer comes back owned by this function. It is copied by its size and freed before the
    // write, so a failed write cannot leak it.
    char* csv = CurrentChartCsv(hWnd, headers == CsvHeaders::Legend, &size);
    if (!csv) return fail(error, "out of memory");
    std::string bytes(csv, size);
    std::free(csv);
    return write_output(file, bytes, error);
}

}  // namespace render
