// The spectrum chart driven through the window procedure: its bars read back from the chart
// metafile against the fixtures' harmonics, its limit steps against the limits engine's tables,
// the hatching of the bars above their limits (in the exported bitmap too), its legend against the
// waveform chart's, and the commands that draw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "backend.h"
#include "harness.h"
#include "limits/limit_choice.h"

namespace {

using Prims = std::vector<wmf::Prim>;
using study::LimitChoice;
using study::LimitSet;
using study::Standard;

using namespace harness::palette;
const int kHatched = 2;  // a brush's style in the metafile

// The chart as a reader of its records sees it.
struct Bar {
    double order;  // the group's order, or the place of a thin bar
    COLORREF color;
    int top;
    bool hatched;
    int x0, x1;
};
struct Chart {
    Prims prims;
    double top = 0;               // the axis' top value: its highest label
    std::map<int, int> labelX;    // each labelled order's centre
    double group = 0;             // the width of an order's group
    std::vector<Bar> bars;
    Prims limitLines;             // horizontal runs of the dashed and dash-dot pens in the frame
    std::vector<std::string> legend;  // the texts at the top right of the frame

    double xOf(double order) const {
        auto first = labelX.begin();
        return first->second + (order - first->first) * group;
    }
    int yOf(double value) const { return static_cast<int>(std::trunc(319.0 - value * 289.0 / top)); }
    // The bar of a whole order in its group, or the thin bar near the place of another.
    const Bar* bar(double order, COLORREF color) const {
        double near = order == std::floor(order) ? 1e-6 : 0.25;
        for (const Bar& b : bars)
            if (b.color == color && std::fabs(b.order - order) < near) return &b;
        return nullptr;
    }
    // The limit line over an order's group, or null.
    const wmf::Prim* limitOver(int order, int penStyle) const {
        double x = xOf(order);
        for (const wmf::Prim& p : limitLines)
            if (p.penStyle == penStyle && std::min(p.x0, p.x1) <= x && x < std::max(p.x0, p.x1)) return &p;
        return nullptr;
    }
};

Chart readChart() {
    Chart c;
    c.prims = harness::chart();
    for (const wmf::Prim& p : c.prims) {
        if (p.type != wmf::Prim::Text) continue;
        if ((p.align & TA_CENTER) == TA_RIGHT && p.x0 == 63) c.top = std::max(c.top, std::atof(p.text.c_str()));
        if ((p.align & TA_CENTER) == TA_CENTER && p.y0 == 322) c.labelX[std::atoi(p.text.c_str())] = p.x0;
        if ((p.align & TA_CENTER) == TA_RIGHT && p.x0 > 400 && p.y0 < 80) c.legend.push_back(p.text);
    }
    if (c.labelX.size() >= 2)
        c.group = double(c.labelX.rbegin()->second - c.labelX.begin()->second) /
                  (c.labelX.rbegin()->first - c.labelX.begin()->first);
    for (const wmf::Prim& p : c.prims) {
        if (p.type == wmf::Prim::Rect && p.y1 == 320 && p.brushColor == p.color) {
            double centre = (p.x0 + p.x1) / 2.0;
            double order = c.labelX.empty() ? 0 : c.labelX.begin()->first + (centre - c.labelX.begin()->second) / c.group;
            // A thin bar stands at its own place; a group's bar in its order's group.
            double whole = std::round(order);
            c.bars.push_back({p.x1 - p.x0 == 2 && std::fabs(order - whole) > 0.3 ? order : whole, p.color, p.y0,
                              p.brushStyle == kHatched, p.x0, p.x1});
        }
        if (p.type == wmf::Prim::Line && (p.penStyle == PS_DASH || p.penStyle == PS_DASHDOT) && p.y0 == p.y1 &&
            !(p.x0 == 508 && p.x1 == 536))  // not the legend's sample
            c.limitLines.push_back(p);
    }
    return c;
}

// The legend rows under the chart: texts below the captions.
Prims legendRows(const Prims& prims) {
    Prims out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && p.y0 > 322 + kFontHeight) out.push_back(p);
    return out;
}

