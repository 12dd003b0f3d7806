// Metafiles: recorded, written, loaded and replayed to the very pixels of direct drawing; appended
// to by replaying; read by another WMF reader; and a loader that refuses damaged files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

// A COLORREF keeps red in its low byte, so kBlue is 0x00FF0000 and kRed is 0x000000FF; that is the
// order to read in the hex values expectSamePixels prints.
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Function words of WMF records, compared with wmf::Record::function and searched for by
// findRecord.
const uint16_t kCreatePen = 0x02FA, kSelect = 0x012D, kDelete = 0x01F0, kTextOut = 0x0521,
               kLineTo = 0x0213;

// The length is counted in bytes without the terminating NUL, so "180\xB0" is sent as 4
// characters, the degree sign being one byte.
void text(HDC dc, int x, int y, const char* s) { TextOut(dc, x, y, s, static_cast<int>(std::strlen(s))); }

// A chart as the program draws one: a cleared area, a frame, ticks, a dotted zero line, texts in
// three alignments and two colours, and a waveform whose pen is deleted while still selected.
void drawChart(HDC dc) {
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN axis = CreatePen(PS_SOLID, 1, kBlue);
    HPEN zero = CreatePen(PS_DOT, 1, kBlue);
    HPEN plot = CreatePen(PS_SOLID, 1, kRed);
    // The pen that was selected before is kept so that it can go back at the end. In a metafile
    // that last selection is recorded too, and HeaderAgreesWithTheFile counts on the slot it
    // takes.
    HGDIOBJ old = SelectObject(dc, white);
    Rectangle(dc, 0, 0, 560, 440);
    SelectObject(dc, axis);
    Rectangle(dc, 70, 30, 540, 320);
    // The ticks fall at y = 59, 88, ... 291, nine in all; the next would be 320, the frame's
    // bottom edge, which the condition leaves out.
    for (int y = 59; y < 320; y += 29) {
        MoveTo(dc, 68, y);
        LineTo(dc, 72, y);
    }
    SelectObject(dc, zero);
    MoveTo(dc, 70, 175);
    LineTo(dc, 540, 175);
    SetTextColor(dc, kBlue);
    // TA_LEFT and TA_TOP are both 0, so adding TA_TOP changes no value: the test of the recorded
    // alignment can compare with TA_CENTER or TA_RIGHT alone.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    text(dc, 0, 0, "VSOLN  bus voltages, 50 Hz system, case 3");
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    text(dc, 63, 22, "1.0");
    text(dc, 63, 167, "0.0");
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    text(dc, 305, 338, "Angle");
    text(dc, 90, 338, "Scale Factor = E+02");
    text(dc, 305, 322, "180\xB0");
    SelectObject(dc, plot);
    // The curve starts on the zero line, where the sine is 0, and swings 100 pixels each way, y =
    // 75 to 275, which stays inside the frame's 30 to 320.
    MoveTo(dc, 70, 175);
    for (int x = 71; x < 300; ++x)
        LineTo(dc, x, 175 - static_cast<int>(100 * std::sin((x - 70) * 0.0267)));
    // The curve is split into two loops for the sake of this call. Segments that end at x = 300 or
    // beyond are drawn with a pen already deleted, and RecordsCarryWhatWasDrawn looks at the one
    // ending at x = 400 to see that it is still red.
    DeleteObject(plot);  // still selected: the rest of the curve keeps its colour
    for (int x = 300; x <= 540; ++x)
        LineTo(dc, x, 175 - static_cast<int>(100 * std::sin((x - 70) * 0.0267)));
    SetTextColor(dc, kRed);
    text(dc, 305, 370, "Bus 12 V  THD = 3.21 %  H5 = 2.90 %");
    SelectObject(dc, old);
    DeleteObject(white);
    DeleteObject(axis);
    DeleteObject(zero);
}

