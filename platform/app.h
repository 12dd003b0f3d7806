// The process-wide facts the entry points hand to the program.
#ifndef ZAVRIKON_APP_H
#define ZAVRIKON_APP_H

#include "win16.h"

namespace plat {

// The program's instance handle (one per process), for WINMAIN and the resource look-ups.
HINSTANCE instance();

}  // namespace plat

#endif
