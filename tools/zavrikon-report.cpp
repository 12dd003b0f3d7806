// zavrikon-report: the whole study at a glance from one pass over a solution file: the THD and
// largest harmonic of every bus quantity or branch by the charts' own measure, IEEE 519 voltage
// verdicts for a nominal voltage, and the resonances of every impedance pair.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "ZVCOMMON.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "outfile.h"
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

// A file that is not of the kind asked for, refused in Open's words.
[[noreturn]] void refuseKind(int kind) {
    char text[300];
    DataFileRefusal(szDataFileName, static_cast<int16_t>(kind), text, sizeof text);
    refuse(kReadError, text);
}

// A file the program takes but the report cannot: one line, exit 1.
[[noreturn]] void cannotReport(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-report: %s\n", reason.c_str());
    std::exit(1);
}

struct Options {
    int kind = 0;  // data_type: 1 isoln, 2 vsoln, 3 zsoln
    std::string path;
    bool hasKv = false;
    double kv = 0;
    bool markdown = false;
    std::string out;
};

Options parseArgs(int argc, char** argv) {
    Options o;
    std::string format;
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        auto need = [&](const char* what) -> std::string {
            if (i + 1 >= argc) usageError(opt + " needs " + what);
            return argv[++i];
        };
        if (opt == "-h" || opt == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (opt == "--version") {
            std::printf("zavrikon-report %s\n", ZV_VERSION);
            std::exit(0);
        } else if (opt == "--kind") {
            std::string kind = need("a kind and a FILE");
            if (kind == "isoln") o.kind = DATA_ISOLN;
            else if (kind == "vsoln") o.kind = DATA_VSOLN;
            else if (kind == "zsoln") o.kind = DATA_ZSOLN;
            else usageError("unknown kind: " + kind + " (vsoln, isoln or zsoln)");
            o.path = need("a FILE");
        } else if (opt == "--kv") {
            std::string kv = need("a voltage in kV");
            char* end = nullptr;
            errno = 0;
            o.kv = std::strtod(kv.c_str(), &end);
            if (kv.empty() || *end != '\0' || errno != 0 || !std::isfinite(o.kv) || !(o.kv > 0))
                usageError("not a voltage in kV: " + kv + " (a number above 0, such as 13.8)");
            o.hasKv = true;
        } else if (opt == "--format") {
            format = need("csv or md");
            if (format != "csv" && format != "md") usageError("unknown format: " + format + " (csv or md)");
        } else if (opt == "-o" || opt == "--output") {
            o.out = need("a file");
            if (o.out.empty()) usageError(opt + " needs a file");
            if (o.out == "-") o.out.clear();  // standard output, as without -o
        } else {
            usageError("unknown option: " + opt + " (see --help)");
        }
    }
    if (o.kind == 0) usageError("--kind KIND FILE is required (see --help)");
    if (o.hasKv && o.kind != DATA_VSOLN)
        usageError("--kv gives bus voltage limits: it applies to --kind vsoln only");
    if (!format.empty())
        o.markdown = format == "md";
    else if (!o.out.empty())
        o.markdown = o.out.size() > 3 && o.out.compare(o.out.size() - 3, 3, ".md") == 0;
    else
        o.markdown = isatty(STDOUT_FILENO) == 1;
    return o;
}

// ---------------------------------------------------------------------------------------------
// The THD measure over one pass.
//
// The chart's measure (CalculateTHDv, CalculateTHD) walks a harmonic list in the reverse of file
// order and sums the squares in single precision, so its last bits depend on that order, and a
// pass that keeps no list cannot repeat it whole. It keeps the fundamental, the largest harmonic
// (found exactly, ties included) and the first few harmonics of the file, which the measure adds
// last; of the others, which it adds first, it keeps their sum and a bound on the roundings of
// adding them. The measure itself is then asked of two lists: a harmonic whose square lies just
// below (above) every sum the bound allows for the others, followed by the first harmonics as
// they are. Both ends bracket the chart's figure; when they print alike the figure is the
// chart's to the digit. When they do not (a figure within a hair of a rounding point, with many
// large harmonics in the sum's uncertain part) the item's list is read in full and measured as
// the chart measures it.

typedef void (*MeasureFn)(HWND, HarmRecStructure*, float*, int16_t*, float*);

// The harmonics kept as they are: the last the measure adds, where its roundings weigh most.
const int kKept = 16;

struct Harmonics {
    bool bFundamental = false;
    float fI1 = 0;                 // the first fundamental in the file: the one the measure keeps
    bool bHarmonic = false;
    float fLargest = MAXSEARCH_START;
    float fLargestOrder = 0;       // the later in the file of equal largest ones
    uint32_t n = 0;                // harmonics other than the fundamental
    float kept[kKept] = {};        // the first of them, in file order
    double dRest = 0;              // the squares of the others (each rounded as the measure does)
    double dRestWeighted = 0;      // each of those times its place among them: bounds the rounding
    float fLastSquare = 0;

