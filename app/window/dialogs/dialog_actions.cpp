/*
 * Runs what the window's open dialog stands for once it is confirmed or cancelled, and carries out
 * permanent deletion. Confirming takes the dialog out of the slot and hands its payload to the
 * matching action; cancelling empties the slot, after an extra step for a few kinds. A deletion
 * starts on the main thread as a detached coroutine, does its file work on the background
 * executor, and comes back through a weak handle to set the status message and rescan. The file
 * work sees paths and returns one result per path, so it needs no window state.
 */
#include "app/window/dialogs/dialog_actions.h"
#include "app/browse/tabs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/assistant_record.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/hub/hub.h"
#include "app/ai/intent/request.h"
#include "app/ai/organize/apply.h"
#include "app/ai/organize/plan.h"
#include "app/ai/provider_form/form.h"
#include "app/files/archive_actions.h"
#include "app/files/batch_rename_job.h"
#include "app/files/conflicts.h"
#include "app/files/convert.h"
#include "app/files/metadata_dialog.h"
#include "app/files/secure_delete.h"
#include "app/files/trash.h"
#include "app/places/cloud_guard.h"
#include "app/places/network/servers.h"
#include "app/places/storage/mount.h"
#include "app/places/tags.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/panes/view_ops.h"
#include "app/window/quit.h"
#include "app/window/secondary/default_manager_window.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/remove_tree.h"
#include "fs/rename.h"
#include "fs/trash.h"

namespace quillon::app::window::dialogs {
namespace {

namespace stdfs = std::filesystem;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The error text delete_one gives when the tree removal succeeds but reports that something was
// kept. It reaches the log, and for an entry deleted from the trash the status message too.
constexpr std::string_view kMountKeptText = "a drive mounted inside was not touched, so the folder was kept";

std::string echo_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "echo", key);
}

// Deletes one name of the open folder `dir`.
std::expected<void, SystemError> delete_one(int dir, const stdfs::path& full, const std::string& name) {
    // `full` has to name the same item as `name` inside `dir`: the check and the unlinking go
    // through the descriptor, while a folder's contents are removed by path.
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link to a folder is reported as a link, so it skips the directory
    // branch below. Without the flag the link would be handled as the folder it points to.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(SystemError::last_os_error());
    if (S_ISDIR(st.st_mode)) {
        // The folder's own device number bounds the removal. There are three outcomes: an error,
        // true when a mounted drive inside was left alone, and false when the folder can go.
        auto kept = fs::remove_tree_on_device(full, st.st_dev);
        if (!kept) return std::unexpected(kept.error());
        if (*kept) return std::unexpected(SystemError::make(ErrorKind::Other, std::string(kMountKeptText)));
        // AT_REMOVEDIR removes an empty folder and fails on any other, so something created inside
        // after the tree removal makes this report an error instead of vanishing with the folder.
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(SystemError::last_os_error());
        return {};
    }
    // Files, links and special files: a link goes itself, never its target.
    if (::unlinkat(dir, name.c_str(), 0) != 0) return std::unexpected(SystemError::last_os_error());
    return {};
}

// The paths and the folder are taken by value because the task is detached and outlives the call
// that started it. `tab` and `folder` say where the deletion began, since the user may have moved
// on by the time it ends.
uikit::Task<void> delete_immediately_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak,
                                          std::vector<stdfs::path> paths, std::uint64_t tab, stdfs::path folder) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([paths = std::move(paths)] { return delete_immediately_worker(paths); });
    DeleteResults results = co_await job;
    // The window may have closed during the wait. The deletion has run by then, and just the
    // report and the rescan are dropped.
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, WindowCx& cx) { delete_immediately_done(w, results, tab, folder, cx); });
}

