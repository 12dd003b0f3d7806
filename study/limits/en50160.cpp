// EN 50160: the levels of the supply voltage's individual harmonics, and its THD.
#include "limits/limit_set.h"

namespace study {

LimitSet en50160_voltage_limits() {
    // Percent of the fundamental, orders 0 to 25: the odd orders not multiples of 3, the multiples
    // of 3, and the even orders.
    static const double kLevels[26] = {
        -1, -1,                          // the fundamental is no harmonic
        2.0, 5.0, 1.0, 6.0, 0.5, 5.0,    // 2 to 7
        0.5, 1.5, 0.5, 3.5, 0.5, 3.0,    // 8 to 13
        0.5, 0.5, 0.5, 2.0, 0.5, 1.5,    // 14 to 19
        0.5, 0.5, 0.5, 1.5, 0.5, 1.5,    // 20 to 25
    };
    LimitSet l;
    l.standard = "EN 50160";
    l.total = 8.0;
    l.totalFirst = 2;
    l.totalLast = 40;
    l.byOrder.assign(kLevels, kLevels + 26);
    return l;
}

}  // namespace study
