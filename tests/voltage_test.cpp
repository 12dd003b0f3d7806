// The bus voltage plots driven through the window procedure: what Add, Delete, Redraw and
// Coordinate record in the chart metafile, and the harmonic arithmetic behind the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ZVDRAWV.h"
#include "ZVGLOBAL.h"
#include "ZVREADV.h"
#include "ZVRESID.h"
#include "harness.h"
#include "resources.h"

namespace {

using namespace harness::palette;

const char* const kSelBus = "DIALOG_SELBUS";
const char* const kCoord = "DIALOG_COORDINATE";

using Prims = std::vector<wmf::Prim>;
using harness::fileBytes;
using harness::linesIn;
using harness::findText;
using harness::listLines;

// The labels of the plots: centred texts below the captions.
Prims plotLabels(const Prims& prims) {
    // The comparison is strict because the captions sit exactly at 322 + kFontHeight. The first
    // plot label is at 320 + 2 * kFontHeight, so it passes. Drawing order is kept, so back() is
    // the label drawn last.
    Prims out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && p.y0 > 322 + kFontHeight) out.push_back(p);
    return out;
}

// The degree sign is the single byte 0xB0, as in the Windows Western code page, and not a UTF-8
// pair.
std::string deg(int angle) { return std::to_string(angle) + "\xB0"; }

// The waveform as the chart should show it, computed apart from the program in double precision.
struct Harm {
    // The order multiplies the fundamental's angle, the angle is in degrees, and mag is an RMS
    // value, since expectedY scales it by the square root of 2 to get the peak.
    double order, mag, angle;
};
// The frame is 290 pixels high and spans -vscale to +vscale around row 175. Bus 12's voltage at
// angle 0 and scale 1.5: only the fifth harmonic counts, 0.2 * sin 45 = 0.1414, times the square
// root of 2 gives 0.2, so y = 175 - 0.2 * 290 / 3 = 155.67, which truncates to 155.
double expectedY(const std::vector<Harm>& harms, double wtDeg, double vscale) {
    double sum = 0;
    for (const auto& h : harms) sum += h.mag * std::sin((h.angle + h.order * wtDeg) * M_PI / 180.0);
    double y = 175.0 - std::sqrt(2.0) * sum * 290.0 / (2.0 * vscale);
    if (y < 30.0) y = 30.0;
    // The two clips are not symmetric: a wave too high stops on the frame's top row, 30, while one
    // too low stops at 319, one row above the bottom edge.
    if (y > 320.0) y = 319.0;
    return std::trunc(y);
}

// An empty argument leaves that list without a selection, so a test can change one value alone.
// The answers have to be queued before the command is sent, because the dialog runs inside it.
void coordinate(HWND w, const std::string& scale, const std::string& cycles) {
    auto& a = script::dialog(kCoord);
    if (!scale.empty()) a.select_text(400, scale);
    if (!cycles.empty()) a.select_text(401, cycles);
    a.press(201);
    harness::command(w, IDM_COORDINATE);
}

// Leaving out the colour takes the one the dialog proposes for the slot. The caller's key must be
// a row still on offer, since a plot that has been added leaves the list.
void add(HWND w, const std::string& key, long color = -1) {
    harness::pick(kSelBus, 301, key, color);
    harness::command(w, IDM_ADD);
}

class Voltage : public ::testing::Test {
protected:
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }

    // Opens a bus voltage file and adds `key` (or cancels the Add when it is empty).
    void openVsoln(const std::string& path, const std::string& key = "") {
        harness::open(w, 2, path, key);
        // A failed ASSERT returns only from this helper, not from the test that called it, so the
        // test body still runs on after a failed open.
        ASSERT_EQ(data_type, 2);
    }
    void openFour(const std::string& key = "12 v") {
        openVsoln(harness::dataFile("vsoln_four_buses.csv"), key);
    }

    // Set by SetUp for each test, as GoogleTest builds a new fixture object every time.
    HWND w = nullptr;
};

// The texts fix the layout as well as the numbers: the bus number is padded to four characters and
// percentages to four with one decimal. For bus 12 the harmonics 0.2 and 0.1 over a fundamental of
// 1.0 give sqrt(0.04 + 0.01) = 22.4%, and the largest, the fifth, is 20.0%.
const char* const kLabel12v = "  12-v LOAD 12, THD = 22.4%, V(5)=20.0%";
const char* const kLabel3v = "   3-v GEN 3, THD =  5.0%, V(11)= 5.0%";
const char* const kLabel7v = "   7-v FEEDER 7, THD =  3.0%, V(3)= 3.0%";
const char* const kLabel40v = "  40-v SUB 40, THD =  0.0%, V(0)= 0.0%";

