// The impedance plots driven through the window procedure: the decade and angle scales, the
// harmonic axis, the point mapping of the curves, the legend and the refused pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZVDRAWZ.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"

namespace {

using namespace harness::palette;

// The dialog behind both IDM_ADD and IDM_DELETE in these tests; its list of pairs is control 303.
const char* const kSelBus = "DIALOG_i_SELBUS";

using Prims = std::vector<wmf::Prim>;
using harness::fileBytes;
using harness::findText;
using harness::listLines;

// Keeps the drawing order, which the tests index into. The default pen style keeps the dotted grid
// out of a search for the solid blue rules.
Prims linesIn(const Prims& prims, COLORREF color, int style = PS_SOLID) {
    Prims out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Line && p.color == color && p.penStyle == style) out.push_back(p);
    return out;
}

Prims textsWhere(const Prims& prims, bool (*want)(const wmf::Prim&)) {
    Prims out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && want(p)) out.push_back(p);
    return out;
}

// The magnitude and angle scale labels, right-aligned left of the panels.
Prims scaleLabels(const Prims& c) {
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so both bits are masked and compared;
    // testing the TA_RIGHT bit alone would take centred text as well.
    return textsWhere(c, [](const wmf::Prim& p) { return (p.align & TA_CENTER) == TA_RIGHT; });
}
// The harmonic orders under the angle panel.
Prims harmonicLabels(const Prims& c) {
    // 385 is the bottom edge of the angle panel. The HARMONIC title lies one text line lower, so
    // it is not picked up.
    return textsWhere(c, [](const wmf::Prim& p) { return p.y0 == 385 + 2; });
}
// The legend, right of the panels.
Prims legend(const Prims& c) {
    return textsWhere(c, [](const wmf::Prim& p) { return p.x0 == 425; });
}

// End points as drawn, not sorted, so a comparison also fixes the direction of the line.
std::vector<int> segment(const wmf::Prim& p) { return {p.x0, p.y0, p.x1, p.y1}; }

// A ZSOLN file: the description, four more header lines, then the records.
std::string zsoln(const std::string& desc, const std::vector<std::string>& records) {
    std::string s = desc + "\nImpedance solution\nOrders\nOrder, From, To, Mag, Ang\n----\n";
    for (const auto& r : records) s += r + "\n";
    return s;
}

// Walks its own copy of the pointer; a null list gives false. The pair matches only in the
// direction given.
bool hasPair(const I_RecStructure* list, int16_t from, int16_t to) {
    for (; list; list = list->next)
        if (list->from_BusNo == from && list->to_BusNo == to) return true;
    return false;
}

// Each test starts the program, opens a file with a first pair, sends menu commands and then reads
// both the chart and the program's globals. Dialog answers are scripted before the command that
// opens the dialog.
class Impedance : public ::testing::Test {
protected:
    void SetUp() override {
        w = harness::start();
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }

    // `key` names the pair plotted on opening. The ASSERT leaves only this helper, so the calling
    // test goes on after a failure.
    void openZsoln(const std::string& path, const std::string& key = "") {
        harness::open(w, 3, path, key);
        ASSERT_EQ(data_type, 3);
    }
    void openScan(const std::string& key = "") {
        openZsoln(harness::dataFile("zsoln_scan.csv"), key);
    }
    void add(const std::string& key) {
        harness::pick(kSelBus, 303, key);
        harness::command(w, IDM_ADD);
    }

    HWND w = nullptr;
};

