/*
 * Turns the binding table into the rows, sections and key caps of the shortcut map.
 * shortcut_map_sections drives the work: it takes a group's unfiltered rows from
 * shortcut_map_rows, which sorts actions through shortcut_map_groups, then folds the numbered runs
 * and applies the filter last. Name lists and number parsing decide group and run, so an action
 * renamed in the table must be renamed here too or it lands in the app group. balance_columns and
 * key_cap_label work on their arguments alone. No state is kept between calls.
 */
#include "app/settings/shortcuts/shortcut_map.h"

#include <algorithm>
#include <charconv>

#include "app/settings/keybindings.h"
#include "core/unicode.h"

namespace quillon::app::settings::shortcuts {
namespace {

// Only membership counts in these four lists, not order: rows follow the binding table. The
// open_pin_ and tab_ actions are absent because shortcut_map_groups recognises them by prefix and
// number.
constexpr std::string_view kNavigate[] = {
    "go_back",    "go_forward", "go_back_key", "open_selected", "reveal_selected", "go_to_path",   "connect",
    "palette",    "search",     "select_all",  "move_down",     "move_up",         "extend_down",  "extend_up",
    "move_first", "move_last",  "move_left",   "move_right",    "extend_left",     "extend_right", "pin_toggle",
};

constexpr std::string_view kFiles[] = {
    "new_folder",
    "new_file",
    "copy_items",
    "cut_items",
    "paste_items",
    "move_items_here",
    "copy_pathname",
    "cancel_cut",
    "add_to_copy_list",
    "duplicate",
    "move_to_new_folder",
    "undo",
    "redo",
    "delete_selection",
    "delete_key",
    "empty_trash",
    "rename",
    "enter_key",
    "preview",
    "tag_selection",
    "stop_all_jobs",
    "copy_list_copy_here",
    "copy_list_move_here",
    "copy_name",
    "reveal_in_finder",
    "get_info",
    "compress",
    "show_open_with",
};

constexpr std::string_view kView[] = {
    "view_compact", "view_details", "view_preview", "view_grid",     "icon_larger",
    "icon_smaller", "cycle_group",  "cycle_sort",   "toggle_hidden", "toggle_theme",
};

constexpr std::string_view kTabs[] = {
    "new_tab",
    "next_tab",
    "previous_tab",
    "move_tab_left",
    "move_tab_right",
    "last_tab",
    "toggle_split",
    "switch_pane",
    "copy_to_other_pane",
    "move_to_other_pane",
    "manage_workspaces",
    "open_folder_in_new_tab",
    "open_in_other_pane",
    "close_other_tabs",
    "swap_panes",
    "move_tab_to_other_pane",
};

bool listed(std::span<const std::string_view> names, std::string_view action) {
    return std::ranges::find(names, action) != names.end();
}

int run_size(ShortcutRun run) {
    return run == ShortcutRun::pins ? 9 : 8;
}

// The number after `prefix`, when it is a whole number from 1 to `last`.
std::optional<int> member_number(std::string_view action, std::string_view prefix, int last) {
    // With prefix "tab_" and last 8, "tab_3" gives 3. "tab_9" parses but fails the range, "tab_3x"
    // stops before the end of the text, and "tab_" has no digits, so these give none.
    if (!action.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = action.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (number < 1 || number > last) return std::nullopt;
    return number;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The filter must arrive lower-cased, since only the label is lowered here. An empty filter
// accepts every label.
bool label_matches(std::string_view label, std::string_view lower_filter) {
    return lower_filter.empty() || contains(unicode::to_lower_full(label), lower_filter);
}

MapRow make_row(const CommandRow& binding, const EffectiveBindings& bindings, const CopyCatalog& catalog) {
    return {copy_text(catalog, "shortcuts", binding.name), keys_for_action(bindings, binding.name),
            std::string(binding.name), std::nullopt};
}

// A run folds when it is complete and its members' single keys differ only in their
// trailing number ("alt-1" … "alt-9").
bool run_folds(std::span<const MapRow> members, ShortcutRun run) {
    // Besides completeness, this guarantees that the members are not empty, which
    // shortcut_map_sections relies on when it takes the first and last of them.
    if (static_cast<int>(members.size()) != run_size(run)) return false;
    // Views into the members' own key strings. They stay valid between rounds because the loop
    // takes each member by reference; a copied member would leave this one dangling.
    std::optional<std::string_view> common;
    for (const MapRow& member : members) {
        const std::optional<RunMember> place = shortcut_map_runs(member.action);
        // A member with no key, or with two, cannot be expressed by a row that shows just the
        // first and last key of a range.
        if (!place || member.keys.size() != 1) return false;
        const std::string_view key = member.keys.front();
        const std::string number = std::to_string(place->number);
        if (!key.ends_with(number)) return false;
        // For member 2 the key "alt-2" leaves the stem "alt-", the same as "alt-1" for member 1.
        // Rebinding member 2 to "ctrl-2" leaves "ctrl-", and the run no longer folds.
        const std::string_view stem = key.substr(0, key.size() - number.size());
        if (common && *common != stem) return false;
        common = stem;
    }
    return true;
}

}  // namespace

std::string_view shortcut_group_key(ShortcutGroup group) {
    switch (group) {
        case ShortcutGroup::navigate:
            return "group_navigate";
        case ShortcutGroup::files:
            return "group_files";
        case ShortcutGroup::view:
            return "group_view";
        case ShortcutGroup::tabs:
            return "group_tabs";
        case ShortcutGroup::app:
            return "group_app";
    }
    // Reached only by a value that is not one of the enumerators, which then gets the app title.
    return "group_app";
}

ShortcutGroup shortcut_map_groups(std::string_view action) {
    // A pin or tab action numbered outside its run, such as "open_pin_10", is not recognised here
    // and falls through to the app group.
    if (listed(kNavigate, action) || member_number(action, "open_pin_", 9)) return ShortcutGroup::navigate;
    if (listed(kFiles, action)) return ShortcutGroup::files;
    if (listed(kView, action)) return ShortcutGroup::view;
    if (listed(kTabs, action) || member_number(action, "tab_", 8)) return ShortcutGroup::tabs;
    return ShortcutGroup::app;
}

std::optional<RunMember> shortcut_map_runs(std::string_view action) {
    if (const auto n = member_number(action, "open_pin_", 9)) return RunMember{ShortcutRun::pins, *n};
    if (const auto n = member_number(action, "tab_", 8)) return RunMember{ShortcutRun::tabs, *n};
    return std::nullopt;
}

std::string_view shortcut_run_key(ShortcutRun run) {
    return run == ShortcutRun::pins ? "map_pins_run" : "map_tabs_run";
}

std::vector<MapRow> shortcut_map_rows(ShortcutGroup group, const EffectiveBindings& bindings,
                                      const CopyCatalog& catalog, std::string_view filter) {
    std::vector<MapRow> rows;
    for (const CommandRow& binding : binding_rows()) {
        // Search-field bindings are dropped by scope, because shortcut_map_groups sees only the
        // name and would still give them a group.
        if (binding.scope == BindingScope::SearchField || shortcut_map_groups(binding.name) != group) continue;
        MapRow row = make_row(binding, bindings, catalog);
        // The filter is used as passed, so a direct caller has to lower-case it;
        // shortcut_map_sections passes an empty one and filters later.
        if (!label_matches(row.label, filter)) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MapSection> shortcut_map_sections(const EffectiveBindings& bindings, const CopyCatalog& catalog,
                                              std::string_view filter, std::span<const ShortcutGroup> groups) {
    const std::string lower_filter = unicode::to_lower_full(unicode::trim_white_space(filter));
    std::vector<MapSection> sections;
    for (const ShortcutGroup group : groups) {
        // Fetched without the filter because run_folds needs every member: a filter matching only
        // some labels would make a complete run look incomplete.
        const std::vector<MapRow> all = shortcut_map_rows(group, bindings, catalog, {});
        MapSection section{group, {}};
        std::vector<ShortcutRun> folded;
        for (const MapRow& row : all) {
            const std::optional<RunMember> place = shortcut_map_runs(row.action);
            if (!place) {
                if (label_matches(row.label, lower_filter)) section.rows.push_back(row);
                continue;
            }
            // The run's single row already stands where its first member was, so its later members
            // are passed over.
            if (std::ranges::find(folded, place->run) != folded.end()) continue;
            std::vector<MapRow> members;
            for (const MapRow& other : all) {
                const auto other_place = shortcut_map_runs(other.action);
                if (other_place && other_place->run == place->run) members.push_back(other);
            }
            // A run that is incomplete or partly rebound shows each matching member as its own
            // row. It is not noted in folded, so the next member repeats the check and ends here
            // too.
            if (!run_folds(members, place->run)) {
                if (label_matches(row.label, lower_filter)) section.rows.push_back(row);
                continue;
            }
            folded.push_back(place->run);
            // run_folds has established a full run with one key per member, so every front() and
            // back() here is valid. Pins on "alt-1" to "alt-9", in table order, give the keys
            // "alt-1" and "alt-9".
            MapRow run_row{copy_text(catalog, "shortcuts", shortcut_run_key(place->run)),
                           {members.front().keys.front(), members.back().keys.front()},
                           members.front().action,
                           place->run};
            // One matching member keeps the whole folded row, so filtering by a single pin's label
            // still finds the run.
            const bool kept =
                label_matches(run_row.label, lower_filter) || std::ranges::any_of(members, [&](const MapRow& member) {
                    return label_matches(member.label, lower_filter);
                });
            if (kept) section.rows.push_back(std::move(run_row));
        }
        if (!section.rows.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<std::size_t> balance_columns(std::span<const double> weights, std::size_t columns) {
    // Zero columns becomes one, so totals is never empty and min_element has an element to point
    // at.
    columns = std::clamp<std::size_t>(columns, 1, 4);
    std::vector<double> totals(columns, 0.0);
    std::vector<std::size_t> placed;
    placed.reserve(weights.size());
    for (const double weight : weights) {
        // Weights 5, 3 and 4 over two columns: 5 goes to column 0 and 3 to column 1, then 4 also
        // goes to column 1 because 3 is less than 5. The answer is 0, 1, 1.
        const auto lightest = std::ranges::min_element(totals);  // the first of equal minima
        *lightest += weight;
        placed.push_back(static_cast<std::size_t>(lightest - totals.begin()));
    }
    return placed;
}

std::vector<std::string> key_cap_label(std::string_view key_string) {
    // Split as the key parser does: a dash right after a separator is the minus key itself,
    // so "cmd--" is "cmd" and "-".
    std::vector<std::string_view> parts;
    std::string_view rest = key_string;
    while (!rest.empty()) {
        // Searching from index 1 lets a leading dash count as a key. "cmd--" is cut at index 3
        // into "cmd", leaving "-", in which no further dash is found, so it becomes the last part.
        const std::size_t dash = rest.find('-', 1);
        parts.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    std::vector<std::string> caps;
    for (const std::string_view part : parts) {
        if (part.empty()) continue;
        if (part == "-")
            caps.emplace_back("−");
        else if (part == "up")
            caps.emplace_back("↑");
        else if (part == "down")
            caps.emplace_back("↓");
        else if (part == "left")
            caps.emplace_back("←");
        else if (part == "right")
            caps.emplace_back("→");
        else if (part == "space")
            caps.emplace_back("Space");
        else if (part == "escape")
            caps.emplace_back("Esc");
        else if (part == "delete")
            caps.emplace_back("Del");
        else
            caps.push_back(keystroke_label(part));
    }
    return caps;
}

KeyCapColors key_cap_colors(bool dark) {
    if (dark) return {uikit::rgb8(0x232026), uikit::rgb8(0x241F27)};
    return {uikit::rgb8(0xF8F5FA), uikit::rgb8(0xE3D9E9)};
}

}  // namespace quillon::app::settings::shortcuts
