// The FLTK backend: the layer's windows, dialogs, message boxes and choosers as real X11 windows.
//
// The layer owns all state; this file only shows it and reports what the user does through
// plat::input_*. Those calls only queue, so no FLTK callback here ever runs the program.

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend.h"
#include "start.h"

namespace plat {
namespace {

// Every size below is in pixels at scale 1; the user interface is drawn at an integer scale
// (ui_scale()), chosen once when the display opens, and px() turns a size into screen pixels.
int gScale = 1;
int px(int v) { return v * gScale; }

// The menu bar's height: the client area (the chart) starts below it.
constexpr int kMenuBarH = 24;
// The menus use the system font's face and size.
constexpr Fl_Font kFont = FL_FREE_FONT;
constexpr Fl_Fontsize kFontSize = 13;
// Dialogs, message boxes and choosers: the same face, at the size at which every text of every
// template fits its box (the templates were laid out for a narrower face than ours).
constexpr Fl_Fontsize kDialogFontSize = 12;
// List lines are laid out with blanks, for a character grid ("%5d %-12s"): they line up only in
// a fixed-pitch face.
constexpr Fl_Font kListFont = FL_FREE_FONT + 1;
// A list box's default tab stops are 32 dialog units apart.
constexpr int kTabStop = 64;
// A wheel notch scrolls a list box this many lines.
constexpr int kWheelLines = 3;

// ---- Text

// The program's bytes (Windows-1252) as FLTK's UTF-8. Control characters other than a tab (and
// line ends where a label may have several lines) show as blanks: FLTK would otherwise read some
// of them as formatting.
std::string utf8(const std::string& s, bool lines = false) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c == '\t') out += '\t';
        else if (lines && c == '\n') out += '\n';
        else if (lines && c == '\r') continue;
        else if (c < 0x20 || c == 0x7F) out += ' ';
        else if (c < 0x80) out += static_cast<char>(c);
        else out += utf8_from_1252(reinterpret_cast<const char*>(&c), 1);
    }
    return out;
}