TEST_F(Impedance, HalfTo300GivesFourDecadesAndTheFixedAxes) {
    openScan("1 BUS A 2");
    EXPECT_EQ(fvmax, 300.0f);
    EXPECT_EQ(fvmin, 0.5f);
    EXPECT_EQ(MaxHarm, 49.0f);
    Prims c = harness::chart();
    ASSERT_GE(c.size(), 3u);
    // The whole drawing comes first, then the magnitude panel and the angle panel. They share the
    // edge at y = 207 and are 177 and 178 high.
    EXPECT_EQ(segment(c[0]), std::vector<int>({0, 0, 560, 440}));
    EXPECT_EQ(c[0].color, kWhite);
    EXPECT_EQ(segment(c[1]), std::vector<int>({70, 30, 420, 207}));
    EXPECT_EQ(segment(c[2]), std::vector<int>({70, 207, 420, 385}));
    EXPECT_EQ(c[2].color, kBlue);
    const wmf::Prim* desc = findText(c, "Frequency scan near the capacitor bank");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(std::make_pair(desc->x0, desc->y0), std::make_pair(0, 0));

    // Decades from 1e+03 down to 1e-01, then the four angle lines.
    struct Level {
        const char* text;
        int y;
    };
    // Magnitudes 0.5 to 300 widen to 1e-01 and 1e+03. The four decades step by 177 / 4 cut to 44,
    // so the lowest rule is at 206, one above the panel's edge.
    const std::vector<Level> levels = {{"1e+03", 30},   {"1e+02", 74},     {"1e+01", 118},
                                       {"1e+00", 162},  {"1e-01", 206},    {"180\xB0", 251},
                                       {"0\xB0", 295},  {"-180\xB0", 339}, {"-360\xB0", 383}};
    // The heights before truncation. A label subtracts half the font height first, which can
    // change the result: with a font height of 15, 339.5 - 7.5 gives 332, but 339 - 7.5 gives 331.
    const std::vector<double> exactY = {30, 74, 118, 162, 206, 251, 295.25, 339.5, 383.75};
    Prims labels = scaleLabels(c);
    Prims rules = linesIn(c, kBlue);
    ASSERT_EQ(labels.size(), levels.size());
    ASSERT_EQ(rules.size(), levels.size());
    for (size_t i = 0; i < levels.size(); i++) {
        SCOPED_TRACE(levels[i].text);
        EXPECT_EQ(labels[i].text, levels[i].text);
        EXPECT_EQ(labels[i].x0, 70 - kAveWidth);
        EXPECT_EQ(labels[i].y0, (int)(exactY[i] - kFontHeight / 2.0));
        EXPECT_EQ(labels[i].color, kBlue);
        EXPECT_EQ(segment(rules[i]), std::vector<int>({70, levels[i].y, 420, levels[i].y}));
    }

    // The title, a character a line, the blanks included.
    const std::string title = "Z MAGNITUDE  Z ANGLE";
    // The title stands in a column of its own; the size check below fails if another text shares
    // that x.
    Prims letters = textsWhere(c, [](const wmf::Prim& p) { return p.x0 == 2 * kAveWidth; });
    ASSERT_EQ(letters.size(), title.size());
    for (size_t k = 0; k < title.size(); k++) {
        EXPECT_EQ(letters[k].text, std::string(1, title[k]));
        EXPECT_EQ(letters[k].y0, 30 + (int)k * kFontHeight);
        EXPECT_EQ(letters[k].align & TA_CENTER, (UINT)TA_CENTER);
    }
    const wmf::Prim* harmonic = findText(c, "HARMONIC");
    ASSERT_NE(harmonic, nullptr);
    // 245 is the middle of the panel, halfway between 70 and 420.
    EXPECT_EQ(std::make_pair(harmonic->x0, harmonic->y0), std::make_pair(245, 387 + kFontHeight));

    // The dotted zero-angle line is the last of the grid.
    Prims dotted = linesIn(c, kBlue, PS_DOT);
    ASSERT_FALSE(dotted.empty());
    // 296 is the middle of the angle panel, 207 + 178 / 2, one pixel below the solid rule at 295.
    EXPECT_EQ(segment(dotted.back()), std::vector<int>({70, 296, 420, 296}));
}

