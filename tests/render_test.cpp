// The headless renderer end to end: its exit codes and messages, and the bitmap File/Export writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// Both macros have to expand to absolute paths: the renderer is started with the test's own
// directory as working directory, so a relative path would be looked up there.
const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";

using Result = harness::CommandResult;
using harness::shellQuote;

// Runs the renderer in `cwd` and returns its exit code and what it wrote.
Result render(const std::vector<std::string>& args, const fs::path& cwd) {
    // The program path goes first as argv[0], and the caller's arguments follow in the order
    // given.
    std::vector<std::string> argv{kRender};
    argv.insert(argv.end(), args.begin(), args.end());
    // Since the run happens in `cwd`, a bare output name such as "a.bmp" lands there, which is why
    // the tests read it back as dir / "a.bmp".
    return harness::runCommand(argv, cwd.string());
}

// Gives the file's raw bytes. A file that cannot be opened gives an empty vector, not an error, so
// two missing files would compare equal; a test that relies on equality needs a check on size or
// exit code beside it.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // istreambuf_iterator takes the characters unformatted; istream_iterator would skip bytes that
    // happen to be whitespace.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first, without a bounds check: `at + 3` must lie inside `b`.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // A byte is promoted to int before it is shifted. That is enough for shifts of 8 and 16, but a
    // top byte of 0x80 or more shifted by 24 would reach the sign bit, hence the cast on the last
    // one.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The colour index of pixel (x, y), y counted from the top as on the chart.
int pixel(const std::vector<uint8_t>& bmp, int x, int y) {
    // The bitmap stores its bottom row first, so chart row 0 is the last of the 440 rows in the
    // file and chart row 439 the first. The arguments are not checked: x must be in 0..559 and y
    // in 0..439.
    size_t row = 439 - y;
    // The pixel data starts at 118, after the headers and the colour table, and a row takes 560 /
    // 2 = 280 bytes, already a multiple of 4 and so without padding. For pixel (70, 100) the row
    // is 339 and the byte 118 + 339 * 280 + 35 = 95073.
    uint8_t byte = bmp[118 + row * 280 + x / 2];
    // Two pixels share a byte, the left one in the high half: x = 70 takes the upper four bits, x
    // = 71 the lower four of the same byte.
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Gives each test an empty directory of its own to run the renderer in, and removes it with
// everything in it afterwards. The tests can therefore use short fixed output names without
// meeting each other's files.
class Render : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test name
        // keeps the tests of one process apart.
        dir = fs::temp_directory_path() /
              ("zavrikon-render-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that ended before TearDown may have left a directory of
        // this very name; its old files would upset the checks on what a run writes.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // remove_all does not follow symbolic links, so the link to /dev/full that one test creates
    // goes without touching the device.
    void TearDown() override { fs::remove_all(dir); }
    // For "vsoln" this is feeder_f2_vsoln.csv in the examples directory of the source tree; the
    // tests read the file in place, not a copy.
    std::string example(const char* kind) const { return kExamples + "/feeder_f2_" + kind + ".csv"; }
};

// The fixed part of every export: both headers and the colour table, byte for byte.
void expectLayout(const std::vector<uint8_t>& b) {
    // 14 + 40 bytes of headers, 16 * 4 of colour table and 280 * 440 of pixels: 54 + 64 + 123200 =
    // 123318. ASSERT rather than EXPECT, because the indexing below needs the bytes to be there.
    ASSERT_EQ(b.size(), 123318u);
    // Numbers are stored lowest byte first: B6 E1 01 00 is 0x1E1B6 = 123318, the file size, and 30
    // 02 is 0x230 = 560. The height is positive, which in this format means bottom row first, as
    // pixel() assumes. The zeros at the end include the count of colours used, where 0 stands for
    // all 16 of a 4-bit image.
    static const std::array<uint8_t, 54> headers = {
        'B', 'M', 0xB6, 0xE1, 0x01, 0x00, 0, 0, 0, 0, 118, 0, 0, 0,  // file header
        40, 0, 0, 0, 0x30, 0x02, 0, 0, 0xB8, 0x01, 0, 0, 1, 0, 4, 0,  // size, 560, 440, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < headers.size(); i++) EXPECT_EQ(b[i], headers[i]) << "byte " << i;
    // Written here as red, green, blue; the position in the list is the colour index that pixel()
    // returns, so 0 is black, 9 red, 11 yellow, 12 blue and 15 white.
    static const uint8_t rgb[16][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},   {128, 0, 128},   {0, 128, 128}, {128, 128, 128},
                                       {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},   {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; i++) {
        // The file keeps each entry as blue, green, red and a zero byte, the reverse of the list
        // above. Entry 12, blue, starts at 54 + 48 = 102 and reads 255, 0, 0, 0.
        EXPECT_EQ(b[54 + 4 * i + 0], rgb[i][2]) << "blue of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 1], rgb[i][1]) << "green of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 2], rgb[i][0]) << "red of entry " << i;
        EXPECT_EQ(b[54 + 4 * i + 3], 0) << "entry " << i;
    }
    // The size field of the file header, read as one number, agrees with the real length, so a
    // mismatch is reported as a size and not only as single bytes.
    EXPECT_EQ(le32(b, 2), 123318u);
}

