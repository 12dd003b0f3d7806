// The study at a glance: one row per item the selection dialog offers (a row per resonance of a
// bus pair), each item's harmonics judged order by order against the limits asked for, the
// counts for the closing lines, and the tables the writers take.
#ifndef ZAVRIKON_STUDY_REPORT_H
#define ZAVRIKON_STUDY_REPORT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "judge.h"
#include "kinds.h"
#include "pairs.h"
#include "passes.h"
#include "table.h"
#include "thd.h"

namespace study {

struct ReportOptions {
    SolutionKind kind = DATA_NONE;
    ChosenLimits limits;        // what the rows are judged by (choose_limits), each set naming its source
    double fundamentalHz = 60;  // a resonance's order in hertz
    int pulses = 6;             // the characteristic harmonics k x pulses +- 1 a resonance is near
};

enum class Verdict : char { None, Ok, Exceeds, Undef };
enum class RowResonance : char { None, Parallel, Series, Refused, Rising, Falling };

// A row, fixed in size, so a study of many thousand items costs a few hundred bytes each.
struct ReportRow {
    char key[24] = "";
    char name[48] = "";
    // THD rows
    LabelFigures fig;
    bool voltage = false;  // a bus voltage; else a current (a bus's or a branch's)
    Verdict verdict = Verdict::None;
    RowJudgement judgement;
    // Resonance rows
    RowResonance resonance = RowResonance::None;
    float order = 0, zmag = 0, zangle = 0;
    float sampled = 0;  // |Z| of the extreme sample, which zmag estimates between samples
    bool atSample = true;  // zmag is a sample's own
    float q = NAN;      // NaN where the scan does not reach both half-power sides
};

// What the closing lines count.
struct ReportCounts {
    int voltages = 0, currents = 0;  // rows of each (a branch's current is a current)
    int exceedingVoltages = 0, exceedingCurrents = 0, undefinedVoltages = 0, undefinedCurrents = 0;
    int pairs = 0, parallel = 0, series = 0, refused = 0, rising = 0, falling = 0;

    int exceeding() const { return exceedingVoltages + exceedingCurrents; }
};

struct Report {
    ReportOptions options;
    std::vector<ReportRow> rows;
    ReportCounts counts;

    // What a row is judged by; null where rows like it are not judged.
    const Judging* judging_of(const ReportRow& r) const;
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

// Which rows the tables show, and how.
struct TableChoice {
    bool forReader = false;      // tables by what they hold (voltages, currents), worst first, each
                                 // with its heading and closing line; else one table in file order
    bool exceedingOnly = false;  // only the rows over their limits
    size_t top = 0;              // the N worst of each table (then worst first in any layout); 0: all
};

// The report as tables. Worst first is: rows over their limits, then the judged ones, each by
// their percent of limit falling, then the others by THD falling, undefined last; resonances
// parallel by |Z| falling, series by |Z| rising, then the scans' rising and falling ends, the
// refused pairs and those without a resonance. The tables read the report's rows as they are
// written: the report must outlive them.
std::vector<Table> report_tables(const Report& report, const TableChoice& choice);

// The limits the report applied: a table of each set's source (standard, edition, table, what chose
// its row, the user's file, the total's limit), then each judged order's limit per set. None where
// nothing is judged. The tables read the report: it must outlive them.
std::vector<Table> limits_tables(const Report& report);

// A row's cells as the tables print them, one per column of report_columns (the CSV's columns);
// the columns of the limits (left out of a reader's table where nothing judges its rows); a
// verdict as the tables print it.
const std::vector<Column>& report_columns(SolutionKind kind);
std::vector<std::string> report_cells(const Report& report, const ReportRow& row);
bool limit_column(SolutionKind kind, size_t column);
const char* verdict_name(Verdict v);

}  // namespace study

#endif
