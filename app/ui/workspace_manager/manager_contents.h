#pragma once

#include <filesystem>
#include <string>

#include "app/places/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "fs/icons.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The editor page's last section: the chosen workspace's items in a bordered box that
// takes drops, one row per item (its icon, name and folder, dimmed when the last check
// found it gone), at most 50 of them and a line telling how many more. Drawing never
// touches the file system: what is missing comes from the manager's state, and whether
// an item is a folder is guessed from its name.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// How one item is shown.
struct ContentsItem {
    // The last component, or the whole path when it has no plain name (the root, "..").
    std::string name;
    // The parent folder with the home folder as "~", cut in the middle to 40 characters;
    // empty for a path without a parent.
    std::string folder;
    // A name with a dot after its first character, or an item known to be missing.
    bool looks_like_file = false;
    fs::Icon icon = fs::Icon::Folder;
};
ContentsItem contents_item(const std::filesystem::path& item, const std::filesystem::path& home, bool missing);

// The section "Contents" with the box "manager-contents" for `workspace`; folders under
// `home` are shown from "~".
uikit::Box render_manager_contents(const settings::CopyCatalog& catalog, settings::Theme theme,
                                   const std::filesystem::path& home, const places::WorkspaceManagerState& m,
                                   const places::Workspace& workspace, const settings::ThemePalette& palette,
                                   uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
