// USER's dialogs: modal dialogs built from templates, their controls, and message boxes.
#include <algorithm>

#include "backend.h"
#include "user/user.h"

using plat::user::ListItem;
using plat::user::Window;
using plat::user::WindowKind;

namespace {

// Both axes of a template use this factor, for the dialog and its controls alike, so their
// relative layout holds: a control 50 units wide becomes 100 pixels wide.
constexpr int kPixelsPerUnit = 2;

bool is_button(const Window* c) {
    return c->ctlKind == plat::ControlKind::PushButton ||
           c->ctlKind == plat::ControlKind::DefPushButton ||
           c->ctlKind == plat::ControlKind::AutoRadioButton;
}

// The lParam of a button's WM_COMMAND: the control's `hid` in the low word and the notification
// code in the high word. The control's id travels separately, in wParam.
LPARAM notification(const Window* c, WORD code) { return MAKELPARAM(c->hid, code); }

// Closes the dialog on every way out of DialogBox: the owner comes back, the backend lets go of
// it, the window and its controls are destroyed. An exception skips the messages.
class OpenDialog {
public:
    // `owner_` is a member, so it is constructed before this body runs: the owner is dealt with
    // first, and only then does the dialog join the modal stack.
    OpenDialog(HWND dlg, HWND owner) : dlg_(dlg), owner_(owner) {
        plat::user::push_modal(dlg_);
    }
    // Does its work only when close() was not reached, that is, when an exception is passing
    // through. It calls no DestroyWindow, and swallows whatever the backend throws, because a
    // second exception during unwinding would end the program.
    ~OpenDialog() {
        if (!closed_) {
            owner_.restore();
            plat::user::pop_modal(dlg_);
            if (opened_) {
                try {
                    plat::backend().dialog_closed(dlg_, false, 0);
                } catch (...) {
                }
            }
            plat::user::bury(dlg_);
        }
    }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    void opened() { opened_ = true; }
    void close(bool ended, int result) {
        // Set before anything else, so that an exception from one of the steps below does not make
        // the destructor restore the owner and pop the dialog a second time.
        closed_ = true;
        owner_.restore();
        plat::user::pop_modal(dlg_);
        // The backend hears of the end while the window still exists; DestroyWindow and bury
        // follow, and after bury the record must not be used.
        plat::backend().dialog_closed(dlg_, ended, result);
        DestroyWindow(dlg_);
        plat::user::bury(dlg_);
    }

private:
    HWND dlg_;
    plat::user::OwnerDisabled owner_;
    // Becomes true only once the backend's dialog_opened has returned, so a dialog whose opening
    // threw is never reported as closed.
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace

namespace plat::user {

void changed(Window* c) { plat::backend().control_changed(c->self); }

// A list box has a message set of its own and goes to list_message whole. The other kinds answer
// only the two check messages, and 0 to everything else.
LRESULT control_message(Window* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (c->ctlKind == plat::ControlKind::ListBox) return list_message(c, msg, wParam, lParam);
    switch (msg) {
        case BM_GETCHECK:
            return is_button(c) && c->checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // A wParam other than BST_UNCHECKED ticks the button, and the backend is told only
            // when the state really changes. The rest of a radio group is left alone here;
            // clearing it is the work of click().
            if (is_button(c) && c->checked != (wParam != BST_UNCHECKED)) {
                c->checked = wParam != BST_UNCHECKED;
                changed(c);
            }
            return 0;
        default:
            return 0;
    }
}

LRESULT default_dialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE:
            // The Close item arrives as Cancel; the procedure decides whether the dialog ends.
            send(h, WM_COMMAND, IDCANCEL, 0);
            return 0;
        case WM_PAINT:
        case WM_ERASEBKGND:
            return DefWindowProc(h, msg, wParam, lParam);
        default:
            return 0;
    }
}

}  // namespace plat::user

