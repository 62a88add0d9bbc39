#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/lf-providers/strict_json.h"

// The clean-up review's survey of one folder: the items that fixed rules, without any
// model, call very likely safe to throw away, the bounded walk that measures a folder
// tree, and the scan that adds the folder's totals and the listing the model may see.
// Also the reader of the model's own clean-up verdicts.
namespace quillon::ai {

// Why an item is a find. The order of the alternatives is the order of the survey's
// output.
namespace cleanup {
struct Cache {
    bool operator==(const Cache&) const = default;
};
struct Build {
    std::string project;  // "package.json", "pyproject.toml" or "Cargo.toml"
    bool operator==(const Build&) const = default;
};
struct Temp {
    bool operator==(const Temp&) const = default;
};
struct Partial {
    bool operator==(const Partial&) const = default;
};
struct Installer {
    bool app_installed = false;
    bool operator==(const Installer&) const = default;
};
struct Duplicate {
    std::string kept;  // the file name of the copy that stays
    bool operator==(const Duplicate&) const = default;
};
struct Empty {
    bool operator==(const Empty&) const = default;
};
// Added by the review from the model's verdicts; the survey never makes one.
struct Ai {
    std::string reason;
    bool operator==(const Ai&) const = default;
};
}  // namespace cleanup

using CleanupReason = std::variant<cleanup::Cache, cleanup::Build, cleanup::Temp, cleanup::Partial, cleanup::Installer,
                                   cleanup::Duplicate, cleanup::Empty, cleanup::Ai>;

struct CleanupFind {
    // A file's size, or a folder's measured total; none when the folder's walk did not
    // complete.
    std::optional<std::uint64_t> size;
    // A folder's entries at every depth (itself not counted), also from an incomplete
    // walk; none for a file.
    std::optional<std::uint64_t> entries;
    std::filesystem::path path;
    CleanupReason reason;
    bool is_dir = false;

    bool operator==(const CleanupFind&) const = default;
};

struct WalkTotal {
    bool complete = false;
    std::uint64_t bytes = 0;    // of every entry that is not a folder; meaningful when complete
    std::uint64_t entries = 0;  // at every depth, the root not counted
    bool operator==(const WalkTotal&) const = default;
};

// A point in wall-clock time, as seconds and nanoseconds since the Unix epoch.
struct WallTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

// The wall-clock time now.
WallTime wall_time_now();

// The entries each folder measurement walks at most.
inline constexpr std::uint64_t kWalkEntryLimit = 200'000;

// Counts and sizes the tree under `root` depth first, links not followed, stopping after
// `max_entries` entries (incomplete, with max_entries + 1) or when `stop` answers true at
// a multiple of 256 entries (incomplete, with the count so far). Never fails: whatever
// cannot be read adds nothing.
WalkTotal walk_folder_tree(const std::filesystem::path& root, std::uint64_t max_entries,
                           const std::function<bool()>& stop);

// The project file beside `folder` that makes it build output: "dist", "build", ".next",
// "target" and (at least 30 days untouched) "node_modules" beside their project files.
std::optional<std::string> build_output_marker(const std::filesystem::path& folder, std::string_view name,
                                               WallTime now);

// Whether a file name reads like a copy of another file's: "a copy.txt", "report (1).pdf",
// "Copy of notes.md".
bool looks_like_copy_name(std::string_view name);

// The rule-based finds among the items of `root`: caches, build output, temporary and
// partial files, installers older than two weeks, duplicate contents and empty folders,
// sorted by reason and then by path. `leave_out` passes over every path it answers true
// for; `stop` is asked before every top-level entry and every file the duplicate check
// reads, and its true answer during the top-level pass gives an empty list, during the
// duplicate check the finds made so far. Changes nothing on disk and reports no errors.
std::vector<CleanupFind> survey_folder(const std::filesystem::path& root,
                                       const std::function<bool(const std::filesystem::path&)>& leave_out, WallTime now,
                                       const std::function<bool()>& stop);

// What a clean-up scan is asked to look at.
struct CleanupScanRequest {
    // The program's own folders (settings, data, logs): nothing in them is found or listed.
    std::vector<std::filesystem::path> own_folders;
    // The assistant's privacy rules when the clean-up started.
    lumenforge::providers::PrivacyPolicy policy;
    // The provider that will see the listing runs off this computer: folders the rules
    // keep on this computer are left out of the listing too.
    bool remote = false;
    std::filesystem::path folder;
    // The running task's cancel flag; none never stops.
    std::shared_ptr<const lumenforge::providers::StopSignal> cancel;
};

// One item of the scanned folder as the model may see it.
struct ReviewItem {
    // A file's own size (a symbolic link's too); a folder's measured total, none when its
    // measuring stopped early or was not done.
    std::optional<std::uint64_t> size;
    // The entries read while measuring a folder; none for files and unmeasured folders.
    std::optional<std::uint64_t> items_inside;
    std::string name;            // the entry's name as UTF-8, ill-formed bytes replaced
    std::uint64_t modified = 0;  // whole seconds since 1970; 0 when unknown or earlier
    bool is_folder = false;      // a symbolic link never is
    std::filesystem::path path;  // the entry's own path, its name's bytes as they are

