// Judging an item order by order: each figure held to its limit as printed (with the limit's
// decimals), the worst of the orders and the total, TDD against the demand current, harmonics
// before the fundamental, and which limits a command line's request chooses or refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "judge.h"

namespace {

using study::Harmonic;
using study::Judging;
using study::LabelFigures;
using study::RowJudgement;
using study::Standard;

// The label of a list the way the chart computes it, enough for these tests: THD over every
// harmonic, one decimal.
LabelFigures labelOf(const std::vector<Harmonic>& list) {
    LabelFigures f;
    double i1 = 0, sum = 0;
    for (const Harmonic& h : list) (h.order == 1.0f ? i1 : sum) += h.order == 1.0f ? h.mag : double(h.mag) * h.mag;
    if (i1 == 0) return f;
    f.defined = true;
    std::snprintf(f.thd, sizeof f.thd, "%.1f", static_cast<float>(std::sqrt(sum) * 100.0 / i1));
    return f;
}

RowJudgement judged(const Judging& j, const std::vector<Harmonic>& list) {
    return study::judge_tally(study::tally_of(j, list), j, labelOf(list));
}

std::string worstText(const RowJudgement& r, const Judging& j) {
    if (!r.hasWorst) return "none";
    std::string order = r.worstIsTotal ? (j.againstIl ? "TDD" : "THD") : std::to_string(int(r.worstOrder));
    return order + " " + study::units_text(r.worstUnits, r.decimals) + " of " + study::worst_limit(r, j).text + " " +
           study::percent_of_limit_text(r.percentOfLimit, r.exceeds()) + (r.exceeds() ? " exceeds" : " ok");
}

TEST(StudyJudge, EachFigureIsHeldToItsLimitAsPrinted) {
    // IEEE 519-2014 Table 2, Isc/IL 20-50: order 5 at 7.0, order 8 (even) at 1.75, order 23 at
    // 1.0, TDD 8.0. Fundamental 100, so each magnitude is its percentage.
    Judging j = study::make_judging(study::ieee519_current_limits(Standard::Ieee519_2014, true, 13.8, 30, false), false, 0);
    EXPECT_EQ(j.name, "IEEE 519-2014 Table 2, Isc/IL 20-50, THD as TDD");
    struct Case {
        const char* what;
        std::vector<Harmonic> harmonics;
        const char* worst;
    };
    const Case cases[] = {
        {"at the limit", {{5, 7.0f}}, "5 7.0 of 7 100.0 ok"},
        {"a hair over prints the limit", {{5, 7.049f}}, "5 7.0 of 7 100.0 ok"},
        {"one printed unit over", {{5, 7.05f}}, "5 7.1 of 7 101.5 exceeds"},
        {"just under", {{5, 6.9f}}, "5 6.9 of 7 98.6 ok"},
        // Two decimals for a limit of two: 1.7551 prints 1.76 over 1.75, though its plain ratio
        // (1.003) is below order 5's (1.007), whose printed figure is at its limit.
        {"the worst as printed", {{5, 7.049f}, {8, 1.7549f}, {4, 1.7551f}}, "4 1.76 of 1.75 100.6 exceeds"},
        {"THD the worst", {{5, 5.0f}, {7, 5.0f}, {11, 2.0f}, {13, 2.0f}}, "THD 7.6 of 8 95.0 ok"},
        {"an order beyond 50 is neither judged nor summed", {{51, 50.0f}}, "THD 0.0 of 8 0.0 ok"},
        {"nor a fractional one", {{5.5f, 7.5f}}, "THD 0.0 of 8 0.0 ok"},
    };
    for (const Case& c : cases) {
        std::vector<Harmonic> list{{1, 100.0f}};
        list.insert(list.end(), c.harmonics.begin(), c.harmonics.end());
        EXPECT_EQ(worstText(judged(j, list), j), c.worst) << c.what;
    }
    // Four decimals: Table 4's 35-50 band at 0.1, its even orders at 0.025 in 2014.
    Judging t4 = study::make_judging(study::ieee519_current_limits(Standard::Ieee519_2014, true, 230, 10, false), false, 0);
    EXPECT_EQ(worstText(judged(t4, {{1, 100.0f}, {38, 0.02504f}}), t4), "38 0.025 of 0.025 100.0 ok");
    EXPECT_EQ(worstText(judged(t4, {{1, 100.0f}, {38, 0.0256f}}), t4), "38 0.026 of 0.025 104.0 exceeds");
}

// A bus whose 15th at 0.6 % exceeds EN 50160's 0.5 while its 5th at 5.9 % is within 6; the
// total sums orders 2 to 40 only.
TEST(StudyJudge, En50160PerOrderLevels) {
    Judging j = study::make_judging(study::en50160_voltage_limits(), false, 0);
    EXPECT_EQ(worstText(judged(j, {{1, 100}, {5, 5.9f}, {15, 0.6f}}), j), "15 0.6 of 0.5 120.0 exceeds");
    EXPECT_EQ(worstText(judged(j, {{1, 100}, {5, 5.9f}, {15, 0.5f}}), j), "15 0.5 of 0.5 100.0 ok");
    EXPECT_EQ(worstText(judged(j, {{1, 100}, {5, 5.9f}, {15, 0.4f}}), j), "5 5.9 of 6 98.3 ok");
    // Order 41 counts to no total here, though the label's THD sums it.
    EXPECT_EQ(worstText(judged(j, {{1, 100}, {41, 30.0f}, {7, 4.0f}}), j), "7 4.0 of 5 80.0 ok");
    EXPECT_EQ(worstText(judged(j, {{1, 100}, {27, 1.0f}, {29, 9.0f}}), j), "THD 9.1 of 8 113.8 exceeds");
}

// Where the total sums what the label sums, at the label's one decimal, the label's figure is
// the total: a row never shows THD 5.0 beside a limit of 5 and exceeds.
TEST(StudyJudge, TheLabelsThdIsTheTotalWhereTheySumAlike) {
    Judging j = study::make_judging(study::ieee519_voltage_limits(Standard::Ieee519_2014, 13.8), false, 0);
    std::vector<Harmonic> list{{1, 100}, {5, 2.9f}, {7, 2.9f}, {11, 2.9f}};  // THD 5.023
    LabelFigures label = labelOf(list);
    ASSERT_STREQ(label.thd, "5.0");
    std::snprintf(label.thd, sizeof label.thd, "4.9");  // the chart's own figure rules
    RowJudgement r = study::judge_tally(study::tally_of(j, list), j, label);
    EXPECT_EQ(worstText(r, j), "THD 4.9 of 5 98.0 ok");
    list.push_back({60, 0.1f});  // a harmonic the label sums and the total leaves out
    r = study::judge_tally(study::tally_of(j, list), j, label);
    EXPECT_EQ(worstText(r, j), "THD 5.0 of 5 100.0 ok");
}

TEST(StudyJudge, TddAgainstTheDemandCurrentAndHarmonicsBeforeTheFundamental) {
    Judging j = study::make_judging(study::ieee519_current_limits(Standard::Ieee519_2014, true, 13.8, 30, false), true, 200);
    EXPECT_EQ(j.name, "IEEE 519-2014 Table 2, Isc/IL 20-50");
    // 15 A of 200 is 7.5 % against 7.0; TDD sqrt(15^2 + 5^2) / 200 = 7.9 % against 8.
    EXPECT_EQ(worstText(judged(j, {{1, 150}, {5, 15}, {7, 5}}), j), "5 7.5 of 7 107.2 exceeds");
    EXPECT_EQ(worstText(judged(j, {{1, 150}, {5, 13}, {7, 9}}), j), "TDD 7.9 of 8 98.8 ok");
    // Without a fundamental TDD is still known; THD as TDD is not.
    EXPECT_TRUE(judged(j, {{5, 13}}).judged);
    Judging thd = study::make_judging(study::ieee519_current_limits(Standard::Ieee519_2014, true, 13.8, 30, false), false, 0);
    EXPECT_FALSE(judged(thd, {{5, 13}}).judged);
    EXPECT_FALSE(judged(thd, {{1, 0}, {5, 13}}).judged);
    // Harmonics before the fundamental are judged by it when it comes (by bus, orders falling).
    EXPECT_EQ(worstText(judged(thd, {{11, 3.6f}, {5, 1}, {1, 100}}), thd), "11 3.6 of 3.5 102.9 exceeds");
    // The first fundamental is the one the chart's measure keeps.
    EXPECT_EQ(worstText(judged(thd, {{1, 100}, {11, 3.6f}, {1, 50}}), thd), "11 3.6 of 3.5 102.9 exceeds");
}

TEST(StudyJudge, PercentagesRoundAsPrintfPrintsThem) {
    for (double v : {0.05, 0.15, 0.25, 1.005, 2.675, 7.049999, 7.05, 1234.5678, 0.0375, 99.95}) {
        for (int d : {1, 2, 3, 4}) {
            char s[64];
            std::snprintf(s, sizeof s, "%.*f", d, v);
            EXPECT_EQ(study::units_text(study::percent_units(v, d), d), s) << v << " at " << d;
        }
    }
    EXPECT_EQ(study::percent_of_limit_text(100.0001, true), "100.1");
    EXPECT_EQ(study::percent_of_limit_text(100.0, false), "100.0");
    EXPECT_EQ(study::percent_of_limit_text(99.96, false), "100.0");
}

TEST(StudyJudge, WhichLimitsARequestChooses) {
    std::string table = "/tmp/zavrikon-judge-test-" + std::to_string(getpid()) + ".limits";
    std::ofstream(table) << "standard = Grid levels\nthd = 6\n5 = 4\n";
    std::string bad = "/tmp/zavrikon-judge-test-" + std::to_string(getpid()) + "-bad.limits";
    std::ofstream(bad) << "thd = 6\nfive = 4\n";
    struct Case {
        const char* what;
        SolutionKind kind;
        study::LimitsRequest q;
        const char* voltages;  // the sets' names, or the start of the refusal
        const char* currents;
    };
    auto req = [](const char* standard, double kv, double ratio, double il, bool generation) {
        study::LimitsRequest q;
        q.hasStandard = standard != nullptr;
        q.standard = standard ? standard : "";
        q.hasKv = kv > 0;
        q.kv = kv;
        q.hasIscIl = ratio > 0;
        q.iscIl = ratio;
        q.hasIl = il > 0;
        q.il = il;
        q.generation = generation;
        return q;
    };
    const Case cases[] = {
        {"nothing asked", DATA_VSOLN, req(nullptr, 0, 0, 0, false), "", ""},
        {"--kv alone", DATA_VSOLN, req(nullptr, 13.8, 0, 0, false), "IEEE 519-2014 Table 1, 13.8 kV", ""},
        {"both", DATA_VSOLN, req("ieee519-2022", 115, 60, 0, false), "IEEE 519-2022 Table 1, 115 kV",
         "IEEE 519-2022 Table 3, Isc/IL 50-100, THD as TDD"},
        {"branches by Table 2", DATA_ISOLN, req(nullptr, 0, 30, 400, false), "",
         "IEEE 519-2014 Table 2, Isc/IL 20-50 (no --kv: 120 V to 69 kV taken)"},
        {"generation", DATA_ISOLN, req(nullptr, 13.8, 0, 0, true), "",
         "IEEE 519-2014 Table 2, Isc/IL < 20 (generation: the first row whatever the ratio), THD as TDD"},
        {"EN 50160", DATA_VSOLN, req("EN50160", 0, 0, 0, false), "EN 50160", ""},
        {"a user's table", DATA_VSOLN, req(table.c_str(), 0, 0, 0, false), "Grid levels", ""},
        {"zsoln", DATA_ZSOLN, req(nullptr, 13.8, 0, 0, false), "!limits judge bus voltages and currents", ""},
        {"--il alone", DATA_ISOLN, req(nullptr, 0, 0, 400, false), "!--il is the demand current", ""},
        {"--il on a bus file", DATA_VSOLN, req(nullptr, 0, 30, 400, false), "!--il is in amperes", ""},
        {"standard without figures", DATA_VSOLN, req("ieee519-2014", 0, 0, 0, false),
         "!--standard ieee519-2014 needs --kv KV", ""},
        {"--kv on branches alone", DATA_ISOLN, req(nullptr, 13.8, 0, 0, false), "!--kv picks the current table", ""},
        {"EN 50160 currents", DATA_VSOLN, req("en50160", 0, 30, 0, false), "!EN 50160 sets no current limits", ""},
        {"EN 50160 by voltage", DATA_VSOLN, req("en50160", 13.8, 0, 0, false), "!--kv picks IEEE 519's limits", ""},
        {"EN 50160 on branches", DATA_ISOLN, req("en50160", 0, 0, 0, false), "!EN 50160 judges bus voltages", ""},
        {"an unknown name", DATA_VSOLN, req("ieee519", 0, 0, 0, false), "!unknown standard: ieee519 (ieee519-2014, ieee519-2022, en50160 or FILE.limits)", ""},
        {"a refused table", DATA_VSOLN, req(bad.c_str(), 0, 0, 0, false), "!", ""},
        {"a missing table", DATA_VSOLN, req("/no/such.limits", 0, 0, 0, false), "!/no/such.limits: cannot be read", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        study::ChosenLimits chosen;
        std::string why;
        bool ok = study::choose_limits(c.q, c.kind, &chosen, &why);
        if (c.voltages[0] == '!') {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why.rfind(c.voltages + 1, 0), 0u) << why;
            continue;
        }
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(chosen.voltages ? chosen.voltage.name : "", c.voltages);
        EXPECT_EQ(chosen.currents ? chosen.current.name : "", c.currents);
    }
    std::remove(table.c_str());
    std::remove(bad.c_str());
}

}  // namespace
