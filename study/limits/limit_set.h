// The limits a study is judged by: one limit per harmonic order and one for the total, each set
// naming the standard, edition and table it came from, so a reviewer can check it against their copy.
#ifndef ZAVRIKON_STUDY_LIMITS_LIMIT_SET_H
#define ZAVRIKON_STUDY_LIMITS_LIMIT_SET_H

#include <string>
#include <vector>

namespace study {

// One standard's limits for one kind of quantity (bus voltages, or currents at the point of common
// coupling), in percent: of the fundamental, or of the maximum demand load current for TDD.
struct LimitSet {
    std::string standard;  // "IEEE 519", "EN 50160", or the text a user's table gives
    std::string edition;   // "2014"; empty where the standard has none
    std::string table;     // "Table 2"; empty where it has none
    std::string scope;     // what picked the row: "13.8 kV", "Isc/IL 20-50"; empty where nothing did
    std::string file;      // the user's table this came from; empty for a built-in standard
    bool current = false;  // limits of currents (THD is then TDD)
    double total = -1;     // the THD (TDD) limit; negative where the total is not judged
    int totalFirst = 2, totalLast = 50;  // the orders the total sums
    std::vector<double> byOrder;         // [order]: its limit; negative where the order is not judged

    // The limit of a harmonic order; negative for an order not judged: not a whole number, the
    // fundamental, or beyond what the standard lists.
    double at(double order) const;
    // The highest order judged (0 where none is).
    int lastJudged() const { return byOrder.empty() ? 0 : static_cast<int>(byOrder.size()) - 1; }
    // How a table and a column name it: "IEEE 519-2014 Table 2, Isc/IL 20-50", "EN 50160".
    std::string name() const;
};

// The built-in standards, as --standard names them.
enum class Standard { Ieee519_2014, Ieee519_2022, En50160 };

struct StandardInfo {
    const char* option;  // "ieee519-2014"
    Standard standard;
    const char* about;   // one line for --help and the manual: what it judges and from which tables
};
const std::vector<StandardInfo>& built_in_standards();
// The built-in standard an option names (case ignored); false for any other text.
bool parse_standard(const std::string& option, Standard* out);

// IEEE 519 (2014 or 2022), Table 1: bus voltages of nominal line-to-line voltage `kv` (above 0):
// every order 2 to 50 against the individual limit, THD over orders 2 to 50.
LimitSet ieee519_voltage_limits(Standard edition, double kv);

// IEEE 519 (2014 or 2022), current distortion at the point of common coupling: Table 2 (120 V to
// 69 kV), 3 (above 69 kV to 161 kV) or 4 (above 161 kV) by `kv` (hasKv false: Table 2, and its
// scope says that none was given), the row by the short-circuit ratio `iscIl` (generation: the
// first row whatever the ratio). Orders below 3 take the 3 <= h < 11 band; even orders are 25 % of
// the odd limit in 2014, in 2022 50 % up to order 6 and 100 % above; TDD over orders 2 to 50.
LimitSet ieee519_current_limits(Standard edition, bool hasKv, double kv, double iscIl, bool generation);

// EN 50160's supply voltage levels per order up to 25, THD over orders 2 to 40 at 8 %.
LimitSet en50160_voltage_limits();

// A user's table (a FILE.limits): lines `standard = TEXT`, `thd = PERCENT`, `H = PERCENT` or
// `H1-H2 = PERCENT` (whole orders from 2, inclusive; a later line overrides an earlier one),
// `# comment` and blank lines. False with "FILE:LINE: reason" in *error for anything else.
bool read_user_limits(const std::string& path, LimitSet* out, std::string* error);
// The same over text already read; `name` stands for the file in messages.
bool parse_user_limits(const std::string& text, const std::string& name, LimitSet* out, std::string* error);

}  // namespace study

#endif
