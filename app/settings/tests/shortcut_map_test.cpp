// The shortcut map's groups, folded runs, columns and key caps, and the palette's command
// table and helpers that need no files.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/settings/keybindings.h"
#include "app/settings/menus/menus.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/shortcuts/shortcut_map.h"

namespace {

using namespace quillon::app;

// The function-local static loads the copy catalog on the first call and keeps it until exit, so
// every test shares one instance and the load cost is paid once. It is handed out as const because
// a change made by one test would leak into the next.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Runs the same two steps for every folding and filter test: overrides are laid over the default
// bindings, then the result is grouped, folded and filtered. Passing `{}` gives the plain
// defaults, and an empty filter hides nothing.
std::vector<settings::shortcuts::MapSection> sections(const settings::KeyOverrides& overrides,
                                                      std::string_view filter) {
    return settings::shortcuts::shortcut_map_sections(settings::effective_bindings(overrides), catalog(), filter,
                                                      settings::shortcuts::kShortcutGroups);
}

// Returns a pointer into the caller's vector, so that vector must be a named variable that
// outlives the pointer; a temporary would leave it dangling. A group with no section gives
// nullptr, which is why callers assert on the result before they dereference it.
const settings::shortcuts::MapSection* find_section(const std::vector<settings::shortcuts::MapSection>& all,
                                                    settings::shortcuts::ShortcutGroup group) {
    for (const settings::shortcuts::MapSection& section : all)
        if (section.group == group) return &section;
    return nullptr;
}

// Keeps one label per row in row order, so an index found in this list is also valid for
// `section.rows`.
std::vector<std::string> labels(const settings::shortcuts::MapSection& section) {
    std::vector<std::string> out;
    for (const settings::shortcuts::MapRow& row : section.rows) out.push_back(row.label);
    return out;
}

// The match is a case-sensitive prefix. Callers pass "Tab " with its trailing space so that only
// labels of the form "Tab 4" or "Tab 1–8" count, and "Last tab" does not.
std::size_t count_label(const settings::shortcuts::MapSection& section, std::string_view prefix) {
    std::size_t n = 0;
    for (const settings::shortcuts::MapRow& row : section.rows) n += row.label.starts_with(prefix) ? 1 : 0;
    return n;
}

// Checks the coverage in both directions: rows are first collected from the groups, then each row
// of the binding table is looked up among them. A new command outside the search field must land
// in one group, and both totals below must rise with it.
TEST(ShortcutMap, EveryWindowAndListActionSitsInExactlyOneGroup) {
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // A multiset keeps repeats, so an action listed under two groups gives a count of 2 and fails;
    // a plain set would hide the duplicate.
    std::multiset<std::string> shown;
    for (const settings::shortcuts::ShortcutGroup group : settings::shortcuts::kShortcutGroups)
        for (const settings::shortcuts::MapRow& row :
             settings::shortcuts::shortcut_map_rows(group, bindings, catalog(), {}))
            shown.insert(row.action);
    EXPECT_EQ(shown.size(), 104u);
    std::size_t table_rows = 0;
    for (const settings::CommandRow& row : settings::binding_rows()) {
        // Bindings that apply only inside the search field must stay out of the map, and they are
        // left out of the total as well.
        if (row.scope == settings::BindingScope::SearchField) {
            EXPECT_EQ(shown.count(std::string(row.name)), 0u) << row.name;
            continue;
        }
        ++table_rows;
        EXPECT_EQ(shown.count(std::string(row.name)), 1u) << row.name;
    }
    // Together with the equal size of `shown` and the exact count of 1 for each row, this also
    // rules out map rows whose action has no entry in the binding table.
    EXPECT_EQ(table_rows, 104u);

    EXPECT_EQ(settings::shortcuts::shortcut_map_groups("open_pin_4"), settings::shortcuts::ShortcutGroup::navigate);
    EXPECT_EQ(settings::shortcuts::shortcut_map_groups("tab_8"), settings::shortcuts::ShortcutGroup::tabs);
    EXPECT_EQ(settings::shortcuts::shortcut_map_groups("show_tour"), settings::shortcuts::ShortcutGroup::app);
    EXPECT_EQ(settings::shortcuts::shortcut_map_groups("cycle_sort"), settings::shortcuts::ShortcutGroup::view);
    EXPECT_EQ(settings::shortcuts::shortcut_group_key(settings::shortcuts::ShortcutGroup::tabs), "group_tabs");
}

// A run member is a run plus the number at the end of the action name, counted from 1. The cases
// cover both ends of the accepted ranges and names that only resemble members.
TEST(ShortcutMap, RunMembership) {
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("open_pin_9"),
              (settings::shortcuts::RunMember{settings::shortcuts::ShortcutRun::pins, 9}));
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("tab_1"),
              (settings::shortcuts::RunMember{settings::shortcuts::ShortcutRun::tabs, 1}));
    // Each of these fails for its own reason: 9 is past the tab run's end at 8, 0 is below the
    // first pin, "last_tab" carries no number, and "tab_1x" has text after the digit.
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("tab_9"), std::nullopt);
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("open_pin_0"), std::nullopt);
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("last_tab"), std::nullopt);
    EXPECT_EQ(settings::shortcuts::shortcut_map_runs("tab_1x"), std::nullopt);
}

