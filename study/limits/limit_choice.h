// The limits a user chose (a standard, or a table of their own, with the figures it needs) and
// the one answer to which limits a quantity is judged by under that choice, for every tool that
// draws or judges limits.
#ifndef ZAVRIKON_STUDY_LIMITS_LIMIT_CHOICE_H
#define ZAVRIKON_STUDY_LIMITS_LIMIT_CHOICE_H

#include <string>

#include "limits/limit_set.h"

namespace study {

struct LimitChoice {
    enum class Source { None, BuiltIn, User } source = Source::None;
    Standard standard = Standard::Ieee519_2014;  // BuiltIn
    LimitSet user;                               // User: the table as read
    bool hasKv = false;                          // the bus's nominal line-to-line voltage
    double kv = 0;
    bool hasIscIl = false;                       // the short-circuit ratio at the point of common coupling
    double iscIl = 0;
};

// The limits of a bus voltage (current false) or of a current under `choice`:
// - IEEE 519 (either edition): voltages by Table 1 for the choice's kV; currents by Table 2, 3 or
//   4 (by the kV's class, Table 2 without one) and the row of the choice's Isc/IL;
// - EN 50160: voltages only;
// - a user's table: voltages only, as the report judges it (its levels are a supply's, like
//   EN 50160's).
// False where the choice judges no such quantity, with the reason in words for a legend ("EN 50160
// sets none for currents"); also false, with an empty reason, for no choice at all.
bool limits_for(const LimitChoice& choice, bool current, LimitSet* out, std::string* why);

// Option values as the tools take them; false with a one-line reason. A standard is one of the
// built-in names (case ignored), or else the path of a user's table, which is read here.
bool parse_standard_value(const std::string& value, LimitChoice* choice, std::string* error);
// A nominal voltage in kV, or a short-circuit ratio: a plain decimal number above 0 (and finite).
bool parse_kv_value(const std::string& text, double* kv, std::string* error);
bool parse_isc_il_value(const std::string& text, double* ratio, std::string* error);

}  // namespace study

#endif
