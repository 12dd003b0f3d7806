// The colour chooser: basic and custom colours in grids of swatches, by mouse and by keyboard.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common.h"

namespace plat::fltk {

namespace {

// The basic colours: the 16 standard ones in the first two rows (the light grey before the dark),
// then lighter and darker shades of eight hues.
const int kStandardOrder[16] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15};
// These fill the basic grid from index 16 on, four rows of eight. choose_color copies the whole
// table into a fixed array, so its 32 entries and the 16 standard colours must together make
// kBasicCount.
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
// With eight columns the basic grid has six rows and the custom grid two. Both share one swatch
// list, so custom swatch i sits at index 48 + i.
constexpr int kColorCols = 8, kBasicCount = 48, kCustomCount = 16;

class Swatch : public Fl_Widget {
public:
    Swatch(int x, int y, int w, int h, COLORREF c) : Fl_Widget(x, y, w, h), color_(c) {}
    COLORREF rgb() const { return color_; }
    bool chosen = false;
    bool focused = false;  // the keyboard's place in its grid, while the grid has the focus

    // Paints from the outside in. At scale 1 a 24-pixel cell gets a 2-pixel outer ring, a 20-pixel
    // sunken box and a 16-pixel square of colour. The ring is painted even when the swatch is not
    // chosen, in the background colour, which wipes out an earlier black one.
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
            // The line style is shared drawing state in FLTK, so it goes back to solid before
            // anything else is drawn.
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
    // Each grid keeps its own place, so leaving a grid with Tab and coming back returns to the
    // same swatch.
    int cell[2] = {0, 0};  // the keyboard's swatch in each grid

    // Makes `s` the single marked swatch and its colour the answer. Mouse and keyboard both come
    // through here, so a click also moves the keyboard's place.
    void choose(Swatch* s) {
        current = s->rgb();
        for (Swatch* o : swatches) {
            if (o->chosen != (o == s)) {
                o->chosen = o == s;
                o->redraw();
            }
        }
        // The position in the list tells which grid `s` is in: index 50 is custom cell 2. The cell
        // is stored before set_focus, which reads it to decide which swatch gets the dotted frame.
        for (size_t i = 0; i < swatches.size(); ++i) {
            if (swatches[i] != s) continue;
            bool basic = i < kBasicCount;
            cell[basic ? 0 : 1] = static_cast<int>(basic ? i : i - kBasicCount);
            set_focus(basic ? kFocusBasic : kFocusCustom);
        }
    }
    // Hiding the window is what ends the waiting loop in choose_color, which then reads
    // `accepted`.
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
    // Keys are looked at before FLTK's own handling, whose Tab and arrow navigation would move the
    // focus between widgets without updating `focus`.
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
            // Going back adds 3 instead of taking away 1, so the remainder is never negative: from
            // the basic colours (0), Shift+Tab gives 3 % 4 = 3, Cancel.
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
        // Left and Right run on across row ends, so Right from cell 7 goes to cell 8. A move that
        // would leave the grid keeps the place: Down from basic cell 44 would be 52, past 47, and
        // stays at 44.
        switch (k) {
            case FL_Left: at = at > 0 ? at - 1 : at; break;
            case FL_Right: at = at + 1 < n ? at + 1 : at; break;
            case FL_Up: at = at >= kColorCols ? at - kColorCols : at; break;
            case FL_Down: at = at + kColorCols < n ? at + kColorCols : at; break;
            case FL_Home: at = 0; break;
            case FL_End: at = n - 1; break;
            // Tab moves the dotted frame without choosing, so Space chooses the swatch under it.
            case ' ': break;
            default: return false;
        }
        choose(swatches[static_cast<size_t>(g == 0 ? at : kBasicCount + at)]);
        return true;
    }
};

int Swatch::handle(int e) {
    if (e == FL_PUSH) {
        // The cast holds because swatches are created only as children of a ColorWindow.
        auto* cw = static_cast<ColorWindow*>(window());
        cw->choose(this);
        if (Fl::event_clicks()) cw->finish(true);  // a double click is OK
        return 1;
    }
    return Fl_Widget::handle(e);
}

}  // namespace

// Runs the chooser until it is closed. `*result` is written only when the colour is accepted;
// otherwise the caller's value is left alone.
bool choose_color(const ColorRequest& req, COLORREF* result) {
    const int cellSize = px(24), margin = px(10);
    const int gridW = kColorCols * cellSize;
    const int w = margin + gridW + margin;
    int y = margin;

    // With no current group, the window stays top-level. Its constructor then makes it the current
    // group, so the widgets made before win.end() become its children and are deleted with it.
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
            // Cell 13 lands in column 5 of row 1. The top byte of the colour is dropped here and
            // from the initial colour, so the two compare by red, green and blue alone.
            auto* s = new Swatch(margin + (i % kColorCols) * cellSize,
                                 y + (i / kColorCols) * cellSize, cellSize, cellSize,
                                 colors[i] & 0x00FFFFFF);
            win.swatches.push_back(s);
        }
        // The row count rounds up, so a partly filled last row would still get its full height.
        y += ((n + kColorCols - 1) / kColorCols) * cellSize + px(8);
    };
    heading("Basic colors:");
    COLORREF basic[kBasicCount];
    for (int i = 0; i < 16; ++i) basic[i] = standard_color(kStandardOrder[i]);
    std::copy(std::begin(kShades), std::end(kShades), basic + 16);
    grid(basic, kBasicCount);
    heading("Custom colors:");
    COLORREF custom[kCustomCount];
    // Without custom colours from the caller the grid is white; otherwise the caller's array must
    // hold 16 entries.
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
    // The height is known only now that `y` has passed each row: at scale 1 the window is 212 by
    // 298.
    win.size(w, y);
    win.callback([](Fl_Widget* wdg, void*) { static_cast<ColorWindow*>(wdg)->finish(false); });

    win.current = req.preselect ? (req.initial & 0x00FFFFFF) : RGB(0, 0, 0);
    // The first match wins, so a colour found in both grids is marked among the basic ones. If
    // none matches, no swatch is marked, but OK still returns the initial colour.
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
    centre_over_main(req.owner, w, y, &x, &wy);
    win.position(x, wy);
    refresh_stale();
    win.set_modal();
    win.show();
    // The search above set only fields; this draws the dotted frame and gives the window the
    // keyboard, once it is on screen.
    win.set_focus(win.focus);
    while (win.shown()) {
        await_events();
        pump_paints();
    }
    if (!win.accepted) return false;
    *result = win.current;
    return true;
}

}  // namespace plat::fltk