namespace {

using plat::user::click;
using plat::user::live;
using plat::user::set_focus;
using plat::user::takes_focus;

// The controls of a dialog in template order, and the group of radio buttons (or other
// controls) each belongs to.
using Controls = std::vector<HWND>;

// A destroyed control starts no group, so its neighbours run together into one.
bool starts_group(HWND h) {
    Window* o = live(h);
    return o && (o->style & WS_GROUP);
}

// The group around ctls[at]: from the nearest WS_GROUP control at or before it to the next one.
void group_of(const Controls& ctls, size_t at, size_t* first, size_t* last) {
    // `first` is inclusive and `last` exclusive. With five controls and WS_GROUP on 0 and 3, at =
    // 2 walks back to 0 and forward to 3, giving [0, 3); at = 3 gives [3, 5). Index 0 ends the
    // walk back even without the style.
    size_t f = at;
    while (f > 0 && !starts_group(ctls[f])) --f;
    size_t l = at + 1;
    while (l < ctls.size() && !starts_group(ctls[l])) ++l;
    *first = f;
    *last = l;
}

// Returns ctls.size() when the handle is absent, null included; callers test for that before
// indexing.
size_t index_of(const Controls& ctls, HWND h) {
    return static_cast<size_t>(std::find(ctls.begin(), ctls.end(), h) - ctls.begin());
}

// This and is_push accept null, so the result of live() can be passed straight in.
bool is_radio(const Window* c) { return c && c->ctlKind == plat::ControlKind::AutoRadioButton; }
bool is_push(const Window* c) {
    return c && (c->ctlKind == plat::ControlKind::PushButton || c->ctlKind == plat::ControlKind::DefPushButton);
}

// The control that stands for ctls[at] in the Tab order: a radio button's group is entered at
// its checked button, else at its first.
HWND tab_stop(const Controls& ctls, size_t at) {
    Window* c = live(ctls[at]);
    if (!is_radio(c)) return ctls[at];
    size_t first, last;
    group_of(ctls, at, &first, &last);
    HWND firstRadio = nullptr;
    for (size_t i = first; i < last; ++i) {
        Window* o = live(ctls[i]);
        // Hidden or destroyed radio buttons are passed over even when checked, since Tab could not
        // land on them. If none in the group qualifies, the control stands for itself.
        if (!is_radio(o) || !takes_focus(o)) continue;
        if (o->checked) return ctls[i];
        if (!firstRadio) firstRadio = ctls[i];
    }
    return firstRadio ? firstRadio : ctls[at];
}

// The stops Tab visits, in template order: one per control, one per group of radio buttons.
Controls tab_stops(const Window* dlg) {
    Controls stops;
    const Controls& ctls = dlg->controls;
    for (size_t i = 0; i < ctls.size(); ++i) {
        if (!takes_focus(live(ctls[i]))) continue;
        HWND stop = tab_stop(ctls, i);
        // Each radio button of a group maps to the same stop, so the search keeps it from being
        // listed again. A list box, a group of three radio buttons with the second checked, and an
        // OK button in a group of its own give three stops: the list, the second radio button, OK.
        if (std::find(stops.begin(), stops.end(), stop) == stops.end()) stops.push_back(stop);
    }
    return stops;
}

void tab(Window* dlg, bool back) {
    Controls stops = tab_stops(dlg);
    if (stops.empty()) return;
    const Controls& ctls = dlg->controls;
    size_t at = index_of(ctls, dlg->focus);
    // The focus may sit on an unchecked radio button, which is not itself a stop; mapping it
    // through tab_stop finds its group's place in the list.
    HWND current = at < ctls.size() ? tab_stop(ctls, at) : nullptr;
    size_t n = stops.size(), k = index_of(stops, current);
    // With no current stop, Tab enters at the first and Shift+Tab at the last. Otherwise it wraps:
    // of three stops, back from 0 gives (0 + 3 - 1) % 3 = 2. Adding n before subtracting keeps the
    // unsigned value from going below zero.
    size_t next = k >= n ? (back ? n - 1 : 0) : (back ? (k + n - 1) % n : (k + 1) % n);
    set_focus(live(stops[next]), true);
}

// An arrow on a button: the next or the previous button or radio button of its group, round the
// ends (from a radio button, the next radio button); a radio button reached so is ticked, as a
// click on it would.
void arrow(Window* dlg, bool back) {
    const Controls& ctls = dlg->controls;
    size_t at = index_of(ctls, dlg->focus);
    Window* from = at < ctls.size() ? live(ctls[at]) : nullptr;
    if (!is_push(from) && !is_radio(from)) return;  // a list box takes its own arrows
    size_t first, last;
    group_of(ctls, at, &first, &last);
    size_t n = last - first;
    for (size_t step = 1; step < n; ++step) {
        // Offsets count from the start of the group. In a group of four, going back from offset 1
        // tries 0, 3, then 2; `step` stops short of n, so the starting control is never tried
        // again.
        size_t i = first + (back ? (at - first + n - step) % n : (at - first + step) % n);
        Window* o = live(ctls[i]);
        if (!takes_focus(o) || !(is_radio(o) || (is_push(o) && !is_radio(from)))) continue;
        set_focus(o, true);
        if (is_radio(o)) click(o);
        return;
    }
}

}  // namespace

