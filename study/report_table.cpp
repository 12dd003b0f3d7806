// The report as a table: its columns, each row's cells, the worst-first order and the closing line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "report.h"
#include "text.h"

namespace study {
namespace {

const std::vector<Column> kThdColumns = {
    {"key", "key", false},
    {"name", "name", false},
    {"thd_percent", "THD %", true},
    {"largest_order", "largest order", true},
    {"largest_percent", "largest %", true},
    {"thd_limit_percent", "THD limit %", true},
    {"individual_limit_percent", "individual limit %", true},
    {"verdict", "verdict", false},
};

const std::vector<Column> kScanColumns = {
    {"key", "key", false},          {"name", "name", false},  {"resonance", "resonance", false},
    {"order", "order", true},       {"zmag", "|Z|", true},    {"zangle", "angle (deg)", true},
};

const char* verdict_text(Verdict v) {
    switch (v) {
        case Verdict::Ok: return "ok";
        case Verdict::Exceeds: return "exceeds";
        case Verdict::Undef: return "undef";
        default: return "";
    }
}

const char* resonance_text(RowResonance r) {
    switch (r) {
        case RowResonance::Parallel: return "parallel";
        case RowResonance::Series: return "series";
        case RowResonance::Refused: return "refused";
        default: return "none";
    }
}

std::vector<std::string> thd_cells(const ReportRow& r, const Report& report) {
    const LabelFigures& f = r.fig;
    const DistortionLimit* limit = r.limit >= 0 ? &report.limits[static_cast<size_t>(r.limit)] : nullptr;
    return {r.key,
            r.name,
            f.defined ? f.thd : "",
            f.defined ? std::to_string(f.largestOrder) : "",
            f.defined ? f.largestPercent : "",
            limit ? format("%g", limit->thd) : "",
            limit ? format("%g", limit->individual) : "",
            verdict_text(r.verdict)};
}

std::vector<std::string> scan_cells(const ReportRow& r) {
    bool numbers = r.resonance == RowResonance::Parallel || r.resonance == RowResonance::Series;
    return {r.key,
            r.name,
            resonance_text(r.resonance),
            numbers ? format("%.2f", static_cast<double>(r.order)) : "",
            numbers ? format("%.5g", static_cast<double>(r.zmag)) : "",
            numbers ? format("%.2f", static_cast<double>(r.zangle)) : ""};
}

// Where a row stands among the others before its figure is compared: over its limits, defined,
// undefined; parallel, series, refused, none.
int rank_of(const ReportRow& r, bool scan) {
    if (scan) {
        switch (r.resonance) {
            case RowResonance::Parallel: return 0;
            case RowResonance::Series: return 1;
            case RowResonance::Refused: return 2;
            default: return 3;
        }
    }
    return r.verdict == Verdict::Exceeds ? 0 : r.fig.defined ? 1 : 2;
}

double thd_value(const ReportRow& r) { return r.fig.defined ? std::strtod(r.fig.thd, nullptr) : -HUGE_VAL; }

// Whether row a comes before row b, worst first; rows alike keep the file's order.
bool worse(const ReportRow& a, const ReportRow& b, bool scan) {
    int ra = rank_of(a, scan), rb = rank_of(b, scan);
    if (ra != rb) return ra < rb;
    if (!scan) return thd_value(a) > thd_value(b);
    if (ra == 0) return a.zmag > b.zmag;
    if (ra == 1) return a.zmag < b.zmag;
    return false;
}

std::vector<size_t> row_order(const std::vector<ReportRow>& rows, bool scan, bool worstFirst) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (worstFirst)
        std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return worse(rows[i], rows[j], scan); });
    return order;
}

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string bus_closing(const Report& report) {
    const ReportCounts& c = report.counts;
    const ReportOptions& o = report.options;
    if (report.limits.empty())
        return counted(c.voltages, "bus voltage", "bus voltages") + " and " +
               counted(c.currents, "bus current", "bus currents") + "; give --kv for IEEE 519 verdicts";
    std::string line = std::to_string(c.exceeding) + " of " + counted(c.voltages, "bus voltage", "bus voltages") +
                       (c.exceeding == 1 ? " exceeds " : " exceed ") + report.limits[0].standard + " at " +
                       format("%g", o.kv) + " kV";
    if (c.undefinedVoltages) line += " (" + std::to_string(c.undefinedVoltages) + " without a fundamental)";
    return line;
}

std::string closing_line(const Report& report) {
    const ReportCounts& c = report.counts;
    switch (report.options.kind) {
        case DATA_VSOLN: return bus_closing(report);
        case DATA_ISOLN:
            return counted(c.branches, "branch", "branches") +
                   "; current limits need the short-circuit ratio, which the file does not hold";
        default: {
            std::string line = counted(c.parallel, "parallel resonance", "parallel resonances") + " and " +
                               counted(c.series, "series resonance", "series resonances") + " in " +
                               counted(c.pairs, "bus pair", "bus pairs");
            if (c.refused) line += "; " + counted(c.refused, "pair", "pairs") + " refused (a magnitude not above 1e-7)";
            return line;
        }
    }
}

}  // namespace

Table report_table(const Report& report, bool worstFirst) {
    bool scan = report.options.kind == DATA_ZSOLN;
    Table t;
    t.columns = scan ? kScanColumns : kThdColumns;
    t.rows = report.rows.size();
    auto order = std::make_shared<std::vector<size_t>>(row_order(report.rows, scan, worstFirst));
    const Report* from = &report;
    t.row = [from, order, scan](size_t i) {
        const ReportRow& r = from->rows[(*order)[i]];
        return scan ? scan_cells(r) : thd_cells(r, *from);
    };
    t.closing = closing_line(report);
    return t;
}

}  // namespace study
