// Resonances along a scan: peaks and dips strictly beyond both neighbours, refined by the parabola
// in log10 |Z| and held within half a step, the angle the short way round; scans that turn back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resonance.h"

namespace {

using study::Resonance;
using study::Sample;
using study::Scan;

// A sample of a scan whose log10 |Z| is the parabola peak - (order - at)^2 / 10.
Sample parabolic(float order, double at, double peak, float angle) {
    double y = peak - (order - at) * (order - at) / 10.0;
    return {order, static_cast<float>(std::pow(10.0, y)), angle};
}

TEST(StudyResonance, APeakIsRefinedToTheParabolasVertex) {
    Resonance r{};
    ASSERT_TRUE(study::resonance_at(parabolic(10, 11.2, 2, 0), parabolic(11, 11.2, 2, 0), parabolic(12, 11.2, 2, 0), &r));
    EXPECT_TRUE(r.parallel);
    EXPECT_NEAR(r.order, 11.2, 1e-4);
    EXPECT_NEAR(r.zmag, 100.0, 1e-2);  // 10^2 at the vertex
    // A dip: the same parabola upside down.
    Sample a{10, 1.0f, 0}, b{11, 0.1f, 0}, c{12, 1.0f, 0};
    ASSERT_TRUE(study::resonance_at(a, b, c, &r));
    EXPECT_FALSE(r.parallel);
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
    // Not strictly beyond both neighbours: no resonance.
    EXPECT_FALSE(study::resonance_at({10, 1.0f, 0}, {11, 2.0f, 0}, {12, 2.0f, 0}, &r));
    EXPECT_FALSE(study::resonance_at({10, 1.0f, 0}, {11, 2.0f, 0}, {12, 3.0f, 0}, &r));
}

TEST(StudyResonance, AScanFindsEachExtremumAndRefusesOrdersThatTurnBack) {
    std::vector<float> mags = {5, 1, 5, 9, 5, 5, 4, 2};  // a dip at 2, a peak at 4, flat, the ends never
    Scan scan;
    for (size_t k = 0; k < mags.size(); ++k) scan.take({static_cast<float>(k + 1), mags[k], 0});
    ASSERT_EQ(scan.found.size(), 2u);
    EXPECT_FALSE(scan.found[0].parallel);
    EXPECT_TRUE(scan.found[1].parallel);
    EXPECT_FALSE(scan.unordered);

    Scan falling;  // a scan may run down in order as well
    for (float o : {5.0f, 4.0f, 3.0f}) falling.take({o, o == 4.0f ? 9.0f : 1.0f, 0});
    EXPECT_EQ(falling.found.size(), 1u);

    for (std::vector<float> orders : {std::vector<float>{1, 3, 2}, std::vector<float>{1, 2, 2}}) {
        Scan back;
        for (float o : orders) back.take({o, 1.0f, 0});
        EXPECT_TRUE(back.unordered);
        EXPECT_EQ(back.badOrder, orders[2]);
        EXPECT_EQ(back.badAfter, orders[1]);
    }
}

}  // namespace