// The counterpart of delete_immediately_task for a single trash entry, using the same worker. The
// job gets its own copy of `entry`, because the path is read again after the wait for the message
// and the rescan.
uikit::Task<void> delete_from_trash_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, stdfs::path entry) {
    auto job = app.background().spawn([entry] { return delete_immediately_worker({entry}); });
    DeleteResults results = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
        // A Linux file name is a run of bytes that need not be valid UTF-8, so it is converted
        // before it goes into the message.
        const std::string name = lossy_utf8(entry.filename().native());
        // One path went in, so the first result is the one that counts. The emptiness test has to
        // come first, as front() on an empty vector is undefined.
        if (!results.empty() && !results.front().outcome) {
            const std::string& reason = results.front().outcome.error().text;
            QLOG_WARN(kDialogActionsLog, "erase {}: {}", shown(entry), reason);
            w.status_message = settings::fill_placeholder(
                settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "delete_from_trash_failed"),
                                           "{name}", name),
                "{reason}", reason);
        } else {
            w.status_message = settings::fill_placeholder(echo_text(w, "deleted_from_trash"), "{name}", name);
            const stdfs::path trash = entry.parent_path();
            (void)scan::update_tab(w, w.tab.id, [&](scan::TabHost& host) {
                // The tab is the one current when the deletion ends, not when it began. It is
                // rescanned if it shows the folder the entry was in; another folder's listing has
                // not changed.
                if (same_path(host.tab.folder, trash)) scan::rescan_folder(host);
            });
        }
        w.redraw();
        cx.notify();
    });
}

}  // namespace

