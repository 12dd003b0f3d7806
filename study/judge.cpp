// Judging items against a limit set, each figure as printed.
#include "judge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "limits/limit_choice.h"
#include "text.h"

namespace study {
namespace {

constexpr int kMaxDecimals = 6;
constexpr double kPow10[kMaxDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
constexpr double kMaxUnits = 1e15;  // a figure beyond any limit: held here, exactly representable

// A limit as the tables print it: the fewest decimals that give its value back.
PrintedLimit printed_limit(double value) {
    PrintedLimit l;
    if (!(value > 0)) return l;
    int k = 0;
    while (k < kMaxDecimals && std::fabs(std::strtod(format("%.*f", k, value).c_str(), nullptr) - value) > value * 1e-12)
        ++k;
    l.value = value;
    l.text = format("%.*f", k, value);
    l.decimals = k < 1 ? 1 : k;
    l.units = percent_units(value, l.decimals);
    return l;
}

// The percentage of a record's magnitude: of the maximum demand current, or of the fundamental
// exactly as the chart's label computes its largest harmonic's share.
double percent_of(const Judging& j, float i1, float mag) {
    if (j.againstIl) return static_cast<double>(mag) * 100.0 / j.il;
    return static_cast<double>(static_cast<float>(static_cast<double>(mag) * 100.0 / static_cast<double>(i1)));
}

bool usable_base(const Judging& j, const OrderTally& t) { return j.againstIl ? j.il > 0 : t.fundamental && t.i1 != 0; }

// The one-line reasons of choose_limits.
bool refuse(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

enum class SetKind { Ieee519, En50160, User };

// What a --standard value names, read as every tool reads it: a built-in standard, or a user's
// table (read here).
bool named_set(const std::string& value, SetKind* kind, Standard* edition, LimitSet* user, std::string* why) {
    LimitChoice choice;
    if (!parse_standard_value(value, &choice, why)) return false;
    *edition = choice.standard;
    *user = choice.user;
    *kind = choice.source == LimitChoice::Source::User ? SetKind::User
            : choice.standard == Standard::En50160     ? SetKind::En50160
                                                       : SetKind::Ieee519;
    return true;
}

// EN 50160 and a user's table: bus voltages only, by no voltage.
bool choose_voltage_set(const LimitsRequest& q, SolutionKind kind, const LimitSet& set, ChosenLimits* out,
                        std::string* why) {
    std::string which = set.file.empty() ? "EN 50160" : "a user's table";
    if (q.hasIscIl || q.hasIl || q.generation)
        return refuse(why, which + " sets no current limits: --isc-il, --il and --generation take IEEE 519's "
                                   "(--standard ieee519-2014 or ieee519-2022)");
    if (q.hasKv) return refuse(why, "--kv picks IEEE 519's limits by voltage: " + which + " takes none (leave --kv out)");
    if (kind != DATA_VSOLN) return refuse(why, which + " judges bus voltages: a branch current file (isoln) has none");
    out->voltages = true;
    out->voltage = make_judging(set, false, 0);
    return true;
}

// IEEE 519: bus voltages by --kv, currents by --isc-il (or --generation) in the table of --kv's class.
bool choose_ieee519(const LimitsRequest& q, SolutionKind kind, Standard edition, ChosenLimits* out, std::string* why) {
    if (kind == DATA_VSOLN && q.hasIl)
        return refuse(why, "--il is in amperes, and a bus voltage file's currents are percentages: leave --il out "
                           "to judge them with THD as TDD");
    out->voltages = kind == DATA_VSOLN && q.hasKv;
    out->currents = q.hasIscIl || q.generation;
    std::string named = q.hasStandard ? "--standard " + q.standard + " " : "";
    if (!out->voltages && !out->currents) {
        if (kind == DATA_VSOLN)
            return refuse(why, named + "needs --kv KV to judge bus voltages or --isc-il R to judge currents");
        return refuse(why, (q.hasKv ? std::string("--kv picks the current table") : named + "judges branch currents") +
                               ": it needs the short-circuit ratio, --isc-il R (or --generation)");
    }
    if (out->voltages) out->voltage = make_judging(ieee519_voltage_limits(edition, q.kv), false, 0);
    if (out->currents)
        out->current = make_judging(ieee519_current_limits(edition, q.hasKv, q.kv, q.iscIl, q.generation), q.hasIl, q.il);
    return true;
}

}  // namespace

const PrintedLimit* Judging::at(float order) const {
    if (!(order >= 2.0f) || order != std::floor(order) || order >= static_cast<float>(orders.size())) return nullptr;
    const PrintedLimit* l = &orders[static_cast<size_t>(order)];
    return l->judged() ? l : nullptr;
}

bool Judging::sums(float order) const {
    return order == std::floor(order) && order >= static_cast<float>(set.totalFirst) &&
           order <= static_cast<float>(set.totalLast);
}

Judging make_judging(const LimitSet& set, bool againstIl, double il) {
    Judging j;
    j.set = set;
    j.againstIl = againstIl;
    j.il = il;
    for (double v : set.byOrder) j.orders.push_back(printed_limit(v));
    j.total = printed_limit(set.total);
    j.name = set.name();
    if (set.current && !againstIl) j.name += ", THD as TDD";
    return j;
}

double percent_units(double percent, int decimals) {
    if (std::isnan(percent)) return 0;
    double scaled = percent * kPow10[decimals];
    if (scaled >= kMaxUnits) return kMaxUnits;
    if (scaled <= -kMaxUnits) return -kMaxUnits;
    double whole = std::floor(scaled), part = scaled - whole;
    if (std::fabs(scaled) < 1e9 && std::fabs(part - 0.5) > 1e-6) return part < 0.5 ? whole : whole + 1;
    // Near a half, or too large for the quick way: as printf rounds it.
    std::string s = format("%.*f", decimals, percent);
    s.erase(s.find('.'), 1);
    return std::strtod(s.c_str(), nullptr);
}

std::string units_text(double units, int decimals) { return format("%.*f", decimals, units / kPow10[decimals]); }

void OrderTally::judge(const Judging& j, float order, float mag) {
    const PrintedLimit* l = j.at(order);
    if (!l) return;
    double percent = percent_of(j, i1, mag);
    // Printed, a figure is at most half a unit above itself: one well below the worst so far
    // cannot reach it, and most harmonics of a study are such.
    if (percent < (worstRatio - 0.5 / l->units) * l->value * (1 - 1e-9)) return;
    double units = percent_units(percent, l->decimals);
    double ratio = units / l->units;
    if (ratio > worstRatio || (ratio == worstRatio && order < worstOrder)) {
        worstRatio = ratio;
        worstOrder = order;
        worstUnits = units;
    }
}

void OrderTally::take(const Judging& j, float order, float mag) {
    if (order == 1.0f) {
        if (fundamental) return;  // the measure keeps the first
        fundamental = true;
        i1 = mag;
        if (!j.againstIl && i1 != 0)
            for (const Harmonic& h : early) judge(j, h.order, h.mag);
        std::vector<Harmonic>().swap(early);
        return;
    }
    if (j.sums(order))
        sum += static_cast<double>(mag) * static_cast<double>(mag);
    else
        outside = true;
    if (j.againstIl || (fundamental && i1 != 0))
        judge(j, order, mag);
    else if (!fundamental && j.at(order))
        early.push_back({order, mag});
}

RowJudgement judge_tally(const OrderTally& t, const Judging& j, const LabelFigures& label) {
    RowJudgement r;
    if (!usable_base(j, t)) return r;
    r.judged = true;
    const PrintedLimit* worst = nullptr;
    if (t.worstRatio > -1) {
        worst = j.at(t.worstOrder);
        r.worstOrder = t.worstOrder;
        r.worstUnits = t.worstUnits;
    }
    if (j.total.judged()) {
        int d = j.total.decimals;
        double units;
        if (!j.againstIl && !t.outside && d == 1 && label.defined)
            units = percent_units(std::strtod(label.thd, nullptr), 1);  // the label's own figure
        else
            units = percent_units(std::sqrt(t.sum) * 100.0 / (j.againstIl ? j.il : static_cast<double>(t.i1)), d);
        if (!worst || units / j.total.units > t.worstRatio) {
            worst = &j.total;
            r.worstIsTotal = true;
            r.worstUnits = units;
        }
    }
    if (!worst) return r;
    r.hasWorst = true;
    r.limitUnits = worst->units;
    r.decimals = worst->decimals;
    r.percentOfLimit = r.worstUnits / r.limitUnits * 100.0;
    return r;
}

const PrintedLimit& worst_limit(const RowJudgement& r, const Judging& j) {
    static const PrintedLimit kNone;
    const PrintedLimit* l = r.worstIsTotal ? &j.total : j.at(r.worstOrder);
    return l ? *l : kNone;
}

OrderTally tally_of(const Judging& j, const std::vector<Harmonic>& list) {
    OrderTally t;
    for (const Harmonic& h : list) t.take(j, h.order, h.mag);
    return t;
}

std::string percent_of_limit_text(double percentOfLimit, bool exceeds) {
    // Over the limit rounds up, so it never reads 100.0; within it never reads above.
    double tenths = exceeds ? std::ceil(percentOfLimit * 10.0) : std::nearbyint(percentOfLimit * 10.0);
    if (!exceeds && tenths > 1000) tenths = 1000;
    return format("%.1f", tenths / 10.0);
}

bool choose_limits(const LimitsRequest& q, SolutionKind kind, ChosenLimits* out, std::string* why) {
    *out = ChosenLimits();
    if (!q.hasStandard && !q.hasKv && !q.hasIscIl && !q.hasIl && !q.generation) return true;
    if (kind == DATA_ZSOLN)
        return refuse(why, "limits judge bus voltages and currents: an impedance file (zsoln) has none to judge");
    if (q.hasIl && !q.hasIscIl && !q.generation)
        return refuse(why, "--il is the demand current TDD is taken of: it needs --isc-il R (or --generation)");
    SetKind set = SetKind::Ieee519;
    Standard edition = Standard::Ieee519_2014;  // the default
    LimitSet user;
    if (q.hasStandard && !named_set(q.standard, &set, &edition, &user, why)) return false;
    if (set == SetKind::Ieee519) return choose_ieee519(q, kind, edition, out, why);
    return choose_voltage_set(q, kind, set == SetKind::User ? user : en50160_voltage_limits(), out, why);
}

}  // namespace study