    void take(float order, float mag) {
        if (order == 1.0f) {
            if (!bFundamental) {
                bFundamental = true;
                fI1 = mag;
            }
            return;
        }
        ++n;
        if (n <= static_cast<uint32_t>(kKept)) {
            kept[n - 1] = mag;
        } else {
            float fSquare = mag * mag;
            dRest += fSquare;
            dRestWeighted += static_cast<double>(n - kKept) * fSquare;
            fLastSquare = fSquare;
        }
        if (mag > fLargest || (bHarmonic && mag == fLargest)) {
            fLargest = mag;
            fLargestOrder = order;
            bHarmonic = true;
        }
    }
};

// What a chart label shows of an item: its THD and largest harmonic, as printed there.
struct Figures {
    bool defined = false;
    char thd[24] = "", largestPercent[24] = "";  // the label's percentages, without blanks or sign
    int largestOrder = 0;
    bool settled = true;  // false: the pass alone cannot tell the label's last digit
};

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

// The measure of a list: the fundamental (when there is one) and the harmonics mags[0..n), walked
// in that order (orders[i], or 2 when orders is null).
void measureList(MeasureFn measure, const Harmonics& h, int n, const float* orders, const float* mags,
                 float* thd, int16_t* maxHarm, float* maxPercent) {
    HarmRecStructure nodes[kKept + 2] = {};
    HarmRecStructure* list = nullptr;
    if (h.bFundamental) {
        nodes[n].iOrder = 1.0f;
        nodes[n].fMag = h.fI1;
        list = InsertHarmList(list, &nodes[n]);
    }
    for (int i = n - 1; i >= 0; --i) {
        nodes[i].iOrder = orders ? orders[i] : 2.0f;
        nodes[i].fMag = mags[i];
        list = InsertHarmList(list, &nodes[i]);
    }
    measure(nullptr, list, thd, maxHarm, maxPercent);
}

// The largest float whose square, rounded to a float, is not above s; and the smallest whose
// square is not below s.
float rootBelow(double s) {
    if (!(s > 0)) return 0.0f;
    float m = static_cast<float>(std::sqrt(std::min(s, static_cast<double>(FLT_MAX))));
    while (m > 0 && static_cast<double>(m * m) > s) m = std::nextafter(m, 0.0f);
    for (;;) {
        float up = std::nextafter(m, FLT_MAX);
        if (up == m || static_cast<double>(up * up) > s) return m;
        m = up;
    }
}

float rootAbove(double s) {
    if (!(s > 0)) return 0.0f;
    float m = static_cast<float>(std::sqrt(std::min(s, static_cast<double>(FLT_MAX))));
    while (m < FLT_MAX && static_cast<double>(m * m) < s) m = std::nextafter(m, FLT_MAX);
    for (;;) {
        float down = std::nextafter(m, 0.0f);
        if (down == m || static_cast<double>(down * down) < s) return m;
        m = down;
    }
}

Figures figuresOf(MeasureFn measure, const Harmonics& h) {
    Figures f;
    float thd, maxPercent;
    int16_t maxHarm;
    // The fundamental and the largest harmonic: the order and share the label shows.
    measureList(measure, h, h.bHarmonic ? 1 : 0, &h.fLargestOrder, &h.fLargest, &thd, &maxHarm, &maxPercent);
    if (std::isnan(thd)) return f;  // no usable fundamental: the label says undef
    f.defined = true;
    f.largestOrder = maxHarm;
    labelPercent(maxPercent, f.largestPercent, sizeof f.largestPercent);

    // The list the measure walks: the others' stand-in first, then the kept harmonics, the
    // latest in the file first.
    float mags[kKept + 1];
    int nKept = static_cast<int>(std::min<uint32_t>(h.n, kKept));
    bool rest = h.n > static_cast<uint32_t>(kKept);
    for (int i = 0; i < nKept; ++i) mags[(rest ? 1 : 0) + i] = h.kept[nKept - 1 - i];
    if (!rest) {  // the item's own harmonics, all of them
        measureList(measure, h, nKept, nullptr, mags, &thd, &maxHarm, &maxPercent);
        labelPercent(thd, f.thd, sizeof f.thd);
        return f;
    }
    // The measure's float sum of the others, added in the other order, lies within the bound of
    // its roundings (u times the sum of its partial sums, which weigh each square by the number of
    // them it stands in), doubled for a product fused into the addition, plus the double sum's, plus
    // the absolute rounding of sums too small for a float's full precision.
    uint32_t nRest = h.n - kKept;
    double bound = std::ldexp(1.001 * (h.dRestWeighted - h.fLastSquare), -23) + std::ldexp(h.dRest * nRest, -50) +
                   std::ldexp(static_cast<double>(nRest), -148);
    float thdLow, thdHigh;
    mags[0] = rootBelow(h.dRest - bound);
    measureList(measure, h, nKept + 1, nullptr, mags, &thdLow, &maxHarm, &maxPercent);
    mags[0] = rootAbove(h.dRest + bound);
    measureList(measure, h, nKept + 1, nullptr, mags, &thdHigh, &maxHarm, &maxPercent);
    labelPercent(thdLow, f.thd, sizeof f.thd);
    if (thdHigh != thdLow) {
        char high_[sizeof f.thd];
        labelPercent(thdHigh, high_, sizeof high_);
        f.settled = std::strcmp(f.thd, high_) == 0;
    }
    return f;
}

