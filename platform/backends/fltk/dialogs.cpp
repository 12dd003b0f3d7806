// Dialogs from the program's templates and their controls, kept up to date with the layer.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

namespace plat::fltk {

namespace {

// A list box's default tab stops are 32 dialog units apart.
constexpr int kTabStop = 64;
// A wheel notch scrolls a list box this many lines.
constexpr int kWheelLines = 3;

// The control of a dialog on screen behind a widget, or null.
HWND control_of(const OpenDialog& od, const Fl_Widget* w) {
    for (HWND h : od.controls) {
        auto it = st().controls.find(h);
        if (it != st().controls.end() && it->second == w) return h;
    }
    return nullptr;
}

// A dialog's window. The keys the dialog manager decides (Enter, Escape, Tab, the arrows) go to
// the layer whichever control has the focus, unless a list box takes them first (its arrows);
// where the keyboard goes, the layer decides and then tells us (focus_changed). A move of the
// focus by a click is reported, so the layer knows where the keyboard is.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(HWND hdlg, int x, int y, int w, int h)
        : Fl_Double_Window(x, y, w, h), hdlg_(hdlg) {
        callback(close_cb);
    }

    HWND hdlg() const { return hdlg_; }
    Fl_Widget* shown_focus = nullptr;  // the widget the layer last heard of or put the focus on

    int handle(int e) override {
        if ((e == FL_KEYBOARD || e == FL_SHORTCUT) && deliver_key()) return 1;
        int r = Fl_Double_Window::handle(e);
        report_focus();
        return r;
    }

private:
    bool deliver_key() {
        int vk = 0;
        switch (Fl::event_key()) {
            case FL_Enter:
            case FL_KP_Enter: vk = VK_RETURN; break;
            case FL_Escape: vk = VK_ESCAPE; break;
            case FL_Tab: vk = VK_TAB; break;
            case FL_Up: vk = VK_UP; break;
            case FL_Down: vk = VK_DOWN; break;
            case FL_Left: vk = VK_LEFT; break;
            case FL_Right: vk = VK_RIGHT; break;
            default: return false;
        }
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
        input_key(hdlg_, vk, mods_now());
        return true;
    }

    void report_focus() {
        Fl_Widget* f = Fl::focus();
        if (f == shown_focus || !f || f->window() != this) return;
        auto it = st().dialogs.find(hdlg_);
        if (it == st().dialogs.end()) return;
        if (HWND h = control_of(it->second, f)) {
            shown_focus = f;
            input_focus(h);
            redraw();  // the button that acts on Enter shows it
        }
    }

    static void close_cb(Fl_Widget* w, void*) { close_or_escape(static_cast<DialogWindow*>(w)->hdlg_); }

    HWND hdlg_;
};

// A push button. The one Enter presses is drawn with the heavier frame that marks it: the button
// with the keyboard, else the default one. Enter itself is the dialog's (the layer's) to decide.
class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h, bool isDefault) : Fl_Button(x, y, w, h), default_(isDefault) {}
    int handle(int e) override {
        if ((e == FL_SHORTCUT || e == FL_KEYBOARD) && is_enter(Fl::event_key())) return 0;
        return Fl_Button::handle(e);
    }
    void draw() override {
        Fl_Button::draw();
        if (!marked()) return;
        fl_color(FL_BLACK);
        for (int i = 0; i < gScale; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
    }

private:
    bool marked() const {
        const Fl_Widget* f = Fl::focus();
        if (f == this) return true;
        bool otherHasIt = f && f != this && f->window() == window() && dynamic_cast<const PushButton*>(f);
        return default_ && !otherHasIt;
    }
    bool default_;
};

