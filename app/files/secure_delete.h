#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/files/dialogs.h"
#include "app/files/job_lists.h"
#include "fs/erase.h"
#include "fs/network_mount.h"
#include "uikit/app.h"

// Secure Delete: the command with its refusals, the count the confirmation shows while
// the user reads it, and the erase job that overwrites the items once and removes them,
// skipping the trash. The file work itself is the engine's (fs/erase.h).
namespace quillon::app::files {

inline constexpr std::string_view kSecureDeleteLog = "quillon::secure_delete";

class FilesHost;

// The command, on the active tab's selection. Nothing without a selection; in search
// results or the settings page it says "Open a folder to erase from"; in a folder on a
// network drive it refuses too; otherwise the confirmation opens, replacing whatever the
// slot held, and the count of its files and bytes starts in the background. `mounts`
// answers whether the folder lies on a network drive.
void secure_delete_selection(FilesHost& host);
void secure_delete_selection(FilesHost& host, fs::MountTableCache& mounts);

// Stores a finished count in the open confirmation, when the slot still holds one for
// exactly these paths and the count ran to its end; anything else is dropped. Answers
// whether it was stored.
bool apply_erase_count(FilesHost& host, const std::vector<std::filesystem::path>& paths, const fs::EraseSurvey& survey);

// What the erase worker hands back when it ends.
struct EraseReport {
    std::vector<Problem> problems;        // one per item kept, with the engine's reason
    std::uint64_t files_erased = 0;       // regular files overwritten and removed
    std::uint64_t folders_and_links = 0;  // folders, links and special files removed
    bool stopped = false;
};

// The confirm of the dialog. Without its tick the same dialog goes back into the slot,
// count and all, asking for the tick. With it the keyboard goes back to the window, the
// result line says "Erasing securely" and the erase job is registered: it waits for the
// drives of its paths and counts among the window's erase jobs. The payload is dropped
// at the end, which stops a count still running.
void start_secure_erase(FilesHost& host, SecureErase payload, uikit::Window& window);

// The erase worker's progress: bytes processed into the job's done value and files
// finished into its third value, added atomically (they run on the worker's threads).
std::function<void(std::uint64_t)> erase_progress_bytes(std::shared_ptr<JobCounters> counters);
std::function<void()> erase_progress_items(std::shared_ptr<JobCounters> counters);

// The job's worker body: counts the bytes to overwrite into the counters' total, then
// erases the paths in order, stopping at the stop flag. The counters' done value grows
// with the bytes passed and their third value with the files done.
EraseReport run_secure_erase(const std::vector<std::filesystem::path>& paths, std::shared_ptr<JobCounters> counters,
                             const std::atomic<bool>& stop);

// The job's completion: the job leaves the running list, a line is logged, the result
// line tells what was erased and kept, the tab `tab` is rescanned when something went
// and it still shows `folder`, the outcome is kept with its problems for the jobs list,
// and the jobs the freed drives let go start. `count` is the number of paths given.
void secure_erase_done(FilesHost& host, std::uint64_t job, EraseReport report, const std::filesystem::path& folder,
                       std::size_t count, std::uint64_t tab);

}  // namespace quillon::app::files
