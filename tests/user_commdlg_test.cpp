// The file and colour choosers, answered by the script backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "script.h"
#include "win16.h"

namespace fs = std::filesystem;

namespace {

// Checks the file and colour choosers against queued script answers: path resolution, buffer size,
// default extensions, the overwrite question and the errors. Each file test runs in a fresh
// temporary directory holding sub/data.csv; it queues an answer, calls the dialog, then compares
// the buffer, the structure, the current directory or the script's log. A choice can move the
// current directory, so tests that loop over relative names return to the start on every pass, and
// the teardown goes home before deleting. A cancel returns false with no error, while an answer
// that does not suit the dialog throws ScriptError.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        script::reset();
        script::install();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        std::string tmpl = (fs::temp_directory_path() / "zv-commdlg-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so tmpl holds the real name
        // afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directory(dir + "/sub");
        // The temporary stream closes at the end of the statement, so the file is on disk before a
        // dialog looks for it.
        std::ofstream(dir + "/sub/data.csv") << "x";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::memset(file, 0, sizeof file);
    }
    void TearDown() override {
        if (chdir(home.c_str()) != 0) ADD_FAILURE() << "cannot return to " << home;
        fs::remove_all(dir);
        script::reset();
    }
    // The open dialog as the program sets it up.
    OPENFILENAME openSettings() {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        // Pairs of name and pattern, each ended by a null; the literal's own terminator supplies
        // the second null that ends the list.
        ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        // Points at the fixture's buffer, so every structure made here writes its result into the
        // same file array, and a test must set its starting text there.
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = "Open Data File";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        ofn.lpstrDefExt = "*";
        return ofn;
    }
    // getcwd reports the path with symbolic links resolved, so comparing it with dir assumes a
    // temporary path without links. On failure it gives an empty string, which matches no
    // directory.
    std::string cwd() {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : "";
    }

    std::string home, dir;
    char file[100];
};

TEST_F(FileDialogs, CancelGivesFalseWithNoError) {
    std::strcpy(file, "previous.csv");
    script::cancel_file();
    OPENFILENAME ofn = openSettings();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // Zero is what tells a cancel from a failure, as both make the call return false.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "previous.csv");
    EXPECT_EQ(cwd(), dir);
    EXPECT_EQ(script::log(), std::vector<std::string>{"cancel open-file"});
}

TEST_F(FileDialogs, RelativeChoiceResolvesAndMovesTheCurrentDirectory) {
    script::open_file("sub/./data.csv");
    OPENFILENAME ofn = openSettings();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    std::string want = dir + "/sub/data.csv";
    EXPECT_EQ(std::string(file), want);
    EXPECT_EQ(cwd(), dir + "/sub") << "the next dialog starts where this one ended";
    // Both offsets count characters from the start of the full path. For /t/sub/data.csv, 15
    // characters long, the name starts at 15 - 8 = 7 and the extension, past its dot, at 15 - 3 =
    // 12.
    EXPECT_EQ(ofn.nFileOffset, want.size() - std::strlen("data.csv"));
    EXPECT_EQ(ofn.nFileExtension, want.size() - std::strlen("csv"));
    EXPECT_EQ(script::log(), std::vector<std::string>{"open-file sub/./data.csv"});

    // Now relative to the new directory.
    script::open_file("data.csv");
    // The same name would be missing from dir itself, so this passes only if the first choice
    // really moved the current directory into sub.
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(file), want);
}

TEST_F(FileDialogs, PathMustFitTheBufferWithItsTerminator) {
    // dir + "/" + name: names that make the path 99, 100 and 140 characters long.
    const struct {
        size_t length;
        bool fits;
    } cases[] = {{99, true}, {100, false}, {140, false}};
    for (const auto& c : cases) {
        // One character goes to the slash: with a dir of 22 characters, length 99 takes a name of
        // 76. The subtraction is unsigned, so dir must stay shorter than 98 characters.
        std::string path = dir + "/" + std::string(c.length - dir.size() - 1, 'n');
        ASSERT_EQ(path.size(), c.length);
        // Refilled on each pass, so that a refused path can be shown to have left the old text
        // alone.
        std::strcpy(file, "start");
        script::open_file(path);
        OPENFILENAME ofn = openSettings();
        ofn.Flags = 0;  // the file need not exist for this
        EXPECT_EQ(GetOpenFileName(&ofn), c.fits ? TRUE : FALSE) << c.length;
        // The buffer holds 100 bytes: 99 characters and the terminator just fit, while 100
        // characters leave no room for it.
        if (c.fits) {
            EXPECT_EQ(std::string(file), path);
            EXPECT_EQ(CommDlgExtendedError(), 0u);
        } else {
            EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
            // Pins the number as well as the name, so a wrong definition of the constant would
            // show up here.
            EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
            EXPECT_STREQ(file, "start") << "nothing is written into a buffer that is too small";
            EXPECT_EQ(cwd(), dir);
        }
    }
}

