// The exports checked against each other and made into the solution's items and text.
#include "opendss_import.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "opendss_export.h"
#include "text.h"

namespace study {
namespace {

// Notes of cut names shown one by one; the rest are counted.
constexpr size_t kNameNotes = 10;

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

// The scan source's current angle on `conductor` at order h: OpenDSS's Isource turns its ANGLE by
// h at order h, and sets its conductors by the scan's sequence.
double source_angle(const ImportOptions& o, long conductor, double h) {
    double own = o.sequence == ScanSequence::Positive ? -120.0 * static_cast<double>(conductor - 1)
                 : o.sequence == ScanSequence::None   ? -120.0 * static_cast<double>(conductor - 1) * h
                                                      : 0.0;
    return h * o.sourceAngle + own;
}

const char* sequence_name(ScanSequence s) {
    return s == ScanSequence::Positive ? "POSITIVE" : s == ScanSequence::Zero ? "ZERO" : "NO";
}

// One row out of an export's block, from every array.
void erase_row(MonitorExport* e, size_t j) {
    auto erase = [j](std::vector<double>* v) {
        if (j < v->size()) v->erase(v->begin() + static_cast<long>(j));
    };
    e->rows.erase(e->rows.begin() + static_cast<long>(j));
    for (ConductorValues& cv : e->conductors) {
        erase(&cv.v);
        erase(&cv.vang);
        erase(&cv.i);
        erase(&cv.iang);
    }
}

// ZSOLN: the row at order 1 of every block is the power flow's (OpenDSS samples its monitors on
// it before it solves any harmonic), not the response to the scan source: it is left out, with
// one note for all.
void leave_out_power_flow(const std::vector<ImportInput>& inputs, std::vector<MonitorExport>* exports,
                          ImportResult* result) {
    bool noted = false;
    for (size_t k = 0; k < exports->size(); ++k) {
        MonitorExport& e = (*exports)[k];
        for (size_t j = 0; j < e.rows.size(); ++j) {
            if (!e.rows[j].powerFlow) continue;
            if (!noted && e.rows.size() > 1)
                result->notes.push_back(
                    {located(e.rows[j], inputs[k].path),
                     format("order 1 left out of the scan: OpenDSS samples its monitors there on the power flow "
                            "(%g V), not on the response to the scan source; --keep-order-1 keeps it",
                            e.conductors[0].v[j])});
            noted |= e.rows.size() > 1;
            erase_row(&e, j);
            break;
        }
        if (e.rows.empty())
            result->errors.push_back({inputs[k].path, format("block %d holds the power flow's row alone: no order of "
                                                             "a scan (--keep-order-1 keeps it)",
                                                             e.block)});
    }
}

// Every export must hold the same orders, so that each group of the file holds every item; each
// export that differs from the first is named.
void same_orders(const std::vector<MonitorExport>& exports, const std::vector<ImportInput>& inputs,
                 std::vector<Message>* errors) {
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
            errors->push_back({located(r, has.path), format("order %g is not in %s (block %d): the exports must hold "
                                                            "the same orders",
                                                            r.order, lacks.path.c_str(), leadHas ? e.block : lead.block)});
            break;
        }
    }
}

// Magnitudes below kRelativeZero of the monitor's largest of their kind are rounding: zero.
void drop_rounding(MonitorExport* e) {
    double tinyV = kRelativeZero * e->largestV, tinyI = kRelativeZero * e->largestI;
    for (ConductorValues& cv : e->conductors) {
        for (double& m : cv.v)
            if (std::fabs(m) < tinyV) m = 0;
        for (double& m : cv.i)
            if (std::fabs(m) < tinyI) m = 0;
    }
}

// A magnitude in percent of `given`, or of the item's fundamental when none is given. False, with
// a reason, when there is nothing to take a percentage of.
bool percent_of(const MonitorExport& ex, const std::vector<double>& mags, const std::string& path, bool current,
                double given, std::vector<double>* out, Message* err) {
    size_t fund = 0;
    for (size_t j = 0; j < ex.rows.size(); ++j)
        if (ex.rows[j].orderf == 1.0f) fund = j;
    double base = given != 0 ? given : mags[fund];
    const char* what = current ? "current" : "voltage";
    const char* unit = current ? "A" : "V";
    out->clear();
    for (size_t j = 0; j < mags.size(); ++j) {
        double m = mags[j];
        if (base == 0) {
            if (m != 0) {
                *err = {located(ex.rows[fund], path), format("the fundamental %s is 0 but order %g has %g %s: give %s",
                                                             what, ex.rows[j].order, m, unit,
                                                             current ? "--base-amps" : "--base-volts")};
                return false;
            }
            out->push_back(0);
            continue;
        }
        double p = 100.0 * m / base;
        if (!std::isfinite(p) || std::fabs(p) > FLT_MAX) {
            *err = {located(ex.rows[j], path), format("%g %s is too large in percent of %g", m, unit, base)};
            return false;
        }
        out->push_back(p);
    }
    return true;
}

