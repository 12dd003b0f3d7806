// The limits a report applied, as tables a reader checks against their copy of the standard:
// each set's source (standard, edition, table, what chose its row, the user's file), then every
// judged order's limit as the figures are held to it.
#include <algorithm>

#include "report.h"
#include "text.h"

namespace study {
namespace {

// Points into the Report, so it must not outlive it.
struct JudgedSet {
    const char* quantity;
    const Judging* judging;
};

// The order of the pushes is the order of the rows in the first table and of the columns in the
// second.
std::vector<JudgedSet> judged_sets(const Report& report) {
    std::vector<JudgedSet> sets;
    if (report.options.kind == DATA_ZSOLN) return sets;
    const ChosenLimits& l = report.options.limits;
    if (l.voltages) sets.push_back({"bus voltages", &l.voltage});
    if (l.currents) sets.push_back({report.options.kind == DATA_ISOLN ? "branch currents" : "bus currents", &l.current});
    return sets;
}

// source_cells must give its nine cells in this same order.
const std::vector<Column> kSourceColumns = {
    {"applies_to", "applies to", false}, {"standard", "standard", false}, {"edition", "edition", false},
    {"table", "table", false},           {"row", "row chosen by", false}, {"source", "source", false},
    {"total", "total", false},           {"total_limit_percent", "total limit %", true},
    {"orders", "orders judged", false},
};

std::vector<std::string> source_cells(const JudgedSet& s) {
    const Judging& j = *s.judging;
    const LimitSet& set = j.set;
    int first = 0, last = set.lastJudged();
    // Finds the lowest judged order from 2 up; first stays 0 when there is none, and the cell then
    // says "none".
    for (int h = 2; h <= last && !first; ++h)
        if (j.orders[h].judged()) first = h;
    std::string total = set.current ? (j.againstIl ? "TDD" : "THD as TDD") : "THD";
    // A negative total means the set has no limit on it, and its cell is left empty.
    return {s.quantity,
            set.standard,
            set.edition,
            set.table,
            set.scope,
            set.file.empty() ? "built in" : "the user's table " + set.file,
            set.total >= 0 ? format("%s, orders %d to %d", total.c_str(), set.totalFirst, set.totalLast) : "",
            j.total.judged() ? j.total.text : "",
            first ? format("whole orders %d to %d", first, last) : "none"};
}

}  // namespace

std::vector<Table> limits_tables(const Report& report) {
    std::vector<Table> tables;
    // The row functions run after this function has returned, so both share ownership of the sets.
    // The sets still point into the report, which must live as long as the tables are read.
    auto sets = std::make_shared<std::vector<JudgedSet>>(judged_sets(report));
    if (sets->empty()) return tables;
    Table source;
    source.heading = "Limits applied";
    source.columns = kSourceColumns;
    source.rows = sets->size();
    source.row = [sets](size_t i) { return source_cells((*sets)[i]); };
    tables.push_back(source);

    Table orders;
    orders.heading = "Limits by harmonic order, in percent (of the fundamental, or of IL for TDD)";
    orders.columns.push_back({"order", "order", true});
    int last = 0;
    for (const JudgedSet& s : *sets) {
        orders.columns.push_back({s.quantity, s.quantity, true});
        // The longest set decides how many rows there are.
        last = std::max(last, s.judging->set.lastJudged());
    }
    // Row 0 is order 2, so a last order of 50 gives 49 rows, 2 to 50. The test keeps a last order
    // of 0 from wrapping to a huge size_t.
    orders.rows = last >= 2 ? static_cast<size_t>(last - 1) : 0;
    orders.row = [sets](size_t i) {
        size_t h = i + 2;
        std::vector<std::string> cells = {std::to_string(h)};
        for (const JudgedSet& s : *sets) {
            const std::vector<PrintedLimit>& o = s.judging->orders;
            // A set that ends sooner, or does not judge this order, gives an empty cell, so the
            // later columns stay in place.
            cells.push_back(h < o.size() && o[h].judged() ? o[h].text : "");
        }
        return cells;
    };
    if (orders.rows) tables.push_back(orders);
    return tables;
}

}  // namespace study
