/*
 * Shows the info a selection shares in a dialog, reads the current values in the background and
 * turns the changed rows into a rewrite job. Opening builds empty rows and starts the reading
 * task, whose event leads to apply_info_reading, which fills the rows and remembers what was read.
 * Apply compares each row's text with that remembered value, so only differences reach the job.
 * The reading's hand-back looks the dialog up again and gives up when it has been closed or
 * replaced.
 */
#include "app/files/metadata_dialog.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using tools::InfoField;
using tools::InfoKind;

std::string edit_info_text(FilesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "edit_info", key);
}

bool kind_holds(InfoKind kind, InfoField field) {
    return std::ranges::find(tools::fields_of_kind(kind), field) != tools::fields_of_kind(kind).end();
}

// The open dialog's state when the slot holds edit info.
EditInfoDialog* open_dialog(FilesHost& host) {
    EditInfo* edit = host.dialog<EditInfo>();
    return edit ? edit->state.get() : nullptr;
}

// The parameters are taken by value because the coroutine outlives the call that starts it. The
// executor reads from its own copy of the paths; the original travels with the readings, so the
// receiver can tell which selection they belong to.
uikit::Task<void> read_edit_info_task(FilesLink link, std::vector<stdfs::path> paths) {
    auto job = link.app().background().spawn([copy = paths] { return read_info_batch(copy); });
    std::vector<InfoReading> readings = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::InfoRead{std::move(paths), std::move(readings)}});
}

void start_job(FilesHost& host, std::vector<stdfs::path> paths, tools::FileInfo edits) {
    LabelValues values;
    values.count = paths.size();
    std::string label = job_label(host.catalog(), JobKind::edit_info, values);
    JobEntry entry = new_job_entry(host.jobs(), JobKind::edit_info, std::move(label));
    // The id, counters and stop flag are taken before the entry is moved into register_job below.
    // Counters and flag are shared pointers, so the worker and the registered entry use the same
    // records.
    const std::uint64_t id = entry.id;
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    // Has to run before the paths are moved into the start action. Passing drive paths makes the
    // job wait for admission instead of starting at once.
    std::vector<stdfs::path> drive_paths = parent_folders(paths);
    StartAction start = [paths = std::move(paths), edits = std::move(edits), counters = std::move(counters),
                         stop = std::move(stop), id, link = host.link()](JobHost& jobs) mutable {
        spawn_job_thread<tools::EditInfoReport>(
            link, jobs, id,
            [paths = std::move(paths), edits = std::move(edits), counters = std::move(counters),
             stop = std::move(stop)] {
                return tools::edit_info_files(paths, edits, *stop, counters->done, counters->total);
            },
            [](FilesHost& done, std::uint64_t job, tools::EditInfoReport report) {
                // Taking FilesHost& together with the files link is what makes spawn_job_worker
                // bind this completion to the file operations' host, not the job host.
                edit_info_done(done, job, std::move(report));
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
}

}  // namespace

std::string_view info_field_key(InfoField field) {
    return tools::info_field_key(field);
}

std::expected<InfoValues, tools::ToolError> read_metadata_fields(const stdfs::path& path) {
    auto info = tools::read_file_info(path);
    if (!info) return std::unexpected(std::move(info.error()));
    return std::move(info->fields);
}

std::vector<InfoReading> read_info_batch(const std::vector<stdfs::path>& paths) {
    std::vector<InfoReading> readings;
    readings.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        auto values = read_metadata_fields(path);
        // A failed read becomes an empty entry instead of being left out, so readings[i] stays the
        // reading of paths[i], as field_values expects.
        readings.push_back(values ? InfoReading(std::move(*values)) : std::nullopt);
    }
    return readings;
}

std::vector<std::string> field_values(const std::vector<stdfs::path>& paths, const std::vector<InfoReading>& readings,
                                      InfoField field) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::optional<InfoKind> kind = metadata_kind_of(paths[i]);
        if (!kind || !kind_holds(*kind, field)) continue;
        // A list shorter than the paths counts like a failed read. Three paths, two of them of
        // kinds with this field, give two values however many readings came.
        const InfoReading* reading = i < readings.size() ? &readings[i] : nullptr;
        if (reading && *reading) {
            const auto found = (*reading)->find(field);
            out.push_back(found != (*reading)->end() ? found->second : std::string());
        } else {
            out.emplace_back();
        }
    }
    return out;
}

// A field keeps the place where it was first met: kinds with the fields A, B and B, C give the
// rows A, B, C.
std::vector<InfoField> edit_info_fields(const std::vector<InfoKind>& kinds) {
    std::vector<InfoField> out;
    for (const InfoKind kind : kinds)
        for (const InfoField field : tools::fields_of_kind(kind))
            if (std::ranges::find(out, field) == out.end()) out.push_back(field);
    return out;
}

