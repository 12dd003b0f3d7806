// Modal dialogs and their controls, message boxes, and the script that answers them.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "start.h"
#include "backend.h"
#include "resources.h"
#include "script.h"
#include "user/user.h"
#include "win16.h"

namespace {

// One entry of gCommands. RecordingProc stores the WM_COMMAND parameters here as they came, while
// NestingProc stores results in id with a zero lParam: a chosen colour, or what a nested dialog
// returned. So an id is a control's id only where RecordingProc pushed it.
struct Command {
    WPARAM id;
    LPARAM lParam;
};

// The window and dialog procedures are plain functions with no place for a test's context, so they
// talk to the tests through these globals. SetUp puts all of them back, and a test that changes
// one relies on that for the next test.
std::vector<Command> gCommands;
std::vector<UINT> gOwnerSeen;
int gEndOn = 201;      // the command that ends the test dialog
int gEndWith = 7;
bool gEndAtInit = false;

// A dialog procedure of the test's own: records commands, ends on gEndOn, ignores the rest.
BOOL RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Ending from WM_INITDIALOG is the earliest a dialog can end. The value 42 differs from the
    // usual gEndWith of 7, so a test can tell which of the two calls ended the dialog.
    if (msg == WM_INITDIALOG && gEndAtInit) {
        EndDialog(hDlg, 42);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    // The command is recorded before the test for the end, so the command that closes the dialog
    // is the last entry in commandIds().
    gCommands.push_back({wParam, lParam});
    // A command other than gEndOn is recorded and leaves the dialog open. That is how IDCANCEL
    // from Escape can arrive without closing anything.
    if (static_cast<int>(wParam) == gEndOn) {
        EndDialog(hDlg, gEndWith);
        return TRUE;
    }
    return FALSE;
}

LRESULT OwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Each message is noted before it is handled, so ownerCount also sees those that go on to
    // DefWindowProc.
    gOwnerSeen.push_back(msg);
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint validates the window. Without the pair the window would stay invalid and go
        // on asking for WM_PAINT, and a count of exactly one more paint could not be expected.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

int ownerCount(UINT msg) {
    int n = 0;
    // The comparison is a bool and adds 1 for a match and 0 otherwise.
    for (UINT m : gOwnerSeen) n += m == msg;
    return n;
}

std::vector<WPARAM> commandIds() {
    std::vector<WPARAM> ids;
    for (const auto& c : gCommands) ids.push_back(c.id);
    return ids;
}

bool contains(const std::vector<std::string>& log, const std::string& line) {
    for (const auto& l : log)
        if (l == line) return true;
    return false;
}

// Gives each test a shown, enabled owner window, an empty script and an empty log. A test queues
// its answers first and then calls run, because DialogBox is modal and returns only when the
// dialog has ended.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is emptied and installed before any window exists, so nothing that an earlier
        // test queued can answer for this one.
        script::reset();
        script::install();
        gCommands.clear();
        gOwnerSeen.clear();
        gEndOn = 201;
        gEndWith = 7;
        gEndAtInit = false;
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = plat::instance();
        wc.lpszClassName = "DLGTESTOWNER";
        ASSERT_TRUE(RegisterClass(&wc));
        owner = CreateWindow("DLGTESTOWNER", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 570, 480,
                             nullptr, nullptr, plat::instance(), nullptr);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOW);
        UpdateWindow(owner);
        // Creating, showing and updating the owner already sent it messages. They are dropped
        // here, and the log is emptied after them, so that tests can compare whole logs and counts
        // from zero.
        gOwnerSeen.clear();
        script::log().clear();
    }
    void TearDown() override {
        // The override points at the ResourceSet inside OwnTemplate, which dies with the fixture
        // object after TearDown. It has to be withdrawn here, while the set still exists, or the
        // next test would look up templates in a destroyed object.
        plat::override_resources(nullptr);
        DestroyWindow(owner);
        script::reset();
    }
    // Gives back the value passed to EndDialog, or -1 when the template is not found. A script
    // fault or an exception from the procedure comes out of this call as a C++ exception.
    int run(const char* name) { return DialogBox(plat::instance(), name, owner, RecordingProc); }

    HWND owner = nullptr;
};

TEST_F(Dialogs, EnterPressesTheDefaultButton) {
    // Enter is sent without naming a control. The command recorded is 201, the default button,
    // which is also gEndOn, so the dialog ends with gEndWith, 7.
    script::dialog("DIALOG_SELFILE").key(VK_RETURN);
    EXPECT_EQ(run("DIALOG_SELFILE"), 7);
    ASSERT_EQ(gCommands.size(), 1u);
    EXPECT_EQ(gCommands[0].id, 201u);
    EXPECT_NE(LOWORD(gCommands[0].lParam), 0) << "a control's notification carries its id";
    EXPECT_TRUE(contains(script::log(), "key DIALOG_SELFILE Enter"));
    EXPECT_TRUE(contains(script::log(), "end DIALOG_SELFILE 7"));
    // Nothing pending means that the dialog took its queued answer and left none for a later one.
    EXPECT_EQ(script::pending(), 0u);
}

TEST_F(Dialogs, EscapeAndCloseArriveAsCancelAndTheDialogStays) {
    HWND seenOpen = nullptr;
    // The answer is queued in lower case and the dialog opened in upper case, so template names
    // have to match without regard to case. The log carries the upper-case spelling.
    script::dialog("prog_info")
        .key(VK_ESCAPE)
        .close()
        .inspect([&](HWND hDlg) { seenOpen = GetDlgItem(hDlg, 201); })
        .press(201);
    EXPECT_EQ(run("PROG_INFO"), 7);
    EXPECT_NE(seenOpen, nullptr) << "still open after Escape and Close";
    // Escape and Close both arrive as IDCANCEL, which RecordingProc records but does not act on;
    // only the press of 201 ends the dialog.
    EXPECT_EQ(commandIds(), (std::vector<WPARAM>{IDCANCEL, IDCANCEL, 201}));
    // The whole log is compared, which also shows that inspect and press steps write no line of
    // their own, while keys and the close do.
    EXPECT_EQ(script::log(), (std::vector<std::string>{"dialog PROG_INFO", "key PROG_INFO Escape",
                                                       "close PROG_INFO", "end PROG_INFO 7"}));
}

