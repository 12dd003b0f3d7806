// The branch current plots driven through the window procedure: what Add, Delete, Redraw and
// Coordinate record in the chart metafile, the automatic scale and its magnification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZVDRAWI.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"

namespace {

using namespace harness::palette;

// Add and Delete both answer this dialog; its list is control 303, and buttons 201 and 202 accept
// and cancel.
const char* const kSelBus = "DIALOG_i_SELBUS";
// Here list 400 holds the magnification, list 401 the number of cycles, and button 302 picks the
// axis colour.
const char* const kCoord = "DIALOG_COORDINATE";

using Prims = std::vector<wmf::Prim>;
using harness::fileBytes;
using harness::linesIn;
using harness::findText;
using harness::listLines;

// The vertical scale's labels, top to bottom: the right-aligned texts.
Prims scaleLabels(const Prims& prims) {
    Prims out;
    // TA_CENTER is 6 and includes the bit of TA_RIGHT, which is 2. Masking with TA_CENTER and
    // comparing with TA_RIGHT therefore leaves out centred texts, which a plain test of the
    // TA_RIGHT bit would let in.
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && (p.align & TA_CENTER) == TA_RIGHT) out.push_back(p);
    return out;
}

// The plot labels: the texts at x = 40.
Prims plotLabels(const Prims& prims) {
    Prims out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && p.x0 == 40) out.push_back(p);
    return out;
}

// An ISOLN file: the description, three more header lines, then the records.
std::string isoln(const std::string& desc, const std::vector<std::string>& records) {
    std::string s = desc + "\nHarmonic load flow\nOrder, From, To, Circuit, Mag, Ang\n----\n";
    for (const auto& r : records) s += r + "\n";
    return s;
}

// Two feeders that carry a pure fundamental, 100 and 50 (RMS), in phase.
const std::vector<std::string> kFundamentals = {
    "1, 1, 2, 1, 100.0, 0.0,\"FEED 1\",\"LOAD 2\"",
    "1, 3, 4, 1, 50.0, 0.0,\"FEED 3\",\"LOAD 4\"",
};

// The start values lie far outside the canvas, so the first segment replaces both of them. With no
// segments they stay as they are and both x lists stay empty.
struct Extent {
    int top = 100000, bottom = -100000;
    std::vector<int> topX, bottomX;
};
// Looks at the end point of each segment, so the start of the first one is not counted. The y axis
// points down: top is the smallest y.
Extent extent(const Prims& wave) {
    Extent e;
    for (const auto& p : wave) {
        // A new extreme clears the x values of the old one, and the equality test on the next line
        // then records the point itself. Swapping the two lines would lose the first point of each
        // new extreme.
        if (p.y1 < e.top) e.top = p.y1, e.topX.clear();
        if (p.y1 == e.top) e.topX.push_back(p.x1);
        if (p.y1 > e.bottom) e.bottom = p.y1, e.bottomX.clear();
        if (p.y1 == e.bottom) e.bottomX.push_back(p.x1);
    }
    return e;
}

// Fixture that starts the program anew for each test and wraps the menu commands in helpers.
// Dialog answers are scripted before the command is sent, because the dialog opens and closes
// while the command runs.
class Current : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes gtest skip the test body, so the tests can use w without
        // checking it.
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }

    // With a key the branch it names is plotted at once; without one the file is opened with no
    // plot. The assertion leaves this helper and not the calling test, which runs on after a
    // failure.
    void openIsoln(const std::string& path, const std::string& key = "") {
        harness::open(w, 1, path, key);
        ASSERT_EQ(data_type, 1);
    }
    void openBranches(const std::string& key = "") {
        openIsoln(harness::dataFile("isoln_branches.csv"), key);
    }
    void add(const std::string& key, long color = -1) {
        // The pick has to be queued before the command that opens the dialog.
        harness::pick(kSelBus, 303, key, color);
        harness::command(w, IDM_ADD);
    }
    void coordinate(const std::string& magnify, const std::string& cycles) {
        // An empty argument leaves its list untouched, so a test can change one value alone or
        // press OK with nothing chosen.
        auto& a = script::dialog(kCoord);
        if (!magnify.empty()) a.select_text(400, magnify);
        if (!cycles.empty()) a.select_text(401, cycles);
        a.press(201);
        harness::command(w, IDM_COORDINATE);
    }
    // Replaces the chart file by a marker: a command that records the chart replaces it again.
    void markChart() {
        // The temporary stream is closed at the end of this statement, so the marker is on disk
        // before the next command runs. Clearing the log makes the later count cover new paints
        // alone.
        std::ofstream(szMetaFileName, std::ios::binary) << "marker";
        script::log().clear();
    }
    // Uses two independent signs, a paint in the log and the marker gone from the file, and
    // expects them to agree. The result follows the file.
    bool chartRecordedSinceMark() {
        bool painted = std::count(script::log().begin(), script::log().end(), "paint") > 0;
        bool marker = fileBytes(szMetaFileName) == std::vector<uint8_t>{'m', 'a', 'r', 'k', 'e', 'r'};
        EXPECT_EQ(painted, !marker) << "a recording without a repaint, or the reverse";
        return !marker;
    }

    HWND w = nullptr;
};

