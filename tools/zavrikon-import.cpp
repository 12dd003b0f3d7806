// zavrikon-import: turns OpenDSS harmonic-mode monitor exports (CSV) into VSOLN, ISOLN or ZSOLN files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/io.h"
#include "outfile.h"
#include "win16.h"

namespace {

const char kUsage[] =
    "usage: zavrikon-import vsoln -o OUT [--title TEXT] [--phase N] [--block N] [--base-volts V]\n"
    "                              [--base-amps A] [NAME=]MONITOR.csv ...\n"
    "       zavrikon-import isoln -o OUT [--title TEXT] [--phase N] [--block N] FROM:TO=MONITOR.csv ...\n"
    "       zavrikon-import zsoln -o OUT [--title TEXT] [--phase N] [--block N] [--amps A]\n"
    "                              [--source-angle DEG] [NAME=]MONITOR.csv ...\n"
    "\n"
    "Turns OpenDSS harmonic-mode monitor exports (mode 0, 'Export monitors NAME') into a solution file\n"
    "that Zavrikon opens: vsoln bus voltages and injected currents, isoln branch currents, zsoln the\n"
    "impedances of a frequency scan driven by a current source. Each export is one bus, branch or pair.\n"
    "\n"
    "-o, --output OUT      the solution file to write (written beside OUT, renamed once whole;\n"
    "                      - for standard output)\n"
    "--title TEXT          its first line, drawn on the chart (default: Imported from N OpenDSS\n"
    "                      monitor exports); cut to 130 characters\n"
    "--phase N             the conductor of every monitor to take (default 1)\n"
    "--block N             the solve to take, counted from 1, when an export holds several\n"
    "                      (a harmonicT study); default the last one of each export\n"
    "--base-volts V        vsoln: voltages in percent of V volts (default: of each bus's fundamental)\n"
    "--base-amps A         vsoln: currents in percent of A amperes (default: of each bus's fundamental)\n"
    "--amps A              zsoln: the scan source's current in amperes (default 1); |Z| = |V| / A\n"
    "--source-angle DEG    zsoln: the scan source's angle; Z angle = VAngle - DEG, within -180 to 180\n"
    "-h, --help            this text\n"
    "--version             the version\n"
    "\n"
    "vsoln  NAME=MONITOR.csv: bus 1, 2, ... in the order given, named NAME or else by the monitor\n"
    "       (the part of the file name between _Mon_ and _<digits>, else its stem); names are cut\n"
    "       to 13 characters. Voltage and current read 100 at the fundamental, so THD is unchanged.\n"
    "isoln  FROM:TO=MONITOR.csv: the branch from bus FROM to bus TO (numbered in order of first\n"
    "       appearance, names compared without regard to case), circuit 1, or the next free circuit\n"
    "       for a pair given again; currents in amperes as exported.\n"
    "zsoln  the k-th monitor is the pair (1, k): give the monitor at the injected bus first, so that\n"
    "       1,1 is the driving-point impedance and 1,k the transfer impedance to the k-th monitor.\n"
    "       A vsoln or zsoln argument whose part before '=' holds a '/' is a file name whole (write\n"
    "       ./a=b.csv for a file named a=b.csv).\n"
    "exit   0: written. 1: an input refused (\"FILE:LINE: reason\" on standard error) or OUT could\n"
    "       not be written; nothing is written then. 2: a wrong argument, with a one-line reason.\n";

// Limits of the files we write, line end included: an ISOLN header line is read with 131
// characters by one of Zavrikon's readers, and the title is kept to 132.
const size_t kTitleMax = 130;
const size_t kNameMax = 13;
const int kMaxItems = 32767;        // bus numbers are 16-bit
const int kLineMax = 1 << 16;       // the longest export line we read

enum Kind { VSOLN, ISOLN, ZSOLN };

[[noreturn]] void usage(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-import: %s\n", reason.c_str());
    std::exit(2);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    va_end(ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

// A real as the exports and the solution files write it: [+-] digits [. [digits]] | . digits,
// then an optional exponent. Nothing else (no inf, nan or hex); false for anything a
// single-precision value cannot hold, since that is what the exports hold and Zavrikon reads.
bool parseReal(const std::string& s, double* out) {
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (e == 0) return false;
    }
    if (i != n) return false;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    auto r = std::from_chars(first, s.data() + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        // An underflow reads as zero, as a float conversion rounds it; an overflow is refused.
        size_t ex = s.find_first_of("eE");
        if (ex == std::string::npos || s.find('-', ex) == std::string::npos) return false;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != s.data() + n) {
        return false;
    }
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = v;
    return true;
}

bool parseCount(const char* s, long lo, long hi, long* out) {
    if (!*s) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (*end || errno || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The fields of a line split at commas, each without its blanks; empty fields at the end (a
// trailing comma) are dropped.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A text cut to `max` bytes, never inside a UTF-8 sequence.
std::string cutBytes(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// A name cut to the solution files' 13 characters.
std::string cutName(const std::string& name) { return cutBytes(name, kNameMax); }

// A name must not end its quotes early nor break its line.
bool nameIsWritable(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// The monitor's name from an export's file name: IEEE_519_Mon_mpcc_1.csv is "mpcc"; a name
// without "_Mon_" gives its stem.
std::string monitorName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    std::string name = stem;
    size_t mon = stem.find("_Mon_");
    if (mon != std::string::npos) {
        std::string rest = stem.substr(mon + 5);
        size_t us = rest.find_last_of('_');
        if (us != std::string::npos && us + 1 < rest.size() &&
            rest.find_first_not_of("0123456789", us + 1) == std::string::npos)
            rest = rest.substr(0, us);
        if (!rest.empty()) name = rest;
    }
    for (char& c : name)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return name.empty() ? std::string("monitor") : name;
}

struct Options {
    Kind kind = VSOLN;
    std::string out;
    bool hasTitle = false;
    std::string title;
    long phase = 1;
    long block = 0;  // 0: the last
    double baseVolts = 0, baseAmps = 0;  // 0: the item's fundamental
    double amps = 1, sourceAngle = 0;
};

struct Input {
    std::string arg;   // as given
    std::string path;
    std::string name;  // vsoln, zsoln: the bus's name; isoln: the from-bus's
    std::string toName;
};

// One solved harmonic of the chosen conductor.
struct Row {
    double order = 0;
    float orderf = 0;  // the order as Zavrikon holds it: the groups are made of these
    double v = 0, vang = 0, i = 0, iang = 0;
    long line = 0;
};

struct Export {
    std::vector<Row> rows;  // the chosen block, in ascending order
    int block = 0;          // its number, from 1
    long blockLine = 0;     // the line of its first row
};

// Reads one monitor export; false with "FILE:LINE: reason" in *err.
bool readExport(const Input& in, const Options& opt, Export* ex, std::string* err) {
    const std::string& file = in.path;
    auto fail = [&](long line, const std::string& reason) {
        *err = line > 0 ? format("%s:%ld: %s", file.c_str(), line, reason.c_str())
                        : format("%s: %s", file.c_str(), reason.c_str());
        return false;
    };
    errno = 0;
    TFILE* f = tf_open(in.path.c_str());
    if (!f) return fail(0, format("cannot open: %s", std::strerror(errno ? errno : ENOENT)));

    std::vector<char> buf(kLineMax + 1);
    long lineNo = 0;
    bool haveHeader = false;
    size_t nColumns = 0;
    int colOrder = -1, colV = -1, colVang = -1, colI = -1, colIang = -1;
    std::vector<std::string> header;
    int blocks = 0;
    double lastOrder = 0;
    Export current;
    bool ok = true;
    while (ok && tf_gets(buf.data(), static_cast<int>(buf.size()), f)) {
        ++lineNo;
        size_t len = std::strlen(buf.data());
        if ((len == 0 || buf[len - 1] != '\n') && !tf_eof(f)) {
            ok = fail(lineNo, format("a line longer than %d characters, or a NUL byte: not a monitor export",
                                     kLineMax - 1));
            break;
        }
        std::string line(buf.data(), len);
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (trim(line).empty()) continue;
        std::vector<std::string> fields = splitFields(line);
        if (!haveHeader) {
            haveHeader = true;
            header = fields;
            nColumns = fields.size();
            auto find = [&](const std::string& name) {
                for (size_t k = 0; k < header.size(); ++k)
                    if (equalsNoCase(header[k], name)) return static_cast<int>(k);
                return -1;
            };
            colOrder = find("Harmonic");
            int conductors = 0;
            while (find(format("V%d", conductors + 1)) >= 0 || find(format("I%d", conductors + 1)) >= 0)
                ++conductors;
            if (colOrder < 0 || conductors == 0) {
                ok = fail(lineNo, "not an OpenDSS harmonic-mode monitor export (its header has no Harmonic, "
                                  "V1 or I1 column)");
                break;
            }
            colV = find(format("V%ld", opt.phase));
            colVang = find(format("VAngle%ld", opt.phase));
            colI = find(format("I%ld", opt.phase));
            colIang = find(format("IAngle%ld", opt.phase));
            bool needV = opt.kind != ISOLN, needI = opt.kind != ZSOLN;
            const char* missing = needV && colV < 0      ? "V"
                                  : needV && colVang < 0 ? "VAngle"
                                  : needI && colI < 0    ? "I"
                                  : needI && colIang < 0 ? "IAngle"
                                                         : nullptr;
            if (missing) {
                ok = fail(lineNo, format("no column %s%ld: the monitor has %d conductor%s and %s", missing,
                                         opt.phase, conductors, conductors == 1 ? "" : "s",
                                         opt.kind == VSOLN ? "vsoln needs V, VAngle, I and IAngle"
                                         : opt.kind == ISOLN ? "isoln needs I and IAngle"
                                                             : "zsoln needs V and VAngle"));
                break;
            }
            continue;
        }
        if (fields.size() != nColumns) {
            ok = fail(lineNo, format("%zu fields where the header has %zu", fields.size(), nColumns));
            break;
        }
        std::vector<double> values(nColumns);
        for (size_t k = 0; k < nColumns && ok; ++k)
            if (!parseReal(fields[k], &values[k]))
                ok = fail(lineNo, format("column %s: not a readable number: '%s'", header[k].c_str(), fields[k].c_str()));
        if (!ok) break;
        Row r;
        r.order = values[static_cast<size_t>(colOrder)];
        r.orderf = static_cast<float>(r.order);
        if (!(r.order > 0)) {
            ok = fail(lineNo, format("harmonic order %s: not above 0", fields[static_cast<size_t>(colOrder)].c_str()));
            break;
        }
        auto at = [&](int c) { return c >= 0 ? values[static_cast<size_t>(c)] : 0.0; };
        r.v = at(colV);
        r.vang = at(colVang);
        r.i = at(colI);
        r.iang = at(colIang);
        r.line = lineNo;
        // A solve of a harmonicT study starts again at its lowest order.
        if (blocks == 0 || r.orderf <= static_cast<float>(lastOrder)) {
            ++blocks;
            if (opt.block == 0 || blocks <= opt.block) {
                current.rows.clear();
                current.block = blocks;
                current.blockLine = lineNo;
            }
        }
        lastOrder = r.order;
        if (current.block == blocks) current.rows.push_back(r);
    }
    tf_close(f);
    if (!ok) return false;
    if (!haveHeader) return fail(0, "empty: not a monitor export");
    if (blocks == 0) return fail(0, "a header but no rows");
    if (opt.block > blocks)
        return fail(0, format("no block %ld: the export holds %d solve%s", opt.block, blocks, blocks == 1 ? "" : "s"));
    *ex = std::move(current);
    if (opt.kind != ZSOLN) {
        bool fundamental = false;
        for (const Row& r : ex->rows) fundamental = fundamental || r.orderf == 1.0f;
        if (!fundamental)
            return fail(ex->blockLine, format("block %d has no order 1: %s needs the fundamental", ex->block,
                                              opt.kind == VSOLN ? "vsoln" : "isoln"));
    }
    return true;
}

// An order written so that Zavrikon reads back the same single-precision value, with five
// decimals as the exports write it when that is enough.
std::string orderText(float order) {
    for (int decimals = 5; decimals < 9; ++decimals) {
        std::string s = format("%9.*f", decimals, static_cast<double>(order));
        if (std::strtof(s.c_str(), nullptr) == order) return s;
    }
    return format("%9.9g", static_cast<double>(order));
}

// An angle in degrees as exported, brought within (-360, 360) so that its field keeps the
// fixed width the readers' rest-of-line limits allow for (an export's angles already are).
double keepAngle(double a) { return std::fabs(a) < 360 ? a : std::fmod(a, 360.0); }

double wrapAngle(double a) {
    double x = std::fmod(a, 360.0);
    if (x > 180) x -= 360;
    if (x < -180) x += 360;
    return x;
}

std::string magnitudeText(double v) { return format("%13.6E", v); }
std::string angleText(double a) { return format("%10.4f", a == 0 ? 0.0 : a); }  // no "-0.0000"

// A magnitude in percent of `base`, the item's fundamental unless given. False, with a reason,
// when there is nothing to take a percentage of.
bool percentOf(const Export& ex, const std::string& file, bool current, double given, std::vector<double>* out,
               std::string* err) {
    double base = given;
    const Row* fund = nullptr;
    for (const Row& r : ex.rows)
        if (r.orderf == 1.0f) fund = &r;
    if (given == 0) base = current ? fund->i : fund->v;
    out->clear();
    for (const Row& r : ex.rows) {
        double m = current ? r.i : r.v;
        if (base == 0) {
            if (m != 0) {
                *err = format("%s:%ld: the fundamental %s is 0 but order %g has %g %s: give %s", file.c_str(),
                              fund->line, current ? "current" : "voltage", r.order, m, current ? "A" : "V",
                              current ? "--base-amps" : "--base-volts");
                return false;
            }
            out->push_back(0);
            continue;
        }
        double p = 100.0 * m / base;
        if (!std::isfinite(p) || std::fabs(p) > FLT_MAX) {
            *err = format("%s:%ld: %g %s is too large in percent of %g", file.c_str(), r.line, m,
                          current ? "A" : "V", base);
            return false;
        }
        out->push_back(p);
    }
    return true;
}

// Writes `text` to `path` through the output door (whole or not at all; "-" is standard output).
bool writeOut(const std::string& path, const std::string& text, std::string* err) {
    auto failed = [&](const char* what, int e) {
        *err = format("%s: %s: %s", path == "-" ? "standard output" : path.c_str(), what, std::strerror(e));
        return false;
    };
    plat::OutFile out;
    if (!plat::out_open(&out, path.c_str(), plat::kOutStandard)) return failed("cannot create", errno);
    if (!plat::out_write(&out, text.data(), text.size())) {
        int e = errno;
        plat::out_discard(&out);
        return failed("cannot write", e);
    }
    return plat::out_commit(&out) || failed("cannot write", errno);
}

Options parseArgs(int argc, char** argv, std::vector<Input>* inputs) {
    Options opt;
    if (argc < 2) usage("a kind (vsoln, isoln or zsoln) is needed (see --help)");
    int first = 1;
    std::string kind = argv[1];
    if (kind == "-h" || kind == "--help") {
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
    if (kind == "--version") {
        std::printf("zavrikon-import %s\n", ZV_VERSION);
        std::exit(0);
    }
    if (kind == "vsoln") opt.kind = VSOLN;
    else if (kind == "isoln") opt.kind = ISOLN;
    else if (kind == "zsoln") opt.kind = ZSOLN;
    else usage("unknown kind: " + kind + " (vsoln, isoln or zsoln first)");
    ++first;

    bool hasOut = false, optionsEnd = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            Input in;
            in.arg = a;
            size_t eq = a.find('=');
            bool named = eq != std::string::npos && a.substr(0, eq).find('/') == std::string::npos;
            if (opt.kind == ISOLN) {  // the names are never left out, so the first '=' ends them
                size_t colon = a.find(':');
                if (eq == std::string::npos || colon > eq)
                    usage("an isoln input is FROM:TO=MONITOR.csv: " + a);
                in.name = a.substr(0, colon);
                in.toName = a.substr(colon + 1, eq - colon - 1);
                in.path = a.substr(eq + 1);
                if (!nameIsWritable(in.name) || !nameIsWritable(in.toName))
                    usage("bus names must be non-empty, without quotes or control characters: " + a);
                if (equalsNoCase(in.name, in.toName)) usage("a branch joins two buses: " + a);
            } else if (named) {
                in.name = a.substr(0, eq);
                in.path = a.substr(eq + 1);
                if (!nameIsWritable(in.name))
                    usage("a NAME must be non-empty, without quotes or control characters: " + a);
            } else {
                in.path = a;
                in.name = monitorName(a);
            }
            if (in.path.empty()) usage("no file in " + a);
            inputs->push_back(in);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        auto need = [&](const char* what) -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argc) usage(name + " needs " + what);
            return argv[++i];
        };
        auto real = [&](const char* what, bool positive) {
            std::string v = need(what);
            double d = 0;
            if (!parseReal(trim(v), &d) || (positive && !(d > 0)))
                usage(name + ": not " + what + ": " + v);
            return d;
        };
        auto only = [&](Kind k) {
            if (opt.kind != k)
                usage(name + " is for " + (k == VSOLN ? "vsoln" : "zsoln") + " only");
        };
        if (name == "-h" || name == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (name == "--version") {
            std::printf("zavrikon-import %s\n", ZV_VERSION);
            std::exit(0);
        } else if (name == "-o" || name == "--output") {
            opt.out = need("a file");
            if (opt.out.empty()) usage(name + " needs a file");
            hasOut = true;
        } else if (name == "--title") {
            opt.title = need("a text");
            for (unsigned char c : opt.title)
                if (c < 0x20 && c != '\t') usage("--title: one line, without control characters");
            opt.hasTitle = true;
        } else if (name == "--phase") {
            std::string v = need("a conductor");
            if (!parseCount(v.c_str(), 1, 999, &opt.phase)) usage("--phase: not a conductor (1 to 999): " + v);
        } else if (name == "--block") {
            std::string v = need("a block");
            if (!parseCount(v.c_str(), 1, 1000000000, &opt.block)) usage("--block: not a block (1, 2, ...): " + v);
        } else if (name == "--base-volts") {
            only(VSOLN);
            opt.baseVolts = real("a voltage above 0", true);
        } else if (name == "--base-amps") {
            only(VSOLN);
            opt.baseAmps = real("a current above 0", true);
        } else if (name == "--amps") {
            only(ZSOLN);
            opt.amps = real("a current above 0", true);
        } else if (name == "--source-angle") {
            only(ZSOLN);
            opt.sourceAngle = real("an angle", false);
        } else {
            usage("unknown option: " + name + " (see --help)");
        }
    }
    if (!hasOut) usage("-o OUT is needed");
    if (inputs->empty()) usage("no monitor export given");
    if (inputs->size() > static_cast<size_t>(kMaxItems)) usage("too many monitor exports (at most 32767)");
    return opt;
}

// The header lines of the kind, the column names over their columns.
std::string headerLines(const Options& opt, size_t n) {
    std::string title = opt.hasTitle ? opt.title
                                     : format("Imported from %zu OpenDSS monitor export%s", n, n == 1 ? "" : "s");
    if (title.size() > kTitleMax) {
        std::fprintf(stderr, "zavrikon-import: note: the title is cut to %zu characters\n", kTitleMax);
        title = cutBytes(title, kTitleMax);
    }
    std::string solve = opt.block ? format("BLOCK %ld", opt.block) : std::string("LAST BLOCK OF EACH EXPORT");
    std::string s = title + "\n";
    switch (opt.kind) {
        case VSOLN: {
            s += format("BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n", opt.phase,
                        solve.c_str());
            std::string v = opt.baseVolts ? format("VOLTAGES IN PERCENT OF %g V", opt.baseVolts)
                                          : std::string("VOLTAGES IN PERCENT OF THE FUNDAMENTAL");
            std::string i = opt.baseAmps ? format("CURRENTS IN PERCENT OF %g A", opt.baseAmps)
                                         : std::string("CURRENTS IN PERCENT OF THE FUNDAMENTAL");
            s += v + ", " + i + ", ANGLES IN DEGREES\n";
            s += format("%9s,%6s,%13s,%10s,%13s,%10s,%s\n", "ORDER", "BUS", "VMAG", "VANG", "IMAG", "IANG", "NAME");
            break;
        }
        case ISOLN:
            s += format("BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n",
                        opt.phase, solve.c_str());
            s += "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n";
            s += format("%9s,%6s,%6s,%4s,%13s,%10s,%s\n", "ORDER", "FROM", "TO", "CKT", "IMAG", "IANG",
                        "FROM NAME,TO NAME");
            break;
        case ZSOLN:
            s += format("IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n",
                        opt.phase, solve.c_str());
            s += format("SCAN SOURCE %g A AT %g DEGREES INTO BUS 1; PAIR 1,1 DRIVING POINT, 1,K TRANSFER\n",
                        opt.amps, opt.sourceAngle);
            s += "IMPEDANCES IN OHMS, ANGLES IN DEGREES\n";
            s += format("%9s,%6s,%6s,%13s,%10s,%s\n", "ORDER", "BUS", "BUS", "ZMAG", "ZANG", "NAME,NAME");
            break;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Input> inputs;
    Options opt = parseArgs(argc, argv, &inputs);
#ifdef ZV_IMPORT_FAULTS
    // The test build's hook: the nth write of the output fails as a full disk would.
    if (const char* nth = std::getenv("ZV_IMPORT_FAIL_WRITE")) plat::io_fail_write(std::atoi(nth), ENOSPC);
#endif

    std::vector<Export> exports(inputs.size());
    std::string err;
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (!readExport(inputs[k], opt, &exports[k], &err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
    }

    // Every export must hold the same orders, so that each group of the file holds every item.
    const Export& lead = exports[0];
    for (size_t k = 1; k < exports.size(); ++k) {
        const Export& e = exports[k];
        size_t a = 0, b = 0;
        while (a < lead.rows.size() || b < e.rows.size()) {
            if (a < lead.rows.size() && b < e.rows.size() && lead.rows[a].orderf == e.rows[b].orderf) {
                ++a, ++b;
                continue;
            }
            bool leadHas = b >= e.rows.size() || (a < lead.rows.size() && lead.rows[a].orderf < e.rows[b].orderf);
            const Row& r = leadHas ? lead.rows[a] : e.rows[b];
            const Input& has = leadHas ? inputs[0] : inputs[k];
            const Input& lacks = leadHas ? inputs[k] : inputs[0];
            std::fprintf(stderr, "%s:%ld: order %g is not in %s (block %d): the exports must hold the same orders\n",
                         has.path.c_str(), r.line, r.order, lacks.path.c_str(),
                         leadHas ? e.block : lead.block);
            return 1;
        }
    }

    // The items: numbers, names and circuits.
    struct Item {
        int from = 0, to = 0, circuit = 1;
        std::string fromName, toName;
        std::vector<double> mag, ang, mag2, ang2;
    };
    std::vector<Item> items(inputs.size());
    std::vector<std::string> buses;  // isoln: the names given, by number - 1
    for (size_t k = 0; k < inputs.size(); ++k) {
        Item& it = items[k];
        const Export& e = exports[k];
        const Input& in = inputs[k];
        if (opt.kind == ISOLN) {
            auto number = [&](const std::string& name) {
                for (size_t b = 0; b < buses.size(); ++b)
                    if (equalsNoCase(buses[b], name)) return static_cast<int>(b + 1);
                buses.push_back(name);
                return static_cast<int>(buses.size());
            };
            it.from = number(in.name);
            it.to = number(in.toName);
            it.fromName = cutName(buses[static_cast<size_t>(it.from - 1)]);
            it.toName = cutName(buses[static_cast<size_t>(it.to - 1)]);
            for (size_t j = 0; j < k; ++j)
                if (items[j].from == it.from && items[j].to == it.to && items[j].circuit >= it.circuit)
                    it.circuit = items[j].circuit + 1;
            for (const Row& r : e.rows) {
                it.mag.push_back(r.i);
                it.ang.push_back(keepAngle(r.iang));
            }
        } else if (opt.kind == VSOLN) {
            it.from = static_cast<int>(k + 1);
            it.fromName = cutName(in.name);
            if (!percentOf(e, in.path, false, opt.baseVolts, &it.mag, &err) ||
                !percentOf(e, in.path, true, opt.baseAmps, &it.mag2, &err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                return 1;
            }
            for (const Row& r : e.rows) {
                it.ang.push_back(keepAngle(r.vang));
                it.ang2.push_back(keepAngle(r.iang));
            }
        } else {
            it.from = 1;
            it.to = static_cast<int>(k + 1);
            it.fromName = cutName(inputs[0].name);
            it.toName = cutName(in.name);
            bool noted = false;
            for (const Row& r : e.rows) {
                double z = r.v / opt.amps;
                if (!std::isfinite(z) || std::fabs(z) > FLT_MAX) {
                    std::fprintf(stderr, "%s:%ld: %g V over %g A is too large an impedance\n", in.path.c_str(), r.line,
                                 r.v, opt.amps);
                    return 1;
                }
                // Zavrikon draws |Z| on a scale of decades and refuses a pair with a magnitude
                // it cannot place there; the file keeps the value, the user is told.
                if (!(static_cast<float>(z) > 1e-7) && !noted) {
                    std::fprintf(stderr,
                                 "zavrikon-import: note: %s:%ld: |Z| = %g ohm at order %g: Zavrikon will not plot "
                                 "the pair 1,%d\n",
                                 in.path.c_str(), r.line, z, r.order, it.to);
                    noted = true;
                }
                it.mag.push_back(z);
                it.ang.push_back(wrapAngle(r.vang - opt.sourceAngle));
            }
        }
    }
    if (opt.kind == ISOLN && buses.size() > static_cast<size_t>(kMaxItems)) {
        std::fprintf(stderr, "zavrikon-import: too many buses (at most %d)\n", kMaxItems);
        return 1;
    }

    // The records, grouped by order, every item in each group in the order given.
    std::string text = headerLines(opt, inputs.size());
    for (size_t j = 0; j < lead.rows.size(); ++j) {
        std::string order = orderText(lead.rows[j].orderf);
        for (const Item& it : items) {
            switch (opt.kind) {
                case VSOLN:
                    text += order + format(",%6d,", it.from) + magnitudeText(it.mag[j]) + "," + angleText(it.ang[j]) +
                            "," + magnitudeText(it.mag2[j]) + "," + angleText(it.ang2[j]) + ",\"" + it.fromName +
                            "\"\n";
                    break;
                case ISOLN:
                    text += order + format(",%6d,%6d,%4d,", it.from, it.to, it.circuit) + magnitudeText(it.mag[j]) +
                            "," + angleText(it.ang[j]) + ",\"" + it.fromName + "\",\"" + it.toName + "\"\n";
                    break;
                case ZSOLN:
                    text += order + format(",%6d,%6d,", it.from, it.to) + magnitudeText(it.mag[j]) + "," +
                            angleText(it.ang[j]) + ",\"" + it.fromName + "\",\"" + it.toName + "\"\n";
                    break;
            }
        }
    }

    if (!writeOut(opt.out, text, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    return 0;
}