TEST_F(Impedance, HarmonicAxisFollowsTheHighestOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::vector<std::string> labels;
    };
    // The labels are 1 and the multiples of 6 up to MaxHarm, so a highest order of 5 leaves the 1
    // alone. Empty records stand for the shared scan file.
    const std::vector<Case> cases = {
        {"MaxHarm 49", {}, {"1", "6", "12", "18", "24", "30", "36", "42", "48"}},
        {"MaxHarm 25",
         {"1, 1, 2, 1.0, 0.0,\"A\",\"B\"", "25, 1, 2, 2.0, 0.0,\"A\",\"B\""},
         {"1", "6", "12", "18", "24"}},
        {"MaxHarm 5",
         {"1, 1, 2, 1.0, 0.0,\"A\",\"B\"", "5, 1, 2, 2.0, 0.0,\"A\",\"B\""},
         {"1"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        if (tc.records.empty())
            openScan("1 BUS A 2");
        else
            openZsoln(harness::writeFile("zsoln_axis.csv", zsoln("Axis", tc.records)), "1 A 2");
        Prims c = harness::chart();
        Prims labels = harmonicLabels(c);
        Prims grid = linesIn(c, kBlue, PS_DOT);
        ASSERT_EQ(labels.size(), tc.labels.size());
        ASSERT_EQ(grid.size(), tc.labels.size());  // one per order but 1, and the zero-angle line
        for (size_t i = 0; i < labels.size(); i++) {
            int order = std::stoi(tc.labels[i]);
            // The width is divided by MaxHarm, not MaxHarm - 1, so the highest order stops short
            // of the right edge: order 49 of 49 lies at 70 + 48 x 350 / 49 = 412.9.
            double x = 70 + (order - 1) * 350.0 / MaxHarm;
            EXPECT_EQ(labels[i].text, tc.labels[i]);
            EXPECT_NEAR(labels[i].x0, x, 1.0) << order;
            // Together with the check above, this says that x is cut down to a whole pixel, not
            // rounded; 1e-3 allows for single precision.
            EXPECT_LE(labels[i].x0, x + 1e-3) << order;
            EXPECT_EQ(labels[i].align & TA_CENTER, (UINT)TA_CENTER);
            // Order 1 lies on the panel's left edge and gets no dotted line, so the grid runs one
            // index behind the labels.
            if (i == 0) continue;
            EXPECT_EQ(segment(grid[i - 1]), std::vector<int>({labels[i].x0, 387, labels[i].x0, 30}));
        }
        EXPECT_EQ(segment(grid.back()), std::vector<int>({70, 296, 420, 296}));
    }
}

TEST_F(Impedance, PointsFollowTheDecadesAndTheAngles) {
    openScan("1 BUS A 2");
    // Traced from the head of the list, the last order read, back to order 1.
    const int y7 = (int)(162 - std::log10(7.0) * 177 / 4);    // 124.6
    const int y20 = (int)(162 - std::log10(20.0) * 177 / 4);  // 104.4
    // Orders 49, 25, 11, 5 and 1 fall on x = 412, 241, 141, 98 and 70. An angle of 180 degrees
    // moves a point 44 pixels from the zero line, so 90 gives 296 - 22 = 274. Magnitude 0.5 gives
    // 162 + 0.301 x 44.25 = 175.3, cut to 175.
    const std::vector<std::vector<int>> want = {
        // magnitude: 7 at order 49, 20 at 25, 0.5 at 11, 300 at 5, 1 at 1
        {412, y7, 241, y20}, {241, y20, 141, 175}, {141, 175, 98, 52}, {98, 52, 70, 162},
        // angle: -180, 180, -90, 90, 0
        {412, 340, 241, 252}, {241, 252, 141, 318}, {141, 318, 98, 274}, {98, 274, 70, 296}};
    Prims curve = linesIn(harness::chart(), kRed);
    // Five points make four segments in each panel, the magnitude curve first.
    ASSERT_EQ(curve.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(segment(curve[i]), want[i]) << i;
}

TEST_F(Impedance, MagnitudesBelowOnePutMagnitudeOneAboveThePanel) {
    openZsoln(harness::writeFile("zsoln_small.csv",
                                 zsoln("Small", {"1, 1, 2, 0.05, 0.0,\"A\",\"B\"",
                                                 "5, 1, 2, 0.02, 0.0,\"A\",\"B\"",
                                                 "11, 1, 2, 0.001, 0.0,\"A\",\"B\""})),
              "1 A 2");
    Prims c = harness::chart();
    Prims labels = scaleLabels(c);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "1e-01");
    EXPECT_EQ(labels[1].text, "1e-02");
    EXPECT_EQ(labels[2].text, "1e-03");
    // The labels step by 177 / 2 cut to 88: 30 + 2 x 88 = 206. The curve uses 88.5, so its lowest
    // point comes out at 207.
    EXPECT_EQ(labels[2].y0, 206 - kFontHeight / 2);
    // ReferenceY = 30 + (-177 / 2) = -58: magnitude m lies at -58 - log10(m) x 88.5.
    Prims curve = linesIn(c, kRed);
    ASSERT_EQ(curve.size(), 4u);
    // Orders 11, 5 and 1 of a chart whose highest order is 11: x = 388, 197 and 70.
    EXPECT_EQ(segment(curve[0]), std::vector<int>({388, 207, 197, 92}));
    // 0.02 gives -58 + 1.699 x 88.5 = 92.4 and 0.05 gives -58 + 1.301 x 88.5 = 57.1.
    EXPECT_EQ(segment(curve[1]), std::vector<int>({197, 92, 70, 57}));
}

TEST_F(Impedance, OnePowerOfTenIsDrawnAsOneDecade) {
    // Magnitude 1 at every order: no decades to divide by; the chart shows 1e+00 to 1e-01.
    openZsoln(harness::writeFile("zsoln_flat.csv",
                                 zsoln("Flat", {"1, 1, 2, 1.0, 0.0,\"A\",\"B\"",
                                                "3, 1, 2, 1.0, 0.0,\"A\",\"B\"",
                                                "5, 1, 2, 1.0, 0.0,\"A\",\"B\""})),
              "1 A 2");
    Prims c = harness::chart();
    Prims labels = scaleLabels(c);
    // Two magnitude labels and the four angle labels.
    ASSERT_EQ(labels.size(), 2u + 4u);
    EXPECT_EQ(labels[0].text, "1e+00");
    EXPECT_EQ(labels[0].y0, 30 - kFontHeight / 2);
    EXPECT_EQ(labels[1].text, "1e-01");
    EXPECT_EQ(labels[1].y0, 207 - kFontHeight / 2);
    // Magnitude 1 lies on the top line.
    Prims curve = linesIn(c, kRed);
    ASSERT_EQ(curve.size(), 4u);
    // Order 5 lies at x = 350, order 3 at 210 and order 1 at 70.
    EXPECT_EQ(segment(curve[0]), std::vector<int>({70 + 4 * 350 / 5, 30, 70 + 2 * 350 / 5, 30}));
    EXPECT_EQ(segment(curve[1]), std::vector<int>({70 + 2 * 350 / 5, 30, 70, 30}));
}

TEST_F(Impedance, SingleHarmonicDrawsNoCurveButItsLegend) {
    openScan("7 ONE 8");
    Prims c = harness::chart();
    // A curve is drawn from point to point, so a lone point leaves no segment.
    EXPECT_TRUE(linesIn(c, kRed).empty());
    Prims names = legend(c);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].text, "    7 ONE");
    EXPECT_EQ(names[1].text, "    8 ONLY");
    // 10 at its only order is one power of ten as well.
    Prims labels = scaleLabels(c);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "1e+01");
    EXPECT_EQ(labels[1].text, "1e+00");
}