// A widget label: FLTK reads '@' as the start of a symbol; "@@" shows one '@'. ('&' marks the
// mnemonic letter, as it does in the program's own labels.)
std::string label_text(const std::string& s) {
    std::string u = utf8(s, true), out;
    for (char c : u) {
        if (c == '\t') c = ' ';
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

unsigned mods_now() {
    int s = Fl::event_state();
    return ((s & FL_CTRL) ? kModCtrl : 0) | ((s & FL_ALT) ? kModAlt : 0) |
           ((s & FL_SHIFT) ? kModShift : 0);
}

// A window's close box, or Escape, which FLTK reports the same way: the layer tells them apart.
void close_or_escape(HWND h) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        input_key(h, VK_ESCAPE, mods_now());
    else
        input_close(h);
}

// The virtual key of the key just pressed, or 0 for one the program has no use for.
int vk_now() {
    int k = Fl::event_key();
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    if (k >= '0' && k <= '9') return k;
    if (k == ' ') return ' ';
    if (k == FL_Enter || k == FL_KP_Enter) return VK_RETURN;
    if (k == FL_Escape) return VK_ESCAPE;
    return 0;
}

bool is_enter(int k) { return k == FL_Enter || k == FL_KP_Enter; }

// ---- The main window

class MainWindow;

// The client area: the window's raster, pixel for pixel, from its top-left corner.
class Canvas : public Fl_Widget {
public:
    Canvas(HWND hwnd, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), hwnd_(hwnd) {}

    void draw() override {
        const Raster* r = window_raster(hwnd_);
        int vw = r ? std::min(r->width, w()) : 0;
        int vh = r ? std::min(r->height, h()) : 0;
        if (vw > 0 && vh > 0) {
            rgb_.resize(static_cast<size_t>(vw) * static_cast<size_t>(vh) * 3);
            uint8_t* p = rgb_.data();
            for (int y = 0; y < vh; ++y) {
                const COLORREF* row = &r->pixels[static_cast<size_t>(y) * r->width];
                for (int x = 0; x < vw; ++x) {
                    *p++ = GetRValue(row[x]);
                    *p++ = GetGValue(row[x]);
                    *p++ = GetBValue(row[x]);
                }
            }
            fl_draw_image(rgb_.data(), x(), y(), vw, vh, 3, 0);
        }
        // Whatever the raster does not cover yet (a window just made larger) shows the class's
        // white background until the program repaints.
        fl_color(255, 255, 255);
        if (vw < w()) fl_rectf(x() + vw, y(), w() - vw, h());
        if (vh < h()) fl_rectf(x(), y() + vh, vw, h() - vh);
    }

private:
    HWND hwnd_;
    std::vector<uint8_t> rgb_;
};

class MainWindow : public Fl_Window {
public:
    MainWindow(HWND hwnd, int w, int h) : Fl_Window(0, 0, w, h), hwnd_(hwnd) {}

    HWND hwnd() const { return hwnd_; }
    int menu_height() const { return menuH_; }

    void build(const WindowView& v) {
        begin();
        menuH_ = 0;
        if (v.menu && !v.menu->popups.empty()) {
            menuH_ = px(kMenuBarH);
            bar_ = new Fl_Menu_Bar(0, 0, w(), menuH_);
            bar_->textfont(kFont);
            bar_->textsize(px(kFontSize));
            build_menu(*v.menu);
            bar_->menu(items_.data());
        }
        canvas_ = new Canvas(hwnd_, 0, menuH_, w(), h() - menuH_);
        end();
        resizable(canvas_);
        copy_label(utf8(v.title).c_str());
        if (v.icon && v.icon->width > 0 && v.icon->height > 0 &&
            v.icon->rgb.size() == static_cast<size_t>(v.icon->width) * v.icon->height)
            set_icons(*v.icon);
        callback(close_cb);
    }

    void present() {
        if (canvas_) canvas_->redraw();
    }

    int handle(int e) override {
        if (e == FL_SHORTCUT) {
            // The menu bar's mnemonics first (Alt+F); every other key goes to the program, Escape
            // included, which FLTK would otherwise take as "close this window".
            if (Fl_Window::handle(e)) return 1;
            if (open_popup_by_mnemonic()) return 1;
            int vk = vk_now();
            if (!vk) return 0;
            input_key(hwnd_, vk, mods_now());
            return 1;
        }
        return Fl_Window::handle(e);
    }

    void draw() override {
        // The window was uncovered: the program repaints it from the chart file, as it would on
        // its own platform. (The raster shown meanwhile is the last paint's.)
        if (damage() & FL_DAMAGE_EXPOSE) input_expose(hwnd_);
        Fl_Window::draw();
    }

    void resize(int x, int y, int w, int h) override {
        bool sized = w != this->w() || h != this->h();
        Fl_Window::resize(x, y, w, h);
        // The program sees its client area in its own pixels; the surface is that times the scale.
        if (sized) input_resize(hwnd_, w / gScale, std::max(0, h - menuH_) / gScale);
    }

private:
    // The icon at each scale, 32 x 32 to 128 x 128, each pixel of the program's icon a square: a
    // desktop picks the size it shows.
    void set_icons(const IconData& ic) {
        constexpr int kSizes = 4;
        std::vector<std::vector<uint8_t>> pixels(kSizes);
        std::vector<std::unique_ptr<Fl_RGB_Image>> images;
        const Fl_RGB_Image* list[kSizes];
        for (int k = 1; k <= kSizes; ++k) {
            int w = ic.width * k, h = ic.height * k;
            auto& p = pixels[static_cast<size_t>(k - 1)];
            p.reserve(static_cast<size_t>(w) * h * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    COLORREF c = ic.rgb[static_cast<size_t>(y / k) * ic.width + x / k];
                    p.push_back(GetRValue(c));
                    p.push_back(GetGValue(c));
                    p.push_back(GetBValue(c));
                }
            images.push_back(std::make_unique<Fl_RGB_Image>(p.data(), w, h, 3));
            list[k - 1] = images.back().get();
        }
        icons(list, kSizes);  // FLTK keeps its own copies
    }

    // Alt and a popup's underlined letter opens it. (FLTK's menu bar matches the letter only in
    // the case the label writes it, on a retry that our own key handling would preempt.)
    bool open_popup_by_mnemonic() {
        if (!bar_ || !(Fl::event_state() & FL_ALT) || (Fl::event_state() & FL_CTRL)) return false;
        int k = Fl::event_key();
        if (k < 'a' || k > 'z') return false;
        for (size_t i = 0; i < popupAt_.size(); ++i) {
            if (popupKey_[i] != k) continue;
            const Fl_Menu_Item* title = &items_[popupAt_[i]];
            const Fl_Menu_Item* v = items_.data()->pulldown(bar_->x(), bar_->y(), bar_->w(),
                                                            bar_->h(), title, bar_, nullptr, 1);
            bar_->picked(v);
            return true;
        }
        return false;
    }

    static int mnemonic(const std::string& label) {
        for (size_t i = 0; i + 1 < label.size(); ++i) {
            if (label[i] != '&') continue;
            if (label[i + 1] == '&') {
                ++i;
                continue;
            }
            unsigned char c = static_cast<unsigned char>(label[i + 1]);
            return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        }
        return 0;
    }

    static void close_cb(Fl_Widget* w, void*) { close_or_escape(static_cast<MainWindow*>(w)->hwnd_); }

    static void menu_cb(Fl_Widget* w, void* data) {
        auto* self = static_cast<MainWindow*>(w->window());
        if (self) input_menu(self->hwnd_, static_cast<int>(reinterpret_cast<intptr_t>(data)));
    }

    // The item table is built by hand, not with add(), which would read '/' in a text as a
    // submenu path.
    void build_menu(const MenuData& m) {
        labels_.clear();
        for (const auto& p : m.popups) {
            labels_.push_back(label_text(p.text));
            for (const auto& it : p.items) labels_.push_back(label_text(it.text));
        }
        items_.clear();
        popupAt_.clear();
        popupKey_.clear();
        size_t li = 0;
        for (const auto& p : m.popups) {
            popupAt_.push_back(items_.size());
            popupKey_.push_back(mnemonic(p.text));
            Fl_Menu_Item sub{};
            sub.text = labels_[li++].c_str();
            sub.flags = FL_SUBMENU;
            sub.labelfont_ = kFont;
            sub.labelsize_ = px(kFontSize);
            items_.push_back(sub);
            for (const auto& it : p.items) {
                Fl_Menu_Item item{};
                item.text = labels_[li++].c_str();
                item.callback_ = menu_cb;
                item.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(it.id));
                item.labelfont_ = kFont;
                item.labelsize_ = px(kFontSize);
                items_.push_back(item);
            }
            items_.push_back(Fl_Menu_Item{});  // end of the popup
        }
        items_.push_back(Fl_Menu_Item{});  // end of the bar
    }

    HWND hwnd_;
    int menuH_ = 0;
    Fl_Menu_Bar* bar_ = nullptr;
    Canvas* canvas_ = nullptr;
    std::vector<std::string> labels_;  // complete before items_ points into it
    std::vector<Fl_Menu_Item> items_;
    std::vector<size_t> popupAt_;  // where each popup's title is in items_
    std::vector<int> popupKey_;    // its mnemonic, lower case
};