TEST_F(Voltage, FirstPlotDrawsTheAxesLayout) {
    openFour();
    Prims c = harness::chart();
    // Stops the test before c[0] and c[1] are indexed on a chart that came out empty.
    ASSERT_GE(c.size(), 2u);

    // The order of the first two primitives matters: the white background covers the whole 560 by
    // 440 area, so a frame drawn before it would be painted over.
    EXPECT_EQ(c[0].type, wmf::Prim::Rect);
    EXPECT_EQ(std::vector<int>({c[0].x0, c[0].y0, c[0].x1, c[0].y1}),
              std::vector<int>({0, 0, 560, 440}));
    EXPECT_EQ(c[0].color, kWhite);
    EXPECT_EQ(c[1].type, wmf::Prim::Rect);
    EXPECT_EQ(std::vector<int>({c[1].x0, c[1].y0, c[1].x1, c[1].y1}),
              std::vector<int>({70, 30, 540, 320}));
    EXPECT_EQ(c[1].color, kBlue);

    // The description, without its line end, at the top left.
    const wmf::Prim* desc = findText(c, "Four buses for the voltage chart");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->x0, 0);
    EXPECT_EQ(desc->y0, 0);
    // TA_CENTER is 6 and contains the bit of TA_RIGHT, 2, so masking with it isolates the
    // horizontal alignment, and the result is then compared for equality. Testing the mask for
    // non-zero would take right-aligned text for centred.
    EXPECT_EQ(desc->align & TA_CENTER, (UINT)TA_LEFT);
    EXPECT_EQ(desc->color, kBlue);

    // The vertical title, one letter a line, the sixth letter (T) at the zero line.
    const std::string title = "AMPLITUDE";
    // The pointers refer to elements of c, so c must not be changed while they are in use.
    std::vector<const wmf::Prim*> letters;
    for (const auto& p : c)
        if (p.type == wmf::Prim::Text && p.x0 == 2 * kAveWidth && p.text.size() == 1)
            letters.push_back(&p);
    ASSERT_EQ(letters.size(), title.size());
    for (size_t k = 0; k < title.size(); k++) {
        EXPECT_EQ(letters[k]->text, std::string(1, title[k]));
        // The cast to int comes before the subtraction: k is unsigned, and k - 5 would wrap for
        // the first five letters. With the cast, A at k = 0 lands five rows above 175 and T at k =
        // 5 on it.
        EXPECT_EQ(letters[k]->y0, 175 + ((int)k - 5) * kFontHeight);
        EXPECT_EQ(letters[k]->align & TA_CENTER, (UINT)TA_CENTER);
    }

    // The angle caption is centred under the frame, (70 + 540) / 2 = 305, and both captions share
    // the row one font height below the angle labels.
    for (auto [text, x] : {std::pair<const char*, int>{"Scale Factor = E+02", 90}, {"Angle", 305}}) {
        const wmf::Prim* p = findText(c, text);
        ASSERT_NE(p, nullptr) << text;
        EXPECT_EQ(p->x0, x);
        EXPECT_EQ(p->y0, 322 + kFontHeight);
        EXPECT_EQ(p->align & TA_CENTER, (UINT)TA_CENTER);
        EXPECT_EQ(p->color, kBlue);
    }

    // The zero line, dotted, the last thing of the axes.
    int dotted = 0;
    for (const auto& p : c) {
        if (p.type != wmf::Prim::Line || p.penStyle != PS_DOT) continue;
        dotted++;
        EXPECT_EQ(std::vector<int>({p.x0, p.y0, p.x1, p.y1}), std::vector<int>({70, 175, 540, 175}));
        EXPECT_EQ(p.color, kBlue);
    }
    EXPECT_EQ(dotted, 1);
}

TEST_F(Voltage, VScaleTablesGiveTheirLabelsAndTicks) {
    struct Case {
        const char* entry;
        float value;
        std::vector<std::string> labels;
        std::vector<int> ticks;
    };
    // Ten divisions of a 290 pixel frame are 29 pixels each, so the inner levels run 30 + 29 = 59,
    // then 88, up to 291. The two ends are the frame's own edges and carry labels but no ticks.
    const std::vector<int> ten = {59, 88, 117, 146, 175, 204, 233, 262, 291};
    // Ticks are the truncated levels. At 2.0 there are eight divisions of 36.25 pixels: 66.25,
    // 102.5 and 138.75 become 66, 102 and 138. At 0.1 there are only two divisions, which leaves
    // the zero line as the one tick.
    const std::vector<Case> cases = {
        {" 0.1", 0.1f, {"0.1", "0.0", "-0.1"}, {175}},
        {" 0.5", 0.5f,
         {"0.5", "0.4", "0.3", "0.2", "0.1", "0.0", "-0.1", "-0.2", "-0.3", "-0.4", "-0.5"}, ten},
        {" 1.0", 1.0f,
         {"1.0", "0.8", "0.6", "0.4", "0.2", "0.0", "-0.2", "-0.4", "-0.6", "-0.8", "-1.0"}, ten},
        // Accumulated in single precision, the middle level lands at 174.
        {" 1.5", 1.5f, {"1.5", "1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5"},
         {78, 126, 174, 223, 271}},
        {" 2.0", 2.0f, {"2.0", "1.5", "1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5", "-2.0"},
         {66, 102, 138, 175, 211, 247, 283}},
        {" 5.0", 5.0f, {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3", "-4", "-5"}, ten},
        {"10.0", 10.0f, {"10", "8", "6", "4", "2", "0", "-2", "-4", "-6", "-8", "-10"}, ten},
    };
    openFour();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.entry);
        coordinate(w, tc.entry, "");
        EXPECT_EQ(fMaxRealY, tc.value);
        Prims c = harness::chart();

        std::vector<std::string> labels;
        std::vector<int> labelY;
        // Right alignment is what tells the scale labels apart here; the description is
        // left-aligned, and the title, captions and angle labels are centred. Their drawing order,
        // top to bottom, is part of what is checked.
        for (const auto& p : c) {
            if (p.type != wmf::Prim::Text || (p.align & TA_CENTER) != TA_RIGHT) continue;
            labels.push_back(p.text);
            labelY.push_back(p.y0);
            EXPECT_EQ(p.x0, 70 - kAveWidth);
            EXPECT_EQ(p.color, kBlue);
        }
        EXPECT_EQ(labels, tc.labels);

        std::vector<int> ticks;
        // A tick is four pixels wide and straddles the frame's left edge at x = 70, which
        // separates it from the zero line that starts there.
        for (const auto& p : c)
            if (p.type == wmf::Prim::Line && p.x0 == 68 && p.x1 == 72 && p.y0 == p.y1) {
                ticks.push_back(p.y0);
                EXPECT_EQ(p.color, kBlue);
                EXPECT_EQ(p.penStyle, PS_SOLID);
            }
        EXPECT_EQ(ticks, tc.ticks);

        // Each label is centred on its level: the top and bottom ones on the frame, the inner
        // ones on their ticks (the level's own fraction may push the label a row further).
        ASSERT_EQ(labelY.size(), tc.ticks.size() + 2);
        EXPECT_EQ(labelY.front(), 30 - kFontHeight / 2);
        EXPECT_EQ(labelY.back(), 320 - kFontHeight / 2);
        for (size_t i = 0; i < tc.ticks.size(); i++) {
            EXPECT_LE(labelY[i + 1], tc.ticks[i] - kFontHeight / 2);
            EXPECT_GE(labelY[i + 1], tc.ticks[i] - kFontHeight / 2 - 1);
        }
    }
}

