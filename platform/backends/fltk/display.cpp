// The display: opening it, the interface's scale, waiting for events, and the backend's table.
#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "start.h"

namespace plat::fltk {

int gScale = 1;

State& st() {
    static State s;
    return s;
}

// Waits for events and handles them, then draws what they damaged. FLTK would draw only at the
// start of its next wait, and an uncovered window tells the layer so from its draw (see
// MainWindow::draw): without the flush here, that news would sit behind the next event.
void await_events() {
    Fl::wait();
    Fl::flush();
}

// Draws a window made at scale 1 at the user interface's scale: every widget's place, size and
// text times the scale.
void scale_window(Fl_Window* win) {
    if (gScale == 1) return;
    std::vector<Fl_Widget*> all;
    std::vector<Fl_Group*> groups;
    std::vector<Fl_Group*> todo{win};
    while (!todo.empty()) {
        Fl_Group* g = todo.back();
        todo.pop_back();
        groups.push_back(g);
        for (int i = 0; i < g->children(); ++i) {
            Fl_Widget* c = g->child(i);
            all.push_back(c);
            if (Fl_Group* sub = c->as_group()) todo.push_back(sub);
        }
    }
    // Fl_Widget's own resize: a group's would move its children a second time.
    for (Fl_Widget* c : all) {
        c->Fl_Widget::resize(px(c->x()), px(c->y()), px(c->w()), px(c->h()));
        c->labelsize(static_cast<Fl_Fontsize>(px(c->labelsize())));
        if (auto* in = dynamic_cast<Fl_Input_*>(c)) in->textsize(static_cast<Fl_Fontsize>(px(in->textsize())));
        if (auto* br = dynamic_cast<Fl_Browser_*>(c)) br->textsize(static_cast<Fl_Fontsize>(px(br->textsize())));
        if (auto* fb = dynamic_cast<Fl_File_Browser*>(c)) fb->iconsize(static_cast<uchar>(std::min(255, px(fb->iconsize()))));
        if (auto* m = dynamic_cast<Fl_Menu_*>(c)) m->textsize(static_cast<Fl_Fontsize>(px(m->textsize())));
    }
    win->Fl_Widget::resize(win->x(), win->y(), px(win->w()), px(win->h()));
    for (Fl_Group* g : groups) g->init_sizes();
    win->size_range(px(win->w()) / 2, px(win->h()) / 2);
}

namespace {

void wait(HWND modal) {
    (void)modal;  // FLTK's own modal window already keeps input to the innermost dialog
    refresh_stale();
    if (!Fl::first_window()) {
        // Nothing on screen can wake us; look again shortly rather than block for good.
        Fl::wait(0.1);
        return;
    }
    await_events();
}

const Backend kFltk = {
    .name = "fltk",
    .window_created = window_created,
    .window_titled = window_titled,
    .window_shown = window_shown,
    .window_destroyed = window_destroyed,
    .present = present,
    .wait = wait,
    .dialog_opened = dialog_opened,
    .dialog_closed = dialog_closed,
    .control_changed = control_changed,
    .menu_changed = menu_changed,
    .focus_changed = focus_changed,
    .message_box = message_box,
    .file_dialog = file_dialog,
    .choose_color = choose_color,
};

}  // namespace

}  // namespace plat::fltk

namespace plat {

using fltk::gScale;
using fltk::kFont;
using fltk::kListFont;
using fltk::px;

void fltk_install() { set_backend(&fltk::kFltk); }

namespace {

// Xft.dpi from the resources the desktop put on the screen's root window, or 0.
double xft_dpi(Display* d) {
    const char* db = XResourceManagerString(d);
    if (!db) return 0;
    for (const char* line = db; line && *line;) {
        const char* next = std::strchr(line, '\n');
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) return std::atof(line + 8);
        line = next ? next + 1 : nullptr;
    }
    return 0;
}

double screen_dpi(Display* d) {
    int scr = DefaultScreen(d);
    int mm = DisplayWidthMM(d, scr);
    return mm > 0 ? DisplayWidth(d, scr) * 25.4 / mm : 0;
}

}  // namespace

bool fltk_open_display(std::string* error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *error = "no display: DISPLAY is not set (zavrikon-render draws charts without one)";
        return false;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        *error = std::string("cannot open the display \"") + name + "\"";
        return false;
    }
    fl_open_display(d);
    // The chart's pixels must reach the screen as they are: a true-colour visual, and our own
    // integer scale in place of FLTK's.
    Fl::visual(FL_RGB);
#if FL_ABI_VERSION >= 10400
    for (int i = 0; i < Fl::screen_count(); ++i) Fl::screen_scale(i, 1.0f);
#endif
    std::string warning;
    gScale = choose_ui_scale(std::getenv("ZAVRIKON_SCALE"), xft_dpi(d), screen_dpi(d), &warning);
    if (!warning.empty()) std::fprintf(stderr, "zavrikon: %s\n", warning.c_str());
    set_surface_scale(gScale);
    Fl::scrollbar_size(px(Fl::scrollbar_size()));
    // The desktop's name for our windows (WM_CLASS "zavrikon", "Zavrikon"): its launcher entry
    // matches them by it.
    Fl_Window::default_xclass("zavrikon");
    Fl::set_font(kFont, " DejaVu Sans");
    Fl::set_font(kListFont, " DejaVu Sans Mono");
    return true;
}

int ui_scale() { return gScale; }

}  // namespace plat
