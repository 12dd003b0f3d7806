// The harmonics of an item as the THD measure takes them, and the program's measure as the study
// core calls it. The measure is the program's own (its chart labels print it); the study core
// cannot reach the program, so an entry point hands it in.
#ifndef ZAVRIKON_STUDY_THD_H
#define ZAVRIKON_STUDY_THD_H

#include <cstddef>

namespace study {

// One harmonic of an item: its order and its magnitude in the chart's unit.
struct Harmonic {
    float order;
    float mag;
};

// What a chart label shows of an item: its THD and its largest harmonic, the percentages as the
// label prints them without padding or percent sign, the largest's order as the file gives it (the
// label shows it cut to a whole number). Not defined without a usable fundamental.
struct LabelFigures {
    bool defined = false;
    char thd[24] = "";
    float largestOrder = 0;
    char largestPercent[24] = "";
};

// The program's measure of an item, given its harmonics in file order (the order the readers meet
// them): the figures its chart label shows.
typedef LabelFigures (*LabelMeasure)(const Harmonic* inFileOrder, size_t count);

}  // namespace study

#endif