TEST_F(Voltage, CyclesSetTheAngleScale) {
    struct Case {
        const char* entry;
        std::vector<int> x;  // every division, both ends included
    };
    // Each division is 180 degrees, so n cycles cut the 470 pixel width into 2n parts and the
    // positions are truncated. For three cycles a part is 78.33 pixels: 148.33, 226.67, 305,
    // 383.33 and 461.67 become 148, 226, 305, 383 and 461.
    const std::vector<Case> cases = {
        {"1", {70, 305, 540}},
        {"2", {70, 187, 305, 422, 540}},
        {"3", {70, 148, 226, 305, 383, 461, 540}},
        {"4", {70, 128, 187, 246, 305, 363, 422, 481, 540}},
    };
    openFour();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.entry);
        coordinate(w, "", tc.entry);
        Prims c = harness::chart();

        std::vector<std::string> labels;
        std::vector<int> labelX;
        // Row 322 holds the angle labels alone, as the captions are one font height lower.
        for (const auto& p : c)
            if (p.type == wmf::Prim::Text && p.y0 == 322) {
                labels.push_back(p.text);
                labelX.push_back(p.x0);
                EXPECT_EQ(p.align & TA_CENTER, (UINT)TA_CENTER);
                EXPECT_EQ(p.color, kBlue);
            }
        std::vector<std::string> want;
        for (size_t i = 0; i < tc.x.size(); i++) want.push_back(deg(180 * (int)i));
        EXPECT_EQ(labels, want);
        EXPECT_EQ(labelX, tc.x);

        std::vector<int> ticks;
        for (const auto& p : c)
            if (p.type == wmf::Prim::Line && p.y0 == 318 && p.y1 == 322 && p.x0 == p.x1)
                ticks.push_back(p.x0);
        // The first and last divisions fall on the frame's corners, so they are labelled but get
        // no tick.
        EXPECT_EQ(ticks, std::vector<int>(tc.x.begin() + 1, tc.x.end() - 1));
    }
}

TEST_F(Voltage, TenAndFourCyclesInOneDialog) {
    openFour();
    coordinate(w, "10.0", "4");
    EXPECT_EQ(fMaxRealY, 10.0f);
    EXPECT_EQ(iNumberOfCycles, 4);
    Prims c = harness::chart();
    const wmf::Prim* top = findText(c, "10");
    const wmf::Prim* bottom = findText(c, "-10");
    // Four cycles end at 4 * 360 = 1440 degrees on the right edge. The next half cycle, 1620, must
    // not appear.
    const wmf::Prim* last = findText(c, deg(1440));
    ASSERT_TRUE(top && bottom && last);
    EXPECT_EQ(top->y0, 30 - kFontHeight / 2);
    EXPECT_EQ(bottom->y0, 320 - kFontHeight / 2);
    EXPECT_EQ(last->x0, 540);
    EXPECT_EQ(findText(c, deg(1620)), nullptr);
    // Redrawn at the new scale, the plot's peak of 1.84 is 27 pixels from the zero line.
    Prims wave = linesIn(c, kRed);
    // The wave starts at x = 70 and its segments end at 71, 73 and so on to 539, which makes (539
    // - 71) / 2 + 1 = 235 lines.
    ASSERT_EQ(wave.size(), 235u);
    // One unit is 290 / 20 = 14.5 pixels at this scale, so the peak is 1.84 * 14.5 = 26.7 pixels
    // high. Truncating 148.3 to 148 makes that 27.
    for (const auto& p : wave) EXPECT_LE(std::abs(p.y1 - 175), 27) << "x = " << p.x1;
}

