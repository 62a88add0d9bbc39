/*
 * Keeps a folder sorted on a thread of its own, so that the window's thread only sends messages
 * and takes finished listings. The loop applies queued messages to a SorterState it alone owns,
 * folds re-sort requests into one, and answers that one with a listing that shares the model's
 * entry array. One atomic flag is shared with the tab's link and cuts a metadata reading short
 * when the folder changes. The second half reads a folder ahead of the window: it feeds one scan
 * both to a model of its own and to such a worker, then hands over either the finished listing or
 * everything needed to carry on.
 */
#include "app/scan/sorter.h"

#include <thread>
#include <utility>
#include <vector>

#include "app/scan/tab_tasks.h"
#include "core/categories.h"
#include "core/log.h"
#include "core/sys/memory.h"
#include "core/sys/thread.h"

namespace quillon::app::scan {

namespace {

constexpr std::string_view kLog = "quillon::sorter";

using TimePoint = SortWorkerServices::TimePoint;

// How long a sort thread waits for its next message before it hands its free pages back.
constexpr std::chrono::milliseconds kIdleRelease{500};

// A rescan of the same folder only moves the generation on: remembered sizes, failed names and a
// waiting request survive it. A change of folder drops all of them, since names from the old
// folder would otherwise match entries of the new one.
void apply_reset(SorterState& state, SorterReset reset, std::optional<SorterResort>& pending,
                 std::atomic<bool>& metadata_cancel) {
    if (reset.folder_changed) {
        // Taken before the model is replaced, because the release below is judged by the size of
        // the listing being left.
        const std::size_t left = state.model.entries().size();
        state.model = FolderModel();
        state.failed_names = {};
        state.folder_sizes = {};
        pending.reset();
        // This is the flag run_sort_pass checks after reading metadata. Left raised, it would make
        // a pass that reads metadata for the new folder end without a listing.
        metadata_cancel.store(false);
        // The listing left was built on this thread: its pages are this heap's to hand back.
        if (worth_releasing(left, 0)) release_free_memory();
    }
    state.folder = std::move(reset.folder);
    state.generation = reset.generation;
    // A generation that is not newer than the model's is ignored by the model.
    (void)state.model.begin_scan(reset.generation);
}

// Example: folder_sizes holds "src" with 4096 and the scan reads "src" again. The new entry
// replaces the one in the model without a size, and the pair ("src", 4096) collected on the way
// puts it back. The name has to be copied before the entry is moved into the model.
void apply_batch(SorterState& state, SorterBatch batch) {
    // Entries re-read by the scan come without the sizes counted before; they get them back.
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> known;
    for (FileEntry& entry : batch.entries) {
        if (!state.folder_sizes.empty())
            if (auto size = state.folder_sizes.find(absl::string_view(entry.name)); size != state.folder_sizes.end())
                known.emplace_back(entry.name, size->second);
        (void)state.model.apply_scan_batch(batch.generation, std::move(entry));
    }
    // Skipped when nothing is known, as setting sizes renews the entries revision even for an
    // empty list.
    if (!known.empty()) state.model.set_folder_sizes(known);
}

// Sizes go to two places: the map, which outlives a rescan and feeds apply_batch, and the model,
// which the next listing is built from.
void apply_folder_sizes(SorterState& state, const SorterFolderSizes& sizes) {
    for (const auto& [name, size] : sizes.sizes) state.folder_sizes.insert_or_assign(name, size);
    state.model.set_folder_sizes(sizes.sizes);
}

// The map is emptied first, so that a later batch cannot bring the old sizes back. Outline entries
// are held apart from the model's main array and are reset one by one.
void clear_folder_sizes(SorterState& state) {
    state.folder_sizes.clear();
    for (auto& [path, entry] : state.model.outline_entries) entry.content_size.reset();
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cleared;
    cleared.reserve(state.model.entries().size());
    for (const FileEntry& entry : state.model.entries())
        if (entry.content_size) cleared.emplace_back(entry.name, std::nullopt);
    // Renews the entries revision even when nothing was cleared.
    state.model.set_folder_sizes(cleared);
}

// The newest request wins in everything but its flags, which add up. Example: request 4 with
// `forced` waits and request 5 with `immediate` arrives; what remains is request 5 with both
// flags, so one listing answers the two.
void merge_resort(std::optional<SorterResort>& pending, SorterResort request) {
    if (!pending) {
        pending = std::move(request);
        return;
    }
    // Copied out first, because the assignment below overwrites the waiting request along with its
    // flags.
    ResortFlags flags = pending->flags;
    flags |= request.flags;
    *pending = std::move(request);
    pending->flags = flags;
}

// Tells whether an order or a grouping depends on times or sizes. For any other request
// run_sort_pass skips the metadata reading altogether.
bool needs_metadata(const SorterResort& request) {
    const SortKey key = request.sort.key;
    return key == SortKey::modified || key == SortKey::created || key == SortKey::size ||
           request.group == GroupMode::modified || request.group == GroupMode::size;
}

bool admitted(const FileEntry& entry, settings::HiddenMode mode) {
    switch (mode) {
        case settings::HiddenMode::hide:
            return !is_hidden_entry(entry);
        case settings::HiddenMode::show:
            return true;
        case settings::HiddenMode::only:
            return is_hidden_entry(entry);
    }
    // A mode that matches no case above shows the entry rather than losing it.
    return true;
}

FileTime system_wall_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down, not toward zero, keeps the nanoseconds between 0 and 999,999,999 for times
    // before the epoch too: -0.25 s becomes -1 s and 750,000,000 ns, which fits the unsigned
    // field.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return FileTime{seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

}  // namespace

// The real clock, queue and metadata calls. The worker loop reaches them through this struct
// alone, so another set can stand in for them.
SortWorkerServices SortWorkerServices::system() {
    SortWorkerServices services;
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.next_message = [](Receiver<SorterMessage>& messages,
                               std::optional<TimePoint> deadline) -> std::expected<SorterMessage, ReceiveError> {
        if (!deadline) {
            // The listings this thread builds are dropped on the window's thread, which
            // leaves their pages with this thread's heap until it allocates again; threads
            // that ended (the scan's, the warm-up's, a search worker's) leave theirs
            // behind too. Once the tab has been quiet a moment, they go back to the system.
            auto message = messages.receive_for(kIdleRelease);
            if (message || message.error() != ReceiveError::Timeout) return message;
            release_free_memory();
            // Memory is released once per quiet spell; after that the thread sleeps until a
            // message comes or the channel closes.
            return messages.receive();
        }
        // A deadline already reached means a look without waiting, which is how the worker loop
        // drains its queue. Empty is turned into Timeout so that callers meet the same error as
        // from a timed wait, while Closed passes through.
        if (*deadline <= std::chrono::steady_clock::now()) {
            auto message = messages.try_receive();
            if (!message && message.error() == ReceiveError::Empty) return std::unexpected(ReceiveError::Timeout);
            return message;
        }
        return messages.receive_until(*deadline);
    };
    services.wall_now = system_wall_now;
    services.metadata_calls = fs::ListWorkerCalls::system();
    return services;
}

// Applies one message to the state. A re-sort request is merely merged into `pending`; the sorting
// itself is left to the loop. The last branch takes SorterResort, so another message type needs a
// branch before it.
void sort_listing(SorterState& state, SorterMessage message, std::optional<SorterResort>& pending,
                  std::atomic<bool>& metadata_cancel) {
    std::visit(
        [&](auto&& variant) {
            using T = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<T, SorterReset>)
                apply_reset(state, std::move(variant), pending, metadata_cancel);
            else if constexpr (std::is_same_v<T, SorterBatch>)
                apply_batch(state, std::move(variant));
            else if constexpr (std::is_same_v<T, SorterEndGeneration>)
                (void)state.model.finish_scan(variant.generation);
            else if constexpr (std::is_same_v<T, SorterFolderSizes>)
                apply_folder_sizes(state, variant);
            else if constexpr (std::is_same_v<T, SorterClearSizes>)
                clear_folder_sizes(state);
            else
                merge_resort(pending, std::move(variant));
        },
        std::move(message));
}

