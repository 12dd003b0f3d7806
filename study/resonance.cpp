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

SampleWindow& SampleWindow::operator=(const SampleWindow& other) {
    if (this == &other) return *this;
    std::copy(other.inline_, other.inline_ + kInline, inline_);
    head_ = other.head_;
    n_ = other.n_;
    heap_.reset(other.heap_ ? new std::vector<Sample>(*other.heap_) : nullptr);
    return *this;
}

void SampleWindow::push_back(const Sample& s) {
    if (!heap_ && n_ == kInline) {  // held in place no more
        heap_ = std::make_unique<std::vector<Sample>>();
        heap_->reserve(4 * kInline);
        for (size_t i = 0; i < n_; ++i) heap_->push_back(inline_[(head_ + i) % kInline]);
        head_ = 0;
    }
    if (heap_)
        heap_->push_back(s);
    else
        inline_[(head_ + n_) % kInline] = s;
    ++n_;
}

void SampleWindow::pop_front() {
    --n_;
    if (!heap_) {
        head_ = static_cast<uint16_t>((head_ + 1) % kInline);
        return;
    }
    if (++head_ > 64 && head_ * 2u > heap_->size()) {
        heap_->erase(heap_->begin(), heap_->begin() + head_);
        head_ = 0;
    }
}

void SampleWindow::clear() {
    heap_.reset();
    head_ = n_ = 0;
}

std::vector<Sample> Scan::run() const {
    std::vector<Sample> samples;
    for (size_t i = approach_.size() - std::min<size_t>(run_, approach_.size()); i < approach_.size(); ++i)
        samples.push_back(approach_[i]);
    return samples;
}

// The sample before the run (the run's first, should the run have filled the window).
const Sample& Scan::before() const { return approach_[approach_.size() > run_ ? approach_.size() - run_ - 1 : 0]; }

void Scan::prune() {
    // During a rise (fall) the approach only ever meets higher (lower) |Z|, so of the samples below
    // the latest's half-power level only the last is ever needed.
    double latest = approach_.back().mag;
    double level = trend_ > 0 ? latest / kHalfPower : latest * kHalfPower;
    while (approach_.size() >= 2 && (reached(trend_ > 0, approach_[1].mag, level) || approach_.size() > kKept))
        approach_.pop_front();
}

// The run just ended is an extremum: its resonance, its first half-power side from the approach.
void Scan::turn(const Sample& c) {
    bool peak = trend_ > 0;
    Resonance r = refine(peak, before(), run(), c);
    double level = half_power(r);
    // The approach in file order, then the refined extremum: the last point not beyond the level
    // and the next one bracket the first side.
    Sample extreme{r.order, static_cast<float>(peak ? std::max(r.zmag, r.sampled) : std::min(r.zmag, r.sampled)),
                   r.zangle};
    long i = static_cast<long>(approach_.size()) - 1;
    while (i >= 0 && !reached(peak, approach_[static_cast<size_t>(i)].mag, level)) --i;
    found.push_back(r);
    pending_ = -1;
    if (i < 0) return;  // the scan does not reach the level on this side
    size_t k = static_cast<size_t>(i);
    firstSide_ = static_cast<float>(crossing(approach_[k], k + 1 < approach_.size() ? approach_[k + 1] : extreme, level));
    pending_ = static_cast<int32_t>(found.size()) - 1;
    pendingPeak_ = peak;
    pendingOrder_ = r.order;
    level_ = static_cast<float>(level);
}

// The open half-power search, one step further: the second side found, or given up where |Z|
// turns back before reaching the level.
void Scan::close_pending(const Sample& prev, const Sample& c, int move) {
    if (pending_ < 0) return;
    if (reached(pendingPeak_, c.mag, level_)) {
        double width = std::fabs(crossing(prev, c, level_) - static_cast<double>(firstSide_));
        if (width > 0 && pendingOrder_ > 0)  // no Q at order 0
            found[static_cast<size_t>(pending_)].q = static_cast<float>(pendingOrder_ / width);
        pending_ = -1;
    } else if (move == (pendingPeak_ ? 1 : -1)) {
        pending_ = -1;  // |Z| turned back first: no second side
    }
}

void Scan::take(const Sample& c) {
    if (refused || unordered) return;
    if (!started_) {
        started_ = true;
        first_ = c;
        approach_.push_back(c);
        run_ = 1;
        return;
    }
    const Sample prev = approach_.back();
    int dir = c.order > prev.order ? 1 : c.order < prev.order ? -1 : 0;
    if (dir == 0 || (direction_ != 0 && dir != direction_)) {
        unordered = true;
        badOrder = c.order;
        badAfter = prev.order;
        return;
    }
    direction_ = static_cast<int8_t>(dir);
    if (c.mag == prev.mag) {  // a tie: the run goes on
        approach_.push_back(c);
        if (approach_.size() > kKept) approach_.pop_front();
        run_ = static_cast<uint16_t>(std::min<size_t>(run_ + 1u, kKept));
        return;
    }
    int8_t move = c.mag > prev.mag ? 1 : -1;
    if (firstMove_ == 0) firstMove_ = move;
    close_pending(prev, c, move);
    if (trend_ != 0 && move != trend_) {
        turn(c);
        while (approach_.size() > run_) approach_.pop_front();  // the next approach starts at the run
        close_pending(prev, c, move);
    }
    approach_.push_back(c);
    run_ = 1;
    trend_ = move;
    prune();
}

void Scan::finish() {
    pending_ = -1;  // the scan ends before the second side
    if (refused || unordered || direction_ == 0) {
        approach_.clear();
        return;
    }
    // In harmonic order: |Z| falls from the lowest order, rises at the highest. The file's start is
    // the lowest order of a scan that runs up, the highest of one that runs down.
    bool up = direction_ > 0;
    bool startEdge = firstMove_ < 0, endEdge = trend_ > 0;
    const Sample last = approach_.back();
    approach_.clear();
    if (startEdge)
        found.insert(found.begin(), Resonance{up ? ResonanceKind::Falling : ResonanceKind::Rising, first_.order,
                                              first_.mag, first_.angle, first_.mag});
    if (endEdge)
        found.push_back(Resonance{up ? ResonanceKind::Rising : ResonanceKind::Falling, last.order, last.mag, last.angle,
                                  last.mag});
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
