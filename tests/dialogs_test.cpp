// The program's dialogs as a user of today leaves and answers them: Escape and the close box as
// Cancel, a double-click on a line as OK, and the keyboard back on the list after the colour
// chooser, in every family's selection dialog and in the coordinate dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ZVDRAWI.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"

namespace {

const COLORREF kGreen = 0x0000FF00;

struct Family {
    const char* name;
    int kind;
    const char* file;
};
const Family kFamilies[] = {
    {"bus voltages", 2, "vsoln_four_buses.csv"},
    {"branch currents", 1, "isoln_branches.csv"},
    {"impedances", 3, "zsoln_scan.csv"},
};

// The selection line of the plot added last, as the dialog listed it.
std::string lastPlotted(int kind) {
    char line[80] = "";
    if (kind == 2 && DeletePlotList)
        std::snprintf(line, sizeof line, "%4i %c\t%s", DeletePlotList->BusNo, DeletePlotList->PlotType,
                      DeletePlotList->BusName);
    else if (kind != 2 && i_DeletePlotList)
        i_FormatBranchLine(i_DeletePlotList, line, sizeof line);
    return line;
}

COLORREF lastColor(int kind) {
    if (kind == 2) return DeletePlotList ? DeletePlotList->Color : 0xFFFFFFFF;
    return i_DeletePlotList ? i_DeletePlotList->Color : 0xFFFFFFFF;
}

class ProgramDialogs : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
        harness::open(w, GetParam().kind, harness::dataFile(GetParam().file));  // its Add cancelled
        ASSERT_EQ(data_type, GetParam().kind);
        script::messages().clear();
        script::log().clear();
    }
    void TearDown() override { harness::stop(); }
    const char* tmpl() const { return harness::selectTemplate(GetParam().kind); }
    int list() const { return harness::selectList(GetParam().kind); }
    HWND w = nullptr;
};

// Plot/Add answered in each way: the line plotted (empty: none) and its colour.
TEST_P(ProgramDialogs, SelectionDialogIsLeftAndAnsweredByKeysAndTheMouse) {
    const int kind = GetParam().kind;
    std::vector<std::string> lines;
    struct Case {
        const char* name;
        std::function<void(script::DialogAnswer&)> answer;
        int line;           // the line plotted, -1: the last, -2: none
        bool green;
    };
    const std::vector<Case> cases = {
        {"Escape", [](script::DialogAnswer& a) { a.key(VK_ESCAPE); }, -2, false},
        {"the close box", [](script::DialogAnswer& a) { a.close(); }, -2, false},
        {"a double-click on the second line", [this](script::DialogAnswer& a) { a.double_click(list(), 1); }, 1, false},
        // After the chooser the keyboard is on the list again: End goes to its last line, Enter is OK.
        {"Color ..., then End and Enter",
         [this](script::DialogAnswer& a) {
             a.press(IDD_COLOR);
             script::color(kGreen);
             a.inspect([this](HWND hDlg) { EXPECT_EQ(plat::control_view(plat::dialog_view(hDlg).focus).id, list()); });
             a.list_key(list(), plat::ListKey::End, 1000).key(VK_RETURN);
         },
         -1, true},
        // Enter on a focused "Color ..." opens the chooser; it does not end the dialog as OK.
        {"Shift+Tab onto Color ..., Enter, Escape",
         [](script::DialogAnswer& a) {
             a.key(VK_TAB, plat::kModShift).key(VK_RETURN);
             script::color(kGreen);
             a.key(VK_ESCAPE);
         },
         -2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);
        auto& a = script::dialog(tmpl());
        a.inspect([&](HWND hDlg) { lines = harness::listLines(hDlg, list()); });
        c.answer(a);
        if (kind == 3) script::dialog("ZERO_FOUND").press(IDD_OK);  // a refused pair: not used here
        harness::command(w, IDM_ADD);
        script::drop_answers();
        EXPECT_TRUE(script::messages().empty());
        if (c.line == -2) {
            EXPECT_EQ(iNumberOfPlotsAdded, 0);
            EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
            continue;
        }
        ASSERT_EQ(iNumberOfPlotsAdded, 1);
        EXPECT_EQ(lastPlotted(kind), lines[c.line < 0 ? lines.size() - 1 : static_cast<size_t>(c.line)]);
        EXPECT_EQ(lastColor(kind) == kGreen, c.green);
        harness::pick(tmpl(), list(), "");  // Delete the plot again: the first plotted line
        harness::command(w, IDM_DELETE);
        ASSERT_EQ(iNumberOfPlotsAdded, 0);
    }
}

// The families with a coordinate dialog (an impedance chart has none).
class CoordinateDialogs : public ProgramDialogs {};

// Plot/Coordinate: Escape and the close box are Cancel (a colour chosen before still redraws, as
// Cancel does); after the chooser the keyboard is on the first list, so Enter is OK.
TEST_P(CoordinateDialogs, CoordinateDialogIsLeftAsCancel) {
    harness::pick(tmpl(), list(), "");
    harness::command(w, IDM_ADD);
    ASSERT_EQ(iNumberOfPlotsAdded, 1);
    const float scale = fMaxRealY;
    const int16_t cycles = iNumberOfCycles;
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the close box");
        const std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);
        auto& a = script::dialog("DIALOG_COORDINATE");
        a.select(IDD_CYCLES, 3);
        if (escape) a.key(VK_ESCAPE);
        else a.close();
        harness::command(w, IDM_COORDINATE);
        EXPECT_EQ(script::pending(), 0u);
        EXPECT_EQ(iNumberOfCycles, cycles);
        EXPECT_EQ(harness::fileBytes(szMetaFileName), chart);
    }
    int focus = 0;
    auto& a = script::dialog("DIALOG_COORDINATE");
    a.press(IDD_COLOR);
    script::color(kGreen);
    a.inspect([&](HWND hDlg) { focus = plat::control_view(plat::dialog_view(hDlg).focus).id; }).key(VK_ESCAPE);
    harness::command(w, IDM_COORDINATE);
    EXPECT_EQ(focus, IDD_VSCALE);
    EXPECT_EQ(CoordinateColor, kGreen);
    EXPECT_EQ(harness::linesIn(harness::chart(), kGreen).empty(), false) << "the axes redrawn in green";

    script::dialog("DIALOG_COORDINATE")
        .press(IDD_COLOR)
        .list_key(IDD_VSCALE, plat::ListKey::End, 1000)
        .key(VK_RETURN);
    script::color(0x00FF0000);
    harness::command(w, IDM_COORDINATE);
    EXPECT_EQ(script::pending(), 0u);
    EXPECT_NE(fMaxRealY, scale) << "Enter after the chooser took the list's entry as OK";
}

std::string familyName(const ::testing::TestParamInfo<Family>& p) {
    std::string n = p.param.name;
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
}
INSTANTIATE_TEST_SUITE_P(Families, ProgramDialogs, ::testing::ValuesIn(kFamilies), familyName);
INSTANTIATE_TEST_SUITE_P(Families, CoordinateDialogs, ::testing::Values(kFamilies[0], kFamilies[1]), familyName);

}  // namespace