LimitChoice builtIn(Standard s, double kv, double iscIl = 0) {
    LimitChoice c;
    c.source = LimitChoice::Source::BuiltIn;
    c.standard = s;
    c.hasKv = kv > 0;
    c.kv = kv;
    c.hasIscIl = iscIl > 0;
    c.iscIl = iscIl;
    return c;
}

// The fixture's harmonics in percent of each quantity's fundamental, as its numbers read.
struct Expected {
    const char* key;
    COLORREF color;
    std::map<double, double> percent;
};
const Expected kPccV = {"1 v", kRed, {{3, 1.0}, {5, 6.1}, {5.5, 0.8}, {7, 2.0}, {11, 3.5}, {13, 0.2}}};
const Expected kFarV = {"2 v", kBlack, {{2, 100 * 0.98 / 98}, {5, 100 * 2.94 / 98}, {15, 100 * 0.588 / 98}}};
const Expected kPccI = {"1 i", kMagenta, {{3, 100 * 2.0 / 50}, {5, 100 * 5.0 / 50}, {7, 100 * 1.0 / 50}}};

class Spectrum : public ::testing::Test {
protected:
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }

    // The spectrum file with its plots added in order (the first by the Add that follows Open).
    void openSpectra(std::vector<const char*> keys) {
        bSpectrum = TRUE;
        harness::open(w, 2, harness::dataFile("vsoln_spectrum.csv"), keys[0]);
        ASSERT_EQ(data_type, 2);
        for (size_t k = 1; k < keys.size(); k++) add(keys[k]);
    }
    void add(const char* key) {
        harness::pick(harness::selectTemplate(data_type), harness::selectList(data_type), key);
        harness::command(w, IDM_ADD);
    }
    void redrawWith(const LimitChoice& limits) {
        SpectrumLimits = limits;
        harness::command(w, IDM_REDRAW);
    }

    HWND w = nullptr;
};