TEST(ShortcutMap, DefaultRunsFoldIntoOneRow) {
    const auto all = sections({}, "");
    ASSERT_EQ(all.size(), 5u);
    const settings::shortcuts::MapSection* navigate = find_section(all, settings::shortcuts::ShortcutGroup::navigate);
    ASSERT_TRUE(navigate);
    // One match proves that the nine separate pin rows are gone, not merely that a folded row was
    // added beside them.
    EXPECT_EQ(count_label(*navigate, "Open pin"), 1u);
    const auto pins =
        std::ranges::find(navigate->rows, std::string("Open pin 1–9"), &settings::shortcuts::MapRow::label);
    ASSERT_NE(pins, navigate->rows.end());
    // A folded row carries only the first and last key of its run, so nine bindings alt-1 to alt-9
    // become two entries.
    EXPECT_EQ(pins->keys, (std::vector<std::string>{"alt-1", "alt-9"}));
    EXPECT_EQ(pins->run, settings::shortcuts::ShortcutRun::pins);

    const settings::shortcuts::MapSection* tabs = find_section(all, settings::shortcuts::ShortcutGroup::tabs);
    ASSERT_TRUE(tabs);
    const std::vector<std::string> tab_labels = labels(*tabs);
    const auto run = std::ranges::find(tab_labels, "Tab 1–8");
    ASSERT_NE(run, tab_labels.end());
    // The offset of the label indexes the rows directly, because `labels` adds exactly one entry
    // for each row.
    EXPECT_EQ(tabs->rows[run - tab_labels.begin()].keys, (std::vector<std::string>{"cmd-1", "cmd-8"}));
    EXPECT_NE(std::ranges::find(tab_labels, "Last tab"), tab_labels.end());
    EXPECT_EQ(count_label(*tabs, "Tab "), 1u);
}

// Folding is all or nothing: one member that leaves the pattern makes the whole run show row by
// row.
TEST(ShortcutMap, BrokenRunsShowMemberByMember) {
    // Three ways to break the pattern on a single pin: a key that is not its digit, a second key
    // beside the default one, and the right digit with a different modifier.
    const settings::KeyOverrides cases[] = {
        {{"open_pin_3", {"alt-t"}}},
        {{"open_pin_3", {"alt-3", "alt-shift-3"}}},
        {{"open_pin_3", {"ctrl-3"}}},
    };
    for (const settings::KeyOverrides& overrides : cases) {
        const auto all = sections(overrides, "");
        const settings::shortcuts::MapSection* navigate =
            find_section(all, settings::shortcuts::ShortcutGroup::navigate);
        ASSERT_TRUE(navigate);
        // The failure message prints the first overriding key, so each case in this table needs a
        // non-empty key list. The unbound case is therefore tested separately below.
        EXPECT_EQ(count_label(*navigate, "Open pin"), 9u) << overrides.begin()->second.front();
    }

    // An empty key list removes the default binding. The gap breaks the tab run into eight rows,
    // and the unbound tab keeps its row with no keys instead of vanishing.
    const auto unbound = sections({{"tab_4", {}}}, "");
    const settings::shortcuts::MapSection* tabs = find_section(unbound, settings::shortcuts::ShortcutGroup::tabs);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(count_label(*tabs, "Tab "), 8u);
    const auto tab4 = std::ranges::find(tabs->rows, std::string("tab_4"), &settings::shortcuts::MapRow::action);
    ASSERT_NE(tab4, tabs->rows.end());
    EXPECT_TRUE(tab4->keys.empty());
}

TEST(ShortcutMap, FilterKeepsFoldedRunsByAnyMember) {
    // The padding and capitals show that the filter is trimmed and compared without regard to
    // case.
    const auto by_tab = sections({}, "  TAB ");
    const settings::shortcuts::MapSection* tabs = find_section(by_tab, settings::shortcuts::ShortcutGroup::tabs);
    ASSERT_TRUE(tabs);
    EXPECT_NE(std::ranges::find(tabs->rows, std::string("Tab 1–8"), &settings::shortcuts::MapRow::label),
              tabs->rows.end());

    // The folded label "Open pin 1–9" does not contain "pin 3", so the row can only survive
    // because the filter is also tried on the members behind it. The other sections have no match
    // and are dropped instead of coming back empty.
    const auto by_pin = sections({}, "pin 3");
    ASSERT_EQ(by_pin.size(), 1u);
    EXPECT_EQ(labels(by_pin.front()), (std::vector<std::string>{"Open pin 1–9"}));

    EXPECT_TRUE(sections({}, "no such shortcut anywhere").empty());

    // A run that does not fold is filtered row by row.
    const auto broken = sections({{"open_pin_3", {"alt-t"}}}, "pin 3");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(labels(broken.front()), (std::vector<std::string>{"Open pin 3"}));
}

