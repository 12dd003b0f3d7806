// Message boxes: the text beside the stop sign, and OK.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "common.h"

namespace plat::fltk {

namespace {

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

}  // namespace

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

}  // namespace plat::fltk
