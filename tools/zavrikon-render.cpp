// zavrikon-render: runs the program without a display, answering every dialog from the command line.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ZAVRIK.h"
#include "ZVDRAWI.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "backend.h"
#include "kinds.h"
#include "limits/limit_choice.h"
#include "opendss_header.h"
#include "outfile.h"
#include "render_export.h"
#include "script.h"
#include "start.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: zavrikon-render [[--kind KIND] FILE] [ACTION ...]\n"
    "       zavrikon-render [--kind KIND] FILE --chart spectrum [--standard NAME|FILE.limits] [--kv KV]\n"
    "                       [--isc-il R] [ACTION ...]\n"
    "       zavrikon-render [--kind KIND] AFTER --against BEFORE [--case-names NAME1,NAME2] [...]\n"
    "\n"
    "FILE                  File/Open: answers the file-type dialog with the one kind whose format check\n"
    "                      accepts FILE, and the open dialog with FILE\n"
    "--kind KIND FILE      the same with the kind given: isoln, vsoln, zsoln or zbus (the dialog's Zbus, an\n"
    "                      impedance solution), in any case\n"
    "Settings for the whole run, in any place:\n"
    "--chart waveform|spectrum  the chart of bus voltage and branch current files: the waveforms (the\n"
    "                      default), or the spectrum: a bar per plot and harmonic order, in percent of the\n"
    "                      plot's fundamental, as Plot/Spectrum draws it\n"
    "--standard NAME|FILE.limits  the limits drawn on the spectrum as steps over the bars, each bar above its\n"
    "                      order's limit hatched (as Plot/Limits ... chooses them):\n"
    "                      ieee519-2014, ieee519-2022  bus voltages by Table 1 (by --kv), currents (bus\n"
    "                            injections and branches) by Tables 2 to 4 (by --kv's class and --isc-il)\n"
    "                      en50160  bus voltages by its harmonic levels to order 25 (no current limits)\n"
    "                      FILE.limits  a table of your own for every plot: lines \"standard = TEXT\",\n"
    "                            \"H = PERCENT\" or \"H1-H2 = PERCENT\" (whole orders), \"thd = PERCENT\", # comments\n"
    "                      Without --standard, --kv or --isc-il choose ieee519-2014.\n"
    "--against FILE2       two cases of one network on one chart: every --plot KEY draws KEY from FILE (the\n"
    "                      case after a change) and then KEY from FILE2 (the case before it), of FILE's kind,\n"
    "                      and every --delete KEY takes both off; KEY=#rrggbb,#rrggbb colours the two plots.\n"
    "                      A KEY that one of the files lacks stops the run naming that file. Each label names\n"
    "                      its case in brackets; --data heads each column with its case too, and the\n"
    "                      spectrum's numbers gain \"KEY NAME change (%)\" per key (\"KEY change %\" by the\n"
    "                      legend): FILE's percentage minus FILE2's, in points\n"
    "--case-names NAME1,NAME2  the names the labels give FILE's case and FILE2's (by default each file's\n"
    "                      name without its folder and extension, after its folder where the two files\n"
    "                      share a name: after/plant); a name cut to fit its label\n"
    "--kv KV               the buses' nominal line-to-line voltage in kV, needed by IEEE 519\n"
    "--isc-il R            the short-circuit ratio Isc/IL at the point of common coupling, which picks the row\n"
    "                      of IEEE 519's current table; without it currents are not judged\n"
    "Actions, carried out in the order given:\n"
    "--plot KEY[=#rrggbb]  Plot/Add: picks KEY in the selection dialog, and that colour in the colour chooser\n"
    "                      (without it the slot's default colour). A first --plot right after FILE answers the\n"
    "                      Add that follows Open; when the first action is another one, that Add is cancelled.\n"
    "--delete KEY          Plot/Delete\n"
    "--redraw              Plot/Redraw\n"
    "--v-scale V           Plot/Coordinate, choosing the V-Scale entry V (0.1 0.5 1.0 1.5 2.0 5.0 10.0)\n"
    "--magnify M           Plot/Coordinate, choosing the magnification entry M (0.5 1 2 4 5 10)\n"
    "--cycles N            Plot/Coordinate, choosing the Cycles entry N (1 to 4)\n"
    "--axis-color #rrggbb  Plot/Coordinate, Color ... with that colour, then OK\n"
    "--export FILE, -o FILE  writes the chart as it stands, by FILE's extension (upper or lower case):\n"
    "                      .bmp  File/Export: the program's 560 x 440 bitmap in 16 colours (also a FILE\n"
    "                            without an extension, to which the program adds .bmp)\n"
    "                      .png  the chart as the window shows it, in full colour, at the output scale\n"
    "                      .svg  the chart metafile as SVG, every text a <text>; the output scale sets its size\n"
    "--output-scale S      later PNG exports drawn at scale S (1 to 4: 560S x 440S pixels, pens S pixels\n"
    "                      wide, text at 13S pixels to the em); later SVGs S times 560 x 440 (viewBox the\n"
    "                      same). The BMP export ignores it. Until given, the scale is 1. (A bare --scale\n"
    "                      is refused: it named the V-Scale entry or the output scale by its decimal point.)\n"
    "--data FILE           the numbers behind the chart as it stands, as CSV (RFC 4180, UTF-8, header row).\n"
    "                      Waveform charts: one row per point drawn (236): \"angle_deg\", the angle in degrees,\n"
    "                      then a column per plot in legend order headed \"KEY NAME (UNIT)\": the rebuilt\n"
    "                      instantaneous value in the file's unit (% for a bus voltage file's voltages and\n"
    "                      currents, A for branch currents), before clipping.\n"
    "                      Impedance charts: one row per harmonic order, ascending: \"order\", then each\n"
    "                      plot's \"KEY NAME |Z| (ohm)\" and \"KEY NAME angle (deg)\" (empty where the plot has\n"
    "                      no such order). NAME is \"FROM NAME -> TO NAME\" for a branch or a bus pair.\n"
    "                      Spectrum charts: one row per order drawn (each whole order from 2 to the highest,\n"
    "                      and any other order present): \"order\", then a column per plot in legend order\n"
    "                      headed \"KEY NAME (%)\": its harmonic in percent of its fundamental (empty where it\n"
    "                      has none); with limits, \"limit (%)\" (\"voltage limit (%)\" and \"current limit\n"
    "                      (%)\" where both are drawn), empty where an order is not judged.\n"
    "--data-labels keys|legend  later --data files headed as above (keys, the default), or by the chart's\n"
    "                      labels as they stand after \"angle\" (legend), as the first versions wrote them\n"
    "                      (a spectrum's \"LABEL %\" and \"limit %\" after \"order\")\n"
    "--metafile FILE       copies the chart metafile, as it stands, to FILE\n"
    "-h, --help            this text\n"
    "--version             the version\n"
    "\n"
    "KEY   BUS:v or BUS:i for a bus voltage file (12:v); FROM,TO[,CIRCUIT] for a branch (3,7 or 3,7,2), FROM,TO for an\n"
    "      impedance pair; either order of a pair (7,3 is 3,7 where the file has no 7,3). Without CIRCUIT the key\n"
    "      must name one circuit of those the dialog offers.\n"
    "FILE  paths are relative to the current directory. Outputs are written once every action is done, each\n"
    "      whole or not at all (a file replaced only once complete, through its links, keeping its mode);\n"
    "      when an action fails no output is written and the files already there stay as they were.\n"
    "exit  0: every action done and no message shown. 1: the program showed a message or a notice, printed to\n"
    "      standard error as \"CAPTION: TEXT\" (one line each): the renderer goes on, to report any others, and\n"
    "      writes no output; or a chart written holds no plot (said on standard error; the outputs are\n"
    "      written). 2: a wrong argument or an action that cannot be done as asked (FILE missing, a KEY or\n"
    "      entry that the dialog does not offer, an output that cannot be written), with a one-line reason on\n"
    "      standard error; the renderer stops there and writes no output.\n";

