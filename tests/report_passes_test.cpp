// The report's second pass, which reads again the lists of the items its one-pass bracket cannot
// settle, by the file's index: the same report as with no index at all, for every fixture and
// example, generated studies of both layouts, and a file changed between the two passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "csv.h"
#include "harness.h"
#include "io/io.h"
#include "passes.h"
#include "report.h"
#include "report_program.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report as the tool writes it in CSV: every row, every column.
std::string csvOf(const study::Report& report) {
    std::string out;
    for (const study::Table& t : study::report_tables(report, study::TableChoice{}))
        study::csv_table(t, [&](const std::string& s) { out += s; });
    return out;
}

// Limits that judge every row of a bus or branch file, so the rows read again are judged again.
study::ReportOptions optionsFor(SolutionKind kind) {
    study::ReportOptions o;
    o.kind = kind;
    study::LimitsRequest q;
    q.hasKv = true;
    q.kv = 13.8;
    q.hasIscIl = true;
    q.iscIl = 30;
    if (kind == DATA_ISOLN) {
        q.hasIl = true;
        q.il = 400;
    }
    std::string why;
    EXPECT_TRUE(study::choose_limits(q, kind, &o.limits, &why)) << why;
    return o;
}

// What a report run read, beside its text.
struct ReportRun {
    bool made = false;
    std::string text;
    uint64_t keyedOpens = 0, keyedBytes = 0, refused = 0;
};

template <typename Make>
ReportRun runOnce(bool withIndex, Make make) {
    plat::tf_index_forget();
    plat::tf_index_pause(!withIndex);
    plat::TextIndexStats before = plat::tf_index_stats();
    study::Report report;
    ReportRun r;
    r.made = make(&report);
    plat::TextIndexStats after = plat::tf_index_stats();
    plat::tf_index_pause(false);
    plat::tf_index_forget();
    if (r.made) r.text = csvOf(report);
    r.keyedOpens = after.keyedOpens - before.keyedOpens;
    r.keyedBytes = after.keyedBytes - before.keyedBytes;
    r.refused = after.refused - before.refused;
    return r;
}

// The tool's own report of `path` as `kind` (its checks, lists and the charts' measures).
ReportRun toolReport(const std::string& path, SolutionKind kind, bool withIndex) {
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
    data_type = kind;
    study::ReportOptions options = optionsFor(kind);
    return runOnce(withIndex, [&](study::Report* report) {
        report::Refusal why;
        return report::check_as_open(&why) && report::make_report(options, report, &why);
    });
}

// A measure whose THD prints to nine digits for about one item in four (told by its fundamental's
// bits, the same in every call for an item), one decimal for the others: the bracket leaves nearly
// every item of the first kind open, so the second pass reads many items, not all. Before its
// first call it runs `gBetweenPasses` once: the first pass is over, the second not begun.
std::function<void()> gBetweenPasses;

study::LabelFigures sharpMeasure(const study::Harmonic* list, size_t n) {
    if (gBetweenPasses) {
        std::function<void()> change = std::move(gBetweenPasses);
        gBetweenPasses = nullptr;
        change();
    }
    study::LabelFigures f;
    float fundamental = NAN, sum = 0, largest = 0, order = 0;
    for (size_t k = n; k-- > 0;) {  // the chart's order: the reverse of the file's
        if (list[k].order == 1.0f) {
            fundamental = list[k].mag;
            continue;
        }
        sum += list[k].mag * list[k].mag;
        if (list[k].mag > largest) {
            largest = list[k].mag;
            order = list[k].order;
        }
    }
    if (!(fundamental > 0)) return f;
    uint32_t bits;
    std::memcpy(&bits, &fundamental, sizeof bits);
    f.defined = true;
    std::snprintf(f.thd, sizeof f.thd, (bits >> 3) % 4 == 0 ? "%.9e" : "%.1f",
                  100.0 * std::sqrt(static_cast<double>(sum)) / fundamental);
    f.largestOrder = order;
    std::snprintf(f.largestPercent, sizeof f.largestPercent, "%.1f", 100.0 * largest / fundamental);
    return f;
}