TEST_F(Impedance, LegendEntriesNewestFirstThreeLinesApart) {
    openScan("1 BUS A 2");
    add("3 CAP BANK 4");
    add("7 ONE 8");
    add("9 MOTOR 9 10");
    EXPECT_EQ(iNumberOfPlotsAdded, 4);
    Prims names = legend(harness::chart());
    struct Line {
        const char* text;
        int line;  // text lines below y = 30
        COLORREF color;
    };
    // The colours go by the order of adding (red, black, magenta, green), while the entries are
    // listed the other way round. Each takes two lines and leaves one blank.
    const std::vector<Line> want = {
        {"    9 MOTOR 9", 0, kGreen}, {"   10 DRIVE 10", 1, kGreen},
        {"    7 ONE", 3, kMagenta},   {"    8 ONLY", 4, kMagenta},
        {"    3 CAP BANK", 6, kBlack}, {"    4 FEEDER END", 7, kBlack},
        {"    1 BUS A", 9, kRed},     {"    2 BUS B", 10, kRed},
    };
    ASSERT_EQ(names.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(names[i].text, want[i].text);
        EXPECT_EQ(names[i].y0, 30 + want[i].line * kFontHeight);
        EXPECT_EQ(names[i].color, want[i].color);
        EXPECT_EQ(names[i].align & TA_CENTER, (UINT)TA_LEFT);
    }
    // No choice is scripted for the fifth add, since the message is expected in place of the
    // dialog. The count of one also shows that the earlier adds gave no message.
    harness::command(w, IDM_ADD);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Sorry! Cannot add more than 4 plots");
}

