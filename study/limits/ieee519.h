// IEEE 519's limits.
#ifndef ZAVRIKON_STUDY_LIMITS_IEEE519_H
#define ZAVRIKON_STUDY_LIMITS_IEEE519_H

#include "limits/limit.h"

namespace study {

// The voltage distortion limits at a bus of nominal line-to-line voltage `kv` (kV, above 0):
// IEEE 519-2014 Table 1, unchanged in the 2022 edition.
DistortionLimit ieee519_voltage_limit(double kv);

}  // namespace study

#endif