struct Action {
    enum Kind { Open, OpenCase, Plot, Delete, Redraw, Scale, Magnify, Cycles, AxisColor, Export, Metafile, Data } kind;
    enum Format { Bmp, Png, Svg } format = Bmp;  // Export
    int outputScale = 1;  // Export: the output scale in force
    render::CsvHeaders csvHeaders = render::CsvHeaders::Keys;  // Data: the headers in force
    std::string option;   // the option as given ("" for a FILE alone)
    std::string arg;      // the option's argument as given
    SolutionKind fileKind = DATA_NONE;  // Open: the kind; Plot, Delete: DATA_VSOLN a bus key, DATA_ISOLN another
    std::string path;     // Open, Export, Metafile, Data: absolute
    size_t output = 0;    // Export, Metafile, Data: the output's number
    int key1 = 0, key2 = 0;  // Plot, Delete: bus and 'v'/'i', or from and to
    bool hasCircuit = false;
    int circuit = 0;         // a branch key's circuit, when given
    bool hasColor = false;
    COLORREF color = 0;
    bool hasColor2 = false;  // Plot with --against: the colour of the other case's plot
    COLORREF color2 = 0;
    int16_t plotCase = 0;    // Plot, Delete: the case the key is taken from (1: --against's)
    float value = 0;      // Scale, Magnify
    int cycles = 0;
};

// An output of the run: made in the private folder when its action comes, written to its target
// once every action is done.
struct Output {
    std::string given;   // as the command line gives it
    std::string target;  // absolute
    std::string staged;  // in the private folder
    std::string what;    // the action, for messages
};

struct Run {
    std::vector<Action> actions;
    std::vector<Output> outputs;
    size_t next = 0;
    bool quitting = false;
    bool shown = false;          // the program showed a message at all: a step failed
    bool shownByAction = false;  // ... during the action now running
    bool noted = false;          // a chart written holds no plot
    const Action* current = nullptr;
    std::string workDir;
    bool noticeQueued = false;   // the action's Add may show the data-error notice ...
    bool noticeShown = false;    // ... and did
};

Run gRun;

// A usage error or a step that cannot be done: one line, exit 2, nothing written.
[[noreturn]] void fail(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-render: %s\n", reason.c_str());
    std::exit(2);
}

// The program's text on standard error, in UTF-8 by the layer's one rule.
std::string shown_text(const std::string& s) { return plat::text_utf8(s.data(), s.size()); }

// ---- The command line

bool parseColor(const std::string& s, COLORREF* out) {
    if (s.size() != 7 || s[0] != '#') return false;
    for (size_t i = 1; i < 7; i++)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    unsigned long v = std::strtoul(s.c_str() + 1, nullptr, 16);
    *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < -32768 || v > 32767) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0') return false;
    *out = v;
    return true;
}

std::string absolute(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal().string();
}

// KEY: BUS:v / BUS:i, or FROM,TO[,CIRCUIT].
void parseKey(Action* a) {
    const std::string k = a->arg.substr(0, a->arg.find('='));
    const std::string bad = a->option + " " + k + ": not a key (BUS:v or BUS:i for a bus voltage file, " +
                            "FROM,TO or FROM,TO,CIRCUIT for a branch or a bus pair: 12:v, 3,7)";
    size_t colon = k.find(':');
    size_t comma = k.find(',');
    if (colon != std::string::npos && comma == std::string::npos) {
        std::string letter = k.substr(colon + 1);
        if (!parseInt(k.substr(0, colon), &a->key1) || (letter != "v" && letter != "i")) fail(bad);
        a->key2 = letter[0];
        a->fileKind = DATA_VSOLN;
    } else if (comma != std::string::npos && colon == std::string::npos) {
        size_t comma2 = k.find(',', comma + 1);
        std::string to = k.substr(comma + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma - 1);
        if (!parseInt(k.substr(0, comma), &a->key1) || !parseInt(to, &a->key2)) fail(bad);
        if (comma2 != std::string::npos) {
            if (!parseInt(k.substr(comma2 + 1), &a->circuit)) fail(bad);
            a->hasCircuit = true;
        }
        a->fileKind = DATA_ISOLN;  // a branch or a bus pair
    } else {
        fail(bad);
    }
}