TEST_F(Voltage, WaveformFollowsTheHarmonicSum) {
    // The file's values divided by 100; the "i" quantity takes the current's columns.
    const std::vector<Harm> v12 = {{1, 1.0, 0.0}, {5, 0.2, 45.0}, {7, 0.1, 0.0}};
    const std::vector<Harm> i12 = {{1, 0.5, -30.0}, {5, 0.05, 10.0}, {7, 0.02, 0.0}};
    struct Case {
        const char* key;
        const std::vector<Harm>* harms;
        const char* scale;
        double vscale;
        const char* cycles;
        int nCycles;
    };
    // The cases cover both quantities, all four cycle counts and scales that clip as well as ones
    // that flatten the wave. The first uses the values in force after the start, so it also checks
    // a plot drawn without any Coordinate command.
    const std::vector<Case> cases = {
        {"12 v", &v12, " 1.5", 1.5, "2", 2}, {"12 v", &v12, " 0.5", 0.5, "1", 1},
        {"12 i", &i12, " 0.1", 0.1, "3", 3}, {"12 i", &i12, "10.0", 10.0, "4", 4},
        {"12 v", &v12, " 2.0", 2.0, "4", 4},
    };
    openFour("");
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.key) + " at" + tc.scale + ", " + tc.cycles);
        // Start each case from an empty chart: delete what the last one added.
        if (DeletePlotList) {
            // At most one plot is on the chart here, so the head of DeletePlotList is the one to
            // remove and its PlotType picks the row. Emptying the chart also makes the next plot
            // take the first slot, which is why every case looks for red lines.
            harness::pick(kSelBus, 301, DeletePlotList->PlotType == 'v' ? "12 v" : "12 i");
            harness::command(w, IDM_DELETE);
        }
        // The cast to float is needed: 0.1 as a double differs from 0.1f, so an uncast comparison
        // would call the scale changed when it is not. Only the values that differ are selected in
        // the dialog.
        if (fMaxRealY != (float)tc.vscale || iNumberOfCycles != tc.nCycles)
            coordinate(w, fMaxRealY != (float)tc.vscale ? tc.scale : "",
                       iNumberOfCycles != tc.nCycles ? tc.cycles : "");
        add(w, tc.key);

        Prims wave = linesIn(harness::chart(), kRed);
        ASSERT_EQ(wave.size(), 235u);
        EXPECT_EQ(wave[0].x0, 70);
        // One row of tolerance, because the truncation to a pixel can fall on either side when the
        // sum is taken in another precision.
        EXPECT_NEAR(wave[0].y0, expectedY(*tc.harms, 0.0, tc.vscale), 1.0);
        for (size_t k = 0; k < wave.size(); k++) {
            int x = 71 + 2 * (int)k;
            ASSERT_EQ(wave[k].x1, x);
            // Each segment must begin where the one before it ended, so the wave has no gaps.
            if (k > 0) {
                EXPECT_EQ(wave[k].x0, wave[k - 1].x1);
                EXPECT_EQ(wave[k].y0, wave[k - 1].y1);
            }
            // The full 470 pixel width stands for all the cycles. With two of them, x = 305 is 235
            // * 720 / 470 = 360 degrees, the end of the first cycle.
            double angle = (x - 70) * 360.0 * tc.nCycles / 470.0;
            EXPECT_NEAR(wave[k].y1, expectedY(*tc.harms, angle, tc.vscale), 1.0) << "x = " << x;
            EXPECT_GE(wave[k].y1, 30);
            EXPECT_LE(wave[k].y1, 319);
        }
    }
}

TEST_F(Voltage, WaveformIsHeldInsideTheFrame) {
    // Peaks of 2.83 against a scale of 1.5: one starts at its top, the other at its bottom.
    std::string path = harness::writeFile("vsoln_clip.csv",
                                          "Clipped waves\n\n\n\n"
                                          "1, 1, 200.0, 90.0, 0.0, 0.0,\"TOP\"\n"
                                          "1, 2, 200.0, -90.0, 0.0, 0.0,\"BOTTOM\"\n");
    openVsoln(path, "1 v");
    add(w, "2 v");
    Prims c = harness::chart();
    struct Case {
        COLORREF color;
        double angle;
        int start;
    };
    // The plots were added in this order, so the first has the first slot's red and the second has
    // black. Unclipped, they would start at 175 - 273 = -98 and 175 + 273 = 448, far outside the
    // frame on either side.
    for (const Case& tc : {Case{kRed, 90.0, 30}, Case{kBlack, -90.0, 319}}) {
        SCOPED_TRACE(tc.start);
        // The file's 200.0 is a percentage and becomes 2.0 here; the peak is that times the square
        // root of 2.
        const std::vector<Harm> harms = {{1, 2.0, tc.angle}};
        Prims wave = linesIn(c, tc.color);
        // The black plot's lines are its own: the axes are blue.
        ASSERT_EQ(wave.size(), 235u);
        EXPECT_EQ(wave[0].y0, tc.start);
        // Starting values beyond any row of the chart, so the first segment replaces both.
        int top = 1000, bottom = -1000;
        for (size_t k = 0; k < wave.size(); k++) {
            // 720 degrees because the chart still shows the two cycles it has after the start.
            double angle = (wave[k].x1 - 70) * 720.0 / 470.0;
            EXPECT_NEAR(wave[k].y1, expectedY(harms, angle, 1.5), 1.0) << "x = " << wave[k].x1;
            top = std::min(top, wave[k].y1);
            bottom = std::max(bottom, wave[k].y1);
        }
        EXPECT_EQ(top, 30);
        EXPECT_EQ(bottom, 319);
    }
}

TEST_F(Voltage, AddAppendsOneLabelPerSlotInItsDefaultColour) {
    struct Slot {
        const char* key;
        const char* label;
        COLORREF color;
    };
    const std::vector<Slot> slots = {{"12 v", kLabel12v, kRed},
                                     {"3 v", kLabel3v, kBlack},
                                     {"7 v", kLabel7v, kMagenta},
                                     {"40 v", kLabel40v, kGreen}};
    openFour("");
    Prims before;
    // n counts from 1 so that it equals the number of plots after the add. The label of plot n is
    // on row n + 1 below 320: the first is two font heights down, which leaves room for the
    // captions.
    for (size_t n = 1; n <= slots.size(); n++) {
        const Slot& s = slots[n - 1];
        SCOPED_TRACE(s.key);
        add(w, s.key);
        EXPECT_EQ(iNumberOfPlotsAdded, (int)n);
        Prims c = harness::chart();

        // The chart so far is kept as it was, the new plot drawn after it.
        ASSERT_GT(c.size(), before.size());
        // Comparing the old primitives one by one shows that Add extends the recording; a redraw
        // would put the newest plot first and change the texts at these positions.
        for (size_t i = 0; i < before.size(); i++) {
            EXPECT_EQ(c[i].type, before[i].type) << i;
            EXPECT_EQ(c[i].text, before[i].text) << i;
            EXPECT_EQ(c[i].y1, before[i].y1) << i;
            EXPECT_EQ(c[i].color, before[i].color) << i;
        }
        const wmf::Prim& label = c.back();
        EXPECT_EQ(label.type, wmf::Prim::Text);
        EXPECT_EQ(label.text, s.label);
        EXPECT_EQ(label.x0, 305);
        EXPECT_EQ(label.y0, 320 + (int)(n + 1) * kFontHeight);
        EXPECT_EQ(label.align & TA_CENTER, (UINT)TA_CENTER);
        EXPECT_EQ(label.color, s.color);
        EXPECT_EQ(linesIn(c, s.color).size(), 235u);
        // A new plot goes to the head of DeletePlotList. stoi stops at the blank, so "12 v" reads
        // as 12.
        EXPECT_EQ(DeletePlotList->BusNo, std::stoi(s.key));
        before = c;
    }
    // The axes were drawn once, for the first plot.
    int frames = 0;
    // The background and the frame are the only rectangles, so a second drawing of the axes would
    // give four.
    for (const auto& p : before) frames += p.type == wmf::Prim::Rect;
    EXPECT_EQ(frames, 2);
}