TEST_F(Spectrum, BarsStandAtTheirOrdersAtTheFixturesPercentages) {
    openSpectra({"1 v", "2 v", "1 i"});
    Chart c = readChart();
    EXPECT_EQ(iNumberOfPlotsAdded, 3);

    // A group for every whole order from 2 to the highest the plots hold, each labelled.
    std::vector<int> orders;
    for (const auto& [order, x] : c.labelX) orders.push_back(order);
    EXPECT_EQ(orders, std::vector<int>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_NEAR(c.group, 470.0 / 14, 0.1);
    // The axis: 0 to the first whole step above the largest bar, 10 %.
    EXPECT_EQ(c.top, 12);
    EXPECT_NE(harness::findText(c.prims, "Harmonic order"), nullptr);

    size_t expectedBars = 0;
    for (const Expected* e : {&kPccV, &kFarV, &kPccI}) {
        SCOPED_TRACE(e->key);
        for (const auto& [order, percent] : e->percent) {
            SCOPED_TRACE(order);
            const Bar* b = c.bar(order, e->color);
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(b->top, c.yOf(percent), 1);
            EXPECT_FALSE(b->hatched) << "no limits chosen";
            // Within its group, or two units wide at its own place.
            if (order == std::floor(order))
                EXPECT_LE(std::fabs((b->x0 + b->x1) / 2.0 - c.xOf(order)), c.group * 0.4);
            else
                EXPECT_EQ(b->x1 - b->x0, 2);
            expectedBars++;
        }
    }
    EXPECT_EQ(c.bars.size(), expectedBars) << "a zero harmonic has no bar";

    // Side by side in legend order: the newest plot's bar leftmost in its group.
    const Bar* i5 = c.bar(5, kMagenta);
    const Bar* far5 = c.bar(5, kBlack);
    const Bar* pcc5 = c.bar(5, kRed);
    ASSERT_TRUE(i5 && far5 && pcc5);
    EXPECT_LE(i5->x1, far5->x0);
    EXPECT_LE(far5->x1, pcc5->x0);
}

TEST_F(Spectrum, LegendRowsAreTheWaveformChartsAfterARedraw) {
    openSpectra({"1 v", "2 v", "1 i"});
    Prims spectrum = legendRows(harness::chart());
    bSpectrum = FALSE;
    harness::command(w, IDM_REDRAW);
    Prims waveform = legendRows(harness::chart());
    // The waveform chart also has its caption row there.
    waveform.erase(std::remove_if(waveform.begin(), waveform.end(), [](const wmf::Prim& p) { return p.text == "Angle"; }),
                   waveform.end());
    spectrum.erase(std::remove_if(spectrum.begin(), spectrum.end(),
                                  [](const wmf::Prim& p) { return p.text == "Harmonic order"; }),
                   spectrum.end());
    ASSERT_EQ(spectrum.size(), 3u);
    ASSERT_EQ(waveform.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(spectrum[k].text, waveform[k].text);
        EXPECT_EQ(spectrum[k].x0, waveform[k].x0);
        EXPECT_EQ(spectrum[k].y0, waveform[k].y0);
        EXPECT_EQ(spectrum[k].color, waveform[k].color);
        EXPECT_EQ(spectrum[k].align, waveform[k].align);
    }
    EXPECT_EQ(spectrum[0].text, "   1-i PCC, THD = 11.0%, I(5)=10.0%");
}

// Each standard's step line over the groups, read back from the chart, against the engine's own
// table; orders the table does not judge have no step.
TEST_F(Spectrum, LimitStepsAreTheEnginesTableForEachStandard) {
    LimitChoice user;
    user.source = LimitChoice::Source::User;
    std::string error;
    ASSERT_TRUE(study::parse_user_limits("standard = Test levels\n2-9 = 2.5\n11 = 1\n", "t.limits", &user.user, &error));
    struct Case {
        LimitChoice choice;
        const char* prefix;
    } cases[] = {
        {builtIn(Standard::En50160, 0), "Voltage limits: "},
        {builtIn(Standard::Ieee519_2014, 13.8), "Voltage limits: "},
        {builtIn(Standard::Ieee519_2022, 0.48), "Voltage limits: "},
        {builtIn(Standard::Ieee519_2014, 200), "Voltage limits: "},
        {user, "Voltage limits: "},
    };
    openSpectra({"1 v", "2 v"});
    for (const Case& tc : cases) {
        LimitSet expected;
        std::string why;
        ASSERT_TRUE(study::limits_for(tc.choice, false, &expected, &why));
        SCOPED_TRACE(expected.name());
        redrawWith(tc.choice);
        Chart c = readChart();
        double highest = 6.1;
        for (int g = 2; g <= 15; g++) highest = std::max(highest, expected.at(g));
        EXPECT_GT(c.top, highest);
        for (int g = 2; g <= 15; g++) {
            SCOPED_TRACE(g);
            const wmf::Prim* step = c.limitOver(g, PS_DASH);
            if (expected.at(g) < 0) {
                EXPECT_EQ(step, nullptr);
                continue;
            }
            ASSERT_NE(step, nullptr);
            EXPECT_NEAR(step->y0, c.yOf(expected.at(g)), 1);
            EXPECT_EQ(step->color, kBlue);
        }
        EXPECT_EQ(c.legend, std::vector<std::string>({tc.prefix + expected.name()}));
    }
}

TEST_F(Spectrum, BranchCurrentsAgainstTheCurrentTablesOfBothEditions) {
    bSpectrum = TRUE;
    harness::open(w, 1, harness::dataFile("isoln_branches.csv"), "3 BUS 3 7");
    add("2 GEN 2 5 LOAD 5 ckt 2");
    struct Case {
        LimitChoice choice;
    } cases[] = {{builtIn(Standard::Ieee519_2014, 13.8, 100)}, {builtIn(Standard::Ieee519_2022, 115, 30)}};
    for (const Case& tc : cases) {
        LimitSet expected;
        std::string why;
        ASSERT_TRUE(study::limits_for(tc.choice, true, &expected, &why));
        SCOPED_TRACE(expected.name());
        redrawWith(tc.choice);
        Chart c = readChart();
        for (int g = 2; g <= 7; g++) {
            const wmf::Prim* step = c.limitOver(g, PS_DASH);
            ASSERT_NE(step, nullptr) << g;
            EXPECT_NEAR(step->y0, c.yOf(expected.at(g)), 1) << g;
        }
        EXPECT_EQ(c.legend, std::vector<std::string>({"Current limits: " + expected.name()}));
        // The branches' bars: 3-7 has 20 % and 10 %, the second circuit of 2-5 30 % at the 5th;
        // each above a limit is hatched.
        struct Want {
            COLORREF color;
            int order;
            double percent;
        } wants[] = {{kRed, 5, 20}, {kRed, 7, 10}, {kBlack, 5, 30}};
        for (const Want& want : wants) {
            const Bar* b = c.bar(want.order, want.color);
            ASSERT_NE(b, nullptr) << want.order;
            EXPECT_NEAR(b->top, c.yOf(want.percent), 1);
            EXPECT_EQ(b->hatched, want.percent > expected.at(want.order)) << want.order;
        }
        // The legend rows where the branch chart writes them.
        Prims rows = legendRows(c.prims);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[rows.size() - 2].x0, 40);
        EXPECT_EQ(rows[rows.size() - 2].y0, 360);
        EXPECT_EQ(rows[rows.size() - 2].text, "    2 GEN 2 ->     5 LOAD 5 ckt 2, THD = 30.0%, I(5)=30.0%");
        EXPECT_EQ(rows.back().y0, 360 + kFontHeight);
    }
    // Table 2 of 2014 at a ratio of 100: 12 % for odd orders below 11, a quarter of that for even.
    ASSERT_TRUE(readChart().limitOver(5, PS_DASH));
}