namespace plat::user {

// Visibility is judged by the WS_VISIBLE style bit, not by the `visible` field. Null is accepted
// and takes no focus.
bool takes_focus(const Window* c) {
    if (!c || !c->alive || c->kind != WindowKind::Control || !(c->style & WS_VISIBLE)) return false;
    return is_button(c) || c->ctlKind == plat::ControlKind::ListBox || c->ctlKind == plat::ControlKind::Edit;
}

void set_focus(Window* c, bool tell) {
    Window* dlg = c ? live(c->parent) : nullptr;
    if (!dlg || !takes_focus(c)) return;
    bool moved = dlg->focus != c->self;
    dlg->focus = c->self;
    // Only a real move calls touch(), while the backend is told whenever `tell` is set, even if
    // the control already had the focus.
    if (moved) touch();
    if (tell) plat::backend().focus_changed(c->self);
}

// The first focusable control with WS_TABSTOP wins at once. Without one, the first list box is
// preferred, then the first default button, then whichever focusable control comes first; null
// when nothing can take the focus.
HWND first_focus(const Window* dlg) {
    HWND list = nullptr, def = nullptr, any = nullptr;
    for (HWND h : dlg->controls) {
        Window* c = live(h);
        if (!takes_focus(c)) continue;
        if (c->style & WS_TABSTOP) return h;
        if (!list && c->ctlKind == plat::ControlKind::ListBox) list = h;
        if (!def && c->ctlKind == plat::ControlKind::DefPushButton) def = h;
        if (!any) any = h;
    }
    return list ? list : def ? def : any;
}

void click(Window* c) {
    Window* dlg = live(c->parent);
    if (!dlg) return;
    if (is_button(c) && takes_focus(c)) set_focus(c, true);
    switch (c->ctlKind) {
        case plat::ControlKind::AutoRadioButton: {
            auto& ctls = dlg->controls;
            size_t at = index_of(ctls, c->self);
            if (at == ctls.size()) return;
            size_t first, last;
            group_of(ctls, at, &first, &last);
            // The others are cleared and this one ticked before WM_COMMAND goes out, so a
            // procedure that reads the buttons on BN_CLICKED sees the group settled. The message
            // is sent even when the button was already ticked.
            for (size_t i = first; i < last; ++i) {
                Window* o = live(ctls[i]);
                if (o && o != c && is_radio(o) && o->checked) {
                    o->checked = false;
                    changed(o);
                }
            }
            if (!c->checked) {
                c->checked = true;
                changed(c);
            }
            send(dlg, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(c->ctlId)),
                 notification(c, BN_CLICKED));
            break;
        }
        case plat::ControlKind::PushButton:
        case plat::ControlKind::DefPushButton:
            // The procedure may end the dialog or destroy windows while handling this, so `c` and
            // `dlg` are not touched after the send.
            send(dlg, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(c->ctlId)),
                 notification(c, BN_CLICKED));
            break;
        default:
            break;
    }
}