// Confirms whatever the slot holds. The checks that may leave the dialog open come first, while it
// is still in the slot; past take() there is no way back to it.
void confirm_modal(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (w.modal->empty()) return;
    QLOG_DEBUG(kDialogActionsLog, "confirm_modal {}", kind_name(w.modal->kind()));
    // An organize plan with nothing ticked stays open, and nothing moves.
    if (const ai::organize::OrganizePlan* plan = ai::organize::organize_plan_in(*w.modal);
        plan && ai::organize::chosen_in_plan(*plan) == 0)
        return;
    // The slot is emptied before the action runs, so an action may open a dialog of its own
    // without it being cleared afterwards. The payload lives in `taken` until the function
    // returns, which keeps the references into it below valid.
    Modal taken = w.modal->take();
    switch (taken.kind()) {
        case ModalKind::DeleteImmediately:
            delete_immediately(w, std::move(taken.get<DeleteImmediately>()->items), cx);
            break;
        case ModalKind::DeleteFromTrash:
            delete_from_trash(w, std::move(taken.get<DeleteFromTrash>()->path), cx);
            break;
        // This question and the next carry their own items and end in the same permanent deletion
        // as DeleteImmediately.
        case ModalKind::TrashTooLong:
            delete_immediately(w, std::move(taken.get<TrashTooLong>()->items), cx);
            break;
        case ModalKind::TrashRefused:
            delete_immediately(w, std::move(taken.get<TrashRefused>()->items), cx);
            break;
        case ModalKind::QuitWhileBusy:
            // One question serves both closing the window and quitting; the flag it carries
            // decides which of the two goes on.
            confirm_quit_while_busy(w, window, cx,
                                    taken.get<QuitWhileBusy>()->closes_window ? Leaving::close_window : Leaving::quit);
            break;
        case ModalKind::SecureErase:
            files::start_secure_erase(app::window::hosts::files_host(w).ref(), std::move(*taken.get<SecureErase>()),
                                      window);
            break;
        case ModalKind::RunProgram: {
            RunProgram& run = *taken.get<RunProgram>();
            window.focus(w.focus);
            window::commands::open_external(w, quillon_linux::OpenRun{run.needs_allow}, std::move(run.path), cx);
            break;
        }
        case ModalKind::CloudOnly:
            // Either answer passes the same outcome on: true here, false from cancel_dialog.
            places::collect_action_paths(app::window::hosts::places_host(w, cx).ref(),
                                         std::move(taken.get<CloudOnly>()->outcome), true);
            break;
        case ModalKind::ConvertOptions:
            files::apply_convert_options(app::window::hosts::files_host(w).ref(),
                                         std::move(*taken.get<ConvertOptions>()), window);
            break;
        case ModalKind::Checksum:
            // There is nothing to run for this kind, so confirming it just closes it and gives the
            // window its focus back.
            window.focus(w.focus);
            break;
        case ModalKind::EditInfo:
            files::start_edit_info_job(app::window::hosts::files_host(w).ref(), std::move(*taken.get<EditInfo>()),
                                       window);
            break;
        case ModalKind::StripMetadata:
            window.focus(w.focus);
            files::start_strip_metadata(app::window::hosts::files_host(w).ref(),
                                        std::move(taken.get<StripMetadata>()->request->items), false);
            break;
        case ModalKind::ConnectServer: {
            // The host is a local built on this window and context, and it is gone when the case
            // ends. The call may use it while it runs but must not keep a reference to it.
            hosts::WindowServerHost host(w, cx);
            places::network::confirm_connect_server(host, std::move(*taken.get<ConnectServer>()), window);
            break;
        }
        case ModalKind::ArchivePassword:
            files::confirm_archive_password(app::window::hosts::files_host(w).ref(),
                                            std::move(*taken.get<ArchivePassword>()), window);
            break;
        case ModalKind::ArchiveIncomplete: {
            ArchiveIncomplete& incomplete = *taken.get<ArchiveIncomplete>();
            window.focus(w.focus);
            // Keeps the recovered items, with the tab current at this moment as the target. The
            // opposite answer goes through discard_recovered_items in cancel_dialog.
            files::keep_recovered_items(app::window::hosts::files_host(w).ref(), w.tab.id, std::move(incomplete.output),
                                        std::move(incomplete.item));
            break;
        }
        case ModalKind::NetworkCredentials: {
            hosts::WindowServerHost host(w, cx);
            places::network::confirm_network_credentials(host, std::move(*taken.get<NetworkCredentials>()), window);
            break;
        }
        case ModalKind::UnlockDisk: {
            hosts::WindowStorageHost host(w, cx);
            places::storage::confirm_unlock_disk(host, std::move(*taken.get<UnlockDisk>()), window);
            break;
        }
        case ModalKind::NewWorkspace: {
            NewWorkspace& dialog = *taken.get<NewWorkspace>();
            places::create_workspace(app::window::hosts::places_host(w, cx).ref(), std::move(dialog.items), dialog.name,
                                     dialog.anchor, window);
            break;
        }
        case ModalKind::TrashWorkspaceItems:
            places::delete_workspace_items(app::window::hosts::places_host(w, cx).ref(),
                                           std::move(taken.get<TrashWorkspaceItems>()->items));
            break;
        case ModalKind::DeleteWorkspace:
            window.focus(w.focus);
            places::delete_workspace(app::window::hosts::places_host(w, cx).ref(), taken.get<DeleteWorkspace>()->id);
            break;
        case ModalKind::EmptyTrash: {
            const std::optional<std::uint64_t> count = taken.get<EmptyTrash>()->item_count;
            window.focus(w.focus);
            // The count is split into whether it is known and its value: 12 items give true and
            // 12, an unknown count gives false and 0. The flag is what tells an unknown count from
            // a true zero.
            files::start_empty_trash(app::window::hosts::files_host(w).ref(), count.has_value(), count.value_or(0));
            break;
        }
        case ModalKind::CloseTerminal: {
            const CloseTerminal& closing = *taken.get<CloseTerminal>();
            // The terminals that were busy when the question was asked are closed first, and the
            // tab or window they held up follows. Any other `closing` value ends with the
            // terminals.
            std::vector<std::uint64_t> tabs;
            for (const BusyTerminal& busy : closing.busy_terminals) tabs.push_back(busy.terminal);
            window::panes::close_terminals(w, tabs, window, cx);
            // Then what the question stood in the way of.
            if (closing.closing == TerminalClosing::Tab) {
                // A false answer from close_tab means the tab was not closed by it, and the whole
                // window is closed instead.
                if (!browse::close_tab(app::window::hosts::browse_host(w).ref(), closing.tab))
                    window::close_window(w, window, cx);
            } else if (closing.closing == TerminalClosing::Window) {
                window::close_window(w, window, cx);
            }
            break;
        }
        case ModalKind::Compress:
            files::confirm_compress_dialog(app::window::hosts::files_host(w).ref(), std::move(*taken.get<Compress>()),
                                           window);
            break;
        case ModalKind::BatchRename:
            files::start_batch_rename_job(hosts::files_host(w).ref(), std::move(*taken.get<BatchRename>()), window);
            break;
        case ModalKind::RenameTag: {
            const RenameTag& dialog = *taken.get<RenameTag>();
            // The name is read from the input's own entity through its handle. A handle that is
            // not valid gives an empty name, which rename_tag then has to deal with.
            const std::string typed = dialog.name_input.is_valid() ? cx.app().read(dialog.name_input).text : "";
            window.focus(w.focus);
            places::rename_tag(app::window::hosts::places_host(w, cx).ref(), dialog.tag, typed);
            break;
        }
        case ModalKind::OpenWithSystem:
            window::secondary::apply_system_default(w, std::move(*taken.get<OpenWithSystem>()), cx);
            break;
        case ModalKind::Conflict: {
            ConflictPrompt& prompt = *taken.get<ConflictPrompt>();
            // Confirming stands for keeping both files, and `for_all` goes along with the answer.
            // The reply is sent before the next conflict is shown, since that one may take over
            // the slot just emptied.
            files::send_conflict_answer(prompt.request.reply, fs::ConflictChoice::KeepBoth, prompt.for_all);
            files::show_next_conflict(app::window::hosts::files_host(w).ref());
            break;
        }
        case ModalKind::DefaultManager:
            window.focus(w.focus);
            window::secondary::spawn_default_manager_task(w, cx, true);
            break;
        // One kind covers several assistant sheets, told apart by probing the payload in turn. The
        // provider form is handed over as the whole sheet, the others as the part the probe found.
        // A sheet that matches no probe simply closes.
        case ModalKind::AiSheet:
            // Each sheet runs its own confirm with what it holds.
            if (ai::provider_form::provider_form_in(taken))
                ai::provider_form::save_provider_form(hosts::ai_host(w, cx).ref(), std::move(*taken.get<AiSheet>()),
                                                      window);
            else if (auto* cleanup = ai::cleanup::cleanup_sheet_in(taken))
                ai::cleanup::apply_cleanup(app::window::hosts::ai_host(w, cx).ref(), std::move(*cleanup), window);
            else if (auto* plan = ai::organize::organize_plan_in(taken))
                ai::organize::apply_organize_plan(app::window::hosts::ai_host(w, cx).ref(), std::move(*plan), window);
            else if (auto* apps = apps_sheet_in(taken)) {
                WindowSheetHost host(w, window, cx);
                ai::apps_sheet::apply_app_changes(host, std::move(*apps));
            } else if (auto* trash = ai::intent::intent_trash_in(taken))
                ai::intent::apply_intent_trash(app::window::hosts::ai_host(w).ref(), *trash, window);
            break;
        case ModalKind::CommandPalette:
        case ModalKind::ShortcutMap:
        case ModalKind::TagPicker:
        case ModalKind::WorkspaceManager:
            // These confirm through their own keys; confirmed here they only close.
            window.focus(w.focus);
            break;
        case ModalKind::Menu:
            // A menu's entries run through their own clicks; it only closes.
            window.focus(w.focus);
            break;
        // The empty slot has already returned above. The switch has no default, so listing this
        // kind too lets the compiler warn when a new kind is added without a case.
        case ModalKind::None:
            break;
    }
    // Reached by each case, since the slot has changed even where nothing was run. The early
    // returns skip it because they changed nothing.
    w.redraw();
    cx.notify();
}

