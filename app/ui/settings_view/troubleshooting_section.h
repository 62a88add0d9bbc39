#pragma once

#include <filesystem>
#include <optional>

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Troubleshooting section of the settings page: debug mode, and the log files with
// Open Log Folder and Copy Diagnostics.
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows.
uikit::Element render_troubleshooting_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                              const SearchWords& words, uikit::Window& window,
                                              uikit::Ctx<app::window::QuillonWindow>& cx);

// Open Log Folder: the log folder, made first when missing, in a new tab in place of the
// settings page; nothing at all without a log folder.
void open_log_folder(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);
// The same with the folder given; none is no log folder.
void open_log_folder_in(app::window::QuillonWindow& w, std::optional<std::filesystem::path> folder,
                        uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
