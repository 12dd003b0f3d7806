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

std::string label(const char* s) { return plat::utf8_from_1252(s, std::strlen(s)); }

void waveform_csv(HWND hWnd, std::string* csv) {
    char szLabel[4][WAVE_LABEL_SIZE];
    float fValue[4][WAVE_POINTS];
    int16_t n = data_type == DATA_VSOLN ? WaveChartData(hWnd, szLabel, fValue) : i_WaveChartData(hWnd, szLabel, fValue);
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    *csv += "angle";
    for (int k = 0; k < n; ++k) { *csv += ','; *csv += field(label(szLabel[k])); }
    *csv += "\r\n";
    for (int i = 0; i < WAVE_POINTS; ++i) {
        *csv += number(fAngle[i]);
        for (int k = 0; k < n; ++k) { *csv += ','; *csv += number(fValue[k][i]); }
        *csv += "\r\n";
    }
}

void impedance_csv(std::string* csv) {
    char szLabel[4][LEGEND_PAIR_SIZE];
    HarmRecStructure* lists[4];
    int16_t n = z_ScanChartData(szLabel, lists);
    std::vector<float> orders;
    for (int k = 0; k < n; ++k)
        for (const HarmRecStructure* p = lists[k]; p; p = p->next) orders.push_back(p->iOrder);
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    *csv += "order";
    for (int k = 0; k < n; ++k) {
        std::string name = label(szLabel[k]);
        *csv += ',';
        *csv += field(name + " |Z|");
        *csv += ',';
        *csv += field(name + " angle");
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

// The shortest decimal that reads back as the very double (a limit from a table: 0.38, 2.5).
std::string number(double v) {
    char s[64];
    auto [end, ec] = std::to_chars(s, s + sizeof s, v);
    return ec == std::errc() ? std::string(s, end) : std::string("nan");
}

std::string trimmed(const char* s) {
    std::string t = label(s);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// A plot's column as a program reads it: its key as --plot takes it, its name, the unit.
std::string plot_header(const SpectrumDataType& d, int k) {
    if (const PlotRecStructure* b = d.BusPlot[k])
        return std::to_string(b->BusNo) + ":" + b->PlotType + " " + trimmed(b->BusName) + " (%)";
    const I_RecStructure* r = d.BranchPlot[k];
    std::string key = std::to_string(r->from_BusNo) + "," + std::to_string(r->to_BusNo);
    if (r->bParallel) key += "," + std::to_string(r->Circuit);
    return key + " " + trimmed(r->from_BusName) + " -> " + trimmed(r->to_BusName) + " (%)";
}

bool spectrum_csv(HWND hWnd, bool legendLabels, std::string* csv) {
    SpectrumDataType d;
    if (!s_SpectrumChartData(hWnd, &d)) return false;
    *csv += "order";
    for (int k = 0; k < d.nPlots; ++k) {
        *csv += ',';
        *csv += field(legendLabels ? label(d.szLabel[k]) + " %" : plot_header(d, k));
    }
    for (int j = 0; j < d.nLimits; ++j) {
        std::string name = d.szLimitKind[j] ? std::string(d.szLimitKind[j]) + " limit" : "limit";
        *csv += ',';
        *csv += legendLabels ? name + " %" : name + " (%)";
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

bool export_csv(HWND hWnd, const std::string& file, bool legendLabels, std::string* error) {
    std::string csv;
    switch (data_type) {
        case 1:
        case 2:
            if (!bSpectrum) {
                waveform_csv(hWnd, &csv);
            } else if (!spectrum_csv(hWnd, legendLabels, &csv)) {
                return fail(error, "no memory for the spectrum's numbers");
            }
            break;
        case 3: impedance_csv(&csv); break;
        default: return fail(error, "no chart: open a solution file with --kind first");
    }
    return write_output(file, csv, error);
}

}  // namespace render