TEST_F(Voltage, CurrentPlotIsLabelledWithAnUpperCaseI) {
    openFour("12 i");
    Prims labels = plotLabels(harness::chart());
    ASSERT_EQ(labels.size(), 1u);
    // Bus 12's current is 0.5 with harmonics 0.05 and 0.02: sqrt(0.0025 + 0.0004) / 0.5 = 10.8%,
    // and the fifth alone is 0.05 / 0.5 = 10.0%.
    EXPECT_EQ(labels[0].text, "  12-i LOAD 12, THD = 10.8%, I(5)=10.0%");
}

TEST_F(Voltage, ColourChooserSetsThePlotColourAndCancelKeepsTheDefault) {
    openFour("");
    add(w, "12 v", kGreen);
    Prims c = harness::chart();
    EXPECT_EQ(linesIn(c, kGreen).size(), 235u);
    EXPECT_EQ(linesIn(c, kRed).size(), 0u);
    EXPECT_EQ(plotLabels(c).back().color, kGreen);
    EXPECT_EQ(DeletePlotList->Color, kGreen);

    // A cancelled chooser leaves the colour the dialog had: the second slot's black, not green.
    auto& a = script::dialog(kSelBus);
    a.select_if(301, [](const std::string& s) { return s.find("3 v") != std::string::npos; }, "3 v");
    a.press(302);
    // Queued between the two presses because the colour button opens the chooser at once, and the
    // chooser must be answered before the selection dialog can be accepted.
    script::cancel_color();
    a.press(201);
    harness::command(w, IDM_ADD);
    c = harness::chart();
    EXPECT_EQ(plotLabels(c).back().text, kLabel3v);
    EXPECT_EQ(plotLabels(c).back().color, kBlack);
    EXPECT_EQ(DeletePlotList->Color, kBlack);
    // No scripted answer may be left over; this shows that the chooser really opened and took its
    // cancel.
    EXPECT_EQ(script::pending(), 0u);
}

TEST_F(Voltage, RedrawNumbersTheRowsNewestFirst) {
    openFour("12 v");
    add(w, "3 v");
    add(w, "7 v");
    harness::command(w, IDM_REDRAW);
    EXPECT_EQ(iNumberOfPlotsAdded, 3);
    Prims labels = plotLabels(harness::chart());
    ASSERT_EQ(labels.size(), 3u);
    // Redraw walks the plots from the newest to the oldest, so the rows turn round while each plot
    // keeps the colour it was added with.
    const std::vector<std::pair<const char*, COLORREF>> want = {
        {kLabel7v, kMagenta}, {kLabel3v, kBlack}, {kLabel12v, kRed}};
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(labels[i].text, want[i].first);
        EXPECT_EQ(labels[i].y0, 320 + (int)(i + 2) * kFontHeight);
        EXPECT_EQ(labels[i].color, want[i].second);
    }
    // The next plot takes the fourth slot's colour and row.
    add(w, "40 v");
    labels = plotLabels(harness::chart());
    EXPECT_EQ(labels.back().text, kLabel40v);
    EXPECT_EQ(labels.back().color, kGreen);
    EXPECT_EQ(labels.back().y0, 320 + 5 * kFontHeight);
}

TEST_F(Voltage, DeletingTheOnlyPlotLeavesAnEmptyChartAndOffersTheBusAgain) {
    openFour("12 v");
    harness::pick(kSelBus, 301, "12 v");
    harness::command(w, IDM_DELETE);

    EXPECT_EQ(DeletePlotList, nullptr);
    EXPECT_EQ(iNumberOfPlotsAdded, 0);
    wmf::Header h;
    std::vector<wmf::Record> records;
    std::string error;
    // The file is parsed first, since an empty list of primitives says nothing about whether the
    // metafile is still well formed.
    ASSERT_TRUE(wmf::parse(fileBytes(szMetaFileName), &h, &records, &error)) << error;
    EXPECT_TRUE(harness::chart().empty());

    // Deleting moves the plot back to AddPlotList rather than dropping it. Both the number and the
    // type are compared, as bus 12's current is in that list from the start.
    bool back = false;
    for (PlotRecStructure* p = AddPlotList; p; p = p->next)
        back = back || (p->BusNo == 12 && p->PlotType == 'v');
    EXPECT_TRUE(back);

    // Filled by the inspect callback while IDM_ADD runs, so it must outlive the command and is
    // empty until then. The rows are expected by ascending bus number, with i before v for the
    // same bus.
    std::vector<std::string> offered;
    script::dialog(kSelBus)
        .inspect([&](HWND hDlg) { offered = listLines(hDlg, 301); })
        .select_text(301, "  12 v\tLOAD 12")
        .press(201);
    harness::command(w, IDM_ADD);
    EXPECT_EQ(offered, std::vector<std::string>({"   3 v\tGEN 3", "   7 v\tFEEDER 7",
                                                 "  12 i\tLOAD 12", "  12 v\tLOAD 12",
                                                 "  40 v\tSUB 40"}));
    // Back on an empty chart, the plot brings the axes and the first slot again.
    Prims c = harness::chart();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0].type, wmf::Prim::Rect);
    EXPECT_EQ(plotLabels(c).back().text, kLabel12v);
    EXPECT_EQ(plotLabels(c).back().color, kRed);
}

