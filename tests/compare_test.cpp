// Two cases of one network compared: the renderer's --against, on the plant before and after its
// tuned filter (tests/data/plant_*, written by make_cases.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ZVCOMMON.h"
#include "gdi/gdi.h"
#include "harness.h"
#include "win16.h"

namespace fs = std::filesystem;

namespace {

const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kData = std::string(ZV_TEST_DATA) + "/";

using Result = harness::CommandResult;

Result render(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), kRender);
    return harness::runCommand(args, cwd);
}

std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.push_back(field), field.clear();
        else if (c != '\r') field += c;
    }
    out.push_back(field);
    return out;
}

std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(harness::fileText(path));
    for (std::string line; std::getline(in, line);) rows.push_back(splitCsvLine(line));
    return rows;
}

// A bus's voltage harmonics in a fixture, in percent of its fundamental, by order.
std::map<int, double> busSpectrum(const std::string& file, int bus) {
    std::map<int, double> vmag;
    std::istringstream in(harness::fileText(kData + file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = splitCsvLine(line);
        if (f.size() < 7 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
        if (std::atoi(f[1].c_str()) == bus) vmag[static_cast<int>(std::lround(std::atof(f[0].c_str())))] = std::atof(f[2].c_str());
    }
    std::map<int, double> pct;
    for (const auto& [h, v] : vmag)
        if (h > 1) pct[h] = v / vmag[1] * 100;
    return pct;
}

class Compare : public ::testing::Test {
  protected:
    void SetUp() override { dir = harness::makeScratchDir("zv-compare-"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// Every kind draws each key from FILE and then from --against's file: four plots for two keys,
// each label naming its case; the numbers carry both cases' columns.
TEST_F(Compare, EachKeyIsDrawnFromBothCases) {
    struct Case {
        const char* kind;
        std::vector<std::string> chart;
        std::vector<std::string> keys;
        size_t columns;  // of --data, the first one included
    } cases[] = {
        {"vsoln", {}, {"3:v", "5:i"}, 5},
        {"vsoln", {"--chart", "spectrum"}, {"3:v", "5:i"}, 7},
        {"isoln", {}, {"2,3", "2,4"}, 5},
        {"isoln", {"--chart", "spectrum"}, {"2,3", "2,4"}, 7},
        {"zsoln", {}, {"4,4", "3,4"}, 9},
    };
    for (const Case& c : cases) {
        std::string after = std::string("plant_after_") + c.kind, before = std::string("plant_before_") + c.kind;
        SCOPED_TRACE(after + (c.chart.empty() ? "" : " spectrum"));
        std::vector<std::string> args = c.chart;
        args.insert(args.end(), {kData + after + ".csv", "--against", kData + before + ".csv"});
        for (const std::string& k : c.keys) args.insert(args.end(), {"--plot", k});
        args.insert(args.end(), {"--metafile", "c.met", "--data", "c.csv"});
        Result r = render(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int named[2] = {0, 0};
        for (const wmf::Prim& p : wmf::primitives(dir + "/c.met")) {
            if (p.type != wmf::Prim::Text) continue;
            // A legend line of the impedance chart cuts the case's name to its room.
            named[0] += p.text.find("[plant_a") != std::string::npos;
            named[1] += p.text.find("[plant_b") != std::string::npos;
        }
        // The impedance chart names the case on a line of its own under each pair's two names.
        EXPECT_EQ(named[0], 2);
        EXPECT_EQ(named[1], 2);
        std::vector<std::vector<std::string>> csv = readCsv(dir + "/c.csv");
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv[0].size(), c.columns);
        int headed[2] = {0, 0};
        for (const std::string& h : csv[0]) {
            headed[0] += h.find("[" + after + "]") != std::string::npos;
            headed[1] += h.find("[" + before + "]") != std::string::npos;
        }
        EXPECT_EQ(headed[0], headed[1]);
        EXPECT_EQ(headed[0], c.kind == std::string("zsoln") ? 4 : 2);
    }
}

// The spectrum's change column of an item is after minus before, in points of percent, as the
// fixtures give the two cases' harmonics; empty where neither has the order; headed by the key
// alone with --data-labels legend.
TEST_F(Compare, TheSpectrumsChangeIsAfterMinusBefore) {
    for (bool legend : {false, true}) {
        SCOPED_TRACE(legend ? "legend" : "keys");
        std::vector<std::string> args{"--chart", "spectrum", kData + "plant_after_vsoln.csv", "--against",
                                      kData + "plant_before_vsoln.csv", "--plot", "3:v", "--plot", "4:v"};
        if (legend) args.insert(args.end(), {"--data-labels", "legend"});
        args.insert(args.end(), {"--data", "s.csv"});
        Result r = render(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::vector<std::string>> csv = readCsv(dir + "/s.csv");
        ASSERT_GT(csv.size(), 1u);
        for (int bus : {3, 4}) {
            std::string head = legend ? std::to_string(bus) + ":v change %"
                                      : std::to_string(bus) + (bus == 3 ? ":v DRIVE BUS" : ":v CAP BANK") + " change (%)";
            size_t col = 0;
            while (col < csv[0].size() && csv[0][col] != head) col++;
            ASSERT_LT(col, csv[0].size()) << head;
            std::map<int, double> a = busSpectrum("plant_after_vsoln.csv", bus), b = busSpectrum("plant_before_vsoln.csv", bus);
            int rows = 0;
            for (size_t i = 1; i < csv.size(); i++) {
                int order = std::atoi(csv[i][0].c_str());
                if (!a.count(order)) {
                    EXPECT_EQ(csv[i][col], "") << order;
                    continue;
                }
                EXPECT_NEAR(std::atof(csv[i][col].c_str()), a[order] - b[order], 2e-4) << "order " << order;
                rows++;
            }
            EXPECT_EQ(rows, 8);
            EXPECT_LT(a[5] - b[5], -9) << "the filter sinks the 5th";
        }
    }
}

// A key of one case only stops the run naming that case's file; a file of another kind, or
// --against where it cannot apply, is refused before anything runs. Nothing is written.
TEST_F(Compare, WhatCannotBeComparedIsRefused) {
    const std::string av = kData + "plant_after_vsoln.csv", bv = kData + "plant_before_vsoln.csv";
    const std::string ai = kData + "plant_after_isoln.csv", bi = kData + "plant_before_isoln.csv";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{av, "--against", bv, "--plot", "6:v"},
         "--plot 6:v: bus 6 is not in " + av + "'s selection list (it offers 1:v 2:v 3:v 3:i 4:v 5:v 5:i 7:v ...)"},
        {{av, "--against", bv, "--plot", "7:i"},
         "--plot 7:i: bus 7 is not in " + bv + "'s selection list (it offers 1:v 2:v 3:v 3:i 4:v 4:i 5:v 5:i ...)"},
        {{ai, "--against", bi, "--plot", "2,3", "--plot", "4,7"},
         "--plot 4,7: the branch 4,7 is not in " + bi + "'s selection list (it offers 1,2 2,4 2,5 2,6)"},
        {{ai, "--against", bi, "--plot", "2,3", "--delete", "2,4"},
         "--delete 2,4: the branch 2,4 of " + ai + " is not on the chart (it holds 2,3)"},
        {{av, "--against", bi, "--plot", "3:v"},
         "--against " + bi + ": its first record is isoln's, but " + av + " is vsoln: the two cases must be of one kind"},
        {{"--kind", "zsoln", kData + "plant_after_zsoln.csv", "--against", bv},
         "--against " + bv + ": its first record is vsoln's, but " + kData +
             "plant_after_zsoln.csv is zsoln: the two cases must be of one kind"},
        {{av, "--against", kData + "../../README.md"},
         "--against " + kData + "../../README.md: not a solution file, but " + av +
             " is vsoln: the two cases must be of one kind"},
        {{av, "--against", kData + "nothing.csv"}, kData + "nothing.csv: no such file"},
        {{av, bv, "--against", bv}, "--against compares one FILE with FILE2: give one FILE"},
        {{av, "--against", bv, "--against", bv}, "--against is given twice (one case is compared with FILE's)"},
        {{av, "--case-names", "a,b"}, "--case-names names the two cases of --against FILE2: give --against"},
        {{av, "--plot", "3:v=#ff0000,#00ff00"}, "--plot 3:v=#ff0000,#00ff00: a second colour is for the plot of --against's case"},
        {{av, "--against", bv, "--case-names", "after"},
         "--case-names after: two names, FILE's and --against's, with a comma between (after,before)"},
        {{av, "--against", bv, "--case-names", "a,b,c"},
         "--case-names a,b,c: two names, FILE's and --against's, with a comma between (after,before)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(c.err);
        args.insert(args.end(), {"-o", "x.png"});
        Result r = render(args, dir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "zavrikon-render: " + c.err + "\n");
        EXPECT_FALSE(fs::exists(dir + "/x.png"));
    }
}

// The longest names (13 characters) beside long case names: every label stays on the page and
// keeps its number, THD, largest harmonic and the part of its case's name that tells the two apart;
// each plot takes the colour given for its case.
TEST_F(Compare, LabelsFitAtTheLongestNames) {
    const std::string longA = "after the tuned filter F1 went into service at bus 7 with its reactor",
                      longB = "after the tuned filter F1 was switched out for its yearly maintenance";
    struct Case {
        std::vector<std::string> args;
        int room;
    } cases[] = {
        {{kData + "plant_after_vsoln.csv", "--against", kData + "plant_before_vsoln.csv", "--plot", "2:v=#ff0000,#0000ff",
          "--plot", "5:i"},
         VOLTAGE_LABEL_ROOM},
        {{"--chart", "spectrum", kData + "plant_after_vsoln.csv", "--against", kData + "plant_before_vsoln.csv", "--plot",
          "2:v=#ff0000,#0000ff", "--plot", "5:i"},
         VOLTAGE_LABEL_ROOM},
        {{kData + "plant_after_isoln.csv", "--against", kData + "plant_before_isoln.csv", "--plot", "2,5=#ff0000,#0000ff",
          "--plot", "1,2"},
         CURRENT_LABEL_ROOM},
        {{kData + "plant_after_zsoln.csv", "--against", kData + "plant_before_zsoln.csv", "--plot", "5,5=#ff0000,#0000ff",
          "--plot", "3,4"},
         LEGEND_LINE_ROOM},
    };
    HWND hWnd = harness::start();
    HDC hDC = GetDC(hWnd);
    for (const Case& c : cases) {
        for (bool named : {false, true}) {
            std::vector<std::string> args = c.args;
            SCOPED_TRACE(args[0] + (named ? " named" : ""));
            if (named) args.insert(args.end(), {"--case-names", longA + "," + longB});
            args.insert(args.end(), {"--metafile", "l.met"});
            Result r = render(args, dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            int labels = 0;
            bool red = false, blue = false;
            for (const wmf::Prim& p : wmf::primitives(dir + "/l.met")) {
                if (p.type != wmf::Prim::Text) continue;
                size_t open = p.text.find('[');
                if (open == std::string::npos) continue;
                labels++;
                red = red || p.color == RGB(255, 0, 0);
                blue = blue || p.color == RGB(0, 0, 255);
                int w = LOWORD(GetTextExtent(hDC, p.text.c_str(), static_cast<int>(p.text.size())));
                EXPECT_LE(w, c.room) << p.text;
                int left = (p.align & TA_CENTER) == TA_CENTER ? p.x0 - w / 2 : p.x0;
                EXPECT_GE(left, 0) << p.text;
                EXPECT_LE(left + w, 560) << p.text;
                std::string cased = p.text.substr(open + 1, p.text.find(']', open) - open - 1);
                if (named) {
                    // A case's name is cut from its end; on a label under the chart it keeps what
                    // tells the two apart ("... F1 we" and "... F1 wa").
                    EXPECT_TRUE(longA.rfind(cased, 0) == 0 || longB.rfind(cased, 0) == 0) << p.text;
                    if (c.room != LEGEND_LINE_ROOM) {
                        EXPECT_GE(cased.size(), longA.find("ent") + 1) << p.text;
                    }
                }
                if (c.room != LEGEND_LINE_ROOM) {
                    EXPECT_NE(p.text.find(", THD = "), std::string::npos) << p.text;
                    EXPECT_NE(p.text.find(")="), std::string::npos) << p.text;
                    EXPECT_EQ(std::isdigit(static_cast<unsigned char>(p.text[p.text.find_first_not_of(' ')])), true);
                }
            }
            EXPECT_EQ(labels, 4);
            EXPECT_TRUE(red && blue);
        }
    }
    ReleaseDC(hWnd, hDC);
    harness::stop();
}

}  // namespace
