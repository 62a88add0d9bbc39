#include "app/files/rename.h"

#include <optional>
#include <utility>

#include "app/browse/browser.h"
#include "app/browse/outline/outline.h"
#include "app/files/batch_rename_job.h"
#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/panes/outline_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/rename_rules.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/rename.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

namespace {

// The path's last component when it is a plain name, else the whole path (the root, a
// path ending in "..").
std::string name_of(const stdfs::path& path) {
    const std::string_view name = last_path_name(path.native());
    if (name.empty() || name == "..") return path.native();
    return std::string(name);
}

// How much of the name starts selected: a folder's whole name; else the name before its
// last dot, unless it has none or its only dot leads it (".bashrc").
std::size_t stem_length(std::string_view name, bool is_folder) {
    if (is_folder) return name.size();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name.size();
    return dot;
}

uikit::Task<void> rename_task(uikit::App& app, uikit::WindowHandle<QuillonWindow> window, RenameResult result) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([folder = result.folder, old_name = result.old_name, new_name = result.new_name] {
        return rename_worker(folder, old_name, new_name);
    });
    result.outcome = co_await job;
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window& win, WindowCx& cx) {
        rename_finished(w, std::move(result), win, cx);
    });
}

void focus_input(uikit::Window& window, const uikit::Handle<ui::components::TextInput>& input) {
    window.focus(window.app().read(input).focus_handle);
}

void rename_succeeded(QuillonWindow& w, const RenameResult& result) {
    const std::pair<stdfs::path, stdfs::path> renamed_item{result.folder / result.old_name,
                                                           result.folder / result.new_name};
    places::follow_moved_tags(w.places->tag_cache, std::span(&renamed_item, 1));
    w.status_message =
        settings::fill_placeholder(settings::copy_text(w.catalog, "echo", "renamed"), "{item}", result.new_name);
    undo::record_undo(w.files->undo_history,
                      undo::UndoStep{undo::RenameItem{result.folder, result.old_name, result.new_name}},
                      w.status_message);
    if (same_path(w.tab.folder, result.folder)) {
        // No rescan: the watcher brings the new name, which is then selected.
        w.tab.search.pending_select = {result.new_name};
        browse::select_pending_items(w);
        return;
    }
    const stdfs::path renamed = result.field.path.parent_path() / result.new_name;
    const std::optional<std::string> relative = path_below(renamed.native(), w.tab.folder.native());
    if (!relative || relative->empty()) return;
    w.tab.outline.pending_select = *relative;
    window::panes::WindowOutlineHost host(w);
    browse::outline::refresh_outline_folder(host, result.folder);
}

void rename_failed(QuillonWindow& w, RenameResult result, bool visible, uikit::Window& window) {
    const SystemError& error = result.outcome.error();
    std::string text;
    if (error.kind == ErrorKind::AlreadyExists) {
        text = settings::copy_text(w.catalog, "dialogs", "rename_error_exists");
    } else {
        text = settings::fill_placeholder(
            settings::copy_text(w.catalog, "errors", error.text.empty() ? "rename_failed" : "rename_failed_reason"),
            "{item}", lossy_utf8(result.old_name));
        text = settings::fill_placeholder(std::move(text), "{reason}", error.text);
    }
    QLOG_WARN(kRenameLog, "rename {}: {}", shown(result.folder), error.text);
    w.status_message = text;
    // The field comes back while its row can be seen: the item lies in the open folder or
    // in one of its outline folders.
    if (!path_below(result.folder.native(), w.tab.folder.native())) return;
    result.field.error = text;
    const uikit::Handle<ui::components::TextInput> input = result.field.input;
    w.tab.rename_field = std::move(result.field);
    if (visible) focus_input(window, input);
}

}  // namespace

void rename_selection(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const NameSet& selection = w.tab.model.selection();
    if (selection.empty()) return;
    if (selection.size() > 1) {
        open_batch_rename(w, window, cx);
        return;
    }
    const std::optional<std::string>& name = w.tab.model.focus();
    if (!name) return;
    const FileEntry* entry = w.tab.model.find_entry(*name);
    start_rename(w, {w.tab.folder / *name, entry && entry->kind == EntryKind::directory}, window, cx);
}

void start_rename(QuillonWindow& w, const RenameTarget& item, uikit::Window& window, WindowCx& cx) {
    const std::string name = name_of(item.path);
    if (!is_valid_utf8(name)) {
        w.status_message = settings::copy_text(w.catalog, "errors", "rename_unsupported");
        w.redraw();
        cx.notify();
        return;
    }
    uikit::Handle<ui::components::TextInput> input = ui::components::new_text_input(cx.app());
    cx.app().update(input, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) {
        in.set_text_select_prefix(name, stem_length(name, item.is_folder), icx);
    });

    const std::optional<std::string> below = path_below(item.path.native(), w.tab.folder.native());
    const std::string row_key = below && !below->empty() ? *below : name;
    if (const std::optional<std::size_t> row = scan::find_row_by_name(w.tab.shown_listing, row_key))
        w.scroll_to_row(*row);

    w.tab.rename_field = scan::RenameField{input, item.path, name, std::nullopt};
    focus_input(window, input);
    w.redraw();
    cx.notify();
}

void cancel_rename(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (!std::exchange(w.tab.rename_field, std::nullopt)) return;
    window.focus(w.focus);
    w.redraw();
    cx.notify();
}

void commit_rename(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    std::optional<scan::RenameField> field = std::exchange(w.tab.rename_field, std::nullopt);
    if (!field) return;
    const std::string typed = field->input.is_valid() ? cx.app().read(field->input).text : std::string();
    const std::string new_name(unicode::trim_white_space(typed));
    if (!is_valid_name(new_name)) {
        const std::string text = settings::copy_text(w.catalog, "dialogs", "rename_error_invalid");
        w.status_message = text;
        field->error = text;
        w.tab.rename_field = std::move(field);
        w.redraw();
        cx.notify();
        return;
    }
    window.focus(w.focus);
    // The text as the field first showed it also counts as unchanged, so that Enter alone
    // never renames a name with blanks at its ends or with a character the field replaced.
    const bool untouched =
        typed == ui::components::text_input::normalize(field->old_name, false).value_or(std::string());
    if (new_name == field->old_name || untouched) {
        w.redraw();
        cx.notify();
        return;
    }

    RenameResult result;
    result.folder = field->path.has_parent_path() ? field->path.parent_path() : field->path;
    result.old_name = name_of(field->path);
    result.new_name = new_name;
    result.tab = w.tab.id;
    result.field = std::move(*field);
    uikit::App& app = cx.app();
    rename_task(app, uikit::WindowHandle<QuillonWindow>(window.id()), std::move(result))
        .start_on(app.foreground())
        .detach();
    w.redraw();
    cx.notify();
}

std::expected<void, SystemError> rename_worker(const stdfs::path& folder, std::string_view old_name,
                                               std::string_view new_name) {
    return fs::rename_item(folder, old_name, new_name);
}

void rename_finished(QuillonWindow& w, RenameResult result, uikit::Window& window, WindowCx& cx) {
    const bool active = result.tab == w.tab.id;
    const std::uint64_t tab = result.tab;
    (void)scan::update_tab(w, tab, [&](scan::TabHost&) {
        if (result.outcome)
            rename_succeeded(w, result);
        else
            rename_failed(w, std::move(result), active, window);
    });
    w.redraw();
    cx.notify();
}

}  // namespace quillon::app::files