// The output format by a FILE's extension, compared without regard to case; a FILE without one
// is the program's bitmap, to which its Export adds ".bmp".
Action::Format exportFormat(const std::string& option, const std::string& file) {
    std::string ext = fs::path(file).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.empty() || ext == ".bmp") return Action::Bmp;
    if (ext == ".png") return Action::Png;
    if (ext == ".svg") return Action::Svg;
    fail(option + " " + file + ": not a known extension (.bmp, .png or .svg)");
}

// The file a bitmap export lands in: the save dialog adds the default extension to a name
// without a dot in its last part, as it does in the window.
std::string bitmapTarget(const std::string& path) {
    return fs::path(path).filename().string().find('.') == std::string::npos ? path + ".bmp" : path;
}

// An output scale: a plain integer (digits only) 1 to 4.
bool parseOutputScale(const std::string& s, int* out) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    size_t lead = s.find_first_not_of('0');
    if (lead == std::string::npos || s.size() - lead != 1) return false;
    int v = s[lead] - '0';
    if (v < 1 || v > plat::kMaxScale) return false;
    *out = v;
    return true;
}

std::string kindList(int mask) {
    std::vector<std::string> names;
    for (SolutionKind k : {DATA_ISOLN, DATA_VSOLN, DATA_ZSOLN})
        if (mask & (1 << k)) names.push_back(study::kind_name(k));
    std::string s;
    for (size_t i = 0; i < names.size(); i++)
        s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

// A FILE to open: there, a file, and readable.
void checkDataFile(const std::string& given, const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) fail(given + ": no such file");
    if (fs::is_directory(st)) fail(given + " is a directory, not a solution file");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(given + ": cannot be read (" + std::strerror(errno) + ")");
}

// The kind of a FILE given without --kind: the one kind whose check of the first record (the one
// Open makes) accepts it.
SolutionKind kindOf(const std::string& given, const std::string& path) {
    int mask = DataKindsOf(path.c_str());
    for (SolutionKind k : {DATA_ISOLN, DATA_VSOLN, DATA_ZSOLN})
        if (mask == 1 << k) return k;
    if (mask != 0)
        fail(given + ": could be " + kindList(mask) + " by its first record: give --kind KIND before it");
    if (study::looks_like_monitor_export(path))
        fail(given + ": an OpenDSS monitor export, not a solution file: convert it with zavrikon-import");
    fail(given + ": not a solution file: its first record fits no kind (isoln, vsoln or zsoln); with --kind KIND "
         "the program tells why");
}

Action openAction(const std::string& option, const std::string& kind, const std::string& file) {
    Action a{};
    a.kind = Action::Open;
    a.option = option;
    a.arg = file;
    a.path = absolute(file);
    checkDataFile(file, a.path);
    if (kind.empty()) a.fileKind = kindOf(file, a.path);
    else study::parse_kind(kind.c_str(), &a.fileKind);  // checked by the caller
    return a;
}

void addOutput(Action* a, const std::string& target) {
    a->output = gRun.outputs.size();
    gRun.outputs.push_back({a->arg, target, "", a->option + " " + a->arg});
}

// An output may not replace a solution file the run reads: it is the study's, and a slip of the
// keyboard (--data feeder.csv) would lose it.
void checkNotAnInput(const std::vector<Action>& actions) {
    for (const Output& o : gRun.outputs)
        for (const Action& a : actions) {
            std::error_code ec;
            if ((a.kind == Action::Open || a.kind == Action::OpenCase) && fs::equivalent(o.target, a.path, ec))
                fail(o.what + ": that is the solution file " + a.arg + ", which this run reads");
        }
}

// What holds for the whole run rather than one action: the chart family and its limits.
struct Settings {
    bool spectrum = false;
    std::string against, againstPath;  // --against FILE: the case compared with FILE's
    std::string main;                  // FILE as given, while it is compared
    std::vector<std::string> caseNames;  // --case-names NAME1,NAME2
    bool hasStandard = false, hasKv = false, hasIscIl = false;
    std::string standard;
    study::LimitChoice limits;
};

Settings gSettings;

// The limits as the report takes them: --kv or --isc-il alone choose IEEE 519-2014, which needs a
// bus voltage; --isc-il picks a row of IEEE 519's current tables and means nothing elsewhere.
void settleLimits(Settings* s) {
    if ((s->hasStandard || s->hasKv || s->hasIscIl) && !s->spectrum)
        fail("--standard, --kv and --isc-il choose the limits drawn on the spectrum: add --chart spectrum");
    if (!s->hasStandard && !s->hasKv && !s->hasIscIl) return;
    std::string name = s->hasStandard ? s->standard : "ieee519-2014", error;
    study::LimitChoice figures = s->limits;
    if (!study::parse_standard_value(name, &s->limits, &error)) fail("--standard: " + error);
    s->limits.hasKv = figures.hasKv;
    s->limits.kv = figures.kv;
    s->limits.hasIscIl = figures.hasIscIl;
    s->limits.iscIl = figures.iscIl;
    bool ieee = s->limits.source == study::LimitChoice::Source::BuiltIn &&
                s->limits.standard != study::Standard::En50160;
    if (ieee && !figures.hasKv) fail("--standard " + name + " needs --kv KV (the buses' nominal voltage in kV)");
    if (!ieee && figures.hasIscIl)
        fail("--isc-il picks a row of IEEE 519's current tables: it does not apply to --standard " + name);
}