// ---- Dialogs

// A window that takes Enter and Escape before any of its widgets can: Enter presses the default
// button and Escape reaches the dialog as IDCANCEL, whichever control has the focus.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(HWND hdlg, int x, int y, int w, int h)
        : Fl_Double_Window(x, y, w, h), hdlg_(hdlg) {
        callback(close_cb);
    }

    HWND hdlg() const { return hdlg_; }

    int handle(int e) override {
        if (e == FL_KEYBOARD || e == FL_SHORTCUT) {
            int k = Fl::event_key();
            if (is_enter(k)) {
                input_key(hdlg_, VK_RETURN, mods_now());
                return 1;
            }
            if (k == FL_Escape) {
                input_key(hdlg_, VK_ESCAPE, mods_now());
                return 1;
            }
        }
        return Fl_Double_Window::handle(e);
    }

private:
    static void close_cb(Fl_Widget* w, void*) { close_or_escape(static_cast<DialogWindow*>(w)->hdlg_); }

    HWND hdlg_;
};

// The default push button: drawn with the heavier frame that marks it, and blind to Enter, which
// the dialog window hands to the layer.
class DefaultButton : public Fl_Button {
public:
    DefaultButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    int handle(int e) override {
        if ((e == FL_SHORTCUT || e == FL_KEYBOARD) && is_enter(Fl::event_key())) return 0;
        return Fl_Button::handle(e);
    }
    void draw() override {
        Fl_Button::draw();
        fl_color(FL_BLACK);
        for (int i = 0; i < gScale; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
    }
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

struct OpenDialog {
    DialogWindow* win = nullptr;
    std::vector<HWND> controls;
};

struct State {
    std::unordered_map<HWND, MainWindow*> mains;
    std::unordered_map<HWND, OpenDialog> dialogs;
    std::unordered_map<HWND, Fl_Widget*> controls;
    std::unordered_set<HWND> stale;  // controls changed since they were last shown
    bool displayOpen = false;
};

State& st() {
    static State s;
    return s;
}

void style_widget(Fl_Widget* w) {
    w->labelfont(kFont);
    w->labelsize(px(kDialogFontSize));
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
            wdg = new Fl_Button(x, y, w, h);
            wdg->callback(button_cb, c.hwnd);
            break;
        case ControlKind::DefPushButton:
            wdg = new DefaultButton(x, y, w, h);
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
    }
    style_widget(wdg);
    if (c.kind != ControlKind::ListBox) wdg->copy_label(label_text(c.text).c_str());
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
        default:
            break;
    }
}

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

// The window on screen for a layer window or dialog, or null.
Fl_Window* window_of(HWND h) {
    if (!h) return nullptr;
    auto m = st().mains.find(h);
    if (m != st().mains.end()) return m->second->shown() ? m->second : nullptr;
    auto d = st().dialogs.find(h);
    if (d != st().dialogs.end()) return d->second.win->shown() ? d->second.win : nullptr;
    return nullptr;
}

// Where a window of size w x h goes: at (dx, dy) in the owner's client area, or centred on the
// screen without one.
void place(HWND owner, int dx, int dy, int w, int h, int* x, int* y) {
    if (owner) {
        auto m = st().mains.find(owner);
        if (m != st().mains.end() && m->second->shown()) {
            *x = m->second->x() + dx;
            *y = m->second->y() + m->second->menu_height() + dy;
            return;
        }
        auto d = st().dialogs.find(owner);
        if (d != st().dialogs.end() && d->second.win->shown()) {
            *x = d->second.win->x() + dx;
            *y = d->second.win->y() + dy;
            return;
        }
    }
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh);
    *x = sx + std::max(0, (sw - w) / 2);
    *y = sy + std::max(0, (sh - h) / 2);
}

// Waits for events and handles them, then draws what they damaged. FLTK would draw only at the
// start of its next wait, and an uncovered window tells the layer so from its draw (see
// MainWindow::draw): without the flush here, that news would sit behind the next event.
void await_events() {
    Fl::wait();
    Fl::flush();
}

// Runs a modal window of our own until it is hidden; windows uncovered meanwhile repaint.
void run_modal(Fl_Window* w) {
    refresh_stale();
    w->set_modal();
    w->show();
    while (w->shown()) {
        await_events();
        pump_paints();
    }
}

// ---- Message boxes

// The stop sign that MB_ICONSTOP asks for: a red octagon with a white rim and bar.
class StopIcon : public Fl_Widget {
public:
    StopIcon(int x, int y) : Fl_Widget(x, y, px(32), px(32)) {}
    void draw() override {
        double half = w() / 2.0, unit = w() / 32.0;
        auto octagon = [&](double inset) {
            double cx = x() + half, cy = y() + half, r = half - inset * unit, k = r * 0.4142;
            fl_begin_polygon();
            fl_vertex(cx - k, cy - r);
            fl_vertex(cx + k, cy - r);
            fl_vertex(cx + r, cy - k);
            fl_vertex(cx + r, cy + k);
            fl_vertex(cx + k, cy + r);
            fl_vertex(cx - k, cy + r);
            fl_vertex(cx - r, cy + k);
            fl_vertex(cx - r, cy - k);
            fl_end_polygon();
        };
        fl_color(128, 0, 0);
        octagon(0);
        fl_color(255, 255, 255);
        octagon(1.5);
        fl_color(220, 0, 0);
        octagon(3);
        fl_color(255, 255, 255);
        fl_rectf(x() + px(7), y() + px(13), px(18), px(6));
    }
};

