// IEEE 519-2014 Table 1: voltage distortion limits by the bus voltage.
#include "limits/ieee519.h"

namespace study {
namespace {

struct VoltageClass {
    double upToKv;  // the class holds buses up to this voltage, itself included
    double individual, thd;
};
// The last class holds every bus above 161 kV.
constexpr VoltageClass kTable1[] = {
    {1.0, 5.0, 8.0},
    {69.0, 3.0, 5.0},
    {161.0, 1.5, 2.5},
    {0.0, 1.0, 1.5},
};

}  // namespace

DistortionLimit ieee519_voltage_limit(double kv) {
    const VoltageClass* c = kTable1;
    while (c + 1 < kTable1 + sizeof kTable1 / sizeof kTable1[0] && kv > c->upToKv) ++c;
    return {"IEEE 519", "2014", "Table 1", c->individual, c->thd};
}

}  // namespace study