TEST_F(Current, FundamentalOf100GivesItsPeakScaleAndAxes) {
    openIsoln(harness::writeFile("isoln_fund.csv", isoln("Two feeders", kFundamentals)),
              "1 FEED 1 2");
    ASSERT_NE(i_DeletePlotList, nullptr);
    // The peak is the RMS value times the square root of 2: 100 x 1.4142 = 141.42.
    EXPECT_NEAR(i_DeletePlotList->vmax, 141.42, 0.005);  // sampled at 90 degrees
    // The top of the scale is 1.25 times the peak, 141.42 x 1.25 = 176.78, so the largest waveform
    // fills 80 percent of the half height.
    EXPECT_NEAR(fMaxRealY, 176.78, 0.005);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);

    Prims c = harness::chart();
    ASSERT_GE(c.size(), 2u);
    // The order of recording matters: the canvas is the first primitive and the frame the second.
    // The frame is 470 wide and 290 high, with its middle line at y = 175.
    EXPECT_EQ(std::vector<int>({c[0].x0, c[0].y0, c[0].x1, c[0].y1}),
              std::vector<int>({0, 0, 560, 440}));
    EXPECT_EQ(c[0].color, kWhite);
    EXPECT_EQ(std::vector<int>({c[1].x0, c[1].y0, c[1].x1, c[1].y1}),
              std::vector<int>({70, 30, 540, 320}));
    EXPECT_EQ(c[1].color, kBlue);
    const wmf::Prim* desc = findText(c, "Two feeders");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(std::make_pair(desc->x0, desc->y0), std::make_pair(0, 0));

    // Nine labels scaled into [1, 10), and a tick at each, the frame's edges included.
    const std::vector<int> levels = {30, 66, 102, 138, 175, 211, 247, 283, 320};
    Prims labels = scaleLabels(c);
    ASSERT_EQ(labels.size(), 9u);
    // Each step is a quarter of 1.7678: 1.3258, 0.8839 and 0.4419 round to 1.33, 0.88 and 0.44.
    // The middle entry is left empty because rounding may give zero either sign; the loop checks
    // it apart.
    const std::vector<std::string> want = {"1.77", "1.33", "0.88", "0.44", "",
                                           "-0.44", "-0.88", "-1.33", "-1.77"};
    for (size_t k = 0; k < labels.size(); k++) {
        if (k == 4)
            EXPECT_TRUE(labels[k].text == "0.00" || labels[k].text == "-0.00") << labels[k].text;
        else
            EXPECT_EQ(labels[k].text, want[k]);
        EXPECT_EQ(labels[k].x0, 70 - kAveWidth);
        // The truncation comes after half the font height is taken off, so the label's y cannot be
        // derived from the truncated tick levels.
        EXPECT_EQ(labels[k].y0, (int)(30 + k * 36.25 - kFontHeight / 2.0));
        EXPECT_EQ(labels[k].color, kBlue);
    }
    std::vector<int> ticks;
    // A tick reaches two units to either side of the frame's left edge at x = 70.
    for (const auto& p : c)
        if (p.type == wmf::Prim::Line && p.x0 == 68 && p.x1 == 72 && p.y0 == p.y1)
            ticks.push_back(p.y0);
    EXPECT_EQ(ticks, levels);

    // 305 is the middle of the frame, (70 + 540) / 2. Both texts are centred on their x, so the
    // position does not depend on the text's width.
    for (auto [text, x] : {std::pair<const char*, int>{"Scale Factor = E+02", 90}, {"Angle", 305}}) {
        const wmf::Prim* p = findText(c, text);
        ASSERT_NE(p, nullptr) << text;
        EXPECT_EQ(std::make_pair(p->x0, p->y0), std::make_pair(x, 322 + kFontHeight));
        EXPECT_EQ(p->align & TA_CENTER, (UINT)TA_CENTER);
    }

    // The title, one character a line and the blank among them, centred on the frame's middle.
    const std::string title = "CURRENT AMPLITUDE";
    // The pointers refer to elements of c, which must not be reassigned while they are in use.
    std::vector<const wmf::Prim*> letters;
    for (const auto& p : c)
        if (p.type == wmf::Prim::Text && p.x0 == 2 * kAveWidth) letters.push_back(&p);
    ASSERT_EQ(letters.size(), title.size());
    for (size_t k = 0; k < title.size(); k++) {
        EXPECT_EQ(letters[k]->text, std::string(1, title[k]));
        // The title has 17 characters, so the one at index 8 falls on the middle line: 175 - 8
        // lines + 8 lines = 175.
        EXPECT_EQ(letters[k]->y0, 175 - 8 * kFontHeight + (int)k * kFontHeight);
    }

    // Only the fundamental: THD 0 and no harmonic to name.
    Prims rows = plotLabels(c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "    1 FEED 1 ->     2 LOAD 2, THD =  0.0%, I(0)= 0.0%");
    EXPECT_EQ(rows[0].y0, 360);
    EXPECT_EQ(rows[0].align & TA_CENTER, (UINT)TA_LEFT);
    EXPECT_EQ(rows[0].color, kRed);

    // One cycle: the curve starts on the middle line, peaks near x = 187.5 and dips near 422.5,
    // 116 units from the middle line (the 1.25 of the scale).
    coordinate("", "1");
    // 235 segments across 470 units make 2 units a segment. One cycle puts the peak a quarter of
    // the way along, 70 + 117.5 = 187.5, and the dip at three quarters, 70 + 352.5 = 422.5.
    Prims wave = linesIn(harness::chart(), kRed);
    ASSERT_EQ(wave.size(), 235u);
    EXPECT_EQ(std::make_pair(wave[0].x0, wave[0].y0), std::make_pair(70, 175));
    Extent e = extent(wave);
    // Half the frame is 145 units, and 145 / 1.25 = 116.
    EXPECT_EQ(e.top, 175 - 116);
    EXPECT_EQ(e.bottom, 175 + 115);  // 290.997, truncated
    // Truncated, the extreme row holds a run of points: its middle is the peak.
    ASSERT_FALSE(e.topX.empty());
    ASSERT_FALSE(e.bottomX.empty());
    EXPECT_NEAR((e.topX.front() + e.topX.back()) / 2.0, 187.5, 2.0);
    EXPECT_NEAR((e.bottomX.front() + e.bottomX.back()) / 2.0, 422.5, 2.0);
}