class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(int w, int h) : Fl_Double_Window(w, h) {}
    int handle(int e) override {
        // Escape and Enter both answer OK: the box has no other answer.
        if ((e == FL_KEYBOARD || e == FL_SHORTCUT) &&
            (Fl::event_key() == FL_Escape || is_enter(Fl::event_key()))) {
            hide();
            return 1;
        }
        return Fl_Double_Window::handle(e);
    }
};

// A message box centred over `over` (null: the screen).
int message_box_over(Fl_Window* over, const char* text, const char* caption) {
    std::string shown = label_text(text ? text : "");
    std::string title = utf8(caption ? caption : "");

    const int widest = px(360);
    fl_font(kFont, px(kFontSize));
    int tw = widest, th = 0;
    fl_measure(shown.c_str(), tw, th);
    if (tw > widest) {
        tw = widest;
        th = 0;
        fl_measure(shown.c_str(), tw, th);
    }
    // FLTK draws a left-aligned label 3 pixels in from each side of its box.
    int textW = std::max(tw, px(120)) + 6, textH = std::max(th, px(32));
    int w = px(20 + 32 + 16) + textW + px(20);
    int h = px(20) + textH + px(16 + 26 + 14);
    int x, y;
    place(nullptr, 0, 0, w, h, &x, &y);
    if (over) {
        x = over->x() + (over->w() - w) / 2;
        y = over->y() + (over->h() - h) / 2;
    }

    Fl_Group::current(nullptr);
    MessageWindow win(w, h);
    win.position(x, y);
    win.copy_label(title.c_str());
    new StopIcon(px(20), px(20));
    auto* msg = new Fl_Box(px(20 + 32 + 16), px(20), textW, textH);
    msg->box(FL_NO_BOX);
    msg->labelfont(kFont);
    msg->labelsize(px(kFontSize));
    msg->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    msg->copy_label(shown.c_str());
    auto* ok = new Fl_Button((w - px(80)) / 2, h - px(14 + 26), px(80), px(26), "OK");
    style_widget(ok);
    ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
    win.end();
    win.callback([](Fl_Widget* wdg, void*) { wdg->hide(); });
    run_modal(&win);
    return IDOK;
}

int message_box(HWND owner, const char* text, const char* caption, UINT type) {
    (void)type;  // the program only ever asks for OK with the stop icon
    return message_box_over(window_of(owner), text, caption);
}

// ---- The file chooser

