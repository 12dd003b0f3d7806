// The study at a glance: one row per item the selection dialog offers (a row per resonance of a
// bus pair), each THD figure judged against its limit, the counts for the closing line, and the
// table the writers take.
#ifndef ZAVRIKON_STUDY_REPORT_H
#define ZAVRIKON_STUDY_REPORT_H

#include <cstdint>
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
    int8_t limit = -1;  // its limit's place among the report's limits; -1: none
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
    std::vector<DistortionLimit> limits;  // what the rows are judged against, each with its source
    std::vector<ReportRow> rows;
    ReportCounts counts;
};

// Why there is no report: the file refused as Open refuses it, or (an impedance file whose orders
// turn back) the reason the report cannot be made.
struct ReportFailure {
    PassError refusal = PassError::None;
    std::string why;
};

// The report of a bus voltage file: each offered bus's voltage, then its current, by the
// program's bus chart measure.
bool bus_report(const char* path, const ReportOptions& options, LabelMeasure measure, Report* report,
                ReportFailure* failure);
// The report of a branch current file's offered branches (`items`, as Open offers them), by the
// branch chart's measure.
bool branch_report(const char* path, const ReportOptions& options, const std::vector<PairItem>& items,
                   LabelMeasure measure, Report* report, ReportFailure* failure);
// The report of an impedance file's offered pairs: their resonances.
bool scan_report(const char* path, const ReportOptions& options, const std::vector<PairItem>& items, Report* report,
                 ReportFailure* failure);

// The report as a table: in file order, or worst first (rows over their limits, then by THD
// falling, undefined last; resonances parallel by |Z| falling, series by |Z| rising, then the
// refused pairs and those without a resonance), with its closing line. The table reads the
// report's rows as it is written: the report must outlive it.
Table report_table(const Report& report, bool worstFirst);

}  // namespace study

#endif
