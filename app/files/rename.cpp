/*
 * Turns a list row into a text field and carries the typed name through a background rename back
 * to the tab it came from. The open field lives in the tab's state as an optional: start_rename
 * fills it, while cancel_rename and commit_rename take it out. commit_rename packs the field into
 * the result that travels with the task, and rename_finished later finds the tab by its id and
 * either records the success or puts the same field back with an error. Just the call that renames
 * on disk runs in the background; the tab's state is changed by the functions that get the host.
 */
#include "app/files/rename.h"

#include <optional>
#include <utility>

#include "app/files/batch_rename_job.h"
#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"
#include "core/rename_rules.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/rename.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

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
    // Counted in bytes: "report.tar.gz" gives 10, "notes.txt" 5, ".bashrc" 7 (all of it), and
    // ".config.json" also 7, because its last dot is not the leading one.
    if (is_folder) return name.size();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name.size();
    return dot;
}

// The coroutine owns `result`, so the field and the names live on after commit_rename has
// returned. It keeps a link and a window id instead of a host reference, so nothing here points at
// the host across the wait. The worker gets copies of the three values, because `result` itself is
// moved on afterwards.
uikit::Task<void> rename_task(uikit::App& app, FilesLink link, uikit::WindowId window, RenameResult result) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([folder = result.folder, old_name = result.old_name, new_name = result.new_name] {
        return rename_worker(folder, old_name, new_name);
    });
    // Stored before `result` moves into the event. The disk work is over by now, so the event only
    // reports it.
    result.outcome = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::RenameFinished{window, std::move(result)}});
}

void focus_input(uikit::Window& window, const uikit::Handle<ui::components::TextInput>& input) {
    window.focus(window.app().read(input).focus_handle);
}

void rename_succeeded(FilesHost& host, const RenameResult& result) {
    // Tags are moved by ranges of (old, new) pairs; the one pair needs a name so that the span has
    // an object to point at during the call.
    const std::pair<stdfs::path, stdfs::path> renamed_item{result.folder / result.old_name,
                                                           result.folder / result.new_name};
    host.follow_moved_tags(std::span(&renamed_item, 1));
    host.echo(
        settings::fill_placeholder(settings::copy_text(host.catalog(), "echo", "renamed"), "{item}", result.new_name));
    // Must follow host.echo(): the step takes the current echo line, which would otherwise still
    // be the one from before this rename.
    undo::record_undo(host.record().undo_history,
                      undo::UndoStep{undo::RenameItem{result.folder, result.old_name, result.new_name}},
                      host.echo_line());
    scan::TabState& tab = host.tab();
    // In the folder shown, the bare name selects the row. Otherwise the item can lie in an outline
    // folder, whose rows go by their path below the tab's folder: with the tab at /d and /d/sub/a
    // renamed to b, the key is "sub/b".
    if (same_path(tab.folder, result.folder)) {
        // No rescan: the watcher brings the new name, which is then selected.
        tab.search.pending_select = {result.new_name};
        host.select_pending_items();
        return;
    }
    const stdfs::path renamed = result.field.path.parent_path() / result.new_name;
    const std::optional<std::string> relative = path_below(renamed.native(), tab.folder.native());
    // The tab may show another place by now. Then there is no row to select, but the tags, the
    // line and the undo step above are already done.
    if (!relative || relative->empty()) return;
    // Set before the refresh, so that the new listing finds the selection waiting.
    tab.outline.pending_select = *relative;
    host.refresh_outline_folder(result.folder);
}

void rename_failed(FilesHost& host, RenameResult result, bool visible, uikit::Window& window) {
    // Refers into `result`, which stays valid because only result.field is moved from further
    // down.
    const SystemError& error = result.outcome.error();
    std::string text;
    if (error.kind == ErrorKind::AlreadyExists) {
        text = settings::copy_text(host.catalog(), "dialogs", "rename_error_exists");
    } else {
        // An error without a text of its own picks the wording that has no reason in it.
        text = settings::fill_placeholder(
            settings::copy_text(host.catalog(), "errors",
                                error.text.empty() ? "rename_failed" : "rename_failed_reason"),
            "{item}", lossy_utf8(result.old_name));
        text = settings::fill_placeholder(std::move(text), "{reason}", error.text);
    }
    QLOG_WARN(kRenameLog, "rename {}: {}", shown(result.folder), error.text);
    host.echo(text);
    // The field comes back while its row can be seen: the item lies in the open folder or
    // in one of its outline folders.
    if (!path_below(result.folder.native(), host.tab().folder.native())) return;
    result.field.error = text;
    // The handle is copied out first: result.field must not be read once it has moved into the
    // tab.
    const uikit::Handle<ui::components::TextInput> input = result.field.input;
    host.tab().rename_field = std::move(result.field);
    if (visible) focus_input(window, input);
}

}  // namespace

