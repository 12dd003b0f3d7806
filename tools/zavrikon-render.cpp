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
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ZAVRIK.h"
#include "ZVDRAWI.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "backend.h"
#include "kinds.h"
#include "limits/limit_choice.h"
#include "render_export.h"
#include "script.h"
#include "start.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: zavrikon-render [--kind isoln|vsoln|zsoln FILE] [--chart spectrum [--standard NAME|FILE.limits]\n"
    "                       [--kv KV] [--isc-il R]] [ACTION ...]\n"
    "\n"
    "--kind KIND FILE      File/Open: answers the file-type dialog (Isoln, Vsoln or Zbus) and the open dialog.\n"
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
    "--kv KV               the buses' nominal line-to-line voltage in kV, needed by IEEE 519\n"
    "--isc-il R            the short-circuit ratio Isc/IL at the point of common coupling, which picks the row\n"
    "                      of IEEE 519's current table; without it currents are not judged\n"
    "--data-labels legend|keys  the spectrum's columns headed by the legend texts (\"LABEL %\", \"limit %\")\n"
    "                      instead of KEY NAME (%) (keys, the default)\n"
    "Actions, carried out in the order given:\n"
    "--plot KEY[=#rrggbb]  Plot/Add: picks KEY in the selection dialog, and that colour in the colour chooser\n"
    "                      (without it the slot's default colour). A first --plot right after --kind answers the\n"
    "                      Add that follows Open; when the first action is another one, that Add is cancelled.\n"
    "--delete KEY          Plot/Delete\n"
    "--redraw              Plot/Redraw\n"
    "--v-scale V           Plot/Coordinate, choosing the V-Scale entry V (0.1 0.5 1.0 1.5 2.0 5.0 10.0)\n"
    "--magnify M           Plot/Coordinate, choosing the magnification entry M (0.5 1 2 4 5 10)\n"
    "--cycles N            Plot/Coordinate, choosing the Cycles entry N (1 to 4)\n"
    "--axis-color #rrggbb  Plot/Coordinate, Color ... with that colour, then OK\n"
    "--export FILE         writes the chart, by FILE's extension (upper or lower case):\n"
    "                      .bmp  File/Export to FILE: the program's 560 x 440 bitmap in 16 colours (also a\n"
    "                            FILE without an extension, to which the program adds .bmp)\n"
    "                      .png  the chart as the window shows it, in full colour, at the output scale\n"
    "                      .svg  the chart metafile as SVG, every text a <text>; the output scale sets its size\n"
    "--output-scale S      later PNG exports drawn at scale S (1 to 4: 560S x 440S pixels, pens S pixels\n"
    "                      wide, text at 13S pixels to the em); later SVGs S times 560 x 440 (viewBox the\n"
    "                      same). The BMP export ignores it. Until given, the scale is 1. (A bare --scale\n"
    "                      is refused: it named the V-Scale entry or the output scale by its decimal point.)\n"
    "--data FILE           the numbers behind the chart as it stands, as CSV (RFC 4180, UTF-8, header row).\n"
    "                      Waveform charts: one row per point drawn (236), the angle in degrees, then one\n"
    "                      column per plot in legend order headed by its label: the rebuilt instantaneous\n"
    "                      value in the file's unit (percent for bus voltages), before clipping.\n"
    "                      Impedance charts: one row per harmonic order, ascending; the order, then each\n"
    "                      plot's |Z| and angle (empty where the plot has no such order).\n"
    "                      Spectrum charts: one row per order drawn (each whole order from 2 to the highest,\n"
    "                      and any other order present), then one column per plot in legend order headed\n"
    "                      \"KEY NAME (%)\": its harmonic in percent of its fundamental (empty where it has\n"
    "                      none); with limits, a \"limit (%)\" column (\"voltage limit (%)\" and \"current\n"
    "                      limit (%)\" where both are drawn), empty where an order is not judged.\n"
    "--metafile FILE       copies the chart metafile, as it stands, to FILE\n"
    "-h, --help            this text\n"
    "--version             the version\n"
    "\n"
    "KEY   BUS:v or BUS:i for a bus voltage file (12:v); FROM,TO[,CIRCUIT] for a branch (3,7 or 3,7,2), FROM,TO for an\n"
    "      impedance pair. Without CIRCUIT the key must name one circuit of those the dialog offers.\n"
    "FILE  output files are written whole or not at all (a regular file replaced only once complete);\n"
    "      paths are relative to the current directory\n"
    "exit  0: every action done and no message shown. 1: the program showed a message or a notice, printed to\n"
    "      standard error as \"CAPTION: TEXT\" (one line each; the renderer goes on). 2: a wrong argument or an action\n"
    "      that cannot be done as asked (FILE missing, a KEY or entry that the dialog does not offer, nothing to\n"
    "      answer, an output that cannot be written), with a one-line reason on standard error; the renderer\n"
    "      stops there.\n";

