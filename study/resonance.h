// The resonances along an impedance scan: the parallel resonances (peaks of |Z|) and the series
// ones (dips), each refined between the samples with its quality factor, and the scan's ends where
// |Z| still rises or falls; found as the samples come.
#ifndef ZAVRIKON_STUDY_RESONANCE_H
#define ZAVRIKON_STUDY_RESONANCE_H

#include <cmath>
#include <cstddef>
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

// A scan taken in the order of its samples, which must run one way in harmonic order.
struct Scan {
    bool refused = false;    // a magnitude the chart cannot place: the chart refuses the pair
    bool unordered = false;  // the orders turned back or stood still: no resonance can be told
    float badOrder = 0, badAfter = 0;  // the order that turned, and the one it came after
    std::vector<Resonance> found;      // in file order, once finish() has run

    void take(const Sample& s);
    // The scan's end: a half-power search still open finds no second side, and the edges are told.
    void finish();
    void refuse() { refused = true; }

private:
    void turn(const Sample& c);
    void close_pending(const Sample& prev, const Sample& c, int move);
    void prune();

    int direction_ = 0;  // +1 rising orders, -1 falling, 0 not known yet
    int count_ = 0;
    int trend_ = 0;      // the last move of |Z|: +1 up, -1 down, 0 none yet (ties move nothing)
    int firstMove_ = 0;  // the first move of |Z| in the file
    Sample first_{};
    Sample before_{};             // the last sample before the current run of equal |Z|
    std::vector<Sample> run_;     // the current run of equal |Z| (one sample without a tie)
    std::vector<Sample> approach_;  // since the last turn, trimmed to the half-power window
    size_t approachHead_ = 0;
    long pending_ = -1;  // the resonance whose second half-power side is still being looked for
    float level_ = 0;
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
