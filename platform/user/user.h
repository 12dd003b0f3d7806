// USER's private model: the records behind window handles, shared by the window, message,
// dialog and common-dialog code.
#ifndef ZAVRIKON_USER_H
#define ZAVRIKON_USER_H
#ifdef ZV_DOORS_ONLY
#error "user/user.h is inside the platform layer: the program and the screen see only its top folder"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "raster.h"
#include "resources.h"
#include "win16.h"

namespace plat::user {

enum class WindowKind { TopLevel, Dialog, Control };

struct ListItem {
    std::string text;
    LPARAM data = 0;
};

// A list box's lines, by index. A sorted list keeps them in the order of their text without
// regard to case, a line added after every line equal to it; each addition takes O(log n) (a
// balanced tree that counts its lines, so the index of a line is found as it goes in), where an
// insertion into an array would move half the lines and make a fill of n lines O(n^2).
class ListLines {
public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The line at `index` (< size()), in the list's order.
    ListItem& operator[](size_t index) { return items_[at(index)]; }
    const ListItem& operator[](size_t index) const { return items_[at(index)]; }
    // Adds a line at the end, or in its sorted place; returns its index.
    size_t add(ListItem item, bool sorted);
    // Makes an empty sorted list of `items` at once when they come in its order, as add() of each
    // in turn would (user/listfill.cpp); false, with nothing taken, when a line sorts before the
    // one ahead of it or the list is not empty.
    bool fill_in_order(std::vector<ListItem>& items);
    // Removes every line and gives back their memory.
    void clear();
    // The index of the first line, in the list's order, for which fn(line) holds, or -1.
    template <class Fn>
    int find_first(Fn&& fn) const {
        int index = 0, found = -1;
        each([&](const ListItem& line) {
            if (found < 0 && fn(line)) found = index;
            ++index;
        });
        return found;
    }
    // Calls fn(line) for every line in the list's order.
    template <class Fn>
    void each(Fn&& fn) const {
        std::vector<int> stack;
        for (int n = root_; n >= 0 || !stack.empty();) {
            for (; n >= 0; n = nodes_[static_cast<size_t>(n)].left) stack.push_back(n);
            n = stack.back();
            stack.pop_back();
            fn(items_[static_cast<size_t>(n)]);
            n = nodes_[static_cast<size_t>(n)].right;
        }
    }

private:
    // The tree's nodes, small so that a descent stays in the cache; node n is line n.
    struct Node {
        uint64_t prefix = 0;  // the key's first 8 bytes, the first one highest: compared at once
        uint32_t keyAt = 0, keyLength = 0;  // the whole key in keyBytes_
        int left = -1, right = -1;
        int count = 1;        // lines in the subtree
        uint32_t priority = 0;
    };
    int countOf(int n) const { return n < 0 ? 0 : nodes_[static_cast<size_t>(n)].count; }
    void recount(int n) {
        Node& d = nodes_[static_cast<size_t>(n)];
        d.count = 1 + countOf(d.left) + countOf(d.right);
    }
    int compare(int n, uint64_t prefix, std::string_view key) const;
    void fold_table();
    void add_key(const std::string& text, Node* node);
    int build_balanced(int from, int to, int depth);
    size_t at(size_t index) const;
    void split(int t, uint64_t prefix, std::string_view key, int* atOrBefore, int* after);
    int merge(int a, int b);

    std::vector<ListItem> items_;    // the lines in the order they came
    std::vector<char> keyBytes_;     // their texts folded to lower case (sorted lists only)
    std::unique_ptr<unsigned char[]> fold_;  // each byte folded to lower case
    std::vector<Node> nodes_;        // the tree, linking them in the list's order
    int root_ = -1;
    uint32_t seed_ = 0x9E3779B9u;
};

// What a list box has been typed so far: the characters (lower case) and when the last came.
struct TypeAhead {
    std::string typed;
    uint32_t lastMs = 0;
};
// Characters typed within this many milliseconds of the one before make one prefix.
constexpr uint32_t kTypeAheadMs = 1000;

// The line a key on a list selects, from 0, or -1 when it selects none (an empty list, a
// character that begins no line). `current` is the selected line (-1: none).
// - Up, Down: the line before or after, stopping at the ends; PageUp, PageDown: as many lines as
//   the list shows wholly, less one, so the line at one edge of the view goes to the other;
//   Home, End: the first and the last line. With nothing selected, each of the four moves
//   selects the first line.
// - A character: typed within kTypeAheadMs of the last one it extends the prefix typed, else it
//   begins one; the first line whose text, leading blanks skipped, begins with the prefix (case
//   ignored) is the one. A blank only extends a prefix already begun ("1234 v"); on its own it
//   selects nothing. Control characters select nothing and leave the prefix as it was.
// The moves forget the prefix typed.
int list_key_target(const ListLines& lines, int current, const plat::ListKeyPress& press,
                    TypeAhead* typeAhead);

struct Window {
    HWND self = nullptr;      // its handle: the slot it lies in and the slot's generation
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
    const MenuData* menu = nullptr;           // ownMenu, or null
    std::unique_ptr<MenuData> ownMenu;        // the window's copy of its menu, checks and greying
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
    HWND focus = nullptr;     // the control with the dialog's keyboard

