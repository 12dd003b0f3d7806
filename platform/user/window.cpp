// USER's windows: classes, creation and destruction, painting and display contexts.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"
#include "user/user.h"

using plat::user::Window;
using plat::user::WindowKind;

namespace {

// Frame sizes of a top-level window, in pixels: the client area is what is left inside.
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kCaption = 20;
constexpr int kMenuBar = 18;

// `wc` is copied whole, but its two string pointers are set to null on registration, so the class
// name and menu name are to be read from `name` and `menuName`.
struct ClassRecord {
    WNDCLASS wc{};
    std::string name;
    std::string menuName;  // empty: none, or a numeric resource
};


// Windows passes a numeric resource id in the pointer itself, so a value up to 0xFFFF is a number
// and must not be read as a string. Null counts as a number too, which lets callers reject it with
// this one test.
bool is_int_resource(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// A window's record lies in a slot; a handle names the slot and the slot's generation, which
// moves on when the record is freed. So a stale handle is recognised as dead, never read through
// freed memory, and a long session keeps only the records of the windows it still has.
struct Slot {
    // The record is held by pointer, so growth of the slot vector does not move it and a `Window*`
    // stays valid until `free_dead` frees that record.
    std::unique_ptr<Window> w;
    uint32_t generation = 1;
};

struct Registry {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<HWND> dead;   // destroyed dialogs and controls whose records are not freed yet
    // `bury` takes a handle out of here before its record can be freed, so each handle in this
    // list has a record and the loops over it need no null check.
    std::vector<HWND> alive;  // in creation order
    std::map<std::string, ClassRecord, plat::NoCaseLess> classes;
    WORD nextId = 1;
    uint64_t nextSerial = 1;
    uint64_t activity = 0;
    std::vector<HWND> modal;
};

// The low half holds the slot plus 1, so no handle comes out null; the high half holds the
// generation. Slot 2 in generation 1 gives 0x100000003. The shift needs a 64-bit `uintptr_t`.
HWND make_handle(uint32_t slot, uint32_t generation) {
    uintptr_t v = (static_cast<uintptr_t>(generation) << 32) | (static_cast<uintptr_t>(slot) + 1);
    return reinterpret_cast<HWND>(v);
}

Registry& reg() {
    static Registry r;
    return r;
}

// One surface stands for the whole screen: each `GetDC(nullptr)` draws into this same raster,
// whatever window is open.
plat::Raster& screen_raster() {
    static plat::Raster r(640, 480);
    return r;
}

HBRUSH dialog_brush() {
    static HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    return b;
}

// Frees what a dead dialog or control holds, once nothing draws into it any more.
void release_dead(Window* w) {
    // `bury`, `EndPaint` and `ReleaseDC` all call this, so whichever comes last does the freeing:
    // a dialog destroyed in the middle of a paint keeps its pixels until its DC is returned. A
    // top-level window keeps its raster, which `window_raster` can still hand out after
    // destruction.
    if (w->alive || w->kind == WindowKind::TopLevel || w->dcsOut > 0) return;
    w->raster = plat::Raster();
    w->items.clear();
}

// Frees the records of dead dialogs and controls. Only while no modal dialog is open: the
// dialog code up the stack may still look at the record of the dialog it runs; and only once no
// DC is out over one, since a DC draws into the record's raster.
void free_dead() {
    Registry& r = reg();
    if (!r.modal.empty() || r.dead.empty()) return;
    std::vector<HWND> keep;
    for (HWND h : r.dead) {
        Window* w = plat::user::known(h);
        if (!w) continue;
        if (w->dcsOut > 0) {
            keep.push_back(h);
            continue;
        }
        // This undoes `make_handle`: the low half less 1 is the slot.
        uint32_t slot = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu) - 1);
        r.slots[slot].w.reset();
        // From here on `known` refuses every handle made for the old generation, even once the
        // slot holds a new window.
        r.slots[slot].generation++;
        r.freeSlots.push_back(slot);
    }
    // Windows with a DC still out stay queued and are tried again when the next window is created.
    r.dead.swap(keep);
}

}  // namespace