// Keys on the bus list select as a click would: "12" is bus 12's current, a blank and "v" go on
// to its voltage, and the arrow after it moves one line further.
TEST_F(Voltage, TypedBusNumberInTheListAddsThatPlot) {
    openFour("");
    const struct {
        std::string typed;
        bool down;
        const char* label;
    } cases[] = {{"12 v", false, kLabel12v}, {"3", true, kLabel7v}};
    // The passes build on each other. The first takes "12 v" out of the list, leaving 3 v, 7 v, 12
    // i and 40 v; in the second, "3" selects 3 v and the down key moves on to 7 v.
    for (const auto& c : cases) {
        auto& a = script::dialog(kSelBus).list_type(301, c.typed, 0);
        if (c.down) a.list_key(301, plat::ListKey::Down, 50);
        a.press(201);
        harness::command(w, IDM_ADD);
        EXPECT_EQ(plotLabels(harness::chart()).back().text, c.label) << c.typed;
    }
}

TEST_F(Voltage, DeleteRedrawsTheOthersInTheirOwnColours) {
    openFour("12 v");
    add(w, "3 v");
    add(w, "7 v");
    // The middle plot is deleted, so both the rows above and below it have to be joined up again.
    harness::pick(kSelBus, 301, "3 v");
    harness::command(w, IDM_DELETE);
    Prims c = harness::chart();
    Prims labels = plotLabels(c);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, kLabel7v);
    EXPECT_EQ(labels[0].color, kMagenta);
    EXPECT_EQ(labels[1].text, kLabel12v);
    // Rows are closed up without a gap: bus 12 was third after the other two and now has the
    // second row, at 320 + 3 * kFontHeight.
    EXPECT_EQ(labels[1].y0, 320 + 3 * kFontHeight);
    EXPECT_EQ(linesIn(c, kBlack).size(), 0u);
    // The deleted plot, the lowest bus number on offer, is back at the head of the Add list.
    EXPECT_EQ(AddPlotList->BusNo, 3);
}

TEST_F(Voltage, CoordinateRedrawsOnlyForAChange) {
    openFour("12 v");
    add(w, "3 v");  // appended: 12 in row 1, 3 in row 2; a redraw would swap them
    const std::vector<uint8_t> appended = fileBytes(szMetaFileName);

    struct Case {
        const char* what;
        std::function<void()> answer;
        bool redraws;
    };
    // The one case that redraws has to come last, because the others compare the file with the
    // bytes taken before the loop. An answer is queued only when its own case runs, so no dialog
    // takes another's.
    const std::vector<Case> cases = {
        {"nothing selected", [] { script::dialog(kCoord).press(201); }, false},
        {"the values in force",
         [] { script::dialog(kCoord).select_text(400, " 1.5").select_text(401, "2").press(201); },
         false},
        {"a new scale, cancelled",
         [] { script::dialog(kCoord).select_text(400, " 5.0").select_text(401, "4").press(202); },
         false},
        {"only the axis colour",
         [] {
             auto& a = script::dialog(kCoord);
             a.press(302);
             script::color(kGreen);
             a.press(201);
         },
         true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        tc.answer();
        harness::command(w, IDM_COORDINATE);
        // Holds for every case: the values are either untouched, chosen again unchanged, or
        // cancelled.
        EXPECT_EQ(fMaxRealY, 1.5f);
        EXPECT_EQ(iNumberOfCycles, 2);
        if (!tc.redraws) {
            EXPECT_EQ(fileBytes(szMetaFileName), appended);
            continue;
        }
        Prims c = harness::chart();
        EXPECT_EQ(CoordinateColor, kGreen);
        EXPECT_EQ(c[1].color, kGreen);  // the frame
        EXPECT_EQ(findText(c, "Angle")->color, kGreen);
        Prims labels = plotLabels(c);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, kLabel3v);
        EXPECT_EQ(labels[1].text, kLabel12v);
    }
}

TEST_F(Voltage, AxisColourPickedBeforeCancelStillRedraws) {
    openFour("12 v");
    auto& a = script::dialog(kCoord);
    a.select_text(400, " 5.0");
    a.press(302);
    script::color(kMagenta);
    // Cancel drops the scale of 5.0 selected above, but the axis colour was already taken when the
    // chooser closed, so the chart is drawn again at the old scale in the new colour.
    a.press(202);
    harness::command(w, IDM_COORDINATE);
    EXPECT_EQ(fMaxRealY, 1.5f);
    Prims c = harness::chart();
    EXPECT_EQ(c[1].color, kMagenta);
    EXPECT_NE(findText(c, "1.5"), nullptr);
}

