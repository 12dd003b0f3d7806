// What an entry point calls before the program runs: the backend, the system font, the instance.
#ifndef ZAVRIKON_START_H
#define ZAVRIKON_START_H

#include <string>
#include <vector>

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

// The scale the FLTK backend draws the user interface at (after fltk_open_display).
int ui_scale();

// For the on-screen tests: every text of every dialog template as the FLTK backend measures it at
// scale `scale`, beside the room its control leaves it (pixels): the lines it wraps into and where
// each line's ink lies, from the room's top.
struct TemplateText {
    std::string dialog, text;
    int roomW = 0, roomH = 0;
    int textW = 0, textH = 0, lineH = 0;
    std::vector<std::string> lines;
    std::vector<int> inkTop, inkBottom;
};
std::vector<TemplateText> fltk_template_texts(int scale);

}  // namespace plat

#endif