// Sorts pointers to the entries, not the entries. Example: the array holds b, a and .h, hidden
// entries are left out, and the order is by name without groups. The result is order {1, 0}, and
// the rows refer to places 0 and 1 in that order.
SortedListing build_sorted_listing(const FolderModel& model, const SorterResort& request, const GroupClock& clock) {
    // The listing shares the model's array and keeps only the positions of its entries.
    std::shared_ptr<const std::vector<FileEntry>> block = model.entries().share();
    // The pairs point into the shared array, so `block` must stay held until the last of them has
    // been used; it is moved into the listing only after the loop.
    std::vector<EntryPair> pairs;
    pairs.reserve(block->size());
    for (const FileEntry& entry : *block) pairs.push_back({group_key(entry, request.group, clock), &entry});
    sort_entry_pairs(pairs, request.sort);

    std::vector<std::uint32_t> order;
    auto rows = std::make_shared<std::vector<DisplayRow>>();
    order.reserve(pairs.size());
    rows->reserve(pairs.size());
    const std::optional<GroupKey>* previous = nullptr;
    for (const EntryPair& pair : pairs) {
        // Tested before the heading and before `previous` changes, so a group whose entries are
        // all filtered out gets no heading.
        if (!admitted(*pair.entry, request.hidden)) continue;
        // `previous` is null until the first admitted entry, which therefore gets a heading
        // whenever it has a group. Later a heading appears only where the group changes.
        if (pair.group && (!previous || *previous != pair.group)) rows->push_back(DisplayRow::heading(*pair.group));
        previous = &pair.group;
        // Rows count places in `order`, and headings take none: heading, entry 0, entry 1,
        // heading, entry 2. The place must be read before the push below lengthens `order`.
        rows->push_back(DisplayRow::entry_at(order.size()));
        order.push_back(static_cast<std::uint32_t>(pair.entry - block->data()));
    }
    // Room was reserved for every entry; what filtering left unused is given back, since the
    // listing outlives this call.
    order.shrink_to_fit();

    SortedListing listing;
    listing.listing =
        Listing{std::make_shared<const ListedEntries>(std::move(block), std::move(order)), std::move(rows)};
    // Repeated from the request, so that the receiver can tell which scan and which request the
    // listing answers.
    listing.generation = request.generation;
    listing.request_number = request.number;
    listing.flags = request.flags;
    listing.hidden = request.hidden;
    return listing;
}

