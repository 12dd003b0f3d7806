// Fuzz target: any bytes as the data file of a whole session, through the real window procedure
// with the script backend answering the dialogs.
//
// For each kind of file in turn: File/Open (with its Add), up to three more Adds, Coordinate,
// Delete and Redraw, each in the waveform chart or the spectrum (with limits chosen in their
// dialog); then the file is cut short and removed under the plots on the chart, and
// Redraw and Add run again; now and then an Export. Which lines are picked, which scale entries
// and how much of the file survives come from a hash of the input, so a run is repeatable.
//
// After every command: the plot count and the lists agree, no record is lost or made, and the
// chart on disk loads. After the input: no GDI handle, file or list is left held.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "ZVRESID.h"
#include "start.h"
#include "backend.h"
#include "fuzz_support.h"
#include "gdi/gdi.h"
#include "script.h"

namespace {

HWND g_hWnd = nullptr;
std::string g_dataPath;
uint64_t g_choice = 0;
bool g_warmingUp = false;
std::string g_home;

// What the process holds between inputs.
struct Held {
    size_t objects, dcs, metafiles;
} g_held;

// The next pseudo-random choice below n (n > 0), from the input's hash.
unsigned choose(unsigned n) {
    g_choice += 0x9E3779B97F4A7C15ull;
    uint64_t z = g_choice;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<unsigned>(z % n);
}

template <typename T>
int length(const T* list) {
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

void releaseBranches(I_RecStructure*& list) {
    for (I_RecStructure* r = list; r; r = r->next) r->HarmList = i_DestroyHarmList(r->HarmList);
    list = destroy_isl_buslist(list);
}

void releaseAll() {
    AddPlotList = DestroyPlotList(AddPlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);
    releaseBranches(isl_buslist);
    releaseBranches(i_DeletePlotList);
    SelectedPlot = nullptr;
    i_SelectedPlot = nullptr;
    data_type = 0;
    iNumberOfPlotsAdded = 0;
}

void command(int id) {
    try {
        SendMessage(g_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
    } catch (const script::ScriptError& e) {
        // Every answer is queued for a dialog the program can open; this one it did not expect.
        std::fprintf(stderr, "command %d: %s\n", id, e.what());
        fuzz::require(false, "the program asked for input no session gives it");
    }
    script::drop_answers();  // the answers of a dialog a refusal kept away
}

// Queues the selection dialog's answer for one of `lines` lines (the one-line ZERO_FOUND notice
// may follow an impedance Add).
void answerSelect(int kind, int lines) {
    bool bus = kind == 2;
    script::dialog(bus ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS")
        .select(bus ? 301 : 303, static_cast<int>(choose(static_cast<unsigned>(lines))))
        .press(201);
    if (kind == 3) script::dialog("ZERO_FOUND").press(201);
}

int unplotted(int kind) { return kind == 2 ? length(AddPlotList) : length(isl_buslist); }
int plotted(int kind) { return kind == 2 ? length(DeletePlotList) : length(i_DeletePlotList); }

struct Session {
    int kind = 0;
    int records = 0;  // records the open file gave; an impedance Add that fails drops one
};

void checkAfter(Session& s, const char* what) {
    if (data_type == 0) {
        fuzz::require(!AddPlotList && !DeletePlotList && !isl_buslist && !i_DeletePlotList,
                      "lists left after a failed Open");
        s.records = 0;
    } else {
        fuzz::require(data_type == s.kind, "the kind changed under a plot command");
        int now = unplotted(s.kind) + plotted(s.kind);
        fuzz::require(now == s.records || (s.kind == 3 && now == s.records - 1), "a record was lost or made");
        s.records = now;
        fuzz::require(plotted(s.kind) == iNumberOfPlotsAdded, "the plot count does not follow the plotted list");
    }
    fuzz::require(iNumberOfPlotsAdded >= 0 && iNumberOfPlotsAdded <= 4, "more than four plots");
    fuzz::require(SelectedPlot == nullptr && i_SelectedPlot == nullptr, "a selection slot left set");
    HMETAFILE hmf = GetMetaFile(szMetaFileName);
    if (!hmf) std::fprintf(stderr, "after %s\n", what);
    fuzz::require(hmf != nullptr, "the chart on disk does not load");
    DeleteMetaFile(hmf);
}

void add(Session& s) {
    if (data_type == 0 || unplotted(s.kind) == 0) return;
    if (iNumberOfPlotsAdded < 4) answerSelect(s.kind, unplotted(s.kind));
    command(IDM_ADD);  // at four plots the window procedure refuses it
    checkAfter(s, "Add");
}

void open(Session& s, int kind) {
    s.kind = kind;
    script::dialog("DIALOG_SELFILE").check(500 + kind).press(201);
    script::open_file(g_dataPath);
    // The Add that follows a good Open: any line will do, its list is not empty.
    answerSelect(kind, 1);
    command(IDM_OPEN);
    s.records = data_type == 0 ? 0 : unplotted(kind) + plotted(kind) + (kind == 3 && plotted(kind) == 0 ? 1 : 0);
    checkAfter(s, "Open");
}

void coordinate(Session& s) {
    if (data_type == 0) return;
    if (s.kind != 3) {
        auto& d = script::dialog("DIALOG_COORDINATE");
        unsigned how = g_warmingUp ? 3 : choose(4);
        if (how & 1) d.select(400, g_warmingUp ? 5 : static_cast<int>(choose(s.kind == 2 ? 7 : 6)));
        if (how & 2) d.select(401, g_warmingUp ? 0 : static_cast<int>(choose(4)));
        if (choose(4) == 0) {
            d.press(302);
            script::color(0x00808000);
        }
        d.press(201);
    }
    command(IDM_COORDINATE);
    checkAfter(s, "Coordinate");
}

void remove(Session& s) {
    if (data_type == 0 || plotted(s.kind) == 0) return;
    bool bus = s.kind == 2;
    script::dialog(bus ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS")
        .select(bus ? 301 : 303, static_cast<int>(choose(static_cast<unsigned>(plotted(s.kind)))))
        .press(201);
    command(IDM_DELETE);
    checkAfter(s, "Delete");
}

void redraw(Session& s) {
    command(IDM_REDRAW);
    checkAfter(s, "Redraw");
}

void exportChart(Session& s) {
    script::save_file(fuzz::scratch() + "/chart.bmp");
    script::default_reply(IDYES);  // an earlier export's file is replaced
    command(IDM_EXPORT);
    checkAfter(s, "Export");
}

// Plot/Limits ... with a standard of the dialog's, then Plot/Spectrum turns the spectrum on or off
// (greyed for an impedance file: nothing happens there; without a file they are not).
void spectrum(Session& s) {
    if (data_type != 3) {
        script::dialog("DIALOG_LIMITS")
            .check(IDD_LIMITS_NONE + static_cast<int>(choose(4)))
            .type(IDD_LIMITS_KV, choose(2) ? "13.8" : "500")
            .type(IDD_LIMITS_ISCIL, choose(2) ? "35" : "")
            .press(IDD_OK);
    }
    command(IDM_LIMITS);
    command(IDM_SPECTRUM);
    checkAfter(s, "Spectrum");
}

void session(const uint8_t* data, size_t size, int kind) {
    fuzz::write_file(g_dataPath, data, size);
    // A refused Open keeps the study open before it: each kind's session starts with none.
    releaseAll();
    Session s;
    open(s, kind);
    if (choose(2)) spectrum(s);
    for (int i = 0; i < 3; ++i) add(s);
    coordinate(s);
    if (choose(2)) remove(s);
    redraw(s);
    // The file cut short, then gone, under the plots on the chart.
    fuzz::write_file(g_dataPath, data, size ? choose(static_cast<unsigned>(size)) : 0);
    redraw(s);
    add(s);
    unlink(g_dataPath.c_str());
    redraw(s);
    add(s);
    if (choose(16) == 0) exportChart(s);
}

void run(const uint8_t* data, size_t size) {
    g_choice = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) g_choice = (g_choice ^ data[i]) * 1099511628211ull;
    script::reset();
    PlotColor = 0x00FF0000;
    CoordinateColor = 0x00FF0000;
    bSpectrum = FALSE;
    SpectrumLimits = study::LimitChoice();
    for (int kind : {2, 1, 3}) session(data, size, kind);
    releaseAll();
    script::reset();
    fuzz::require(chdir(g_home.c_str()) == 0, "cannot go back to the start-up directory");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The chart metafile goes beside the start-up directory: the scratch one, entered only for
    // that. Open moves into the data file's directory too; every run goes back to where the
    // fuzzer was started, so that its own relative paths (the job logs) stay there.
    char home[4096];
    fuzz::require(getcwd(home, sizeof home) != nullptr, "no current directory");
    g_home = home;
    fuzz::require(chdir(fuzz::scratch().c_str()) == 0, "cannot enter the scratch directory");
    g_dataPath = fuzz::scratch() + "/data.csv";
    script::install();
    hInst = plat::instance();
    fuzz::require(InitApplication(hInst) != 0, "the window class is not registered");
    g_hWnd = InitInstance(hInst, SW_SHOW);
    fuzz::require(g_hWnd != nullptr, "no main window");
    // Shrunk, as a user may shrink it: every command still records the whole chart, but the
    // repaints after it fill a corner instead of 560 x 440 checked pixels (the metafile target
    // and Export play whole charts).
    plat::input_resize(g_hWnd, 80, 40);

    // The layer makes some things once, on first use (the dialogs' background brush, when a
    // redraw inside the coordinate dialog paints it): a session that reaches them comes first.
    static const char kWarmUp[] =
        "title\nh2\nh3\nh4\n1,1,2,1,10.0,0.0,\"A\",\"B\"\n5,1,2,1,1.0,0.0,\"A\",\"B\"\n";
    g_warmingUp = true;
    run(reinterpret_cast<const uint8_t*>(kWarmUp), sizeof kWarmUp - 1);
    g_warmingUp = false;
    g_held = {plat::gdi::live_objects(), plat::gdi::live_dcs(),
              plat::gdi::live_metafiles()};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fdsBefore = fuzz::open_fds();
    run(data, size);
    fuzz::require(plat::gdi::live_objects() == g_held.objects, "a GDI object was left held");
    fuzz::require(plat::gdi::live_dcs() == g_held.dcs, "a device context was left held");
    fuzz::require(plat::gdi::live_metafiles() == g_held.metafiles, "a metafile handle was left held");
    fuzz::require(fuzz::open_fds() == fdsBefore, "a file was left open");
    return 0;
}