// The label's figures of an item read in full: its list as the chart's reader makes it.
Figures figuresOfList(MeasureFn measure, HarmRecStructure* list) {
    Figures f;
    float thd, maxPercent;
    int16_t maxHarm;
    measure(nullptr, list, &thd, &maxHarm, &maxPercent);
    if (std::isnan(thd)) return f;
    f.defined = true;
    labelPercent(thd, f.thd, sizeof f.thd);
    f.largestOrder = maxHarm;
    labelPercent(maxPercent, f.largestPercent, sizeof f.largestPercent);
    return f;
}

// A harmonic list gathered in file order, as the readers build it (each record at the head).
struct Gathered {
    HarmRecStructure* list = nullptr;
    bool failed = false;
    Gathered() = default;
    Gathered(const Gathered&) = delete;  // the list is this one's to release
    Gathered& operator=(const Gathered&) = delete;
    void take(float order, float mag) {
        if (failed) return;
        auto* rec = static_cast<HarmRecStructure*>(std::calloc(1, sizeof(HarmRecStructure)));
        if (!rec) {
            failed = true;
            return;
        }
        rec->iOrder = order;
        rec->fMag = mag;
        list = InsertHarmList(list, rec);
    }
    ~Gathered() { DestroyHarmList(list); }
};

// ---------------------------------------------------------------------------------------------
// IEEE 519-2014 Table 1 (unchanged in 2022): voltage distortion limits by the bus voltage.

struct Limits {
    double individual, thd;
};

Limits limitsFor(double kv) {
    if (kv <= 1.0) return {5.0, 8.0};
    if (kv <= 69.0) return {3.0, 5.0};
    if (kv <= 161.0) return {1.5, 2.5};
    return {1.0, 1.5};
}

std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The rows: one per item the selection dialog offers (a resonance row per resonance of a pair),
// fixed in size, so a study of many thousand items costs a few hundred bytes each.

enum class Verdict : char { None, Ok, Exceeds, Undef };
enum class Resonance : char { None, Parallel, Series, Refused };

struct Row {
    char key[24] = "";
    char name[48] = "";
    // THD rows
    Figures fig;
    bool voltage = false;
    bool limited = false;
    Limits limits{};
    Verdict verdict = Verdict::None;
    // Resonance rows
    Resonance resonance = Resonance::None;
    float order = 0, zmag = 0, zangle = 0;
};

void setText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

const char* verdictText(Verdict v) {
    switch (v) {
        case Verdict::Ok: return "ok";
        case Verdict::Exceeds: return "exceeds";
        case Verdict::Undef: return "undef";
        default: return "";
    }
}

const char* resonanceText(Resonance r) {
    switch (r) {
        case Resonance::Parallel: return "parallel";
        case Resonance::Series: return "series";
        case Resonance::Refused: return "refused";
        default: return "none";
    }
}

// A figure is held to its limit as the chart prints it, so the verdict never contradicts the
// figure beside it: 5.04 % prints 5.0 and is within a 5 % limit.
void judge(Row* r, const Options& o) {
    if (r->voltage && o.hasKv) {
        r->limited = true;
        r->limits = limitsFor(o.kv);
    }
    if (!r->fig.defined) {
        r->verdict = Verdict::Undef;
        return;
    }
    if (!r->limited) return;
    bool over = std::strtod(r->fig.thd, nullptr) > r->limits.thd ||
                std::strtod(r->fig.largestPercent, nullptr) > r->limits.individual;
    r->verdict = over ? Verdict::Exceeds : Verdict::Ok;
}

// ---------------------------------------------------------------------------------------------
// The passes over the file. Each reads its records as the chart's readers read them: the same
// header lines, patterns and read limits, so it meets the same records.

#define HEADER_LIMIT 253
#define V_REST_LIMIT 79
#define I_HEADER_LIMIT 131
#define I_REST_LIMIT 131
#define Z_REST_LIMIT 49
#define Z_MIN_MAGNITUDE 1.0e-7

const char kBusPattern[] = "%f,%d,%e,%f,%e,%f";
const char kBranchPattern[] = "%f,%d,%d,%d,%g,%f";
const char kPairPattern[] = "%f,%d,%d,%g,%f";

// A harmonic order as a record writes it: the same few characters, group after group, so the
// last one's value is kept and a repeat costs a compare.
struct OrderCache {
    char text[16] = {};
    int len = -1;
    float value = 0;
    float get(const TFRECORD& rec) {
        if (rec.text[0] && rec.len[0] > 0 && rec.len[0] <= static_cast<int>(sizeof text)) {
            if (rec.len[0] == len && std::memcmp(rec.text[0], text, static_cast<size_t>(len)) == 0) return value;
            len = rec.len[0];
            std::memcpy(text, rec.text[0], static_cast<size_t>(len));
            value = tf_recreal(&rec, 0);
            return value;
        }
        return tf_recreal(&rec, 0);
    }
};

struct Study {
    const Options* opt = nullptr;
    std::vector<Row> rows;
    // Counts for the closing line.
    int voltages = 0, currents = 0, exceeding = 0, undefinedVoltages = 0;
    int branches = 0, pairs = 0, parallel = 0, series = 0, refused = 0;
};

