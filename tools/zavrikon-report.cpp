// zavrikon-report: the whole study at a glance from one pass over a solution file: the THD and
// largest harmonic of every bus quantity or branch by the charts' own measure, IEEE 519 voltage
// verdicts for a nominal voltage, and the resonances of every impedance pair. The study core does
// the reading and the judging; this is the command line, the program's own checks and measures,
// and the exit status.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "ZVCOMMON.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "csv.h"
#include "markdown.h"
#include "outfile.h"
#include "passes.h"
#include "report.h"
#include "script.h"

namespace {

const char kUsage[] =
    "usage: zavrikon-report --kind vsoln|isoln|zsoln FILE [--kv KV] [--format csv|md] [-o OUT]\n"
    "\n"
    "Reads the solution FILE once and prints one row per item the selection dialog offers.\n"
    "--kind KIND FILE   the kind of solution FILE holds: vsoln bus voltages, isoln branch currents,\n"
    "                   zsoln impedances; checked as File/Open checks it\n"
    "--kv KV            the study's nominal line-to-line voltage in kV (vsoln only): each bus voltage\n"
    "                   gets the IEEE 519 limits for it and a verdict\n"
    "--format csv|md    CSV (the default when the output is not a terminal) or a Markdown table,\n"
    "                   worst first, with a closing line (the default on a terminal, and for an OUT\n"
    "                   ending in .md)\n"
    "-o OUT             write the report to OUT (whole or not at all) instead of standard output;\n"
    "                   - is standard output\n"
    "-h, --help         this text\n"
    "--version          the version\n"
    "\n"
    "vsoln, isoln       key,name,thd_percent,largest_order,largest_percent,thd_limit_percent,\n"
    "                   individual_limit_percent,verdict (ok, exceeds, undef without a fundamental)\n"
    "zsoln              key,name,resonance,order,zmag,zangle (parallel, series, none, refused)\n"
    "KEY                as zavrikon-render takes it: BUS:v, BUS:i, FROM,TO, and FROM,TO,CIRCUIT for a\n"
    "                   branch whose buses more than one circuit joins\n"
    "exit  0: no bus voltage exceeds its limits (or no --kv). 3: one does. 1: FILE refused as File/Open\n"
    "      refuses it (its message, \"CAPTION: TEXT\", on standard error) or not reported, or OUT not\n"
    "      written (a one-line reason). 2: a wrong argument, with a one-line reason.\n";

const char kReadError[] = "File Reading Error";

// A usage error: one line, exit 2.
[[noreturn]] void usageError(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-report: %s\n", reason.c_str());
    std::exit(2);
}

// The file refused or unreadable: the program's own message, exit 1.
[[noreturn]] void refuse(const char* caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    std::exit(1);
}

// A file the program takes but the report cannot: one line, exit 1.
[[noreturn]] void cannotReport(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-report: %s\n", reason.c_str());
    std::exit(1);
}

// In Open's own words: a file not of the kind is told what it seems to be where that can be told.
[[noreturn]] void refuseAsOpen(study::PassError e, SolutionKind kind) {
    if (e == study::PassError::CannotOpen) refuse(kReadError, "Data file cannot be opened for reading");
    char text[300];
    DataFileRefusal(szDataFileName, static_cast<int16_t>(kind), text, sizeof text);
    refuse(kReadError, text);
}

struct Options {
    study::ReportOptions report;
    std::string path;
    std::string format;  // as given; empty: by the output
    bool markdown = false;
    std::string out;  // empty: standard output
};

// The command line as the options take their values from it.
struct Arguments {
    int argc;
    char** argv;
    int at;             // the option being read
    std::string option;

