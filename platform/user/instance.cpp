// The process-wide instance handle.
#include "start.h"

namespace plat {

struct Instance {
    int unused = 0;
};

HINSTANCE instance() {
    static Instance theInstance;
    return &theInstance;
}

}  // namespace plat