// The expected values follow a greedy rule: each weight, in order, goes to the column with the
// smallest total so far, and a tie goes to the leftmost. The result holds one column index for
// each weight.
TEST(ShortcutMap, BalanceColumns) {
    const double weights[] = {5, 3, 3, 1};
    // Traced: 5 goes to column 0, 3 to column 1, the next 3 also to column 1 (3 against 5), and 1
    // to column 0 (5 against 6).
    EXPECT_EQ(settings::shortcuts::balance_columns(weights, 2), (std::vector<std::size_t>{0, 1, 1, 0}));
    EXPECT_EQ(settings::shortcuts::balance_columns(weights, 1), (std::vector<std::size_t>{0, 0, 0, 0}));
    EXPECT_EQ(settings::shortcuts::balance_columns(weights, 4), (std::vector<std::size_t>{0, 1, 2, 3}));
    // After two items both columns hold 2, so the third settles the tie in favour of column 0.
    const double even[] = {2, 2, 2};
    EXPECT_EQ(settings::shortcuts::balance_columns(even, 2), (std::vector<std::size_t>{0, 1, 0}));
}

TEST(ShortcutMap, KeyCaps) {
    // The hyphen is both separator and key, which is the tricky part: "cmd--" is a modifier plus
    // the minus key, "-" is that key alone, and "cmd-" ends after the modifier and yields one cap.
    // The minus cap is the typographic sign, not the ASCII hyphen, and an empty string yields no
    // caps.
    const std::map<std::string, std::vector<std::string>> cases = {
        {"cmd--", {"Ctrl", "−"}},
        {"escape", {"Esc"}},
        {"up", {"↑"}},
        {"alt-left", {"Alt", "←"}},
        {"space", {"Space"}},
        {"shift-delete", {"Shift", "Del"}},
        {"cmd-shift-g", {"Ctrl", "Shift", "G"}},
        {"-", {"−"}},
        {"cmd-", {"Ctrl"}},
        {"", {}},
    };
    for (const auto& [key, caps] : cases) EXPECT_EQ(settings::shortcuts::key_cap_label(key), caps) << key;
}

// ---- Palette

TEST(PaletteCommands, TableAndAssistantSubset) {
    const auto table = settings::palette_rows();
    ASSERT_EQ(table.size(), 60u);
    EXPECT_EQ(table[40]->label, "copy_to_right_pane");
    EXPECT_EQ(table[40]->id, settings::command_named("copy_to_right_pane"));
    // Label and name may differ: the label is the key into the catalog's "commands" texts, while
    // the name identifies the command in the binding table.
    EXPECT_EQ(table[25]->label, "copy_list");
    EXPECT_EQ(table[25]->name, "toggle_copy_list");
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        names.insert(table[i]->label);
        // Palette numbers start at 1 and run without gaps in table order, so index 40 carries
        // number 41.
        EXPECT_EQ(table[i]->palette, i + 1);
        EXPECT_FALSE(settings::copy_str(catalog(), "commands", table[i]->label).empty());
    }
    // The set drops repeats, so a size equal to the table's proves that no two palette rows share
    // a label.
    EXPECT_EQ(names.size(), 60u);

    // The comparison covers order as well as membership, so reordering this subset fails the test
    // just as adding or removing a command does.
    std::vector<std::string> assistant;
    for (const settings::menus::NamedCommand& command : settings::menus::palette_commands(catalog()))
        assistant.push_back(command.name);
    EXPECT_EQ(assistant, (std::vector<std::string>{"toggle_theme", "open_terminal", "go_to_path", "settings", "new_tab",
                                                   "next_tab", "previous_tab", "move_tab_left", "move_tab_right",
                                                   "toggle_split", "swap_panes", "switch_pane", "manage_workspaces",
                                                   "toggle_terminal", "toggle_ai", "open_ai_window", "show_tour",
                                                   "close_other_tabs", "move_tab_to_other_pane"}));
    EXPECT_EQ(settings::menus::palette_commands(catalog()).front().label, "Switch Light or Dark");
}

