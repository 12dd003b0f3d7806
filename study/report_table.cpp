// The report as tables: their columns, each row's cells, the worst-first order, the rows shown,
// and the headings and closing lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "report.h"
#include "text.h"

namespace study {
namespace {

// The columns of THD rows: the first eight as they always were (scripts rely on them), then the
// judgement, and its source last.
const std::vector<Column> kThdColumns = {
    {"key", "key", false},
    {"name", "name", false},
    {"thd_percent", "THD %", true},
    {"largest_order", "largest h", true},
    {"largest_percent", "largest %", true},
    {"thd_limit_percent", "THD limit %", true},
    {"individual_limit_percent", "its limit %", true},
    {"verdict", "verdict", false},
    {"worst_order", "worst h", true},
    {"worst_percent", "worst %", true},
    {"worst_limit_percent", "limit %", true},
    {"percent_of_limit", "% of limit", true},
    {"standard", "standard", false},
};
constexpr size_t kFirstLimitColumn = 5, kVerdictColumn = 7, kStandardColumn = 12;

const std::vector<Column> kScanColumns = {
    {"key", "key", false},           {"name", "name", false},    {"resonance", "resonance", false},
    {"order", "order", true},        {"zmag", "|Z| (ohm)", true}, {"zangle", "angle (deg)", true},
    {"q", "Q", true},                {"hz", "Hz", true},         {"near", "near", true},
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
        case RowResonance::Rising: return "rising";
        case RowResonance::Falling: return "falling";
        default: return "none";
    }
}

// A value as the file gives it: the fewest digits that read back as the same float (5.7, 1e-07).
std::string filed(float v) {
    char s[48];
    auto end = std::to_chars(s, s + sizeof s, v).ptr;
    return std::string(s, end);
}

// A harmonic order as the file gives it, never in an exponent's form: 5, 5.7, 4.66667.
std::string filed_order(float order) {
    char s[64];
    auto end = std::to_chars(s, s + sizeof s, order, std::chars_format::fixed).ptr;
    return std::string(s, end);
}

// The worst figure's columns: its order (or THD, TDD), the figure, its limit, percent of limit.
std::vector<std::string> worst_cells(const ReportRow& r, const Judging* j) {
    const RowJudgement& g = r.judgement;
    if (!j || !g.hasWorst) return {"", "", "", ""};
    return {g.worstIsTotal ? (j->againstIl ? "TDD" : "THD") : filed_order(g.worstOrder),
            units_text(g.worstUnits, g.decimals),
            worst_limit(g, *j).text, percent_of_limit_text(g.percentOfLimit, g.exceeds())};
}

std::vector<std::string> thd_cells(const ReportRow& r, const Report& report) {
    const LabelFigures& f = r.fig;
    const Judging* j = report.judging_of(r);
    const PrintedLimit* largest = j && f.defined ? j->at(f.largestOrder) : nullptr;
    std::vector<std::string> cells = {r.key,
                                      r.name,
                                      f.defined ? f.thd : "",
                                      f.defined ? filed_order(f.largestOrder) : "",
                                      f.defined ? f.largestPercent : "",
                                      j ? j->total.text : "",
                                      largest ? largest->text : "",
                                      verdict_text(r.verdict)};
    for (std::string& c : worst_cells(r, j)) cells.push_back(std::move(c));
    cells.push_back(j ? j->name : "");
    return cells;
}

// A number to two decimals, without the sign of a value that prints as zero.
std::string two_decimals(double v) {
    std::string s = format("%.2f", v);
    return s == "-0.00" ? "0.00" : s;
}

// |Z| at a sample as the file gives it; an estimate between samples to the digits they support.
std::string zmag_text(const ReportRow& r) {
    if (r.atSample) return filed(r.zmag);
    return format("%.*g", supported_digits(r.zmag, r.sampled), static_cast<double>(r.zmag));
}

std::vector<std::string> scan_cells(const ReportRow& r, const ReportOptions& o) {
    bool numbers = r.resonance != RowResonance::Refused && r.resonance != RowResonance::None;
    bool extremum = r.resonance == RowResonance::Parallel || r.resonance == RowResonance::Series;
    int near = extremum ? characteristic_near(r.order, o.pulses) : 0;
    return {r.key,
            r.name,
            resonance_text(r.resonance),
            numbers ? format("%.2f", static_cast<double>(r.order)) : "",
            numbers ? zmag_text(r) : "",
            numbers ? two_decimals(r.zangle) : "",
            extremum && !std::isnan(r.q) ? format("%.1f", static_cast<double>(r.q)) : "",
            numbers ? format("%.1f", static_cast<double>(r.order) * o.fundamentalHz) : "",
            near ? std::to_string(near) : ""};
}

// Where a row stands among the others before its figure is compared.
int rank_of(const ReportRow& r, bool scan) {
    if (scan) {
        switch (r.resonance) {
            case RowResonance::Parallel: return 0;
            case RowResonance::Series: return 1;
            case RowResonance::Rising: return 2;
            case RowResonance::Falling: return 3;
            case RowResonance::Refused: return 4;
            default: return 5;
        }
    }
    if (r.verdict == Verdict::Exceeds) return 0;
    if (r.verdict == Verdict::Ok) return 1;
    return r.fig.defined ? 2 : 3;
}

double thd_value(const ReportRow& r) { return r.fig.defined ? std::strtod(r.fig.thd, nullptr) : -HUGE_VAL; }

// Whether row a comes before row b, worst first; rows alike keep the file's order.
bool worse(const ReportRow& a, const ReportRow& b, bool scan) {
    int ra = rank_of(a, scan), rb = rank_of(b, scan);
    if (ra != rb) return ra < rb;
    if (scan) return ra == 0 ? a.zmag > b.zmag : ra == 1 ? a.zmag < b.zmag : false;
    if (ra <= 1 && a.judgement.percentOfLimit != b.judgement.percentOfLimit)
        return a.judgement.percentOfLimit > b.judgement.percentOfLimit;
    return thd_value(a) > thd_value(b);
}

// The rows of one table: which rows, and what a reader is told about them.
struct Group {
    std::vector<size_t> rows;
    const Judging* judging = nullptr;
    std::string heading, closing;
};

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// "4 of 5 bus voltages exceed X", the verb agreeing with the count and a lone row named alone.
std::string exceed_line(int exceeding, int n, const char* one, const char* many, const std::string& by) {
    if (n == 1) return std::string("the ") + one + (exceeding ? " exceeds " : " is within ") + by;
    return std::to_string(exceeding) + " of " + std::to_string(n) + " " + many +
           (exceeding == 1 ? " exceeds " : " exceed ") + by;
}

struct ThdGroupWords {
    const char *one, *many, *heading, *hint;
};
constexpr ThdGroupWords kVoltageWords = {"bus voltage", "bus voltages", "Bus voltages",
                                         "give --kv KV (IEEE 519), or --standard en50160 or FILE.limits, to judge them"};
constexpr ThdGroupWords kBusCurrentWords = {"bus current", "bus currents", "Bus currents",
                                            "give --isc-il R to judge them by IEEE 519's current limits"};
constexpr ThdGroupWords kBranchWords = {"branch current", "branch currents", "Branch currents",
                                        "give --isc-il R (and --kv KV) to judge them by IEEE 519's current limits"};

Group thd_group(const Report& report, bool voltages, const ThdGroupWords& w) {
    Group g;
    const ReportCounts& c = report.counts;
    ReportRow probe;
    probe.voltage = voltages;
    g.judging = report.judging_of(probe);
    for (size_t i = 0; i < report.rows.size(); ++i)
        if (report.rows[i].voltage == voltages) g.rows.push_back(i);
    int n = voltages ? c.voltages : c.currents, undefined = voltages ? c.undefinedVoltages : c.undefinedCurrents;
    g.heading = w.heading;
    if (!g.judging) {
        g.closing = counted(n, w.one, w.many) + "; " + w.hint;
        return g;
    }
    g.heading += ", judged by " + g.judging->name;
    g.closing = exceed_line(voltages ? c.exceedingVoltages : c.exceedingCurrents, n, w.one, w.many, g.judging->name);
    if (undefined) g.closing += " (" + std::to_string(undefined) + " without a fundamental)";
    return g;
}

Group scan_group(const Report& report) {
    const ReportCounts& c = report.counts;
    Group g;
    for (size_t i = 0; i < report.rows.size(); ++i) g.rows.push_back(i);
    g.heading = format("Resonances of the impedance scans (hz at %g Hz; near: k x %d +- 1)",
                       report.options.fundamentalHz, report.options.pulses);
    g.closing = counted(c.parallel, "parallel resonance", "parallel resonances") + " and " +
                counted(c.series, "series resonance", "series resonances") + " in " +
                counted(c.pairs, "bus pair", "bus pairs");
    if (c.rising) g.closing += "; " + counted(c.rising, "pair", "pairs") + " still rising at the last order";
    if (c.falling) g.closing += "; " + counted(c.falling, "pair", "pairs") + " falling from the first order";
    if (c.refused) g.closing += "; " + counted(c.refused, "pair", "pairs") + " refused (a magnitude not above 1e-7)";
    return g;
}

// The groups of the report, as a reader's tables divide it.
std::vector<Group> groups_of(const Report& report) {
    switch (report.options.kind) {
        case DATA_ZSOLN: return {scan_group(report)};
        case DATA_ISOLN: return {thd_group(report, false, kBranchWords)};
        default: {
            std::vector<Group> groups = {thd_group(report, true, kVoltageWords)};
            if (report.counts.currents > 0) groups.push_back(thd_group(report, false, kBusCurrentWords));
            return groups;
        }
    }
}

// A group's rows as the choice shows them: worst first where asked, only those that exceed, the
// first N.
void choose_rows(const Report& report, const TableChoice& choice, bool worstFirst, Group* g) {
    bool scan = report.options.kind == DATA_ZSOLN;
    std::vector<size_t>& rows = g->rows;
    if (choice.exceedingOnly)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](size_t i) { return report.rows[i].verdict != Verdict::Exceeds; }),
                   rows.end());
    if (worstFirst)
        std::stable_sort(rows.begin(), rows.end(),
                         [&](size_t i, size_t j) { return worse(report.rows[i], report.rows[j], scan); });
    if (choice.top && rows.size() > choice.top) rows.resize(choice.top);
    std::string shown = choice.exceedingOnly && choice.top ? format("the %zu worst of those that exceed", choice.top)
                        : choice.exceedingOnly           ? std::string("those that exceed")
                        : choice.top                     ? format("the %zu worst", choice.top)
                                                         : std::string();
    if (!shown.empty()) g->closing += "; shown: " + shown;
}

