// Windows and the message loop: creation, painting, the queue, accelerators and the input a
// backend reports, on the script backend.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "start.h"
#include "backend.h"
#include "script.h"
#include "gdi/gdi.h"
#include "user/user.h"
#include "win16.h"

namespace {

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Holds messages in order of arrival, sent and dispatched alike. SetUp empties it before the
// window is created, so the creation messages are in it.
std::vector<Seen> gSeen;
RECT gClientAtCreate;
COLORREF gPaintColor = RGB(255, 0, 0);
bool gPaintWithBeginPaint = true;

int count(UINT msg) {
    int n = 0;
    for (const auto& s : gSeen) n += s.msg == msg;
    return n;
}

std::vector<Seen> commands() {
    std::vector<Seen> out;
    for (const auto& s : gSeen)
        if (s.msg == WM_COMMAND) out.push_back(s);
    return out;
}

// Paints one pixel at (1, 1), so a test can tell a paint from an erase.
LRESULT TestProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Recorded ahead of the switch, so a message counts even when the procedure ignores it or
    // hands it to DefWindowProc.
    gSeen.push_back({msg, wParam, lParam});
    switch (msg) {
        case WM_CREATE:
            GetClientRect(hWnd, &gClientAtCreate);
            return 0;
        case WM_PAINT: {
            if (!gPaintWithBeginPaint) return 0;
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hWnd, &ps);
            HBRUSH b = CreateSolidBrush(gPaintColor);
            // A rectangle leaves out its right and bottom edges, so this is exactly one pixel; the
            // others keep what the erase or an earlier drawing left there.
            RECT r{1, 1, 2, 2};
            FillRect(hdc, &r, b);
            DeleteObject(b);
            EndPaint(hWnd, &ps);
            return 0;
        }
        default:
            // Erasing and closing get their standard handling here, the fill with the class brush
            // and the destruction of the window, and the tests count on both.
            return DefWindowProc(hWnd, msg, wParam, lParam);
    }
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        script::reset();
        script::install();
        gSeen.clear();
        gPaintColor = RGB(255, 0, 0);
        gPaintWithBeginPaint = true;
        // One brush serves the whole run and is not deleted, because the class that SetUp
        // registers for each test refers to it.
        static HBRUSH background = CreateSolidBrush(RGB(0, 0, 255));
        WNDCLASS wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = TestProc;
        wc.hInstance = plat::instance();
        wc.hIcon = LoadIcon(plat::instance(), "ZAVRIK");
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = background;
        wc.lpszMenuName = "ZAVRIK";
        wc.lpszClassName = "USERTEST";
        ASSERT_TRUE(RegisterClass(&wc));
        // Created hidden, since the style has no WS_VISIBLE; tests that need painting call
        // ShowWindow. The outer 570 by 480 leaves a client area of 562 by 434: the frame takes 8
        // across, and frame, caption and menu bar take 46 down.
        hWnd = CreateWindow("USERTEST", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 570, 480, nullptr,
                            nullptr, plat::instance(), nullptr);
        ASSERT_NE(hWnd, nullptr);
    }
    void TearDown() override {
        DestroyWindow(hWnd);
        script::reset();
    }
    // Takes and dispatches messages until the queue is empty and nothing needs painting.
    void drain() {
        // The idle callback runs when there is neither a message nor a paint to hand out. Posting
        // the quit message at that point ends the loop below only after all pending work; false
        // says that the callback has nothing more to give.
        script::on_idle([] {
            PostQuitMessage(0);
            return false;
        });
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
        // Removed, so that a later wait with nothing queued is reported as an error and not ended
        // quietly by this callback.
        script::on_idle(nullptr);
    }
    COLORREF pixel(int x, int y) { return plat::window_raster(hWnd)->at(x, y); }

    HWND hWnd = nullptr;
};

TEST_F(Windows, MainWindowClientAreaAndCreateMessage) {
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen.front().msg, static_cast<UINT>(WM_CREATE)) << "WM_CREATE comes first";
    EXPECT_EQ(gClientAtCreate.right, 562);
    EXPECT_EQ(gClientAtCreate.bottom, 434);
    const plat::Raster* r = plat::window_raster(hWnd);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 562);
    EXPECT_EQ(r->height, 434);
    plat::WindowView v = plat::window_view(hWnd);
    EXPECT_EQ(v.title, "Test");
    ASSERT_NE(v.menu, nullptr);
    EXPECT_EQ(v.menu->name, "ZAVRIK");
    ASSERT_NE(v.icon, nullptr);
    EXPECT_EQ(v.icon->width, 32);
    EXPECT_EQ(script::main_window(), hWnd);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

