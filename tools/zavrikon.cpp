// The windowed program: the FLTK backend, the system font, the display, then WINMAIN.
#include <cstdio>
#include <string>

#include "ZAVRIK.h"
#include "start.h"

int main(int argc, char** argv) {
    plat::fltk_install();

    std::string why;
    if (!plat::text_init(&why)) {
        std::fprintf(stderr, "zavrikon: %s\n", why.c_str());
        return 1;
    }
    if (!plat::fltk_open_display(&why)) {
        std::fprintf(stderr, "zavrikon: %s\n", why.c_str());
        return 1;
    }

    // The program ignores its command line, but WINMAIN still gets one, as it always did.
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += argv[i];
    }
    return WINMAIN(plat::instance(), nullptr, cmdline.data(), SW_SHOW);
}
