// Which backend the layer talks to (chosen once at start-up, the script backend by default), and
// the program's text as the code points a screen shows and as UTF-8.
#include "backend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Null until set_backend or the first call of backend() fills it.
const Backend* gBackend = nullptr;

// Windows-1252 bytes 0x80-0x9F; the five bytes it leaves undefined keep their C1 code points.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Only 0x80-0x9F need the table: 0x80 gives U+20AC, while 0xE9 is already its own code point,
// U+00E9.
uint32_t cp1252_code_point(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
    return c;
}

namespace {

// The code point of the UTF-8 sequence at s[*at], stepping past it; false for bytes that are not
// one whole, shortest, non-surrogate sequence of a code point up to U+10FFFF.
bool next_utf8(const unsigned char* s, size_t n, size_t* at, uint32_t* cp) {
    // The caller must keep *at below n, since this byte is read before any bounds check. On
    // failure *at and *cp stay as they were.
    unsigned char c = s[*at];
    // The lead byte's high bits give the length; a stray continuation byte such as 0x80 matches
    // none and gets 0.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || *at + len > n) return false;
    // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t v = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((s[*at + k] & 0xC0) != 0x80) return false;
        v = (v << 6) | (s[*at + k] & 0x3F);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms: C0 80 decodes to 0, below the least value 0x80 for two bytes.
    if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    *at += len;
    *cp = v;
    return true;
}

void append_utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Plain ASCII and empty text give false too. The callers then take the Windows-1252 path, which
// yields the same result for bytes below 0x80.
bool is_utf8_text(const char* s, size_t n) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    bool beyondAscii = false;
    for (size_t at = 0; at < n;) {
        uint32_t cp = 0;
        if (!next_utf8(u, n, &at, &cp)) return false;
        beyondAscii = beyondAscii || cp >= 0x80;
    }
    return beyondAscii;
}

std::u32string text_code_points(const char* s, size_t n) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    std::u32string out;
    out.reserve(n);
    if (is_utf8_text(s, n)) {
        uint32_t cp = 0;
        // The whole text has just passed the same decoder, so this loop ends at n and not at a bad
        // sequence.
        for (size_t at = 0; at < n && next_utf8(u, n, &at, &cp);) out += static_cast<char32_t>(cp);
    } else {
        for (size_t i = 0; i < n; ++i) out += static_cast<char32_t>(cp1252_code_point(u[i]));
    }
    return out;
}

std::string text_utf8(const char* s, size_t n) {
    if (is_utf8_text(s, n)) return std::string(s, n);
    std::string out;
    out.reserve(n);
    // A Windows-1252 byte can grow to three bytes here, as 0x80 becomes E2 82 AC, so the reserve
    // is only a starting size.
    for (size_t i = 0; i < n; ++i) append_utf8(&out, cp1252_code_point(static_cast<unsigned char>(s[i])));
    return out;
}

void set_backend(const Backend* b) { gBackend = b; }

const Backend& backend() {
    // The default is picked on first use and then kept; set_backend(nullptr) brings it back at the
    // next call.
    if (!gBackend) gBackend = script_backend();
    return *gBackend;
}

// A valid setting wins, then a finite positive xftDpi, then screenDpi. A null or empty setting is
// passed over without a warning.
int choose_ui_scale(const char* setting, double xftDpi, double screenDpi, std::string* warning) {
    if (setting && *setting) {
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(setting, &end, 10);
        // The whole string must be a number in range: "2x" stops at the x and is refused, as is a
        // value that overflows long.
        if (errno == 0 && end != setting && *end == '\0' && v >= kMinScale && v <= kMaxScale)
            return static_cast<int>(v);
        if (warning)
            *warning = std::string("ZAVRIKON_SCALE=") + setting +
                       " is not a scale from 1 to 4; the display's is used";
    }
    double dpi = (std::isfinite(xftDpi) && xftDpi > 0) ? xftDpi : screenDpi;
    if (!std::isfinite(dpi) || dpi <= 0) return 1;
    // Rounds to the nearest whole scale, halves upward: 144 dpi gives floor(2.0) = 2, 143 gives
    // floor(1.99) = 1. The clamps come before the cast, so a huge dpi cannot overflow the int.
    double s = std::floor(dpi / 96.0 + 0.5);
    if (s < kMinScale) return kMinScale;
    if (s > kMaxScale) return kMaxScale;
    return static_cast<int>(s);
}

}  // namespace plat

int _textutf8(LPCSTR text, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    std::string u = plat::text_utf8(text ? text : "", text ? std::strlen(text) : 0);
    // One byte is kept for the terminator. If the first byte left out is a continuation byte, the
    // cut moves back to the start of its character: with size 2, the two bytes of U+00E9 do not
    // fit, so n drops from 1 to 0.
    size_t n = std::min(u.size(), static_cast<size_t>(size) - 1);
    while (n > 0 && n < u.size() && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;  // a whole character
    std::memcpy(out, u.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}
