#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/icon_sizes.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/setting_words.h"
#include "core/grouping.h"
#include "core/ordering.h"

// The user's preferences as a record: every setting with its default, and the settings
// with a small set of choices as the settings page and the assistant name them. The file
// that holds them is read and written through settings.h.
namespace quillon::app::settings {

// The main window's last place on screen, in window-system units.
struct WindowGeometry {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    WindowState state = WindowState::windowed;
    bool operator==(const WindowGeometry&) const = default;
};

struct TagEntry {
    std::string name;
    TagColor color = TagColor::none;
    std::uint64_t used = 0;  // lists show larger numbers first
    bool operator==(const TagEntry&) const = default;
};

// Every user preference; a plain value that owns everything in it. A default-built
// record holds the defaults.
struct Settings {
    Theme theme = Theme::light;
    ViewMode view = ViewMode::details;
    IconSizes icon_size;
    SortKey sort = SortKey::name;
    bool sort_descending = false;
    GroupMode group = GroupMode::category;
    bool folders_first = true;
    bool natural_names = true;
    HiddenMode hidden = HiddenMode::hide;
    bool striped_rows = false;
    bool auto_update = true;
    bool swipe_navigation = true;
    bool reopen_last_session = true;
    bool reopen_last_tabs = true;
    bool debug_mode = false;
    bool ai_enabled = false;
    IconStyle icon_style = IconStyle::glass;
    WorkspaceGroup workspace_group = WorkspaceGroup::none;
    SidebarMode sidebar_mode = SidebarMode::places;
    TimeFormat time_format = TimeFormat::twenty_four_hour;
    std::optional<std::uint16_t> sidebar_width;
    std::optional<std::uint16_t> terminal_height;
    std::optional<std::uint8_t> convert_quality;  // 1..100
    std::map<std::string, std::uint16_t> column_widths;
    std::optional<WindowGeometry> window;
    std::vector<std::string> hidden_places;
    bool dock_menu = true;
    bool dock_pins = true;
    std::vector<std::string> dock_places{"home", "desktop", "documents", "downloads", "applications"};
    std::vector<std::string> collapsed_sections;
    std::vector<TagEntry> tags;
    std::vector<std::string> recent_servers;  // at most max_recent_servers
    std::optional<std::string> compress_format;
    std::optional<std::string> compress_level;
    EnterKeyAction enter_key = EnterKeyAction::rename;
    std::optional<std::string> editor;
    std::optional<std::string> terminal_shell;
    std::optional<std::string> terminal;
    SearchScope search_scope = SearchScope::subfolders;
    std::map<std::string, std::string> aliases;  // path to display name
    InfoKey info_key = InfoKey::option;
    bool git_status = true;
    bool folder_sizes = false;
    bool default_manager_asked = false;
    std::map<std::string, std::string> default_apps;                  // kind name to application
    std::map<std::string, std::optional<std::string>> default_types;  // extension; none: the system's choice
    KeyOverrides keys;

    static Settings defaults() { return Settings{}; }
    bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t max_recent_servers = 10;

// A setting with a small set of choices, as the settings page and the assistant name it.
enum class SettingId : std::uint8_t {
    theme = 0,
    view = 1,
    sort = 2,
    sort_direction = 3,
    folders_first = 4,
    hidden = 5,
    git_status = 6,
    folder_sizes = 7,
    info_key = 8,
    striped_rows = 9,
    auto_update = 10,
    swipe_navigation = 11,
    reopen_last_session = 12,
    reopen_last_tabs = 13,
    debug_mode = 14,
    icon_style = 15,
    time_format = 16,
    sidebar_place = 17,
    dock_menu = 18,
    dock_pins = 19,
    dock_place = 20,
    search_scope = 21,
    enter_key = 22,
    editor = 23,
    terminal = 24,
    terminal_shell = 25,
    default_file_manager = 26,
    ai_enabled = 27,
    ai_privacy_mode = 28,
    ai_knowledge_default = 29,
};
inline constexpr int setting_id_count = 30;

// One choice for a setting: a change asked for, or the question whether it is current.
struct SettingChoice {
    SettingId setting = SettingId::theme;
    std::uint8_t value = 0;           // the code, 0/1 for a flag, the place index for 17 and 20
    bool on = false;                  // 17: the place is shown; 20: the place is in the dock
    std::optional<std::string> text;  // 23 to 25
    bool operator==(const SettingChoice&) const = default;
};

// What a window knows besides the record: its live view values and a few facts.
struct LiveSettingValues {
    Theme theme = Theme::light;
    ViewMode view = ViewMode::details;
    SortKey sort = SortKey::name;
    bool sort_descending = false;
    bool folders_first = true;
    HiddenMode hidden = HiddenMode::hide;
    std::uint8_t default_file_manager = 2;  // 0 no, 1 yes, 2 not known yet
    std::uint8_t ai_privacy_mode = 0;
    std::uint8_t ai_knowledge_default = 0;

    // The live values as the record holds them; the facts as not known.
    static LiveSettingValues of(const Settings& settings);
};

bool setting_has_value(const Settings& settings, const LiveSettingValues& live, const SettingChoice& choice);

}  // namespace quillon::app::settings
