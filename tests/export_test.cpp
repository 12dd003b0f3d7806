// File/Export through the window procedure: where the bitmap goes (long paths, symbolic links) and
// what becomes of the file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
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
