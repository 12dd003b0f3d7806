// zavrikon-report: the whole study at a glance from one pass over a solution file: the THD and
// largest harmonic of every bus quantity or branch by the charts' own measure, every order judged
// against its own limit (IEEE 519, EN 50160 or a user's table), and the resonances of every
// impedance pair. The study core reads and judges; this is the command line and the exit status.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "aligned.h"
#include "compare.h"
#include "csv.h"
#include "markdown.h"
#include "opendss_header.h"
#include "outfile.h"
#include "report.h"
#include "report_page.h"
#include "report_program.h"
#include "script.h"
#include "text.h"

namespace {

const char kSynopsis[] =
    "usage: zavrikon-report [--kind KIND] FILE [--standard NAME|FILE.limits] [--kv KV]\n"
    "                       [--isc-il R [--il AMPS]] [--generation] [--fundamental HZ] [--pulses P]\n"
    "                       [--exceeding] [--top N] [--format text|csv|md|html] [--charts N] [--stamp]\n"
    "                       [-o OUT]\n"
    "       zavrikon-report [--kind KIND] AFTER --against BEFORE [OPTION ...]\n";

const char kOptionsHelp[] =
    "\n"
    "Reads the solution FILE once and prints one row per item the selection dialog offers: each bus\n"
    "voltage and current, each branch current, or the resonances of each impedance pair.\n"
    "--kind KIND         what FILE holds: vsoln bus voltages, isoln branch currents, zsoln (or zbus)\n"
    "                    impedances, in any case; checked as File/Open checks it. Without it, the one\n"
    "                    kind whose check of the first record accepts FILE\n"
    "--standard NAME     the limits every order is judged by (default ieee519-2014 where --kv,\n"
    "                    --isc-il or --generation is given):\n"
    "@STANDARDS@"
    "  FILE.limits         a table of your own (below): bus voltages\n"
    "--kv KV             the nominal line-to-line voltage in kilovolts, a plain decimal up to 1000:\n"
    "                    IEEE 519's Table 1 for bus voltages, and the class of its current table\n"
    "--isc-il R          the short-circuit ratio Isc/IL at the point of common coupling: currents (a\n"
    "                    vsoln file's bus currents, an isoln file's branches) judged by the row of\n"
    "                    IEEE 519's current table it falls in (Table 2 where --kv is not given)\n"
    "--il AMPS           the maximum demand load current IL in amperes (isoln): TDD and each order\n"
    "                    in percent of it; without it each item's fundamental stands in, THD as TDD\n"
    "--generation        the current table's first row whatever the ratio (generating plant)\n"
    "--fundamental HZ    the fundamental frequency a resonance's hz is taken at (default 60)\n"
    "--pulses P          a resonance's near: the characteristic order k x P +- 1 within 0.5 of it\n"
    "                    (default 6)\n"
    "--against BEFORE    two cases of one network: FILE (after a change) beside BEFORE (the case before\n"
    "                    it, of FILE's kind, judged alike): one row per item of either file, matched by\n"
    "                    key, a key of one file only a row whose other side is empty (change new or\n"
    "                    gone); resonances matched to the nearest of the same pair and kind in BEFORE\n"
    "                    within 2 orders. text and md show the items whose verdict changed first, then\n"
    "                    those of one file only, then by the size of the change\n"
    "--exceeding         only the rows over their limits\n"
    "--top N             only the N worst rows of each table\n"
    "--format FORMAT     text: aligned tables (the default on a terminal and for an OUT ending in\n"
    "                    .txt); csv: one table, in file order unless --top is given (the default\n"
    "                    otherwise); md: Markdown tables (the default for an OUT ending in .md).\n"
    "                    text and md show bus voltages and currents in tables of their own, worst\n"
    "                    first, each under the standard that judges it; html: one self-contained\n"
    "                    web page (the default for an OUT ending in .html or .htm): the study's title,\n"
    "                    FILE's size and SHA-256, the command line, the summary, the limits applied, the\n"
    "                    tables (sortable by any column's header, by click or by Enter or Space), the\n"
    "                    charts of the worst items and the rows' CSV as a download; it fetches nothing\n"
    "--charts N          html: the items over their limits drawn, worst first, each as its spectrum\n"
    "                    against the limits beside its waveform (impedance files: the pairs with a\n"
    "                    resonance, each as its scan), at most N (default 12; 0: none)\n"
    "--stamp             html: say when the page was written (without it the same inputs give the\n"
    "                    same bytes)\n"
    "-o OUT              write the report to OUT (whole or not at all) instead of standard output;\n"
    "                    - is standard output\n"
    "-h, --help          this text\n"
    "--version           the version\n"
    "\n"
    "vsoln, isoln  key,name,thd_percent,largest_order,largest_percent,thd_limit_percent,\n"
    "              individual_limit_percent,verdict,worst_order,worst_percent,worst_limit_percent,\n"
    "              percent_of_limit,standard\n"
    "              THD and the largest harmonic as the chart label gives them (the largest's order\n"
    "              as the file gives it); the limits of THD (TDD) and of the largest's order; the\n"
    "              verdict ok, exceeds, or undef without a fundamental; the worst of the judged\n"
    "              orders (whole orders 2 to 50, to 25 for EN 50160) and of THD or TDD (orders 2\n"
    "              to 50, 2 to 40 for EN 50160) against its limit, and its percent of that limit.\n"
    "              Each figure is held to its limit as printed, with the limit's decimals\n"
    "--against     then thd_before_percent,thd_change_percent,verdict_before,change: BEFORE's THD,\n"
    "              FILE's minus BEFORE's in points, BEFORE's verdict, and better, worse, same, new\n"
    "              or gone: worse where the verdict goes to exceeds or the percent of limit rises\n"
    "              by more than 0.05 points (without limits: THD by more than 0.05 points)\n"
    "zsoln         key,name,resonance,order,zmag,zangle,q,hz,near\n"
    "              parallel (a peak of |Z|), series (a dip), rising (|Z| still rises at the last\n"
    "              order), falling (from the first), none, or refused (a magnitude the chart cannot\n"
    "              place); |Z| between samples is an estimate, printed to the digits where it\n"
    "              parts from the extreme sample; q is the order over the half-power bandwidth,\n"
    "              empty where the scan does not reach both sides\n"
    "--against     then order_before,zmag_before,q_before,change: moved, same, new or gone\n"
    "KEY           as zavrikon-render takes it: BUS:v, BUS:i, FROM,TO, and FROM,TO,CIRCUIT for a\n"
    "              branch whose buses more than one circuit joins\n"
    "\n"
    "A FILE.limits holds one setting a line: standard = TEXT (the name the tables show), thd =\n"
    "PERCENT, H = PERCENT or H1-H2 = PERCENT (whole orders from 2, inclusive; a later line\n"
    "overrides), # comments and blank lines. Percentages are plain decimals above 0, up to 1000.\n"
    "    # the planning levels of our 11 kV network\n"
    "    standard = Northern Grid planning levels 2025\n"
    "    thd = 6.5\n"
    "    2-25 = 1.0\n"
    "    5 = 4.0\n"
    "    7 = 3.0\n"
    "\n"
    "exit  0: no row exceeds its limits (or none is judged). 3: one does. 4 (--against): a row got\n"
    "      worse, whether or not one exceeds. 1: FILE or BEFORE refused as\n"
    "      File/Open refuses it (its message, \"CAPTION: TEXT\", on standard error) or not reported,\n"
    "      or OUT not written (a one-line reason). 2: a wrong argument, with a one-line reason.\n";

// --help: the synopsis, the options with every built-in standard, the columns and the rest.
std::string help_text() {
    std::string standards;
    for (const study::StandardInfo& s : study::built_in_standards()) {
        std::string about = s.about, line = study::format("  %-18s  ", s.option);
        // Folded to the width of the other lines.
        while (!about.empty()) {
            size_t room = 100 - line.size(), cut = about.size() <= room ? about.size() : about.rfind(' ', room);
            if (cut == std::string::npos || cut == 0) cut = std::min(room, about.size());
            standards += line + about.substr(0, cut) + "\n";
            about = study::trim(about.substr(cut));
            line = std::string(22, ' ');
        }
    }
    std::string text = std::string(kSynopsis) + kOptionsHelp;
    text.replace(text.find("@STANDARDS@"), 11, standards);
    return text;
}

// A usage error: one line, exit 2.
[[noreturn]] void usageError(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-report: %s\n", reason.c_str());
    std::exit(2);
}

// The file refused or unreadable: the program's own message, exit 1.
[[noreturn]] void refuse(const report::Refusal& why) {
    if (why.caption.empty())
        std::fprintf(stderr, "zavrikon-report: %s\n", why.text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", why.caption.c_str(), why.text.c_str());
    std::exit(1);
}

[[noreturn]] void cannotReport(const std::string& reason) { refuse({"", reason}); }

[[noreturn]] void cannotOpen() { refuse({"File Reading Error", "Data file cannot be opened for reading"}); }

struct Options;
// BEFORE refused: the program's message, and which of the two files it is about.
[[noreturn]] void refuseBefore(const Options* o, report::Refusal why);

struct Options {
    study::ReportOptions report;
    study::LimitsRequest limits;
    std::string path;         // as given
    std::string against;      // --against BEFORE, absolute; empty: one case
    std::string againstGiven; // as given
    std::string pathAbsolute; // FILE's absolute path, while it is compared
    std::string held, heldBefore;  // what the program holds of each (szDataFileName)
    std::string kind;         // as given; empty: the one the file's first record fits
    std::string format;       // as given; empty: by the output
    std::string out;          // empty: standard output
    bool exceeding = false;
    size_t top = 0;
    bool scanOption = false;  // --fundamental or --pulses, which describe resonances
    size_t charts = 12;       // html: the worst items drawn
    bool chartsGiven = false, stamp = false;
    std::string absolutePath;  // FILE against the folder the report started in
    std::vector<std::string> commandLine;
};

// The command line as the options take their values from it.
struct Arguments {
    int argc;
    char** argv;
    int at;  // the option being read
    std::string option;

    std::string need(const char* what) {
        if (at + 1 >= argc) usageError(option + " needs " + what);
        return argv[++at];
    }
    // The next argument when it is no option (a FILE after --kind KIND), else nothing.
    bool next_plain(std::string* out) {
        if (at + 1 >= argc || argv[at + 1][0] == '-') return false;
        *out = argv[++at];
        return true;
    }
};

// A decimal as a person writes one: digits with at most one point, nothing else.
bool plainDecimal(const std::string& s, double* out) {
    size_t point = s.find('.'), digits = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == point) continue;
        if (s[i] < '0' || s[i] > '9') return false;
        ++digits;
    }
    if (digits == 0 || digits > 15) return false;
    *out = std::strtod(s.c_str(), nullptr);
    return true;
}