// Fills in missing metadata if the order needs it, then builds the listing. Gives nothing when the
// flag was raised during the reading; the request is then used up without an answer.
std::optional<SortedListing> run_sort_pass(SorterState& state, const SorterResort& request,
                                           const std::atomic<bool>& metadata_cancel,
                                           const SortWorkerServices& services) {
    state.model.sort = request.sort;
    state.model.group = request.group;
    if (needs_metadata(request)) {
        std::vector<EntryName> names = state.model.names_needing_metadata();
        // Names that failed once are not tried again while the folder stays the same, so
        // unreadable items don't cost a new attempt at each sort.
        if (!state.failed_names.empty())
            std::erase_if(names, [&](const EntryName& name) { return state.failed_names.contains(std::string(name)); });
        if (!names.empty()) {
            auto results =
                fs::spawn_list_workers(state.folder, state.generation, names, metadata_cancel, services.metadata_calls);
            // The tab moved to another folder while the names were read: whatever was read
            // belongs to a listing nobody will show.
            if (metadata_cancel.load()) return std::nullopt;
            for (fs::MetadataResult& result : results) {
                if (result.result)
                    state.model.set_entry_metadata(state.generation, result.name, *result.result);
                else
                    state.failed_names.emplace(result.name);
            }
        }
    }
    // The time is taken once per pass, so that all entries are grouped against the same moment.
    return build_sorted_listing(state.model, request, GroupClock{services.wall_now(), request.utc_offset_seconds});
}

