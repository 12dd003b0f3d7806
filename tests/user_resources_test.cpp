// The resource script parses into the templates, menu, keys and icon the program is built on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "resources.h"
#include "win16.h"

namespace {

// Matches the whole text and returns the first hit in template order, or null, so callers assert
// on the result before reading it. The pointer leads into the template's own controls and lasts
// only as long as they do.
const plat::ControlTemplate* find_control(const plat::DialogTemplate& d, const std::string& text) {
    for (const auto& c : d.controls)
        if (c.text == text) return &c;
    return nullptr;
}

const plat::ControlTemplate* find_id(const plat::DialogTemplate& d, int id) {
    for (const auto& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// The error text is compared first, so a script that fails to parse reports its reason ahead of
// the counts. The counts are exact: adding or removing a dialog, menu, accelerator table or icon
// means changing them here.
TEST(Resources, EmbeddedScriptParses) {
    EXPECT_EQ(plat::resources_error(), "");
    const auto& r = plat::resources();
    EXPECT_EQ(r.dialogs.size(), 7u);
    EXPECT_EQ(r.menus.size(), 1u);
    EXPECT_EQ(r.accelerators.size(), 1u);
    EXPECT_EQ(r.icons.size(), 1u);
}

// Controls are taken by position here, so their order in the script matters: the title comes first
// and OK seventh. The fatal check on the count keeps those indexes within the list.
TEST(Resources, AboutBoxTemplate) {
    const plat::DialogTemplate* d = plat::resources().dialog("PROG_INFO");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, " ZAVRIKON INFO");
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{17, 32, 183, 110}));
    EXPECT_EQ(d->fontSize, 10);
    EXPECT_EQ(d->fontName, "System");
    // Masking and then comparing demands that all the named flags are set and ignores the rest. A
    // plain truth test would pass with only one of them.
    EXPECT_EQ(d->style & (DS_MODALFRAME | WS_CAPTION | WS_SYSMENU),
              static_cast<DWORD>(DS_MODALFRAME | WS_CAPTION | WS_SYSMENU));
    ASSERT_EQ(d->controls.size(), 7u);
    const auto& title = d->controls[0];
    EXPECT_EQ(title.text, "ZAVRIKON  v 2.0");
    EXPECT_EQ(title.kind, plat::ControlKind::Static);
    // The low two bits hold the text alignment as a number, 0 for left, 1 for centred and 2 for
    // right, so they are masked out and compared, not tested as flags.
    EXPECT_EQ(title.style & 3, static_cast<DWORD>(SS_CENTER));
    EXPECT_EQ(title.id, -1);
    EXPECT_EQ((std::vector<int>{title.x, title.y, title.cx, title.cy}),
              (std::vector<int>{17, 10, 150, 19}));
    const auto& ok = d->controls[6];
    EXPECT_EQ(ok.kind, plat::ControlKind::DefPushButton);
    EXPECT_EQ(ok.id, 201);
    EXPECT_EQ((std::vector<int>{ok.x, ok.y, ok.cx, ok.cy}), (std::vector<int>{56, 96, 71, 9}));
}

TEST(Resources, FileTypeTemplateRadioGroup) {
    const plat::DialogTemplate* d = plat::resources().dialog("DIALOG_SELFILE");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "FILE TYPE");
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{23, 27, 129, 77}));
    ASSERT_EQ(d->controls.size(), 5u);
    EXPECT_EQ(d->controls[0].id, 101);
    EXPECT_EQ(d->controls[0].text, "");
    // WS_GROUP opens a group that runs up to the next control with the flag. The static text opens
    // it and the three radio buttons follow without the flag, so picking one of these automatic
    // buttons clears the other two.
    EXPECT_TRUE(d->controls[0].style & WS_GROUP);
    const struct {
        int id;
        const char* text;
        int y;
    } radios[] = {{501, "Isoln", 18}, {502, "Vsoln", 33}, {503, "Zbus", 48}};
    for (const auto& r : radios) {
        const auto* c = find_id(*d, r.id);
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->kind, plat::ControlKind::AutoRadioButton);
        EXPECT_EQ(c->text, r.text);
        EXPECT_EQ((std::vector<int>{c->x, c->y, c->cx, c->cy}), (std::vector<int>{25, r.y, 32, 10}));
        EXPECT_FALSE(c->style & WS_GROUP) << "the radio buttons share the static text's group";
    }
    const auto* ok = find_id(*d, 201);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->kind, plat::ControlKind::DefPushButton);
    EXPECT_TRUE(ok->style & WS_TABSTOP);
    EXPECT_EQ((std::vector<int>{ok->x, ok->y, ok->cx, ok->cy}), (std::vector<int>{75, 18, 30, 41}));
}