TFILE* openOrRefuse(const std::string& path) {
    TFILE* f = tf_open(path.c_str());
    if (!f) refuse(kReadError, "Data file cannot be opened for reading");
    return f;
}

// Bus voltage files: every bus's voltage and current harmonics, and the entries the dialog offers.
struct Bus {
    int16_t no = 0;
    bool offered = false, current = false;  // a "v" entry, an "i" entry
    bool iSkipped = false;                  // current harmonics passed over before an "i" entry
    char name[sizeof(PlotRecStructure::BusName)] = {};
    char iName[sizeof(PlotRecStructure::BusName)] = {};
    uint32_t firstFundamental = 0;
    Harmonics v, i;
};

void reportBuses(Study* s) {
    const Options& o = *s->opt;
    std::vector<int32_t> slot(65536, -1);  // a bus number's place in buses
    std::vector<Bus> buses;
    uint32_t fundamentals = 0;

    TFILE* ifp = openOrRefuse(o.path);
    char szLine[HEADER_LIMIT + 1];
    char szRest[V_REST_LIMIT + 1];
    for (int i = 0; i < 4; ++i) tf_gets(szLine, sizeof szLine, ifp);
    TFRECORD rec;
    OrderCache orders;
    bool malformed = false;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kBusPattern, &rec);
        float order = 0, vmag = 0, imag = 0;
        Bus* b = nullptr;
        bool fundamental = false, withCurrent = false;
        if (n == 6) {  // before the next read, which may move the numbers
            order = orders.get(rec);
            fundamental = order == 1.0f;
            int16_t busNo = tf_recint(&rec, 1);
            int32_t& at = slot[static_cast<uint16_t>(busNo)];
            if (at < 0) {
                at = static_cast<int32_t>(buses.size());
                buses.emplace_back();
                buses.back().no = busNo;
            }
            b = &buses[static_cast<size_t>(at)];
            vmag = tf_recreal(&rec, 2);
            // A bus that offers no current needs none of its harmonics: most buses inject none.
            withCurrent = fundamental || !b->offered || b->current;
            if (withCurrent) imag = tf_recreal(&rec, 4);
        }
        if (fundamental) {
            if (!tf_gets(szRest, sizeof szRest, ifp)) szRest[0] = '\0';
        } else {
            tf_skipline(ifp, sizeof szRest);
        }
        if (n == EOF) break;
        if (n < 6) {  // the reader then makes no list at all
            malformed = true;
            break;
        }
        if (fundamental) {
            // A key picks the entry nearest the list's head, the last in the file: its name.
            char szName[sizeof b->name];
            GetQuotedPiece(szRest, 2, szName, sizeof szName);
            if (!b->offered) b->firstFundamental = fundamentals++;
            b->offered = true;
            std::memcpy(b->name, szName, sizeof szName);
            if (imag != 0.0f) {
                b->current = true;
                std::memcpy(b->iName, szName, sizeof szName);
            }
        }
        b->v.take(order, static_cast<float>(vmag / 100.0));
        if (withCurrent)
            b->i.take(order, static_cast<float>(imag / 100.0));
        else
            b->iSkipped = true;  // should a later fundamental offer a current, it is read in full
    }
    tf_close(ifp);
    if (malformed || fundamentals == 0) refuseKind(DATA_VSOLN);

    std::vector<const Bus*> offered;
    for (const Bus& b : buses)
        if (b.offered) offered.push_back(&b);
    std::sort(offered.begin(), offered.end(),
              [](const Bus* a, const Bus* b) { return a->firstFundamental < b->firstFundamental; });

    // Each bus's voltage, then its current.
    struct Unsettled {
        size_t row;
        int16_t bus;
        bool current;
    };
    std::vector<Unsettled> unsettled;
    size_t nRows = 0;
    for (const Bus* b : offered) nRows += b->current ? 2 : 1;
    s->rows.reserve(nRows);
    for (const Bus* b : offered) {
        for (int k = 0; k < 2; ++k) {
            if (k == 1 && !b->current) continue;
            Row r;
            std::snprintf(r.key, sizeof r.key, "%d:%c", b->no, k == 0 ? 'v' : 'i');
            setText(r.name, sizeof r.name, k == 0 ? b->name : b->iName);
            r.voltage = k == 0;
            r.fig = figuresOf(CalculateTHDv, k == 0 ? b->v : b->i);
            if (!r.fig.settled || (k == 1 && b->iSkipped)) unsettled.push_back({s->rows.size(), b->no, k == 1});
            s->rows.push_back(r);
        }
    }
    std::vector<Bus>().swap(buses);

    // The few items whose last digit the order of the sum decides: their lists, read in full.
    if (!unsettled.empty()) {
        std::vector<int32_t> want(65536, -1);
        int nBuses = 0;
        for (const Unsettled& u : unsettled) {
            int32_t& w = want[static_cast<uint16_t>(u.bus)];
            if (w < 0) w = nBuses++;
        }
        std::vector<Gathered> lists(static_cast<size_t>(nBuses) * 2);  // voltage, current
        TFILE* f = openOrRefuse(o.path);
        for (int i = 0; i < 4; ++i) tf_skipline(f, HEADER_LIMIT + 1);
        while (!tf_eof(f)) {
            int n = tf_scanrec(f, kBusPattern, &rec);
            int32_t w = n == 6 ? want[static_cast<uint16_t>(tf_recint(&rec, 1))] : -1;
            if (w >= 0) {
                float order = tf_recreal(&rec, 0);
                lists[static_cast<size_t>(w) * 2].take(order, static_cast<float>(tf_recreal(&rec, 2) / 100.0));
                lists[static_cast<size_t>(w) * 2 + 1].take(order, static_cast<float>(tf_recreal(&rec, 4) / 100.0));
            }
            tf_skipline(f, V_REST_LIMIT + 1);
            if (n == EOF) break;
        }
        tf_close(f);
        for (const Unsettled& u : unsettled) {
            Gathered& g = lists[static_cast<size_t>(want[static_cast<uint16_t>(u.bus)]) * 2 + (u.current ? 1 : 0)];
            if (g.failed) cannotReport("not enough memory to read the data file");
            s->rows[u.row].fig = figuresOfList(CalculateTHDv, g.list);
        }
    }

    for (Row& r : s->rows) {
        judge(&r, o);
        if (r.voltage) {
            s->voltages++;
            if (r.verdict == Verdict::Exceeds) s->exceeding++;
            if (r.verdict == Verdict::Undef) s->undefinedVoltages++;
        } else {
            s->currents++;
        }
    }
}

