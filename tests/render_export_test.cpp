// The renderer's PNG, SVG and CSV outputs end to end: the PNG against the program's own bitmap,
// the SVG (drawn by rsvg-convert) against the PNG, the CSV against the numbers worked out here
// from the solution file, and the options' errors.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "win16.h"
#include "harness.h"
#include "limits/limit_choice.h"

namespace fs = std::filesystem;

namespace {

const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";
const std::string kData = ZV_TEST_DATA;

using Result = harness::CommandResult;

Result render(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<std::string> argv{kRender};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv, cwd.string());
}

std::string readText(const fs::path& p) { return harness::fileText(p.string()); }

// A picture as 0x00RRGGBB values, rows top first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Image readPng(const fs::path& p) {
    Image img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return img;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return img;
    img.width = static_cast<int>(image.width);
    img.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < buf.size(); i += 3)
        img.px.push_back((uint32_t{buf[i]} << 16) | (uint32_t{buf[i + 1]} << 8) | buf[i + 2]);
    return img;
}

// The program's 4-bit bitmap, each index through its colour table.
Image readBmp(const fs::path& p) {
    std::string b = readText(p);
    Image img;
    if (b.size() != 123318) return img;
    img.width = 560;
    img.height = 440;
    img.px.resize(560 * 440);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 560; ++x) {
            uint8_t v = byte(118 + static_cast<size_t>(439 - y) * 280 + x / 2);
            int index = x % 2 == 0 ? v >> 4 : v & 0x0F;
            size_t entry = 54 + 4 * static_cast<size_t>(index);
            img.px[static_cast<size_t>(y) * 560 + x] =
                (uint32_t{byte(entry + 2)} << 16) | (uint32_t{byte(entry + 1)} << 8) | byte(entry);
        }
    return img;
}

constexpr uint32_t kWhite = 0xFFFFFF;

long dist2(uint32_t a, uint32_t b) {
    long dr = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
    long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
    long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// The cells of a chart's texts at a scale, in the picture's pixels: left, top, right, bottom.
struct Cell {
    int l, t, r, b;
    std::string text;
};
std::vector<Cell> textCells(const std::vector<wmf::Prim>& prims, int s) {
    std::vector<Cell> cells;
    for (const wmf::Prim& p : prims) {
        if (p.type != wmf::Prim::Text) continue;
        int w = plat::gdi::text_width(p.text.data(), static_cast<int>(p.text.size()), s);
        int l = p.x0 * s;
        if ((p.align & TA_CENTER) == TA_CENTER) l -= w / 2;
        else if (p.align & TA_RIGHT) l -= w;
        cells.push_back({l, p.y0 * s, l + w, (p.y0 + 16) * s, p.text});
    }
    return cells;
}

// A cell with room for another program's glyph placement: a long text may end a few pixels off.
// Its baseline is the same, so the height of its ink is bounded by the cell's (`tall` adds a margin
// for a picture that blurs the edges).
Cell grown(const Cell& c, int s, bool tall = true) {
    int slack = 2 * s + (c.r - c.l) / 30;
    int v = tall ? 2 * s : 0;
    return {c.l - slack, c.t - v, c.r + slack, c.b + v, c.text};
}

bool inCell(const std::vector<Cell>& cells, int x, int y, int s) {
    for (const Cell& c : cells) {
        Cell g = grown(c, s);
        if (x >= g.l && x < g.r && y >= g.t && y < g.b) return true;
    }
    return false;
}

bool isInk(uint32_t c) { return dist2(c, kWhite) >= 3 * 64 * 64; }  // not antialiasing's faint edges

// How many of the `from` picture's ink pixels away from the texts have, within s pixels in the
// `to` picture, a pixel nearer their colour than white is; and how many there are.
std::pair<long, long> linesCovered(const Image& from, const Image& to, int s, const std::vector<Cell>& cells) {
    long ink = 0, found = 0;
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            uint32_t c = from.at(x, y);
            if (!isInk(c) || inCell(cells, x, y, s)) continue;
            ++ink;
            bool hit = false;
            for (int dy = -s; dy <= s && !hit; ++dy)
                for (int dx = -s; dx <= s && !hit; ++dx) {
                    int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= to.width || v >= to.height) continue;
                    uint32_t q = to.at(u, v);
                    hit = dist2(q, c) < dist2(q, kWhite);
                }
            found += hit;
        }
    return {found, ink};
}

// Where the lines are: the PNG's ink outside every text's cell, widened by s pixels.
std::vector<bool> lineMask(const Image& png, const std::vector<Cell>& cells, int s) {
    std::vector<bool> mask(png.px.size(), false);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            if (!isInk(png.at(x, y))) continue;
            bool text = false;
            for (const Cell& c : cells) text = text || (x >= c.l && x < c.r && y >= c.t && y < c.b);
            if (text) continue;
            for (int v = std::max(0, y - s); v <= std::min(png.height - 1, y + s); ++v)
                for (int u = std::max(0, x - s); u <= std::min(png.width - 1, x + s); ++u)
                    mask[static_cast<size_t>(v) * png.width + u] = true;
        }
    return mask;
}

// The box of the ink near `color` in a text's grown cell, away from the lines.
struct InkBox {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    bool empty() const { return r < 0; }
};
InkBox inkIn(const Image& img, const Cell& cell, int s, uint32_t color, const std::vector<bool>& lines) {
    InkBox box;
    Cell c = grown(cell, s, false);
    for (int y = std::max(0, c.t); y < std::min(img.height, c.b); ++y)
        for (int x = std::max(0, c.l); x < std::min(img.width, c.r); ++x) {
            uint32_t q = img.at(x, y);
            if (lines[static_cast<size_t>(y) * img.width + x] || !isInk(q) || dist2(q, color) >= dist2(q, kWhite))
                continue;
            box.l = std::min(box.l, x);
            box.t = std::min(box.t, y);
            box.r = std::max(box.r, x);
            box.b = std::max(box.b, y);
        }
    return box;
}

