// The headless renderer end to end: its exit codes and messages, and the bitmap File/Export writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";

using Result = harness::CommandResult;
using harness::shellQuote;

// Runs the renderer in `cwd` and returns its exit code and what it wrote.
Result render(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<std::string> argv{kRender};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv, cwd.string());
}

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The colour index of pixel (x, y), y counted from the top as on the chart.
int pixel(const std::vector<uint8_t>& bmp, int x, int y) {
    size_t row = 439 - y;
    uint8_t byte = bmp[118 + row * 280 + x / 2];
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

class Render : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zavrikon-render-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string example(const char* kind) const { return kExamples + "/feeder_f2_" + kind + ".csv"; }
};

// The fixed part of every export: both headers and the colour table, byte for byte.
void expectLayout(const std::vector<uint8_t>& b) {
    ASSERT_EQ(b.size(), 123318u);
    static const std::array<uint8_t, 54> headers = {
        'B', 'M', 0xB6, 0xE1, 0x01, 0x00, 0, 0, 0, 0, 118, 0, 0, 0,  // file header
        40, 0, 0, 0, 0x30, 0x02, 0, 0, 0xB8, 0x01, 0, 0, 1, 0, 4, 0,  // size, 560, 440, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < headers.size(); i++) EXPECT_EQ(b[i], headers[i]) << "byte " << i;
    static const uint8_t rgb[16][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},   {128, 0, 128},   {0, 128, 128}, {128, 128, 128},
                                       {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},   {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(b[54 + 4 * i + 0], rgb[i][2]) << "blue of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 1], rgb[i][1]) << "green of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 2], rgb[i][0]) << "red of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 3], 0) << "entry " << i;
    }
    EXPECT_EQ(le32(b, 2), 123318u);
}

