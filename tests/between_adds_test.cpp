// What the commands keep and read again between two Adds, driven through the window procedure: the
// selection dialogs' lines kept from one showing to the next, and the data file read by its index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ZAVRIK.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVRESID.h"
#include "harness.h"
#include "io/io.h"
#include "resources.h"

namespace {

const char* const kSelBus = "DIALOG_SELBUS";
const char* const kSelBranch = "DIALOG_i_SELBUS";

struct Line {
    std::string text;
    LPARAM data;
    bool operator==(const Line&) const = default;
};

// What a sorted list box filled line by line in list order shows: the lines sorted without regard
// to case, lines that sort together in list order.
std::vector<Line> filledOneByOne(std::vector<Line> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return plat::compare_nocase(a.text, b.text) < 0; });
    return lines;
}

std::vector<Line> busLines(const PlotRecStructure* list) {
    std::vector<Line> out;
    char s[64];
    for (const PlotRecStructure* p = list; p; p = p->next) {
        std::snprintf(s, sizeof s, "%4i %c\t%s", p->BusNo, p->PlotType, p->BusName);
        out.push_back(Line{s, 0});
    }
    return filledOneByOne(out);
}

std::vector<Line> branchLines(const I_RecStructure* list) {
    std::vector<Line> out;
    char s[64];
    for (const I_RecStructure* p = list; p; p = p->next) {
        i_FormatBranchLine(p, s, sizeof s);
        out.push_back(Line{s, reinterpret_cast<LPARAM>(p)});
    }
    return filledOneByOne(out);
}

// A line with its runs of blanks and tabs made one blank and its leading ones dropped, as keys
// name lines.
std::string squeezed(const std::string& line) {
    std::string out;
    for (char c : line) {
        bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

std::vector<Line> shown(HWND hDlg, int id) {
    std::vector<Line> out;
    LRESULT n = SendDlgItemMessage(hDlg, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char buf[80] = "";
        SendDlgItemMessage(hDlg, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        out.push_back(Line{buf, SendDlgItemMessage(hDlg, id, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)});
    }
    return out;
}

class BetweenAdds : public ::testing::Test {
protected:
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        harness::stop();
        plat::tf_index_forget();
    }
    // The next selection dialog's lines against those the list it shows would give filled line by
    // line; then it picks `key` (or cancels when it is empty).
    void expectLines(const char* templateName, int list, bool branches, bool fromPlotted, const std::string& key,
                     const std::string& what) {
        auto look = [=, this](HWND hDlg) {
            std::vector<Line> want = branches ? branchLines(fromPlotted ? i_DeletePlotList : isl_buslist)
                                              : busLines(fromPlotted ? DeletePlotList : AddPlotList);
            EXPECT_EQ(shown(hDlg, list), want) << what;
            ++looked;
        };
        auto& a = script::dialog(templateName).inspect(look);
        if (key.empty()) {
            a.press(IDD_CANCEL);
            return;
        }
        a.select_if(list, [key](const std::string& line) { return squeezed(line).rfind(key, 0) == 0; }, key);
        a.press(IDD_OK);
    }
    HWND w = nullptr;
    int looked = 0;
};

// Buses whose lines sort together (the same number and name but for case, and a bus listed twice),
// so that the order of the lines that tie follows the list as Add and Delete move records: every
// showing of the Add and Delete dialogs offers what a fill line by line would, and so does the
// first showing after a file of the same shape is opened in place of the first.
TEST_F(BetweenAdds, TheSelectionLinesKeptAreTheListsLines) {
    auto study = [](const char* a, const char* b) {
        std::string s = "Ties\nh\nh\nh\n";
        const char* names[] = {a, b, "LOAD 7", "LOAD 7", "Far 9", "far 9"};
        const int buses[] = {5, 5, 7, 7, 9, 9};
        for (int k = 0; k < 6; ++k)
            s += "1," + std::to_string(buses[k]) + ",100,0," + (k % 2 ? "0" : "5") + ",0,\"" + names[k] + "\"\n";
        for (int k = 0; k < 6; ++k) s += "5," + std::to_string(buses[k]) + ",10,0,1,0,\"x\"\n";
        return s;
    };
    std::string first = harness::writeFile("first.csv", study("bus a", "BUS A"));
    std::string second = harness::writeFile("second.csv", study("node b", "NODE B"));
    auto& ft = script::dialog("DIALOG_SELFILE");
    ft.check(IDD_VSOLN).press(IDD_OK);
    script::open_file(first);
    expectLines(kSelBus, IDD_BUSLIST, false, false, "", "the Add after Open");
    harness::command(w, IDM_OPEN);
    const struct {
        int command;
        const char* key;
    } steps[] = {{IDM_ADD, "5 v"}, {IDM_ADD, "9 v"}, {IDM_DELETE, "5 v"}, {IDM_ADD, "5 v"}, {IDM_DELETE, "9 v"},
                 {IDM_ADD, "7 v"}, {IDM_ADD, "9 v"}, {IDM_DELETE, "7 v"}};
    for (const auto& s : steps) {
        bool del = s.command == IDM_DELETE;
        expectLines(kSelBus, IDD_BUSLIST, false, del, s.key, std::string(del ? "Delete " : "Add ") + s.key);
        harness::command(w, s.command);
    }
    script::dialog("DIALOG_SELFILE").check(IDD_VSOLN).press(IDD_OK);
    script::open_file(second);
    expectLines(kSelBus, IDD_BUSLIST, false, false, "5 v", "the Add after opening another file");
    harness::command(w, IDM_OPEN);
    expectLines(kSelBus, IDD_BUSLIST, false, false, "", "the next Add");
    harness::command(w, IDM_ADD);
    EXPECT_EQ(looked, 11);

    // The commands keep lines that tie in their order, so the list is turned round by hand; and
    // a record is changed where it lies, as one made anew at a freed record's address would be.
    PlotRecStructure* reversed = nullptr;
    while (AddPlotList) {
        PlotRecStructure* p = AddPlotList;
        AddPlotList = p->next;
        p->next = reversed;
        reversed = p;
    }
    AddPlotList = reversed;
    expectLines(kSelBus, IDD_BUSLIST, false, false, "", "the list turned round");
    SelectedPlot = AddPlotList;
    SelectPlot(w);
    std::snprintf(AddPlotList->next->BusName, sizeof AddPlotList->next->BusName, "RENAMED");
    expectLines(kSelBus, IDD_BUSLIST, false, false, "", "a record changed in place");
    SelectedPlot = AddPlotList;
    SelectPlot(w);
    EXPECT_EQ(looked, 13);
}

// The branch dialog's lines carry their records as item data: after Adds and Deletes move the
// records between the lists, each line still names its own record.
TEST_F(BetweenAdds, TheBranchLinesKeptCarryTheirOwnRecords) {
    harness::open(w, 1, harness::dataFile("isoln_branches.csv"), "");
    for (const auto& [command, key] : std::vector<std::pair<int, std::string>>{
             {IDM_ADD, "2 GEN 2 5 LOAD 5 ckt 2"}, {IDM_ADD, "3 BUS 3 7"}, {IDM_DELETE, "2 GEN 2 5 LOAD 5 ckt 2"},
             {IDM_ADD, "2 GEN 2 5 LOAD 5 ckt 1"}, {IDM_ADD, "2 GEN 2 5 LOAD 5 ckt 2"}}) {
        bool del = command == IDM_DELETE;
        expectLines(kSelBranch, IDD_BRANCHLIST, true, del, key, (del ? "Delete " : "Add ") + key);
        harness::command(w, command);
    }
    EXPECT_EQ(looked, 5);
    int plotted = 0;
    for (const I_RecStructure* p = i_DeletePlotList; p; p = p->next) ++plotted;
    EXPECT_EQ(plotted, 3);
}

// The plot labels of the chart, in drawing order.
std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& t : harness::chartTexts())
        if (t.find("THD") != std::string::npos) out.push_back(t);
    return out;
}