// The columns of a group's table, by their place among all of them. For a reader, a table without
// limits leaves out the limits' columns (its verdict stays, for the undefined rows), and a judged
// one the standard, which its heading names.
std::vector<size_t> shown_columns(const Report& report, const Group& g, bool forReader) {
    bool scan = report.options.kind == DATA_ZSOLN;
    size_t n = scan ? kScanColumns.size() : kThdColumns.size();
    std::vector<size_t> shown;
    for (size_t c = 0; c < n; ++c) {
        bool limitColumn = !scan && c >= kFirstLimitColumn && c != kVerdictColumn;
        if (forReader && !scan && (c == kStandardColumn || (!g.judging && limitColumn))) continue;
        shown.push_back(c);
    }
    return shown;
}

Table table_of(const Report& report, const Group& g, bool forReader) {
    bool scan = report.options.kind == DATA_ZSOLN;
    Table t;
    t.heading = g.heading;
    t.closing = g.closing;
    auto shown = std::make_shared<std::vector<size_t>>(shown_columns(report, g, forReader));
    for (size_t c : *shown) t.columns.push_back((scan ? kScanColumns : kThdColumns)[c]);
    if (forReader && g.judging && g.judging->againstIl) t.columns[kFirstLimitColumn].title = "TDD limit %";
    t.rows = g.rows.size();
    auto rows = std::make_shared<std::vector<size_t>>(g.rows);
    const Report* from = &report;
    t.row = [from, rows, shown, scan](size_t i) {
        const ReportRow& r = from->rows[(*rows)[i]];
        std::vector<std::string> all = scan ? scan_cells(r, from->options) : thd_cells(r, *from);
        std::vector<std::string> cells;
        for (size_t c : *shown) cells.push_back(std::move(all[c]));
        return cells;
    };
    t.marked = [from, rows](size_t i) { return from->rows[(*rows)[i]].verdict == Verdict::Exceeds; };
    return t;
}

}  // namespace