TEST_F(Voltage, WideAndNegativeBusNumbersReadBack) {
    std::string path = harness::writeFile("vsoln_wide.csv",
                                          "Wide numbers\n\n\n\n"
                                          "1, 12345, 100.0, 0.0, 0.0, 0.0,\"WIDE\"\n"
                                          "1, -1000, 100.0, 0.0, 0.0, 0.0,\"NEG\"\n"
                                          "1, -32768, 100.0, 0.0, 0.0, 0.0,\"LOWEST\"\n"
                                          "1, 5, 100.0, 0.0, 0.0, 0.0,\"FIVE\"\n");
    std::vector<std::string> offered;
    // One IDM_OPEN runs three dialogs in turn: the file type, the file name and the bus selection.
    // They are scripted here by hand so that the bus list can be read while it is open.
    script::dialog("DIALOG_SELFILE").check(502).press(201);
    script::open_file(path);
    script::dialog(kSelBus)
        .inspect([&](HWND hDlg) { offered = listLines(hDlg, 301); })
        .select_text(301, "12345 v\tWIDE")
        .press(201);
    harness::command(w, IDM_OPEN);
    // Sorting makes the check independent of the list's own order. A blank sorts before the minus
    // sign and that before digits, hence the order of the expected rows.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, std::vector<std::string>({"   5 v\tFIVE", "-1000 v\tNEG",
                                                 "-32768 v\tLOWEST", "12345 v\tWIDE"}));
    ASSERT_NE(DeletePlotList, nullptr);
    EXPECT_EQ(DeletePlotList->BusNo, 12345);

    // -32768 is the lowest 16-bit value; its positive counterpart does not fit in 16 bits, so
    // reading the sign and the digits separately could overflow.
    for (int bus : {-1000, -32768}) {
        add(w, std::to_string(bus) + " v");
        ASSERT_NE(DeletePlotList, nullptr);
        EXPECT_EQ(DeletePlotList->BusNo, bus);
        EXPECT_EQ(DeletePlotList->PlotType, 'v');
    }
    Prims labels = plotLabels(harness::chart());
    ASSERT_EQ(labels.size(), 3u);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(labels[0].text.rfind("12345-v WIDE, THD =  0.0%", 0), 0u) << labels[0].text;
    EXPECT_EQ(labels[2].text.rfind("-32768-v LOWEST,", 0), 0u) << labels[2].text;
}

TEST_F(Voltage, ZeroFundamentalLabelsTheShareAsUndefined) {
    std::string path = harness::writeFile("vsoln_zero.csv",
                                          "Zero fundamental\r\nh2\r\nh3\r\nh4\r\n"
                                          "1, 9, 0.0, 0.0, 100.0, 0.0,\"ZERO\"\r\n"
                                          "5, 9, 10.0, 0.0, 4.0, 0.0,\"ZERO\"\r\n");
    openVsoln(path, "9 v");
    add(w, "9 i");
    Prims c = harness::chart();
    Prims labels = plotLabels(c);
    ASSERT_EQ(labels.size(), 2u);
    // The voltage's fundamental is 0, so its shares would be a division by zero and are written as
    // undef, though the fifth is still named as the largest. The current has 4.0 over 100.0 and
    // gives 4.0% for both.
    EXPECT_EQ(labels[0].text, "   9-v ZERO, THD = undef, V(5)=undef");
    EXPECT_EQ(labels[1].text, "   9-i ZERO, THD =  4.0%, I(5)= 4.0%");
    // The description of a file with CR LF line ends is drawn without them.
    EXPECT_NE(findText(c, "Zero fundamental"), nullptr);
}

// Follows the recording's object table as a player fills it: a created pen takes the lowest free
// slot. Every pen the chart made must be deleted again, and the pen in force at the end must be
// the context's default (black, solid), selected back.
TEST_F(Voltage, EveryPenMadeIsDeletedAndTheDefaultSelectedBack) {
    openFour("12 v");
    add(w, "3 v");
    // The first pass checks the recording as Add extended it, the second as Redraw writes it anew;
    // the object table must balance in both.
    for (bool redrawn : {false, true}) {
        SCOPED_TRACE(redrawn ? "redrawn" : "appended");
        if (redrawn) harness::command(w, IDM_REDRAW);
        wmf::Header h;
        std::vector<wmf::Record> records;
        std::string error;
        ASSERT_TRUE(wmf::parse(fileBytes(szMetaFileName), &h, &records, &error)) << error;

        struct Pen {
            bool live = false;
            int style = 0;
            COLORREF color = 0;
        };
        // Sized by the header's object count, so a recording that holds more objects at once than
        // its header declares fails the search for a free slot below.
        std::vector<Pen> table(h.objects);
        int selected = -1, made = 0;
        for (const auto& r : records) {
            // The parameters are the style, two words of width as x and y, and the colour as a low
            // and a high word, which is why the colour is put together from words 3 and 4.
            if (r.function == 0x02FA) {  // META_CREATEPENINDIRECT
                auto slot = std::find_if(table.begin(), table.end(), [](const Pen& p) { return !p.live; });
                ASSERT_NE(slot, table.end());
                *slot = Pen{true, r.params[0], (COLORREF)(r.params[3] | (r.params[4] << 16))};
                made++;
            } else if (r.function == 0x012D) {  // META_SELECTOBJECT
                selected = r.params[0];
            } else if (r.function == 0x01F0) {  // META_DELETEOBJECT
                table[r.params[0]].live = false;
            }
        }
        // What is still live after the last record. One black solid pen is allowed, the default,
        // and it has to be the selected one: a pen cannot be deleted while it is selected, so the
        // default must go back in before the last plot pen is removed.
        std::vector<Pen> left;
        for (const auto& p : table)
            if (p.live) left.push_back(p);
        // The axes' white, axis and zero-line pens and one a plot, with the default among them.
        EXPECT_GE(made, 3 + 2 + 1);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].style, PS_SOLID);
        EXPECT_EQ(left[0].color, kBlack);
        ASSERT_GE(selected, 0);
        EXPECT_TRUE(table[selected].live);
    }
}