uint32_t rgbOf(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

bool readCsv(const fs::path& p, std::vector<std::vector<std::string>>* rows);

// Each text of the chart where the PNG has it, as wide and as high, in `drawn` (another program's
// drawing of the SVG, which places glyphs on its own: a long text may end a few pixels off).
void expectTextsAsInThePng(const Image& png, const Image& drawn, const std::vector<wmf::Prim>& prims, int s) {
    std::vector<Cell> cells = textCells(prims, s);
    std::vector<bool> lines = lineMask(png, cells, s);
    std::vector<COLORREF> colors;
    for (const wmf::Prim& p : prims)
        if (p.type == wmf::Prim::Text) colors.push_back(p.color);
    // Texts in one colour whose cells touch (a title down the edge beside a scale's labels)
    // cannot be told apart by their ink; the others are checked one by one.
    auto alone = [&](size_t i) {
        Cell a = grown(cells[i], s, false);
        for (size_t j = 0; j < cells.size(); ++j) {
            Cell b = grown(cells[j], s, false);
            if (j != i && colors[j] == colors[i] && a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b) return false;
        }
        return true;
    };
    size_t k = 0, checked = 0;
    for (const wmf::Prim& p : prims) {
        if (p.type != wmf::Prim::Text) continue;
        const Cell& cell = cells[k];
        if (!alone(k++)) continue;
        SCOPED_TRACE(p.text);
        InkBox want = inkIn(png, cell, s, rgbOf(p.color), lines);
        InkBox got = inkIn(drawn, cell, s, rgbOf(p.color), lines);
        if (want.empty()) continue;  // blank, or covered by what was drawn after it
        ASSERT_FALSE(got.empty());
        ++checked;
        int slack = 2 * s + (want.r - want.l) / 30;
        EXPECT_NEAR(got.l, want.l, slack);
        EXPECT_NEAR(got.r, want.r, slack);
        EXPECT_NEAR(got.t, want.t, 2 * s);
        EXPECT_NEAR(got.b, want.b, 2 * s);
    }
    EXPECT_GE(checked, cells.size() / 2);
}

class RenderExport : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zavrikon-export-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

struct Example {
    const char* kind;
    std::vector<std::string> steps;
    std::vector<std::string> settings;  // the spectrum and its limits
    size_t rows, columns;               // of the CSV, the header included
};

const Example kExampleCharts[] = {
    {"vsoln", {"--plot", "3:v", "--plot", "4:v", "--plot", "3:i", "--plot", "12:v"}, {}, 237, 5},
    {"isoln", {"--plot", "2,3", "--plot", "2,4", "--plot", "1,2"}, {}, 237, 4},
    {"zsoln", {"--plot", "3,3", "--plot", "4,4", "--plot", "3,4"}, {}, 50, 7},
    // The spectra: orders 2 to 25, a column per plot and per limit line; hatched bars, dashed and
    // dash-dot steps.
    {"vsoln",
     {"--plot", "3:v", "--plot", "4:v", "--plot", "3:i", "--plot", "12:v"},
     {"--chart", "spectrum", "--standard", "ieee519-2014", "--kv", "13.8", "--isc-il", "35"},
     25, 7},
    {"isoln", {"--plot", "2,3", "--plot", "2,4"}, {"--chart", "spectrum", "--standard", "en50160"}, 25, 3},
};

TEST_F(RenderExport, EveryExampleAsPngSvgAndCsvAtScalesOneAndTwo) {
    for (const Example& e : kExampleCharts) {
        SCOPED_TRACE(testing::Message() << e.kind << (e.settings.empty() ? "" : " spectrum"));
        std::vector<std::string> args = e.settings;
        args.insert(args.end(), {"--kind", e.kind, kExamples + "/feeder_f2_" + e.kind + ".csv"});
        args.insert(args.end(), e.steps.begin(), e.steps.end());
        for (const char* a : {"--export", "chart.bmp", "--export", "s1.png", "--export", "s1.svg", "--data",
                              "chart.csv", "--output-scale", "2", "--export", "s2.png", "--export", "s2.svg",
                              "--export", "again.bmp", "--metafile", "chart.met"})
            args.push_back(a);
        Result r = render(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        // At scale 1 the PNG is the program's bitmap, pixel for pixel (the chart is drawn in the
        // 16 standard colours); the output scale leaves the bitmap alone.
        Image bmp = readBmp(dir / "chart.bmp"), png1 = readPng(dir / "s1.png"), png2 = readPng(dir / "s2.png");
        ASSERT_EQ(bmp.width, 560);
        ASSERT_EQ(png1.width, 560);
        ASSERT_EQ(png1.height, 440);
        for (size_t i = 0; i < bmp.px.size(); ++i)
            ASSERT_EQ(png1.px[i], bmp.px[i]) << "first difference at " << i % 560 << "," << i / 560;
        EXPECT_EQ(readText(dir / "again.bmp"), readText(dir / "chart.bmp"));
        ASSERT_EQ(png2.width, 1120);
        ASSERT_EQ(png2.height, 880);

        // The numbers: a row per point of a waveform, per order of the scan (1 to 49) or of the
        // spectrum, a value for each plot (and limit).
        std::vector<std::vector<std::string>> rows;
        ASSERT_TRUE(readCsv(dir / "chart.csv", &rows));
        EXPECT_EQ(rows.size(), e.rows);
        for (const auto& row : rows) ASSERT_EQ(row.size(), e.columns);

        // The SVG, drawn by another program at its own size, has the PNG's lines where the PNG has
        // them, and no others; and each text where the PNG has it, as wide and as high (the other
        // program places glyphs on its own: a long text may end a few pixels off).
        std::vector<wmf::Prim> prims = wmf::primitives((dir / "chart.met").string());
        for (int s : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << s);
            std::string svg = "s" + std::to_string(s) + ".svg", out = "svg" + std::to_string(s) + ".png";
            Result c = harness::runCommand({"rsvg-convert", svg, "-o", out}, dir.string());
            ASSERT_EQ(c.exitCode, 0) << "rsvg-convert (librsvg2-bin) is needed: " << c.err;
            Image drawn = readPng(dir / out);
            const Image& png = s == 1 ? png1 : png2;
            ASSERT_EQ(drawn.width, 560 * s);
            ASSERT_EQ(drawn.height, 440 * s);
            std::vector<Cell> cells = textCells(prims, s);
            auto [pngFound, pngInk] = linesCovered(png, drawn, s, cells);
            auto [svgFound, svgInk] = linesCovered(drawn, png, s, cells);
            ASSERT_GT(pngInk, 1000 * s);
            EXPECT_EQ(pngFound, pngInk);
            EXPECT_EQ(svgFound, svgInk);
            expectTextsAsInThePng(png, drawn, prims, s);
        }
    }
}

// ---- The numbers behind the chart.

// A CSV file's rows, each its fields (RFC 4180: quoted fields, doubled quotes, CRLF line ends);
// false when a line does not end in CRLF.
bool readCsv(const fs::path& p, std::vector<std::vector<std::string>>* rows) {
    std::string t = readText(p);
    rows->clear();
    std::vector<std::string> row;
    std::string f;
    bool quoted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (quoted) {
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') f += t[++i];
            else if (c == '"') quoted = false;
            else f += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(f);
            f.clear();
        } else if (c == '\r') {
            if (i + 1 >= t.size() || t[i + 1] != '\n') return false;
            row.push_back(f);
            f.clear();
            rows->push_back(row);
            row.clear();
            ++i;
        } else if (c == '\n') {
            return false;
        } else {
            f += c;
        }
    }
    return row.empty() && f.empty();
}