// A setting of the whole run; false for an option that is none.
bool takeSetting(const std::string& opt, const std::function<std::string(const char*)>& need) {
    Settings& s = gSettings;
    if (opt == "--chart") {
        std::string v = need("waveform or spectrum");
        if (v != "waveform" && v != "spectrum") fail("unknown chart: " + v + " (waveform or spectrum)");
        s.spectrum = v == "spectrum";
    } else if (opt == "--against") {
        if (!s.against.empty()) fail("--against is given twice (one case is compared with FILE's)");
        s.against = need("a FILE");
        s.againstPath = absolute(s.against);
        checkDataFile(s.against, s.againstPath);
    } else if (opt == "--case-names") {
        std::string v = need("NAME1,NAME2");
        size_t comma = v.find(',');
        s.caseNames = {v.substr(0, comma), comma == std::string::npos ? "" : v.substr(comma + 1)};
        if (comma == std::string::npos || s.caseNames[0].empty() || s.caseNames[1].empty() ||
            s.caseNames[1].find(',') != std::string::npos)
            fail("--case-names " + v + ": two names, FILE's and --against's, with a comma between (after,before)");
    } else if (opt == "--standard") {
        s.standard = need("a standard or a FILE.limits");
        s.hasStandard = true;
    } else if (opt == "--kv" || opt == "--isc-il") {
        bool kv = opt == "--kv";
        std::string v = need(kv ? "a voltage in kV" : "a ratio Isc/IL"), error;
        bool ok = kv ? study::parse_kv_value(v, &s.limits.kv, &error)
                     : study::parse_isc_il_value(v, &s.limits.iscIl, &error);
        if (!ok) fail(opt + ": " + error);
        (kv ? s.hasKv : s.hasIscIl) = true;
        (kv ? s.limits.hasKv : s.limits.hasIscIl) = true;
    } else {
        return false;
    }
    return true;
}

// Two cases on one chart: FILE and --against's, of one kind. Every key names an item of both:
// the Add of the key from FILE, then the same from --against's file (the Delete likewise), and
// --against's file is opened as the second case right after FILE.
void settleComparison(std::vector<Action>* actions) {
    const Settings& s = gSettings;
    if (s.against.empty()) {
        if (!s.caseNames.empty()) fail("--case-names names the two cases of --against FILE2: give --against");
        for (const Action& a : *actions)
            if (a.hasColor2) fail(a.option + " " + a.arg + ": a second colour is for the plot of --against's case");
        return;
    }
    size_t opens = 0, at = 0;
    for (size_t i = 0; i < actions->size(); i++)
        if ((*actions)[i].kind == Action::Open) opens++, at = i;
    if (opens != 1) fail("--against compares one FILE with FILE2: give one FILE");
    const Action& open = (*actions)[at];
    gSettings.main = open.arg;
    if (!(DataKindsOf(s.againstPath.c_str()) & (1 << open.fileKind))) {
        int mask = DataKindsOf(s.againstPath.c_str());
        std::string is = mask ? "its first record is " + kindList(mask) + "'s" : "not a solution file";
        fail("--against " + s.against + ": " + is + ", but " + open.arg + " is " +
             study::kind_name(open.fileKind) + ": the two cases must be of one kind");
    }
    std::vector<Action> out;
    for (size_t i = 0; i < actions->size(); i++) {
        Action a = (*actions)[i];
        if (a.kind != Action::Plot && a.kind != Action::Delete) {
            out.push_back(a);
            if (i == at) {
                Action c{};
                c.kind = Action::OpenCase;
                c.option = "--against";
                c.arg = s.against;
                c.path = s.againstPath;
                c.fileKind = open.fileKind;
                out.push_back(c);
            }
            continue;
        }
        Action other = a;
        other.plotCase = 1;
        other.hasColor = a.hasColor2;
        other.color = a.color2;
        out.push_back(a);
        out.push_back(other);
    }
    *actions = out;
}

std::vector<Action> parseArgs(int argc, char** argv) {
    std::vector<Action> actions;
    int outputScale = 1;
    render::CsvHeaders csvHeaders = render::CsvHeaders::Keys;
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        auto need = [&](const char* what) -> std::string {
            if (i + 1 >= argc) fail(opt + " needs " + what);
            return argv[++i];
        };
        Action a{};
        a.option = opt;
        if (opt == "-h" || opt == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (opt == "--version") {
            std::printf("zavrikon-render %s\n", ZV_VERSION);
            std::exit(0);
        } else if (!opt.empty() && opt[0] != '-') {
            a = openAction("", "", opt);
        } else if (opt == "--kind") {
            std::string kind = need("a KIND and a FILE");
            SolutionKind k = DATA_NONE;
            if (!study::parse_kind(kind.c_str(), &k))
                fail("--kind " + kind + ": not a kind (isoln, vsoln, zsoln or zbus; FILE alone for the one that fits)");
            if (i + 1 >= argc || argv[i + 1][0] == '-') fail("--kind " + kind + " needs a FILE after it");
            a = openAction(opt, kind, need("a FILE"));
        } else if (opt == "--plot" || opt == "--delete") {
            a.kind = opt == "--plot" ? Action::Plot : Action::Delete;
            a.arg = need("a KEY");
            size_t eq = a.arg.find('=');
            if (eq != std::string::npos) {
                if (a.kind == Action::Delete) fail("--delete " + a.arg + ": takes no colour");
                // KEY=#main or, with --against, KEY=#main,#other: each case's plot its colour.
                std::string colors = a.arg.substr(eq + 1), second;
                size_t comma = colors.find(',');
                if (comma != std::string::npos) {
                    second = colors.substr(comma + 1);
                    colors.resize(comma);
                    a.hasColor2 = true;
                    if (!parseColor(second, &a.color2))
                        fail(opt + " " + a.arg + ": not a colour: " + second + " (#rrggbb)");
                }
                a.hasColor = !colors.empty();
                if (a.hasColor && !parseColor(colors, &a.color))
                    fail(opt + " " + a.arg + ": not a colour: " + colors + " (#rrggbb)");
            }
            parseKey(&a);
        } else if (opt == "--redraw") {
            a.kind = Action::Redraw;
        } else if (opt == "--output-scale") {
            std::string v = need("a scale (1 to 4)");
            if (!parseOutputScale(v, &outputScale)) fail("not an output scale: " + v + " (1 to 4)");
            continue;
        } else if (takeSetting(opt, need)) {
            continue;
        } else if (opt == "--data-labels") {
            std::string v = need("keys or legend");
            if (v != "keys" && v != "legend") fail("--data-labels " + v + ": keys or legend");
            csvHeaders = v == "legend" ? render::CsvHeaders::Legend : render::CsvHeaders::Keys;
            continue;
        } else if (opt == "--scale") {
            fail("--scale is ambiguous: --v-scale V sets the V-Scale entry, --output-scale S the picture's scale");
        } else if (opt == "--v-scale" || opt == "--magnify") {
            a.kind = opt == "--magnify" ? Action::Magnify : Action::Scale;
            a.arg = need("a value");
            if (!parseFloat(a.arg, &a.value)) fail(opt + " " + a.arg + ": not a number");
        } else if (opt == "--cycles") {
            a.kind = Action::Cycles;
            a.arg = need("a number of cycles");
            if (!parseInt(a.arg, &a.cycles)) fail("--cycles " + a.arg + ": not a number of cycles (1 to 4)");
        } else if (opt == "--axis-color") {
            a.kind = Action::AxisColor;
            a.arg = need("a colour");
            if (!parseColor(a.arg, &a.color)) fail("--axis-color " + a.arg + ": not a colour (#rrggbb)");
        } else if (opt == "--export" || opt == "-o" || opt == "--metafile" || opt == "--data") {
            bool exporting = opt == "--export" || opt == "-o";
            a.kind = exporting ? Action::Export : (opt == "--data" ? Action::Data : Action::Metafile);
            a.arg = need("a FILE");
            a.path = absolute(a.arg);
            if (exporting) {
                a.format = exportFormat(opt, a.arg);
                a.outputScale = outputScale;
            }
            a.csvHeaders = csvHeaders;
            addOutput(&a, exporting && a.format == Action::Bmp ? bitmapTarget(a.path) : a.path);
        } else {
            fail("unknown option: " + opt + " (see --help)");
        }
        actions.push_back(a);
    }
    settleComparison(&actions);
    checkNotAnInput(actions);
    settleLimits(&gSettings);
    if (gSettings.spectrum)
        for (const Action& a : actions)
            if (a.kind == Action::Open && a.fileKind == DATA_ZSOLN)
                fail(a.arg + ": an impedance file has no spectrum (--chart spectrum is for vsoln and isoln)");
    return actions;
}

