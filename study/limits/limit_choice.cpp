// Which limits a quantity takes under a user's choice, and the choice's values as tools read them.
#include "limits/limit_choice.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace study {
namespace {

// Turns option text into the parts of a LimitChoice, and a LimitChoice into the LimitSet a
// quantity is judged by. limits_for looks at the source first and then asks only for the figures
// that source needs. A refusal leaves the output as it was and puts its reason in the string
// passed in, which stays empty when no source is chosen.
bool isIeee519(Standard s) { return s == Standard::Ieee519_2014 || s == Standard::Ieee519_2022; }

// A decimal number above 0 and finite, blanks around it allowed.
bool parsePositive(const std::string& text, double* out) {
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    std::string t = text.substr(a, b - a + 1);
    if (t.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;  // no inf, nan or hex
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an older error would refuse a good
    // number.
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // The character check still lets through "5-3", where strtod stops at the minus, "1e999",
    // which overflows, and "0" or "-4", which fail v > 0.
    if (*end != '\0' || errno != 0 || !std::isfinite(v) || !(v > 0)) return false;
    *out = v;
    return true;
}

}  // namespace

bool limits_for(const LimitChoice& choice, bool current, LimitSet* out, std::string* why) {
    // Cleared first, so a reason from an earlier call cannot pass for this one's.
    why->clear();
    switch (choice.source) {
        case LimitChoice::Source::None: return false;
        case LimitChoice::Source::User:
            if (current) {
                *why = "a user's table judges bus voltages";
                return false;
            }
            *out = choice.user;
            return true;
        case LimitChoice::Source::BuiltIn: break;
    }
    if (!isIeee519(choice.standard)) {
        if (current) {
            *why = "EN 50160 sets none for currents";
            return false;
        }
        *out = en50160_voltage_limits();
        return true;
    }
    if (current) {
        // Only the ratio is required: without a kV the currents fall back to Table 2.
        if (!choice.hasIscIl) {
            *why = "IEEE 519 judges currents by Isc/IL, and none was given";
            return false;
        }
        *out = ieee519_current_limits(choice.standard, choice.hasKv, choice.kv, choice.iscIl, false);
        return true;
    }
    // Voltages have no such fallback, since the kV picks the class: 13.8 takes 3 % individual and
    // 5 % total.
    if (!choice.hasKv) {
        *why = "IEEE 519 judges bus voltages by their kV, and none was given";
        return false;
    }
    *out = ieee519_voltage_limits(choice.standard, choice.kv);
    return true;
}

bool parse_standard_value(const std::string& value, LimitChoice* choice, std::string* error) {
    Standard s;
    // Built-in names win over files, so a table saved as en50160 has to be given as ./en50160.
    if (parse_standard(value, &s)) {
        choice->source = LimitChoice::Source::BuiltIn;
        choice->standard = s;
        return true;
    }
    std::string names;
    for (const StandardInfo& i : built_in_standards()) names += std::string(names.empty() ? "" : ", ") + i.option;
    if (value.empty()) {
        *error = "no standard given (" + names + " or FILE.limits)";
        return false;
    }
    // A bare word that names no file was most likely meant for a standard.
    bool word = value.find('/') == std::string::npos && value.find('.') == std::string::npos;
    if (word && !std::ifstream(value).good()) {
        *error = "unknown standard: " + value + " (" + names + " or FILE.limits)";
        return false;
    }
    LimitSet user;
    // Read into a local set, so a refused table leaves the earlier choice whole.
    if (!read_user_limits(value, &user, error)) return false;
    choice->source = LimitChoice::Source::User;
    choice->user = user;
    return true;
}

bool parse_kv_value(const std::string& text, double* kv, std::string* error) {
    if (parsePositive(text, kv)) return true;
    *error = "not a voltage in kV: " + text + " (a number above 0, such as 13.8)";
    return false;
}

bool parse_isc_il_value(const std::string& text, double* ratio, std::string* error) {
    if (parsePositive(text, ratio)) return true;
    *error = "not a short-circuit ratio Isc/IL: " + text + " (a number above 0, such as 35)";
    return false;
}

}  // namespace study
