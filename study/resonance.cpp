// Finding the resonances along a scan, refining each between its samples, and its half-power
// bandwidth.
#include "resonance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace study {
namespace {

constexpr size_t kKept = 4096;  // samples a run or an approach keeps; beyond, the oldest go
const double kHalfPower = std::sqrt(2.0);

// An angle within (-180, 180]. Any float a file holds, in one step: a file may write 1e15 degrees.
double wrapped(double a) {
    double v = std::remainder(a, 360.0);
    return v == -180.0 ? 180.0 : v;
}

// An angle from a to b at t in [0, 1], the short way round, within (-180, 180].
double angle_between(double a, double b, double t) { return wrapped(a + t * wrapped(b - a)); }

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

bool between(double x, double a, double b) { return x >= std::min(a, b) && x <= std::max(a, b); }

// Whether the angle passes through zero from p to q (the short way, so not through 180 degrees),
// and the order where it does.
bool angle_zero(const Sample& p, const Sample& q, double* order) {
    double a = wrapped(p.angle), b = wrapped(q.angle);
    if ((a > 0 && b > 0) || (a < 0 && b < 0) || (a == 0 && b == 0) || std::fabs(a - b) >= 180.0) return false;
    *order = p.order + (q.order - p.order) * (a / (a - b));
    return true;
}

// The refined order x kept within the interval beside the extremum where the angle turns, when it
// turns in exactly one such interval and x lies outside it.
double within_angle_turn(double x, const std::vector<Sample>& points) {
    int turns = 0;
    double zero = x;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        double at;
        if (!angle_zero(points[k], points[k + 1], &at)) continue;
        if (between(x, points[k].order, points[k + 1].order)) return x;
        ++turns;
        zero = at;
    }
    return turns == 1 ? zero : x;
}

// The angle at order x, between the two points that enclose it, the short way round.
double angle_at(double x, const std::vector<Sample>& points) {
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const Sample &p = points[k], &q = points[k + 1];
        if (!between(x, p.order, q.order)) continue;
        double t = q.order == p.order ? 0.0 : (x - p.order) / (static_cast<double>(q.order) - p.order);
        return angle_between(p.angle, q.angle, std::clamp(t, 0.0, 1.0));
    }
    return points[points.size() / 2].angle;
}

// The middle of a run of equal |Z|: its middle sample, or halfway between its two middle ones.
Sample middle_of(const std::vector<Sample>& run) {
    size_t n = run.size();
    if (n % 2 == 1) return run[n / 2];
    const Sample &p = run[n / 2 - 1], &q = run[n / 2];
    return {(p.order + q.order) / 2, p.mag, static_cast<float>(angle_between(p.angle, q.angle, 0.5))};
}

// The extremum of the run between a and c.
Resonance refine(bool parallel, const Sample& a, const std::vector<Sample>& run, const Sample& c) {
    Sample b = middle_of(run);
    double x0 = a.order, x1 = b.order, x2 = c.order;
    double y0 = std::log10(static_cast<double>(a.mag)), y1 = std::log10(static_cast<double>(b.mag)),
           y2 = std::log10(static_cast<double>(c.mag));
    std::vector<Sample> points{a};
    points.insert(points.end(), run.begin(), run.end());
    points.push_back(c);
    double x = within_angle_turn(vertex_near(x0, y0, x1, y1, x2, y2), points);
    // A peak is no lower than its highest sample, a dip no higher than its lowest, wherever the
    // parabola is taken.
    double z = std::pow(10.0, parabola_at(x, x0, y0, x1, y1, x2, y2));
    z = parallel ? std::max(z, static_cast<double>(b.mag)) : std::min(z, static_cast<double>(b.mag));
    Resonance r{parallel ? ResonanceKind::Parallel : ResonanceKind::Series, static_cast<float>(x),
                static_cast<float>(z), static_cast<float>(angle_at(x, points)), b.mag};
    r.atSample = r.order == b.order && run.size() == 1;
    return r;
}

// The order between p and q where |Z| meets `level`, in log10 |Z| (the chart's scale).
double crossing(const Sample& p, const Sample& q, double level) {
    double lp = std::log10(static_cast<double>(p.mag)), lq = std::log10(static_cast<double>(q.mag));
    double t = lq == lp ? 0.0 : (std::log10(level) - lp) / (lq - lp);
    return p.order + (static_cast<double>(q.order) - p.order) * std::clamp(t, 0.0, 1.0);
}

// Whether |Z| has reached the half-power level of a peak (or dip).
bool reached(bool peak, double mag, double level) { return peak ? mag <= level : mag >= level; }

// The half-power level of a resonance: its |Z| over sqrt 2 for a peak, times sqrt 2 for a dip, of
// the more extreme of the estimate and the sample.
double half_power(const Resonance& r) {
    bool peak = r.kind == ResonanceKind::Parallel;
    double top = peak ? std::max(r.zmag, r.sampled) : std::min(r.zmag, r.sampled);
    return peak ? top / kHalfPower : top * kHalfPower;
}

}  // namespace

bool resonance_at(const Sample& a, const Sample& b, const Sample& c, Resonance* found) {
    bool peak = b.mag > a.mag && b.mag > c.mag;
    bool dip = b.mag < a.mag && b.mag < c.mag;
    if (!peak && !dip) return false;
    *found = refine(peak, a, {b}, c);
    return true;
}

