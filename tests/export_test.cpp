// File/Export through the window procedure: where the bitmap goes (long paths, symbolic links) and
// what becomes of the file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "ZVRESID.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const size_t kBitmapSize = 123318;

class Export : public ::testing::Test {
protected:
    HWND w = nullptr;
    std::vector<uint8_t> bitmap;  // what an export of the chart writes

    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
        harness::open(w, 2, harness::dataFile("vsoln_four_buses.csv"), "12 v");
        exportTo(harness::dir() + "/reference.bmp");
        bitmap = harness::fileBytes(harness::dir() + "/reference.bmp");
        ASSERT_EQ(bitmap.size(), kBitmapSize);
        fs::remove(harness::dir() + "/reference.bmp");
        script::messages().clear();
    }
    void TearDown() override { harness::stop(); }

    // Export to `path`; a file already there is replaced when the save dialog asks.
    void exportTo(const std::string& path) {
        script::save_file(path);
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) script::reply(IDYES);
        harness::command(w, IDM_EXPORT);
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& m : script::messages())
            if ((m.type & MB_TYPEMASK) != MB_YESNO) out.push_back(m.caption + ": " + m.text);  // reports only
        return out;
    }
    // The names in a directory, none of them a file half written.
    static std::vector<std::string> names(const std::string& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static unsigned mode(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

// A path of `length` characters under `base`, its directories made (folders of 200 characters).
std::string deepPath(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() + 1 + 200 + 1 + 20 < length) path += "/" + std::string(200, 'd');
    fs::create_directories(path);
    return path + "/" + std::string(length - path.size() - 1 - 4, 'n') + ".bmp";
}

// Any path the system allows takes the bitmap; one beyond the system's limit gets the dialog's
// error and nothing is written.
TEST_F(Export, PathsAsLongAsTheSystemAllows) {
    for (size_t length : {size_t(100), size_t(300), size_t(PATH_MAX - 1)}) {
        SCOPED_TRACE(length);
        std::string path = deepPath(harness::dir() + "/long", length);
        ASSERT_EQ(path.size(), length);
        exportTo(path);
        EXPECT_EQ(shown(), std::vector<std::string>{});
        EXPECT_EQ(harness::fileBytes(path), bitmap);
    }
    std::string parent = deepPath(harness::dir() + "/longer", PATH_MAX - 100);
    parent = parent.substr(0, parent.rfind('/'));
    std::string tooLong = parent + "/" + std::string(250, 'x') + ".bmp";
    ASSERT_GE(tooLong.size(), size_t(PATH_MAX));
    exportTo(tooLong);
    EXPECT_EQ(shown(), std::vector<std::string>{"WARNING: Saving File Error #12291"});
    EXPECT_EQ(names(parent), std::vector<std::string>{});
}

// A symbolic link is followed: the file it names gets the bitmap, the link stays a link, and a
// replaced file keeps its mode.
TEST_F(Export, ThroughASymbolicLinkTheNamedFileIsWritten) {
    const std::string d = harness::dir();
    fs::create_directories(d + "/charts");
    struct Case {
        const char* name;
        std::string link;      // what the dialog is given
        std::string target;    // the file that must receive the bitmap
        bool targetExists;
        unsigned targetMode;   // of the older file, kept
    };
    const std::vector<Case> cases = {
        {"relative link to a private file", d + "/rel.bmp", d + "/charts/rel-target.bmp", true, 0600},
        {"absolute link to another folder", d + "/abs.bmp", d + "/charts/abs-target.bmp", true, 0640},
        {"a link to a link", d + "/chain.bmp", d + "/charts/chain-target.bmp", true, 0604},
        {"a link to a file not made yet", d + "/new.bmp", d + "/charts/new-target.bmp", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::messages().clear();
        if (c.targetExists) {
            harness::writeFile("charts/" + fs::path(c.target).filename().string(), "an older chart");
            ASSERT_EQ(chmod(c.target.c_str(), c.targetMode), 0);
        }
        if (std::string(c.name) == "relative link to a private file") {
            fs::create_symlink("charts/rel-target.bmp", c.link);
        } else if (std::string(c.name) == "a link to a link") {
            fs::create_symlink(c.target, d + "/charts/middle.bmp");
            fs::create_symlink("charts/middle.bmp", c.link);
        } else {
            fs::create_symlink(c.target, c.link);
        }
        exportTo(c.link);
        EXPECT_EQ(shown(), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_symlink(c.link)) << "the link was replaced by a file";
        EXPECT_EQ(harness::fileBytes(c.target), bitmap);
        if (c.targetExists) {
            EXPECT_EQ(mode(c.target), c.targetMode);
        }
    }
    EXPECT_TRUE(fs::is_symlink(d + "/charts/middle.bmp"));
    for (const auto& n : names(d + "/charts")) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    for (const auto& n : names(d)) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST_F(Export, AReplacedFileKeepsItsMode) {
    std::string path = harness::writeFile("chart.bmp", "an older chart");
    for (unsigned m : {0600u, 0640u, 0444u, 0755u}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(chmod(path.c_str(), m), 0);
        exportTo(path);
        EXPECT_EQ(shown(), std::vector<std::string>{});
        EXPECT_EQ(harness::fileBytes(path), bitmap);
        EXPECT_EQ(mode(path), m);
    }
}

// A loop of links names no file: the export says so and writes nothing.
TEST_F(Export, ALoopOfLinksIsRefused) {
    const std::string d = harness::dir();
    fs::create_symlink("b.bmp", d + "/a.bmp");
    fs::create_symlink("a.bmp", d + "/b.bmp");
    exportTo(d + "/a.bmp");
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text.rfind("Cannot create the bitmap file ", 0), 0u) << script::messages()[0].text;
    EXPECT_TRUE(fs::is_symlink(d + "/a.bmp"));
    EXPECT_TRUE(fs::is_symlink(d + "/b.bmp"));
    for (const auto& n : names(d)) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

}  // namespace

namespace {

// A PNG's width and height from its header; an SVG's width attribute.
std::pair<int, int> pngSize(const std::vector<uint8_t>& b) {
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
    auto be = [&](size_t i) { return int(b[i]) << 24 | int(b[i + 1]) << 16 | int(b[i + 2]) << 8 | int(b[i + 3]); };
    return {be(16), be(20)};
}
std::string svgWidth(const std::vector<uint8_t>& b) {
    std::string s(b.begin(), b.end());
    size_t at = s.find("<svg ");
    at = at == std::string::npos ? at : s.find(" width=\"", at);
    return at == std::string::npos ? "" : s.substr(at + 8, s.find('"', at + 8) - at - 8);
}

enum Kind { Bmp, Png, Svg, Csv };

// What File/Export wrote, by its first bytes.
Kind kindOf(const std::vector<uint8_t>& b) {
    std::string s(b.begin(), b.end());
    if (s.rfind("BM", 0) == 0) return Bmp;
    if (s.rfind("\x89PNG", 0) == 0) return Png;
    if (s.rfind("<?xml", 0) == 0) return Svg;
    return Csv;
}

}  // namespace

// The kind is the extension typed, else the filter chosen; PNG and SVG at the window's scale, or
// at 1 when the filter says so. The window here is drawn at scale 2, as on a 192 dpi screen, so
// the dialog offers BMP, PNG at 2, PNG at 1, SVG at 2, SVG at 1, CSV; the file's own extension
// follows the filter when none is typed.
TEST(ExportByType, TheExtensionTypedOrTheFilterChosen) {
    plat::set_surface_scale(2);
    HWND w = harness::start();
    ASSERT_NE(w, nullptr);
    harness::open(w, 2, harness::dataFile("vsoln_four_buses.csv"), "12 v");
    const struct {
        const char* typed;
        int filter;  // 0: the one offered (BMP)
        const char* written;
        Kind kind;
        int scale;
    } cases[] = {
        {"a.png", 0, "a.png", Png, 2},   {"b.PNG", 3, "b.PNG", Png, 1},  {"c", 2, "c.png", Png, 2},
        {"d", 3, "d.png", Png, 1},       {"e.svg", 0, "e.svg", Svg, 2},  {"f", 5, "f.svg", Svg, 1},
        {"g.svg", 3, "g.svg", Svg, 1},   {"h", 6, "h.csv", Csv, 0},      {"i.csv", 2, "i.csv", Csv, 0},
        {"j", 0, "j.bmp", Bmp, 1},       {"k.bmp", 6, "k.bmp", Bmp, 1},  {"l.txt", 2, "l.txt", Png, 2},
    };
    std::vector<std::string> filters;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        script::save_file(harness::dir() + "/" + c.typed, c.filter);
        harness::command(w, IDM_EXPORT);
        EXPECT_TRUE(script::messages().empty());
        std::vector<uint8_t> b = harness::fileBytes(harness::dir() + "/" + c.written);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(kindOf(b), c.kind);
        if (c.kind == Png) {
            EXPECT_EQ(pngSize(b), std::make_pair(560 * c.scale, 440 * c.scale));
        } else if (c.kind == Svg) {
            EXPECT_EQ(svgWidth(b), std::to_string(560 * c.scale));
        } else if (c.kind == Bmp) {
            EXPECT_EQ(b.size(), 123318u);
        }
    }
    harness::stop();
    plat::set_surface_scale(1);
}

// With no study open the chart has no numbers: the CSV filter (the fourth at scale 1: BMP, PNG,
// SVG, CSV) is refused with a word and nothing is written; a picture of the empty chart is not.
TEST(ExportByType, NoStudyHasNoNumbers) {
    HWND w = harness::start();
    ASSERT_NE(w, nullptr);
    script::save_file(harness::dir() + "/x", 4);
    harness::command(w, IDM_EXPORT);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].caption + ": " + script::messages()[0].text,
              "INFORMATION: No data file is open: the chart has no numbers to export");
    EXPECT_FALSE(fs::exists(harness::dir() + "/x.csv"));
    script::save_file(harness::dir() + "/x", 2);
    harness::command(w, IDM_EXPORT);
    EXPECT_EQ(pngSize(harness::fileBytes(harness::dir() + "/x.png")), std::make_pair(560, 440));
    harness::stop();
}

// A file that exists is replaced only when the user says so: No leaves it and asks for a name
// again (here Cancel); the CSV of no study is refused with a word.
TEST_F(Export, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string path = harness::dir() + "/chart.png";
    std::ofstream(path) << "keep me";
    script::save_file(path);
    script::reply(IDNO);
    script::cancel_file();
    harness::command(w, IDM_EXPORT);
    EXPECT_EQ(harness::fileText(path), "keep me");
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Replace the existing file " + path + "?");
    EXPECT_EQ(script::messages()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));

    script::save_file(path);
    script::reply(IDYES);
    harness::command(w, IDM_EXPORT);
    EXPECT_EQ(kindOf(harness::fileBytes(path)), Png);
    EXPECT_EQ(shown(), std::vector<std::string>{});
}
