// The resonances along an impedance scan: the parallel resonances (peaks of |Z|) and the series
// ones (dips), each refined between the samples with its quality factor, and the scan's ends where
// |Z| still rises or falls; found as the samples come.
#ifndef ZAVRIKON_STUDY_RESONANCE_H
#define ZAVRIKON_STUDY_RESONANCE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace study {

// One sample of a scan: a harmonic order, |Z| and its angle in degrees.
struct Sample {
    float order, mag, angle;
};

enum class ResonanceKind : char {
    Parallel,  // a peak of |Z|
    Series,    // a dip
    Rising,    // |Z| still rises at the scan's highest order: a resonance there or beyond
    Falling,   // |Z| falls from the scan's lowest order
};

// A resonance. A peak or dip is a sample beyond both neighbours, or a run of equal samples (a
// broad top the file's digits cannot tell apart) beyond the samples either side, taken at its
// middle. Its order is refined by the parabola through the extremum and its two neighbours in
// log10 |Z| (the chart's scale), held within half a step either side, and kept within the
// interval where the angle changes sign when it changes sign beside the extremum (at the angle's
// zero crossing there when the parabola leaves it); |Z| is the parabola's value there (an
// estimate between samples, never below a peak's highest sample nor above a dip's lowest), the
// angle between the two samples that enclose the order, the short way round. An edge (rising,
// falling) is the end sample itself.
struct Resonance {
    ResonanceKind kind;
    float order, zmag, zangle;
    float sampled;    // |Z| of the extreme sample: what the samples themselves show
    float q = NAN;    // order over the half-power bandwidth; NaN where the scan does not reach both sides
    bool atSample = true;  // the order is a sample's own, so |Z| is the file's

    bool extremum() const { return kind == ResonanceKind::Parallel || kind == ResonanceKind::Series; }
};

// Samples in arrival order, the oldest dropped from the front. The first few are held in place, so
// a scan whose half-power window is narrow in samples never allocates; with the scan's other
// running state it fills one cache line, the one a record of the pair touches.
class SampleWindow {
public:
    SampleWindow() = default;
    SampleWindow(const SampleWindow& other) { *this = other; }
    SampleWindow& operator=(const SampleWindow& other);

    size_t size() const { return n_; }
    const Sample& operator[](size_t i) const { return heap_ ? (*heap_)[head_ + i] : inline_[(head_ + i) % kInline]; }
    const Sample& back() const { return (*this)[n_ - 1u]; }
    void push_back(const Sample& s);
    void pop_front();
    void clear();

private:
    static constexpr size_t kInline = 16;
    Sample inline_[kInline];
    uint16_t head_ = 0, n_ = 0;
    std::unique_ptr<std::vector<Sample>> heap_;  // once more than kInline are held: all, from head_
};

// A scan taken in the order of its samples, which must run one way in harmonic order.
struct alignas(64) Scan {
    bool refused = false;    // a magnitude the chart cannot place: the chart refuses the pair
    bool unordered = false;  // the orders turned back or stood still: no resonance can be told

    void take(const Sample& s);
    // The scan's end: a half-power search still open finds no second side, and the edges are told.
    void finish();
    void refuse() { refused = true; }

private:
    void turn(const Sample& c);
    std::vector<Sample> run() const;
    const Sample& before() const;
    void close_pending(const Sample& prev, const Sample& c, int move);
    void prune();

    // What every sample reads and writes, in the first cache line.
    int8_t direction_ = 0;  // +1 rising orders, -1 falling, 0 not known yet
    int8_t trend_ = 0;      // the last move of |Z|: +1 up, -1 down, 0 none yet (ties move nothing)
    int8_t firstMove_ = 0;  // the first move of |Z| in the file
    bool started_ = false;
    uint16_t run_ = 0;      // the current run of equal |Z|, at the approach's end (1 without a tie)
    // The resonance whose second half-power side is still being looked for (held here, so that a
    // sample touches nothing beyond this line): its place in found, its level and first side.
    int32_t pending_ = -1;
    bool pendingPeak_ = false;
    float level_ = 0, firstSide_ = 0, pendingOrder_ = 0;
    // Since the last turn, trimmed to the half-power window; it ends in the sample before the run
    // and the run, which pruning never reaches.
    SampleWindow approach_;

public:
    float badOrder = 0, badAfter = 0;  // the order that turned, and the one it came after
    std::vector<Resonance> found;      // in file order, once finish() has run

private:
    Sample first_{};
};

// The resonance at b, the middle of three samples in a row, when b is strictly beyond both
// neighbours; false otherwise (so the first and last samples of a scan never count). Its q is not
// known from three samples.
bool resonance_at(const Sample& a, const Sample& b, const Sample& c, Resonance* found);

// The characteristic harmonic k x pulses +- 1 (k >= 1, order 2 and above) within 0.5 of `order`,
// the nearer when two are; 0 when none is.
int characteristic_near(double order, int pulses);

// How many significant digits of |Z| estimated between samples the samples support: where it parts
// from the extreme sample, at least 2 (also where it is that sample's) and at most 6.
int supported_digits(float estimate, float sampled);

}  // namespace study

#endif
