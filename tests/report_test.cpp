// zavrikon-report end to end: the verdicts at the edges of every IEEE 519 voltage class, branches
// and resonances, refusals as Open refuses, the exit codes, and every figure equal to its chart
// label's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ZVCOMMON.h"
#include "ZVDRAWV.h"
#include "ZVGLOBAL.h"
#include "ZVREADV.h"
#include "gdi/gdi.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kReport = std::string(ZV_BINARY_DIR) + "/zavrikon-report";
const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";

std::string data(const char* name) { return std::string(ZV_TEST_DATA) + "/" + name; }
std::string example(const char* kind) { return kExamples + "/feeder_f2_" + kind + ".csv"; }


std::string slurp(const fs::path& p) { return harness::fileText(p.string()); }

using Result = harness::CommandResult;
using harness::shellQuote;

// Runs a program with its output to files (never a terminal, so the report's default is CSV).
Result run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv);
}

Result report(const std::vector<std::string>& args) { return run(kReport, args); }

using harness::CsvRow;
std::vector<CsvRow> parseCsv(const std::string& text) { return harness::csvRows(text); }

const CsvRow* rowOf(const std::vector<CsvRow>& rows, const std::string& key) {
    for (const CsvRow& r : rows)
        if (r.at("key") == key) return &r;
    return nullptr;
}

const CsvRow* rowNamed(const std::vector<CsvRow>& rows, const std::string& name) {
    for (const CsvRow& r : rows)
        if (r.at("name") == name) return &r;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

// The limits of each voltage class at its edges, and the verdicts of the buses made for that
// class: at its limits (their figures exactly the limit in the file, a hair above it in float),
// just over and just under, for the THD and for the largest harmonic.
TEST(Report, VerdictsAtTheEdgesOfEachVoltageClass) {
    struct Case {
        const char* kv;
        char busClass;  // the buses made for the class: "A THD AT" ...
        const char* thdLimit;
        const char* individualLimit;
        const char* closing;
    };
    const Case cases[] = {
        {"0.48", 'A', "8", "5",
         "2 of 26 bus voltages exceed IEEE 519-2014 Table 1, 0.48 kV (1 without a fundamental)"},
        {"1", 'A', "8", "5", "2 of 26 bus voltages exceed IEEE 519-2014 Table 1, 1 kV (1 without a fundamental)"},
        {"1.01", 'B', "5", "3", nullptr},
        {"13.8", 'B', "5", "3", nullptr},
        {"69", 'B', "5", "3", nullptr},
        {"69.01", 'C', "2.5", "1.5", nullptr},
        {"161", 'C', "2.5", "1.5", nullptr},
        {"161.01", 'D', "1.5", "1",
         "21 of 26 bus voltages exceed IEEE 519-2014 Table 1, 161.01 kV (1 without a fundamental)"},
        {"345", 'D', "1.5", "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--kv ") + c.kv);
        Result r = report({"--kind", "vsoln", data("report_limits.csv"), "--kv", c.kv});
        EXPECT_EQ(r.exitCode, 3) << r.err;  // every class has a bus over its limits
        EXPECT_EQ(r.err, "");
        std::vector<CsvRow> rows = parseCsv(r.out);
        ASSERT_EQ(rows.size(), 27u);  // 26 bus voltages and the current of bus 104
        for (const char* what : {"THD", "IND"}) {
            for (const char* where : {"AT", "OVER", "UNDER"}) {
                std::string name = std::string(1, c.busClass) + " " + what + " " + where;
                const CsvRow* row = rowNamed(rows, name);
                ASSERT_NE(row, nullptr) << name;
                EXPECT_EQ(row->at("verdict"), std::strcmp(where, "OVER") == 0 ? "exceeds" : "ok") << name;
                EXPECT_EQ(row->at("thd_limit_percent"), c.thdLimit) << name;
                EXPECT_EQ(row->at("individual_limit_percent"), c.individualLimit) << name;
                // The worst figure decides, and the row says which: THD, or an order at its limit.
                EXPECT_EQ(row->at("worst_limit_percent"), std::strcmp(what, "THD") == 0 ? c.thdLimit : c.individualLimit)
                    << name;
                EXPECT_EQ(row->at("worst_order") == "THD", std::strcmp(what, "THD") == 0) << name;
                if (std::strcmp(where, "AT") == 0) {
                    EXPECT_EQ(row->at("percent_of_limit"), "100.0") << name;
                }
            }
        }
        for (const CsvRow& row : rows) {
            SCOPED_TRACE(row.at("key"));
            if (row.at("verdict") == "ok" || row.at("verdict") == "exceeds") {
                EXPECT_EQ(row.at("verdict") == "exceeds", std::stod(row.at("percent_of_limit")) > 100.0);
                EXPECT_EQ(row.at("standard"), std::string("IEEE 519-2014 Table 1, ") + c.kv + " kV");
            }
        }
        // A current has no limit without the short-circuit ratio; a bus without a usable
        // fundamental no figure either.
        const CsvRow* current = rowOf(rows, "104:i");
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->at("thd_limit_percent") + current->at("verdict") + current->at("standard"), "");
        const CsvRow* undef = rowOf(rows, "900:v");
        ASSERT_NE(undef, nullptr);
        EXPECT_EQ(undef->at("thd_percent") + undef->at("largest_order") + undef->at("largest_percent") +
                      undef->at("worst_order") + undef->at("percent_of_limit"),
                  "");
        EXPECT_EQ(undef->at("verdict"), "undef");
        EXPECT_EQ(rowOf(rows, "901:v"), nullptr);  // harmonics without a fundamental record: not offered
        if (c.closing) {
            Result md = report({"--kind", "vsoln", data("report_limits.csv"), "--kv", c.kv, "--format", "md"});
            EXPECT_NE(md.out.find(std::string("\n\n") + c.closing + "\n"), std::string::npos) << md.out;
        }
    }
    // The figures themselves, as the labels print them: 8.04 % prints 8.0 and is within 8 %.
    Result r = report({"--kind", "vsoln", data("report_limits.csv"), "--kv", "0.4"});
    std::vector<CsvRow> rows = parseCsv(r.out);
    const CsvRow* at = rowNamed(rows, "A THD AT");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->at("thd_percent") + " " + at->at("largest_order") + " " + at->at("largest_percent"), "8.0 13 4.0");
    const CsvRow* rounds = rowNamed(rows, "A ROUNDS DOWN");
    ASSERT_NE(rounds, nullptr);
    EXPECT_EQ(rounds->at("thd_percent") + " " + rounds->at("verdict") + " " + rounds->at("worst_percent") + " " +
                  rounds->at("percent_of_limit"),
              "8.0 ok 8.0 100.0");
}

