// Resonances along a scan: peaks and dips beyond both neighbours (a run of equal samples as one),
// refined by the parabola in log10 |Z| within half a step and within the interval where the angle
// turns; Q by the half-power bandwidth on R-L-C scans whose Q is known in closed form; the scan's
// rising and falling ends; scans that turn back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "resonance.h"

namespace {

using study::Resonance;
using study::ResonanceKind;
using study::Sample;
using study::Scan;

// A sample of a scan whose log10 |Z| is the parabola peak - (order - at)^2 / 10.
Sample parabolic(float order, double at, double peak, float angle) {
    double y = peak - (order - at) * (order - at) / 10.0;
    return {order, static_cast<float>(std::pow(10.0, y)), angle};
}

// An R, L and C in parallel (the capacitor bank against the system) or in series (a filter): at
// harmonic order h the inductance is h * xl ohms and the capacitance xc / h.
std::complex<double> parallelRlc(double h, double r, double xl, double xc) {
    return 1.0 / (1.0 / r + 1.0 / std::complex<double>(0, h * xl) + std::complex<double>(0, h / xc));
}
std::complex<double> seriesRlc(double h, double r, double xl, double xc) { return {r, h * xl - xc / h}; }

// The sample as a solution file holds it: |Z| at seven significant digits, the angle at four
// decimals (zavrikon-import's columns).
Sample asFiled(double h, std::complex<double> z) {
    char mag[32], ang[32];
    std::snprintf(mag, sizeof mag, "%13.6E", std::abs(z));
    std::snprintf(ang, sizeof ang, "%10.4f", std::arg(z) * 180.0 / M_PI);
    return {static_cast<float>(h), std::strtof(mag, nullptr), std::strtof(ang, nullptr)};
}

Scan scanOf(const std::vector<Sample>& samples) {
    Scan scan;
    for (const Sample& s : samples) scan.take(s);
    scan.finish();
    return scan;
}

std::string kinds(const Scan& scan) {
    std::string s;
    const char* names[] = {"parallel", "series", "rising", "falling"};
    for (const Resonance& r : scan.found) s += std::string(s.empty() ? "" : " ") + names[static_cast<int>(r.kind)];
    return s;
}

TEST(StudyResonance, APeakIsRefinedToTheParabolasVertex) {
    Resonance r{};
    ASSERT_TRUE(study::resonance_at(parabolic(10, 11.2, 2, 0), parabolic(11, 11.2, 2, 0), parabolic(12, 11.2, 2, 0), &r));
    EXPECT_EQ(r.kind, ResonanceKind::Parallel);
    EXPECT_NEAR(r.order, 11.2, 1e-4);
    EXPECT_NEAR(r.zmag, 100.0, 1e-2);  // 10^2 at the vertex
    // A dip: the same parabola upside down.
    Sample a{10, 1.0f, 0}, b{11, 0.1f, 0}, c{12, 1.0f, 0};
    ASSERT_TRUE(study::resonance_at(a, b, c, &r));
    EXPECT_EQ(r.kind, ResonanceKind::Series);
    EXPECT_NEAR(r.order, 11.0, 1e-6);
    EXPECT_NEAR(r.zmag, 0.1, 1e-6);
}

TEST(StudyResonance, HeldWithinHalfAStepAndTheAngleTheShortWayRound) {
    // A vertex far beyond the samples (nearly a straight line) is held half a step from b.
    Resonance r{};
    ASSERT_TRUE(study::resonance_at({10, 1.0f, 170}, {11, 1000.0f, 170}, {12, 999.0f, -170}, &r));
    EXPECT_GT(r.order, 11.0f);
    EXPECT_LE(r.order, 11.5f);
    // Between 170 and -170 the short way is through 180, never through 0.
    EXPECT_GT(std::fabs(r.zangle), 170.0f);
    // Angles a file writes beyond a turn are the same angles, however far (in one step: 1e15
    // degrees once took the reduction a loop of as many turns).
    ASSERT_TRUE(study::resonance_at({10, 1.0f, 350}, {11, 1000.0f, 1e15f}, {12, 999.0f, 370}, &r));
    EXPECT_LE(std::fabs(r.zangle), 180.0f);
    // 350 degrees is -10: the angle turns between 10 and 11, where the peak is kept.
    ASSERT_TRUE(study::resonance_at({10, 1.0f, 350}, {11, 2.0f, 5}, {12, 1.5f, 10}, &r));
    EXPECT_NEAR(r.order, 10.0 + 10.0 / 15.0, 1e-4);
    // Not strictly beyond both neighbours: no resonance.
    EXPECT_FALSE(study::resonance_at({10, 1.0f, 0}, {11, 2.0f, 0}, {12, 2.0f, 0}, &r));
    EXPECT_FALSE(study::resonance_at({10, 1.0f, 0}, {11, 2.0f, 0}, {12, 3.0f, 0}, &r));
}

// With samples only at the characteristic orders, a sharp peak at 12.2 shows as 27.6 ohm at 13
// above 18.5 at 11, and the parabola would place it beyond 13, where the angle has long turned
// capacitive. It is kept between 11 and 13, where the angle passes through zero.
TEST(StudyResonance, KeptWithinTheIntervalWhereTheAngleTurns) {
    double xl = 0.3, xc = 12.2 * 12.2 * xl, r = 158;
    std::vector<Sample> samples;
    for (double h : {1, 5, 7, 11, 13, 17, 19, 23, 25}) samples.push_back(asFiled(h, parallelRlc(h, r, xl, xc)));
    ASSERT_GT(samples[4].mag, samples[3].mag);
    ASSERT_GT(samples[3].angle, 0);
    ASSERT_LT(samples[4].angle, 0);
    Scan scan = scanOf(samples);
    ASSERT_EQ(kinds(scan), "parallel");
    EXPECT_GE(scan.found[0].order, 11.0f);
    EXPECT_LE(scan.found[0].order, 13.0f);
    EXPECT_NEAR(scan.found[0].zangle, 0, 1.0);  // where the angle passes through zero
    // Where the parabola's own vertex lies in the turning interval, it stays.
    Scan fine = scanOf({asFiled(11.5, parallelRlc(11.5, r, xl, xc)), asFiled(12, parallelRlc(12, r, xl, xc)),
                        asFiled(12.5, parallelRlc(12.5, r, xl, xc))});
    ASSERT_EQ(kinds(fine), "parallel");
    EXPECT_GT(fine.found[0].order, 12.0f);
    EXPECT_LT(fine.found[0].order, 12.5f);
}

// A broad, damped peak whose two top samples print alike at the file's digits is one parallel
// resonance at their middle, refined as any other; a run of three the same, at its middle sample.
TEST(StudyResonance, ARunOfEqualSamplesIsOneExtremum) {
    // |Z| of a parallel R-L-C is the same at h and h0^2 / h: with h0^2 = 110, at orders 10 and 11.
    double xl = 1.0, xc = 110.0, r = 12.0;
    std::vector<Sample> samples;
    for (int h = 1; h <= 25; ++h) samples.push_back(asFiled(h, parallelRlc(h, r, xl, xc)));
    ASSERT_EQ(samples[9].mag, samples[10].mag);
    Scan scan = scanOf(samples);
    ASSERT_EQ(kinds(scan), "parallel");
    EXPECT_GT(scan.found[0].order, 10.0f);  // refined within the tie (the peak is at sqrt 110)
    EXPECT_LT(scan.found[0].order, 11.0f);
    EXPECT_GE(scan.found[0].zmag, samples[9].mag);
    EXPECT_LE(scan.found[0].zmag, r * 1.001);

    Scan three = scanOf({{1, 1, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 2, 0}, {6, 2, 0}, {7, 3, 0}});
    ASSERT_EQ(kinds(three), "parallel series rising");
    // Refined from the middle of 2, 3, 4 and from halfway between 5 and 6, within half a step.
    EXPECT_NEAR(three.found[0].order, 3.0f, 0.5f);
    EXPECT_NEAR(three.found[1].order, 5.5f, 0.5f);
    // A step up (a run between two rises) is no extremum.
    EXPECT_EQ(kinds(scanOf({{1, 1, 0}, {2, 2, 0}, {3, 2, 0}, {4, 3, 0}})), "rising");
}

// Q is the resonant order over the half-power bandwidth, found between samples: for a parallel
// R-L-C it is R / (h0 xl), for a series one h0 xl / R, exactly.
TEST(StudyResonance, QOfRlcScansAsInClosedForm) {
    struct Case {
        const char* what;
        bool parallel;
        double r, xl, xc, step;
    };
    const Case cases[] = {
        {"parallel, Q 8 at order 10", true, 40, 0.5, 50, 0.05},
        {"parallel, Q 3 at order 5, coarse samples", true, 6, 0.4, 10, 0.25},
        {"series, Q 10 at order 12", false, 0.6, 0.5, 72, 0.05},
        {"series, Q 25 at order 7.5", false, 0.15, 0.5, 28.125, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double h0 = std::sqrt(c.xc / c.xl), q = c.parallel ? c.r / (h0 * c.xl) : h0 * c.xl / c.r;
        std::vector<Sample> samples;
        for (double h = 1; h <= 30.0001; h += c.step)
            samples.push_back(asFiled(h, c.parallel ? parallelRlc(h, c.r, c.xl, c.xc) : seriesRlc(h, c.r, c.xl, c.xc)));
        Scan scan = scanOf(samples);
        std::string expected = c.parallel ? "parallel" : "falling series rising";
        ASSERT_EQ(kinds(scan), expected);
        const Resonance& r = scan.found[c.parallel ? 0 : 1];
        EXPECT_NEAR(r.order, h0, h0 * 0.002);
        EXPECT_NEAR(r.q, q, q * 0.01);
        EXPECT_NEAR(r.zangle, 0, 2.0);
        // Falling order, the same scan.
        Scan down = scanOf(std::vector<Sample>(samples.rbegin(), samples.rend()));
        ASSERT_EQ(kinds(down), c.parallel ? "parallel" : "rising series falling");
        EXPECT_NEAR(down.found[c.parallel ? 0 : 1].q, q, q * 0.01);
    }
    // A scan that ends before |Z| falls to the half-power level on one side gives no Q.
    std::vector<Sample> cut;
    for (double h = 8; h <= 10.6; h += 0.05) cut.push_back(asFiled(h, parallelRlc(h, 40, 0.5, 50)));
    Scan scan = scanOf(cut);
    ASSERT_EQ(kinds(scan), "parallel");
    EXPECT_TRUE(std::isnan(scan.found[0].q));
    // Nor where |Z| turns back before reaching it: two peaks close together.
    Scan twin = scanOf({{1, 1, 0}, {2, 10, 0}, {3, 9.9f, 0}, {4, 10.5f, 0}, {5, 1, 0}, {6, 0.5f, 0}});
    ASSERT_EQ(kinds(twin), "parallel series parallel");
    for (const Resonance& r : twin.found) EXPECT_TRUE(std::isnan(r.q)) << r.order;
}

TEST(StudyResonance, TheScansEndsAndOrdersThatTurnBack) {
    struct Case {
        std::vector<float> mags;
        const char* kinds;
    };
    const Case cases[] = {
        {{5, 1, 5, 9, 5, 5, 4, 2}, "falling series parallel"},
        {{1, 2, 3, 4}, "rising"},
        {{4, 3, 2, 1}, "falling"},
        {{4, 3, 2, 3}, "falling series rising"},
        {{2, 2, 2}, ""},
        {{2}, ""},
        {{1, 3}, "rising"},
    };
    for (const Case& c : cases) {
        Scan scan;
        for (size_t k = 0; k < c.mags.size(); ++k) scan.take({static_cast<float>(k + 1), c.mags[k], 0});
        scan.finish();
        EXPECT_EQ(kinds(scan), c.kinds);
    }
    Scan rising = scanOf({{1, 1, 80}, {2, 2, 85}, {3, 3, 88}});
    ASSERT_EQ(rising.found.size(), 1u);
    EXPECT_EQ(rising.found[0].order, 3.0f);  // the edge is the sample at the highest order
    EXPECT_EQ(rising.found[0].zmag, 3.0f);
    Scan down = scanOf({{3, 3, 88}, {2, 2, 85}, {1, 1, 80}});  // the same scan, orders falling
    ASSERT_EQ(kinds(down), "rising");
    EXPECT_EQ(down.found[0].order, 3.0f);

    for (std::vector<float> orders : {std::vector<float>{1, 3, 2}, std::vector<float>{1, 2, 2}}) {
        Scan back;
        for (float o : orders) back.take({o, 1.0f, 0});
        EXPECT_TRUE(back.unordered);
        EXPECT_EQ(back.badOrder, orders[2]);
        EXPECT_EQ(back.badAfter, orders[1]);
    }
}

TEST(StudyResonance, NearACharacteristicOrderAndTheDigitsOfAnEstimate) {
    struct Near {
        double order;
        int pulses, near;
    };
    const Near nears[] = {{11.53, 6, 0}, {11.5, 6, 11}, {12.5, 6, 13}, {4.6, 6, 5}, {7.2, 6, 7}, {9.0, 6, 0},
                          {23.4, 12, 23}, {25.4, 12, 25}, {1.2, 6, 0}, {2.3, 1, 2}, {1.3, 2, 0}, {3.1, 2, 3}};
    for (const Near& n : nears)
        EXPECT_EQ(study::characteristic_near(n.order, n.pulses), n.near) << n.order << " of " << n.pulses << " pulses";
    EXPECT_EQ(study::supported_digits(158.3f, 46.0f), 2);
    EXPECT_EQ(study::supported_digits(47.3f, 46.0f), 2);
    EXPECT_EQ(study::supported_digits(100.02f, 100.0f), 5);
    EXPECT_EQ(study::supported_digits(100.0000f, 100.0f), 2);  // the sample's, at another order
    EXPECT_EQ(study::supported_digits(1.0000001f, 1.0f), 6);
}

}  // namespace