double positiveDecimal(Arguments* a, const char* what, const char* example) {
    std::string v = a->need(what);
    double d = 0;
    if (!plainDecimal(v, &d) || !(d > 0))
        usageError(a->option + " takes " + what + ", a plain decimal above 0 such as " + example + ": not " + v);
    return d;
}

size_t wholeNumber(Arguments* a, const char* what, size_t most) {
    std::string v = a->need(what);
    double d = 0;
    if (!plainDecimal(v, &d) || v.find('.') != std::string::npos || d < 1 || d > static_cast<double>(most))
        usageError(a->option + " takes " + what + ", a whole number from 1 to " + std::to_string(most) + ": not " + v);
    return static_cast<size_t>(d);
}

[[noreturn]] void showHelp(Options*, Arguments*) {
    std::fputs(help_text().c_str(), stdout);
    std::exit(0);
}

[[noreturn]] void showVersion(Options*, Arguments*) {
    std::printf("zavrikon-report %s\n", ZV_VERSION);
    std::exit(0);
}

void takeFile(Options* o, const std::string& file) {
    if (!o->path.empty()) usageError("one FILE at a time: " + o->path + " and " + file);
    if (file.empty()) usageError("an empty FILE name");
    o->path = file;
}

// --kind KIND [FILE]: the FILE may stand anywhere else on the line.
void takeKind(Options* o, Arguments* a) {
    o->kind = a->need("a kind (vsoln, isoln, zsoln or zbus) and a FILE");
    SolutionKind kind;
    if (!study::parse_kind(o->kind.c_str(), &kind))
        usageError("unknown kind: " + o->kind + " (vsoln, isoln, zsoln or zbus)");
    o->report.kind = kind;
    std::string file;
    if (o->path.empty() && a->next_plain(&file)) takeFile(o, file);
}

