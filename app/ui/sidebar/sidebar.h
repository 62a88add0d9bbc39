#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/storage/drives.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "core/grouping.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The sidebar: the column at the window's left edge with its collapsible sections, its
// settings button and its resize edge, rebuilt every frame from the window.
namespace quillon::app::ui::sidebar {

inline constexpr float kDefaultWidth = 210;

// The sidebar's width for the settings: the stored width within 160 to 360 px, or 210.
float sidebar_width(const settings::Settings& settings);

// The mode switch: its segments' width for a sidebar `width` px wide, (width − 30) / 2 but
// at least 40 px; and whether the two labels fit in segments that wide beside their icons,
// 7.4 px for each character of the longer label plus 36 px.
inline constexpr float kSwitchSegmentHeight = 24;
float switch_segment_width(float width);
bool switch_labels_fit(float segment, std::string_view places, std::string_view workspaces);

// What a switch segment reads besides its own mode: the chosen mode, the caller's strong
// text, muted text and hover fill, the look, the segment width and whether labels fit.
struct SwitchContext {
    settings::SidebarMode mode = settings::SidebarMode::places;
    uikit::Rgba strong_text;
    uikit::Rgba muted_text;
    uikit::Rgba hover_fill;
    bool dark = false;
    float segment_width = 0;
    bool labels_fit = false;
};

// One segment of the switch, `label` dropped when labels do not fit; a click on the other
// segment switches to its mode, counts the switch and saves the settings.
uikit::Element sidebar_mode_switch(const SwitchContext& context, settings::SidebarMode mode, fs::Icon icon,
                                   std::string label, std::string id, uikit::Ctx<app::window::QuillonWindow>& cx);

// Whether the section of `key` is collapsed: its key is listed (compared byte for byte),
// except "not_mounted", which is collapsed unless listed.
bool section_collapsed(const std::vector<std::string>& collapsed, std::string_view key);
// A header click: the first occurrence of the key goes, or the key is appended.
std::vector<std::string> toggled_sections(std::vector<std::string> collapsed, std::string_view key);

// The row's menu with "Open in New Tab" for `folder` in front, when there is a folder.
std::vector<app::window::commands::OverlayMenuItem> sidebar_row_menu(
    std::vector<app::window::commands::OverlayMenuItem> items, const app::window::QuillonWindow& w,
    const std::optional<std::filesystem::path>& folder);

// The collapsible header "{key}-heading" of a section; a click toggles the key in
// `collapsed_sections` and saves the settings.
uikit::Element sidebar_section_header(app::window::QuillonWindow& w, std::string key, std::string title,
                                      uikit::Ctx<app::window::QuillonWindow>& cx);

// The prepared picture of a place row: for the trash while it holds items and is not the
// open folder, the "trash" icon filled in amber; otherwise the kind's icon in its selected
// or plain form.
app::settings::icons::IconKey place_picture(settings::PlaceKind kind, bool selected, bool trash_has_items, bool dark);

// A pin's picture: the application icon the window keeps for its path, else the themed
// icon of its last name (a folder's without an extension), selected or plain.
std::shared_ptr<const uikit::Image> pin_picture(const app::window::QuillonWindow& w, const std::filesystem::path& path,
                                                bool selected);

// The badge colour of a workspace of `color` in the look.
uikit::Rgba workspace_badge_colour(TagColor color, bool dark);

// One row per workspace in list order, with item counts when `counted`.
uikit::Element workspace_rows(app::window::QuillonWindow& w, const settings::ThemePalette& palette, bool counted,
                              uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

// ---- Devices, Not mounted and Storage.

// A section's muted one-line note "{id}"; its text is also its accessible name.
uikit::Element sidebar_note(std::string id, uikit::Rgba colour, std::string text);

// Whether the row of the volume or storage folder at `root` is active: the active tab
// shows a plain folder at or below it, by whole components; never while it shows a
// virtual view.
bool volume_row_active(const app::window::QuillonWindow& w, const std::filesystem::path& root);

// The row icons: a mounted volume's by its kind, a drive not mounted by its kind (a
// locked one shows a padlock), and a storage folder's by the service its name or path
// names.
fs::Icon mounted_volume_icon(places::storage::DriveKind kind);
fs::Icon unmounted_drive_icon(quillon_linux::DriveListKind kind);
fs::Icon storage_icon(const places::storage::ConnectedStorage& entry);

// ---- Tags.

// The menu of a tag row: Rename Tag…, the heading Color over No Color and the seven
// colours, a separator and Delete Tag. The colour of the tag list's first entry named
// `name` (byte for byte) is ticked; a name the list lacks ticks none.
std::vector<app::window::commands::OverlayMenuItem> tag_row_menu(const settings::Settings& settings,
                                                                 const settings::CopyCatalog& catalog,
                                                                 const std::string& name);

// A secondary press on a tag row: its menu opens at `at` in the dialog slot, replacing
// whatever the slot held.
void open_tag_row_menu(app::window::QuillonWindow& w, const std::string& name, uikit::Point<float> at,
                       uikit::Ctx<app::window::QuillonWindow>& cx);

// The whole sidebar.
uikit::Element render_sidebar(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                              uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::sidebar