TEST_F(Windows, UpdateWindowPaintsAtOnceOnlyWhenInvalid) {
    UpdateWindow(hWnd);
    EXPECT_EQ(count(WM_PAINT), 0) << "a hidden window is not painted";
    // Showing makes the client area invalid but paints nothing yet. UpdateWindow then sends
    // WM_PAINT at once, without the message loop.
    ShowWindow(hWnd, SW_SHOW);
    UpdateWindow(hWnd);
    EXPECT_EQ(count(WM_PAINT), 1);
    EXPECT_EQ(pixel(0, 0), RGB(0, 0, 255)) << "erased with the class brush";
    EXPECT_EQ(pixel(1, 1), RGB(255, 0, 0)) << "then painted";
    EXPECT_EQ(script::log(), std::vector<std::string>{"paint"});
    UpdateWindow(hWnd);
    EXPECT_EQ(count(WM_PAINT), 1) << "nothing is invalid any more";

    // Without the erase flag the old pixels stay under the new paint.
    gPaintColor = RGB(0, 255, 0);
    InvalidateRect(hWnd, nullptr, FALSE);
    UpdateWindow(hWnd);
    EXPECT_EQ(count(WM_PAINT), 2);
    EXPECT_EQ(count(WM_ERASEBKGND), 1);
    EXPECT_EQ(pixel(1, 1), RGB(0, 255, 0));

    // The corner is already blue from the first erase, so the area is filled with white first;
    // only a new erase can turn it blue again.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HDC hdc = GetDC(hWnd);
    RECT all{0, 0, 562, 434};
    FillRect(hdc, &all, white);
    ReleaseDC(hWnd, hdc);
    DeleteObject(white);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    EXPECT_EQ(pixel(561, 433), RGB(0, 0, 255)) << "the erase covers the whole client area";
}

TEST_F(Windows, GetMessageSynthesizesPaintWhenNothingElseIsQueued) {
    ShowWindow(hWnd, SW_SHOW);
    const UINT kUser = 0x0400;
    PostMessage(hWnd, kUser, 7, 8);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, kUser) << "posted messages come before the paint";
    EXPECT_EQ(m.wParam, 7u);
    // Nobody posted this one: WM_PAINT is made up when the queue is empty and the window is
    // invalid. Dispatching it reaches BeginPaint, which marks the window valid again.
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(m.hwnd, hWnd);
    DispatchMessage(&m);
    EXPECT_EQ(count(WM_PAINT), 1);

    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Windows, PaintWithoutBeginPaintIsNotAskedForever) {
    ShowWindow(hWnd, SW_SHOW);
    // The window stays invalid after such a paint. If GetMessage went on making WM_PAINT for it,
    // the idle callback would never be reached and drain would loop forever.
    gPaintWithBeginPaint = false;
    drain();
    EXPECT_EQ(count(WM_PAINT), 1);
}

TEST_F(Windows, CloseDestroysAndADestroyedWindowGetsNothingMore) {
    ShowWindow(hWnd, SW_SHOW);
    // Queued before the close, so it is still waiting when its window is destroyed, and drain has
    // to drop it.
    PostMessage(hWnd, 0x0400, 0, 0);
    SendMessage(hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(count(WM_DESTROY), 1);
    // From here the handle is stale: sending gives 0, posting and destroying fail, and
    // invalidating has no effect, so the number of messages seen must stay the same.
    size_t before = gSeen.size();
    EXPECT_EQ(SendMessage(hWnd, 0x0400, 0, 0), 0);
    EXPECT_FALSE(PostMessage(hWnd, 0x0400, 0, 0));
    InvalidateRect(hWnd, nullptr, TRUE);
    drain();
    EXPECT_EQ(gSeen.size(), before) << "neither the queued message nor a paint reached it";
    EXPECT_FALSE(DestroyWindow(hWnd));
    EXPECT_EQ(count(WM_DESTROY), 1);
    EXPECT_EQ(script::main_window(), nullptr);
}

TEST_F(Windows, MenuPickBecomesACommandWithLParamZero) {
    plat::input_menu(hWnd, 104);
    drain();
    auto c = commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wParam, 104u);
    // In 16-bit Windows a control's WM_COMMAND carries its handle and notification code in lParam;
    // zero marks a menu pick.
    EXPECT_EQ(c[0].lParam, 0);
}