// Stops the folder task behind a clean-up or organize sheet and does nothing for other dialogs. It
// looks for the sheet in the slot, so it must be called before the slot is cleared.
void cancel_sheet_task(QuillonWindow& w, WindowCx& cx) {
    if (!ai::cleanup::cleanup_sheet_in(*w.modal) && !ai::organize::organize_plan_in(*w.modal)) return;
    if (!w.assistant->hub) {
        // The sheet closes all the same; what it showed cannot be stopped from here.
        QLOG_WARN("quillon::dialog_actions", "no folder task was stopped: this window has no assistant hub");
        w.status_message = settings::copy_text(w.catalog, "ai", "task_not_stopped");
        w.redraw();
        return;
    }
    cx.update(*w.assistant->hub, [](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) {
        // The task may already have ended while the sheet stayed open, and then there is nothing
        // to cancel.
        if (hub.task) ai::hub::cancel_task(hub, hcx);
    });
}

// Returns true when the cancel has been used up by stepping from the review back to the list, in
// which case the caller must leave the sheet open. False means the dialog should close in the
// usual way.
bool leave_apps_review(QuillonWindow& w, WindowCx& cx) {
    ai::apps_sheet::AppsSheet* sheet = apps_sheet_in(*w.modal);
    // While a save runs the review stays: Cancel closes the sheet as it would any other.
    if (!sheet || !sheet->reviewing || sheet->applying) return false;
    sheet->reviewing = false;
    w.redraw();
    cx.notify();
    return true;
}

