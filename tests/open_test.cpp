// File/Open through the real window procedure: what each outcome leaves of the chart, the lists,
// the settings and the kind of the open file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"

namespace {

const std::string kVsoln =
    "Feeder F2 bus voltages\nh2\nh3\nh4\n"
    "1,1,100,0,0,0,\"SOURCE\"\n"
    "1,2,98,-3,12,-40,\"LOAD 2\"\n"
    "5,2,3,-100,1,20,\"LOAD 2\"\n";
const std::string kIsoln =
    "Feeder F2 branch currents\nh2\nh3\nh4\n"
    "1,1,2,1,100,-10,\"SOURCE\",\"LOAD 2\"\n"
    "1,2,3,1,40,-20,\"LOAD 2\",\"CAP 3\"\n"
    "5,1,2,1,10,30,\"SOURCE\",\"LOAD 2\"\n";
const std::string kZsoln =
    "Feeder F2 frequency scan\nh2\nh3\nh4\nh5\n"
    "1,1,1,0.5,80,\"SOURCE\",\"SOURCE\"\n"
    "1,2,2,0.8,70,\"LOAD 2\",\"LOAD 2\"\n"
    "2,1,1,0.9,81,\"SOURCE\",\"SOURCE\"\n";

const COLORREF kGreen = 0x0000FF00;
const COLORREF kMagenta = 0x00FF00FF;

std::vector<char> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The four lists as "add | delete | isl | i_delete", each head first.
std::string lists() {
    std::string out;
    auto bus = [&](PlotRecStructure* l) {
        for (; l; l = l->next) out += " " + std::to_string(l->BusNo) + l->PlotType;
    };
    auto branch = [&](I_RecStructure* l) {
        for (; l; l = l->next) out += " " + std::to_string(l->from_BusNo) + "-" + std::to_string(l->to_BusNo);
    };
    bus(AddPlotList);
    out += " |";
    bus(DeletePlotList);
    out += " |";
    branch(isl_buslist);
    out += " |";
    branch(i_DeletePlotList);
    return out;
}

struct Settings {
    int16_t cycles, plots;
    float maxY, magnification, vmax, vmin, maxHarm;
    bool operator==(const Settings&) const = default;
};
Settings settings() {
    return {iNumberOfCycles, iNumberOfPlotsAdded, fMaxRealY, y_magnification, fvmax, fvmin, MaxHarm};
}
const Settings kStartUp = {2, 0, 1.5f, 1.0f, MAXSEARCH_START, MINSEARCH_START, 0.0f};

std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& m : script::messages()) {
        out.push_back(m.caption + ": " + m.text);
        EXPECT_EQ(m.type, static_cast<UINT>(MB_OK | MB_ICONSTOP)) << m.text;
    }
    return out;
}

// A path that exists and is no directory, yet cannot be opened for reading, even by root.
std::string unixSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "no socket";
    if (fd >= 0) close(fd);
    return path;
}

class Open : public ::testing::Test {
protected:
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }
    HWND w = nullptr;
};