// A second plot, as the voltage Add appends it.
void drawSecondPlot(HDC dc, COLORREF color, int shift) {
    // Pen, text colour and alignment are all set here rather than taken over from the DC, so the
    // result is the same after a replayed chart as after direct drawing. The curve is a sawtooth:
    // x % 40 is 35 at x = 75 and 0 at x = 80, so with shift 10 those points lie at y = 150 and y =
    // 185.
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, 70, 175 + shift);
    for (int x = 75; x <= 540; x += 5) LineTo(dc, x, 175 + shift - (x % 40));
    SetTextColor(dc, color);
    SetTextAlign(dc, TA_CENTER);
    text(dc, 305, 386 + shift, "Bus 7 I  THD = 12.5 %");
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A file that cannot be opened gives an empty vector, not an error; the callers notice it when
// they parse or compare the bytes.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters because the damage tests write to one name again and again: without it a
// shorter case would keep the tail of the longer one before it.
void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Replays onto a fresh raster of the chart's size through a DC of its own, so no state from
// another drawing takes part. The check is an EXPECT because ASSERT needs a function that returns
// void. The DC is released before the raster is returned, so nothing still draws into it.
plat::Raster play(HMETAFILE hmf) {
    plat::Raster r(560, 440);
    HDC dc = plat::create_surface_dc(&r);
    EXPECT_TRUE(PlayMetaFile(dc, hmf));
    plat::release_surface_dc(dc);
    return r;
}

// Reports the first differing pixel rather than two 246400-entry vectors.
void expectSamePixels(const plat::Raster& want, const plat::Raster& got) {
    // The sizes are asserted first because the loops below use the bounds of `want` to index both
    // rasters. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (want.at(x, y) != got.at(x, y)) {
                ADD_FAILURE() << "first difference at " << x << "," << y << ": want " << std::hex
                              << want.at(x, y) << ", got " << got.at(x, y);
                return;
            }
}

// The count includes "." and ".." and the descriptor opendir itself holds. These are the same at
// each call, so only the difference between two calls means anything.
int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d && readdir(d)) ++n;
    if (d) closedir(d);
    return n;
}

// Gives each test a scratch folder of its own under /tmp, removed with all its files afterwards,
// so the tests can reuse names such as chart.met and zavrik.met.
class GdiMetafile : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string why;
        // The text face must be ready before a chart is drawn, since drawChart writes text. A
        // failure here stops the test before its body runs and shows the reason.
        ASSERT_TRUE(plat::text_init(&why)) << why;
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zv_gdi_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Records drawChart into `file` and returns its bytes.
    std::vector<uint8_t> recordChart(const std::string& file) {
        // The bytes are read only after CloseMetaFile, when the recording is complete. Deleting
        // the handle gives up the metafile but leaves the file on disk, which the read relies on.
        HDC mf = CreateMetaFile(file.c_str());
        EXPECT_NE(mf, nullptr);
        drawChart(mf);
        HMETAFILE h = CloseMetaFile(mf);
        EXPECT_NE(h, nullptr);
        DeleteMetaFile(h);
        return readBytes(file);
    }
};

TEST_F(GdiMetafile, ReplayedChartHasTheSamePixelsAsDirectDrawing) {
    // The reference picture: the same drawing calls made straight onto a raster. Each replay
    // below, from a file, into a memory DC and from memory, is compared with it pixel by pixel.
    plat::Raster direct(560, 440);
    HDC dc = plat::create_surface_dc(&direct);
    drawChart(dc);
    plat::release_surface_dc(dc);

    recordChart(path("chart.met"));
    HMETAFILE loaded = GetMetaFile(path("chart.met").c_str());
    ASSERT_NE(loaded, nullptr);
    expectSamePixels(direct, play(loaded));

    // Into a memory DC with a compatible bitmap, as the export does.
    plat::Raster screen(1, 1);
    // The window behind this DC is only 1 x 1 pixel; the bitmap takes its size from the 560 and
    // 440 passed to CreateCompatibleBitmap, so the replay is not cut to the window.
    HDC windowDc = plat::create_surface_dc(&screen);
    HDC mem = CreateCompatibleDC(windowDc);
    HBITMAP bmp = CreateCompatibleBitmap(windowDc, 560, 440);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    ASSERT_NE(oldBmp, nullptr);
    ASSERT_TRUE(PlayMetaFile(mem, loaded));
    // The bitmap is taken out of the memory DC before the DC goes, and its pixels are then read
    // through its own handle.
    SelectObject(mem, oldBmp);
    DeleteDC(mem);
    expectSamePixels(direct, *plat::bitmap_raster(bmp));
    DeleteObject(bmp);
    plat::release_surface_dc(windowDc);

    // And a recording kept in memory plays the same.
    HDC memMf = CreateMetaFile(nullptr);
    drawChart(memMf);
    HMETAFILE inMemory = CloseMetaFile(memMf);
    expectSamePixels(direct, play(inMemory));
    DeleteMetaFile(inMemory);
    DeleteMetaFile(loaded);
    EXPECT_TRUE(std::filesystem::exists(path("chart.met")));  // released, not removed
}

