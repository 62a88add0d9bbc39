#include "app/files/metadata_dialog.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using tools::InfoField;
using tools::InfoKind;
using window::QuillonWindow;

std::string edit_info_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "edit_info", key);
}

bool kind_holds(InfoKind kind, InfoField field) {
    return std::ranges::find(tools::fields_of_kind(kind), field) != tools::fields_of_kind(kind).end();
}

// The open dialog's state when the slot holds edit info.
window::EditInfoDialog* open_dialog(QuillonWindow& w) {
    window::EditInfo* edit = w.modal->get<window::EditInfo>();
    return edit ? edit->state.get() : nullptr;
}

uikit::Task<void> read_edit_info_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                      std::vector<stdfs::path> paths) {
    auto job = acx.background().spawn([copy = paths] { return read_info_batch(copy); });
    std::vector<InfoReading> readings = co_await job;
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) { apply_info_reading(w, paths, readings, cx); });
}

void start_job(QuillonWindow& w, std::vector<stdfs::path> paths, tools::FileInfo edits) {
    LabelValues values;
    values.count = paths.size();
    std::string label = job_label(w.catalog, JobKind::edit_info, values);
    JobEntry entry = new_job_entry(w, JobKind::edit_info, std::move(label));
    const std::uint64_t id = entry.id;
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    std::vector<stdfs::path> drive_paths = parent_folders(paths);
    StartAction start = [paths = std::move(paths), edits = std::move(edits), counters = std::move(counters),
                         stop = std::move(stop), id, link = window::WindowLink(w)](JobHost& host) mutable {
        spawn_job_thread<tools::EditInfoReport>(
            link, host, id,
            [paths = std::move(paths), edits = std::move(edits), counters = std::move(counters),
             stop = std::move(stop)] {
                return tools::edit_info_files(paths, edits, *stop, counters->done, counters->total);
            },
            [](QuillonWindow& done_window, std::uint64_t job, tools::EditInfoReport report) {
                edit_info_done(done_window, job, std::move(report));
            });
    };
    register_job(w, std::move(entry), std::move(drive_paths), std::move(start));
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

std::vector<InfoField> edit_info_fields(const std::vector<InfoKind>& kinds) {
    std::vector<InfoField> out;
    for (const InfoKind kind : kinds)
        for (const InfoField field : tools::fields_of_kind(kind))
            if (std::ranges::find(out, field) == out.end()) out.push_back(field);
    return out;
}

void open_edit_info_dialog(QuillonWindow& w, WindowCx& cx, std::vector<stdfs::path> paths) {
    std::vector<InfoKind> kinds;
    for (const stdfs::path& path : paths)
        if (const std::optional<InfoKind> kind = metadata_kind_of(path)) kinds.push_back(*kind);
    if (kinds.empty()) return;
    std::ranges::sort(kinds);
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());

    window::EditInfo dialog;
    window::EditInfoDialog& state = *dialog.state;
    state.paths = paths;
    for (const InfoField field : edit_info_fields(kinds))
        state.rows.push_back({std::nullopt, ui::components::new_text_input(cx.app()), false, field});
    state.kinds = std::move(kinds);
    *w.modal = std::move(dialog);
    // The first row's field takes the keyboard on the next frame.
    w.chrome->focus_dialog_once = true;
    w.redraw();
    cx.notify();
    cx.spawn([paths = std::move(paths)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return read_edit_info_task(std::move(weak), acx, paths);
      }).detach();
}

void apply_info_reading(QuillonWindow& w, const std::vector<stdfs::path>& paths,
                        const std::vector<InfoReading>& readings, WindowCx& cx) {
    window::EditInfoDialog* dialog = open_dialog(w);
    if (!dialog || dialog->paths.size() != paths.size()) return;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!same_path(dialog->paths[i], paths[i])) return;
    for (window::InfoRow& row : dialog->rows) {
        const std::vector<std::string> values = field_values(paths, readings, row.field);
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
            cx.app().update(row.input, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_text(shared, icx);
            });
        row.read_value = std::move(shared);
    }
    dialog->reading = false;
    w.redraw();
    cx.notify();
}

void toggle_remove_location(QuillonWindow& w, WindowCx& cx) {
    if (window::EditInfoDialog* dialog = open_dialog(w)) {
        dialog->remove_location = !dialog->remove_location;
        dialog->confirming = false;
    }
    w.redraw();
    cx.notify();
}

bool edit_info_confirming(const QuillonWindow& w) {
    const window::EditInfo* edit = w.modal->get<window::EditInfo>();
    return edit && edit->state && edit->state->confirming;
}

tools::FileInfo edit_info_edits(const window::EditInfoDialog& dialog, const uikit::App& app) {
    tools::FileInfo edits;
    for (const window::InfoRow& row : dialog.rows) {
        const std::string text = row.input.is_valid() ? app.read(row.input).text : std::string();
        // A mixed field left empty, or a field whose reading has not come, keeps what each
        // file holds; a read field changes when its text differs, even to nothing.
        const bool changed = row.read_value && !row.mixed ? text != *row.read_value : !text.empty();
        if (changed) edits.fields.insert_or_assign(row.field, text);
    }
    edits.remove_location = dialog.remove_location;
    return edits;
}

void start_edit_info_job(QuillonWindow& w, window::EditInfo dialog, uikit::Window& window, WindowCx& cx) {
    if (!dialog.state) return;
    if (!dialog.state->confirming) {
        dialog.state->confirming = true;
        *w.modal = std::move(dialog);
        w.redraw();
        cx.notify();
        return;
    }
    tools::FileInfo edits = edit_info_edits(*dialog.state, cx.app());
    window.focus(w.focus);
    if (edits.fields.empty() && !edits.remove_location) {
        w.status_message = edit_info_text(w, "nothing");
        w.redraw();
        cx.notify();
        return;
    }
    start_job(w, std::move(dialog.state->paths), std::move(edits));
    w.redraw();
    cx.notify();
}

void edit_info_done(QuillonWindow& w, std::uint64_t job, tools::EditInfoReport report) {
    finish_job(w, job, [&](JobHost&) {
        std::string text = report.updated == 1 ? edit_info_text(w, "done_one")
                                               : settings::fill_placeholder(edit_info_text(w, "done"), "{count}",
                                                                            std::to_string(report.updated));
        w.status_message = text;
        std::vector<Problem> problems;
        problems.reserve(report.problems.size());
        for (auto& [path, reason] : report.problems) problems.push_back({std::move(path), std::move(reason)});
        log_job_outcome(w, job, std::move(text), std::move(problems));
        (void)scan::update_tab(w, w.tab.id, [](scan::TabHost& host) { scan::rescan_folder(host); });
    });
    w.redraw();
}

}  // namespace quillon::app::files