TEST_F(Dialogs, RadioGroupKeepsOneChecked) {
    std::vector<std::vector<UINT>> states;
    // Takes a snapshot of the three buttons between steps, so that the test sees each change and
    // not just the final state.
    auto look = [&](HWND hDlg) {
        states.push_back({IsDlgButtonChecked(hDlg, 501), IsDlgButtonChecked(hDlg, 502),
                          IsDlgButtonChecked(hDlg, 503)});
    };
    script::dialog("DIALOG_SELFILE")
        .inspect(look)
        .check(501)
        .inspect(look)
        .check(503)
        .inspect(look)
        .check(503)
        .inspect(look)
        .press(201);
    run("DIALOG_SELFILE");
    // The states go from none, to 501, to 503 with 501 cleared, and stay there when 503 is checked
    // again.
    EXPECT_EQ(states, (std::vector<std::vector<UINT>>{
                          {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}}));
    // The second check of 503 changes no state but still sends its command, so 503 appears twice.
    EXPECT_EQ(commandIds(), (std::vector<WPARAM>{501, 503, 503, 201}));
}

// A template of the test's own: two radio groups, a sorted and an unsorted list.
const char kTestScript[] =
    "T DIALOG 0, 0, 100, 100\n"
    "BEGIN\n"
    "  AUTORADIOBUTTON \"a1\", 11, 0, 0, 10, 10, WS_GROUP\n"
    "  AUTORADIOBUTTON \"a2\", 12, 0, 10, 10, 10\n"
    "  AUTORADIOBUTTON \"b1\", 21, 0, 20, 10, 10, WS_GROUP\n"
    "  AUTORADIOBUTTON \"b2\", 22, 0, 30, 10, 10\n"
    "  LISTBOX 30, 20, 0, 30, 50, LBS_SORT | LBS_NOTIFY\n"
    "  LISTBOX 31, 60, 0, 30, 50\n"
    "  DEFPUSHBUTTON \"OK\", 201, 0, 80, 20, 10, WS_GROUP\n"
    "  EDITTEXT 40, 40, 60, 30, 10, WS_BORDER | WS_TABSTOP\n"
    "END\n";

// Runs a test against kTestScript instead of the program's own resources, so that its controls and
// styles are all in view here. The base SetUp runs first and the override is set last, once the
// template has parsed.
class OwnTemplate : public Dialogs {
protected:
    void SetUp() override {
        Dialogs::SetUp();
        std::string error;
        // The size leaves out the terminating zero of the string literal, so the parser gets only
        // the text.
        ASSERT_TRUE(plat::parse_resources(kTestScript, sizeof kTestScript - 1, &set, &error)) << error;
        plat::override_resources(&set);
    }
    // Must outlive the override, which holds its address; Dialogs::TearDown withdraws it before
    // this member is destroyed.
    plat::ResourceSet set;
};

TEST_F(OwnTemplate, RadioGroupsRunFromOneGroupMarkToTheNext) {
    std::vector<UINT> after;
    // WS_GROUP on 11 and 21 makes the groups 11, 12 and 21, 22. Checking 12, then 21, then 11
    // clears 12 within its own group and leaves 21 alone, which gives 1, 0, 1, 0.
    script::dialog("T").check(12).check(21).check(11).inspect([&](HWND hDlg) {
        for (int id : {11, 12, 21, 22}) after.push_back(IsDlgButtonChecked(hDlg, id));
    }).press(201);
    run("T");
    EXPECT_EQ(after, (std::vector<UINT>{1, 0, 1, 0}));
}

// An edit control holds the text the program sets and the text the user types in its place; it
// is read back whole or cut to the buffer, always terminated.
TEST_F(OwnTemplate, EditControlTextSetTypedAndReadBack) {
    std::vector<std::string> seen;
    std::vector<UINT> lengths;
    auto read = [&](HWND hDlg, int max) {
        char buf[32];
        // The buffer is filled with x first, so that a missing terminator would show up as extra
        // letters in the string read back and not pass by luck on a zero byte.
        std::memset(buf, 'x', sizeof buf);
        lengths.push_back(GetDlgItemText(hDlg, 40, buf, max));
        seen.push_back(buf);
    };
    script::dialog("T")
        .inspect([&](HWND hDlg) {
            read(hDlg, 32);
            EXPECT_TRUE(SetDlgItemText(hDlg, 40, "13.8"));
            // The template has no control 99, so setting its text has to report failure.
            EXPECT_FALSE(SetDlgItemText(hDlg, 99, "x"));
            read(hDlg, 32);
            EXPECT_EQ(plat::control_view(GetDlgItem(hDlg, 40)).kind, plat::ControlKind::Edit);
            EXPECT_EQ(plat::control_view(GetDlgItem(hDlg, 40)).text, "13.8");
        })
        .type(40, "0.48 kV")
        .inspect([&](HWND hDlg) {
            // The typed text has 7 characters and fits. A buffer of 5 takes 4 of them and the
            // terminator, \"0.48\", and a buffer of 1 has room for the terminator only, so the
            // length is 0.
            read(hDlg, 32);
            read(hDlg, 5);
            read(hDlg, 1);
        })
        .press(201);
    run("T");
    // The first entry is empty because the template gives the edit control no text. The typed text
    // replaces \"13.8\" and is not appended to it.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "13.8", "0.48 kV", "0.48", ""}));
    EXPECT_EQ(lengths, (std::vector<UINT>{0, 4, 7, 4, 0}));

    // Control 30 is a list box, and typing into it is a script error. No press is needed after it,
    // since the fault comes out of run before the dialog could end.
    script::dialog("T").type(30, "x");
    EXPECT_THROW(run("T"), script::ScriptError);
}