    std::string need(const char* what) {
        if (at + 1 >= argc) usageError(option + " needs " + what);
        return argv[++at];
    }
};

[[noreturn]] void showHelp(Options*, Arguments*) {
    std::fputs(kUsage, stdout);
    std::exit(0);
}

[[noreturn]] void showVersion(Options*, Arguments*) {
    std::printf("zavrikon-report %s\n", ZV_VERSION);
    std::exit(0);
}

void takeKind(Options* o, Arguments* a) {
    std::string kind = a->need("a kind and a FILE");
    if (!study::parse_kind(kind.c_str(), &o->report.kind)) usageError("unknown kind: " + kind + " (vsoln, isoln or zsoln)");
    o->path = a->need("a FILE");
}

// --kv KV: a nominal voltage above 0.
void takeKv(Options* o, Arguments* a) {
    std::string kv = a->need("a voltage in kV");
    char* end = nullptr;
    errno = 0;
    o->report.kv = std::strtod(kv.c_str(), &end);
    if (kv.empty() || *end != '\0' || errno != 0 || !std::isfinite(o->report.kv) || !(o->report.kv > 0))
        usageError("not a voltage in kV: " + kv + " (a number above 0, such as 13.8)");
    o->report.hasKv = true;
}

void takeFormat(Options* o, Arguments* a) {
    o->format = a->need("csv or md");
    if (o->format != "csv" && o->format != "md") usageError("unknown format: " + o->format + " (csv or md)");
}

void takeOutput(Options* o, Arguments* a) {
    o->out = a->need("a file");
    if (o->out.empty()) usageError(a->option + " needs a file");
    if (o->out == "-") o->out.clear();  // standard output, as without -o
}

const struct {
    const char* name;
    void (*take)(Options*, Arguments*);
} kOptions[] = {
    {"-h", showHelp},        {"--help", showHelp},     {"--version", showVersion}, {"--kind", takeKind},
    {"--kv", takeKv},        {"--format", takeFormat}, {"-o", takeOutput},         {"--output", takeOutput},
};

// CSV unless asked, or unless the output is a terminal or an OUT ending in .md.
bool wantsMarkdown(const std::string& format, const std::string& out) {
    if (!format.empty()) return format == "md";
    if (!out.empty()) return out.size() > 3 && out.compare(out.size() - 3, 3, ".md") == 0;
    return isatty(STDOUT_FILENO) == 1;
}

Options parseArgs(int argc, char** argv) {
    Options o;
    Arguments a{argc, argv, 1, ""};
    for (; a.at < argc; ++a.at) {
        a.option = argv[a.at];
        auto rule = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const auto& r) { return a.option == r.name; });
        if (rule == std::end(kOptions)) usageError("unknown option: " + a.option + " (see --help)");
        rule->take(&o, &a);
    }
    if (o.report.kind == DATA_NONE) usageError("--kind KIND FILE is required (see --help)");
    if (o.report.hasKv && o.report.kind != DATA_VSOLN)
        usageError("--kv gives bus voltage limits: it applies to --kind vsoln only");
    o.markdown = wantsMarkdown(o.format, o.out);
    return o;
}

// ---------------------------------------------------------------------------------------------
// The program's own measure and label, as the study core calls them.

typedef void (*ChartMeasure)(HWND, HarmRecStructure*, float*, int16_t*, float*);

