// Two reports compared row by row, and the comparison as tables.
#include "compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "text.h"

namespace study {

const char* change_name(Change c) {
    switch (c) {
        case Change::Better: return "better";
        case Change::Worse: return "worse";
        case Change::New: return "new";
        case Change::Gone: return "gone";
        case Change::Moved: return "moved";
        default: return "same";
    }
}

namespace {

bool extremum(RowResonance r) { return r == RowResonance::Parallel || r == RowResonance::Series; }

// Read back from the printed text, so a difference of two THDs agrees with the figures the reader
// sees.
double thd_of(const ReportRow& r) { return std::strtod(r.fig.thd, nullptr); }

// A THD row's change: its verdict first, then its percent of limit where both cases are judged,
// else its THD as printed.
void judge_change(const Report& report, ComparedRow* c) {
    const ReportRow &a = c->after, &b = c->before;
    // A row that newly exceeds is worse whatever stood before, but verdictChanged asks for an Ok
    // on the other side: a row that had no such verdict does not rank as a changed one.
    if (a.verdict == Verdict::Exceeds && b.verdict != Verdict::Exceeds) {
        c->change = Change::Worse;
        c->verdictChanged = b.verdict == Verdict::Ok;
    } else if (b.verdict == Verdict::Exceeds && a.verdict != Verdict::Exceeds) {
        c->change = Change::Better;
        c->verdictChanged = a.verdict == Verdict::Ok;
    }
    double d = 0;
    // Percent of limit is used only when both sides have a worst harmonic to measure; otherwise
    // the THDs are compared, and if one of them is undefined d stays 0 and the size with it.
    bool judged = report.judging_of(a) && a.judgement.hasWorst && b.judgement.hasWorst;
    if (judged)
        d = a.judgement.percentOfLimit - b.judgement.percentOfLimit;
    else if (a.fig.defined && b.fig.defined)
        d = thd_of(a) - thd_of(b);
    // Set before the return below, so rows decided by their verdict still sort among themselves by
    // size.
    c->size = std::fabs(d);
    // A changed verdict stands even when the figure moved the other way or by less than the
    // threshold.
    if (c->change != Change::Same) return;
    // Both tests are strict: a difference of exactly kChangeThreshold, either way, leaves the row
    // at Same.
    if (d > kChangeThreshold) c->change = Change::Worse;
    if (d < -kChangeThreshold) c->change = Change::Better;
}

// The order and |Z| as the tables print them, so "same" means the same figures.
bool same_resonance(const Report& after, const ReportRow& a, const Report& before, const ReportRow& b) {
    // Cells 3 and 4 are the order and |Z| columns of a scan's report. Comparing their text ignores
    // differences too small to print; a change in report_columns' order must be followed here.
    std::vector<std::string> x = report_cells(after, a), y = report_cells(before, b);
    return x[3] == y[3] && x[4] == y[4];
}

// The rows of each case paired: THD rows by key, in turn; resonances by pair and kind, the
// nearest first (within kResonanceReach orders for a peak or a dip).
std::vector<std::pair<size_t, size_t>> match_rows(const Report& after, const Report& before, bool scan) {
    std::vector<std::pair<size_t, size_t>> matches;
    std::map<std::string, std::vector<size_t>> byKey;
    // A key may occur more than once; its rows are kept in the before report's order.
    for (size_t j = 0; j < before.rows.size(); ++j) byKey[before.rows[j].key].push_back(j);
    if (!scan) {
        std::map<std::string, size_t> taken;
        for (size_t i = 0; i < after.rows.size(); ++i) {
            auto it = byKey.find(after.rows[i].key);
            if (it == byKey.end()) continue;
            // How many before rows of this key are already used. With three after rows and two
            // before rows of one key, the first two pair in order and the third finds none left,
            // so it becomes New.
            size_t& n = taken[it->first];
            if (n < it->second.size()) matches.push_back({i, it->second[n++]});
        }
        return matches;
    }
    struct Candidate {
        double distance;
        size_t i, j;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < after.rows.size(); ++i) {
        const ReportRow& a = after.rows[i];
        auto it = byKey.find(a.key);
        if (it == byKey.end()) continue;
        for (size_t j : it->second) {
            const ReportRow& b = before.rows[j];
            // A peak never pairs with a dip, however near the two orders are.
            if (a.resonance != b.resonance) continue;
            double d = std::fabs(static_cast<double>(a.order) - b.order);
            if (extremum(a.resonance) && d > kResonanceReach) continue;
            // Kinds other than a peak or a dip get distance 0: they pair at any distance in order,
            // and the sort puts them first.
            candidates.push_back({extremum(a.resonance) ? d : 0, i, j});
        }
    }
    // Stable, so equal distances keep the order of the after rows, then of the before rows, and
    // the pairing is the same on every run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.distance < y.distance; });
    std::vector<bool> usedA(after.rows.size()), usedB(before.rows.size());
    for (const Candidate& c : candidates) {
        // Nearest pairs are taken first and each row is used once. For after peaks at 5.0 and 5.4
        // and a before peak at 5.3, all within reach, 5.4 wins with 0.1 and 5.0 is left without a
        // partner.
        if (usedA[c.i] || usedB[c.j]) continue;
        usedA[c.i] = usedB[c.j] = true;
        matches.push_back({c.i, c.j});
    }
    return matches;
}

// Serves both the totals of the whole comparison and the closing line of one table, so the two
// count alike.
void count_change(const ComparedRow& r, ComparisonCounts* c) {
    switch (r.change) {
        case Change::Worse: c->worse++; break;
        case Change::Better: c->better++; break;
        case Change::New: c->added++; break;
        case Change::Gone: c->gone++; break;
        case Change::Moved: c->moved++; break;
        default: c->same++; break;
    }
}

}  // namespace

// Takes both reports by value, since it empties their rows and moves the rest into the result. The
// result lists the after rows in their own order, then the before rows left without a partner.
Comparison compare_reports(Report after, Report before) {
    Comparison out;
    bool scan = after.options.kind == DATA_ZSOLN;
    std::vector<std::pair<size_t, size_t>> matches = match_rows(after, before, scan);
    // No row can have this index, so it marks an after row without a partner.
    const size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> partner(after.rows.size(), kNone);
    std::vector<bool> matched(before.rows.size());
    for (const auto& [i, j] : matches) {
        partner[i] = j;
        matched[j] = true;
    }
    // Each match folds two rows into one: 10 after rows, 8 before rows and 7 matches give 11.
    out.rows.reserve(after.rows.size() + before.rows.size() - matches.size());
    for (size_t i = 0; i < after.rows.size(); ++i) {
        ComparedRow c;
        c.hasAfter = true;
        c.after = after.rows[i];
        if (partner[i] == kNone) {
            c.change = Change::New;
        } else {
            c.hasBefore = true;
            c.before = before.rows[partner[i]];
            if (!scan) {
                judge_change(after, &c);
            } else {
                c.size = std::fabs(static_cast<double>(c.after.order) - c.before.order);
                // Decided by the printed figures, while size keeps the exact shift in order, so a
                // row may be Same with a size above 0.
                c.change = same_resonance(after, c.after, before, c.before) ? Change::Same : Change::Moved;
            }
        }
        out.rows.push_back(c);
    }
    for (size_t j = 0; j < before.rows.size(); ++j) {
        if (matched[j]) continue;
        ComparedRow c;
        c.hasBefore = true;
        c.before = before.rows[j];
        c.change = Change::Gone;
        out.rows.push_back(c);
    }
    // Counted once every row has its change, the gone ones included.
    for (const ComparedRow& r : out.rows) count_change(r, &out.counts);
    // The rows live in the comparison alone.
    after.rows = {};
    before.rows = {};
    out.after = std::move(after);
    out.before = std::move(before);
    return out;
}

namespace {

// The order here must be that in which compared_cells appends its last four cells; table_of pairs
// titles and cells by position alone.
const std::vector<Column> kThdChangeColumns = {
    {"thd_before_percent", "THD % before", true},
    {"thd_change_percent", "THD change", true},
    {"verdict_before", "verdict before", false},
    {"change", "change", false},
};

// Also tied by position to the cells compared_cells appends, in its branch for scans.
const std::vector<Column> kScanChangeColumns = {
    {"order_before", "order before", true},
    {"zmag_before", "|Z| before", true},
    {"q_before", "Q before", true},
    {"change", "change", false},
};

// A difference of two figures printed with one decimal, without the sign of a zero.
std::string change_text(double d) {
    // A small negative difference such as -0.04 prints as "-0.0", which is turned into "0.0".
    std::string s = format("%.1f", d);
    return s == "-0.0" ? "0.0" : s;
}

// Gives the full set of cells, the report's own columns first and the four of the comparison after
// them; table_of then picks the ones a table shows.
std::vector<std::string> compared_cells(const Comparison& c, const ComparedRow& r) {
    bool scan = c.after.options.kind == DATA_ZSOLN;
    std::vector<std::string> cells;
    if (r.hasAfter) {
        cells = report_cells(c.after, r.after);
    } else {
        // Gone: what names it (its key and name, a resonance's kind), the after case's columns empty.
        cells.assign(report_columns(c.after.options.kind).size(), "");
    }
    std::vector<std::string> before =
        r.hasBefore ? report_cells(c.before, r.before) : std::vector<std::string>(cells.size(), "");
    // A resonance needs three cells to be named, its kind included; a THD row needs two.
    if (!r.hasAfter)
        for (size_t k = 0; k < (scan ? 3u : 2u); ++k) cells[k] = before[k];
    if (scan) {
        // The before case's order, |Z| and Q, as its own table prints them.
        cells.push_back(before[3]);
        cells.push_back(before[4]);
        cells.push_back(before[6]);
    } else {
        // Without a defined THD on both sides there is no difference to print, and the cell stays
        // empty rather than showing a 0.
        bool both = r.hasAfter && r.hasBefore && r.after.fig.defined && r.before.fig.defined;
        cells.push_back(before[2]);
        cells.push_back(both ? change_text(thd_of(r.after) - thd_of(r.before)) : "");
        // Cell 7 is the verdict column of a THD report, empty for a row that is new.
        cells.push_back(before[7]);
    }
    cells.push_back(change_name(r.change));
    return cells;
}

// Where a row stands for a reader: a changed verdict first, the items of one case only next, then
// the rest by the size of their change.
int rank_of(const ComparedRow& r) {
    if (r.verdictChanged) return 0;
    if (r.change == Change::New || r.change == Change::Gone) return 1;
    return 2;
}

// Rows equal in rank and size compare as neither before the other, so the stable sort that uses
// this keeps them in their earlier order.
bool before_in_reading(const ComparedRow& a, const ComparedRow& b) {
    int ra = rank_of(a), rb = rank_of(b);
    if (ra != rb) return ra < rb;
    return a.size > b.size;
}

// The rows of one table, as indices into Comparison::rows, so they can be filtered, sorted and cut
// without copying a row. judging is null where no limits apply.
struct Group {
    std::vector<size_t> rows;
    const Judging* judging = nullptr;
    std::string heading;
};

// Counts only the rows passed in, so those comparison_tables has already filtered out or cut off
// are not in it.
std::string counts_line(const std::vector<size_t>& rows, const Comparison& c, bool scan) {
    ComparisonCounts n;
    for (size_t i : rows) count_change(c.rows[i], &n);
    std::vector<std::string> parts;
    auto add = [&parts](int count, const char* word) {
        // Zero counts are left out, so the sentence names just what occurred.
        if (count) parts.push_back(std::to_string(count) + " " + word);
    };
    if (scan) {
        add(n.moved, "moved");
    } else {
        add(n.worse, "worse");
        add(n.better, "better");
    }
    add(n.same, "the same");
    add(n.added, scan ? "new" : "new (after only)");
    add(n.gone, scan ? "gone" : "gone (before only)");
    std::string s;
    // Commas between the parts and "and" before the last: "2 worse, 1 better and 5 the same".
    for (size_t k = 0; k < parts.size(); ++k) s += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return (s.empty() ? std::string("nothing") : s) + " against " + c.beforeName;
}

std::vector<Group> groups_of(const Comparison& c) {
    SolutionKind kind = c.after.options.kind;
    std::string cases = ": " + c.afterName + " against " + c.beforeName;
    auto thd = [&](bool voltages, const char* words) {
        Group g;
        // judging_of takes a row, so a blank one with only its voltage flag set stands in; this
        // works for a group without rows too.
        ReportRow probe;
        probe.voltage = voltages;
        g.judging = c.after.judging_of(probe);
        for (size_t i = 0; i < c.rows.size(); ++i)
            if (c.rows[i].either().voltage == voltages) g.rows.push_back(i);
        g.heading = std::string(words) + (g.judging ? ", judged by " + g.judging->name : "") + cases;
        return g;
    };
    if (kind == DATA_ZSOLN) {
        Group g;
        for (size_t i = 0; i < c.rows.size(); ++i) g.rows.push_back(i);
        g.heading = "Resonances of the impedance scans" + cases;
        return {g};
    }
    if (kind == DATA_ISOLN) return {thd(false, "Branch currents")};
    std::vector<Group> groups = {thd(true, "Bus voltages")};
    Group currents = thd(false, "Bus currents");
    // Bus currents get a table only if there are some; the voltage table is made even when it is
    // empty.
    if (!currents.rows.empty()) groups.push_back(currents);
    return groups;
}

Table table_of(const Comparison& c, const Group& g, bool forReader, const std::string& shown) {
    SolutionKind kind = c.after.options.kind;
    bool scan = kind == DATA_ZSOLN;
    const std::vector<Column>& base = report_columns(kind);
    // For each column shown, the index of its cell in compared_cells' result; needed because
    // skipped columns make the two numberings differ.
    auto columns = std::make_shared<std::vector<size_t>>();
    Table t;
    for (size_t k = 0; k < base.size(); ++k) {
        bool standard = !scan && std::strcmp(base[k].name, "standard") == 0;
        // A reader's table names the standard in its heading, so that column goes, and the limit
        // columns go when nothing is judged. The table for other uses keeps them all, so its
        // columns do not depend on the limits.
        if (forReader && (standard || (!g.judging && limit_column(kind, k)))) continue;
        columns->push_back(k);
        t.columns.push_back(base[k]);
    }
    // The before case's columns and the change follow the report's in a row's cells.
    size_t next = base.size();
    // Numbering goes on from base.size(), also when columns were skipped above, since
    // compared_cells always fills the whole report part.
    for (const Column& col : scan ? kScanChangeColumns : kThdChangeColumns) {
        columns->push_back(next++);
        t.columns.push_back(col);
    }
    t.heading = g.heading;
    t.closing = counts_line(g.rows, c, scan) + shown;
    t.rows = g.rows.size();
    // The functions below run after this one has returned, so they share ownership of the row and
    // column lists.
    auto rows = std::make_shared<std::vector<size_t>>(g.rows);
    // Only a pointer is kept: the Comparison must stay alive and in place for as long as the
    // tables are used.
    const Comparison* from = &c;
    t.row = [from, rows, columns](size_t i) {
        std::vector<std::string> all = compared_cells(*from, from->rows[(*rows)[i]]);
        std::vector<std::string> cells;
        // Moving out of all is fine as no index occurs twice in columns.
        for (size_t k : *columns) cells.push_back(std::move(all[k]));
        return cells;
    };
    t.marked = [from, rows](size_t i) {
        const ComparedRow& r = from->rows[(*rows)[i]];
        // The mark follows the after case alone; a gone row is never marked, even if it exceeded
        // before.
        return r.hasAfter && r.after.verdict == Verdict::Exceeds;
    };
    return t;
}

}  // namespace

std::vector<Table> comparison_tables(const Comparison& c, const TableChoice& choice) {
    std::vector<Group> groups = groups_of(c);
    // A limit on the number of rows brings the reading order with it, so that the rows kept are
    // the foremost and not merely the first in the file.
    bool ordered = choice.forReader || choice.top > 0;
    std::string shown = choice.exceedingOnly && choice.top ? format("; shown: the %zu first of those that exceed", choice.top)
                        : choice.exceedingOnly             ? std::string("; shown: those that exceed")
                        : choice.top                       ? format("; shown: the %zu first", choice.top)
                                                           : std::string();
    for (Group& g : groups) {
        // Filtering comes before the cut, so top counts rows that exceed. A gone row has no after
        // verdict and drops out here.
        if (choice.exceedingOnly)
            g.rows.erase(std::remove_if(g.rows.begin(), g.rows.end(),
                                        [&](size_t i) {
                                            const ComparedRow& r = c.rows[i];
                                            return !r.hasAfter || r.after.verdict != Verdict::Exceeds;
                                        }),
                         g.rows.end());
        if (ordered)
            std::stable_sort(g.rows.begin(), g.rows.end(),
                             [&](size_t i, size_t j) { return before_in_reading(c.rows[i], c.rows[j]); });
        // The cut applies to each group: with top 5, bus voltages and bus currents can give 10
        // rows together. A top of 0 means no cut.
        if (choice.top && g.rows.size() > choice.top) g.rows.resize(choice.top);
    }
    std::vector<Table> tables;
    if (choice.forReader) {
        for (const Group& g : groups) tables.push_back(table_of(c, g, true, shown));
        return tables;
    }
    // Outside the reader's form all groups go into one table without a heading.
    Group all;
    for (const Group& g : groups) all.rows.insert(all.rows.end(), g.rows.begin(), g.rows.end());
    // Joining the groups put all voltages before all currents; sorting the indices brings back the
    // order of Comparison::rows. When ordered, the groups stay one after the other, each in
    // reading order.
    if (!ordered) std::sort(all.rows.begin(), all.rows.end());
    if (!groups.empty()) all.judging = groups.front().judging;
    tables.push_back(table_of(c, all, false, shown));
    return tables;
}

}  // namespace study