struct Action {
    enum Kind { Open, Plot, Delete, Redraw, Scale, Magnify, Cycles, AxisColor, Export, Metafile, Data } kind;
    enum Format { Bmp, Png, Svg } format = Bmp;  // Export
    int outputScale = 1;  // Export: the output scale in force
    std::string option;   // the option as given
    std::string arg;      // the option's argument as given
    SolutionKind fileKind = DATA_NONE;  // Open: the kind; Plot, Delete: DATA_VSOLN a bus key, DATA_ISOLN another
    std::string path;     // Open, Export, Metafile, Data: absolute
    int key1 = 0, key2 = 0;  // Plot, Delete: bus and 'v'/'i', or from and to
    bool hasCircuit = false;
    int circuit = 0;         // a branch key's circuit, when given
    bool hasColor = false;
    COLORREF color = 0;
    float value = 0;      // Scale, Magnify
    int cycles = 0;
};

// A usage error: one line, exit 2.
[[noreturn]] void fail(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-render: %s\n", reason.c_str());
    std::exit(2);
}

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
    const std::string& k = a->hasColor ? a->arg.substr(0, a->arg.find('=')) : a->arg;
    const std::string bad = "not a key: " + k + " (BUS:v, BUS:i or FROM,TO[,CIRCUIT])";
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
Action::Format exportFormat(const std::string& file) {
    std::string ext = fs::path(file).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.empty() || ext == ".bmp") return Action::Bmp;
    if (ext == ".png") return Action::Png;
    if (ext == ".svg") return Action::Svg;
    fail("--export " + file + ": not a known extension (.bmp, .png or .svg)");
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

// What holds for the whole run rather than one action: the chart family and its limits.
struct Settings {
    bool spectrum = false;
    bool legendLabels = false;  // --data-labels legend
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
    bool hasKv = s->limits.hasKv, hasIscIl = s->limits.hasIscIl;
    double kv = s->limits.kv, iscIl = s->limits.iscIl;
    if (!study::parse_standard_value(name, &s->limits, &error)) fail("--standard: " + error);
    s->limits.hasKv = hasKv;
    s->limits.kv = kv;
    s->limits.hasIscIl = hasIscIl;
    s->limits.iscIl = iscIl;
    bool ieee = s->limits.source == study::LimitChoice::Source::BuiltIn &&
                s->limits.standard != study::Standard::En50160;
    if (ieee && !hasKv) fail("--standard " + name + " needs --kv KV (the buses' nominal voltage in kV)");
    if (!ieee && hasIscIl)
        fail("--isc-il picks a row of IEEE 519's current tables: it does not apply to --standard " + name);
}

