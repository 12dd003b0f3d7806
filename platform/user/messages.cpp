// USER's messages: the queue, the message loop's steps, sending and dispatching, accelerators,
// and the input the backend reports.
#include <deque>

#include "backend.h"
#include "user/user.h"

using plat::user::Window;
using plat::user::WindowKind;

namespace {

// Input events that the layer turns into control actions itself; the program never sees them.
constexpr UINT kMsgClick = 0x7F01;
constexpr UINT kMsgListSelect = 0x7F02;
constexpr UINT kMsgListActivate = 0x7F03;
constexpr UINT kMsgListKey = 0x7F04;
constexpr UINT kMsgFocus = 0x7F05;
constexpr UINT kMsgText = 0x7F06;

// One entry of the queue. Beside the MSG it holds what a MSG has no room for: the modifiers, the
// list key press and the typed text. The struct is copied by value into and out of the deque, so
// an entry does not depend on what its reporter does with the originals.
struct Queued {
    MSG msg{};
    bool input = false;  // reported by the backend: dropped when its window is disabled
    unsigned mods = 0;
    plat::ListKeyPress listKey;  // kMsgListKey
    std::string text;            // kMsgText
};

// Messages leave from the front. Quitting is a flag and not an entry, which lets pump hold it back
// until no posted message matches its filter.
struct Queue {
    std::deque<Queued> posted;
    bool quit = false;
    int quitCode = 0;
    unsigned keyMods = 0;  // the modifiers of the key message last taken from the queue
};

Queue& q() {
    static Queue s;
    return s;
}

// The dialog a control or dialog input belongs to.
Window* dialog_of(Window* w) {
    // A top-level window gives null, and pump reads that as input for the program. A control whose
    // parent is gone gives null as well.
    if (!w) return nullptr;
    if (w->kind == WindowKind::Dialog) return w;
    if (w->kind == WindowKind::Control) return plat::user::live(w->parent);
    return nullptr;
}

// Carries out an input event meant for a dialog or one of its controls.
void handle_dialog_input(const Queued& e) {
    // The dialog may have been disabled while the event waited in the queue, so its state is read
    // now and not only when the event was reported.
    Window* w = plat::user::live(e.msg.hwnd);
    Window* dlg = dialog_of(w);
    if (!w || !dlg || !dlg->enabled) return;
    switch (e.msg.message) {
        case kMsgClick:
            plat::user::click(w);
            break;
        case kMsgListSelect:
        case kMsgListActivate:
            if (w->ctlKind == plat::ControlKind::ListBox) {
                // A list clicked on, or typed on, has the keyboard.
                plat::user::set_focus(w, false);
                // The index comes back through the signed type that input_list_select cast it to,
                // so -1 (no line) arrives as -1 and not as a huge number. A selection of -1 goes
                // on to select_line, which clears the selection.
                int index = static_cast<int>(static_cast<intptr_t>(e.msg.wParam));
                bool onALine = index >= 0 && index < static_cast<int>(w->items.size());
                if (e.msg.message == kMsgListActivate && !onALine) break;  // no line, no choice
                plat::user::select_line(w, index, e.msg.message == kMsgListSelect ? LBN_SELCHANGE
                                                                                  : LBN_DBLCLK);
            }
            break;
        case kMsgListKey:
            if (w->ctlKind == plat::ControlKind::ListBox) {
                plat::user::set_focus(w, false);
                plat::user::list_key(w, e.listKey);
            }
            break;
        case kMsgFocus:
            plat::user::set_focus(w, false);
            break;
        case kMsgText:
            // The screen shows what was typed already: it is not told again.
            if (w->ctlKind == plat::ControlKind::Edit) w->title = e.text;
            break;
        case WM_KEYDOWN:
            plat::user::dialog_key(dlg, static_cast<int>(e.msg.wParam), e.mods);
            break;
        case WM_CLOSE:
            plat::user::send(dlg, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

}  // namespace

namespace plat::user {

// Runs the window's procedure at once, past the queue, and returns its answer; a dead handle gives
// 0. A dialog procedure that returns 0 has declined the message, which then goes to
// default_dialog. w is not read after a procedure has run, because the procedure may have
// destroyed the window.
LRESULT send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = live(h);
    if (!w) return 0;
    touch();
    switch (w->kind) {
        case WindowKind::TopLevel:
            return w->proc ? w->proc(h, msg, wParam, lParam) : DefWindowProc(h, msg, wParam, lParam);
        case WindowKind::Dialog: {
            DLGPROC proc = w->dlgProc;
            BOOL handled = proc ? proc(h, msg, wParam, lParam) : FALSE;
            if (handled) return handled;
            return default_dialog(h, msg, wParam, lParam);
        }
        case WindowKind::Control:
            return control_message(w, msg, wParam, lParam);
    }
    return 0;
}

// The input mark is what makes pump carry the event out itself for a dialog, or drop it for a
// disabled window. PostMessage leaves the mark off, so its messages reach the caller in both
// cases.
void post_input(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, unsigned mods) {
    Queued e;
    e.msg = MSG{h, msg, wParam, lParam};
    e.input = true;
    e.mods = mods;
    q().posted.push_back(e);
    touch();
}

// Takes one step: a posted message first, then the quit flag, then a paint, and only then a wait.
// Entries for windows other than the filter keep their place. Handled means that an entry was used
// up without filling msg, so a caller that loops gets control back after each event.
Pump pump(MSG* msg, HWND filter, HWND modal) {
    for (;;) {
        Queue& s = q();
        for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
            if (filter && it->msg.hwnd != filter) continue;
            // The entry is copied and erased before it is acted on. Handling it can run program
            // code that posts messages or pumps again, and that would invalidate the iterator.
            Queued e = *it;
            s.posted.erase(it);
            Window* w = e.msg.hwnd ? live(e.msg.hwnd) : nullptr;
            if (e.msg.hwnd && !w) return Pump::Handled;  // its window is gone
            if (e.input) {
                Window* dlg = dialog_of(w);
                if (dlg) {
                    handle_dialog_input(e);
                    return Pump::Handled;
                }
                if (w && !w->enabled) return Pump::Handled;  // the owner of an open dialog
            }
            // A MSG has no field for modifiers, so they are kept here for TranslateMessage and
            // TranslateAccelerator. Both must therefore run before the next message is taken.
            s.keyMods = e.mods;
            *msg = e.msg;
            return Pump::Message;
        }
        if (s.quit) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0};
            // A modal loop leaves the quit for the program's own loop.
            if (!modal) s.quit = false;
            return Pump::Quit;
        }
        // A paint is made up here from the window's state instead of being queued, so it comes
        // after posted messages such as the WM_SIZE of a resize.
        if (HWND h = next_to_paint(filter)) {
            s.keyMods = 0;
            *msg = MSG{h, WM_PAINT, 0, 0};
            return Pump::Message;
        }
        backend().wait(modal);
    }
}

