// Which backend the layer talks to: chosen once at start-up, the script backend by default.
#include "backend.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace plat {

namespace {
const Backend* gBackend = nullptr;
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