// Branch and impedance files: the entries the dialog offers, as Open makes them. A branch is its
// from bus, to bus and circuit; a bus pair has circuit 0.
struct PairItem {
    int16_t from = 0, to = 0, circuit = 0;
    bool parallel = false;  // another circuit joins the same buses: the key names the circuit
    std::string name;
};

uint64_t pairKey(int16_t from, int16_t to, int16_t circuit) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(from)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(to)) << 16) | static_cast<uint16_t>(circuit);
}

// The entries of read_isl_list in file order, one per key (an entry repeated in the file plots the
// same records), with the names of the entry a key picks: the last in the file.
std::vector<PairItem> offeredPairs(std::unordered_map<uint64_t, size_t>* index, const char* separator) {
    I_RecStructure* list = read_isl_list(nullptr);
    std::vector<const I_RecStructure*> inFileOrder;
    for (const I_RecStructure* p = list; p; p = p->next) inFileOrder.push_back(p);
    std::reverse(inFileOrder.begin(), inFileOrder.end());
    std::vector<PairItem> items;
    for (const I_RecStructure* p : inFileOrder) {
        auto [it, fresh] = index->emplace(pairKey(p->from_BusNo, p->to_BusNo, p->Circuit), items.size());
        if (fresh) items.emplace_back();
        PairItem& item = items[it->second];
        item.from = p->from_BusNo;
        item.to = p->to_BusNo;
        item.circuit = p->Circuit;
        item.parallel = p->bParallel != 0;
        item.name = std::string(p->from_BusName) + separator + p->to_BusName;
        if (item.parallel) item.name += " ckt " + std::to_string(p->Circuit);
    }
    destroy_isl_buslist(list);
    return items;
}

void keyOf(const PairItem& item, char* out, size_t size) {
    if (item.parallel)
        std::snprintf(out, size, "%d,%d,%d", item.from, item.to, item.circuit);
    else
        std::snprintf(out, size, "%d,%d", item.from, item.to);
}

// The entry of a record. The one after the previous record's is the likely one, since every group
// of a study lists its entries in the same order.
struct PairLookup {
    const std::unordered_map<uint64_t, size_t>* index;
    const std::vector<PairItem>* items;
    size_t guess = 0;
    long find(int16_t from, int16_t to, int16_t circuit) {
        size_t n = items->size();
        size_t g = guess < n ? guess : 0;
        if (n > 0 && (*items)[g].from == from && (*items)[g].to == to && (*items)[g].circuit == circuit) {
            guess = g + 1;
            return static_cast<long>(g);
        }
        auto it = index->find(pairKey(from, to, circuit));
        if (it == index->end()) return -1;
        guess = it->second + 1;
        return static_cast<long>(it->second);
    }
};

