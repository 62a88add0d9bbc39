// The command table's guard: where the keyboard is and what the window shows decide which
// commands run, for every command of the table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "app/settings/command_table.h"

namespace quillon::app::testing {
namespace {

using settings::CommandFrom;
using settings::CommandState;
using settings::CommandVerdict;
using Names = std::set<std::string_view>;

// The commands that touch no file: they also run while typing and from a terminal.
const Names kWindowWide = {"toggle_theme",
                           "open_terminal",
                           "settings",
                           "palette",
                           "go_to_path",
                           "new_tab",
                           "next_tab",
                           "previous_tab",
                           "move_tab_left",
                           "move_tab_right",
                           "tab_1",
                           "tab_2",
                           "tab_3",
                           "tab_4",
                           "tab_5",
                           "tab_6",
                           "tab_7",
                           "tab_8",
                           "last_tab",
                           "toggle_split",
                           "switch_pane",
                           "shortcut_map",
                           "manage_workspaces",
                           "toggle_terminal",
                           "toggle_ai",
                           "open_ai_window",
                           "show_tour",
                           "close_other_tabs",
                           "move_tab_to_other_pane",
                           "swap_panes"};
// The search field's text editing: it also acts on a dialog's or an inline editor's input.
const Names kTextEditing = {"search_select_all",
                            "search_copy",
                            "search_cut",
                            "search_paste",
                            "search_delete_to_start",
                            "search_backspace",
                            "search_delete",
                            "search_left",
                            "search_right",
                            "search_select_left",
                            "search_select_right",
                            "search_word_left",
                            "search_word_right",
                            "search_select_word_left",
                            "search_select_word_right",
                            "search_home",
                            "search_end",
                            "search_select_home",
                            "search_select_end"};
// Dropped while a newly opened folder loads.
const Names kLoading = {"rename",
                        "enter_key",
                        "new_folder",
                        "new_file",
                        "copy_items",
                        "cut_items",
                        "paste_items",
                        "duplicate",
                        "move_to_new_folder",
                        "delete_selection",
                        "delete_key",
                        "delete_immediately",
                        "secure_delete",
                        "select_all",
                        "move_down",
                        "move_up",
                        "extend_down",
                        "extend_up",
                        "move_first",
                        "move_last",
                        "move_left",
                        "move_right",
                        "extend_left",
                        "extend_right",
                        "open_selected",
                        "preview",
                        "add_to_copy_list",
                        "move_items_here",
                        "tag_selection",
                        "copy_name",
                        "reveal_in_finder",
                        "get_info",
                        "compress",
                        "open_folder_in_new_tab",
                        "open_in_other_pane",
                        "show_open_with",
                        "copy_to_other_pane",
                        "move_to_other_pane",
                        "copy_to_left_pane",
                        "copy_to_right_pane",
                        "move_to_left_pane",
                        "move_to_right_pane"};
// Dropped while results or a virtual view replace the list, and on the settings page.
const Names kResults = {"copy_items",         "cut_items",         "paste_items",        "duplicate",
                        "move_to_new_folder", "delete_selection",  "delete_key",         "delete_immediately",
                        "secure_delete",      "select_all",        "add_to_copy_list",   "move_items_here",
                        "tag_selection",      "compress",          "show_open_with",     "copy_to_other_pane",
                        "move_to_other_pane", "copy_to_left_pane", "copy_to_right_pane", "move_to_left_pane",
                        "move_to_right_pane"};
// Dropped on the settings page as well.
const Names kSettingsPage = {"rename",      "enter_key",    "new_folder",    "new_file",  "move_down", "move_up",
                             "extend_down", "extend_up",    "move_first",    "move_last", "move_left", "move_right",
                             "extend_left", "extend_right", "open_selected", "preview"};

// Membership in one of the sets above is the expected outcome, so a command is added to or taken
// out of a set when its rule in the table changes.
bool in(const Names& names, std::string_view name) {
    return names.contains(name);
}

// Without a state the guard is asked about a default CommandState. The tests name only the flags
// they turn on and leave the others at their defaults.
CommandVerdict verdict(const settings::CommandRow& row, CommandFrom from, CommandState state = {}) {
    return settings::command_verdict(row, from, state);
}

// Walks the whole table, so a new command is checked without being listed here: until its name is
// added to a set, it is expected to run from a plain key and to be dropped under a dialog, while
// typing and in a terminal.
TEST(CommandGuard, EveryCommandUnderADialogWhileTypingAndInATerminal) {
    for (const settings::CommandRow& row : settings::command_table()) {
        SCOPED_TRACE(std::string(row.name));
        const auto runs_if = [](bool runs) { return runs ? CommandVerdict::runs : CommandVerdict::dropped; };
        EXPECT_EQ(verdict(row, CommandFrom::key), CommandVerdict::runs);
        // Under a dialog only the search field's editing commands pass. "search_copy" runs, while
        // "new_tab" is dropped although it is window-wide.
        EXPECT_EQ(verdict(row, CommandFrom::key_in_dialog), runs_if(in(kTextEditing, row.name)));
        EXPECT_EQ(verdict(row, CommandFrom::key_typing), runs_if(in(kWindowWide, row.name)));
        // Starts from the window-wide rule, by which copy_items and paste_items would be dropped,
        // and then replaces the answer for those two. The replacements must come after this line.
        // cut_items gets none, so its key is dropped in a terminal.
        CommandVerdict in_terminal = runs_if(in(kWindowWide, row.name));
        if (row.name == "copy_items") in_terminal = CommandVerdict::copies_terminal;
        if (row.name == "paste_items") in_terminal = CommandVerdict::pastes_terminal;
        EXPECT_EQ(verdict(row, CommandFrom::key_in_terminal), in_terminal);
        // The assistant may run what the palette offers of the window-wide commands.
        EXPECT_EQ(row.reach == settings::CommandReach::window, in(kWindowWide, row.name));
    }
}

// Sets one flag at a time and expects the same answer from five origins, which makes fifteen
// checks a row. "rename" is dropped while loading and on the settings page but runs over results;
// "copy_name" is dropped only while loading.
TEST(CommandGuard, EveryCommandWhileAFolderLoadsOverResultsAndOnTheSettingsPage) {
    for (const settings::CommandRow& row : settings::command_table()) {
        SCOPED_TRACE(std::string(row.name));
        for (const CommandFrom from : {CommandFrom::key, CommandFrom::palette, CommandFrom::listener,
                                       CommandFrom::context_menu, CommandFrom::menu_bar}) {
            const auto runs_unless = [](bool dropped) {
                return dropped ? CommandVerdict::dropped : CommandVerdict::runs;
            };
            EXPECT_EQ(verdict(row, from, {.loading = true}), runs_unless(in(kLoading, row.name)));
            EXPECT_EQ(verdict(row, from, {.results = true}), runs_unless(in(kResults, row.name)));
            // The settings page drops the union of two sets, so a command added to kResults is
            // expected to be dropped here too without being repeated in kSettingsPage.
            EXPECT_EQ(verdict(row, from, {.settings_page = true}),
                      runs_unless(in(kResults, row.name) || in(kSettingsPage, row.name)));
        }
    }
}

TEST(CommandGuard, MenuBarPicksActOnTheFocusedFieldOrTerminalAndDeleteLeavesAWorkspace) {
    // The return type is spelled out because a plain lambda would deduce a value and copy the row.
    const auto row = [](std::string_view name) -> const settings::CommandRow& {
        return settings::command_row(settings::command_named(name));
    };
    const CommandState field{.text_target = true};
    const CommandState terminal{.terminal_focused = true};
    for (const std::string_view name : {"copy_items", "cut_items", "paste_items", "select_all"}) {
        // Only the menu bar pick turns into the text form. A key and a context menu pick with the
        // same state run the command itself; a key pressed while typing is told apart by its
        // origin, key_typing, and not by this flag.
        EXPECT_EQ(verdict(row(name), CommandFrom::menu_bar, field), CommandVerdict::runs_text_form) << name;
        EXPECT_EQ(verdict(row(name), CommandFrom::key, field), CommandVerdict::runs) << name;
        EXPECT_EQ(verdict(row(name), CommandFrom::context_menu, field), CommandVerdict::runs) << name;
    }
    EXPECT_EQ(row("copy_items").text_form, settings::command_named("search_copy"));
    EXPECT_EQ(row("select_all").text_form, settings::command_named("search_select_all"));
    // A focused field does not hold back a menu pick for which no text form is expected:
    // new_folder runs as usual.
    EXPECT_EQ(verdict(row("new_folder"), CommandFrom::menu_bar, field), CommandVerdict::runs);
    EXPECT_EQ(verdict(row("copy_items"), CommandFrom::menu_bar, terminal), CommandVerdict::copies_terminal);
    EXPECT_EQ(verdict(row("paste_items"), CommandFrom::menu_bar, terminal), CommandVerdict::pastes_terminal);
    // Differs from the key: cut_items from the menu bar runs with the terminal focused, whereas
    // key_in_terminal drops it.
    EXPECT_EQ(verdict(row("cut_items"), CommandFrom::menu_bar, terminal), CommandVerdict::runs);

    // Delete in a workspace's view takes the row out of the workspace, by either key.
    const CommandState workspace{.results = true, .workspace_view = true};
    // A workspace's view also counts as results, and by kResults both commands would be dropped
    // there. The workspace flag has to be weighed before that rule, yet after loading and the
    // settings page, which still drop them in the checks below.
    for (const std::string_view name : {"delete_selection", "delete_key"}) {
        EXPECT_EQ(verdict(row(name), CommandFrom::key, workspace), CommandVerdict::removes_from_workspace) << name;
        EXPECT_EQ(verdict(row(name), CommandFrom::menu_bar, workspace), CommandVerdict::removes_from_workspace);
        EXPECT_EQ(verdict(row(name), CommandFrom::key, {.loading = true, .results = true, .workspace_view = true}),
                  CommandVerdict::dropped);
        EXPECT_EQ(
            verdict(row(name), CommandFrom::key, {.results = true, .settings_page = true, .workspace_view = true}),
            CommandVerdict::dropped);
    }
    // The exception covers the two plain delete commands only; secure_delete stays under the
    // results rule.
    EXPECT_EQ(verdict(row("secure_delete"), CommandFrom::key, workspace), CommandVerdict::dropped);
}

TEST(CommandTable, NamesLookUpAndEveryRowRunsACommandOfItsOwn) {
    for (const settings::CommandRow& row : settings::command_table()) {
        // Compares addresses, so both look-ups must return the table's own row and not a copy. It
        // also makes names and ids unique: with two rows of one name, the look-up could match only
        // one of them.
        EXPECT_EQ(settings::find_command(row.name), &row);
        EXPECT_EQ(&settings::command_row(row.id), &row);
        // An alias is one step deep: the command a row runs must not be an alias itself.
        // go_back_key runs go_back, so go_back may not point further.
        EXPECT_FALSE(settings::command_row(row.runs()).same_as) << row.name;
    }
    EXPECT_EQ(settings::find_command("no_such_command"), nullptr);
    EXPECT_EQ(settings::command_row(settings::command_named("go_back_key")).runs(), settings::command_named("go_back"));
}

}  // namespace
}  // namespace quillon::app::testing