// A bar above its order's limit is hatched; one at its limit is not (PCC's 11th at EN 50160's
// 3.5 %, its current's 3rd at Table 2's 4 %); orders that are not whole are never judged.
TEST_F(Spectrum, BarsAboveTheirLimitAreHatchedAndCurrentsTakeTheirOwnTable) {
    openSpectra({"1 v", "2 v", "1 i"});
    struct Case {
        LimitChoice choice;
        std::vector<std::pair<COLORREF, double>> hatched;
        std::vector<std::string> legend;
        bool dashDot;
    } cases[] = {
        {builtIn(Standard::En50160, 0),
         {{kRed, 5}, {kBlack, 15}},
         {"Voltage limits: EN 50160", "Current limits: none (EN 50160 sets none for currents)"},
         false},
        {builtIn(Standard::Ieee519_2014, 13.8, 15),
         {{kRed, 5}, {kRed, 11}, {kMagenta, 5}},  // FAR END's 5th at 3.0 % is at its limit
         {"Voltage limits: IEEE 519-2014 Table 1, 13.8 kV", "Current limits: IEEE 519-2014 Table 2, Isc/IL < 20"},
         true},
        {builtIn(Standard::Ieee519_2014, 13.8),
         {{kRed, 5}, {kRed, 11}},
         {"Voltage limits: IEEE 519-2014 Table 1, 13.8 kV",
          "Current limits: none (IEEE 519 judges currents by Isc/IL, and none was given)"},
         false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.legend[0]);
        redrawWith(tc.choice);
        Chart c = readChart();
        EXPECT_EQ(c.legend, tc.legend);
        for (const Bar& b : c.bars) {
            bool want = std::find(tc.hatched.begin(), tc.hatched.end(), std::make_pair(b.color, b.order)) !=
                        tc.hatched.end();
            EXPECT_EQ(b.hatched, want) << "order " << b.order << " colour " << b.color;
        }
        // The currents' steps dash-dot beside the voltages' dashed ones, at Table 2's first row.
        EXPECT_NE(c.limitOver(5, PS_DASH), nullptr);
        const wmf::Prim* current = c.limitOver(5, PS_DASHDOT);
        EXPECT_EQ(current != nullptr, tc.dashDot);
        if (current) {
            EXPECT_NEAR(current->y0, c.yOf(4.0), 1);
        }
    }
}

