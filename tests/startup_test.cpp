// The whole start of the program through WINMAIN: window, empty chart, the About box once, the
// message loop, and File/Exit ending it with the chart file gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ZAVRIK.h"
#include "harness.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "start.h"
#include "script.h"
#include "gdi/gdi.h"

TEST(Startup, RunsFromAboutBoxToExit) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zavrikon-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path home = fs::current_path();
    fs::current_path(dir);

    script::reset();
    script::install();
    script::dialog("PROG_INFO").press(201);
    int idle = 0;
    std::string chart;
    script::on_idle([&] {
        idle++;
        if (idle > 1) return false;
        // The About box came and went before the first turn of the loop.
        EXPECT_EQ(script::pending(), 0u);
        const auto& log = script::log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "dialog PROG_INFO"), 1);
        chart = szMetaFileName ? szMetaFileName : "";
        EXPECT_EQ(chart, (dir / "zavrik.met").string());
        EXPECT_TRUE(fs::exists(chart));
        wmf::Header h;
        std::vector<wmf::Record> records;
        std::string err;
        std::vector<uint8_t> bytes;
        {
            FILE* f = std::fopen(chart.c_str(), "rb");
            EXPECT_NE(f, nullptr);
            int c;
            while (f && (c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
            if (f) std::fclose(f);
        }
        EXPECT_TRUE(wmf::parse(bytes, &h, &records, &err)) << err;
        EXPECT_TRUE(wmf::primitives(bytes).empty());
        EXPECT_EQ(PlotColor, 0x00FF0000u);
        EXPECT_EQ(CoordinateColor, 0x00FF0000u);
        PostMessage(script::main_window(), WM_COMMAND, IDM_EXIT, 0);
        return true;
    });
    int rc = WINMAIN(plat::instance(), nullptr, nullptr, SW_SHOW);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(idle, 1);
    EXPECT_FALSE(chart.empty());
    EXPECT_FALSE(fs::exists(chart));
    fs::current_path(home);
    fs::remove_all(dir);
}

namespace {

using harness::CommandResult;

// A file named at start opens as File/Open opens it once its dialogs are answered: as the kind
// given, else as the one kind whose check accepts it, else as the kind the file-type dialog is
// given; then its Add. A file refused keeps the program as it was at start.
TEST(StartupFile, OpensAsTheKindGivenOrTheOneItFits) {
    const std::string examples = std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_";
    // Integers only: the first record fits both a bus voltage and a branch current record.
    const std::string both = "t\nh\nh\nh\n1,1,100,0,0,0,\"A\"\n5,1,3,0,0,0,\"A\"\n";
    struct Case {
        const char* name;
        int16_t kindGiven;
        std::string file;  // a name in the test's folder for `both`
        int fileType;      // the kind answered in the file-type dialog (0: it must not come)
        int16_t opened;    // data_type afterwards
        std::string message;
    } cases[] = {
        {"the kind given", DATA_VSOLN, examples + "vsoln.csv", 0, DATA_VSOLN, ""},
        {"the one kind it fits", DATA_NONE, examples + "isoln.csv", 0, DATA_ISOLN, ""},
        {"an impedance file found", DATA_NONE, examples + "zsoln.csv", 0, DATA_ZSOLN, ""},
        {"two kinds fit: the dialog asks", DATA_NONE, "both.csv", 2, DATA_VSOLN, ""},
        {"the dialog left: nothing opens", DATA_NONE, "both.csv", -1, DATA_NONE, ""},
        {"the wrong kind given", DATA_ZSOLN, examples + "isoln.csv", 0, DATA_NONE,
         "File Reading Error: Data file format is not ZSOLN: it looks like a branch current file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = harness::start();
        ASSERT_NE(w, nullptr);
        std::string path = c.file.find('/') == std::string::npos ? harness::writeFile(c.file, both) : c.file;
        if (c.fileType > 0) script::dialog("DIALOG_SELFILE").check(IDD_ISOLN - 1 + c.fileType).press(IDD_OK);
        if (c.fileType < 0) script::dialog("DIALOG_SELFILE").key(VK_ESCAPE);
        if (c.opened != DATA_NONE) script::dialog(harness::selectTemplate(c.opened)).press(IDD_CANCEL);
        SetStartupFile(c.kindGiven, path.c_str());
        OpenStartupFile(w);
        SetStartupFile(DATA_NONE, nullptr);
        EXPECT_EQ(script::pending(), 0u) << "every dialog expected came, and no other";
        EXPECT_EQ(data_type, c.opened);
        std::string shown;
        for (const auto& m : script::messages()) shown += m.caption + ": " + m.text;
        EXPECT_EQ(shown, c.message);
        std::string leaf = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(plat::window_view(w).title, c.opened != DATA_NONE ? "Zavrikon - " + leaf : "Zavrikon");
        harness::stop();
    }
}

// The window's own command line: --help and --version need no display; a wrong argument is told
// in a line before any window, exit 2.
TEST(StartupFile, TheCommandLineIsReadBeforeTheDisplay) {
#ifndef ZV_HAVE_WINDOW
    GTEST_SKIP() << "built without the window";
#else
    const std::string program = std::string(ZV_BINARY_DIR) + "/zavrikon";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // the start of what it prints on standard output
        const char* err;  // ... and on standard error
    } cases[] = {
        {{"--help"}, 0, "usage: zavrikon [--kind isoln|vsoln|zsoln|zbus] [FILE]\n", ""},
        {{"-h"}, 0, "usage: zavrikon", ""},
        {{"--version"}, 0, "zavrikon " ZV_VERSION "\n", ""},
        {{"--kind", "soln", "x.csv"}, 2, "", "zavrikon: unknown kind: soln (isoln, vsoln, zsoln or zbus) (see --help)\n"},
        {{"--kind"}, 2, "", "zavrikon: --kind needs a kind (see --help)\n"},
        {{"--kind", "ZBUS"}, 2, "", "zavrikon: --kind names the kind of a FILE, and none was given (see --help)\n"},
        {{"/no/such/study.csv"}, 2, "", "zavrikon: /no/such/study.csv: No such file or directory (see --help)\n"},
        {{"/tmp"}, 2, "", "zavrikon: /tmp is a directory (see --help)\n"},
        {{"a.csv", "b.csv"}, 2, "", "zavrikon: one FILE at most (see --help)\n"},
        {{"--scale", "2"}, 2, "", "zavrikon: unknown option: --scale (see --help)\n"},
        // A good command line goes on to the display, which is not there.
        {{"--kind", "Vsoln", std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_vsoln.csv"}, 1, "",
         "zavrikon: no display: DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        CommandResult r = harness::runCommand(argv, "", "env -u DISPLAY");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        if (!*c.out) {
            EXPECT_EQ(r.out, "");
        }
    }
#endif
}

}  // namespace