void reportBranches(Study* s) {
    const Options& o = *s->opt;
    std::unordered_map<uint64_t, size_t> index;
    std::vector<PairItem> items = offeredPairs(&index, " -> ");
    if (items.empty()) refuseKind(DATA_ISOLN);
    std::vector<Harmonics> harm(items.size());

    TFILE* ifp = openOrRefuse(o.path);
    for (int i = 0; i < 4; ++i) tf_skipline(ifp, I_HEADER_LIMIT + 1);
    TFRECORD rec;
    OrderCache orders;
    PairLookup lookup{&index, &items};
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kBranchPattern, &rec);
        long k = n == 6 ? lookup.find(tf_recint(&rec, 1), tf_recint(&rec, 2), tf_recint(&rec, 3)) : -1;
        if (k >= 0) harm[static_cast<size_t>(k)].take(orders.get(rec), tf_recreal(&rec, 4));
        tf_skipline(ifp, I_REST_LIMIT + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);

    std::vector<size_t> unsettled;
    s->rows.reserve(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        Row r;
        keyOf(items[k], r.key, sizeof r.key);
        setText(r.name, sizeof r.name, items[k].name);
        r.fig = figuresOf(CalculateTHD, harm[k]);
        if (!r.fig.settled) unsettled.push_back(k);
        s->rows.push_back(r);
    }
    if (!unsettled.empty()) {
        std::unordered_map<uint64_t, size_t> want;
        std::vector<Gathered> lists(unsettled.size());
        for (size_t j = 0; j < unsettled.size(); ++j) {
            const PairItem& item = items[unsettled[j]];
            want.emplace(pairKey(item.from, item.to, item.circuit), j);
        }
        TFILE* f = openOrRefuse(o.path);
        for (int i = 0; i < 4; ++i) tf_skipline(f, I_HEADER_LIMIT + 1);
        while (!tf_eof(f)) {
            int n = tf_scanrec(f, kBranchPattern, &rec);
            if (n == 6) {
                auto it = want.find(pairKey(tf_recint(&rec, 1), tf_recint(&rec, 2), tf_recint(&rec, 3)));
                if (it != want.end()) lists[it->second].take(tf_recreal(&rec, 0), tf_recreal(&rec, 4));
            }
            tf_skipline(f, I_REST_LIMIT + 1);
            if (n == EOF) break;
        }
        tf_close(f);
        for (size_t j = 0; j < unsettled.size(); ++j) {
            if (lists[j].failed) cannotReport("not enough memory to read the data file");
            s->rows[unsettled[j]].fig = figuresOfList(CalculateTHD, lists[j].list);
        }
    }
    for (Row& r : s->rows) judge(&r, o);
    s->branches = static_cast<int>(s->rows.size());
}

// Impedance files: the resonances along each pair's scan, found as its samples come, three at a
// time. A scan is taken in the order of its records, which must run one way in harmonic order.
struct Sample {
    float order, mag, angle;
};
struct Found {
    bool parallel;
    float order, zmag, zangle;
};
struct Scan {
    bool refused = false;
    bool unordered = false;
    int direction = 0;  // +1 rising orders, -1 falling, 0 not known yet
    int count = 0;
    Sample a{}, b{};    // the two samples before the next
    float badOrder = 0, badAfter = 0;
    std::vector<Found> found;

    void take(const Sample& c);
};

// An angle from a to b at t in [0, 1], the short way round.
double angleBetween(double a, double b, double t) {
    double d = b - a;
    while (d > 180.0) d -= 360.0;
    while (d < -180.0) d += 360.0;
    double v = a + t * d;
    while (v > 180.0) v -= 360.0;
    while (v <= -180.0) v += 360.0;
    return v;
}

// The extremum at b, refined by the parabola through the three samples in log10 |Z| (the chart's
// scale) and held within half a step of b on either side; |Z| there from the parabola, the angle
// between the two samples that enclose it.
Found refine(bool parallel, const Sample& a, const Sample& b, const Sample& c) {
    double x0 = a.order, x1 = b.order, x2 = c.order;
    double y0 = std::log10(static_cast<double>(a.mag)), y1 = std::log10(static_cast<double>(b.mag)),
           y2 = std::log10(static_cast<double>(c.mag));
    double num = (x1 - x0) * (x1 - x0) * (y1 - y2) - (x1 - x2) * (x1 - x2) * (y1 - y0);
    double den = (x1 - x0) * (y1 - y2) - (x1 - x2) * (y1 - y0);
    double x = x1;
    if (den != 0 && std::isfinite(num / den)) x = x1 - 0.5 * num / den;
    double lo = std::min(x1 - (x1 - x0) / 2, x1 - (x1 - x2) / 2);
    double hi = std::max(x1 - (x1 - x0) / 2, x1 - (x1 - x2) / 2);
    x = std::clamp(x, lo, hi);
    double y = y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
               y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
    const Sample& other = (x - x1) * (x0 - x1) > 0 ? a : c;  // the neighbour on x's side
    double t = (x - x1) / (static_cast<double>(other.order) - x1);
    return {parallel, static_cast<float>(x), static_cast<float>(std::pow(10.0, y)),
            static_cast<float>(angleBetween(b.angle, other.angle, std::clamp(t, 0.0, 1.0)))};
}

void Scan::take(const Sample& c) {
    if (refused || unordered) return;
    if (count >= 1) {
        int dir = c.order > b.order ? 1 : c.order < b.order ? -1 : 0;
        if (dir == 0 || (direction != 0 && dir != direction)) {
            unordered = true;
            badOrder = c.order;
            badAfter = b.order;
            return;
        }
        direction = dir;
    }
    if (count >= 2) {  // strictly beyond both neighbours; the first and last samples never count
        if (b.mag > a.mag && b.mag > c.mag) found.push_back(refine(true, a, b, c));
        if (b.mag < a.mag && b.mag < c.mag) found.push_back(refine(false, a, b, c));
    }
    a = b;
    b = c;
    ++count;
}