// ---- Keys and the lines the dialogs offer

// The lines the dialogs list, as the chart session matches them too.
std::string busLine(const PlotRecStructure* r) { return render::bus_line(r); }
std::string branchLine(const I_RecStructure* r) { return render::branch_line(r); }

std::string describe(const Action& a) {
    if (a.option.empty()) return a.arg;
    std::string s = a.option;
    if (!a.arg.empty()) s += " " + a.arg;
    return s;
}

// The open data file's name, as a person would call it; while two cases are compared, the file of
// the case as the command line gives it (the two may share a name in different folders).
std::string dataFileName(int16_t iCase = 0) {
    if (gSettings.against.empty()) return fs::path(szDataFileName).filename().string();
    return iCase == 1 ? gSettings.against : gSettings.main;
}

// The first eight keys of a case's records in a list, in the file's order (a list grows at its
// head), for a message.
template <typename Rec, typename KeyFn>
std::string someKeys(const Rec* head, int16_t iCase, KeyFn key) {
    std::vector<const Rec*> recs;
    for (const Rec* r = head; r; r = r->next)
        if (r->iCase == iCase) recs.push_back(r);
    std::string s;
    for (size_t n = 0; n < recs.size(); n++) {
        if (n == 8) return s + " ...";
        s += (n ? " " : "") + key(recs[recs.size() - 1 - n]);
    }
    return s;
}

std::string quantity(int type) { return type == 'v' ? "voltage" : "current"; }

// Whether a list holds a record of the case.
template <typename Rec>
bool holdsCase(const Rec* head, int16_t iCase) {
    for (const Rec* r = head; r; r = r->next)
        if (r->iCase == iCase) return true;
    return false;
}

// Why a bus key names no line of the dialog.
std::string busKeyMissing(const Action& a, bool forDelete) {
    std::string bus = "bus " + std::to_string(a.key1), item = "the " + bus + " " + quantity(a.key2);
    std::string file = dataFileName(a.plotCase);
    if (!gSettings.against.empty()) item += " of " + file;
    const PlotRecStructure* offered = *AddListOf(a.plotCase);
    if (forDelete) {
        if (!holdsCase(DeletePlotList, a.plotCase))
            return gSettings.against.empty() ? "the chart holds no plot" : "the chart holds no plot of " + file;
        return item + " is not on the chart (it holds " + someKeys(DeletePlotList, a.plotCase, render::bus_key) + ")";
    }
    for (const PlotRecStructure* r = DeletePlotList; r; r = r->next)
        if (r->iCase == a.plotCase && r->BusNo == a.key1 && r->PlotType == a.key2)
            return item + " is already on the chart";
    for (const PlotRecStructure* list : {offered, static_cast<const PlotRecStructure*>(DeletePlotList)})
        for (const PlotRecStructure* r = list; r; r = r->next)
            if (r->iCase == a.plotCase && r->BusNo == a.key1)
                return file + " has no " + quantity(a.key2) + " at " + bus;
    if (!offered) return "the selection list is empty: every plot of " + file + " is on the chart";
    return bus + " is not in " + file + "'s selection list (it offers " +
           someKeys(offered, a.plotCase, render::bus_key) + ")";
}

// The records of a list that a pair key names: in the order given, else the other way round
// (the chart takes a reversed pair as the same pair).
std::vector<const I_RecStructure*> pairRecords(const I_RecStructure* head, const Action& a, bool anyCircuit) {
    std::vector<const I_RecStructure*> out;
    for (int turn = 0; turn < 2 && out.empty(); turn++) {
        int from = turn ? a.key2 : a.key1, to = turn ? a.key1 : a.key2;
        for (const I_RecStructure* r = head; r; r = r->next)
            if (r->iCase == a.plotCase && r->from_BusNo == from && r->to_BusNo == to &&
                (anyCircuit || r->Circuit == a.circuit))
                out.push_back(r);
    }
    return out;
}