// The 16-colour bitmap shows the hatch: white within the exceeding bar's border, none within a
// solid one.
TEST_F(Spectrum, TheHatchShowsInTheExportedBitmap) {
    openSpectra({"1 v"});
    redrawWith(builtIn(Standard::En50160, 0));
    Chart c = readChart();
    const Bar* over = c.bar(5, kRed);
    const Bar* under = c.bar(7, kRed);
    ASSERT_TRUE(over && under);
    ASSERT_TRUE(over->hatched);
    ASSERT_FALSE(under->hatched);

    std::string path = harness::dir() + "/spectrum.bmp";
    script::save_file(path);
    harness::command(w, IDM_EXPORT);
    std::vector<uint8_t> bmp = harness::fileBytes(path);
    ASSERT_EQ(bmp.size(), 123318u);
    auto colour = [&](int x, int y) {
        uint8_t v = bmp[118 + static_cast<size_t>(439 - y) * 280 + x / 2];
        int index = x % 2 == 0 ? v >> 4 : v & 0x0F;
        size_t e = 54 + 4 * static_cast<size_t>(index);
        return RGB(bmp[e + 2], bmp[e + 1], bmp[e]);
    };
    auto inside = [&](const Bar& b, COLORREF want) {
        int n = 0;
        for (int y = b.top + 1; y < 318; y++)
            for (int x = b.x0 + 1; x < b.x1 - 1; x++) n += colour(x, y) == want;
        return n;
    };
    EXPECT_GT(inside(*over, kWhite), 0);
    EXPECT_GT(inside(*over, kRed), 0);
    EXPECT_EQ(inside(*under, kWhite), 0);
}

// Checked, every Add, Delete, Redraw and Coordinate draws the spectrum of the plots on the chart,
// afresh: the legend in list order, the newest first.
TEST_F(Spectrum, EveryCommandDrawsTheSpectrumOfTheSamePlots) {
    openSpectra({"1 v"});
    add("2 v");
    Prims rows = legendRows(harness::chart());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text.substr(0, 11), "   2-v FAR ");
    EXPECT_EQ(rows[0].y0, 320 + 2 * kFontHeight);
    EXPECT_EQ(rows[0].color, kBlack);
    EXPECT_EQ(rows[1].text.substr(0, 10), "   1-v PCC");
    EXPECT_EQ(rows[1].y0, 320 + 3 * kFontHeight);

    // A new V-Scale leaves the spectrum as it was; a new axis colour draws it in that colour.
    std::vector<uint8_t> before = harness::fileBytes(szMetaFileName);
    script::dialog("DIALOG_COORDINATE").select_text(400, "10.0").press(201);
    harness::command(w, IDM_COORDINATE);
    EXPECT_EQ(harness::fileBytes(szMetaFileName), before);
    script::dialog("DIALOG_COORDINATE").press(302).press(201);
    script::color(kGreen);
    harness::command(w, IDM_COORDINATE);
    Chart c = readChart();
    EXPECT_EQ(c.prims[1].color, kGreen);  // the frame
    EXPECT_EQ(c.bars.size(), 9u);

    harness::pick("DIALOG_SELBUS", 301, "2 v");
    harness::command(w, IDM_DELETE);
    c = readChart();
    EXPECT_EQ(iNumberOfPlotsAdded, 1);
    EXPECT_EQ(c.labelX.rbegin()->first, 13) << "the groups end at the highest order plotted";
    for (const Bar& b : c.bars) EXPECT_EQ(b.color, kRed);

    // Unchecked, the waveform again.
    bSpectrum = FALSE;
    harness::command(w, IDM_REDRAW);
    EXPECT_NE(harness::findText(harness::chart(), "Angle"), nullptr);
    EXPECT_EQ(harness::findText(harness::chart(), "Harmonic order"), nullptr);

    bSpectrum = TRUE;
    harness::pick("DIALOG_SELBUS", 301, "1 v");
    harness::command(w, IDM_DELETE);
    EXPECT_TRUE(harness::chart().empty());
    EXPECT_EQ(iNumberOfPlotsAdded, 0);
}

