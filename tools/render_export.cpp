// The renderer's own output files: PNG through libpng, SVG from the platform's translation, and
// the CSV of the numbers behind the chart, from the program's own code.
#include "render_export.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "ZVDRAWI.h"
#include "ZVDRAWS.h"
#include "ZVDRAWV.h"
#include "ZVDRAWZ.h"
#include "ZVGLOBAL.h"
#include "backend.h"
#include "outfile.h"
#include "text.h"

namespace render {
namespace {

constexpr int kPageWidth = 560;
constexpr int kPageHeight = 440;

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), n);
}

void png_flush(png_structp) {}

void png_error_fn(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = message;
    png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp) {}

// 8-bit RGB, no interlace, no time stamp: the same chart gives the same bytes. Nothing with a
// destructor lives between the setjmp and the calls that may jump back to it.
bool encode_png(const plat::Raster& r, std::string* out, std::string* why) {
    std::vector<png_byte> row(static_cast<size_t>(r.width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, png_error_fn, png_warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            COLORREF c = r.at(x, y);
            row[3 * x] = GetRValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetBValue(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- CSV (RFC 4180): fields quoted when they hold a comma, a quote or a line end; CRLF.

std::string field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The shortest decimal that reads back as the very float.
std::string number(float v) {
    char s[64];
    auto [end, ec] = std::to_chars(s, s + sizeof s, v);
    return ec == std::errc() ? std::string(s, end) : std::string("nan");
}

std::string label(const char* s) { return plat::text_utf8(s, std::strlen(s)); }

// ---- Column headers for programs: "KEY NAME (UNIT)", KEY as --plot takes it, NAME trimmed.

std::string name_of(const char* s) { return label(study::trim(s).c_str()); }

std::string bus_header(const PlotRecStructure* p) {
    std::string name = name_of(p->BusName);
    // Both quantities of a bus voltage solution are in percent (of their bases).
    return bus_key(p) + (name.empty() ? "" : " " + name) + " (%)";
}

// FROM,TO[,CIRCUIT] FROM NAME -> TO NAME.
std::string pair_header(const I_RecStructure* p) {
    std::string from = name_of(p->from_BusName), to = name_of(p->to_BusName);
    return from.empty() && to.empty() ? pair_key(p) : pair_key(p) + " " + from + " -> " + to;
}

void waveform_csv(HWND hWnd, CsvHeaders headers, std::string* csv) {
    char szLabel[4][WAVE_LABEL_SIZE];
    float fValue[4][WAVE_POINTS];
    const PlotRecStructure* buses[4] = {};
    const I_RecStructure* branches[4] = {};
    int16_t n = data_type == DATA_VSOLN ? WaveChartData(hWnd, szLabel, fValue, buses)
                                        : i_WaveChartData(hWnd, szLabel, fValue, branches);
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    bool legend = headers == CsvHeaders::Legend;
    *csv += legend ? "angle" : "angle_deg";
    for (int k = 0; k < n; ++k) {
        *csv += ',';
        if (legend) *csv += field(label(szLabel[k]));
        else if (data_type == DATA_VSOLN) *csv += field(bus_header(buses[k]));
        else *csv += field(pair_header(branches[k]) + " (A)");
    }
    *csv += "\r\n";
    for (int i = 0; i < WAVE_POINTS; ++i) {
        *csv += number(fAngle[i]);
        for (int k = 0; k < n; ++k) { *csv += ','; *csv += number(fValue[k][i]); }
        *csv += "\r\n";
    }
}

void impedance_csv(CsvHeaders headers, std::string* csv) {
    char szLabel[4][LEGEND_PAIR_SIZE];
    HarmRecStructure* lists[4];
    const I_RecStructure* pairs[4] = {};
    int16_t n = z_ScanChartData(szLabel, lists, pairs);
    std::vector<float> orders;
    for (int k = 0; k < n; ++k)
        for (const HarmRecStructure* p = lists[k]; p; p = p->next) orders.push_back(p->iOrder);
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    *csv += "order";
    bool legend = headers == CsvHeaders::Legend;
    for (int k = 0; k < n; ++k) {
        std::string name = legend ? label(szLabel[k]) : pair_header(pairs[k]);
        *csv += ',';
        *csv += field(name + (legend ? " |Z|" : " |Z| (ohm)"));
        *csv += ',';
        *csv += field(name + (legend ? " angle" : " angle (deg)"));
    }
    *csv += "\r\n";
    for (float order : orders) {
        *csv += number(order);
        for (int k = 0; k < n; ++k) {
            // The list runs in reverse file order: the last match is the file's first record.
            const HarmRecStructure* found = nullptr;
            for (const HarmRecStructure* p = lists[k]; p; p = p->next)
                if (p->iOrder == order) found = p;
            if (found) {
                *csv += ',';
                *csv += number(found->fMag);
                *csv += ',';
                *csv += number(found->fAngDeg);
            } else {
                *csv += ",,";
            }
        }
        *csv += "\r\n";
    }
}

// ---- The spectrum: a row per order, a column per plot, then the limits drawn.

// The shortest decimal that reads back as the very double (a limit from a table: 0.38, 2.5).
std::string number(double v) {
    char s[64];
    auto [end, ec] = std::to_chars(s, s + sizeof s, v);
    return ec == std::errc() ? std::string(s, end) : std::string("nan");
}

bool spectrum_csv(HWND hWnd, CsvHeaders headers, std::string* csv) {
    SpectrumDataType d;
    if (!s_SpectrumChartData(hWnd, &d)) return false;
    bool legend = headers == CsvHeaders::Legend;
    *csv += "order";
    for (int k = 0; k < d.nPlots; ++k) {
        *csv += ',';
        if (legend) *csv += field(label(d.szLabel[k]) + " %");
        else if (d.BusPlot[k]) *csv += field(bus_header(d.BusPlot[k]));
        else *csv += field(pair_header(d.BranchPlot[k]) + " (%)");
    }
    for (int j = 0; j < d.nLimits; ++j) {
        std::string name = d.szLimitKind[j] ? std::string(d.szLimitKind[j]) + " limit" : "limit";
        *csv += ',';
        *csv += legend ? name + " %" : name + " (%)";
    }
    *csv += "\r\n";
    for (int i = 0; i < d.iOrders; ++i) {
        *csv += number(d.fOrder[i]);
        for (int k = 0; k < d.nPlots; ++k) {
            float v = d.fPercent[k * d.iOrders + i];
            *csv += ',';
            if (!std::isnan(v)) *csv += number(v);
        }
        for (int j = 0; j < d.nLimits; ++j) {
            double l = d.dLimit[j * d.iOrders + i];
            *csv += ',';
            if (l >= 0) *csv += number(l);
        }
        *csv += "\r\n";
    }
    s_FreeSpectrumData(&d);
    return true;
}

}  // namespace

std::string bus_key(const PlotRecStructure* p) { return std::to_string(p->BusNo) + ":" + p->PlotType; }

std::string pair_key(const I_RecStructure* p) {
    std::string key = std::to_string(p->from_BusNo) + "," + std::to_string(p->to_BusNo);
    if (data_type == DATA_ISOLN && p->bParallel) key += "," + std::to_string(p->Circuit);
    return key;
}

bool write_output(const std::string& file, const std::string& bytes, std::string* error) {
    plat::OutFile out;
    if (!plat::out_open(&out, file.c_str())) return fail(error, "cannot create " + file + ": " + std::strerror(errno));
    if (!plat::out_write(&out, bytes.data(), bytes.size())) {
        int err = errno;
        plat::out_discard(&out);
        return fail(error, "could not write " + file + ": " + std::strerror(err));
    }
    if (!plat::out_commit(&out)) return fail(error, "could not write " + file + ": " + std::strerror(errno));
    return true;
}

bool export_png(const std::string& chart, int scale, const std::string& file, std::string* error) {
    if (scale < 1 || scale > plat::kMaxScale) return fail(error, "the scale must be 1 to 4");
    plat::Raster page(kPageWidth * scale, kPageHeight * scale);
    std::string why;
    if (!plat::play_chart(chart, &page, scale, &why)) return fail(error, why);
    std::string bytes;
    if (!encode_png(page, &bytes, &why)) return fail(error, "cannot encode the PNG: " + why);
    return write_output(file, bytes, error);
}

bool export_svg(const std::string& chart, int scale, const std::string& file, std::string* error) {
    std::string svg, why;
    if (!plat::chart_svg(chart, scale, &svg, &why)) return fail(error, why);
    return write_output(file, svg, error);
}

bool export_csv(HWND hWnd, const std::string& file, std::string* error, CsvHeaders headers) {
    std::string csv;
    switch (data_type) {
        case DATA_ISOLN:
        case DATA_VSOLN:
            if (!bSpectrum) {
                waveform_csv(hWnd, headers, &csv);
            } else if (!spectrum_csv(hWnd, headers, &csv)) {
                return fail(error, "no memory for the spectrum's numbers");
            }
            break;
        case DATA_ZSOLN: impedance_csv(headers, &csv); break;
        default: return fail(error, "no chart to take numbers from: no solution file is open");
    }
    return write_output(file, csv, error);
}

}  // namespace render
