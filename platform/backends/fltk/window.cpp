// The main window: its menu bar, the chart's raster, its keys, icons and size.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common.h"

namespace plat::fltk {

namespace {

// The menu bar's height: the client area (the chart) starts below it.
constexpr int kMenuBarH = 24;

// The virtual key of the key just pressed, or 0 for one the program has no use for.
int vk_now() {
    int k = Fl::event_key();
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    if (k >= '0' && k <= '9') return k;
    if (k == ' ') return ' ';
    if (is_enter(k)) return VK_RETURN;
    if (k == FL_Escape) return VK_ESCAPE;
    return 0;
}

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

}  // namespace

void close_or_escape(HWND h) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        input_key(h, VK_ESCAPE, mods_now());
    else
        input_close(h);
}

// A top-level window of the layer's: the menu bar over the canvas.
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

    // Each item's check mark and greying as the layer holds them. Picking a check item lets FLTK
    // flip its mark at once; this puts back the layer's, which the program then changes if it will.
    void show_menu_state() {
        WindowView v = window_view(hwnd_);
        if (!bar_ || !v.menu) return;
        size_t k = 0;
        for (const auto& p : v.menu->popups)
            for (const auto& it : p.items) {
                if (k >= itemAt_.size()) return;
                Fl_Menu_Item& m = items_[itemAt_[k++]];
                m.flags = (it.checkable ? FL_MENU_TOGGLE : 0) | (it.checked ? FL_MENU_VALUE : 0) |
                          (it.grayed ? FL_MENU_INACTIVE : 0);
            }
        bar_->redraw();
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
        if (!self) return;
        input_menu(self->hwnd_, static_cast<int>(reinterpret_cast<intptr_t>(data)));
        self->show_menu_state();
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
        itemAt_.clear();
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
                item.flags = (it.checkable ? FL_MENU_TOGGLE : 0) | (it.checked ? FL_MENU_VALUE : 0) |
                             (it.grayed ? FL_MENU_INACTIVE : 0);
                itemAt_.push_back(items_.size());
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
    std::vector<size_t> itemAt_;   // where each item is in items_, in the menu's order
};

Fl_Window* window_of(HWND h) {
    if (!h) return nullptr;
    auto m = st().mains.find(h);
    if (m != st().mains.end()) return m->second->shown() ? m->second : nullptr;
    auto d = st().dialogs.find(h);
    if (d != st().dialogs.end()) return d->second.win->shown() ? d->second.win : nullptr;
    return nullptr;
}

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

void window_created(HWND h) {
    WindowView v = window_view(h);
    int menuH = (v.menu && !v.menu->popups.empty()) ? px(kMenuBarH) : 0;
    Fl_Group::current(nullptr);  // a window made inside a group would become its child
    auto* w = new MainWindow(h, std::max(1, px(v.clientW)), std::max(1, px(v.clientH)) + menuH);
    w->build(v);
    st().mains[h] = w;
}

void window_titled(HWND h) {
    auto it = st().mains.find(h);
    if (it != st().mains.end()) it->second->copy_label(utf8(window_view(h).title).c_str());
}

void centre_over_main(HWND owner, int w, int h, int* x, int* y) {
    // Up from a dialog to the window it belongs to.
    for (int depth = 0; owner && depth < 16 && !st().mains.count(owner); ++depth) owner = dialog_view(owner).owner;
    auto m = owner ? st().mains.find(owner) : st().mains.end();
    if (m == st().mains.end() || !m->second->shown()) {
        place(nullptr, 0, 0, w, h, x, y);
        return;
    }
    const Fl_Window* o = m->second;
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh, o->x() + o->w() / 2, o->y() + o->h() / 2);
    *x = std::clamp(o->x() + (o->w() - w) / 2, sx, std::max(sx, sx + sw - w));
    *y = std::clamp(o->y() + (o->h() - h) / 2, sy, std::max(sy, sy + sh - h));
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

void menu_changed(HWND h) {
    auto it = st().mains.find(h);
    if (it != st().mains.end()) it->second->show_menu_state();
}

}  // namespace plat::fltk