TEST_F(Render, EmptyChartIsAWhiteBitmapOfTheFullLayout) {
    Result r = render({"--export", "empty.bmp"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto b = readAll(dir / "empty.bmp");
    expectLayout(b);
    for (size_t i = 118; i < b.size(); i++) ASSERT_EQ(b[i], 0xFF) << "pixel byte " << i;
}

TEST_F(Render, VoltageChartPixelsAndRepeatableExports) {
    Result r = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v", "--plot", "4:v",
                       "--export", "a.bmp", "--export", "b.bmp"},
                      dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto a = readAll(dir / "a.bmp");
    expectLayout(a);
    EXPECT_EQ(a, readAll(dir / "b.bmp"));
    const int blue = 12, white = 15;
    // The frame in the axis colour, on x = 70..539 and y = 30..319.
    for (int y : {100, 250}) {
        EXPECT_EQ(pixel(a, 70, y), blue) << y;
        EXPECT_EQ(pixel(a, 539, y), blue) << y;
    }
    for (int x : {100, 300, 500}) {
        EXPECT_EQ(pixel(a, x, 30), blue) << x;
        EXPECT_EQ(pixel(a, x, 319), blue) << x;
    }
    EXPECT_EQ(pixel(a, 540, 100), white);  // the right edge is excluded
    // Margins right of the frame (below the description line) and below the labels stay white.
    for (int y = 20; y < 318; y += 7)
        for (int x = 545; x < 560; x++) ASSERT_EQ(pixel(a, x, y), white) << x << "," << y;
    for (int x = 0; x < 560; x += 3) ASSERT_EQ(pixel(a, x, 437), white) << x;
    // The two plots: red for the first slot, black for the second, inside the frame.
    int red = 0, black = 0;
    for (int y = 31; y < 319; y++)
        for (int x = 71; x < 539; x++) {
            int p = pixel(a, x, y);
            red += p == 9;
            black += p == 0;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(black, 200);
}

TEST_F(Render, ChosenColourIsStoredAsTheNearestTableEntry) {
    // #ff9000 lies nearer yellow (255, 255, 0) than dark yellow (128, 128, 0) or red.
    Result r = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v=#ff9000", "--export", "c.bmp"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto b = readAll(dir / "c.bmp");
    ASSERT_EQ(b.size(), 123318u);
    int yellow = 0, red = 0;
    for (int y = 0; y < 440; y++)
        for (int x = 0; x < 560; x++) {
            yellow += pixel(b, x, y) == 11;
            red += pixel(b, x, y) == 9;
        }
    EXPECT_GT(yellow, 200);
    EXPECT_EQ(red, 0);
}

TEST_F(Render, EveryKindOfExampleRenders) {
    struct Case {
        const char* kind;
        std::vector<std::string> plots;
    } cases[] = {
        {"vsoln", {"--plot", "3:v", "--plot", "3:i", "--v-scale", "2.0", "--cycles", "1"}},
        {"isoln", {"--plot", "2,3", "--plot", "1,2", "--magnify", "2", "--cycles", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> args = {"--kind", c.kind, example(c.kind)};
        args.insert(args.end(), c.plots.begin(), c.plots.end());
        args.insert(args.end(), {"--axis-color", "#008000", "--export", "x.bmp", "--metafile", "x.met"});
        Result r = render(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto b = readAll(dir / "x.bmp");
        expectLayout(b);
        EXPECT_EQ(pixel(b, 70, 100), 2) << "the frame in dark green";
        auto met = readAll(dir / "x.met");
        ASSERT_GE(met.size(), 18u);
        EXPECT_EQ(met[0], 2);  // a metafile on disk
    }
    // An impedance chart has no Coordinate command: its axes stay blue.
    Result r = render({"--kind", "zsoln", example("zsoln"), "--plot", "3,3", "--plot", "4,4", "--redraw",
                       "--export", "z.bmp"},
                      dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto z = readAll(dir / "z.bmp");
    expectLayout(z);
    EXPECT_EQ(pixel(z, 70, 100), 12);
}

TEST_F(Render, ExitCodesAndMessages) {
    fs::path missing = dir / "nothing.csv";
    // A name with the default extension already (so nothing is added) that leads to a full disk.
    fs::create_symlink("/dev/full", dir / "full.bmp");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // the whole of standard error, or its start when it ends in "..."
    } cases[] = {
        {"unknown option", {"--frobnicate"}, 2, "zavrikon-render: unknown option: --frobnicate..."},
        {"unknown kind", {"--kind", "xsoln", example("vsoln")}, 2, "zavrikon-render: unknown kind: xsoln..."},
        {"file missing", {"--kind", "vsoln", missing.string()}, 2, "zavrikon-render: FILE missing: ..."},
        {"bad key", {"--kind", "vsoln", example("vsoln"), "--plot", "3"}, 2, "zavrikon-render: not a key: 3..."},
        {"key not offered", {"--kind", "vsoln", example("vsoln"), "--plot", "99:v"}, 2,
         "zavrikon-render: ..."},
        {"wrong kind of file", {"--kind", "isoln", example("vsoln")}, 1,
         "File Reading Error: Data file format is not ISOLN: it looks like a bus voltage file\n"},
        {"an OpenDSS export", {"--kind", "isoln", std::string(ZV_TEST_DATA) + "/feeder_Mon_load12_1.csv"}, 1,
         "File Reading Error: Data file format is not ISOLN: it looks like an OpenDSS monitor export, convert it with "
         "zavrikon-import\n"},
        {"fifth plot",
         {"--kind", "vsoln", example("vsoln"), "--plot", "1:v", "--plot", "2:v", "--plot", "3:v",
          "--plot", "4:v", "--plot", "12:v", "--export", "five.bmp"},
         1, "WARNING: Sorry! Cannot add more than 4 plots\n"},
        {"coordinate refused", {"--kind", "zsoln", example("zsoln"), "--plot", "3,3", "--cycles", "2"}, 1,
         "INFORMATION: Sorry! Resizing of plot not allowed for ZSOLN\n"},
        {"nothing to answer", {"--delete", "3:v"}, 2, "zavrikon-render: ..."},
        {"export to a full disk", {"--export", "full.bmp"}, 1, "WARNING: ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.err.size() > 3 && c.err.substr(c.err.size() - 3) == "...") {
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_TRUE(fs::exists(dir / "five.bmp")) << "the renderer goes on after a message";
}

// A branch KEY is FROM,TO[,CIRCUIT]: without the circuit it must name one line of the dialog.
TEST_F(Render, BranchKeysOfParallelCircuits) {
    const std::string two = std::string(ZV_SOURCE_DIR) + "/tests/data/isoln_branches.csv";  // 2-5: circuits 1, 2
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"two circuits offered", {"--kind", "isoln", two, "--plot", "2,5"}, 2,
         "zavrikon-render: --plot 2,5: could mean circuit 1 or 2 of the branch 2 to 5 (give FROM,TO,CIRCUIT)\n"},
        {"each circuit by its number, then the one left without", {"--kind", "isoln", two, "--plot", "3,7",
         "--plot", "2,5,2", "--plot", "2,5", "--export", "both.bmp"}, 0, ""},
        {"a single circuit with or without its number", {"--kind", "isoln", two, "--plot", "3,7,1",
         "--plot", "4,9", "--export", "single.bmp"}, 0, ""},
        {"a circuit the branch does not have", {"--kind", "isoln", two, "--plot", "2,5,3"}, 2, "zavrikon-render: ..."},
        {"delete between two plotted circuits", {"--kind", "isoln", two, "--plot", "2,5,1", "--plot", "2,5,2",
         "--delete", "2,5"}, 2,
         "zavrikon-render: --delete 2,5: could mean circuit 1 or 2 of the branch 2 to 5 (give FROM,TO,CIRCUIT)\n"},
        {"an impedance pair has no circuit", {"--kind", "zsoln", example("zsoln"), "--plot", "3,3,1"}, 2,
         "zavrikon-render: --plot 3,3,1: an impedance pair has no circuit (FROM,TO)\n"},
        {"a circuit that is not a number", {"--kind", "isoln", two, "--plot", "2,5,x"}, 2,
         "zavrikon-render: not a key: 2,5,x..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.err.size() > 3 && c.err.substr(c.err.size() - 3) == "...")
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
    }
    // Circuit 1 alone and circuit 2 alone are different charts.
    ASSERT_EQ(render({"--kind", "isoln", two, "--plot", "2,5,1", "--export", "c1.bmp"}, dir).exitCode, 0);
    ASSERT_EQ(render({"--kind", "isoln", two, "--plot", "2,5,2", "--export", "c2.bmp"}, dir).exitCode, 0);
    EXPECT_NE(readAll(dir / "c1.bmp"), readAll(dir / "c2.bmp"));
}

TEST_F(Render, TwoRunsAtOnceInOneDirectoryDoNotMeet) {
    std::vector<std::string> a = {"--kind", "vsoln", example("vsoln"), "--plot", "3:v", "--export", "p.bmp"};
    std::vector<std::string> b = {"--kind", "zsoln", example("zsoln"), "--plot", "3,3", "--export", "q.bmp"};
    std::string cmd = "cd " + shellQuote(dir.string()) + " && ";
    auto line = [](const std::vector<std::string>& args) {
        std::string s = shellQuote(kRender);
        for (const auto& x : args) s += " " + shellQuote(x);
        return s;
    };
    cmd += "(" + line(a) + " & " + line(b) + " & wait) 2>both.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto p = readAll(dir / "p.bmp");
    auto q = readAll(dir / "q.bmp");
    fs::remove(dir / "both.txt");
    Result solo = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v", "--export", "p1.bmp"}, dir);
    EXPECT_EQ(solo.exitCode, 0);
    EXPECT_EQ(p, readAll(dir / "p1.bmp"));
    EXPECT_EQ(q.size(), 123318u);
    EXPECT_NE(p, q);
    EXPECT_FALSE(fs::exists(dir / "zavrik.met")) << "the chart file lives in a private directory";
}

}  // namespace