TEST_F(Current, LargestPeakSetsTheScaleOfEveryWaveform) {
    openIsoln(harness::writeFile("isoln_fund.csv", isoln("Two feeders", kFundamentals)),
              "3 FEED 3 4");
    // Alone, the smaller feeder fills the same 80 percent.
    EXPECT_EQ(extent(linesIn(harness::chart(), kRed)).top, 175 - 116);
    // The second plot takes the black slot while the first stays red, so the colour tells the two
    // waveforms apart below.
    add("1 FEED 1 2");
    // i_DeletePlotList points to the newest plot, here the larger feeder, whose peak must now be
    // the common maximum.
    EXPECT_FLOAT_EQ(fvmax, i_DeletePlotList->vmax);
    Prims c = harness::chart();
    EXPECT_EQ(extent(linesIn(c, kBlack)).top, 175 - 116);
    // 50 against 100 halves the height: 116 / 2 = 58. The lower extreme, just short of 233,
    // truncates to 232, which is 175 + 57.
    EXPECT_EQ(extent(linesIn(c, kRed)).top, 175 - 58);
    EXPECT_EQ(extent(linesIn(c, kRed)).bottom, 175 + 57);
}

TEST_F(Current, ScaleFactorBringsTheTopLabelIntoOneToTen) {
    struct Case {
        double rms;
        const char* top;
        const char* factor;
    };
    // The top value is 1.25 x sqrt(2) x the RMS value: 176.78, 0.0123, 0.884, 8.84, 1767.8.
    const std::vector<Case> cases = {{100.0, "1.77", "Scale Factor = E+02"},
                                     {0.00696, "1.23", "Scale Factor = E-02"},
                                     {0.5, "8.84", "Scale Factor = E-01"},
                                     {5.0, "8.84", "Scale Factor = E+00"},
                                     {1000.0, "1.77", "Scale Factor = E+03"}};
    // Each round writes the file again and opens it in the same window, so the scale must follow
    // the new data and keep nothing of the round before.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.rms);
        char rec[96];
        std::snprintf(rec, sizeof rec, "1, 1, 2, 1, %g, 0.0,\"A\",\"B\"", tc.rms);
        openIsoln(harness::writeFile("isoln_scale.csv", isoln("Scale", {rec})), "1 A 2");
        Prims c = harness::chart();
        Prims labels = scaleLabels(c);
        ASSERT_EQ(labels.size(), 9u);
        // For 0.5 the top value is 0.8839, below 1, so it is shown as 8.84 with the exponent -1;
        // for 1000 it is 1767.8, shown as 1.77 with the exponent 3.
        EXPECT_EQ(labels.front().text, tc.top);
        EXPECT_EQ(labels.back().text, std::string("-") + tc.top);
        EXPECT_NE(findText(c, tc.factor), nullptr);
    }
}