std::vector<Action> parseArgs(int argc, char** argv) {
    std::vector<Action> actions;
    int outputScale = 1;
    Settings& settings = gSettings;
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
        } else if (opt == "--kind") {
            a.kind = Action::Open;
            a.arg = need("a kind and a FILE");
            if (!study::parse_kind(a.arg.c_str(), &a.fileKind)) fail("unknown kind: " + a.arg + " (isoln, vsoln or zsoln)");
            a.path = absolute(need("a FILE"));
            std::error_code ec;
            if (!fs::exists(a.path, ec)) fail("FILE missing: " + a.path);
        } else if (opt == "--plot" || opt == "--delete") {
            a.kind = opt == "--plot" ? Action::Plot : Action::Delete;
            a.arg = need("a KEY");
            size_t eq = a.arg.find('=');
            if (eq != std::string::npos) {
                if (a.kind == Action::Delete) fail("--delete takes no colour: " + a.arg);
                a.hasColor = true;
                if (!parseColor(a.arg.substr(eq + 1), &a.color))
                    fail("not a colour: " + a.arg.substr(eq + 1) + " (#rrggbb)");
            }
            parseKey(&a);
        } else if (opt == "--redraw") {
            a.kind = Action::Redraw;
        } else if (opt == "--output-scale") {
            std::string v = need("a scale (1 to 4)");
            if (!parseOutputScale(v, &outputScale)) fail("not an output scale: " + v + " (1 to 4)");
            continue;
        } else if (opt == "--chart") {
            std::string v = need("waveform or spectrum");
            if (v != "waveform" && v != "spectrum") fail("unknown chart: " + v + " (waveform or spectrum)");
            settings.spectrum = v == "spectrum";
            continue;
        } else if (opt == "--standard") {
            settings.standard = need("a standard or a FILE.limits");
            settings.hasStandard = true;
            continue;
        } else if (opt == "--kv" || opt == "--isc-il") {
            std::string v = need(opt == "--kv" ? "a voltage in kV" : "a ratio Isc/IL"), error;
            bool ok = opt == "--kv" ? study::parse_kv_value(v, &settings.limits.kv, &error)
                                    : study::parse_isc_il_value(v, &settings.limits.iscIl, &error);
            if (!ok) fail(opt + ": " + error);
            (opt == "--kv" ? settings.hasKv : settings.hasIscIl) = true;
            (opt == "--kv" ? settings.limits.hasKv : settings.limits.hasIscIl) = true;
            continue;
        } else if (opt == "--data-labels") {
            std::string v = need("legend or keys");
            if (v != "legend" && v != "keys") fail("unknown --data-labels: " + v + " (legend or keys)");
            settings.legendLabels = v == "legend";
            continue;
        } else if (opt == "--scale") {
            fail("--scale is ambiguous: --v-scale V sets the V-Scale entry, --output-scale S the picture's scale");
        } else if (opt == "--v-scale" || opt == "--magnify") {
            a.kind = opt == "--magnify" ? Action::Magnify : Action::Scale;
            a.arg = need("a value");
            if (!parseFloat(a.arg, &a.value)) fail("not a number: " + a.arg);
        } else if (opt == "--cycles") {
            a.kind = Action::Cycles;
            a.arg = need("a number of cycles");
            if (!parseInt(a.arg, &a.cycles)) fail("not a number of cycles: " + a.arg);
        } else if (opt == "--axis-color") {
            a.kind = Action::AxisColor;
            a.arg = need("a colour");
            if (!parseColor(a.arg, &a.color)) fail("not a colour: " + a.arg + " (#rrggbb)");
        } else if (opt == "--export" || opt == "--metafile" || opt == "--data") {
            a.kind = opt == "--export" ? Action::Export : (opt == "--data" ? Action::Data : Action::Metafile);
            a.arg = need("a FILE");
            a.path = absolute(a.arg);
            if (a.kind == Action::Export) {
                a.format = exportFormat(a.arg);
                a.outputScale = outputScale;
            }
        } else {
            fail("unknown option: " + opt + " (see --help)");
        }
        actions.push_back(a);
    }
    settleLimits(&settings);
    if (settings.spectrum)
        for (const Action& a : actions)
            if (a.kind == Action::Open && a.fileKind == DATA_ZSOLN)
                fail("--kind " + a.arg + ": an impedance file has no spectrum (--chart spectrum is for vsoln and isoln)");
    return actions;
}

