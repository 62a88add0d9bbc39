/*
 * Turns copy, move and duplicate commands into transfer jobs. A command first checks the panes,
 * the folder or the selection, and answers a refusal with a result line or with nothing. What
 * passes goes to start_transfer, which opens a channel for name conflicts and registers a job with
 * the drives it needs. The job's thread holds the sending end of that channel and a foreground
 * listener the receiving end. When the thread ends, its outcome is joined with the items found
 * missing at the start and handed on under the id of the tab it came from.
 */
#include "app/files/transfers.h"

#include <optional>
#include <utility>

#include "app/browse/row_data.h"
#include "app/files/clipboard.h"
#include "app/files/conflicts.h"
#include "app/files/files_host.h"
#include "app/files/job_endings.h"
#include "app/scan/tab_host.h"
#include "app/settings/keybindings.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/partial_owner.h"
#include "fs/transfer_records.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

// The last component of a path when it is a normal name, as text; empty otherwise.
std::string normal_name(const stdfs::path& path) {
    // An empty result lets the caller choose another wording, as transfer_label does for a
    // destination without a name.
    const std::string_view name = last_path_name(path.native());
    if (name.empty() || name == "..") return {};
    return lossy_utf8(name);
}

// The folder a pane's shown tab shows; none when it shows a special view or search
// results, or the tab cannot be found.
std::optional<stdfs::path> folder_shown_in(FilesHost& host, std::size_t pane) {
    const std::optional<std::uint64_t> shown_tab = host.pane_shown_tab(pane);
    if (!shown_tab) return std::nullopt;
    // Stays empty if the update does not run or the tab shows search results, so both cases end as
    // none.
    std::optional<stdfs::path> folder;
    (void)update_tab(host, *shown_tab, [&](FilesHost&) {
        // This reads through the captured host, so it relies on update_tab making the wanted tab
        // the current one while the function runs.
        if (!host.search_active()) folder = host.tab().folder;
    });
    return folder;
}

}  // namespace

std::string transfer_label(const settings::CopyCatalog& catalog, TransferOp op, const std::vector<stdfs::path>& sources,
                           const stdfs::path& destination) {
    LabelValues values;
    values.op = op;
    values.count = sources.size();
    values.item = sources.empty() ? std::string() : normal_name(sources.front());
    values.place = normal_name(destination);
    if (values.place.empty()) values.place = shown(destination);
    return job_label(catalog, JobKind::transfer, values);
}