TEST_F(Impedance, ZeroMagnitudePairIsNoticedAndDropped) {
    openScan("1 BUS A 2");
    const std::vector<uint8_t> before = fileBytes(szMetaFileName);
    // Cleared so that the paint count below covers this command alone.
    script::log().clear();
    harness::pick(kSelBus, 303, "5 ZERO 6");
    script::dialog("ZERO_FOUND").press(201);
    harness::command(w, IDM_ADD);

    const auto& log = script::log();
    EXPECT_NE(std::find(log.begin(), log.end(), "dialog ZERO_FOUND"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "paint"), 0);
    // Both scripted answers were used: the choice of the pair and the button of the notice.
    EXPECT_EQ(script::pending(), 0u);
    EXPECT_FALSE(hasPair(isl_buslist, 5, 6));
    EXPECT_FALSE(hasPair(i_DeletePlotList, 5, 6));
    EXPECT_EQ(i_SelectedPlot, nullptr);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);
    EXPECT_EQ(fileBytes(szMetaFileName), before);

    std::vector<std::string> offered;
    // This second add serves to read the list while the dialog is open. Pair 1-2 is missing
    // because it is plotted, and 5-6 because it was dropped.
    script::dialog(kSelBus).inspect([&](HWND h) { offered = listLines(h, 303); }).press(202);
    harness::command(w, IDM_ADD);
    EXPECT_EQ(offered, std::vector<std::string>({"    3 CAP BANK        4 FEEDER END  ",
                                                 "    7 ONE             8 ONLY        ",
                                                 "    9 MOTOR 9        10 DRIVE 10    "}));
}

TEST_F(Impedance, CoordinateIsRefused) {
    openScan("1 BUS A 2");
    const std::vector<uint8_t> before = fileBytes(szMetaFileName);
    harness::command(w, IDM_COORDINATE);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].caption, "INFORMATION");
    EXPECT_EQ(script::messages()[0].text, "Sorry! Resizing of plot not allowed for ZSOLN");
    EXPECT_EQ(fileBytes(szMetaFileName), before);
}