// A list box: our lines in our order (FLTK's browser never sorts unless told), with Enter left to
// the dialog. The keys that move the selection (the arrows, PageUp, PageDown, Home, End, and
// characters typed) go to the layer, which decides the line; this widget shows what the layer
// selected, scrolled just far enough to be wholly in view. The wheel scrolls here.
class ListBox : public Fl_Hold_Browser {
public:
    ListBox(HWND hctl, int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h), hctl_(hctl) {
        static int columns[9];
        for (int i = 0; i < 8; ++i) columns[i] = px(kTabStop);
        columns[8] = 0;
        format_char('\x01');  // never in a line: utf8() blanks control characters
        column_char('\t');
        column_widths(columns);
        when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY);
        callback(list_cb);
    }

    HWND hctl() const { return hctl_; }

    int handle(int e) override {
        if (e == FL_KEYBOARD) {
            if (is_enter(Fl::event_key())) return 0;
            if (!(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) && deliver_key()) return 1;
        }
        if (e == FL_MOUSEWHEEL && Fl::event_dy() && size() > 0) {
            int top = std::clamp(topline() + kWheelLines * Fl::event_dy(), 1, size());
            topline(top);
            return 1;
        }
        if (e == FL_FOCUS || e == FL_UNFOCUS) redraw();
        return Fl_Hold_Browser::handle(e);
    }

    void draw() override {
        Fl_Hold_Browser::draw();
        // The list that has the focus shows it, selected line or not.
        if (Fl::focus() == this) {
            int X, Y, W, H;
            bbox(X, Y, W, H);
            fl_color(FL_BLACK);
            fl_line_style(FL_DOT, gScale);
            fl_rect(X, Y, W, H);
            fl_line_style(0);
        }
    }

    // Shows the layer's lines and selection. Lines that did not change are not laid out again,
    // so the view stays where it was and a selection moved by a key scrolls only as far as it
    // must; new lines show their selection in the middle of the view.
    void show_lines(const ControlView& v) {
        bool same = v.lines == lines_;
        if (!same) {
            clear();
            lines_ = v.lines;
            for (const auto& line : v.lines) add(utf8(line).c_str());
        }
        if (v.selected < 0 || v.selected >= size()) {
            deselect();
            return;
        }
        select(v.selected + 1);
        if (!same) {
            if (!displayed(v.selected + 1)) middleline(v.selected + 1);
            return;
        }
        int top = topline() - 1;
        if (v.selected < top) topline(v.selected + 1);
        else if (v.selected >= top + page()) bottomline(v.selected + 1);
    }

private:
    // How many whole lines the list shows.
    int page() const {
        int X, Y, W, H;
        bbox(X, Y, W, H);
        void* first = item_first();
        int lh = first ? item_height(first) : 0;
        return lh > 0 ? std::max(1, H / lh) : 1;
    }

    // Reports a key that can move the selection: true when it was one.
    bool deliver_key() {
        ListKeyPress press;
        switch (Fl::event_key()) {
            case FL_Up: press.key = ListKey::Up; break;
            case FL_Down: press.key = ListKey::Down; break;
            case FL_Page_Up: press.key = ListKey::PageUp; break;
            case FL_Page_Down: press.key = ListKey::PageDown; break;
            case FL_Home: press.key = ListKey::Home; break;
            case FL_End: press.key = ListKey::End; break;
            default: {
                // A character typed: printable ASCII only (bus names and numbers).
                const char* t = Fl::event_text();
                if (Fl::event_length() != 1 || !t || t[0] < 0x20 || t[0] > 0x7E) return false;
                press.key = ListKey::Char;
                press.ch = t[0];
                break;
            }
        }
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        press.timeMs = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        press.linesInView = page();
        input_list_key(hctl_, press);
        return true;
    }

    static void list_cb(Fl_Widget* w, void*) {
        auto* self = static_cast<ListBox*>(w);
        int index = self->value() - 1;  // FLTK counts lines from 1; 0 is none
        if (index < 0) {
            // A click below the last line: a list box keeps its selection.
            int kept = control_view(self->hctl_).selected;
            if (kept >= 0 && kept < self->size()) self->select(kept + 1);
            return;
        }
        if (Fl::event() == FL_RELEASE && Fl::event_clicks())
            input_list_activate(self->hctl_, index);
        else
            input_list_select(self->hctl_, index);
    }

    HWND hctl_;
    std::vector<std::string> lines_;  // the lines shown, as the layer gave them
};

// A radio button that shows the layer's check mark only: a click, or Space while it has the
// focus, is reported and the layer decides which button of the group ends up checked. (FLTK's
// own Space would show a pressed button for a moment and then clear the check the layer set.)
class RadioButton : public Fl_Round_Button {
public:
    RadioButton(HWND hctl, int x, int y, int w, int h) : Fl_Round_Button(x, y, w, h), hctl_(hctl) {
        type(FL_NORMAL_BUTTON);  // FLTK neither toggles it nor clears its neighbours
        callback(click_cb, hctl_);
    }

