#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/scan/tab.h"
#include "core/channel.h"
#include "core/entry.h"
#include "core/folder_model.h"
#include "core/grouping.h"
#include "fs/metadata.h"
#include "fs/scan.h"
#include "fs/watcher.h"
#include "uikit/exec/channel.h"

// A tab's sort thread: it keeps its own copy of the tab's folder model, merges the scan's
// batches and the tab's re-sort requests, reads the metadata an order needs, sorts,
// groups and filters hidden entries, and hands back whole shared listings. The window
// never sorts a folder itself.
namespace quillon::app::scan {

// Re-sorts that are not immediate are at least this far apart.
inline constexpr std::chrono::milliseconds kResortSpacing{120};

// What the sort thread keeps between messages; touched by that thread alone.
struct SorterState {
    std::filesystem::path folder;
    std::uint64_t generation = 0;
    FolderModel model;
    // Names whose metadata could not be read; not asked for again until the model is cleared.
    std::unordered_set<std::string> failed_names;
    // Counted sizes of sub-folders, kept across batches and rescans of the same folder.
    absl::flat_hash_map<std::string, std::optional<std::uint64_t>> folder_sizes;
};

// The clocks and the metadata reads of a sort thread, replaceable so that tests can run
// the loop on a fake clock and watch its reads.
struct SortWorkerServices {
    using TimePoint = std::chrono::steady_clock::time_point;

    // The monotonic time.
    std::function<TimePoint()> now;
    // The next message, waiting at most until `deadline` (without limit when none; not at
    // all when it has passed): a timeout answers Timeout, a channel without senders Closed.
    std::function<std::expected<SorterMessage, ReceiveError>(Receiver<SorterMessage>& messages,
                                                             std::optional<TimePoint> deadline)>
        next_message;
    // The wall-clock time that day groups are computed against.
    std::function<FileTime()> wall_now;
    fs::ListWorkerCalls metadata_calls;

    static SortWorkerServices system();
};

// Applies one message to the thread's state. A Resort only updates the pending re-sort:
// the newest request's fields with the flags of every merged request.
void sort_listing(SorterState& state, SorterMessage message, std::optional<SorterResort>& pending,
                  std::atomic<bool>& metadata_cancel);

// The sorted listing of a model's main entries under a request: ordered, grouped and
// filtered by the hidden mode, with a heading row wherever the group changes.
SortedListing build_sorted_listing(const FolderModel& model, const SorterResort& request, const GroupClock& clock);

// Reads the metadata a request's order needs and sorts; nothing when the metadata cancel
// flag was raised meanwhile.
std::optional<SortedListing> run_sort_pass(SorterState& state, const SorterResort& request,
                                           const std::atomic<bool>& metadata_cancel,
                                           const SortWorkerServices& services);

// The thread's body: returns once no sender is left while it waits, or once a listing
// cannot be delivered because the receiver is gone.
void sort_worker_loop(Receiver<SorterMessage> messages, Sender<SortedListing> listings,
                      std::shared_ptr<std::atomic<bool>> metadata_cancel,
                      SortWorkerServices services = SortWorkerServices::system());

// A started sort thread's ends: the tab's link to it and the listings it sends.
struct SortWorkerEnds {
    SortWorkerLink link;
    uikit::Receiver<SortedListing> listings;
};

// The reason of the failed listing of a tab whose sort thread could not be started.
inline constexpr std::string_view kSorterNotStarted = "could not start sorting the folder";

// Starts a detached "quillon-sort" thread. When no thread can be made the link's
// `not_started` holds the reason, its channel and the listings are closed, and the
// program goes on.
SortWorkerEnds spawn_sort_worker(SortWorkerServices services = SortWorkerServices::system());

// ---- The start-up warm-up: the start folder scanned and sorted before the window exists.

// What the warm-up is given: the start folder, the flag that stops it, and the options of
// its re-sort requests, taken from the settings.
struct WarmUpRequest {
    std::filesystem::path folder;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::int32_t utc_offset_seconds = 0;
    SortSpec sort;
    GroupMode group = GroupMode::none;
    settings::HiddenMode hidden = settings::HiddenMode::hide;
    // Starts the watch of the folder, before the scan reads it; replaceable for tests.
    std::function<std::expected<fs::FolderWatch, SystemError>(std::filesystem::path folder)> start_watch =
        [](std::filesystem::path folder) { return fs::start_folder_watch(std::move(folder)); };
    // Starts the scan of a folder; replaceable so that tests can feed the messages.
    std::function<fs::ScanHandle(std::filesystem::path folder, std::uint64_t generation)> start_scan =
        [](std::filesystem::path folder, std::uint64_t generation) {
            return fs::spawn_scan_threads(std::move(folder), generation);
        };
};

// The warm-up always scans under this generation.
inline constexpr std::uint64_t kWarmUpGeneration = 1;

// What the warm-up prepared for the first tab. `finished`: the scan is over and
// `listing` answers its final request. `interrupted`: stopped early or the scan did not
// end well; the taker continues from `scan` and the kept messages.
struct WarmListing {
    enum class Outcome : std::uint8_t { finished, interrupted };
    Outcome outcome = Outcome::interrupted;

    std::filesystem::path folder;
    SortWorkerLink sorter;
    uikit::Receiver<SortedListing> listings;
    FolderModel model;
    // The newest listing, with the flags of every listing that arrived with it.
    std::optional<SortedListing> listing;
    // Entries the scan delivered, and those it could not read.
    std::uint64_t name_count = 0;
    std::uint64_t unreadable_count = 0;
    // Re-sort requests sent, which is the request counter the tab goes on from.
    std::uint64_t requests_sent = 0;
    // Interrupted only: the running scan, and its messages the warm-up did not apply, in
    // arrival order.
    std::optional<fs::ScanHandle> scan;
    std::vector<fs::ScanMessage> kept_messages;
    bool scan_ended = false;
    // The watch of the folder, started before the scan read it, as a tab's is: what was
    // made in the folder since then is in its events. Nothing once taken.
    std::optional<std::expected<fs::FolderWatch, SystemError>> watch;
};

// The warm-up thread's body: scans the folder into its model and its sort worker exactly
// as a tab does and waits for the listing of the finished scan, or until stopped.
WarmListing sort_warm_up(WarmUpRequest request, SortWorkerServices services = SortWorkerServices::system());

// A running warm-up. Dropping it stops the thread and joins it.
class SortWarmUp {
public:
    static std::shared_ptr<SortWarmUp> start(WarmUpRequest request);
    ~SortWarmUp();
    SortWarmUp(const SortWarmUp&) = delete;
    SortWarmUp& operator=(const SortWarmUp&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Stops the warm-up and takes what it prepared; nothing once taken.
    std::optional<WarmListing> take();

private:
    SortWarmUp() = default;

    std::filesystem::path folder_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::future<WarmListing> result_;
    std::thread thread_;
};

}  // namespace quillon::app::scan
