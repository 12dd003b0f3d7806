// What an entry point calls before the program runs: the backend, the system font, the instance.
#ifndef ZAVRIKON_START_H
#define ZAVRIKON_START_H

#include <string>

#include "win16.h"

namespace plat {

// The program's instance handle (one per process), for WINMAIN and the resource look-ups.
HINSTANCE instance();

// Loads the system font. Returns false with a reason when it cannot be found; every text call
// needs it, so the program's entry points call this before anything is drawn.
bool text_init(std::string* error);

// Selects the FLTK backend for the platform layer (before any window exists). Only the windowed
// program links it.
void fltk_install();

// Connects to the X display named by $DISPLAY. False, with a reason for the user, when there is
// none; nothing else of the backend works without it.
bool fltk_open_display(std::string* error);

}  // namespace plat

#endif