TEST_F(GdiMetafile, HeaderAgreesWithTheFile) {
    std::vector<uint8_t> bytes = recordChart(path("chart.met"));
    wmf::Header h;
    std::vector<wmf::Record> recs;
    std::string why;
    ASSERT_TRUE(wmf::parse(bytes, &h, &recs, &why)) << why;
    EXPECT_EQ(h.type, 2);
    EXPECT_EQ(h.headerWords, 9);
    EXPECT_EQ(h.version, 0x0300);
    EXPECT_EQ(h.sizeWords * 2, bytes.size());
    // Four pens are alive at once; the stock pen selected back at the end takes the slot of
    // the pen deleted while selected.
    EXPECT_EQ(h.objects, 4);
    // The total starts at 9 for the header's own words. A record's size counts its 3 words of size
    // and function as well as its parameters, so header plus records must give the file size in
    // words, and the largest record must match the header's field.
    uint32_t largest = 0, total = 9;
    for (const wmf::Record& r : recs) {
        EXPECT_EQ(r.sizeWords, 3 + r.params.size());
        largest = std::max(largest, r.sizeWords);
        total += r.sizeWords;
    }
    EXPECT_EQ(h.maxRecordWords, largest);
    EXPECT_EQ(total, h.sizeWords);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().function, 0);
    EXPECT_EQ(recs.back().sizeWords, 3u);
    // The number of parameters on disk (bytes 16-17) is 0.
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 0);

    // An empty chart, as Open leaves it, is a header and META_EOF.
    HDC mf = CreateMetaFile(path("empty.met").c_str());
    DeleteMetaFile(CloseMetaFile(mf));
    std::vector<uint8_t> empty = readBytes(path("empty.met"));
    // Read as little-endian words: type 2, header 9, version 0x0300, size 12 (9 for the header and
    // 3 for META_EOF, 24 bytes), no objects, largest record 3, no parameters, then the META_EOF
    // record of size 3 and function 0.
    EXPECT_EQ(empty, (std::vector<uint8_t>{2, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                                           3, 0, 0, 0, 0, 0}));
}

TEST_F(GdiMetafile, RecordsCarryWhatWasDrawn) {
    std::vector<wmf::Prim> prims = wmf::primitives(recordChart(path("chart.met")));
    std::vector<std::string> texts;
    for (const wmf::Prim& p : prims)
        if (p.type == wmf::Prim::Text) texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"VSOLN  bus voltages, 50 Hz system, case 3", "1.0",
                                               "0.0", "Angle", "Scale Factor = E+02", "180\xB0",
                                               "Bus 12 V  THD = 3.21 %  H5 = 2.90 %"}));
    ASSERT_GE(prims.size(), 3u);
    EXPECT_EQ(prims[0].type, wmf::Prim::Rect);
    EXPECT_EQ(prims[0].x1, 560);
    EXPECT_EQ(prims[0].y1, 440);
    bool sawZeroLine = false, sawDeletedPenLine = false;
    for (const wmf::Prim& p : prims) {
        // The last piece of the curve ends at x = 540 too, but with a solid pen, so the dotted
        // style is what singles out the zero line.
        if (p.type == wmf::Prim::Line && p.y0 == 175 && p.x1 == 540 && p.penStyle == PS_DOT) sawZeroLine = true;
        // Each curve segment advances x by 1, so one line ends at x = 400. It was recorded after
        // the pen was deleted, and its colour shows whether the deleted pen still applied.
        if (p.type == wmf::Prim::Line && p.x1 == 400) sawDeletedPenLine = p.color == kRed;
        if (p.type == wmf::Prim::Text && p.text == "Angle") {
            EXPECT_EQ(p.align, static_cast<UINT>(TA_CENTER));
            EXPECT_EQ(p.color, kBlue);
            EXPECT_EQ(p.x0, 305);
            EXPECT_EQ(p.y0, 338);
        }
        if (p.type == wmf::Prim::Text && p.text == "1.0") {
            EXPECT_EQ(p.align, static_cast<UINT>(TA_RIGHT));
        }
    }
    EXPECT_TRUE(sawZeroLine);
    EXPECT_TRUE(sawDeletedPenLine);
}

