// A user's own table of limits (a utility's planning levels, say), read from a FILE.limits.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "limits/limit_set.h"

namespace study {
namespace {

// It also bounds the memory one line can claim, since parse_user_limits grows its array to the
// highest order plus one, 1001 entries at most.
constexpr int kMaxOrder = 1000;  // no study program writes orders anywhere near this

// The '\r' lets a table with CRLF line ends read the same, as the file is opened in binary. A text
// of blanks alone gives "".
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Six digits at most keep the later atoi well within an int. An empty text fails, so "-5", split
// at its dash into "" and "5", is refused.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

constexpr int kMaxDecimals = 6;     // a figure is judged to its limit's decimals
constexpr double kMaxPercent = 1000;

// A percentage as a table writes it: digits with at most one point and six decimals, above 0 and
// up to 1000.
bool parsePercent(const std::string& s, double* out, std::string* why) {
    *why = "not a percentage above 0: " + (s.empty() ? std::string("(nothing)") : s);
    size_t point = s.find('.'), digits = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only the first point is skipped: a second one fails the digit test, as do a sign, an
        // exponent or a percent sign.
        if (i == point) continue;
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        ++digits;
    }
    // A lone "." gets this far without a digit.
    if (digits == 0) return false;
    *out = std::strtod(s.c_str(), nullptr);
    if (!(*out > 0)) return false;
    // Decimals are counted as written, trailing zeros included: "1.2500" has size 6 and its point
    // at 1, so 4.
    if (point != std::string::npos && s.size() - point - 1 > static_cast<size_t>(kMaxDecimals)) {
        *why = "a percentage takes at most " + std::to_string(kMaxDecimals) + " decimals: " + s;
        return false;
    }
    if (*out > kMaxPercent) {
        *why = "percentages go up to 1000: " + s;
        return false;
    }
    return true;
}

// "H" or "H1-H2": whole orders from 2.
bool parseOrders(const std::string& key, int* first, int* last, std::string* why) {
    // Without a dash the whole key is both first and last. A second dash stays in the last part,
    // so "5-7-9" fails on "7-9".
    size_t dash = key.find('-');
    std::string a = trimmed(key.substr(0, dash)), b = dash == std::string::npos ? a : trimmed(key.substr(dash + 1));
    if (!allDigits(a) || !allDigits(b)) {
        *why = "not a setting: " + key + " (standard, thd, an order H or orders H1-H2)";
        return false;
    }
    *first = std::atoi(a.c_str());
    *last = std::atoi(b.c_str());
    if (*first < 2 || *last < 2) {
        *why = "orders start at 2 (order 1 is the fundamental): " + key;
        return false;
    }
    if (*first > kMaxOrder || *last > kMaxOrder) {
        *why = "orders go up to " + std::to_string(kMaxOrder) + ": " + key;
        return false;
    }
    if (*first > *last) {
        *why = "the first order is above the last: " + key;
        return false;
    }
    return true;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Stops at the first fault. The limits gather in a local set, so *out is left as it was unless the
// whole text is accepted.
bool parse_user_limits(const std::string& text, const std::string& name, LimitSet* out, std::string* error) {
    LimitSet l;
    l.file = name;
    bool any = false;
    std::istringstream lines(text);
    std::string line;
    auto refuse = [&](int at, const std::string& why) {
        *error = name + ":" + std::to_string(at) + ": " + why;
        return false;
    };
    // Blank and comment lines are counted too, so a message gives the line number an editor shows.
    for (int at = 1; std::getline(lines, line); ++at) {
        std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        // Only the first '=' splits, so the text of a standard may hold others.
        size_t eq = t.find('=');
        if (eq == std::string::npos) return refuse(at, "not a setting (KEY = VALUE): " + t);
        std::string key = trimmed(t.substr(0, eq)), value = trimmed(t.substr(eq + 1));
        std::string lower = key;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Taken before the percentage is read, as its value is free text. It does not count as a
        // limit: a file with nothing else is refused below.
        if (lower == "standard") {
            if (value.empty()) return refuse(at, "standard needs a text to name the limits by");
            l.standard = value;
            continue;
        }
        double percent = 0;
        std::string bad;
        if (!parsePercent(value, &percent, &bad)) return refuse(at, bad);
        if (lower == "thd") {
            l.total = percent;
            any = true;
            continue;
        }
        int first = 0, last = 0;
        std::string why;
        if (!parseOrders(key, &first, &last, &why)) return refuse(at, why);
        // The index is the order itself and -1 marks an order without a limit. On an empty array
        // "5-7 = 4" makes 8 entries, with 4 at 5 to 7 and -1 elsewhere. The array only grows, so
        // earlier lines keep their limits.
        if (l.byOrder.size() < static_cast<size_t>(last) + 1) l.byOrder.resize(static_cast<size_t>(last) + 1, -1);
        // A later line wins: "2-50 = 3" followed by "5 = 6" leaves order 5 at 6.
        for (int h = first; h <= last; ++h) l.byOrder[static_cast<size_t>(h)] = percent;
        any = true;
    }
    if (!any) {
        *error = name + ": no limit in the file (thd = PERCENT, H = PERCENT or H1-H2 = PERCENT)";
        return false;
    }
    if (l.standard.empty()) l.standard = "the limits of " + baseName(name);
    *out = l;
    return true;
}

bool read_user_limits(const std::string& path, LimitSet* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    // The path serves as the name, so faults read PATH:LINE, and a table without a standard is
    // called after the path's last part.
    return parse_user_limits(text, path, out, error);
}

}  // namespace study
