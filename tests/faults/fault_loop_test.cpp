// The fault loop: every command that records the chart or exports it runs again and again with its
// Nth open, then its Nth write, failing (N = 1, 2, ...) until a run meets no failure at all.
//
// Whatever a failure hits, the command either ends exactly as it does without one, or shows a
// message that says what failed; the chart file always loads, an export never leaves a file that
// passes for a whole one, no file is left half written, and no descriptor or GDI handle is left
// held. A failed open of the data file itself is the readers' affair (the program relies on the
// file staying in place): there only the last three are asked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "io/io.h"
#include "gdi/gdi.h"
#include "harness.h"
#include "script.h"

namespace {

struct DataFile {
    int kind;
    const char* name;
    const char* first;   // the key of the plot the setup adds
    const char* second;  // and of the one the command under test adds, deletes or keeps
};

const DataFile kIsoln = {1, "isoln_branches.csv", "3 BUS 3 7", "2 GEN 2 5"};
const DataFile kVsoln = {2, "vsoln_four_buses.csv", "12 v", "3 v"};
const DataFile kZsoln = {3, "zsoln_scan.csv", "1 BUS A 2", "3 CAP BANK 4"};

const char* selectTemplate(int kind) { return kind == 2 ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS"; }
int selectList(int kind) { return kind == 2 ? 301 : 303; }

// Answers a plot selection; an impedance Add whose harmonics cannot be read shows its notice.
void answerSelect(int kind, const std::string& key) {
    harness::pick(selectTemplate(kind), selectList(kind), key);
    if (kind == 3) script::dialog("ZERO_FOUND").press(201);
}

void answerOpen(const DataFile& d, const std::string& key) {
    script::dialog("DIALOG_SELFILE").check(500 + d.kind).press(201);
    script::open_file(harness::dataFile(d.name));
    answerSelect(d.kind, key);
}

void send(HWND w, int id) {
    harness::command(w, id);
    script::drop_answers();  // those of a dialog that a failure kept from coming
}

struct Scenario {
    std::string name;
    const DataFile* data = nullptr;
    std::function<void(HWND)> setup;  // run without faults
    std::function<void()> answer;     // the command's dialog answers
    int command = 0;
    std::string exportName;           // Export: the file chosen, in the test's directory
    bool exportExists = false;        // ... which holds an older file
    bool exportLinked = false;        // ... through a symbolic link to it
};

// What the command leaves that a user sees or uses next.
struct Outcome {
    std::vector<uint8_t> chart;
    std::vector<std::string> lists;
    int plots = 0;
    std::vector<std::string> messages;  // "CAPTION: TEXT" of each box the command showed
    bool exported = false;
    std::vector<uint8_t> exportBytes;
};

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> listsNow() {
    std::vector<std::string> out;
    for (PlotRecStructure* p = AddPlotList; p; p = p->next)
        out.push_back("offered " + std::to_string(p->BusNo) + p->PlotType);
    for (PlotRecStructure* p = DeletePlotList; p; p = p->next)
        out.push_back("plotted " + std::to_string(p->BusNo) + p->PlotType);
    for (I_RecStructure* p = isl_buslist; p; p = p->next)
        out.push_back("offered " + std::to_string(p->from_BusNo) + "-" + std::to_string(p->to_BusNo));
    for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) {
        int harmonics = 0;
        for (HarmRecStructure* h = p->HarmList; h; h = h->next) harmonics++;
        out.push_back("plotted " + std::to_string(p->from_BusNo) + "-" + std::to_string(p->to_BusNo) +
                      " with " + std::to_string(harmonics) + " harmonics");
    }
    return out;
}

int plottedCount() {
    int n = 0;
    for (PlotRecStructure* p = DeletePlotList; p; p = p->next) n++;
    for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) n++;
    return n;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

struct Held {
    int fds;
    size_t objects, dcs, metafiles;
};

Held heldNow() {
    return {openDescriptors(), plat::gdi::live_objects(), plat::gdi::live_dcs(),
            plat::gdi::live_metafiles()};
}

// The names in the test's directory that no command should leave there: half-written files.
std::vector<std::string> strayFiles() {
    std::vector<std::string> out;
    if (DIR* d = opendir(harness::dir().c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.find(".tmp") != std::string::npos || n.find(".part") != std::string::npos)
                out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

enum class Fault { None, Open, Write };

struct RunResult {
    Outcome outcome;
    bool fired = false;
    std::string firedPath;
    bool exportBefore = false;
    std::vector<uint8_t> exportBeforeBytes;
};

// One run of the scenario with the nth open or write of its command failing. A warm-up run lets
// the layer make what it makes once, on first use (the dialogs' brush), and checks nothing.
RunResult runScenario(const Scenario& sc, Fault fault, int n, bool warmUp = false) {
    RunResult run;
    HWND w = harness::start();
    EXPECT_NE(w, nullptr);
    if (!w) return run;
    sc.setup(w);
    std::string exportPath = sc.exportName.empty() ? "" : harness::dir() + "/" + sc.exportName;
    if (sc.exportExists && sc.exportLinked) {
        harness::writeFile("linked.bmp", "an older file, not a bitmap");
        symlink("linked.bmp", exportPath.c_str());
    } else if (sc.exportExists) {
        harness::writeFile(sc.exportName, "an older file, not a bitmap");
    }
    if (!exportPath.empty()) {
        run.exportBefore = exists(exportPath);
        run.exportBeforeBytes = readBytes(exportPath);
    }
    size_t shown = script::messages().size();
    sc.answer();
    Held before = heldNow();

    if (fault == Fault::Open) plat::io_fail_open(n, EACCES);
    if (fault == Fault::Write) plat::io_fail_write(n, ENOSPC);
    try {
        send(w, sc.command);
    } catch (const script::ScriptError& e) {
        ADD_FAILURE() << "the program asked for input the test did not expect: " << e.what();
    }
    run.fired = fault != Fault::None && plat::io_fault_fired();
    run.firedPath = plat::io_fault_path();
    plat::io_fail_open(0, 0);
    plat::io_fail_write(0, 0);

    if (warmUp) {
        harness::stop();
        return run;
    }
    Held after = heldNow();
    EXPECT_EQ(after.fds, before.fds) << "a file was left open";
    EXPECT_EQ(after.objects, before.objects) << "a GDI object was left held";
    EXPECT_EQ(after.dcs, before.dcs) << "a device context was left held";
    EXPECT_EQ(after.metafiles, before.metafiles) << "a metafile handle was left held";
    HMETAFILE chart = GetMetaFile(szMetaFileName);
    EXPECT_NE(chart, nullptr) << "the chart file does not load";
    if (chart) DeleteMetaFile(chart);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << "a half-written file was left";
    EXPECT_EQ(SelectedPlot, nullptr);
    EXPECT_EQ(i_SelectedPlot, nullptr);
    EXPECT_EQ(iNumberOfPlotsAdded, plottedCount()) << "the plot count does not follow the plotted list";

    Outcome& o = run.outcome;
    o.chart = readBytes(szMetaFileName);
    o.lists = listsNow();
    o.plots = iNumberOfPlotsAdded;
    for (size_t i = shown; i < script::messages().size(); i++)
        if ((script::messages()[i].type & MB_TYPEMASK) != MB_YESNO)  // Export's question is no report
            o.messages.push_back(script::messages()[i].caption + ": " + script::messages()[i].text);
    if (!exportPath.empty()) {
        o.exported = exists(exportPath);
        o.exportBytes = readBytes(exportPath);
    }
    harness::stop();
    return run;
}

bool isFailureReport(const std::string& m) {
    static const char* const kReports[] = {
        "WARNING: Could not write the chart file ", "WARNING: Could not read the chart file ",
        "WARNING: Cannot create the bitmap file ", "WARNING: Could not write the bitmap file ",
    };
    for (const char* r : kReports)
        if (m.rfind(r, 0) == 0) return true;
    return false;
}

void expectSameOutcome(const Outcome& got, const Outcome& want) {
    EXPECT_TRUE(got.chart == want.chart) << "the chart differs from a run without faults";
    EXPECT_EQ(got.lists, want.lists);
    EXPECT_EQ(got.plots, want.plots);
    EXPECT_EQ(got.exported, want.exported);
    EXPECT_TRUE(got.exportBytes == want.exportBytes) << "the exported file differs from a run without faults";
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FaultLoop : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultLoop, EveryFailureIsReportedOrChangesNothing) {
    const Scenario& sc = GetParam();
    const std::string dataPath = harness::dataFile(sc.data->name);
    runScenario(sc, Fault::None, 0, true);
    RunResult reference = runScenario(sc, Fault::None, 0);
    ASSERT_FALSE(HasFailure()) << "the scenario fails without any fault";
    ASSERT_EQ(reference.outcome.messages, std::vector<std::string>{});
    if (!sc.exportName.empty()) {
        ASSERT_TRUE(reference.outcome.exported);
    }

    for (Fault fault : {Fault::Open, Fault::Write}) {
        const char* what = fault == Fault::Open ? "open" : "write";
        int n = 1;
        for (; n <= 200; n++) {
            SCOPED_TRACE(std::string("failing ") + what + " number " + std::to_string(n));
            RunResult run = runScenario(sc, fault, n);
            if (!run.fired) {
                expectSameOutcome(run.outcome, reference.outcome);
                EXPECT_EQ(run.outcome.messages, std::vector<std::string>{});
                break;
            }
            SCOPED_TRACE("the failure hit " + (run.firedPath.empty() ? std::string("a write") : run.firedPath));
            if (run.firedPath == dataPath) continue;
            const Outcome& o = run.outcome;
            if (o.messages.empty()) {
                // Not reported: then it cost nothing (a repaint that found the chart unreadable
                // draws nothing, and the next one draws it again).
                expectSameOutcome(o, reference.outcome);
                continue;
            }
            for (const std::string& m : o.messages) EXPECT_TRUE(isFailureReport(m)) << m;
            if (!sc.exportName.empty()) {
                // A failed export leaves the older file as it was, or no file.
                EXPECT_EQ(o.exported, run.exportBefore);
                EXPECT_TRUE(o.exportBytes == run.exportBeforeBytes) << "a failed export changed the file";
            }
        }
        EXPECT_LE(n, 200) << "the " << what << "s of the command never ran out";
    }
}

// Sets up a chart of the file's first plot, and of its second one when `both`.
std::function<void(HWND)> chartOf(const DataFile& d, bool both) {
    return [&d, both](HWND w) {
        harness::open(w, d.kind, harness::dataFile(d.name), d.first);
        if (both) {
            answerSelect(d.kind, d.second);
            send(w, IDM_ADD);
        }
        script::drop_answers();
    };
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> out;
    for (const DataFile* d : {&kIsoln, &kVsoln, &kZsoln}) {
        std::string kind = d->kind == 1 ? "Isoln" : d->kind == 2 ? "Vsoln" : "Zsoln";
        Scenario s;
        s.data = d;

        s.name = kind + "Open";
        s.setup = chartOf(*d, true);
        s.answer = [d] { answerOpen(*d, d->second); };
        s.command = IDM_OPEN;
        out.push_back(s);

        s.name = kind + "Add";
        s.setup = chartOf(*d, false);
        s.answer = [d] { answerSelect(d->kind, d->second); };
        s.command = IDM_ADD;
        out.push_back(s);

        s.name = kind + "Delete";
        s.setup = chartOf(*d, true);
        s.answer = [d] { harness::pick(selectTemplate(d->kind), selectList(d->kind), d->first); };
        s.command = IDM_DELETE;
        out.push_back(s);

        s.name = kind + "Redraw";
        s.setup = chartOf(*d, true);
        s.answer = [] {};
        s.command = IDM_REDRAW;
        out.push_back(s);

        if (d->kind != 3) {
            s.name = kind + "Coordinate";
            s.setup = chartOf(*d, true);
            s.answer = [d] {
                auto& a = script::dialog("DIALOG_COORDINATE");
                a.select_text(400, d->kind == 2 ? " 5.0" : "  2X").select_text(401, "3").press(302);
                script::color(0x00008000);
                a.press(201);
            };
            s.command = IDM_COORDINATE;
            out.push_back(s);
        }
    }
    for (int replace : {0, 1, 2}) {
        Scenario s;
        s.data = &kVsoln;
        s.name = replace == 2 ? "ExportThroughALink" : replace ? "ExportOverAnOlderFile" : "ExportToANewFile";
        s.setup = chartOf(kVsoln, true);
        s.exportName = replace ? "older.bmp" : "new.bmp";
        s.exportExists = replace != 0;
        s.exportLinked = replace == 2;
        std::string name = s.exportName;
        bool exists = s.exportExists;
        s.answer = [name, exists] {
            script::save_file(harness::dir() + "/" + name);
            if (exists) script::reply(IDYES);  // the save dialog asks before it replaces a file
        };
        s.command = IDM_EXPORT;
        out.push_back(s);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultLoop, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });

}  // namespace