void takeStandard(Options* o, Arguments* a) {
    o->limits.standard = a->need("a standard's name or a FILE.limits");
    o->limits.hasStandard = true;
}

// --kv KV: kilovolts, as a plain decimal; a figure above 1,000 kV is a voltage in volts.
void takeKv(Options* o, Arguments* a) {
    double kv = positiveDecimal(a, "kilovolts", "13.8");
    if (kv > 1000)
        usageError(study::format("--kv takes kilovolts: %s kV is no bus voltage (for %g V write --kv %g)",
                                 a->argv[a->at], kv, kv / 1000));
    o->limits.hasKv = true;
    o->limits.kv = kv;
}

void takeIscIl(Options* o, Arguments* a) {
    o->limits.iscIl = positiveDecimal(a, "the short-circuit ratio", "35");
    o->limits.hasIscIl = true;
}

void takeIl(Options* o, Arguments* a) {
    o->limits.il = positiveDecimal(a, "amperes", "400");
    o->limits.hasIl = true;
}

void takeGeneration(Options* o, Arguments*) { o->limits.generation = true; }

void takeFundamental(Options* o, Arguments* a) {
    o->report.fundamentalHz = positiveDecimal(a, "hertz", "50");
    o->scanOption = true;
}

void takePulses(Options* o, Arguments* a) {
    o->report.pulses = static_cast<int>(wholeNumber(a, "a converter's pulses", 1000));
    o->scanOption = true;
}

