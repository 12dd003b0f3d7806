// zavrikon-report judging a study end to end: IEEE 519's current tables at, just over and just
// under every band's first and last order at each Isc/IL row edge, the even orders of both
// editions and the generation row; EN 50160's per-order levels; a user's table and its refusals;
// TDD against the demand current; the reader's tables, worst first under their standards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string kReport = std::string(ZV_BINARY_DIR) + "/zavrikon-report";

using harness::CsvRow;
using Result = harness::CommandResult;

Result report(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kReport};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv);
}

std::string scratch(const std::string& name, const std::string& text) {
    std::string dir = "/tmp/zavrikon-report-limits-" + std::to_string(getpid());
    ::mkdir(dir.c_str(), 0700);
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const CsvRow* named(const std::vector<CsvRow>& rows, const std::string& name) {
    for (const CsvRow& r : rows)
        if (r.at("name").rfind(name + " ->", 0) == 0 || r.at("name") == name) return &r;
    return nullptr;
}

// A limit as the tables print it, and the figure one printed unit above or below it.
std::string limitText(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    return s;
}
int decimalsOf(double v) {
    std::string t = limitText(v);
    size_t point = t.find('.');
    return point == std::string::npos ? 1 : std::max<int>(1, static_cast<int>(t.size() - point - 1));
}

// A branch current file of one branch per band edge and side: each carries 100 A at the
// fundamental and one harmonic at (or one printed unit over, or under) that order's limit.
struct Edge {
    std::string name;
    int order;
    double percent;
    const char* verdict;
};

std::string bandFile(const std::vector<Edge>& edges) {
    std::vector<float> orders{1};
    for (const Edge& e : edges)
        if (std::find(orders.begin(), orders.end(), static_cast<float>(e.order)) == orders.end())
            orders.push_back(static_cast<float>(e.order));
    std::sort(orders.begin(), orders.end());
    std::vector<study::SolutionItem> items;
    for (size_t k = 0; k < edges.size(); ++k) {
        study::SolutionItem it;
        it.from = static_cast<int>(k + 1);
        it.to = static_cast<int>(k + 501);
        it.fromName = edges[k].name;
        it.toName = "PCC";
        for (float h : orders) {
            it.mag.push_back(h == 1 ? 100.0 : h == edges[k].order ? edges[k].percent : 0.0);
            it.ang.push_back(0);
        }
        items.push_back(it);
    }
    return harness::importedSolution(DATA_ISOLN, "BAND EDGES", orders, items);
}

TEST(ReportLimits, CurrentTablesAtEachBandAndRatioEdge) {
    struct Case {
        const char* edition;
        const char* kv;  // "" for none
        const char* ratio;
        bool generation;
        const char* standard;
        double odd[5], tdd;
    };
    // IEEE 519 Tables 2, 3 and 4 as the standard prints them, row by row.
    const Case cases[] = {
        {"ieee519-2014", "13.8", "19.99", false, "Table 2, Isc/IL < 20", {4.0, 2.0, 1.5, 0.6, 0.3}, 5.0},
        {"ieee519-2014", "13.8", "20", false, "Table 2, Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
        {"ieee519-2014", "13.8", "49.99", false, "Table 2, Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
        {"ieee519-2014", "0.48", "50", false, "Table 2, Isc/IL 50-100", {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
        {"ieee519-2014", "69", "99.99", false, "Table 2, Isc/IL 50-100", {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
        {"ieee519-2014", "13.8", "100", false, "Table 2, Isc/IL 100-1000", {12.0, 5.5, 5.0, 2.0, 1.0}, 15.0},
        {"ieee519-2014", "13.8", "999.99", false, "Table 2, Isc/IL 100-1000", {12.0, 5.5, 5.0, 2.0, 1.0}, 15.0},
        {"ieee519-2014", "13.8", "1000", false, "Table 2, Isc/IL >= 1000", {15.0, 7.0, 6.0, 2.5, 1.4}, 20.0},
        {"ieee519-2014", "69.01", "19.99", false, "Table 3, Isc/IL < 20", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
        {"ieee519-2014", "115", "20", false, "Table 3, Isc/IL 20-50", {3.5, 1.75, 1.25, 0.5, 0.25}, 4.0},
        {"ieee519-2014", "115", "50", false, "Table 3, Isc/IL 50-100", {5.0, 2.25, 2.0, 0.75, 0.35}, 6.0},
        {"ieee519-2014", "115", "100", false, "Table 3, Isc/IL 100-1000", {6.0, 2.75, 2.5, 1.0, 0.5}, 7.5},
        {"ieee519-2014", "161", "1000", false, "Table 3, Isc/IL >= 1000", {7.5, 3.5, 3.0, 1.25, 0.7}, 10.0},
        {"ieee519-2014", "161.01", "24.99", false, "Table 4, Isc/IL < 25", {1.0, 0.5, 0.38, 0.15, 0.1}, 1.5},
        {"ieee519-2014", "230", "25", false, "Table 4, Isc/IL 25-50", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
        {"ieee519-2014", "500", "49.99", false, "Table 4, Isc/IL 25-50", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
        {"ieee519-2014", "500", "50", false, "Table 4, Isc/IL >= 50", {3.0, 1.5, 1.15, 0.45, 0.22}, 3.75},
        {"ieee519-2022", "13.8", "30", false, "Table 2, Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
        {"ieee519-2014", "13.8", "5000", true, "Table 2, Isc/IL < 20 (generation: the first row whatever the ratio)",
         {4.0, 2.0, 1.5, 0.6, 0.3}, 5.0},
        {"ieee519-2022", "", "60", false, "Table 2, Isc/IL 50-100 (no --kv: 120 V to 69 kV taken)",
         {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
    };
    // Each band's first and last odd order, and even orders at both editions' edges (2 and 6 at
    // half in 2022, 8 at the whole; 38 and 50 in the last band); 2014 takes a quarter of each.
    const int orders[] = {3, 9, 11, 15, 17, 21, 23, 33, 35, 49, 2, 6, 8, 38, 50};
    auto band = [](int h) { return h < 11 ? 0 : h < 17 ? 1 : h < 23 ? 2 : h < 35 ? 3 : 4; };
    for (const Case& c : cases) {
        std::string edition = std::strchr(c.edition, '2') ? c.edition + 8 : "";
        SCOPED_TRACE(std::string(c.edition) + " --kv " + c.kv + " --isc-il " + c.ratio);
        std::vector<Edge> edges;
        for (int h : orders) {
            double share = h % 2 ? 1.0 : std::strcmp(c.edition, "ieee519-2022") == 0 ? (h <= 6 ? 0.5 : 1.0) : 0.25;
            double limit = c.odd[band(h)] * share, unit = std::pow(10.0, -decimalsOf(limit));
            edges.push_back({"AT " + std::to_string(h), h, limit, "ok"});
            edges.push_back({"OVER " + std::to_string(h), h, limit + unit, "exceeds"});
            edges.push_back({"UNDER " + std::to_string(h), h, limit - unit / 10, "ok"});
        }
        std::string path = scratch("bands.csv", bandFile(edges));
        std::vector<std::string> args{path, "--standard", c.edition, "--isc-il", c.ratio};
        if (c.kv[0]) args.insert(args.end(), {"--kv", c.kv});
        if (c.generation) args.push_back("--generation");
        Result r = report(args);
        ASSERT_EQ(r.exitCode, 3) << r.err;
        std::vector<CsvRow> rows = harness::csvRows(r.out);
        ASSERT_EQ(rows.size(), edges.size());
        std::string standard = std::string("IEEE 519-") + (std::strstr(c.edition, "2022") ? "2022 " : "2014 ") + c.standard +
                               ", THD as TDD";
        for (const Edge& e : edges) {
            const CsvRow* row = named(rows, e.name);
            ASSERT_NE(row, nullptr) << e.name;
            double share = e.order % 2 ? 1.0 : std::strcmp(c.edition, "ieee519-2022") == 0 ? (e.order <= 6 ? 0.5 : 1.0) : 0.25;
            EXPECT_EQ(row->at("verdict"), e.verdict) << e.name;
            EXPECT_EQ(row->at("worst_order"), std::to_string(e.order)) << e.name;
            EXPECT_EQ(row->at("worst_limit_percent"), limitText(c.odd[band(e.order)] * share)) << e.name;
            EXPECT_EQ(row->at("individual_limit_percent"), row->at("worst_limit_percent")) << e.name;
            EXPECT_EQ(row->at("thd_limit_percent"), limitText(c.tdd)) << e.name;
            EXPECT_EQ(row->at("standard"), standard) << e.name;
        }
    }
}

// EN 50160 judges each order by its own level: a bus whose 15th at 0.6 % exceeds its 0.5 while
// its 5th at 5.9 % is within 6; THD over orders 2 to 40 at 8 %. A user's table names itself.
TEST(ReportLimits, En50160AndAUsersTable) {
    struct Bus {
        const char* name;
        std::vector<std::pair<float, double>> harmonics;
    };
    const Bus buses[] = {
        {"FIFTEENTH", {{5, 5.9}, {15, 0.6}}},
        {"FIFTH", {{5, 5.9}, {15, 0.5}}},
        {"BEYOND 40", {{41, 9.0}, {3, 1.0}}},
        {"THD", {{3, 4.0}, {5, 4.5}, {7, 4.0}, {11, 3.0}, {13, 2.0}}},
    };
    std::vector<float> orders{1, 3, 5, 7, 11, 13, 15, 41};
    std::vector<study::SolutionItem> items;
    for (const Bus& b : buses) {
        study::SolutionItem it;
        it.from = static_cast<int>(items.size() + 1);
        it.fromName = b.name;
        for (float h : orders) {
            double v = h == 1 ? 100.0 : 0.0;
            for (const auto& [o, p] : b.harmonics)
                if (o == h) v = p;
            it.mag.push_back(v);
            it.ang.push_back(0);
            it.mag2.push_back(0);  // no bus injects a current
            it.ang2.push_back(0);
        }
        items.push_back(it);
    }
    std::string path = scratch("en50160.csv", harness::importedSolution(DATA_VSOLN, "EN 50160 BUSES", orders, items));
    Result r = report({path, "--standard", "en50160"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    std::vector<CsvRow> rows = harness::csvRows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    struct Expect {
        const char *verdict, *worst, *figure, *limit, *percent;
    };
    const Expect expected[] = {
        {"exceeds", "15", "0.6", "0.5", "120.0"},
        {"ok", "15", "0.5", "0.5", "100.0"},
        {"ok", "3", "1.0", "5", "20.0"},  // the 41st is shown (largest 41, THD 9.1) but not judged
        {"exceeds", "THD", "8.1", "8", "101.3"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(buses[i].name);
        EXPECT_EQ(rows[i].at("verdict"), expected[i].verdict);
        EXPECT_EQ(rows[i].at("worst_order"), expected[i].worst);
        EXPECT_EQ(rows[i].at("worst_percent"), expected[i].figure);
        EXPECT_EQ(rows[i].at("worst_limit_percent"), expected[i].limit);
        EXPECT_EQ(rows[i].at("percent_of_limit"), expected[i].percent);
        EXPECT_EQ(rows[i].at("standard"), "EN 50160");
        EXPECT_EQ(rows[i].at("thd_limit_percent"), "8");
    }
    EXPECT_EQ(rows[2].at("largest_order") + " " + rows[2].at("thd_percent"), "41 9.1");
    EXPECT_EQ(rows[0].at("individual_limit_percent"), "6");  // the largest, the 5th, against its own level

    std::string table = scratch("grid.limits",
                                "# the planning levels of our 11 kV network\n"
                                "standard = Northern Grid planning levels 2025\n"
                                "thd = 6.5\n2-25 = 1.0\n5 = 6\n15 = 0.5\n");
    r = report({path, "--standard", table, "--format", "md"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out.rfind("## Bus voltages, judged by Northern Grid planning levels 2025\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n\n3 of 4 bus voltages exceed Northern Grid planning levels 2025\n"), std::string::npos)
        << r.out;
    rows = harness::csvRows(report({path, "--standard", table}).out);
    EXPECT_EQ(rows[1].at("verdict") + " " + rows[1].at("worst_order"), "ok 15");
    EXPECT_EQ(rows[2].at("verdict") + " " + rows[2].at("worst_order"), "exceeds THD");  // a user's THD sums 2 to 50

    // A table refused says where and why, as a wrong argument.
    struct Refusal {
        const char *text, *err;
    };
    const Refusal refusals[] = {
        {"thd = 6\nfive = 4\n", ":2: not a setting: five (standard, thd, an order H or orders H1-H2)"},
        {"thd = 6\n5 = 4 %\n", ":2: not a percentage above 0: 4 %"},
        {"# nothing\n", ": no limit in the file (thd = PERCENT, H = PERCENT or H1-H2 = PERCENT)"},
    };
    for (const Refusal& bad : refusals) {
        std::string file = scratch("bad.limits", bad.text);
        Result refused = report({path, "--standard", file});
        EXPECT_EQ(refused.exitCode, 2) << bad.text;
        EXPECT_EQ(refused.err, "zavrikon-report: " + file + bad.err + "\n");
        EXPECT_EQ(refused.out, "");
    }
}

// TDD: each order and the total in percent of the maximum demand current; without --il each
// branch's fundamental stands in and the standard says so.
TEST(ReportLimits, TddAgainstTheDemandCurrent) {
    std::vector<float> orders{1, 5, 7, 11, 13};
    auto branch = [](int k, const char* name, std::vector<double> mags) {
        study::SolutionItem it;
        it.from = k;
        it.to = 99;
        it.fromName = name;
        it.toName = "PCC";
        it.mag = mags;
        it.ang.assign(mags.size(), 0);
        return it;
    };
    std::string path = scratch("tdd.csv", harness::importedSolution(
                                              DATA_ISOLN, "TDD", orders,
                                              {branch(1, "DRIVE", {300, 30, 10, 0, 0}),
                                               branch(2, "SPREAD", {300, 20, 20, 10, 10}),
                                               branch(3, "QUIET", {0, 20, 0, 0, 0})}));
    Result r = report({path, "--isc-il", "35", "--il", "400"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    std::vector<CsvRow> rows = harness::csvRows(r.out);
    ASSERT_EQ(rows.size(), 3u);
    // 30 A of 400 is 7.5 % against 7; the spread one's TDD is sqrt(1000) / 400 = 7.9 % against 8.
    EXPECT_EQ(rows[0].at("worst_order") + " " + rows[0].at("worst_percent") + " " + rows[0].at("verdict"), "5 7.5 exceeds");
    EXPECT_EQ(rows[1].at("worst_order") + " " + rows[1].at("worst_percent") + " " + rows[1].at("percent_of_limit") +
                  " " + rows[1].at("verdict"),
              "TDD 7.9 98.8 ok");
    // A branch without a fundamental has no THD, but its TDD is known.
    EXPECT_EQ(rows[2].at("thd_percent") + "|" + rows[2].at("worst_order") + " " + rows[2].at("worst_percent") + " " +
                  rows[2].at("verdict"),
              "|5 5.0 ok");
    EXPECT_EQ(rows[0].at("standard"), "IEEE 519-2014 Table 2, Isc/IL 20-50 (no --kv: 120 V to 69 kV taken)");
    Result md = report({path, "--isc-il", "35", "--il", "400", "--kv", "13.8", "--format", "md"});
    EXPECT_NE(md.out.find("| THD % | largest h | largest % | TDD limit % |"), std::string::npos) << md.out;
    EXPECT_EQ(md.out.rfind("## Branch currents, judged by IEEE 519-2014 Table 2, Isc/IL 20-50\n", 0), 0u) << md.out;

    rows = harness::csvRows(report({path, "--isc-il", "35", "--kv", "13.8"}).out);
    EXPECT_EQ(rows[1].at("worst_order") + " " + rows[1].at("worst_percent") + " " + rows[1].at("verdict"), "THD 10.5 exceeds");
    EXPECT_EQ(rows[1].at("standard"), "IEEE 519-2014 Table 2, Isc/IL 20-50, THD as TDD");
    EXPECT_EQ(rows[2].at("verdict"), "undef");
}

// For a reader: bus voltages and bus currents in tables of their own, each under the standard
// that judges it and worst first by percent of limit; --exceeding and --top choose the rows.
TEST(ReportLimits, ReaderTablesWorstFirstUnderTheirStandards) {
    std::string feeder = std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_vsoln.csv";
    Result md = report({feeder, "--kv", "13.8", "--isc-il", "30", "--format", "md"});
    ASSERT_EQ(md.exitCode, 3) << md.err;
    size_t voltages = md.out.find("## Bus voltages, judged by IEEE 519-2014 Table 1, 13.8 kV\n");
    size_t currents = md.out.find("## Bus currents, judged by IEEE 519-2014 Table 2, Isc/IL 20-50, THD as TDD\n");
    ASSERT_EQ(voltages, 0u) << md.out;
    ASSERT_NE(currents, std::string::npos) << md.out;
    std::vector<std::string> keys;
    std::vector<double> percents;
    for (size_t at = md.out.find("\n| ", md.out.find("|---")); at != std::string::npos && at < currents;
         at = md.out.find("\n| ", at + 1)) {
        std::string line = md.out.substr(at + 3, md.out.find('\n', at + 1) - at - 3);
        keys.push_back(line.substr(0, line.find(' ')));
        percents.push_back(std::stod(line.substr(line.rfind(" | ", line.size() - 3) + 3)));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"3:v", "4:v", "12:v", "2:v", "1:v"}));
    EXPECT_TRUE(std::is_sorted(percents.rbegin(), percents.rend()));
    EXPECT_EQ(md.out.find("| standard |"), std::string::npos);  // named above each table instead
    EXPECT_NE(md.out.find("\n\n3 of 3 bus currents exceed IEEE 519-2014 Table 2, Isc/IL 20-50, THD as TDD\n"),
              std::string::npos)
        << md.out;

    Result top = report({feeder, "--kv", "13.8", "--isc-il", "30", "--top", "1"});
    std::vector<CsvRow> rows = harness::csvRows(top.out);
    ASSERT_EQ(rows.size(), 2u);  // the worst voltage, then the worst current
    EXPECT_EQ(rows[0].at("key") + " " + rows[1].at("key"), "3:v 4:i");
    Result exceeding = report({feeder, "--kv", "13.8", "--exceeding"});
    rows = harness::csvRows(exceeding.out);
    ASSERT_EQ(rows.size(), 4u);  // file order, without bus 1 and without the currents (not judged)
    EXPECT_EQ(rows[0].at("key") + " " + rows[3].at("key"), "2:v 12:v");
    Result both = report({feeder, "--kv", "13.8", "--exceeding", "--top", "2", "--format", "md"});
    EXPECT_NE(both.out.find("4 of 5 bus voltages exceed IEEE 519-2014 Table 1, 13.8 kV; shown: the 2 worst of those "
                            "that exceed\n"),
              std::string::npos)
        << both.out;
    EXPECT_EQ(both.out.find("Bus currents"), std::string::npos);
}

}  // namespace
