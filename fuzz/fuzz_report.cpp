// Fuzz target: zavrikon-report's passes over any bytes as a data file of each kind, judged by the
// limits a user might ask for (the input read as a user's table too), and the tables written in
// every format.
//
// Besides the sanitizers, it holds the report to the program: it refuses a file exactly when
// Open's check does; it lists exactly the keys the program's own lists offer; its THD and largest
// harmonic are the chart's measure of the reader's own list (for the first few items); every
// verdict agrees with the figures printed beside it; every table has its rows. Nothing may stay
// open.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "ZVCOMMON.h"
#include "ZVDRAWV.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "aligned.h"
#include "csv.h"
#include "fuzz_support.h"
#include "markdown.h"
#include "report_program.h"
#include "script.h"

namespace {

// The items whose figures are measured again from the reader's own lists: enough for every path,
// and bounded.
constexpr size_t kMeasured = 6;

std::string bare(float percent) {
    char s[64];
    FormatPercent(s, sizeof s, percent);
    std::string v = s;
    v.erase(0, v.find_first_not_of(' '));
    if (!v.empty() && v.back() == '%') v.pop_back();
    return v;
}

// The chart's measure of a list as its label prints the THD.
std::string label_thd(HarmRecStructure* list) {
    float thd, largest;
    int16_t order;
    CalculateTHDv(nullptr, list, &thd, &order, &largest);
    return std::isnan(thd) ? std::string() : bare(thd);
}

std::set<std::string> bus_keys() {
    std::set<std::string> keys;
    PlotRecStructure* list = ReadVoltagePlotList();
    for (PlotRecStructure* p = list; p; p = p->next) keys.insert(std::to_string(p->BusNo) + ":" + p->PlotType);
    DestroyPlotList(list);
    return keys;
}

std::set<std::string> pair_keys() {
    std::set<std::string> keys;
    I_RecStructure* list = read_isl_list(nullptr);
    for (I_RecStructure* p = list; p; p = p->next) {
        std::string key = std::to_string(p->from_BusNo) + "," + std::to_string(p->to_BusNo);
        if (p->bParallel) key += "," + std::to_string(p->Circuit);
        keys.insert(key);
    }
    destroy_isl_buslist(list);
    return keys;
}

// The reader's own list of a row's item, measured as the chart measures it.
std::string measured_again(const study::ReportRow& r, SolutionKind kind) {
    HarmRecStructure* list = nullptr;
    if (kind == DATA_VSOLN) {
        PlotRecStructure key{};
        char type = 0;
        if (std::sscanf(r.key, "%hd:%c", &key.BusNo, &type) != 2) fuzz::require(false, "a bus row's key does not read");
        key.PlotType = type;
        list = ReadHarmList(&key);
        std::string thd = label_thd(list);
        DestroyHarmList(list);
        return thd;
    }
    I_RecStructure key{};
    int from = 0, to = 0, circuit = 1;
    fuzz::require(std::sscanf(r.key, "%d,%d,%d", &from, &to, &circuit) >= 2, "a branch row's key does not read");
    key.from_BusNo = static_cast<int16_t>(from);
    key.to_BusNo = static_cast<int16_t>(to);
    key.Circuit = static_cast<int16_t>(circuit);
    // A branch that is one of several circuits names its circuit; a lone one is the list's.
    if (std::strchr(std::strchr(r.key, ',') + 1, ',') == nullptr) {
        I_RecStructure* all = read_isl_list(nullptr);
        for (I_RecStructure* p = all; p; p = p->next)
            if (p->from_BusNo == from && p->to_BusNo == to) key.Circuit = p->Circuit;
        destroy_isl_buslist(all);
    }
    list = i_ReadHarmList(&key);
    std::string thd = label_thd(list);
    i_DestroyHarmList(list);
    return thd;
}

void check_judgement(const study::Report& report, const study::ReportRow& r) {
    const study::Judging* j = report.judging_of(r);
    const study::RowJudgement& g = r.judgement;
    if (!j || !g.hasWorst) return;
    std::string printed = study::percent_of_limit_text(g.percentOfLimit, g.exceeds());
    fuzz::require(g.exceeds() == (std::strtod(printed.c_str(), nullptr) > 100.0), "a verdict against its percent");
    double figure = std::strtod(study::units_text(g.worstUnits, g.decimals).c_str(), nullptr);
    fuzz::require(g.exceeds() == (figure > study::worst_limit(g, *j).value + 1e-12) || std::fabs(figure) >= 1e9,
                  "a verdict against the figure printed beside its limit");
    fuzz::require((r.verdict == study::Verdict::Exceeds) == g.exceeds(), "a verdict that is not its judgement");
}

void check_rows(const study::Report& report, SolutionKind kind) {
    std::set<std::string> keys;
    size_t measured = 0;
    for (const study::ReportRow& r : report.rows) {
        fuzz::require(strnlen(r.key, sizeof r.key) < sizeof r.key && strnlen(r.name, sizeof r.name) < sizeof r.name,
                      "a key or name overran its row");
        keys.insert(r.key);
        if (kind == DATA_ZSOLN) {
            fuzz::require(std::isnan(r.q) || r.q > 0, "a Q that is not above 0");
            continue;
        }
        check_judgement(report, r);
        if (measured++ < kMeasured)
            fuzz::require(measured_again(r, kind) == (r.fig.defined ? r.fig.thd : ""), "a THD unlike the chart's");
    }
    fuzz::require(keys == (kind == DATA_VSOLN ? bus_keys() : pair_keys()), "rows unlike the items Open offers");
}

// Every table the report makes, in every format: each holds its rows.
void write_tables(const study::Report& report) {
    for (bool forReader : {false, true}) {
        for (size_t top : {size_t{0}, size_t{2}}) {
            study::TableChoice choice;
            choice.forReader = forReader;
            choice.top = top;
            std::vector<study::Table> tables = study::report_tables(report, choice);
            size_t lines = 0, rows = 0;
            auto count = [&lines](const std::string& text) {
                for (char c : text) lines += c == '\n';
            };
            for (const study::Table& t : tables) rows += t.rows;
            if (!forReader) {
                study::csv_table(tables.front(), count);
                fuzz::require(top || rows == report.rows.size(), "a CSV table without every row");
            } else {
                study::markdown_tables(tables, count);
                study::aligned_tables(tables, count);
            }
            fuzz::require(lines > rows, "a table shorter than its rows");
        }
    }
}

// The report of the data file as `kind`, judged by `request`, where Open's check takes the file.
void report_as(SolutionKind kind, const study::LimitsRequest& request) {
    data_type = kind;
    study::ReportOptions options;
    options.kind = kind;
    std::string why;
    fuzz::require(study::choose_limits(request, kind, &options.limits, &why), "a request the report refuses");
    report::Refusal refusal;
    bool open = report::check_as_open(&refusal);
    TFILE* ifp = tf_open(szDataFileName);
    int valid = !ifp ? 0 : kind == DATA_VSOLN ? GetDataFormat(ifp) : i_format_valid(ifp);
    if (ifp) tf_close(ifp);
    fuzz::require(open == (valid == 1), "a check unlike Open's");
    if (!open) return;
    study::Report report;
    if (!report::make_report(options, &report, &refusal)) return;
    check_rows(report, kind);
    write_tables(report);
}

study::LimitsRequest request(double kv, double ratio, double il) {
    study::LimitsRequest q;
    q.hasKv = kv > 0;
    q.kv = kv;
    q.hasIscIl = ratio > 0;
    q.iscIl = ratio;
    q.hasIl = il > 0;
    q.il = il;
    return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch() + "/data.csv";
    static const std::string limits = fuzz::scratch() + "/user.limits";
    static bool started = [] {
        script::install();
        script::on_message([](const script::Message&) { fuzz::require(false, "the report's calls showed a message"); });
        return true;
    }();
    (void)started;
    int fdsBefore = fuzz::open_fds();
    fuzz::write_file(path, data, size);
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());

    report_as(DATA_VSOLN, request(13.8, 30, 0));
    study::LimitsRequest en50160;
    en50160.hasStandard = true;
    en50160.standard = "en50160";
    report_as(DATA_VSOLN, en50160);
    report_as(DATA_ISOLN, request(115, 60, 400));
    report_as(DATA_ZSOLN, study::LimitsRequest());
    // The same bytes as a user's table: a table it takes has limits it can judge by.
    study::LimitSet set;
    std::string why;
    if (study::parse_user_limits(std::string(reinterpret_cast<const char*>(data), size), "user.limits", &set, &why)) {
        for (double v : set.byOrder) fuzz::require(v < 0 || (v > 0 && v <= 1000), "a limit out of its range");
        fuzz::write_file(limits, data, size);
        study::LimitsRequest user;
        user.hasStandard = true;
        user.standard = limits;
        report_as(DATA_VSOLN, user);
    }

    data_type = 0;
    fuzz::require(fuzz::open_fds() == fdsBefore, "the report left a file open");
    return 0;
}