// The voltage Add: load the chart, copy it into memory, create the file anew, replay the copy
// into it and draw on top. Done twice, so freed slots are reused across generations.
TEST_F(GdiMetafile, AppendingByReplayGivesAValidFileWithTheRightObjects) {
    std::string chart = path("zavrik.met");
    recordChart(chart);
    for (int generation = 1; generation <= 2; ++generation) {
        HMETAFILE loaded = GetMetaFile(chart.c_str());
        ASSERT_NE(loaded, nullptr);
        // The copy has to live in memory because the file it came from is created anew three lines
        // on, and the replay needs a source that does not depend on it.
        HMETAFILE copy = CopyMetaFile(loaded, nullptr);
        ASSERT_NE(copy, nullptr);
        DeleteMetaFile(loaded);
        HDC mf = CreateMetaFile(chart.c_str());
        ASSERT_NE(mf, nullptr);
        // Replaying into a metafile DC records the old chart again. The player deletes the objects
        // it created, which frees their slots for the pen of drawSecondPlot.
        ASSERT_TRUE(PlayMetaFile(mf, copy));
        DeleteMetaFile(copy);
        drawSecondPlot(mf, generation == 1 ? kMagenta : RGB(0, 128, 0), 10 * generation);
        HMETAFILE done = CloseMetaFile(mf);
        ASSERT_NE(done, nullptr);
        DeleteMetaFile(done);
    }
    std::vector<uint8_t> bytes = readBytes(chart);
    wmf::Header h;
    std::vector<wmf::Record> recs;
    std::string why;
    ASSERT_TRUE(wmf::parse(bytes, &h, &recs, &why)) << why;
    EXPECT_EQ(h.objects, 4);  // the appended pens reuse freed slots instead of growing the table

    plat::Raster direct(560, 440);
    HDC dc = plat::create_surface_dc(&direct);
    // The order follows the two generations, magenta with shift 10 and then green with shift 20,
    // since later lines and texts cover earlier ones where they cross.
    drawChart(dc);
    drawSecondPlot(dc, kMagenta, 10);
    drawSecondPlot(dc, RGB(0, 128, 0), 20);
    plat::release_surface_dc(dc);
    HMETAFILE loaded = GetMetaFile(chart.c_str());
    ASSERT_NE(loaded, nullptr);
    expectSamePixels(direct, play(loaded));
    DeleteMetaFile(loaded);

    std::vector<std::string> texts;
    for (const wmf::Prim& p : wmf::primitives(chart))
        if (p.type == wmf::Prim::Text) texts.push_back(p.text);
    // The chart has 7 texts and each generation adds one, so there are 9, and index 7 is the first
    // that was appended.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[7], "Bus 7 I  THD = 12.5 %");
}

TEST_F(GdiMetafile, AnObjectRecordedInTwoMetafilesIsDeletedFromBoth) {
    HDC a = CreateMetaFile(path("a.met").c_str());
    HDC b = CreateMetaFile(path("b.met").c_str());
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(a, pen);
    // The stock pen takes slot 0 in b, so `pen` gets slot 1 there but slot 0 in a. The delete
    // recorded in each file must therefore carry that file's own number.
    SelectObject(b, GetStockObject(WHITE_PEN));
    SelectObject(b, pen);
    DeleteObject(pen);
    // This pen is selected only into a, so b must show no trace of it, neither when it is created
    // nor when it is deleted.
    HPEN next = CreatePen(PS_DOT, 1, kBlue);
    SelectObject(a, next);  // takes slot 0 again in a
    DeleteObject(next);
    DeleteMetaFile(CloseMetaFile(a));
    DeleteMetaFile(CloseMetaFile(b));

    auto calls = [](const std::string& file) {
        std::vector<wmf::Record> recs;
        wmf::Header h;
        EXPECT_TRUE(wmf::parse(readBytes(file), &h, &recs, nullptr));
        // Pairs of a function and its first parameter: the slot for a select or a delete, the
        // style for a created pen. That is enough to follow which slot each pen had.
        std::vector<std::pair<uint16_t, int>> out;
        for (const wmf::Record& r : recs)
            if (r.function == kSelect || r.function == kDelete) out.push_back({r.function, r.params[0]});
            else if (r.function == kCreatePen) out.push_back({r.function, r.params[0]});
        return std::make_pair(h.objects, out);
    };
    auto [objectsA, inA] = calls(path("a.met"));
    EXPECT_EQ(objectsA, 1);
    EXPECT_EQ(inA, (std::vector<std::pair<uint16_t, int>>{{kCreatePen, PS_SOLID}, {kSelect, 0}, {kDelete, 0},
                                                           {kCreatePen, PS_DOT}, {kSelect, 0}, {kDelete, 0}}));
    auto [objectsB, inB] = calls(path("b.met"));
    EXPECT_EQ(objectsB, 2);
    // The first created pen is the stock white one, recorded like any other but never deleted;
    // only slot 1 gets a delete.
    EXPECT_EQ(inB, (std::vector<std::pair<uint16_t, int>>{{kCreatePen, PS_SOLID}, {kSelect, 0},
                                                           {kCreatePen, PS_SOLID}, {kSelect, 1}, {kDelete, 1}}));
}