// Each turn waits for work, drains the queue, and sorts at most once. Three batches queued with a
// request after each thus give one listing, carrying the last request's number. The thread ends
// when the senders are gone and nothing is pending, or when the listing receiver is gone.
void sort_worker_loop(Receiver<SorterMessage> messages, Sender<SortedListing> listings,
                      std::shared_ptr<std::atomic<bool>> metadata_cancel, SortWorkerServices services) {
    SorterState state;
    std::optional<SorterResort> pending;
    // Set back by one full spacing, so the first request is sorted without a wait.
    TimePoint last_sort = services.now() - kResortSpacing;
    auto apply = [&](SorterMessage message) { sort_listing(state, std::move(message), pending, *metadata_cancel); };
    // Reads `pending` without a test, so it may be called only while a request waits.
    auto spacing_pending = [&] { return !pending->flags.immediate && services.now() < last_sort + kResortSpacing; };

    while (true) {
        if (!pending) {
            auto message = services.next_message(messages, std::nullopt);
            if (!message) {
                if (message.error() == ReceiveError::Closed) return;
                continue;
            }
            apply(std::move(*message));
        } else if (spacing_pending()) {
            // Waits no longer than the spacing has left. An arriving message may make the request
            // immediate, or drop it through a change of folder, so `pending` is tested again
            // below.
            auto message = services.next_message(messages, last_sort + kResortSpacing);
            if (message)
                apply(std::move(*message));
            else if (message.error() == ReceiveError::Closed)
                return;
        }

        // Everything already queued is applied before a sort, so that requests merge.
        bool closed = false;
        while (true) {
            auto message = services.next_message(messages, services.now());
            if (!message) {
                closed = message.error() == ReceiveError::Closed;
                break;
            }
            apply(std::move(*message));
        }

        if (!pending) {
            if (closed) return;
            continue;
        }
        // A request left when the last sender went away is still answered.
        if (!closed && spacing_pending()) continue;
        SorterResort request = std::move(*pending);
        pending.reset();
        if (auto listing = run_sort_pass(state, request, *metadata_cancel, services)) {
            if (!listings.send(std::move(*listing))) {
                QLOG_DEBUG(kLog, "listing receiver gone; sort thread ends");
                return;
            }
            // Taken after the pass, so a slow sort is still followed by a full pause. A pass given
            // up leaves it unchanged, and the next request need not wait on its account.
            last_sort = services.now();
        }
        if (closed) return;
    }
}

// Creates both channels and moves the worker's ends into the thread's body. The link's
// `folder_changed` flag and the worker's cancel flag are the same object, so raising it reaches a
// metadata reading in progress.
SortWorkerEnds spawn_sort_worker(SortWorkerServices services) {
    auto [requests, requests_rx] = make_channel<SorterMessage>(0);
    auto [listings_tx, listings] = uikit::make_channel<SortedListing>(0);
    SortWorkerEnds ends{SortWorkerLink{std::move(requests), std::make_shared<std::atomic<bool>>(false), std::nullopt},
                        std::move(listings)};
    auto thread = try_spawn_named_thread(
        "quillon-sort", [rx = std::move(requests_rx), tx = std::move(listings_tx), cancel = ends.link.folder_changed,
                         services = std::move(services)]() mutable {
            sort_worker_loop(std::move(rx), std::move(tx), std::move(cancel), std::move(services));
        });
    if (!thread) {
        // The thread's body, and with it the worker's ends of both channels, is gone: the
        // tab's sends fail and its listings end.
        QLOG_WARN(kLog, "sort thread: {}", thread.error());
        ends.link.not_started = std::move(thread.error());
        return ends;
    }
    // Nobody joins this thread; closing the channels is what ends it.
    thread->detach();
    return ends;
}