TEST_F(Current, MagnificationEntriesInTheirSortedOrderAndTheirEffect) {
    openIsoln(harness::writeFile("isoln_fund.csv", isoln("Two feeders", kFundamentals)),
              "1 FEED 1 2");
    std::vector<std::string> magnify, cycles;
    script::dialog(kCoord)
        .inspect([&](HWND hDlg) {
            magnify = listLines(hDlg, 400);
            cycles = listLines(hDlg, 401);
        })
        .press(202);
    harness::command(w, IDM_COORDINATE);
    // The entries sort as text: a blank comes before any digit, so "0.5X", which has no leading
    // blank, falls behind " 10X".
    EXPECT_EQ(magnify, std::vector<std::string>({"  1X", "  2X", "  4X", "  5X", " 10X", "0.5X"}));
    EXPECT_EQ(cycles, std::vector<std::string>({"1", "2", "3", "4"}));

    struct Case {
        const char* entry;
        float magnification;
        int top;  // the waveform's highest point
        const char* label;
        const char* factor;
    };
    // The top value is 176.78 divided by the magnification: 353.55, 88.39, 44.19, 35.36, 17.68 and
    // 176.78. The waveform would rise 116 units times the magnification, and from 2X on that
    // exceeds the 145 available, so it stops at the frame, y = 30. With 1X last, each entry
    // differs from the one in force before it.
    const std::vector<Case> cases = {
        {"0.5X", 0.5f, 175 - 58, "3.54", "Scale Factor = E+02"},
        {"  2X", 2.0f, 30, "8.84", "Scale Factor = E+01"},
        {"  4X", 4.0f, 30, "4.42", "Scale Factor = E+01"},
        {"  5X", 5.0f, 30, "3.54", "Scale Factor = E+01"},
        {" 10X", 10.0f, 30, "1.77", "Scale Factor = E+01"},
        {"  1X", 1.0f, 175 - 116, "1.77", "Scale Factor = E+02"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.entry);
        coordinate(tc.entry, "");
        // An exact comparison holds here because each of these factors has an exact float value.
        EXPECT_EQ(y_magnification, tc.magnification);
        EXPECT_FLOAT_EQ(fMaxRealY, fvmax * 1.25f / tc.magnification);
        Prims c = harness::chart();
        EXPECT_EQ(extent(linesIn(c, kRed)).top, tc.top);
        ASSERT_EQ(scaleLabels(c).size(), 9u);
        EXPECT_EQ(scaleLabels(c).front().text, tc.label);
        EXPECT_NE(findText(c, tc.factor), nullptr);
    }
}

TEST_F(Current, TenTimesIsClippedAlongTheFrame) {
    openIsoln(harness::writeFile("isoln_fund.csv", isoln("Two feeders", kFundamentals)),
              "1 FEED 1 2");
    coordinate(" 10X", "");
    Prims wave = linesIn(harness::chart(), kRed);
    ASSERT_EQ(wave.size(), 235u);
    int atTop = 0, atBottom = 0;
    for (const auto& p : wave) {
        EXPECT_GE(p.y1, 30);
        // The lower limit is one unit inside the frame's bottom edge at 320, while the upper limit
        // lies on its top edge at 30.
        EXPECT_LE(p.y1, 319);
        atTop += p.y1 == 30;
        atBottom += p.y1 == 319;
    }
    // Ten times the height: all but the steep flanks of each half-wave lie on the frame.
    EXPECT_GT(atTop, 80);
    EXPECT_GT(atBottom, 80);
}

TEST_F(Current, CoordinateRedrawsOnlyForAChange) {
    openBranches("3 BUS 3 7");
    // Puts values other than the initial ones in force, so that an unwanted reset would show as
    // well as an unwanted change.
    coordinate("  2X", "3");
    EXPECT_EQ(y_magnification, 2.0f);
    EXPECT_EQ(iNumberOfCycles, 3);

    struct Case {
        const char* what;
        const char* magnify;
        const char* cycles;
        int button;
    };
    const std::vector<Case> cases = {
        {"the entries in force chosen again", "  2X", "3", 201},
        {"only the magnification in force", "  2X", "", 201},
        {"nothing chosen", "", "", 201},
        {"new entries, cancelled", " 10X", "1", 202},
    };
    // The rounds build on each other: each must leave 2X and 3 cycles in force, or the next one
    // would no longer choose the current entries.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        markChart();
        auto& a = script::dialog(kCoord);
        if (*tc.magnify) a.select_text(400, tc.magnify);
        if (*tc.cycles) a.select_text(401, tc.cycles);
        a.press(tc.button);
        harness::command(w, IDM_COORDINATE);
        EXPECT_FALSE(chartRecordedSinceMark());
        EXPECT_EQ(y_magnification, 2.0f);
        EXPECT_EQ(iNumberOfCycles, 3);
    }

    // Either value alone is a change.
    markChart();
    coordinate("", "4");
    EXPECT_TRUE(chartRecordedSinceMark());
    // Four cycles end at 4 x 360 = 1440 degrees. The byte B0 is the degree sign in the Windows
    // Latin character set.
    EXPECT_NE(findText(harness::chart(), "1440\xB0"), nullptr);
}