namespace plat::user {

Window* live(HWND h) {
    Window* w = known(h);
    return (w && w->alive) ? w : nullptr;
}

Window* known(HWND h) {
    if (!h) return nullptr;
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // A low half of 0 wraps round to the largest value here, so the bounds test below rejects it.
    uintptr_t slot = (v & 0xFFFFFFFFu) - 1;
    uint32_t generation = static_cast<uint32_t>(v >> 32);
    const Registry& r = reg();
    if (slot >= r.slots.size() || r.slots[slot].generation != generation) return nullptr;
    return r.slots[slot].w.get();
}

// Dead records are freed first, so their slots can be taken again at once: slot 3, freed in
// generation 1, comes back as a handle of generation 2. A caller must therefore not hold a
// `Window*` to a dead dialog or control across this call.
HWND new_window(WindowKind kind) {
    Registry& r = reg();
    free_dead();
    auto w = std::make_unique<Window>();
    w->kind = kind;
    w->hid = r.nextId;
    // The id goes from 0xFFFF back to 1, skipping 0, so ids can repeat in a very long session,
    // while `serial` and the handles keep windows apart.
    r.nextId = static_cast<WORD>(r.nextId == 0xFFFF ? 1 : r.nextId + 1);
    w->serial = r.nextSerial++;
    uint32_t slot;
    if (!r.freeSlots.empty()) {
        slot = r.freeSlots.back();
        r.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(r.slots.size());
        r.slots.emplace_back();
    }
    HWND h = make_handle(slot, r.slots[slot].generation);
    w->self = h;
    r.slots[slot].w = std::move(w);
    r.alive.push_back(h);
    touch();
    return h;
}

size_t window_records() {
    size_t n = 0;
    for (const Slot& s : reg().slots) n += s.w ? 1 : 0;
    return n;
}

void bury(HWND h) {
    Window* w = live(h);
    if (!w) return;
    // Controls go before their dialog. One that is already dead fails the `live` test above, so
    // burying it twice does nothing and it is queued in `dead` only once.
    for (HWND c : w->controls) bury(c);
    w->alive = false;
    w->visible = false;
    w->invalid = false;
    auto& a = reg().alive;
    // `std::remove` keeps the order of the remaining handles, which `first_top_level` and the
    // paint loops rely on as creation order.
    a.erase(std::remove(a.begin(), a.end(), h), a.end());
    if (w->kind != WindowKind::TopLevel) reg().dead.push_back(h);
    release_dead(w);
    touch();
}

uint64_t activity() { return reg().activity; }
void touch() { ++reg().activity; }

HWND modal_top() { return reg().modal.empty() ? nullptr : reg().modal.back(); }
void push_modal(HWND h) { reg().modal.push_back(h); }
// The handle is searched for rather than taken from the top, so a dialog that closes out of turn
// removes its own entry; one that is not on the stack changes nothing.
void pop_modal(HWND h) {
    auto& m = reg().modal;
    auto it = std::find(m.begin(), m.end(), h);
    if (it != m.end()) m.erase(it);
}

HWND first_top_level() {
    for (HWND h : reg().alive)
        if (known(h)->kind == WindowKind::TopLevel) return h;
    return nullptr;
}

int surface_scale_of(const Window* w) {
    return w->kind == WindowKind::TopLevel ? plat::surface_scale() : 1;
}

// The raster is resized only when its size no longer fits, so what was drawn stays between paints.
// A 300 by 200 client area at scale 2 needs 600 by 400 pixels. A change of surface scale reaches a
// window at its next call here.
plat::Raster* client_raster(Window* w) {
    int s = surface_scale_of(w);
    if (w->raster.width != w->clientW * s || w->raster.height != w->clientH * s)
        w->raster.resize(w->clientW * s, w->clientH * s);
    return &w->raster;
}

OwnerDisabled::OwnerDisabled(HWND owner) : owner_(owner) {
    if (Window* w = live(owner_)) {
        // Saving the earlier state makes nesting work: an inner guard finds the owner already
        // disabled and puts back false, and the outer one then puts back true.
        was_ = w->enabled;
        w->enabled = false;
    }
}

OwnerDisabled::~OwnerDisabled() { restore(); }

// This may be called ahead of the destructor; `done_` makes the second call do nothing, so a later
// change to `enabled` is not overwritten. The owner is looked up again because it may have been
// destroyed in the meantime.
void OwnerDisabled::restore() {
    if (done_) return;
    done_ = true;
    if (Window* w = live(owner_)) w->enabled = was_;
}

// Every invalid, visible window gets its WM_PAINT now, in creation order.
void paint_all() {
    // The handles are collected first because a paint handler may create or destroy windows, which
    // changes `alive` during the loop. `UpdateWindow` tests each one again, so a window destroyed
    // or hidden by an earlier handler is skipped.
    std::vector<HWND> due;
    for (HWND h : reg().alive) {
        Window* w = known(h);
        if (w->visible && w->invalid) due.push_back(h);
    }
    for (HWND h : due) UpdateWindow(h);
}

HWND next_to_paint(HWND filter) {
    for (HWND h : reg().alive) {
        Window* w = known(h);
        if (w->visible && w->invalid && (!filter || h == filter)) return h;
    }
    return nullptr;
}

}  // namespace plat::user

