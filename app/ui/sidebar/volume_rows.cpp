/*
 * Builds the texts and menu entries of one volume row around a single alias lookup: with an alias,
 * the volume's label moves out of the name into the tooltip and the long name. Nothing is kept
 * between calls, so a changed alias or capacity shows only in a row built afresh.
 */
#include "app/ui/sidebar/volume_rows.h"

#include "app/settings/aliases.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/settings_types.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::ui::sidebar {
VolumeRowParts volume_row_parts(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                const std::filesystem::path& path, std::string_view label, std::string id,
                                std::optional<fs::VolumeSpace> capacity, bool ejectable) {
    const std::optional<std::string> alias = settings::alias_of(settings.aliases, path);
    VolumeRowParts row;
    row.id = std::move(id);
    row.name = alias ? *alias : std::string(label);
    if (capacity) {
        const settings::SizeLabels units = settings::size_labels(catalog);
        // The inner call fills {free} and the outer one fills {total} in its result, so the
        // catalog text may hold the two in either order.
        std::string room = settings::fill_placeholder(
            settings::fill_placeholder(settings::copy_text(catalog, "tooltips", "capacity"), "{free}",
                                       settings::format_size(capacity->free, units, "")),
            "{total}", settings::format_size(capacity->total, units, ""));
        row.tooltip = alias ? std::string(label) + " \u00b7 " + room : std::move(room);
    } else {
        // Without a capacity the path takes the place of the room text, but only under an alias.
        // Label "Disk" with alias "Backup" gives "Disk", the dot and the path here, and the long
        // name "Backup (Disk)".
        row.tooltip = alias ? std::string(label) + " \u00b7 " + shown(path) : std::string(label);
    }
    row.long_name = alias ? *alias + " (" + std::string(label) + ")" : std::string(label);
    if (ejectable)
        row.menu.push_back(app::window::commands::OverlayMenuItem::entry(
            settings::copy_text(catalog, "menu", "eject"),
            app::window::commands::command_call("eject_drive", app::window::commands::payload::Named{path.native()})));
    row.menu.push_back(app::window::commands::OverlayMenuItem::entry(
        settings::copy_text(catalog, "menu", "rename_alias"),
        app::window::commands::command_call("rename_place", app::window::commands::payload::Entry{path})));
    // Only an existing alias can be reset.
    if (alias)
        row.menu.push_back(app::window::commands::OverlayMenuItem::entry(
            settings::copy_text(catalog, "menu", "reset_alias"),
            app::window::commands::command_call("reset_place_name", app::window::commands::payload::Entry{path})));
    return row;
}

}  // namespace quillon::app::ui::sidebar
