// The one narrow interface through which the platform layer reaches a screen (or a script).
//
// The layer owns every window's state: rasters, dialog controls, check marks, list contents and
// selections. A backend only shows that state and reports what the user does through the
// plat::input_* functions below. All calls happen on the one UI thread.
#ifndef ZAVRIKON_BACKEND_H
#define ZAVRIKON_BACKEND_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster.h"
#include "resources.h"
#include "win16.h"

namespace plat {

// The program's strings are bytes. Which characters they show is decided here, once, for the
// screen, the font and the files other programs read (SVG, CSV): a text that is valid UTF-8 and
// holds a character beyond ASCII (a name or title a study program wrote in UTF-8) is UTF-8; any
// other bytes are Windows-1252, the program's own character set (its degree sign is 0xB0).
bool is_utf8_text(const char* s, size_t n);
// The code points the text shows, by that rule.
std::u32string text_code_points(const char* s, size_t n);
// The text as UTF-8, by that rule.
std::string text_utf8(const char* s, size_t n);
// The Unicode code point of one byte read as Windows-1252.
uint32_t cp1252_code_point(unsigned char c);

// What a file dialog asks for.
struct FileRequest {
    HWND owner = nullptr;
    bool save = false;                  // GetSaveFileName
    std::string title;                  // null title: empty
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern ("*.*")
    int filterIndex = 1;                // 1-based, as OPENFILENAME counts
    std::string initialName;            // lpstrFile's starting text
    std::string initialDir;             // empty: the current directory
    DWORD flags = 0;                    // OFN_*
    std::string rejected;               // non-empty: the last choice was refused, and why
};

// What the user chose in a file dialog.
struct FileChoice {
    std::string path;                   // as typed; the layer resolves it
    int filterIndex = 0;                // the filter in force (1-based); 0: the one offered
};

// What a colour chooser asks for.
struct ColorRequest {
    HWND owner = nullptr;
    COLORREF initial = 0;
    bool preselect = false;             // CC_RGBINIT: start at `initial`
    bool preventFullOpen = false;       // CC_PREVENTFULLOPEN: basic and custom colours only
    COLORREF* custom = nullptr;         // 16 custom colours, may be updated by the chooser
};

struct Backend {
    const char* name;

    // A top-level window was made (not yet shown). window_view() tells its title, menu, icon and
    // client size.
    void (*window_created)(HWND hWnd);
    // SetWindowText: window_view() tells the new title.
    void (*window_titled)(HWND hWnd);
    // ShowWindow: shown (true) or hidden (false).
    void (*window_shown)(HWND hWnd, bool visible);
    // The window is gone; the handle is never used again.
    void (*window_destroyed)(HWND hWnd);
    // A paint finished (EndPaint): copy window_raster(hWnd) to the screen.
    void (*present)(HWND hWnd);

    // Blocks until the user has done something and returns once it has reported it through
    // plat::input_* (an expose too: the layer then repaints). `modal` is the innermost open
    // dialog (null in the program's own message loop). The layer calls it only when it has
    // nothing queued and nothing to paint; returning with nothing reported is allowed (the layer
    // asks again) but must not spin.
    void (*wait)(HWND modal);

    // A modal dialog was built from `templateName` (its controls: dialog_controls()); show it
    // over its owner. Called before WM_INITDIALOG.
    void (*dialog_opened)(HWND hDlg, const DialogTemplate& tmpl);
    // The dialog is going away: `ended` with EndDialog's `result`, or torn down by an exception.
    // Must not throw.
    void (*dialog_closed)(HWND hDlg, bool ended, int result);
    // The program changed a control (check mark, list lines, list selection, a field's text):
    // show it anew.
    void (*control_changed)(HWND hCtl);
    // The program checked or greyed an item of the window's menu (window_view().menu): show it anew.
    void (*menu_changed)(HWND hWnd);
    // The keyboard moved to this control of its dialog (by a key, a click or SetFocus).
    void (*focus_changed)(HWND hCtl);

