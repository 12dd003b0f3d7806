// IEEE 519's limits per order: voltages by Table 1, currents at the point of common coupling by
// Tables 2, 3 and 4, in the 2014 and 2022 editions.
#include <cstdio>
#include <string>

#include "limits/limit_set.h"

namespace study {
namespace {

constexpr int kLastOrder = 50;  // orders above are shown but not judged; THD and TDD sum 2 to 50

// A row of a current table: the short-circuit ratios it holds (below `below`), the limits of the
// odd orders in its five bands, and TDD.
struct CurrentRow {
    double below;  // 0: no upper end
    const char* scope;
    double band[5];  // 3 <= h < 11, 11 <= h < 17, 17 <= h < 23, 23 <= h < 35, 35 <= h <= 50
    double tdd;
};

struct CurrentTable {
    const char* name;
    const char* classes;  // the bus voltages it covers
    const CurrentRow* rows;
    int count;
};

constexpr CurrentRow kTable2[] = {
    {20, "Isc/IL < 20", {4.0, 2.0, 1.5, 0.6, 0.3}, 5.0},
    {50, "Isc/IL 20-50", {7.0, 3.5, 2.5, 1.0, 0.5}, 8.0},
    {100, "Isc/IL 50-100", {10.0, 4.5, 4.0, 1.5, 0.7}, 12.0},
    {1000, "Isc/IL 100-1000", {12.0, 5.5, 5.0, 2.0, 1.0}, 15.0},
    {0, "Isc/IL >= 1000", {15.0, 7.0, 6.0, 2.5, 1.4}, 20.0},
};
constexpr CurrentRow kTable3[] = {
    {20, "Isc/IL < 20", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
    {50, "Isc/IL 20-50", {3.5, 1.75, 1.25, 0.5, 0.25}, 4.0},
    {100, "Isc/IL 50-100", {5.0, 2.25, 2.0, 0.75, 0.35}, 6.0},
    {1000, "Isc/IL 100-1000", {6.0, 2.75, 2.5, 1.0, 0.5}, 7.5},
    {0, "Isc/IL >= 1000", {7.5, 3.5, 3.0, 1.25, 0.7}, 10.0},
};
constexpr CurrentRow kTable4[] = {
    {25, "Isc/IL < 25", {1.0, 0.5, 0.38, 0.15, 0.1}, 1.5},
    {50, "Isc/IL 25-50", {2.0, 1.0, 0.75, 0.3, 0.15}, 2.5},
    {0, "Isc/IL >= 50", {3.0, 1.5, 1.15, 0.45, 0.22}, 3.75},
};
constexpr CurrentTable kCurrentTables[] = {
    {"Table 2", "120 V to 69 kV", kTable2, 5},
    {"Table 3", "above 69 kV to 161 kV", kTable3, 5},
    {"Table 4", "above 161 kV", kTable4, 3},
};

// Table 1's classes: buses up to `upToKv` (itself included); the last holds every bus above.
struct VoltageClass {
    double upToKv;
    double individual, thd;
};
constexpr VoltageClass kTable1[] = {
    {1.0, 5.0, 8.0},
    {69.0, 3.0, 5.0},
    {161.0, 1.5, 2.5},
    {0.0, 1.0, 1.5},
};

// Which class a bus voltage falls in: 0 up to 1 kV, ... 3 above 161 kV.
int voltageClass(double kv) {
    int c = 0;
    while (c + 1 < static_cast<int>(sizeof kTable1 / sizeof kTable1[0]) && kv > kTable1[c].upToKv) ++c;
    return c;
}

const char* editionOf(Standard s) { return s == Standard::Ieee519_2022 ? "2022" : "2014"; }

std::string kilovolts(double kv) {
    char s[32];
    std::snprintf(s, sizeof s, "%g kV", kv);
    return s;
}

int bandOf(int order) {
    if (order < 11) return 0;  // orders below 3 take the first band
    if (order < 17) return 1;
    if (order < 23) return 2;
    if (order < 35) return 3;
    return 4;
}

// The share of its band's odd limit an even order may reach.
double evenShare(Standard edition, int order) {
    if (edition == Standard::Ieee519_2022) return order <= 6 ? 0.5 : 1.0;
    return 0.25;
}

}  // namespace

LimitSet ieee519_voltage_limits(Standard edition, double kv) {
    const VoltageClass& c = kTable1[voltageClass(kv)];
    LimitSet l;
    l.standard = "IEEE 519";
    l.edition = editionOf(edition);
    l.table = "Table 1";
    l.scope = kilovolts(kv);
    l.total = c.thd;
    l.byOrder.assign(kLastOrder + 1, c.individual);
    l.byOrder[0] = l.byOrder[1] = -1;
    return l;
}

LimitSet ieee519_current_limits(Standard edition, bool hasKv, double kv, double iscIl, bool generation) {
    int cls = hasKv ? voltageClass(kv) : 1;
    const CurrentTable& t = kCurrentTables[cls <= 1 ? 0 : cls - 1];
    const CurrentRow* row = t.rows;
    if (!generation)
        while (row + 1 < t.rows + t.count && iscIl >= row->below) ++row;
    LimitSet l;
    l.standard = "IEEE 519";
    l.edition = editionOf(edition);
    l.table = t.name;
    l.scope = row->scope;
    if (generation) l.scope += " (generation: the first row whatever the ratio)";
    if (!hasKv) l.scope += std::string(" (no --kv: ") + t.classes + " taken)";
    l.current = true;
    l.total = row->tdd;
    l.byOrder.assign(kLastOrder + 1, -1);
    for (int h = 2; h <= kLastOrder; ++h) {
        double odd = row->band[bandOf(h)];
        l.byOrder[static_cast<size_t>(h)] = h % 2 == 0 ? odd * evenShare(edition, h) : odd;
    }
    return l;
}

}  // namespace study
