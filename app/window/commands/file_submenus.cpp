/*
 * Builds the rows of three file submenus as plain data: each entry pairs a catalog text with a
 * command call whose payload holds its paths, and nothing is run here. The overloads taking the
 * window read its catalog, bindings, editor setting and editor list, then pass them to overloads
 * that take plain values, so those can be called without a window. Rows are returned by value in
 * display order.
 */
#include "app/window/commands/file_submenus.h"

#include <utility>

#include "app/browse/folder_menu.h"
#include "app/desktop/desktop_record.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"

namespace quillon::app::window::commands {

namespace stdfs = std::filesystem;

// The form crosses into the payload as its enumerator's number in one byte, so whoever reads the
// choice must cast it back to the same enum.
OverlayMenuItem copy_path_entry(std::vector<stdfs::path> targets, std::string_view key, CopyPathForm form,
                                const settings::CopyCatalog& catalog) {
    return menu_entry(catalog, "menu", key,
                      command_call("copy_text", payload::Choice{static_cast<std::uint8_t>(form), std::move(targets)}));
}

std::vector<OverlayMenuItem> copy_path_rows(const std::vector<stdfs::path>& targets,
                                            const settings::CopyCatalog& catalog,
                                            const settings::EffectiveBindings& bindings) {
    // Each call takes the targets by value, so the four rows own separate lists. The text key and
    // the binding name are separate arguments and may differ: the first row shows the text
    // "copy_path" but looks up keys under "copy_pathname".
    return {
        with_keys(copy_path_entry(targets, "copy_path", CopyPathForm::FullPath, catalog), "copy_pathname", bindings),
        with_keys(copy_path_entry(targets, "copy_name", CopyPathForm::Name, catalog), "copy_name", bindings),
        copy_path_entry(targets, "copy_parent_path", CopyPathForm::ParentPath, catalog),
        copy_path_entry(targets, "copy_relative_path", CopyPathForm::RelativePath, catalog),
    };
}

std::vector<OverlayMenuItem> copy_path_submenu(const QuillonWindow& w, const stdfs::path& clicked) {
    return copy_path_rows(menu_targets(w, clicked), w.catalog, w.bindings);
}

std::vector<OverlayMenuItem> open_with_submenu(const stdfs::path& path, bool is_file,
                                               const std::optional<std::string>& editor_setting,
                                               std::span<const quillon_linux::CodeEditor> editors,
                                               const settings::CopyCatalog& catalog,
                                               const settings::EffectiveBindings& bindings) {
    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(catalog, "open_with", "heading")));
    // With no editor to choose, this row is left out and the result is two rows, heading and
    // terminal, instead of three.
    if (const auto editor = panes::editor_choice(editor_setting, editors)) {
        OverlayMenuItem item = with_keys(
            menu_entry(catalog, "menu", "open_in_editor", command_call("open_editor", payload::Entry{path, is_file})),
            "open_editor", bindings);
        // The catalog text still contains "{editor}" at this point, so the name is filled in
        // before the row is moved into the list.
        item.label = settings::fill_placeholder(item.label, "{editor}", browse::code_editor_display_name(*editor));
        rows.push_back(std::move(item));
    }
    rows.push_back(with_keys(
        menu_entry(catalog, "menu", "open_in_terminal", command_call("open_terminal", payload::Entry{path, is_file})),
        "open_terminal", bindings));
    return rows;
}

std::vector<OverlayMenuItem> open_with_submenu(const QuillonWindow& w, const stdfs::path& path, bool is_file) {
    return open_with_submenu(path, is_file, w.settings.editor, w.desktop->code_editors, w.catalog, w.bindings);
}

CommandCall convert_command(std::vector<stdfs::path> items, files::ConvertTarget target) {
    return command_call("convert_to", payload::Choice{static_cast<std::uint8_t>(target.kind), std::move(items),
                                                      std::string(files::convert_target_extension(target))});
}

std::vector<OverlayMenuItem> convert_menu_items(const settings::CopyCatalog& catalog,
                                                const std::vector<stdfs::path>& items) {
    std::vector<OverlayMenuItem> rows;
    bool pictures = false;
    for (const files::ConvertTarget target : files::convert_targets_for(items)) {
        // The items are copied into each command because the next target needs them again.
        rows.push_back(
            OverlayMenuItem::entry(files::convert_target_label(catalog, target), convert_command(items, target)));
        // Once set, the flag stays set: targets of kinds other, picture, other still end with
        // true, and the options row is added once, after the loop.
        pictures = pictures || target.kind == files::ConvertKind::picture;
    }
    // Without targets the loop never runs, the flag stays false and the caller gets an empty list
    // with no stray separator.
    if (pictures) {
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(OverlayMenuItem::entry(settings::copy_text(catalog, "convert", "options"),
                                              command_call("convert_options", payload::Items{items})));
    }
    return rows;
}

}  // namespace quillon::app::window::commands