TEST_F(Current, AxisColourPickedThenCancelledRedraws) {
    openBranches("3 BUS 3 7");
    markChart();
    auto& a = script::dialog(kCoord);
    a.select_text(400, " 10X");
    // The order of these steps is the order in which the dialog meets them: the entry, the colour
    // button, the colour dialog's answer, then Cancel.
    a.press(302);
    script::color(kGreen);
    a.press(202);
    harness::command(w, IDM_COORDINATE);
    EXPECT_TRUE(chartRecordedSinceMark());
    // The colour takes effect when it is picked and Cancel does not take it back, whereas the
    // magnification chosen in the same dialog is dropped.
    EXPECT_EQ(CoordinateColor, kGreen);
    EXPECT_EQ(y_magnification, 1.0f);
    Prims c = harness::chart();
    EXPECT_EQ(c[1].color, kGreen);
    EXPECT_EQ(findText(c, "Angle")->color, kGreen);
    EXPECT_EQ(scaleLabels(c).front().color, kGreen);
    // The axis colour covers the frame, the scale and its texts; a plot label keeps the colour of
    // its waveform's slot.
    EXPECT_EQ(plotLabels(c).at(0).color, kRed);
}

// THD is the root of the summed squares of the harmonics over the fundamental: sqrt(10² + 20²) /
// 100 = 22.4 percent. The last term names the largest harmonic and its share, 20 / 100.
const char* const kLabel37 = "    3 BUS 3 ->     7 BUS 7, THD = 22.4%, I(5)=20.0%";
// The reverse direction has its own values: sqrt(2² + 4²) / 40 = 11.2 percent, and 4 / 40 = 10
// percent.
const char* const kLabel73 = "    7 BUS 7 ->     3 BUS 3, THD = 11.2%, I(5)=10.0%";
// The double circuit 2-5: each circuit its own harmonics, its label naming it.
const char* const kLabel25 = "    2 GEN 2 ->     5 LOAD 5 ckt 1, THD = 10.0%, I(5)=10.0%";
// With a single harmonic both figures agree: 6 / 20 = 30 percent here, and 8 / 80 = 10 percent for
// circuit 1.
const char* const kLabel25c2 = "    2 GEN 2 ->     5 LOAD 5 ckt 2, THD = 30.0%, I(5)=30.0%";
const char* const kLabel49 = "    4 SUB 4 ->     9 FAR 9, THD =  0.0%, I(0)= 0.0%";

TEST_F(Current, LabelsNewestFirstInTheSlotColours) {
    struct Step {
        const char* key;
        const char* label;
        COLORREF color;
    };
    // The order of the steps is the order of the slots: red, black, magenta, green.
    const std::vector<Step> steps = {{"3 BUS 3 7", kLabel37, kRed},
                                     {"7 BUS 7 3", kLabel73, kBlack},
                                     {"2 GEN 2 5 LOAD 5 ckt 1", kLabel25, kMagenta},
                                     {"4 SUB 4 9", kLabel49, kGreen}};
    openBranches();
    for (size_t n = 1; n <= steps.size(); n++) {
        SCOPED_TRACE(steps[n - 1].key);
        add(steps[n - 1].key);
        EXPECT_EQ(iNumberOfPlotsAdded, (int)n);
        Prims c = harness::chart();
        Prims rows = plotLabels(c);
        ASSERT_EQ(rows.size(), n);
        for (size_t r = 0; r < n; r++) {
            // Row 0 belongs to the step just added and the last row to the first step, while each
            // plot keeps the colour it was given.
            const Step& s = steps[n - 1 - r];
            EXPECT_EQ(rows[r].text, s.label);
            EXPECT_EQ(rows[r].y0, 360 + (int)r * kFontHeight);
            EXPECT_EQ(rows[r].color, s.color);
            EXPECT_EQ(linesIn(c, s.color).size(), 235u);
        }
        // Every Add records the whole chart afresh: one canvas, one frame.
        EXPECT_EQ(std::count_if(c.begin(), c.end(),
                                [](const wmf::Prim& p) { return p.type == wmf::Prim::Rect; }),
                  2);
    }
    // No dialog answer is scripted for the fifth Add: the limit of 4 is reported by a message and
    // the branch dialog must not open.
    harness::command(w, IDM_ADD);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].caption, "WARNING");
    EXPECT_EQ(script::messages()[0].text, "Sorry! Cannot add more than 4 plots");
}

