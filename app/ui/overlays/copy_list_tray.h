#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/files/copy_list.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The copy-list tray: the floating panel at the right above the status bar that lists the
// copy list, takes entries off it, clears it and pastes it into the open folder. It keeps
// nothing of its own; everything comes from the window's copy-list fields.
namespace quillon::app::ui::overlays {

using TrayCx = uikit::Ctx<app::window::QuillonWindow>;

inline constexpr float kCopyListTrayWidth = 320;
inline constexpr float kCopyListTrayMaxHeight = 440;

// Whether an entry is drawn as a folder: by its state when it was found, else when its
// name has no extension (no ".", only a leading one, or "..").
bool tray_entry_is_folder(const std::filesystem::path& path, const files::CopyListEntryState* found);

// A button of the tray's bottom row: the label, rounded, a pointer cursor and a hover
// shade; a primary one filled with the accent. The caller attaches the click.
uikit::Box tray_button(const settings::ThemePalette& palette, std::string id, std::string label, bool primary);

// The tray for this frame: nothing while it is closed or the list is empty.
uikit::Element render_copy_list(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, TrayCx& cx);

}  // namespace quillon::app::ui::overlays
