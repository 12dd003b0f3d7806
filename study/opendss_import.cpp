// The exports checked against each other and made into the solution's items and text.
#include "opendss_import.h"

#include <cfloat>
#include <cmath>

#include "opendss_export.h"
#include "solution_writer.h"
#include "text.h"

namespace study {
namespace {

std::string cut_name(const std::string& name) { return cut_utf8(name, kNameLength); }

// A quote would end a name early, a control character break its line.
bool unwritable(unsigned char c) { return c == '"' || c < 0x20 || c == 0x7F; }

std::string located(const ExportRow& r, const std::string& path) { return format("%s:%ld", path.c_str(), r.line); }

// An angle in degrees as exported, brought within (-360, 360) so that its field keeps the fixed
// width the readers' rest-of-line limits allow for (an export's angles already are).
double keep_angle(double a) { return std::fabs(a) < 360 ? a : std::fmod(a, 360.0); }

// An angle within -180 to 180.
double wrap_angle(double a) {
    double x = std::fmod(a, 360.0);
    if (x > 180) x -= 360;
    if (x < -180) x += 360;
    return x;
}

// Every export must hold the same orders, so that each group of the file holds every item.
bool same_orders(const std::vector<MonitorExport>& exports, const std::vector<ImportInput>& inputs, Message* err) {
    const MonitorExport& lead = exports[0];
    for (size_t k = 1; k < exports.size(); ++k) {
        const MonitorExport& e = exports[k];
        size_t a = 0, b = 0;
        while (a < lead.rows.size() || b < e.rows.size()) {
            if (a < lead.rows.size() && b < e.rows.size() && lead.rows[a].orderf == e.rows[b].orderf) {
                ++a, ++b;
                continue;
            }
            bool leadHas = b >= e.rows.size() || (a < lead.rows.size() && lead.rows[a].orderf < e.rows[b].orderf);
            const ExportRow& r = leadHas ? lead.rows[a] : e.rows[b];
            const ImportInput& has = leadHas ? inputs[0] : inputs[k];
            const ImportInput& lacks = leadHas ? inputs[k] : inputs[0];
            *err = {located(r, has.path), format("order %g is not in %s (block %d): the exports must hold the same orders",
                                                 r.order, lacks.path.c_str(), leadHas ? e.block : lead.block)};
            return false;
        }
    }
    return true;
}

// A magnitude in percent of `given`, or of the item's fundamental when none is given. False, with
// a reason, when there is nothing to take a percentage of.
bool percent_of(const MonitorExport& ex, const std::string& path, bool current, double given, std::vector<double>* out,
                Message* err) {
    const ExportRow* fund = nullptr;
    for (const ExportRow& r : ex.rows)
        if (r.orderf == 1.0f) fund = &r;
    double base = given != 0 ? given : current ? fund->i : fund->v;
    const char* what = current ? "current" : "voltage";
    const char* unit = current ? "A" : "V";
    out->clear();
    for (const ExportRow& r : ex.rows) {
        double m = current ? r.i : r.v;
        if (base == 0) {
            if (m != 0) {
                *err = {located(*fund, path), format("the fundamental %s is 0 but order %g has %g %s: give %s", what,
                                                     r.order, m, unit, current ? "--base-amps" : "--base-volts")};
                return false;
            }
            out->push_back(0);
            continue;
        }
        double p = 100.0 * m / base;
        if (!std::isfinite(p) || std::fabs(p) > FLT_MAX) {
            *err = {located(r, path), format("%g %s is too large in percent of %g", m, unit, base)};
            return false;
        }
        out->push_back(p);
    }
    return true;
}

// VSOLN: bus k + 1, its voltage and its current in percent.
bool bus_item(const ImportOptions& o, const ImportInput& in, const MonitorExport& e, size_t k, SolutionItem* it,
              Message* err) {
    it->from = static_cast<int>(k + 1);
    it->fromName = cut_name(in.name);
    if (!percent_of(e, in.path, false, o.baseVolts, &it->mag, err) ||
        !percent_of(e, in.path, true, o.baseAmps, &it->mag2, err))
        return false;
    for (const ExportRow& r : e.rows) {
        it->ang.push_back(keep_angle(r.vang));
        it->ang2.push_back(keep_angle(r.iang));
    }
    return true;
}

// ISOLN: the buses numbered in order of first appearance, names compared without case; a pair
// given again takes the next free circuit.
void branch_item(const ImportInput& in, const MonitorExport& e, std::vector<SolutionItem>* items, size_t k,
                 std::vector<std::string>* buses) {
    SolutionItem* it = &(*items)[k];
    auto number = [buses](const std::string& name) {
        for (size_t b = 0; b < buses->size(); ++b)
            if (equals_no_case((*buses)[b], name)) return static_cast<int>(b + 1);
        buses->push_back(name);
        return static_cast<int>(buses->size());
    };
    it->from = number(in.name);
    it->to = number(in.toName);
    it->fromName = cut_name((*buses)[static_cast<size_t>(it->from - 1)]);
    it->toName = cut_name((*buses)[static_cast<size_t>(it->to - 1)]);
    for (size_t j = 0; j < k; ++j) {
        const SolutionItem& b = (*items)[j];
        if (b.from == it->from && b.to == it->to && b.circuit >= it->circuit) it->circuit = b.circuit + 1;
    }
    for (const ExportRow& r : e.rows) {
        it->mag.push_back(r.i);
        it->ang.push_back(keep_angle(r.iang));
    }
}

// ZSOLN: the pair (1, k + 1), |Z| = |V| / A at the angle VAngle - the source's. A magnitude the
// chart cannot place on its scale of decades is kept, and the user told once a pair.
bool pair_item(const ImportOptions& o, const ImportInput& first, const ImportInput& in, const MonitorExport& e,
               size_t k, SolutionItem* it, std::vector<Message>* notes, Message* err) {
    it->from = 1;
    it->to = static_cast<int>(k + 1);
    it->fromName = cut_name(first.name);
    it->toName = cut_name(in.name);
    bool noted = false;
    for (const ExportRow& r : e.rows) {
        double z = r.v / o.amps;
        if (!std::isfinite(z) || std::fabs(z) > FLT_MAX) {
            *err = {located(r, in.path), format("%g V over %g A is too large an impedance", r.v, o.amps)};
            return false;
        }
        if (!(static_cast<double>(static_cast<float>(z)) > kZMinMagnitude) && !noted) {
            notes->push_back({located(r, in.path), format("|Z| = %g ohm at order %g: Zavrikon will not plot the pair 1,%d",
                                                          z, r.order, it->to)});
            noted = true;
        }
        it->mag.push_back(z);
        it->ang.push_back(wrap_angle(r.vang - o.sourceAngle));
    }
    return true;
}

bool make_items(const ImportOptions& o, const std::vector<ImportInput>& inputs, const std::vector<MonitorExport>& exports,
                std::vector<SolutionItem>* items, std::vector<Message>* notes, Message* err) {
    std::vector<std::string> buses;  // ISOLN: the names given, by number - 1
    items->assign(inputs.size(), SolutionItem());
    for (size_t k = 0; k < inputs.size(); ++k) {
        SolutionItem& it = (*items)[k];
        if (o.kind == DATA_ISOLN) {
            branch_item(inputs[k], exports[k], items, k, &buses);
        } else if (o.kind == DATA_VSOLN) {
            if (!bus_item(o, inputs[k], exports[k], k, &it, err)) return false;
        } else if (!pair_item(o, inputs[0], inputs[k], exports[k], k, &it, notes, err)) {
            return false;
        }
    }
    if (buses.size() > static_cast<size_t>(kMaxItems)) {
        *err = {"", format("too many buses (at most %d)", kMaxItems)};
        return false;
    }
    return true;
}

// The header lines of the kind: the title, what the file holds, and the columns' names.
std::string header_lines(const ImportOptions& o, size_t n, std::vector<Message>* notes) {
    std::string title = o.hasTitle ? o.title : format("Imported from %zu OpenDSS monitor export%s", n, n == 1 ? "" : "s");
    if (title.size() > kTitleMax) {
        notes->push_back({"", format("the title is cut to %zu characters", kTitleMax)});
        title = cut_utf8(title, kTitleMax);
    }
    std::string solve = o.block ? format("BLOCK %ld", o.block) : std::string("LAST BLOCK OF EACH EXPORT");
    std::string s = title + "\n";
    if (o.kind == DATA_VSOLN) {
        s += format("BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n", o.phase, solve.c_str());
        std::string v = o.baseVolts ? format("VOLTAGES IN PERCENT OF %g V", o.baseVolts)
                                    : std::string("VOLTAGES IN PERCENT OF THE FUNDAMENTAL");
        std::string i = o.baseAmps ? format("CURRENTS IN PERCENT OF %g A", o.baseAmps)
                                   : std::string("CURRENTS IN PERCENT OF THE FUNDAMENTAL");
        s += v + ", " + i + ", ANGLES IN DEGREES\n";
    } else if (o.kind == DATA_ISOLN) {
        s += format("BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n", o.phase,
                    solve.c_str());
        s += "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n";
    } else {
        s += format("IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR %ld, %s\n", o.phase,
                    solve.c_str());
        s += format("SCAN SOURCE %g A AT %g DEGREES INTO BUS 1; PAIR 1,1 DRIVING POINT, 1,K TRANSFER\n", o.amps,
                    o.sourceAngle);
        s += "IMPEDANCES IN OHMS, ANGLES IN DEGREES\n";
    }
    return s + column_line(o.kind);
}

}  // namespace

bool import_solution(const ImportOptions& options, const std::vector<ImportInput>& inputs, ImportResult* result,
                     Message* err) {
    ExportRequest request{options.kind, options.phase, options.block};
    std::vector<MonitorExport> exports(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k)
        if (!read_monitor_export(inputs[k].path, request, &exports[k], err)) return false;
    if (!same_orders(exports, inputs, err)) return false;
    std::vector<SolutionItem> items;
    if (!make_items(options, inputs, exports, &items, &result->notes, err)) return false;
    std::vector<float> orders;
    for (const ExportRow& r : exports[0].rows) orders.push_back(r.orderf);
    result->text = header_lines(options, inputs.size(), &result->notes) + solution_records(options.kind, orders, items);
    return true;
}

bool name_is_writable(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (unwritable(c)) return false;
    return true;
}

std::string monitor_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    std::string name = stem;
    size_t mon = stem.find("_Mon_");
    if (mon != std::string::npos) {
        std::string rest = stem.substr(mon + 5);
        size_t us = rest.find_last_of('_');
        if (us != std::string::npos && us + 1 < rest.size() &&
            rest.find_first_not_of("0123456789", us + 1) == std::string::npos)
            rest = rest.substr(0, us);
        if (!rest.empty()) name = rest;
    }
    for (char& c : name)
        if (unwritable(static_cast<unsigned char>(c))) c = '_';
    return name.empty() ? std::string("monitor") : name;
}

}  // namespace study