std::vector<double> kept_angles(const std::vector<double>& a) {
    std::vector<double> out;
    out.reserve(a.size());
    for (double x : a) out.push_back(keep_angle(x));
    return out;
}

// The suffix of a conductor's item when every conductor is taken.
std::string conductor_suffix(const ImportOptions& o, long conductor) {
    return o.phase == kAllConductors ? format(".%ld", conductor) : std::string();
}

// The items as they are made: the records' values, and the buses by number with their names.
struct Items {
    std::vector<SolutionItem> items;
    std::vector<NameParts> buses;  // bus b is buses[b - 1]
    std::vector<std::string> fullNames;  // ISOLN: the buses' names as given, compared without case

    int add_bus(const NameParts& name) {
        buses.push_back(name);
        return static_cast<int>(buses.size());
    }
    // ISOLN: a bus by its name, numbered at its first appearance.
    int bus_named(const NameParts& name) {
        std::string full = name.stem + name.suffix;
        for (size_t b = 0; b < fullNames.size(); ++b)
            if (equals_no_case(fullNames[b], full)) return static_cast<int>(b + 1);
        fullNames.push_back(full);
        return add_bus(name);
    }
};

// VSOLN: each conductor of each export a bus, its voltage and its current in percent.
void bus_items(const ImportOptions& o, const ImportInput& in, const MonitorExport& e, Items* out,
               std::vector<Message>* errors) {
    for (const ConductorValues& cv : e.conductors) {
        SolutionItem it;
        it.from = out->add_bus({in.name, conductor_suffix(o, cv.conductor)});
        Message err;
        if (!percent_of(e, cv.v, in.path, false, o.baseVolts, &it.mag, &err) ||
            !percent_of(e, cv.i, in.path, true, o.baseAmps, &it.mag2, &err)) {
            errors->push_back(err);
            continue;
        }
        it.ang = kept_angles(cv.vang);
        it.ang2 = kept_angles(cv.iang);
        out->items.push_back(it);
    }
}

// ISOLN: the buses numbered in order of first appearance, names compared without case; a pair
// given again takes the next free circuit.
void branch_items(const ImportOptions& o, const ImportInput& in, const MonitorExport& e, Items* out) {
    for (const ConductorValues& cv : e.conductors) {
        SolutionItem it;
        std::string suffix = conductor_suffix(o, cv.conductor);
        it.from = out->bus_named({in.name, suffix});
        it.to = out->bus_named({in.toName, suffix});
        for (const SolutionItem& b : out->items)
            if (b.from == it.from && b.to == it.to && b.circuit >= it.circuit) it.circuit = b.circuit + 1;
        it.mag = cv.i;
        it.ang = kept_angles(cv.iang);
        out->items.push_back(it);
    }
}

// ZSOLN: each conductor of each export a bus; the pair of the first export's bus on the same
// conductor (where the scan source is) and this one, |Z| = |V| / A at the voltage's angle less the
// source's. A magnitude the chart cannot place on its scale of decades is kept, and the user told
// once a pair.
void pair_items(const ImportOptions& o, const std::vector<ImportInput>& inputs, const std::vector<MonitorExport>& exports,
                Items* out, std::vector<Message>* notes, std::vector<Message>* errors) {
    std::map<long, int> injected;  // the first export's bus of each conductor
    for (size_t k = 0; k < exports.size(); ++k) {
        const ImportInput& in = inputs[k];
        const MonitorExport& e = exports[k];
        for (const ConductorValues& cv : e.conductors) {
            int bus = out->add_bus({in.name, conductor_suffix(o, cv.conductor)});
            if (k == 0) injected[cv.conductor] = bus;
            auto from = injected.find(cv.conductor);
            if (from == injected.end()) {
                errors->push_back({in.path, format("conductor %ld has no driving point: %s, where the scan source is, "
                                                   "has %zu conductors",
                                                   cv.conductor, inputs[0].path.c_str(), exports[0].conductors.size())});
                continue;
            }
            SolutionItem it;
            it.from = from->second;
            it.to = bus;
            bool noted = false;
            for (size_t j = 0; j < e.rows.size(); ++j) {
                const ExportRow& r = e.rows[j];
                double z = cv.v[j] / o.amps;
                if (!std::isfinite(z) || std::fabs(z) > FLT_MAX) {
                    errors->push_back({located(r, in.path), format("%g V over %g A is too large an impedance", cv.v[j], o.amps)});
                    break;
                }
                if (!(static_cast<double>(static_cast<float>(z)) > kZMinMagnitude) && !noted) {
                    notes->push_back({located(r, in.path), format("|Z| = %g ohm at order %g: Zavrikon will not plot the "
                                                                  "pair %d,%d",
                                                                  z, r.order, it.from, it.to)});
                    noted = true;
                }
                it.mag.push_back(z);
                it.ang.push_back(wrap_angle(cv.vang[j] - source_angle(o, cv.conductor, r.order)));
            }
            out->items.push_back(it);
        }
    }
}