    int handle(int e) override {
        bool space = e == FL_KEYBOARD && Fl::focus() == this && Fl::event_key() == ' ' &&
                     !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META));
        bool mnemonic = e == FL_SHORTCUT && test_shortcut();
        if (space || mnemonic) {
            input_click(hctl_);
            return 1;
        }
        if (e == FL_KEYUP && Fl::focus() == this && Fl::event_key() == ' ') return 1;
        return Fl_Round_Button::handle(e);
    }

private:
    static void click_cb(Fl_Widget*, void* h) { input_click(static_cast<HWND>(h)); }
    HWND hctl_;
};

void button_cb(Fl_Widget*, void* h) { input_click(static_cast<HWND>(h)); }

// An edit control: FLTK edits the text as the user types, and each change is reported to the
// layer, which holds the text the program reads; Enter is left to the dialog (the default button).
class EditField : public Fl_Input {
public:
    EditField(HWND hctl, int x, int y, int w, int h) : Fl_Input(x, y, w, h), hctl_(hctl) {
        when(FL_WHEN_CHANGED);
        callback(changed_cb);
    }
    int handle(int e) override {
        if ((e == FL_KEYBOARD || e == FL_SHORTCUT) && (is_enter(Fl::event_key()) || Fl::event_key() == FL_Escape))
            return 0;
        return Fl_Input::handle(e);
    }
    // The text the program set, unless it is already the one shown (the caret stays).
    void show_text(const std::string& text) {
        std::string u = utf8(text);
        if (u != value()) value(u.c_str());
    }

private:
    static void changed_cb(Fl_Widget* w, void*) {
        auto* self = static_cast<EditField*>(w);
        input_text(self->hctl_, bytes_1252(self->value()));
    }
    HWND hctl_;
};

// Static text: '&' underlines the letter after it, as in the other controls' labels. The text
// uses the whole box, as a template's static control does (FLTK would keep 3 pixels free on
// each side of a left- or right-aligned label).
class StaticText : public Fl_Box {
public:
    StaticText(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {
        box(FL_NO_BOX);
        set_flag(SHORTCUT_LABEL);
    }
    void draw() override { draw_label(x(), y(), w(), h()); }
};

// The width of the widest word of a label in the dialogs' font.
int longest_word(const std::string& text) {
    fl_font(kFont, px(kDialogFontSize));
    int widest = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            std::string word = text.substr(start, end - start);
            word.erase(std::remove(word.begin(), word.end(), '&'), word.end());
            widest = std::max(widest, static_cast<int>(std::ceil(fl_width(word.c_str()))));
        }
        start = end + 1;
    }
    return widest;
}