void start_transfer(FilesHost& host, TransferOp op, std::vector<stdfs::path> sources, stdfs::path destination,
                    std::vector<stdfs::path> gone) {
    // Made first, because sources and destination are moved away further down.
    std::string label = transfer_label(host.catalog(), op, sources, destination);

    // The listener runs from now on, also while the job waits for its drives.
    auto [conflicts, requests] = uikit::make_channel<ConflictRequest>(0);
    if (FilesLink link = host.link(); link.is_valid()) {
        uikit::Task<void> listener = conflict_listener(link, std::move(requests));
        listener.start_on(link.app().foreground());
        // No handle is kept here, and the listener has to outlive this function.
        listener.detach();
    }

    // Copied before sources is moved into the action. The destination is added because the job
    // writes there: two sources give three paths.
    std::vector<stdfs::path> drive_paths = sources;
    drive_paths.push_back(destination);

    JobEntry entry = new_job_entry(host.jobs(), JobKind::transfer, std::move(label));
    const std::uint64_t id = entry.id;
    std::shared_ptr<fs::JobProgress> progress = entry.progress.progress();
    std::shared_ptr<fs::JobControl> control = entry.control.run();
    // The id is kept and not the tab, since the job may end long after the user has moved to
    // another tab.
    const std::uint64_t tab_id = host.tab().id;
    // A second copy, because destination itself goes to the job's thread while the ending needs
    // the path as well.
    stdfs::path ending_destination = destination;

    StartAction start = [op, sources = std::move(sources), destination = std::move(destination), gone = std::move(gone),
                         tab_id, conflicts = std::move(conflicts), progress, control, id,
                         ending_destination = std::move(ending_destination),
                         link = host.link()](JobHost& jobs) mutable {
        spawn_job_thread<fs::TransferOutcome>(
            link, jobs, id,
            [op, sources = std::move(sources), destination = std::move(destination), progress = std::move(progress),
             control = std::move(control), conflicts = std::move(conflicts)]() mutable {
                return transfer_job_thread(op, sources, destination, std::move(progress), std::move(control),
                                           std::move(conflicts));
            },
            [op, tab_id, gone = std::move(gone), ending_destination = std::move(ending_destination)](
                FilesHost& done, std::uint64_t job, fs::TransferOutcome outcome) mutable {
                // The missing items rejoin the outcome here; the thread itself is never told about
                // them.
                finish_job(done.jobs(), job, [&](JobHost&) {
                    transfer_done(done,
                                  TransferResult::from(op, std::move(outcome), std::move(gone),
                                                       std::move(ending_destination), job),
                                  tab_id);
                });
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
}

void paste_items(FilesHost& host, bool move) {
    if (host.search_active()) {
        show_echo_key(host, "paste_needs_folder");
        return;
    }
    std::optional<PasteItems> items = take_paste_items(host.tabs(), host.clipboard(), host.catalog(), move, host.app());
    if (!items) return;
    // The parameter is only a request to take_paste_items; whether this becomes a move or a copy
    // is decided by its answer.
    start_transfer(host, items->move ? TransferOp::move : TransferOp::copy, std::move(items->present),
                   host.tab().folder, std::move(items->gone));
    host.redraw();
}

void duplicate_selection(FilesHost& host) {
    std::vector<stdfs::path> selection = host.selected_paths();
    if (selection.empty()) return;
    // The destination is the folder that is already open, and the last list is empty because no
    // missing items were looked for here.
    start_transfer(host, TransferOp::duplicate, std::move(selection), host.tab().folder, {});
}

void transfer_across(FilesHost& host, TransferOp op) {
    if (host.pane_count() < 2) {
        echo_no_other_pane(host);
        return;
    }
    // With two panes this gives 1 when 0 is focused and 0 otherwise, so the target is not the
    // focused pane.
    transfer_to_other_pane(host, host.focused_pane() == 0 ? 1 : 0, op);
}

void transfer_to_other_pane(FilesHost& host, std::size_t target, TransferOp op) {
    if (host.pane_count() < 2) {
        echo_no_other_pane(host);
        return;
    }
    if (target == host.focused_pane()) {
        show_echo_key(host, "already_in_this_panel");
        return;
    }
    // A pane number past the end, such as 2 with two panes, is dropped without a result line.
    if (target >= host.pane_count()) return;
    const std::optional<stdfs::path> folder = folder_shown_in(host, target);
    if (!folder) {
        show_echo_key(host, "pane_not_a_folder");
        return;
    }
    // Two panes can show one folder, and the sources would then already lie in the destination.
    if (same_path(*folder, host.tab().folder)) {
        show_echo_key(host, "panes_same_folder");
        return;
    }
    // Tested last, so a refusal about the panes is shown even when nothing is selected.
    std::vector<stdfs::path> selection = host.selected_paths();
    if (selection.empty()) return;
    start_transfer(host, op, std::move(selection), *folder, {});
}

void echo_no_other_pane(FilesHost& host) {
    const settings::KeyPlaceholder keys[] = {
        {"keys", settings::first_key(settings::keys_for_action(host.key_bindings(), "toggle_split"))}};
    host.echo(settings::fill_key_placeholders(settings::copy_text(host.catalog(), "echo", "no_other_pane"), keys));
    host.redraw();
}

void show_echo_key(FilesHost& host, std::string_view key) {
    show_echo_key(host.tabs(), host.catalog(), key);
}

void show_echo_key(scan::TabHost& host, const settings::CopyCatalog& catalog, std::string_view key) {
    host.status_message = settings::copy_text(catalog, "echo", key);
    host.redraw();
}

std::string items_echo_text(const settings::CopyCatalog& catalog, std::string_view key_one, std::string_view key_many,
                            std::size_t count, const stdfs::path& first_item) {
    // Zero takes the plural text as well; only a count of exactly 1 names the item.
    if (count != 1)
        return settings::fill_placeholder(settings::copy_text(catalog, "echo", key_many), "{count}",
                                          std::to_string(count));
    return settings::fill_placeholder(settings::copy_text(catalog, "echo", key_one), "{item}", normal_name(first_item));
}

void sweep_left_copies(FilesHost& host, uikit::App& app) {
    // The folders are copied here and moved into the job, so the background thread never reads the
    // tabs. Two tabs on one folder put it in the list twice, and it is then swept twice.
    std::vector<stdfs::path> folders{host.tab().folder};
    for (const scan::TabState& tab : host.tabs().other_tabs) folders.push_back(tab.folder);
    app.background()
        .spawn([folders = std::move(folders)] {
            // The result is not looked at, so a folder that could not be swept does not keep the
            // loop from the next one.
            for (const stdfs::path& folder : folders) (void)fs::sweep_dead_partials_in(folder);
        })
        .detach();
}

}  // namespace quillon::app::files