bool make_items(const ImportOptions& o, const std::vector<ImportInput>& inputs, const std::vector<MonitorExport>& exports,
                std::vector<SolutionItem>* items, ImportResult* result) {
    Items made;
    if (o.kind == DATA_ZSOLN) {
        pair_items(o, inputs, exports, &made, &result->notes, &result->errors);
    } else {
        for (size_t k = 0; k < inputs.size(); ++k) {
            if (o.kind == DATA_ISOLN) branch_items(o, inputs[k], exports[k], &made);
            else bus_items(o, inputs[k], exports[k], &made, &result->errors);
        }
    }
    if (made.buses.size() > static_cast<size_t>(kMaxItems))
        result->errors.push_back({"", format("too many buses: %zu (at most %d)", made.buses.size(), kMaxItems)});
    if (!result->errors.empty()) return false;
    std::vector<std::string> names = fit_names(made.buses, &result->notes);
    for (SolutionItem& it : made.items) {
        it.fromName = names[static_cast<size_t>(it.from - 1)];
        if (it.to > 0) it.toName = names[static_cast<size_t>(it.to - 1)];
    }
    *items = std::move(made.items);
    return true;
}

// The header lines of the kind: the title, what the file holds, and the columns' names.
std::string header_lines(const ImportOptions& o, size_t n, bool powerFlowLeftOut, std::vector<Message>* notes) {
    std::string title = o.hasTitle ? o.title : format("Imported from %zu OpenDSS monitor export%s", n, n == 1 ? "" : "s");
    if (title.size() > kTitleMax) {
        notes->push_back({"", format("the title is cut to %zu characters", kTitleMax)});
        title = cut_utf8(title, kTitleMax);
    }
    std::string solve = o.block ? format("BLOCK %ld", o.block) : std::string("LAST BLOCK OF EACH EXPORT");
    std::string conductor = o.phase == kAllConductors ? std::string("EVERY CONDUCTOR (NAMES END .1, .2 ...)")
                                                      : format("CONDUCTOR %ld", o.phase);
    std::string s = title + "\n";
    if (o.kind == DATA_VSOLN) {
        s += format("BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, %s, %s\n", conductor.c_str(), solve.c_str());
        std::string v = o.baseVolts ? format("VOLTAGES IN PERCENT OF %g V", o.baseVolts)
                                    : std::string("VOLTAGES IN PERCENT OF THE FUNDAMENTAL");
        std::string i = o.baseAmps ? format("CURRENTS IN PERCENT OF %g A", o.baseAmps)
                                   : std::string("CURRENTS IN PERCENT OF THE FUNDAMENTAL");
        s += v + ", " + i + ", ANGLES IN DEGREES\n";
    } else if (o.kind == DATA_ISOLN) {
        s += format("BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, %s, %s\n", conductor.c_str(),
                    solve.c_str());
        s += "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n";
    } else {
        s += format("IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, %s, %s\n", conductor.c_str(),
                    solve.c_str());
        s += format("SCAN SOURCE %g A AT %g DEGREES TIMES THE ORDER, %s SEQUENCE, AT THE FIRST BUS; %s\n", o.amps,
                    o.sourceAngle, sequence_name(o.sequence),
                    o.phase == kAllConductors ? "PAIRS C,C DRIVING POINT, C,K TRANSFER"
                                              : "PAIR 1,1 DRIVING POINT, 1,K TRANSFER");
        s += std::string("IMPEDANCES IN OHMS, ANGLES IN DEGREES") +
             (powerFlowLeftOut ? "; ORDER 1, THE POWER FLOW, LEFT OUT\n" : "\n");
    }
    return s + column_line(o.kind);
}

