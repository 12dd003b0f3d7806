// The process-wide instance handle.
#include "app.h"

struct Instance {
    int unused = 0;
};

namespace plat {

HINSTANCE instance() {
    static Instance theInstance;
    return &theInstance;
}

}  // namespace plat