// An Add whose chart cannot be recorded leaves the plot where it was and the chart before.
TEST_F(Spectrum, AnAddThatCannotBeRecordedPutsThePlotBack) {
    openSpectra({"1 v"});
    char* saved = szMetaFileName;
    std::string bad = harness::dir() + "/no such directory/zavrik.met";
    szMetaFileName = bad.data();
    add("2 v");
    szMetaFileName = saved;
    EXPECT_EQ(iNumberOfPlotsAdded, 1);
    ASSERT_NE(DeletePlotList, nullptr);
    EXPECT_EQ(DeletePlotList->next, nullptr);
    EXPECT_EQ(DeletePlotList->BusNo, 1);
    ASSERT_FALSE(script::messages().empty());
    EXPECT_EQ(script::messages().back().caption, "WARNING");
    add("2 v");
    EXPECT_EQ(iNumberOfPlotsAdded, 2);
}

// Many orders: every fifth labelled; a plot without a fundamental draws no bar.
TEST_F(Spectrum, ManyOrdersAreLabelledEveryFifthAndNoFundamentalMeansNoBars) {
    std::string text = "Orders to 49\nh2\nh3\nORDER,BUS,VMAG,VANG,IMAG,IANG,NAME\n"
                       "1.0,1,100.0,0.0,0.0,0.0,\"WIDE\"\n1.0,2,0.0,0.0,0.0,0.0,\"DEAD\"\n";
    for (int h = 2; h <= 49; h++) text += std::to_string(h) + ".0,1," + std::to_string(h / 10.0) + ",0.0,0.0,0.0,\"WIDE\"\n";
    text += "5.0,2,1.0,0.0,0.0,0.0,\"DEAD\"\n";
    bSpectrum = TRUE;
    harness::open(w, 2, harness::writeFile("wide.csv", text), "1 v");
    add("2 v");
    Chart c = readChart();
    std::vector<int> labelled;
    for (const auto& [order, x] : c.labelX) labelled.push_back(order);
    EXPECT_EQ(labelled, std::vector<int>({5, 10, 15, 20, 25, 30, 35, 40, 45}));
    EXPECT_NEAR(c.group, 470.0 / 48, 0.05);
    EXPECT_EQ(c.bars.size(), 48u);
    for (const Bar& b : c.bars) EXPECT_EQ(b.color, kRed) << "DEAD has no fundamental";
    const Bar* last = c.bar(49, kRed);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->top, c.yOf(4.9), 1);
    EXPECT_EQ(c.top, 5);
    const wmf::Prim* dead = harness::findText(c.prims, "   2-v DEAD, THD = undef, V(5)=undef");
    EXPECT_NE(dead, nullptr);
}

// ---- The menu items and the Limits dialog, as the menus send them.

const MenuData::Item* menuItem(HWND w, int id) {
    for (const auto& p : plat::window_view(w).menu->popups)
        for (const auto& it : p.items)
            if (it.id == id) return &it;
    return nullptr;
}