// A filter pattern in FLTK's terms: "*.*" means every file, as it does for the program; several
// patterns joined by ';' become one {a,b} pattern.
std::string fltk_pattern(const std::string& p) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t semi = p.find(';', start);
        std::string part = p.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (part == "*.*") part = "*";
        if (!part.empty()) parts.push_back(part);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (parts.empty()) return "*";
    if (parts.size() == 1) return parts[0];
    std::string out = "{";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out + "}";
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A filter's name for FLTK, which takes the pattern from the first parentheses of the name: the
// program's own "(*.*)" goes, and the pattern FLTK is to use follows.
std::string filter_name(const std::string& desc, const std::string& pattern) {
    std::string name = utf8(desc);
    size_t open = name.rfind('(');
    if (open != std::string::npos && !name.empty() && name.back() == ')') name.erase(open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::replace(name.begin(), name.end(), '(', '[');
    std::replace(name.begin(), name.end(), ')', ']');
    std::replace(name.begin(), name.end(), '\t', ' ');
    return name + " (" + fltk_pattern(pattern) + ")";
}

template <class T>
T* find_widget(Fl_Group* g) {
    for (int i = 0; i < g->children(); ++i) {
        Fl_Widget* c = g->child(i);
        if (auto* t = dynamic_cast<T*>(c)) return t;
        if (Fl_Group* sub = c->as_group())
            if (T* t = find_widget<T>(sub)) return t;
    }
    return nullptr;
}

// The chooser's name field navigates and completes at every keystroke, and a '/' typed at the
// start of an absolute path empties the field. Keys typed there now only edit the text; Enter,
// a paste and the path buttons still go to the chooser, which opens a typed directory or takes a
// typed file.
struct TypedPath {
    Fl_File_Chooser* fc = nullptr;
    Fl_Callback* chooser = nullptr;
    void* data = nullptr;
    Fl_Widget* ok = nullptr;
    bool save = false;
    std::string caption;  // the program's bytes
};

void typed_path_cb(Fl_Widget* w, void* d) {
    auto* t = static_cast<TypedPath*>(d);
    if (Fl::event() == FL_KEYBOARD && !is_enter(Fl::event_key())) {
        const char* v = static_cast<Fl_Input*>(w)->value();
        if (t->ok) {
            if (v && *v) t->ok->activate();
            else t->ok->deactivate();
        }
        return;
    }
    // A name typed without a directory belongs to the directory the chooser shows (FLTK would
    // take it from the process's current directory).
    auto* input = static_cast<Fl_Input*>(w);
    const char* v = input->value();
    const char* dir = t->fc ? t->fc->directory() : nullptr;
    if (Fl::event() == FL_KEYBOARD && v && *v && *v != '/' && *v != '~' && *v != '$' && dir && *dir) {
        std::string full = std::string(dir) + (dir[std::strlen(dir) - 1] == '/' ? "" : "/") + v;
        input->value(full.c_str());
        v = input->value();
    }
    // A file to open must exist: say so in our own message box, captioned as the chooser is
    // (FLTK's would have neither caption nor our look), and leave the chooser open.
    if (Fl::event() == FL_KEYBOARD && !t->save && v && *v && *v != '~' && *v != '$') {
        struct stat sb;
        if (stat(v, &sb) != 0) {
            std::string text = std::string(v) + " does not exist";
            message_box_over(w->window(), text.c_str(), t->caption.c_str());
            return;
        }
    }
    if (t->chooser) t->chooser(w, t->data);
}

// Draws a window made at scale 1 at the user interface's scale: every widget's place, size and
// text times the scale.
void scale_window(Fl_Window* win) {
    if (gScale == 1) return;
    std::vector<Fl_Widget*> all;
    std::vector<Fl_Group*> groups;
    std::vector<Fl_Group*> todo{win};
    while (!todo.empty()) {
        Fl_Group* g = todo.back();
        todo.pop_back();
        groups.push_back(g);
        for (int i = 0; i < g->children(); ++i) {
            Fl_Widget* c = g->child(i);
            all.push_back(c);
            if (Fl_Group* sub = c->as_group()) todo.push_back(sub);
        }
    }
    // Fl_Widget's own resize: a group's would move its children a second time.
    for (Fl_Widget* c : all) {
        c->Fl_Widget::resize(px(c->x()), px(c->y()), px(c->w()), px(c->h()));
        c->labelsize(static_cast<Fl_Fontsize>(px(c->labelsize())));
        if (auto* in = dynamic_cast<Fl_Input_*>(c)) in->textsize(static_cast<Fl_Fontsize>(px(in->textsize())));
        if (auto* br = dynamic_cast<Fl_Browser_*>(c)) br->textsize(static_cast<Fl_Fontsize>(px(br->textsize())));
        if (auto* fb = dynamic_cast<Fl_File_Browser*>(c)) fb->iconsize(static_cast<uchar>(std::min(255, px(fb->iconsize()))));
        if (auto* m = dynamic_cast<Fl_Menu_*>(c)) m->textsize(static_cast<Fl_Fontsize>(px(m->textsize())));
    }
    win->Fl_Widget::resize(win->x(), win->y(), px(win->w()), px(win->h()));
    for (Fl_Group* g : groups) g->init_sizes();
    win->size_range(px(win->w()) / 2, px(win->h()) / 2);
}

bool file_dialog(const FileRequest& req, std::string* path) {
    std::string caption = req.title.empty() ? (req.save ? "Save As" : "Open") : req.title;
    std::string title = utf8(caption);
    if (!req.rejected.empty()) message_box(req.owner, req.rejected.c_str(), caption.c_str(), MB_OK);

    std::string filters;
    for (const auto& f : req.filters) {
        if (!filters.empty()) filters += '\t';
        filters += filter_name(f.first, f.second);
    }
    std::string name = req.initialName;
    bool nameIsFilter = has_wildcard(name);
    if (nameIsFilter) {
        // A starting "name" such as *.csv is a filter, as the program means it.
        filters = "Files (" + fltk_pattern(name) + ")" + (filters.empty() ? "" : "\t" + filters);
        name.clear();
    }
    if (filters.empty()) filters = "All Files (*)";

    std::string dir = req.initialDir;
    if (dir.empty()) {
        char cwd[PATH_MAX];
        dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }

    Fl_Group::current(nullptr);
    Fl_File_Chooser fc(dir.c_str(), filters.c_str(),
                       req.save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE, title.c_str());
    if (req.filterIndex >= 1 && static_cast<size_t>(req.filterIndex) <= req.filters.size())
        fc.filter_value(req.filterIndex - 1 + (nameIsFilter ? 1 : 0));
    if (!name.empty()) {
        std::string start = (name[0] == '/') ? name : dir + "/" + name;
        fc.value(start.c_str());
    }
    refresh_stale();

    // The chooser's window, reached through a widget the chooser makes public.
    TypedPath typed;
    typed.fc = &fc;
    typed.save = req.save;
    typed.caption = caption;
    if (Fl_Window* w = fc.newButton ? fc.newButton->window() : nullptr) {
        scale_window(w);
        if (Fl_File_Input* input = find_widget<Fl_File_Input>(w)) {
            typed.chooser = input->callback();
            typed.data = input->user_data();
            typed.ok = find_widget<Fl_Return_Button>(w);
            input->callback(typed_path_cb, &typed);
        }
        if (Fl_Window* o = window_of(req.owner))
            w->position(std::max(0, o->x() + (o->w() - w->w()) / 2),
                        std::max(0, o->y() + (o->h() - w->h()) / 2));
    }
    fc.show();

    while (fc.shown()) {
        await_events();
        pump_paints();
    }
    const char* v = fc.value();
    if (!v || !*v) return false;
    // A name still without a directory (the OK button took it) belongs there too.
    std::string chosen = v;
    if (chosen[0] != '/' && fc.directory() && *fc.directory())
        chosen = std::string(fc.directory()) + "/" + chosen;
    *path = chosen;
    return true;
}

// ---- The colour chooser

// The basic colours: the 16 standard ones in the first two rows (the light grey before the dark),
// then lighter and darker shades of eight hues.
const int kStandardOrder[16] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15};
const COLORREF kShades[32] = {
    RGB(255, 128, 128), RGB(255, 192, 128), RGB(255, 255, 128), RGB(128, 255, 128),
    RGB(128, 255, 255), RGB(128, 192, 255), RGB(128, 128, 255), RGB(255, 128, 255),
    RGB(255, 128, 0),   RGB(192, 128, 64),  RGB(128, 255, 0),   RGB(0, 255, 128),
    RGB(0, 128, 255),   RGB(0, 64, 128),    RGB(128, 0, 255),   RGB(255, 0, 128),
    RGB(128, 64, 0),    RGB(128, 64, 64),   RGB(64, 128, 0),    RGB(0, 128, 64),
    RGB(0, 64, 64),     RGB(64, 64, 128),   RGB(64, 0, 128),    RGB(128, 0, 64),
    RGB(64, 0, 0),      RGB(64, 32, 0),     RGB(0, 64, 0),      RGB(0, 64, 32),
    RGB(0, 0, 64),      RGB(32, 32, 64),    RGB(64, 0, 64),     RGB(64, 64, 64),
};