// Still true after pump has returned Quit to a modal loop, since only a call without a modal
// window clears the flag.
bool quit_pending() { return q().quit; }

void reset_queue() {
    q().posted.clear();
    q().quit = false;
    q().quitCode = 0;
    q().keyMods = 0;
}

}  // namespace plat::user

using plat::user::live;

// Loops over Handled, so it returns only with a message or with the quit. FALSE stands for the
// quit, with WM_QUIT in msg, and also for a null msg.
BOOL GetMessage(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax) {
    (void)filterMin;  // the program takes every message
    (void)filterMax;
    if (!msg) return FALSE;
    for (;;) {
        switch (plat::user::pump(msg, hWnd, nullptr)) {
            case plat::user::Pump::Message: return TRUE;
            case plat::user::Pump::Quit: return FALSE;
            case plat::user::Pump::Handled: break;
        }
    }
}

// Turns a key into WM_CHAR and puts it at the front, ahead of keys already waiting, so each
// character follows its own key. For 'A' without Shift, 65 - 65 + 97 gives 'a'. With Ctrl or Alt
// no character is made, but the answer is still TRUE.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    unsigned mods = q().keyMods;
    if (mods & (plat::kModCtrl | plat::kModAlt)) return TRUE;
    int vk = static_cast<int>(msg->wParam);
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = (mods & plat::kModShift) ? vk : vk - 'A' + 'a';
    else if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == VK_RETURN || vk == VK_ESCAPE) ch = vk;
    if (ch) {
        Queued e;
        e.msg = MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam};
        q().posted.push_front(e);
    }
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    Window* w = live(msg->hwnd);
    if (!w) return 0;
    if (msg->message == WM_PAINT) {
        w->paintedInDispatch = false;
        LRESULT r = plat::user::send(msg->hwnd, WM_PAINT, 0, 0);
        // A procedure that answers WM_PAINT without BeginPaint would otherwise be asked forever.
        if ((w = live(msg->hwnd)) && !w->paintedInDispatch) w->invalid = w->erase = false;
        return r;
    }
    return plat::user::send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    q().quit = true;
    q().quitCode = exitCode;
    plat::user::touch();
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !live(hWnd)) return FALSE;
    Queued e;
    e.msg = MSG{hWnd, message, wParam, lParam};
    q().posted.push_back(e);
    plat::user::touch();
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return plat::user::send(hWnd, message, wParam, lParam);
}

// The modifiers must match exactly: Ctrl+Shift+S does not set off an entry for Ctrl+S. The first
// match wins, and its command has already been carried out when 1 is returned.
int TranslateAccelerator(HWND hWnd, HACCEL accel, const MSG* msg) {
    if (!accel || !msg || msg->message != WM_KEYDOWN) return 0;
    Window* w = live(hWnd);
    if (!w || !w->enabled) return 0;
    unsigned mods = q().keyMods;
    for (const auto& e : accel->entries) {
        unsigned want = (e.ctrl ? plat::kModCtrl : 0) | (e.alt ? plat::kModAlt : 0) |
                        (e.shift ? plat::kModShift : 0);
        if (e.key == static_cast<int>(msg->wParam) && want == mods) {
            // An accelerator's command: the high word of lParam is 1, the low word 0 as a menu's.
            plat::user::send(hWnd, WM_COMMAND, static_cast<WPARAM>(e.id), MAKELPARAM(0, 1));
            return 1;
        }
    }
    return 0;
}

