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
void judge(ReportRow* r, const ReportOptions& o) {
    if (r->voltage && o.hasKv) {
        r->limited = true;
        r->limit = ieee519_voltage_limit(o.kv);
    }
    if (!r->fig.defined) {
        r->verdict = Verdict::Undef;
        return;
    }
    if (!r->limited) return;
    bool over = std::strtod(r->fig.thd, nullptr) > r->limit.thd ||
                std::strtod(r->fig.largestPercent, nullptr) > r->limit.individual;
    r->verdict = over ? Verdict::Exceeds : Verdict::Ok;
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

}  // namespace

Report bus_report(const ReportOptions& options, std::vector<BusQuantity> quantities, LabelMeasure measure) {
    Report report{options, {}, {}};
    report.rows.reserve(quantities.size());
    for (BusQuantity& q : quantities) {
        ReportRow r;
        std::snprintf(r.key, sizeof r.key, "%d:%c", q.bus, q.type);
        set_text(r.name, sizeof r.name, q.name);
        r.voltage = q.type == 'v';
        r.fig = measure(q.harmonics.data(), q.harmonics.size());
        std::vector<Harmonic>().swap(q.harmonics);  // measured: its memory goes back at once
        judge(&r, options);
        count_bus_row(r, &report.counts);
        report.rows.push_back(r);
    }
    return report;
}

Report branch_report(const ReportOptions& options, const std::vector<PairItem>& items,
                     std::vector<std::vector<Harmonic>> harmonics, LabelMeasure measure) {
    Report report{options, {}, {}};
    report.rows.reserve(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        ReportRow r = pair_row(items[k]);
        r.fig = measure(harmonics[k].data(), harmonics[k].size());
        std::vector<Harmonic>().swap(harmonics[k]);
        judge(&r, options);
        report.rows.push_back(r);
    }
    report.counts.branches = static_cast<int>(report.rows.size());
    return report;
}

bool scan_report(const ReportOptions& options, const std::vector<PairItem>& items, const std::vector<Scan>& scans,
                 Report* report, std::string* why) {
    *report = Report{options, {}, {}};
    for (size_t k = 0; k < items.size(); ++k) {
        const Scan& scan = scans[k];
        ReportRow base = pair_row(items[k]);
        if (!scan.refused && scan.unordered) {
            *why = format("the harmonic orders of bus pair %s do not run one way (%g after %g): its resonances "
                          "cannot be told",
                          base.key, static_cast<double>(scan.badOrder), static_cast<double>(scan.badAfter));
            return false;
        }
        add_scan_rows(base, scan, report);
    }
    return true;
}

}  // namespace study
