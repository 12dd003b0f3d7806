// The limits engine: every row and band edge of IEEE 519's tables, both editions' even orders,
// EN 50160's levels, and a user's table with its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "limits/limit_choice.h"
#include "limits/limit_set.h"

namespace {

using study::LimitSet;
using study::Standard;

TEST(StudyLimitSets, Ieee519CurrentTablesRowByRatioAndClassByVoltage) {
    struct Case {
        // False stands for a voltage not given. The engine then takes Table 2 and says so in the
        // name, as in the last case, where a ratio of 60 still picks the 50-100 row.
        bool hasKv;
        double kv, ratio;
        // Generation overrides the ratio: 5000 would take the >= 1000 row with 15.0 for the first
        // band, but the case expects the < 20 row with 4.0.
        bool generation;
        const char* name;     // the set's name as columns show it
        double odd[5], tdd;   // orders 3, 11, 17, 23, 35 and the total
    };
    // Table 4 has three rows, split at 25 and 50, where Tables 2 and 3 have five, so a ratio of 20
    // to 25 changes row only up to 161 kV.
    const Case cases[] = {
        {true, 13.8, 19.99, false, "IEEE 519-2014 Table 2, Isc/IL < 20", {4.0, 2.0, 1.5, 0.6, 0.3}, 5.0},
        {true, 13.8, 20, false, "IEEE 519-2014 Table 2, Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
        {true, 0.48, 49.99, false, "IEEE 519-2014 Table 2, Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
        {true, 69, 50, false, "IEEE 519-2014 Table 2, Isc/IL 50-100", {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
        {true, 13.8, 100, false, "IEEE 519-2014 Table 2, Isc/IL 100-1000", {12.0, 5.5, 5.0, 2.0, 1.0}, 15.0},
        {true, 13.8, 999.9, false, "IEEE 519-2014 Table 2, Isc/IL 100-1000", {12.0, 5.5, 5.0, 2.0, 1.0}, 15.0},
        {true, 13.8, 1000, false, "IEEE 519-2014 Table 2, Isc/IL >= 1000", {15.0, 7.0, 6.0, 2.5, 1.4}, 20.0},
        {true, 69.01, 10, false, "IEEE 519-2014 Table 3, Isc/IL < 20", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
        {true, 161, 20, false, "IEEE 519-2014 Table 3, Isc/IL 20-50", {3.5, 1.75, 1.25, 0.5, 0.25}, 4.0},
        {true, 115, 50, false, "IEEE 519-2014 Table 3, Isc/IL 50-100", {5.0, 2.25, 2.0, 0.75, 0.35}, 6.0},
        {true, 115, 100, false, "IEEE 519-2014 Table 3, Isc/IL 100-1000", {6.0, 2.75, 2.5, 1.0, 0.5}, 7.5},
        {true, 115, 1000, false, "IEEE 519-2014 Table 3, Isc/IL >= 1000", {7.5, 3.5, 3.0, 1.25, 0.7}, 10.0},
        {true, 161.01, 24.99, false, "IEEE 519-2014 Table 4, Isc/IL < 25", {1.0, 0.5, 0.38, 0.15, 0.1}, 1.5},
        {true, 345, 25, false, "IEEE 519-2014 Table 4, Isc/IL 25-50", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
        {true, 345, 50, false, "IEEE 519-2014 Table 4, Isc/IL >= 50", {3.0, 1.5, 1.15, 0.45, 0.22}, 3.75},
        {true, 13.8, 5000, true,
         "IEEE 519-2014 Table 2, Isc/IL < 20 (generation: the first row whatever the ratio)",
         {4.0, 2.0, 1.5, 0.6, 0.3}, 5.0},
        {false, 0, 60, false, "IEEE 519-2014 Table 2, Isc/IL 50-100 (no --kv: 120 V to 69 kV taken)",
         {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitSet l = study::ieee519_current_limits(Standard::Ieee519_2014, c.hasKv, c.kv, c.ratio, c.generation);
        EXPECT_EQ(l.name(), c.name);
        EXPECT_TRUE(l.current);
        // Doubles are compared exactly here and below, so a limit must be the very value of the
        // literal. A figure worked out by arithmetic that rounds differently would fail.
        EXPECT_EQ(l.total, c.tdd);
        EXPECT_EQ(l.totalFirst, 2);
        EXPECT_EQ(l.totalLast, 50);
        // Each band at both its edges, and order 49 and 50's band; orders below 3 take the first.
        const int first[5] = {3, 11, 17, 23, 35}, last[5] = {9, 15, 21, 33, 49};
        // The edges are all odd orders because even ones carry a reduced limit in this edition.
        // Order 9 closes the first band and 11 opens the second.
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(l.at(first[b]), c.odd[b]) << "order " << first[b];
            EXPECT_EQ(l.at(last[b]), c.odd[b]) << "order " << last[b];
        }
        // In the 2014 edition an even order takes a quarter of its band's odd limit: 4.0 gives 1.0
        // at order 2. Multiplying by 0.25 is exact in binary, so no tolerance is needed.
        EXPECT_EQ(l.at(2), c.odd[0] * 0.25);
        EXPECT_EQ(l.at(50), c.odd[4] * 0.25);
        // A negative limit means the order is not judged. That covers the fundamental, orders past
        // 50, fractional orders and anything below 1; callers must test the sign before comparing
        // a figure with it.
        for (double notJudged : {1.0, 0.5, 51.0, 5.7, -3.0}) EXPECT_LT(l.at(notJudged), 0) << notJudged;
    }
}

// The same row is read in both editions, so only the rule for even orders can make the two sets
// differ.
TEST(StudyLimitSets, EvenOrdersByEdition) {
    // The 20-50 row: odd limits 7.0 (3 <= h < 11), 3.5 (11 <= h < 17), 0.5 (35 <= h <= 50).
    struct Case {
        int order;
        double in2014, in2022;
    };
    // 2014 quarters every even order. 2022 halves orders 2 to 6, so 7.0 becomes 3.5, and from
    // order 8 gives the band's full odd limit, so order 12 goes from 0.875 to 3.5. Order 5 is the
    // odd control, alike in both.
    const Case cases[] = {{2, 1.75, 3.5}, {4, 1.75, 3.5}, {6, 1.75, 3.5}, {8, 1.75, 7.0},
                          {10, 1.75, 7.0}, {12, 0.875, 3.5}, {50, 0.125, 0.5}, {5, 7.0, 7.0}};
    LimitSet a = study::ieee519_current_limits(Standard::Ieee519_2014, true, 13.8, 30, false);
    LimitSet b = study::ieee519_current_limits(Standard::Ieee519_2022, true, 13.8, 30, false);
    EXPECT_EQ(b.name(), "IEEE 519-2022 Table 2, Isc/IL 20-50");
    for (const Case& c : cases) {
        EXPECT_EQ(a.at(c.order), c.in2014) << c.order;
        EXPECT_EQ(b.at(c.order), c.in2022) << c.order;
    }
}

// An upper edge belongs to the lower voltage class: 1 kV is held to 5 and 8, 1.0001 kV to 3 and 5.
// The name prints the voltage without trailing zeros.
TEST(StudyLimitSets, Ieee519VoltagesEveryOrderToFifty) {
    struct Case {
        double kv, individual, thd;
        const char* name;
    };
    // Each class at both its edges.
    const Case cases[] = {{0.208, 5, 8, "IEEE 519-2014 Table 1, 0.208 kV"}, {1, 5, 8, "IEEE 519-2014 Table 1, 1 kV"},
                          {1.0001, 3, 5, "IEEE 519-2014 Table 1, 1.0001 kV"}, {69, 3, 5, "IEEE 519-2014 Table 1, 69 kV"},
                          {69.01, 1.5, 2.5, "IEEE 519-2014 Table 1, 69.01 kV"}, {161, 1.5, 2.5, "IEEE 519-2014 Table 1, 161 kV"},
                          {161.01, 1, 1.5, "IEEE 519-2014 Table 1, 161.01 kV"}, {765, 1, 1.5, "IEEE 519-2014 Table 1, 765 kV"}};
    for (const Case& c : cases) {
        LimitSet l = study::ieee519_voltage_limits(Standard::Ieee519_2014, c.kv);
        EXPECT_EQ(l.name(), c.name);
        EXPECT_FALSE(l.current);
        EXPECT_EQ(l.total, c.thd);
        // Even and odd orders share one individual limit here, unlike the current tables.
        for (int h : {2, 3, 5, 50}) EXPECT_EQ(l.at(h), c.individual) << h;
        EXPECT_LT(l.at(51), 0);
        EXPECT_LT(l.at(1), 0);
    }
    EXPECT_EQ(study::ieee519_voltage_limits(Standard::Ieee519_2022, 13.8).name(), "IEEE 519-2022 Table 1, 13.8 kV");
}

TEST(StudyLimitSets, En50160LevelsPerOrder) {
    LimitSet l = study::en50160_voltage_limits();
    EXPECT_EQ(l.name(), "EN 50160");
    // Orders are held as doubles because the lookup takes a double, which is how a fractional
    // order can be asked for and refused.
    const double levels[][2] = {{2, 2.0},  {3, 5.0},  {4, 1.0},  {5, 6.0},  {6, 0.5},  {7, 5.0},  {9, 1.5},
                                {11, 3.5}, {13, 3.0}, {15, 0.5}, {17, 2.0}, {19, 1.5}, {21, 0.5}, {23, 1.5},
                                {24, 0.5}, {25, 1.5}};
    for (const auto& lv : levels) EXPECT_EQ(l.at(lv[0]), lv[1]) << lv[0];
    // The individual levels stop at order 25, though the total below still sums up to order 40.
    EXPECT_LT(l.at(26), 0);
    EXPECT_LT(l.at(27), 0);
    EXPECT_EQ(l.total, 8.0);
    EXPECT_EQ(l.totalFirst, 2);
    EXPECT_EQ(l.totalLast, 40);
}

TEST(StudyLimitSets, StandardsByTheirOptionNames) {
    Standard s;
    EXPECT_TRUE(study::parse_standard("IEEE519-2022", &s));
    EXPECT_EQ(s, Standard::Ieee519_2022);
    EXPECT_TRUE(study::parse_standard("en50160", &s));
    EXPECT_EQ(s, Standard::En50160);
    // Near misses: a name without its edition, an empty one, a space inside and an unknown
    // edition. Letter case is the one freedom a name has.
    for (const char* bad : {"ieee519", "", "en 50160", "ieee519-2018"}) EXPECT_FALSE(study::parse_standard(bad, &s)) << bad;
    EXPECT_EQ(study::built_in_standards().size(), 3u);
}

TEST(StudyLimitSets, AUsersTable) {
    LimitSet l;
    std::string error;
    // Later lines win over earlier ones, so the broad 2-25 line comes first and the single orders
    // refine it: order 5 ends at 4 and order 6 would keep 1.0. Comments, blank lines, CRLF endings
    // and spaces around a setting are accepted.
    ASSERT_TRUE(study::parse_user_limits("# planning levels\r\n"
                                         "standard = Northern Grid planning levels 2025\r\n"
                                         "\n"
                                         "thd = 6.5\n"
                                         "  2-25 = 1.0  \n"
                                         "5 = 4\n"
                                         "7-11 = 3.0\n"
                                         "11 = 2.5\n",
                                         "grid.limits", &l, &error))
        << error;
    EXPECT_EQ(l.name(), "Northern Grid planning levels 2025");
    EXPECT_EQ(l.file, "grid.limits");
    EXPECT_EQ(l.total, 6.5);
    EXPECT_EQ(l.at(2), 1.0);
    EXPECT_EQ(l.at(5), 4.0);
    EXPECT_EQ(l.at(7), 3.0);
    EXPECT_EQ(l.at(11), 2.5);  // a later line overrides
    EXPECT_EQ(l.at(25), 1.0);
    EXPECT_LT(l.at(26), 0);

    // The accepted extremes: six decimals at the small end, 1000 at the large end, and a decimal
    // point with no digit before or after it.
    ASSERT_TRUE(study::parse_user_limits("5 = .000001\n7 = 1000\n9 = 3.\n", "edges.limits", &l, &error)) << error;
    EXPECT_EQ(l.at(5), 0.000001);
    EXPECT_EQ(l.at(7), 1000);
    EXPECT_EQ(l.at(9), 3);
    // The set is reused from the tables above on purpose: the 6.5 total and the old name must not
    // survive a new parse. With no standard line the name is made from the file name without its
    // directory.
    ASSERT_TRUE(study::parse_user_limits("5 = 4\n", "/some/where/mine.limits", &l, &error));
    EXPECT_EQ(l.name(), "the limits of mine.limits");
    EXPECT_LT(l.total, 0) << "no thd line: the total is not judged";

    struct Refusal {
        const char* text;
        const char* error;
    };
    const Refusal refusals[] = {
        {"thd = 5\nfive = 4\n", "t.limits:2: not a setting: five"},
        {"5 = abc\n", "t.limits:1: not a percentage above 0: abc"},
        {"5 = 1e2\n", "t.limits:1: not a percentage above 0: 1e2"},
        {"5 = 0.0000001\n", "t.limits:1: a percentage takes at most 6 decimals: 0.0000001"},
        {"5 = 1000.5\n", "t.limits:1: percentages go up to 1000: 1000.5"},
        {"5 = 1.2.3\n", "t.limits:1: not a percentage above 0: 1.2.3"},
        {"thd = -1\n", "t.limits:1: not a percentage above 0: -1"},
        {"thd = 0\n", "t.limits:1: not a percentage above 0: 0"},
        {"5 =\n", "t.limits:1: not a percentage above 0: (nothing)"},
        {"1 = 2\n", "t.limits:1: orders start at 2 (order 1 is the fundamental): 1"},
        {"9-7 = 1\n", "t.limits:1: the first order is above the last: 9-7"},
        {"2-1001 = 1\n", "t.limits:1: orders go up to 1000"},
        {"# c\n5 4\n", "t.limits:2: not a setting (KEY = VALUE): 5 4"},
        {"standard =\n", "t.limits:1: standard needs a text"},
        {"5.5 = 1\n", "t.limits:1: not a setting: 5.5"},
        {"# only a comment\n\n", "t.limits: no limit in the file"},
        {"", "t.limits: no limit in the file"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        EXPECT_FALSE(study::parse_user_limits(r.text, "t.limits", &l, &error));
        // A search anchored at position 0 tests for a prefix, so a message may say more after the
        // expected text.
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
    EXPECT_FALSE(study::read_user_limits("/no/such/file.limits", &l, &error));
    EXPECT_EQ(error.rfind("/no/such/file.limits: cannot be read", 0), 0u) << error;
}

// Which limits a quantity takes under each choice: one answer for the charts and the report.
TEST(StudyLimitSets, TheLimitsOfAQuantityUnderAChoice) {
    using study::LimitChoice;
    // Fields left unset keep their defaults, and the cases rely on them: ieeeNoRatio names no
    // standard and is expected to give the 2014 edition, while none has no source and so yields
    // neither limits nor a reason.
    LimitChoice ieee, ieeeNoRatio, en, none, user;
    ieee.source = ieeeNoRatio.source = en.source = LimitChoice::Source::BuiltIn;
    ieee.standard = Standard::Ieee519_2022;
    ieee.hasKv = ieeeNoRatio.hasKv = true;
    ieee.kv = ieeeNoRatio.kv = 115;
    ieee.hasIscIl = true;
    ieee.iscIl = 60;
    en.standard = Standard::En50160;
    user.source = LimitChoice::Source::User;
    std::string error;
    ASSERT_TRUE(study::parse_user_limits("standard = Mine\n5 = 2\n", "m.limits", &user.user, &error));
    struct Case {
        const LimitChoice* choice;
        bool current;
        const char* name;  // empty: not judged ...
        const char* why;   // ... for this reason
    } cases[] = {
        {&ieee, false, "IEEE 519-2022 Table 1, 115 kV", ""},
        {&ieee, true, "IEEE 519-2022 Table 3, Isc/IL 50-100", ""},
        {&ieeeNoRatio, false, "IEEE 519-2014 Table 1, 115 kV", ""},
        {&ieeeNoRatio, true, "", "IEEE 519 judges currents by Isc/IL, and none was given"},
        {&en, false, "EN 50160", ""},
        {&en, true, "", "EN 50160 sets none for currents"},
        {&user, false, "Mine", ""},
        {&user, true, "", "a user's table judges bus voltages"},
        {&none, false, "", ""},
        {&none, true, "", ""},
    };
    for (const Case& c : cases) {
        // A case has a name or a reason, or neither, so the trace joins both to identify it.
        SCOPED_TRACE(testing::Message() << c.name << c.why << (c.current ? " (current)" : ""));
        LimitSet l;
        // The stale text proves that the reason is overwritten on each call, and emptied when
        // limits are found.
        std::string why = "stale";
        EXPECT_EQ(study::limits_for(*c.choice, c.current, &l, &why), *c.name != '\0');
        if (*c.name) {
            EXPECT_EQ(l.name(), c.name);
        }
        EXPECT_EQ(why, c.why);
    }
    // The copy keeps the built-in source but has no voltage. Bus voltages are then refused,
    // whereas the current tables fall back to Table 2 without one.
    LimitChoice noKv = en;
    noKv.standard = Standard::Ieee519_2014;
    LimitSet l;
    std::string why;
    EXPECT_FALSE(study::limits_for(noKv, false, &l, &why));
    EXPECT_EQ(why, "IEEE 519 judges bus voltages by their kV, and none was given");
}

TEST(StudyLimitSets, ChoiceValuesAsTheToolsTakeThem) {
    using study::LimitChoice;
    LimitChoice c;
    std::string error;
    ASSERT_TRUE(study::parse_standard_value("EN50160", &c, &error));
    EXPECT_EQ(c.source, LimitChoice::Source::BuiltIn);
    EXPECT_EQ(c.standard, Standard::En50160);
    EXPECT_FALSE(study::parse_standard_value("ieee519", &c, &error));
    EXPECT_EQ(error, "unknown standard: ieee519 (ieee519-2014, ieee519-2022, en50160 or FILE.limits)");
    // A path is tried as a file, so its refusal tells of the reading and not of an unknown
    // standard.
    EXPECT_FALSE(study::parse_standard_value("/no/such/file.limits", &c, &error));
    EXPECT_EQ(error.rfind("/no/such/file.limits: cannot be read", 0), 0u) << error;

    double v = 0;
    // Surrounding spaces and exponents are accepted. The value left after the loop is the last
    // one, 35, read from text with a trailing space.
    for (const char* good : {"13.8", " 0.48", "1e3", "35 "}) EXPECT_TRUE(study::parse_kv_value(good, &v, &error)) << good;
    EXPECT_EQ(v, 35);
    // The whole text must be one finite decimal number above 0: a decimal comma, a unit,
    // hexadecimal, inf, nan and a value overflowing a double are refused by both parsers.
    for (const char* bad : {"", "0", "-4", "13,8", "inf", "nan", "0x10", "1e999", "12kV"}) {
        EXPECT_FALSE(study::parse_kv_value(bad, &v, &error)) << bad;
        EXPECT_FALSE(study::parse_isc_il_value(bad, &v, &error)) << bad;
    }
    // The ratio parser runs second in each round, so the error left over is its message for the
    // last bad text.
    EXPECT_EQ(error, "not a short-circuit ratio Isc/IL: 12kV (a number above 0, such as 35)");
}

}  // namespace
