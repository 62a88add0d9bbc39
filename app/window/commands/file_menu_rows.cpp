/*
 * Builds the context menu of the file list. Each group function adds a row when the item, the
 * count and the facts call for it, and file_context_menu joins the groups that hold rows. The
 * overloads taking a window gather a MenuFacts and pass it to those that work from facts alone.
 * Commands on several items carry the paths picked by menu_targets, while others carry the clicked
 * item or nothing. The facts point into the window for the catalogue and bindings, so they must
 * not outlive it.
 */
#include "app/window/commands/file_menu_rows.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/desktop/desktop_record.h"
#include "app/files/convert.h"
#include "app/files/metadata_dialog.h"
#include "app/places/pins.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/search/search.h"
#include "app/settings/command_table.h"
#include "app/settings/keybindings.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "archive/detect.h"
#include "core/ascii.h"
#include "core/path.h"
#include "fs/trash_dir.h"
#include "tools/clean_pieces.h"

namespace quillon::app::window::commands {

namespace stdfs = std::filesystem;

namespace {

using Rows = std::vector<OverlayMenuItem>;

// The lower-cased text after the last dot of the item's name; none for a name without a
// dot, one whose only dot leads it, and "..".
std::optional<std::string> extension_of(const stdfs::path& path) {
    const std::string_view name = last_path_name(path.native());
    if (name.empty() || name == "..") return std::nullopt;
    // "a.tar.gz" gives "gz" and ".profile" gives none. A name ending in a dot gives an empty
    // extension, which matches no entry of the lists below.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return ascii_lower(name.substr(dot + 1));
}

// The entries of `list` must be lower case and without a dot, because the extension is lowered and
// cut after the dot before the exact comparison.
bool extension_in(const stdfs::path& path, std::span<const std::string_view> list) {
    const std::optional<std::string> ext = extension_of(path);
    return ext && std::ranges::find(list, *ext) != list.end();
}

constexpr std::array<std::string_view, 13> kPictureExtensions = {"png",  "jpg",  "gif",  "bmp",  "tif",  "ico", "qoi",
                                                                 "jpeg", "webp", "tiff", "avif", "heic", "heif"};
constexpr std::array<std::string_view, 2> kTiffExtensions = {"tif", "tiff"};

bool any_same(std::span<const stdfs::path> paths, const stdfs::path& path) {
    return std::ranges::any_of(paths, [&](const stdfs::path& p) { return same_path(p, path); });
}

// A row from (`section`, `key`) with the key label of `action`.
OverlayMenuItem keyed(const MenuFacts& facts, std::string_view section, std::string_view key, CommandCall command,
                      std::string_view action) {
    // `action` names a row of the default key table and may differ from the command's own name:
    // the quick_look command below shows the key of "preview".
    return with_keys(menu_entry(*facts.catalog, section, key, std::move(command)), action, *facts.bindings);
}

// "Open in {editor}" for the chosen editor.
std::optional<OverlayMenuItem> editor_entry(const MenuFacts& facts, const MenuTarget& target) {
    // Without a chosen editor the row is left out altogether, so the label is never shown with an
    // unfilled {editor}.
    const auto editor = panes::editor_choice(facts.editor_setting, facts.code_editors);
    if (!editor) return std::nullopt;
    OverlayMenuItem item =
        keyed(facts, "menu", "open_in_editor", command_call("open_editor", payload::Entry{target.path, target.is_file}),
              "open_editor");
    item.label = settings::fill_placeholder(item.label, "{editor}", browse::code_editor_display_name(*editor));
    return item;
}

Rows opening_group(const MenuTarget& target, const MenuFacts& facts) {
    Rows rows;
    rows.push_back(menu_entry(*facts.catalog, "actions", "open",
                              command_call("open_item", payload::Entry{target.path, target.is_file})));
    if (target.is_file) {
        rows.push_back(keyed(facts, "menu", "open_with",
                             command_call("open_with_menu", payload::Entry{target.path, true}), "show_open_with"));
    } else {
        rows.push_back(keyed(facts, "menu", "open_in_new_tab",
                             command_call("open_folder_in_new_tab", payload::Entry{target.path}),
                             "open_folder_in_new_tab"));
        rows.push_back(keyed(facts, "menu", "open_in_other_pane",
                             command_call("open_in_other_pane", payload::Entry{target.path}), "open_in_other_pane"));
        if (auto editor = editor_entry(facts, target)) rows.push_back(std::move(*editor));
        rows.push_back(keyed(facts, "menu", "open_in_terminal",
                             command_call("open_terminal", payload::Entry{target.path, false}), "open_terminal"));
    }
    rows.push_back(keyed(facts, "menu", "quick_look",
                         command_call("quick_look", payload::Entry{target.path, target.is_file}), "preview"));
    return rows;
}

Rows clipboard_group(const MenuTarget& target, std::size_t count, const MenuFacts& facts) {
    Rows rows;
    rows.push_back(keyed(facts, "menu", "copy", command_call("copy_items"), "copy_items"));
    rows.push_back(keyed(facts, "menu", "cut", command_call("cut_items"), "cut_items"));
    rows.push_back(keyed(facts, "menu", "duplicate", command_call("duplicate"), "duplicate"));
    // Copying or moving across needs a second pane and a real folder in view, so search results
    // and virtual views drop these rows.
    if (facts.pane_count >= 2 && !facts.search_active) {
        // The side named is the one opposite the focused pane: with pane 0 focused the key is
        // "copy_to_right_pane", with any other index "copy_to_left_pane". The key label is that of
        // the side-neutral action in both cases.
        const bool left_focused = facts.focused_pane == 0;
        const std::string side = left_focused ? "right" : "left";
        rows.push_back(keyed(facts, "menu", "copy_to_" + side + "_pane",
                             command_call(left_focused ? "copy_to_right_pane" : "copy_to_left_pane"),
                             "copy_to_other_pane"));
        rows.push_back(keyed(facts, "menu", "move_to_" + side + "_pane",
                             command_call(left_focused ? "move_to_right_pane" : "move_to_left_pane"),
                             "move_to_other_pane"));
    }
    // `count` is the caller's selection count, not the size of a path list; the command carries no
    // paths.
    if (count >= 2 && !facts.search_active)
        rows.push_back(
            keyed(facts, "menu", "move_to_new_folder", command_call("move_to_new_folder"), "move_to_new_folder"));
    for (OverlayMenuItem& row : collection_menu_items(target.path, facts)) rows.push_back(std::move(row));
    return rows;
}

Rows tools_group(const MenuTarget& target, const Paths& targets, const MenuFacts& facts) {
    const settings::CopyCatalog& catalog = *facts.catalog;
    Rows rows;
    // Wallpaper takes exactly one picture. The test looks at the number of targets, so a picture
    // clicked inside a larger selection gets no wallpaper row, and a folder named "a.png" is kept
    // out by is_file.
    const bool one_picture = target.is_file && targets.size() == 1 && is_picture_name(targets.front());
    // The number in the payload tells the two uses apart: 0 is the desktop, 1 the lock screen.
    if (one_picture && facts.wallpaper.desktop)
        rows.push_back(
            menu_entry(catalog, "wallpaper", "desktop", command_call("set_wallpaper", payload::Choice{0, targets})));
    if (one_picture && facts.wallpaper.lock_screen)
        rows.push_back(menu_entry(catalog, "wallpaper", "lock_screen",
                                  command_call("set_wallpaper", payload::Choice{1, targets})));
    if (facts.ai_available)
        rows.push_back(
            menu_entry(catalog, "ai", "menu", command_call("assistant_selection_menu", payload::Items{targets})));
    // The checks are std::function fields that start out empty, and calling an empty one throws;
    // testing it first makes an unset check mean no row.
    if (facts.has_convert_targets && facts.has_convert_targets(targets))
        rows.push_back(menu_entry(catalog, "convert", "menu", command_call("convert_menu", payload::Items{targets})));
    // Every target must pass, so one unsuitable file in the selection hides the row. The list is
    // never empty here, as menu_targets answers at least the clicked item, so all_of cannot pass
    // for want of items.
    if (facts.has_metadata_kind && std::ranges::all_of(targets, facts.has_metadata_kind))
        rows.push_back(menu_entry(catalog, "edit_info", "menu", command_call("edit_info", payload::Items{targets})));
    if (facts.can_be_cleaned && std::ranges::all_of(targets, facts.can_be_cleaned))
        rows.push_back(
            menu_entry(catalog, "strip_metadata", "menu", command_call("strip_metadata", payload::Items{targets})));
    // The clicked item alone decides whether this row shows, yet the command carries all targets,
    // which can include folders selected along with it.
    if (target.is_file)
        rows.push_back(menu_entry(catalog, "menu", "checksum", command_call("checksum", payload::Items{targets})));
    // Extraction is offered for the clicked archive by itself; other selected archives are not in
    // the payload.
    if (facts.has_archive_name && facts.has_archive_name(target.path)) {
        rows.push_back(menu_entry(catalog, "archive", "extract_here",
                                  command_call("extract_here", payload::Entry{target.path, true})));
        rows.push_back(menu_entry(catalog, "archive", "extract_to",
                                  command_call("extract_to", payload::Entry{target.path, true})));
    }
    rows.push_back(menu_entry(catalog, "archive", "compress_menu", command_call("compress_with_options")));
    return rows;
}

Rows paths_group(const MenuTarget& target, const Paths& targets, std::size_t count, const MenuFacts& facts) {
    const settings::CopyCatalog& catalog = *facts.catalog;
    Rows rows;
    if (facts.share_senders)
        rows.push_back(
            menu_entry(catalog, "services", "share", command_call("share_with_menu", payload::Items{targets})));
    rows.push_back(keyed(facts, "menu", "copy_path",
                         command_call("copy_pathname", payload::Entry{target.path, target.is_file}), "copy_pathname"));
    // Carries the clicked path alone even when several items are selected, unlike the share row
    // above.
    rows.push_back(
        menu_entry(catalog, "menu", "copy_as_text", command_call("copy_path_menu", payload::Items{{target.path}})));
    rows.push_back(keyed(facts, "menu", "reveal_finder",
                         command_call("reveal_in_finder", payload::Entry{target.path, target.is_file}),
                         "reveal_in_finder"));
    // Ejecting is offered for a single item that is itself a mount point; a folder inside the
    // mounted drive does not match.
    if (count == 1 && any_same(facts.ejectable_mount_points, target.path))
        rows.push_back(
            menu_entry(catalog, "menu", "eject", command_call("eject_drive", payload::Named{target.path.string()})));
    return rows;
}

Rows rename_group(const MenuTarget& target, std::size_t count, bool alt, const MenuFacts& facts) {
    Rows rows;
    if (count == 1) {
        rows.push_back(keyed(facts, "menu", "rename",
                             command_call("rename", payload::Entry{target.path, target.is_file}), "rename"));
        rows.push_back(keyed(facts, "menu", "delete_one", command_call("delete_selection"), "delete_selection"));
    } else {
        const std::string digits = std::to_string(count);
        // A batch rename is not offered over search results or a virtual view, while the delete
        // row below stays. With three items selected, {count} becomes "3" in both labels.
        if (!facts.search_active) {
            OverlayMenuItem rename = keyed(facts, "menu", "rename_many", command_call("batch_rename"), "rename");
            rename.label = settings::fill_placeholder(rename.label, "{count}", digits);
            rows.push_back(std::move(rename));
        }
        OverlayMenuItem trash =
            keyed(facts, "menu", "delete_many", command_call("delete_selection"), "delete_selection");
        trash.label = settings::fill_placeholder(trash.label, "{count}", digits);
        rows.push_back(std::move(trash));
    }
    // Alt adds the permanent deletions after the ordinary delete row and does not replace it,
    // whatever the count.
    if (alt) {
        rows.push_back(
            keyed(facts, "menu", "delete_immediately", command_call("delete_immediately"), "delete_immediately"));
        rows.push_back(keyed(facts, "menu", "secure_delete", command_call("secure_delete"), "secure_delete"));
    }
    return rows;
}

// Whether the window's active tab lists the item as a folder; the file system answers for
// items it does not list (search results in subfolders).
bool listed_as_file(const QuillonWindow& w, const stdfs::path& path) {
    // The model knows the entries of the tab's own folder by name, so it is asked only for a
    // direct child of that folder; a same-named item elsewhere would otherwise get the wrong
    // answer.
    if (same_path(path.parent_path(), w.tab.folder)) {
        const std::string name = path.filename().string();
        // An entry that is neither a directory nor a file falls through to the file system, where
        // is_directory follows links: a link to a folder then counts as a folder.
        if (const FileEntry* entry = w.tab.model.find_entry(name)) {
            if (entry->kind == EntryKind::directory) return false;
            if (entry->kind == EntryKind::file) return true;
        }
    }
    std::error_code error;
    // The overload with an error code does not throw. A path that is gone or cannot be read is no
    // directory, so it is treated as a file.
    return !stdfs::is_directory(path, error);
}

}  // namespace

Paths menu_targets(std::span<const stdfs::path> selected, const stdfs::path& clicked) {
    // The selection keeps its own order, and the clicked item is not moved to the front. With a
    // and b selected, a click on b gives a, b and a click on c gives c alone.
    if (any_same(selected, clicked)) return Paths(selected.begin(), selected.end());
    return {clicked};
}

Paths menu_targets(const QuillonWindow& w, const stdfs::path& clicked) {
    return menu_targets(panes::selected_paths(w), clicked);
}

bool is_picture_name(const stdfs::path& path) {
    return extension_in(path, kPictureExtensions);
}

bool cleanable_name(const stdfs::path& path) {
    // TIFF is added by extension here, beside the formats that picture_format_of recognises.
    return tools::picture_format_of(path) || extension_in(path, kTiffExtensions);
}

bool archive_name(const stdfs::path& path) {
    return archive::detect_archive_format(path).has_value();
}

OverlayMenuItem menu_entry(const settings::CopyCatalog& catalog, std::string_view section, std::string_view key,
                           CommandCall command) {
    return OverlayMenuItem::entry(settings::copy_text(catalog, section, key), std::move(command));
}

OverlayMenuItem with_keys(OverlayMenuItem item, std::string_view action, const settings::EffectiveBindings& bindings) {
    // An action missing from the default table is no error: the entry comes back without a key
    // label. A found row supplies the command whose present key is looked up in the user's
    // bindings.
    const settings::CommandRow* row = settings::find_default_binding(action);
    if (!row) return item;
    return menu_entry_with_keys(std::move(item), row->runs(), bindings);
}

MenuFacts menu_facts(const QuillonWindow& w) {
    MenuFacts facts;
    // These two are pointers into the window, not copies, so the facts must be used while the
    // window lives.
    facts.catalog = &w.catalog;
    facts.bindings = &w.bindings;
    facts.selected = panes::selected_paths(w);
    facts.pane_count = w.panes.size();
    facts.focused_pane = w.focused_pane;
    facts.search_active = hosts::search_active(w);
    // The folder of the tab still names the trash while a search or virtual view covers it, so
    // search_active is ruled out first; otherwise Put Back would be offered for items from
    // elsewhere.
    facts.trash_view = !facts.search_active && same_path(w.tab.folder, fs::trash_files_dir(w.home));
    // Virtual views are kept by tab id. Only one of workspace kind sets the id, and
    // collection_menu_items then takes its presence as the sign to show the workspace rows.
    if (const auto view = w.browse->virtual_views.find(w.tab.id);
        view != w.browse->virtual_views.end() && view->second.kind == browse::VirtualView::Kind::workspace)
        facts.workspace_view = view->second.workspace_id;
    facts.code_editors = w.desktop->code_editors;
    facts.editor_setting = w.settings.editor;
    facts.ai_available = ai::assistant_state(*w.assistant) == ai::kAssistantOn;
    facts.share_senders = w.desktop->share_senders_available;
    facts.services = w.desktop->services_available;
    for (const places::Pin& pin : places::pin_store().pins()) facts.pins.push_back(pin.path);
    facts.ejectable_mount_points = places::storage::ejectable_mount_points(w.places->storage);
    facts.wallpaper = settings::wallpaper_support();
    facts.has_archive_name = archive_name;
    facts.has_convert_targets = [](const Paths& items) { return !files::convert_targets_for(items).empty(); };
    facts.has_metadata_kind = [](const std::filesystem::path& item) {
        return files::metadata_kind_of(item).has_value();
    };
    facts.can_be_cleaned = cleanable_name;
    return facts;
}

Rows collection_menu_items(const stdfs::path& clicked, const MenuFacts& facts) {
    const settings::CopyCatalog& catalog = *facts.catalog;
    Rows rows;
    // Inside a workspace view the usual rows give way to two that name the clicked item
    // explicitly, even when more items are selected. The workspace id travels with the path so
    // that the handler knows which workspace to remove it from.
    if (facts.workspace_view) {
        rows.push_back(menu_entry(catalog, "menu", "add_to_copy_list",
                                  command_call("add_items_to_copy_list", payload::Items{{clicked}})));
        rows.push_back(
            menu_entry(catalog, "menu", "remove_from_workspace",
                       command_call("remove_from_workspace", payload::Numbered{*facts.workspace_view, {clicked}})));
        return rows;
    }
    const Paths targets = menu_targets(facts.selected, clicked);
    rows.push_back(keyed(facts, "menu", "add_to_copy_list", command_call("add_to_copy_list"), "add_to_copy_list"));
    rows.push_back(
        menu_entry(catalog, "menu", "add_to_workspace", command_call("workspace_menu", payload::Items{targets})));
    // Pinned or not, the command is the same toggle. The label follows the clicked item alone:
    // with a pinned and b not, a click on a reads as unpin though both are selected.
    rows.push_back(keyed(facts, "menu", any_same(facts.pins, clicked) ? "unpin" : "pin", command_call("pin_toggle"),
                         "pin_toggle"));
    rows.push_back(keyed(facts, "menu", "tags", command_call("tags_menu", payload::Items{targets}), "tag_selection"));
    return rows;
}

Rows collection_menu_items(const QuillonWindow& w, const stdfs::path& clicked) {
    return collection_menu_items(clicked, menu_facts(w));
}

OverlayMenuItem properties_item(const MenuTarget& target, const settings::CopyCatalog& catalog) {
    return menu_entry(catalog, "menu", "properties",
                      command_call("properties", payload::Entry{target.path, target.is_file}));
}

OverlayMenuItem properties_item(const QuillonWindow& w, const stdfs::path& target, bool is_file) {
    return properties_item(MenuTarget{target, is_file}, w.catalog);
}

// `selection_count` must agree with facts.selected: the count chooses between the single and the
// plural rows, while the payloads take their paths from the selection. The window overload
// therefore expects the selection to be made before the call.
Rows file_context_menu(const MenuTarget& target, std::size_t selection_count, bool alt, const MenuFacts& facts) {
    const Paths targets = menu_targets(facts.selected, target.path);
    // In the Trash the first thing to do with an item is to put it back where it came from.
    Rows restoring;
    if (facts.trash_view)
        restoring.push_back(
            menu_entry(*facts.catalog, "menu", "put_back", command_call("put_back", payload::Items{targets})));
    // The order of this array is the order of the menu. A group that does not apply stays in it as
    // an empty list and is skipped below.
    Rows groups[] = {
        std::move(restoring),
        opening_group(target, facts),
        clipboard_group(target, selection_count, facts),
        tools_group(target, targets, facts),
        paths_group(target, targets, selection_count, facts),
        rename_group(target, selection_count, alt, facts),
        facts.services ? Rows{menu_entry(*facts.catalog, "services", "services",
                                         command_call("services_menu", payload::Items{targets}))}
                       : Rows{},
        selection_count == 1 ? Rows{properties_item(target, *facts.catalog)} : Rows{},
    };
    Rows rows;
    for (Rows& group : groups) {
        if (group.empty()) continue;
        // A separator goes in only ahead of a group that has rows and follows others, so the menu
        // never starts or ends with one and never shows two in a row. Outside the Trash the first
        // group is empty and the opening rows lead.
        if (!rows.empty()) rows.push_back(OverlayMenuItem::separator());
        for (OverlayMenuItem& row : group) rows.push_back(std::move(row));
    }
    return rows;
}

Rows file_context_menu(const QuillonWindow& w, const stdfs::path& target, std::size_t selection_count, bool alt) {
    // The facts are gathered anew for each menu, so a key rebound or a pin added since the last
    // press shows in the next one.
    return file_context_menu(MenuTarget{target, listed_as_file(w, target)}, selection_count, alt, menu_facts(w));
}

}  // namespace quillon::app::window::commands
