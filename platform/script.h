// The script backend: no screen. Dialogs and choosers are answered from a queue that a test or the
// renderer fills before it sends the command; message boxes are answered with OK and logged.
#ifndef ZAVRIKON_SCRIPT_H
#define ZAVRIKON_SCRIPT_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend.h"
#include "raster.h"
#include "win16.h"

namespace script {

// Thrown when the program asks for input the script does not hold (a dialog with no answer
// queued, an answer for another dialog, a list line that is not offered, a dialog still open
// after all of its answer's steps). The dialog is torn down on the way out; nothing hangs.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One step of input inside a dialog made from a template.
struct Step {
    enum Kind { Press, Check, Select, SelectText, SelectIf, DoubleClick, Key, ListKey, Close, Inspect, Type };
    Kind kind = Press;
    int id = 0;                                       // button, radio button or list box id
    int index = 0;                                    // Select, DoubleClick: the line's index
    int key = 0;                                      // Key: a VK_ code
    unsigned mods = 0;                                // Key: the modifiers held (plat::kMod*)
    plat::ListKeyPress listKey;                       // ListKey: the key as a screen reports it
    std::string text;                                 // SelectText: the line's exact text; Type: the text
    std::function<bool(const std::string&)> match;    // SelectIf: first line it accepts
    std::string what;                                 // SelectIf: what was sought, for errors
    std::function<void(HWND)> inspect;                // Inspect: look at the dialog as it stands
};

// The answer for the next dialog made from a template: its name (compared without regard to
// case; empty accepts any) and the steps applied in order once WM_INITDIALOG has run.
struct DialogAnswer {
    std::string templateName;
    std::vector<Step> steps;

    DialogAnswer& press(int id);
    DialogAnswer& check(int radioId);                 // clicks an automatic radio button
    DialogAnswer& select(int listId, int index);
    DialogAnswer& select_text(int listId, const std::string& line);
    DialogAnswer& select_if(int listId, std::function<bool(const std::string&)> match,
                           const std::string& what);
    DialogAnswer& double_click(int listId, int index); // a double-click on a line
    // A key on the dialog, as a screen reports it (USER decides what it does): VK_RETURN,
    // VK_ESCAPE, VK_TAB (with plat::kModShift: backwards), VK_SPACE, the arrows.
    DialogAnswer& key(int vk, unsigned mods = 0);
    // A key on a list box, as a screen reports it: pressed at `timeMs` (milliseconds), with
    // `linesInView` lines wholly shown. USER decides which line it selects.
    DialogAnswer& list_key(int listId, plat::ListKey key, uint32_t timeMs, int linesInView = 1);
    // Types `text` on a list box, a character every `gapMs` milliseconds from `timeMs`.
    DialogAnswer& list_type(int listId, const std::string& text, uint32_t timeMs,
                            uint32_t gapMs = 10);
    DialogAnswer& close();                            // the system menu's Close: IDCANCEL
    DialogAnswer& type(int editId, const std::string& text);  // an edit control's text, in place of
                                                              // what it held
    DialogAnswer& inspect(std::function<void(HWND)> look);
};

// Starts an answer for the dialog `templateName` and queues it.
DialogAnswer& dialog(const std::string& templateName);

// Answers for the common dialogs, queued in the same order as the dialog answers.
void open_file(const std::string& path);    // GetOpenFileName chooses this path (as typed)
// GetSaveFileName chooses this path, with the filter `filterIndex` in force (0: the one offered).
void save_file(const std::string& path, int filterIndex = 0);
void cancel_file();                         // either file dialog: Cancel
void color(COLORREF rgb);                  // ChooseColor: this colour, OK
void cancel_color();                        // ChooseColor: Cancel

// The answer to the next message box that asks a question (MB_YESNO): IDYES or IDNO. A question
// takes the first reply queued, else the standing reply (default_reply; 0: none), else it is a
// ScriptError. Other boxes are answered OK at once.
void reply(int id);
void default_reply(int id);

// A message box shown by the program.
struct Message {
    std::string caption;
    std::string text;
    UINT type = 0;
    int answer = IDOK;
};

std::vector<Message>& messages();          // every box shown since the last reset
// Called as each box is shown (the renderer prints "CAPTION: TEXT").
void on_message(std::function<void(const Message&)> fn);

// What happened, one line per event: "dialog NAME", "end NAME N", "key NAME Escape",
// "open-file PATH", "save-file PATH", "color #rrggbb", "message CAPTION: TEXT", "paint".
// Also "key NAME Enter" (Tab, Shift+Tab, Space, Up, Down, Left, Right), "close NAME",
// "double-click NAME N", "reply Yes", "reply No", "cancel open-file", "cancel save-file",
// "cancel color".
// NAME is the template's own name as the resource script spells it; PATH is as queued; "paint"
// is one finished paint of a top-level window.
std::vector<std::string>& log();

// Called when the main message loop has nothing to do and no dialog is open. It may post or send
// messages (menu commands) and queue answers; it returns false when it has nothing more to give,
// which is a ScriptError unless the quit message is already on its way.
void on_idle(std::function<bool()> fn);

// Number of answers queued and not yet used; drop_answers forgets them (the renderer drops the
// answers of an action whose dialog never came, because a message refused the command).
size_t pending();
void drop_answers();

// The first top-level window the program created (its main window), or null.
HWND main_window();
// Forgets every queued answer, message, log line and callback.
void reset();

// Selects the script backend for the platform layer (the default when none was selected).
void install();

}  // namespace script

namespace plat {

// Peeks for tests and the renderer: the raster a memory DC's selected bitmap holds (null when
// none is selected), and the pixels of a bitmap made by CreateCompatibleBitmap (null for other
// objects).
const Raster* dc_raster(HDC hdc);
const Raster* bitmap_raster(HBITMAP bitmap);

}  // namespace plat

#endif
