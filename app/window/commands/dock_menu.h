#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/pins.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/window/window_callbacks.h"
#include "uikit/input/menu.h"

// The application's dock menu: the pinned folders and a chosen set of places. One menu
// serves every main window of the process; it is handed to the UI framework only when its
// lines change.
namespace quillon::app::window::commands {

// The action of a dock menu line, carrying where it goes.
struct DockOpen {
    static constexpr std::string_view action_name = "quillon::DockOpen";
    static constexpr std::string_view description = "A Dock menu line: where it goes.";
    DockLine target;
    friend bool operator==(const DockOpen&, const DockOpen&) = default;
};

// One line of the dock menu: a separator (no target), or a label with its target.
struct DockMenuLine {
    std::string label;
    std::optional<DockLine> target;
};

// Whether two menus are the same: each pair both separators, or the same label and the
// same target (paths compared by components).
bool same_dock_lines(const std::vector<DockMenuLine>& a, const std::vector<DockMenuLine>& b);

// The menu for these settings: the pinned folders that the last check found (when
// `dock_pins` is on), a separator, the places listed in `dock_places` in their fixed order
// (never Applications or AirDrop); empty with `dock_menu` off.
std::vector<DockMenuLine> dock_menu_lines(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                          const places::PinStore& pins);

// The framework's items for the lines.
std::vector<uikit::MenuItem> dock_menu_items(const std::vector<DockMenuLine>& lines);

// The lines last handed to the UI framework; none until the first hand-over. One per
// application.
struct HandedDockMenu {
    std::optional<std::vector<DockMenuLine>> lines;
};

// Builds the menu from the window's settings and the process's pins and hands it over
// when it differs from the one handed last.
void rebuild_dock_menu(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx);
void rebuild_dock_menu(QuillonWindow& w, uikit::App& app);

// A dock menu line was chosen: a place opens as a place, a path as a pin.
void on_dock_open(QuillonWindow& w, const DockLine& line, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::commands
