// The report's rows: each item's figures judged against its limit, and the resonance rows.
#include "report.h"

#include <cstdio>
#include <cstdlib>

#include "limits/ieee519.h"
#include "text.h"

namespace study {
namespace {

void set_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// A figure is held to its limit as the chart prints it, so the verdict never contradicts the
// figure beside it: 5.04 % prints 5.0 and is within a 5 % limit.
void judge(ReportRow* r, const Report& report) {
    if (r->voltage && report.options.hasKv) r->limit = 0;  // the report's voltage limit
    if (!r->fig.defined) {
        r->verdict = Verdict::Undef;
        return;
    }
    if (r->limit < 0) return;
    const DistortionLimit& limit = report.limits[static_cast<size_t>(r->limit)];
    bool over = std::strtod(r->fig.thd, nullptr) > limit.thd ||
                std::strtod(r->fig.largestPercent, nullptr) > limit.individual;
    r->verdict = over ? Verdict::Exceeds : Verdict::Ok;
}

// An empty report for `rows` rows, with the limits its options ask for.
Report new_report(const ReportOptions& options, size_t rows) {
    Report report{options, {}, {}, {}};
    if (options.hasKv) report.limits.push_back(ieee519_voltage_limit(options.kv));
    report.rows.reserve(rows);
    return report;
}

void count_bus_row(const ReportRow& r, ReportCounts* c) {
    if (!r.voltage) {
        c->currents++;
        return;
    }
    c->voltages++;
    if (r.verdict == Verdict::Exceeds) c->exceeding++;
    if (r.verdict == Verdict::Undef) c->undefinedVoltages++;
}

ReportRow pair_row(const PairItem& item) {
    ReportRow r;
    set_text(r.key, sizeof r.key, pair_key(item));
    set_text(r.name, sizeof r.name, item.name);
    return r;
}

// A pair's rows: one per resonance, else one saying why there is none.
void add_scan_rows(const ReportRow& base, const Scan& scan, Report* report) {
    ReportCounts& c = report->counts;
    c.pairs++;
    if (scan.refused || scan.found.empty()) {
        ReportRow r = base;
        r.resonance = scan.refused ? RowResonance::Refused : RowResonance::None;
        if (scan.refused) c.refused++;
        report->rows.push_back(r);
        return;
    }
    for (const Resonance& f : scan.found) {
        ReportRow r = base;
        r.resonance = f.parallel ? RowResonance::Parallel : RowResonance::Series;
        r.order = f.order;
        r.zmag = f.zmag;
        r.zangle = f.zangle;
        (f.parallel ? c.parallel : c.series)++;
        report->rows.push_back(r);
    }
}

// The row of one of a bus's entries, by its summary: *settled false when the summary leaves the
// label's last digit open.
ReportRow bus_row(const OfferedBus& b, char type, LabelMeasure measure, bool* settled) {
    ReportRow r;
    std::snprintf(r.key, sizeof r.key, "%d:%c", b.bus, type);
    set_text(r.name, sizeof r.name, type == 'v' ? b.name : b.iName);
    r.voltage = type == 'v';
    r.fig = bracket_figures(type == 'v' ? b.v : b.i, measure, settled);
    if (type == 'i' && b.iSkipped) *settled = false;  // some of its harmonics were passed over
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

void judge_bus_rows(Report* report) {
    for (ReportRow& r : report->rows) {
        judge(&r, *report);
        count_bus_row(r, &report->counts);
    }
}

size_t entries_of(const std::vector<OfferedBus>& buses) {
    size_t n = 0;
    for (const OfferedBus& b : buses) n += b.current ? 2 : 1;
    return n;
}

size_t rows_of(const std::vector<Scan>& scans) {
    size_t n = 0;
    for (const Scan& s : scans) n += s.refused || s.found.empty() ? 1 : s.found.size();
    return n;
}

}  // namespace

bool bus_report(const char* path, const ReportOptions& options, LabelMeasure measure, Report* report,
                ReportFailure* failure) {
    std::vector<OfferedBus> buses;
    if (!passed(read_offered_buses(path, &buses), failure)) return false;
    *report = new_report(options, entries_of(buses));
    std::vector<Unsettled> unsettled;
    std::vector<int16_t> again;  // the buses whose lists are read again
    for (const OfferedBus& b : buses) {
        for (char type : {'v', 'i'}) {
            if (type == 'i' && !b.current) continue;
            bool settled;
            report->rows.push_back(bus_row(b, type, measure, &settled));
            if (settled) continue;
            if (again.empty() || again.back() != b.bus) again.push_back(b.bus);
            unsettled.push_back({report->rows.size() - 1, again.size() - 1, type == 'i'});
        }
    }
    std::vector<OfferedBus>().swap(buses);
    if (!unsettled.empty()) {
        std::vector<std::vector<Harmonic>> voltages, currents;
        if (!passed(read_bus_lists(path, again, &voltages, &currents), failure)) return false;
        for (const Unsettled& u : unsettled) {
            const std::vector<Harmonic>& list = (u.current ? currents : voltages)[u.list];
            report->rows[u.row].fig = measure(list.data(), list.size());
        }
    }
    judge_bus_rows(report);
    return true;
}

bool branch_report(const char* path, const ReportOptions& options, const std::vector<PairItem>& items,
                   LabelMeasure measure, Report* report, ReportFailure* failure) {
    std::vector<HarmonicSummary> summaries;
    if (!passed(read_branch_summaries(path, items, &summaries), failure)) return false;
    *report = new_report(options, items.size());
    std::vector<size_t> unsettled;
    std::vector<PairItem> again;
    for (size_t k = 0; k < items.size(); ++k) {
        ReportRow r = pair_row(items[k]);
        bool settled;
        r.fig = bracket_figures(summaries[k], measure, &settled);
        if (!settled) {
            unsettled.push_back(k);
            again.push_back(items[k]);
        }
        report->rows.push_back(r);
    }
    if (!again.empty()) {
        std::vector<std::vector<Harmonic>> lists;
        if (!passed(read_branch_lists(path, again, &lists), failure)) return false;
        for (size_t j = 0; j < unsettled.size(); ++j) report->rows[unsettled[j]].fig = measure(lists[j].data(), lists[j].size());
    }
    for (ReportRow& r : report->rows) judge(&r, *report);
    report->counts.branches = static_cast<int>(report->rows.size());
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

}  // namespace study
