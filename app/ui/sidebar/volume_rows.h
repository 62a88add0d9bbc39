#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/window/commands/overlay_menu.h"
#include "fs/file_job.h"

// What a sidebar row of a mounted volume or a connected-storage folder shows that depends
// on the volume: the user's alias over its label, the tooltip, the long name and the
// volume's own menu entries. The sidebar adds the icon, the eject button and the rest.
namespace quillon::app::ui::sidebar {

struct VolumeRowParts {
    std::string id;
    std::string name;
    std::string tooltip;
    std::string long_name;
    std::vector<app::window::commands::OverlayMenuItem> menu;
};

// The row of the volume at `path` labelled `label`, under the alias the settings give it;
// its tooltip tells the free and the whole room when `capacity` is known.
VolumeRowParts volume_row_parts(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                const std::filesystem::path& path, std::string_view label, std::string id,
                                std::optional<fs::VolumeSpace> capacity, bool ejectable);

}  // namespace quillon::app::ui::sidebar
