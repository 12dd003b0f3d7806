// OpenDSS harmonic-mode monitor exports (mode 0, 'Export monitors NAME'), read: the header and its
// columns by name, one row per solved harmonic, and the blocks a harmonicT study writes, one per
// solve. Both styles OpenDSS writes (", " with CRLF, "," with LF), blanks around fields, a trailing
// comma, a BOM and three-digit exponents are all read alike.
#ifndef ZAVRIKON_STUDY_OPENDSS_EXPORT_H
#define ZAVRIKON_STUDY_OPENDSS_EXPORT_H

#include <string>
#include <vector>

#include "kinds.h"
#include "message.h"

namespace study {

// The longest export line read, line end included.
inline constexpr int kExportLineMax = 1 << 16;

// One solved harmonic of the chosen conductor.
struct ExportRow {
    double order = 0;
    float orderf = 0;  // the order as the program holds it: the groups are made of these
    double v = 0, vang = 0, i = 0, iang = 0;
    long line = 0;
};

// The block taken of an export.
struct MonitorExport {
    std::vector<ExportRow> rows;  // in the export's order, which rises within a block
    int block = 0;                // its number, from 1
    long blockLine = 0;           // the line of its first row
};

// What to take of an export.
struct ExportRequest {
    SolutionKind kind = DATA_VSOLN;  // which columns it needs: vsoln V and I, isoln I, zsoln V
    long phase = 1;                  // the conductor
    long block = 0;                  // the solve, from 1; 0: the last
};

// Reads the chosen block of the export at `path`; false with the reason, at its line.
bool read_monitor_export(const std::string& path, const ExportRequest& request, MonitorExport* out, Message* err);

// Where a block of an OpenDSS export starts: at the first row, and wherever the order does not
// rise above the row before's (a harmonicT study solves again from its lowest order).
bool block_starts(int blocksSoFar, double previousOrder, float order);

// A real as the exports and the solution files write it: [+-] digits [. [digits]] | . digits,
// then an optional exponent, and nothing else (no inf, nan or hex). False for anything a
// single-precision value cannot hold, since that is what the exports hold and the program reads;
// an underflow reads as zero.
bool parse_real(const std::string& s, double* out);

}  // namespace study

#endif
