#include "app/window/hosts/files_events.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/files/archive_actions.h"
#include "app/files/batch_rename.h"
#include "app/files/batch_rename_job.h"
#include "app/files/checksum_dialog.h"
#include "app/files/conflicts.h"
#include "app/files/copy_list.h"
#include "app/files/dnd.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/history/undo_restore.h"
#include "app/files/metadata_dialog.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/secure_delete.h"
#include "app/files/trash.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/area_watch.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::hosts {

void hear_files(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    w.chrome->files_subscriptions = {
        redraw_on_change(cx, w.files.handle()),
        hear_events<files::FilesEvent>(cx, w.files.handle(), on_files_event),
    };
}

void on_files_event(QuillonWindow& w, const files::FilesEvent& event, uikit::Ctx<QuillonWindow>& cx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = files::files_event;
            WindowFilesHost window_host(w);
            files::FilesHost& host = window_host;
            if constexpr (std::is_same_v<E, ev::TrashEmptied>) {
                files::empty_trash_done(host, e.failure, e.count_known, e.count);
            } else if constexpr (std::is_same_v<E, ev::TrashMeasured>) {
                files::trash_facts_ready(host, e.facts);
            } else if constexpr (std::is_same_v<E, ev::TrashRecounted>) {
                files::recount_trash_done(host, e.counted);
            } else if constexpr (std::is_same_v<E, ev::ItemPutBack>) {
                files::put_back_done(host, e.item, e.restored);
            } else if constexpr (std::is_same_v<E, ev::CopyListChecked>) {
                if (files::copy_list_checked(host, e.states, e.prune)) host.redraw();
            } else if constexpr (std::is_same_v<E, ev::ConflictQueued>) {
                files::show_next_conflict(host);
            } else if constexpr (std::is_same_v<E, ev::SpringTargetOpened>) {
                files::open_spring_target(host, e.target);
            } else if constexpr (std::is_same_v<E, ev::ChecksumJobAsked>) {
                files::start_checksum_job(host, e.paths, e.algorithm, e.cancel, e.run);
                host.redraw();
            } else if constexpr (std::is_same_v<E, ev::ChecksumRowHashed>) {
                (void)files::apply_checksum_row(host, e.index, e.run, e.outcome);
            } else if constexpr (std::is_same_v<E, ev::ExpectedChecksumSearched>) {
                files::apply_expected_search(host, e.path, e.result);
            } else if constexpr (std::is_same_v<E, ev::EraseCounted>) {
                if (files::apply_erase_count(host, e.paths, e.survey)) host.redraw();
            } else if constexpr (std::is_same_v<E, ev::InfoRead>) {
                files::apply_info_reading(host, e.paths, e.readings);
            } else if constexpr (std::is_same_v<E, ev::BatchRenameAnswered>) {
                if (files::store_batch_rename_answer(files::open_batch_rename(host), std::move(e.answer)))
                    host.redraw();
            } else if constexpr (std::is_same_v<E, ev::RenameFinished>) {
                // The platform window the field was typed in, while it is open.
                if (uikit::Window* typed_in = cx.app().window(e.window))
                    files::rename_finished(host, e.result, *typed_in);
            } else if constexpr (std::is_same_v<E, ev::NewItemFinished>) {
                files::new_item_finished(host, e.window, e.request, e.result);
            } else if constexpr (std::is_same_v<E, ev::SmallBatchRenamed>) {
                files::small_batch_renamed(host, std::move(e.outcome));
            } else if constexpr (std::is_same_v<E, ev::IncompleteKept>) {
                files::incomplete_kept(host, e.tab, e.item, e.kept);
            } else if constexpr (std::is_same_v<E, ev::ExtractFolderChosen>) {
                files::start_extract_job(host, e.archive, e.folder, std::nullopt, 0);
                host.redraw();
            } else if constexpr (std::is_same_v<E, ev::UndoStepApplied>) {
                files::history::undo_step_applied(host, e.direction, e.restore, e.record, e.outcome);
            } else {
                static_assert(std::is_same_v<E, ev::TagsReadBack>);
                files::history::show_read_back_tags(host, e.shown, e.read);
            }
        },
        event);
    const bool redraw = w.take_redraw();
    if (w.take_jobs_changed() || redraw) cx.notify();
}

}  // namespace quillon::app::window::hosts
