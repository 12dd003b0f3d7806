// Finding the resonances along a scan and refining each between its samples.
#include "resonance.h"

#include <algorithm>
#include <cmath>

namespace study {
namespace {

// An angle from a to b at t in [0, 1], the short way round, within (-180, 180].
double angle_between(double a, double b, double t) {
    double d = b - a;
    while (d > 180.0) d -= 360.0;
    while (d < -180.0) d += 360.0;
    double v = a + t * d;
    while (v > 180.0) v -= 360.0;
    while (v <= -180.0) v += 360.0;
    return v;
}

// The order where the parabola through (x0, y0), (x1, y1), (x2, y2) turns, held within half a step
// of x1 on either side (x1 itself when the three lie on a line).
double vertex_near(double x0, double y0, double x1, double y1, double x2, double y2) {
    double num = (x1 - x0) * (x1 - x0) * (y1 - y2) - (x1 - x2) * (x1 - x2) * (y1 - y0);
    double den = (x1 - x0) * (y1 - y2) - (x1 - x2) * (y1 - y0);
    double x = x1;
    if (den != 0 && std::isfinite(num / den)) x = x1 - 0.5 * num / den;
    double lo = std::min(x1 - (x1 - x0) / 2, x1 - (x1 - x2) / 2);
    double hi = std::max(x1 - (x1 - x0) / 2, x1 - (x1 - x2) / 2);
    return std::clamp(x, lo, hi);
}

// The parabola through the three points, at x (Lagrange's form).
double parabola_at(double x, double x0, double y0, double x1, double y1, double x2, double y2) {
    return y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
           y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
}

Resonance refine(bool parallel, const Sample& a, const Sample& b, const Sample& c) {
    double x0 = a.order, x1 = b.order, x2 = c.order;
    double y0 = std::log10(static_cast<double>(a.mag)), y1 = std::log10(static_cast<double>(b.mag)),
           y2 = std::log10(static_cast<double>(c.mag));
    double x = vertex_near(x0, y0, x1, y1, x2, y2);
    double y = parabola_at(x, x0, y0, x1, y1, x2, y2);
    const Sample& other = (x - x1) * (x0 - x1) > 0 ? a : c;  // the neighbour on x's side
    double t = (x - x1) / (static_cast<double>(other.order) - x1);
    return {parallel, static_cast<float>(x), static_cast<float>(std::pow(10.0, y)),
            static_cast<float>(angle_between(b.angle, other.angle, std::clamp(t, 0.0, 1.0)))};
}

}  // namespace

bool resonance_at(const Sample& a, const Sample& b, const Sample& c, Resonance* found) {
    bool peak = b.mag > a.mag && b.mag > c.mag;
    bool dip = b.mag < a.mag && b.mag < c.mag;
    if (!peak && !dip) return false;
    *found = refine(peak, a, b, c);
    return true;
}

void Scan::take(const Sample& c) {
    if (refused || unordered) return;
    if (count_ >= 1) {
        int dir = c.order > b_.order ? 1 : c.order < b_.order ? -1 : 0;
        if (dir == 0 || (direction_ != 0 && dir != direction_)) {
            unordered = true;
            badOrder = c.order;
            badAfter = b_.order;
            return;
        }
        direction_ = dir;
    }
    Resonance r;
    if (count_ >= 2 && resonance_at(a_, b_, c, &r)) found.push_back(r);
    a_ = b_;
    b_ = c;
    ++count_;
}

}  // namespace study