TEST_F(GdiMetafile, PlayerRestoresThePenAndDeletesWhatItCreated) {
    // A recording that leaves its pen selected and undeleted.
    HDC rec = CreateMetaFile(nullptr);
    // The handle is dropped on purpose of the test: nothing deselects or deletes the pen, so the
    // recording holds no delete and the clean-up is left to the player.
    SelectObject(rec, CreatePen(PS_SOLID, 1, kBlue));
    MoveTo(rec, 0, 0);
    LineTo(rec, 4, 0);
    HMETAFILE hmf = CloseMetaFile(rec);

    plat::Raster r(8, 2);
    HDC dc = plat::create_surface_dc(&r);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(dc, red);
    ASSERT_TRUE(PlayMetaFile(dc, hmf));
    // No MoveTo comes first, so the line goes on from where the recording stopped, at (4, 0). A
    // line leaves out its end point, so pixels 0 to 3 stay blue and 4 to 7 become red; had the
    // position gone back to the origin, pixel 0 would be red too.
    LineTo(dc, 8, 0);
    EXPECT_EQ(r.at(0, 0), kBlue);
    EXPECT_EQ(r.at(5, 0), kRed);  // the DC's own pen is back
    plat::release_surface_dc(dc);
    DeleteObject(red);

    // Played into a metafile DC, the player's clean-up shows as a final DELETEOBJECT.
    HDC again = CreateMetaFile(path("again.met").c_str());
    PlayMetaFile(again, hmf);
    DeleteMetaFile(CloseMetaFile(again));
    wmf::Header h;
    std::vector<wmf::Record> recs;
    ASSERT_TRUE(wmf::parse(readBytes(path("again.met")), &h, &recs, nullptr));
    ASSERT_GE(recs.size(), 2u);
    // The last record is META_EOF, so the player's delete is the one before it; the size check
    // above keeps this index valid.
    EXPECT_EQ(recs[recs.size() - 2].function, kDelete);
    DeleteMetaFile(hmf);
}

TEST_F(GdiMetafile, FarCoordinatesSaturateInsteadOfWrapping) {
    HDC mf = CreateMetaFile(nullptr);
    // WMF coordinates are signed 16-bit words, so values are held to -32768 to 32767: 100000
    // becomes 32767 and -1000000 becomes -32768. The x of 65541 below must also become 32767, not
    // its low word 5.
    MoveTo(mf, 100000, -1000000);
    LineTo(mf, -1000000, 100000);
    LineTo(mf, 65536 + 5, 70);  // would wrap to 5
    Rectangle(mf, -1000000, 40000, 1000000, -40000);
    TextOut(mf, 70000, -70000, "far", 3);
    HMETAFILE hmf = CloseMetaFile(mf);
    ASSERT_NE(hmf, nullptr);
    HMETAFILE onDisk = CopyMetaFile(hmf, path("far.met").c_str());
    ASSERT_NE(onDisk, nullptr);
    std::vector<wmf::Prim> p = wmf::primitives(path("far.met"));
    // Two lines, the rectangle and the text; the MoveTo gives no primitive of its own and shows
    // only as the start of the first line.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(std::vector<int>({p[0].x0, p[0].y0, p[0].x1, p[0].y1}), std::vector<int>({32767, -32768, -32768, 32767}));
    EXPECT_EQ(std::vector<int>({p[1].x1, p[1].y1}), std::vector<int>({32767, 70}));
    EXPECT_EQ(std::vector<int>({p[2].x0, p[2].y0, p[2].x1, p[2].y1}), std::vector<int>({-32768, 32767, 32767, -32768}));
    EXPECT_EQ(std::vector<int>({p[3].x0, p[3].y0}), std::vector<int>({32767, -32768}));
    play(hmf);  // and such a file replays without trouble
    DeleteMetaFile(hmf);
    DeleteMetaFile(onDisk);
}