// A chart without a plot is written, and said to hold none: no silent blank.
TEST_F(Render, EmptyChartIsAWhiteBitmapOfTheFullLayoutAndSaysSo) {
    Result r = render({"--export", "empty.bmp"}, dir);
    // Exit code 1 does not mean here that the output is withheld: the bitmap is there to be read
    // below. That differs from a failed step, after which no output is written.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "zavrikon-render: --export empty.bmp: the chart holds no plot\n");
    auto b = readAll(dir / "empty.bmp");
    expectLayout(b);
    // One byte holds two pixels, so 0xFF is white (15) twice. Checking bytes covers all 246400
    // pixels without unpacking them.
    for (size_t i = 118; i < b.size(); i++) ASSERT_EQ(b[i], 0xFF) << "pixel byte " << i;
}

TEST_F(Render, VoltageChartPixelsAndRepeatableExports) {
    Result r = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v", "--plot", "4:v",
                       "--export", "a.bmp", "--export", "b.bmp"},
                      dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto a = readAll(dir / "a.bmp");
    expectLayout(a);
    // Two exports in one run give the same bytes, so nothing in the file may depend on the moment
    // of writing or on the export before it.
    EXPECT_EQ(a, readAll(dir / "b.bmp"));
    const int blue = 12, white = 15;
    // The frame in the axis colour, on x = 70..539 and y = 30..319.
    for (int y : {100, 250}) {
        // 70 and 539 are the first and last columns of the frame, and being even and odd they also
        // exercise both halves of a byte.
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
    // Row 437 is the third from the bottom. The step of 3 is odd, so the samples alternate between
    // the high and low halves of the bytes.
    for (int x = 0; x < 560; x += 3) ASSERT_EQ(pixel(a, x, 437), white) << x;
    // The two plots: red for the first slot, black for the second, inside the frame.
    int red = 0, black = 0;
    // The bounds leave out the frame itself: rows 31..318 and columns 71..538.
    for (int y = 31; y < 319; y++)
        for (int x = 71; x < 539; x++) {
            int p = pixel(a, x, y);
            // The comparison adds 1 for a match and 0 otherwise. The counts need only pass a
            // floor, so the test asks that both curves are drawn without fixing their exact shape.
            red += p == 9;
            black += p == 0;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(black, 200);
}

// By squared distance #ff9000, that is (255, 144, 0), is 111² = 12321 from yellow, 127² + 16² =
// 16385 from dark yellow and 144² = 20736 from red, so its pixels should come out as index 11.
TEST_F(Render, ChosenColourIsStoredAsTheNearestTableEntry) {
    // #ff9000 lies nearer yellow (255, 255, 0) than dark yellow (128, 128, 0) or red.
    Result r = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v=#ff9000", "--export", "c.bmp"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto b = readAll(dir / "c.bmp");
    ASSERT_EQ(b.size(), 123318u);
    int yellow = 0, red = 0;
    // The scan takes in the whole picture, not just the inside of the frame, so the zero count for
    // red also covers the labels and the description line.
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
        // The FILE comes before the plots because a plot command needs an open solution file; the
        // options common to both kinds are appended after the plots.
        args.insert(args.end(), c.plots.begin(), c.plots.end());
        args.insert(args.end(), {"--axis-color", "#008000", "--export", "x.bmp", "--metafile", "x.met"});
        Result r = render(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto b = readAll(dir / "x.bmp");
        expectLayout(b);
        // #008000 is (0, 128, 0), exactly entry 2 of the table. The pixel lies on the left edge of
        // the frame, so it shows the axis colour and not a curve.
        EXPECT_EQ(pixel(b, 70, 100), 2) << "the frame in dark green";
        auto met = readAll(dir / "x.met");
        // 18 bytes is the length of the standard metafile header; the check also keeps the access
        // to met[0] within the data.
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
    // Index 12 is the blue of a frame whose axis colour was not changed, at the same spot that was
    // dark green for the other two kinds.
    EXPECT_EQ(pixel(z, 70, 100), 12);
}

// Whether standard error is `want`: the whole of it, or its start when `want` ends in "...".
void expectErr(const std::string& err, const std::string& want) {
    // The length test comes first because substr throws when its start lies past the end, which
    // size() - 3 would for a shorter text.
    if (want.size() > 3 && want.substr(want.size() - 3) == "...") {
        // Searching backwards from position 0 can match only at position 0, so this is a "starts
        // with" test: the result is 0 on a match and npos otherwise.
        EXPECT_EQ(err.rfind(want.substr(0, want.size() - 3), 0), 0u) << err;
        // The start form also demands exactly one line, so extra output after the expected message
        // is caught. A message of several lines must therefore be spelled out in full.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_EQ(err, want);
    }
}

// The command lines a script writer tries first, and every spelling that worked before: each
// writes the same picture as the long form does.
TEST_F(Render, EverySpellingOfACommandLine) {
    const std::string v = example("vsoln"), i = example("isoln"), z = example("zsoln");
    struct Reference {
        const char* name;
        std::vector<std::string> args;  // writes ref.png
    } refs[] = {
        {"v", {"--kind", "vsoln", v, "--plot", "3:v", "--export", "ref.png"}},
        {"i", {"--kind", "isoln", i, "--plot", "2,3", "--export", "ref.png"}},
        {"z", {"--kind", "zsoln", z, "--plot", "3,4", "--export", "ref.png"}},
    };
    std::map<std::string, std::vector<uint8_t>> ref;
    for (const Reference& r : refs) {
        ASSERT_EQ(render(r.args, dir).exitCode, 0) << r.name;
        // The references all write ref.png, so its bytes have to be taken before the next one
        // overwrites it.
        ref[r.name] = readAll(dir / "ref.png");
        // Rules out a missing or nearly empty reference, against which an equally missing out.png
        // would compare equal.
        ASSERT_GT(ref[r.name].size(), 1000u);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;  // writes out.png
        // Must be one of the reference names "v", "i" or "z": looking up another name in the map
        // would quietly add an empty picture to compare with.
        const char* same;               // as this reference
    } cases[] = {
        {"a FILE alone", {v, "--plot", "3:v", "-o", "out.png"}, "v"},
        {"a FILE alone of branch currents", {i, "--plot", "2,3", "-o", "out.png"}, "i"},
        {"a FILE alone of impedances", {z, "--plot", "3,4", "-o", "out.png"}, "z"},
        {"-o for --export", {"--kind", "vsoln", v, "--plot", "3:v", "-o", "out.png"}, "v"},
        {"a kind in capitals", {"--kind", "VSOLN", v, "--plot", "3:v", "--export", "out.png"}, "v"},
        {"a kind as the dialog writes it", {"--kind", "Isoln", i, "--plot", "2,3", "--export", "out.png"}, "i"},
        {"zbus for zsoln", {"--kind", "zbus", z, "--plot", "3,4", "--export", "out.png"}, "z"},
        {"Zbus for zsoln", {"--kind", "Zbus", z, "--plot", "3,4", "--export", "out.png"}, "z"},
        {"a pair the other way round", {z, "--plot", "4,3", "-o", "out.png"}, "z"},
        {"a branch the other way round", {i, "--plot", "3,2", "-o", "out.png"}, "i"},
        {"an Add after a FILE alone, then the export", {v, "--redraw", "--plot", "3:v", "-o", "out.png"}, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a case that wrote nothing would be judged by the picture of the case before
        // it.
        fs::remove(dir / "out.png");
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The other spellings are accepted silently, without a notice on standard error.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readAll(dir / "out.png"), ref[c.same]);
    }
}

// Where a pair is in the file both ways, each key takes its own.
TEST_F(Render, APairInTheFileBothWaysIsTakenAsGiven) {
    const std::string two = std::string(ZV_SOURCE_DIR) + "/tests/data/isoln_branches.csv";  // 3-7 and 7-3
    // The plots are asked for as 7,3 and then 3,7, while the header below has 3,7 first: the
    // columns do not follow the order of the command line.
    ASSERT_EQ(render({two, "--plot", "7,3", "--plot", "3,7", "--data", "both.csv"}, dir).exitCode, 0);
    std::ifstream in(dir / "both.csv");
    std::string header;
    // getline drops the line feed but keeps the carriage return before it, so the \r in the
    // expected header shows that lines end in CR LF. The headings are quoted because the keys
    // contain a comma.
    std::getline(in, header);
    EXPECT_EQ(header, "angle_deg,\"3,7 BUS 3 -> BUS 7 (A)\",\"7,3 BUS 7 -> BUS 3 (A)\"\r");
}

TEST_F(Render, ExitCodesAndMessages) {
    // `v` is the example in the source tree itself, also in the case that names it as the --data
    // output; the run is expected to refuse before writing.
    const std::string v = example("vsoln"), data = std::string(ZV_SOURCE_DIR) + "/tests/data/";
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before a renderer opens it.
    std::ofstream(dir / "ambiguous.csv") << "t\nh\nh\nh\n1, 12, 100, 0, 50, -30\n";  // integers, no names
    std::ofstream(dir / "notes.txt") << "some notes\nabout the study\n";
    fs::create_directories(dir / "study");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // In this table 2 goes with the renderer's own complaints about the command line, a key or
        // a file, which start with "zavrikon-render:"; 1 goes with the program's messages, which
        // start with a title such as WARNING.
        int exitCode;
        std::string err;  // the whole of standard error, or its start when it ends in "..."
    } cases[] = {
        {"unknown option", {"--frobnicate"}, 2, "zavrikon-render: unknown option: --frobnicate (see --help)\n"},
        {"unknown kind", {"--kind", "xsoln", v}, 2, "zavrikon-render: --kind xsoln: not a kind..."},
        {"a kind without its FILE", {"--kind", "vsoln", "--plot", "3:v"}, 2,
         "zavrikon-render: --kind vsoln needs a FILE after it\n"},
        {"a FILE for the kind", {"--kind", v, "--plot", "3:v"}, 2, "zavrikon-render: --kind " + v + ": not a kind..."},
        {"file missing", {"--kind", "vsoln", "nothing.csv"}, 2, "zavrikon-render: nothing.csv: no such file\n"},
        {"a FILE alone, missing", {"nothing.csv", "--plot", "3:v"}, 2, "zavrikon-render: nothing.csv: no such file\n"},
        {"a directory", {"study"}, 2, "zavrikon-render: study is a directory, not a solution file\n"},
        {"a FILE two kinds accept", {"ambiguous.csv"}, 2,
         "zavrikon-render: ambiguous.csv: could be isoln or vsoln by its first record: give --kind KIND before it\n"},
        {"a FILE no kind accepts", {"notes.txt"}, 2, "zavrikon-render: notes.txt: not a solution file..."},
        {"an OpenDSS export", {data + "feeder_Mon_pcc_1.csv"}, 2,
         "zavrikon-render: " + data + "feeder_Mon_pcc_1.csv: an OpenDSS monitor export, not a solution file: "
         "convert it with zavrikon-import\n"},
        {"an OpenDSS export of a time-mode solve", {data + "ieee123_Mon_feedervi.csv"}, 2,
         "zavrikon-render: " + data + "ieee123_Mon_feedervi.csv: an OpenDSS monitor export, not a solution file: "
         "convert it with zavrikon-import\n"},
        {"bad key", {v, "--plot", "3"}, 2, "zavrikon-render: --plot 3: not a key (BUS:v or BUS:i..."},
        {"key not offered", {v, "--plot", "99:v"}, 2,
         "zavrikon-render: --plot 99:v: bus 99 is not in feeder_f2_vsoln.csv's selection list "
         "(it offers 1:v 2:v 3:v 3:i 4:v 4:i 12:v 12:i)\n"},
        {"a quantity the bus has not", {data + "vsoln_four_buses.csv", "--plot", "3:i"}, 2,
         "zavrikon-render: --plot 3:i: vsoln_four_buses.csv has no current at bus 3\n"},
        {"a plot already on the chart", {v, "--plot", "3:v", "--plot", "3:v"}, 2,
         "zavrikon-render: --plot 3:v: the bus 3 voltage is already on the chart\n"},
        {"a delete of a plot not on the chart", {v, "--plot", "3:v", "--delete", "4:v"}, 2,
         "zavrikon-render: --delete 4:v: the bus 4 voltage is not on the chart (it holds 3:v)\n"},
        {"a delete on an empty chart", {v, "--delete", "4:v"}, 2,
         "zavrikon-render: --delete 4:v: the chart holds no plot\n"},
        {"a branch not offered", {data + "isoln_branches.csv", "--plot", "4,7"}, 2,
         "zavrikon-render: --plot 4,7: the branch 4,7 is not in isoln_branches.csv's selection list "
         "(it offers 3,7 7,3 2,5,1 2,5,2 4,9)\n"},
        {"a bus pair not offered", {data + "zsoln_scan.csv", "--plot", "99,98"}, 2,
         "zavrikon-render: --plot 99,98: the bus pair 99,98 is not in zsoln_scan.csv's selection list "
         "(it offers 1,2 3,4 5,6 7,8 9,10)\n"},
        {"a bus key on branch currents", {data + "isoln_branches.csv", "--plot", "12:v"}, 2,
         "zavrikon-render: --plot 12:v: a bus key, but isoln_branches.csv is not a bus voltage solution (FROM,TO keys)\n"},
        {"an entry the dialog has not", {v, "--plot", "3:v", "--v-scale", "7"}, 2,
         "zavrikon-render: --v-scale 7: the Coordinate dialog has no such V-Scale entry "
         "(it offers 0.1 0.5 1.0 1.5 2.0 5.0 10.0)\n"},
        {"a plot command with no FILE", {"--delete", "3:v"}, 2,
         "zavrikon-render: --delete 3:v: no solution file is open (give FILE first)\n"},
        {"the numbers written over the study", {v, "--plot", "3:v", "--data", v}, 2,
         "zavrikon-render: --data " + v + ": that is the solution file " + v + ", which this run reads\n"},
        {"wrong kind of file", {"--kind", "isoln", v}, 1,
         "File Reading Error: Data file format is not ISOLN: it looks like a bus voltage file\n"},
        {"an OpenDSS export as a kind", {"--kind", "isoln", data + "feeder_Mon_load12_1.csv"}, 1,
         "File Reading Error: Data file format is not ISOLN: it looks like an OpenDSS monitor export, convert it with "
         "zavrikon-import\n"},
        {"fifth plot",
         {"--kind", "vsoln", v, "--plot", "1:v", "--plot", "2:v", "--plot", "3:v", "--plot", "4:v", "--plot", "12:v",
          "--export", "five.bmp"},
         1, "WARNING: Sorry! Cannot add more than 4 plots\nzavrikon-render: nothing written, since a step failed: five.bmp\n"},
        {"coordinate refused", {"--kind", "zsoln", example("zsoln"), "--plot", "3,3", "--cycles", "2"}, 1,
         "INFORMATION: Sorry! Resizing of plot not allowed for ZSOLN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        expectErr(r.err, c.err);
    }
    // The directory lasts until the test ends, so the output of the "fifth plot" case can still be
    // looked for after the loop. That the fifth --plot was refused must hold back the export
    // behind it.
    EXPECT_FALSE(fs::exists(dir / "five.bmp")) << "written after a step failed";
    // No arguments: the usage, on standard error.
    Result none = render({}, dir), help = render({"--help"}, dir);
    // Running without arguments is an error and --help is not, yet both print the same text: the
    // first on standard error with code 2, the second on standard output with code 0.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err.rfind("usage: zavrikon-render [[--kind KIND] FILE] [ACTION ...]\n", 0), 0u) << none.err;
    EXPECT_EQ(none.err, help.out);
    EXPECT_EQ(help.exitCode, 0);
}

// No output on failure: a refused file or a failed step anywhere in the run writes no output at
// all, and the files already there stay as they were; nothing is left beside them.
TEST_F(Render, AFailedRunWritesNothing) {
    const std::string v = example("vsoln");
    // Opening /dev/full works, but writing to it fails as if the disk had no space left. The link
    // gives that failure an ordinary output name inside the test directory.
    fs::create_symlink("/dev/full", dir / "full.bmp");
    // Known contents under two of the output names, so that an overwritten, emptied or deleted
    // file shows.
    std::ofstream(dir / "a.png") << "the old a";
    std::ofstream(dir / "b.bmp") << "the old b";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a refused file", {"--kind", "isoln", v, "--plot", "2,3", "-o", "a.png", "-o", "b.bmp"}, 1,
         "File Reading Error: Data file format is not ISOLN: it looks like a bus voltage file\n"
         "zavrikon-render: nothing written, since a step failed: a.png, b.bmp\n"},
        {"a key not offered between exports", {v, "--plot", "3:v", "-o", "a.png", "--plot", "99:v", "-o", "b.bmp"}, 2,
         "zavrikon-render: --plot 99:v: bus 99 is not in..."},
        {"an entry not offered after the exports", {v, "--plot", "3:v", "-o", "a.png", "-o", "b.bmp", "--cycles", "9"},
         2, "zavrikon-render: --cycles 9: the Coordinate dialog has no such Cycles entry (it offers 1 2 3 4)\n"},
        {"a program's message after the exports",
         {v, "--plot", "1:v", "-o", "a.png", "--data", "a.csv", "--plot", "2:v", "--plot", "3:v", "--plot", "4:v",
          "--plot", "12:v", "-o", "b.bmp"},
         1, "WARNING: Sorry! Cannot add more than 4 plots\n"
            "zavrikon-render: nothing written, since a step failed: a.png, a.csv, b.bmp\n"},
        {"an output that cannot be written", {v, "--plot", "3:v", "-o", "a.png", "-o", "no/such/dir/c.png"}, 2,
         "zavrikon-render: -o no/such/dir/c.png: cannot create..."},
        {"a full disk", {v, "--plot", "3:v", "-o", "a.png", "--data", "a.csv", "-o", "full.bmp"}, 2,
         "zavrikon-render: -o full.bmp: could not write..."},
    };
    // The cases share one directory and its old files, so each also starts from what the one
    // before left. In several of them a.png could have been written by itself, and must still be
    // held back because a later step or output fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        expectErr(r.err, c.err);
        EXPECT_EQ(harness::fileText((dir / "a.png").string()), "the old a");
        EXPECT_EQ(harness::fileText((dir / "b.bmp").string()), "the old b");
        EXPECT_FALSE(fs::exists(dir / "a.csv"));
        // Listing the whole directory catches what checks by name would miss, such as a temporary
        // file left beside the outputs.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"a.png", "b.bmp", "full.bmp"}));
    }
    // The same runs once the step is mended write every output.
    Result r = render({v, "--plot", "3:v", "-o", "a.png", "--plot", "4:v", "-o", "b.bmp", "--data", "a.csv"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The old b.bmp held nine characters, so the full bitmap size shows that it was replaced.
    EXPECT_EQ(readAll(dir / "b.bmp").size(), 123318u);
    EXPECT_NE(harness::fileText((dir / "a.png").string()), "the old a");
    EXPECT_TRUE(fs::exists(dir / "a.csv"));
}

// A branch KEY is FROM,TO[,CIRCUIT]: without the circuit it must name one line of the dialog.
TEST_F(Render, BranchKeysOfParallelCircuits) {
    const std::string two = std::string(ZV_SOURCE_DIR) + "/tests/data/isoln_branches.csv";  // 2-5: circuits 1, 2
    // For --plot a key without circuit is matched against the lines not yet on the chart: 2,5
    // alone could be circuit 1 or 2, but once 2,5,2 is plotted, 5,2 can only mean circuit 1 and is
    // accepted. For --delete the choice is among the plotted circuits, so with both on the chart
    // 2,5 is unclear again.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"two circuits offered", {"--kind", "isoln", two, "--plot", "2,5"}, 2,
         "zavrikon-render: --plot 2,5: could mean circuit 1 or 2 of the branch 2 to 5 (give FROM,TO,CIRCUIT)\n"},
        {"two circuits offered, the pair reversed", {two, "--plot", "5,2"}, 2,
         "zavrikon-render: --plot 5,2: could mean circuit 1 or 2 of the branch 2 to 5 (give FROM,TO,CIRCUIT)\n"},
        {"each circuit by its number, then the one left without", {"--kind", "isoln", two, "--plot", "3,7",
         "--plot", "2,5,2", "--plot", "5,2", "--export", "both.bmp"}, 0, ""},
        {"a single circuit with or without its number", {"--kind", "isoln", two, "--plot", "3,7,1",
         "--plot", "4,9", "--export", "single.bmp"}, 0, ""},
        {"a circuit the branch does not have", {"--kind", "isoln", two, "--plot", "5,2,3"}, 2,
         "zavrikon-render: --plot 5,2,3: the branch 2,5 has no circuit 3 in isoln_branches.csv (it has circuits 1 and 2)\n"},
        {"delete between two plotted circuits", {"--kind", "isoln", two, "--plot", "2,5,1", "--plot", "2,5,2",
         "--delete", "2,5"}, 2,
         "zavrikon-render: --delete 2,5: could mean circuit 1 or 2 of the branch 2 to 5 (give FROM,TO,CIRCUIT)\n"},
        {"an impedance pair has no circuit", {"--kind", "zsoln", example("zsoln"), "--plot", "3,3,1"}, 2,
         "zavrikon-render: --plot 3,3,1: an impedance pair has no circuit (FROM,TO)\n"},
        {"a circuit that is not a number", {"--kind", "isoln", two, "--plot", "2,5,x"}, 2,
         "zavrikon-render: --plot 2,5,x: not a key..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        expectErr(r.err, c.err);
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
    // Builds one command as shell text. Each argument is quoted on its own, so spaces or other
    // special characters in a path reach the renderer unchanged.
    auto line = [](const std::vector<std::string>& args) {
        std::string s = shellQuote(kRender);
        for (const auto& x : args) s += " " + shellQuote(x);
        return s;
    };
    // Both renderers start in the background of one subshell, and `wait` holds it until both have
    // ended, so the outputs are finished when system() returns. Their standard error goes to one
    // file.
    cmd += "(" + line(a) + " & " + line(b) + " & wait) 2>both.txt";
    // A bare `wait` returns 0 however the runs ended, so this covers only the shell and the cd;
    // whether the renderers succeeded shows in the files compared below.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto p = readAll(dir / "p.bmp");
    auto q = readAll(dir / "q.bmp");
    fs::remove(dir / "both.txt");
    // The same chart drawn with no other run beside it serves as the reference: p.bmp must match
    // it byte for byte, so nothing of the impedance chart got into it.
    Result solo = render({"--kind", "vsoln", example("vsoln"), "--plot", "3:v", "--export", "p1.bmp"}, dir);
    EXPECT_EQ(solo.exitCode, 0);
    EXPECT_EQ(p, readAll(dir / "p1.bmp"));
    EXPECT_EQ(q.size(), 123318u);
    // The two runs draw different kinds of chart, so equal files would mean that one had exported
    // the other's picture.
    EXPECT_NE(p, q);
    // The shared working directory is where two runs would meet if each kept a chart file there
    // under this one fixed name.
    EXPECT_FALSE(fs::exists(dir / "zavrik.met")) << "the chart file lives in a private directory";
}

}  // namespace