// The study core's report of `path` by sharpMeasure, `between` run between its passes.
ReportRun sharpReport(const std::string& path, SolutionKind kind, bool withIndex, std::function<void()> between = {}) {
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
    data_type = kind;
    study::ReportOptions options = optionsFor(kind);
    return runOnce(withIndex, [&](study::Report* report) {
        gBetweenPasses = between;
        study::ReportFailure failure;
        if (kind == DATA_VSOLN) return study::bus_report(path.c_str(), options, sharpMeasure, report, &failure);
        I_RecStructure* list = read_isl_list(nullptr);  // the branches Open offers, as the tool takes them
        std::vector<study::PairEntry> entries;
        for (const I_RecStructure* p = list; p; p = p->next)
            entries.push_back({p->from_BusNo, p->to_BusNo, p->Circuit, p->bParallel != 0, p->from_BusName,
                               p->to_BusName});
        std::vector<study::PairItem> items = study::offered_pairs(entries, " -> ");
        destroy_isl_buslist(list);
        return study::branch_report(path.c_str(), options, items, sharpMeasure, report, &failure);
    });
}

// Waits until a change made after now shows in a file's change time: the index trusts no file
// changed within two ticks of the clock before its pass.
void settle() { usleep(30000); }

// A study of buses (kind 2) or branches (kind 1) with random harmonics, grouped by order as
// study programs write them, or by item with the orders falling and the fundamental first.
std::string randomStudy(int kind, int items, int orders, bool byItem, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string s = "RANDOM STUDY\nSOLUTION\nCASE 1\nORDER,...\n";
    auto record = [&](int b, int h) {
        char line[160];
        double m = h == 1 ? 95 + 10 * u(rng) : 20 * u(rng) / h, a = u(rng) * 360 - 180;
        if (kind == 2)
            std::snprintf(line, sizeof line, "%5.1f,%6d,%11.4E,%8.2f,%11.4E,%8.2f,\"BUS %-8d\"\n", double(h), b, m, a,
                          b % 3 ? m / 3 : 0.0, -a, b);
        else
            std::snprintf(line, sizeof line, "%5.1f,%6d,%6d,%3d,%13.6E,%8.2f,\"FROM %-7d\",\"TO %-9d\"\n", double(h),
                          b, (b * 7) % items + 1, 1 + b % 2, m, a, b, b);
        s += line;
    };
    if (!byItem) {
        for (int h = 1; h <= orders; ++h)
            for (int b = 1; b <= items; ++b) record(b, h);
    } else {
        for (int b = 1; b <= items; ++b) {
            record(b, 1);
            for (int h = orders; h > 1; --h) record(b, h);
        }
    }
    return s;
}

class ReportPasses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(harness::start(), nullptr); }
    void TearDown() override {
        gBetweenPasses = nullptr;
        plat::tf_index_pause(false);
        plat::tf_set_index_chunk(0);
        plat::tf_index_forget();
        harness::stop();
    }
};

// Every fixture and example as a bus and as a branch file, by the tool's own path: the report with
// the index is the report without one, and a file it refuses it refuses alike. The fixtures made
// for the bracket's open digit (report_sum_order.csv) have a second pass by the index.
TEST_F(ReportPasses, FixturesAndExamplesReportAsWithoutTheIndex) {
    int keyed = 0;
    for (const char* dir : {ZV_TEST_DATA, ZV_SOURCE_DIR "/examples"})
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() != ".csv") continue;
            for (SolutionKind kind : {DATA_VSOLN, DATA_ISOLN})
                for (size_t chunk : {64, 0}) {
                    SCOPED_TRACE(e.path().string() + " as kind " + std::to_string(kind) + " chunk " +
                                 std::to_string(chunk));
                    plat::tf_set_index_chunk(chunk);
                    ReportRun plain = toolReport(e.path().string(), kind, false);
                    ReportRun indexed = toolReport(e.path().string(), kind, true);
                    EXPECT_EQ(indexed.made, plain.made);
                    EXPECT_EQ(indexed.text, plain.text);
                    EXPECT_EQ(plain.keyedOpens, 0u);
                    EXPECT_EQ(indexed.refused, 0u);
                    keyed += static_cast<int>(indexed.keyedOpens);
                }
        }
    EXPECT_GE(keyed, 2) << "report_sum_order.csv's second pass goes by the index at each chunk size";
}