void takeAgainst(Options* o, Arguments* a) {
    if (!o->against.empty()) usageError("--against is given twice (FILE is compared with one BEFORE)");
    o->againstGiven = a->need("a BEFORE file");
    if (o->againstGiven.empty()) usageError("--against needs a BEFORE file");
    // Absolute now: a FILE whose path is too long for the program is read from its own folder.
    std::error_code ec;
    o->against = std::filesystem::absolute(o->againstGiven, ec).lexically_normal().string();
    if (ec) o->against = o->againstGiven;
}

void takeExceeding(Options* o, Arguments*) { o->exceeding = true; }

void takeTop(Options* o, Arguments* a) { o->top = wholeNumber(a, "a count of rows", 1000000000); }

void takeFormat(Options* o, Arguments* a) {
    o->format = a->need("text, csv, md or html");
    if (o->format != "text" && o->format != "csv" && o->format != "md" && o->format != "html")
        usageError("unknown format: " + o->format + " (text, csv, md or html)");
}

void takeCharts(Options* o, Arguments* a) {
    std::string v = a->need("a count of charts");
    double d = 0;
    if (!plainDecimal(v, &d) || v.find('.') != std::string::npos || d > 1000)
        usageError("--charts takes a count of items to draw, a whole number from 0 to 1000: not " + v);
    o->charts = static_cast<size_t>(d);
    o->chartsGiven = true;
}

void takeStamp(Options* o, Arguments*) { o->stamp = true; }

void takeOutput(Options* o, Arguments* a) {
    o->out = a->need("a file");
    if (o->out.empty()) usageError(a->option + " needs a file");
    if (o->out == "-") o->out.clear();  // standard output, as without -o
}