void rename_selection(FilesHost& host, uikit::Window& window) {
    const scan::TabState& tab = host.tab();
    const NameSet& selection = tab.model.selection();
    if (selection.empty()) return;
    if (selection.size() > 1) {
        open_batch_rename(host, window);
        return;
    }
    // The focus is kept apart from the selection and may be unset; the field opens on the focused
    // name.
    const std::optional<std::string>& name = tab.model.focus();
    if (!name) return;
    // A name without an entry in the listing counts as a file, so its stem and not its whole name
    // is selected.
    const FileEntry* entry = tab.model.find_entry(*name);
    start_rename(host, {tab.folder / *name, entry && entry->kind == EntryKind::directory}, window);
}

void start_rename(FilesHost& host, const RenameTarget& item, uikit::Window& window) {
    const std::string name = name_of(item.path);
    // The field edits text, and a name with other bytes could not be written back unchanged.
    if (!is_valid_utf8(name)) {
        host.echo(settings::copy_text(host.catalog(), "errors", "rename_unsupported"));
        host.redraw();
        return;
    }
    uikit::Handle<ui::components::TextInput> input = ui::components::new_text_input(host.app());
    host.app().update(input, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) {
        in.set_text_select_prefix(name, stem_length(name, item.is_folder), icx);
    });

    // Rows inside outline folders are found by their path below the tab's folder: with the tab at
    // /d, /d/sub/a gives "sub/a" and /d/a gives "a". An item outside that folder falls back to its
    // bare name. When no row matches, only the scrolling is skipped.
    const std::optional<std::string> below = path_below(item.path.native(), host.tab().folder.native());
    const std::string row_key = below && !below->empty() ? *below : name;
    if (const std::optional<std::size_t> row = scan::find_row_by_name(host.tab().shown_listing, row_key))
        host.tabs().scroll_to_row(*row);

    host.tab().rename_field = scan::RenameField{input, item.path, name, std::nullopt};
    focus_input(window, input);
    host.redraw();
}

void cancel_rename(FilesHost& host, uikit::Window& window) {
    // The exchange empties the slot and tells whether a field was there; with none open, the
    // keyboard focus stays where it is.
    if (!std::exchange(host.tab().rename_field, std::nullopt)) return;
    host.focus_window(window);
    host.redraw();
}

void commit_rename(FilesHost& host, uikit::Window& window) {
    // The field leaves the tab at once, so a second Enter finds nothing to commit. The branch for
    // an invalid name puts it back.
    std::optional<scan::RenameField> field = std::exchange(host.tab().rename_field, std::nullopt);
    if (!field) return;
    const std::string typed = field->input.is_valid() ? host.app().read(field->input).text : std::string();
    // The check and the rename both use the trimmed text, while `typed` keeps the blanks for the
    // comparison further down.
    const std::string new_name(unicode::trim_white_space(typed));
    if (!is_valid_name(new_name)) {
        const std::string text = settings::copy_text(host.catalog(), "dialogs", "rename_error_invalid");
        host.echo(text);
        field->error = text;
        host.tab().rename_field = std::move(field);
        host.redraw();
        return;
    }
    // From here the field stays closed, so the list gets the keyboard before the rename has ended.
    host.focus_window(window);
    // The text as the field first showed it also counts as unchanged, so that Enter alone
    // never renames a name with blanks at its ends or with a character the field replaced.
    const bool untouched =
        typed == ui::components::text_input::normalize(field->old_name, false).value_or(std::string());
    // For an old name " a.txt" and Enter alone, new_name is "a.txt" and differs, but the typed
    // text is still the field's first one, so nothing is renamed.
    if (new_name == field->old_name || untouched) {
        host.redraw();
        return;
    }

    RenameResult result;
    result.folder = field->path.has_parent_path() ? field->path.parent_path() : field->path;
    result.old_name = name_of(field->path);
    result.new_name = new_name;
    // The id and not the tab's position: another tab may be the active one when the rename ends.
    result.tab = host.tab().id;
    // Moved last, since the folder and the old name above are read from the field.
    result.field = std::move(*field);
    uikit::App& app = host.app();
    rename_task(app, host.link(), window.id(), std::move(result)).start_on(app.foreground()).detach();
    host.redraw();
}

std::expected<void, SystemError> rename_worker(const stdfs::path& folder, std::string_view old_name,
                                               std::string_view new_name) {
    return fs::rename_item(folder, old_name, new_name);
}

void rename_finished(FilesHost& host, RenameResult result, uikit::Window& window) {
    // Both values are read before update_tab: in its callback the result's tab is the host's tab,
    // whichever is shown, and the failure path moves `result` away.
    const bool active = result.tab == host.tab().id;
    const std::uint64_t tab = result.tab;
    (void)update_tab(host, tab, [&](FilesHost& tab_host) {
        if (result.outcome)
            rename_succeeded(tab_host, result);
        else
            rename_failed(tab_host, std::move(result), active, window);
    });
    host.redraw();
}

}  // namespace quillon::app::files