// "1, 2 and 3", in rising order.
std::string circuitList(std::vector<int> circuits, const char* last = " and ") {
    std::sort(circuits.begin(), circuits.end());
    circuits.erase(std::unique(circuits.begin(), circuits.end()), circuits.end());
    std::string s;
    for (size_t i = 0; i < circuits.size(); i++)
        s += (i == 0 ? "" : i + 1 == circuits.size() ? last : ", ") + std::to_string(circuits[i]);
    return s;
}

// Why a branch or pair key names no line of the dialog.
std::string pairKeyMissing(const Action& a, bool forDelete) {
    std::string item = std::string(data_type == DATA_ZSOLN ? "the bus pair " : "the branch ") +
                       std::to_string(a.key1) + "," + std::to_string(a.key2);
    std::string file = dataFileName(a.plotCase), circuit = a.hasCircuit ? " circuit " + std::to_string(a.circuit) : "";
    std::string ofFile = gSettings.against.empty() ? "" : " of " + file;
    const I_RecStructure* offered = *i_AddListOf(a.plotCase);
    if (forDelete) {
        if (!holdsCase(i_DeletePlotList, a.plotCase)) return "the chart holds no plot" + ofFile;
        return item + circuit + ofFile + " is not on the chart (it holds " +
               someKeys(i_DeletePlotList, a.plotCase, render::pair_key) + ")";
    }
    if (!pairRecords(i_DeletePlotList, a, !a.hasCircuit).empty()) return item + ofFile + " is already on the chart";
    std::vector<const I_RecStructure*> any = pairRecords(offered, a, true);
    if (a.hasCircuit && !any.empty()) {
        std::vector<int> circuits;
        for (const I_RecStructure* list : {offered, static_cast<const I_RecStructure*>(i_DeletePlotList)})
            for (const I_RecStructure* r : pairRecords(list, a, true)) circuits.push_back(r->Circuit);
        return "the branch " + std::to_string(any[0]->from_BusNo) + "," + std::to_string(any[0]->to_BusNo) +
               " has no circuit " + std::to_string(a.circuit) + " in " + file + " (it has circuits " +
               circuitList(circuits) + ")";
    }
    if (!offered) return "the selection list is empty: every plot of " + file + " is on the chart";
    return item + " is not in " + file + "'s selection list (it offers " +
           someKeys(offered, a.plotCase, render::pair_key) + ")";
}

// The lines the key names in the dialog's list as it stands (the program's lists are then the
// ones the dialog shows); exits with the reason when there are none or they are ambiguous.
std::vector<std::string> keyLines(const Action& a, bool forDelete) {
    std::vector<std::string> lines;
    if (a.fileKind == DATA_VSOLN) {
        for (const PlotRecStructure* r = forDelete ? DeletePlotList : *AddListOf(a.plotCase); r; r = r->next)
            if (r->iCase == a.plotCase && r->BusNo == a.key1 && r->PlotType == a.key2) lines.push_back(busLine(r));
        if (lines.empty()) fail(describe(a) + ": " + busKeyMissing(a, forDelete));
        return lines;
    }
    std::vector<const I_RecStructure*> recs =
        pairRecords(forDelete ? i_DeletePlotList : *i_AddListOf(a.plotCase), a, !a.hasCircuit);
    std::vector<int> circuits;
    for (const I_RecStructure* r : recs) {
        lines.push_back(branchLine(r));
        if (std::find(circuits.begin(), circuits.end(), r->Circuit) == circuits.end()) circuits.push_back(r->Circuit);
    }
    if (lines.empty()) fail(describe(a) + ": " + pairKeyMissing(a, forDelete));
    if (!a.hasCircuit && circuits.size() > 1)
        fail(describe(a) + ": could mean circuit " + circuitList(circuits, " or ") + " of the branch " +
             std::to_string(recs[0]->from_BusNo) + " to " + std::to_string(recs[0]->to_BusNo) +
             " (give FROM,TO,CIRCUIT)");
    return lines;
}

void answerNotice();