// The chooser's groups, in Tab order: the basic colours, the custom colours, OK and Cancel.
enum ColorFocus { kFocusBasic, kFocusCustom, kFocusOk, kFocusCancel, kFocusCount };
constexpr int kColorCols = 8, kBasicCount = 48, kCustomCount = 16;

class Swatch : public Fl_Widget {
public:
    Swatch(int x, int y, int w, int h, COLORREF c) : Fl_Widget(x, y, w, h), color_(c) {}
    COLORREF rgb() const { return color_; }
    bool chosen = false;
    bool focused = false;  // the keyboard's place in its grid, while the grid has the focus

    void draw() override {
        int b = px(1);
        fl_color(chosen ? FL_BLACK : FL_BACKGROUND_COLOR);
        fl_rectf(x(), y(), w(), h());
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x() + 2 * b, y() + 2 * b, w() - 4 * b, h() - 4 * b);
        fl_draw_box(FL_DOWN_BOX, x() + 2 * b, y() + 2 * b, w() - 4 * b, h() - 4 * b,
                    FL_BACKGROUND_COLOR);
        fl_color(GetRValue(color_), GetGValue(color_), GetBValue(color_));
        fl_rectf(x() + 4 * b, y() + 4 * b, w() - 8 * b, h() - 8 * b);
        if (focused) {
            fl_color(FL_BLACK);
            fl_line_style(FL_DOT, b);
            fl_rect(x() + 2 * b, y() + 2 * b, w() - 4 * b, h() - 4 * b);
            fl_line_style(0);
        }
    }
    int handle(int e) override;

private:
    COLORREF color_;
};

// The colour chooser. By keyboard: the arrows move among the swatches of the focused grid and
// choose the one they reach, Home and End go to its first and last, Tab and Shift+Tab go from
// group to group, Enter takes the colour (Cancel when it has the focus) and Escape cancels.
class ColorWindow : public Fl_Double_Window {
public:
    ColorWindow(int w, int h) : Fl_Double_Window(w, h) {}
    std::vector<Swatch*> swatches;  // the basic colours, then the custom ones
    Fl_Button* ok = nullptr;
    Fl_Button* cancel = nullptr;
    COLORREF current = 0;
    bool accepted = false;
    int focus = kFocusBasic;
    int cell[2] = {0, 0};  // the keyboard's swatch in each grid

    void choose(Swatch* s) {
        current = s->rgb();
        for (Swatch* o : swatches) {
            if (o->chosen != (o == s)) {
                o->chosen = o == s;
                o->redraw();
            }
        }
        for (size_t i = 0; i < swatches.size(); ++i) {
            if (swatches[i] != s) continue;
            bool basic = i < kBasicCount;
            cell[basic ? 0 : 1] = static_cast<int>(basic ? i : i - kBasicCount);
            set_focus(basic ? kFocusBasic : kFocusCustom);
        }
    }
    void finish(bool yes) {
        accepted = yes;
        hide();
    }
    void set_focus(int f) {
        focus = f;
        for (size_t i = 0; i < swatches.size(); ++i) {
            bool basic = i < kBasicCount;
            int at = static_cast<int>(basic ? i : i - kBasicCount);
            bool on = (focus == (basic ? kFocusBasic : kFocusCustom)) && at == cell[basic ? 0 : 1];
            if (swatches[i]->focused != on) {
                swatches[i]->focused = on;
                swatches[i]->redraw();
            }
        }
        if (focus == kFocusOk) Fl::focus(ok);
        else if (focus == kFocusCancel) Fl::focus(cancel);
        else Fl::focus(this);
        if (ok) ok->redraw();
        if (cancel) cancel->redraw();
    }
    int handle(int e) override {
        if (e == FL_KEYBOARD || e == FL_SHORTCUT) {
            int k = Fl::event_key();
            if (is_enter(k)) {
                finish(focus != kFocusCancel);
                return 1;
            }
            if (k == FL_Escape) {
                finish(false);
                return 1;
            }
            if (e == FL_KEYBOARD && key(k)) return 1;
        }
        return Fl_Double_Window::handle(e);
    }

private:
    bool key(int k) {
        if (k == FL_Tab) {
            bool back = Fl::event_state() & FL_SHIFT;
            set_focus((focus + (back ? kFocusCount - 1 : 1)) % kFocusCount);
            return true;
        }
        if (focus != kFocusBasic && focus != kFocusCustom) {
            if (k == FL_Left || k == FL_Right) {
                set_focus(focus == kFocusOk ? kFocusCancel : kFocusOk);
                return true;
            }
            return false;
        }
        int g = focus == kFocusBasic ? 0 : 1;
        int n = g == 0 ? kBasicCount : kCustomCount, at = cell[g];
        switch (k) {
            case FL_Left: at = at > 0 ? at - 1 : at; break;
            case FL_Right: at = at + 1 < n ? at + 1 : at; break;
            case FL_Up: at = at >= kColorCols ? at - kColorCols : at; break;
            case FL_Down: at = at + kColorCols < n ? at + kColorCols : at; break;
            case FL_Home: at = 0; break;
            case FL_End: at = n - 1; break;
            case ' ': break;
            default: return false;
        }
        choose(swatches[static_cast<size_t>(g == 0 ? at : kBasicCount + at)]);
        return true;
    }
};