const std::vector<Column>& report_columns(SolutionKind kind) { return kind == DATA_ZSOLN ? kScanColumns : kThdColumns; }

std::vector<std::string> report_cells(const Report& report, const ReportRow& row) {
    return report.options.kind == DATA_ZSOLN ? scan_cells(row, report.options) : thd_cells(row, report);
}

bool limit_column(SolutionKind kind, size_t column) {
    return kind != DATA_ZSOLN && column >= kFirstLimitColumn && column != kVerdictColumn && column != kStandardColumn;
}

const char* verdict_name(Verdict v) { return verdict_text(v); }

std::vector<Table> report_tables(const Report& report, const TableChoice& choice) {
    std::vector<Group> groups = groups_of(report);
    if (choice.exceedingOnly)  // a table without limits has no row that exceeds
        groups.erase(std::remove_if(groups.begin(), groups.end(),
                                    [&](const Group& g) { return !g.judging && report.options.kind != DATA_ZSOLN; }),
                     groups.end());
    bool worstFirst = choice.forReader || choice.top > 0;
    for (Group& g : groups) choose_rows(report, choice, worstFirst, &g);
    std::vector<Table> tables;
    if (choice.forReader) {
        for (const Group& g : groups) tables.push_back(table_of(report, g, true));
        return tables;
    }
    // One table: the groups' rows one after the other when they are the worst of each, else the
    // rows in file order.
    Group all;
    for (const Group& g : groups) all.rows.insert(all.rows.end(), g.rows.begin(), g.rows.end());
    if (!worstFirst) std::sort(all.rows.begin(), all.rows.end());
    tables.push_back(table_of(report, all, false));
    return tables;
}

}  // namespace study
