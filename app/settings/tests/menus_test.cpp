/*
 * Builds the application menus from the copy catalog and checks their shape, the shortcut shown
 * beside each item and the commands they hand on. Shortcuts are not stored in the menus: they are
 * worked out from an item and a set of effective bindings, so the same menus can be tested against
 * the default keys and against a user's overrides. The commands gathered from the items are then
 * turned into key bindings, which leaves out those without a key to show.
 */
#include <gtest/gtest.h>

#include "app/settings/keybindings.h"
#include "app/settings/menus/menus.h"
#include "app/settings/shortcuts/shortcuts.h"

namespace {

using namespace quillon::app;

// The shortcut each item shows: "" for none, "-" for a separator.
std::vector<std::string> shortcuts_of(const settings::menus::Menu& menu, const settings::EffectiveBindings& bindings) {
    // One entry per item, separators included, so that positions in the result match positions in
    // the menu.
    std::vector<std::string> out;
    for (const settings::menus::MenuItem& item : menu.items)
        out.push_back(item.kind == settings::menus::MenuItemKind::Separator
                          ? "-"
                          : settings::menus::menu_item_shortcut(bindings, item).value_or(""));
    return out;
}

// Returns the first item with the label in menu order, which matters for a label such as "About
// Quillon" that stands in two menus. The reference points into menus, so the caller must keep that
// vector alive.
const settings::menus::MenuItem& item_labelled(const std::vector<settings::menus::Menu>& menus,
                                               std::string_view label) {
    for (const settings::menus::Menu& menu : menus)
        for (const settings::menus::MenuItem& item : menu.items)
            if (item.label == label) return item;
    ADD_FAILURE() << "no item " << label;
    // Static, so that the reference returned for an unknown label is still valid after the
    // function ends.
    static const settings::menus::MenuItem none;
    return none;
}

TEST(AppMenus, SevenMenusInOrder) {
    const std::vector<settings::menus::Menu> menus = settings::menus::build_app_menus(settings::load_copy_catalog());
    // Stops the test on a wrong count, because the loop and the fixed indexes below would
    // otherwise read past the end of shape or of menus.
    ASSERT_EQ(menus.size(), 7u);
    // The counts include separators: the 13 of the first menu are ten items and three separators.
    const std::pair<std::string_view, std::size_t> shape[] = {
        {"Quillon", 13}, {"File", 26}, {"Edit", 14}, {"View", 17}, {"Go", 9}, {"Window", 11}, {"Help", 6}};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i].name, shape[i].first);
        EXPECT_EQ(menus[i].items.size(), shape[i].second) << menus[i].name;
    }
    const settings::menus::Menu& app = menus[0];
    EXPECT_EQ(app.items.front().label, "About Quillon");
    EXPECT_EQ(app.items.back().label, "Quit Quillon");
    EXPECT_EQ(app.items[6].label, "Services");
    EXPECT_EQ(app.items[6].system, settings::menus::SystemMenu::Services);
    EXPECT_EQ(item_labelled(menus, "Hide Quillon").command, settings::command_named("hide_app"));
    EXPECT_EQ(menus[6].items.back().label, "About Quillon");
    EXPECT_EQ(menus[1].items[7].label, "Quick View");
    EXPECT_EQ(menus[4].items[6].label, "Show in File Manager");
    EXPECT_EQ(item_labelled(menus, "Details View").command, settings::command_named("view_details"));
}

TEST(AppMenus, ItemsShowTheirCommandsFirstCtrlKey) {
    const std::vector<settings::menus::Menu> menus = settings::menus::build_app_menus(settings::load_copy_catalog());
    // No overrides, so these are the default keys.
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // One row per menu and one entry per item, both in menu order. An item added to a menu shifts
    // the entries after it and needs its own entry here.
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "-", "cmd-,", "cmd-/", "-", "", "-", "", "", "", "-", "ctrl-q"},
        {"cmd-t",
         "cmd-shift-n",
         "cmd-alt-shift-n",
         "-",
         "cmd-o",
         "cmd-shift-o",
         "cmd-shift-t",
         "",
         "cmd-i",
         "-",
         "",
         "cmd-d",
         "cmd-alt-n",
         "cmd-alt-z",
         "cmd-alt-shift-k",
         "",
         "cmd-alt-shift-t",
         "cmd-shift-c",
         "-",
         "cmd-backspace",
         "cmd-alt-backspace",
         "cmd-alt-shift-backspace",
         "cmd-shift-backspace",
         "-",
         "ctrl-w",
         "cmd-alt-w"},
        {"cmd-z", "cmd-shift-z", "-", "cmd-x", "cmd-c", "cmd-v", "cmd-alt-v", "cmd-a", "-", "cmd-alt-c",
         "cmd-alt-shift-c", "-", "cmd-f", "cmd-shift-p"},
        {"cmd-alt-1", "cmd-alt-2", "cmd-alt-3", "cmd-alt-4", "cmd-=", "cmd--", "-", "cmd-shift-s", "cmd-g",
         "cmd-shift-.", "-", "cmd-alt-s", "ctrl-tab", "cmd-shift-l", "ctrl-`", "-", "cmd-shift-a"},
        {"cmd-[", "cmd-]", "-", "cmd-shift-g", "cmd-k", "-", "cmd-r", "cmd-alt-t", "cmd-e"},
        {"", "", "-", "cmd-shift-]", "cmd-shift-[", "cmd-alt-left", "cmd-alt-right", "cmd-shift-j", "cmd-alt-shift-s",
         "", ""},
        {"cmd-/", "cmd-alt-shift-/", "-", "", "", ""},
    };
    for (std::size_t i = 0; i < menus.size(); ++i)
        EXPECT_EQ(shortcuts_of(menus[i], bindings), expected[i]) << menus[i].name;

    std::size_t commands = 0;
    for (const settings::menus::Menu& menu : menus) commands += settings::menus::menu_command_codes(menu.items).size();
    std::vector<settings::CommandId> all;
    for (const settings::menus::Menu& menu : menus)
        for (const settings::CommandId c : settings::menus::menu_command_codes(menu.items)) all.push_back(c);
    // The commands of all menus go in as one list in menu order, and a command without a key to
    // show is dropped from the result.
    const std::vector<settings::menus::MenuKeyBinding> keyed = settings::menus::menu_key_bindings(bindings, all);
    EXPECT_EQ(all.size(), commands);
    EXPECT_EQ(keyed.size(), all.size() - 5);  // Quick View, Rename, Tags…, and the two F5/F6 items
    // Menu order is kept, so the first binding belongs to the first item that shows a key, the
    // fourth of the first menu.
    EXPECT_EQ(keyed.front(), (settings::menus::MenuKeyBinding{"cmd-,", settings::command_named("settings")}));
}