// Generated studies of buses and branches, in both layouts and as the benchmark's generator writes
// them, with many items left open: the same report, and the second pass reads only a part of the
// file where the chunks are small.
TEST_F(ReportPasses, GeneratedStudiesReportAsWithoutTheIndex) {
    struct Study {
        std::string what, content;
        SolutionKind kind;
    };
    std::vector<Study> studies;
    for (SolutionKind kind : {DATA_VSOLN, DATA_ISOLN})
        for (bool byItem : {false, true})
            studies.push_back({std::string(byItem ? "by item" : "by order") + " kind " + std::to_string(kind),
                               randomStudy(kind, 120, 25, byItem, 40u + kind), kind});
    for (const char* kind : {"vsoln", "isoln"})
        for (const char* layout : {"bare", "padded"}) {
            std::string out = harness::dir() + "/gen.csv";
            std::string command = std::string(ZV_BINARY_DIR "/zavrikon-gen ") + kind + " 0.1 " + out + " " + layout + " 49";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            studies.push_back({std::string("generated ") + kind + " " + layout, readFile(out),
                               kind[0] == 'v' ? DATA_VSOLN : DATA_ISOLN});
        }
    for (size_t s = 0; s < studies.size(); ++s) {
        std::string path = harness::writeFile("study" + std::to_string(s) + ".csv", studies[s].content);
        settle();
        for (size_t chunk : {64, 512, 0}) {
            SCOPED_TRACE(studies[s].what + " chunk " + std::to_string(chunk));
            plat::tf_set_index_chunk(chunk);
            ReportRun plain = sharpReport(path, studies[s].kind, false);
            ReportRun indexed = sharpReport(path, studies[s].kind, true);
            ASSERT_TRUE(plain.made);
            EXPECT_EQ(indexed.text, plain.text);
            EXPECT_EQ(indexed.keyedOpens, 1u) << "the second pass goes by the index";
            if (chunk == 64) {
                EXPECT_LT(indexed.keyedBytes, studies[s].content.size() * 3 / 4) << "it reads a part of the file";
            }
            EXPECT_EQ(toolReport(path, studies[s].kind, true).text, toolReport(path, studies[s].kind, false).text);
        }
    }
}

// A file changed after the first pass, in each way a file changes between two reads: the second
// pass finds the index out of date and reads the whole file, as the report without an index does.
TEST_F(ReportPasses, AFileChangedBetweenThePassesIsReadWholeAsItIsNow) {
    const std::string base = randomStudy(2, 150, 20, false, 9);
    const std::string path = harness::dir() + "/changing.csv";
    // A digit of the first magnitude of every record in the second half of the file, changed in
    // place.
    auto sameSize = [&] {
        std::string s = base;
        for (size_t at = s.find('\n', s.size() / 2); at != std::string::npos; at = s.find('\n', at + 1)) {
            size_t e = s.find('E', at);
            if (e == std::string::npos) break;
            char& digit = s[e - 1];
            digit = digit == '9' ? '1' : static_cast<char>(digit + 1);
        }
        return s;
    };
    struct Times {
        struct timespec t[2];
    };
    auto timesOf = [](const std::string& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return Times{{st.st_atim, st.st_mtim}};
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"appended", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << base.substr(base.find("  2.0,")); }},
        {"truncated", [&] { EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(base.find("  9.0,"))), 0); }},
        {"rewritten in place, its size and times kept",
         [&] {
             Times before = timesOf(path);
             std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << sameSize();
             EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), before.t, 0), 0);
         }},
        {"replaced by rename, its size and times kept",
         [&] {
             Times before = timesOf(path);
             std::ofstream(path + ".new", std::ios::binary) << sameSize();
             EXPECT_EQ(utimensat(AT_FDCWD, (path + ".new").c_str(), before.t, 0), 0);
             EXPECT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
    };
    plat::tf_set_index_chunk(256);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << base;
        settle();
        ReportRun plain = sharpReport(path, DATA_VSOLN, false, c.change);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << base;
        settle();
        ReportRun indexed = sharpReport(path, DATA_VSOLN, true, c.change);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << base;
        settle();
        ReportRun unchanged = sharpReport(path, DATA_VSOLN, true);
        ASSERT_TRUE(plain.made);
        EXPECT_EQ(indexed.text, plain.text);
        EXPECT_EQ(indexed.refused, 1u) << "the index was found out of date";
        EXPECT_EQ(indexed.keyedOpens, 0u);
        EXPECT_NE(indexed.text, unchanged.text) << "the change reaches a row read again";
    }
}

}  // namespace
