#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "uikit/base/color.h"

// The shortcut map's model: every window and file-list binding sorted into five groups,
// the runs of pin and tab keys folded into one row, the groups spread over columns, and
// the text of each key cap. The overlay that draws it is the window's.
namespace quillon::app::settings::shortcuts {

enum class ShortcutGroup : std::uint8_t { navigate, files, view, tabs, app };

// The groups in the order the map shows them.
inline constexpr std::array<ShortcutGroup, 5> kShortcutGroups = {
    ShortcutGroup::navigate, ShortcutGroup::files, ShortcutGroup::view, ShortcutGroup::tabs, ShortcutGroup::app};

// The [shortcuts] key of a group's title ("group_navigate", ...).
std::string_view shortcut_group_key(ShortcutGroup group);

// The group an action is listed in; names outside the four named groups are "app".
ShortcutGroup shortcut_map_groups(std::string_view action);

// The numbered key runs: open_pin_1 to open_pin_9 and tab_1 to tab_8.
enum class ShortcutRun : std::uint8_t { pins, tabs };

struct RunMember {
    ShortcutRun run = ShortcutRun::pins;
    int number = 0;
    friend bool operator==(const RunMember&, const RunMember&) = default;
};

// The run and number of an action, or none.
std::optional<RunMember> shortcut_map_runs(std::string_view action);

// The [shortcuts] key of a run's folded label ("map_pins_run", "map_tabs_run").
std::string_view shortcut_run_key(ShortcutRun run);

// One line of the map: its label and keys. A folded run has the run set, the action of
// its first member and the keys of its first and last members.
struct MapRow {
    std::string label;
    std::vector<std::string> keys;
    std::string action;
    std::optional<ShortcutRun> run;
    friend bool operator==(const MapRow&, const MapRow&) = default;
};

// A group's rows in table order, each action with its current keys; with a filter, only
// rows whose lower-cased label contains it.
std::vector<MapRow> shortcut_map_rows(ShortcutGroup group, const EffectiveBindings& bindings,
                                      const CopyCatalog& catalog, std::string_view filter);

struct MapSection {
    ShortcutGroup group = ShortcutGroup::navigate;
    std::vector<MapRow> rows;
    friend bool operator==(const MapSection&, const MapSection&) = default;
};

// The groups that keep rows under the filter (trimmed and lower-cased here), in the order
// given, with complete runs of one key per member ("alt-1" … "alt-9") folded into a row.
std::vector<MapSection> shortcut_map_sections(const EffectiveBindings& bindings, const CopyCatalog& catalog,
                                              std::string_view filter, std::span<const ShortcutGroup> groups);

// Each group's column: every group goes to the column with the smallest total weight so
// far (the earliest on ties). `columns` is 1 to 4.
std::vector<std::size_t> balance_columns(std::span<const double> weights, std::size_t columns);

// The texts of the key caps of one key string, modifiers first: "cmd--" is "Ctrl" and
// "−", "escape" "Esc", "up" "↑".
std::vector<std::string> key_cap_label(std::string_view key_string);

// The fill and border of a key cap in the light or the dark look.
struct KeyCapColors {
    uikit::Rgba fill;
    uikit::Rgba border;
};
KeyCapColors key_cap_colors(bool dark);

}  // namespace quillon::app::settings::shortcuts