void reportPairs(Study* s) {
    const Options& o = *s->opt;
    std::unordered_map<uint64_t, size_t> index;
    std::vector<PairItem> items = offeredPairs(&index, " / ");
    if (items.empty()) refuseKind(DATA_ZSOLN);
    std::vector<Scan> scans(items.size());

    TFILE* ifp = openOrRefuse(o.path);
    for (int i = 0; i < 5; ++i) tf_skipline(ifp, HEADER_LIMIT + 1);
    TFRECORD rec;
    OrderCache orders;
    PairLookup lookup{&index, &items};
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kPairPattern, &rec);
        long k = n == 5 ? lookup.find(tf_recint(&rec, 1), tf_recint(&rec, 2), 0) : -1;
        if (k >= 0) {
            Scan& scan = scans[static_cast<size_t>(k)];
            float mag = tf_recreal(&rec, 3);
            if (!(static_cast<double>(mag) > Z_MIN_MAGNITUDE))
                scan.refused = true;  // as the chart refuses the pair
            else if (!scan.refused)
                scan.take({orders.get(rec), mag, tf_recreal(&rec, 4)});
        }
        tf_skipline(ifp, Z_REST_LIMIT + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);

    size_t nRows = 0;
    for (const Scan& scan : scans) nRows += scan.refused || scan.found.empty() ? 1 : scan.found.size();
    s->rows.reserve(nRows);
    for (size_t k = 0; k < items.size(); ++k) {
        const Scan& scan = scans[k];
        Row base;
        keyOf(items[k], base.key, sizeof base.key);
        setText(base.name, sizeof base.name, items[k].name);
        if (!scan.refused && scan.unordered)
            cannotReport(o.path + ": the harmonic orders of bus pair " + base.key + " do not run one way (" +
                         number(scan.badOrder) + " after " + number(scan.badAfter) + "): its resonances cannot be told");
        s->pairs++;
        if (scan.refused || scan.found.empty()) {
            base.resonance = scan.refused ? Resonance::Refused : Resonance::None;
            if (scan.refused) s->refused++;
            s->rows.push_back(base);
            continue;
        }
        for (const Found& f : scan.found) {
            Row r = base;
            r.resonance = f.parallel ? Resonance::Parallel : Resonance::Series;
            r.order = f.order;
            r.zmag = f.zmag;
            r.zangle = f.zangle;
            (f.parallel ? s->parallel : s->series)++;
            s->rows.push_back(r);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Output: the table written as it is made, to standard output or through the output door to OUT
// (whole or not at all).

struct Output {
    plat::OutFile file;
    std::string buffer;
    bool ok = true;

    bool open(const std::string& to) { return plat::out_open(&file, to.empty() ? "-" : to.c_str(), plat::kOutStandard); }
    void flush() {
        if (!ok || buffer.empty()) return;
        ok = plat::out_write(&file, buffer.data(), buffer.size());
        buffer.clear();
    }
    void put(const std::string& text) {
        buffer += text;
        if (buffer.size() >= (1u << 16)) flush();
    }
    bool close() {
        flush();
        if (!ok) {
            int err = errno;
            plat::out_discard(&file);
            errno = err;
            return false;
        }
        return plat::out_commit(&file);
    }
};

std::string csvField(const std::string& v) {
    if (v.find_first_of(",\"\n\r") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string mdField(const std::string& v) {
    std::string q;
    for (char c : v) q += c == '|' ? std::string("\\|") : std::string(1, c);
    return q;
}

std::string fixed(double v, int digits) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
    return s;
}

std::string significant(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.5g", v);
    return s;
}

std::vector<std::string> cellsOf(const Row& r, int kind) {
    if (kind == DATA_ZSOLN) {
        bool numbers = r.resonance == Resonance::Parallel || r.resonance == Resonance::Series;
        return {r.key, r.name, resonanceText(r.resonance), numbers ? fixed(r.order, 2) : "",
                numbers ? significant(r.zmag) : "", numbers ? fixed(r.zangle, 2) : ""};
    }
    const Figures& f = r.fig;
    return {r.key,
            r.name,
            f.defined ? f.thd : "",
            f.defined ? std::to_string(f.largestOrder) : "",
            f.defined ? f.largestPercent : "",
            r.limited ? number(r.limits.thd) : "",
            r.limited ? number(r.limits.individual) : "",
            verdictText(r.verdict)};
}

double thdValue(const Row& r) { return r.fig.defined ? std::strtod(r.fig.thd, nullptr) : -HUGE_VAL; }

// Worst first: rows over their limits, then by THD; resonances parallel by |Z| falling, series by
// |Z| rising, then the refused pairs and those without a resonance. Ties keep the file's order.
std::vector<size_t> worstFirst(const std::vector<Row>& rows, int kind) {
    auto rank = [kind](const Row& r) {
        if (kind == DATA_ZSOLN) return static_cast<int>(r.resonance == Resonance::Parallel ? 0
                                                        : r.resonance == Resonance::Series ? 1
                                                        : r.resonance == Resonance::Refused ? 2 : 3);
        return r.verdict == Verdict::Exceeds ? 0 : r.fig.defined ? 1 : 2;
    };
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        const Row &a = rows[i], &b = rows[j];
        int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        if (kind == DATA_ZSOLN) {
            if (ra == 0) return a.zmag > b.zmag;
            if (ra == 1) return a.zmag < b.zmag;
            return false;
        }
        return thdValue(a) > thdValue(b);
    });
    return order;
}

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string closingLine(const Study& s) {
    const Options& o = *s.opt;
    std::string line;
    if (o.kind == DATA_VSOLN) {
        if (o.hasKv) {
            line = std::to_string(s.exceeding) + " of " + plural(s.voltages, "bus voltage", "bus voltages") +
                   (s.exceeding == 1 ? " exceeds" : " exceed") + " IEEE 519 at " + number(o.kv) + " kV";
            if (s.undefinedVoltages) line += " (" + std::to_string(s.undefinedVoltages) + " without a fundamental)";
        } else {
            line = plural(s.voltages, "bus voltage", "bus voltages") + " and " +
                   plural(s.currents, "bus current", "bus currents") + "; give --kv for IEEE 519 verdicts";
        }
    } else if (o.kind == DATA_ISOLN) {
        line = plural(s.branches, "branch", "branches") +
               "; current limits need the short-circuit ratio, which the file does not hold";
    } else {
        line = plural(s.parallel, "parallel resonance", "parallel resonances") + " and " +
               plural(s.series, "series resonance", "series resonances") + " in " +
               plural(s.pairs, "bus pair", "bus pairs");
        if (s.refused) line += "; " + plural(s.refused, "pair", "pairs") + " refused (a magnitude not above 1e-7)";
    }
    return line;
}

void writeTable(const Study& s, Output* out) {
    int kind = s.opt->kind;
    if (!s.opt->markdown) {
        auto line = [out](const std::vector<std::string>& cells) {
            std::string l;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (i) l.push_back(',');
                l.append(csvField(cells[i]));
            }
            l.push_back('\n');
            out->put(l);
        };
        if (kind == DATA_ZSOLN)
            line({"key", "name", "resonance", "order", "zmag", "zangle"});
        else
            line({"key", "name", "thd_percent", "largest_order", "largest_percent", "thd_limit_percent",
                  "individual_limit_percent", "verdict"});
        for (const Row& r : s.rows) line(cellsOf(r, kind));
        return;
    }
    auto line = [out](const std::vector<std::string>& cells) {
        std::string l = "|";
        for (const std::string& c : cells) {
            l.push_back(' ');
            l.append(mdField(c));
            l.append(" |");
        }
        l.push_back('\n');
        out->put(l);
    };
    if (kind == DATA_ZSOLN) {
        line({"key", "name", "resonance", "order", "|Z|", "angle (deg)"});
        out->put("|---|---|---|---:|---:|---:|\n");
    } else {
        line({"key", "name", "THD %", "largest order", "largest %", "THD limit %", "individual limit %", "verdict"});
        out->put("|---|---|---:|---:|---:|---:|---:|---|\n");
    }
    for (size_t i : worstFirst(s.rows, kind)) line(cellsOf(s.rows[i], kind));
    out->put("\n" + closingLine(s) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArgs(argc, argv);

    // The program's functions run over the script backend, with no window: the measures and the
    // readers take one only to own their messages, and show none. Should one ever be shown, it is
    // printed as the renderer prints it.
    script::install();
    script::on_message([](const script::Message& m) { std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str()); });

    std::error_code ec;
    if (std::filesystem::is_directory(o.path, ec)) refuse(kReadError, "Data file cannot be opened for reading");
    if (o.path.size() >= sizeof szDataFileName) {
        // The program holds the data file's path in a buffer of its own: a longer one is read from
        // the file's folder, by its name.
        std::filesystem::path file = std::filesystem::absolute(o.path, ec);
        if (!o.out.empty()) o.out = std::filesystem::absolute(o.out, ec).string();
        std::string name = file.filename().string();
        if (ec || name.size() >= sizeof szDataFileName || chdir(file.parent_path().c_str()) != 0)
            cannotReport("FILE's name is longer than the program takes (" + std::to_string(sizeof szDataFileName - 1) +
                         " characters): " + o.path);
        o.path = name;
    }
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", o.path.c_str());
    data_type = static_cast<int16_t>(o.kind);

    // Open's check of the first record.
    TFILE* ifp = openOrRefuse(o.path);
    int valid = o.kind == DATA_VSOLN ? GetDataFormat(ifp) : i_format_valid(ifp);
    tf_close(ifp);
    if (valid != 1) refuseKind(o.kind);

    Study s;
    s.opt = &o;
    if (o.kind == DATA_VSOLN)
        reportBuses(&s);
    else if (o.kind == DATA_ISOLN)
        reportBranches(&s);
    else
        reportPairs(&s);

    Output out;
    if (!out.open(o.out)) cannotReport("cannot create " + o.out);
    writeTable(s, &out);
    if (!out.close())
        cannotReport(o.out.empty() ? std::string("could not write the report: ") + std::strerror(errno)
                                   : "could not write " + o.out);
    return s.exceeding > 0 ? 3 : 0;
}