// A percentage as the label prints it (FormatPercent), without its padding and percent sign.
void labelPercent(float f, char* out, size_t size) {
    char s[64];
    FormatPercent(s, sizeof s, f);
    const char* p = s;
    while (*p == ' ') ++p;
    size_t n = std::strlen(p);
    if (n > 0 && p[n - 1] == '%') --n;
    if (n >= size) n = size - 1;
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// The chart's measure of an item: its harmonics made into a list as the chart's readers make it
// (each record at the head, so the measure walks them in the reverse of file order).
template <ChartMeasure Measure>
study::LabelFigures measured(const study::Harmonic* inFileOrder, size_t count) {
    static std::vector<HarmRecStructure> nodes;
    nodes.assign(count, HarmRecStructure{});
    HarmRecStructure* list = nullptr;
    for (size_t k = 0; k < count; ++k) {
        nodes[k].iOrder = inFileOrder[k].order;
        nodes[k].fMag = inFileOrder[k].mag;
        list = InsertHarmList(list, &nodes[k]);
    }
    float thd, maxPercent;
    int16_t maxHarm;
    // With no window: the measures take one only to own their messages, and show none.
    Measure(nullptr, list, &thd, &maxHarm, &maxPercent);
    study::LabelFigures f;
    if (std::isnan(thd)) return f;  // no usable fundamental: the label says undef
    f.defined = true;
    labelPercent(thd, f.thd, sizeof f.thd);
    f.largestOrder = maxHarm;
    labelPercent(maxPercent, f.largestPercent, sizeof f.largestPercent);
    return f;
}

// The branches or bus pairs Open offers: the program's own list, as the study core takes it.
std::vector<study::PairItem> offeredPairs(const char* separator) {
    I_RecStructure* list = read_isl_list(nullptr);
    std::vector<study::PairEntry> entries;
    for (const I_RecStructure* p = list; p; p = p->next)
        entries.push_back({p->from_BusNo, p->to_BusNo, p->Circuit, p->bParallel != 0, p->from_BusName, p->to_BusName});
    std::vector<study::PairItem> items = study::offered_pairs(entries, separator);
    destroy_isl_buslist(list);
    return items;
}

// ---------------------------------------------------------------------------------------------
// The file, as File/Open takes it.

// The program holds the data file's path in a buffer of its own: a longer one is read from the
// file's folder, by its name (and a relative OUT then made absolute, so it lands where asked).
void holdPath(Options* o) {
    std::error_code ec;
    if (std::filesystem::is_directory(o->path, ec)) refuse(kReadError, "Data file cannot be opened for reading");
    if (o->path.size() >= sizeof szDataFileName) {
        std::filesystem::path file = std::filesystem::absolute(o->path, ec);
        if (!o->out.empty()) o->out = std::filesystem::absolute(o->out, ec).string();
        std::string name = file.filename().string();
        if (ec || name.size() >= sizeof szDataFileName || chdir(file.parent_path().c_str()) != 0)
            cannotReport("FILE's name is longer than the program takes (" + std::to_string(sizeof szDataFileName - 1) +
                         " characters): " + o->path);
        o->path = name;
    }
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", o->path.c_str());
    data_type = o->report.kind;
}

// Open's check of the first record.
void checkFormat(const Options& o) {
    TFILE* ifp = tf_open(o.path.c_str());
    if (!ifp) refuseAsOpen(study::PassError::CannotOpen, o.report.kind);
    int valid = o.report.kind == DATA_VSOLN ? GetDataFormat(ifp) : i_format_valid(ifp);
    tf_close(ifp);
    if (valid != 1) refuseAsOpen(study::PassError::NotTheKind, o.report.kind);
}

// The report of the file's kind; on a failure, Open's refusal or the reason there is none.
study::Report makeReport(const Options& o) {
    study::Report report;
    study::ReportFailure failure;
    const char* path = o.path.c_str();
    bool made;
    if (o.report.kind == DATA_VSOLN) {
        made = study::bus_report(path, o.report, measured<CalculateTHDv>, &report, &failure);
    } else {
        std::vector<study::PairItem> items = offeredPairs(o.report.kind == DATA_ISOLN ? " -> " : " / ");
        if (items.empty()) refuseAsOpen(study::PassError::NotTheKind, o.report.kind);
        made = o.report.kind == DATA_ISOLN
                   ? study::branch_report(path, o.report, items, measured<CalculateTHD>, &report, &failure)
                   : study::scan_report(path, o.report, items, &report, &failure);
    }
    if (made) return report;
    if (failure.refusal != study::PassError::None) refuseAsOpen(failure.refusal, o.report.kind);
    cannotReport(o.path + ": " + failure.why);
}

// ---------------------------------------------------------------------------------------------
// The output: standard output, or OUT through the output door (whole or not at all), the table
// written as the writer makes it.

class Output {
public:
    explicit Output(const std::string& out) : out_(out) {
        if (!plat::out_open(&file_, out.empty() ? "-" : out.c_str(), plat::kOutStandard))
            cannotReport("cannot create " + out);
    }
    void put(const std::string& text) {
        buffer_ += text;
        if (buffer_.size() >= (1u << 16)) flush();
    }
    // Puts the whole table in place, or leaves OUT as it was and says why.
    void commit() {
        flush();
        if (ok_ && plat::out_commit(&file_)) return;
        if (ok_) errno_ = errno;
        plat::out_discard(&file_);
        cannotReport(out_.empty() ? std::string("could not write the report: ") + std::strerror(errno_)
                                  : "could not write " + out_);
    }

private:
    void flush() {
        if (ok_ && !buffer_.empty() && !plat::out_write(&file_, buffer_.data(), buffer_.size())) {
            ok_ = false;
            errno_ = errno;
        }
        buffer_.clear();
    }
    std::string out_;
    plat::OutFile file_;
    std::string buffer_;
    bool ok_ = true;
    int errno_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArgs(argc, argv);

    // The program's functions run over the script backend, with no window. Should one ever show a
    // message, it is printed as the renderer prints it.
    script::install();
    script::on_message([](const script::Message& m) { std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str()); });

    holdPath(&o);
    checkFormat(o);
    try {
        study::Report report = makeReport(o);
        study::Table table = study::report_table(report, o.markdown);
        Output out(o.out);
        auto put = [&out](const std::string& text) { out.put(text); };
        o.markdown ? study::markdown_table(table, put) : study::csv_table(table, put);
        out.commit();
        return report.counts.exceeding > 0 ? 3 : 0;
    } catch (const std::bad_alloc&) {
        cannotReport("not enough memory to read the data file");
    }
}
