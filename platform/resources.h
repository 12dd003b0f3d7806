// The program's resources as the layer holds them: parsed from the embedded resource script.
#ifndef ZAVRIKON_RESOURCES_H
#define ZAVRIKON_RESOURCES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win16.h"

// A menu: popups of items, in the order the script gives them. (HMENU: a window's own copy.)
struct MenuData {
    struct Item {
        std::string text;  // with its '&' mnemonic
        int id = 0;
        // A window's own copy holds the state the program gives: a check item (one whose check the
        // program has set) shows whether it is checked; a greyed item sends no command.
        bool checkable = false;
        bool checked = false;
        bool grayed = false;
    };
    struct Popup {
        std::string text;
        std::vector<Item> items;
    };
    std::string name;
    std::vector<Popup> popups;
};

// An accelerator table: each key a virtual key code (an upper-case letter is its own code).
struct AccelTable {
    struct Entry {
        int key = 0;
        bool ctrl = false, alt = false, shift = false;
        int id = 0;
    };
    std::string name;
    std::vector<Entry> entries;
};

// An icon: `index` holds one standard-colour index a pixel, rows top first; `rgb` the same
// pixels as colours.
struct IconData {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> index;
    std::vector<COLORREF> rgb;
};

struct CursorData {
    int shape = 0;  // 32512: the arrow
};

namespace plat {

enum class ControlKind { Static, PushButton, DefPushButton, AutoRadioButton, ListBox, Edit };

// One control of a dialog template; positions and sizes in dialog units.
struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    std::string text;
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;  // the styles the script writes, plus WS_CHILD | WS_VISIBLE and the kind's own
                      // (SS_LEFT/SS_CENTER/SS_RIGHT, BS_PUSHBUTTON/BS_DEFPUSHBUTTON/BS_AUTORADIOBUTTON)
};

struct DialogTemplate {
    std::string name;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;
    std::string caption;
    int fontSize = 0;  // 0: the default dialog font
    std::string fontName;
    std::vector<ControlTemplate> controls;
};

struct ResourceSet {
    std::vector<MenuData> menus;
    std::vector<DialogTemplate> dialogs;
    std::vector<AccelTable> accelerators;
    std::vector<IconData> icons;

    // Look-ups by name, without regard to case; null when there is none.
    const MenuData* menu(const char* name) const;
    const DialogTemplate* dialog(const char* name) const;
    const AccelTable* accel(const char* name) const;
    const IconData* icon(const char* name) const;
};

// Parses a resource script. On an error, returns false and sets `error` to
// "line N: what is wrong"; `out` is then left empty.
bool parse_resources(const char* text, size_t size, ResourceSet* out, std::string* error);

// The program's own resources (res/zavrikon.rc, compiled in), parsed at the first call. A script
// that does not parse gives an empty set; the reason is in resources_error() and on stderr.
const ResourceSet& resources();
const std::string& resources_error();

// For tests: while hidden, a dialog template cannot be found (DialogBox gives -1).
void hide_dialog_template(const std::string& name, bool hidden);
// For tests: resources() answers from `set` instead of the program's own (null: its own again).
void override_resources(const ResourceSet* set);

// Names of resources, window classes and dialog templates, and the lines of a sorted list box,
// compare without regard to case (ASCII letters): less than, equal to or greater than 0.
int compare_nocase(std::string_view a, std::string_view b);
// A comparison of such names for ordered containers.
struct NoCaseLess {
    bool operator()(std::string_view a, std::string_view b) const { return compare_nocase(a, b) < 0; }
};

// The 16 standard colours, in the order of a 4-bit DIB's colour table.
COLORREF standard_color(int index);

}  // namespace plat

#endif