TEST(AppMenus, ShortcutsFollowTheUsersKeys) {
    const std::vector<settings::menus::Menu> menus = settings::menus::build_app_menus(settings::load_copy_catalog());
    // Works the bindings out afresh from the given overrides on each call, so no case sees the
    // keys of another, while the menus themselves stay the same.
    const auto shown = [&](const settings::KeyOverrides& keys, std::string_view label) {
        return settings::menus::menu_item_shortcut(settings::effective_bindings(keys), item_labelled(menus, label))
            .value_or("");
    };
    EXPECT_EQ(shown({{"open_selected", {"alt-o"}}}, "Open"), "");
    EXPECT_EQ(shown({{"open_selected", {"alt-o", "cmd-o"}}}, "Open"), "");  // only the first key counts
    EXPECT_EQ(shown({{"delete_selection", {}}}, "Move to Trash"), "");
    // The command has a second row, delete_key. With the main row left empty the item shows the
    // key of the second one, so clearing delete_selection alone does not always clear the
    // shortcut.
    EXPECT_EQ(shown({{"delete_selection", {}}, {"delete_key", {"ctrl-delete"}}}, "Move to Trash"), "ctrl-delete");
    EXPECT_EQ(shown({{"undo", {}}}, "Undo"), "");
    EXPECT_EQ(shown({{"rename", {"cmd-shift-r"}}}, "Rename"), "cmd-shift-r");
    // Super is held as ctrl, wherever it stands; a key merely containing "ctrl-" is not.
    EXPECT_EQ(shown({{"open_selected", {"super-o"}}}, "Open"), "super-o");
    EXPECT_EQ(shown({{"rename", {"shift-super-r"}}}, "Rename"), "shift-super-r");

    // Gives every row outside the search field an empty list of keys. Quit and Close Tab still
    // show ctrl-q and ctrl-w after that, while New Tab loses its key like an ordinary command.
    settings::KeyOverrides everything;
    for (const settings::CommandRow& row : settings::binding_rows())
        if (row.scope != settings::BindingScope::SearchField)
            settings::shortcuts::set_shortcut(everything, row.name, {});
    EXPECT_EQ(shown(everything, "Quit Quillon"), "ctrl-q");
    EXPECT_EQ(shown(everything, "Close Tab"), "ctrl-w");
    EXPECT_EQ(shown(everything, "New Tab"), "");
}

TEST(AppMenus, CommandCodesIncludeSubmenus) {
    settings::menus::MenuItem inner;
    inner.kind = settings::menus::MenuItemKind::Action;
    inner.command = settings::command_named("view_grid");
    settings::menus::MenuItem submenu;
    submenu.kind = settings::menus::MenuItemKind::Submenu;
    submenu.items = {inner};
    settings::menus::MenuItem first;
    first.kind = settings::menus::MenuItemKind::Action;
    first.command = settings::command_named("go_back");
    settings::menus::MenuItem quit;
    quit.kind = settings::menus::MenuItemKind::Action;
    quit.command = settings::command_named("quit");
    // The walk goes into the submenu where it stands, so view_grid follows go_back. The
    // default-made item adds nothing, and quit is left out of the list although it is an action
    // with a command.
    const std::vector<settings::menus::MenuItem> items = {first, settings::menus::MenuItem{}, submenu, quit};
    EXPECT_EQ(
        settings::menus::menu_command_codes(items),
        (std::vector<settings::CommandId>{settings::command_named("go_back"), settings::command_named("view_grid")}));
}

}  // namespace
