// The THD of an item from one pass over the file, to the digit of its chart label.
//
// The chart's measure walks a harmonic list in the reverse of file order and sums the squares in
// single precision, so its last bits depend on that order, and a pass that keeps no list cannot
// repeat it whole. The summary keeps the fundamental, the largest harmonic (found exactly, ties
// included) and the first few harmonics of the file, which the measure adds last; of the others,
// which it adds first, it keeps their sum and a bound on the roundings of adding them. The measure
// itself is then asked of two lists: a harmonic whose square lies just below (above) every sum the
// bound allows for the others, followed by the first harmonics as they are. Both ends bracket the
// chart's figure; when they print alike the figure is the chart's to the digit. When they do not
// (a figure within a hair of a rounding point, with many large harmonics in the sum's uncertain
// part) the item is unsettled: its list must be read in full and measured as the chart measures
// it.
#ifndef ZAVRIKON_STUDY_THD_BRACKET_H
#define ZAVRIKON_STUDY_THD_BRACKET_H

#include <cstdint>
#include <limits>

#include "thd.h"

namespace study {

struct HarmonicSummary {
    // The harmonics kept as they are: the last the measure adds, where its roundings weigh most.
    static constexpr int kKept = 16;

    bool fundamental = false;
    float i1 = 0;               // the first fundamental in the file: the one the measure keeps
    bool harmonic = false;
    float largest = -std::numeric_limits<float>::infinity();  // the measure applies its own start
    float largestOrder = 0;     // the later in the file of equal largest ones
    uint32_t n = 0;             // harmonics other than the fundamental
    float kept[kKept] = {};     // the first of them, in file order
    double rest = 0;            // the squares of the others (each rounded as the measure does)
    double restWeighted = 0;    // each of those times its place among them: bounds the rounding
    float lastSquare = 0;

    // The next harmonic of the item in file order.
    void take(float order, float mag);
};

// The label's figures of a summary by the program's measure; *settled false when the summary
// cannot tell the label's last digit of THD.
LabelFigures bracket_figures(const HarmonicSummary& h, LabelMeasure measure, bool* settled);

}  // namespace study

#endif