TEST_F(Spectrum, TheSpectrumItemIsACheckItemThatRedrawsAtOnceAndIsGreyedForImpedances) {
    const MenuData::Item* item = menuItem(w, IDM_SPECTRUM);
    const MenuData::Item* limits = menuItem(w, IDM_LIMITS);
    ASSERT_TRUE(item && limits);
    EXPECT_TRUE(item->checkable);
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(item->grayed || limits->grayed);

    harness::open(w, 2, harness::dataFile("vsoln_spectrum.csv"), "1 v");
    std::vector<uint8_t> waveform = harness::fileBytes(szMetaFileName);
    harness::command(w, IDM_SPECTRUM);
    EXPECT_TRUE(bSpectrum);
    EXPECT_TRUE(item->checked);
    EXPECT_NE(harness::findText(harness::chart(), "Harmonic order"), nullptr);
    add("2 v");
    EXPECT_EQ(readChart().bars.size(), 9u);
    harness::command(w, IDM_SPECTRUM);
    EXPECT_FALSE(item->checked);
    EXPECT_NE(harness::findText(harness::chart(), "Angle"), nullptr);
    // The waveform as a Redraw draws it: the same bytes as before the spectrum, once the plot added
    // meanwhile is deleted again.
    harness::pick("DIALOG_SELBUS", 301, "2 v");
    harness::command(w, IDM_DELETE);
    EXPECT_EQ(harness::fileBytes(szMetaFileName), waveform);

    harness::command(w, IDM_SPECTRUM);
    harness::open(w, 3, harness::dataFile("zsoln_scan.csv"), "1 BUS A 2");
    EXPECT_TRUE(item->grayed);
    EXPECT_TRUE(limits->grayed);
    EXPECT_TRUE(item->checked) << "the choice is kept for the next bus or branch file";
    EXPECT_EQ(harness::findText(harness::chart(), "Harmonic order"), nullptr) << "an impedance chart";
    std::vector<uint8_t> scan = harness::fileBytes(szMetaFileName);
    harness::command(w, IDM_SPECTRUM);  // a command that comes all the same
    harness::command(w, IDM_LIMITS);    // no dialog opens: the script holds no answer
    EXPECT_TRUE(bSpectrum);
    EXPECT_EQ(harness::fileBytes(szMetaFileName), scan);

    harness::open(w, 1, harness::dataFile("isoln_branches.csv"), "3 BUS 3 7");
    EXPECT_FALSE(item->grayed || limits->grayed);
    EXPECT_NE(harness::findText(harness::chart(), "Harmonic order"), nullptr);
}