    bool operator==(const ReviewItem&) const = default;
};

// What one clean-up scan found.
struct CleanupScan {
    // The entries below the folder, kWalkEntryLimit + 1 when there are more.
    std::uint64_t folder_items = 0;
    // The size of the non-folder entries below the folder; none when the count stopped early.
    std::optional<std::uint64_t> folder_size;
    std::vector<CleanupFind> finds;   // by reason, then by path
    std::vector<ReviewItem> listing;  // in the folder's listing order
    // Names kept away from the model: every find directly in the folder, and every
    // duplicate's copy that stays.
    std::set<std::string> shown_names;
};

// The entries measured in all while listing folders for the model, and at most per folder.
inline constexpr std::uint64_t kReviewMeasureBudget = 40'000;
inline constexpr std::uint64_t kReviewFolderLimit = 4'000;

// One pass over a folder's entries for the model, in listing order, with what it leaves
// out and what is left of its measuring budget. A folder that cannot be listed lists
// nothing. `shown_names` must outlive the listing.
class ReviewListing {
public:
    ReviewListing(std::filesystem::path folder, const std::set<std::string>& shown_names,
                  std::function<bool(const std::filesystem::path&)> leave_out, std::function<bool()> stop,
                  std::uint64_t budget = kReviewMeasureBudget);
    ~ReviewListing();
    ReviewListing(const ReviewListing&) = delete;
    ReviewListing& operator=(const ReviewListing&) = delete;

private:
    friend std::optional<ReviewItem> next_review_item(ReviewListing& listing);
    struct OpenFolder;

    std::filesystem::path folder_;
    std::unique_ptr<OpenFolder> open_;
    const std::set<std::string>* shown_names_;
    std::function<bool(const std::filesystem::path&)> leave_out_;
    std::function<bool()> stop_;
    std::uint64_t budget_;
};

// The next entry the model may see: hidden names, names in `shown_names`, paths
// `leave_out` answers true for and entries whose status cannot be read are passed over;
// folders are measured, each to at most kReviewFolderLimit entries, while the budget
// lasts. None at the end of the listing, or once `stop` answers true.
std::optional<ReviewItem> next_review_item(ReviewListing& listing);

// The clean-up's look at one folder, reading only: the fixed-rule finds, the folder's
// entry count and size, and the listing for the model. Nothing in the own folders and
// nothing the privacy rules rate "never" is found or listed; with a remote provider the
// listing also leaves out what they keep on this computer. Meant for a background thread.
CleanupScan cleanup_scan(CleanupScanRequest request);

// One item the model proposes to remove.
struct ReviewVerdict {
    std::string name;         // as written, not trimmed; may be empty
    std::string reason;       // trimmed; empty when none was given
    double confidence = 0.7;  // as given, not clamped; 0.7 when none was given
    bool operator==(const ReviewVerdict&) const = default;
};

// A verdict from one object of the model's answer: it needs a string "name"; a "reason"
// that is not a string and a "confidence" that is not a number are taken as absent.
std::optional<ReviewVerdict> parse_review_verdict(const lumenforge::providers::JsonValue& value);

}  // namespace quillon::ai
