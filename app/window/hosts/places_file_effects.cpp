#include "app/window/hosts/places_file_effects.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/files/archive_actions.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/job_endings.h"
#include "app/files/jobs.h"
#include "app/files/trash.h"
#include "app/files/undo/file_ops.h"
#include "app/places/pins.h"
#include "app/places/tags.h"
#include "app/places/workspace_export.h"
#include "app/places/workspaces.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::window::hosts {

namespace {

namespace stdfs = std::filesystem;

std::string folder_place(const stdfs::path& folder) {
    const std::string_view last = last_path_name(folder.native());
    return last.empty() ? shown(folder) : lossy_utf8(last);
}

// Queues the copy job of a workspace export whose folder is made: the items are copied
// into the folder, and the job's end reports what was copied and what was missing.
void start_workspace_export_job(QuillonWindow& w, places::ExportReady ready) {
    files::LabelValues values;
    values.count = ready.items.size();
    values.place = folder_place(ready.folder);
    std::string label = files::job_label(w.catalog, files::JobKind::workspace_export, values);

    std::vector<stdfs::path> drive_paths = ready.items;
    drive_paths.push_back(ready.folder);

    files::JobEntry entry = files::new_job_entry(w, files::JobKind::workspace_export, std::move(label));
    const std::uint64_t id = entry.id;
    std::shared_ptr<fs::JobProgress> progress = entry.progress.progress();
    std::shared_ptr<fs::JobControl> control = entry.control.run();
    files::StartAction start = [items = std::move(ready.items), folder = std::move(ready.folder),
                                missing = std::move(ready.missing), progress, control, id,
                                link = files_link(w)](files::JobHost& host) mutable {
        stdfs::path destination = folder;
        files::spawn_job_thread<fs::TransferOutcome>(
            link, host, id,
            [items = std::move(items), folder = std::move(folder), progress = std::move(progress),
             control = std::move(control)]() mutable {
                return files::export_job_thread(items, folder, std::move(progress), std::move(control));
            },
            [missing = std::move(missing), destination = std::move(destination)](
                files::FilesHost& done_host, std::uint64_t job, fs::TransferOutcome outcome) mutable {
                files::finish_job(done_host.jobs(), job, [&](files::JobHost&) {
                    files::export_done(
                        done_host, job,
                        files::ExportResult{std::move(destination), std::move(outcome), std::move(missing)});
                });
            });
    };
    files::register_job(w, std::move(entry), std::move(drive_paths), std::move(start));
}

void record_step(QuillonWindow& w, files::undo::UndoStep step) {
    files::undo::record_undo(w.files->undo_history, std::move(step), w.status_message);
}

}  // namespace

void add_places_file_effects(places::PlacesEffects& effects) {
    effects.record_pins_step = [](places::PlacesHost& host, std::vector<places::Pin> before,
                                  std::vector<places::Pin> after) {
        QuillonWindow& w = window_host(host).window();
        record_step(w, files::undo::UndoStep{files::undo::PinList{std::move(before), std::move(after)}});
    };
    effects.record_alias_step = [](places::PlacesHost& host, stdfs::path place, std::optional<std::string> before,
                                   std::optional<std::string> after) {
        QuillonWindow& w = window_host(host).window();
        record_step(
            w, files::undo::UndoStep{files::undo::PlaceAlias{std::move(place), std::move(before), std::move(after)}});
    };
    effects.record_workspaces_step = [](places::PlacesHost& host, places::WorkspaceList before,
                                        places::WorkspaceList after) {
        QuillonWindow& w = window_host(host).window();
        record_step(w, files::undo::UndoStep{files::undo::WorkspaceList{std::move(before.list), before.next_id,
                                                                        std::move(after.list), after.next_id}});
    };
    effects.record_tags_step = [](places::PlacesHost& host, std::vector<places::TagOutcome> changed) {
        QuillonWindow& w = window_host(host).window();
        files::undo::ItemTags step;
        step.items.reserve(changed.size());
        for (places::TagOutcome& item : changed)
            step.items.push_back({std::move(item.path), std::move(item.before), std::move(item.after)});
        record_step(w, files::undo::UndoStep{std::move(step)});
    };
    effects.items_trashed = [](places::PlacesHost& host, files::undo::PathPairs moved) {
        QuillonWindow& w = window_host(host).window();
        files::note_trashed_items(app::window::hosts::files_host(w).ref(), std::move(moved));
    };
    effects.open_file = [](places::PlacesHost& host, const stdfs::path& path) {
        QuillonWindow& w = window_host(host).window();
        files::open_item(app::window::hosts::files_host(w).ref(), path, files::IsFolder::no);
    };
    effects.undo_last = [](places::PlacesHost& host) {
        QuillonWindow& w = window_host(host).window();
        files::history::undo_last(app::window::hosts::files_host(w).ref());
    };
    effects.take_pin_drop_mark = [](places::PlacesHost& host) {
        QuillonWindow& w = window_host(host).window();
        return std::exchange(w.files->drag.pin_drop_mark, std::nullopt);
    };
    effects.start_export_copy = [](places::PlacesHost& host, places::ExportReady ready) {
        QuillonWindow& w = window_host(host).window();
        start_workspace_export_job(w, std::move(ready));
    };
}

}  // namespace quillon::app::window::hosts
