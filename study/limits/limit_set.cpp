// A limit set's lookups and names, and the built-in standards' names.
#include "limits/limit_set.h"

#include <cmath>
#include <strings.h>

namespace study {

// Finds an order's limit, puts together a set's printed name and matches option text to the
// built-in standards. In at, the negated comparison also turns away NaN, and the range test comes
// before the cast, so the index stays inside byOrder: with 26 entries, 25 is read, while 26 and
// 7.5 give -1.
double LimitSet::at(double order) const {
    if (!(order >= 2) || order != std::floor(order) || order > lastJudged()) return -1;
    return byOrder[static_cast<size_t>(order)];
}

std::string LimitSet::name() const {
    std::string n = standard;
    if (!edition.empty()) n += "-" + edition;
    if (!table.empty()) n += " " + table;
    if (!scope.empty()) n += ", " + scope;
    return n;
}

const std::vector<StandardInfo>& built_in_standards() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<StandardInfo> kStandards = {
        {"ieee519-2014", Standard::Ieee519_2014,
         "IEEE 519-2014: bus voltages by Table 1 (by --kv), currents by Tables 2, 3 and 4 (by --kv's class "
         "and --isc-il), even orders at 25 % of the odd limits"},
        {"ieee519-2022", Standard::Ieee519_2022,
         "IEEE 519-2022: Table 1 as in 2014; current Tables 2 to 4 with even orders at 50 % up to order 6 and "
         "100 % above"},
        {"en50160", Standard::En50160,
         "EN 50160: the supply voltage's individual harmonic levels up to order 25, THD over orders 2 to 40 "
         "at 8 %"},
    };
    return kStandards;
}

bool parse_standard(const std::string& option, Standard* out) {
    for (const StandardInfo& s : built_in_standards()) {
        if (strcasecmp(option.c_str(), s.option) == 0) {
            *out = s.standard;
            return true;
        }
    }
    return false;
}

}  // namespace study
