#pragma once

#include <filesystem>
#include <vector>

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Storage names section of the settings page: every drive and connected storage
// folder the window knows of, each with its shown name, Rename (the name field of the
// sidebar's place names, opened in the row) and, while it has a name of the user's own,
// Reset.
namespace quillon::app::ui::settings_view {

// The mounted drives' paths in their order, then the connected storage folders'; a path
// equal to any earlier one (compared as paths) is left out.
std::vector<std::filesystem::path> storage_name_paths(const app::window::QuillonWindow& w);

// An empty element when the words keep none of its rows.
uikit::Element render_storage_names_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                            const SearchWords& words, uikit::Window& window,
                                            uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
