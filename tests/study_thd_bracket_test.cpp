// The one-pass THD bracket against the measure over the whole list: where it says the figure is
// settled, the figure is the measure's to the digit; where it is not, it says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "thd_bracket.h"

namespace {

using study::Harmonic;
using study::HarmonicSummary;
using study::LabelFigures;

// A measure of the program's kind: the list walked in the reverse of file order (the readers put
// each record at the head), the squares summed in single precision, the first fundamental of the
// file kept, the largest harmonic above a small start (ties to the later in the file), the
// percentages printed with one decimal.
LabelFigures measure(const Harmonic* inFileOrder, size_t n) {
    float sum = 0, largest = 8.43e-37f, i1 = 0, largestOrder = 0;
    bool fundamental = false, harmonic = false;
    for (size_t k = n; k-- > 0;) {
        const Harmonic& h = inFileOrder[k];
        if (h.order == 1.0f) {
            i1 = h.mag;
            fundamental = true;
        } else {
            sum = sum + h.mag * h.mag;
            if (h.mag > largest) {
                largest = h.mag;
                largestOrder = h.order;
                harmonic = true;
            }
        }
    }
    LabelFigures f;
    if (!fundamental || i1 == 0.0f) return f;
    f.defined = true;
    std::snprintf(f.thd, sizeof f.thd, "%.1f", static_cast<float>(std::sqrt(sum) * 100.0 / i1));
    f.largestOrder = largestOrder;
    std::snprintf(f.largestPercent, sizeof f.largestPercent, "%.1f",
                  harmonic ? static_cast<float>(largest * 100.0 / i1) : 0.0f);
    return f;
}

LabelFigures bracketed(const std::vector<Harmonic>& list, bool* settled) {
    HarmonicSummary s;
    for (const Harmonic& h : list) s.take(h.order, h.mag);
    return study::bracket_figures(s, measure, settled);
}

void expectSame(const LabelFigures& a, const LabelFigures& b) {
    EXPECT_EQ(a.defined, b.defined);
    EXPECT_STREQ(a.thd, b.thd);
    EXPECT_EQ(a.largestOrder, b.largestOrder);
    EXPECT_STREQ(a.largestPercent, b.largestPercent);
}

TEST(StudyThdBracket, EdgesOfTheSummary) {
    struct Case {
        const char* what;
        std::vector<Harmonic> list;
    };
    std::vector<Harmonic> sixteen{{1, 100}}, seventeen{{1, 100}};
    for (int k = 0; k < 16; ++k) sixteen.push_back({static_cast<float>(k + 2), 1.0f + k});
    seventeen = sixteen;
    seventeen.push_back({40, 3.0f});
    const Case cases[] = {
        {"no fundamental", {{5, 3}, {7, 1}}},
        {"a zero fundamental", {{1, 0}, {5, 3}}},
        {"the first fundamental counts", {{1, 100}, {5, 3}, {1, 50}}},
        {"the fundamental alone", {{1, 100}}},
        {"ties to the later", {{1, 100}, {5, 3}, {7, 3}, {11, 2}}},
        {"nothing above the start", {{1, 100}, {5, 0}, {7, 1e-38f}}},
        {"sixteen kept", sixteen},
        {"one past them", seventeen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool settled = false;
        LabelFigures got = bracketed(c.list, &settled);
        EXPECT_TRUE(settled);
        expectSame(got, measure(c.list.data(), c.list.size()));
    }
}

// Many harmonics, many of them large, near the printed figure's rounding points: the bracket is
// right wherever it settles, and settles nearly everywhere.
TEST(StudyThdBracket, SettledFiguresAreTheMeasuresToTheDigit) {
    std::mt19937 random(20240519);
    int unsettled = 0;
    const int kItems = 3000;
    for (int item = 0; item < kItems; ++item) {
        std::vector<Harmonic> list{{1, 100}};
        int n = 17 + static_cast<int>(random() % 400);
        std::uniform_real_distribution<float> mag(0.0f, item % 2 ? 5.0f : 0.05f);
        for (int k = 0; k < n; ++k) list.push_back({2.0f + k, mag(random)});
        bool settled = false;
        LabelFigures got = bracketed(list, &settled);
        LabelFigures want = measure(list.data(), list.size());
        if (!settled) {
            ++unsettled;
            continue;
        }
        expectSame(got, want);
    }
    EXPECT_LT(unsettled, kItems / 100);
}

}  // namespace