// Only "~", paths under "~/" and absolute paths expand. Empty input, relative paths and another
// user's "~bob" form give no path at all, rather than a guess based on the current folder.
TEST(PaletteCommands, TypedPaths) {
    const std::filesystem::path home = "/home/ann";
    EXPECT_EQ(settings::menus::expand_typed_path("~", home), home);
    EXPECT_EQ(settings::menus::expand_typed_path("~/a", home), std::filesystem::path("/home/ann/a"));
    EXPECT_EQ(settings::menus::expand_typed_path("/x", home), std::filesystem::path("/x"));
    for (const std::string_view none : {"", "docs", "~bob", "./x"})
        EXPECT_EQ(settings::menus::expand_typed_path(none, home), std::nullopt);
    EXPECT_TRUE(settings::menus::looks_like_url("sftp://host/x"));
    // A colon alone does not make a URL, since it is legal inside an ordinary file name.
    EXPECT_FALSE(settings::menus::looks_like_url("/srv/a:b"));
}

TEST(PaletteCommands, KeysWithoutAStroke) {
    const std::vector<std::string> keys = {"cmd-o", "ctrl-o", "cmd-,"};
    // Keys are compared as parsed strokes, not as text: "cmd-o" and "ctrl-o" are the same stroke
    // here, so removing one removes both.
    EXPECT_EQ(settings::menus::keys_without(keys, quillon::Keystroke::parse("cmd-o")),
              (std::vector<std::string>{"cmd-,"}));
    const std::vector<std::string> with_bad = {"cmd-o", "not a key", ""};
    // Entries that do not parse are kept when a real stroke is removed, with their text and order
    // untouched.
    EXPECT_EQ(settings::menus::keys_without(with_bad, quillon::Keystroke::parse("alt-x")),
              (std::vector<std::string>{"cmd-o", "not a key", ""}));
    // With no stroke given, the entries that do not parse are the ones that match and go, leaving
    // just the valid key.
    EXPECT_EQ(settings::menus::keys_without(with_bad, std::nullopt), (std::vector<std::string>{"cmd-o"}));
}

// The default command gives separators and submenus a name that resolves, so callers need to state
// a command only where the test depends on it.
settings::menus::MenuItem item(settings::menus::MenuItemKind kind, std::string_view command = "new_tab",
                               std::string label = {}) {
    settings::menus::MenuItem out;
    out.kind = kind;
    out.label = std::move(label);
    out.command = settings::command_named(command);
    return out;
}

TEST(PaletteCommands, MenusAsPopups) {
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // "Hide" is left out of popups, which leaves two separators with nothing before them. Those go
    // too, so four items shrink to the single "About" entry.
    const settings::menus::MenuItem only_about[] = {
        item(settings::menus::MenuItemKind::Separator), item(settings::menus::MenuItemKind::Action, "hide_app", "Hide"),
        item(settings::menus::MenuItemKind::Separator), item(settings::menus::MenuItemKind::Action, "about", "About")};
    const auto about = settings::menus::popup_entries(only_about, bindings);
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].label, "About");
    EXPECT_EQ(about[0].command, settings::command_named("about"));
    // A command without a key in the default bindings gets no key label, as opposed to an empty
    // text.
    EXPECT_FALSE(about[0].key_label);

    // Seven items become three: the submenu and "Show All" are dropped, the separators left
    // between "New Tab" and "Quit" collapse into one, and the trailing separator is removed.
    const settings::menus::MenuItem mixed[] = {item(settings::menus::MenuItemKind::Action, "new_tab", "New Tab"),
                                               item(settings::menus::MenuItemKind::Separator),
                                               item(settings::menus::MenuItemKind::Separator),
                                               item(settings::menus::MenuItemKind::Submenu, "new_tab", "Services"),
                                               item(settings::menus::MenuItemKind::Action, "show_all", "Show All"),
                                               item(settings::menus::MenuItemKind::Action, "quit", "Quit"),
                                               item(settings::menus::MenuItemKind::Separator)};
    const auto entries = settings::menus::popup_entries(mixed, bindings);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key_label, "Ctrl+T");
    EXPECT_EQ(entries[0].command, settings::command_named("new_tab"));
    EXPECT_TRUE(entries[1].is_separator());
    EXPECT_EQ(entries[2].command, settings::command_named("quit"));

    const auto app_menu = settings::menus::menu_as_popup(0, catalog(), bindings);
    EXPECT_FALSE(app_menu.empty());
    EXPECT_FALSE(app_menu.front().is_separator());
    EXPECT_FALSE(app_menu.back().is_separator());
    for (const settings::menus::PopupEntry& entry : app_menu)
        EXPECT_NE(entry.command, settings::command_named("hide_app"));
    // The menu count is the first index past the end, and it gives an empty popup instead of an
    // error.
    EXPECT_TRUE(settings::menus::menu_as_popup(settings::menus::build_app_menus(catalog()).size(), catalog(), bindings)
                    .empty());
}

}  // namespace
