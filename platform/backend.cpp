// Which backend the layer talks to: chosen once at start-up, the script backend by default.
#include "backend.h"

namespace plat {

namespace {
const Backend* gBackend = nullptr;
}

void set_backend(const Backend* b) { gBackend = b; }

const Backend& backend() {
    if (!gBackend) gBackend = script_backend();
    return *gBackend;
}

}  // namespace plat