namespace {

// The longest single wait for a scan message, and the pause between looks for a listing, so a
// raised stop flag is noticed soon.
constexpr std::chrono::microseconds kWarmUpPoll{200};

// The warm-up's running values, and the two ways it hands them over.
class WarmUpRun {
public:
    // `request` is moved from here on, so the body reads `request_`. The reset is queued before
    // the scan starts, which puts the worker on the right folder and generation before the first
    // batch reaches it.
    WarmUpRun(WarmUpRequest request, SortWorkerServices services) : request_(std::move(request)) {
        SortWorkerEnds ends = spawn_sort_worker(std::move(services));
        warm_.folder = request_.folder;
        warm_.sorter = std::move(ends.link);
        warm_.listings = std::move(ends.listings);
        (void)warm_.model.begin_scan(kWarmUpGeneration);
        send(SorterReset{request_.folder, kWarmUpGeneration, true});
        // Watched first, as a tab's folder is: a file made while the folder is read, or
        // before the window takes the watch over, wakes it.
        if (request_.start_watch) warm_.watch.emplace(request_.start_watch(request_.folder));
        scan_.emplace(request_.start_scan(request_.folder, kWarmUpGeneration));
    }

    // Good for one call: each way out moves `warm_` to the caller.
    WarmListing run() {
        if (!scan_phase()) return interrupted(false);
        return result_phase();
    }

private:
    bool stopped() const { return request_.stop->load(); }

    // A failed send is ignored, because a worker that is gone has closed its listings too, and
    // result_phase stops on that.
    void send(SorterMessage message) { (void)warm_.sorter.channel.send(std::move(message)); }

    // Numbers start at 1, and the count leaves with `warm_`, so the taker knows how many requests
    // this worker has already been sent.
    void resort(ResortFlags flags) {
        SorterResort request;
        request.number = ++warm_.requests_sent;
        request.generation = kWarmUpGeneration;
        request.utc_offset_seconds = request_.utc_offset_seconds;
        request.hidden = request_.hidden;
        request.sort = request_.sort;
        request.group = request_.group;
        request.flags = flags;
        send(std::move(request));
    }

    // Answers whether the scan reached its end and the end was applied.
    bool scan_phase() {
        while (!stopped()) {
            auto message = scan_->receiver.receive_for(kWarmUpPoll);
            if (!message) {
                // A timeout only leads back to the stop test; a channel closed before ScanDone
                // means the end was never applied.
                if (message.error() == ReceiveError::Closed) return false;
                continue;
            }
            const bool ours = fs::scan_generation(*message) == kWarmUpGeneration;
            if (auto* batch = std::get_if<fs::ScanBatch>(&*message); batch && ours) {
                // Two models need the entries, this one and the worker's. The copy has to come
                // first, as the loop below moves the originals away.
                std::vector<FileEntry> copy = batch->entries;
                for (FileEntry& entry : batch->entries)
                    if (!warm_.model.apply_scan_batch(kWarmUpGeneration, std::move(entry))) return false;
                warm_.name_count += copy.size();
                send(SorterBatch{std::move(copy), kWarmUpGeneration});
                // Without flags the request keeps to the worker's spacing, so a fast scan's
                // batches are merged into few sorts.
                resort(ResortFlags::none());
            } else if (std::holds_alternative<fs::ScanDone>(*message) && ours) {
                if (!warm_.model.finish_scan(kWarmUpGeneration)) {
                    warm_.kept_messages.push_back(std::move(*message));
                    return false;
                }
                // The end goes before the request in the queue, so the listing made for that
                // request covers the finished scan.
                send(SorterEndGeneration{kWarmUpGeneration});
                resort(ResortFlags::all());
                return true;
            } else {
                // The count is noted and the message is kept as well: a finished run clears the
                // kept messages but still reports the count, while an interrupted one passes on
                // both.
                if (auto* unreadable = std::get_if<fs::ScanUnreadable>(&*message); unreadable && ours)
                    warm_.unreadable_count = unreadable->count;
                warm_.kept_messages.push_back(std::move(*message));
            }
        }
        return false;
    }