namespace plat {

namespace {

// A control is judged by its dialog's enabled flag, a dialog or top-level window by its own. This
// is the check at reporting time; the flag is read again when the event is taken.
bool accepts_input(HWND h) {
    Window* w = user::live(h);
    if (!w) return false;
    Window* top = dialog_of(w);
    if (!top) top = w;
    return top->enabled;
}

}  // namespace

// An id that the menu does not hold is still posted; only an item found to be grayed stops it. The
// lParam of 0 tells a menu command from an accelerator's.
void input_menu(HWND hWnd, int id) {
    Window* w = user::live(hWnd);
    if (!w || w->kind != WindowKind::TopLevel || !w->enabled) return;
    const MenuData::Item* item = user::menu_item(w->ownMenu.get(), static_cast<UINT>(id));
    if (item && item->grayed) return;
    user::post_input(hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0, 0);
}

// A key pressed in a control is posted to its parent, since dialog_key works on the dialog. Bit 29
// of lParam marks Alt as held, as in Win32.
void input_key(HWND hWnd, int vk, unsigned mods) {
    if (!accepts_input(hWnd)) return;
    Window* w = user::live(hWnd);
    if (w->kind == WindowKind::Control) hWnd = w->parent;
    LPARAM lp = (mods & kModAlt) ? (static_cast<LPARAM>(1) << 29) : 0;
    user::post_input(hWnd, WM_KEYDOWN, static_cast<WPARAM>(vk), lp, mods);
}

void input_focus(HWND hCtl) {
    Window* w = user::live(hCtl);
    if (!w || w->kind != WindowKind::Control || !accepts_input(hCtl)) return;
    user::post_input(hCtl, kMsgFocus, 0, 0, 0);
}

void input_close(HWND hWnd) {
    if (!accepts_input(hWnd)) return;
    user::post_input(hWnd, WM_CLOSE, 0, 0, 0);
}

void input_click(HWND hCtl) {
    Window* w = user::live(hCtl);
    if (!w || w->kind != WindowKind::Control || !accepts_input(hCtl)) return;
    user::post_input(hCtl, kMsgClick, 0, 0, 0);
}

void input_list_select(HWND hList, int index) {
    Window* w = user::live(hList);
    if (!w || w->kind != WindowKind::Control || !accepts_input(hList)) return;
    user::post_input(hList, kMsgListSelect, static_cast<WPARAM>(static_cast<intptr_t>(index)), 0, 0);
}

void input_list_activate(HWND hList, int index) {
    Window* w = user::live(hList);
    if (!w || w->kind != WindowKind::Control || !accepts_input(hList)) return;
    user::post_input(hList, kMsgListActivate, static_cast<WPARAM>(static_cast<intptr_t>(index)), 0,
                     0);
}

// The press is stored whole, with its own time, so type-ahead measures the gap between presses and
// not the gap between their handling.
void input_list_key(HWND hList, const ListKeyPress& press) {
    Window* w = user::live(hList);
    if (!w || w->kind != WindowKind::Control || !accepts_input(hList)) return;
    Queued e;
    e.msg = MSG{hList, kMsgListKey, 0, 0};
    e.input = true;
    e.listKey = press;
    q().posted.push_back(e);
    user::touch();
}

// The text is the edit's whole content and not an addition, since handling it replaces the title.
void input_text(HWND hEdit, const std::string& text) {
    Window* w = user::live(hEdit);
    if (!w || w->kind != WindowKind::Control || w->ctlKind != ControlKind::Edit || !accepts_input(hEdit)) return;
    Queued e;
    e.msg = MSG{hEdit, kMsgText, 0, 0};
    e.input = true;
    e.text = text;
    q().posted.push_back(e);
    user::touch();
}

// The enabled flag is not asked: the owner of an open dialog must still be repainted.
void input_expose(HWND hWnd) {
    if (user::live(hWnd)) InvalidateRect(hWnd, nullptr, TRUE);
}

// The new size is in force at once, while WM_SIZE is posted and comes later. It is not marked as
// input, so a window disabled by a dialog still gets it. For 640 by 480 its lParam is 0x01E00280,
// the height in the high word. An unchanged size does nothing.
void input_resize(HWND hWnd, int clientW, int clientH) {
    Window* w = user::live(hWnd);
    if (!w || clientW < 0 || clientH < 0) return;
    if (w->clientW == clientW && w->clientH == clientH) return;
    w->clientW = clientW;
    w->clientH = clientH;
    user::client_raster(w);
    InvalidateRect(hWnd, nullptr, TRUE);
    PostMessage(hWnd, WM_SIZE, 0, MAKELPARAM(clientW, clientH));
}

void pump_paints() { user::paint_all(); }

}  // namespace plat
