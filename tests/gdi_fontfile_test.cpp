// Where the text face comes from: fontconfig's DejaVu Sans Book first, the usual places after, a
// message naming the package when neither has it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Each test runs fontconfig over a configuration of its own: a scratch folder of fonts (or none).
class FontFile : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zv-fontfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/fonts");
        const char* old = std::getenv("FONTCONFIG_FILE");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        // The system's own face, found as the program finds it when nothing is changed.
        system_ = plat::gdi::find_system_face(plat::gdi::system_face_places(), exists, nullptr);
        ASSERT_FALSE(system_.empty()) << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    void TearDown() override {
        if (hadOld_) setenv("FONTCONFIG_FILE", old_.c_str(), 1);
        else unsetenv("FONTCONFIG_FILE");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // fontconfig sees only the scratch folder's fonts from now on.
    void configure() {
        std::string conf = dir_ + "/fonts.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                            << "<fontconfig><dir>" << dir_ << "/fonts</dir><cachedir>" << dir_
                            << "/cache</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
    // Copies a face of the system's DejaVu folder into the scratch folder, if the system has it.
    std::string copy(const std::string& name) {
        fs::path from = fs::path(system_).parent_path() / name;
        if (!exists(from.string())) return std::string();
        std::string to = dir_ + "/fonts/" + name;
        fs::copy_file(from, to);
        return to;
    }
    std::string dir_, system_, old_;
    bool hadOld_ = false;
};

TEST_F(FontFile, FontconfigComesFirstAndTakesOnlyTheBookFace) {
    configure();
    // Its bold, oblique and condensed cousins share the family name and are no stand-in.
    for (const char* cousin : {"DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSansCondensed.ttf",
                               "DejaVuSans-ExtraLight.ttf"})
        copy(cousin);
    std::string error;
    EXPECT_EQ(plat::gdi::find_system_face({}, exists, &error), "");
    std::string book = copy(fs::path(system_).filename().string());
    ASSERT_FALSE(book.empty());
    std::vector<std::string> asked;
    auto opens = [&asked](const std::string& p) {
        asked.push_back(p);
        return exists(p);
    };
    EXPECT_EQ(plat::gdi::find_system_face({system_}, opens, &error), book);
    EXPECT_EQ(asked, std::vector<std::string>{book});  // the place list was not needed
}

TEST_F(FontFile, ThePlacesInTurnWhenFontconfigHasNone) {
    configure();
    const std::string missing = dir_ + "/no/DejaVuSans.ttf";
    struct Case {
        const char* what;
        std::vector<std::string> places;
        std::string found;
    } cases[] = {
        {"the first place that opens", {missing, system_, "/also/missing.ttf"}, system_},
        {"none opens", {missing, dir_ + "/fonts"}, ""},
        {"no places", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        auto opens = [&asked](const std::string& p) {
            asked.push_back(p);
            return exists(p);
        };
        std::string error;
        EXPECT_EQ(plat::gdi::find_system_face(c.places, opens, &error), c.found);
        size_t tried = c.found.empty() ? c.places.size() : 2;
        EXPECT_EQ(asked, std::vector<std::string>(c.places.begin(), c.places.begin() + tried));
        if (c.found.empty()) {
            EXPECT_NE(error.find("DejaVu Sans was not found"), std::string::npos) << error;
            EXPECT_NE(error.find("install the Debian package fonts-dejavu-core"), std::string::npos) << error;
            if (!c.places.empty()) {
                EXPECT_NE(error.find(c.places.front()), std::string::npos) << error;
            }
        }
    }
}

// A file fontconfig lists but FreeType cannot open (a broken copy) gives way to the places.
TEST_F(FontFile, AFontconfigFileThatDoesNotOpenGivesWayToThePlaces) {
    configure();
    std::string book = copy(fs::path(system_).filename().string());
    ASSERT_FALSE(book.empty());
    auto opens = [&book](const std::string& p) { return p != book && exists(p); };
    EXPECT_EQ(plat::gdi::find_system_face({system_}, opens, nullptr), system_);
}

}  // namespace
