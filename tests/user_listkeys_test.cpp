// Which line a key selects in a list box: the arrows, the pages, Home, End and type-ahead, as the
// script backend delivers them to USER, the way a screen's backend does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backend.h"
#include "resources.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

using plat::ListKey;

constexpr int kList = 30;
constexpr int kOk = 201;

const char kTemplate[] =
    "T DIALOG 0, 0, 100, 100\n"
    "BEGIN\n"
    "  LISTBOX 30, 0, 0, 80, 80, LBS_SORT | LBS_NOTIFY\n"
    "  DEFPUSHBUTTON \"OK\", 201, 0, 80, 20, 10\n"
    "END\n";

std::vector<std::string> gLines;  // what WM_INITDIALOG fills the list with
int gSelChanges = 0;              // LBN_SELCHANGE notifications from the list
std::string gSelected;            // the selected line's text when OK was pressed ("": none)

BOOL ListProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        for (const std::string& l : gLines)
            SendDlgItemMessage(hDlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (wParam == kList && HIWORD(lParam) == LBN_SELCHANGE) ++gSelChanges;
    if (wParam == kOk) {
        LRESULT i = SendDlgItemMessage(hDlg, kList, LB_GETCURSEL, 0, 0);
        char buf[64] = "";
        if (i != LB_ERR) SendDlgItemMessage(hDlg, kList, LB_GETTEXT, static_cast<WPARAM>(i),
                                            reinterpret_cast<LPARAM>(buf));
        gSelected = buf;
        EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

// One key of a sequence: a move, or characters typed (`text`) a few milliseconds apart.
struct Press {
    ListKey key = ListKey::Char;
    std::string text;
    uint32_t atMs = 0;
};
Press key(ListKey k, uint32_t at = 0) { return Press{k, "", at}; }
Press typed(const std::string& text, uint32_t at = 0) { return Press{ListKey::Char, text, at}; }
const Press kUp = key(ListKey::Up), kDown = key(ListKey::Down), kPageUp = key(ListKey::PageUp),
            kPageDown = key(ListKey::PageDown), kHome = key(ListKey::Home), kEnd = key(ListKey::End);

class ListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        script::reset();
        script::install();
        std::string error;
        ASSERT_TRUE(plat::parse_resources(kTemplate, sizeof kTemplate - 1, &set_, &error)) << error;
        plat::override_resources(&set_);
        gSelChanges = 0;
        gSelected = "?";
    }
    void TearDown() override {
        plat::override_resources(nullptr);
        script::reset();
    }
    // Presses `keys` on the list, `inView` lines wholly in view, then OK.
    void run(const std::vector<Press>& keys, int inView) {
        script::DialogAnswer& a = script::dialog("T");
        for (const Press& p : keys) {
            if (p.key == ListKey::Char) a.list_type(kList, p.text, p.atMs);
            else a.list_key(kList, p.key, p.atMs, inView);
        }
        a.press(kOk);
        ASSERT_EQ(DialogBox(plat::instance(), "T", nullptr, ListProc), 1);
    }
    plat::ResourceSet set_;
};

