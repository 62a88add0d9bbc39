#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/files/dialogs.h"
#include "core/sys/system_error.h"
#include "fs/trash.h"
#include "uikit/app.h"

// The user's trash as the window sees it: moving items into it as a job; whether it holds
// anything (the home trash and the trash folders of other drives that took items from
// this window), re-read in the background on demand, when the home trash changes on disk
// and when the window becomes active; and emptying it, from the first count to the can's
// check mark.
namespace quillon::app::files {

class FilesHost;
class FilesLink;
struct TrashRecord;

// ---- Moving to the trash.

// Delete: inside the home trash's own folder the selection is offered for deleting for
// good instead; elsewhere the active tab's selection goes to the trash as a job. Nothing
// without a selection.
void trash_selection(FilesHost& host);

// Registers the job that moves `items` (relative to the active tab's folder, or absolute)
// to the trash: it waits behind the jobs on that folder's drive, can be stopped between
// batches and ends with one result line, the undo step and the trash status read again.
// Nothing for an empty list.
void start_trash_job(FilesHost& host, std::vector<std::filesystem::path> items);

// ---- The trash worker's batches.

// The items of a trash job go to the trash folder by folder, in batches of at most 32
// names, so that its progress advances batch by batch and a stop request takes effect
// between batches.
inline constexpr std::size_t kTrashBatchSize = 32;

// The items to trash by folder: a folder relative to the base (an absolute one stands
// for itself; empty: the base) to the names in it, each one name, in their given order.
using TrashGroups = std::map<std::filesystem::path, std::vector<std::string>>;

// Groups items (relative to the base or absolute) by the path in front of their last
// name. An item whose last part is no plain name (a root, "..") is kept whole as its
// name, so that the trash refuses it.
TrashGroups group_for_trash(const std::vector<std::filesystem::path>& items);

// The counters of the job that the run advances by each batch's size.
struct TrashProgress {
    std::atomic<std::uint64_t>& done;
    std::atomic<std::uint64_t>& items_done;
};

struct TrashBatchRun {
    // One outcome per name handed over, in group order: the name replaced by the item's
    // full path (a name beginning with "/" is its own path).
    std::vector<fs::TrashOutcome> outcomes;
    // The cancel flag ended the run before a batch.
    bool cancelled = false;
};

// Trashes the groups' names in batches of kTrashBatchSize, reading `cancel` before each
// batch; a batch under way always finishes.
TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress, fs::TrashFacility& trash);
TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress);

// ---- Putting back.

// Puts each item of a trash's "files" folder (absolute, or relative to the active tab's
// folder) back where it came from, one after the other on the background executor; each
// outcome becomes the result line, and the trash status is read again. Nothing for an
// empty list.
void put_back(FilesHost& host, std::vector<std::filesystem::path> items);

// ---- The trash status.

// Whether `folder` holds an entry other than ".DS_Store": true at the first such entry
// read, false when there is none or the folder does not exist; the error of any other
// failure to open it. Entries that fail to read are skipped.
std::expected<bool, SystemError> dir_has_entries(const std::filesystem::path& folder);

// What one background reading found: whether the trash holds items (none when no folder
// could be read), the extra folders that are now empty or gone, and whether the home
// trash folder exists.
struct TrashReading {
    std::optional<bool> has_items;
    std::vector<std::filesystem::path> emptied_extras;
    bool home_exists = false;
};

// Tests the home trash of `home`, then each extra folder not already tested; stops at the
// first that holds items.
TrashReading read_trash_state(const std::filesystem::path& home, const std::vector<std::filesystem::path>& extra);

// Re-reads the state in the background and stores it in the window; starts the watch of
// the home trash once that folder exists. Nothing for a window not yet shown.
void refresh_trash_status(FilesHost& host);
// Items moved to the trash outside a trash job, (old path, place in the trash) each: the
// trash folders of other drives join those the trash status counts, the move is recorded
// as the newest undo step labelled with the result line as it stands (none for no
// items), and the trash status is read again.
void note_trashed_items(FilesHost& host, std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved);

// Stores a reading of the trash of `home`: drops the emptied extra folders, starts the
// watch of the home trash (through `link`) when it is due, and sets `has_items` (an
// unread state counts as empty). Answers whether the flag changed, which asks for a redraw.
bool trash_state_ready(TrashRecord& trash, const FilesLink& link, const std::filesystem::path& home,
                       TrashReading reading);

// ---- Emptying.

// The first count, on the UI thread: the entries of `folder` other than ".DS_Store"; 0 when
// it cannot be opened.
std::uint64_t count_trash_top(const std::filesystem::path& folder);

// The recount, in the background, of the trash folder the environment names: every entry,
// ".DS_Store" included. Whether the folder could be opened, and the count.
struct TrashCount {
    bool opened = false;
    std::uint64_t count = 0;
};
TrashCount count_trash();

// The files (anything but folders, ".DS_Store" left out) and their bytes in the whole
// tree of `folder`; none when the folder cannot be opened. Unreadable folders and entries
// are skipped.
std::optional<EmptyTrash::Facts> measure_trash(const std::filesystem::path& folder);

// Runs `gio trash --empty` with the time limit; nothing on success, else the run's error.
// A run that succeeds but leaves items that were in `trash_files` (the home trash) before
// it did not empty the trash: gio answers success without a trash service and removes
// nothing. Items that arrived meanwhile do not count.
std::optional<SystemError> empty_trash_worker(const std::string& gio, unsigned limit_seconds,
                                              const std::filesystem::path& trash_files);

// The desktop's trash tool and its time limit; no program: the one find_gio chooses.
struct EmptyTrashTool {
    std::optional<std::string> gio;
    unsigned limit_seconds = 15;
};

// The command: says the trash is already empty, or opens the confirmation with the count
// of items while the files and bytes are counted in the background.
void empty_trash(FilesHost& host);

// Empties the trash in the background while the can breathes; the result line, the check
// mark, a rescan of a focused trash folder and a refresh of the status follow.
void start_empty_trash(FilesHost& host, bool count_known, std::uint64_t count, EmptyTrashTool tool = {});

// The delays of the check mark after a successful emptying: shown, then gone.
inline constexpr std::chrono::milliseconds kCheckShown{1800};
inline constexpr std::chrono::milliseconds kCheckLeaving{360};

// ---- The hand-backs of the background work, run by the window with its host.

// The files and bytes counted for the open empty-trash dialog.
void trash_facts_ready(FilesHost& host, std::optional<EmptyTrash::Facts> facts);
// The recount for Empty Trash: the result line when it is empty, else the dialog.
void recount_trash_done(FilesHost& host, TrashCount counted);
// The end of an emptying: the result line, a rescan of a shown trash and the status
// read again.
void empty_trash_done(FilesHost& host, const std::optional<SystemError>& failure, bool count_known,
                      std::uint64_t count);
// The result line of one item put back, or not, and the status read again.
void put_back_done(FilesHost& host, const std::filesystem::path& item,
                   const std::expected<std::filesystem::path, SystemError>& restored);

}  // namespace quillon::app::files