TEST(Report, WithoutAVoltageNoVerdictsAndExitZero) {
    Result r = report({"--kind", "vsoln", data("report_limits.csv")});
    EXPECT_EQ(r.exitCode, 0);
    for (const CsvRow& row : parseCsv(r.out)) {
        EXPECT_EQ(row.at("thd_limit_percent") + row.at("individual_limit_percent"), "") << row.at("key");
        EXPECT_EQ(row.at("verdict"), row.at("key") == "900:v" ? "undef" : "") << row.at("key");
    }
    Result md = report({"--kind", "vsoln", example("vsoln"), "--format", "md"});
    EXPECT_EQ(md.exitCode, 0);
    EXPECT_NE(md.out.find("\n\n5 bus voltages; give --kv KV (IEEE 519), or --standard en50160 or FILE.limits, to "
                          "judge them\n"),
              std::string::npos)
        << md.out;
    EXPECT_NE(md.out.find("\n\n3 bus currents; give --isc-il R to judge them by IEEE 519's current limits\n"),
              std::string::npos)
        << md.out;
}

// A branch is its from bus, to bus and circuit, as the chart takes it: parallel circuits are rows
// of their own (the key names the circuit), the two directions of a tie are two branches, and a
// branch whose fundamental is zero has no THD.
TEST(Report, BranchesCircuitsApart) {
    Result r = report({"--kind", "isoln", data("report_branches.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = parseCsv(r.out);
    struct Expect {
        const char *key, *name, *thd, *order, *largest, *verdict;
    };
    const Expect expected[] = {
        {"2,5,1", "GEN 2 -> LOAD 5 ckt 1", "22.4", "5", "20.0", ""},
        {"2,5,2", "GEN 2 -> LOAD 5 ckt 2", "11.2", "5", "10.0", ""},
        {"3,7", "BUS 3 -> BUS 7", "12.5", "5", "10.0", ""},
        {"7,3", "BUS 7 -> BUS 3", "11.2", "7", "10.0", ""},
        {"4,9", "SUB 4 -> FAR 9", "", "", "", "undef"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(rows[i].at("key"), e.key);
        EXPECT_EQ(rows[i].at("name"), e.name);
        EXPECT_EQ(rows[i].at("thd_percent"), e.thd) << e.key;
        EXPECT_EQ(rows[i].at("largest_order"), e.order) << e.key;
        EXPECT_EQ(rows[i].at("largest_percent"), e.largest) << e.key;
        EXPECT_EQ(rows[i].at("thd_limit_percent") + rows[i].at("individual_limit_percent"), "") << e.key;
        EXPECT_EQ(rows[i].at("verdict"), e.verdict) << e.key;
    }
    Result md = report({"--kind", "isoln", data("report_branches.csv"), "--format", "md"});
    EXPECT_NE(md.out.find("| 2,5,1 | GEN 2 -> LOAD 5 ckt 1 | 22.4 |"), std::string::npos) << md.out;
    EXPECT_LT(md.out.find("| 2,5,1 "), md.out.find("| 3,7 "));  // the worst first
    EXPECT_LT(md.out.find("| 2,5,2 "), md.out.find("| 4,9 "));  // the undefined last
    EXPECT_NE(md.out.find("\n\n5 branch currents; give --isc-il R (and --kv KV) to judge them"), std::string::npos);
}

// One row per resonance: a peak, a dip, a pair with both, a plateau at the top (one peak at its
// middle), the refused pairs (a zero, and 9.9e-8 as the chart refuses it, while 1e-7 is taken),
// and the scans' ends where |Z| still rises at the last order or falls from the first.
TEST(Report, ResonancesOfAScan) {
    Result r = report({"--kind", "zsoln", data("report_scan.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = parseCsv(r.out);
    struct Expect {
        const char *key, *resonance, *order, *zmag, *zangle, *q, *hz, *near;
    };
    const Expect expected[] = {
        {"1,1", "parallel", "5.00", "16", "0.00", "5.0", "300.0", "5"},  // symmetric: the sample itself
        {"2,2", "falling", "1.00", "8", "-80.00", "", "60.0", ""},
        {"2,2", "series", "4.25", "1", "0.00", "5.2", "255.0", ""},
        {"2,2", "rising", "9.00", "15", "85.00", "", "540.0", ""},
        {"3,4", "refused", "", "", "", "", "", ""},
        {"4,4", "rising", "9.00", "9", "10.00", "", "540.0", ""},
        {"5,5", "parallel", "3.50", "4", "0.00", "1.8", "210.0", ""},  // the middle of the tie at 3 and 4
        {"6,6", "parallel", "3.00", "9", "0.00", "4.8", "180.0", ""},
        {"6,6", "series", "6.00", "0.5", "0.00", "6.0", "360.0", ""},
        {"6,6", "rising", "9.00", "9", "80.00", "", "540.0", ""},
        {"7,7", "falling", "1.00", "9", "0.00", "", "60.0", ""},
        {"8,8", "falling", "1.00", "1", "0.00", "", "60.0", ""},
        {"8,8", "series", "2.00", "1e-07", "0.00", "46.5", "120.0", ""},
        {"8,8", "rising", "9.00", "1", "0.00", "", "540.0", ""},
        {"9,9", "refused", "", "", "", "", "", ""},
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Expect& e = expected[i];
        SCOPED_TRACE(std::string(e.key) + " " + e.resonance);
        EXPECT_EQ(rows[i].at("key"), e.key);
        EXPECT_EQ(rows[i].at("resonance"), e.resonance);
        EXPECT_EQ(rows[i].at("order"), e.order);
        EXPECT_EQ(rows[i].at("zmag"), e.zmag);
        EXPECT_EQ(rows[i].at("zangle"), e.zangle);
        EXPECT_EQ(rows[i].at("q"), e.q);
        EXPECT_EQ(rows[i].at("hz"), e.hz);
        EXPECT_EQ(rows[i].at("near"), e.near);
    }
    // The dip's samples at 3, 4 and 5 read -50, -10 and +30 degrees: the parabola's lean toward 3
    // would put it where the angle has not turned yet, so it stands where the angle passes zero.
    EXPECT_EQ(rows[0].at("name"), "PEAK / PEAK");

    Result md = report({"--kind", "zsoln", data("report_scan.csv"), "--format", "md"});
    EXPECT_EQ(md.exitCode, 0);
    std::vector<std::string> order_;  // resonance column, top to bottom
    for (size_t at = md.out.find("\n| ", md.out.find("|---")); at != std::string::npos; at = md.out.find("\n| ", at + 1)) {
        size_t third = md.out.find(" | ", md.out.find(" | ", at + 3) + 3) + 3;
        order_.push_back(md.out.substr(third, md.out.find(" |", third) - third) + " " + md.out.substr(at + 3, 3));
    }
    EXPECT_EQ(order_, (std::vector<std::string>{"parallel 1,1", "parallel 6,6", "parallel 5,5", "series 8,8",
                                                "series 6,6", "series 2,2", "rising 2,2", "rising 4,4", "rising 6,6",
                                                "rising 8,8", "falling 2,2", "falling 7,7", "falling 8,8",
                                                "refused 3,4", "refused 9,9"}));
    EXPECT_NE(md.out.find("\n\n3 parallel resonances and 3 series resonances in 9 bus pairs; 4 pairs still rising "
                          "at the last order; 3 pairs falling from the first order; 2 pairs refused"),
              std::string::npos)
        << md.out;
    EXPECT_EQ(md.out.rfind("## Resonances of the impedance scans (hz at 60 Hz; near: k x 6 +- 1)\n\n", 0), 0u) << md.out;
    Result fifty = report({"--kind", "zsoln", data("report_scan.csv"), "--fundamental", "50", "--pulses", "12"});
    EXPECT_EQ(parseCsv(fifty.out)[0].at("hz"), "250.0");
    EXPECT_EQ(parseCsv(fifty.out)[0].at("near"), "");
}

// A frequency scan as zavrikon-import writes it, of a parallel R-L-C (a capacitor bank against the
// system: the inductance h * xl ohms and the capacitance xc / h at order h) at the given orders.
std::string importedScan(const std::vector<float>& orders, double r, double xl, double xc) {
    study::SolutionItem pair;
    pair.from = pair.to = 1;
    pair.fromName = pair.toName = "CAP BANK";
    for (float h : orders) {
        std::complex<double> z =
            1.0 / (1.0 / r + 1.0 / std::complex<double>(0, h * xl) + std::complex<double>(0, h / xc));
        pair.mag.push_back(std::abs(z));
        pair.ang.push_back(std::arg(z) * 180.0 / M_PI);
    }
    return harness::importedSolution(DATA_ZSOLN, "CAPACITOR BANK SCAN", orders, {pair});
}

std::string scratchFile(const std::string& name, const std::string& text) {
    fs::path p = fs::temp_directory_path() / ("zavrikon-report-test-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

// A damped parallel resonance whose two top samples print alike at the file's digits is one
// resonance at their middle (it was "none": the detector wanted a sample above both neighbours).
TEST(Report, ABroadPeakWhoseTopSamplesTieIsOneResonance) {
    std::vector<float> orders;
    for (int h = 1; h <= 25; ++h) orders.push_back(static_cast<float>(h));
    // |Z| of a parallel R-L-C is the same at h and h0^2 / h: with h0^2 = 110, at orders 10 and 11.
    std::string text = importedScan(orders, 12.0, 1.0, 110.0);
    ASSERT_NE(text.find(" 10.00000,     1,     1, 1.1"), std::string::npos) << text;
    std::string path = scratchFile("tie.csv", text);
    Result r = report({"--kind", "zsoln", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = parseCsv(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0].at("resonance"), "parallel");
    EXPECT_GT(std::stod(rows[0].at("order")), 10.0);
    EXPECT_LT(std::stod(rows[0].at("order")), 11.0);
    EXPECT_NEAR(std::stod(rows[0].at("zangle")), 0.0, 5.0);
    EXPECT_NE(rows[0].at("q"), "");
    fs::remove(path);
}

// With samples only at the characteristic orders, a sharp peak at 12.2 (158 ohm) shows 27.6 ohm
// at 13 above 18.5 at 11; the parabola alone placed it at 13.09, past the sample where the angle
// has turned capacitive. It stays between 11 and 13, and its |Z|, an estimate, has the digits the
// samples support.
TEST(Report, APeakBetweenCharacteristicOrdersStaysWhereTheAngleTurns) {
    std::string path = scratchFile("sparse.csv", importedScan({1, 5, 7, 11, 13, 17, 19, 23, 25}, 158, 0.3, 12.2 * 12.2 * 0.3));
    Result r = report({"--kind", "zsoln", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = parseCsv(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    double order = std::stod(rows[0].at("order"));
    EXPECT_GE(order, 11.0);
    EXPECT_LE(order, 13.0);
    EXPECT_NEAR(std::stod(rows[0].at("zangle")), 0.0, 1.0);
    // No lower than the highest sample (27.6 at 13), and to two digits: the samples say no more.
    EXPECT_EQ(rows[0].at("zmag"), "28");
    rows = parseCsv(report({path, "--fundamental", "50"}).out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::stod(rows[0].at("hz")), order * 50, 0.5);
    EXPECT_EQ(rows[0].at("near"), order <= 12.5 ? "" : "13");
    fs::remove(path);
}

// The largest harmonic's order as the file gives it: 5.7, where the label shows V(5); an order
// that is not whole is shown but not judged.
TEST(Report, TheLargestOrderAsTheFileGivesIt) {
    study::SolutionItem bus;
    bus.from = 7;
    bus.fromName = "ARC FURNACE";
    bus.mag = {100, 6.5, 2.0};
    bus.ang = {0, 0, 0};
    bus.mag2 = {0, 0, 0};
    bus.ang2 = {0, 0, 0};
    std::string path = scratchFile("interharmonic.csv",
                                   harness::importedSolution(DATA_VSOLN, "FURNACE", {1.0f, 5.7f, 7.0f}, {bus}));
    Result r = report({path, "--kv", "13.8"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = parseCsv(r.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("largest_order") + " " + rows[0].at("largest_percent"), "5.7 6.5");
    EXPECT_EQ(rows[0].at("individual_limit_percent"), "");  // 5.7 has no limit
    // The label's THD sums every harmonic; the judged one whole orders 2 to 50 only: 2.0 of 5.
    EXPECT_EQ(rows[0].at("thd_percent"), "6.8");
    EXPECT_EQ(rows[0].at("worst_order") + " " + rows[0].at("worst_percent"), "7 2.0");
    EXPECT_EQ(rows[0].at("verdict"), "ok");
    fs::remove(path);
}

// The closing line agrees in number: a lone bus voltage is within or exceeds; of several, one
// exceeds and others exceed.
TEST(Report, ClosingLinesAgreeInNumber) {
    struct Case {
        std::vector<double> fifth;  // each bus's 5th harmonic, percent
        const char* closing;
    };
    const Case cases[] = {
        {{2.0}, "the bus voltage is within IEEE 519-2014 Table 1, 13.8 kV"},
        {{4.0}, "the bus voltage exceeds IEEE 519-2014 Table 1, 13.8 kV"},
        {{2.0, 2.5}, "0 of 2 bus voltages exceed IEEE 519-2014 Table 1, 13.8 kV"},
        {{2.0, 4.5}, "1 of 2 bus voltages exceeds IEEE 519-2014 Table 1, 13.8 kV"},
        {{4.0, 4.5, 1}, "2 of 3 bus voltages exceed IEEE 519-2014 Table 1, 13.8 kV"},
    };
    for (const Case& c : cases) {
        std::vector<study::SolutionItem> buses;
        for (double v : c.fifth) {
            study::SolutionItem b;
            b.from = static_cast<int>(buses.size() + 1);
            b.fromName = "BUS";
            b.mag = {100, v};
            b.ang = b.mag2 = b.ang2 = {0, 0};
            buses.push_back(b);
        }
        std::string path = scratchFile("closing.csv", harness::importedSolution(DATA_VSOLN, "BUSES", {1, 5}, buses));
        Result md = report({path, "--kv", "13.8", "--format", "md"});
        EXPECT_NE(md.out.find("\n\n" + std::string(c.closing) + "\n"), std::string::npos) << md.out;
        fs::remove(path);
    }
}

// The figures of every item equal the label the chart draws for it, through the renderer with the
// report's own keys: the examples, the fixtures, and buses whose last digit the order of the sum
// decides (summed in the file's order one would print 10.6, the other 10.5), with few harmonics
// and with many, where the pass leaves the digit open and reads the list in full.
TEST(Report, EveryFigureIsTheChartLabels) {
    struct Study {
        const char* kind;
        std::string path;
    };
    const Study studies[] = {
        {"vsoln", example("vsoln")},          {"isoln", example("isoln")},
        {"vsoln", data("report_sum_order.csv")}, {"vsoln", data("report_limits.csv")},
        {"isoln", data("report_branches.csv")}, {"vsoln", data("vsoln_four_buses.csv")},
        {"isoln", data("isoln_branches.csv")}, {"vsoln", data("report_duplicate_bus.csv")},
    };
    fs::path met = fs::temp_directory_path() / ("zavrikon-report-test-" + std::to_string(getpid()) + ".met");
    int compared = 0;
    for (const Study& s : studies) {
        SCOPED_TRACE(s.path);
        Result r = report({"--kind", s.kind, s.path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<CsvRow> rows = parseCsv(r.out);
        ASSERT_FALSE(rows.empty());
        for (const CsvRow& row : rows) {
            SCOPED_TRACE(row.at("key"));
            Result chart = run(kRender, {"--kind", s.kind, s.path, "--plot", row.at("key"), "--metafile", met.string()});
            ASSERT_EQ(chart.exitCode, 0) << chart.err;
            std::string label;
            for (const wmf::Prim& p : wmf::primitives(met.string()))
                if (p.type == wmf::Prim::Text && p.text.find("THD = ") != std::string::npos) label = p.text;
            ASSERT_NE(label, "");
            // "..., THD = %4.1f%, V(%d)=%4.1f%" or "THD = undef, V(0)=undef"
            size_t t = label.find("THD = ") + 6;
            std::string thd = label.substr(t, label.find(',', t) - t);
            size_t paren = label.find('(', t);
            std::string order = label.substr(paren + 1, label.find(')', paren) - paren - 1);
            std::string largest = label.substr(label.find(")=", paren) + 2);
            auto trim = [](std::string v) {
                v.erase(0, v.find_first_not_of(' '));
                if (!v.empty() && v.back() == '%') v.pop_back();
                return v == "undef" ? std::string() : v;
            };
            EXPECT_EQ(row.at("thd_percent"), trim(thd)) << label;
            EXPECT_EQ(row.at("largest_percent"), trim(largest)) << label;
            if (trim(thd) != "") {
                EXPECT_EQ(row.at("largest_order"), order) << label;
            }
            ++compared;
        }
    }
    fs::remove(met);
    EXPECT_GE(compared, 40);
    Result order = report({"--kind", "vsoln", data("report_sum_order.csv")});
    std::vector<CsvRow> rows = parseCsv(order.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("thd_percent") + " " + rows[1].at("thd_percent") + " " + rows[2].at("thd_percent") + " " +
                  rows[3].at("thd_percent"),
              "10.5 10.6 10.5 10.6");
}

// A larger study of random harmonics, in both layouts a study program may write (grouped by order,
// or by bus with the orders falling), against the chart's measure of each item's own list.
class ReportStudy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(harness::start(), nullptr); }
    void TearDown() override { harness::stop(); }
};

TEST_F(ReportStudy, RandomStudyAgreesWithTheMeasure) {
    std::mt19937 rng(20);
    const int kBuses = 300, kOrders = 15;
    std::vector<std::vector<std::string>> vmag(kBuses, std::vector<std::string>(kOrders)),
        imag(kBuses, std::vector<std::string>(kOrders));
    for (int b = 0; b < kBuses; ++b)
        for (int h = 0; h < kOrders; ++h) {
            char v[32], i[32];
            std::snprintf(v, sizeof v, "%.4E", h == 0 ? 90.0 + (rng() % 2000) / 100.0 : (rng() % 100000) / 9000.0 / (h + 1));
            std::snprintf(i, sizeof i, "%.4E", b % 4 == 0 ? 0.0 : (rng() % 100000) / (h == 0 ? 2000.0 : 7000.0));
            vmag[b][h] = v;
            imag[b][h] = i;
        }
    for (bool byBus : {false, true}) {
        SCOPED_TRACE(byBus ? "grouped by bus, orders falling" : "grouped by order");
        std::string text = "Random study\nh2\nh3\nh4\n";
        auto record = [&](int b, int h) {
            text += std::to_string(2 * h + 1) + ".0," + std::to_string(b + 1) + "," + vmag[b][h] + ",0.0," + imag[b][h] +
                    ",0.0,\"BUS " + std::to_string(b + 1) + "\"\n";
        };
        for (int h = 0; h < kOrders && !byBus; ++h)
            for (int b = 0; b < kBuses; ++b) record(b, h);
        for (int b = 0; b < kBuses && byBus; ++b) {
            record(b, 0);
            for (int h = kOrders - 1; h > 0; --h) record(b, h);
        }
        std::string path = harness::writeFile(byBus ? "by-bus.csv" : "by-order.csv", text);
        Result r = report({"--kind", "vsoln", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<CsvRow> rows = parseCsv(r.out);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kBuses + kBuses * 3 / 4));
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
        for (const CsvRow& row : rows) {
            PlotRecStructure key{};
            char type = 0;
            ASSERT_EQ(std::sscanf(row.at("key").c_str(), "%hd:%c", &key.BusNo, &type), 2);
            key.PlotType = type;
            HarmRecStructure* list = ReadHarmList(&key);
            float thd, largest;
            int16_t order;
            CalculateTHDv(nullptr, list, &thd, &order, &largest);
            DestroyHarmList(list);
            char szThd[32], szLargest[32];
            FormatPercent(szThd, sizeof szThd, thd);
            FormatPercent(szLargest, sizeof szLargest, largest);
            auto bare = [](const char* s) {
                std::string v = s;
                v.erase(0, v.find_first_not_of(' '));
                v.pop_back();
                return v;
            };
            ASSERT_EQ(row.at("thd_percent"), bare(szThd)) << row.at("key");
            ASSERT_EQ(row.at("largest_percent"), bare(szLargest)) << row.at("key");
            ASSERT_EQ(row.at("largest_order"), std::to_string(order)) << row.at("key");
        }
    }
}

// The report refuses a file exactly when File/Open refuses it, with Open's message: every fixture
// and example as every kind, and files that fail later than their first record.
TEST_F(ReportStudy, RefusesAsOpenRefuses) {
    HWND w = script::main_window();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(ZV_TEST_DATA))
        if (e.path().extension() == ".csv") files.push_back(e.path().string());
    for (const char* k : {"vsoln", "isoln", "zsoln"}) files.push_back(example(k));
    std::sort(files.begin(), files.end());
    files.push_back(harness::writeFile("late-bad.csv", "t\nh\nh\nh\n1,1,100,0,0,0,\"A\"\n5,1.5,3,0,0,0,\"A\"\n"));
    files.push_back(harness::writeFile("header-only.csv", "t\nh\nh\nh\nh\n"));
    files.push_back(harness::writeFile("no-fundamental.csv", "t\nh\nh\nh\n5,1,3,0,0,0,\"A\"\n"));
    files.push_back(harness::writeFile("first-group-bad.csv",
                                       "t\nh\nh\nh\nh\n1,1,2,1,10,0,\"A\",\"B\"\n1,2.5,3,1,10,0,\"A\",\"B\"\n"));
    const char* kinds[] = {"", "isoln", "vsoln", "zsoln"};
    int refusals = 0;
    for (const std::string& f : files) {
        for (int kind : {1, 2, 3}) {
            SCOPED_TRACE(f + " as " + kinds[kind]);
            Result r = report({"--kind", kinds[kind], f});
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3) << r.exitCode << r.err;
            bool refused = r.exitCode == 1;
            script::messages().clear();
            EXPECT_NO_THROW(harness::open(w, kind, f, "", !refused));
            EXPECT_EQ(script::pending(), 0u);
            std::string shown;
            for (const auto& m : script::messages()) shown += m.caption + ": " + m.text + "\n";
            EXPECT_EQ(refused ? r.err : "", shown);
            EXPECT_EQ(refused ? "" : r.err, "");
            script::drop_answers();
            refusals += refused;
        }
    }
    EXPECT_GT(refusals, 20);
}

// A scan whose orders turn back cannot be read for resonances in one pass: said, not guessed.
TEST(Report, AScanThatTurnsBackIsRefused) {
    fs::path p = fs::temp_directory_path() / ("zavrikon-report-test-" + std::to_string(getpid()) + "-back.csv");
    std::ofstream(p) << "t\nh\nh\nh\nh\n1,1,1,1.0,0,\"A\",\"A\"\n3,1,1,5.0,0,\"A\",\"A\"\n2,1,1,2.0,0,\"A\",\"A\"\n"
                        "4,1,1,1.0,0,\"A\",\"A\"\n";
    Result r = report({"--kind", "zsoln", p.string()});
    fs::remove(p);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bus pair 1,1 do not run one way (2 after 3)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// -o writes the report whole, Markdown for a name ending in .md; CSV quotes what needs quoting.
TEST(Report, OutputFileAndQuoting) {
    fs::path dir = fs::temp_directory_path() / ("zavrikon-report-test-" + std::to_string(getpid()) + "-out");
    fs::create_directories(dir);
    Result r = report({"--kind", "vsoln", example("vsoln"), "--kv", "13.8", "-o", (dir / "r.md").string()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    std::string md = slurp(dir / "r.md");
    EXPECT_EQ(md.rfind("## Bus voltages, judged by IEEE 519-2014 Table 1, 13.8 kV\n\n| key | name | THD % |", 0), 0u) << md;
    EXPECT_NE(md.find("\n\n4 of 5 bus voltages exceed IEEE 519-2014 Table 1, 13.8 kV\n"), std::string::npos) << md;
    EXPECT_LT(md.find("| 3:v |"), md.find("| 1:v |"));
    r = report({"--kind", "vsoln", example("vsoln"), "-o", (dir / "r.csv").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(slurp(dir / "r.csv").rfind("key,name,thd_percent,", 0), 0u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"r.csv", "r.md"}));  // nothing beside them

    std::ofstream(dir / "names.csv") << "t\nh\nh\nh\n1,1,100,0,0,0,\"A, B\"\n5,1,3,0,0,0,\"A, B\"\n"
                                        "1,2,100,0,0,0,\"C|D\"\n";
    r = report({"--kind", "vsoln", (dir / "names.csv").string()});
    EXPECT_EQ(r.out, "key,name,thd_percent,largest_order,largest_percent,thd_limit_percent,"
                     "individual_limit_percent,verdict,worst_order,worst_percent,worst_limit_percent,percent_of_limit,"
                     "standard\n1:v,\"A, B\",3.0,5,3.0,,,,,,,,\n2:v,C|D,0.0,0,0.0,,,,,,,,\n");
    r = report({"--kind", "vsoln", (dir / "names.csv").string(), "--format", "md", "--kv", "69.01"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("| 2:v | C\\|D | 0.0 |"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n\n1 of 2 bus voltages exceeds IEEE 519-2014 Table 1, 69.01 kV\n"), std::string::npos) << r.out;
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A path longer than the program's own buffer for it is read all the same (from the file's
// folder), and a relative OUT still lands beside the caller.
TEST(Report, APathLongerThanTheProgramsBuffer) {
    fs::path root = fs::temp_directory_path() / ("zavrikon-report-test-" + std::to_string(getpid()) + "-long");
    // Near the longest path the system takes (the program's buffer holds any path it allows).
    fs::path deep = root;
    while (deep.string().size() + 201 + 10 < sizeof szDataFileName) deep /= std::string(200, 'a');
    fs::create_directories(deep);
    fs::copy_file(example("vsoln"), deep / "study.csv");
    ASSERT_GT((deep / "study.csv").string().size(), sizeof szDataFileName - 220);
    ASSERT_LT((deep / "study.csv").string().size(), sizeof szDataFileName);
    std::string cmd = "cd " + shellQuote(root.string()) + " && " + shellQuote(kReport) + " --kind vsoln " +
                      shellQuote((deep / "study.csv").string()) + " --kv 13.8 -o out.csv";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    std::vector<CsvRow> rows = parseCsv(slurp(root / "out.csv"));
    EXPECT_EQ(rows.size(), 8u);
    fs::remove_all(root);
}

}  // namespace