TEST_F(OwnTemplate, SortedListSortsWithoutRegardToCaseAndStably) {
    // Each line is paired with the index that LB_ADDSTRING must return at that moment. \"B\" goes
    // after the equal \"b\" at 1; \"A\" arrives when \" 0.1\", \"10.0\" and \"a\" stand before it
    // and lands at 3; \"  1X\" goes to 0 because its second blank sorts before the 0 of \" 0.1\".
    const struct {
        const char* text;
        LRESULT sortedIndex;
    } adds[] = {{"b", 0}, {"B", 1}, {"a", 0}, {"10.0", 0}, {" 0.1", 0},
                {"C", 5}, {"A", 3}, {"b2", 6}, {"  1X", 0}};
    std::vector<std::string> sorted, unsorted;
    std::vector<LRESULT> indices;
    std::vector<LRESULT> dataAfter;
    script::dialog("T")
        .inspect([&](HWND hDlg) {
            for (size_t i = 0; i < std::size(adds); ++i) {
                LRESULT at = SendDlgItemMessage(hDlg, 30, LB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(adds[i].text));
                indices.push_back(at);
                // The data follows its line as later lines sort in before it.
                SendDlgItemMessage(hDlg, 30, LB_SETITEMDATA, static_cast<WPARAM>(at),
                                   static_cast<LPARAM>(100 + i));
                SendDlgItemMessage(hDlg, 31, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(adds[i].text));
            }
            for (int id : {30, 31}) {
                LRESULT n = SendDlgItemMessage(hDlg, id, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < n; ++i) {
                    char buf[32];
                    LRESULT len = SendDlgItemMessage(hDlg, id, LB_GETTEXT, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(buf));
                    // LB_GETTEXT returns the length without the terminator, the same number that
                    // LB_GETTEXTLEN gives for sizing a buffer.
                    EXPECT_EQ(len, SendDlgItemMessage(hDlg, id, LB_GETTEXTLEN, i, 0));
                    EXPECT_EQ(static_cast<size_t>(len), std::strlen(buf));
                    (id == 30 ? sorted : unsorted).push_back(buf);
                    // Only list 30 was given item data, so only its data is read back.
                    if (id == 30) dataAfter.push_back(SendDlgItemMessage(hDlg, 30, LB_GETITEMDATA, i, 0));
                }
            }
        })
        .press(201);
    run("T");
    EXPECT_EQ(sorted, (std::vector<std::string>{"  1X", " 0.1", "10.0", "a", "A", "b", "B", "b2", "C"}));
    // The data is 100 plus the place in adds. For example \"  1X\" was added last, at place 8, and
    // is now the first line, so 108 comes first.
    EXPECT_EQ(dataAfter, (std::vector<LRESULT>{108, 104, 103, 102, 106, 100, 101, 107, 105}));
    std::vector<std::string> given;
    for (const auto& a : adds) given.push_back(a.text);
    // List 31 has no LBS_SORT and keeps the lines in the order they were added.
    EXPECT_EQ(unsorted, given);
    std::vector<LRESULT> want;
    for (const auto& a : adds) want.push_back(a.sortedIndex);
    EXPECT_EQ(indices, want);
}

// A sorted list filled with random lines, most of them equal to others but for case, against the
// plain insertion of each line after every line that sorts before or with it by the layer's
// case-insensitive compare: the same index for
// every line added, the same lines and item data in the end, and the same reads on the way.
TEST_F(OwnTemplate, SortedListMatchesInsertionOneLineAtATime) {
    // The expected list is a plain vector of these, kept in the order that the list box should
    // show.
    struct Line {
        std::string text;
        LPARAM data;
    };
    std::vector<Line> want;
    std::vector<LRESULT> wantIndex, gotIndex;
    std::vector<std::string> wantReads, gotReads, gotLines;
    std::vector<LRESULT> gotData;
    // A fixed seed gives the same lines on every run, so a failure can be repeated.
    uint32_t state = 16;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        // The result comes from the upper half of the state, because the low bits of such a
        // generator repeat after very short periods.
        return (state >> 16) % n;
    };
    // Mixes both cases, a blank and a digit, and ends with two bytes above 0x7F, so that the
    // compare is also tried outside ASCII. The array has no terminator, so its sizeof is the
    // number of characters to pick from.
    const char alphabet[] = {'a', 'A', 'b', 'B', ' ', '1', '\xe9', '\xc9'};
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        // Takes 0 to 3 characters, so empty lines and repeats are common. With the 8-byte prefix
        // added below, a line has at most 11 characters, which fits the 16-byte buffers used to
        // read it back.
        for (uint32_t k = next(4); k > 0; --k) t += alphabet[next(sizeof alphabet)];
        if (next(3) == 0) t = (next(2) ? "Lines of" : "lINES OF") + t;  // equal in their first 8 bytes
        texts.push_back(t);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        // upper_bound finds the first line that sorts after the new one, so a line equal to others
        // but for case goes behind them all. That is the rule the list box is held to.
        auto at = std::upper_bound(want.begin(), want.end(), texts[i],
                                   [](const std::string& t, const Line& l) { return plat::compare_nocase(t, l.text) < 0; });
        // The index is taken before the insert, which may move the vector's storage and leave the
        // iterator invalid.
        wantIndex.push_back(at - want.begin());
        want.insert(at, Line{texts[i], static_cast<LPARAM>(1000 + i)});
        // After insert i the vector holds i + 1 lines, so this is the same line that the dialog
        // step reads with (i * 7) % (i + 1). For i = 97 that is 679 % 98 = 91. Reading between the
        // adds checks the list in the middle of being filled as well as at the end.
        if (i % 97 == 0) wantReads.push_back(want[(i * 7) % want.size()].text);
    }
    script::dialog("T")
        .inspect([&](HWND hDlg) {
            for (size_t i = 0; i < texts.size(); ++i) {
                LRESULT at = SendDlgItemMessage(hDlg, 30, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i].c_str()));
                gotIndex.push_back(at);
                // Setting the data right after each add means that it has to move along with its
                // line through all later inserts.
                SendDlgItemMessage(hDlg, 30, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(1000 + i));
                if (i % 97 == 0) {
                    // The buffer starts empty, so a read that fails shows as an empty line and not
                    // as leftover bytes.
                    char buf[16] = "";
                    SendDlgItemMessage(hDlg, 30, LB_GETTEXT, static_cast<WPARAM>((i * 7) % (i + 1)),
                                       reinterpret_cast<LPARAM>(buf));
                    gotReads.push_back(buf);
                }
            }
            LRESULT n = SendDlgItemMessage(hDlg, 30, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                char buf[16] = "";
                SendDlgItemMessage(hDlg, 30, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
                gotLines.push_back(buf);
                gotData.push_back(SendDlgItemMessage(hDlg, 30, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            }
        })
        .press(201);
    run("T");
    EXPECT_EQ(gotIndex, wantIndex);
    EXPECT_EQ(gotReads, wantReads);
    // The sizes have to agree first, since the loop indexes both lists by the expected size.
    ASSERT_EQ(gotLines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(gotLines[i], want[i].text) << "line " << i;
        ASSERT_EQ(gotData[i], want[i].data) << "line " << i;
    }
}