// A study whose bus 12 gains a harmonic between two Adds without the file's size or times
// changing: the Redraw that follows reads the changed file, as a reading without any index does.
TEST_F(BetweenAdds, AFileChangedInPlaceBetweenAddsIsReadAsItIsNow) {
    std::string s = "Changing\nh\nh\nh\n";
    for (int h = 1; h <= 9; h += 2)
        for (int bus = 1; bus <= 40; ++bus) {
            char line[96];
            std::snprintf(line, sizeof line, "%5.1f,%6d,%11.4E,%8.2f,%11.4E,%8.2f,\"BUS %-4d\"\n", double(h), bus,
                          h == 1 ? 100.0 : 10.0 / h, 0.0, 0.0, 0.0, bus);
            s += line;
        }
    std::string path = harness::writeFile("study.csv", s);
    usleep(30000);  // an index is made only of a file that has not just changed
    plat::tf_set_index_chunk(256);
    harness::open(w, 2, path, "12 v");
    ASSERT_TRUE(plat::tf_index_held(path.c_str(), DATA_VSOLN));
    harness::pick(kSelBus, IDD_BUSLIST, "3 v");
    harness::command(w, IDM_ADD);
    std::vector<std::string> before = labels();
    ASSERT_EQ(before.size(), 2u);

    // Bus 33's 5th harmonic becomes bus 12's, in place, where the index says no record of bus 12
    // starts; the times are put back.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    size_t at = s.find("  5.0,    33,");
    ASSERT_NE(at, std::string::npos);
    s.replace(at + 10, 2, "12");
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << s;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    harness::command(w, IDM_REDRAW);
    std::vector<std::string> after = labels();
    plat::tf_index_forget();
    harness::command(w, IDM_REDRAW);
    EXPECT_EQ(after, labels()) << "as read without an index";
    EXPECT_NE(after, before);
    plat::tf_set_index_chunk(0);
}

}  // namespace
