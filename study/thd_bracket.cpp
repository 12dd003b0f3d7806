// The one-pass THD bracket: a summary of an item's harmonics, and the measure asked of the lists
// that bracket the chart's figure.
#include "thd_bracket.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace study {
namespace {

// The largest float whose square, rounded to a float, is not above s.
float root_below(double s) {
    if (!(s > 0)) return 0.0f;
    float m = static_cast<float>(std::sqrt(std::min(s, static_cast<double>(FLT_MAX))));
    while (m > 0 && static_cast<double>(m * m) > s) m = std::nextafter(m, 0.0f);
    for (;;) {
        float up = std::nextafter(m, FLT_MAX);
        if (up == m || static_cast<double>(up * up) > s) return m;
        m = up;
    }
}

// The smallest float whose square, rounded to a float, is not below s.
float root_above(double s) {
    if (!(s > 0)) return 0.0f;
    float m = static_cast<float>(std::sqrt(std::min(s, static_cast<double>(FLT_MAX))));
    while (m < FLT_MAX && static_cast<double>(m * m) < s) m = std::nextafter(m, FLT_MAX);
    for (;;) {
        float down = std::nextafter(m, 0.0f);
        if (down == m || static_cast<double>(down * down) < s) return m;
        m = down;
    }
}

// The measure's float sum of the harmonics past the kept ones, added in the other order, lies
// within this of their double sum: u times the sum of its partial sums (which weigh each square by
// the number of them it stands in), doubled for a product fused into the addition, plus the double
// sum's own rounding, plus the absolute rounding of sums too small for a float's full precision.
double rounding_bound(const HarmonicSummary& h) {
    uint32_t others = h.n - HarmonicSummary::kKept;
    return std::ldexp(1.001 * (h.restWeighted - h.lastSquare), -23) + std::ldexp(h.rest * others, -50) +
           std::ldexp(static_cast<double>(others), -148);
}

// A list in file order: the fundamental (when there is one), then the kept harmonics as order 2
// (only their squares count), then `standIn` for the others when it is not negative.
size_t thd_list(const HarmonicSummary& h, float standIn, Harmonic* list) {
    size_t n = 0;
    if (h.fundamental) list[n++] = {1.0f, h.i1};
    uint32_t kept = std::min<uint32_t>(h.n, HarmonicSummary::kKept);
    for (uint32_t i = 0; i < kept; ++i) list[n++] = {2.0f, h.kept[i]};
    if (standIn >= 0) list[n++] = {2.0f, standIn};
    return n;
}

}  // namespace

void HarmonicSummary::take(float order, float mag) {
    if (order == 1.0f) {
        if (!fundamental) {
            fundamental = true;
            i1 = mag;
        }
        return;
    }
    ++n;
    if (n <= static_cast<uint32_t>(kKept)) {
        kept[n - 1] = mag;
    } else {
        float square = mag * mag;
        rest += square;
        restWeighted += static_cast<double>(n - kKept) * square;
        lastSquare = square;
    }
    if (mag > largest || (harmonic && mag == largest)) {
        largest = mag;
        largestOrder = order;
        harmonic = true;
    }
}

LabelFigures bracket_figures(const HarmonicSummary& h, LabelMeasure measure, bool* settled) {
    *settled = true;
    Harmonic list[HarmonicSummary::kKept + 2];
    // The fundamental and the largest harmonic: the order and share the label shows.
    size_t n = 0;
    if (h.fundamental) list[n++] = {1.0f, h.i1};
    if (h.harmonic) list[n++] = {h.largestOrder, h.largest};
    LabelFigures f = measure(list, n);
    if (!f.defined) return f;  // no usable fundamental: the label says undef
    if (h.n <= static_cast<uint32_t>(HarmonicSummary::kKept)) {  // the item's own harmonics, all of them
        std::memcpy(f.thd, measure(list, thd_list(h, -1.0f, list)).thd, sizeof f.thd);
        return f;
    }
    double bound = rounding_bound(h);
    LabelFigures low = measure(list, thd_list(h, root_below(h.rest - bound), list));
    LabelFigures high = measure(list, thd_list(h, root_above(h.rest + bound), list));
    std::memcpy(f.thd, low.thd, sizeof f.thd);
    *settled = std::strcmp(low.thd, high.thd) == 0;
    return f;
}

}  // namespace study
