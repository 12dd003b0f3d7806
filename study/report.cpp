// The report's rows: each item's figures judged against its limits, and the resonance rows.
#include "report.h"

#include <cmath>
#include <cstdio>

#include "text.h"

namespace study {
namespace {

// Turns what the passes read into rows, verdicts and counts. bus_report and branch_report first
// build each row from a summary and a tally, noting the rows whose summary cannot settle their
// label; a second read of just those items' whole lists then replaces their figures and judgement.
// These rows are counted only after that, since a verdict may have changed. scan_report needs one
// read and counts as it adds rows. A false return leaves the reason in the failure, and the report
// may then be untouched or part filled.
void set_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// A row's verdict from its judgement: undef where nothing gives its percentages.
void set_verdict(ReportRow* r, const Judging* j) {
    // Without limits a defined figure gets None, not Ok, because nothing was checked; an undefined
    // one still reads Undef.
    if (!j)
        r->verdict = r->fig.defined ? Verdict::None : Verdict::Undef;
    else
        r->verdict = !r->judgement.judged ? Verdict::Undef : r->judgement.exceeds() ? Verdict::Exceeds : Verdict::Ok;
}

// Judges a row by its tally, when its kind of row is judged.
void judge_row(ReportRow* r, const Report& report, const OrderTally& tally) {
    const Judging* j = report.judging_of(*r);
    // judge_tally takes r->fig, so the row's figures must be set before this call.
    if (j) r->judgement = judge_tally(tally, *j, r->fig);
    set_verdict(r, j);
}

// The same from the row's whole list, read again.
void judge_row(ReportRow* r, const Report& report, const std::vector<Harmonic>& list) {
    const Judging* j = report.judging_of(*r);
    // Without limits the empty tally only fills the argument: the other judge_row finds the same
    // null and skips it.
    judge_row(r, report, j ? tally_of(*j, list) : OrderTally());
}

void count_row(const ReportRow& r, ReportCounts* c) {
    (r.voltage ? c->voltages : c->currents)++;
    if (r.verdict == Verdict::Exceeds) (r.voltage ? c->exceedingVoltages : c->exceedingCurrents)++;
    if (r.verdict == Verdict::Undef) (r.voltage ? c->undefinedVoltages : c->undefinedCurrents)++;
}

// An empty report for `rows` rows.
Report new_report(const ReportOptions& options, size_t rows) {
    Report report{options, {}, {}};
    report.rows.reserve(rows);
    return report;
}

ReportRow pair_row(const PairItem& item) {
    ReportRow r;
    set_text(r.key, sizeof r.key, pair_key(item));
    // A name longer than 47 bytes is cut here, since the row is fixed in size.
    set_text(r.name, sizeof r.name, item.name);
    return r;
}

RowResonance row_resonance(ResonanceKind k) {
    switch (k) {
        case ResonanceKind::Parallel: return RowResonance::Parallel;
        case ResonanceKind::Series: return RowResonance::Series;
        case ResonanceKind::Rising: return RowResonance::Rising;
        default: return RowResonance::Falling;
    }
}

void count_resonance(RowResonance r, ReportCounts* c) {
    switch (r) {
        case RowResonance::Parallel: c->parallel++; break;
        case RowResonance::Series: c->series++; break;
        case RowResonance::Rising: c->rising++; break;
        case RowResonance::Falling: c->falling++; break;
        case RowResonance::Refused: c->refused++; break;
        default: break;
    }
}

// A pair's rows: one per resonance and scan end, else one saying why there is none.
void add_scan_rows(const ReportRow& base, const Scan& scan, Report* report) {
    report->counts.pairs++;
    // Refusal is tested first: a refused pair gives one Refused row whatever found holds, and
    // rows_of counts by the same rule.
    if (scan.refused || scan.found.empty()) {
        ReportRow r = base;
        r.resonance = scan.refused ? RowResonance::Refused : RowResonance::None;
        count_resonance(r.resonance, &report->counts);
        report->rows.push_back(r);
        return;
    }
    for (const Resonance& f : scan.found) {
        // Each resonance starts from a fresh copy of the pair's key and name, so no figure carries
        // over from the row before.
        ReportRow r = base;
        r.resonance = row_resonance(f.kind);
        r.order = f.order;
        r.zmag = f.zmag;
        r.zangle = f.zangle;
        r.sampled = f.sampled;
        r.atSample = f.atSample;
        r.q = f.q;
        count_resonance(r.resonance, &report->counts);
        report->rows.push_back(r);
    }
}

// The row of one of a bus's entries, by its summary, judged by its tally: *settled false when the
// summary leaves the label's last digit open (the row is then measured and judged again).
ReportRow bus_row(const OfferedBus& b, char type, LabelMeasure measure, const Report& report, bool* settled) {
    ReportRow r;
    std::snprintf(r.key, sizeof r.key, "%d:%c", b.bus, type);
    set_text(r.name, sizeof r.name, type == 'v' ? b.name : b.iName);
    r.voltage = type == 'v';
    r.fig = bracket_figures(type == 'v' ? b.v : b.i, measure, settled);
    // Must follow bracket_figures, which writes *settled itself: a summary may look settled yet
    // miss harmonics passed over before the bus offered a current.
    if (type == 'i' && b.iSkipped) *settled = false;  // some of its harmonics were passed over
    judge_row(&r, report, type == 'v' ? b.vTally : b.iTally);
    return r;
}

// An entry whose figures its whole list must give.
struct Unsettled {
    size_t row;
    size_t list;  // its place among the lists read again
    bool current;
};

bool passed(PassError e, ReportFailure* failure) {
    failure->refusal = e;
    return e == PassError::None;
}

void count_rows(Report* report) {
    for (const ReportRow& r : report->rows) count_row(r, &report->counts);
}

size_t entries_of(const std::vector<OfferedBus>& buses) {
    size_t n = 0;
    // One bus with a current and two without give 2 + 1 + 1 = 4 rows.
    for (const OfferedBus& b : buses) n += b.current ? 2 : 1;
    return n;
}

size_t rows_of(const std::vector<Scan>& scans) {
    size_t n = 0;
    // Mirrors add_scan_rows: a refused scan, one with nothing found and one with three resonances
    // give 1 + 1 + 3 = 5 rows.
    for (const Scan& s : scans) n += s.refused || s.found.empty() ? 1 : s.found.size();
    return n;
}

}  // namespace

bool bus_report(const char* path, const ReportOptions& options, LabelMeasure measure, Report* report,
                ReportFailure* failure) {
    const ChosenLimits& limits = options.limits;
    std::vector<OfferedBus> buses;
    PassError e = read_offered_buses(path, limits.voltages ? &limits.voltage : nullptr,
                                     limits.currents ? &limits.current : nullptr, &buses);
    if (!passed(e, failure)) return false;
    *report = new_report(options, entries_of(buses));
    std::vector<Unsettled> unsettled;
    std::vector<int16_t> again;  // the buses whose lists are read again
    for (const OfferedBus& b : buses) {
        for (char type : {'v', 'i'}) {
            if (type == 'i' && !b.current) continue;
            bool settled;
            report->rows.push_back(bus_row(b, type, measure, *report, &settled));
            if (settled) continue;
            // A bus's two entries come one after the other, so comparing with the last number is
            // enough to ask for it once. If bus 12 has both open, again gains one 12 and both
            // Unsettled entries share its list index.
            if (again.empty() || again.back() != b.bus) again.push_back(b.bus);
            unsettled.push_back({report->rows.size() - 1, again.size() - 1, type == 'i'});
        }
    }
    // The swap frees the summaries before the second read takes memory for whole lists; nothing
    // below uses buses.
    std::vector<OfferedBus>().swap(buses);
    if (!unsettled.empty()) {
        std::vector<std::vector<Harmonic>> voltages, currents;
        if (!passed(read_bus_lists(path, again, &voltages, &currents), failure)) return false;
        for (const Unsettled& u : unsettled) {
            // read_bus_lists fills both vectors in the order of again, so u.list picks the bus and
            // u.current the kind.
            const std::vector<Harmonic>& list = (u.current ? currents : voltages)[u.list];
            ReportRow& r = report->rows[u.row];
            r.fig = measure(list.data(), list.size());
            judge_row(&r, *report, list);
        }
    }
    count_rows(report);
    return true;
}

bool branch_report(const char* path, const ReportOptions& options, const std::vector<PairItem>& items,
                   LabelMeasure measure, Report* report, ReportFailure* failure) {
    const Judging* judging = options.limits.currents ? &options.limits.current : nullptr;
    std::vector<HarmonicSummary> summaries;
    std::vector<OrderTally> tallies;
    if (!passed(read_branch_summaries(path, items, judging, &summaries, &tallies), failure)) return false;
    *report = new_report(options, items.size());
    std::vector<size_t> unsettled;
    std::vector<PairItem> again;
    for (size_t k = 0; k < items.size(); ++k) {
        ReportRow r = pair_row(items[k]);
        bool settled;
        r.fig = bracket_figures(summaries[k], measure, &settled);
        // tallies is indexed only when limits were given, so nothing here relies on its size
        // otherwise.
        judge_row(&r, *report, judging ? tallies[k] : OrderTally());
        if (!settled) {
            unsettled.push_back(k);
            // unsettled and again grow together, so lists[j] belongs to row unsettled[j]: with
            // items 2 and 5 open, lists[1] is item 5's.
            again.push_back(items[k]);
        }
        report->rows.push_back(r);
    }
    if (!again.empty()) {
        std::vector<std::vector<Harmonic>> lists;
        if (!passed(read_branch_lists(path, again, &lists), failure)) return false;
        for (size_t j = 0; j < unsettled.size(); ++j) {
            ReportRow& r = report->rows[unsettled[j]];
            r.fig = measure(lists[j].data(), lists[j].size());
            judge_row(&r, *report, lists[j]);
        }
    }
    count_rows(report);
    return true;
}

bool scan_report(const char* path, const ReportOptions& options, const std::vector<PairItem>& items, Report* report,
                 ReportFailure* failure) {
    std::vector<Scan> scans;
    if (!passed(read_pair_scans(path, items, &scans), failure)) return false;
    *report = new_report(options, rows_of(scans));
    for (size_t k = 0; k < items.size(); ++k) {
        const Scan& scan = scans[k];
        ReportRow base = pair_row(items[k]);
        // A pair whose orders turn back ends the whole report, not just its own row, and the rows
        // added so far stay in it. A refused scan is exempt and gets a Refused row instead.
        if (!scan.refused && scan.unordered) {
            failure->why = format("the harmonic orders of bus pair %s do not run one way (%g after %g): its "
                                  "resonances cannot be told",
                                  base.key, static_cast<double>(scan.badOrder), static_cast<double>(scan.badAfter));
            return false;
        }
        add_scan_rows(base, scan, report);
    }
    return true;
}

const Judging* Report::judging_of(const ReportRow& r) const {
    // Resonance rows are not judged, whatever limits the options carry.
    if (options.kind == DATA_ZSOLN) return nullptr;
    const ChosenLimits& l = options.limits;
    if (r.voltage) return l.voltages ? &l.voltage : nullptr;
    return l.currents ? &l.current : nullptr;
}

}  // namespace study