TEST_F(Impedance, DeleteRescalesAndReturnsThePair) {
    openScan("1 BUS A 2");
    add("9 MOTOR 9 10");
    harness::pick(kSelBus, 303, "1 BUS A 2");
    harness::command(w, IDM_DELETE);
    ASSERT_NE(isl_buslist, nullptr);
    // The deleted pair returns to the head of the list on offer, without its points.
    EXPECT_EQ(isl_buslist->from_BusNo, 1);
    EXPECT_EQ(isl_buslist->HarmList, nullptr);
    // The scale is the remaining pair's: 1 to 100, orders up to 25.
    EXPECT_EQ(fvmax, 100.0f);
    EXPECT_EQ(fvmin, 1.0f);
    EXPECT_EQ(MaxHarm, 25.0f);
    Prims c = harness::chart();
    EXPECT_EQ(scaleLabels(c).at(0).text, "1e+02");
    // The remaining pair was the second one added and keeps that black; it does not move up to
    // red.
    EXPECT_EQ(legend(c).at(0).color, kBlack);

    harness::pick(kSelBus, 303, "9 MOTOR 9 10");
    harness::command(w, IDM_DELETE);
    EXPECT_EQ(i_DeletePlotList, nullptr);
    EXPECT_EQ(iNumberOfPlotsAdded, 0);
    EXPECT_TRUE(harness::chart().empty());
    // A redraw with nothing plotted must leave the chart empty and the highest order at 0.
    harness::command(w, IDM_REDRAW);
    EXPECT_TRUE(harness::chart().empty());
    EXPECT_EQ(MaxHarm, 0.0f);
}

// Drawn straight into a metafile, out of the range the commands give.
class ImpedanceCoordinates : public Impedance {
protected:
    // Takes a plain function pointer, so a lambda passed here cannot capture. CloseMetaFile ends
    // the recording, and DeleteMetaFile frees the handle but leaves the file on disk to be read.
    Prims record(void (*draw)(HWND, HDC)) {
        std::string path = harness::dir() + "/chart.wmf";
        HDC dc = CreateMetaFile(path.c_str());
        EXPECT_NE(dc, nullptr);
        // An ASSERT cannot be used in a function that returns a value, hence the explicit return.
        if (!dc) return {};
        draw(w, dc);
        DeleteMetaFile(CloseMetaFile(dc));
        return wmf::primitives(path);
    }
};

TEST_F(ImpedanceCoordinates, NoHighestOrderOrPointsFarOutSaturate) {
    // Static, because the lambda below captures nothing and can reach only objects of static
    // storage. The records are linked from the highest order down, as the curves are traced.
    static HarmRecStructure h0 = {0.0f, 1.0f, 0.0f, nullptr};    // order 0
    static HarmRecStructure h1 = {1.0f, 1.0f, 0.0f, &h0};
    static HarmRecStructure h2 = {2.0f, 0.0f, 1e38f, &h1};       // magnitude 0, a huge angle
    static HarmRecStructure far = {1e30f, -1.0f, 0.0f, &h2};     // far right, no logarithm
    fvmax = 300.0f;
    fvmin = 0.5f;

    MaxHarm = 0.0f;
    // Four points give three magnitude segments and then three angle segments. Metafile
    // coordinates are 16 bits wide, so infinite and huge values must end at 32767 or -32768.
    Prims c = record([](HWND, HDC dc) { CurveFitNone(&far, 162.0f, 3, -1, dc); });
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].x0, 32767);    // 1e30 / 0
    EXPECT_EQ(c[0].x1, 32767);    // order 2: 350 / 0
    EXPECT_EQ(c[0].y1, 32767);    // log10(0)
    EXPECT_EQ(c[2].x1, -32768);   // order 0: -350 / 0
    EXPECT_EQ(c[3].y1, -32768);   // the angle
    EXPECT_EQ(c[4].y1, 296);

    // Without a highest order the axis has its order 1 alone; with an absurd one the labels end.
    c = record(z_DrawCoordinate);
    EXPECT_EQ(harmonicLabels(c).size(), 1u);
    MaxHarm = 1e30f;
    c = record(z_DrawCoordinate);
    Prims labels = harmonicLabels(c);
    ASSERT_GT(labels.size(), 1u);
    // The axis must end its labels at a bound of its own, as counting up to 1e30 would not finish.
    // At that scale the orders shown all fall on x = 70.
    EXPECT_LE(std::stoi(labels.back().text), 32767);
    for (const auto& p : labels) EXPECT_EQ(p.x0, 70);
}

}  // namespace