// The record lines of a solution file after its header, split at commas, quotes dropped.
std::vector<std::vector<std::string>> records(const std::string& path, int headerLines) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < headerLines && std::getline(in, line); ++i) {
    }
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, ',')) f.push_back(part);
        out.push_back(f);
    }
    return out;
}

// The waveform a chart rebuilds from (order, magnitude, angle in degrees): sqrt 2 times the sum
// of the harmonics' sines, at an angle of the fundamental in degrees; worked out in double.
struct Harmonic {
    double order, mag, angle;
};
double waveform(const std::vector<Harmonic>& h, double theta) {
    const double pi = 3.14159265358979323846;
    double v = 0;
    for (const Harmonic& k : h) v += k.mag * std::sin((k.angle + k.order * theta) * pi / 180);
    return std::sqrt(2.0) * v;
}

// The angle of the chart's point i: its screen x is 70, then 71 to 539 in steps of 2, across 470
// pixels for `cycles` cycles.
double pointAngle(int i, int cycles) {
    int x = i == 0 ? 70 : 69 + 2 * i;
    return (x - 70) * 360.0 * cycles / 470.0;
}

// The labels under a chart as its metafile holds them, top row first.
std::vector<std::string> legend(const fs::path& met, int fromY) {
    std::vector<wmf::Prim> texts;
    for (const wmf::Prim& p : wmf::primitives(met.string()))
        if (p.type == wmf::Prim::Text && p.y0 >= fromY) texts.push_back(p);
    std::stable_sort(texts.begin(), texts.end(), [](const wmf::Prim& a, const wmf::Prim& b) { return a.y0 < b.y0; });
    std::vector<std::string> out;
    for (const wmf::Prim& p : texts) out.push_back(p.text);
    return out;
}