TEST_F(Spectrum, TheLimitsDialogKeepsItsChoiceAndRefusesABadNumber) {
    openSpectra({"1 v", "1 i"});
    std::vector<uint8_t> before = harness::fileBytes(szMetaFileName);

    // A bad number, and IEEE 519 without the bus voltage: a message each, the dialog stays.
    script::dialog("DIALOG_LIMITS")
        .check(IDD_LIMITS_IEEE2014)
        .type(IDD_LIMITS_KV, "13,8")
        .press(IDD_OK)
        .type(IDD_LIMITS_KV, "")
        .type(IDD_LIMITS_ISCIL, "15")
        .press(IDD_OK)
        .type(IDD_LIMITS_ISCIL, "-15")
        .type(IDD_LIMITS_KV, "13.8")
        .press(IDD_OK)
        .type(IDD_LIMITS_ISCIL, " 15 ")
        .press(IDD_OK);
    harness::command(w, IDM_LIMITS);
    std::vector<std::string> shown;
    for (const auto& m : script::messages()) shown.push_back(m.caption + ": " + m.text);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "WARNING: Not a voltage in kV: 13,8 (a number above 0, such as 13.8)",
                         "WARNING: IEEE 519 judges bus voltages by their nominal voltage: enter the bus kV",
                         "WARNING: Not a short-circuit ratio Isc/IL: -15 (a number above 0, such as 35)"}));
    EXPECT_EQ(SpectrumLimits.source, LimitChoice::Source::BuiltIn);
    EXPECT_EQ(SpectrumLimits.standard, Standard::Ieee519_2014);
    EXPECT_EQ(SpectrumLimits.kv, 13.8);
    EXPECT_EQ(SpectrumLimits.iscIl, 15);
    // The spectrum drawn again with them.
    Chart c = readChart();
    EXPECT_EQ(c.legend, (std::vector<std::string>{"Voltage limits: IEEE 519-2014 Table 1, 13.8 kV",
                                                  "Current limits: IEEE 519-2014 Table 2, Isc/IL < 20"}));
    EXPECT_NE(harness::fileBytes(szMetaFileName), before);

    // Opened again it shows the choice; Cancel and Escape change nothing.
    std::vector<UINT> checked;
    std::vector<std::string> fields;
    script::dialog("DIALOG_LIMITS")
        .inspect([&](HWND hDlg) {
            for (int id : {IDD_LIMITS_NONE, IDD_LIMITS_IEEE2014, IDD_LIMITS_IEEE2022, IDD_LIMITS_EN50160})
                checked.push_back(IsDlgButtonChecked(hDlg, id));
            for (int id : {IDD_LIMITS_KV, IDD_LIMITS_ISCIL}) fields.push_back(plat::control_view(GetDlgItem(hDlg, id)).text);
        })
        .check(IDD_LIMITS_EN50160)
        .press(IDD_CANCEL);
    harness::command(w, IDM_LIMITS);
    EXPECT_EQ(checked, (std::vector<UINT>{0, 1, 0, 0}));
    EXPECT_EQ(fields, (std::vector<std::string>{"13.8", "15"}));
    script::dialog("DIALOG_LIMITS").check(IDD_LIMITS_NONE).key(VK_ESCAPE);
    harness::command(w, IDM_LIMITS);
    EXPECT_EQ(SpectrumLimits.standard, Standard::Ieee519_2014);
    EXPECT_EQ(SpectrumLimits.source, LimitChoice::Source::BuiltIn);

    // By the keyboard: it starts on the standard in force, an arrow ticks the one before, Tab goes
    // on to the bus kV, whose text is typed in place of the old, and Enter is OK.
    std::vector<HWND> focus;
    auto focused = [&](HWND hDlg) { focus.push_back(plat::dialog_view(hDlg).focus); };
    std::vector<HWND> expected;
    script::dialog("DIALOG_LIMITS")
        .inspect([&](HWND hDlg) {
            focused(hDlg);
            expected = {GetDlgItem(hDlg, IDD_LIMITS_IEEE2014), GetDlgItem(hDlg, IDD_LIMITS_NONE),
                        GetDlgItem(hDlg, IDD_LIMITS_KV)};
        })
        .key(VK_UP)
        .inspect(focused)
        .key(VK_TAB)
        .inspect(focused)
        .type(IDD_LIMITS_KV, "0.48")
        .key(VK_RETURN);
    harness::command(w, IDM_LIMITS);
    EXPECT_EQ(focus, expected);
    EXPECT_EQ(SpectrumLimits.source, LimitChoice::Source::None) << "Up from IEEE 519-2014 ticks None";
    EXPECT_EQ(SpectrumLimits.kv, 0.48);

    // None takes the limits off; the figures stay for another time. Unchecked, a new choice
    // leaves the waveform chart as it is.
    script::dialog("DIALOG_LIMITS").check(IDD_LIMITS_NONE).press(IDD_OK);
    harness::command(w, IDM_LIMITS);
    EXPECT_EQ(SpectrumLimits.source, LimitChoice::Source::None);
    EXPECT_TRUE(SpectrumLimits.hasKv);
    EXPECT_TRUE(readChart().legend.empty());
    harness::command(w, IDM_SPECTRUM);
    std::vector<uint8_t> waveform = harness::fileBytes(szMetaFileName);
    script::dialog("DIALOG_LIMITS").check(IDD_LIMITS_EN50160).press(IDD_OK);
    harness::command(w, IDM_LIMITS);
    EXPECT_EQ(SpectrumLimits.standard, Standard::En50160);
    EXPECT_EQ(harness::fileBytes(szMetaFileName), waveform);
}

// File/Export of the spectrum's numbers, from the window as from the renderer: a row per order,
// the plots' percentages and the limit, headed for a program.
TEST_F(Spectrum, TheWindowsExportWritesTheSpectrumsNumbers) {
    openSpectra({"2 v"});
    redrawWith(builtIn(Standard::En50160, 0));
    script::save_file(harness::dir() + "/numbers.csv");
    harness::command(w, IDM_EXPORT);
    EXPECT_TRUE(script::messages().empty());
    std::vector<uint8_t> b = harness::fileBytes(harness::dir() + "/numbers.csv");
    std::string text(b.begin(), b.end());
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "order,2:v FAR END (%),limit (%)");
    EXPECT_NE(text.find("\r\n2,1,2\r\n3,,5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n15,0.6,0.5\r\n"), std::string::npos) << text;
}

}  // namespace