// LB_ADDLINES against LB_ADDSTRING and LB_SETITEMDATA of each line in turn: lines in the sorted
// list's order into an empty list (taken at once), out of order, into a list that has lines, into
// an unsorted list; then more lines one by one, which must find the list as the single adds
// would have left it.
TEST_F(OwnTemplate, LinesAtOnceAsOneByOne) {
    uint32_t state = 7;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    const char alphabet[] = {'a', 'A', 'b', 'B', ' ', '1', '\xe9', '\xc9'};
    auto randomLines = [&](size_t n) {
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) {
            std::string t;
            // Up to 4 characters here, so with the prefix a line has at most 12.
            for (uint32_t k = next(5); k > 0; --k) t += alphabet[next(sizeof alphabet)];
            if (next(3) == 0) t = (next(2) ? "Lines of" : "lINES OF") + t;
            out.push_back(t);
        }
        return out;
    };
    auto inOrder = [](std::vector<std::string> v) {
        // A stable sort keeps equal lines in the order given. In a list that starts empty, each of
        // these lines then belongs at the end, exactly where adding them singly would put them.
        std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            return plat::compare_nocase(a, b) < 0;
        });
        return v;
    };
    // The random lists are built inside braces, which are evaluated from left to right, so the
    // fixed seed gives each case the same lines every time. Each case names its list, the lines
    // added singly first, the lines given at once, and the lines added singly afterwards.
    const struct {
        const char* what;
        int list;
        std::vector<std::string> before, lines, after;
    } cases[] = {
        {"in order, into an empty list", 30, {}, inOrder(randomLines(2000)), randomLines(300)},
        {"out of order", 30, {}, randomLines(2000), randomLines(300)},
        {"into a list with lines", 30, randomLines(50), inOrder(randomLines(500)), randomLines(50)},
        {"one line", 30, {}, {"only"}, randomLines(20)},
        {"into an unsorted list", 31, randomLines(5), inOrder(randomLines(100)), randomLines(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct Line {
            std::string text;
            LPARAM data;
        };
        std::vector<Line> want;
        std::vector<LRESULT> wantAt, gotAt;
        LPARAM data = 1;
        // The expected result is built by the same rule for all three phases. The data counter
        // runs on through them, so that in the case with 50, 500 and 50 lines the ones given at
        // once carry 51 to 550 and the last ones start at 551.
        auto place = [&](const std::string& t) {  // where LB_ADDSTRING puts a line
            auto at = c.list == 31 ? want.end()
                                   : std::upper_bound(want.begin(), want.end(), t, [](const std::string& x, const Line& l) {
                                         return plat::compare_nocase(x, l.text) < 0;
                                     });
            LRESULT index = at - want.begin();
            want.insert(at, Line{t, data++});
            return index;
        };
        for (const auto& t : c.before) wantAt.push_back(place(t));
        // The indices of these lines are not kept, because LB_ADDLINES returns only how many lines
        // it added. Their places are checked through the final contents and through the indices of
        // the lines added after them.
        for (const auto& t : c.lines) place(t);
        for (const auto& t : c.after) wantAt.push_back(place(t));
        std::vector<Line> got;
        LRESULT added = 0;
        script::dialog("T")
            .inspect([&](HWND hDlg) {
                // Counts in step with data in the expected list: one number a line, in the order
                // the lines are given.
                LPARAM d = 1;
                auto addOne = [&](const std::string& t) {
                    LRESULT at = SendDlgItemMessage(hDlg, c.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
                    SendDlgItemMessage(hDlg, c.list, LB_SETITEMDATA, static_cast<WPARAM>(at), d++);
                    gotAt.push_back(at);
                };
                for (const auto& t : c.before) addOne(t);
                std::vector<LBLINE> lines;
                // Each LBLINE borrows the text of a string in c.lines, which stays alive and
                // unchanged throughout the call.
                for (const auto& t : c.lines) lines.push_back(LBLINE{t.c_str(), d++});
                added = SendDlgItemMessage(hDlg, c.list, LB_ADDLINES, lines.size(), reinterpret_cast<LPARAM>(lines.data()));
                for (const auto& t : c.after) addOne(t);
                LRESULT n = SendDlgItemMessage(hDlg, c.list, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < n; ++i) {
                    char buf[64] = "";
                    SendDlgItemMessage(hDlg, c.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
                    got.push_back(Line{buf, SendDlgItemMessage(hDlg, c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)});
                }
            })
            .press(201);
        run("T");
        EXPECT_EQ(added, static_cast<LRESULT>(c.lines.size()));
        EXPECT_EQ(gotAt, wantAt);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].text, want[i].text) << "line " << i;
            ASSERT_EQ(got[i].data, want[i].data) << "line " << i;
        }
    }
}

TEST_F(OwnTemplate, ListSelection) {
    std::vector<LRESULT> got;
    char chosen[32] = "";
    script::dialog("T")
        .inspect([&](HWND hDlg) {
            // The list is sorted, so the order is \"one\", \"three\", \"two\", and index 1 below
            // means \"three\".
            for (const char* t : {"two", "one", "three"})
                SendDlgItemMessage(hDlg, 30, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_GETCURSEL, 0, 0));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_SETCURSEL, 1, 0));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_GETCURSEL, 0, 0));
            // A line sorted in before the selection leaves the selection on its own line.
            SendDlgItemMessage(hDlg, 30, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_GETCURSEL, 0, 0));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_SETCURSEL, 9, 0));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(chosen)));
            // An index of -1 removes the selection. It returns LB_ERR although it has done its
            // work, so the real check is the LB_GETCURSEL that follows.
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_SETCURSEL, static_cast<WPARAM>(-1), 0));
            got.push_back(SendDlgItemMessage(hDlg, 30, LB_GETCURSEL, 0, 0));
        })
        .select_text(30, "three")
        .inspect([&](HWND hDlg) {
            LRESULT i = SendDlgItemMessage(hDlg, 30, LB_GETCURSEL, 0, 0);
            SendDlgItemMessage(hDlg, 30, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(chosen));
        })
        .press(201);
    run("T");
    // The 1, 1, 2 in the middle are the selection set, read back, and moved by one when \"a\"
    // sorted in at index 0.
    EXPECT_EQ(got, (std::vector<LRESULT>{LB_ERR, 1, 1, 2, LB_ERR, LB_ERR, LB_ERR, LB_ERR}));
    EXPECT_STREQ(chosen, "three");
    // The notifying list told its dialog of the selection, with a control's lParam.
    ASSERT_GE(gCommands.size(), 2u);
    EXPECT_EQ(gCommands[0].id, 30u);
    EXPECT_EQ(HIWORD(gCommands[0].lParam), LBN_SELCHANGE);
    EXPECT_NE(LOWORD(gCommands[0].lParam), 0);
}

// Which control of a dialog has the keyboard, by its id (0: none).
int focusId(HWND hDlg) {
    // The focus is known in two places, the dialog's view and the flag on each control. The loop
    // finds the control by the first and expects the second to agree.
    HWND f = plat::dialog_view(hDlg).focus;
    for (const auto& c : plat::dialog_controls(hDlg))
        if (c.hwnd == f) {
            EXPECT_TRUE(c.focused);
            return c.id;
        }
    return 0;
}