TEST_F(RenderExport, WaveformDataAreTheRebuiltValuesAtTheChartsPoints) {
    struct Case {
        const char* kind;
        const char* file;
        int header;
        std::vector<std::string> steps;
        // Each plot in the order its label should stand: the record's key fields and value fields.
        struct Plot {
            std::string a, b;  // bus and 'v'/'i', or from and to
        };
        std::vector<Plot> plots;
        std::vector<std::string> heads;  // the columns' headers for programs
        int cycles;
        int legendFromY;
    } cases[] = {
        // V-Scale 0.1 holds the waveforms at the frame; the numbers are not held.
        {"vsoln", "vsoln_four_buses.csv", 4,
         {"--plot", "12:v", "--plot", "3:v", "--plot", "12:i", "--v-scale", "0.1", "--cycles", "2"},
         {{"12", "i"}, {"3", "v"}, {"12", "v"}}, {"12:i LOAD 12 (%)", "3:v GEN 3 (%)", "12:v LOAD 12 (%)"}, 2, 352},
        // An Add draws below the labels already there; a redraw draws the list in its order.
        {"vsoln", "vsoln_four_buses.csv", 4, {"--plot", "7:v", "--plot", "40:v"}, {{"7", "v"}, {"40", "v"}},
         {"7:v FEEDER 7 (%)", "40:v SUB 40 (%)"}, 2, 352},
        {"vsoln", "vsoln_four_buses.csv", 4, {"--plot", "7:v", "--plot", "40:v", "--redraw"},
         {{"40", "v"}, {"7", "v"}}, {"40:v SUB 40 (%)", "7:v FEEDER 7 (%)"}, 2, 352},
        {"isoln", "isoln_branches.csv", 4, {"--plot", "3,7", "--plot", "4,9", "--magnify", "4", "--cycles", "3"},
         {{"4", "9"}, {"3", "7"}}, {"4,9 SUB 4 -> FAR 9 (A)", "3,7 BUS 3 -> BUS 7 (A)"}, 3, 360},
        // The circuit where the chart names it.
        {"isoln", "isoln_branches.csv", 4, {"--plot", "2,5,1", "--plot", "4,9"}, {{"4", "9"}, {"2", "5"}},
         {"4,9 SUB 4 -> FAR 9 (A)", "2,5,1 GEN 2 -> LOAD 5 (A)"}, 2, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.steps.size() << " steps");
        std::vector<std::string> args = {"--kind", c.kind, kData + "/" + c.file};
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        args.insert(args.end(), {"--data", "d.csv", "--data-labels", "legend", "--data", "legend.csv", "--metafile", "d.met"});
        Result r = render(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::vector<std::string>> rows, legendRows;
        ASSERT_TRUE(readCsv(dir / "d.csv", &rows)) << "not RFC 4180 lines";
        ASSERT_TRUE(readCsv(dir / "legend.csv", &legendRows));
        ASSERT_EQ(rows.size(), 237u);
        // The header for programs: the angle's unit, then each plot's key, name and unit in the
        // chart's order. The legend's: the angle, then the labels as the chart writes them.
        std::vector<std::string> header = {"angle_deg"}, labels = {"angle"};
        header.insert(header.end(), c.heads.begin(), c.heads.end());
        for (const std::string& l : legend(dir / "d.met", c.legendFromY))
            labels.push_back(plat::text_utf8(l.data(), l.size()));
        EXPECT_EQ(rows[0], header);
        EXPECT_EQ(legendRows[0], labels);
        EXPECT_EQ(std::vector<std::vector<std::string>>(legendRows.begin() + 1, legendRows.end()),
                  std::vector<std::vector<std::string>>(rows.begin() + 1, rows.end()));
        ASSERT_EQ(rows[0].size(), c.plots.size() + 1);

        std::vector<std::vector<Harmonic>> wave(c.plots.size());
        bool bus = std::string(c.kind) == "vsoln";
        for (const auto& f : records(kData + "/" + c.file, c.header)) {
            for (size_t k = 0; k < c.plots.size(); ++k) {
                if (bus && std::stoi(f[1]) == std::stoi(c.plots[k].a)) {
                    int m = c.plots[k].b == "v" ? 2 : 4;
                    wave[k].push_back({std::stod(f[0]), std::stod(f[m]), std::stod(f[m + 1])});
                } else if (!bus && std::stoi(f[1]) == std::stoi(c.plots[k].a) &&
                           std::stoi(f[2]) == std::stoi(c.plots[k].b) && std::stoi(f[3]) == 1) {  // circuit 1
                    wave[k].push_back({std::stod(f[0]), std::stod(f[4]), std::stod(f[5])});
                }
            }
        }
        double largest = 0;
        for (int i = 0; i < 236; ++i) {
            const auto& row = rows[i + 1];
            ASSERT_EQ(row.size(), c.plots.size() + 1);
            EXPECT_NEAR(std::stod(row[0]), pointAngle(i, c.cycles), 1e-3) << "point " << i;
            for (size_t k = 0; k < c.plots.size(); ++k) {
                double want = waveform(wave[k], pointAngle(i, c.cycles));
                EXPECT_NEAR(std::stod(row[k + 1]), want, 1e-2) << "point " << i << ", plot " << k;
                largest = std::max(largest, std::fabs(std::stod(row[k + 1])));
            }
        }
        if (c.steps.size() > 6) {
            EXPECT_GT(largest, 100.0);  // far beyond the frame's 10 %
        }
    }
}

TEST_F(RenderExport, ImpedanceDataHaveARowPerOrderAndEmptyCellsWhereAPlotHasNone) {
    Result r = render({"--kind", "zsoln", kData + "/zsoln_scan.csv", "--plot", "1,2", "--plot", "8,7", "--plot",
                       "3,4", "--data", "z.csv", "--data-labels", "legend", "--data", "legend.csv"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows, legendRows;
    ASSERT_TRUE(readCsv(dir / "z.csv", &rows));
    ASSERT_TRUE(readCsv(dir / "legend.csv", &legendRows));
    EXPECT_EQ(legendRows[0], (std::vector<std::string>{"order", "    3 CAP BANK ->     4 FEEDER END |Z|",
                                                       "    3 CAP BANK ->     4 FEEDER END angle",
                                                       "    7 ONE ->     8 ONLY |Z|", "    7 ONE ->     8 ONLY angle",
                                                       "    1 BUS A ->     2 BUS B |Z|", "    1 BUS A ->     2 BUS B angle"}));
    // The legend runs from the last plot added, as the chart's does; the pair as the file has it.
    std::vector<std::vector<std::string>> want = {
        {"order", "3,4 CAP BANK -> FEEDER END |Z| (ohm)", "3,4 CAP BANK -> FEEDER END angle (deg)",
         "7,8 ONE -> ONLY |Z| (ohm)", "7,8 ONE -> ONLY angle (deg)", "1,2 BUS A -> BUS B |Z| (ohm)",
         "1,2 BUS A -> BUS B angle (deg)"},
        {"1", "2", "10", "10", "45", "1", "0"},
        {"5", "40", "80", "", "", "300", "90"},
        {"11", "3", "-45", "", "", "0.5", "-90"},
        {"25", "1.5", "30", "", "", "20", "180"},
        {"49", "0.8", "-60", "", "", "7", "-180"},
    };
    EXPECT_EQ(rows, want);
    EXPECT_EQ(std::vector<std::vector<std::string>>(legendRows.begin() + 1, legendRows.end()),
              std::vector<std::vector<std::string>>(want.begin() + 1, want.end()));
}

TEST_F(RenderExport, OptionsAndTheirErrors) {
    const std::string v = kData + "/vsoln_four_buses.csv";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;  // part of standard error
    } cases[] = {
        {{"--export", "chart.gif"}, 2, "(.bmp, .png or .svg)"},
        {{"--export", "chart.png.txt"}, 2, "(.bmp, .png or .svg)"},
        {{"--output-scale", "0"}, 2, "not an output scale: 0 (1 to 4)"},
        {{"--output-scale", "5"}, 2, "not an output scale: 5"},
        {{"--output-scale", "2.0"}, 2, "not an output scale: 2.0"},
        {{"--output-scale"}, 2, "--output-scale needs"},
        {{"--data", "d.csv"}, 2, "--data d.csv: no chart"},
        {{"--kind", "vsoln", v, "--plot", "12:v", "--export", "no/such/dir/c.png"}, 2, "cannot create"},
        {{"--kind", "vsoln", v, "--plot", "12:v", "--data", "no/such/dir/c.csv"}, 2, "cannot create"},
        {{"--kind", "vsoln", v, "--plot", "12:v", "--v-scale", "7"}, 2, "--v-scale 7: the Coordinate dialog has no such V-Scale entry"},
        {{"--data-labels", "titles"}, 2, "--data-labels titles: keys or legend"},
        // A bare --scale meant the V-Scale entry or the output scale by its decimal point: refused.
        {{"--kind", "vsoln", v, "--plot", "12:v", "--scale", "2"}, 2, "--v-scale V sets the V-Scale entry"},
        {{"--kind", "vsoln", v, "--plot", "12:v", "--scale", "2.0"}, 2, "--output-scale S the picture's scale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    for (const auto& e : fs::directory_iterator(dir)) ADD_FAILURE() << "left behind: " << e.path();

    // Upper case extensions; --v-scale 10 and 2.0 the V-Scale entries, --v-scale 2 the entry 2.0; a
    // FILE without an extension is the program's bitmap.
    Result r = render({"--kind", "vsoln", v, "--plot", "12:v", "--output-scale", "3", "--export", "A.PNG", "--export",
                       "A.SVG", "--v-scale", "10", "--metafile", "ten.met", "--v-scale", "2.0", "--metafile",
                       "dotted.met", "--v-scale", "1.0", "--v-scale", "2", "--metafile", "plain.met", "--export",
                       "bitmap"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image a = readPng(dir / "A.PNG");
    EXPECT_EQ(a.width, 1680);
    EXPECT_EQ(a.height, 1320);
    EXPECT_NE(readText(dir / "A.SVG").find("width=\"1680\" height=\"1320\" viewBox=\"0 0 560 440\""),
              std::string::npos);
    bool ten = false;
    for (const wmf::Prim& p : wmf::primitives((dir / "ten.met").string())) ten = ten || p.text == "10";
    EXPECT_TRUE(ten) << "--v-scale 10 chose the V-Scale entry 10.0";
    EXPECT_EQ(readText(dir / "plain.met"), readText(dir / "dotted.met"));
    EXPECT_EQ(readText(dir / "bitmap.bmp").size(), 123318u);
}

TEST_F(RenderExport, ThePngKeepsAColourTheBitmapReducesToSixteen) {
    Result r = render({"--kind", "vsoln", kData + "/vsoln_four_buses.csv", "--plot", "12:v=#123456", "--export",
                       "c.png", "--export", "c.bmp"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image png = readPng(dir / "c.png"), bmp = readBmp(dir / "c.bmp");
    ASSERT_EQ(png.px.size(), bmp.px.size());
    long chosen = 0;
    for (size_t i = 0; i < png.px.size(); ++i) {
        if (png.px[i] != 0x123456) continue;
        ++chosen;
        EXPECT_EQ(bmp.px[i], 0x000080u) << "its nearest standard colour, dark blue";
    }
    EXPECT_GT(chosen, 300);
}

TEST_F(RenderExport, SvgTextsAreTextsAPersonCanSearch) {
    std::ofstream(dir / "odd.csv") << "Title & <more> \xB0\n"
                                      "h2\nh3\nh4\n"
                                      "1, 5, 100.0, 0.0, 0.0, 0.0,\"R&D <5>\"\n";
    Result r = render({"--kind", "vsoln", (dir / "odd.csv").string(), "--plot", "5:v", "--export", "o.svg",
                       "--data", "o.csv"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string svg = readText(dir / "o.svg");
    EXPECT_NE(svg.find(">Title &amp; &lt;more&gt; \xC2\xB0</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"305\" y=\"365\" text-anchor=\"middle\" fill=\"#ff0000\" xml:space=\"preserve\" "
                       "style=\"white-space:pre\">   5-v R&amp;D "),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">0\xC2\xB0</text>"), std::string::npos);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(readCsv(dir / "o.csv", &rows));
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][1], "5:v R&D <5> (%)");
}

// Text as written: a title or a name in UTF-8 shows as UTF-8 on the chart (the glyphs of its
// characters), in the SVG and in the CSV; bytes that are not UTF-8 stay Windows-1252, the
// program's own degree sign among them.
TEST_F(RenderExport, Utf8TextsShowAsWrittenAndOtherBytesAsWindows1252) {
    const std::string umlaut = "Z\xC3\xBCrich", omega = "Gie\xC3\x9F" "en \xCE\xA9";  // Zürich, Gießen Ω
    std::ofstream(dir / "utf8.csv") << umlaut << " \xE2\x80\x93 case 1\nh2\nh3\nh4\n"
                                    << "1, 5, 100.0, 0.0, 10.0, 0.0,\"" << omega << "\"\n"
                                    << "1, 6, 100.0, 0.0, 10.0, 0.0,\"Caf\xE9\"\n";  // Café in Windows-1252
    Result r = render({(dir / "utf8.csv").string(), "--plot", "5:v", "--plot", "6:v", "-o", "u.svg", "-o", "u.png",
                       "--data", "u.csv", "--metafile", "u.met"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string svg = readText(dir / "u.svg");
    EXPECT_NE(svg.find(">" + umlaut + " \xE2\x80\x93 case 1</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">   5-v " + omega + ", THD"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">   6-v Caf\xC3\xA9, THD"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">0\xC2\xB0</text>"), std::string::npos);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(readCsv(dir / "u.csv", &rows));
    EXPECT_EQ(rows[0], (std::vector<std::string>{"angle_deg", "5:v " + omega + " (%)", "6:v Caf\xC3\xA9 (%)"}));

    // On the chart the title is the glyphs of its characters, measured as they are: the ink and
    // the width of the same text spelt in Windows-1252 bytes, which it can be here.
    std::vector<wmf::Prim> prims = wmf::primitives((dir / "u.met").string());
    const wmf::Prim* title = nullptr;
    for (const wmf::Prim& p : prims)
        if (p.type == wmf::Prim::Text && p.text.rfind("Z", 0) == 0) title = &p;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, umlaut + " \xE2\x80\x93 case 1") << "the metafile keeps the bytes";
    const std::string as1252 = "Z\xFCrich \x96 case 1";
    EXPECT_EQ(plat::gdi::text_width(title->text.data(), static_cast<int>(title->text.size())),
              plat::gdi::text_width(as1252.data(), static_cast<int>(as1252.size())));
    Image png = readPng(dir / "u.png");
    ASSERT_EQ(png.width, 560);
    plat::Raster drawn(560, 20);
    ASSERT_TRUE(plat::gdi::draw_text(drawn, 0, 0, as1252.data(), static_cast<int>(as1252.size()), 0x000000));
    int ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x) {
            bool want = drawn.at(x, y) == 0x000000, got = png.at(x, y) != kWhite;
            ASSERT_EQ(got, want) << "the title at " << x << "," << y;
            ink += want;
        }
    EXPECT_GT(ink, 100);
}

// A browser keeps the blanks of the padded labels (the branch labels start with four, and pad the
// bus numbers inside): headless Chromium draws each text where the PNG has it.
TEST_F(RenderExport, SvgTextsKeepTheirBlanksInABrowser) {
    Result r = render({kExamples + "/feeder_f2_isoln.csv", "--plot", "2,3", "--plot", "2,4", "--plot", "1,2", "-o",
                       "c.svg", "-o", "c.png", "--metafile", "c.met"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> argv = {"timeout", "120", "chromium", "--headless", "--disable-gpu", "--hide-scrollbars",
                                     "--window-size=560,440", "--user-data-dir=" + (dir / "profile").string(),
                                     "--screenshot=" + (dir / "browser.png").string(), "file://" + (dir / "c.svg").string()};
    if (getuid() == 0) argv.insert(argv.begin() + 4, "--no-sandbox");
    Result c = harness::runCommand(argv, dir.string());
    ASSERT_EQ(c.exitCode, 0) << "headless Chromium (Debian's chromium) is needed: " << c.err;
    Image drawn = readPng(dir / "browser.png"), png = readPng(dir / "c.png");
    ASSERT_EQ(drawn.width, 560);
    ASSERT_EQ(drawn.height, 440);
    expectTextsAsInThePng(png, drawn, wmf::primitives((dir / "c.met").string()), 1);
}

// ---- The spectrum's numbers and options.

TEST_F(RenderExport, SpectrumDataAreEachPlotsPercentagesAndTheLimits) {
    const std::string file = kData + "/vsoln_spectrum.csv";
    // Each quantity's harmonics in percent of its fundamental, from the file's own numbers.
    std::map<std::string, std::map<double, double>> percent;
    std::map<std::string, double> fundamental;
    for (const auto& f : records(file, 4)) {
        double order = std::stod(f[0]);
        for (int m : {2, 4}) {
            std::string key = f[1] + (m == 2 ? ":v" : ":i");
            if (order == 1) fundamental[key] = std::stod(f[m]);
            else percent[key][order] = std::stod(f[m]);
        }
    }
    Result r = render({"--chart", "spectrum", "--standard", "IEEE519-2022", "--kv", "13.8", "--isc-il", "35",
                       "--kind", "vsoln", file, "--plot", "1:v", "--plot", "1:i", "--data", "s.csv"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(readCsv(dir / "s.csv", &rows));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], std::vector<std::string>({"order", "1:i PCC (%)", "1:v PCC (%)", "voltage limit (%)",
                                                 "current limit (%)"}));
    // Every whole order of the groups, and 5.5 where the thin bar stands.
    std::vector<std::string> orders;
    for (size_t i = 1; i < rows.size(); ++i) orders.push_back(rows[i][0]);
    EXPECT_EQ(orders, std::vector<std::string>({"2", "3", "4", "5", "5.5", "6", "7", "8", "9", "10", "11", "12",
                                                "13"}));
    study::LimitChoice choice;
    choice.source = study::LimitChoice::Source::BuiltIn;
    choice.standard = study::Standard::Ieee519_2022;
    choice.hasKv = choice.hasIscIl = true;
    choice.kv = 13.8;
    choice.iscIl = 35;
    study::LimitSet voltage, current;
    std::string why;
    ASSERT_TRUE(study::limits_for(choice, false, &voltage, &why));
    ASSERT_TRUE(study::limits_for(choice, true, &current, &why));
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 5u);
        double order = std::stod(row[0]);
        SCOPED_TRACE(order);
        const char* keys[] = {"1:i", "1:v"};
        for (int k = 0; k < 2; ++k) {
            auto at = percent[keys[k]].find(order);
            if (at == percent[keys[k]].end()) {
                EXPECT_EQ(row[1 + k], "");
            } else {
                ASSERT_NE(row[1 + k], "");
                EXPECT_NEAR(std::stod(row[1 + k]), 100 * at->second / fundamental[keys[k]], 1e-5);
            }
        }
        auto limit = [](const study::LimitSet& l, double h) { return l.at(h) < 0 ? std::string() : std::to_string(l.at(h)); };
        EXPECT_EQ(row[3].empty() ? "" : std::to_string(std::stod(row[3])), limit(voltage, order));
        EXPECT_EQ(row[4].empty() ? "" : std::to_string(std::stod(row[4])), limit(current, order));
    }

    // The legend's own texts, and a branch's key with its circuit; one column for one kind.
    r = render({"--data-labels", "legend", "--chart", "spectrum", "--standard", "en50160", "--kind", "vsoln", file,
                "--plot", "2:v", "--data", "l.csv"},
               dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(readCsv(dir / "l.csv", &rows));
    EXPECT_EQ(rows[0], std::vector<std::string>({"order", "   2-v FAR END, THD =  3.2%, V(5)= 3.0% %", "limit %"}));
    EXPECT_EQ(rows.back(), std::vector<std::string>({"15", "0.6", "0.5"}));
    r = render({"--chart", "spectrum", "--kind", "isoln", kData + "/isoln_branches.csv", "--plot", "2,5,2", "--plot",
                "7,3", "--data", "b.csv"},
               dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(readCsv(dir / "b.csv", &rows));
    EXPECT_EQ(rows[0], std::vector<std::string>({"order", "7,3 BUS 7 -> BUS 3 (%)", "2,5,2 GEN 2 -> LOAD 5 (%)"}));
    EXPECT_EQ(rows[4], std::vector<std::string>({"5", "10", "30"}));
}

TEST_F(RenderExport, SpectrumOptionsAndTheirErrors) {
    const std::string v = kData + "/vsoln_spectrum.csv";
    std::ofstream(dir / "bad.limits") << "standard = Mine\n5 = lots\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;  // standard error's one line
    } cases[] = {
        {{"--chart", "bars"}, "zavrikon-render: unknown chart: bars (waveform or spectrum)\n"},
        {{"--standard", "en50160", "--kind", "vsoln", v},
         "zavrikon-render: --standard, --kv and --isc-il choose the limits drawn on the spectrum: add --chart "
         "spectrum\n"},
        {{"--chart", "spectrum", "--standard", "ieee519"},
         "zavrikon-render: --standard: unknown standard: ieee519 (ieee519-2014, ieee519-2022, en50160 or "
         "FILE.limits)\n"},
        {{"--chart", "spectrum", "--standard", "bad.limits"},
         "zavrikon-render: --standard: bad.limits:2: not a percentage above 0: lots\n"},
        {{"--chart", "spectrum", "--standard", "ieee519-2022"},
         "zavrikon-render: --standard ieee519-2022 needs --kv KV (the buses' nominal voltage in kV)\n"},
        {{"--chart", "spectrum", "--isc-il", "20"},
         "zavrikon-render: --standard ieee519-2014 needs --kv KV (the buses' nominal voltage in kV)\n"},
        {{"--chart", "spectrum", "--kv", "0"},
         "zavrikon-render: --kv: not a voltage in kV: 0 (a number above 0, such as 13.8)\n"},
        {{"--chart", "spectrum", "--kv", "13.8", "--isc-il", "x"},
         "zavrikon-render: --isc-il: not a short-circuit ratio Isc/IL: x (a number above 0, such as 35)\n"},
        {{"--chart", "spectrum", "--standard", "en50160", "--isc-il", "20"},
         "zavrikon-render: --isc-il picks a row of IEEE 519's current tables: it does not apply to --standard "
         "en50160\n"},
        {{"--chart", "spectrum", "--kind", "zsoln", kData + "/zsoln_scan.csv"},
         "zavrikon-render: " + kData + "/zsoln_scan.csv: an impedance file has no spectrum (--chart spectrum is for "
         "vsoln and isoln)\n"},
        {{"--chart", "spectrum", kData + "/zsoln_scan.csv"},
         "zavrikon-render: " + kData + "/zsoln_scan.csv: an impedance file has no spectrum (--chart spectrum is for "
         "vsoln and isoln)\n"},
        {{"--chart"}, "zavrikon-render: --chart needs waveform or spectrum\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = render(c.args, dir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
    }
    // --kv alone chooses IEEE 519-2014; a waveform chart said outright is today's.
    Result r = render({"--kv", "13.8", "--chart", "spectrum", "--kind", "vsoln", v, "--plot", "1:v", "--metafile",
                       "k.met", "--export", "k.svg"},
                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bool named = false;
    for (const wmf::Prim& p : wmf::primitives((dir / "k.met").string()))
        named = named || p.text == "Voltage limits: IEEE 519-2014 Table 1, 13.8 kV";
    EXPECT_TRUE(named);
    EXPECT_NE(readText(dir / "k.svg").find("<pattern id=\"hatch0\""), std::string::npos) << "the 5th is hatched";
}

// With the waveform chart (chosen or by default) every example and fixture draws today's chart,
// byte for byte: tests/data/charts holds the metafiles recorded before the spectrum was added, and
// the spectrum's recorded before a second case could be compared (records and readers carry a case
// now; without --against nothing of it may show).
TEST_F(RenderExport, WaveformChartsAreByteForByteTodaysWithoutTheSpectrum) {
    const std::string ex = kExamples + "/", da = kData + "/";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"ex_vsoln", {"--kind", "vsoln", ex + "feeder_f2_vsoln.csv", "--plot", "3:v", "--plot", "4:v", "--plot", "3:i",
                      "--plot", "12:v"}},
        {"ex_vsoln_changed", {"--kind", "vsoln", ex + "feeder_f2_vsoln.csv", "--plot", "3:v", "--plot", "4:v", "--plot",
                              "12:i", "--delete", "4:v", "--cycles", "4", "--v-scale", "5.0", "--axis-color", "#008000"}},
        {"ex_isoln", {"--kind", "isoln", ex + "feeder_f2_isoln.csv", "--plot", "2,3", "--plot", "2,4", "--plot", "1,2",
                      "--magnify", "2"}},
        {"ex_zsoln", {"--kind", "zsoln", ex + "feeder_f2_zsoln.csv", "--plot", "3,3", "--plot", "4,4", "--plot", "3,4"}},
        {"isoln_branches", {"--kind", "isoln", da + "isoln_branches.csv", "--plot", "3,7", "--plot", "7,3", "--plot",
                            "2,5,1", "--plot", "2,5,2"}},
        {"report_branches", {"--kind", "isoln", da + "report_branches.csv", "--plot", "2,5,1", "--plot", "3,7", "--plot",
                             "4,9", "--cycles", "1"}},
        {"report_duplicate_bus", {"--kind", "vsoln", da + "report_duplicate_bus.csv", "--plot", "7:v", "--plot", "7:i",
                                  "--plot", "8:v", "--plot", "8:i"}},
        {"report_limits", {"--kind", "vsoln", da + "report_limits.csv", "--plot", "101:v", "--plot", "102:v", "--plot",
                           "104:v", "--plot", "104:i"}},
        {"report_sum_order", {"--kind", "vsoln", da + "report_sum_order.csv", "--plot", "5:v", "--plot", "6:v",
                              "--plot", "15:v", "--plot", "16:v"}},
        {"vsoln_four_buses", {"--kind", "vsoln", da + "vsoln_four_buses.csv", "--plot", "12:v", "--plot", "12:i",
                              "--plot", "3:v", "--plot", "7:v", "--redraw"}},
        {"zsoln_scan", {"--kind", "zsoln", da + "zsoln_scan.csv", "--plot", "1,2", "--plot", "3,4", "--plot", "9,10"}},
        {"report_scan", {"--kind", "zsoln", da + "report_scan.csv", "--plot", "1,1", "--plot", "2,2", "--plot", "6,6"}},
        {"ex_vsoln_spectrum", {"--chart", "spectrum", "--kind", "vsoln", ex + "feeder_f2_vsoln.csv", "--plot", "3:v",
                               "--plot", "4:v", "--plot", "3:i", "--plot", "12:v"}},
        {"ex_isoln_spectrum", {"--chart", "spectrum", "--kind", "isoln", ex + "feeder_f2_isoln.csv", "--plot", "2,3",
                               "--plot", "2,4", "--plot", "1,2", "--kv", "13.8", "--isc-il", "20"}},
        {"vsoln_spectrum_en50160", {"--chart", "spectrum", "--standard", "en50160", "--kind", "vsoln",
                                    da + "vsoln_spectrum.csv", "--plot", "1:v", "--plot", "2:v", "--plot", "1:i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string golden = readText(kData + "/charts/" + c.name + ".met");
        ASSERT_FALSE(golden.empty());
        bool spectrum = c.args[0] == "--chart";
        for (bool said : {false, true}) {
            if (said && spectrum) continue;
            std::vector<std::string> args = c.args;
            if (said) args.insert(args.begin(), {"--chart", "waveform"});
            args.insert(args.end(), {"--metafile", "now.met"});
            Result r = render(args, dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::string now = readText(dir / "now.met");
            if (now == golden) continue;
            size_t at = 0;
            while (at < now.size() && at < golden.size() && now[at] == golden[at]) ++at;
            fs::copy_file(dir / "now.met", fs::path(ZV_BINARY_DIR) / (std::string(c.name) + ".now.met"),
                          fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "the chart differs from tests/data/charts/" << c.name << ".met from byte " << at << " ("
                          << now.size() << " bytes against " << golden.size() << "); it is kept as "
                          << ZV_BINARY_DIR << "/" << c.name << ".now.met";
        }
    }
}

}  // namespace

namespace {

// The window's File, Export and the renderer write the same bytes for the same chart: the bitmap,
// the PNG and the SVG at the window's scale (1 and 2 here), and the numbers.
TEST_F(RenderExport, TheWindowWritesWhatTheRendererWrites) {
    struct Chart {
        int kind;
        const char* kindName;
        std::vector<std::pair<std::string, std::string>> plots;  // the window's line, the renderer's key
    };
    const Chart charts[] = {
        {2, "vsoln", {{"3 v", "3:v"}, {"4 v", "4:v"}, {"3 i", "3:i"}}},
        {1, "isoln", {{"2 FEEDER F2 3", "2,3"}, {"2 FEEDER F2 4", "2,4"}}},
        {3, "zsoln", {{"3 DRIVE BUS 3", "3,3"}, {"4 CAP BANK 4", "4,4"}}},
    };
    for (const Chart& c : charts) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE(std::string(c.kindName) + " at scale " + std::to_string(scale));
            const std::string file = kExamples + "/feeder_f2_" + c.kindName + ".csv";
            std::vector<std::string> args = {"--kind", c.kindName, file};
            for (const auto& p : c.plots) args.insert(args.end(), {"--plot", p.second});
            args.insert(args.end(), {"--output-scale", std::to_string(scale), "--export", "r.bmp", "--export", "r.png",
                                     "--export", "r.svg", "--data", "r.csv"});
            Result r = render(args, dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;

            plat::set_surface_scale(scale);
            HWND w = harness::start();
            ASSERT_NE(w, nullptr);
            harness::open(w, c.kind, file, c.plots[0].first);
            for (size_t i = 1; i < c.plots.size(); ++i) {
                harness::pick(harness::selectTemplate(c.kind), harness::selectList(c.kind), c.plots[i].first);
                harness::command(w, 104);  // Plot/Add
            }
            for (const char* ext : {"bmp", "png", "svg", "csv"}) {
                SCOPED_TRACE(ext);
                const fs::path out = dir / (std::string("w.") + ext);
                fs::remove(out);
                script::save_file(out.string());
                harness::command(w, 102);  // File/Export
                EXPECT_TRUE(script::messages().empty());
                const std::string window = readText(out), renderer = readText(dir / (std::string("r.") + ext));
                EXPECT_FALSE(window.empty());
                EXPECT_TRUE(window == renderer) << out << " differs from the renderer's";
            }
            harness::stop();
            plat::set_surface_scale(1);
        }
    }
}

}  // namespace
