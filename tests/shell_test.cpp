// The main window's command table, painting from the chart file, shutdown and the file-type dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"
#include "resources.h"
#include "script.h"
#include "backend.h"
#include "gdi/gdi.h"
#include "start.h"

namespace {

class Shell : public ::testing::Test {
protected:
    HWND hWnd = nullptr;
    void SetUp() override {
        hWnd = harness::start();
        ASSERT_NE(hWnd, nullptr);
    }
    void TearDown() override { harness::stop(); }

    static int dialogsShown(const std::string& name) {
        const auto& log = script::log();
        return static_cast<int>(std::count(log.begin(), log.end(), "dialog " + name));
    }
};

PlotRecStructure* busRecord(int16_t bus, char type) {
    // The program frees its records with free(), so they come from calloc() as its readers' do.
    auto* r = static_cast<PlotRecStructure*>(std::calloc(1, sizeof(PlotRecStructure)));
    r->BusNo = bus;
    r->PlotType = type;
    return r;
}

TEST_F(Shell, StartsWithAnEmptyChartAndBlueColours) {
    ASSERT_NE(szMetaFileName, nullptr);
    EXPECT_EQ(std::string(szMetaFileName), harness::dir() + "/zavrik.met");
    EXPECT_TRUE(std::filesystem::exists(szMetaFileName));
    EXPECT_TRUE(harness::chart().empty());
    EXPECT_EQ(PlotColor, 0x00FF0000u);
    EXPECT_EQ(CoordinateColor, 0x00FF0000u);
    EXPECT_EQ(data_type, 0);
}

// What each command does before any file is open, or when the window procedure refuses it.
TEST_F(Shell, CommandTableRefusals) {
    struct Case {
        const char* name;
        int16_t kind;
        int16_t plots;
        int id;
        const char* caption;  // null: no message
        const char* text;
    } cases[] = {
        {"no file: Add", 0, 0, IDM_ADD, nullptr, nullptr},
        {"no file: Delete", 0, 0, IDM_DELETE, nullptr, nullptr},
        {"no file: Redraw", 0, 0, IDM_REDRAW, nullptr, nullptr},
        {"no file: Coordinate", 0, 0, IDM_COORDINATE, nullptr, nullptr},
        {"unknown id", 2, 0, 999, nullptr, nullptr},
        {"fifth plot, bus file", 2, 4, IDM_ADD, "WARNING", "Sorry! Cannot add more than 4 plots"},
        {"fifth plot, branch file", 1, 4, IDM_ADD, "WARNING", "Sorry! Cannot add more than 4 plots"},
        {"fifth plot, impedance file", 3, 4, IDM_ADD, "WARNING", "Sorry! Cannot add more than 4 plots"},
        {"a count past four still refuses", 2, 5, IDM_ADD, "WARNING", "Sorry! Cannot add more than 4 plots"},
        {"Coordinate, impedance file", 3, 0, IDM_COORDINATE, "INFORMATION",
         "Sorry! Resizing of plot not allowed for ZSOLN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script::messages().clear();
        script::log().clear();
        data_type = c.kind;
        iNumberOfPlotsAdded = c.plots;
        // No dialog answer is queued: a command that opened one would throw.
        EXPECT_NO_THROW(harness::command(hWnd, c.id));
        if (c.caption) {
            ASSERT_EQ(script::messages().size(), 1u);
            EXPECT_EQ(script::messages()[0].caption, c.caption);
            EXPECT_EQ(script::messages()[0].text, c.text);
            EXPECT_EQ(script::messages()[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
        } else {
            EXPECT_TRUE(script::messages().empty());
        }
    }
}

// With four plots on the chart, an Open whose file dialog is cancelled keeps the chart and runs no
// Add (which would draw a fifth plot without a label); below four the Add still follows.
// A cancelled open dialog ends File/Open: no Add follows, with four plots on the chart or fewer.
TEST_F(Shell, CancelledOpenRunsNoAdd) {
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const char* fixture[] = {"", "isoln_branches.csv", "vsoln_four_buses.csv", "zsoln_scan.csv"};
        harness::open(hWnd, kind, harness::dataFile(fixture[kind]));
        const char* keys[4][4] = {{},
                                  {"3 BUS 3 7", "7 BUS 7 3", "2 GEN 2 5 LOAD 5 ckt 1", "4 SUB 4 9"},
                                  {"12 v", "12 i", "3 v", "7 v"},
                                  {"1 BUS A 2", "3 CAP BANK 4", "7 ONE 8", "9 MOTOR 9 10"}};
        for (const char* key : keys[kind]) {
            harness::pick(harness::selectTemplate(kind), harness::selectList(kind), key);
            harness::command(hWnd, IDM_ADD);
        }
        ASSERT_EQ(iNumberOfPlotsAdded, 4);
        std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);

        script::log().clear();
        script::dialog("DIALOG_SELFILE").check(500 + kind).press(201);
        script::cancel_file();
        EXPECT_NO_THROW(harness::command(hWnd, IDM_OPEN));  // an Add dialog would find no answer
        EXPECT_EQ(dialogsShown(harness::selectTemplate(kind)), 0);
        EXPECT_EQ(iNumberOfPlotsAdded, 4);
        EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
        EXPECT_TRUE(script::messages().empty());

        harness::pick(harness::selectTemplate(kind), harness::selectList(kind), keys[kind][0]);
        harness::command(hWnd, IDM_DELETE);
        ASSERT_EQ(iNumberOfPlotsAdded, 3);
        chart = harness::fileBytes(szMetaFileName);
        script::log().clear();
        script::dialog("DIALOG_SELFILE").press(201);  // the kind used last is ticked
        script::cancel_file();
        EXPECT_NO_THROW(harness::command(hWnd, IDM_OPEN));
        EXPECT_EQ(dialogsShown(harness::selectTemplate(kind)), 0);
        EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
        EXPECT_EQ(script::pending(), 0u);
    }
}

// Cancelling the open dialog at a fresh start shows nothing, reads nothing and changes nothing.
TEST_F(Shell, CancelledOpenAtAFreshStartShowsNothing) {
    std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);
    script::dialog("DIALOG_SELFILE").check(502).press(201);
    script::cancel_file();
    EXPECT_NO_THROW(harness::command(hWnd, IDM_OPEN));
    EXPECT_TRUE(script::messages().empty());
    EXPECT_EQ(data_type, 0);
    EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
    EXPECT_EQ(plat::window_view(hWnd).title, "Zavrikon");
}

TEST_F(Shell, ControlNotificationWithAMenuIdentifierIsIgnored) {
    data_type = 2;
    for (int id : {IDM_OPEN, IDM_EXPORT, IDM_ADD, IDM_DELETE, IDM_REDRAW, IDM_COORDINATE, IDM_EXIT})
        EXPECT_NO_THROW(SendMessage(hWnd, WM_COMMAND, id, MAKELPARAM(7, 0)));
    EXPECT_TRUE(std::filesystem::exists(szMetaFileName));  // not even Exit ran
}

// The chart fills the window: at the largest whole scale its page fits, centred, exactly as the
// chart file replays at that scale; a window smaller than the page shows its top-left corner.
// Resizing records nothing.
TEST_F(Shell, TheChartFillsTheWindow) {
    harness::open(hWnd, 2, harness::dataFile("vsoln_four_buses.csv"), "12 v");
    const std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);
    struct Case {
        int w, h;
        int scale, left, top;
    } cases[] = {{562, 434, 1, 1, 0}, {1000, 700, 1, 220, 130}, {1200, 900, 2, 40, 10},
                 {1750, 1400, 3, 35, 40}, {5000, 5000, 4, 1380, 1620}, {300, 200, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        plat::input_resize(hWnd, c.w, c.h);
        UpdateWindow(hWnd);
        const plat::Raster* px = plat::window_raster(hWnd);
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(px->width, c.w);
        plat::Raster page(560 * c.scale, 440 * c.scale);
        std::string why;
        ASSERT_TRUE(plat::play_chart(szMetaFileName, &page, c.scale, &why)) << why;
        int differ = 0;
        for (int y = 0; y < px->height; ++y)
            for (int x = 0; x < px->width; ++x) {
                int px0 = x - c.left, py0 = y - c.top;
                bool onPage = px0 >= 0 && py0 >= 0 && px0 < page.width && py0 < page.height;
                differ += px->at(x, y) != (onPage ? page.at(px0, py0) : RGB(255, 255, 255));
            }
        EXPECT_EQ(differ, 0);
    }
    EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
}

TEST_F(Shell, PaintReplaysTheChartFromDisk) {
    // A chart recorded behind the program's back: paint must read the file, not a cache.
    HDC mf = CreateMetaFile(szMetaFileName);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(mf, pen);
    Rectangle(mf, 10, 10, 50, 40);
    SelectObject(mf, old);
    DeleteObject(pen);
    DeleteMetaFile(CloseMetaFile(mf));

    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    const plat::Raster* px = plat::window_raster(hWnd);
    ASSERT_NE(px, nullptr);
    const int left = (plat::window_view(hWnd).clientW - 560) / 2;  // the page centred across
    EXPECT_EQ(px->at(left + 10, 20), RGB(255, 0, 0));
    EXPECT_EQ(px->at(left + 49, 20), RGB(255, 0, 0));
    EXPECT_EQ(px->at(left + 30, 20), RGB(255, 255, 255));

    // Without the file the window shows its background only.
    std::filesystem::remove(szMetaFileName);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    px = plat::window_raster(hWnd);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(std::all_of(px->pixels.begin(), px->pixels.end(),
                            [](COLORREF c) { return c == RGB(255, 255, 255); }));
}

TEST_F(Shell, ShutdownTwiceReleasesOnceAndDeletesTheChart) {
    AddPlotList = busRecord(1, 'v');
    AddPlotList->next = busRecord(2, 'v');
    DeletePlotList = busRecord(3, 'i');
    std::string chart = szMetaFileName;

    harness::command(hWnd, IDM_EXIT);
    EXPECT_EQ(AddPlotList, nullptr);
    EXPECT_EQ(DeletePlotList, nullptr);
    EXPECT_FALSE(std::filesystem::exists(chart));

    // The window's destruction runs the same shutdown again: nothing to release, no file, no fault.
    std::filesystem::create_directories(harness::dir() + "/other");
    EXPECT_NO_THROW(DestroyWindow(hWnd));
    EXPECT_EQ(AddPlotList, nullptr);
    EXPECT_FALSE(std::filesystem::exists(chart));
}

// The file-type dialog gives the kind ticked at OK, and leaves data_type to the Open that follows:
// by a click, by Tab onto the group and an arrow (the arrows tick as they move), and none when it
// is left with Escape or its close box.
TEST_F(Shell, FileTypeDialogGivesTheKindChosen) {
    struct Case {
        const char* name;
        std::function<void(script::DialogAnswer&)> answer;
        int16_t given;
    };
    const std::vector<Case> cases = {
        {"Isoln clicked", [](script::DialogAnswer& a) { a.check(501).press(201); }, 1},
        {"Vsoln clicked", [](script::DialogAnswer& a) { a.check(502).press(201); }, 2},
        {"Zbus clicked, Enter", [](script::DialogAnswer& a) { a.check(503).key(VK_RETURN); }, 3},
        {"Tab, Down, Enter", [](script::DialogAnswer& a) { a.key(VK_TAB).key(VK_DOWN).key(VK_RETURN); }, 2},
        {"Down from OK, Enter", [](script::DialogAnswer& a) { a.key(VK_DOWN).key(VK_RETURN); }, 1},
        {"Shift+Tab, Up, Enter", [](script::DialogAnswer& a) { a.key(VK_TAB, plat::kModShift).key(VK_UP).key(VK_RETURN); }, 3},
        {"Tab, Space, Enter", [](script::DialogAnswer& a) { a.key(VK_TAB).key(VK_SPACE).key(VK_RETURN); }, 1},
        {"Escape", [](script::DialogAnswer& a) { a.check(502).key(VK_ESCAPE); }, 0},
        {"the close box", [](script::DialogAnswer& a) { a.check(502).close(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hWnd = harness::start();  // the first Open: no kind ticked
        data_type = 0;
        auto& a = script::dialog("DIALOG_SELFILE");
        a.inspect([](HWND dlg) {
            for (int id : {501, 502, 503}) EXPECT_FALSE(IsDlgButtonChecked(dlg, id)) << id;
        });
        c.answer(a);
        EXPECT_EQ(IDM_filetype(hWnd), c.given);
        EXPECT_EQ(data_type, 0);
        EXPECT_EQ(script::pending(), 0u);
        EXPECT_TRUE(script::messages().empty());
    }
}

// OK with no kind ticked asks for one and the dialog stays; the next Open ticks the kind chosen
// last, and Escape leaves that choice as it was.
TEST_F(Shell, FileTypeDialogAsksForAKindAndRemembersTheLast) {
    bool stayed = false;
    script::dialog("DIALOG_SELFILE")
        .press(201)
        .inspect([&](HWND) { stayed = true; })
        .check(503)
        .press(201);
    EXPECT_EQ(IDM_filetype(hWnd), 3);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].caption, "INFORMATION");
    EXPECT_EQ(script::messages()[0].text, "Choose the kind of file");
    EXPECT_EQ(script::messages()[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    for (int round = 0; round < 2; ++round) {
        script::dialog("DIALOG_SELFILE")
            .inspect([](HWND dlg) {
                EXPECT_FALSE(IsDlgButtonChecked(dlg, 501));
                EXPECT_FALSE(IsDlgButtonChecked(dlg, 502));
                EXPECT_TRUE(IsDlgButtonChecked(dlg, 503));
            })
            .key(round == 0 ? VK_ESCAPE : VK_RETURN);
        EXPECT_EQ(IDM_filetype(hWnd), round == 0 ? 0 : 3);
    }
    EXPECT_EQ(script::messages().size(), 1u);
}

// The About box (and the data-error notice, which has its procedure) closes with OK, Enter,
// Escape and its close box.
TEST_F(Shell, AboutBoxClosesWithOkEscapeOrItsCloseBox) {
    const std::vector<std::function<void(script::DialogAnswer&)>> ways = {
        [](script::DialogAnswer& a) { a.press(201); },
        [](script::DialogAnswer& a) { a.key(VK_RETURN); },
        [](script::DialogAnswer& a) { a.key(VK_ESCAPE); },
        [](script::DialogAnswer& a) { a.close(); },
    };
    for (const auto& way : ways) {
        way(script::dialog("PROG_INFO"));
        EXPECT_NO_THROW(IDM_ProgInfo(hWnd));
        EXPECT_EQ(script::pending(), 0u);
    }
}

TEST_F(Shell, FileTypeDialogThatCannotBeMadeIsReported) {
    data_type = 2;
    plat::hide_dialog_template("DIALOG_SELFILE", true);
    EXPECT_EQ(IDM_filetype(hWnd), 2);  // Open goes on with the open study's kind
    plat::hide_dialog_template("DIALOG_SELFILE", false);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].caption, "Error Message");
    EXPECT_EQ(script::messages()[0].text, "Diolog Box not created ");
    EXPECT_EQ(data_type, 2);
}

TEST_F(Shell, ADialogWithoutAnAnswerFailsInsteadOfHanging) {
    EXPECT_THROW(IDM_filetype(hWnd), script::ScriptError);
}

}  // namespace