TEST(Resources, SelectionAndCoordinateTemplates) {
    const auto& r = plat::resources();
    const plat::DialogTemplate* bus = r.dialog("DIALOG_SELBUS");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->caption, "Select Node");
    EXPECT_EQ((std::vector<int>{bus->x, bus->y, bus->cx, bus->cy}),
              (std::vector<int>{11, 23, 161, 111}));
    const auto* list = find_id(*bus, 301);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, plat::ControlKind::ListBox);
    EXPECT_EQ(list->style & (LBS_SORT | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER),
              static_cast<DWORD>(LBS_SORT | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER));
    EXPECT_EQ((std::vector<int>{list->x, list->y, list->cx, list->cy}),
              (std::vector<int>{8, 6, 103, 100}));
    const auto* color = find_control(*bus, "Color ...");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->id, 302);
    EXPECT_EQ(color->kind, plat::ControlKind::PushButton);
    EXPECT_EQ((std::vector<int>{color->x, color->y}), (std::vector<int>{118, 89}));

    const plat::DialogTemplate* coord = r.dialog("DIALOG_COORDINATE");
    ASSERT_NE(coord, nullptr);
    EXPECT_EQ(coord->caption, "Change Coordinate");
    EXPECT_EQ((std::vector<int>{coord->x, coord->y, coord->cx, coord->cy}),
              (std::vector<int>{25, 23, 143, 88}));
    const auto* cycles = find_id(*coord, 401);
    ASSERT_NE(cycles, nullptr);
    EXPECT_TRUE(cycles->style & LBS_SORT);
    // The bus list above must have a scroll bar and this one must not. Absence needs its own
    // check, since a mask of wanted flags says nothing about extra ones.
    EXPECT_FALSE(cycles->style & WS_VSCROLL);
    EXPECT_EQ((std::vector<int>{cycles->x, cycles->y, cycles->cx, cycles->cy}),
              (std::vector<int>{52, 15, 24, 66}));
    const auto* label = find_control(*coord, "Cycles");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ((std::vector<int>{label->x, label->y, label->cx, label->cy}),
              (std::vector<int>{53, 5, 23, 9}));
}

TEST(Resources, BranchSelectionTemplateFoundWithoutRegardToCase) {
    const plat::DialogTemplate* d = plat::resources().dialog("DIALOG_i_SELBUS");
    ASSERT_NE(d, nullptr);
    // Equal pointers show that both spellings reach one stored template, not two that look alike.
    EXPECT_EQ(d, plat::resources().dialog("DIALOG_I_SELBUS"));
    EXPECT_EQ(d->caption, "Select Bus");
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{10, 25, 233, 123}));
    EXPECT_EQ(d->fontSize, 0) << "the default dialog font";
    const auto* list = find_id(*d, 303);
    ASSERT_NE(list, nullptr);
    DWORD want = LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    EXPECT_EQ(list->style & want, want);
    EXPECT_EQ((std::vector<int>{list->x, list->y, list->cx, list->cy}),
              (std::vector<int>{8, 19, 173, 99}));
    // The run of blanks between the two column titles is part of the text: one more or fewer gives
    // null and ends the test at the assertion.
    const auto* heading = find_control(*d, "From Bus                            To Bus");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->style & 3, static_cast<DWORD>(SS_LEFT));
    EXPECT_EQ((std::vector<int>{heading->x, heading->y, heading->cx, heading->cy}),
              (std::vector<int>{15, 5, 156, 9}));
}

TEST(Resources, DataErrorTemplate) {
    const plat::DialogTemplate* d = plat::resources().dialog("zero_found");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "DATA ERROR FOUND");
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{7, 37, 183, 54}));
    // The longer text ends with the very words of the shorter one. find_control tells them apart
    // because it compares whole strings; a substring search for the second could stop at the
    // first.
    const auto* upper = find_control(
        *d, "The selection has either zero or infinite impedance and will not be plotted");
    const auto* lower = find_control(*d, "impedance and will not be plotted");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ((std::vector<int>{upper->x, upper->y, upper->cx, upper->cy}),
              (std::vector<int>{20, 13, 150, 8}));
    EXPECT_EQ((std::vector<int>{lower->x, lower->y}), (std::vector<int>{20, 23}));
    const auto* ok = find_id(*d, 201);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->kind, plat::ControlKind::DefPushButton);
    EXPECT_EQ((std::vector<int>{ok->x, ok->y, ok->cx, ok->cy}), (std::vector<int>{57, 40, 71, 9}));
}

