// What the FLTK backend's files share: the scale, faces, keys, windows on screen, and calls.
//
// The layer owns all state; these files only show it and report what the user does through
// plat::input_*. Those calls only queue, so no FLTK callback here ever runs the program.
#ifndef ZAVRIKON_FLTK_COMMON_H
#define ZAVRIKON_FLTK_COMMON_H

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend.h"

class Fl_Widget;
class Fl_Window;

namespace plat::fltk {

// Every size in these files is in pixels at scale 1; the user interface is drawn at an integer
// scale (ui_scale()), chosen once when the display opens, and px() turns a size into screen
// pixels.
extern int gScale;
inline int px(int v) { return v * gScale; }

// The menus use the system font's face and size.
constexpr Fl_Font kFont = FL_FREE_FONT;
constexpr Fl_Fontsize kFontSize = 13;
// Dialogs, message boxes and choosers: the same face, at the size at which every text of every
// template fits its box (the templates were laid out for a narrower face than ours).
constexpr Fl_Fontsize kDialogFontSize = 12;
// List lines are laid out with blanks, for a character grid ("%4i %c"): they line up only in a
// fixed-pitch face.
constexpr Fl_Font kListFont = FL_FREE_FONT + 1;

// The modifier keys held now, as the layer counts them (kMod*).
inline unsigned mods_now() {
    int s = Fl::event_state();
    return ((s & FL_CTRL) ? kModCtrl : 0) | ((s & FL_ALT) ? kModAlt : 0) |
           ((s & FL_SHIFT) ? kModShift : 0);
}
inline bool is_enter(int k) { return k == FL_Enter || k == FL_KP_Enter; }

class MainWindow;

struct OpenDialog {
    Fl_Window* win = nullptr;
    std::vector<HWND> controls;
};

// The layer's windows, dialogs and controls as they are on screen.
struct State {
    std::unordered_map<HWND, MainWindow*> mains;
    std::unordered_map<HWND, OpenDialog> dialogs;
    std::unordered_map<HWND, Fl_Widget*> controls;
    std::unordered_set<HWND> stale;  // controls changed since they were last shown
};
State& st();

// text.cpp: the program's bytes as FLTK's UTF-8 (backend.h's one rule), control characters blanked but
// for tabs (and line ends, with `lines`); a widget label, '@' shown as itself.
std::string utf8(const std::string& s, bool lines = false);
std::string label_text(const std::string& s);
// What the user typed (UTF-8) as the program's bytes; a character Windows-1252 lacks becomes '?'.
std::string bytes_1252(const char* utf8Text);

// window.cpp: the main window. close_or_escape tells a window's close box from Escape, which
// FLTK reports the same way; window_of is the window on screen for a layer window or dialog (or
// null); place gives where a window of size w x h goes: at (dx, dy) in the owner's client area,
// or centred on the screen without one.
void close_or_escape(HWND h);
Fl_Window* window_of(HWND h);
void place(HWND owner, int dx, int dy, int w, int h, int* x, int* y);
// Where a chooser of size w x h goes: centred over the main window that `owner` (a dialog or the
// main window) belongs to, kept on its screen; centred on the screen without one.
void centre_over_main(HWND owner, int w, int h, int* x, int* y);
void window_created(HWND h);
void window_titled(HWND h);
void window_shown(HWND h, bool visible);
void window_destroyed(HWND h);
void present(HWND h);
void menu_changed(HWND h);

// dialogs.cpp: dialogs from templates and their controls. refresh_stale brings every control the
// program changed up to date, once it is done changing them.
void style_widget(Fl_Widget* w);
void refresh_stale();
void dialog_opened(HWND hdlg, const DialogTemplate& tmpl);
void dialog_closed(HWND hdlg, bool ended, int result);
void control_changed(HWND hctl);
void focus_changed(HWND hctl);

// message_box.cpp: a message box centred over `over` (null: the screen); `type` as the layer's
// MessageBox takes it (MB_OK or MB_YESNO, and the icon).
int message_box_over(Fl_Window* over, const char* text, const char* caption, UINT type = MB_OK | MB_ICONSTOP);
int message_box(HWND owner, const char* text, const char* caption, UINT type);

// file_chooser.cpp, color_chooser.cpp
bool file_dialog(const FileRequest& req, FileChoice* choice);
bool choose_color(const ColorRequest& req, COLORREF* result);

// display.cpp: waiting for events (and drawing what they damaged), and a window made at scale 1
// drawn at the interface's scale.
void await_events();
void scale_window(Fl_Window* win);

}  // namespace plat::fltk

#endif
