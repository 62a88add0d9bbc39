// The Devices, Not mounted and Storage sections: the volumes mounted for the user, the
// drives that can be mounted or unlocked, and the connected storage, each row built by
// the shared row builder from the window's drive lists.
#include <optional>
#include <utility>

#include "app/places/cloud_guard.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/footer/footer_listeners.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/sidebar/sidebar_pieces.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/ui/sidebar/volume_rows.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "core/path.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::sidebar {
namespace {

using app::window::QuillonWindow;
using quillon_linux::DriveListEntry;
using quillon_linux::DriveListKind;
using uikit::px;
using uikit::rem;

// The icon the drive and storage tables name by its asset name.
fs::Icon icon_named(std::string_view asset_name, fs::Icon fallback) {
    // Walks the icon values from 0 to kIconCount - 1, which needs the enumerators to be contiguous
    // from 0. A name that matches none gives the caller's fallback.
    for (std::size_t i = 0; i < fs::kIconCount; ++i) {
        const auto icon = static_cast<fs::Icon>(i);
        if (fs::icon_asset_name(icon) == asset_name) return icon;
    }
    return fallback;
}

// A mounted volume's or a storage folder's row: what the volume decides, the icon in its
// selected tint while the row is active, the menu with Open in New Tab in front, drops
// and the middle button going to the folder, and the name field while it renames it.
SidebarRowSpec volume_spec(QuillonWindow& w, const std::filesystem::path& root, std::string_view label, std::string id,
                           std::optional<fs::VolumeSpace> capacity, bool ejectable, fs::Icon icon) {
    VolumeRowParts parts = volume_row_parts(w.settings, w.catalog, root, label, std::move(id), capacity, ejectable);
    const bool active = volume_row_active(w, root);
    SidebarRowSpec spec;
    // The caller's id went into volume_row_parts and comes back as `parts.id`. Each piece of
    // `parts` is moved out once, so none may be read again below.
    spec.key = std::move(parts.id);
    spec.label = std::move(parts.name);
    spec.accessible_name = std::move(parts.long_name);
    spec.tooltip = std::move(parts.tooltip);
    spec.menu = sidebar_row_menu(std::move(parts.menu), w, root);
    spec.drop_folder = root;
    spec.new_tab_folder = root;
    spec.image = components::themed_icon(w.chrome->icons, w.theme, icon, active);
    spec.current = active;
    // The first test guards the reads after it. The site must match as well as the path, so a
    // rename of the same folder begun elsewhere does not open a name field in this row.
    if (w.places->sidebar.place_rename && w.places->sidebar.place_rename->site == places::RenameSite::Sidebar &&
        same_path(w.places->sidebar.place_rename->path, root))
        spec.rename = RowRename{w.places->sidebar.place_rename->input,
                                w.places->sidebar.place_rename->error.has_value(), w.chrome->caret.visible};
    return spec;
}

// The word of a drive's one menu entry, also the start of its accessible name.
std::string mount_word(const QuillonWindow& w, DriveListKind kind) {
    // Only a locked encrypted drive says "unlock"; the other kinds share "mount".
    return settings::copy_text(w.catalog, "menu", kind == DriveListKind::LockedEncrypted ? "unlock" : "mount");
}

}  // namespace

uikit::Element sidebar_note(std::string id, uikit::Rgba colour, std::string text) {
    // The text is copied here because it is moved into the accessible name below. That name keeps
    // the full wording when the visible line is truncated.
    uikit::Text line(text);
    line.text_size(rem(0.8125f)).line_height(rem(1.125f)).font_weight(400).whitespace_nowrap().truncate();
    uikit::Box note;
    note.id(uikit::ElementId(id))
        .accessible_name(std::move(text))
        .flex_row()
        .padding_x(rem(0.75f))
        .text_color(colour)
        .child(std::move(line));
    return note;
}

bool volume_row_active(const QuillonWindow& w, const std::filesystem::path& root) {
    // A row is active for its root and for folders below it: with the root /media/usb, the folder
    // /media/usb/photos counts. Each root is tested on its own, so two nested roots can both be
    // active. While a view is shown, no volume row is.
    return shown_view(w) == nullptr && path_within(w.tab.folder, root);
}

fs::Icon mounted_volume_icon(places::storage::DriveKind kind) {
    // If the name from the drive table matches no icon, the row still gets the HardDrives one.
    return icon_named(places::storage::drive_icon(kind), fs::Icon::HardDrives);
}

fs::Icon unmounted_drive_icon(DriveListKind kind) {
    switch (kind) {
        case DriveListKind::FstabNetwork:
            return fs::Icon::Network;
        case DriveListKind::UnmountedFilesystem:
            return fs::Icon::HardDrives;
        case DriveListKind::LockedEncrypted:
            return fs::Icon::LockSimple;
    }
    // Reached only by a value outside the cases above, so the function returns an icon for that
    // too.
    return fs::Icon::HardDrives;
}

fs::Icon storage_icon(const places::storage::ConnectedStorage& entry) {
    // The icon follows from the cloud service found for the entry; an unmatched name falls back to
    // HardDrive, not the HardDrives used for mounted volumes.
    return icon_named(places::cloud_service_icon(places::is_cloud_synced_path(entry)), fs::Icon::HardDrive);
}

