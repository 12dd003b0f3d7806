// Message boxes: the text beside the stop sign and OK, or beside a question mark and Yes and No.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

namespace plat::fltk {

namespace {

// A regular octagon of radius r (in icon units of a 32-unit icon) around the icon's centre.
void octagon(const Fl_Widget* w, double inset) {
    double half = w->w() / 2.0, unit = w->w() / 32.0;
    double cx = w->x() + half, cy = w->y() + half, r = half - inset * unit, k = r * 0.4142;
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
}

// The stop sign that MB_ICONSTOP asks for: a red octagon with a white rim and bar.
class StopIcon : public Fl_Widget {
public:
    StopIcon(int x, int y) : Fl_Widget(x, y, px(32), px(32)) {}
    void draw() override {
        fl_color(128, 0, 0);
        octagon(this, 0);
        fl_color(255, 255, 255);
        octagon(this, 1.5);
        fl_color(220, 0, 0);
        octagon(this, 3);
        fl_color(255, 255, 255);
        fl_rectf(x() + px(7), y() + px(13), px(18), px(6));
    }
};

// The question MB_ICONQUESTION asks for: a white question mark in a blue disc with a dark rim.
class QuestionIcon : public Fl_Widget {
public:
    QuestionIcon(int x, int y) : Fl_Widget(x, y, px(32), px(32)) {}
    void draw() override {
        fl_color(0, 0, 128);
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(40, 90, 220);
        fl_pie(x() + px(2), y() + px(2), w() - px(4), h() - px(4), 0, 360);
        fl_color(255, 255, 255);
        fl_font(FL_HELVETICA_BOLD, px(24));
        fl_draw("?", x(), y(), w(), h(), FL_ALIGN_CENTER);
    }
};

// The box: its buttons in a row, the first the default. Enter presses the button with the
// keyboard, Tab and the arrows move between them, Escape and the close box give the last answer
// (OK, or No to a question).
class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(int w, int h) : Fl_Double_Window(w, h) {}
    std::vector<Fl_Button*> buttons;
    std::vector<int> answers;
    int answer = IDOK;

    void finish(int a) {
        answer = a;
        hide();
    }
    int focused() const {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (Fl::focus() == buttons[i]) return static_cast<int>(i);
        return 0;
    }
    int handle(int e) override {
        if (e == FL_KEYBOARD || e == FL_SHORTCUT) {
            int k = Fl::event_key();
            if (is_enter(k) || k == ' ') {
                finish(answers[static_cast<size_t>(focused())]);
                return 1;
            }
            if (k == FL_Escape) {
                finish(answers.back());
                return 1;
            }
            int n = static_cast<int>(buttons.size());
            bool back = k == FL_Left || k == FL_Up || (k == FL_Tab && (Fl::event_state() & FL_SHIFT));
            if (n > 1 && (k == FL_Tab || k == FL_Left || k == FL_Right || k == FL_Up || k == FL_Down)) {
                buttons[static_cast<size_t>((focused() + (back ? n - 1 : 1)) % n)]->take_focus();
                redraw();
                return 1;
            }
            for (size_t i = 0; i < buttons.size(); ++i) {
                const char* label = buttons[i]->label();
                if (e == FL_SHORTCUT && label && k == std::tolower(static_cast<unsigned char>(label[0])) &&
                    !(Fl::event_state() & (FL_CTRL | FL_META))) {
                    finish(answers[i]);
                    return 1;
                }
            }
        }
        return Fl_Double_Window::handle(e);
    }
};

// A button of the box, the one with the keyboard drawn with the heavier frame.
class BoxButton : public Fl_Button {
public:
    BoxButton(int x, int y, int w, int h, const char* l) : Fl_Button(x, y, w, h, l) {}
    int handle(int e) override {
        if ((e == FL_KEYBOARD || e == FL_SHORTCUT) && (is_enter(Fl::event_key()) || Fl::event_key() == ' ')) return 0;
        return Fl_Button::handle(e);
    }
    void draw() override {
        Fl_Button::draw();
        if (Fl::focus() != this) return;
        fl_color(FL_BLACK);
        for (int i = 0; i < gScale; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
    }
};

}  // namespace

int message_box_over(Fl_Window* over, const char* text, const char* caption, UINT type) {
    std::string shown = label_text(text ? text : "");
    std::string title = utf8(caption ? caption : "");
    const bool question = (type & MB_TYPEMASK) == MB_YESNO;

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
    const int nButtons = question ? 2 : 1, buttonW = px(80), gap = px(10);
    int textW = std::max({tw, px(120), nButtons * buttonW + (nButtons - 1) * gap - px(52)}) + 6;
    int textH = std::max(th, px(32));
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
    if (question) new QuestionIcon(px(20), px(20));
    else new StopIcon(px(20), px(20));
    auto* msg = new Fl_Box(px(20 + 32 + 16), px(20), textW, textH);
    msg->box(FL_NO_BOX);
    msg->labelfont(kFont);
    msg->labelsize(px(kFontSize));
    msg->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    msg->copy_label(shown.c_str());
    const char* labels[2] = {question ? "Yes" : "OK", "No"};
    const int answers[2] = {question ? IDYES : IDOK, IDNO};
    int rowW = nButtons * buttonW + (nButtons - 1) * gap;
    for (int i = 0; i < nButtons; ++i) {
        auto* b = new BoxButton((w - rowW) / 2 + i * (buttonW + gap), h - px(14 + 26), buttonW, px(26), labels[i]);
        style_widget(b);
        b->callback([](Fl_Widget* bw, void* a) {
            static_cast<MessageWindow*>(bw->window())->finish(static_cast<int>(reinterpret_cast<intptr_t>(a)));
        }, reinterpret_cast<void*>(static_cast<intptr_t>(answers[i])));
        win.buttons.push_back(b);
        win.answers.push_back(answers[i]);
    }
    win.answer = answers[nButtons - 1];
    win.end();
    win.callback([](Fl_Widget* wdg, void*) {
        auto* mw = static_cast<MessageWindow*>(wdg);
        mw->finish(mw->answers.back());
    });
    refresh_stale();
    win.set_modal();
    win.show();
    win.buttons.front()->take_focus();
    while (win.shown()) {
        await_events();
        pump_paints();
    }
    return win.answer;
}

int message_box(HWND owner, const char* text, const char* caption, UINT type) {
    return message_box_over(window_of(owner), text, caption, type);
}

}  // namespace plat::fltk
