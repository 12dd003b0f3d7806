// The script backend: no screen. Dialogs and choosers take their answers from a queue; message
// boxes are answered with OK and logged; the program's idle loop asks a callback for more.
#include <cctype>
#include <cstdio>
#include <deque>

#include "backend.h"
#include "script.h"
#include "user/user.h"

namespace script {

namespace {

// Runs the program with no user present: the public functions append answers to a queue, and the
// backend's calls consume them from the front, throwing ScriptError when the front one does not
// fit. A dialog's answer moves from the queue into the list of open dialogs when the dialog opens,
// and every wait on that dialog then runs one of its steps until dialog_closed drops the entry.
// Both sides share a single State, so answers must be queued in the order the program will ask for
// them, and before it asks.
struct Answer {
    enum Kind { Dialog, OpenFile, SaveFile, CancelFile, Color, CancelColor, Reply } kind = Dialog;
    DialogAnswer dialog;
    std::string path;
    int filterIndex = 0;  // SaveFile
    COLORREF rgb = 0;
    int reply = 0;        // Reply: IDYES or IDNO
};

// A dialog that is open, with the answer it took and how far its steps have run.
struct Active {
    HWND dlg = nullptr;
    std::string name;
    DialogAnswer answer;
    // Index of the step to run next; equal to the number of steps once all have run.
    size_t next = 0;
};

struct State {
    std::deque<Answer> queue;
    // In opening order, so a dialog opened from another one stands after it.
    std::vector<Active> open;
    std::vector<Message> messages;
    std::vector<std::string> log;
    std::function<void(const Message&)> onMessage;
    std::function<bool()> onIdle;
    // IDYES or IDNO; 0 means no default, and then a yes/no question without a queued reply is an
    // error.
    int defaultReply = 0;
};

// A function-local static is built on first use, so the script may be filled in before main
// without depending on the order of static initialisation.
State& st() {
    static State s;
    return s;
}

std::string hex_color(COLORREF c) {
    // Seven characters and the terminator. COLORREF keeps red in its low byte, so 0x000000FF comes
    // out as #ff0000.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// Gives a noun phrase that completes the sentence "the script's next answer is ...".
std::string describe(const Answer& a) {
    switch (a.kind) {
        case Answer::Dialog:
            return a.dialog.templateName.empty() ? "an answer for any dialog"
                                                 : "the answer for the dialog " + a.dialog.templateName;
        case Answer::OpenFile: return "the open-file choice " + a.path;
        case Answer::SaveFile: return "the save-file choice " + a.path;
        case Answer::CancelFile: return "a Cancel for a file dialog";
        case Answer::Color: return "the colour " + hex_color(a.rgb);
        case Answer::CancelColor: return "a Cancel for the colour chooser";
        case Answer::Reply: return a.reply == IDYES ? "the reply Yes" : "the reply No";
    }
    return "an answer";
}

// The exception leaves through the backend call that raised it, so callers need no return after
// it.
[[noreturn]] void fail(const std::string& what) { throw ScriptError(what); }

// The next answer, which must be of one of the kinds that `asking` accepts.
Answer take(const std::string& asking, std::initializer_list<Answer::Kind> kinds) {
    State& s = st();
    if (s.queue.empty()) fail(asking + " and the script has no answer for it");
    bool fits = false;
    for (Answer::Kind k : kinds) fits = fits || s.queue.front().kind == k;
    // A mismatched answer stays in the queue, since nothing is removed until it is known to fit.
    if (!fits) fail(asking + ", but the script's next answer is " + describe(s.queue.front()));
    Answer a = std::move(s.queue.front());
    s.queue.pop_front();
    return a;
}

// Searches from the newest entry back. The pointer points into the vector and holds only until a
// dialog is opened or closed.
Active* active_for(HWND dlg) {
    for (auto it = st().open.rbegin(); it != st().open.rend(); ++it)
        if (it->dlg == dlg) return &*it;
    return nullptr;
}

// `step` serves the error text alone; the lookup depends on the dialog and the id.
HWND control(const Active& a, int id, const char* step) {
    HWND c = GetDlgItem(a.dlg, id);
    if (!c) fail("the script's step \"" + std::string(step) + "\" names control " +
                 std::to_string(id) + ", which the dialog " + a.name + " does not have");
    return c;
}

HWND list_control(const Active& a, int id, const char* step) {
    HWND c = control(a, id, step);
    const plat::user::Window* w = plat::user::live(c);  // its kind, without a copy of its lines
    if (!w || w->ctlKind != plat::ControlKind::ListBox)
        fail("control " + std::to_string(id) + " of the dialog " + a.name + " is not a list box");
    return c;
}

// Quotes at most eight lines for an error message: a list of eight is shown whole, and a ninth
// line turns into ", ...". A single empty line still shows as a pair of quotes, so it differs from
// "no lines".
std::string lines_of(const plat::ControlView& v) {
    std::string out;
    size_t shown = 0;
    for (const auto& l : v.lines) {
        if (shown == 8) {
            out += ", ...";
            break;
        }
        out += (shown++ ? ", \"" : "\"") + l + "\"";
    }
    return out.empty() ? "no lines" : out;
}

// Names a key for the log. Keys outside the table appear as their decimal code, so the letter A is
// "65", and Shift is the one modifier that is shown.
std::string key_name(int vk, unsigned mods) {
    const char* name = nullptr;
    switch (vk) {
        case VK_ESCAPE: name = "Escape"; break;
        case VK_RETURN: name = "Enter"; break;
        case VK_TAB: name = "Tab"; break;
        case VK_SPACE: name = "Space"; break;
        case VK_UP: name = "Up"; break;
        case VK_DOWN: name = "Down"; break;
        case VK_LEFT: name = "Left"; break;
        case VK_RIGHT: name = "Right"; break;
        default: break;
    }
    std::string s = (mods & plat::kModShift) ? "Shift+" : "";
    return s + (name ? name : std::to_string(vk));
}

void run_step(Active& a) {
    // The position advances before the step acts, so if the step leads to another wait on this
    // dialog, that wait gets the following step and not this one again.
    const Step& step = a.answer.steps[a.next++];
    switch (step.kind) {
        case Step::Press:
            plat::input_click(control(a, step.id, "press"));
            break;
        case Step::Check: {
            HWND c = control(a, step.id, "check");
            // A Press step clicks whatever control it is given; Check ends in the same click but
            // first insists on this kind.
            if (plat::control_view(c).kind != plat::ControlKind::AutoRadioButton)
                fail("control " + std::to_string(step.id) + " of the dialog " + a.name +
                     " is not a radio button");
            plat::input_click(c);
            break;
        }
        case Step::Select: {
            HWND c = list_control(a, step.id, "select");
            plat::ControlView v = plat::control_view(c);
            // Lines count from 0: a list of three accepts 0 to 2, and an empty list accepts
            // nothing.
            if (step.index < 0 || step.index >= static_cast<int>(v.lines.size()))
                fail("list " + std::to_string(step.id) + " of the dialog " + a.name + " has " +
                     std::to_string(v.lines.size()) + " lines; the script selects line " +
                     std::to_string(step.index));
            plat::input_list_select(c, step.index);
            break;
        }
        case Step::SelectText:
        case Step::SelectIf: {
            HWND c = list_control(a, step.id, "select");
            // The lines are looked at where they stand: a list of a large study is not copied.
            int found = -1;
            // If the window is no longer live, `found` stays -1 and the failure below reports it.
            if (const plat::user::Window* w = plat::user::live(c))
                found = w->items.find_first([&](const plat::user::ListItem& item) {
                    // SelectText needs the whole line to be equal. An empty `match` matches
                    // nothing, as calling an empty std::function would throw.
                    return step.kind == Step::SelectText ? item.text == step.text : step.match && step.match(item.text);
                });
            if (found < 0) {
                // The lines are copied only here, on the way to an error, where the message quotes
                // some of them.
                plat::ControlView v = plat::control_view(c);
                std::string sought =
                    step.kind == Step::SelectText ? "the line \"" + step.text + "\"" : step.what;
                fail("list " + std::to_string(step.id) + " of the dialog " + a.name + " offers no " +
                     sought + " (it holds " + lines_of(v) + ")");
            }
            plat::input_list_select(c, found);
            break;
        }
        case Step::DoubleClick: {
            HWND c = list_control(a, step.id, "double-click");
            plat::ControlView v = plat::control_view(c);
            if (step.index < 0 || step.index >= static_cast<int>(v.lines.size()))
                fail("list " + std::to_string(step.id) + " of the dialog " + a.name + " has " +
                     std::to_string(v.lines.size()) + " lines; the script double-clicks line " +
                     std::to_string(step.index));
            // Logged before the action: if the double-click opens or closes a dialog, the list of
            // open dialogs changes and `a` may no longer be valid. It also puts this entry ahead
            // of what the action itself logs.
            st().log.push_back("double-click " + a.name + " " + std::to_string(step.index));
            plat::input_list_activate(c, step.index);
            break;
        }
        case Step::Key: {
            // The key goes to the dialog window and not to a control; ListKey is the step that
            // addresses a list.
            st().log.push_back("key " + a.name + " " + key_name(step.key, step.mods));
            plat::input_key(a.dlg, step.key, step.mods);
            break;
        }
        case Step::ListKey:
            plat::input_list_key(list_control(a, step.id, "list key"), step.listKey);
            break;
        case Step::Close:
            // The name is read before closing, because dialog_closed erases the entry that `a`
            // refers to.
            st().log.push_back("close " + a.name);
            plat::input_close(a.dlg);
            break;
        case Step::Inspect:
            if (step.inspect) step.inspect(a.dlg);
            break;
        case Step::Type: {
            HWND c = control(a, step.id, "type");
            if (plat::control_view(c).kind != plat::ControlKind::Edit)
                fail("control " + std::to_string(step.id) + " of the dialog " + a.name + " is not an edit control");
            plat::input_text(c, step.text);
            break;
        }
    }
}

// ---- The backend's calls

void window_created(HWND) {}
// These notifications are ignored and leave nothing in the log; steps read the state of the
// controls at the moment they run.
void window_titled(HWND) {}
void window_shown(HWND, bool) {}
void window_destroyed(HWND) {}
void control_changed(HWND) {}
void menu_changed(HWND) {}
void focus_changed(HWND) {}

void present(HWND) { st().log.push_back("paint"); }

// Each call must make some progress, return for a pending quit, or throw, because no real input
// will ever arrive. With a modal dialog it runs one step and does not consult the idle callback.
void wait(HWND modal) {
    State& s = st();
    if (modal) {
        Active* a = active_for(modal);
        if (!a) fail("a dialog is open that the script did not answer");
        // Without this check the dialog would wait for ever. An answer queued with no steps fails
        // here on the first wait.
        if (a->next >= a->answer.steps.size())
            fail("the dialog " + a->name + " is still open after the script's " +
                 std::to_string(a->answer.steps.size()) + " steps");
        run_step(*a);
        return;
    }
    if (s.onIdle) {
        // A callback that returns true without changing this value has given the program nothing
        // to do; it counts as finished, so the loop cannot spin endlessly.
        uint64_t before = plat::user::activity();
        auto idle = s.onIdle;  // the callback may replace itself
        bool more = idle();
        // A quit ends the wait normally, whatever the callback returned.
        if (plat::user::quit_pending()) return;
        if (more && plat::user::activity() != before) return;
    }
    // Covers the case where no idle callback is set.
    if (plat::user::quit_pending()) return;
    fail("the program waits for input and the script has nothing more");
}

void dialog_opened(HWND dlg, const plat::DialogTemplate& t) {
    State& s = st();
    // Logged before the answer is checked, so the log also shows a dialog that the script failed
    // on.
    s.log.push_back("dialog " + t.name);
    std::string asking = "the program opened the dialog " + t.name;
    // Names are compared without regard to case, and an empty name fits any dialog. An answer of
    // another kind passes this test and is reported by take.
    if (!s.queue.empty() && s.queue.front().kind == Answer::Dialog &&
        !s.queue.front().dialog.templateName.empty() &&
        plat::compare_nocase(s.queue.front().dialog.templateName, t.name) != 0)
        fail(asking + ", but the script's next answer is for the dialog " +
             s.queue.front().dialog.templateName);
    Answer a = take(asking, {Answer::Dialog});
    Active act;
    act.dlg = dlg;
    act.name = t.name;
    act.answer = std::move(a.dialog);
    // Adding an entry may move the others, so no pointer from active_for may be kept across the
    // opening of a dialog.
    s.open.push_back(std::move(act));
}

// Steps that have not run are discarded with the entry, without an error. A handle with no entry
// is ignored, as when dialog_opened threw before adding one.
void dialog_closed(HWND dlg, bool ended, int result) {
    State& s = st();
    for (auto it = s.open.begin(); it != s.open.end(); ++it) {
        if (it->dlg != dlg) continue;
        if (ended) s.log.push_back("end " + it->name + " " + std::to_string(result));
        // Erasing invalidates the iterator, so the loop must end here.
        s.open.erase(it);
        return;
    }
}

int message_box(HWND, const char* text, const char* caption, UINT type) {
    State& s = st();
    Message m;
    m.caption = caption;
    m.text = text;
    m.type = type;
    s.log.push_back("message " + m.caption + ": " + m.text);
    // The mask strips icon and other flags: MB_YESNO with MB_ICONQUESTION is 0x24, which leaves 4,
    // MB_YESNO. Boxes of other types take nothing from the queue and return the answer a new
    // Message starts with.
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        // A queued reply wins over the default. If the front answer is of another kind it stays
        // there for its own dialog, and the default is used.
        if (!s.queue.empty() && s.queue.front().kind == Answer::Reply) {
            // The text is empty because take cannot fail here: the front answer is already known
            // to be a Reply.
            m.answer = take("", {Answer::Reply}).reply;
        } else if (s.defaultReply) {
            m.answer = s.defaultReply;
        } else {
            fail("the program asked \"" + m.text + "\" and the script has no reply for it");
        }
        s.log.push_back(m.answer == IDYES ? "reply Yes" : "reply No");
    }
    // Stored before the callback runs, so the callback finds this message in messages() too. It
    // receives the local copy and cannot alter the answer returned.
    s.messages.push_back(m);
    if (s.onMessage) s.onMessage(m);
    return m.answer;
}

bool file_dialog(const plat::FileRequest& req, plat::FileChoice* choice) {
    const char* which = req.save ? "save-file" : "open-file";
    std::string asking = std::string("the program opened the ") + which + " dialog \"" + req.title + "\"";
    // A refused path is an error at once; trying the next queued answer would use up one meant for
    // a later question.
    if (!req.rejected.empty()) fail(asking + ", which refused the script's choice: " + req.rejected);
    // An open choice never answers a save dialog or the reverse, while a Cancel fits both.
    Answer a = take(asking, {req.save ? Answer::SaveFile : Answer::OpenFile, Answer::CancelFile});
    if (a.kind == Answer::CancelFile) {
        st().log.push_back(std::string("cancel ") + which);
        // On Cancel `choice` is left as the caller passed it.
        return false;
    }
    st().log.push_back(std::string(which) + " " + a.path);
    choice->path = a.path;
    choice->filterIndex = a.filterIndex;
    return true;
}

bool choose_color(const plat::ColorRequest&, COLORREF* result) {
    Answer a = take("the program opened the colour chooser", {Answer::Color, Answer::CancelColor});
    if (a.kind == Answer::CancelColor) {
        st().log.push_back("cancel color");
        return false;
    }
    st().log.push_back("color " + hex_color(a.rgb));
    *result = a.rgb;
    return true;
}

// Designated initialisers must follow the order in which Backend declares its members.
const plat::Backend kScript = {
    .name = "script",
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

void queue_answer(Answer a) { st().queue.push_back(std::move(a)); }

// Steps that address the dialog as a whole (Key, Close, Inspect) pass 0 as the id, and run_step
// does not read it for them.
Step make_step(Step::Kind kind, int id) {
    Step s;
    s.kind = kind;
    s.id = id;
    return s;
}

}  // namespace

// Like the other builders, it only records the step and returns the answer for chaining. Controls
// and line numbers are checked when the step runs, so a wrong id shows up only then.
DialogAnswer& DialogAnswer::press(int id) {
    steps.push_back(make_step(Step::Press, id));
    return *this;
}

DialogAnswer& DialogAnswer::check(int radioId) {
    steps.push_back(make_step(Step::Check, radioId));
    return *this;
}

DialogAnswer& DialogAnswer::select(int listId, int index) {
    Step s = make_step(Step::Select, listId);
    s.index = index;
    steps.push_back(s);
    return *this;
}

DialogAnswer& DialogAnswer::select_text(int listId, const std::string& line) {
    Step s = make_step(Step::SelectText, listId);
    s.text = line;
    steps.push_back(s);
    return *this;
}

// `what` completes the error "offers no ..." and is not quoted, so it should read as a noun
// phrase.
DialogAnswer& DialogAnswer::select_if(int listId, std::function<bool(const std::string&)> match,
                                     const std::string& what) {
    Step s = make_step(Step::SelectIf, listId);
    s.match = std::move(match);
    s.what = what;
    steps.push_back(s);
    return *this;
}

DialogAnswer& DialogAnswer::double_click(int listId, int index) {
    Step s = make_step(Step::DoubleClick, listId);
    s.index = index;
    steps.push_back(s);
    return *this;
}

DialogAnswer& DialogAnswer::key(int vk, unsigned mods) {
    Step s = make_step(Step::Key, 0);
    s.key = vk;
    s.mods = mods;
    steps.push_back(s);
    return *this;
}

DialogAnswer& DialogAnswer::list_key(int listId, plat::ListKey key, uint32_t timeMs,
                                    int linesInView) {
    Step s = make_step(Step::ListKey, listId);
    s.listKey.key = key;
    s.listKey.timeMs = timeMs;
    s.listKey.linesInView = linesInView;
    steps.push_back(s);
    return *this;
}

// Adds one step per char, so each takes its own wait. Typing "abc" from 1000 with a gap of 50
// stamps the keys 1000, 1050 and 1100; an empty text adds no steps.
DialogAnswer& DialogAnswer::list_type(int listId, const std::string& text, uint32_t timeMs,
                                     uint32_t gapMs) {
    for (char c : text) {
        Step s = make_step(Step::ListKey, listId);
        s.listKey.ch = c;
        s.listKey.timeMs = timeMs;
        steps.push_back(s);
        timeMs += gapMs;
    }
    return *this;
}

DialogAnswer& DialogAnswer::close() {
    steps.push_back(make_step(Step::Close, 0));
    return *this;
}

DialogAnswer& DialogAnswer::type(int editId, const std::string& text) {
    Step s = make_step(Step::Type, editId);
    s.text = text;
    steps.push_back(s);
    return *this;
}

DialogAnswer& DialogAnswer::inspect(std::function<void(HWND)> look) {
    Step s = make_step(Step::Inspect, 0);
    s.inspect = std::move(look);
    steps.push_back(s);
    return *this;
}

// Add the steps before the dialog opens: dialog_opened moves the answer out of the queue, and the
// returned reference is then dangling. drop_answers and reset end its life as well.
DialogAnswer& dialog(const std::string& templateName) {
    Answer a;
    a.kind = Answer::Dialog;
    a.dialog.templateName = templateName;
    st().queue.push_back(std::move(a));
    return st().queue.back().dialog;  // a deque keeps it in place while others are queued
}

void open_file(const std::string& path) {
    Answer a;
    a.kind = Answer::OpenFile;
    a.path = path;
    queue_answer(std::move(a));
}

void save_file(const std::string& path, int filterIndex) {
    Answer a;
    a.kind = Answer::SaveFile;
    a.path = path;
    a.filterIndex = filterIndex;
    queue_answer(std::move(a));
}

void reply(int id) {
    Answer a;
    a.kind = Answer::Reply;
    // Anything but IDYES counts as No, so IDOK or IDCANCEL would answer No.
    a.reply = id == IDYES ? IDYES : IDNO;
    queue_answer(std::move(a));
}

// Any other id, such as 0, removes the default.
void default_reply(int id) { st().defaultReply = id == IDYES || id == IDNO ? id : 0; }

void cancel_file() {
    Answer a;
    a.kind = Answer::CancelFile;
    queue_answer(std::move(a));
}

void color(COLORREF rgb) {
    Answer a;
    a.kind = Answer::Color;
    // Keeps the three colour bytes and clears the top one: 0x01FF0000 becomes 0x00FF0000.
    a.rgb = rgb & 0x00FFFFFF;
    queue_answer(std::move(a));
}

void cancel_color() {
    Answer a;
    a.kind = Answer::CancelColor;
    queue_answer(std::move(a));
}

// The live list and not a copy, so a script may clear it between checks.
std::vector<Message>& messages() { return st().messages; }

void on_message(std::function<void(const Message&)> fn) { st().onMessage = std::move(fn); }

std::vector<std::string>& log() { return st().log; }

// The callback returns true when it has given the program more to do; it is called only while no
// modal dialog is waiting.
void on_idle(std::function<bool()> fn) { st().onIdle = std::move(fn); }

// Counts answers not yet taken. An open dialog's answer has already left the queue, so 0 does not
// mean that all its steps have run.
size_t pending() { return st().queue.size(); }

// Dialogs already open keep the answers they took.
void drop_answers() { st().queue.clear(); }

HWND main_window() { return plat::user::first_top_level(); }

void reset() {
    State& s = st();
    s.queue.clear();
    s.messages.clear();
    s.log.clear();
    s.onMessage = nullptr;
    s.onIdle = nullptr;
    s.defaultReply = 0;
    // A fresh start: whatever the last run left posted (its quit message too) is forgotten.
    plat::user::reset_queue();
}

// kScript has static storage, so the pointer handed over stays valid for the whole run.
void install() { plat::set_backend(&kScript); }

}  // namespace script

namespace plat {

// Gives access to the table, which is local to this file, without making it the current backend.
const Backend* script_backend() { return &script::kScript; }

}  // namespace plat