TEST_F(Current, ReversedPairAndParallelCircuits) {
    openBranches("3 BUS 3 7");
    // Collects the magnitudes in list order; in the data used here the fundamental comes last,
    // behind the harmonics.
    auto magnitudes = [](const I_RecStructure* r) {
        std::vector<float> m;
        for (HarmRecStructure* h = r->HarmList; h; h = h->next) m.push_back(h->fMag);
        return m;
    };
    // isl_buslist holds the branches that are not plotted. A plotted branch moves to the list
    // behind i_DeletePlotList, so its count here drops to 0.
    auto offered = [](int16_t from, int16_t to) {
        int n = 0;
        for (I_RecStructure* r = isl_buslist; r; r = r->next)
            n += r->from_BusNo == from && r->to_BusNo == to;
        return n;
    };
    auto offeredCircuit = [](int16_t from, int16_t to) -> const I_RecStructure* {
        for (I_RecStructure* r = isl_buslist; r; r = r->next)
            if (r->from_BusNo == from && r->to_BusNo == to) return r;
        return nullptr;
    };
    ASSERT_NE(i_DeletePlotList, nullptr);
    EXPECT_EQ(magnitudes(i_DeletePlotList), std::vector<float>({10.0f, 20.0f, 100.0f}));
    // The pair 7-3 is a branch of its own, and plotting 3-7 must not take it off the list.
    EXPECT_EQ(offered(7, 3), 1);
    EXPECT_EQ(offered(3, 7), 0);

    add("7 BUS 7 3");
    EXPECT_EQ(i_DeletePlotList->from_BusNo, 7);
    EXPECT_EQ(magnitudes(i_DeletePlotList), std::vector<float>({2.0f, 4.0f, 40.0f}));
    EXPECT_EQ(plotLabels(harness::chart()).at(0).text, kLabel73);

    // Two circuits 2-5: two lines that name their circuits, and each circuit its own harmonics.
    std::vector<std::string> lines;
    script::dialog(kSelBus)
        .inspect([&](HWND hDlg) { lines = listLines(hDlg, 303); })
        .select_text(303, "    2 GEN 2           5 LOAD 5       ckt 2")
        .press(201);
    harness::command(w, IDM_ADD);
    // The circuit is shown just for the pair that has two of them; 4-9 has one and its line ends
    // after the name.
    EXPECT_EQ(lines, std::vector<std::string>({"    2 GEN 2           5 LOAD 5       ckt 1",
                                               "    2 GEN 2           5 LOAD 5       ckt 2",
                                               "    4 SUB 4           9 FAR 9       "}));
    EXPECT_EQ(i_DeletePlotList->from_BusNo, 2);
    EXPECT_EQ(i_DeletePlotList->Circuit, 2);
    EXPECT_EQ(magnitudes(i_DeletePlotList), std::vector<float>({6.0f, 20.0f}));
    EXPECT_EQ(offered(2, 5), 1);
    ASSERT_NE(offeredCircuit(2, 5), nullptr);
    EXPECT_EQ(offeredCircuit(2, 5)->Circuit, 1) << "circuit 1 is still offered";
    // The key needs no circuit now, as circuit 1 is the one 2-5 line left in the list.
    add("2 GEN 2 5");
    EXPECT_EQ(i_DeletePlotList->Circuit, 1);
    EXPECT_EQ(magnitudes(i_DeletePlotList), std::vector<float>({8.0f, 80.0f}));
    EXPECT_EQ(offered(2, 5), 0);
    Prims rows = plotLabels(harness::chart());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, kLabel25);
    EXPECT_EQ(rows[1].text, kLabel25c2);
    EXPECT_EQ(rows[2].text, kLabel73) << "a branch of one circuit is labelled as before";

    // Delete takes off the circuit picked, and the other stays.
    harness::pick(kSelBus, 303, "2 GEN 2 5 LOAD 5 ckt 2");
    harness::command(w, IDM_DELETE);
    ASSERT_NE(i_DeletePlotList, nullptr);
    // The newest plot is circuit 1, so it stays at the head when circuit 2 is taken from behind
    // it.
    EXPECT_EQ(i_DeletePlotList->Circuit, 1);
    ASSERT_NE(offeredCircuit(2, 5), nullptr);
    EXPECT_EQ(offeredCircuit(2, 5)->Circuit, 2);
    // A branch returns to the list without its harmonics; they are read again when it is added.
    EXPECT_EQ(offeredCircuit(2, 5)->HarmList, nullptr);
}