    // Controls
    plat::ControlKind ctlKind = plat::ControlKind::Static;
    int ctlId = 0;
    bool checked = false;
    ListLines items;
    int cursel = -1;
    TypeAhead typeAhead;
};

// A menu item of a window's own menu by its command identifier, or null.
MenuData::Item* menu_item(MenuData* menu, UINT id);

// The live window behind a handle; null for a null, unknown or destroyed one.
Window* live(HWND h);
// The window behind a handle, destroyed ones too until their record is freed (once no modal
// dialog is open and no DC is out over it; top-level windows are kept): for the backend's views.
// A handle whose record was freed stays recognisably dead: its slot's generation has moved on.
Window* known(HWND h);

// A new window record, registered, with a fresh non-zero 16-bit id.
HWND new_window(WindowKind kind);
// Marks a window and its controls destroyed; no message is sent.
void bury(HWND h);
// Window records held now, dead ones not yet freed included (for tests of a long session).
size_t window_records();

// Counts every message sent or posted and every paint: lets the script backend see whether an
// idle callback did anything.
uint64_t activity();
void touch();

// Sends to a window of any kind: the window procedure, the dialog manager or the control.
LRESULT send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    return send(w ? w->self : nullptr, msg, wParam, lParam);
}
// The dialog manager's default handling of a message the dialog procedure left.
LRESULT default_dialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// A control's own handling of the messages sent to it (LB_*, BM_*).
LRESULT control_message(Window* c, UINT msg, WPARAM wParam, LPARAM lParam);
// A list box's LB_ADDLINES (user/listfill.cpp).
LRESULT add_lines(Window* c, WPARAM count, LPARAM lines);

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

// Input handling for dialogs: a click on a control, a key in a dialog. As Windows' dialog
// manager: Enter presses the push button that has the keyboard, else the default one (IDOK
// without one); Escape sends IDCANCEL; Space presses the button that has the keyboard; Tab and
// Shift+Tab move the keyboard to the next or the previous control that takes it (each button and
// list box, a group of radio buttons once, entered at its checked button); the arrows move it
// within the group of the button that has it, from a radio button to the group's next radio
// button (list boxes take their own arrows), ticking an automatic radio button they reach. A
// group runs from a control with WS_GROUP to the next one.
void click(Window* ctl);
void dialog_key(Window* dlg, int vk, unsigned mods);

// Whether a control can have the keyboard: a visible button, radio button or list box.
bool takes_focus(const Window* ctl);
// Gives the keyboard to a control of its dialog; `tell` also has the screen show it there (not
// when the screen itself reported the move).
void set_focus(Window* ctl, bool tell);
// The control a dialog's keyboard starts on: its first visible tab stop, else its first list box,
// else its default push button, else the first control that takes the keyboard (null: none).
HWND first_focus(const Window* dlg);

// Tells the backend that a control's state changed, so it shows the control anew.
void changed(Window* ctl);

// List boxes (listbox.cpp): the LB_* messages; a line selected (-1: none) by a click or a key,
// with the notification `code` sent to the dialog (LBN_SELCHANGE by a notifying list only,
// LBN_DBLCLK by every list);
// and a key pressed on the list, which selects the line list_key_target gives, as a click on it
// would, when that is not the line already selected.
LRESULT list_message(Window* list, UINT msg, WPARAM wParam, LPARAM lParam);
void select_line(Window* list, int index, WORD code);
void list_key(Window* list, const plat::ListKeyPress& press);

}  // namespace plat::user

#endif