uikit::Element devices_body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx) {
    // A failed listing stands in for the whole list, even one an earlier listing left.
    if (w.places->storage.volumes_failed)
        return sidebar_note("devices-note", palette.text_muted,
                            settings::copy_text(w.catalog, "errors", "volumes_discovery"));
    const bool dark = dark_look(w);
    const std::string eject_tip = settings::copy_text(w.catalog, "tooltips", "eject");
    // The loop works on its own copy, so the `drive` references stay valid even if the window's
    // list changes while `w` and `cx` are in the row builders' hands.
    const std::vector<places::storage::DriveInfo> drives = w.places->storage.drives;
    uikit::Box section;
    // An empty list yields an empty column without a note, unlike the storage section.
    section.flex_col();
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const places::storage::DriveInfo& drive = drives[i];
        // The id follows the position in the list, starting at "storage-mounted-volume-0". When an
        // earlier drive goes away, the later rows take over lower ids.
        SidebarRowSpec spec = volume_spec(w, drive.path, drive.label, "storage-mounted-volume-" + std::to_string(i),
                                          drive.capacity, drive.ejectable, mounted_volume_icon(drive.kind));
        // The eject control is set only for ejectable drives, with its own copy of the path to act
        // on.
        if (drive.ejectable)
            spec.eject =
                RowEject{uikit::Element(components::icon(fs::Icon::Eject, fs::IconWeight::Light, muted_icon(dark), 14)),
                         drive.path.string(), eject_tip};
        section.child(sidebar_row(std::move(spec), palette, dark, OpenFolder{drive.path}, window, cx));
    }
    return section;
}

uikit::Element not_mounted_body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                WindowCx& cx) {
    const bool dark = dark_look(w);
    // Copied for the same reason as in devices_body: the rows are built from a list that cannot
    // change during the loop.
    const std::vector<DriveListEntry> drives = w.places->storage.mountable_drives;
    uikit::Box section;
    section.flex_col();
    for (const DriveListEntry& drive : drives) {
        // While its mount runs the row is dimmed and offers nothing; a click is ignored by
        // the mount itself.
        const bool mounting = w.places->storage.mounts_in_flight.contains(drive.path);
        // Used for both the accessible name and the menu entry, so the two agree on mounting or
        // unlocking.
        const std::string word = mount_word(w, drive.kind);
        SidebarRowSpec spec;
        // Keyed by path rather than position, so a row keeps its identity when drives before it
        // come or go.
        spec.key = "mount-" + drive.path;
        spec.label = drive.name;
        spec.accessible_name = word + " " + drive.name;
        // A drive "Backup" with the detail "500 GB" reads "Backup · 500 GB"; an empty detail drops
        // the separator too.
        spec.tooltip = drive.detail.empty() ? drive.name : drive.name + " \u00b7 " + drive.detail;
        // During a mount the menu stays empty, so a second request cannot be made from it.
        // Otherwise the entry sends "mount_drive" with the drive's path.
        if (!mounting)
            spec.menu.push_back(app::window::commands::OverlayMenuItem::entry(
                word,
                app::window::commands::command_call("mount_drive", app::window::commands::payload::Named{drive.path})));
        // The last argument is false because an unmounted drive has no folder to be shown in, so
        // its icon never takes the selected tint.
        spec.image = components::themed_icon(w.chrome->icons, w.theme, unmounted_drive_icon(drive.kind), false);

        uikit::Box holder;
        // The row builder returns a finished element, so the dimming goes on a holder around it
        // and covers the whole row. The holder's id includes the path to keep it distinct for each
        // drive.
        holder.id(uikit::ElementId("mount-holder", drive.path)).flex_col();
        if (mounting) holder.opacity(0.5f);
        holder.child(sidebar_row(std::move(spec), palette, dark, MountDrive{drive.path}, window, cx));
        section.child(std::move(holder));
    }
    return section;
}

uikit::Element storage_body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx) {
    // The order of these three tests decides which note appears. Pending comes first, so an
    // unfinished listing is not reported as failed or empty, and failure comes before empty, so an
    // error is not shown as having no storage. They share one id because at most one is drawn.
    if (w.places->storage.pending)
        return sidebar_note("storage-note", palette.text_muted,
                            settings::copy_text(w.catalog, "status", "storage_pending"));
    if (w.places->storage.connected_failed)
        return sidebar_note("storage-note", palette.text_muted,
                            settings::copy_text(w.catalog, "errors", "storage_discovery"));
    if (w.places->storage.connected.empty())
        return sidebar_note("storage-note", palette.text_muted,
                            settings::copy_text(w.catalog, "empty", "no_connected_storage"));
    const bool dark = dark_look(w);
    const std::vector<places::storage::ConnectedStorage> entries = w.places->storage.connected;
    uikit::Box section;
    section.flex_col();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const places::storage::ConnectedStorage& entry = entries[i];
        // Connected storage is given no capacity and is never ejectable here, so volume_spec
        // receives nullopt and false.
        SidebarRowSpec spec = volume_spec(w, entry.path, entry.name, "storage-connected-storage-" + std::to_string(i),
                                          std::nullopt, false, storage_icon(entry));
        spec.small_image = true;
        section.child(sidebar_row(std::move(spec), palette, dark, OpenFolder{entry.path}, window, cx));
    }
    return section;
}

uikit::Element refresh_storage_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                      WindowCx& cx) {
    uikit::Box button =
        sidebar_icon_button(palette, "refresh-storage", fs::Icon::ArrowClockwise,
                            settings::copy_text(w.catalog, "actions", "refresh_storage"), dark_look(w), window);
    // The closure holds a weak handle, so the button does not keep the window alive; the window is
    // looked up at the click.
    button.on_click([weak = cx.weak_handle()](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
        // Other mouse buttons are dropped here, since the handler receives the click with its
        // button.
        if (click.button != uikit::MouseButton::Left) return;
        with_window(weak, ecx, [](QuillonWindow& win, WindowCx& wcx) { footer::refresh_storage_click(win, wcx); });
    });
    return button;
}

}  // namespace quillon::app::ui::sidebar