// Offsets into the chart file used below: the first record starts right after the header.
struct Damage {
    const char* what;
    // Changes its argument in place. The loop hands each case a new copy of the good file, so
    // damage does not add up from one case to the next.
    void (*apply)(std::vector<uint8_t>&);
};

// Stores a little-endian word without a bounds check: the caller must pass an offset with two
// bytes left in the buffer.
void setWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
// Makes the header's size, a 32-bit count of words at bytes 6 to 9, agree with the buffer again,
// so that a case gets past that comparison and has to be refused for its real damage. For the 17
// MiB file it is 0x00880000 words: low word 0, high word 0x88.
void setSize(std::vector<uint8_t>& b) {
    setWord(b, 6, static_cast<uint16_t>((b.size() / 2) & 0xFFFF));
    setWord(b, 8, static_cast<uint16_t>((b.size() / 2) >> 16));
}
// Walks the records from byte 18, the end of the header, and returns the byte offset of the first
// with this function, or 0 for none. It trusts the sizes it steps over; a size of 0 would keep it
// in place for good, so the records before the wanted one must be sound.
size_t findRecord(const std::vector<uint8_t>& b, uint16_t function) {
    size_t at = 18;
    while (at + 6 <= b.size()) {
        uint32_t size = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
        if ((b[at + 4] | b[at + 5] << 8) == function) return at;
        at += 2 * size;
    }
    return 0;
}

TEST_F(GdiMetafile, LoaderRejectsDamagedFiles) {
    const std::vector<uint8_t> good = recordChart(path("chart.met"));
    // An offset of 0 means no such record, and the patches below would then hit the header
    // instead.
    ASSERT_NE(findRecord(good, kSelect), 0u);
    // Byte 18 is the low word of the first record's size and byte 20 its high word; a record's
    // parameters start 6 bytes in. The last 6 bytes are META_EOF, so cutting 10 also breaks the
    // record before it. Slot 3 is within the header's 4 slots but still empty at the first select,
    // while slot 9 is out of range. As a signed text length, 0xFFF0 is -16.
    const Damage cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header cut short", [](std::vector<uint8_t>& b) { b.erase(b.begin() + 17, b.end()); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.erase(b.end() - 6, b.end()); }},
        {"cut short with the size patched", [](std::vector<uint8_t>& b) { b.erase(b.end() - 6, b.end()); setSize(b); }},
        {"cut inside a record", [](std::vector<uint8_t>& b) { b.erase(b.end() - 10, b.end()); setSize(b); }},
        {"odd length", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"size word too large", [](std::vector<uint8_t>& b) { setWord(b, 6, static_cast<uint16_t>(b.size() / 2 + 1)); }},
        {"unknown type", [](std::vector<uint8_t>& b) { setWord(b, 0, 3); }},
        {"header of 8 words", [](std::vector<uint8_t>& b) { setWord(b, 2, 8); }},
        {"unknown version", [](std::vector<uint8_t>& b) { setWord(b, 4, 0x0200); }},
        {"largest record too small", [](std::vector<uint8_t>& b) { setWord(b, 12, 4); }},
        {"no object slots", [](std::vector<uint8_t>& b) { setWord(b, 10, 0); }},
        {"missing EOF", [](std::vector<uint8_t>& b) { setWord(b, b.size() - 2, 0x0001); }},
        {"bytes after EOF", [](std::vector<uint8_t>& b) { b.insert(b.end(), {3, 0, 0, 0, 0, 0}); setSize(b); }},
        {"record of size 0", [](std::vector<uint8_t>& b) { setWord(b, 18, 0); }},
        {"record of size 2", [](std::vector<uint8_t>& b) { setWord(b, 18, 2); }},
        {"record past the end", [](std::vector<uint8_t>& b) { setWord(b, 18, 0xFFFF); }},
        {"huge record size", [](std::vector<uint8_t>& b) { setWord(b, 20, 0xFFFF); }},
        {"selects slot 9", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kSelect) + 6, 9); }},
        {"selects an empty slot", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kSelect) + 6, 3); }},
        {"deletes slot 9", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kDelete) + 6, 9); }},
        {"text longer than its record", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kTextOut) + 6, 1000); }},
        {"text of negative length", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kTextOut) + 6, 0xFFF0); }},
        {"line without its point", [](std::vector<uint8_t>& b) { setWord(b, findRecord(b, kLineTo), 4); 
                                                                  // The size of 4 set just before leaves the line one
                                                                  // parameter word and makes the next record begin at
                                                                  // byte 8, on the old second parameter. The second
                                                                  // search still finds the same record, because it
                                                                  // compares the function before it steps by the size.
                                                                  setWord(b, findRecord(b, kLineTo) + 8, 0x0001); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.apply(bad);
        writeBytes(path("bad.met"), bad);
        EXPECT_EQ(GetMetaFile(path("bad.met").c_str()), nullptr);
        std::string why;
        // The tests' own parser has to refuse the same files as the loader and give a reason; null
        // for the header and the records means only the verdict is wanted.
        EXPECT_FALSE(wmf::parse(bad, nullptr, nullptr, &why));
        EXPECT_FALSE(why.empty());
        // A bad file gives no primitives at all, not those that come before the damage.
        EXPECT_TRUE(wmf::primitives(bad).empty());
    }
    // The undamaged bytes go the same way through writeBytes and must load, which shows that the
    // refusals above come from the damage and not from the way the files are written.
    writeBytes(path("good.met"), good);
    HMETAFILE ok = GetMetaFile(path("good.met").c_str());
    EXPECT_NE(ok, nullptr);
    DeleteMetaFile(ok);

    // Over the size we accept, even when the header agrees.
    std::vector<uint8_t> huge = good;
    huge.resize(17u << 20);
    setSize(huge);
    writeBytes(path("huge.met"), huge);
    EXPECT_EQ(GetMetaFile(path("huge.met").c_str()), nullptr);
    EXPECT_EQ(GetMetaFile(path("missing.met").c_str()), nullptr);
    EXPECT_EQ(GetMetaFile(dir.c_str()), nullptr);
    EXPECT_EQ(GetMetaFile(nullptr), nullptr);
}

