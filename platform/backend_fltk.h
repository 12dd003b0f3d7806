// The FLTK backend's entry points for the windowed program's main (no FLTK types here).
#ifndef ZAVRIKON_BACKEND_FLTK_H
#define ZAVRIKON_BACKEND_FLTK_H

#include <string>

namespace plat {

// Selects the FLTK backend for the platform layer (before any window exists).
void fltk_install();

// Connects to the X display named by $DISPLAY. False, with a reason for the user, when there is
// none; nothing else of the backend works without it.
bool fltk_open_display(std::string* error);

}  // namespace plat

#endif