using plat::user::live;

namespace plat {

namespace {
int gSurfaceScale = 1;
}

void set_surface_scale(int s) { gSurfaceScale = std::clamp(s, kMinScale, kMaxScale); }

int surface_scale() { return gSurfaceScale; }

// Using `known` rather than `live` lets the last picture of a destroyed top-level window still be
// read. Dialogs and controls give null.
const Raster* window_raster(HWND hWnd) {
    Window* w = user::known(hWnd);
    if (!w || w->kind != WindowKind::TopLevel) return nullptr;
    return &w->raster;
}

// An unknown handle gives a default view. `menu` and `icon` are passed as pointers, not copies,
// and `menu` points into the window's record.
WindowView window_view(HWND hWnd) {
    WindowView v;
    if (Window* w = user::known(hWnd)) {
        v.title = w->title;
        v.clientW = w->clientW;
        v.clientH = w->clientH;
        v.menu = w->menu;
        v.icon = w->icon;
        v.visible = w->visible;
        v.enabled = w->enabled;
    }
    return v;
}

}  // namespace plat

BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || is_int_resource(wc->lpszClassName) || !wc->lpfnWndProc)
        return FALSE;
    ClassRecord rec;
    rec.wc = *wc;
    rec.name = wc->lpszClassName;
    if (wc->lpszMenuName && !is_int_resource(wc->lpszMenuName)) rec.menuName = wc->lpszMenuName;
    rec.wc.lpszClassName = nullptr;  // the record's own copies stand in for the caller's strings
    rec.wc.lpszMenuName = nullptr;
    // Registering a name again replaces the class: a test process starts the program many times.
    reg().classes[rec.name] = rec;
    return TRUE;
}

// The record is filled, sized and marked invalid before WM_CREATE, so the window procedure can
// already draw, ask for the client size or change the menu. A WM_CREATE answer of -1 cancels the
// window without a WM_DESTROY.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    (void)inst;
    if (!className || is_int_resource(className)) return nullptr;
    auto it = reg().classes.find(className);
    if (it == reg().classes.end()) return nullptr;
    const ClassRecord& cls = it->second;

    HWND h = plat::user::new_window(WindowKind::TopLevel);
    Window* w = live(h);
    w->className = cls.name;
    w->title = title ? title : "";
    w->style = style;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->proc = cls.wc.lpfnWndProc;
    w->background = cls.wc.hbrBackground;
    w->icon = cls.wc.hIcon;
    w->owner = parent;
    // The window's own copy, which the program checks and greys without touching the resource.
    const MenuData* source = menu ? menu : plat::resources().menu(cls.menuName.c_str());
    if (source) {
        w->ownMenu = std::make_unique<MenuData>(*source);
        w->menu = w->ownMenu.get();
    }

    // The thickest frame the style asks for wins. WS_CAPTION is made of two bits, WS_BORDER and
    // WS_DLGFRAME, so the test below compares the whole mask, or a plain border would count as a
    // caption. A 400 by 300 window with thick frame, caption and menu has a top of 4 + 20 + 18 =
    // 42, which leaves a client area of 392 by 254.
    int frame = (style & WS_THICKFRAME) ? kThickFrame : (style & WS_DLGFRAME) ? kDialogFrame
                                                      : (style & WS_BORDER) ? 1 : 0;
    int top = frame + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0) + (w->menu ? kMenuBar : 0);
    w->clientW = std::max(0, width - 2 * frame);
    w->clientH = std::max(0, height - top - frame);
    plat::user::client_raster(w);
    w->invalid = true;
    w->erase = true;

    if (plat::user::send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        plat::user::bury(h);
        return nullptr;
    }
    // Reading `w` after this is sound even though messages were sent: the records of top-level
    // windows are not freed.
    if (!live(h)) return nullptr;  // destroyed while being created
    plat::backend().window_created(h);
    if (style & WS_VISIBLE) {
        // `ShowWindow` sets this bit again together with `visible`, so the two agree afterwards.
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        ShowWindow(h, SW_SHOW);
    }
    return h;
}

// The result is whether the window was visible before, not whether the call worked. Only a change
// from hidden to shown asks for a repaint; showing a visible window again leaves its picture as it
// is.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = live(hWnd);
    if (!w) return FALSE;
    BOOL was = w->visible;
    bool show = nCmdShow != SW_HIDE;
    if (show && !w->visible) {
        w->invalid = true;
        w->erase = true;
    }
    w->visible = show;
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (w->kind == WindowKind::TopLevel) plat::backend().window_shown(hWnd, show);
    plat::user::touch();
    return was;
}