// Queues the selection dialog's answer for a plot key; `forDelete` looks in the plotted lists.
// `kind` is the kind of the file the dialog will show, `file` its name.
void answerSelect(const Action& a, bool forDelete, SolutionKind kind, const std::string& file) {
    if (a.fileKind == DATA_VSOLN && kind != DATA_VSOLN)
        fail(describe(a) + ": a bus key, but " + file + " is not a bus voltage solution (FROM,TO keys)");
    if (a.fileKind == DATA_ISOLN && kind == DATA_VSOLN)
        fail(describe(a) + ": a branch key, but " + file + " is a bus voltage solution (BUS:v or BUS:i keys)");
    if (a.hasCircuit && kind == DATA_ZSOLN)
        fail(describe(a) + ": an impedance pair has no circuit (FROM,TO)");
    bool busDialog = kind == DATA_VSOLN;
    int list = busDialog ? IDD_BUSLIST : IDD_BRANCHLIST;
    // The lines are found once the dialog is up, its lists filled: a list of many thousand lines is
    // walked once, not per line.
    auto lines = std::make_shared<std::vector<std::string>>();
    const Action* action = &a;
    auto& d = script::dialog(busDialog ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS");
    d.inspect([lines, action, forDelete](HWND) { *lines = keyLines(*action, forDelete); });
    d.select_if(
        list, [lines](const std::string& line) { return std::find(lines->begin(), lines->end(), line) != lines->end(); },
        "line for the key " + a.arg.substr(0, a.arg.find('=')));
    if (a.hasColor) {
        d.press(IDD_COLOR);
        script::color(a.color);
    }
    d.press(IDD_OK);
    if (!forDelete && kind == DATA_ZSOLN) answerNotice();  // a pair with a zero impedance is refused
}

// Queues the coordinate dialog's answer that picks one entry of one of its lists.
void answerCoordinate(const Action& a) {
    auto& d = script::dialog("DIALOG_COORDINATE");
    if (a.kind == Action::AxisColor) {
        d.press(IDD_COLOR);
        script::color(a.color);
        d.press(IDD_OK);
        return;
    }
    bool cycles = a.kind == Action::Cycles, magnify = a.kind == Action::Magnify;
    int n = a.cycles;
    float v = a.value;
    auto fits = [cycles, magnify, n, v](const std::string& line) {
        if (cycles) return std::atoi(line.c_str()) == n;
        bool isMagnification = line.find('X') != std::string::npos;
        return isMagnification == magnify && std::strtof(line.c_str(), nullptr) == v;
    };
    int list = cycles ? IDD_CYCLES : IDD_VSCALE;
    const char* entry = cycles ? "Cycles" : magnify ? "magnification" : "V-Scale";
    std::string what = describe(a);
    d.inspect([list, fits, entry, what](HWND hDlg) {
        std::vector<std::string> lines = plat::control_view(GetDlgItem(hDlg, list)).lines;
        if (std::any_of(lines.begin(), lines.end(), fits)) return;
        std::string offered;
        for (const std::string& l : lines) offered += " " + study::trim(l);
        fail(what + ": the Coordinate dialog has no such " + entry + " entry (it offers" + offered + ")");
    });
    d.select_if(list, fits, std::string(entry) + " entry " + a.arg);
    d.press(IDD_OK);
}

// Answers the data-error notice of an impedance Add with OK, printing it as a message is printed:
// its caption, then its text, the upper line first. It comes only when the pair is refused, so it
// is the one answer an action may leave unused.
void answerNotice() {
    gRun.noticeQueued = true;
    script::dialog("ZERO_FOUND")
        .inspect([](HWND hDlg) {
            const plat::ControlView* top = nullptr;
            std::vector<plat::ControlView> controls = plat::dialog_controls(hDlg);
            for (const auto& c : controls)
                if (c.kind == plat::ControlKind::Static && !c.text.empty() && (!top || c.rect.top < top->rect.top))
                    top = &c;
            std::fprintf(stderr, "%s: %s\n", shown_text(plat::dialog_view(hDlg).caption).c_str(),
                         top ? shown_text(top->text).c_str() : "");
            gRun.shown = true;
            gRun.shownByAction = true;
            gRun.noticeShown = true;
        })
        .press(IDD_OK);
}

// ---- Outputs

bool chartHoldsPlot() {
    switch (data_type) {
        case DATA_VSOLN: return DeletePlotList != nullptr;
        case DATA_ISOLN:
        case DATA_ZSOLN: return i_DeletePlotList != nullptr;
        default: return false;
    }
}

// Each output is made in the private folder when its turn comes, so that it shows the chart as
// the actions before it left it; a chart without a plot is made, and said.
std::string stageOutput(const Action& a, const char* ext) {
    Output& o = gRun.outputs[a.output];
    o.staged = gRun.workDir + "/output-" + std::to_string(a.output) + ext;
    if (!chartHoldsPlot() && !gRun.shown) {  // after a failed step nothing is written anyway
        std::fprintf(stderr, "zavrikon-render: %s: the chart holds no plot\n", describe(a).c_str());
        gRun.noted = true;
    }
    return o.staged;
}

// The chart metafile's bytes as they stand.
bool readFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes every output to its target through the output door: all are made whole beside their
// targets first, and only then put in place, so a target that cannot be written leaves every
// other as it was (a device or a pipe takes its bytes as they come).
void writeOutputs() {
    std::vector<plat::OutFile> files(gRun.outputs.size());
    size_t opened = 0;
    std::string why;
    for (; opened < files.size() && why.empty(); opened++) {
        const Output& o = gRun.outputs[opened];
        std::string bytes;
        if (o.staged.empty() || !readFile(o.staged, &bytes)) {
            why = o.what + ": the output was not made";
            break;
        }
        if (!plat::out_open(&files[opened], o.target.c_str())) {
            why = o.what + ": cannot create " + o.target + ": " + std::strerror(errno);
            break;
        }
        if (!plat::out_write(&files[opened], bytes.data(), bytes.size()))
            why = o.what + ": could not write " + o.target + ": " + std::strerror(errno);
    }
    if (!why.empty()) {
        for (size_t i = 0; i < opened; i++) plat::out_discard(&files[i]);
        fail(why);
    }
    for (size_t i = 0; i < files.size(); i++)
        if (!plat::out_commit(&files[i]))
            fail(gRun.outputs[i].what + ": could not write " + gRun.outputs[i].target + ": " + std::strerror(errno));
}

// ---- Running the actions

bool startAction();

// One command per turn of the message loop, so every command runs to its end before the next.
bool nextAction() {
    while (!startAction()) {
    }
    return true;
}

void openFile(const Action& a) {
    Run& r = gRun;
    script::dialog("DIALOG_SELFILE").check(IDD_ISOLN + (a.fileKind - DATA_ISOLN)).press(IDD_OK);
    script::open_file(a.path);
    // The Add that follows Open: answered by the next --plot, or cancelled.
    if (r.next < r.actions.size() && r.actions[r.next].kind == Action::Plot) {
        answerSelect(r.actions[r.next++], false, a.fileKind, fs::path(a.path).filename().string());
    } else {
        script::dialog(a.fileKind == DATA_VSOLN ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS").press(IDD_CANCEL);
    }
}

// A command on the chart needs an open file. Where the program refused the file, its message said
// so and the run writes nothing: the command is passed over. Otherwise the command line lacks FILE.
bool needFile(const Action& a) {
    if (data_type != DATA_NONE) return true;
    if (gRun.shown) return false;
    fail(describe(a) + ": no solution file is open (give FILE first)");
}

// Starts the next action: true when it posted a command (or the exit), false when it was done at
// once (an output of the renderer's own) and the next one should start.
bool startAction() {
    Run& r = gRun;
    HWND hWnd = script::main_window();
    size_t unused = r.noticeQueued && !r.noticeShown ? 1 : 0;
    if (r.current && script::pending() > unused) {
        // The action's dialog never came: a refusal explains it, otherwise it was not possible.
        if (!r.shownByAction) fail(describe(*r.current) + ": the program asked for nothing (no dialog came)");
    }
    script::drop_answers();
    r.current = nullptr;
    r.shownByAction = false;
    r.noticeQueued = r.noticeShown = false;
    if (r.quitting) fail("the program did not end after File/Exit");
    if (r.next >= r.actions.size() || !hWnd) {
        r.quitting = true;
        PostMessage(hWnd, WM_COMMAND, IDM_EXIT, 0);
        return true;
    }
    const Action& a = r.actions[r.next++];
    r.current = &a;
    switch (a.kind) {
        case Action::Open:
            openFile(a);
            PostMessage(hWnd, WM_COMMAND, IDM_OPEN, 0);
            break;
        case Action::OpenCase:
            // The second case is read by the program's own reader, between commands; a file it
            // refuses is said in its message, and the run writes nothing.
            if (!needFile(a)) return false;
            if (OpenCaseFile(hWnd, a.path.c_str()) && !gSettings.caseNames.empty()) {
                SetCaseName(0, gSettings.caseNames[0].c_str());
                SetCaseName(1, gSettings.caseNames[1].c_str());
            }
            r.current = nullptr;
            return false;
        case Action::Plot:
        case Action::Delete:
            if (!needFile(a)) return false;
            if (a.plotCase == 1 && !szCaseFileName[0]) return false;  // refused, and said so
            iPlotCase = a.plotCase;
            answerSelect(a, a.kind == Action::Delete, static_cast<SolutionKind>(data_type), dataFileName(a.plotCase));
            PostMessage(hWnd, WM_COMMAND, a.kind == Action::Delete ? IDM_DELETE : IDM_ADD, 0);
            break;
        case Action::Redraw:
            if (!needFile(a)) return false;
            PostMessage(hWnd, WM_COMMAND, IDM_REDRAW, 0);
            break;
        case Action::Scale:
        case Action::Magnify:
        case Action::Cycles:
        case Action::AxisColor:
            if (!needFile(a)) return false;
            if (a.kind == Action::Scale && data_type == DATA_ISOLN)
                fail(describe(a) + ": a branch current chart has magnifications (--magnify), not V-Scales");
            if (a.kind == Action::Magnify && data_type == DATA_VSOLN)
                fail(describe(a) + ": a bus voltage chart has V-Scales (--v-scale), not magnifications");
            answerCoordinate(a);
            PostMessage(hWnd, WM_COMMAND, IDM_COORDINATE, 0);
            break;
        case Action::Export: {
            if (a.format == Action::Bmp) {
                script::save_file(stageOutput(a, ".bmp"));
                PostMessage(hWnd, WM_COMMAND, IDM_EXPORT, 0);
                break;
            }
            std::string chart = r.workDir + "/zavrik.met", why;
            std::string staged = stageOutput(a, a.format == Action::Png ? ".png" : ".svg");
            bool ok = a.format == Action::Png ? render::export_png(chart, a.outputScale, staged, &why)
                                              : render::export_svg(chart, a.outputScale, staged, &why);
            if (!ok) fail(describe(a) + ": " + why);
            r.current = nullptr;
            return false;
        }
        case Action::Data: {
            std::string why;
            if (data_type == DATA_NONE && gRun.shown) return false;
            if (data_type == DATA_NONE) fail(describe(a) + ": no chart to take numbers from: no solution file is open");
            if (!render::export_csv(hWnd, stageOutput(a, ".csv"), &why, a.csvHeaders)) fail(describe(a) + ": " + why);
            r.current = nullptr;
            return false;
        }
        case Action::Metafile: {
            std::string chart, why;
            if (!readFile(r.workDir + "/zavrik.met", &chart) || !render::write_output(stageOutput(a, ".met"), chart, &why))
                fail(describe(a) + ": " + (why.empty() ? "cannot read the chart metafile" : why));
            r.current = nullptr;
            return false;
        }
    }
    return true;
}

// After the last action: the outputs, unless a step failed.
int finish() {
    Run& r = gRun;
    if (r.shown) {
        if (!r.outputs.empty()) {
            std::string names;
            for (const Output& o : r.outputs) names += (names.empty() ? "" : ", ") + o.given;
            std::fprintf(stderr, "zavrikon-render: nothing written, since a step failed: %s\n", names.c_str());
        }
        return 1;
    }
    writeOutputs();
    return r.noted ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    gRun.actions = parseArgs(argc, argv);

    std::string fontError;
    if (!plat::text_init(&fontError)) fail(fontError);

    // A private directory of our own: the chart metafile never meets another run's.
    std::string tmpl = (fs::temp_directory_path() / "zavrikon-render-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) fail(std::string("cannot make a working directory: ") + std::strerror(errno));
    gRun.workDir = buf.data();
    if (chdir(gRun.workDir.c_str()) != 0) fail("cannot enter " + gRun.workDir);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(gRun.workDir, ec);
    });

    // The chart as Plot/Spectrum and Plot/Limits ... would leave it before the first command.
    bSpectrum = gSettings.spectrum ? TRUE : FALSE;
    SpectrumLimits = gSettings.limits;

    script::install();
    // An output that exists is replaced, as the renderer always did: File/Export's question
    // is answered Yes, and it is no message of the program's.
    script::default_reply(IDYES);
    script::on_message([](const script::Message& m) {
        if ((m.type & MB_TYPEMASK) == MB_YESNO) return;
        std::fprintf(stderr, "%s: %s\n", shown_text(m.caption).c_str(), shown_text(m.text).c_str());
        gRun.shown = true;
        gRun.shownByAction = true;
    });
    script::dialog("PROG_INFO").press(IDD_OK);
    script::on_idle(nextAction);

    try {
        WINMAIN(plat::instance(), nullptr, nullptr, SW_SHOW);
    } catch (const script::ScriptError& e) {
        fail(e.what());
    }
    return finish();
}