// Each window checks and greys its own copy of the menu: the resource stays as written, the
// screen sees the state, and a greyed item sends no command.
TEST_F(Windows, MenuItemsAreCheckedAndGreyedInTheWindowsOwnMenu) {
    HMENU menu = GetMenu(hWnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(plat::window_view(hWnd).menu, menu);
    EXPECT_NE(static_cast<const MenuData*>(menu), plat::resources().menu("ZAVRIK"));
    // The return value is the state before the call, hence unchecked and then checked for the same
    // request; an id that is not in the menu gives -1. EnableMenuItem reports in the same way.
    EXPECT_EQ(CheckMenuItem(menu, 108, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 108, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(menu, 109, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), -1);
    const MenuData::Item* spectrum = plat::user::menu_item(menu, 108);
    const MenuData::Item* limits = plat::user::menu_item(menu, 109);
    ASSERT_TRUE(spectrum && limits);
    EXPECT_TRUE(spectrum->checkable && spectrum->checked && !spectrum->grayed);
    EXPECT_TRUE(limits->grayed && !limits->checkable);
    for (const auto& p : plat::resources().menu("ZAVRIK")->popups)
        for (const auto& it : p.items) EXPECT_FALSE(it.checked || it.grayed || it.checkable) << it.text;

    // Greying is judged when the pick comes in, not when the command is dispatched. Limits is
    // enabled again before drain runs, so a check at dispatch would let its first pick through and
    // give 109, 108, 109.
    plat::input_menu(hWnd, 109);
    plat::input_menu(hWnd, 108);
    EXPECT_EQ(EnableMenuItem(menu, 109, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    plat::input_menu(hWnd, 109);
    drain();
    std::vector<WPARAM> ids;
    for (const auto& c : commands()) ids.push_back(c.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{108, 109})) << "the greyed pick was dropped";
    EXPECT_EQ(GetMenu(nullptr), nullptr);
}

TEST_F(Windows, AcceleratorTableTurnsKeysIntoCommands) {
    HACCEL accel = LoadAccelerators(plat::instance(), "zavrik");
    ASSERT_NE(accel, nullptr);
    const unsigned ctrlAlt = plat::kModCtrl | plat::kModAlt;
    // Modifiers must match exactly: O works with Ctrl and Alt, but not with Ctrl alone, with
    // neither, or with Shift added. E has no entry in the table.
    const struct {
        int vk;
        unsigned mods;
        int command;  // 0: no command
    } keys[] = {
        {'O', ctrlAlt, 101}, {'X', ctrlAlt, 103}, {'A', ctrlAlt, 104}, {'D', ctrlAlt, 105},
        {'R', ctrlAlt, 106}, {'C', ctrlAlt, 107}, {'E', ctrlAlt, 0},   {'O', plat::kModCtrl, 0},
        {'O', 0, 0},         {'O', ctrlAlt | plat::kModShift, 0},
    };
    for (const auto& k : keys) {
        gSeen.clear();
        plat::input_key(hWnd, k.vk, k.mods);
        script::on_idle([] {
            PostQuitMessage(0);
            return false;
        });
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            // A key that became a command is finished; dispatching it too would also deliver it as
            // WM_KEYDOWN. A key without an entry goes on and arrives once, as checked below.
            if (TranslateAccelerator(hWnd, accel, &m)) continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        auto c = commands();
        if (k.command == 0) {
            EXPECT_TRUE(c.empty()) << "key " << char(k.vk) << " mods " << k.mods;
            EXPECT_EQ(count(WM_KEYDOWN), 1);
        } else {
            ASSERT_EQ(c.size(), 1u) << char(k.vk);
            EXPECT_EQ(c[0].wParam, static_cast<WPARAM>(k.command));
            EXPECT_EQ(LOWORD(c[0].lParam), 0) << "the program takes it as a menu command";
        }
    }
}

TEST_F(Windows, IdleCallbackFeedsTheLoopAndAnEmptyScriptIsAnError) {
    int calls = 0;
    // True means that the callback supplied input and may be asked again, false that it is
    // finished. The first call gives a menu pick and the second, made once that is used up, ends
    // the loop: two calls, one command.
    script::on_idle([&] {
        if (++calls == 1) {
            plat::input_menu(hWnd, 106);
            return true;
        }
        PostQuitMessage(0);
        return false;
    });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(commands().size(), 1u);

    // The window was never shown, so no paint is pending either and GetMessage has nothing to
    // return. It has to throw, as blocking would hang the test.
    script::on_idle(nullptr);
    try {
        GetMessage(&m, nullptr, 0, 0);
        FAIL() << "GetMessage returned with nothing to give";
    } catch (const script::ScriptError& e) {
        EXPECT_STREQ(e.what(), "the program waits for input and the script has nothing more");
    }
    // A callback that claims more but gives nothing would spin: it is an error too.
    script::on_idle([] { return true; });
    EXPECT_THROW(GetMessage(&m, nullptr, 0, 0), script::ScriptError);
}

TEST_F(Windows, ExposeRepaintsAndResizeGivesANewClientArea) {
    ShowWindow(hWnd, SW_SHOW);
    drain();
    EXPECT_EQ(count(WM_PAINT), 1);
    plat::input_expose(hWnd);
    drain();
    EXPECT_EQ(count(WM_PAINT), 2);

    plat::input_resize(hWnd, 300, 200);
    drain();
    EXPECT_EQ(count(WM_PAINT), 3);
    EXPECT_EQ(count(WM_SIZE), 1);
    RECT r;
    GetClientRect(hWnd, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_EQ(plat::window_raster(hWnd)->width, 300);
    EXPECT_EQ(pixel(299, 199), RGB(0, 0, 255));
}

TEST_F(Windows, ResetForgetsAQuitLeftByAnEarlierRun) {
    // Exit codes 0 here and 5 in the callback tell the two quits apart: 5 can come out only if
    // reset dropped this one and the loop ran dry.
    PostQuitMessage(0);
    PostMessage(hWnd, 0x0400, 0, 0);
    script::reset();
    script::on_idle([] {
        PostQuitMessage(5);
        return false;
    });
    MSG m;
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(count(0x0400), 0);
}

// On a high-density screen the window's surface is the client area times the scale, and the
// program's drawing on it is that many times as large, while it still sees its own pixels.
TEST_F(Windows, SurfaceScaleMultipliesTheRasterNotTheClientArea) {
    // The fixture's window was made at scale 1. Its replacement is created after the scale changes
    // and goes into the same member, so TearDown destroys it.
    DestroyWindow(hWnd);
    plat::set_surface_scale(2);
    // The scale outlives the test's window, so a destructor sets it back, even when a failed
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() { plat::set_surface_scale(1); }
    } restore;
    hWnd = CreateWindow("USERTEST", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 570, 480, nullptr, nullptr,
                        plat::instance(), nullptr);
    ASSERT_NE(hWnd, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    drain();
    RECT r;
    GetClientRect(hWnd, &r);
    EXPECT_EQ(r.right, 562);
    EXPECT_EQ(r.bottom, 434);
    const plat::Raster* raster = plat::window_raster(hWnd);
    ASSERT_EQ(raster->width, 2 * 562);
    ASSERT_EQ(raster->height, 2 * 434);
    // The paint's pixel (1, 1) is the block 2..3 x 2..3; the erase covers the rest.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixel(x, y), (x >= 2 && x < 4 && y >= 2 && y < 4) ? RGB(255, 0, 0) : RGB(0, 0, 255))
                << x << ", " << y;
    EXPECT_EQ(pixel(2 * 562 - 1, 2 * 434 - 1), RGB(0, 0, 255));
    plat::input_resize(hWnd, 300, 200);
    drain();
    EXPECT_EQ(plat::window_raster(hWnd)->width, 600);
    EXPECT_EQ(plat::window_raster(hWnd)->height, 400);
}

// The scale a screen gets: the setting when it is one, else the display's dots per inch.
TEST(UiScale, FromTheSettingElseTheDisplay) {
    // A setting such as 2 or 4 wins over the display. One that is out of range or not a plain
    // number warns and falls back to the display; null (unset) and the empty string fall back
    // without a warning. The display's value is xft when positive, else screen, divided by 96,
    // rounded and held between 1 and 4: 143 gives 1, 144 gives 2, 960 gives 4 and 40 gives 1. An
    // infinite value gives 1.
    struct Case {
        const char* setting;
        double xft, screen;
        int scale;
        bool warned;
    } cases[] = {
        {"2", 0, 96, 2, false},       {"4", 192, 96, 4, false},   {"1", 288, 288, 1, false},
        {"0", 192, 96, 2, true},      {"5", 0, 96, 1, true},      {"2x", 0, 192, 2, true},
        {"-1", 0, 96, 1, true},       {"", 0, 192, 2, false},     {nullptr, 0, 96, 1, false},
        {nullptr, 192, 96, 2, false}, {nullptr, 0, 143, 1, false}, {nullptr, 0, 144, 2, false},
        {nullptr, 0, 288, 3, false},  {nullptr, 0, 960, 4, false}, {nullptr, 0, 40, 1, false},
        {nullptr, -1, 0, 1, false},   {nullptr, 0, std::numeric_limits<double>::infinity(), 1, false},
        {"99999999999999999999", 0, 96, 1, true},
    };
    for (const Case& c : cases) {
        std::string warning;
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " xft " +
                     std::to_string(c.xft) + " screen " + std::to_string(c.screen));
        EXPECT_EQ(plat::choose_ui_scale(c.setting, c.xft, c.screen, &warning), c.scale);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
    }
}

}  // namespace
