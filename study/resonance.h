// The resonances along an impedance scan: the parallel resonances (peaks of |Z|) and the series
// ones (dips), each refined between the samples, found as the samples come, three at a time.
#ifndef ZAVRIKON_STUDY_RESONANCE_H
#define ZAVRIKON_STUDY_RESONANCE_H

#include <vector>

namespace study {

// One sample of a scan: a harmonic order, |Z| and its angle in degrees.
struct Sample {
    float order, mag, angle;
};

// A resonance: where the scan's |Z| has a peak (parallel) or a dip (series), refined by the
// parabola through the three samples around it in log10 |Z| (the chart's scale) and held within
// half a step either side; |Z| the parabola's value there, the angle between the two samples that
// enclose it, the short way round.
struct Resonance {
    bool parallel;
    float order, zmag, zangle;
};

// A scan taken in the order of its samples, which must run one way in harmonic order.
struct Scan {
    bool refused = false;    // a magnitude the chart cannot place: the chart refuses the pair
    bool unordered = false;  // the orders turned back or stood still: no resonance can be told
    float badOrder = 0, badAfter = 0;  // the order that turned, and the one it came after
    std::vector<Resonance> found;

    void take(const Sample& s);
    void refuse() { refused = true; }

private:
    int direction_ = 0;  // +1 rising orders, -1 falling, 0 not known yet
    int count_ = 0;
    Sample a_{}, b_{};   // the two samples before the next
};

// The resonance at b, the middle of three samples in a row, when b is strictly beyond both
// neighbours; false otherwise (so the first and last samples of a scan never count).
bool resonance_at(const Sample& a, const Sample& b, const Sample& c, Resonance* found);

}  // namespace study

#endif