TEST_F(FileDialogs, OpenRefusesAFileThatDoesNotExist) {
    script::open_file("missing.csv");
    OPENFILENAME ofn = openSettings();
    try {
        GetOpenFileName(&ofn);
        FAIL() << "a missing file was accepted";
    } catch (const script::ScriptError& e) {
        // The choice was relative but the message must carry the absolute path, so the name has to
        // be resolved before the error is built.
        EXPECT_NE(std::string(e.what()).find(dir + "/missing.csv does not exist"), std::string::npos)
            << e.what();
    }
    script::open_file("sub");
    EXPECT_THROW(GetOpenFileName(&ofn), script::ScriptError) << "a directory is no file";
}

TEST_F(FileDialogs, SaveAddsTheDefaultExtensionToANameWithout) {
    const struct {
        const char* chosen;
        const char* defExt;
        const char* result;
    } cases[] = {
        {"chart", "bmp", "chart.bmp"},
        {"chart.old", "bmp", "chart.old"},
        {"sub/chart", "bmp", "sub/chart.bmp"},
        {"chart", "*", "chart"},
        {"chart", nullptr, "chart"},
        {"chart", "", "chart"},
    };
    for (const auto& c : cases) {
        // The sub/chart case moves the current directory into sub; without this return the next
        // case would resolve to sub/chart instead of chart.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        char out[100] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        // The pattern *.* names no extension of its own, which leaves lpstrDefExt to decide in
        // each case.
        ofn.lpstrFilter = "BMP Files (*.bmp)\0*.*\0";
        ofn.lpstrFile = out;
        ofn.nMaxFile = sizeof out;
        ofn.lpstrTitle = "Export Bitmap File";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        ofn.lpstrDefExt = c.defExt;
        script::save_file(c.chosen);
        ASSERT_TRUE(GetSaveFileName(&ofn)) << c.chosen;
        EXPECT_EQ(std::string(out), dir + "/" + c.result) << c.chosen << " with " << (c.defExt ? c.defExt : "null");
    }
    // The open dialog's "*" adds nothing either.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    script::open_file("sub/data.csv");
    OPENFILENAME ofn = openSettings();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(file), dir + "/sub/data.csv");
}

// With several filters the one in force comes back in nFilterIndex, and a name typed without an
// extension gets that filter's own ("*.png": .png), else lpstrDefExt.
TEST_F(FileDialogs, SaveTellsTheFilterChosenAndAddsItsExtension) {
    const struct {
        const char* chosen;
        int filter;      // in force when the user chose (0: the one offered, 2)
        DWORD index;     // nFilterIndex afterwards
        const char* result;
    } cases[] = {
        {"chart", 0, 2, "chart.png"},      {"chart", 1, 1, "chart.bmp"}, {"chart", 3, 3, "chart.csv"},
        {"chart", 4, 4, "chart.bmp"},      {"chart.svg", 1, 1, "chart.svg"}, {"chart.", 3, 3, "chart."},
    };
    // Filter 4 is *.* and offers no extension, so chart falls back to lpstrDefExt and becomes
    // chart.bmp. A name with its own extension keeps it whatever the filter, and a trailing dot
    // counts as one: "chart." stays as typed.
    for (const auto& c : cases) {
        ASSERT_EQ(chdir(dir.c_str()), 0);
        char out[100] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "BMP Files (*.bmp)\0*.bmp\0PNG Files (*.png)\0*.png\0CSV Files (*.csv)\0*.csv\0"
                          "All Files (*.*)\0*.*\0";
        // Filters count from 1, so the PNG one is offered; a case with filter 0 leaves it in force
        // and must get 2 back.
        ofn.nFilterIndex = 2;
        ofn.lpstrFile = out;
        ofn.nMaxFile = sizeof out;
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        ofn.lpstrDefExt = "bmp";
        script::save_file(c.chosen, c.filter);
        ASSERT_TRUE(GetSaveFileName(&ofn)) << c.chosen;
        EXPECT_EQ(std::string(out), dir + "/" + c.result) << c.chosen << " with filter " << c.filter;
        EXPECT_EQ(ofn.nFilterIndex, c.index);
    }
}