void dialog_key(Window* dlg, int vk, unsigned mods) {
    Window* focused = live(dlg->focus);
    switch (vk) {
        case VK_RETURN: {
            // Enter presses a focused plain push button; from anywhere else it presses the first
            // default button in template order. Only a dialog without one gets a bare IDOK, with
            // no control in lParam.
            if (is_push(focused) && focused->ctlKind == plat::ControlKind::PushButton) {
                click(focused);
                return;
            }
            for (HWND hc : dlg->controls) {
                Window* c = live(hc);
                if (c && c->ctlKind == plat::ControlKind::DefPushButton) {
                    click(c);
                    return;
                }
            }
            send(dlg, WM_COMMAND, IDOK, 0);
            return;
        }
        case VK_ESCAPE:
            // Like WM_CLOSE, this merely asks: the dialog stays open unless its procedure calls
            // EndDialog.
            send(dlg, WM_COMMAND, IDCANCEL, 0);
            return;
        case VK_SPACE:
            if (is_button(focused)) click(focused);
            return;
        case VK_TAB:
            tab(dlg, (mods & plat::kModShift) != 0);
            return;
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
            arrow(dlg, vk == VK_UP || vk == VK_LEFT);
            return;
        default:
            return;
    }
}

}  // namespace plat::user

namespace plat {

ControlView control_view(HWND hCtl) {
    ControlView v;
    // Looked up with known() rather than live(), as DialogBox does for a dialog that is no longer
    // live. A handle that is not a control yields a default view.
    Window* c = user::known(hCtl);
    if (!c || c->kind != WindowKind::Control) return v;
    v.hwnd = hCtl;
    v.kind = c->ctlKind;
    v.id = c->ctlId;
    v.text = c->title;
    // Position and size are turned into edges: x 10, y 20, width 100 and height 28 give {10, 20,
    // 110, 48}.
    v.rect = RECT{c->x, c->y, c->x + c->width, c->y + c->height};
    v.style = c->style;
    v.checked = c->checked;
    v.lines.reserve(c->items.size());
    c->items.each([&v](const ListItem& i) { v.lines.push_back(i.text); });
    v.selected = c->cursel;
    const Window* dlg = user::known(c->parent);
    v.focused = dlg && dlg->focus == hCtl;
    return v;
}

std::vector<ControlView> dialog_controls(HWND hDlg) {
    std::vector<ControlView> out;
    Window* d = user::known(hDlg);
    if (!d || d->kind != WindowKind::Dialog) return out;
    for (HWND c : d->controls) out.push_back(control_view(c));
    return out;
}

DialogView dialog_view(HWND hDlg) {
    DialogView v;
    Window* d = user::known(hDlg);
    if (!d || d->kind != WindowKind::Dialog) return v;
    v.caption = d->title;
    v.templateName = d->templateName;
    v.rect = RECT{d->x, d->y, d->x + d->clientW, d->y + d->clientH};
    v.owner = d->owner;
    v.focus = d->focus;
    return v;
}

}  // namespace plat

using plat::user::live;

// Builds the windows from the template, then runs a message loop of its own until EndDialog marks
// the dialog, the window dies or the pump reports Quit. Returns EndDialog's result, 0 when the
// loop stopped without one, and -1 when there is no such template.
int DialogBox(HINSTANCE inst, LPCSTR templateName, HWND owner, DLGPROC proc) {
    (void)inst;
    const plat::DialogTemplate* t = plat::resources().dialog(templateName);
    if (!t) return -1;

    HWND h = plat::user::new_window(WindowKind::Dialog);
    Window* d = live(h);
    d->templateName = t->name;
    d->title = t->caption;
    d->style = t->style;
    d->x = t->x * kPixelsPerUnit;
    d->y = t->y * kPixelsPerUnit;
    d->clientW = d->width = t->cx * kPixelsPerUnit;
    d->clientH = d->height = t->cy * kPixelsPerUnit;
    d->dlgProc = proc;
    d->owner = live(owner) ? owner : nullptr;
    for (const auto& ct : t->controls) {
        HWND hc = plat::user::new_window(WindowKind::Control);
        Window* c = live(hc);
        c->parent = h;
        c->ctlKind = ct.kind;
        c->ctlId = ct.id;
        c->title = ct.text;
        c->style = ct.style;
        c->x = ct.x * kPixelsPerUnit;
        c->y = ct.y * kPixelsPerUnit;
        c->width = c->clientW = ct.cx * kPixelsPerUnit;
        c->height = c->clientH = ct.cy * kPixelsPerUnit;
        c->visible = (ct.style & WS_VISIBLE) != 0;
        // Template order is kept here, and radio groups, Tab order, the default button and
        // GetDlgItem all depend on it.
        d->controls.push_back(hc);
    }

    OpenDialog open(h, d->owner);
    d->visible = true;
    plat::backend().dialog_opened(h, *t);
    open.opened();

    // The keyboard goes where the procedure put it at WM_INITDIALOG, else to the control the
    // message names.
    HWND firstFocus = plat::user::first_focus(d);
    plat::user::send(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstFocus), 0);
    // The procedure may have destroyed the dialog during WM_INITDIALOG, so the handle is looked up
    // afresh; a focus it set itself is kept.
    if ((d = live(h)) && !d->focus && firstFocus) plat::user::set_focus(live(firstFocus), true);

    // Looked up again each round, because a dispatched message can destroy the window. If
    // WM_INITDIALOG already called EndDialog, no message is pumped at all.
    while ((d = live(h)) && !d->ended) {
        MSG m;
        plat::user::Pump r = plat::user::pump(&m, nullptr, h);
        if (r == plat::user::Pump::Quit) break;
        if (r == plat::user::Pump::Message) DispatchMessage(&m);
    }
    // The window may be dead by now, so live() would not do. The outcome must be copied out before
    // close(), which buries the record.
    Window* rec = plat::user::known(h);
    bool ended = rec->ended;
    int result = ended ? rec->result : 0;
    open.close(ended, result);
    return result;
}