// Every byte of a chart file set to a few values: whatever the loader accepts, the player
// replays into pixels and into another metafile without harm.
TEST_F(GdiMetafile, DamagedBytesNeverCrashTheLoaderOrPlayer) {
    // A small drawing with a pen, a rectangle, a line and a text keeps the file short, as four
    // variants of each byte are written, loaded and replayed.
    HDC mf = CreateMetaFile(path("small.met").c_str());
    HPEN pen = CreatePen(PS_DOT, 1, kRed);
    SelectObject(mf, pen);
    Rectangle(mf, 1, 1, 30, 20);
    MoveTo(mf, 2, 2);
    LineTo(mf, 40, 12);
    SetTextAlign(mf, TA_CENTER);
    SetTextColor(mf, kBlue);
    text(mf, 20, 3, "Hz\xB0");
    DeleteObject(pen);
    DeleteMetaFile(CloseMetaFile(mf));
    const std::vector<uint8_t> good = readBytes(path("small.met"));
    int accepted = 0;
    plat::Raster r(48, 24);
    HDC dc = plat::create_surface_dc(&r);
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(good[i] ^ 0x80), static_cast<uint8_t>(good[i] + 1)}) {
            std::vector<uint8_t> bad = good;
            bad[i] = v;
            writeBytes(path("m.met"), bad);
            HMETAFILE h = GetMetaFile(path("m.met").c_str());
            // Called before the null check so that variants the loader refuses also go through
            // this reader; its result does not matter here.
            wmf::primitives(bad);
            if (!h) continue;
            ++accepted;
            // Whatever the loader accepted must play through. The DC is shared by all variants,
            // and no pixels are compared, so state left in it by an earlier one does not matter.
            EXPECT_TRUE(PlayMetaFile(dc, h));
            HDC again = CreateMetaFile(nullptr);
            PlayMetaFile(again, h);
            HMETAFILE copy = CloseMetaFile(again);
            EXPECT_NE(copy, nullptr);
            DeleteMetaFile(copy);
            DeleteMetaFile(h);
        }
    plat::release_surface_dc(dc);
    EXPECT_GT(accepted, 0);  // changes to coordinates and colours are still valid files
}