// The Limits dialog: its standards in one radio group, and two edit controls, which have no text.
TEST(Resources, LimitsTemplateWithItsFields) {
    const plat::DialogTemplate* d = plat::resources().dialog("DIALOG_LIMITS");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "Limits");
    for (int id : {605, 606}) {
        const auto* e = find_id(*d, id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->kind, plat::ControlKind::Edit);
        EXPECT_EQ(e->text, "");
        EXPECT_EQ(e->style & (WS_BORDER | WS_TABSTOP | WS_VISIBLE), static_cast<DWORD>(WS_BORDER | WS_TABSTOP | WS_VISIBLE));
    }
    EXPECT_EQ((std::vector<int>{find_id(*d, 605)->x, find_id(*d, 605)->y, find_id(*d, 605)->cx, find_id(*d, 605)->cy}),
              (std::vector<int>{48, 68, 42, 12}));
    // Together with the check on 605 this fixes both ends of the group: 601 opens it, and 605
    // opens the next one, so it ends before the first field.
    EXPECT_TRUE(find_id(*d, 601)->style & WS_GROUP);
    EXPECT_TRUE(find_id(*d, 605)->style & WS_GROUP) << "the fields end the standards' group";

    plat::ResourceSet set;
    std::string error;
    // An edit control takes no caption, so the string stands where the id is expected. That
    // statement is on the script's third line, which the error has to name.
    const char bad[] = "D DIALOG 0, 0, 10, 10\nBEGIN\n    EDITTEXT \"text\", 5, 0, 0, 5, 5\nEND\n";
    EXPECT_FALSE(plat::parse_resources(bad, sizeof bad - 1, &set, &error));
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

TEST(Resources, MenuItems) {
    const MenuData* m = plat::resources().menu("zavrik");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->popups.size(), 2u);
    // Popups and items are flattened into one list of path and id, so a single comparison covers
    // the nesting, the order, the ids and any extra or missing item.
    std::vector<std::pair<std::string, int>> items;
    for (const auto& p : m->popups)
        for (const auto& i : p.items) items.emplace_back(p.text + "/" + i.text, i.id);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"&File/&Open", 101},
                                                               {"&File/&Export", 102},
                                                               {"&File/E&xit", 103},
                                                               {"&Plot/&Add", 104},
                                                               {"&Plot/&Delete", 105},
                                                               {"&Plot/&Redraw", 106},
                                                               {"&Plot/&Coordinate", 107},
                                                               {"&Plot/&Spectrum", 108},
                                                               {"&Plot/&Limits ...", 109}}));
}

// The final comparison covers order and length, so it also fixes which commands have no key:
// Export (102), Spectrum (108) and Limits (109).
TEST(Resources, AcceleratorKeys) {
    const AccelTable* t = plat::resources().accel("ZAVRIK");
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<int, int>> keys;
    for (const auto& e : t->entries) {
        EXPECT_TRUE(e.ctrl && e.alt && !e.shift) << e.id;
        keys.emplace_back(e.key, e.id);
    }
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{
                        {'O', 101}, {'X', 103}, {'A', 104}, {'D', 105}, {'R', 106}, {'C', 107}}));
}

TEST(Resources, IconIs32By32In16Colours) {
    const IconData* icon = plat::resources().icon("ZAVRIK");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    // index and rgb run in parallel, one entry per pixel, 1024 each. Both sizes are fatal checks
    // because the loop walks index and reads rgb at the same position.
    ASSERT_EQ(icon->index.size(), 32u * 32u);
    ASSERT_EQ(icon->rgb.size(), 32u * 32u);
    std::set<int> used;
    for (size_t i = 0; i < icon->index.size(); ++i) {
        ASSERT_LT(icon->index[i], 16);
        EXPECT_EQ(icon->rgb[i], plat::standard_color(icon->index[i]));
        used.insert(icon->index[i]);
    }
    EXPECT_GE(used.size(), 4u) << "a picture, not a blank";
    EXPECT_EQ(icon->rgb[0], RGB(0, 0, 128)) << "the top-left pixel is the dark blue frame";
}

TEST(Resources, MissingNamesAndIntegerNames) {
    const auto& r = plat::resources();
    EXPECT_EQ(r.dialog("NO_SUCH_DIALOG"), nullptr);
    EXPECT_EQ(r.dialog(nullptr), nullptr);
    // MAKEINTRESOURCE puts a number where a name's address would be. The lookup has to recognise
    // that before it reads characters, or it would read from address 201.
    EXPECT_EQ(r.dialog(MAKEINTRESOURCE(201)), nullptr);
    EXPECT_EQ(r.menu("PROG_INFO"), nullptr) << "names are looked up per type";
}

