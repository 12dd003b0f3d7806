// An item's harmonics as the THD measure needs them.
#include "thd.h"

namespace study {

void keep_harmonic(std::vector<Harmonic>* harmonics, float order, float mag) {
    if (order == 1.0f || mag != 0.0f) harmonics->push_back({order, mag});
}

}  // namespace study