// The chart metafile's bytes as they stand.
bool readChart(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The line the program lists for a bus record or a branch record, so a KEY matches exactly the
// lines of its own record, whatever the names hold.
std::string busLine(const PlotRecStructure* r) {
    char line[64];
    std::snprintf(line, sizeof line, "%4i %c\t%s", r->BusNo, r->PlotType, r->BusName);
    return line;
}

std::string branchLine(const I_RecStructure* r) {
    char line[80];
    i_FormatBranchLine(r, line, sizeof line);
    return line;
}

std::string describe(const Action& a) {
    std::string s = a.option;
    if (!a.arg.empty()) s += " " + a.arg;
    return s;
}

void answerNotice();

// Queues the selection dialog's answer for a plot key; `forDelete` looks in the plotted lists.
void answerSelect(const Action& a, bool forDelete) {
    SolutionKind kind = static_cast<SolutionKind>(data_type);
    bool bus = a.key2 == 'v' || a.key2 == 'i';
    if (a.fileKind == DATA_VSOLN && kind != DATA_VSOLN && kind != DATA_NONE)
        fail(describe(a) + ": a bus key, but the open file is not a bus voltage solution");
    if (a.fileKind == DATA_ISOLN && kind == DATA_VSOLN)
        fail(describe(a) + ": a branch key, but the open file is a bus voltage solution");
    if (a.hasCircuit && kind == DATA_ZSOLN)
        fail(describe(a) + ": an impedance pair has no circuit (FROM,TO)");
    bool busDialog = kind == DATA_VSOLN || (kind == DATA_NONE && bus);
    const char* tmpl = busDialog ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS";
    int list = busDialog ? IDD_BUSLIST : IDD_BRANCHLIST;
    int k1 = a.key1, k2 = a.key2;
    bool anyCircuit = !a.hasCircuit;
    int circuit = a.circuit;
    std::string what = describe(a);
    // The lines of the key's records, gathered when the dialog offers its first line (the lists
    // are then those the dialog shows): a list of many thousand lines is walked once, not per line.
    auto keyLines = std::make_shared<std::optional<std::vector<std::string>>>();
    auto matches = [k1, k2, bus, forDelete, keyLines, anyCircuit, circuit, what](const std::string& line) {
        if (!*keyLines) {
            std::vector<std::string> lines;
            if (bus) {
                for (const PlotRecStructure* r = forDelete ? DeletePlotList : AddPlotList; r; r = r->next)
                    if (r->BusNo == k1 && r->PlotType == k2) lines.push_back(busLine(r));
            } else {
                std::vector<int> circuits;  // of the offered lines of the two buses
                for (const I_RecStructure* r = forDelete ? i_DeletePlotList : isl_buslist; r; r = r->next)
                    if (r->from_BusNo == k1 && r->to_BusNo == k2 && (anyCircuit || r->Circuit == circuit)) {
                        lines.push_back(branchLine(r));
                        if (std::find(circuits.begin(), circuits.end(), r->Circuit) == circuits.end())
                            circuits.push_back(r->Circuit);
                    }
                if (anyCircuit && circuits.size() > 1) {
                    std::sort(circuits.begin(), circuits.end());
                    std::string list;
                    for (size_t i = 0; i < circuits.size(); i++)
                        list += (i == 0 ? "" : i + 1 == circuits.size() ? " or " : ", ") + std::to_string(circuits[i]);
                    fail(what + ": could mean circuit " + list + " of the branch " + std::to_string(k1) + " to " +
                         std::to_string(k2) + " (give FROM,TO,CIRCUIT)");
                }
            }
            *keyLines = std::move(lines);
        }
        return std::find(keyLines->value().begin(), keyLines->value().end(), line) != keyLines->value().end();
    };
    auto& d = script::dialog(tmpl);
    d.select_if(list, matches, "the key " + a.arg.substr(0, a.arg.find('=')));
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
    } else if (a.kind == Action::Cycles) {
        int n = a.cycles;
        d.select_if(IDD_CYCLES, [n](const std::string& line) { return std::atoi(line.c_str()) == n; },
                   "the Cycles entry " + a.arg);
    } else {
        bool magnify = a.kind == Action::Magnify;
        float v = a.value;
        d.select_if(
            IDD_VSCALE,
            [v, magnify](const std::string& line) {
                bool isMagnification = line.find('X') != std::string::npos;
                return isMagnification == magnify && std::strtof(line.c_str(), nullptr) == v;
            },
            (magnify ? "the magnification entry " : "the V-Scale entry ") + a.arg);
    }
    d.press(IDD_OK);
}

struct Run {
    std::vector<Action> actions;
    size_t next = 0;
    bool quitting = false;
    bool shown = false;          // a message was shown at all
    bool shownByAction = false;  // ... during the action now running
    const Action* current = nullptr;
    std::string workDir;
    bool noticeQueued = false;   // the action's Add may show the data-error notice ...
    bool noticeShown = false;    // ... and did
};