TEST_F(GdiMetafile, CreateMetaFileDoesNotFollowASymbolicLink) {
    std::string target = path("target.txt"), link = path("zavrik.met");
    writeBytes(target, {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(CreateMetaFile(link.c_str()), nullptr);
    // The target must keep its bytes: an open that truncated it before noticing the link would
    // already have emptied it.
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // A dangling link does not create its target either.
    std::string nowhere = path("nowhere.met"), dangling = path("dangling.met");
    ASSERT_EQ(symlink(nowhere.c_str(), dangling.c_str()), 0);
    EXPECT_EQ(CreateMetaFile(dangling.c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(CopyMetaFile(nullptr, link.c_str()), nullptr);
}

TEST_F(GdiMetafile, FilesThatCannotBeWrittenGiveNull) {
    EXPECT_EQ(CreateMetaFile(path("no/such/dir.met").c_str()), nullptr);
    EXPECT_EQ(CreateMetaFile(dir.c_str()), nullptr);
    std::string fifo = path("fifo");
    // An ordinary open of a FIFO waits for the other end, so both calls below would hang here if
    // they opened it that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CreateMetaFile(fifo.c_str()), nullptr);  // nobody reads it: no hang
    EXPECT_EQ(GetMetaFile(fifo.c_str()), nullptr);

    // A write error (a full disk) at close: null, and no descriptor left open.
    int before = openDescriptors();
    // /dev/full can be opened, but each write to it fails with ENOSPC, so creating succeeds and
    // the error comes to light when the metafile is closed.
    HDC mf = CreateMetaFile("/dev/full");
    ASSERT_NE(mf, nullptr);
    drawChart(mf);
    EXPECT_EQ(CloseMetaFile(mf), nullptr);
    EXPECT_EQ(openDescriptors(), before);
    // The failed close still used up the DC: a second one finds nothing to close and returns null.
    EXPECT_EQ(CloseMetaFile(mf), nullptr);

    HDC mem = CreateMetaFile(nullptr);
    drawChart(mem);
    HMETAFILE hmf = CloseMetaFile(mem);
    EXPECT_EQ(CopyMetaFile(hmf, "/dev/full"), nullptr);
    EXPECT_EQ(openDescriptors(), before);
    DeleteMetaFile(hmf);
}

TEST_F(GdiMetafile, HandlesCopiesAndRelease) {
    HDC mf = CreateMetaFile(path("c.met").c_str());
    drawChart(mf);
    HMETAFILE original = CloseMetaFile(mf);
    ASSERT_NE(original, nullptr);
    HMETAFILE copy = CopyMetaFile(original, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // The pixels are taken while the original is still valid, to compare with the copy once the
    // original is gone.
    plat::Raster before = play(original);
    EXPECT_TRUE(DeleteMetaFile(original));
    EXPECT_FALSE(DeleteMetaFile(original));
    plat::Raster r(4, 4);
    HDC dc = plat::create_surface_dc(&r);
    // A deleted handle must be turned down and not followed, while the copy keeps records of its
    // own and still plays.
    EXPECT_FALSE(PlayMetaFile(dc, original));
    plat::release_surface_dc(dc);
    expectSamePixels(before, play(copy));
    EXPECT_TRUE(DeleteMetaFile(copy));
    EXPECT_TRUE(std::filesystem::exists(path("c.met")));

    // A metafile DC given up without closing leaves no handle and no crash.
    HDC abandoned = CreateMetaFile(path("d.met").c_str());
    Rectangle(abandoned, 0, 0, 5, 5);
    // DeleteDC ends the recording without making a metafile, so the CloseMetaFile that follows
    // gets a stale DC and returns null.
    EXPECT_TRUE(DeleteDC(abandoned));
    EXPECT_EQ(CloseMetaFile(abandoned), nullptr);
    EXPECT_FALSE(PlayMetaFile(abandoned, nullptr));
}

// libwmf's wmf2svg, an independent reader, takes our chart and finds its texts.
TEST_F(GdiMetafile, AnotherReaderTakesOurChart) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    recordChart(path("chart.met"));
    // The paths are in single quotes for the shell, and the tool's error output goes to a file in
    // the scratch folder, which keeps it out of the test's own output.
    std::string cmd = "/usr/bin/wmf2svg -o '" + path("chart.svg") + "' '" + path("chart.met") + "' 2>'" +
                      path("err.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> svgBytes = readBytes(path("chart.svg"));
    std::string svg(svgBytes.begin(), svgBytes.end());
    for (const char* t : {"VSOLN  bus voltages, 50 Hz system, case 3", "Angle", "Scale Factor = E+02", "1.0",
                          "Bus 12 V  THD = 3.21 %  H5 = 2.90 %"})
        EXPECT_NE(svg.find(t), std::string::npos) << t;
    EXPECT_NE(svg.find("<line"), std::string::npos);
}

}  // namespace
