// zavrikon-import end to end: the files it writes, their charts through the renderer, and what it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kImport = std::string(ZV_BINARY_DIR) + "/zavrikon-import";
const std::string kImportFaults = std::string(ZV_BINARY_DIR) + "/zavrikon-import-faults";
const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kData = ZV_TEST_DATA;

using Result = harness::CommandResult;
using harness::shellQuote;

std::string slurp(const fs::path& p) { return harness::fileText(p.string()); }

void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Runs `tool` in `cwd` with `env` (NAME=value ...) before it.
Result run(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd,
           const std::string& env = "") {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv, cwd.string(), env);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    v.push_back(cur);
    return v;
}

std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \r");
    size_t b = s.find_last_not_of(" \r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One export as a test reads it: per block, per row, the values by column name.
using ExportRow = std::map<std::string, double>;
std::vector<std::vector<ExportRow>> readExport(const std::string& path) {
    std::vector<std::string> lines = splitLines(slurp(path));
    std::vector<std::string> header = splitAt(lines.at(0), ',');
    for (auto& h : header) h = strip(h);
    std::vector<std::vector<ExportRow>> blocks;
    double last = 1e9;
    for (size_t k = 1; k < lines.size(); ++k) {
        std::vector<std::string> f = splitAt(lines[k], ',');
        ExportRow row;
        for (size_t c = 0; c < header.size(); ++c) row[header[c]] = std::strtod(f.at(c).c_str(), nullptr);
        if (row["Harmonic"] <= last) blocks.emplace_back();
        last = row["Harmonic"];
        blocks.back().push_back(row);
    }
    return blocks;
}

// THD in percent of a block's column, as the charts define it.
double thd(const std::vector<ExportRow>& block, const std::string& column) {
    double sum = 0, fund = 0;
    for (const auto& r : block) {
        double m = r.at(column);
        if (r.at("Harmonic") == 1.0) fund = m;
        else sum += m * m;
    }
    return 100 * std::sqrt(sum) / fund;
}

class Import : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zavrikon-import-test-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string data(const char* name) const { return kData + "/" + name; }
    std::string file(const std::string& name, const std::string& text) const {
        spit(dir / name, text);
        return (dir / name).string();
    }
    // The files of the test's directory, so a test can see that nothing was left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The chart's texts after the renderer has opened `solution` as `kind` and run `actions`.
    std::vector<std::string> chartTexts(const std::string& kind, const std::string& solution,
                                        std::vector<std::string> actions, std::vector<wmf::Prim>* prims = nullptr) {
        std::vector<std::string> args = {"--kind", kind, solution};
        args.insert(args.end(), actions.begin(), actions.end());
        args.push_back("--metafile");
        args.push_back((dir / "chart.wmf").string());
        Result r = run(kRender, args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<wmf::Prim> p = wmf::primitives((dir / "chart.wmf").string());
        std::vector<std::string> texts;
        for (const auto& q : p)
            if (q.type == wmf::Prim::Text) texts.push_back(q.text);
        if (prims) *prims = p;
        return texts;
    }
};

// The THD a chart label gives ("..., THD =  8.0%, ..."), or NaN.
double labelThd(const std::vector<std::string>& texts, const std::string& start) {
    for (const auto& t : texts) {
        if (t.compare(0, start.size(), start) != 0) continue;
        size_t at = t.find("THD =");
        if (at != std::string::npos) return std::strtod(t.c_str() + at + 5, nullptr);
    }
    return NAN;
}

const char kTiny[] =
    "Freq, Harmonic, V1, VAngle1, I1, IAngle1\r\n"
    "60, 1.00000, 7200, -30, 100, -60\r\n"
    "300, 5.00000, 144, 10, 20, 170\r\n"
    "420, 7.00000, 72, -200.5, 2.94998E-009, 0\r\n";

// Each kind's file as the readers take it, column for column: the header lines of the kind, the
// records grouped by order with every item in each, exactly the kind's numbers, names in quotes.
TEST_F(Import, WritesEachKindInItsLayout) {
    std::string a = file("Study_Mon_pcc_2.csv", kTiny);
    std::string b = file("b.csv", kTiny);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"vsoln", "--title", "Case A", a, "LOAD 12=" + b},
         "Case A\n"
         "BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "VOLTAGES IN PERCENT OF THE FUNDAMENTAL, CURRENTS IN PERCENT OF THE FUNDAMENTAL, ANGLES IN DEGREES\n"
         "    ORDER,   BUS,         VMAG,      VANG,         IMAG,      IANG,NAME\n"
         "  1.00000,     1, 1.000000E+02,  -30.0000, 1.000000E+02,  -60.0000,\"pcc\"\n"
         "  1.00000,     2, 1.000000E+02,  -30.0000, 1.000000E+02,  -60.0000,\"LOAD 12\"\n"
         "  5.00000,     1, 2.000000E+00,   10.0000, 2.000000E+01,  170.0000,\"pcc\"\n"
         "  5.00000,     2, 2.000000E+00,   10.0000, 2.000000E+01,  170.0000,\"LOAD 12\"\n"
         "  7.00000,     1, 1.000000E+00, -200.5000, 2.949980E-09,    0.0000,\"pcc\"\n"
         "  7.00000,     2, 1.000000E+00, -200.5000, 2.949980E-09,    0.0000,\"LOAD 12\"\n"},
        {{"vsoln", "--base-volts", "14400", "--base-amps=50", a},
         "Imported from 1 OpenDSS monitor export\n"
         "BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "VOLTAGES IN PERCENT OF 14400 V, CURRENTS IN PERCENT OF 50 A, ANGLES IN DEGREES\n"
         "    ORDER,   BUS,         VMAG,      VANG,         IMAG,      IANG,NAME\n"
         "  1.00000,     1, 5.000000E+01,  -30.0000, 2.000000E+02,  -60.0000,\"pcc\"\n"
         "  5.00000,     1, 1.000000E+00,   10.0000, 4.000000E+01,  170.0000,\"pcc\"\n"
         "  7.00000,     1, 5.000000E-01, -200.5000, 5.899960E-09,    0.0000,\"pcc\"\n"},
        {{"isoln", "SUB:Pcc=" + a, "pcc:T4/LV=" + b, "sub:PCC=" + b},
         "Imported from 3 OpenDSS monitor exports\n"
         "BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n"
         "    ORDER,  FROM,    TO, CKT,         IMAG,      IANG,FROM NAME,TO NAME\n"
         "  1.00000,     1,     2,   1, 1.000000E+02,  -60.0000,\"SUB\",\"Pcc\"\n"
         "  1.00000,     2,     3,   1, 1.000000E+02,  -60.0000,\"Pcc\",\"T4/LV\"\n"
         "  1.00000,     1,     2,   2, 1.000000E+02,  -60.0000,\"SUB\",\"Pcc\"\n"
         "  5.00000,     1,     2,   1, 2.000000E+01,  170.0000,\"SUB\",\"Pcc\"\n"
         "  5.00000,     2,     3,   1, 2.000000E+01,  170.0000,\"Pcc\",\"T4/LV\"\n"
         "  5.00000,     1,     2,   2, 2.000000E+01,  170.0000,\"SUB\",\"Pcc\"\n"
         "  7.00000,     1,     2,   1, 2.949980E-09,    0.0000,\"SUB\",\"Pcc\"\n"
         "  7.00000,     2,     3,   1, 2.949980E-09,    0.0000,\"Pcc\",\"T4/LV\"\n"
         "  7.00000,     1,     2,   2, 2.949980E-09,    0.0000,\"SUB\",\"Pcc\"\n"},
        {{"zsoln", "--amps", "2", "--source-angle", "-170", a, "far=" + b},
         "Imported from 2 OpenDSS monitor exports\n"
         "IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "SCAN SOURCE 2 A AT -170 DEGREES INTO BUS 1; PAIR 1,1 DRIVING POINT, 1,K TRANSFER\n"
         "IMPEDANCES IN OHMS, ANGLES IN DEGREES\n"
         "    ORDER,   BUS,   BUS,         ZMAG,      ZANG,NAME,NAME\n"
         "  1.00000,     1,     1, 3.600000E+03,  140.0000,\"pcc\",\"pcc\"\n"
         "  1.00000,     1,     2, 3.600000E+03,  140.0000,\"pcc\",\"far\"\n"
         "  5.00000,     1,     1, 7.200000E+01,  180.0000,\"pcc\",\"pcc\"\n"
         "  5.00000,     1,     2, 7.200000E+01,  180.0000,\"pcc\",\"far\"\n"
         "  7.00000,     1,     1, 3.600000E+01,  -30.5000,\"pcc\",\"pcc\"\n"
         "  7.00000,     1,     2, 3.600000E+01,  -30.5000,\"pcc\",\"far\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"-o", "out.csv"});
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(dir / "out.csv"), c.expected) << c.args[0];
    }
}