// A new magnification or number of cycles is recorded once: with a chart file that cannot be
// written, the user hears of it once, and the chart before stays.
TEST_F(Current, CoordinateOnAChartThatCannotBeWrittenSaysSoOnce) {
    openBranches("3 BUS 3 7");
    // Taken while the name is still good, to show later that the failed recordings left the file
    // as it was.
    const std::vector<uint8_t> kept = fileBytes(szMetaFileName);
    char* saved = szMetaFileName;
    std::string missing = harness::dir() + "/no such directory/zavrik.met";
    // The global now points into the local string, so it must be put back before that string goes
    // out of scope and before TearDown runs.
    szMetaFileName = missing.data();
    script::messages().clear();
    // One round changes the magnification, one the cycles and one both. The last must still give a
    // single message, not one for each value.
    for (const auto& [magnify, cycles] : {std::pair<const char*, const char*>{"  2X", ""}, {"", "3"}, {"  4X", "1"}}) {
        SCOPED_TRACE(std::string(magnify) + "/" + cycles);
        size_t before = script::messages().size();
        coordinate(magnify, cycles);
        EXPECT_EQ(script::messages().size(), before + 1);  // (no ASSERT: the name must be put back)
        // rfind with position 0 can match at the start alone, so this tests for a prefix and
        // leaves the rest of the message open.
        for (size_t i = before; i < script::messages().size(); i++)
            EXPECT_EQ(script::messages()[i].text.rfind("Could not write the chart file ", 0), 0u);
    }
    szMetaFileName = saved;
    EXPECT_EQ(fileBytes(szMetaFileName), kept);
    // With the file writable again the scale is the one chosen last.
    coordinate("", "");
    harness::command(w, IDM_REDRAW);
    EXPECT_EQ(y_magnification, 4.0f);
    EXPECT_EQ(iNumberOfCycles, 1);
}

TEST_F(Current, WideNumbersAndLongNamesSelectTheirOwnBranch) {
    // The numbers include both limits of a 16-bit integer, and 12345 occurs as a from bus and as a
    // to bus. Such widths and the 13-letter names test that a chosen line leads back to its own
    // record.
    std::string path = harness::writeFile(
        "isoln_wide.csv", isoln("Wide", {"1, 12345, 9, 1, 10.0, 0.0,\"ABCDEFGHIJKLM\",\"NINE\"",
                                         "1, -32768, 32767, 1, 20.0, 0.0,\"MIN\",\"MAX\"",
                                         "1, 1, 12345, 1, 30.0, 0.0,\"ONE\",\"ABCDEFGHIJKLM\"",
                                         "1, 12, 3456, 1, 40.0, 0.0,\"AB\",\"CD\""}));
    struct Case {
        const char* key;
        int16_t from, to;
        const char* fromName;
    };
    const std::vector<Case> cases = {{"12345 ABCDEFGHIJKLM 9", 12345, 9, "ABCDEFGHIJKLM"},
                                     {"-32768 MIN 32767", -32768, 32767, "MIN"},
                                     {"1 ONE 12345", 1, 12345, "ONE"},
                                     {"12 AB 3456", 12, 3456, "AB"}};
    openIsoln(path);
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.key);
        add(tc.key);
        ASSERT_NE(i_DeletePlotList, nullptr);
        EXPECT_EQ(i_DeletePlotList->from_BusNo, tc.from);
        EXPECT_EQ(i_DeletePlotList->to_BusNo, tc.to);
        EXPECT_STREQ(i_DeletePlotList->from_BusName, tc.fromName);
        EXPECT_NE(i_DeletePlotList->HarmList, nullptr);
    }
    // All four branches have been plotted, so none is left to offer.
    EXPECT_EQ(isl_buslist, nullptr);
    // Bus numbers are right-aligned in five places, so 12 gets three blanks and 3456 one.
    EXPECT_EQ(plotLabels(harness::chart()).at(0).text,
              "   12 AB ->  3456 CD, THD =  0.0%, I(0)= 0.0%");
}

TEST_F(Current, WithoutAUsableFundamentalTheThdIsUndefined) {
    // The first group is of order 5: 1-2 has no fundamental, 3-4 one of magnitude 0.
    std::string path = harness::writeFile(
        "isoln_nofund.csv", isoln("No fundamental", {"5, 1, 2, 1, 10.0, 0.0,\"NO\",\"FUND\"",
                                                     "5, 3, 4, 1, 10.0, 0.0,\"ZERO\",\"FUND\"",
                                                     "1, 3, 4, 1, 0.0, 0.0,\"ZERO\",\"FUND\""}));
    openIsoln(path, "1 NO 2");
    add("3 ZERO 4");
    Prims c = harness::chart();
    Prims rows = plotLabels(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "    3 ZERO ->     4 FUND, THD = undef, I(5)=undef");
    EXPECT_EQ(rows[1].text, "    1 NO ->     2 FUND, THD = undef, I(5)=undef");
    // The waveforms are drawn all the same.
    EXPECT_EQ(linesIn(c, kRed).size(), 235u);
    EXPECT_EQ(linesIn(c, kBlack).size(), 235u);

    // The start values differ from the expected results, so an output that CalculateTHD left unset
    // would show.
    float thd = 0, share = 0;
    int16_t order = -1;
    CalculateTHD(w, i_DeletePlotList->HarmList, &thd, &order, &share);
    // NaN is not equal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(thd));
    EXPECT_TRUE(std::isnan(share));
    // The order of the largest harmonic is known even though its share is not, hence "I(5)=undef"
    // in the label.
    EXPECT_EQ(order, 5);
}