// Every case starts from a bus voltage file with one plot on the chart and settings the user
// changed, then runs File/Open once more. Either the new file becomes the study (an empty chart,
// the start-up settings, its kind and lists), or nothing of the open study changes: not its chart,
// its plots, its lists, its settings, its kind or its file's name.
TEST_F(Open, Outcomes) {
    enum Outcome { Kept, Replaced };
    struct Case {
        const char* name;
        std::function<void(HWND)> run;
        Outcome outcome;
        const char* lists;  // after a replacement
        int dataType;
        std::vector<std::string> messages;
    };
    auto openAs = [](int kind, const std::string& name, const std::string& content, bool expectAdd) {
        return [=](HWND w) { harness::open(w, kind, harness::writeFile(name, content), "", expectAdd); };
    };
    const std::vector<Case> cases = {
        {"file dialog cancelled: no Add follows",
         [](HWND w) {
             script::dialog("DIALOG_SELFILE").check(502).press(201);
             script::cancel_file();
             harness::command(w, IDM_OPEN);
         },
         Kept, "", 2, {}},
        {"file-type dialog left with Escape", [](HWND w) { harness::open(w, 0, ""); }, Kept, "", 2, {}},
        {"file-type dialog closed", [](HWND w) {
             script::dialog("DIALOG_SELFILE").check(501).close();
             harness::command(w, IDM_OPEN);
         }, Kept, "", 2, {}},
        {"bus voltages read", openAs(2, "v.csv", kVsoln, true), Replaced, " 2i 2v 1v | | |", 2, {}},
        {"branch currents read", openAs(1, "i.csv", kIsoln, true), Replaced, " | | 2-3 1-2 |", 1, {}},
        {"impedances read", openAs(3, "z.csv", kZsoln, true), Replaced, " | | 2-2 1-1 |", 3, {}},
        {"VSOLN check fails", openAs(2, "bad.csv", "t\nh2\nh3\nh4\n1,X,100,0,0,0,\"A\"\n", false),
         Kept, "", 2, {"File Reading Error: Data file format is not VSOLN"}},
        {"VSOLN without a fundamental record",
         openAs(2, "nofund.csv", "t\nh2\nh3\nh4\n5,1,100,0,0,0,\"A\"\n", false), Kept, "", 2,
         {"File Reading Error: Data file format is not VSOLN"}},
        {"ISOLN check fails", openAs(1, "bad.csv", "t\nh2\nh3\nh4\n1,1,2,1.5,100,0,\"A\",\"B\"\n", false),
         Kept, "", 2, {"File Reading Error: Data file format is not ISOLN"}},
        {"ISOLN reader fails after a good first record",
         openAs(1, "bad.csv", "t\nh2\nh3\nh4\n1,1,2,1,100,0,\"A\",\"B\"\n1,2\n", false), Kept, "", 2,
         {"File Reading Error: Data file format is not ISOLN"}},
        {"ZSOLN check fails", openAs(3, "bad.csv", "t\nh2\nh3\nh4\nh5\n1,1,1,z,80,\"A\",\"A\"\n", false),
         Kept, "", 2, {"File Reading Error: Data file format is not ZSOLN"}},
        // The check reads the first record as the fifth header line, and the second has a number
        // where a ZSOLN record's names begin. Its first record fits two kinds: nothing is said of it.
        {"a VSOLN file opened as ZSOLN", openAs(3, "v.csv", kVsoln, false), Kept, "", 2,
         {"File Reading Error: Data file format is not ZSOLN"}},
        // Written as study programs write them, each kind's first record fits its own kind alone.
        {"a branch current file opened as VSOLN", openAs(2, "i.csv", harness::fileText(ZV_SOURCE_DIR "/examples/feeder_f2_isoln.csv"), false),
         Kept, "", 2, {"File Reading Error: Data file format is not VSOLN: it looks like a branch current file"}},
        {"a bus voltage file opened as ZSOLN", openAs(3, "v.csv", harness::fileText(ZV_SOURCE_DIR "/examples/feeder_f2_vsoln.csv"), false),
         Kept, "", 2, {"File Reading Error: Data file format is not ZSOLN: it looks like a bus voltage file"}},
        {"an impedance file opened as ISOLN", openAs(1, "z.csv", harness::fileText(ZV_SOURCE_DIR "/examples/feeder_f2_zsoln.csv"), false),
         Kept, "", 2, {"File Reading Error: Data file format is not ISOLN: it looks like an impedance file"}},
        {"an OpenDSS monitor export opened as VSOLN",
         openAs(2, "pcc.csv", harness::fileText(ZV_TEST_DATA "/feeder_Mon_pcc_1.csv"), false), Kept, "", 2,
         {"File Reading Error: Data file format is not VSOLN: it looks like an OpenDSS monitor export, convert it "
          "with zavrikon-import"}},
        {"a file that cannot be opened for reading",
         [](HWND w) { harness::open(w, 2, unixSocket(harness::dir() + "/sock"), "", false); }, Kept, "", 2,
         {"File Reading Error: Data file cannot be opened for reading"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w = harness::start();
        ASSERT_NE(w, nullptr);
        harness::open(w, 2, harness::writeFile("first.csv", kVsoln), "1 v");
        ASSERT_EQ(lists(), " 2i 2v | 1v | |");
        ASSERT_FALSE(harness::chart().empty());
        iNumberOfCycles = 3;
        fMaxRealY = 5.0f;
        y_magnification = 4.0f;
        PlotColor = kGreen;
        CoordinateColor = kMagenta;
        const Settings before = settings();
        const std::vector<char> chartBefore = bytes(szMetaFileName);
        const std::string metaName = szMetaFileName;
        const std::string firstPath = szDataFileName;
        const std::string firstDesc = szDataFileDesc;
        const std::string title = plat::window_view(w).title;
        script::messages().clear();

        c.run(w);

        EXPECT_EQ(script::pending(), 0u) << "every dialog answered came";
        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(data_type, c.dataType);
        if (c.outcome == Kept) {
            EXPECT_EQ(bytes(szMetaFileName), chartBefore);
            EXPECT_EQ(std::string(szDataFileName), firstPath);
            EXPECT_EQ(std::string(szDataFileDesc), firstDesc);
            EXPECT_EQ(lists(), " 2i 2v | 1v | |");
            EXPECT_TRUE(settings() == before);
            EXPECT_EQ(PlotColor, kGreen);
            EXPECT_EQ(plat::window_view(w).title, title);
        } else {
            EXPECT_FALSE(bytes(szMetaFileName).empty()) << "an empty chart is still a metafile";
            EXPECT_TRUE(harness::chart().empty());
            EXPECT_EQ(lists(), c.lists);
            EXPECT_TRUE(settings() == kStartUp);
            EXPECT_NE(std::string(szDataFileName), firstPath);
        }
        EXPECT_EQ(CoordinateColor, kMagenta);
        EXPECT_EQ(std::string(szMetaFileName), metaName);
    }
}

// Every file of one kind opens as that kind and is refused as the others it can be told from, with
// the message of the kind it was opened as: the fixtures and the examples as every other kind, and
// files written as study programs may write them (blanks, CRLF line ends, a blank line after the
// header, no names, integer values). A record of integers without names, or with one name, reads
// as a record of another kind too: those pairs are left out.
TEST_F(Open, EachKindOpensOnlyAsItself) {
    struct File {
        const char* name;
        int kind;
        std::string path;
        std::vector<int> refusedAs;
    };
    auto fixture = [](const char* name) { return harness::dataFile(name); };
    auto example = [](const char* kind) {
        return std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_" + kind + ".csv";
    };
    auto file = [](const char* name, const std::string& content) { return harness::writeFile(name, content); };
    const std::vector<File> files = {
        {"bus voltage fixture", 2, fixture("vsoln_four_buses.csv"), {1, 3}},
        {"branch current fixture", 1, fixture("isoln_branches.csv"), {2, 3}},
        {"impedance fixture", 3, fixture("zsoln_scan.csv"), {1, 2}},
        {"bus voltage example", 2, example("vsoln"), {1, 3}},
        {"branch current example", 1, example("isoln"), {2, 3}},
        {"impedance example", 3, example("zsoln"), {1, 2}},
        {"bus voltages in integers", 2, file("v1.csv", kVsoln), {3}},
        {"branch currents in integers", 1, file("i1.csv", kIsoln), {2, 3}},
        {"impedances in integers", 3, file("z1.csv", kZsoln), {1, 2}},
        {"bus voltages without names, CRLF", 2,
         file("v2.csv", "t\r\nh\r\nh\r\nh\r\n1,1,1.0E+02,0.0,5.0,-30.0\r\n5,1,3.0,20.0,1.0,9.0\r\n"), {1, 3}},
        {"branch currents without names, blank line after the header", 1,
         file("i2.csv", "t\nh\nh\nh\n\n1, 1, 2, 1, 100.0, -10.0\n5, 1, 2, 1, 10.0, 30.0\n"), {3}},
        {"impedances without names, blanks before the numbers", 3,
         file("z2.csv", "t\nh\nh\nh\nh\n 1,  1,  2,  0.5,  80.0\n 3,  1,  2,  2.5, -10.0\n"), {1, 2}},
        {"branch currents, blanks around the names", 1,
         file("i3.csv", "t\nh\nh\nh\n1,1,2,1,100.0,-10.0, \"A\" , \"B\"\n"), {2, 3}},
        {"bus voltages, a quote written twice in the name", 2,
         file("v4.csv", "t\nh\nh\nh\n1,1,100.0,0.0,5.0,-30.0,\"R&D \"\"5\"\"\"\n"), {1, 3}},
        {"bus voltages, a comma in the name", 2,
         file("v3.csv", "t\nh\nh\nh\n1,1,100.0,0.0,5.0,-30.0, \"A, B\"\n"), {1, 3}},
    };
    const char* kNames[] = {"", "ISOLN", "VSOLN", "ZSOLN"};
    const char* kLooks[] = {"", "a branch current file", "a bus voltage file", "an impedance file"};
    for (const File& f : files) {
        // The kinds the checks accept, asked before any Open: the file's own, none it is refused as.
        int kinds = DataKindsOf(f.path.c_str());
        EXPECT_NE(kinds & (1 << f.kind), 0) << f.name;
        for (int kind : f.refusedAs) EXPECT_EQ(kinds & (1 << kind), 0) << f.name << " fits " << kNames[kind];
        for (int kind : {1, 2, 3}) {
            bool refused = std::find(f.refusedAs.begin(), f.refusedAs.end(), kind) != f.refusedAs.end();
            if (kind != f.kind && !refused) continue;
            SCOPED_TRACE(std::string(f.name) + " opened as " + kNames[kind]);
            script::messages().clear();
            const int typeBefore = data_type;
            const std::string listsBefore = lists();
            EXPECT_NO_THROW(harness::open(w, kind, f.path, "", !refused));
            EXPECT_EQ(script::pending(), 0u);
            if (!refused) {
                EXPECT_EQ(shown(), std::vector<std::string>{});
                EXPECT_EQ(data_type, kind);
            } else {
                // The refusal says what the file is when only its own kind's check accepts it.
                std::string looks = kinds == (1 << f.kind) ? std::string(": it looks like ") + kLooks[f.kind] : "";
                EXPECT_EQ(shown(), std::vector<std::string>{std::string("File Reading Error: Data file format is not ") +
                                                            kNames[kind] + looks});
                EXPECT_EQ(data_type, typeBefore);
                EXPECT_EQ(lists(), listsBefore);
            }
            script::drop_answers();
        }
    }
    EXPECT_EQ(DataKindsOf(harness::writeFile("empty.csv", "").c_str()), 0);
    EXPECT_EQ(DataKindsOf((harness::dir() + "/no such file").c_str()), 0);
    EXPECT_EQ(DataKindsOf(fixture("vsoln_four_buses.csv").c_str()), 1 << DATA_VSOLN);
}

// A path of `length` characters under `base`, its directories made: folders of at most 200
// characters, so that no name exceeds the system's limit.
std::string deepPath(const std::string& base, size_t length, const std::string& ext) {
    std::string path = base;
    while (path.size() + 1 + 200 + 1 + 20 < length) path += "/" + std::string(200, 'd');
    std::filesystem::create_directories(path);
    return path + "/" + std::string(length - path.size() - 1 - ext.size(), 'n') + ext;
}

// Data paths as long as the system allows (today's home folders make 100 characters common):
// each opens, and its plots are read from it.
TEST_F(Open, PathsAsLongAsTheSystemAllows) {
    for (size_t length : {size_t(100), size_t(300), size_t(PATH_MAX - 1)}) {
        SCOPED_TRACE(length);
        std::string path = deepPath(harness::dir() + "/long", length, ".csv");
        ASSERT_EQ(path.size(), length);
        std::ofstream(path, std::ios::binary) << kVsoln;
        harness::open(w, 2, path, "2 v");
        EXPECT_EQ(shown(), std::vector<std::string>{});
        EXPECT_EQ(std::string(szDataFileName), path);
        EXPECT_EQ(lists(), " 2i 1v | 2v | |");
        EXPECT_FALSE(harness::chart().empty());
        script::messages().clear();
    }
}

// The open dialog's settings and the order of what Open does: the dialog, then the empty chart
// painted before the file is read.
TEST_F(Open, DialogSettingsAndTheEmptyChartShownFirst) {
    std::string path = harness::writeFile("v.csv", kVsoln);
    script::log().clear();
    harness::open(w, 2, path);
    const auto& log = script::log();
    auto at = [&](const std::string& line) {
        for (size_t k = 0; k < log.size(); ++k)
            if (log[k].rfind(line, 0) == 0) return static_cast<int>(k);
        return -1;
    };
    ASSERT_GE(at("open-file"), 0);
    ASSERT_GE(at("paint"), 0) << "the cleared chart is shown";
    EXPECT_LT(at("open-file"), at("paint"));
    EXPECT_EQ(std::string(szDataFileName), path);
    EXPECT_EQ(std::string(szDataFileDesc), "Feeder F2 bus voltages\n");
}

// Opening again releases the plotted branches together with the harmonics they hold (a leak shows
// under the sanitizers), and the same file gives the same list each time.
TEST_F(Open, ReopenReleasesPlottedBranches) {
    std::string path = harness::writeFile("i.csv", kIsoln);
    harness::open(w, 1, path, "1 SOURCE 2");
    ASSERT_NE(i_DeletePlotList, nullptr);
    ASSERT_NE(i_DeletePlotList->HarmList, nullptr);
    EXPECT_EQ(lists(), " | | 2-3 | 1-2");
    harness::open(w, 1, path);
    EXPECT_EQ(lists(), " | | 2-3 1-2 |");
    EXPECT_TRUE(harness::chart().empty());
    harness::open(w, 2, harness::writeFile("v.csv", kVsoln));
    EXPECT_EQ(lists(), " 2i 2v 1v | | |");
}

}  // namespace