void cancel_dialog(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    // The apps sheet's review only goes back to its list; the sheet stays.
    if (leave_apps_review(w, cx)) return;
    switch (w.modal->kind()) {
        case ModalKind::CloudOnly: {
            // Taken out so that the outcome can be moved on. The return below skips the shared
            // clear(), which would otherwise wipe a dialog opened by this call.
            Modal taken = w.modal->take();
            window.focus(w.focus);
            places::collect_action_paths(app::window::hosts::places_host(w, cx).ref(),
                                         std::move(taken.get<CloudOnly>()->outcome), false);
            cx.notify();
            return;
        }
        case ModalKind::ArchiveIncomplete:
            // This case returns without touching the slot itself, so what the slot holds
            // afterwards is up to discard_recovered_items.
            files::discard_recovered_items(app::window::hosts::files_host(w).ref());
            window.focus(w.focus);
            cx.notify();
            return;
        case ModalKind::AiSheet:
            // The organize and clean-up sheets stop the folder task they show.
            cancel_sheet_task(w, cx);
            break;
        default:
            // Every other kind, and a popup menu, closes without a step of its own.
            break;
    }
    // Clearing comes after the switch because cancel_sheet_task still has to find its sheet in the
    // slot.
    w.modal->clear();
    window.focus(w.focus);
    cx.notify();
}

void ask_delete_immediately(QuillonWindow& w) {
    // The selection is copied when the question is asked, so changing it while the dialog is open
    // does not change what gets deleted. With nothing selected the slot keeps what it holds.
    std::vector<stdfs::path> items = panes::selected_paths(w);
    if (items.empty()) return;
    *w.modal = DeleteImmediately{std::move(items)};
    w.redraw();
}

// Starts the deletion and returns at once; the message set here stays until
// delete_immediately_done replaces it with the result.
void delete_immediately(QuillonWindow& w, std::vector<stdfs::path> paths, WindowCx& cx) {
    if (paths.empty()) return;
    w.status_message = echo_text(w, "erasing");
    w.redraw();
    cx.notify();
    uikit::App& app = cx.app();
    // The coroutine itself runs on the foreground executor, where it may touch the window, and
    // moves just the file work to the background. The weak handle keeps a running deletion from
    // holding a closed window alive.
    delete_immediately_task(app, cx.weak_handle(), std::move(paths), w.tab.id, w.tab.folder)
        .start_on(app.foreground())
        .detach();
}

// Gives one result per path, though not in the order given. For /a/x, /b/y, c and /a/z the groups
// are /a with x and z, then /b with y, so the results come back as /a/x, /a/z, /b/y and last the
// refused c.
DeleteResults delete_immediately_worker(const std::vector<stdfs::path>& paths) {
    // Groups by folder in the order the folders first appear.
    std::vector<std::pair<stdfs::path, std::vector<std::string>>> groups;
    // Maps a folder to its position in `groups`. The map sorts by path, so the vector is what
    // keeps the order of first appearance.
    std::map<stdfs::path, std::size_t> index;
    DeleteResults refused;
    for (const stdfs::path& path : paths) {
        if (!path.is_absolute()) {
            // Resolved against nothing: a folder guessed now could be another one.
            refused.push_back({path, std::unexpected(SystemError::make(ErrorKind::InvalidInput, "not a full path"))});
            continue;
        }
        const stdfs::path parent = path.parent_path();
        // A path ending in a slash has no file name: "/a/b/" is filed under the folder "/a/b" with
        // its whole text as the name, and the name check in delete_group_items decides on it.
        const std::string name = path.has_filename() ? path.filename().native() : path.native();
        // groups.size() is the position a new folder is about to get. For a folder already present
        // try_emplace ignores it and returns the stored position, so the index and the vector stay
        // in step.
        auto [at, added] = index.try_emplace(parent, groups.size());
        if (added) groups.emplace_back(parent, std::vector<std::string>{});
        groups[at->second].second.push_back(name);
    }
    DeleteResults results;
    for (const auto& [folder, names] : groups) {
        DeleteResults group = delete_group_items(folder, names);
        for (DeleteResult& result : group) results.push_back(std::move(result));
    }
    for (DeleteResult& result : refused) results.push_back(std::move(result));
    return results;
}

