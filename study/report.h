// The study at a glance: one row per item the selection dialog offers (a row per resonance of a
// bus pair), each THD figure judged against its limit, the counts for the closing line, and the
// table the writers take.
#ifndef ZAVRIKON_STUDY_REPORT_H
#define ZAVRIKON_STUDY_REPORT_H

#include <string>
#include <vector>

#include "kinds.h"
#include "limits/limit.h"
#include "pairs.h"
#include "passes.h"
#include "table.h"
#include "thd.h"

namespace study {

struct ReportOptions {
    SolutionKind kind = DATA_NONE;
    bool hasKv = false;  // a nominal voltage for the bus voltages' limits
    double kv = 0;
};

enum class Verdict : char { None, Ok, Exceeds, Undef };
enum class RowResonance : char { None, Parallel, Series, Refused };

// A row, fixed in size, so a study of many thousand items costs a few hundred bytes each.
struct ReportRow {
    char key[24] = "";
    char name[48] = "";
    // THD rows
    LabelFigures fig;
    bool voltage = false;
    bool limited = false;
    DistortionLimit limit{};
    Verdict verdict = Verdict::None;
    // Resonance rows
    RowResonance resonance = RowResonance::None;
    float order = 0, zmag = 0, zangle = 0;
};

// What the closing line counts.
struct ReportCounts {
    int voltages = 0, currents = 0, exceeding = 0, undefinedVoltages = 0;
    int branches = 0, pairs = 0, parallel = 0, series = 0, refused = 0;
};

struct Report {
    ReportOptions options;
    std::vector<ReportRow> rows;
    ReportCounts counts;
};

// The rows of a bus voltage file's quantities, measured by the program's bus chart measure.
Report bus_report(const ReportOptions& options, std::vector<BusQuantity> quantities, LabelMeasure measure);
// The rows of a branch current file's branches, measured by the branch chart's measure.
Report branch_report(const ReportOptions& options, const std::vector<PairItem>& items,
                     std::vector<std::vector<Harmonic>> harmonics, LabelMeasure measure);
// The rows of an impedance file's pairs; false with the reason when a pair's orders do not run
// one way, so that its resonances cannot be told.
bool scan_report(const ReportOptions& options, const std::vector<PairItem>& items, const std::vector<Scan>& scans,
                 Report* report, std::string* why);

// The report as a table: in file order, or worst first (rows over their limits, then by THD
// falling, undefined last; resonances parallel by |Z| falling, series by |Z| rising, then the
// refused pairs and those without a resonance), with its closing line.
Table report_table(const Report& report, bool worstFirst);

}  // namespace study

#endif