void UpdateWindow(HWND hWnd) {
    Window* w = live(hWnd);
    if (!w || !w->visible || !w->invalid) return;
    // `BeginPaint` sets this flag. When it has run, `invalid` is left as the handler leaves it, so
    // a handler that invalidates its own window again is asked to paint once more.
    w->paintedInDispatch = false;
    plat::user::send(hWnd, WM_PAINT, 0, 0);
    // A procedure that answers WM_PAINT without BeginPaint would otherwise be asked forever.
    if ((w = live(hWnd)) && !w->paintedInDispatch) w->invalid = w->erase = false;
}

void InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
    (void)rect;  // the whole client area: the program only ever asks for that
    Window* w = live(hWnd);
    if (!w) return;
    w->invalid = true;
    // Requests to erase add up: a later call with `erase` false does not cancel an earlier one
    // still waiting for its paint.
    if (erase) w->erase = true;
    plat::user::touch();
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = live(hWnd);
    if (!w || w->destroying) return FALSE;
    // A WM_DESTROY handler that calls `DestroyWindow` on the same window is turned away by the
    // test above, so the message is not sent twice.
    w->destroying = true;
    WindowKind kind = w->kind;
    // The burial happens when the function is left, even by an exception. Until then the window is
    // live, so both the WM_DESTROY handler and the backend can still use its handle.
    struct Burial {
        HWND h;
        ~Burial() { plat::user::bury(h); }
    } burial{hWnd};
    plat::user::send(hWnd, WM_DESTROY, 0, 0);
    if (kind == WindowKind::TopLevel) plat::backend().window_destroyed(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
    if (!ps) return nullptr;
    // Clearing the structure first means that a failed call leaves `hdc` null, and `EndPaint` then
    // does nothing; `DefWindowProc` pairs the two without checking.
    std::memset(ps, 0, sizeof *ps);
    Window* w = live(hWnd);
    if (!w) return nullptr;
    HDC hdc = plat::create_surface_dc(plat::user::client_raster(w), plat::user::surface_scale_of(w));
    if (!hdc) return nullptr;
    ++w->dcsOut;
    w->paintedInDispatch = true;
    bool erase = w->erase;
    // Both flags are cleared before WM_ERASEBKGND is sent, so an invalidation made while handling
    // it is kept for another paint.
    w->invalid = false;
    w->erase = false;
    ps->hdc = hdc;
    // The rectangle is in client units, not raster pixels, so it stays the same at any surface
    // scale.
    ps->rcPaint = RECT{0, 0, w->clientW, w->clientH};
    ps->fErase = FALSE;
    // An answer of 0 means nobody erased the background, and `fErase` then tells the painter to do
    // it.
    if (erase) ps->fErase = plat::user::send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

void EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
    // The window may have been destroyed during its paint, so `known` is used: the DC must still
    // be given back and counted, and the dead record's raster freed after that. Only a live
    // top-level window is presented.
    Window* w = plat::user::known(hWnd);
    if (!ps || !ps->hdc) return;
    plat::release_surface_dc(ps->hdc);
    if (!w) return;
    if (w->dcsOut > 0) --w->dcsOut;
    plat::user::touch();
    if (w->alive && w->kind == WindowKind::TopLevel) plat::backend().present(hWnd);
    release_dead(w);
}

HDC GetDC(HWND hWnd) {
    if (!hWnd) return plat::create_surface_dc(&screen_raster());
    Window* w = live(hWnd);
    if (!w) return nullptr;
    HDC hdc = plat::create_surface_dc(plat::user::client_raster(w), plat::user::surface_scale_of(w));
    if (hdc) ++w->dcsOut;
    return hdc;
}

// Unlike `EndPaint`, this does not ask the backend to present what was drawn. A null or unknown
// window is accepted, as for a DC over the screen: the DC is released and nothing is counted.
int ReleaseDC(HWND hWnd, HDC hdc) {
    if (!hdc) return 0;
    plat::release_surface_dc(hdc);
    if (Window* w = plat::user::known(hWnd)) {
        if (w->dcsOut > 0) --w->dcsOut;
        release_dead(w);
    }
    return 1;
}

void SetWindowText(HWND hWnd, LPCSTR text) {
    Window* w = live(hWnd);
    if (!w) return;
    w->title = text ? text : "";
    if (w->kind == WindowKind::TopLevel) plat::backend().window_titled(hWnd);
}