// Only marks the dialog; DialogBox closes it once the current message has been handled. A second
// call is ignored, so the first result stands.
void EndDialog(HWND hDlg, int result) {
    Window* d = live(hDlg);
    if (!d || d->kind != WindowKind::Dialog || d->ended) return;
    d->ended = true;
    d->result = result;
    plat::user::touch();
}

HWND GetDlgItem(HWND hDlg, int id) {
    Window* d = live(hDlg);
    if (!d || d->kind != WindowKind::Dialog) return nullptr;
    for (HWND c : d->controls) {
        const Window* w = live(c);
        // If several controls share an id, the first live one in template order is found.
        if (w && w->ctlId == id) return c;
    }
    return nullptr;
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, id);
    // A missing control answers 0, which IsDlgButtonChecked therefore reports as unchecked.
    return c ? plat::user::send(c, message, wParam, lParam) : 0;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
    return static_cast<UINT>(SendDlgItemMessage(hDlg, id, BM_GETCHECK, 0, 0));
}

void CheckDlgButton(HWND hDlg, int id, UINT check) {
    SendDlgItemMessage(hDlg, id, BM_SETCHECK, check, 0);
}

UINT GetDlgItemText(HWND hDlg, int id, LPSTR text, int max) {
    Window* c = live(GetDlgItem(hDlg, id));
    if (!text || max <= 0) return 0;
    // `max` counts the terminator: with max = 5, "Hello world" is cut to "Hell" and 4 is returned.
    // A missing control gives an empty string and 0, just as an empty title does.
    size_t n = c ? std::min(c->title.size(), static_cast<size_t>(max - 1)) : 0;
    if (n) c->title.copy(text, n);
    text[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
    Window* c = live(GetDlgItem(hDlg, id));
    if (!c) return FALSE;
    c->title = text ? text : "";
    plat::user::changed(c);
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    Window* c = live(hWnd);
    Window* dlg = c && c->kind == WindowKind::Control ? live(c->parent) : nullptr;
    if (!dlg) return nullptr;
    // The previous focus is that of the control's own dialog, null if it had none. It is returned
    // even when set_focus declines because the control is hidden.
    HWND before = dlg->focus;
    plat::user::set_focus(c, true);
    return before;
}

FARPROC MakeProcInstance(DLGPROC proc, HINSTANCE inst) {
    (void)inst;
    // The procedure is its own instance thunk, so FreeProcInstance has nothing to release.
    return proc;
}

void FreeProcInstance(FARPROC proc) { (void)proc; }

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    plat::user::OwnerDisabled disabled(live(owner) ? owner : nullptr);
    plat::user::touch();
    int r = plat::backend().message_box(owner, text ? text : "", caption ? caption : "Error", type);
    // For a yes/no box, an answer other than IDYES counts as No, so file_dialog replaces a file
    // only on an explicit Yes. The mask strips icon flags such as MB_ICONQUESTION before the
    // comparison.
    if ((type & MB_TYPEMASK) == MB_YESNO) return r == IDYES ? IDYES : IDNO;
    return IDOK;
}