int Swatch::handle(int e) {
    if (e == FL_PUSH) {
        auto* cw = static_cast<ColorWindow*>(window());
        cw->choose(this);
        if (Fl::event_clicks()) cw->finish(true);  // a double click is OK
        return 1;
    }
    return Fl_Widget::handle(e);
}

bool choose_color(const ColorRequest& req, COLORREF* result) {
    const int cellSize = px(24), margin = px(10);
    const int gridW = kColorCols * cellSize;
    const int w = margin + gridW + margin;
    int y = margin;

    Fl_Group::current(nullptr);
    ColorWindow win(w, 0);
    win.copy_label("Color");
    auto heading = [&](const char* text) {
        auto* b = new Fl_Box(margin, y, gridW, px(18), text);
        b->box(FL_NO_BOX);
        b->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        style_widget(b);
        y += px(20);
    };
    auto grid = [&](const COLORREF* colors, int n) {
        for (int i = 0; i < n; ++i) {
            auto* s = new Swatch(margin + (i % kColorCols) * cellSize,
                                 y + (i / kColorCols) * cellSize, cellSize, cellSize,
                                 colors[i] & 0x00FFFFFF);
            win.swatches.push_back(s);
        }
        y += ((n + kColorCols - 1) / kColorCols) * cellSize + px(8);
    };
    heading("Basic colors:");
    COLORREF basic[kBasicCount];
    for (int i = 0; i < 16; ++i) basic[i] = standard_color(kStandardOrder[i]);
    std::copy(std::begin(kShades), std::end(kShades), basic + 16);
    grid(basic, kBasicCount);
    heading("Custom colors:");
    COLORREF custom[kCustomCount];
    for (int i = 0; i < kCustomCount; ++i) custom[i] = req.custom ? req.custom[i] : RGB(255, 255, 255);
    grid(custom, kCustomCount);
    y += px(4);
    win.ok = new Fl_Button(margin, y, px(80), px(26), "OK");
    win.cancel = new Fl_Button(w - margin - px(80), y, px(80), px(26), "Cancel");
    style_widget(win.ok);
    style_widget(win.cancel);
    win.ok->callback([](Fl_Widget* b, void*) { static_cast<ColorWindow*>(b->window())->finish(true); });
    win.cancel->callback(
        [](Fl_Widget* b, void*) { static_cast<ColorWindow*>(b->window())->finish(false); });
    y += px(26) + margin;
    win.end();
    win.size(w, y);
    win.callback([](Fl_Widget* wdg, void*) { static_cast<ColorWindow*>(wdg)->finish(false); });

    win.current = req.preselect ? (req.initial & 0x00FFFFFF) : RGB(0, 0, 0);
    for (size_t i = 0; i < win.swatches.size(); ++i) {
        Swatch* s = win.swatches[i];
        if (s->rgb() == win.current) {
            s->chosen = true;
            bool basic = i < kBasicCount;
            win.cell[basic ? 0 : 1] = static_cast<int>(basic ? i : i - kBasicCount);
            win.focus = basic ? kFocusBasic : kFocusCustom;
            break;
        }
    }
    int x, wy;
    place(req.owner, px(20), px(20), w, y, &x, &wy);
    win.position(x, wy);
    refresh_stale();
    win.set_modal();
    win.show();
    win.set_focus(win.focus);
    while (win.shown()) {
        await_events();
        pump_paints();
    }
    if (!win.accepted) return false;
    *result = win.current;
    return true;
}

// ---- The backend's calls

void window_created(HWND h) {
    WindowView v = window_view(h);
    int menuH = (v.menu && !v.menu->popups.empty()) ? px(kMenuBarH) : 0;
    Fl_Group::current(nullptr);  // a window made inside a group would become its child
    auto* w = new MainWindow(h, std::max(1, px(v.clientW)), std::max(1, px(v.clientH)) + menuH);
    w->build(v);
    st().mains[h] = w;
}

void window_shown(HWND h, bool visible) {
    auto it = st().mains.find(h);
    if (it == st().mains.end()) return;
    if (visible) it->second->show();
    else it->second->hide();
}

void window_destroyed(HWND h) {
    auto it = st().mains.find(h);
    if (it == st().mains.end()) return;
    it->second->hide();
    Fl::delete_widget(it->second);
    st().mains.erase(it);
}

void present(HWND h) {
    auto it = st().mains.find(h);
    if (it != st().mains.end()) it->second->present();
}

void wait(HWND modal) {
    (void)modal;  // FLTK's own modal window already keeps input to the innermost dialog
    refresh_stale();
    if (!Fl::first_window()) {
        // Nothing on screen can wake us; look again shortly rather than block for good.
        Fl::wait(0.1);
        return;
    }
    await_events();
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
    // The keyboard starts at the first control the template gives a tab stop, else at the first
    // list box (the dialog's choice: a bus can be typed at once), else where FLTK puts it.
    Fl_Widget* first = nullptr;
    Fl_Widget* firstList = nullptr;
    for (const ControlView& c : dialog_controls(hdlg)) {
        Fl_Widget* wdg = make_control(c);
        st().controls[c.hwnd] = wdg;
        od.controls.push_back(c.hwnd);
        bool shown = (c.style & WS_VISIBLE) != 0;
        if (!first && shown && (c.style & WS_TABSTOP)) first = wdg;
        if (!firstList && shown && c.kind == ControlKind::ListBox) firstList = wdg;
    }
    od.win->end();
    od.win->set_modal();
    od.win->show();
    if (Fl_Widget* f = first ? first : firstList) f->take_focus();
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

const Backend kFltk = {
    .name = "fltk",
    .window_created = window_created,
    .window_shown = window_shown,
    .window_destroyed = window_destroyed,
    .present = present,
    .wait = wait,
    .dialog_opened = dialog_opened,
    .dialog_closed = dialog_closed,
    .control_changed = control_changed,
    .message_box = message_box,
    .file_dialog = file_dialog,
    .choose_color = choose_color,
};

}  // namespace