Fl_Widget* make_control(const ControlView& c) {
    int x = px(c.rect.left), y = px(c.rect.top);
    int w = std::max(1, px(static_cast<int>(c.rect.right - c.rect.left)));
    int h = std::max(1, px(static_cast<int>(c.rect.bottom - c.rect.top)));
    Fl_Widget* wdg = nullptr;
    switch (c.kind) {
        case ControlKind::Static: {
            // Text wraps at word breaks and what the height does not hold is cut, as it is in
            // the templates' own static controls; but a single word wider than its control
            // (our font is not quite theirs) widens the control rather than lose letters.
            int need = longest_word(label_text(c.text));
            int align = static_cast<int>(c.style & 3);
            if (need > w) {
                if (align == SS_CENTER) x -= (need - w + 1) / 2;
                else if (align == SS_RIGHT) x -= need - w;
                w = need;
            }
            auto* b = new StaticText(x, y, w, h);
            Fl_Align a = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_CLIP;
            if (align == SS_LEFT) a |= FL_ALIGN_LEFT;
            else if (align == SS_RIGHT) a |= FL_ALIGN_RIGHT;
            b->align(a);
            wdg = b;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            wdg = new PushButton(x, y, w, h, c.kind == ControlKind::DefPushButton);
            wdg->callback(button_cb, c.hwnd);
            break;
        case ControlKind::AutoRadioButton: {
            auto* r = new RadioButton(c.hwnd, x, y, w, h);
            r->value(c.checked ? 1 : 0);
            wdg = r;
            break;
        }
        case ControlKind::ListBox: {
            auto* l = new ListBox(c.hwnd, x, y, w, h);
            l->textfont(kListFont);
            l->textsize(px(kFontSize));
            l->box((c.style & WS_BORDER) ? FL_DOWN_BOX : FL_FLAT_BOX);
            l->color(FL_WHITE);
            l->has_scrollbar((c.style & WS_VSCROLL) ? Fl_Browser_::VERTICAL : 0);
            l->show_lines(c);
            wdg = l;
            break;
        }
        case ControlKind::Edit: {
            auto* e = new EditField(c.hwnd, x, y, w, h);
            e->textfont(kFont);
            e->textsize(px(kDialogFontSize));
            e->box((c.style & WS_BORDER) ? FL_DOWN_BOX : FL_FLAT_BOX);
            e->show_text(c.text);
            wdg = e;
            break;
        }
    }
    style_widget(wdg);
    if (c.kind != ControlKind::ListBox && c.kind != ControlKind::Edit) wdg->copy_label(label_text(c.text).c_str());
    if (!(c.style & WS_VISIBLE)) wdg->hide();
    return wdg;
}

// Brings a changed control up to date with the layer's state.
void refresh_control(HWND h) {
    auto it = st().controls.find(h);
    if (it == st().controls.end()) return;
    ControlView v = control_view(h);
    if (!v.hwnd) return;
    Fl_Widget* w = it->second;
    switch (v.kind) {
        case ControlKind::ListBox:
            static_cast<ListBox*>(w)->show_lines(v);
            break;
        case ControlKind::AutoRadioButton:
            static_cast<Fl_Button*>(w)->value(v.checked ? 1 : 0);
            break;
        case ControlKind::Edit:
            static_cast<EditField*>(w)->show_text(v.text);
            break;
        default:
            break;
    }
}

}  // namespace

// Lists are refreshed once the program is done adding lines, not at every line: a large study
// has thousands of buses.
void refresh_stale() {
    auto& s = st().stale;
    while (!s.empty()) {
        HWND h = *s.begin();
        s.erase(s.begin());
        refresh_control(h);
    }
}

void style_widget(Fl_Widget* w) {
    w->labelfont(kFont);
    w->labelsize(px(kDialogFontSize));
}

void dialog_opened(HWND hdlg, const DialogTemplate& tmpl) {
    (void)tmpl;
    DialogView dv = dialog_view(hdlg);
    int w = std::max(1, px(static_cast<int>(dv.rect.right - dv.rect.left)));
    int h = std::max(1, px(static_cast<int>(dv.rect.bottom - dv.rect.top)));
    int x, y;
    place(dv.owner, px(dv.rect.left), px(dv.rect.top), w, h, &x, &y);

    OpenDialog od;
    Fl_Group::current(nullptr);
    od.win = new DialogWindow(hdlg, x, y, w, h);
    od.win->copy_label(utf8(dv.caption).c_str());
    // Where the keyboard starts is the layer's to say, once the dialog is shown.
    for (const ControlView& c : dialog_controls(hdlg)) {
        Fl_Widget* wdg = make_control(c);
        st().controls[c.hwnd] = wdg;
        od.controls.push_back(c.hwnd);
    }
    od.win->end();
    od.win->set_modal();
    od.win->show();
    st().dialogs[hdlg] = od;
}

void dialog_closed(HWND hdlg, bool ended, int result) {
    (void)ended;
    (void)result;
    try {
        auto it = st().dialogs.find(hdlg);
        if (it == st().dialogs.end()) return;
        for (HWND c : it->second.controls) {
            st().controls.erase(c);
            st().stale.erase(c);
        }
        it->second.win->hide();
        Fl::delete_widget(it->second.win);
        st().dialogs.erase(it);
    } catch (...) {
    }
}

void control_changed(HWND hctl) {
    if (st().controls.count(hctl)) st().stale.insert(hctl);
}

void focus_changed(HWND hctl) {
    auto it = st().controls.find(hctl);
    if (it == st().controls.end()) return;
    Fl_Widget* w = it->second;
    if (auto* dw = dynamic_cast<DialogWindow*>(w->window())) {
        dw->shown_focus = w;
        w->take_focus();
        dw->redraw();
    }
}

}  // namespace plat::fltk