const struct {
    const char* name;
    void (*take)(Options*, Arguments*);
} kOptions[] = {
    {"-h", showHelp},
    {"--help", showHelp},
    {"--version", showVersion},
    {"--kind", takeKind},
    {"--standard", takeStandard},
    {"--kv", takeKv},
    {"--isc-il", takeIscIl},
    {"--il", takeIl},
    {"--generation", takeGeneration},
    {"--fundamental", takeFundamental},
    {"--pulses", takePulses},
    {"--against", takeAgainst},
    {"--exceeding", takeExceeding},
    {"--top", takeTop},
    {"--format", takeFormat},
    {"--charts", takeCharts},
    {"--stamp", takeStamp},
    {"-o", takeOutput},
    {"--output", takeOutput},
};

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// The format: as asked, else by OUT's name, else aligned text on a terminal and CSV elsewhere.
std::string formatFor(const std::string& format, const std::string& out) {
    if (!format.empty()) return format;
    if (!out.empty())
        return endsWith(out, ".md")                                 ? "md"
               : endsWith(out, ".txt")                              ? "text"
               : endsWith(out, ".html") || endsWith(out, ".htm") ? "html"
                                                                    : "csv";
    return isatty(STDOUT_FILENO) == 1 ? "text" : "csv";
}

Options parseArgs(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kSynopsis, stderr);
        std::fputs("(zavrikon-report --help says more)\n", stderr);
        std::exit(2);
    }
    Options o;
    Arguments a{argc, argv, 1, ""};
    for (; a.at < argc; ++a.at) {
        a.option = argv[a.at];
        if (a.option.empty() || a.option[0] != '-') {
            takeFile(&o, a.option);
            continue;
        }
        auto rule = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const auto& r) { return a.option == r.name; });
        if (rule == std::end(kOptions)) usageError("unknown option: " + a.option + " (see --help)");
        rule->take(&o, &a);
    }
    if (o.path.empty()) usageError(o.kind.empty() ? "which FILE? (see --help)" : "--kind needs a FILE");
    if (!o.against.empty()) {
        std::error_code ec;
        o.pathAbsolute = std::filesystem::absolute(o.path, ec).lexically_normal().string();
    }
    o.format = formatFor(o.format, o.out);
    if ((o.chartsGiven || o.stamp) && o.format != "html")
        usageError(std::string(o.chartsGiven ? "--charts" : "--stamp") + " applies to the web page: add --format html");
    std::error_code ec;
    o.absolutePath = std::filesystem::absolute(o.path, ec).lexically_normal().string();
    if (ec) o.absolutePath = o.path;
    o.commandLine.assign(argv, argv + argc);
    o.commandLine[0] = "zavrikon-report";
    return o;
}

// ---------------------------------------------------------------------------------------------
// The file, as File/Open takes it.

void refuseBefore(const Options* o, report::Refusal why) {
    why.text += " (--against " + o->againstGiven + ")";
    refuse(why);
}