Run gRun;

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
            std::fprintf(stderr, "%s: %s\n", plat::dialog_view(hDlg).caption.c_str(), top ? top->text.c_str() : "");
            gRun.shown = true;
            gRun.shownByAction = true;
            gRun.noticeShown = true;
        })
        .press(IDD_OK);
}

bool startAction();

// One command per turn of the message loop, so every command runs to its end before the next.
bool nextAction() {
    while (!startAction()) {
    }
    return true;
}

// Starts the next action: true when it posted a command (or the exit), false when it was done at
// once (a copy of the chart) and the next one should start.
bool startAction() {
    Run& r = gRun;
    HWND hWnd = script::main_window();
    size_t unused = r.noticeQueued && !r.noticeShown ? 1 : 0;
    if (r.current && script::pending() > unused) {
        // The action's dialog never came: a refusal explains it, otherwise it was not possible.
        if (!r.shownByAction) fail(describe(*r.current) + ": nothing to answer (no dialog came)");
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
        case Action::Open: {
            script::dialog("DIALOG_SELFILE").check(IDD_ISOLN + (a.fileKind - DATA_ISOLN)).press(IDD_OK);
            script::open_file(a.path);
            bool plotNext = r.next < r.actions.size() && r.actions[r.next].kind == Action::Plot;
            // The Add that follows Open: answered by the next --plot, or cancelled.
            if (plotNext) {
                const Action& p = r.actions[r.next++];
                int saved = data_type;
                data_type = a.fileKind;  // the kind the dialog will set
                answerSelect(p, false);
                data_type = static_cast<int16_t>(saved);
            } else {
                script::dialog(a.fileKind == DATA_VSOLN ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS").press(IDD_CANCEL);
            }
            PostMessage(hWnd, WM_COMMAND, IDM_OPEN, 0);
            break;
        }
        case Action::Plot:
            answerSelect(a, false);
            PostMessage(hWnd, WM_COMMAND, IDM_ADD, 0);
            break;
        case Action::Delete:
            answerSelect(a, true);
            PostMessage(hWnd, WM_COMMAND, IDM_DELETE, 0);
            break;
        case Action::Redraw:
            PostMessage(hWnd, WM_COMMAND, IDM_REDRAW, 0);
            break;
        case Action::Scale:
        case Action::Magnify:
        case Action::Cycles:
        case Action::AxisColor:
            if (a.kind == Action::Scale && data_type == DATA_ISOLN)
                fail(describe(a) + ": a branch current chart has magnifications, not V-Scales");
            if (a.kind == Action::Magnify && data_type == DATA_VSOLN)
                fail(describe(a) + ": a bus voltage chart has V-Scales, not magnifications");
            answerCoordinate(a);
            PostMessage(hWnd, WM_COMMAND, IDM_COORDINATE, 0);
            break;
        case Action::Export: {
            if (a.format == Action::Bmp) {
                script::save_file(a.path);
                PostMessage(hWnd, WM_COMMAND, IDM_EXPORT, 0);
                break;
            }
            std::string chart = r.workDir + "/zavrik.met", why;
            bool ok = a.format == Action::Png ? render::export_png(chart, a.outputScale, a.path, &why)
                                              : render::export_svg(chart, a.outputScale, a.path, &why);
            if (!ok) fail(describe(a) + ": " + why);
            r.current = nullptr;
            return false;
        }
        case Action::Data: {
            std::string why;
            if (!render::export_csv(hWnd, a.path, gSettings.legendLabels, &why)) fail(describe(a) + ": " + why);
            r.current = nullptr;
            return false;
        }
        case Action::Metafile: {
            std::string chart, why;
            if (!readChart(r.workDir + "/zavrik.met", &chart) || !render::write_output(a.path, chart, &why))
                fail(describe(a) + ": " + (why.empty() ? "cannot read the chart metafile" : why));
            r.current = nullptr;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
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
    script::on_message([](const script::Message& m) {
        std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str());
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
    return gRun.shown ? 1 : 0;
}
