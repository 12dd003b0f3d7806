// Two cases of one network compared: the renderer's --against and the report's, on the plant
// before and after its tuned filter (tests/data/plant_*, written by make_cases.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

std::string study_format(double d) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", d);
    return s;
}

const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kReport = std::string(ZV_BINARY_DIR) + "/zavrikon-report";
const std::string kData = std::string(ZV_TEST_DATA) + "/";

using Result = harness::CommandResult;

Result render(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), kRender);
    return harness::runCommand(args, cwd);
}

Result report(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), kReport);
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

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(splitCsvLine(line));
    return rows;
}

std::vector<std::vector<std::string>> readCsv(const std::string& path) { return csvRows(harness::fileText(path)); }

// A CSV table's rows by key (the n-th of a key as KEY#n where a key repeats) and column name.
typedef std::map<std::string, std::map<std::string, std::string>> KeyedRows;
KeyedRows keyed(const std::string& text) {
    std::vector<std::vector<std::string>> rows = csvRows(text);
    KeyedRows out;
    for (size_t i = 1; i < rows.size(); i++) {
        std::string key = rows[i][0];
        for (int n = 2; out.count(key); n++) key = rows[i][0] + "#" + std::to_string(n);
        for (size_t c = 0; c < rows[0].size() && c < rows[i].size(); c++) out[key][rows[0][c]] = rows[i][c];
    }
    return out;
}