    // Waits for the listing that answers the last request. Listings of earlier batches may come
    // first and are folded in. If the worker's end closes or a stop is asked for, the run counts
    // as interrupted with its scan ended.
    WarmListing result_phase() {
        while (!stopped()) {
            auto first = warm_.listings.try_receive();
            if (!first) {
                if (first.error() == ReceiveError::Closed) break;
                std::this_thread::sleep_for(kWarmUpPoll);
                continue;
            }
            take_listing(std::move(*first));
            while (auto more = warm_.listings.try_receive()) take_listing(std::move(*more));
            // Only the request sent after the scan's end carries all flags, and the worker copies
            // flags into its answer, so a forced listing is one of the whole folder.
            if (warm_.listing->flags.forced) {
                // The model takes the listing's entries in place of its own copy, here
                // rather than on the window's thread: the copy is freed on the thread that
                // filled it, and the window finds the entries already shared.
                if (const ListedEntriesRef& entries = warm_.listing->listing.entries)
                    (void)warm_.model.share_entries(entries->array());
                warm_.outcome = WarmListing::Outcome::finished;
                warm_.scan_ended = true;
                scan_.reset();  // cancels the finished scan and drops its receiver
                warm_.kept_messages.clear();
                // A member is not moved implicitly on return, so the move is spelled out.
                return std::move(warm_);
            }
        }
        return interrupted(true);
    }

    void take_listing(SortedListing listing) {
        if (warm_.listing)
            merge_sorted_listing(*warm_.listing, std::move(listing));
        else
            warm_.listing = std::move(listing);
    }

    // Hands over the work as it stands: the model, the worker's link and listings, the kept
    // messages and the scan handle. `scan_ended` tells the taker whether the scan's end has
    // already been applied.
    WarmListing interrupted(bool scan_ended) {
        warm_.outcome = WarmListing::Outcome::interrupted;
        warm_.scan_ended = scan_ended;
        warm_.scan = std::move(scan_);
        return std::move(warm_);
    }

    WarmUpRequest request_;
    WarmListing warm_;
    // Filled at the end of the constructor. A finished run resets it, and an interrupted one moves
    // it into `warm_`.
    std::optional<fs::ScanHandle> scan_;
};

}  // namespace

WarmListing sort_warm_up(WarmUpRequest request, SortWorkerServices services) {
    // The run reads the flag without a null test, so a request without one gets a flag that nobody
    // raises.
    if (!request.stop) request.stop = std::make_shared<std::atomic<bool>>(false);
    return WarmUpRun(std::move(request), std::move(services)).run();
}

// The object and the request share one stop flag, through which the destructor and take() reach
// the running thread. The folder, the flag and the future must all be taken before the request and
// the promise move into the thread.
std::shared_ptr<SortWarmUp> SortWarmUp::start(WarmUpRequest request) {
    std::shared_ptr<SortWarmUp> warm(new SortWarmUp());
    if (!request.stop) request.stop = std::make_shared<std::atomic<bool>>(false);
    warm->folder_ = request.folder;
    warm->stop_ = request.stop;
    std::promise<WarmListing> promise;
    warm->result_ = promise.get_future();
    warm->thread_ =
        spawn_named_thread("sort-warm-up", [request = std::move(request), promise = std::move(promise)]() mutable {
            promise.set_value(sort_warm_up(std::move(request)));
        });
    return warm;
}

SortWarmUp::~SortWarmUp() {
    // Raised before the join, which would otherwise last until the folder is read and sorted. The
    // flag is null in an object that start() has not filled.
    if (stop_) stop_->store(true);
    if (thread_.joinable()) thread_.join();
}

// Yields the result at most once, since get() leaves the future invalid and a second call answers
// nothing.
std::optional<WarmListing> SortWarmUp::take() {
    if (!result_.valid()) return std::nullopt;
    // Asks a run still under way to stop, so the wait below is short; it then comes back as
    // interrupted, with a listing not yet received still in its channel. A run already finished
    // has stored its result and is not affected.
    stop_->store(true);
    WarmListing warm = result_.get();
    if (thread_.joinable()) thread_.join();
    // Nothing was sorted: the window opens its first tab as any other, with a worker of its own.
    if (warm.sorter.not_started) return std::nullopt;
    return warm;
}

}  // namespace quillon::app::scan