// The keyboard as the dialog manager moves it: where each template's dialog starts, then Tab and
// Shift+Tab round the controls that take it (a group of radio buttons once, entered at its checked
// button), the arrows within a group (ticking the radio buttons they reach), Space and Enter on
// the control that has it. Each row: a template, the keys, and after each key the control with
// the keyboard; then the commands the procedure saw.
TEST_F(Dialogs, TheKeyboardMovesAsTheDialogManagerMovesIt) {
    struct Key {
        int vk;
        unsigned mods;
    };
    const Key tab{VK_TAB, 0}, back{VK_TAB, plat::kModShift}, down{VK_DOWN, 0}, up{VK_UP, 0},
        right{VK_RIGHT, 0}, left{VK_LEFT, 0}, space{VK_SPACE, 0}, enter{VK_RETURN, 0};
    struct Case {
        const char* name;
        const char* tmpl;
        int start;                 // the control the keyboard starts on
        std::vector<Key> keys;
        std::vector<int> focus;    // after each key
        std::vector<WPARAM> commands;
        // An empty list means that the row does not look at the radio buttons.
        std::vector<UINT> checks;  // 501..503 at the end (FILE TYPE)
    };
    // In the first FILE TYPE row, Tab moves from OK to 501 without a command, since entering the
    // group ticks nothing. Down then ticks 502 and 503 and wraps round to 501, Up wraps back to
    // 503, and Enter presses the default button, which gives 502, 503, 501, 503, 201. The next row
    // shows Tab coming back to 502, the checked button, and not to the first of the group.
    const std::vector<Case> cases = {
        {"Select Node: Tab round from the list", "DIALOG_SELBUS", 301,
         {tab, tab, tab, tab, back, back, enter}, {201, 202, 302, 301, 302, 202, 202}, {202}, {}},
        {"Select Node: Enter on the list presses OK", "DIALOG_SELBUS", 301, {enter}, {301}, {201}, {}},
        {"Select Node: the arrows on a button go round the buttons", "DIALOG_SELBUS", 301,
         {tab, right, down, down, up, space}, {201, 202, 302, 201, 302, 302}, {302}, {}},
        {"Select Node: arrows on the list are the list's", "DIALOG_SELBUS", 301, {down, left, enter}, {301, 301, 301}, {201}, {}},
        {"Change Coordinate starts on its first list", "DIALOG_COORDINATE", 400, {tab, tab, enter}, {401, 201, 201}, {201}, {}},
        {"the About box starts on its default button", "PROG_INFO", 201, {space}, {201}, {201}, {}},
        {"FILE TYPE: Tab onto the group, Down ticks", "DIALOG_SELFILE", 201,
         {tab, down, down, down, up, enter}, {501, 502, 503, 501, 503, 503}, {502, 503, 501, 503, 201}, {0, 0, 1}},
        {"FILE TYPE: Tab enters at the checked one", "DIALOG_SELFILE", 201,
         {down, right, tab, tab, left, enter}, {501, 502, 201, 502, 501, 501}, {501, 502, 501, 201}, {1, 0, 0}},
        {"FILE TYPE: Up from OK ticks the last", "DIALOG_SELFILE", 201, {up, back, space},
         {503, 201, 201}, {503, 201}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gCommands.clear();
        // The last command a row expects is the one that ends the dialog. An earlier one that
        // equalled it would end the dialog too soon, and the steps after it would not run.
        gEndOn = c.commands.back();
        std::vector<int> focus;
        std::vector<UINT> checks;
        // The reference is to the answer already in the queue, so the steps added in the loop
        // below extend that same answer.
        auto& a = script::dialog(c.tmpl);
        a.inspect([&](HWND hDlg) { EXPECT_EQ(focusId(hDlg), c.start); });
        for (size_t i = 0; i < c.keys.size(); ++i) {
            a.key(c.keys[i].vk, c.keys[i].mods);
            // The last key closes the dialog, so no look is queued after it.
            if (i + 1 < c.keys.size())
                a.inspect([&](HWND hDlg) {
                    focus.push_back(focusId(hDlg));
                    // Overwritten after each key, so in the end it holds the state just before the
                    // last one. In the FILE TYPE rows that last key only presses OK, so the ticks
                    // no longer change.
                    checks = {IsDlgButtonChecked(hDlg, 501), IsDlgButtonChecked(hDlg, 502), IsDlgButtonChecked(hDlg, 503)};
                });
        }
        EXPECT_EQ(run(c.tmpl), 7);
        // Copies the row's last value to make the lengths equal, so the last focus entry is not
        // checked by the comparison below.
        focus.push_back(c.focus.back());  // the dialog ended on the last key
        EXPECT_EQ(focus, c.focus);
        EXPECT_EQ(commandIds(), c.commands);
        if (!c.checks.empty()) {
            EXPECT_EQ(checks, c.checks);
        }
    }
}

// A double-click on a line selects it and tells the dialog (LBN_DBLCLK), from a list that notifies
// of nothing else too; it gives the list the keyboard. A click on a notifying list tells
// LBN_SELCHANGE.
TEST_F(Dialogs, ADoubleClickOnALineIsToldToTheDialog) {
    gEndOn = -1;
    // Neither start value can be a right answer: -2 is no index and not LB_ERR, and 0 is what
    // focusId gives for no focus.
    int selected = -2, focused = 0;
    script::dialog("DIALOG_SELBUS")
        .inspect([](HWND hDlg) {
            for (const char* line : {"   1 v\tA", "   2 v\tB", "   3 v\tC"})
                SendDlgItemMessage(hDlg, 301, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
            // Moves the keyboard away from the list, so that finding it on 301 later must be the
            // work of the clicks.
            SetFocus(GetDlgItem(hDlg, 202));
        })
        .select(301, 0)
        .double_click(301, 2)
        .inspect([&](HWND hDlg) {
            selected = static_cast<int>(SendDlgItemMessage(hDlg, 301, LB_GETCURSEL, 0, 0));
            focused = focusId(hDlg);
        })
        .press(201);
    gEndOn = 201;
    EXPECT_EQ(run("DIALOG_SELBUS"), 7);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(focused, 301);
    // The single click on list 301 sends nothing, which leaves the double-click and the final 201.
    ASSERT_EQ(gCommands.size(), 2u) << "the click on a list that does not notify is not told";
    EXPECT_EQ(gCommands[0].id, 301u);
    EXPECT_EQ(HIWORD(gCommands[0].lParam), LBN_DBLCLK);
    EXPECT_NE(LOWORD(gCommands[0].lParam), 0);
    EXPECT_TRUE(contains(script::log(), "double-click DIALOG_SELBUS 2"));

    gCommands.clear();
    script::dialog("DIALOG_I_SELBUS")
        .inspect([](HWND hDlg) { SendDlgItemMessage(hDlg, 303, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("1 A 2 B")); })
        .select(303, 0)
        .double_click(303, 0)
        .press(201);
    EXPECT_EQ(run("DIALOG_I_SELBUS"), 7);
    // List 303 does notify, so the click adds LBN_SELCHANGE. The double-click on the line already
    // selected adds LBN_DBLCLK and no second LBN_SELCHANGE, which makes three with the final 201.
    ASSERT_EQ(gCommands.size(), 3u);
    EXPECT_EQ(HIWORD(gCommands[0].lParam), LBN_SELCHANGE);
    EXPECT_EQ(HIWORD(gCommands[1].lParam), LBN_DBLCLK);
}

// SetFocus from the procedure moves the keyboard (Enter then presses that push button), gives
// back the control that had it, and refuses what is no dialog's control.
TEST_F(Dialogs, SetFocusMovesTheKeyboard) {
    // Starts as something other than null, so that the null expected at the end must have come
    // from the refused call.
    HWND before = nullptr, nothing = reinterpret_cast<HWND>(1);
    script::dialog("DIALOG_SELBUS")
        .inspect([&](HWND hDlg) {
            before = SetFocus(GetDlgItem(hDlg, 302));
            // The dialog itself is not one of its controls. The refusal has to leave the keyboard
            // on 302, or the Enter that follows would not press that button.
            nothing = SetFocus(hDlg);
        })
        .key(VK_RETURN)
        .press(201);
    EXPECT_EQ(run("DIALOG_SELBUS"), 7);
    EXPECT_EQ(commandIds(), (std::vector<WPARAM>{302, 201}));
    EXPECT_EQ(plat::control_view(before).id, 301);
    EXPECT_EQ(nothing, nullptr);
}

// A question (MB_YESNO) takes the script's reply: the one queued first, else the standing one;
// without either it is the script's error, never a silent answer.
TEST_F(Dialogs, AQuestionTakesTheScriptsReply) {
    // Two replies for three questions: the first two take them in order, and the third finds none
    // and throws. With the standing reply set afterwards, the same question is answered again.
    script::reply(IDNO);
    script::reply(IDYES);
    EXPECT_EQ(MessageBox(owner, "Replace?", "Export", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(owner, "Replace?", "Export", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_THROW(MessageBox(owner, "Replace?", "Export", MB_YESNO | MB_ICONQUESTION), script::ScriptError);
    script::default_reply(IDNO);
    EXPECT_EQ(MessageBox(owner, "Replace?", "Export", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(owner, "Done", "Export", MB_OK | MB_ICONSTOP), IDOK) << "a box with OK asks nothing";
    // Two queued replies, one standing reply and the OK box make four. The question that threw
    // left no message behind.
    ASSERT_EQ(script::messages().size(), 4u);
    EXPECT_EQ(script::messages()[0].answer, IDNO);
    EXPECT_EQ(script::messages()[3].answer, IDOK);
    EXPECT_TRUE(contains(script::log(), "reply Yes"));
}

TEST_F(Dialogs, MissingTemplateGivesMinusOneAndTakesNoAnswer) {
    script::dialog("DIALOG_SELFILE").press(201);
    // Neither failed call takes the queued answer, so one is still pending at the end, and neither
    // may leave the owner disabled.
    EXPECT_EQ(run("NO_SUCH_TEMPLATE"), -1);
    plat::hide_dialog_template("DIALOG_SELFILE", true);
    EXPECT_EQ(run("DIALOG_SELFILE"), -1);
    // Hiding is a state of the layer and not of this test's script, so it is undone here before
    // later tests open this template.
    plat::hide_dialog_template("DIALOG_SELFILE", false);
    EXPECT_EQ(script::pending(), 1u);
    EXPECT_TRUE(script::log().empty());
    EXPECT_TRUE(plat::window_view(owner).enabled);
}

TEST_F(Dialogs, DialogUnitsAreTwoPixels) {
    plat::DialogView dv;
    plat::ControlView ok;
    script::dialog("PROG_INFO")
        .inspect([&](HWND hDlg) {
            // The views are copied while the dialog is open and compared after it has ended.
            dv = plat::dialog_view(hDlg);
            ok = plat::control_view(GetDlgItem(hDlg, 201));
        })
        .press(201);
    run("PROG_INFO");
    EXPECT_EQ(dv.caption, " ZAVRIKON INFO");
    EXPECT_EQ(dv.owner, owner);
    // The rectangles are compared as vectors because RECT has no equality of its own. At two
    // pixels a unit, the dialog's 366 by 220 pixels are 183 by 110 units, and the button's 142 by
    // 18 are 71 by 9.
    EXPECT_EQ((std::vector<LONG>{dv.rect.left, dv.rect.top, dv.rect.right, dv.rect.bottom}),
              (std::vector<LONG>{34, 64, 34 + 366, 64 + 220}));
    EXPECT_EQ((std::vector<LONG>{ok.rect.left, ok.rect.top, ok.rect.right, ok.rect.bottom}),
              (std::vector<LONG>{112, 192, 112 + 142, 192 + 18}));
    EXPECT_EQ(ok.kind, plat::ControlKind::DefPushButton);
    EXPECT_EQ(ok.text, "OK");
}

TEST_F(Dialogs, OwnerRepaintsButTakesNoCommandsWhileTheDialogRuns) {
    bool enabledDuring = true;
    int paintsBefore = 0, paintsDuring = 0;
    script::dialog("PROG_INFO")
        .inspect([&](HWND) {
            enabledDuring = plat::window_view(owner).enabled;
            paintsBefore = ownerCount(WM_PAINT);
            // The paint is only asked for in this step and counted in the next one, so it has to
            // be delivered between the two steps of a running dialog.
            InvalidateRect(owner, nullptr, TRUE);
            // A menu choice, a key and a close are all aimed at the disabled owner. They must be
            // dropped for good and not kept until the dialog is gone.
            plat::input_menu(owner, 104);
            plat::input_key(owner, 'A', plat::kModCtrl | plat::kModAlt);
            plat::input_close(owner);
        })
        .inspect([&](HWND) { paintsDuring = ownerCount(WM_PAINT); })
        .press(201);
    run("PROG_INFO");
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(paintsDuring, paintsBefore + 1) << "the owner repainted between the steps";
    EXPECT_TRUE(plat::window_view(owner).enabled);

    // Quits once the program is idle, so the loop below first delivers whatever was still waiting.
    // Only after that do zero counts prove that the input was dropped and not merely late.
    script::on_idle([] {
        PostQuitMessage(0);
        return false;
    });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(ownerCount(WM_COMMAND), 0);
    EXPECT_EQ(ownerCount(WM_KEYDOWN), 0);
    EXPECT_EQ(ownerCount(WM_CLOSE), 0);
    EXPECT_EQ(ownerCount(WM_DESTROY), 0);
}

TEST_F(Dialogs, EndDialogFromInitDialog) {
    gEndAtInit = true;
    // This press would end the dialog with 7. The result of 42 and the empty command list show
    // that the steps did not start.
    script::dialog("PROG_INFO").press(201);
    EXPECT_EQ(run("PROG_INFO"), 42);
    EXPECT_TRUE(gCommands.empty()) << "the steps never ran";
    EXPECT_TRUE(contains(script::log(), "end PROG_INFO 42"));
}

// The script's faults come out as errors, never as a hang, and leave nothing open behind.
TEST_F(Dialogs, ScriptFaultsAreErrors) {
    // Each row opens a dialog with a script that cannot answer it and names a part of the error
    // text that must appear. The row \"steps run out\" works because Escape arrives as IDCANCEL,
    // which RecordingProc ignores, so the dialog is still open after its only step.
    const struct {
        const char* name;
        const char* opens;
        std::function<void()> queue;
        const char* message;
    } cases[] = {
        {"no answer", "PROG_INFO", [] {},
         "the program opened the dialog PROG_INFO and the script has no answer"},
        {"another dialog", "PROG_INFO", [] { script::dialog("DIALOG_SELBUS").press(201); },
         "the script's next answer is for the dialog DIALOG_SELBUS"},
        {"a file answer", "PROG_INFO", [] { script::open_file("x"); },
         "the script's next answer is the open-file choice x"},
        {"steps run out", "PROG_INFO", [] { script::dialog("PROG_INFO").key(VK_ESCAPE); },
         "the dialog PROG_INFO is still open after the script's 1 steps"},
        {"no such control", "PROG_INFO", [] { script::dialog("PROG_INFO").press(999); },
         "names control 999, which the dialog PROG_INFO does not have"},
        {"not a radio", "PROG_INFO", [] { script::dialog("PROG_INFO").check(201); },
         "control 201 of the dialog PROG_INFO is not a radio button"},
        {"no matching line", "DIALOG_SELBUS",
         [] {
             script::dialog("DIALOG_SELBUS").select_if(
                 301, [](const std::string&) { return false; }, "bus 12 v");
         },
         "offers no bus 12 v"},
        {"line out of range", "DIALOG_SELBUS", [] { script::dialog("DIALOG_SELBUS").select(301, 0); },
         "list 301 of the dialog DIALOG_SELBUS has 0 lines; the script selects line 0"},
    };
    for (const auto& c : cases) {
        // A fault can leave answers unused, for instance one meant for another dialog, and they
        // would otherwise meet the next row.
        script::reset();
        c.queue();
        try {
            run(c.opens);
            // Reached only when the dialog returned without an error.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const script::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
        // DialogBox disables the owner while it runs, so the owner has to be enabled again when an
        // exception leaves that call as well.
        EXPECT_TRUE(plat::window_view(owner).enabled) << c.name;
    }
    // Afterwards a dialog runs as usual.
    script::reset();
    script::dialog("PROG_INFO").press(201);
    EXPECT_EQ(run("PROG_INFO"), 7);
}

TEST_F(Dialogs, AnExceptionFromTheProcedureTearsTheDialogDown) {
    HWND dlg = nullptr;
    script::dialog("PROG_INFO").inspect([&](HWND h) { dlg = h; }).press(201);
    // The lambda captures nothing, so it can be passed as a plain function pointer. It throws on
    // the command that the press of 201 sends, in the middle of the modal loop.
    auto thrower = [](HWND, UINT msg, WPARAM, LPARAM) -> BOOL {
        if (msg == WM_COMMAND) throw std::runtime_error("boom");
        return FALSE;
    };
    EXPECT_THROW(DialogBox(plat::instance(), "PROG_INFO", owner, thrower), std::runtime_error);
    ASSERT_NE(dlg, nullptr);
    // The handle was kept from inside the dialog. Finding no control through it shows that the
    // dialog was destroyed and not just abandoned.
    EXPECT_EQ(GetDlgItem(dlg, 201), nullptr) << "the dialog is gone";
    EXPECT_TRUE(plat::window_view(owner).enabled);
    script::dialog("PROG_INFO").press(201);
    EXPECT_EQ(run("PROG_INFO"), 7) << "and the next one runs at the top level";
}

// From inside a dialog: a colour chooser, a message box and a nested dialog each take the next
// answer in the queue.
BOOL NestingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_COMMAND) return FALSE;
    switch (wParam) {
        case 302: {
            // ChooseColor needs room for 16 custom colours, which the caller provides and keeps
            // alive during the call.
            COLORREF custom[16];
            for (auto& c : custom) c = RGB(255, 255, 255);
            CHOOSECOLOR cc{};
            cc.lStructSize = sizeof cc;
            cc.hwndOwner = hDlg;
            cc.rgbResult = RGB(1, 2, 3);
            cc.lpCustColors = custom;
            cc.Flags = CC_PREVENTFULLOPEN;
            // The failure value has its top byte set, which no RGB value has, so a cancelled
            // chooser cannot be taken for a colour.
            gCommands.push_back({ChooseColor(&cc) ? cc.rgbResult : 0xFFFFFFFF, 0});
            return TRUE;
        }
        case 202:
            MessageBox(hDlg, "inner text", "INNER", MB_OK | MB_ICONSTOP);
            // The inner dialog runs to its end before this push happens. Its RecordingProc has by
            // then recorded its own 201, so that entry stands in front of the result.
            gCommands.push_back({static_cast<WPARAM>(DialogBox(plat::instance(), "PROG_INFO", hDlg,
                                                               RecordingProc)),
                                 0});
            return TRUE;
        case 201:
            EndDialog(hDlg, 1);
            return TRUE;
        default:
            return FALSE;
    }
}

TEST_F(Dialogs, NestedDialogsChoosersAndMessageBoxes) {
    // The outer dialog's steps wait while an inner call takes the next answer in the queue.
    // Pressing 302 uses the colour and pressing 202 the answer for PROG_INFO, so those two have to
    // be queued in that order. The message box has only OK and needs no reply.
    script::dialog("DIALOG_SELBUS").press(302).press(202).press(201);
    script::color(RGB(0x12, 0x34, 0x56));
    script::dialog("PROG_INFO").press(201);
    std::vector<std::string> shown;
    script::on_message([&](const script::Message& m) { shown.push_back(m.caption + "|" + m.text); });
    EXPECT_EQ(DialogBox(plat::instance(), "DIALOG_SELBUS", owner, NestingProc), 1);
    ASSERT_EQ(gCommands.size(), 3u);
    EXPECT_EQ(gCommands[0].id, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(gCommands[1].id, 201u) << "the inner dialog's own command";
    EXPECT_EQ(gCommands[2].id, 7u) << "the inner dialog's result";
    EXPECT_EQ(shown, std::vector<std::string>{"INNER|inner text"});
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    // RGB keeps red in the lowest byte, while the log writes red first, as #123456. The inner
    // dialog's lines stand between the start and the end of the outer one.
    EXPECT_EQ(script::log(),
              (std::vector<std::string>{"dialog DIALOG_SELBUS", "color #123456",
                                        "message INNER: inner text", "dialog PROG_INFO",
                                        "end PROG_INFO 7", "end DIALOG_SELBUS 1"}));
    EXPECT_TRUE(plat::window_view(owner).enabled);
}

TEST_F(Dialogs, MessageBoxIsAnsweredOkAndLogged) {
    EXPECT_EQ(MessageBox(owner, "Sorry! Cannot add more than 4 plots", "WARNING", MB_OK | MB_ICONSTOP),
              IDOK);
    // A box without owner, text or caption must still be answered and recorded.
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
    ASSERT_EQ(script::messages().size(), 2u);
    EXPECT_EQ(script::messages()[0].caption, "WARNING");
    EXPECT_EQ(script::messages()[0].text, "Sorry! Cannot add more than 4 plots");
    EXPECT_EQ(script::log()[0], "message WARNING: Sorry! Cannot add more than 4 plots");
    EXPECT_TRUE(plat::window_view(owner).enabled);
}

TEST_F(Dialogs, ButtonCheckStateByProgram) {
    std::vector<UINT> got;
    script::dialog("DIALOG_SELFILE")
        .inspect([&](HWND hDlg) {
            CheckDlgButton(hDlg, 502, BST_CHECKED);
            CheckDlgButton(hDlg, 503, BST_CHECKED);  // the program's own check leaves the others
            got = {IsDlgButtonChecked(hDlg, 501), IsDlgButtonChecked(hDlg, 502),
                   IsDlgButtonChecked(hDlg, 503), IsDlgButtonChecked(hDlg, 999)};
        })
        .press(201);
    run("DIALOG_SELFILE");
    // Both 502 and 503 stay checked, unlike with the script's check, which clears the rest of the
    // group. The last 0 is for control 999, which does not exist and reads as unchecked.
    EXPECT_EQ(got, (std::vector<UINT>{0, 1, 1, 0}));
}

// The branch coordinate dialog redraws the chart with the dialog's own window: measuring text
// in it and repainting it must work like any window's.
TEST_F(Dialogs, ADialogCanBeMeasuredInAndRepainted) {
    // Both start at zero, so a call that fills in nothing fails the comparisons at the end.
    TEXTMETRIC tm{};
    RECT client{};
    script::dialog("DIALOG_COORDINATE")
        .inspect([&](HWND hDlg) {
            HDC hdc = GetDC(hDlg);
            ASSERT_NE(hdc, nullptr);
            GetTextMetrics(hdc, &tm);
            ReleaseDC(hDlg, hdc);
            GetClientRect(hDlg, &client);
            InvalidateRect(hDlg, nullptr, TRUE);
            // UpdateWindow paints at once, within this step. RecordingProc returns FALSE for the
            // paint, so the layer's default handling has to do it.
            UpdateWindow(hDlg);
        })
        .press(201);
    EXPECT_EQ(run("DIALOG_COORDINATE"), 7);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(client.right, 286);
    EXPECT_EQ(client.bottom, 176);
    EXPECT_FALSE(contains(script::log(), "paint")) << "only top-level windows are presented";
}

// The heap in use now, in bytes; 0 under AddressSanitizer, whose allocator keeps freed blocks in
// quarantine and reports nothing here.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    // With 0 at both measurements the growth check further down holds trivially; the check on
    // window records still counts.
    return 0;
#else
    return mallinfo2().uordblks;
#endif
}

// A long day of use: a hundred thousand dialogs opened and closed hold no more window records and
// no more memory at the end than after the first thousand, and the handles of the first dialog
// and its controls stay dead while their slots serve other windows.
TEST_F(Dialogs, AHundredThousandDialogsLeaveNothingBehind) {
    HWND firstDlg = nullptr, firstCtl = nullptr;
    int ended = 0;
    // Taken before the first dialog, as the base for the absolute limit. The later comparison with
    // records only shows that the number stopped growing.
    const size_t before = plat::user::window_records();  // the owners of the tests run before
    auto once = [&](bool first) {
        auto& a = script::dialog("DIALOG_SELFILE");
        if (first)
            a.inspect([&](HWND h) {
                firstDlg = h;
                firstCtl = GetDlgItem(h, 501);
            });
        a.check(502).press(201);
        // Adds 1 for each dialog that returned 7, so a single wrong result among them shows in the
        // total.
        ended += run("DIALOG_SELFILE") == 7;
        gCommands.clear();
    };
    once(true);
    // The first thousand let tables and buffers grow to their working size, so that the figures
    // taken after them are a steady level.
    for (int i = 1; i < 1000; i++) once(false);
    script::log().clear();
    const size_t records = plat::user::window_records();
    const size_t heap = heapInUse();
    for (int i = 1000; i < 100000; i++) {
        once(false);
        // Clearing after every thousand keeps the log from growing past what the first thousand
        // needed, so that it does not count as growth of the heap.
        if (i % 1000 == 0) script::log().clear();  // the script's own log, not the layer's
    }
    script::log().clear();
    EXPECT_EQ(ended, 100000);
    EXPECT_EQ(plat::user::window_records(), records);
    // Counts 6 records a dialog, so up to 12 may remain above the starting number.
    EXPECT_LE(plat::user::window_records(), before + 2 * 6) << "at most two dialogs' worth";
    // The allowance of 64 KiB is spread over 99,000 dialogs, less than one byte each, so even the
    // smallest leak per dialog would exceed it.
    EXPECT_LT(heapInUse(), heap + 64 * 1024) << "the heap grew with the dialogs";

    ASSERT_NE(firstDlg, nullptr);
    ASSERT_NE(firstCtl, nullptr);
    // From here on the first dialog's handles are tried in each call that takes one. They must be
    // refused with null, zero or an empty view, and must not reach the window that now uses the
    // same slot.
    EXPECT_EQ(plat::user::known(firstDlg), nullptr);
    EXPECT_EQ(plat::user::known(firstCtl), nullptr);
    EXPECT_EQ(GetDlgItem(firstDlg, 501), nullptr);
    EXPECT_EQ(IsDlgButtonChecked(firstDlg, 502), 0u);
    EXPECT_EQ(SendDlgItemMessage(firstDlg, 501, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(plat::control_view(firstCtl).id, 0);
    EXPECT_TRUE(plat::dialog_view(firstDlg).caption.empty());
    EXPECT_FALSE(DestroyWindow(firstDlg));
    EndDialog(firstDlg, 3);  // nothing to end
    // The owner lived through it all.
    EXPECT_NE(plat::user::live(owner), nullptr);
}

}  // namespace
