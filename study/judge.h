// Judging an item's harmonics against a limit set, order by order, as the figures are printed:
// which limits a command line asks for, each limit's printed form, the running tally of an item's
// harmonics in file order, and its judgement (the worst order or total against its limit).
//
// A figure is held to its limit as printed, so the verdict never contradicts the number beside
// it: each figure is printed with the decimals of its limit (one at least, as the chart labels
// print), and it exceeds when that printed figure is above the printed limit. 5.04 % against 5
// prints 5.0 and is within; 0.0380 % against 0.0375 exceeds.
#ifndef ZAVRIKON_STUDY_JUDGE_H
#define ZAVRIKON_STUDY_JUDGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "kinds.h"
#include "limits/limit_set.h"
#include "thd.h"

namespace study {

// A limit in the form a figure is held to.
struct PrintedLimit {
    double value = -1;  // percent; negative where nothing is judged
    int decimals = 1;   // of a figure judged against it (at least one)
    double units = 0;   // the limit in units of that last decimal
    std::string text;   // as the tables print it: "5", "0.0375"

    bool judged() const { return value >= 0; }
};

// A limit set ready for judging: the set, each order's limit and the total's in printed form,
// and what a percentage is of.
struct Judging {
    LimitSet set;
    std::vector<PrintedLimit> orders;  // [order]
    PrintedLimit total;
    bool againstIl = false;  // TDD: percentages of the maximum demand load current
    double il = 0;           // that current, in the file's unit (amperes)
    std::string name;        // the set's name, and ", THD as TDD" where the fundamental stands in

    // The limit of a record's order; null where the order is not judged.
    const PrintedLimit* at(float order) const;
    // Whether the total sums a record's order.
    bool sums(float order) const;
};

Judging make_judging(const LimitSet& set, bool againstIl, double il);

// A percentage in units of its `decimals`-th decimal, rounded as printf prints it.
double percent_units(double percent, int decimals);
// Units of a decimal as text: "5.0", "0.0380".
std::string units_text(double units, int decimals);

// What a command line asks to judge by.
struct LimitsRequest {
    bool hasStandard = false;
    std::string standard;  // a built-in standard's name, or a FILE.limits
    bool hasKv = false;
    double kv = 0;
    bool hasIscIl = false;
    double iscIl = 0;
    bool hasIl = false;
    double il = 0;
    bool generation = false;
};

struct ChosenLimits {
    bool voltages = false, currents = false;  // which rows are judged
    Judging voltage, current;
};

// The limits a request judges a file of `kind` by (bus voltages by Table 1, EN 50160 or a user's
// table; currents by IEEE 519's current tables). False, with a one-line reason, for a request
// that cannot be met as asked (a limit that judges nothing in the file, a user's table refused).
bool choose_limits(const LimitsRequest& request, SolutionKind kind, ChosenLimits* out, std::string* why);

// An item's harmonics taken in file order, judged as they come once the fundamental (the first
// in the file, as the chart's measure keeps it) gives their percentages.
struct OrderTally {
    bool fundamental = false;
    float i1 = 0;
    double sum = 0;        // the squares of the orders the total sums
    bool outside = false;  // a harmonic the total leaves out (so the label's THD is not the total)
    // The worst judged order so far, as printed.
    double worstRatio = -1;
    float worstOrder = 0;
    double worstUnits = 0;
    std::vector<Harmonic> early;  // harmonics before the fundamental, judged when it comes

    void take(const Judging& j, float order, float mag);

private:
    void judge(const Judging& j, float order, float mag);
};

// A row's judgement, as data the tables print.
struct RowJudgement {
    bool judged = false;    // false: nothing to take percentages of (no usable fundamental)
    bool hasWorst = false;  // false: none of its harmonics has a limit, and there is no total's
    bool worstIsTotal = false;
    float worstOrder = 0;
    double worstUnits = 0;  // the worst figure, in units of its limit's last decimal
    double limitUnits = 0;  // that limit in the same units
    int decimals = 1;
    double percentOfLimit = 0;  // as the printed figures give it: 100 at the limit

    bool exceeds() const { return hasWorst && worstUnits > limitUnits; }
};

// The limit a judgement's worst figure was held to.
const PrintedLimit& worst_limit(const RowJudgement& r, const Judging& j);

// The judgement of an item's tally. `label` is its chart label's figures: where the total sums
// exactly the harmonics the label's THD sums and is printed to the label's one decimal, the
// label's THD is the total, so the two never disagree.
RowJudgement judge_tally(const OrderTally& tally, const Judging& j, const LabelFigures& label);

// The tally of a whole list in file order.
OrderTally tally_of(const Judging& j, const std::vector<Harmonic>& list);

// percent_of_limit as printed: one decimal, above 100.0 exactly when the figure exceeds.
std::string percent_of_limit_text(double percentOfLimit, bool exceeds);

}  // namespace study

#endif