// Every export read, several at once: the reading threads shared among them. Each export that
// cannot be read is named, in the order given.
bool read_exports(const ImportOptions& o, const std::vector<ImportInput>& inputs, std::vector<MonitorExport>* exports,
                  std::vector<Message>* errors) {
    unsigned threads = reading_threads();
    unsigned workers = static_cast<unsigned>(std::min<size_t>(inputs.size(), threads));
    ExportRequest request{o.kind, o.phase, o.block, false, std::max(1u, threads / workers)};
    std::vector<Message> errs(inputs.size());
    std::vector<char> failed(inputs.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next++) < inputs.size();)
            failed[k] = !read_monitor_export(inputs[k].path, request, &(*exports)[k], &errs[k]);
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    } catch (const std::system_error&) {  // fewer threads than asked: the others read the rest
    }
    work();
    for (std::thread& t : pool) t.join();
    for (size_t k = 0; k < inputs.size(); ++k)
        if (failed[k]) errors->push_back(errs[k]);
    return errors->empty();
}

std::string fitted(const NameParts& n, const std::string& tag) {
    size_t room = kNameLength - std::min(kNameLength, n.suffix.size() + tag.size());
    return cut_utf8(n.stem, room) + tag + n.suffix;
}

}  // namespace

bool import_solution(const ImportOptions& options, const std::vector<ImportInput>& inputs, ImportResult* result) {
    std::vector<MonitorExport> exports(inputs.size());
    if (!read_exports(options, inputs, &exports, &result->errors)) return false;
    bool leftOut = options.kind == DATA_ZSOLN && !options.keepOrder1;
    if (leftOut) leave_out_power_flow(inputs, &exports, result);
    if (!result->errors.empty()) return false;
    same_orders(exports, inputs, &result->errors);
    if (!result->errors.empty()) return false;
    for (MonitorExport& e : exports) drop_rounding(&e);
    std::vector<SolutionItem> items;
    if (!make_items(options, inputs, exports, &items, result)) return false;
    result->kind = options.kind;
    result->orders.clear();
    for (const ExportRow& r : exports[0].rows) result->orders.push_back(r.orderf);
    result->items = std::move(items);
    result->header = header_lines(options, inputs.size(), leftOut, &result->notes);
    return true;
}

bool write_solution(const ImportResult& result, const BlockSink& sink) {
    return sink(result.header.data(), result.header.size()) && write_records(result.kind, result.orders, result.items, sink);
}

std::string solution_text(const ImportResult& result) {
    std::string text;
    write_solution(result, [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return text;
}

std::vector<std::string> fit_names(const std::vector<NameParts>& names, std::vector<Message>* notes) {
    std::vector<std::string> full, out;
    for (const NameParts& n : names) {
        full.push_back(n.stem + n.suffix);
        out.push_back(fitted(n, ""));
    }
    std::set<std::string> taken(out.begin(), out.end());
    std::map<std::string, std::vector<size_t>> byText;
    for (size_t i = 0; i < out.size(); ++i) byText[out[i]].push_back(i);
    for (const auto& group : byText) {
        std::vector<std::string> cut;  // the different names cut to this text, in order
        std::set<std::string> fulls;
        for (size_t i : group.second) {
            fulls.insert(full[i]);
            if (out[i] != full[i] && std::find(cut.begin(), cut.end(), full[i]) == cut.end()) cut.push_back(full[i]);
        }
        if (fulls.size() < 2) continue;
        int tag = 1;
        for (const std::string& name : cut) {
            size_t first = *std::find_if(group.second.begin(), group.second.end(), [&](size_t i) { return full[i] == name; });
            std::string told;
            do told = fitted(names[first], format("~%d", tag++));
            while (taken.count(told));
            taken.insert(told);
            for (size_t i : group.second)
                if (full[i] == name) out[i] = told;
        }
    }
    std::set<std::string> said;
    size_t cutCount = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == full[i] || !said.insert(full[i]).second) continue;
        if (++cutCount <= kNameNotes)
            notes->push_back({"", format("the name '%s' is cut to %zu bytes: '%s'", full[i].c_str(), kNameLength, out[i].c_str())});
    }
    if (cutCount > kNameNotes)
        notes->push_back({"", format("%zu more names are cut to %zu bytes", cutCount - kNameNotes, kNameLength)});
    return out;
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
