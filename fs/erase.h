#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Secure erase: every regular file is overwritten once with fresh random bytes, flushed,
// emptied, renamed to a random hidden name and removed; folders are emptied depth first
// and removed; links and special files are removed without touching what they point
// to. Files sharing their data with other names and drives mounted inside a selected
// folder are never touched and are reported as kept.
namespace quillon::fs {

// The reason given for a path that may not be erased.
inline constexpr std::string_view kNotErasableText = "only an absolute path to one item can be erased";

// True for an absolute path that ends in an ordinary name and has no ".." in it;
// repeated "/", a trailing "/" and "." components make no difference.
bool is_erasable_path(std::string_view path);

// What an erase of some paths would touch.
struct EraseSurvey {
    std::uint64_t files = 0;         // regular files of at most one link, to be overwritten
    std::uint64_t folders = 0;       // folders on the drive of the selected item, selected ones included
    std::uint64_t bytes = 0;         // the sizes of the files counted in `files`
    std::uint64_t linked_files = 0;  // regular files of several links, which are kept
    std::uint64_t other_kept = 0;    // never counted by the survey
    bool on_cloud_storage = false;   // a selected path lies in a cloud-synced folder
    bool stopped = false;            // the cancel flag cut the survey short
};

// Counts what an erase of `paths` would touch; reads status only.
EraseSurvey survey_erase(const std::vector<std::filesystem::path>& paths, const std::atomic<bool>& cancel);

// One item that was kept or failed.
struct EraseFailure {
    std::filesystem::path path;
    std::string reason;
};

// The state of one erase run, read by the job when it ends.
struct EraseContext {
    std::vector<EraseFailure> failures;
    std::uint64_t erased_files = 0;   // regular files overwritten and removed
    std::uint64_t removed_items = 0;  // folders, links and special files removed
    bool stopped = false;             // a stop request cut the run short
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::uint64_t)> on_bytes;  // bytes processed
    std::function<void()> on_item;                // one regular file finished, unless stopped
};

// Erases the item at `path` (its status `meta` read without following links) and
// everything below it that lies on `root_device`; true when all of it is gone.
bool erase_item(EraseContext& context, const std::filesystem::path& path, const struct stat& meta, dev_t root_device);

// Erases the selected paths in order, as the erase job does: stops at a stop request,
// records paths that may not be erased or cannot be read, erases the others with their
// own drive as the root device.
void erase_selected(EraseContext& context, const std::vector<std::filesystem::path>& paths);

void record_erase_failure(EraseContext& context, const std::filesystem::path& path, std::string_view reason);

// The cloud-sync service whose folder holds `path`: "Dropbox", "OneDrive", "Google
// Drive", "iCloud Drive", "cloud storage" for another service's folder, or nothing.
std::optional<std::string_view> cloud_storage_name(const std::filesystem::path& path);

}  // namespace quillon::fs