BOOL GetClientRect(HWND hWnd, RECT* rect) {
    Window* w = live(hWnd);
    if (!w || !rect) return FALSE;
    // A control answers with its outer size, since its rectangle is kept in `width` and `height`.
    if (w->kind == WindowKind::Control)
        *rect = RECT{0, 0, w->width, w->height};
    else
        *rect = RECT{0, 0, w->clientW, w->clientH};
    return TRUE;
}

LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    Window* w = live(hWnd);
    if (!w) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // `BeginPaint` sends WM_ERASEBKGND when an erase is due, so this empty pair still
            // fills the background and lets the backend present the window.
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = w->kind == WindowKind::Dialog ? dialog_brush() : w->background;
            // Without a brush the answer is 0, which `BeginPaint` passes on as `fErase` true.
            if (!brush) return 0;
            RECT r{0, 0, w->clientW, w->clientH};
            FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        default:
            return 0;
    }
}

DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
        case COLOR_BTNFACE: return RGB(192, 192, 192);
        default: return RGB(0, 0, 0);
    }
}

HICON LoadIcon(HINSTANCE inst, LPCSTR name) {
    if (!inst || is_int_resource(name)) {
        // The stock application icon: a plain white square.
        static IconData stock = [] {
            IconData d;
            d.name = "IDI_APPLICATION";
            d.width = d.height = 32;
            d.index.assign(32 * 32, 15);
            d.rgb.assign(32 * 32, RGB(255, 255, 255));
            return d;
        }();
        return &stock;
    }
    return const_cast<IconData*>(plat::resources().icon(name));
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
    (void)inst;
    (void)name;
    // Every name gives this one shared cursor, which lives until the program ends.
    static CursorData arrow{32512};
    return &arrow;
}

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name) {
    (void)inst;
    return const_cast<AccelTable*>(plat::resources().accel(name));
}

namespace plat::user {

// The first match wins when an id occurs twice. The pointer leads into the menu itself, so it is
// good only while the menu's popups and items stay in place.
MenuData::Item* menu_item(MenuData* menu, UINT id) {
    if (!menu) return nullptr;
    for (auto& p : menu->popups)
        for (auto& it : p.items)
            if (static_cast<UINT>(it.id) == id) return &it;
    return nullptr;
}

}  // namespace plat::user

namespace {

// The live top-level window whose own menu this is, or null.
HWND owner_of_menu(const MenuData* menu) {
    for (HWND h : reg().alive) {
        Window* w = live(h);
        // Menus are matched by address, so a menu taken straight from the resources has no owner
        // and `set_menu_flag` leaves it untouched.
        if (w && w->kind == WindowKind::TopLevel && w->ownMenu && w->ownMenu.get() == menu) return h;
    }
    return nullptr;
}

// Sets one of an item's flags; what it was, or -1 when the menu is no window's or lacks the item.
long set_menu_flag(HMENU menu, UINT id, bool MenuData::Item::*flag, bool on) {
    HWND owner = owner_of_menu(menu);
    MenuData::Item* item = owner ? plat::user::menu_item(menu, id) : nullptr;
    if (!item) return -1;
    bool was = item->*flag;
    bool wasCheckable = item->checkable;
    item->*flag = on;
    // Even clearing the check makes the item checkable, and it stays so. Unchecking a plain item
    // thus changes no check mark but still counts as a change, and the backend is told.
    if (flag == &MenuData::Item::checked) item->checkable = true;
    if (was != on || wasCheckable != item->checkable) plat::backend().menu_changed(owner);
    return was ? 1 : 0;
}

}  // namespace

HMENU GetMenu(HWND hWnd) {
    Window* w = live(hWnd);
    return w && w->kind == WindowKind::TopLevel ? w->ownMenu.get() : nullptr;
}

// The result is the item's earlier state, or -1 as a DWORD when the item is not found; any `check`
// value without MF_CHECKED removes the mark.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    long was = set_menu_flag(menu, id, &MenuData::Item::checked, (check & MF_CHECKED) != 0);
    return was < 0 ? static_cast<DWORD>(-1) : (was ? MF_CHECKED : MF_UNCHECKED);
}

// The result is not a plain success flag: it is MF_GRAYED or MF_ENABLED for the earlier state, and
// -1 for an item not found.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    long was = set_menu_flag(menu, id, &MenuData::Item::grayed, (enable & MF_GRAYED) != 0);
    return was < 0 ? -1 : (was ? MF_GRAYED : MF_ENABLED);
}
