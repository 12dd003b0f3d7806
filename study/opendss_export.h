// OpenDSS harmonic-mode monitor exports (mode 0, 'Export monitors NAME'), read: the header and its
// columns by name, one row per solved harmonic, and the blocks of a study that solves more than
// once (harmonicT), each a solve. OpenDSS writes its exports in two styles (", " with CRLF; the
// header joined by "," with LF), and a spreadsheet that saved one again may quote its fields or
// join them with semicolons or tabs (then a decimal comma is read as a point); blanks around
// fields, a trailing separator, a BOM and three-digit exponents are all read alike.
//
// What OpenDSS writes, and this reading follows (its SolveHarmonic and Monitor sources): each solve
// samples the monitors first on the fundamental-frequency power flow, then once per harmonic in
// the order the user listed them, skipping order 1. So every block begins with a row at order 1
// (the power flow), the orders after it need not rise, and a block ends only where order 1 comes
// back.
#ifndef ZAVRIKON_STUDY_OPENDSS_EXPORT_H
#define ZAVRIKON_STUDY_OPENDSS_EXPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "kinds.h"
#include "message.h"

namespace study {

// The longest export line read, line end included.
inline constexpr int kExportLineMax = 1 << 16;
// ExportRequest::phase for every conductor the monitor has.
inline constexpr long kAllConductors = 0;

// What to take of an export.
struct ExportRequest {
    SolutionKind kind = DATA_VSOLN;  // which columns it needs: vsoln V and I, isoln I, zsoln V
    long phase = 1;                  // the conductor, or kAllConductors
    long block = 0;                  // the solve, from 1; 0: the last
    // Tests: every row read by the reference reading alone, which the fast one must equal.
    bool referenceOnly = false;
    // The threads a large export's lines may be read on; 0: as many as reading_threads() gives.
    unsigned threads = 0;
};

// The threads a large export is read on: half the processors, 1 to 4.
unsigned reading_threads();

// One solved harmonic of the block taken.
struct ExportRow {
    double order = 0;
    float orderf = 0;        // the order as the program holds it: the groups are made of these
    long line = 0;
    bool powerFlow = false;  // the block's first row, at order 1: the power flow's sample
};

// A conductor's values, row by row: the columns the kind reads (the others stay empty).
struct ConductorValues {
    long conductor = 0;
    std::vector<double> v, vang, i, iang;
};

// The block taken of an export.
struct MonitorExport {
    std::vector<ExportRow> rows;              // by rising order
    std::vector<ConductorValues> conductors;  // the one asked for, or every one
    // The block's largest |V| and |I| over every conductor of the monitor (those the kind reads).
    double largestV = 0, largestI = 0;
    int block = 0;          // its number, from 1
    int blocks = 0;         // the solves the export holds
    long blockLine = 0;     // the line of its first row
    int conductorCount = 0;
};

// Reads the chosen block of the export at `path`; false with the reason, at its line.
bool read_monitor_export(const std::string& path, const ExportRequest& request, MonitorExport* out, Message* err);
// The same over `size` bytes in memory read as the file `path`, handed to the reading in pieces
// of `piece` bytes (0: all at once), as a file's blocks arrive.
bool parse_monitor_export(const char* data, size_t size, size_t piece, const std::string& path,
                          const ExportRequest& request, MonitorExport* out, Message* err);

// Where a block of an export starts: at its first row, and wherever the export's first order
// (order 1, the power flow) comes back.
bool block_starts(int blocksSoFar, float firstOrder, float order);

// A real as the exports and the solution files write it: [+-] digits [. [digits]] | . digits,
// then an optional exponent, and nothing else (no inf, nan or hex). False for anything a
// single-precision value cannot hold, since that is what the exports hold and the program reads;
// an underflow reads as zero.
bool parse_real(const std::string& s, double* out);

}  // namespace study

#endif