// Deletes names from one folder, opened once for the whole group. Each name gets a result in the
// order given, and a failure does not stop the names after it.
DeleteResults delete_group_items(const stdfs::path& folder, const std::vector<std::string>& names) {
    DeleteResults results;
    results.reserve(names.size());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The error is saved straight after open(), before later system calls can overwrite errno, and
    // is then repeated for each valid name.
    const std::optional<SystemError> open_error =
        dir < 0 ? std::optional<SystemError>(SystemError::last_os_error()) : std::nullopt;
    for (const std::string& given : names) {
        const std::optional<std::string> name = fs::one_directory_relative_name(given);
        if (!name) {
            // Joining with an absolute `given` yields `given` itself, so "/a/b" and "/a/b/" are
            // reported as "/a/b/" and not as a doubled path.
            results.push_back({folder / given, std::unexpected(SystemError::make(ErrorKind::InvalidInput,
                                                                                 std::string(fs::kNotOneNameText)))});
            continue;
        }
        const stdfs::path full = folder / *name;
        // Tested after the name check, so a malformed name reports its own reason even when the
        // folder could not be opened.
        if (open_error) {
            results.push_back({full, std::unexpected(*open_error)});
            continue;
        }
        auto outcome = delete_one(dir, full, *name);
        // The trash record goes after the item does; an item that could not be deleted keeps its
        // record. The test must also come before `outcome` is moved into the results.
        if (outcome) fs::forget_trash_record(full);
        results.push_back({full, std::move(outcome)});
    }
    // The loop has no early return, so this one close covers every way through it. A failed open
    // left -1, which must not be closed.
    if (dir >= 0) ::close(dir);
    return results;
}

// Sums up a finished deletion in the status message and logs each failure with its path and
// reason, which the message leaves out.
void delete_immediately_done(QuillonWindow& w, const DeleteResults& results, std::uint64_t tab,
                             const stdfs::path& folder, WindowCx& cx) {
    std::uint64_t deleted = 0;
    for (const DeleteResult& result : results) {
        if (result.outcome)
            ++deleted;
        else
            QLOG_WARN(kDialogActionsLog, "erase {}: {}", shown(result.path), result.outcome.error().text);
    }
    // `deleted` counts a subset of the results, so the unsigned subtraction cannot wrap. Five
    // results with three successes give 3 deleted and 2 failed, and the partial message with both
    // numbers.
    const std::uint64_t failed = results.size() - deleted;
    if (failed == 0)
        w.status_message = settings::fill_placeholder(settings::counted_str(w.catalog, "echo", "erased", deleted),
                                                      "{count}", std::to_string(deleted));
    else
        w.status_message = settings::fill_placeholder(
            settings::fill_placeholder(settings::counted_str(w.catalog, "echo", "erased_partial", deleted), "{count}",
                                       std::to_string(deleted)),
            "{failed}", std::to_string(failed));
    // With nothing deleted the listing is left as it was.
    if (deleted > 0) {
        (void)scan::update_tab(w, tab, [&](scan::TabHost& host) {
            // The tab is found by the id saved at the start, and it may have moved to another
            // folder since; then there is no need to rescan it.
            if (same_path(host.tab.folder, folder)) scan::rescan_folder(host);
        });
    }
    w.redraw();
    cx.notify();
}

// Unlike delete_immediately it sets no message at the start. The window parameter is unused
// because the task reaches the window through the weak handle once the entry has been dealt with.
void delete_from_trash(QuillonWindow&, stdfs::path entry, WindowCx& cx) {
    uikit::App& app = cx.app();
    delete_from_trash_task(app, cx.weak_handle(), std::move(entry)).start_on(app.foreground()).detach();
}

}  // namespace quillon::app::window::dialogs
