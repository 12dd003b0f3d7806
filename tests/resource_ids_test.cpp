// The resource script numbers its menu items, keys and controls as src/ZVRESID.h names them: the
// script writes plain numbers, so a number changed on one side only is caught here.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZVRESID.h"
#include "resources.h"

namespace {

// Both halves flatten a resource into a vector of pairs and compare it whole with a literal list,
// so a missing, extra, renumbered or reordered entry fails, not just a wrong number.
TEST(ResourceIds, MenuItemsAndKeysSendTheCommandsTheProgramKnows) {
    const MenuData* m = plat::resources().menu("ZAVRIK");
    // ASSERT rather than EXPECT: it leaves the test at once on a null menu, which the loop below
    // would otherwise dereference.
    ASSERT_NE(m, nullptr);
    // Items of all popups go into one list in menu order. Which popup an item came from is not
    // kept, so this comparison does not check the grouping.
    std::vector<std::pair<std::string, int>> items;
    for (const auto& p : m->popups)
        for (const auto& i : p.items) items.emplace_back(i.text, i.id);
    // The text is compared with its ampersand, so moving a mnemonic letter fails here too. A new
    // menu item needs its row at the matching place.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{
                         {"&Open", IDM_OPEN}, {"&Export", IDM_EXPORT}, {"E&xit", IDM_EXIT},
                         {"&Add", IDM_ADD}, {"&Delete", IDM_DELETE}, {"&Redraw", IDM_REDRAW},
                         {"&Coordinate", IDM_COORDINATE}, {"&Spectrum", IDM_SPECTRUM},
                         {"&Limits ...", IDM_LIMITS}}));
    const AccelTable* t = plat::resources().accel("ZAVRIK");
    ASSERT_NE(t, nullptr);
    // Only the key and the command number are compared, in table order; Export, Spectrum and
    // Limits are expected to have no key.
    std::vector<std::pair<int, int>> keys;
    for (const auto& e : t->entries) keys.emplace_back(e.key, e.id);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'O', IDM_OPEN},
                                                      {'X', IDM_EXIT},
                                                      {'A', IDM_ADD},
                                                      {'D', IDM_DELETE},
                                                      {'R', IDM_REDRAW},
                                                      {'C', IDM_COORDINATE}}));
}

// Every control the program addresses, by template and by what it is; and no button, radio
// button or list box in any template that the program has no name for.
TEST(ResourceIds, EveryControlThatTheProgramAddressesHasItsNumber) {
    using plat::ControlKind;
    // The table serves both directions: the first loop looks up each row in the resources, and the
    // rows it finds become the set that the second loop checks the resources against.
    const struct {
        const char* dialog;
        ControlKind kind;
        const char* text;  // a list box has none
        int id;
        // V-Scale and Cycles are both list boxes with empty text, so swapping their two numbers
        // would pass on kind and text alone. The label before each one exposes the swap.
        const char* after = nullptr;  // the static text just before it, where that tells it apart
    } named[] = {
        {"PROG_INFO", ControlKind::DefPushButton, "OK", IDD_OK},
        {"ZERO_FOUND", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_SELFILE", ControlKind::AutoRadioButton, "Isoln", IDD_ISOLN},
        {"DIALOG_SELFILE", ControlKind::AutoRadioButton, "Vsoln", IDD_VSOLN},
        {"DIALOG_SELFILE", ControlKind::AutoRadioButton, "Zbus", IDD_ZSOLN},
        {"DIALOG_SELFILE", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_SELBUS", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_SELBUS", ControlKind::PushButton, "Cancel", IDD_CANCEL},
        {"DIALOG_SELBUS", ControlKind::PushButton, "Color ...", IDD_COLOR},
        {"DIALOG_SELBUS", ControlKind::ListBox, "", IDD_BUSLIST},
        {"DIALOG_COORDINATE", ControlKind::ListBox, "", IDD_VSCALE, "V-Scale"},
        {"DIALOG_COORDINATE", ControlKind::ListBox, "", IDD_CYCLES, "Cycles"},
        {"DIALOG_COORDINATE", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_COORDINATE", ControlKind::PushButton, "Cancel", IDD_CANCEL},
        {"DIALOG_COORDINATE", ControlKind::PushButton, "Color ...", IDD_COLOR},
        {"DIALOG_I_SELBUS", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_I_SELBUS", ControlKind::PushButton, "Cancel", IDD_CANCEL},
        {"DIALOG_I_SELBUS", ControlKind::PushButton, "Color ...", IDD_COLOR},
        {"DIALOG_I_SELBUS", ControlKind::ListBox, "", IDD_BRANCHLIST},
        {"DIALOG_LIMITS", ControlKind::AutoRadioButton, "None", IDD_LIMITS_NONE},
        {"DIALOG_LIMITS", ControlKind::AutoRadioButton, "IEEE 519-2014", IDD_LIMITS_IEEE2014},
        {"DIALOG_LIMITS", ControlKind::AutoRadioButton, "IEEE 519-2022", IDD_LIMITS_IEEE2022},
        {"DIALOG_LIMITS", ControlKind::AutoRadioButton, "EN 50160", IDD_LIMITS_EN50160},
        {"DIALOG_LIMITS", ControlKind::Edit, "", IDD_LIMITS_KV, "Bus kV"},
        {"DIALOG_LIMITS", ControlKind::Edit, "", IDD_LIMITS_ISCIL, "Isc/IL"},
        {"DIALOG_LIMITS", ControlKind::DefPushButton, "OK", IDD_OK},
        {"DIALOG_LIMITS", ControlKind::PushButton, "Cancel", IDD_CANCEL},
    };
    // Keyed by template and number together, because numbers such as IDD_OK recur in several
    // templates.
    std::set<std::pair<std::string, int>> seen;
    for (const auto& n : named) {
        SCOPED_TRACE(std::string(n.dialog) + " " + n.text + " " + std::to_string(n.id));
        const plat::DialogTemplate* d = plat::resources().dialog(n.dialog);
        ASSERT_NE(d, nullptr);
        size_t at = 0;
        while (at < d->controls.size() && d->controls[at].id != n.id) ++at;
        // The search stops at the first control with the number, or at size() when there is none,
        // so this must hold before controls[at] is read.
        ASSERT_LT(at, d->controls.size()) << "no control has the program's number";
        EXPECT_EQ(d->controls[at].kind, n.kind);
        EXPECT_EQ(d->controls[at].text, n.text);
        if (n.after) {
            // With at == 0 the unsigned at - 1 would wrap round to a huge index.
            ASSERT_GT(at, 0u);
            EXPECT_EQ(d->controls[at - 1].text, n.after);
        }
        seen.emplace(d->name, n.id);
    }
    // The statics are only read (the kinds' frame has a number the program never uses).
    for (const auto& d : plat::resources().dialogs) {
        // The reverse check: a control of any kind but Static, edit fields included, fails unless
        // a row above names its template and number.
        for (const auto& c : d.controls) {
            if (c.kind == ControlKind::Static) continue;
            EXPECT_TRUE(seen.count({d.name, c.id}))
                << d.name << " control " << c.id << " \"" << c.text << "\" has no name in ZVRESID.h";
        }
    }
}

}  // namespace