// Hiding outlasts the call, so it must be turned off again here or later tests would miss the
// dialog. The checks are non-fatal, so the second call runs even when the first check fails. The
// two calls spell the name differently and must still mean the same template.
TEST(Resources, HiddenTemplateCannotBeFound) {
    plat::hide_dialog_template("dialog_selfile", true);
    EXPECT_EQ(plat::resources().dialog("DIALOG_SELFILE"), nullptr);
    plat::hide_dialog_template("DIALOG_SELFILE", false);
    EXPECT_NE(plat::resources().dialog("DIALOG_SELFILE"), nullptr);
}

TEST(Resources, ErrorsNameTheLineAndTheFault) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"A DIALOG 1, 2, 3\nBEGIN\nEND\n", "line 2: expected ','"},
        {"A DIALOG 1, 2, 3, 4\nSTYLE WS_POPUP | WS_NOPE\nBEGIN\nEND\n", "line 2: unknown style 'WS_NOPE'"},
        {"A DIALOG 1, 2, 3, 4\nBEGIN\n  BUTTON \"x\", 1, 2, 3, 4, 5\nEND\n",
         "line 3: unknown control 'BUTTON'"},
        {"A DIALOG 1, 2, 3, 4\nBEGIN\n  LTEXT \"open, 1, 2, 3, 4, 5\nEND\n",
         "line 3: a string runs to the end of its line"},
        {"A MENU\nBEGIN\n  POPUP \"&F\"\n  BEGIN\n    MENUITEM \"&O\" 101\n  END\nEND\n",
         "line 5: expected ',', found the number 101"},
        {"A ACCELERATORS\nBEGIN\n  \"O\", 101, CONTROL\nEND\n",
         "line 3: only VIRTKEY accelerators are supported"},
        {"A ICON 2, 2\nBEGIN\n  \"0F\"\n  \"0\"\nEND\n", "line 4: an icon row has 1 pixels, not 2"},
        {"A ICON 2, 2\nBEGIN\n  \"0G\"\n  \"00\"\nEND\n", "line 3: 'G' is not a colour index"},
        {"A ICON 2, 2\nBEGIN\n  \"00\"\nEND\n", "line 4: the icon has 1 rows, not 2"},
        {"A BITMAP\n", "line 1: unknown resource type 'BITMAP'"},
        {"A MENU\nBEGIN\nEND\na menu\nBEGIN\nEND\n", "line 4: MENU a is defined twice"},
        {"A DIALOG 1, 2, 3, 4\nBEGIN\n", "found the end of the script"},
    };
    for (const auto& c : cases) {
        plat::ResourceSet set;
        std::string error;
        EXPECT_FALSE(plat::parse_resources(c.script, std::strlen(c.script), &set, &error)) << c.script;
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
        // A failed parse leaves no dialog or menu behind. The repeated menu shows it best: the
        // first MENU A was complete when the second failed, and still must not reach the set.
        EXPECT_TRUE(set.dialogs.empty() && set.menus.empty());
    }
}

TEST(Resources, StringsKeepQuotesAndBlanks) {
    // Once C++ has read the literal, the parser sees a doubled quote mark on each side of hi,
    // which stands for one, and a backslash followed by t, which it turns into a tab.
    const char* script =
        "X DIALOG 0, 0, 10, 10\nCAPTION \"  say \"\"hi\"\"  \"\nBEGIN\n"
        "  RTEXT \"a\\tb\", -1, 0, 0, 1, 1, 0x10000\nEND\n";
    plat::ResourceSet set;
    std::string error;
    ASSERT_TRUE(plat::parse_resources(script, std::strlen(script), &set, &error)) << error;
    ASSERT_EQ(set.dialogs.size(), 1u);
    EXPECT_EQ(set.dialogs[0].caption, "  say \"hi\"  ");
    ASSERT_EQ(set.dialogs[0].controls.size(), 1u);
    EXPECT_EQ(set.dialogs[0].controls[0].text, "a\tb");
    // The numeric style is combined with RTEXT's own alignment and does not replace it: 0x10000
    // with 2 gives 0x10002 under the mask.
    EXPECT_EQ(set.dialogs[0].controls[0].style & 0x10003, static_cast<DWORD>(0x10000 | SS_RIGHT));
}