void fltk_install() { set_backend(&kFltk); }

namespace {

// Xft.dpi from the resources the desktop put on the screen's root window, or 0.
double xft_dpi(Display* d) {
    const char* db = XResourceManagerString(d);
    if (!db) return 0;
    for (const char* line = db; line && *line;) {
        const char* next = std::strchr(line, '\n');
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) return std::atof(line + 8);
        line = next ? next + 1 : nullptr;
    }
    return 0;
}

double screen_dpi(Display* d) {
    int scr = DefaultScreen(d);
    int mm = DisplayWidthMM(d, scr);
    return mm > 0 ? DisplayWidth(d, scr) * 25.4 / mm : 0;
}

}  // namespace

bool fltk_open_display(std::string* error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *error = "no display: DISPLAY is not set (zavrikon-render draws charts without one)";
        return false;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        *error = std::string("cannot open the display \"") + name + "\"";
        return false;
    }
    fl_open_display(d);
    // The chart's pixels must reach the screen as they are: a true-colour visual, and our own
    // integer scale in place of FLTK's.
    Fl::visual(FL_RGB);
#if FL_ABI_VERSION >= 10400
    for (int i = 0; i < Fl::screen_count(); ++i) Fl::screen_scale(i, 1.0f);
#endif
    std::string warning;
    gScale = choose_ui_scale(std::getenv("ZAVRIKON_SCALE"), xft_dpi(d), screen_dpi(d), &warning);
    if (!warning.empty()) std::fprintf(stderr, "zavrikon: %s\n", warning.c_str());
    set_surface_scale(gScale);
    Fl::scrollbar_size(px(Fl::scrollbar_size()));
    // The desktop's name for our windows (WM_CLASS "zavrikon", "Zavrikon"): its launcher entry
    // matches them by it.
    Fl_Window::default_xclass("zavrikon");
    Fl::set_font(kFont, " DejaVu Sans");
    Fl::set_font(kListFont, " DejaVu Sans Mono");
    st().displayOpen = true;
    return true;
}

int ui_scale() { return gScale; }

std::vector<TemplateText> fltk_template_texts(int scale) {
    std::vector<TemplateText> out;
    int kept = gScale;
    gScale = scale;
    fl_font(kFont, px(kDialogFontSize));
    const int lineH = fl_height();
    for (const DialogTemplate& t : resources().dialogs) {
        for (const ControlTemplate& c : t.controls) {
            if (c.kind == ControlKind::ListBox || c.text.empty()) continue;
            TemplateText r;
            r.dialog = t.name;
            r.text = c.text;
            int w = px(c.cx * 2), h = px(c.cy * 2);
            bool wraps = c.kind == ControlKind::Static;
            // The room each kind of control leaves its text, as the widgets above draw it.
            switch (c.kind) {
                case ControlKind::Static:
                    r.roomW = w;
                    r.roomH = h;
                    break;
                case ControlKind::PushButton:
                case ControlKind::DefPushButton:
                    r.roomW = w - Fl::box_dw(FL_UP_BOX);
                    r.roomH = h - Fl::box_dh(FL_UP_BOX);
                    break;
                case ControlKind::AutoRadioButton:
                    // The round mark is the text's size, 2 pixels in, with 2 pixels after it.
                    r.roomW = w - px(kDialogFontSize) - 4;
                    r.roomH = h;
                    break;
                case ControlKind::ListBox:
                    break;
            }
            std::string text = label_text(c.text);
            std::string plain;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '&' && i + 1 < text.size()) ++i;
                plain += text[i];
            }
            int tw = wraps ? r.roomW : 0, th = 0;
            fl_measure(plain.c_str(), tw, th, 0);
            r.textW = tw;
            r.textH = th;
            r.lineH = lineH;
            // The lines as the text wraps: as many words to a line as fit.
            std::string line;
            size_t at = 0;
            while (at <= plain.size()) {
                size_t end = plain.find(' ', at);
                if (end == std::string::npos) end = plain.size();
                std::string word = plain.substr(at, end - at);
                std::string longer = at == 0 ? word : line + " " + word;
                if (wraps && !line.empty() && fl_width(longer.c_str()) > r.roomW) {
                    r.lines.push_back(line);
                    line = word;
                } else {
                    line = longer;
                }
                at = end + 1;
            }
            if (!line.empty()) r.lines.push_back(line);
            // Where FLTK puts the lines' ink: a static's from the top, a button's centred.
            int n = static_cast<int>(r.lines.size());
            int ypos = wraps ? lineH : (r.roomH - n * lineH) / 2 + lineH;
            r.inkTop.clear();
            r.inkBottom.clear();
            for (const std::string& l : r.lines) {
                int dx = 0, dy = 0, iw = 0, ih = 0;
                fl_text_extents(l.c_str(), dx, dy, iw, ih);
                int baseline = ypos - fl_descent();
                r.inkTop.push_back(baseline + dy);
                r.inkBottom.push_back(baseline + dy + ih);
                ypos += lineH;
            }
            out.push_back(r);
        }
    }
    gScale = kept;
    return out;
}

}  // namespace plat