// One export written in every style the two builds of OpenDSS and a spreadsheet give it: the
// same solution file from each.
TEST_F(Import, ReadsEveryStyleOfExportAlike) {
    const std::string styles[] = {
        kTiny,
        "Freq,Harmonic,V1,VAngle1,I1,IAngle1\n60,1.00000,7200,-30,100,-60\n300,5.00000,144,10,20,170\n"
        "420,7.00000,72,-200.5,2.94998e-09,0",
        "\xEF\xBB\xBF Freq , Harmonic , V1 , VAngle1 , I1 , IAngle1 ,\n\n 60 , 1.00000 , 7.2E+003 , -30 , 100 , -60 ,\n"
        "300 ,5 ,144.0, 10, 20, 170\r\n\r\n420, 7.0, +72, -200.50, 2.94998E-009, -0\n\n",
    };
    std::string first;
    for (const std::string& s : styles) {
        std::string in = file("x_Mon_m_1.csv", s);
        Result r = run(kImport, {"vsoln", "-o", "out.csv", in}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string out = slurp(dir / "out.csv");
        if (first.empty()) first = out;
        EXPECT_EQ(out, first) << s;
    }
    EXPECT_NE(first.find("  7.00000,     1, 1.000000E+00, -200.5000, 2.949980E-09,"), std::string::npos) << first;
}

// Names: NAME= first, else the monitor's from the file name, cut to 13 characters; isoln buses
// numbered by first appearance, whatever their case, parallel branches on further circuits.
TEST_F(Import, NamesAndNumbersItems) {
    std::string in = file("IEEE_519_Mon_mpcc_1.csv", kTiny);
    file("plain.csv", kTiny);
    file("feeder_Mon_a_very_long_monitor_name_12.csv", kTiny);
    file("x_Mon_tail_v2.csv", kTiny);
    fs::create_directories(dir / "dir=x");
    Result r = run(kImport, {"vsoln", "-o", "out.csv", in, "plain.csv", "feeder_Mon_a_very_long_monitor_name_12.csv",
                      "./x_Mon_tail_v2.csv", "Fourteen chars=plain.csv", "./dir=x/../plain.csv"},
            dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = splitLines(slurp(dir / "out.csv"));
    ASSERT_GE(lines.size(), 10u);
    const char* names[] = {"\"mpcc\"", "\"plain\"", "\"a_very_long_m\"", "\"tail_v2\"", "\"Fourteen char\"",
                           "\"plain\""};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(lines[4 + k].substr(10, 6), "     " + std::to_string(k + 1)) << lines[4 + k];
        EXPECT_EQ(lines[4 + k].substr(lines[4 + k].find('"')), names[k]);
    }
}

// Through the renderer: each conversion opens as its kind and its charts carry the THD the
// exports give, for the block and conductor asked for.
TEST_F(Import, VoltageChartsCarryTheExportsThd) {
    std::string pcc = data("feeder_Mon_pcc_1.csv"), load = data("feeder_Mon_load12_1.csv");
    auto pccBlocks = readExport(pcc), loadBlocks = readExport(load);
    ASSERT_EQ(pccBlocks.size(), 3u);
    ASSERT_EQ(loadBlocks.size(), 3u);
    struct Case {
        std::vector<std::string> options;
        size_t block;
        int phase;
    } cases[] = {{{}, 2, 1}, {{"--block", "1", "--phase", "3"}, 0, 3}, {{"--block=2", "--base-volts", "7200"}, 1, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"vsoln", "-o", "v.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(pcc);
        if (c.phase == 1) args.push_back(load);  // the load's monitor has one conductor
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> texts = chartTexts("vsoln", "v.csv", {"--plot", "1:v", "--plot", "1:i"});
        std::string p = std::to_string(c.phase);
        EXPECT_NEAR(labelThd(texts, "   1-v pcc,"), thd(pccBlocks[c.block], "V" + p), 0.051) << c.block;
        EXPECT_NEAR(labelThd(texts, "   1-i pcc,"), thd(pccBlocks[c.block], "I" + p), 0.051) << c.block;
        if (c.phase == 1) {
            texts = chartTexts("vsoln", "v.csv", {"--plot", "2:v", "--plot", "2:i"});
            EXPECT_NEAR(labelThd(texts, "   2-v load12,"), thd(loadBlocks[c.block], "V1"), 0.051);
            EXPECT_NEAR(labelThd(texts, "   2-i load12,"), thd(loadBlocks[c.block], "I1"), 0.051);
        }
    }
    // The blocks differ, so the test tells them apart.
    EXPECT_GT(std::fabs(thd(pccBlocks[2], "V1") - thd(pccBlocks[0], "V1")), 1.0);
    EXPECT_GT(std::fabs(thd(pccBlocks[0], "V3") - thd(pccBlocks[0], "V1")), 0.5);
}

TEST_F(Import, BranchChartsCarryTheExportsThd) {
    std::string pcc = data("feeder_Mon_pcc_1.csv"), load = data("feeder_Mon_load12_1.csv");
    auto pccBlocks = readExport(pcc), loadBlocks = readExport(load);
    Result r = run(kImport, {"isoln", "-o", "i.csv", "--phase", "2", "--block", "2", "SUB:PCC=" + pcc, "PCC:LOAD 12=" + load},
                   dir);
    // Only the load export lacks conductor 2.
    ASSERT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find(load + ":1: no column I2"), 0u) << r.err;
    r = run(kImport, {"isoln", "-o", "i.csv", "--block", "2", "SUB:PCC=" + pcc, "PCC:LOAD 12=" + load}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts = chartTexts("isoln", "i.csv", {"--plot", "1,2", "--plot", "2,3"});
    EXPECT_NEAR(labelThd(texts, "    1 SUB ->     2 PCC,"), thd(pccBlocks[1], "I1"), 0.051);
    EXPECT_NEAR(labelThd(texts, "    2 PCC ->     3 LOAD 12,"), thd(loadBlocks[1], "I1"), 0.051);
}

// A scan: the driving-point curve peaks at the resonance of the export (order 11 of 1, 1.5, ...,
// 25 with two fractional orders more), on decades set by |V| / amps.
TEST_F(Import, ScanChartsShowTheExportsResonance) {
    std::string cap = data("scan_Mon_cap_1.csv"), sub = data("scan_Mon_sub_1.csv");
    auto capRows = readExport(cap).at(0);
    ASSERT_EQ(capRows.size(), 51u);
    size_t peak = 0;
    for (size_t k = 0; k < capRows.size(); ++k)
        if (capRows[k]["V1"] > capRows[peak]["V1"]) peak = k;
    ASSERT_EQ(capRows[peak]["Harmonic"], 11.0);
    struct Case {
        std::vector<std::string> options;
        const char* top;
        const char* bottom;
    } cases[] = {{{}, "1e+02", "1e-01"}, {{"--amps", "10"}, "1e+01", "1e-02"}, {{"--phase", "3", "--amps=0.1"}, "1e+03", "1e+00"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zsoln", "-o", "z.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(cap);
        args.push_back(sub);
        if (c.options.size() && c.options[0] == "--phase") args.pop_back();  // the substation export has one conductor
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<wmf::Prim> prims;
        std::vector<std::string> texts = chartTexts("zsoln", "z.csv", {"--plot", "1,1"}, &prims);
        // The decade labels, top first.
        std::vector<std::string> decades;
        for (const auto& t : texts)
            if (t.size() == 5 && t[1] == 'e') decades.push_back(t);
        ASSERT_FALSE(decades.empty());
        EXPECT_EQ(decades.front(), c.top);
        EXPECT_EQ(decades.back(), c.bottom);
        // The magnitude curve: its highest point stands at the order of the resonance.
        std::vector<std::pair<int, int>> points;
        for (const auto& q : prims)
            if (q.type == wmf::Prim::Line && q.color == RGB(255, 0, 0) && q.y1 < 207 && q.y0 < 207) {
                points.push_back({q.x0, q.y0});
                points.push_back({q.x1, q.y1});
            }
        ASSERT_FALSE(points.empty());
        std::vector<int> xs;
        for (auto& p : points) xs.push_back(p.first);
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        ASSERT_EQ(xs.size(), capRows.size());
        auto top = std::min_element(points.begin(), points.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(std::find(xs.begin(), xs.end(), top->first) - xs.begin(), static_cast<long>(peak));
    }
    // Both pairs open; the transfer pair carries the second monitor's name.
    Result r = run(kImport, {"zsoln", "-o", "z.csv", cap, sub}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts = chartTexts("zsoln", "z.csv", {"--plot", "1,1", "--plot", "1,2"});
    EXPECT_NE(std::find(texts.begin(), texts.end(), "    2 sub"), texts.end());
}

// Refused inputs: one "FILE:LINE: reason" line, exit 1, and OUT as it was, nothing beside it.
TEST_F(Import, RefusesBadInputAndWritesNothing) {
    const std::string header = "Freq, Harmonic, V1, VAngle1, I1, IAngle1\n";
    const std::string good = header + "60, 1.00000, 7200, -30, 100, -60\n300, 5.00000, 144, 10, 20, 170\n";
    struct Case {
        const char* what;
        std::string kind;
        std::string text;             // the export x.csv (none when empty, unless `empty`)
        std::vector<std::string> extra;
        std::string message;          // after "x.csv" (or as given when it starts with '/')
    } cases[] = {
        {"no fundamental", "vsoln", header + "180, 3.00000, 1, 0, 1, 0\n300, 5.00000, 1, 0, 1, 0\n", {},
         ":2: block 1 has no order 1: vsoln needs the fundamental"},
        {"no fundamental in the last block", "isoln",
         good + "180, 3.00000, 1, 0, 1, 0\n300, 5.00000, 1, 0, 1, 0\n", {}, ":4: block 2 has no order 1"},
        {"a time-mode export", "vsoln", "hour, t(sec), V1, VAngle1, I1, IAngle1\n1, 0, 7200, 0, 100, 0\n", {},
         ":1: not an OpenDSS harmonic-mode monitor export"},
        {"a power monitor", "isoln", "Freq, Harmonic, P1 (kW), Q1 (kvar)\n60, 1.00000, 1, 1\n", {},
         ":1: not an OpenDSS harmonic-mode monitor export"},
        {"a short row", "vsoln", good + "420, 7.00000, 1, 0, 1\n", {}, ":4: 5 fields where the header has 6"},
        {"a long row", "zsoln", good + "420, 7.00000, 1, 0, 1, 0, 9\n", {}, ":4: 7 fields where the header has 6"},
        {"not a number", "vsoln", good + "420, 7.00000, 1, 0, -nan, 0\n", {}, ":4: column I1: not a readable number: '-nan'"},
        {"a number of two points", "zsoln", header + "60, 1.0.0, 1, 0, 1, 0\n", {}, ":2: column Harmonic: not a readable number: '1.0.0'"},
        {"beyond single precision", "vsoln", good + "420, 7.00000, 1e39, 0, 1, 0\n", {}, ":4: column V1: not a readable number: '1e39'"},
        {"order zero", "zsoln", header + "0, 0.00000, 1, 0, 1, 0\n", {}, ":2: harmonic order 0.00000: not above 0"},
        {"no such conductor", "vsoln", good, {"--phase", "2"},
         ":1: no column V2: the monitor has 1 conductor and vsoln needs V, VAngle, I and IAngle"},
        {"no such block", "vsoln", good, {"--block", "2"}, ": no block 2: the export holds 1 solve"},
        {"an empty file", "vsoln", "\n\n", {}, ": empty: not a monitor export"},
        {"a header alone", "zsoln", header, {}, ": a header but no rows"},
        {"a missing file", "vsoln", "", {}, ": cannot open: No such file or directory"},
        {"a zero fundamental", "vsoln", header + "60, 1.00000, 0, 0, 100, -60\n300, 5.00000, 144, 10, 20, 170\n", {},
         ":2: the fundamental voltage is 0 but order 5 has 144 V: give --base-volts"},
        {"exports of other orders", "vsoln", good, {"y.csv"},
         "/y.csv:4: order 7 is not in x.csv (block 1): the exports must hold the same orders"},
        {"a bad second export", "vsoln", good, {"z.csv"}, "/z.csv:2: 5 fields where the header has 6"},
    };
    file("y.csv", good + "420, 7.00000, 1, 0, 1, 0\n");
    file("z.csv", header + "60, 1.00000, 7200, -30, 100\n");
    for (const Case& c : cases) {
        fs::remove(dir / "x.csv");
        if (!c.text.empty()) file("x.csv", c.text);
        file("out.csv", "the old file\n");
        std::vector<std::string> before = listing();
        std::vector<std::string> args = {c.kind, "-o", "out.csv"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto at = std::find(args.begin(), args.end(), "y.csv");
        if (at == args.end()) at = std::find(args.begin(), args.end(), "z.csv");
        args.insert(at, c.kind == "isoln" ? "A:B=x.csv" : "x.csv");
        if (c.kind == "isoln")
            for (auto& a : args)
                if (a == "y.csv" || a == "z.csv") a = "B:C=" + a;
        Result r = run(kImport, args, dir);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        std::string expected = c.message[0] == '/' ? c.message.substr(1) : "x.csv" + c.message;
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_EQ(slurp(dir / "out.csv"), "the old file\n") << c.what;
        EXPECT_EQ(listing(), before) << c.what;
    }
}

// Wrong arguments: exit 2 with one line, nothing written; --help and --version exit 0.
TEST_F(Import, RefusesWrongArguments) {
    file("m.csv", kTiny);
    const std::vector<std::string> cases[] = {
        {},
        {"psoln", "-o", "out.csv", "m.csv"},
        {"vsoln", "m.csv"},
        {"vsoln", "-o", "out.csv"},
        {"vsoln", "-o"},
        {"vsoln", "-o", "out.csv", "--phase", "0", "m.csv"},
        {"vsoln", "-o", "out.csv", "--phase", "1.5", "m.csv"},
        {"vsoln", "-o", "out.csv", "--block", "last", "m.csv"},
        {"vsoln", "-o", "out.csv", "--amps", "2", "m.csv"},
        {"zsoln", "-o", "out.csv", "--base-volts", "7200", "m.csv"},
        {"isoln", "-o", "out.csv", "--source-angle", "30", "A:B=m.csv"},
        {"zsoln", "-o", "out.csv", "--amps", "0", "m.csv"},
        {"zsoln", "-o", "out.csv", "--amps=-1", "m.csv"},
        {"vsoln", "-o", "out.csv", "--base-amps", "inf", "m.csv"},
        {"zsoln", "-o", "out.csv", "--source-angle", "", "m.csv"},
        {"isoln", "-o", "out.csv", "m.csv"},
        {"isoln", "-o", "out.csv", "AB=m.csv"},
        {"isoln", "-o", "out.csv", "A:a=m.csv"},
        {"isoln", "-o", "out.csv", ":B=m.csv"},
        {"vsoln", "-o", "out.csv", "say \"hi\"=m.csv"},
        {"vsoln", "-o", "out.csv", "=m.csv"},
        {"vsoln", "-o", "out.csv", "NAME="},
        {"vsoln", "-o", "out.csv", "--title", "two\nlines", "m.csv"},
        {"vsoln", "-o", "out.csv", "--colour", "m.csv"},
    };
    for (const auto& args : cases) {
        Result r = run(kImport, args, dir);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_EQ(r.err.compare(0, 17, "zavrikon-import: "), 0) << shown << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << shown;
    }
    for (const std::vector<std::string>& ok : {std::vector<std::string>{"--help"}, {"zsoln", "-o", "o.csv", "-h"}}) {
        Result r = run(kImport, ok, dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.compare(0, 22, "usage: zavrikon-import"), 0) << r.out;
        EXPECT_NE(r.out.find("--source-angle DEG"), std::string::npos);
    }
    Result r = run(kImport, {"--version"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.compare(0, 16, "zavrikon-import "), 0) << r.out;
}

// A file that cannot be written leaves the old one whole and nothing beside it; a device is
// written in place.
TEST_F(Import, AFailedWriteLeavesNothing) {
    std::string in = file("m.csv", kTiny);
    file("out.csv", "the old file\n");
    Result r = run(kImportFaults, {"vsoln", "-o", "out.csv", in}, dir, "ZV_IMPORT_FAIL_WRITE=1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "out.csv: cannot write: No space left on device\n");
    EXPECT_EQ(slurp(dir / "out.csv"), "the old file\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"m.csv", "out.csv"}));

    r = run(kImportFaults, {"vsoln", "-o", "out.csv", in}, dir);  // the same build without the fault
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(dir / "out.csv").compare(0, 14, "Imported from "), 0);

    r = run(kImport, {"vsoln", "-o", "no/such/dir/out.csv", in}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "no/such/dir/out.csv: cannot create: No such file or directory\n");

    if (fs::exists("/dev/full")) {
        r = run(kImport, {"vsoln", "-o", "/dev/full", in}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "/dev/full: cannot write: No space left on device\n");
    }
    r = run(kImport, {"vsoln", "-o", "-", in}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, slurp(dir / "out.csv"));

    // A link to the file: the file is replaced, the link stays, the file's permissions too.
    fs::create_directories(dir / "real");
    spit(dir / "real" / "target.csv", "the old file\n");
    fs::permissions(dir / "real" / "target.csv", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/target.csv", dir / "link.csv");
    r = run(kImport, {"vsoln", "-o", "link.csv", in}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(slurp(dir / "real" / "target.csv"), slurp(dir / "out.csv"));
    EXPECT_EQ(fs::status(dir / "real" / "target.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

}  // namespace
