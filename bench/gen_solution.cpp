// Writes large, realistic solution files for the benchmarks: N buses or branches, harmonic orders
// 1 to ORDERS (49 unless given), named buses, and the header lines a study program writes.
//
//   zavrikon-gen vsoln|isoln|zsoln MEGABYTES OUTPUT [bare|padded [ORDERS]]
//
// bare writes each number as short as it goes ("5.0,12,3.140000E+00"); padded writes fixed-width
// columns filled with blanks, as a study program's formatted output lays them out
// ("  5.0,    12, 3.1400E+00,  -41.20"). The count of buses (branches, bus pairs) is chosen so the
// file comes out near MEGABYTES; bus numbers stay within 16 bits. The same arguments always give
// the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "repeatable.h"

namespace {

const char* kPrefixes[] = {"BUS", "LOAD", "FDR", "SUB", "CAP", "DRIVE", "MOTOR", "PV"};

void busName(int bus, char* out, size_t n) {
    std::snprintf(out, n, "%s %d", kPrefixes[bus % 8], bus);
}

int usage() {
    std::fprintf(stderr, "usage: zavrikon-gen vsoln|isoln|zsoln MEGABYTES OUTPUT [bare|padded [ORDERS]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) return usage();
    std::string kind = argv[1];
    double megabytes = std::atof(argv[2]);
    std::string layout = argc > 4 ? argv[4] : "bare";
    const int kOrders = argc > 5 ? std::atoi(argv[5]) : 49;
    if ((kind != "vsoln" && kind != "isoln" && kind != "zsoln") || !(megabytes > 0) ||
        (layout != "bare" && layout != "padded") || kOrders < 1 || kOrders > 999)
        return usage();
    const bool padded = layout == "padded";
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    const double lineBytes = padded ? (kind == "vsoln" ? 70.0 : kind == "isoln" ? 79.0 : 76.0)
                                    : (kind == "vsoln" ? 62.5 : kind == "isoln" ? 64.0 : 59.0);
    long count = static_cast<long>(megabytes * 1e6 / (lineBytes * kOrders));
    if (count < 1) count = 1;
    if (count > 32000) count = 32000;

    std::fprintf(out, "HARMONIC LOAD FLOW - SYNTHETIC NETWORK OF %ld %s FOR BENCHMARKING\n", count,
                 kind == "vsoln" ? "BUSES" : kind == "isoln" ? "BRANCHES" : "BUS PAIRS");
    std::fprintf(out, "%s  60 HZ  ORDERS 1 TO %d\n",
                 kind == "vsoln"   ? "BUS VOLTAGE SOLUTION (VSOLN)"
                 : kind == "isoln" ? "BRANCH CURRENT SOLUTION (ISOLN)"
                                   : "IMPEDANCE FREQUENCY SCAN (ZSOLN)",
                 kOrders);
    std::fprintf(out, "CASE 1: BASE CASE\n");
    if (kind == "zsoln") std::fprintf(out, "DRIVING-POINT IMPEDANCES IN OHMS\n");
    std::fprintf(out, "%s\n",
                 kind == "vsoln"   ? "ORDER,BUS,VMAG,VANG,IMAG,IANG,NAME"
                 : kind == "isoln" ? "ORDER,FROM,TO,CKT,IMAG,IANG,FROM NAME,TO NAME"
                                   : "ORDER,BUS,BUS,ZMAG,ZANG,NAME,NAME");

    char a[32], b[32];
    for (int h = 1; h <= kOrders; h++) {
        for (long i = 0; i < count; i++) {
            int bus = static_cast<int>(i + 1);
            busName(bus, a, sizeof a);
            double decay = h == 1 ? 1.0 : (0.2 / h) * (0.5 + uniform());
            double angle = uniform() * 360.0 - 180.0;
            if (kind == "vsoln") {
                double vm = h == 1 ? 95.0 + 10.0 * uniform() : 100.0 * decay * 0.1;
                double im = (bus % 3 == 0) ? 0.0 : (h == 1 ? 20.0 + 30.0 * uniform() : 30.0 * decay);
                std::fprintf(out, padded ? "%5.1f,%6d,%11.4E,%8.2f,%11.4E,%8.2f,\"%-13s\"\n"
                                         : "%.1f,%d,%.6E,%.2f,%.6E,%.2f,\"%s\"\n",
                             static_cast<double>(h), bus, vm, angle, im, uniform() * 360.0 - 180.0, a);
            } else if (kind == "isoln") {
                int to = static_cast<int>((i * 7919) % count) + 1;
                busName(to, b, sizeof b);
                double im = h == 1 ? 50.0 + 400.0 * uniform() : 300.0 * decay;
                std::fprintf(out, padded ? "%5.1f,%6d,%6d,%3d,%13.6E,%8.2f,\"%-13s\",\"%-13s\"\n"
                                         : "%.1f,%d,%d,%d,%.6E,%.2f,\"%s\",\"%s\"\n",
                             static_cast<double>(h), bus, to, 1 + (bus % 2), im, angle, a, b);
            } else {
                double hr = 5.0 + (bus * 37 % 200) / 10.0;  // each bus resonates at its own order
                double zm = 0.5 * h / (1.0 + std::pow((h - hr) / 1.5, 2)) + 0.3 * h / hr;
                std::fprintf(out, padded ? "%5.1f,%6d,%6d,%13.6E,%8.2f,\"%-13s\",\"%-13s\"\n"
                                         : "%.1f,%d,%d,%.6E,%.2f,\"%s\",\"%s\"\n",
                             static_cast<double>(h), bus, bus, zm, h < hr ? 80.0 - 3.0 * uniform() : -80.0 + 3.0 * uniform(),
                             a, a);
            }
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
