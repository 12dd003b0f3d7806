// USER's private model: the records behind window handles, shared by the window, message,
// dialog and common-dialog code.
#ifndef ZAVRIKON_USER_H
#define ZAVRIKON_USER_H
#ifdef ZV_DOORS_ONLY
#error "user/user.h is inside the platform layer: the program and the screen see only its top folder"
#endif

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "raster.h"
#include "resources.h"
#include "win16.h"

namespace plat::user {

enum class WindowKind { TopLevel, Dialog, Control };

struct ListItem {
    std::string text;
    LPARAM data = 0;
};

struct Window {
    WindowKind kind = WindowKind::TopLevel;
    WORD hid = 0;             // the 16-bit id a notification's lParam carries; never 0
    uint64_t serial = 0;      // creation order
    bool alive = true;
    bool destroying = false;
    bool visible = false;
    bool enabled = true;
    bool invalid = false;
    bool erase = false;
    bool paintedInDispatch = false;
    int dcsOut = 0;           // DCs over `raster` not yet released

    std::string className;
    std::string title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;  // outer rectangle; for controls, in the dialog's client
    WNDPROCFN proc = nullptr;
    HBRUSH background = nullptr;
    const MenuData* menu = nullptr;
    const IconData* icon = nullptr;
    HWND parent = nullptr;    // controls: their dialog
    HWND owner = nullptr;     // dialogs: the window they belong to
    plat::Raster raster;      // the client area
    int clientW = 0, clientH = 0;

    // Dialogs
    DLGPROC dlgProc = nullptr;
    std::string templateName;
    std::vector<HWND> controls;
    bool ended = false;
    int result = 0;

    // Controls
    plat::ControlKind ctlKind = plat::ControlKind::Static;
    int ctlId = 0;
    bool checked = false;
    std::deque<ListItem> items;  // a sorted insert moves only the lines on its shorter side
    int cursel = -1;
};

// The live window behind a handle; null for a null, unknown or destroyed one.
Window* live(HWND h);
// Any window ever made (destroyed ones too): for the backend's views.
Window* known(HWND h);

// A new window record, registered, with a fresh non-zero 16-bit id.
HWND new_window(WindowKind kind);
// Marks a window and its controls destroyed; no message is sent.
void bury(HWND h);

// Counts every message sent or posted and every paint: lets the script backend see whether an
// idle callback did anything.
uint64_t activity();
void touch();

// Sends to a window of any kind: the window procedure, the dialog manager or the control.
LRESULT send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The dialog manager's default handling of a message the dialog procedure left.
LRESULT default_dialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// A control's own handling of the messages sent to it (LB_*, BM_*).
LRESULT control_message(Window* c, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts an input event; `mods` are the modifier keys held (kMod*).
void post_input(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, unsigned mods);

// One step of a message loop. `modal` is the dialog whose modal loop asks, or null.
enum class Pump { Message, Handled, Quit };
Pump pump(MSG* msg, HWND filter, HWND modal);

// Sends WM_PAINT to every invalid visible window at once.
void paint_all();
// The first invalid visible window (only `filter`, when given), or null.
HWND next_to_paint(HWND filter);

// Clears the posted messages and the quit flag (a fresh start for a test or a render).
void reset_queue();

// The innermost open modal dialog, or null; the layer keeps the stack.
HWND modal_top();
void push_modal(HWND h);
void pop_modal(HWND h);

// Whether PostQuitMessage has run and its WM_QUIT is not yet taken.
bool quit_pending();

// The earliest-made top-level window still alive, or null.
HWND first_top_level();

// Makes a window's client raster exist (dialogs get theirs only when something draws): the client
// area times the window's surface scale.
plat::Raster* client_raster(Window* w);
// A top-level window's surface is drawn at the layer's surface scale; dialogs' at 1.
int surface_scale_of(const Window* w);

// Disables a window for as long as a modal box, chooser or dialog it owns is open.
class OwnerDisabled {
public:
    explicit OwnerDisabled(HWND owner);
    ~OwnerDisabled();
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;
    void restore();

private:
    HWND owner_;
    bool was_ = true;
    bool done_ = false;
};

// Input handling for dialogs: a click on a control, a key in a dialog.
void click(Window* ctl);
void dialog_key(Window* dlg, int vk);

}  // namespace plat::user

#endif