// The THD of every item of a fixture, in percent of its fundamental, by the report's key: bus
// voltages and currents (BUS:v, BUS:i) of a vsoln file, branches (FROM,TO) of an isoln file.
std::map<std::string, double> fixtureThd(const std::string& file) {
    std::map<std::string, std::map<int, double>> mags;
    bool bus = file.find("vsoln") != std::string::npos;
    std::istringstream in(harness::fileText(kData + file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = splitCsvLine(line);
        if (f.size() < 7 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
        int h = static_cast<int>(std::lround(std::atof(f[0].c_str())));
        if (bus) {
            mags[f[1] + ":v"][h] = std::atof(f[2].c_str());
            mags[f[1] + ":i"][h] = std::atof(f[4].c_str());
        } else {
            mags[f[1] + "," + f[2]][h] = std::atof(f[4].c_str());
        }
    }
    std::map<std::string, double> thd;
    for (const auto& [key, m] : mags) {
        if (!m.count(1) || m.at(1) == 0) continue;
        double sum = 0;
        for (const auto& [h, v] : m)
            if (h > 1) sum += v * v;
        thd[key] = std::sqrt(sum) / m.at(1) * 100;
    }
    return thd;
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

// Two files of one name are told apart by their folders, as a study's cases are often kept.
TEST_F(Compare, CasesOfOneFileNameAreNamedByTheirFolders) {
    for (const char* folder : {"after", "before"}) {
        fs::create_directory(dir + "/" + folder);
        fs::copy_file(kData + "plant_" + folder + "_vsoln.csv", dir + "/" + folder + "/plant.csv");
    }
    Result r = render({"after/plant.csv", "--against", "before/plant.csv", "--plot", "3:v", "--data", "n.csv"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readCsv(dir + "/n.csv")[0],
              (std::vector<std::string>{"angle_deg", "3:v DRIVE BUS [after/plant] (%)", "3:v DRIVE BUS [before/plant] (%)"}));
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

// Every column of the comparison of the plant's bus voltages and branch currents: the after case's
// as its own report prints them, the before case's THD and verdict as the fixtures give them (and
// as its own report prints them), the change after minus before, and the change's word; a key of
// one file only is a row whose other side is empty.
TEST_F(Compare, TheReportsColumnsFollowFromBothCases) {
    struct Case {
        const char* kind;
        std::vector<std::string> newKeys, goneKeys;
    } cases[] = {
        {"vsoln", {"7:v", "7:i"}, {"6:v", "6:i", "4:i"}},
        {"isoln", {"4,7"}, {"2,6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string after = std::string("plant_after_") + c.kind + ".csv", before = std::string("plant_before_") + c.kind + ".csv";
        std::vector<std::string> limits{"--kv", "13.8", "--isc-il", "20", "--format", "csv"};
        std::vector<std::string> args{kData + after, "--against", kData + before};
        args.insert(args.end(), limits.begin(), limits.end());
        Result r = report(args, dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;  // the filter's own current exceeds, and nothing got worse
        KeyedRows rows = keyed(r.out);
        std::vector<std::string> one{kData + after}, other{kData + before};
        one.insert(one.end(), limits.begin(), limits.end());
        other.insert(other.end(), limits.begin(), limits.end());
        KeyedRows alone = keyed(report(one, dir).out), beforeAlone = keyed(report(other, dir).out);
        std::map<std::string, double> thdA = fixtureThd(after), thdB = fixtureThd(before);
        ASSERT_EQ(rows.size(), alone.size() + c.goneKeys.size());
        for (const std::string& k : c.newKeys) EXPECT_EQ(rows[k]["change"], "new") << k;
        for (const std::string& k : c.goneKeys) EXPECT_EQ(rows[k]["change"], "gone") << k;
        for (auto& [key, row] : rows) {
            SCOPED_TRACE(key);
            bool inAfter = alone.count(key), inBefore = beforeAlone.count(key);
            ASSERT_TRUE(inAfter || inBefore);
            // The after case's columns are its own report's; a gone row keeps only its key and name.
            for (const auto& [column, value] : inAfter ? alone[key] : beforeAlone[key]) {
                if (inAfter || column == "key" || column == "name")
                    EXPECT_EQ(row[column], value) << column;
                else
                    EXPECT_EQ(row[column], "") << column;
            }
            if (!inBefore) {
                for (const char* col : {"thd_before_percent", "thd_change_percent", "verdict_before"})
                    EXPECT_EQ(row[col], "") << col;
                continue;
            }
            EXPECT_NEAR(std::atof(row["thd_before_percent"].c_str()), thdB[key], 0.051);
            EXPECT_EQ(row["thd_before_percent"], beforeAlone[key]["thd_percent"]);
            EXPECT_EQ(row["verdict_before"], beforeAlone[key]["verdict"]);
            if (!inAfter) continue;
            EXPECT_NEAR(std::atof(row["thd_percent"].c_str()), thdA[key], 0.051);
            double change = std::atof(row["thd_percent"].c_str()) - std::atof(row["thd_before_percent"].c_str());
            EXPECT_EQ(row["thd_change_percent"], change > -0.05 && change < 0.05 ? "0.0" : study_format(change));
            // Better: the verdict or the percent of limit fell; the same: the drive's own current.
            std::string pa = row["percent_of_limit"], pb = beforeAlone[key]["percent_of_limit"];
            std::string word = row["verdict"] == "exceeds" && row["verdict_before"] == "ok"   ? "worse"
                               : row["verdict"] == "ok" && row["verdict_before"] == "exceeds" ? "better"
                               : pa.empty() || pb.empty()
                                   ? (change > 0.05 ? "worse" : change < -0.05 ? "better" : "same")
                               : std::atof(pa.c_str()) - std::atof(pb.c_str()) > 0.05  ? "worse"
                               : std::atof(pa.c_str()) - std::atof(pb.c_str()) < -0.05 ? "better"
                                                                                      : "same";
            EXPECT_EQ(row["change"], word);
        }
        EXPECT_EQ(rows[c.kind == std::string("vsoln") ? "3:v" : "2,4"]["change"], "better");
        EXPECT_EQ(rows[c.kind == std::string("vsoln") ? "3:i" : "2,3"]["change"], "same");
    }
}

// The exit status gates a design change: 4 when a row got worse, whether or not one exceeds; 3
// when one exceeds and none got worse; 0 otherwise. A table of the higher orders only, which the
// filter raises, makes the plant worse with it.
TEST_F(Compare, TheExitSaysWhetherAnythingGotWorse) {
    std::ofstream(dir + "/high.limits") << "standard = the orders above the 10th\n11-25 = 0.5\n";
    const std::string a = kData + "plant_after_vsoln.csv", b = kData + "plant_before_vsoln.csv";
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* worse;  // a key that got worse, if any
    } cases[] = {
        {{a, "--against", b, "--kv", "13.8"}, 0, nullptr},
        {{a, "--against", b, "--kv", "13.8", "--isc-il", "20"}, 3, nullptr},
        {{b, "--against", a, "--kv", "13.8"}, 4, "3:v"},
        {{a, "--against", b, "--standard", dir + "/high.limits"}, 4, "3:v"},
        {{a, "--against", b}, 0, nullptr},
        {{a, "--against", a, "--kv", "13.8", "--isc-il", "20"}, 3, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format", "csv"});
        SCOPED_TRACE(args[0] + " " + args[2] + " " + (args.size() > 4 ? args[4] : ""));
        Result r = report(args, dir);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        KeyedRows rows = keyed(r.out);
        if (c.worse) {
            EXPECT_EQ(rows[c.worse]["change"], "worse");
        }
        if (args[0] == args[2]) {
            for (auto& [key, row] : rows) EXPECT_EQ(row["change"], "same") << key;
        }
    }
}

// Each resonance of the after case is the nearest of its pair and kind in the before case within
// two orders: the parallel resonance moved from above the 5th to below the tuned 4.7th, the series
// resonances the filter made are new, the spare feeder's are gone.
TEST_F(Compare, ResonancesAreMatchedToTheNearestOfTheirKind) {
    const std::string a = kData + "plant_after_zsoln.csv", b = kData + "plant_before_zsoln.csv";
    Result r = report({a, "--against", b, "--format", "csv"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows = csvRows(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"key", "name", "resonance", "order", "zmag", "zangle", "q", "hz", "near",
                                                 "order_before", "zmag_before", "q_before", "change"}));
    KeyedRows beforeAlone = keyed(report({b, "--format", "csv"}, dir).out);
    auto beforeRow = [&](const std::string& key, const std::string& kind) {
        for (auto& [k, row] : beforeAlone)
            if (row["key"] == key && row["resonance"] == kind) return row;
        return std::map<std::string, std::string>();
    };
    std::map<std::string, int> changes;
    for (size_t i = 1; i < rows.size(); i++) {
        std::map<std::string, std::string> row;
        for (size_t k = 0; k < rows[0].size(); k++) row[rows[0][k]] = rows[i][k];
        SCOPED_TRACE(row["key"] + " " + row["resonance"] + " " + row["change"]);
        changes[row["change"]]++;
        std::map<std::string, std::string> was = beforeRow(row["key"], row["resonance"]);
        if (row["change"] == "moved") {
            EXPECT_EQ(row["order_before"], was["order"]);
            EXPECT_EQ(row["zmag_before"], was["zmag"]);
            EXPECT_EQ(row["q_before"], was["q"]);
            if (row["resonance"] == "parallel") {
                EXPECT_LT(std::atof(row["order"].c_str()), 4.7);
                EXPECT_GT(std::atof(row["order_before"].c_str()), 5);
            }
            EXPECT_LE(std::fabs(std::atof(row["order"].c_str()) - std::atof(was["order"].c_str())), 2.0);
        } else if (row["change"] == "new") {
            EXPECT_EQ(row["order_before"] + row["zmag_before"] + row["q_before"], "");
            // Nothing of its kind within two orders in the before case.
            std::map<std::string, std::string> near = beforeRow(row["key"], row["resonance"]);
            if (!near.empty() && row["resonance"] == "series") {
                EXPECT_GT(std::fabs(std::atof(row["order"].c_str()) - std::atof(near["order"].c_str())), 2.0);
            }
        } else {
            ASSERT_EQ(row["change"], "gone");
            EXPECT_EQ(row["order"] + row["zmag"] + row["q"], "");
            EXPECT_FALSE(row["order_before"].empty());
        }
    }
    EXPECT_EQ(changes["moved"], 6);  // the five parallel resonances' four pairs still there, two rising ends
    EXPECT_EQ(changes["gone"], 5);   // 6,6's three, and the series resonances of 3,3 and 5,5 near the 17th and 13th
    EXPECT_EQ(changes["new"], 9);
}

// For a reader the items whose verdict changed come first, then those of one case only, then the
// rest by the size of their change; the heading names both files and the closing line counts the
// changes. --top takes the first of that order, --exceeding the rows whose after case exceeds.
TEST_F(Compare, AReaderSeesTheChangedItemsFirst) {
    const std::string a = kData + "plant_after_vsoln.csv", b = kData + "plant_before_vsoln.csv";
    Result r = report({a, "--against", b, "--kv", "13.8", "--format", "md"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> keys, changes;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| key", 0) == 0) continue;
        std::vector<std::string> cells;
        for (size_t at = 2; at < line.size();) {
            size_t end = line.find(" |", at);
            cells.push_back(line.substr(at, end - at));
            at = end + 3;
        }
        keys.push_back(cells.front());
        changes.push_back(cells.back());
        if (keys.size() == 7) break;  // the bus voltages' table
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"better", "better", "better", "better", "better", "new", "gone"}));
    // The five by the fall of their percent of limit: THD before over 5 % against after's.
    KeyedRows rows = keyed(report({a, "--against", b, "--kv", "13.8", "--format", "csv"}, dir).out);
    double last = HUGE_VAL;
    for (size_t i = 0; i < 5; i++) {
        double fall = std::atof(rows[keys[i]]["thd_before_percent"].c_str()) - std::atof(rows[keys[i]]["thd_percent"].c_str());
        EXPECT_LE(fall, last + 0.1) << keys[i];
        last = fall;
    }
    EXPECT_NE(r.out.find("## Bus voltages, judged by IEEE 519-2014 Table 1, 13.8 kV: " + a + " against " + b), std::string::npos);
    EXPECT_NE(r.out.find("5 better, 1 new (after only) and 1 gone (before only) against " + b), std::string::npos);

    Result top = report({a, "--against", b, "--kv", "13.8", "--isc-il", "20", "--top", "1", "--format", "csv"}, dir);
    EXPECT_EQ(top.exitCode, 3);
    EXPECT_EQ(csvRows(top.out).size(), 3u);  // the header, one voltage, one current
    Result over = report({a, "--against", b, "--kv", "13.8", "--isc-il", "20", "--exceeding", "--format", "csv"}, dir);
    KeyedRows exceeding = keyed(over.out);
    EXPECT_EQ(exceeding.size(), 2u);  // the drive's current and the filter's
    for (auto& [key, row] : exceeding) EXPECT_EQ(row["verdict"], "exceeds") << key;
}

// BEFORE is checked as Open checks a file of FILE's kind before either is read: a file of another
// kind is a usage error, one that cannot be read is refused in the program's words and named.
TEST_F(Compare, TheReportRefusesWhatCannotBeCompared) {
    const std::string av = kData + "plant_after_vsoln.csv";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    } cases[] = {
        {{av, "--against", kData + "plant_before_isoln.csv"}, 2,
         "zavrikon-report: --against " + kData + "plant_before_isoln.csv: its first record is isoln's, but " + av +
             " is vsoln: the two cases must be of one kind\n"},
        {{"--kind", "zsoln", kData + "plant_after_zsoln.csv", "--against", av}, 2,
         "zavrikon-report: --against " + av + ": its first record is vsoln's, but " + kData +
             "plant_after_zsoln.csv is zsoln: the two cases must be of one kind\n"},
        {{av, "--against", kData + "nothing.csv"}, 1,
         "File Reading Error: Data file cannot be opened for reading (--against " + kData + "nothing.csv)\n"},
        {{av, "--against", kData}, 1,
         "File Reading Error: Data file cannot be opened for reading (--against " + kData + ")\n"},
        {{av, "--against", av, "--against", av}, 2,
         "zavrikon-report: --against is given twice (FILE is compared with one BEFORE)\n"},
        {{av, "--against"}, 2, "zavrikon-report: --against needs a BEFORE file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-o", dir + "/out.csv"});
        Result r = report(args, dir);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir + "/out.csv"));
    }
}

}  // namespace
