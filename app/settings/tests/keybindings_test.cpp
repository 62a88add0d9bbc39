/*
 * Checks the way from the built-in command table to a key press. binding_rows holds the default
 * keys, effective_bindings merges the user's overrides into them and collects warnings, and
 * binding_for finds the command for a keystroke under the current focus. Around this, the tests
 * cover how key strings are parsed, how they are spelled for the user, and how a hint shrinks when
 * its command has no key. In the cases here cmd, ctrl and super all count as Ctrl.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/settings/keybindings.h"

namespace {

using namespace quillon::app;
using quillon::KeyModifiers;

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrl{.ctrl = true};

TEST(KeystrokeLabel, SpellsLinuxLabels) {
    // Modifiers come out as Ctrl, Alt, Shift whatever order they were typed in, and ctrl together
    // with cmd gives a single Ctrl. The key may itself be a dash, so cmd-- is Ctrl and "-", while
    // cmd- has no key and is merely put in capitals. Capitals go beyond ASCII: the sharp s becomes
    // SS.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"cmd-shift-g", "Ctrl+Shift+G"},
        {"cmd-enter", "Ctrl+ENTER"},
        {"cmd-backspace", "Ctrl+Backspace"},
        {"ctrl-tab", "Ctrl+TAB"},
        {"cmd--", "Ctrl+-"},
        {"cmd-+", "Ctrl++"},
        {"super-a", "Ctrl+A"},
        {"super-shift-k", "Ctrl+Shift+K"},
        {"alt-cmd-x", "Ctrl+Alt+X"},
        {"cmd", "Ctrl"},
        {"super", "Ctrl"},
        {"cmd-=", "Ctrl+="},
        {"alt-1", "Alt+1"},
        {"space", "SPACE"},
        {"f2", "F2"},
        {"alt-\xC3\x9F", "Alt+SS"},
        {"", ""},
        // Keys the bindings cannot take keep their modifiers' labels.
        {"keypad enter", "KEYPAD ENTER"},
        {"ctrl-shift-menu", "Ctrl+Shift+MENU"},
        {"ctrl-alt-shift-cmd-keypad enter", "Ctrl+Alt+Shift+KEYPAD ENTER"},
        {"cmd-", "CMD-"},
    };
    for (const auto& [key, label] : cases) EXPECT_EQ(settings::keystroke_label(key), label) << key;
}

TEST(DefaultBindings, TableBindsWithoutWarnings) {
    const auto table = settings::binding_rows();
    // Adding or removing a binding row means changing this number here and in the two later
    // checks, on the names and on the key map.
    ASSERT_EQ(table.size(), 127u);
    const settings::CommandRow* extend_down = settings::find_default_binding("extend_down");
    ASSERT_NE(extend_down, nullptr);
    EXPECT_EQ(extend_down->scope, settings::BindingScope::FileList);
    EXPECT_EQ(extend_down->id, settings::command_named("extend_down"));

    std::set<std::string_view> names;
    int search_rows = 0;
    for (const settings::CommandRow& row : table) {
        names.insert(row.name);
        EXPECT_TRUE(row.has_keys()) << row.name;
        search_rows += row.scope == settings::BindingScope::SearchField;
        // Scope and prefix imply each other, so a search_ name in another scope fails as well as a
        // search field row without the prefix.
        EXPECT_EQ(row.scope == settings::BindingScope::SearchField, row.name.starts_with("search_")) << row.name;
    }
    EXPECT_EQ(search_rows, 23);
    // The set drops repeats, so a size equal to the table's shows that no two rows share a name.
    EXPECT_EQ(names.size(), 127u);
    // The commands without a key are the four pane transfers, which the palette offers,
    // and the popup menus' rows, which it does not.
    std::vector<std::string_view> unkeyed_offered;
    for (const settings::CommandRow& row : settings::command_table())
        if (!row.has_keys() && row.palette != 0) unkeyed_offered.push_back(row.name);
    EXPECT_EQ(unkeyed_offered, (std::vector<std::string_view>{"copy_to_left_pane", "copy_to_right_pane",
                                                              "move_to_left_pane", "move_to_right_pane"}));
    const settings::CommandRow* first_menu_row = settings::find_command("open_item");
    ASSERT_TRUE(first_menu_row);
    for (const settings::CommandRow& row : settings::command_table()) {
        // Comparing addresses works because the rows lie in one table and find_command points into
        // it. The loop must bind by reference, since a copied row would have an unrelated address.
        // From open_item to the end, each row has to be a popup menu row.
        if (&row < first_menu_row) continue;
        EXPECT_TRUE(!row.has_keys() && row.palette == 0 && row.label.empty()) << row.name;
    }

    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(bindings.warnings.empty()) << bindings.warnings.front();
    EXPECT_EQ(bindings.action_map.size(), 127u);
    EXPECT_EQ(bindings.action_map, settings::default_bindings());
    // A command can hold several keys, and their order is kept; the next line finds it through the
    // second one.
    EXPECT_EQ(settings::keys_for_action(bindings, "icon_larger"), (std::vector<std::string>{"cmd-=", "cmd-+"}));
    EXPECT_EQ(settings::binding_for(bindings, "+", kCtrl, false), settings::command_named("icon_larger"));
    EXPECT_EQ(settings::binding_for(bindings, "down", {.shift = true}, false), settings::command_named("extend_down"));
}

TEST(DefaultBindings, KeyStringsParseAsOneKeystroke) {
    // Different strings can parse to the same keystroke, so comparing the raw text would miss a
    // clash. fn is dropped altogether.
    EXPECT_EQ(settings::parse_binding_keys("cmd-x"), settings::parse_binding_keys("ctrl-x"));
    EXPECT_EQ(settings::parse_binding_keys("cmd-x"), settings::parse_binding_keys("super-x"));
    EXPECT_EQ(settings::parse_binding_keys("fn-cmd-x"), settings::parse_binding_keys("cmd-x"));
    // Nothing is trimmed: a leading space or a trailing ideographic space spoils the key, as does
    // a second keystroke or a modifier with no key after it.
    for (std::string_view text : {"", "cmd-a b", " cmd-a", "cmd-a\xE3\x80\x80", "cmd-", "cmd-a cmd-b"})
        EXPECT_FALSE(settings::parse_binding_keys(text).has_value()) << text;
    EXPECT_TRUE(settings::is_reserved_keystroke("cmd-q"));
    EXPECT_TRUE(settings::is_reserved_keystroke("super-q"));
    EXPECT_FALSE(settings::is_reserved_keystroke("cmd-shift-q"));
    // The trailing space keeps this from being a keystroke at all, so it is not a reserved one
    // either.
    EXPECT_FALSE(settings::is_reserved_keystroke("cmd-q "));
}

TEST(EffectiveBindings, OverridesAreCheckedWithExactWarnings) {
    struct Case {
        settings::KeyOverrides overrides;
        std::vector<std::string> warnings;
        // Only the actions listed are compared, so a case may leave this empty. An empty list
        // beside a name means that the action has ended up without keys.
        std::vector<std::pair<std::string, std::vector<std::string>>> keys;  // action → keys after the merge
    };
    // Being an override does not decide a clash: settings loses cmd-o to the default of
    // open_selected, and loses its own default cmd-, to the override of go_back. The loser is left
    // without a key and does not fall back to its default. A reserved or malformed key is treated
    // differently, as the command then keeps its defaults. One bad key rejects the whole list, so
    // open_selected does not get alt-o either.
    const Case cases[] = {
        {{{"go_back", {}}}, {}, {{"go_back", {}}}},
        {{{"settings", {"cmd-o"}}},
         {"[keys] settings: \"cmd-o\" is already in use"},
         {{"settings", {}}, {"open_selected", {"cmd-o"}}}},
        {{{"go_back", {"cmd-,"}}},
         {"[keys] settings: \"cmd-,\" is already in use"},
         {{"go_back", {"cmd-,"}}, {"settings", {}}}},
        {{{"copy_items", {"ctrl-q"}}}, {"[keys] copy_items: \"ctrl-q\" is reserved"}, {{"copy_items", {"cmd-c"}}}},
        {{{"copy_items", {"super-q"}}}, {"[keys] copy_items: \"super-q\" is reserved"}, {{"copy_items", {"cmd-c"}}}},
        {{{"copy_items", {"cmd-c cmd-v"}}},
         {"[keys] copy_items: \"cmd-c cmd-v\" is not a key"},
         {{"copy_items", {"cmd-c"}}}},
        {{{"copy_items", {""}}}, {"[keys] copy_items: \"\" is not a key"}, {{"copy_items", {"cmd-c"}}}},
        {{{"search_copy", {"cmd-k"}}},
         {"[keys] search_copy: the search field's keys are fixed"},
         {{"search_copy", {"cmd-c"}}}},
        {{{"fly_away", {"cmd-k"}}}, {"[keys] fly_away: no such command"}, {}},
        {{{"open_selected", {"alt-o", "cmd-a b"}}},
         {"[keys] open_selected: \"cmd-a b\" is not a key"},
         {{"open_selected", {"cmd-o"}}}},
        // Overrides are taken in name order; warnings of the merge come before those of the key map.
        {{{"zzz", {}}, {"aaa", {}}, {"settings", {"cmd-o"}}},
         {"[keys] aaa: no such command", "[keys] zzz: no such command", "[keys] settings: \"cmd-o\" is already in use"},
         {}},
    };
    for (const Case& c : cases) {
        const settings::EffectiveBindings bindings = settings::effective_bindings(c.overrides);
        // The first override's name identifies a failing case, so each case needs at least one
        // override.
        EXPECT_EQ(bindings.warnings, c.warnings) << c.overrides.begin()->first;
        for (const auto& [action, keys] : c.keys)
            EXPECT_EQ(settings::keys_for_action(bindings, action), keys)
                << c.overrides.begin()->first << " / " << action;
    }

    const settings::EffectiveBindings unbound = settings::effective_bindings({{"go_back", {}}});
    // An empty list is a valid override that unbinds the action, so Ctrl+[ now runs nothing.
    EXPECT_FALSE(settings::binding_for(unbound, "[", kCtrl, false));
    const settings::EffectiveBindings taken = settings::effective_bindings({{"go_back", {"cmd-,"}}});
    EXPECT_EQ(settings::binding_for(taken, ",", kCtrl, false), settings::command_named("go_back"));
}

TEST(EffectiveBindings, LookupFollowsTheFocus) {
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // The last argument tells whether the search field has the focus: the same Ctrl+A gives
    // search_select_all there and select_all elsewhere, while Ctrl+, reaches settings in both.
    EXPECT_EQ(settings::binding_for(bindings, "a", kCtrl, true), settings::command_named("search_select_all"));
    EXPECT_EQ(settings::binding_for(bindings, "a", kCtrl, false), settings::command_named("select_all"));
    EXPECT_EQ(settings::binding_for(bindings, ",", kCtrl, true), settings::command_named("settings"));
    EXPECT_EQ(settings::binding_for(bindings, ",", kCtrl, false), settings::command_named("settings"));
    // Super acts as Ctrl.
    EXPECT_EQ(settings::binding_for(bindings, "c", {.platform = true}, false), settings::command_named("copy_items"));
    EXPECT_FALSE(settings::binding_for(bindings, "f2", kNone, true));  // a list key while typing
    EXPECT_EQ(settings::binding_for(bindings, "f2", kNone, false), settings::command_named("rename"));
    EXPECT_EQ(settings::binding_for(bindings, "home", kNone, false), settings::command_named("move_first"));
    EXPECT_FALSE(settings::binding_for(bindings, "x", kNone, false));
    // Another key row of a command runs that command.
    EXPECT_EQ(settings::binding_for(bindings, "backspace", kNone, false), settings::command_named("go_back"));
    EXPECT_EQ(settings::binding_for(bindings, "delete", kNone, false), settings::command_named("delete_selection"));
}

TEST(EffectiveBindings, KeysForCommandTakeTheFirstRowWithKeys) {
    const settings::EffectiveBindings defaults = settings::effective_bindings({});
    // The plain delete key sits on another row of the same command. It does not appear here
    // because the first row with keys wins, and it takes over once that row is cleared below.
    EXPECT_EQ(settings::keys_for_command(defaults, settings::command_named("delete_selection")),
              (std::vector<std::string>{"cmd-backspace", "cmd-delete"}));
    EXPECT_EQ(settings::keys_for_command(defaults, settings::command_named("search_select_all")),
              std::vector<std::string>{});  // search-field rows do not count
    const settings::EffectiveBindings cleared = settings::effective_bindings({{"delete_selection", {}}});
    EXPECT_EQ(settings::keys_for_command(cleared, settings::command_named("delete_selection")),
              std::vector<std::string>{"delete"});
    // An unknown action gives an empty list and does not stop the program.
    EXPECT_TRUE(settings::keys_for_action(defaults, "no_such_action").empty());
}

TEST(FillKeyPlaceholders, FillsOrCutsToTheLead) {
    constexpr std::string_view pinned = "Pinned to the sidebar. {first} to {last} open the first nine";
    const settings::KeyPlaceholder both[] = {{"first", "alt-1"}, {"last", "alt-9"}};
    EXPECT_EQ(settings::fill_key_placeholders(pinned, both),
              "Pinned to the sidebar. Alt+1 to Alt+9 open the first nine");
    const settings::KeyPlaceholder first_missing[] = {{"first", std::nullopt}, {"last", "alt-9"}};
    const settings::KeyPlaceholder last_missing[] = {{"first", "alt-1"}, {"last", std::nullopt}};
    // With any key missing, the text is cut back to the sentence before the placeholders, and that
    // sentence loses its full stop. It makes no difference which of the two is missing.
    EXPECT_EQ(settings::fill_key_placeholders(pinned, first_missing), "Pinned to the sidebar");
    EXPECT_EQ(settings::fill_key_placeholders(pinned, last_missing), "Pinned to the sidebar");

    const settings::EffectiveBindings unsplit = settings::effective_bindings({{"toggle_split", {}}});
    // first_key turns the empty list of an unbound command into no value, and that is what cuts
    // the hint.
    const settings::KeyPlaceholder split[] = {
        {"keys", settings::first_key(settings::keys_for_action(unsplit, "toggle_split"))}};
    EXPECT_EQ(settings::fill_key_placeholders("Only one panel. Split with {keys} to copy across", split),
              "Only one panel");

    const settings::KeyPlaceholder missing[] = {{"keys", std::nullopt}};
    // There is no earlier sentence to fall back to, so the text keeps its visible placeholder and
    // loses only the final full stop. By the same rule a lone "." becomes empty.
    EXPECT_EQ(settings::fill_key_placeholders("Press {keys} to go back.", missing), "Press {keys} to go back");
    EXPECT_EQ(settings::fill_key_placeholders(".", missing), "");
    // An array cannot have length zero, so the empty list is a span of length 0 over another
    // array. With nothing to fill, the text comes back unchanged.
    EXPECT_EQ(
        settings::fill_key_placeholders("{keys} twice: {keys}", std::span<const settings::KeyPlaceholder>(both, 0)),
        "{keys} twice: {keys}");
    const settings::KeyPlaceholder twice[] = {{"keys", "cmd-t"}};
    EXPECT_EQ(settings::fill_key_placeholders("{keys} twice: {keys}", twice), "Ctrl+T twice: Ctrl+T");
}

using EffectiveBindingsDeathTest = ::testing::Test;

TEST_F(EffectiveBindingsDeathTest, UncheckedKeyIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    settings::BindingKeyMap key_map;
    std::vector<std::string> warnings;
    // bind_one_key requires a key that already parses, and cmd- does not. effective_bindings
    // answers a malformed override with a warning instead, so a typing error in the user's
    // settings does not end the program here.
    EXPECT_DEATH(
        settings::bind_one_key(key_map, warnings, *quillon::app::settings::find_default_binding("go_back"), "cmd-"),
        "checked above");
}

}  // namespace
