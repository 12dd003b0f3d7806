// The windowed program: its command line, the FLTK backend, the system font, the display, then
// WINMAIN.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "kinds.h"
#include "start.h"

namespace {

const char kUsage[] =
    "usage: zavrikon [--kind isoln|vsoln|zsoln|zbus] [FILE]\n"
    "\n"
    "Plots the results of a harmonic power-flow study in a window.\n"
    "FILE                  opened at start, as File/Open opens it: as the kind given, else as the one kind\n"
    "                      whose format it fits (else File/Open's FILE TYPE dialog asks)\n"
    "--kind KIND           the kind of FILE: isoln (branch currents), vsoln (bus voltages), zsoln or zbus\n"
    "                      (impedances); upper or lower case\n"
    "-h, --help            this text\n"
    "--version             the version\n"
    "Charts without a display: zavrikon-render.\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "zavrikon: %s (see --help)\n", why.c_str());
    return 2;
}

// A kind's name as the tools take it (any case; zbus for zsoln): its kind, or DATA_NONE.
SolutionKind kind_named(const char* name) {
    SolutionKind kind = DATA_NONE;
    return study::parse_kind(name, &kind) ? kind : DATA_NONE;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line first: --help and --version need no display, and a wrong argument is told
    // before a window opens.
    SolutionKind kind = DATA_NONE;
    const char* file = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && (a == "-h" || a == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options && a == "--version") {
            std::printf("zavrikon %s\n", ZV_VERSION);
            return 0;
        }
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--kind") {
            if (i + 1 >= argc) return usage_error("--kind needs a kind");
            kind = kind_named(argv[++i]);
            if (kind == DATA_NONE) return usage_error(std::string("unknown kind: ") + argv[i] + " (isoln, vsoln, zsoln or zbus)");
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option: " + a);
        } else if (file) {
            return usage_error("one FILE at most");
        } else {
            file = argv[i];
        }
    }
    if (kind != DATA_NONE && !file) return usage_error("--kind names the kind of a FILE, and none was given");
    if (file) {
        struct stat st;
        if (stat(file, &st) != 0) return usage_error(std::string(file) + ": " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) return usage_error(std::string(file) + " is a directory");
        SetStartupFile(kind, file);
    }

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

    // WINMAIN still gets the command line, as it always did.
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += argv[i];
    }
    return WINMAIN(plat::instance(), nullptr, cmdline.data(), SW_SHOW);
}