TEST_F(Voltage, ChartThatCannotBeWrittenEndsTheCommandCleanly) {
    openFour("12 v");
    const std::vector<uint8_t> kept = fileBytes(szMetaFileName);
    char* saved = szMetaFileName;
    std::string missing = harness::dir() + "/no such directory/zavrik.met";
    // The program's file name now points into a local string. Only EXPECT checks are used until it
    // is restored, because a failed ASSERT would return with the pointer left on freed memory.
    szMetaFileName = missing.data();

    add(w, "3 v");
    // The failed Add must leave both lists and the count as they were: bus 12 is still the only
    // plot, and bus 3 is still on offer.
    EXPECT_EQ(DeletePlotList->BusNo, 12);
    EXPECT_EQ(DeletePlotList->next, nullptr);
    EXPECT_EQ(SelectedPlot, nullptr);
    bool stillOffered = false;
    for (PlotRecStructure* p = AddPlotList; p; p = p->next)
        stillOffered = stillOffered || (p->BusNo == 3 && p->PlotType == 'v');
    EXPECT_TRUE(stillOffered);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);

    harness::command(w, IDM_REDRAW);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);

    // Restored before the bytes are read, since the comparison is with the file that was there
    // before the failed commands.
    szMetaFileName = saved;
    EXPECT_EQ(fileBytes(szMetaFileName), kept);
}

// Without its template the selection dialog never runs; the list head it was handed must not be
// taken for the user's choice.
TEST_F(Voltage, MissingSelectionTemplateChangesNothing) {
    openFour("12 v");
    const std::vector<uint8_t> kept = fileBytes(szMetaFileName);
    // The head's address is kept, so the later comparison shows that the very same entry still
    // leads the list.
    PlotRecStructure* offered = AddPlotList;
    plat::hide_dialog_template(kSelBus, true);
    harness::command(w, IDM_ADD);
    harness::command(w, IDM_DELETE);
    plat::hide_dialog_template(kSelBus, false);
    EXPECT_EQ(SelectedPlot, nullptr);
    EXPECT_EQ(AddPlotList, offered);
    ASSERT_NE(DeletePlotList, nullptr);
    EXPECT_EQ(DeletePlotList->BusNo, 12);
    EXPECT_EQ(DeletePlotList->next, nullptr);
    int count = 0;
    for (PlotRecStructure* p = AddPlotList; p; p = p->next) count++;
    // The file offers five plots and one has been added, so four remain.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(fileBytes(szMetaFileName), kept);
}

// The arithmetic of the label, on lists built as the reader builds them: file order reversed.
TEST(VoltageLabel, ThdAndLargestHarmonic) {
    struct Case {
        const char* what;
        std::vector<Harm> file;  // in file order
        double thd;              // NaN: undefined
        int maxHarm;
        double maxShare;
    };
    const double undef = NAN;
    // The expected values are worked out from the magnitudes. Harmonics 0.2 and 0.1 over 2.0 give
    // a THD of sqrt(0.05) / 2 = 11.2% and a largest share of 10%. With two fundamentals, 0.05 /
    // 0.5 = 10% shows that the first counts; the second would give 1%. Without a usable
    // fundamental the largest order is still reported.
    const std::vector<Case> cases = {
        {"fundamental alone", {{1, 1.0, 0}}, 0.0, 0, 0.0},
        {"two harmonics", {{1, 2.0, 0}, {5, 0.2, 0}, {7, 0.1, 0}}, 100 * std::sqrt(0.05) / 2, 5, 10.0},
        {"tie goes to the later in the file", {{1, 1.0, 0}, {5, 0.1, 0}, {7, 0.1, 0}},
         100 * std::sqrt(0.02), 7, 10.0},
        {"order 5.7 shows as 5", {{1, 1.0, 0}, {5.7, 0.3, 0}, {3, 0.1, 0}}, 100 * std::sqrt(0.1),
         5, 30.0},
        {"zero harmonic is never the largest", {{1, 1.0, 0}, {3, 0.0, 0}}, 0.0, 0, 0.0},
        {"first fundamental in the file counts", {{1, 0.5, 0}, {3, 0.05, 0}, {1, 5.0, 0}}, 10.0, 3,
         10.0},
        {"no fundamental", {{3, 0.1, 0}, {5, 0.2, 0}}, undef, 5, undef},
        {"zero fundamental", {{1, 0.0, 0}, {5, 0.2, 0}}, undef, 5, undef},
        {"nothing at all", {}, undef, 0, undef},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Stays null for the case without harmonics, so the calculation is also run on an empty
        // list.
        HarmRecStructure* list = nullptr;
        for (const auto& h : tc.file) {
            // calloc zeroes the fields that are not set below.
            auto* r = static_cast<HarmRecStructure*>(std::calloc(1, sizeof(HarmRecStructure)));
            r->iOrder = (float)h.order;
            r->fMag = (float)h.mag;
            r->fAngDeg = (float)h.angle;
            list = InsertHarmList(list, r);
        }
        // -1 is not an expected result in any case, so an output the function fails to write is
        // caught.
        float thd = -1, share = -1;
        int16_t maxHarm = -1;
        CalculateTHDv(nullptr, list, &thd, &maxHarm, &share);
        // NaN compares unequal to everything, itself included, so the undefined cases need isnan
        // and cannot go through EXPECT_NEAR.
        if (std::isnan(tc.thd)) {
            EXPECT_TRUE(std::isnan(thd)) << thd;
            EXPECT_TRUE(std::isnan(share)) << share;
        } else {
            EXPECT_NEAR(thd, tc.thd, 1e-4);
            EXPECT_NEAR(share, tc.maxShare, 1e-4);
        }
        EXPECT_EQ(maxHarm, tc.maxHarm);
        list = DestroyHarmList(list);
    }
}

}  // namespace
