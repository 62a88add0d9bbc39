#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "app/window/overlay_menu.h"
#include "core/grouping.h"
#include "uikit/element/element.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app {
struct ThemePalette;
}  // namespace quillon::app
namespace quillon::app::state {
class QuillonWindow;
}  // namespace quillon::app::state

// The sidebar: the column at the window's left edge with its collapsible sections, its
// settings button and its resize edge, rebuilt every frame from the window.
namespace quillon::app::ui::sidebar {

inline constexpr float kDefaultWidth = 210;

// The sidebar's width for the settings: the stored width within 160 to 360 px, or 210.
float sidebar_width(const Settings& settings);

// Whether the section of `key` is collapsed: its key is listed (compared byte for byte),
// except "not_mounted", which is collapsed unless listed.
bool section_collapsed(const std::vector<std::string>& collapsed, std::string_view key);
// A header click: the first occurrence of the key goes, or the key is appended.
std::vector<std::string> toggled_sections(std::vector<std::string> collapsed, std::string_view key);

// The row's menu with "Open in New Tab" for `folder` in front, when there is a folder.
std::vector<state::OverlayMenuItem> sidebar_row_menu(std::vector<state::OverlayMenuItem> items,
                                                     const state::QuillonWindow& w,
                                                     const std::optional<std::filesystem::path>& folder);

// The collapsible header "{key}-heading" of a section; a click toggles the key in
// `collapsed_sections` and saves the settings.
uikit::Element sidebar_section_header(state::QuillonWindow& w, std::string key, std::string title,
                                      uikit::Ctx<state::QuillonWindow>& cx);

// The badge colour of a workspace of `color` in the look.
uikit::Rgba workspace_badge_colour(TagColor color, bool dark);

// One row per workspace in list order, with item counts when `counted`.
uikit::Element workspace_rows(state::QuillonWindow& w, const ThemePalette& palette, bool counted, uikit::Window& window,
                              uikit::Ctx<state::QuillonWindow>& cx);

// The whole sidebar.
uikit::Element render_sidebar(state::QuillonWindow& w, const ThemePalette& palette, uikit::Window& window,
                              uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::ui::sidebar