// With OFN_OVERWRITEPROMPT a file that exists is chosen only once the user says Yes to replacing
// it; No asks for a name again. A new file, a directory's new file and a device are not asked about.
TEST_F(FileDialogs, SaveAsksBeforeItReplacesAFile) {
    std::ofstream(dir + "/old.bmp") << "old";
    char out[100] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = out;
    ofn.nMaxFile = sizeof out;
    ofn.lpstrTitle = "Export Bitmap File";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = "bmp";

    script::save_file("old.bmp");
    // After No the same call takes the next queued name, so a single GetSaveFileName uses up two
    // choices and two replies.
    script::reply(IDNO);
    script::save_file("old");  // the default extension makes it the same file: asked again
    script::reply(IDYES);
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(out), dir + "/old.bmp");
    ASSERT_EQ(script::messages().size(), 2u);
    for (const auto& m : script::messages()) {
        EXPECT_EQ(m.caption, "Export Bitmap File");
        EXPECT_EQ(m.text, "Replace the existing file " + dir + "/old.bmp?");
        EXPECT_EQ(m.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    // The log fixes the order too: each question follows the choice that raised it, and the second
    // choice comes only after the No.
    EXPECT_EQ(script::log(), (std::vector<std::string>{
                                 "save-file old.bmp", "message Export Bitmap File: Replace the existing file " + dir + "/old.bmp?",
                                 "reply No", "save-file old",
                                 "message Export Bitmap File: Replace the existing file " + dir + "/old.bmp?", "reply Yes"}));

    // Drops the two earlier questions, so the check for an empty list below speaks only for the
    // new file and the device.
    script::messages().clear();
    ofn.lpstrDefExt = nullptr;  // "/dev/null" as it is, a device written in place
    for (const char* fresh : {"new.bmp", "/dev/null"}) {
        script::save_file(fresh);
        ASSERT_TRUE(GetSaveFileName(&ofn)) << fresh;
    }
    EXPECT_TRUE(script::messages().empty());

    // No reply queued: the question is an error of the script's, not a silent Yes.
    script::save_file(dir + "/old.bmp");
    EXPECT_THROW(GetSaveFileName(&ofn), script::ScriptError);
    script::reset();
    // Answers a question for which no reply is queued; the reset before it drops what the failed
    // call may have left.
    script::default_reply(IDYES);
    // An absolute path, because choosing /dev/null may have moved the current directory away from
    // dir.
    script::save_file(dir + "/old.bmp");
    EXPECT_TRUE(GetSaveFileName(&ofn));
}

TEST_F(FileDialogs, SaveRefusesAMissingDirectory) {
    char out[100] = "";
    OPENFILENAME ofn{};
    ofn.lpstrFile = out;
    ofn.nMaxFile = sizeof out;
    ofn.Flags = OFN_PATHMUSTEXIST;
    // The parent directory nowhere is never created, and OFN_PATHMUSTEXIST demands that it exist.
    script::save_file("nowhere/chart.bmp");
    EXPECT_THROW(GetSaveFileName(&ofn), script::ScriptError);
}

TEST_F(FileDialogs, AnswerMustBeForTheDialogShown) {
    script::open_file("sub/data.csv");
    char out[100] = "";
    OPENFILENAME ofn{};
    ofn.lpstrFile = out;
    ofn.nMaxFile = sizeof out;
    ofn.lpstrTitle = "Export Bitmap File";
    try {
        GetSaveFileName(&ofn);
        FAIL();
    } catch (const script::ScriptError& e) {
        // The message must name both sides of the mismatch: the dialog that was shown, with its
        // title, and the answer that was waiting.
        EXPECT_NE(std::string(e.what()).find("save-file dialog \"Export Bitmap File\""), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("open-file choice sub/data.csv"), std::string::npos);
    }
    // Clears the unsuitable answer, so the next call meets an empty queue and fails for that
    // reason alone.
    script::reset();
    EXPECT_THROW(GetSaveFileName(&ofn), script::ScriptError) << "nothing queued";
}

TEST(ChooseColor, AnswerAndCancel) {
    script::reset();
    script::install();
    // ChooseColor expects lpCustColors to point at an array of 16 colours.
    COLORREF custom[16];
    for (auto& c : custom) c = RGB(255, 255, 255);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(0, 0, 255);
    cc.lpCustColors = custom;
    cc.Flags = CC_PREVENTFULLOPEN;

    script::color(RGB(255, 128, 0));
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));

    script::cancel_color();
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0)) << "a cancel leaves the colour as it was";
    // The log writes red, green, blue, so RGB(255, 128, 0) reads ff8000, although the COLORREF
    // itself holds 0x000080FF.
    EXPECT_EQ(script::log(), (std::vector<std::string>{"color #ff8000", "cancel color"}));

    script::cancel_file();
    EXPECT_THROW(ChooseColor(&cc), script::ScriptError) << "a file answer is no colour";
    // This test has no fixture to tidy up after it, so it empties the script itself before the
    // next test.
    script::reset();
}

}  // namespace
