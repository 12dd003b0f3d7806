// Two cases of one network compared: the report of the case after a change (a filter, a capacitor
// moved, a contingency) beside the report of the case before it, row by row, each row's change as
// data the writers take.
#ifndef ZAVRIKON_STUDY_COMPARE_H
#define ZAVRIKON_STUDY_COMPARE_H

#include <cstddef>
#include <string>
#include <vector>

#include "report.h"
#include "table.h"

namespace study {

// What happened to an item between the two cases. THD rows: better, worse, same, or new (after
// only) and gone (before only). Resonances: moved (its order or |Z| as printed differs), same, new
// or gone.
enum class Change : char { Same, Better, Worse, New, Gone, Moved };
const char* change_name(Change c);

// An item of either case: its row in each (a side the item lacks stays empty, its has... false)
// and the change. Fixed in size, as the rows are.
struct ComparedRow {
    bool hasAfter = false, hasBefore = false;
    ReportRow after, before;
    Change change = Change::Same;
    bool verdictChanged = false;  // its verdict went from ok to exceeds or back
    // The size of the change, for the order a reader sees: points of percent of limit where both
    // sides are judged, else points of THD; the orders a resonance moved.
    double size = 0;

    const ReportRow& either() const { return hasAfter ? after : before; }
};

struct ComparisonCounts {
    int worse = 0, better = 0, same = 0, added = 0, gone = 0, moved = 0;
};

struct Comparison {
    Report after, before;  // each case's options, counts and limits (their rows are in `rows`)
    std::string afterName, beforeName;  // the files, as the tables name them
    std::vector<ComparedRow> rows;      // the after case's items in its order, then the gone ones in the before's
    ComparisonCounts counts;
};

// A THD row is worse when its verdict goes from ok (or undefined) to exceeds, or, judged in both,
// its percent of limit rises by more than this; better the other way. Without limits, its THD.
constexpr double kChangeThreshold = 0.05;
// A resonance of the after case is the nearest of the same pair and kind in the before case,
// within this many orders.
constexpr double kResonanceReach = 2.0;

// Compares two reports of one kind and options (their rows are moved into the comparison). THD
// rows are matched by key (the n-th of a key in one file with the n-th in the other); a resonance
// with the nearest unmatched one of its pair and kind, the closest pairs first.
Comparison compare_reports(Report after, Report before);

// The comparison as tables: the report's columns for the after case, then the before case's and
// the change (thd_before_percent, thd_change_percent, verdict_before, change; order_before,
// zmag_before, q_before, change). For a reader (and with --top) the items that changed verdict
// come first (a scan's new and gone), then the new and gone, then by the size of the change; else
// one table in the comparison's order. exceedingOnly: the rows whose after case exceeds. The
// tables read the comparison's rows: it must outlive them.
std::vector<Table> comparison_tables(const Comparison& comparison, const TableChoice& choice);

}  // namespace study

#endif