TEST_F(ListKeys, EachSequenceSelectsItsLineAndNotifiesEachChange) {
    const struct {
        const char* what;
        std::vector<Press> keys;
        int inView;
        const char* selected;  // "": none
        int changes;
    } cases[] = {
        {"no key", {}, 4, "", 0},
        {"Down, nothing selected", {kDown}, 4, "   1 i\tA", 1},
        {"Up, nothing selected", {kUp}, 4, "   1 i\tA", 1},
        {"PageDown, nothing selected", {kPageDown}, 4, "   1 i\tA", 1},
        {"PageUp, nothing selected", {kPageUp}, 4, "   1 i\tA", 1},
        {"End", {kEnd}, 4, "Bravo", 1},
        {"End, Home", {kEnd, kHome}, 4, "   1 i\tA", 2},
        {"Down three times", {kDown, kDown, kDown}, 4, "   2 v\tB", 3},
        {"Up at the first line stays", {kHome, kUp}, 4, "   1 i\tA", 1},
        {"Down at the last line stays", {kEnd, kDown}, 4, "Bravo", 1},
        // A page is the lines in view less one: the top line's page ends at the last one in view.
        {"Home, PageDown", {kHome, kPageDown}, 4, "  12 i\tC", 2},
        {"Home, PageDown twice", {kHome, kPageDown, kPageDown}, 4, " 120 v\tD", 3},
        {"PageDown stops at the end", {kHome, kPageDown, kPageDown, kPageDown}, 4, "Bravo", 4},
        {"End, PageUp", {kEnd, kPageUp}, 4, "  Alpine", 2},
        {"PageUp stops at the start", {kDown, kPageUp}, 4, "   1 i\tA", 1},
        {"one line in view pages by one", {kHome, kPageDown}, 1, "   1 v\tA", 2},
        // Type-ahead: leading blanks skipped, case ignored, the first line in the list's order.
        {"1", {typed("1")}, 4, "   1 i\tA", 1},
        {"12", {typed("12")}, 4, "  12 i\tC", 2},
        {"12 v", {typed("12 v")}, 4, "  12 v\tC", 3},
        {"120", {typed("120")}, 4, " 120 v\tD", 3},
        {"a: the blanks before Alpine are skipped", {typed("a")}, 4, "  Alpine", 1},
        {"ALPH", {typed("ALPH")}, 4, "alpha", 2},
        {"bR", {typed("bR")}, 4, "Bravo", 1},
        {"a prefix that begins no line leaves the selection", {typed("12"), typed("x", 30)}, 4,
         "  12 i\tC", 2},
        {"x alone selects nothing", {typed("x")}, 4, "", 0},
        {"a blank alone selects nothing", {typed(" 1")}, 4, "   1 i\tA", 1},
        {"a control character selects nothing", {typed("\t")}, 4, "", 0},
        // Within a second of the character before, a character extends the prefix.
        {"1, then 2 a second later", {typed("1", 0), typed("2", 1000)}, 4, "  12 i\tC", 2},
        {"1, then 2 just over a second later", {typed("1", 0), typed("2", 1001)}, 4,
         "   2 v\tB", 2},
        {"12, then a blank too late begins nothing", {typed("12", 0), typed(" v", 1500)}, 4,
         "  12 i\tC", 2},
        {"the timeout runs from the last character",
         {typed("1", 0), typed("2", 900), typed("0", 1800)}, 4, " 120 v\tD", 3},
        {"a move forgets the prefix", {typed("1", 0), key(ListKey::Down, 10), typed("2", 20)}, 4,
         "   2 v\tB", 3},
    };
    // Added out of order; they sort as "   1 i\tA", "   1 v\tA", "   2 v\tB", "  12 i\tC",
    // "  12 v\tC", "  Alpine", " 120 v\tD", "alpha", "Bravo" (the blanks of "%4i" first).
    gLines = {"Bravo", "   1 v\tA", "alpha", "  12 v\tC", "   1 i\tA", " 120 v\tD", "  Alpine",
              "   2 v\tB", "  12 i\tC"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gSelChanges = 0;
        run(c.keys, c.inView);
        EXPECT_EQ(gSelected, c.selected);
        EXPECT_EQ(gSelChanges, c.changes);
    }
}

TEST_F(ListKeys, TypingABusNumberAndItsKindInALargeList) {
    // The bus dialog's lines for 20000 buses, as the program writes them.
    gLines.clear();
    char line[32];
    for (int bus = 1; bus <= 20000; ++bus)
        for (char kind : {'v', 'i'}) {
            std::snprintf(line, sizeof line, "%4i %c\tBUS %i", bus, kind, bus);
            gLines.push_back(line);
        }
    const struct {
        std::vector<Press> keys;
        const char* selected;
    } cases[] = {
        {{typed("1234")}, "1234 i\tBUS 1234"},
        {{typed("1234 v")}, "1234 v\tBUS 1234"},
        {{typed("1234 V")}, "1234 v\tBUS 1234"},
        {{typed("2")}, "   2 i\tBUS 2"},
        {{typed("2000")}, "2000 i\tBUS 2000"},
        {{typed("20000 v")}, "20000 v\tBUS 20000"},
        {{typed("123", 0), typed("4 v", 2000)}, "   4 v\tBUS 4"},
        {{typed("1234 v"), key(ListKey::Down, 100)}, "12340 i\tBUS 12340"},
        {{kEnd}, "9999 v\tBUS 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        run(c.keys, 10);
        EXPECT_EQ(gSelected, c.selected);
    }
}

TEST_F(ListKeys, KeysOnAnEmptyListSelectNothing) {
    gLines.clear();
    run({kDown, kEnd, kPageDown, typed("1")}, 4);
    EXPECT_EQ(gSelected, "");
    EXPECT_EQ(gSelChanges, 0);
}

}  // namespace