std::string kindList(int mask) {
    std::vector<std::string> names;
    for (SolutionKind k : {DATA_ISOLN, DATA_VSOLN, DATA_ZSOLN})
        if (mask & (1 << k)) names.push_back(study::kind_name(k));
    std::string s;
    for (size_t i = 0; i < names.size(); i++) s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

// The kind of a FILE given without --kind: the one kind whose check of the first record (the one
// Open makes) accepts it.
SolutionKind kindOf(const std::string& given, const std::string& path) {
    TFILE* ifp = tf_open(path.c_str());
    if (!ifp) cannotOpen();
    tf_close(ifp);
    int mask = DataKindsOf(path.c_str());
    for (SolutionKind k : {DATA_ISOLN, DATA_VSOLN, DATA_ZSOLN})
        if (mask == 1 << k) return k;
    if (mask != 0) usageError(given + ": could be " + kindList(mask) + " by its first record: give --kind KIND");
    if (study::looks_like_monitor_export(path))  // told by its header, as the window and the renderer tell it
        usageError(given + ": an OpenDSS monitor export, not a solution file: convert it with zavrikon-import");
    usageError(given + ": not a solution file: its first record fits no kind (isoln, vsoln or zsoln); with --kind "
               "KIND the program tells why");
}

// The program holds the data file's path in a buffer of its own: a longer one is read from the
// file's folder, by its name (and a relative OUT then made absolute, so it lands where asked).
void holdPath(Options* o) {
    std::error_code ec;
    if (std::filesystem::is_directory(o->path, ec)) cannotOpen();
    std::string path = o->path;
    if (path.size() >= sizeof szDataFileName) {
        std::filesystem::path file = std::filesystem::absolute(path, ec);
        if (!o->out.empty()) o->out = std::filesystem::absolute(o->out, ec).string();
        std::string name = file.filename().string();
        if (ec || name.size() >= sizeof szDataFileName || chdir(file.parent_path().c_str()) != 0)
            cannotReport("FILE's name is longer than the program takes (" + std::to_string(sizeof szDataFileName - 1) +
                         " characters): " + o->path);
        path = name;
    }
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
    if (o->kind.empty()) o->report.kind = kindOf(o->path, szDataFileName);
    data_type = o->report.kind;
    o->held = path;
}

// --against's BEFORE, held as the program holds a file: its absolute path, or, where that is too
// long, its name from its own folder (and FILE then by its absolute path, which must fit).
void holdAgainst(Options* o) {
    std::error_code ec;
    if (std::filesystem::is_directory(o->against, ec)) refuseBefore(o, {"File Reading Error", "Data file cannot be opened for reading"});
    o->heldBefore = o->against;
    if (o->against.size() >= sizeof szDataFileName) {
        std::filesystem::path file(o->against);
        std::string name = file.filename().string();
        if (o->held != o->path || o->pathAbsolute.size() >= sizeof szDataFileName || name.size() >= sizeof szDataFileName ||
            chdir(file.parent_path().c_str()) != 0)
            cannotReport("the two files' paths are longer than the program takes (" +
                         std::to_string(sizeof szDataFileName - 1) + " characters): " + o->againstGiven);
        o->held = o->pathAbsolute;
        o->heldBefore = name;
    }
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", o->heldBefore.c_str());
    TFILE* ifp = tf_open(szDataFileName);
    if (!ifp) refuseBefore(o, {"File Reading Error", "Data file cannot be opened for reading"});
    tf_close(ifp);
    int mask = DataKindsOf(szDataFileName);
    if (!(mask & (1 << o->report.kind)))
        usageError("--against " + o->againstGiven + ": " +
                   (mask ? "its first record is " + kindList(mask) + "'s" : std::string("not a solution file")) +
                   ", but " + o->path + " is " + study::kind_name(o->report.kind) +
                   ": the two cases must be of one kind");
}

// The options that describe what the file's kind does not hold, and the limits to judge by.
void checkOptions(Options* o) {
    SolutionKind kind = o->report.kind;
    std::string why;
    if (!study::choose_limits(o->limits, kind, &o->report.limits, &why)) usageError(why);
    if (o->scanOption && kind != DATA_ZSOLN)
        usageError("--fundamental and --pulses describe resonances: they apply to an impedance file (zsoln)");
    if (o->exceeding && !o->report.limits.voltages && !o->report.limits.currents)
        usageError(kind == DATA_ZSOLN ? "--exceeding: resonances exceed no limit"
                                      : "--exceeding needs limits: give --kv KV, --isc-il R or --standard NAME");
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

    // Leaves OUT as it was.
    void discard() { plat::out_discard(&file_); }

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

// The page's request: the command line, the rows shown, the charts asked for.
report::PageRequest pageRequest(const Options& o, const study::TableChoice& choice) {
    report::PageRequest page;
    page.given = o.path;
    page.absolutePath = o.absolutePath;
    page.commandLine = o.commandLine;
    page.program = std::string("zavrikon-report ") + ZV_VERSION;
    page.limits = o.limits;
    page.choice = choice;
    page.csvChoice = choice;
    page.csvChoice.forReader = false;
    page.charts = o.charts;
    page.stamp = o.stamp;
    return page;
}

// Writes the page as `write` makes it, or leaves OUT as it was and says why.
template <typename Write>
void writePage(Output* out, Write write) {
    std::vector<std::string> notes;
    std::string why;
    if (!write(&notes, &why)) {
        out->discard();
        cannotReport(why);
    }
    for (const std::string& n : notes) std::fprintf(stderr, "zavrikon-report: %s\n", n.c_str());
}

// Which rows and in what order: a reader's tables worst first, a file's in file order.
study::TableChoice tableChoice(const Options& o) {
    study::TableChoice choice;
    choice.forReader = o.format != "csv";
    choice.exceedingOnly = o.exceeding;
    choice.top = o.top;
    return choice;
}

// The tables in the chosen format, or the web page `page` writes; whole or not at all.
void writeTables(const Options& o, const std::vector<study::Table>& tables,
                 const std::function<bool(const study::TextSink&, std::vector<std::string>*, std::string*)>& page) {
    Output out(o.out);
    auto put = [&out](const std::string& text) { out.put(text); };
    if (o.format == "html")
        writePage(&out, [&](std::vector<std::string>* notes, std::string* why) { return page(put, notes, why); });
    else if (o.format == "csv")
        study::csv_table(tables.front(), put);
    else if (o.format == "md")
        study::markdown_tables(tables, put);
    else
        study::aligned_tables(tables, put);
    out.commit();
}

void writeReport(const Options& o, const study::Report& report) {
    study::TableChoice choice = tableChoice(o);
    writeTables(o, study::report_tables(report, choice), [&](const auto& put, auto* notes, auto* why) {
        return report::html_report(pageRequest(o, choice), report, put, notes, why);
    });
}

void writeComparison(const Options& o, const study::Comparison& comparison) {
    study::TableChoice choice = tableChoice(o);
    writeTables(o, study::comparison_tables(comparison, choice), [&](const auto& put, auto* notes, auto* why) {
        return report::html_comparison(pageRequest(o, choice), comparison, o.againstGiven, o.against, put, notes,
                                       why);
    });
}

// The report of the file the program holds now; `given` names it in a reason of the report's.
study::Report reportOf(const Options& o, const std::string& given, bool before) {
    study::Report report;
    report::Refusal why;
    if (!report::make_report(o.report, &report, &why)) {
        if (why.caption.empty()) why.text = given + ": " + why.text;
        if (before) refuseBefore(&o, why);
        refuse(why);
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArgs(argc, argv);

    // The program's functions run over the script backend, with no window. Should one ever show a
    // message, it is printed as the renderer prints it.
    script::install();
    script::on_message([](const script::Message& m) { std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str()); });

    if (!o.kind.empty()) checkOptions(&o);  // else once the file tells its kind
    holdPath(&o);
    if (o.kind.empty()) checkOptions(&o);
    report::Refusal why;
    if (!report::check_as_open(&why)) refuse(why);
    try {
        if (o.against.empty()) {
            study::Report report = reportOf(o, o.path, false);
            writeReport(o, report);
            return report.counts.exceeding() > 0 ? 3 : 0;
        }
        // Two cases: BEFORE checked as Open checks a file of FILE's kind before either is read,
        // then one pass over each.
        holdAgainst(&o);
        if (!report::check_as_open(&why)) refuseBefore(&o, why);
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", o.held.c_str());
        study::Report after = reportOf(o, o.path, false);
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", o.heldBefore.c_str());
        study::Report before = reportOf(o, o.againstGiven, true);
        study::Comparison comparison = study::compare_reports(std::move(after), std::move(before));
        comparison.afterName = o.path;
        comparison.beforeName = o.againstGiven;
        writeComparison(o, comparison);
        if (comparison.counts.worse > 0) return 4;
        return comparison.after.counts.exceeding() > 0 ? 3 : 0;
    } catch (const std::bad_alloc&) {
        cannotReport("not enough memory to read the data file");
    }
}