TEST_F(Current, DeleteReturnsTheBranchWithoutItsHarmonics) {
    openBranches("3 BUS 3 7");
    add("7 BUS 7 3");
    harness::pick(kSelBus, 303, "3 BUS 3 7");
    harness::command(w, IDM_DELETE);
    ASSERT_NE(isl_buslist, nullptr);
    EXPECT_EQ(isl_buslist->from_BusNo, 3);
    EXPECT_EQ(isl_buslist->HarmList, nullptr);
    Prims rows = plotLabels(harness::chart());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, kLabel73);
    // The remaining plot does not move up into the freed red slot; it stays black.
    EXPECT_EQ(rows[0].color, kBlack);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);

    harness::pick(kSelBus, 303, "7 BUS 7 3");
    harness::command(w, IDM_DELETE);
    EXPECT_EQ(i_DeletePlotList, nullptr);
    // Deleting the last plot empties the chart, axes included, and a Redraw with no plots must not
    // bring them back.
    EXPECT_TRUE(harness::chart().empty());
    EXPECT_EQ(iNumberOfPlotsAdded, 0);
    harness::command(w, IDM_REDRAW);
    EXPECT_TRUE(harness::chart().empty());

    // Added again, the branch reads its harmonics anew and takes the first slot.
    add("3 BUS 3 7");
    ASSERT_NE(i_DeletePlotList->HarmList, nullptr);
    rows = plotLabels(harness::chart());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, kLabel37);
    EXPECT_EQ(rows[0].color, kRed);
}

TEST_F(Current, CancelOrNoLineChangesNothing) {
    openBranches("3 BUS 3 7");
    const std::vector<uint8_t> before = fileBytes(szMetaFileName);
    // OK is pressed here with no line selected, which must act like a cancel.
    script::dialog(kSelBus).press(201);
    harness::command(w, IDM_ADD);
    script::dialog(kSelBus).press(202);
    harness::command(w, IDM_DELETE);
    EXPECT_EQ(fileBytes(szMetaFileName), before);
    EXPECT_EQ(iNumberOfPlotsAdded, 1);
    EXPECT_EQ(i_SelectedPlot, nullptr);
    // Nothing pending shows that both commands did open their dialogs and used up the scripted
    // answers; otherwise the checks above would pass without testing anything.
    EXPECT_EQ(script::pending(), 0u);
}

TEST_F(Current, ScaleSearchEndsForEveryTopValue) {
    struct Case {
        float top;
        const char* factor;
    };
    // Zero, negative values, infinities and NaN cannot be brought into 1 to 10 by powers of ten,
    // so the exponent stays 0. The last two cases lie near the ends of the float range and still
    // need their true exponents.
    const std::vector<Case> cases = {{0.0f, "Scale Factor = E+00"},
                                     {-1.0f, "Scale Factor = E+00"},
                                     {INFINITY, "Scale Factor = E+00"},
                                     {-INFINITY, "Scale Factor = E+00"},
                                     {NAN, "Scale Factor = E+00"},
                                     {3e38f, "Scale Factor = E+38"},
                                     {3e-30f, "Scale Factor = E-30"}};
    std::string path = harness::dir() + "/axes.wmf";
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.top);
        // The top value is set directly and the axes are drawn without an open data file, since
        // plots could not produce a negative top value.
        fMaxRealY = tc.top;
        HDC dc = CreateMetaFile(path.c_str());
        ASSERT_NE(dc, nullptr);
        i_DrawCoordinate(w, dc);
        // CloseMetaFile finishes the file and returns a handle; DeleteMetaFile frees that handle
        // and leaves the file on disk, where it is read back next.
        DeleteMetaFile(CloseMetaFile(dc));
        Prims c = wmf::primitives(path);
        EXPECT_NE(findText(c, tc.factor), nullptr);
        EXPECT_EQ(scaleLabels(c).size(), 9u);
    }
}

TEST_F(Current, RedrawWithoutAChartFileKeepsTheCount) {
    openBranches("3 BUS 3 7");
    add("7 BUS 7 3");
    char* saved = szMetaFileName;
    std::string bad = harness::dir() + "/no such directory/zavrik.met";
    szMetaFileName = bad.data();
    harness::command(w, IDM_REDRAW);
    // Redraw records both plots again, and its failure to open the file must neither lose them nor
    // count them twice.
    EXPECT_EQ(iNumberOfPlotsAdded, 2);
    szMetaFileName = saved;
    // The name is back in place, so this reads the chart written by the last Add, with both
    // labels.
    EXPECT_EQ(plotLabels(harness::chart()).size(), 2u);
}

}  // namespace
