// Which backend the layer talks to (chosen once at start-up, the script backend by default), and
// the program's text as the code points a screen shows and as UTF-8.
#include "backend.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

const Backend* gBackend = nullptr;

// Windows-1252 bytes 0x80-0x9F; the five bytes it leaves undefined keep their C1 code points.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

uint32_t cp1252_code_point(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
    return c;
}

std::string utf8_from_1252(const char* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = cp1252_code_point(static_cast<unsigned char>(s[i]));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void set_backend(const Backend* b) { gBackend = b; }

const Backend& backend() {
    if (!gBackend) gBackend = script_backend();
    return *gBackend;
}

int choose_ui_scale(const char* setting, double xftDpi, double screenDpi, std::string* warning) {
    if (setting && *setting) {
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(setting, &end, 10);
        if (errno == 0 && end != setting && *end == '\0' && v >= kMinScale && v <= kMaxScale)
            return static_cast<int>(v);
        if (warning)
            *warning = std::string("ZAVRIKON_SCALE=") + setting +
                       " is not a scale from 1 to 4; the display's is used";
    }
    double dpi = (std::isfinite(xftDpi) && xftDpi > 0) ? xftDpi : screenDpi;
    if (!std::isfinite(dpi) || dpi <= 0) return 1;
    double s = std::floor(dpi / 96.0 + 0.5);
    if (s < kMinScale) return kMinScale;
    if (s > kMaxScale) return kMaxScale;
    return static_cast<int>(s);
}

}  // namespace plat

int _textutf8(LPCSTR text, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    size_t room = static_cast<size_t>(size) - 1, n = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        std::string ch = plat::utf8_from_1252(p, 1);
        if (n + ch.size() > room) break;
        std::memcpy(out + n, ch.data(), ch.size());
        n += ch.size();
    }
    out[n] = '\0';
    return static_cast<int>(n);
}
