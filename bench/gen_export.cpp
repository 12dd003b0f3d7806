// Writes a large OpenDSS harmonic-mode monitor export for the importer's benchmark, as OpenDSS's
// own build writes one: a harmonicT study of three conductors solved again and again, each solve a
// block that begins with the power flow's row at order 1, then orders 2 to ORDERS (25 unless
// given); fields joined by ", ", lines ended by CRLF, the frequency rounded to a whole number, the
// order with five decimals and every value as Delphi's '%-.6g' writes it (2.94998E-009).
//
//   zavrikon-gen-export MEGABYTES OUTPUT [ORDERS [SEED]]
//
// The same arguments always give the same bytes; another SEED gives another monitor's export of
// the same study (the same orders and blocks).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "repeatable.h"

namespace {

// A value as Delphi's Format('%-.6g') writes it: six significant digits, and an exponent of an
// upper-case E, its sign and three digits.
void delphi_g(double v, char* out, size_t n) {
    char c[32];
    std::snprintf(c, sizeof c, "%.6g", static_cast<double>(static_cast<float>(v)));  // the monitor keeps singles
    char* e = std::strchr(c, 'e');
    if (!e) {
        std::snprintf(out, n, "%s", c);
        return;
    }
    *e = '\0';
    int exponent = std::atoi(e + 1);
    std::snprintf(out, n, "%sE%c%03d", c, exponent < 0 ? '-' : '+', std::abs(exponent));
}

int usage() {
    std::fprintf(stderr, "usage: zavrikon-gen-export MEGABYTES OUTPUT [ORDERS [SEED]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) return usage();
    double megabytes = std::atof(argv[1]);
    const int kOrders = argc > 3 ? std::atoi(argv[3]) : 25;
    if (argc > 4) gState ^= std::strtoull(argv[4], nullptr, 10) * 0xD1B54A32D192ED03ull;
    if (!(megabytes > 0) || kOrders < 2 || kOrders > 999) return usage();
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::fputs("Freq, Harmonic, V1, VAngle1, V2, VAngle2, V3, VAngle3, I1, IAngle1, I2, IAngle2, I3, IAngle3\r\n", out);
    const double target = megabytes * 1e6;
    double written = 0;
    char line[512], field[64];
    for (long solve = 0; written < target; ++solve) {
        double load = 0.7 + 0.3 * std::sin(static_cast<double>(solve) * 2 * M_PI / 24.0);  // a daily shape
        for (int h = 1; h <= kOrders; ++h) {
            size_t at = static_cast<size_t>(std::snprintf(line, sizeof line, "%d, %.5f", 60 * h, static_cast<double>(h)));
            for (int q = 0; q < 2; ++q) {  // the voltages, then the currents
                double fundamental = q == 0 ? 7200.0 * (1.0 - 0.03 * load) : 400.0 * load;
                for (int c = 0; c < 3; ++c) {
                    double mag = h == 1 ? fundamental * (0.98 + 0.04 * uniform())
                                        : fundamental * (h % 2 ? 0.04 : 0.002) / h * (0.5 + uniform());
                    if (h % 3 == 0 && q == 0 && uniform() < 0.2) mag *= 1e-12;  // a triplen the delta blocks
                    double angle = h == 1 ? (c == 2 ? 120.0 : -120.0 * c) + (q ? -25.0 : 0.0) : uniform() * 360.0 - 180.0;
                    delphi_g(mag, field, sizeof field);
                    at += static_cast<size_t>(std::snprintf(line + at, sizeof line - at, ", %s", field));
                    delphi_g(angle, field, sizeof field);
                    at += static_cast<size_t>(std::snprintf(line + at, sizeof line - at, ", %s", field));
                }
            }
            std::memcpy(line + at, "\r\n", 2);
            at += 2;
            std::fwrite(line, 1, at, out);
            written += static_cast<double>(at);
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
