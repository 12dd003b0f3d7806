// The process-wide instance handle.
#include "start.h"

struct Instance {
    int unused = 0;
};

namespace plat {

HINSTANCE instance() {
    static Instance theInstance;
    return &theInstance;
}

}  // namespace plat