    // Modal boxes and choosers. Each blocks until answered; while it waits for the user it should
    // call plat::pump_paints() now and then, so windows uncovered meanwhile repaint.
    // `type` holds MB_OK or MB_YESNO and the icon (MB_ICONSTOP, MB_ICONQUESTION); the answer is
    // IDOK, IDYES or IDNO (Escape and the close box answer No to a question).
    int (*message_box)(HWND owner, const char* text, const char* caption, UINT type);
    // True with the choice, false for Cancel.
    bool (*file_dialog)(const FileRequest& req, FileChoice* choice);
    // True with the chosen colour, false for Cancel.
    bool (*choose_color)(const ColorRequest& req, COLORREF* result);
};

// The user interface's scale on a screen: `setting` (ZAVRIKON_SCALE) when it is a whole number
// from 1 to 4; else from the display's dots per inch, Xft.dpi where it is set (> 0), else the
// screen's own (pixels per millimetre): dpi / 96 rounded, 1 to 4. A setting that is not a scale
// is passed over, with a line for the user in `warning`.
constexpr int kMinScale = 1;  // kMaxScale: raster.h
int choose_ui_scale(const char* setting, double xftDpi, double screenDpi, std::string* warning);

// Selects the backend (at start-up, before any window exists). Without a call, the script
// backend serves.
void set_backend(const Backend* b);
const Backend& backend();
// The script backend's table (script::install() selects it).
const Backend* script_backend();

// ---- What a backend reports. Input for a disabled window (the owner of an open dialog) is
// dropped. None of these runs the program at once: each queues an event that the layer's message
// loop delivers, so they are safe to call from inside wait().

constexpr unsigned kModCtrl = 1, kModAlt = 2, kModShift = 4;

void input_menu(HWND hWnd, int id);               // a menu item picked: WM_COMMAND id, lParam 0
void input_key(HWND hWnd, int vk, unsigned mods); // a key pressed (VK_* or an upper-case letter);
                                                  // in a dialog USER decides what it does (see
                                                  // user/dialogs.cpp): Enter, Escape, Tab,
                                                  // Space and the arrows
void input_focus(HWND hCtl);                      // the screen moved the keyboard to a control
void input_close(HWND hWnd);                      // the Close item or the frame's close box
void input_click(HWND hCtl);                      // a button or radio button clicked
void input_list_select(HWND hList, int index);    // a list line selected (-1: none)
void input_list_activate(HWND hList, int index);  // a list line double-clicked: selected, then
                                                  // LBN_DBLCLK to the dialog

// A key pressed on a list box that has the focus. Which line it selects is USER's decision (see
// user/listbox.cpp); the new selection reaches the program as a click on that line would, and
// the backend is told to show it (control_changed).
enum class ListKey { Up, Down, PageUp, PageDown, Home, End, Char };
struct ListKeyPress {
    ListKey key = ListKey::Char;
    char ch = 0;              // Char: the character typed, one of the program's bytes
    uint32_t timeMs = 0;      // when it was pressed, in milliseconds on any one steady clock
    int linesInView = 1;      // how many lines the list shows wholly, for PageUp and PageDown
};
void input_list_key(HWND hList, const ListKeyPress& press);
// The text of an edit control as the user left it (the program's bytes), in place of what it held.
void input_text(HWND hEdit, const std::string& text);
void input_expose(HWND hWnd);                     // uncovered: repaint all of it
void input_resize(HWND hWnd, int clientW, int clientH);  // the client area has a new size

// Repaints every window that needs it, and does nothing else (for a backend's own waits).
void pump_paints();

// ---- What a backend reads.

struct WindowView {
    std::string title;
    int clientW = 0, clientH = 0;
    const MenuData* menu = nullptr;
    const IconData* icon = nullptr;
    bool visible = false;
    bool enabled = true;
};
WindowView window_view(HWND hWnd);

// The client-area pixels of a window, as its last paint left them (null for an unknown window).
// At a surface scale s the raster is s times the client area each way, and the program's drawing
// on it is s times as large: the window on a high-density screen.
const Raster* window_raster(HWND hWnd);

// The scale of top-level windows' surfaces (1 to kMaxScale, 1 unless set): a screen backend sets
// it at start-up, before any window exists. The program keeps seeing its own pixels.
void set_surface_scale(int s);
int surface_scale();

// Replays the chart metafile at `path` into `target` at `scale` s (1 to kMaxScale): coordinates
// times s, pens s pixels wide (dotted runs s times as long), the face at 13 * s pixels to the em
// with its cell and baseline times s. At s = 1 it draws exactly what PlayMetaFile draws on a
// window. The target keeps its pixels wherever the chart draws none, and nothing is drawn on a
// failure: false with a reason when the file cannot be read, is not a whole metafile, or the
// scale is out of range.
bool play_chart(const std::string& path, Raster* target, int scale, std::string* error);

struct ControlView {
    HWND hwnd = nullptr;
    ControlKind kind = ControlKind::Static;
    int id = 0;
    std::string text;
    RECT rect{};                         // pixels, in the dialog's client area
    DWORD style = 0;
    bool checked = false;                // radio buttons
    std::vector<std::string> lines;      // list boxes, in display order (text: an edit control's)
    int selected = -1;                   // list boxes
    bool focused = false;                // it has its dialog's keyboard
};
// The controls of a dialog, in template order.
std::vector<ControlView> dialog_controls(HWND hDlg);
ControlView control_view(HWND hCtl);
// A dialog's caption and client size in pixels (2 per dialog unit), and its place relative to its
// owner's client area.
struct DialogView {
    std::string caption;
    std::string templateName;
    RECT rect{};
    HWND owner = nullptr;
    HWND focus = nullptr;                // the control with the keyboard, or null
};
DialogView dialog_view(HWND hDlg);

}  // namespace plat

#endif