void Scan::prune() {
    // During a rise (fall) the approach only ever meets higher (lower) |Z|, so of the samples below
    // the latest's half-power level only the last is ever needed.
    const Sample& latest = approach_.back();
    double level = trend_ > 0 ? latest.mag / kHalfPower : latest.mag * kHalfPower;
    while (approach_.size() - approachHead_ >= 2 &&
           (reached(trend_ > 0, approach_[approachHead_ + 1].mag, level) || approach_.size() - approachHead_ > kKept))
        ++approachHead_;
    if (approachHead_ > 64 && approachHead_ * 2 > approach_.size()) {
        approach_.erase(approach_.begin(), approach_.begin() + static_cast<long>(approachHead_));
        approachHead_ = 0;
    }
}

// The run just ended is an extremum: its resonance, its first half-power side from the approach.
void Scan::turn(const Sample& c) {
    bool peak = trend_ > 0;
    Resonance r = refine(peak, before_, run_, c);
    double level = half_power(r);
    // The approach in file order, then the refined extremum: the last point not beyond the level
    // and the next one bracket the first side.
    std::vector<Sample> side(approach_.begin() + static_cast<long>(approachHead_), approach_.end());
    side.push_back({r.order, static_cast<float>(peak ? std::max(r.zmag, r.sampled) : std::min(r.zmag, r.sampled)),
                    r.zangle});
    long i = static_cast<long>(side.size()) - 2;
    while (i >= 0 && !reached(peak, side[static_cast<size_t>(i)].mag, level)) --i;
    found.push_back(r);
    pending_ = -1;
    if (i < 0) return;  // the scan does not reach the level on this side
    double first = crossing(side[static_cast<size_t>(i)], side[static_cast<size_t>(i) + 1], level);
    found.back().q = static_cast<float>(first);  // held here until the second side is found
    pending_ = static_cast<long>(found.size()) - 1;
    level_ = static_cast<float>(level);
}

// The open half-power search, one step further: the second side found, or given up where |Z|
// turns back before reaching the level.
void Scan::close_pending(const Sample& prev, const Sample& c, int move) {
    if (pending_ < 0) return;
    Resonance& r = found[static_cast<size_t>(pending_)];
    bool peak = r.kind == ResonanceKind::Parallel;
    if (reached(peak, c.mag, level_)) {
        double width = std::fabs(crossing(prev, c, level_) - static_cast<double>(r.q));
        r.q = width > 0 && r.order > 0 ? static_cast<float>(r.order / width) : NAN;  // no Q at order 0
        pending_ = -1;
    } else if (move == (peak ? 1 : -1)) {
        r.q = NAN;
        pending_ = -1;
    }
}

void Scan::take(const Sample& c) {
    if (refused || unordered) return;
    if (count_++ == 0) {
        first_ = c;
        run_.assign(1, c);
        approach_.assign(1, c);
        return;
    }
    const Sample prev = run_.back();
    int dir = c.order > prev.order ? 1 : c.order < prev.order ? -1 : 0;
    if (dir == 0 || (direction_ != 0 && dir != direction_)) {
        unordered = true;
        badOrder = c.order;
        badAfter = prev.order;
        return;
    }
    direction_ = dir;
    if (c.mag == prev.mag) {  // a tie: the run goes on
        if (run_.size() < kKept) run_.push_back(c); else run_.back() = c;
        approach_.push_back(c);
        return;
    }
    int move = c.mag > prev.mag ? 1 : -1;
    if (firstMove_ == 0) firstMove_ = move;
    close_pending(prev, c, move);
    if (trend_ != 0 && move != trend_) {
        turn(c);
        approach_.assign(run_.begin(), run_.end());
        approachHead_ = 0;
        close_pending(prev, c, move);
    }
    approach_.push_back(c);
    trend_ = move;
    before_ = prev;
    run_.assign(1, c);
    prune();
}

void Scan::finish() {
    if (pending_ >= 0) found[static_cast<size_t>(pending_)].q = NAN;
    pending_ = -1;
    std::vector<Sample>().swap(approach_);
    if (refused || unordered || direction_ == 0) return;
    // In harmonic order: |Z| falls from the lowest order, rises at the highest. The file's start is
    // the lowest order of a scan that runs up, the highest of one that runs down.
    bool up = direction_ > 0;
    bool startEdge = firstMove_ < 0, endEdge = trend_ > 0;
    const Sample& last = run_.back();
    if (startEdge)
        found.insert(found.begin(), Resonance{up ? ResonanceKind::Falling : ResonanceKind::Rising, first_.order,
                                              first_.mag, first_.angle, first_.mag});
    if (endEdge)
        found.push_back(Resonance{up ? ResonanceKind::Rising : ResonanceKind::Falling, last.order, last.mag, last.angle,
                                  last.mag});
    std::vector<Sample>().swap(run_);
}

int characteristic_near(double order, int pulses) {
    if (pulses < 1 || !(order >= 1.5 && order < 1e7)) return 0;  // no characteristic order, or none near
    long k = std::lround(order / pulses);
    int best = 0;
    double bestGap = 0.5;
    for (long m = std::max(1L, k - 1); m <= k + 1; ++m) {
        for (long h : {m * pulses - 1, m * pulses + 1}) {
            double gap = std::fabs(order - static_cast<double>(h));
            if (h >= 2 && gap <= bestGap && (best == 0 || gap < bestGap)) {
                best = static_cast<int>(h);
                bestGap = gap;
            }
        }
    }
    return best;
}

int supported_digits(float estimate, float sampled) {
    double gap = std::fabs(static_cast<double>(estimate) - sampled);
    if (!std::isfinite(gap) || estimate == 0) return 0;
    if (gap == 0) return 2;
    int digits = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(estimate)))) -
                                  std::floor(std::log10(gap))) + 1;
    return std::clamp(digits, 2, 6);
}

}  // namespace study