void open_edit_info_dialog(FilesHost& host, std::vector<stdfs::path> paths) {
    std::vector<InfoKind> kinds;
    for (const stdfs::path& path : paths)
        if (const std::optional<InfoKind> kind = metadata_kind_of(path)) kinds.push_back(*kind);
    if (kinds.empty()) return;
    // std::unique drops only neighbouring duplicates, so the sort must come first; it also sets
    // the order of the rows.
    std::ranges::sort(kinds);
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());

    EditInfo dialog;
    EditInfoDialog& state = *dialog.state;
    // Copied, because the reading task takes the paths themselves at the end.
    state.paths = paths;
    for (const InfoField field : edit_info_fields(kinds))
        state.rows.push_back({std::nullopt, ui::components::new_text_input(host.app()), false, field});
    state.kinds = std::move(kinds);
    host.show_dialog(std::move(dialog));
    // The first row's field takes the keyboard on the next frame.
    host.focus_next_dialog();
    host.redraw();
    uikit::Task<void> reading = read_edit_info_task(host.link(), std::move(paths));
    reading.start_on(host.app().foreground());
    reading.detach();
}

void apply_info_reading(FilesHost& host, const std::vector<stdfs::path>& paths,
                        const std::vector<InfoReading>& readings) {
    EditInfoDialog* dialog = open_dialog(host);
    // Equal sizes are checked first, which keeps the indexed comparison below in range.
    if (!dialog || dialog->paths.size() != paths.size()) return;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!same_path(dialog->paths[i], paths[i])) return;
    for (InfoRow& row : dialog->rows) {
        const std::vector<std::string> values = field_values(paths, readings, row.field);
        // Without values the predicate is never called, so front() is not reached and the row is
        // not mixed. "Ann", "Ann" and the empty text of an unreadable file make it mixed.
        const bool mixed =
            std::ranges::any_of(values, [&](const std::string& value) { return value != values.front(); });
        if (mixed) {
            row.mixed = true;
            row.read_value.reset();
            continue;
        }
        row.mixed = false;
        std::string shared = values.empty() ? std::string() : values.front();
        if (row.input.is_valid())
            host.app().update(row.input, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_text(shared, icx);
            });
        // Moved only after the input was filled from it; edit_info_edits uses it as the value to
        // compare with.
        row.read_value = std::move(shared);
    }
    dialog->reading = false;
    host.redraw();
}

void toggle_remove_location(FilesHost& host) {
    if (EditInfoDialog* dialog = open_dialog(host)) {
        dialog->remove_location = !dialog->remove_location;
        dialog->confirming = false;
    }
    host.redraw();
}

bool edit_info_confirming(FilesHost& host) {
    const EditInfo* edit = host.dialog<EditInfo>();
    return edit && edit->state && edit->state->confirming;
}

tools::FileInfo edit_info_edits(const EditInfoDialog& dialog, const uikit::App& app) {
    tools::FileInfo edits;
    for (const InfoRow& row : dialog.rows) {
        const std::string text = row.input.is_valid() ? app.read(row.input).text : std::string();
        // A mixed field left empty, or a field whose reading has not come, keeps what each
        // file holds; a read field changes when its text differs, even to nothing.
        const bool changed = row.read_value && !row.mixed ? text != *row.read_value : !text.empty();
        // An absent field and an empty text differ: "Ann" edited to nothing is entered as an empty
        // text, while a mixed row left empty gets no entry.
        if (changed) edits.fields.insert_or_assign(row.field, text);
    }
    edits.remove_location = dialog.remove_location;
    return edits;
}

void start_edit_info_job(FilesHost& host, EditInfo dialog, uikit::Window& window) {
    if (!dialog.state) return;
    if (!dialog.state->confirming) {
        // The first press only sets this flag and puts the dialog back; the next one finds it set
        // and goes on. toggle_remove_location clears it, so a changed tick asks again.
        dialog.state->confirming = true;
        host.show_dialog(std::move(dialog));
        host.redraw();
        return;
    }
    tools::FileInfo edits = edit_info_edits(*dialog.state, host.app());
    host.focus_window(window);
    // The dialog is not put back from here on, so it stays closed even when there is nothing to
    // do. The location tick alone counts as a change.
    if (edits.fields.empty() && !edits.remove_location) {
        host.echo(edit_info_text(host, "nothing"));
        host.redraw();
        return;
    }
    start_job(host, std::move(dialog.state->paths), std::move(edits));
    host.redraw();
}

void edit_info_done(FilesHost& host, std::uint64_t job, tools::EditInfoReport report) {
    // The work captures the report by reference and empties its problems, so it has to run within
    // this call and only once.
    finish_job(host.jobs(), job, [&](JobHost&) {
        // Exactly 1 takes the one-item text; 0 and 2 take the counted one, with {count} filled as
        // "0" or "2".
        std::string text = report.updated == 1 ? edit_info_text(host, "done_one")
                                               : settings::fill_placeholder(edit_info_text(host, "done"), "{count}",
                                                                            std::to_string(report.updated));
        host.echo(text);
        std::vector<Problem> problems;
        problems.reserve(report.problems.size());
        for (auto& [path, reason] : report.problems) problems.push_back({std::move(path), std::move(reason)});
        log_job_outcome(host.jobs(), job, std::move(text), std::move(problems));
        (void)scan::update_tab(host.tabs(), host.tab().id, [](scan::TabHost& tabs) { scan::rescan_folder(tabs); });
    });
    host.redraw();
}

}  // namespace quillon::app::files
