// Text helpers the study core shares.
#include "text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace study {

// String helpers that share no state; the printf one tries a stack buffer first, formats again on
// the heap when the text needs 512 bytes or more, and returns an empty string if vsnprintf fails.
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up ap, so it must be started again.
    va_start(ap, fmt);
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    va_end(ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool equals_no_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string cut_utf8(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    // s[n] is the first byte dropped; while it continues a sequence, the cut moves back to that
    // sequence's start. A letter and a two-byte character cut at 2 leave the letter.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace study
