// IEEE 519 Table 1: each voltage class at its edges, and the source each limit names.
#include <gtest/gtest.h>

#include "limits/ieee519.h"

namespace {

TEST(StudyLimits, Ieee519VoltageClassesAtTheirEdges) {
    struct Case {
        double kv, individual, thd;
    };
    const Case cases[] = {{0.208, 5, 8},  {1.0, 5, 8},       {1.0001, 3, 5}, {69, 3, 5},  {69.01, 1.5, 2.5},
                          {161, 1.5, 2.5}, {161.01, 1, 1.5}, {765, 1, 1.5}};
    for (const Case& c : cases) {
        study::DistortionLimit l = study::ieee519_voltage_limit(c.kv);
        EXPECT_EQ(l.individual, c.individual) << c.kv;
        EXPECT_EQ(l.thd, c.thd) << c.kv;
        EXPECT_STREQ(l.standard, "IEEE 519");
        EXPECT_STREQ(l.edition, "2014");
        EXPECT_STREQ(l.table, "Table 1");
    }
}

}  // namespace
