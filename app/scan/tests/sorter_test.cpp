/*
 * Checks how a tab's files become sorted, grouped listings, from single messages up to a folder
 * sorted before its tab exists. Batches, sizes and re-sort requests go through sort_listing into a
 * SorterState and a pending request, and run_sort_pass or build_sorted_listing turns the model
 * into entries and display rows. Timing is tested by running the real loop on the test's own
 * thread under a scripted clock, while thread lifetime is tested with real workers and polling.
 * Generation numbers tie messages to one scan of a folder, request numbers tie listings to
 * requests, and a shared cancel flag cuts work short when the folder changes.
 */
#include "app/scan/sorter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "app/scan/tab_tasks.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "test_host.h"

namespace quillon::app::scan::testing {
namespace {

using namespace std::chrono_literals;
using TimePoint = SortWorkerServices::TimePoint;

// Sets just the name and kind, so content_size and metadata start out unset. The size tests depend
// on that: a size seen later on such an entry must have come from the sorter's state.
FileEntry folder_entry(std::string name) {
    FileEntry entry;
    entry.name = std::move(name);
    entry.kind = EntryKind::directory;
    return entry;
}

// The generation is fixed at 1, which matches the first reset in most scripts here; tests that
// move to another generation overwrite it. Sort key, grouping and hidden mode keep their defaults,
// and the default hidden mode is hide, so dot files drop out of listings unless a test changes it.
SorterResort resort(std::uint64_t number, ResortFlags flags = ResortFlags::none()) {
    SorterResort request;
    request.number = number;
    request.generation = 1;
    request.flags = flags;
    return request;
}

// A sort loop run on the test's thread against a script of timed messages. The clock
// moves only when the loop waits: to the next message's time, or to the deadline of a
// wait that no message interrupts. The script's end is the last sender going away.
class Timeline {
public:
    // Zero for both sides of the script: at() adds its offsets to this point and collect()
    // subtracts it again. It is an hour past the clock's epoch, so script time 0ms is not the same
    // as a default-constructed TimePoint.
    TimePoint start = TimePoint{} + 1h;

    // Messages must be added in time order. The script is a queue read from the front and is never
    // sorted, so a message with an earlier time than the one before it is handed over late, at
    // whatever time the clock has reached by then.
    void at(std::chrono::milliseconds offset, SorterMessage message) {
        script_.emplace_back(start + offset, std::move(message));
    }

    // Runs the loop to its end; the listings it sent, each with the time it was sent.
    std::vector<std::pair<std::chrono::milliseconds, SortedListing>> run(
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false),
        fs::ListWorkerCalls metadata = fs::ListWorkerCalls::system()) {
        now_ = start;
        // The loop occupies this thread until it ends, so nobody else can read its listings
        // meanwhile. They are drained from inside the callbacks below, which reach this local
        // receiver through listings_.
        auto [tx, rx] = make_channel<SortedListing>(0);
        listings_ = &rx;
        // The loop must be given a receiver to own, but next_message ignores it and reads the
        // script. What ends the loop is the Closed answer, not this channel.
        auto [unused_tx, unused_rx] = make_channel<SorterMessage>(0);
        SortWorkerServices services;
        // Collecting before answering stamps anything sent since the last callback with the time
        // at which it was sent.
        services.now = [this] {
            collect();
            return now_;
        };
        services.next_message = [this](
                                    Receiver<SorterMessage>&,
                                    std::optional<TimePoint> deadline) -> std::expected<SorterMessage, ReceiveError> {
            collect();
            if (script_.empty()) return std::unexpected(ReceiveError::Closed);
            auto& [when, message] = script_.front();
            // With the clock at 0ms, a deadline of 100ms and the next message at 130ms, the call
            // moves to 100ms and reports Timeout; a following call without a deadline moves to
            // 130ms and delivers. The comparison with the deadline is strict, so a message due
            // exactly at the deadline is delivered.
            if (when > now_) {
                if (deadline && when > *deadline) {
                    // The maximum keeps the clock from running backwards when the loop passes a
                    // deadline that already lies in the past.
                    now_ = std::max(now_, *deadline);
                    return std::unexpected(ReceiveError::Timeout);
                }
                now_ = when;
            }
            // The message is a reference into the front element, which pop_front destroys, so it
            // has to be moved out first.
            SorterMessage taken = std::move(message);
            script_.pop_front();
            return taken;
        };
        services.wall_now = [] { return FileTime{1'700'000'000, 0}; };
        services.metadata_calls = std::move(metadata);
        sort_worker_loop(std::move(unused_rx), std::move(tx), std::move(cancel), std::move(services));
        // Picks up listings sent after the loop's last callback, which no callback would see any
        // more.
        collect();
        // The receiver is a local of this call, so the pointer must not outlive it.
        listings_ = nullptr;
        // A member is not moved implicitly on return; without the move the whole list of listings
        // would be copied. The Timeline gives up its results here.
        return std::move(sent_);
    }

private:
    // A listing is stamped with the time of the loop's first look at the clock after it.
    void collect() {
        if (!listings_) return;
        // The clock moves only in next_message, and only after it has collected. A listing sent at
        // 0ms therefore cannot be stamped with the 30ms of the message that follows it.
        while (auto listing = listings_->try_receive())
            sent_.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start),
                               std::move(*listing));
    }

    std::deque<std::pair<TimePoint, SorterMessage>> script_;
    TimePoint now_;
    Receiver<SortedListing>* listings_ = nullptr;
    std::vector<std::pair<std::chrono::milliseconds, SortedListing>> sent_;
};

// Reads the entries and not the rows, so group headings never show up among the names.
std::vector<std::string> listed_names(const Listing& listing) {
    std::vector<std::string> names;
    for (const FileEntry& entry : *listing.entries) names.emplace_back(entry.name);
    return names;
}

// ---- Coalescing and spacing, on the fake clock.

TEST(SortLoop, RequestsQueuedTogetherGiveOneListingWithTheLastOptionsAndEveryFlag) {
    Timeline timeline;
    timeline.at(0ms, SorterReset{"/f", 1, true});
    timeline.at(0ms, SorterBatch{{file_entry("b"), file_entry("a")}, 1});
    // Flags add up across merged requests while every other option comes from the last one:
    // {false, false, true}, none and {false, true, false} unite to {false, true, true}.
    timeline.at(0ms, resort(1, {false, false, true}));
    SorterResort middle = resort(2);
    middle.sort.descending = true;
    timeline.at(0ms, middle);
    SorterResort last = resort(3, {false, true, false});
    last.hidden = settings::HiddenMode::show;
    // Both entries are plain files, so they tie on kind and the name decides their order.
    last.sort.key = SortKey::kind;
    timeline.at(0ms, last);

    const auto sent = timeline.run();
    ASSERT_EQ(sent.size(), 1u);
    const SortedListing& listing = sent[0].second;
    EXPECT_EQ(listing.request_number, 3u);
    EXPECT_EQ(listing.hidden, settings::HiddenMode::show);
    EXPECT_EQ(listing.flags, (ResortFlags{false, true, true}));
    // The last request's ascending order, not the middle one's descending.
    EXPECT_EQ(listed_names(listing.listing), (std::vector<std::string>{"a", "b"}));
}

// The sort at 0ms starts the spacing, so request 2 at 30ms is held back. Request 3 at 80ms takes
// its place and is answered at once, which leaves two listings and none numbered 2.
TEST(SortLoop, ABatchFollowedSoonByTheEndGivesOneImmediateSortAfterTheEnd) {
    Timeline timeline;
    timeline.at(0ms, SorterReset{"/f", 1, true});
    timeline.at(0ms, resort(1, {false, false, true}));
    timeline.at(30ms, SorterBatch{{file_entry("a")}, 1});
    timeline.at(30ms, resort(2));
    timeline.at(80ms, SorterEndGeneration{1});
    timeline.at(80ms, resort(3, ResortFlags::all()));

    const auto sent = timeline.run();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 0ms);
    EXPECT_EQ(sent[1].first, 80ms);
    EXPECT_EQ(sent[1].second.request_number, 3u);
    EXPECT_EQ(sent[1].second.flags, ResortFlags::all());
    EXPECT_EQ(listed_names(sent[1].second.listing), (std::vector<std::string>{"a"}));
}

TEST(SortLoop, SortsThatAreNotImmediateStandAtLeastTheSpacingApart) {
    Timeline timeline;
    timeline.at(0ms, SorterReset{"/f", 1, true});
    std::uint64_t number = 0;
    // Queues 51 batches of one distinct name each, at 0, 10, ... 500ms, with requests 1 to 51. The
    // end's request below is therefore number 52.
    for (int t = 0; t <= 500; t += 10) {
        timeline.at(std::chrono::milliseconds(t), SorterBatch{{file_entry("n" + std::to_string(t))}, 1});
        timeline.at(std::chrono::milliseconds(t), resort(++number));
    }
    timeline.at(505ms, SorterEndGeneration{1});
    timeline.at(505ms, resort(++number, ResortFlags::all()));

    const auto sent = timeline.run();
    ASSERT_GE(sent.size(), 4u);
    // Stops before the last listing, because that one answers the end's request and may follow its
    // predecessor sooner than the spacing allows. With the minimum of four listings this still
    // compares two gaps.
    for (std::size_t i = 1; i + 1 < sent.size(); ++i)
        EXPECT_GE(sent[i].first - sent[i - 1].first, kResortSpacing) << "listing " << i;
    // The end's request does not wait out the spacing.
    EXPECT_EQ(sent.back().first, 505ms);
    EXPECT_EQ(sent.back().second.request_number, number);
    EXPECT_EQ(sent.back().second.listing.entry_count(), 51u);
}

TEST(SortListing, AResortWithNonePendingIsKeptAsItCame) {
    SorterState state;
    std::atomic<bool> cancel = false;
    std::optional<SorterResort> pending;
    SorterResort request = resort(4, {true, false, true});
    request.group = GroupMode::size;
    // sort_listing applies one message to the state. A re-sort request produces no listing at this
    // point; it is left in pending for a later pass.
    sort_listing(state, request, pending, cancel);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->number, 4u);
    EXPECT_EQ(pending->group, GroupMode::size);
    EXPECT_EQ(pending->flags, (ResortFlags{true, false, true}));
}

TEST(SortListing, OnlyAClearingResetDropsThePendingRequestTheFailedNamesAndTheSizes) {
    SorterState state;
    std::atomic<bool> cancel = false;
    std::optional<SorterResort> pending;
    sort_listing(state, SorterReset{"/f", 1, true}, pending, cancel);
    sort_listing(state, SorterFolderSizes{{{"sub", 10}}}, pending, cancel);
    // Put in by hand, since no metadata is read in this test and no name could fail by itself.
    state.failed_names.insert("broken");
    sort_listing(state, resort(1), pending, cancel);

    // The last field of the reset says whether it clears. With false the generation moves to 2,
    // yet the pending request, the failed names and the sizes stay.
    sort_listing(state, SorterReset{"/f", 2, false}, pending, cancel);
    EXPECT_TRUE(pending);
    EXPECT_TRUE(state.failed_names.contains("broken"));
    EXPECT_TRUE(state.folder_sizes.contains("sub"));
    EXPECT_EQ(state.generation, 2u);

    // Raised first so that the later check shows the clearing reset itself lowering the flag. If
    // it stayed up, work on the new folder would be cancelled as well.
    cancel = true;
    sort_listing(state, SorterReset{"/g", 3, true}, pending, cancel);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(state.failed_names.empty());
    EXPECT_TRUE(state.folder_sizes.empty());
    EXPECT_FALSE(cancel);
    EXPECT_EQ(state.folder, "/g");
    EXPECT_EQ(state.model.generation(), 3u);
}

// ---- What a sort produces.

FolderModel model_of(std::vector<FileEntry> entries) {
    // Runs one complete scan, begin, batches and finish, under generation 1; the model takes each
    // step only with the generation it was begun with. EXPECT is used because ASSERT cannot appear
    // in a function that returns a value.
    FolderModel model;
    EXPECT_TRUE(model.begin_scan(1));
    for (FileEntry& entry : entries) EXPECT_TRUE(model.apply_scan_batch(1, std::move(entry)));
    EXPECT_TRUE(model.finish_scan(1));
    return model;
}

// A fixed time, so date groups do not depend on when the tests run. The heading check recomputes
// group keys with this same clock, which keeps them comparable with the keys used for the build.
const GroupClock kClock{FileTime{1'700'000'000, 0}, 0};

TEST(SortedListingResult, AHeadingRowGivesBackItsGroup) {
    // The 13 keys are compared in all 169 pairs, and only the 13 pairs of a key with itself may
    // match. KindGroup::folder and FileCategory::folder share a name but must stay distinct, and
    // U+10FFFF is the highest code point Unicode has, so a letter group must hold the full range.
    const std::vector<GroupKey> keys = {
        KindGroup::folder,
        KindGroup::other,
        FileCategory::folder,
        FileCategory::image,
        DateGroup::today,
        DateGroup::no_date,
        SizeGroup::huge,
        SizeGroup::unknown,
        InitialGroup::digit(),
        InitialGroup::other(),
        InitialGroup::of_letter(U'A'),
        InitialGroup::of_letter(U'\u00C9'),
        InitialGroup::of_letter(U'\U0010FFFF'),
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DisplayRow row = DisplayRow::heading(keys[i]);
        ASSERT_TRUE(row.group) << i;
        EXPECT_EQ(*row.group, keys[i]) << i;
        for (std::size_t j = 0; j < keys.size(); ++j)
            EXPECT_EQ(row == DisplayRow::heading(keys[j]), i == j) << i << " against " << j;
    }
    EXPECT_FALSE(DisplayRow::entry_at(3).group);
    EXPECT_EQ(std::optional<GroupKey>(DisplayRow::notice_at(0).group), std::nullopt);
}

TEST(SortedListingResult, AnEmptyFolderStillAnswersTheRequest) {
    SorterResort request = resort(9);
    // Differs from the generation of the default-made model on purpose: the listing must echo the
    // number of the request, even when there is nothing to list.
    request.generation = 5;
    const SortedListing listing = build_sorted_listing(FolderModel(), request, kClock);
    EXPECT_EQ(listing.request_number, 9u);
    EXPECT_EQ(listing.generation, 5u);
    EXPECT_TRUE(listing.listing.entries->empty());
    EXPECT_TRUE(listing.listing.rows->empty());
}

TEST(SortedListingResult, WithoutGroupingTheRowsAreExactlyTheEntries) {
    const FolderModel model = model_of({file_entry("b.txt"), folder_entry("a"), file_entry("c.png")});
    SorterResort request = resort(1);
    request.group = GroupMode::none;
    const SortedListing listing = build_sorted_listing(model, request, kClock);
    ASSERT_EQ(listing.listing.rows->size(), 3u);
    // A row refers to its entry by position in the listing's entries, so without headings row i
    // points at entry i.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*listing.listing.rows)[i], DisplayRow::entry_at(i));
}

// The listing holds the worker model's entries without a copy of its own; the model's
// later changes leave a listing already handed out as it was.
TEST(SortedListingResult, SharesTheModelsEntriesAndKeepsThemWhenTheModelChanges) {
    FolderModel model = model_of({file_entry("b"), file_entry(".hidden"), file_entry("a"), file_entry("c")});
    SorterResort request = resort(1);
    request.group = GroupMode::none;
    const SortedListing listing = build_sorted_listing(model, request, kClock);
    ASSERT_EQ(listed_names(listing.listing), (std::vector<std::string>{"a", "b", "c"}));
    // Compares addresses, since equal contents would not tell sharing from copying. The sharing
    // holds even though the listing shows three of the model's four entries.
    EXPECT_EQ(&(*listing.listing.entries)[0], model.find_entry("a")) << "no copy of the entries";

    // Starts a second scan that reports just "d" and "b". Finishing it removes what was not seen
    // again, so "a", "c" and ".hidden" leave the model while the earlier listing must still show
    // its own three names.
    ASSERT_TRUE(model.begin_scan(model.generation() + 1).has_value());
    ASSERT_TRUE(model.apply_scan_batch(model.generation(), file_entry("d")).has_value());
    ASSERT_TRUE(model.apply_scan_batch(model.generation(), file_entry("b")).has_value());
    // Changes an entry that the old listing also shows. If the model wrote into the shared
    // entries, the metadata would appear at index 1 of that listing.
    model.set_entry_metadata(model.generation(), "b", EntryMetadata{5, std::nullopt, std::nullopt, EntryKind::file});
    ASSERT_TRUE(model.finish_scan(model.generation()).has_value());
    EXPECT_FALSE(model.has_entry("a"));
    EXPECT_EQ(listed_names(listing.listing), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE((*listing.listing.entries)[1].metadata.has_value());
    EXPECT_EQ(listed_names(build_sorted_listing(model, request, kClock).listing), (std::vector<std::string>{"b", "d"}));
}

TEST(SortedListingResult, OnlyHiddenWithNothingHiddenGivesNoEntriesButKeepsTheNumbers) {
    const FolderModel model = model_of({file_entry("a"), file_entry("b")});
    SorterResort request = resort(6);
    // The model was built under generation 1, so the 2 expected below can come only from the
    // request.
    request.generation = 2;
    request.hidden = settings::HiddenMode::only;
    const SortedListing listing = build_sorted_listing(model, request, kClock);
    EXPECT_TRUE(listing.listing.entries->empty());
    EXPECT_TRUE(listing.listing.rows->empty());
    EXPECT_EQ(listing.generation, 2u);
    EXPECT_EQ(listing.request_number, 6u);
    EXPECT_EQ(listing.hidden, settings::HiddenMode::only);
}

// Whether the rows hold a heading before exactly those entries whose group differs from
// the entry shown before them.
void expect_headings_where_groups_change(const SortedListing& listing, GroupMode mode) {
    const auto& rows = *listing.listing.rows;
    const auto& entries = *listing.listing.entries;
    std::optional<GroupKey> previous;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != DisplayRow::Kind::entry) continue;
        const auto key = group_key(entries[rows[i].index], mode, kClock);
        // For entries in groups A, A, B a heading is due before the first and the third. An entry
        // without a key needs none, and the next entry with a key needs one again because previous
        // is then empty. A keyed entry in row 0 counts as a change but has no row before it, so
        // the comparison below fails for it.
        const bool changes = key && (i == 0 || !previous || *previous != *key);
        const bool has_heading = i > 0 && rows[i - 1].kind == DisplayRow::Kind::group_heading;
        EXPECT_EQ(has_heading, changes) << "row " << i;
        if (has_heading) {
            EXPECT_EQ(rows[i - 1].group, key) << "row " << i;
        }
        previous = key;
    }
}

TEST(SortedListingResult, HeadingsStandExactlyWhereTheGroupChanges) {
    const FolderModel model =
        model_of({file_entry("b.txt"), folder_entry("docs"), file_entry("a.png"), file_entry("c.txt"),
                  file_entry("d.png"), folder_entry("zeta"), file_entry("e.mp3")});
    for (GroupMode mode : {GroupMode::kind, GroupMode::category, GroupMode::initial}) {
        SorterResort request = resort(1);
        request.group = mode;
        const SortedListing listing = build_sorted_listing(model, request, kClock);
        // entry_count leaves headings out, so it stays at the seven entries in every grouping
        // mode.
        EXPECT_EQ(listing.listing.entry_count(), 7u);
        expect_headings_where_groups_change(listing, mode);
    }
}

TEST(SortedListingResult, HiddenEntriesAreFilteredAfterSorting) {
    FileEntry listed_hidden = file_entry("secret.txt");
    listed_hidden.hidden = true;  // named in the folder's ".hidden"
    // Entries can be hidden in two ways, by the flag or by a leading dot, and the model holds one
    // of each beside two visible files.
    const FolderModel model =
        model_of({file_entry("visible.txt"), listed_hidden, file_entry(".bashrc"), file_entry("photo.png")});
    struct Case {
        settings::HiddenMode mode;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{settings::HiddenMode::hide, {"photo.png", "visible.txt"}},
                          Case{settings::HiddenMode::show, {".bashrc", "photo.png", "secret.txt", "visible.txt"}},
                          Case{settings::HiddenMode::only, {".bashrc", "secret.txt"}}}) {
        SorterResort request = resort(1);
        request.hidden = c.mode;
        request.group = GroupMode::none;
        // The expected names are in sorted order for each mode, so this also checks that filtering
        // keeps the order of what remains.
        EXPECT_EQ(listed_names(build_sorted_listing(model, request, kClock).listing), c.names)
            << settings::setting_word(c.mode);
    }
    // A group whose only entries are hidden gets no heading.
    SorterResort by_initial = resort(1);
    by_initial.group = GroupMode::initial;
    const SortedListing grouped = build_sorted_listing(model, by_initial, kClock);
    std::size_t headings = 0;
    for (const DisplayRow& row : *grouped.listing.rows) headings += row.kind == DisplayRow::Kind::group_heading;
    EXPECT_EQ(headings, 2u);  // P and V; not S or the dot
    expect_headings_where_groups_change(grouped, GroupMode::initial);
}

// ---- Sizes and metadata.

TEST(SortListing, FolderSizesSurviveLaterBatchesAndWaitForTheirEntries) {
    SorterState state;
    std::atomic<bool> cancel = false;
    std::optional<SorterResort> pending;
    sort_listing(state, SorterReset{"/f", 1, true}, pending, cancel);
    sort_listing(state, SorterBatch{{folder_entry("sub")}, 1}, pending, cancel);
    // "later" has no entry yet. Its 42 is kept in the state's folder_sizes until a batch brings
    // the folder.
    sort_listing(state, SorterFolderSizes{{{"sub", 500}, {"later", 42}}}, pending, cancel);
    EXPECT_EQ(state.model.find_entry("sub")->content_size, 500u);
    EXPECT_EQ(state.model.find_entry("later"), nullptr);

    // The scan reads "sub" again, without a size; "later" arrives.
    sort_listing(state, SorterBatch{{folder_entry("sub"), folder_entry("later")}, 1}, pending, cancel);
    // The new batch replaces the entry with one that has no size, and the remembered 500 is put
    // back as the batch is applied.
    EXPECT_EQ(state.model.find_entry("sub")->content_size, 500u);
    EXPECT_EQ(state.model.find_entry("later")->content_size, 42u);

    // A rescan of the same folder keeps them too.
    sort_listing(state, SorterReset{"/f", 2, false}, pending, cancel);
    sort_listing(state, SorterBatch{{folder_entry("sub")}, 2}, pending, cancel);
    EXPECT_EQ(state.model.find_entry("sub")->content_size, 500u);
}

TEST(SortListing, ClearSizesEmptiesTheSizesOfBothEntryMaps) {
    SorterState state;
    std::atomic<bool> cancel = false;
    std::optional<SorterResort> pending;
    sort_listing(state, SorterReset{"/f", 1, true}, pending, cancel);
    sort_listing(state, SorterBatch{{folder_entry("sub")}, 1}, pending, cancel);
    sort_listing(state, SorterFolderSizes{{{"sub", 500}}}, pending, cancel);
    FileEntry inner = folder_entry("sub/inner");
    inner.content_size = 7;
    // Placed directly in the second map, because none of the messages sent here fills it.
    // find_entry looks in both maps, which is how the checks below reach "sub/inner".
    state.model.outline_entries.emplace("sub/inner", inner);
    // Taken after both sizes are in place, so a higher value afterwards can only come from the
    // clearing.
    const std::uint64_t revision = state.model.entries_revision();

    sort_listing(state, SorterClearSizes{}, pending, cancel);
    EXPECT_FALSE(state.model.find_entry("sub")->content_size);
    EXPECT_FALSE(state.model.find_entry("sub/inner")->content_size);
    EXPECT_GT(state.model.entries_revision(), revision);
    // Nothing is given back to a later batch either.
    sort_listing(state, SorterBatch{{folder_entry("sub")}, 1}, pending, cancel);
    EXPECT_FALSE(state.model.find_entry("sub")->content_size);
}

// Status calls that count the names asked for and otherwise read for real.
struct CountingCalls {
    // Shared, because calls() copies the pointer into a callback that the services carry away, and
    // the test must read the same set. A multiset keeps repeats, so a name asked for twice would
    // show up as two.
    std::shared_ptr<std::multiset<std::string>> asked = std::make_shared<std::multiset<std::string>>();
    // Copied when calls() runs, so it must be set before that; a later assignment does not reach
    // calls already handed out.
    std::function<void()> on_read;

    fs::ListWorkerCalls calls() const {
        fs::ListWorkerCalls calls = fs::ListWorkerCalls::system();
        // Inserts into asked take no lock, so two status calls must not overlap, and the reader is
        // told of a single processor.
        calls.processor_count = [] { return std::optional<std::size_t>(1); };
        const fs::StatCalls real = fs::StatCalls::system();
        calls.stat.statx = [asked = asked, on_read = on_read, real](const char* path, int flags, unsigned mask,
                                                                    struct statx* out) {
            asked->insert(fsys::path(path).filename().string());
            // Runs on the reading thread once the name is counted and before the real read, so an
            // action here takes effect while that read is still under way.
            if (on_read) on_read();
            return real.statx(path, flags, mask, out);
        };
        return calls;
    }
};

TEST(SortPass, SortingByDateReadsOnlyMissingMetadataAndNeverRetriesAFailedName) {
    TempTree tree;
    const fsys::path folder = tree.folder("f", {"a", "b", "c"});
    SorterState state;
    std::atomic<bool> cancel = false;
    std::optional<SorterResort> pending;
    sort_listing(state, SorterReset{folder, 1, true}, pending, cancel);
    // Arrives with its metadata already filled in, so the date sort has no reason to ask for "a".
    // "gone" is listed but was not created in the folder, so its status call fails.
    FileEntry known = file_entry("a");
    known.metadata = EntryMetadata{1, FileTime{5, 0}, std::nullopt, EntryKind::file};
    sort_listing(state, SorterBatch{{known, file_entry("b"), file_entry("c"), file_entry("gone")}, 1}, pending, cancel);

    CountingCalls counting;
    SortWorkerServices services = SortWorkerServices::system();
    services.metadata_calls = counting.calls();
    SorterResort by_date = resort(1);
    by_date.sort.key = SortKey::modified;

    // By name nothing is read.
    ASSERT_TRUE(run_sort_pass(state, resort(1), cancel, services));
    EXPECT_TRUE(counting.asked->empty());

    // Exact equality shows that each missing name is asked for once. "b" gets metadata, while
    // "gone" goes into failed_names, which is what the next pass consults to leave it alone.
    ASSERT_TRUE(run_sort_pass(state, by_date, cancel, services));
    EXPECT_EQ(*counting.asked, (std::multiset<std::string>{"b", "c", "gone"}));
    EXPECT_TRUE(state.model.find_entry("b")->metadata);
    EXPECT_TRUE(state.failed_names.contains("gone"));

    counting.asked->clear();
    ASSERT_TRUE(run_sort_pass(state, by_date, cancel, services));
    EXPECT_TRUE(counting.asked->empty());

    // A new listing of the folder asks again.
    sort_listing(state, SorterReset{folder, 2, true}, pending, cancel);
    sort_listing(state, SorterBatch{{file_entry("gone")}, 2}, pending, cancel);
    ASSERT_TRUE(run_sort_pass(state, by_date, cancel, services));
    EXPECT_EQ(*counting.asked, (std::multiset<std::string>{"gone"}));
}

TEST(SortLoop, ACancelRaisedDuringTheMetadataReadSendsNothingOfTheOldFolder) {
    TempTree tree;
    const fsys::path old_folder = tree.folder("old", {"a", "b"});
    const fsys::path new_folder = tree.folder("new", {"x"});
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    CountingCalls counting;
    // The window moves the tab on while the first name is read.
    counting.on_read = [cancel] { cancel->store(true); };

    Timeline timeline;
    SorterResort by_date = resort(1, ResortFlags::all());
    // The date key is what makes this pass read metadata at all; sorted by name, nothing would be
    // read and the flag would never be raised.
    by_date.sort.key = SortKey::modified;
    timeline.at(0ms, SorterReset{old_folder, 1, true});
    timeline.at(0ms, SorterBatch{{file_entry("a"), file_entry("b")}, 1});
    timeline.at(0ms, by_date);
    timeline.at(50ms, SorterReset{new_folder, 2, true});
    timeline.at(50ms, SorterBatch{{file_entry("x")}, 2});
    // Keeps the default sort key, which reads no metadata. Sorting this one by date would call
    // on_read again and cancel the new folder's pass too, after the reset had lowered the flag.
    SorterResort next = resort(2, ResortFlags::all());
    next.generation = 2;
    timeline.at(50ms, next);

    const auto sent = timeline.run(cancel, counting.calls());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second.generation, 2u);
    EXPECT_EQ(listed_names(sent[0].second.listing), (std::vector<std::string>{"x"}));
}

// ---- The thread's lifetime.

template <typename Done>
bool eventually(Done done) {
    // Polls every millisecond for up to ten seconds, so a slow machine delays a test without
    // failing it and a fast one returns at once. The condition may have effects such as taking a
    // listing, since polling stops as soon as it answers true.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SortWorker, AnswersOnItsOwnThreadAndEndsWhenTheTabLetsGo) {
    SortWorkerEnds ends = spawn_sort_worker();
    (void)ends.link.channel.send(SorterReset{"/nowhere", 1, true});
    (void)ends.link.channel.send(SorterBatch{{file_entry("b"), file_entry("a")}, 1});
    (void)ends.link.channel.send(SorterEndGeneration{1});
    (void)ends.link.channel.send(resort(1, ResortFlags::all()));
    std::optional<SortedListing> got;
    ASSERT_TRUE(eventually([&] {
        if (auto listing = ends.listings.try_receive()) got = std::move(*listing);
        return got.has_value();
    }));
    EXPECT_EQ(listed_names(got->listing), (std::vector<std::string>{"a", "b"}));

    // Replacing the link destroys its sender, so the worker's wait ends with Closed and its loop
    // returns. The listings receiver is kept, because it is what shows that the worker's sender is
    // gone.
    ends.link = SortWorkerLink{};  // the tab is dropped
    ASSERT_TRUE(eventually([&] { return ends.listings.is_finished(); }));
}

TEST(SortWorker, EndsWhenNobodyTakesItsListings) {
    SortWorkerEnds ends = spawn_sort_worker();
    // Assigning an empty receiver destroys the real one. The request that follows gives the worker
    // a listing to send with nobody left to take it.
    ends.listings = uikit::Receiver<SortedListing>();  // the pane's folder task is dropped
    (void)ends.link.channel.send(resort(1, ResortFlags::all()));
    ASSERT_TRUE(eventually([&] { return ends.link.channel.is_closed(); }));
}

TEST(SortWorker, WaitingListingsMergeIntoTheNewestWithTheirFlags) {
    SortedListing older;
    older.request_number = 1;
    older.flags = {true, false, false};
    older.hidden = settings::HiddenMode::show;
    SortedListing newer;
    newer.request_number = 2;
    newer.flags = {false, false, true};
    newer.listing = Listing{std::make_shared<const ListedEntries>(std::vector{file_entry("n")}),
                            std::make_shared<const std::vector<DisplayRow>>(std::vector{DisplayRow::entry_at(0)})};
    // Updates the first argument in place: {true, false, false} and {false, false, true} unite to
    // {true, false, true}, and the rest is taken from the newer listing. Its hidden mode was never
    // set, so the expected hide is the default replacing show.
    merge_sorted_listing(older, newer);
    EXPECT_EQ(older.request_number, 2u);
    EXPECT_EQ(older.hidden, settings::HiddenMode::hide);
    EXPECT_EQ(older.flags, (ResortFlags{true, false, true}));
    // Compares the shared pointers, so the merged listing must hold the newer entries themselves
    // and not an equal copy.
    EXPECT_EQ(older.listing.entries, newer.listing.entries);
}

// ---- The start-up warm-up.

TEST(SortWarmUpTest, AnEmptyStartFolderFinishesWithNoEntries) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("empty");
    const WarmListing warm = sort_warm_up(request);
    EXPECT_EQ(warm.outcome, WarmListing::Outcome::finished);
    ASSERT_TRUE(warm.listing);
    EXPECT_TRUE(warm.listing->listing.entries->empty());
    EXPECT_TRUE(warm.listing->flags.forced);
    // Request numbers count up from 1, so equality with requests_sent means that the listing
    // answers the last request and nothing is outstanding.
    EXPECT_EQ(warm.listing->request_number, warm.requests_sent);
    EXPECT_EQ(warm.requests_sent, 1u);  // only the end's request
    EXPECT_TRUE(warm.scan_ended);
    // A finished warm-up has no scan left to continue, so no handle is passed on; an interrupted
    // one passes it on.
    EXPECT_FALSE(warm.scan);
    EXPECT_TRUE(warm.kept_messages.empty());
}

TEST(SortWarmUpTest, AFinishedWarmUpsModelHoldsTheListingsEntriesRatherThanACopy) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("shared", {"b.txt", "a.txt", ".dot"});
    const WarmListing warm = sort_warm_up(request);
    ASSERT_EQ(warm.outcome, WarmListing::Outcome::finished);
    EXPECT_EQ(warm.model.entries().size(), 3u);
    // Compares the addresses of the underlying arrays. The model counts ".dot" among its three
    // entries although the listing hides it, and hiding it must not force a copy.
    EXPECT_EQ(warm.model.entries().share().get(), warm.listing->listing.entries->array().get());
}

TEST(SortWarmUpTest, AFinishedWarmUpHandsOverTheSortedFolderAndItsWorker) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("start", {"b.txt", "a.txt", ".dot"});
    request.group = GroupMode::none;
    WarmListing warm = sort_warm_up(request);
    ASSERT_EQ(warm.outcome, WarmListing::Outcome::finished);
    EXPECT_EQ(listed_names(warm.listing->listing), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(warm.model.entries().size(), 3u);
    EXPECT_EQ(warm.name_count, 3u);
    EXPECT_EQ(warm.listing->generation, kWarmUpGeneration);
    // The worker goes on serving the tab that adopts it.
    (void)warm.sorter.channel.send(resort(warm.requests_sent + 1, ResortFlags::all()));
    // The request just sent takes the number after requests_sent, which carries on the warm-up's
    // own numbering. Its listing has two entries because the default mode hides ".dot".
    std::optional<SortedListing> next;
    ASSERT_TRUE(eventually([&] {
        if (auto listing = warm.listings.try_receive()) next = std::move(*listing);
        return next.has_value();
    }));
    EXPECT_EQ(next->listing.entry_count(), 2u);
}

TEST(SortWarmUpTest, TheHandleStopsTheThreadAndHandsItsResultOverOnce) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("start", {"a"});
    auto warm_up = SortWarmUp::start(request);
    EXPECT_EQ(warm_up->folder(), request.folder);
    // Raises the stop flag, waits for the thread and moves the result out, which is why the second
    // call finds nothing. Depending on how far the thread came, the outcome may be finished or
    // interrupted, so the test checks only that there is one.
    const auto warm = warm_up->take();
    ASSERT_TRUE(warm);
    EXPECT_TRUE(request.stop->load());
    EXPECT_FALSE(warm_up->take());
    // One never taken is stopped and joined when dropped.
    request.stop = std::make_shared<std::atomic<bool>>(false);
    SortWarmUp::start(request).reset();
}

// A warm-up whose sort thread could not be started has nothing to hand over: the window
// opens its first tab as any other.
TEST(SortWarmUpTest, AWarmUpWithoutASortThreadHandsNothingOver) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("start", {"a"});
    // Refuses only the thread with this name, with the error a system reports when it lacks
    // resources for a new thread, and only while this object lives. The warm-up's own thread can
    // still start.
    const ScopedThreadRefusal refusal("quillon-sort", EAGAIN);
    log::ScopedLogCapture capture(log::Level::Warn);
    EXPECT_FALSE(SortWarmUp::start(request)->take());
    EXPECT_TRUE(capture.contains("sort thread: ", "quillon::sorter"));
}

// Sort-worker services that call `on_request` on the worker's thread for each re-sort
// request it receives, before applying it; answering true makes the worker behave as if
// its last sender went away.
SortWorkerServices watching_requests(std::function<bool(const SorterResort&)> on_request) {
    SortWorkerServices services = SortWorkerServices::system();
    // The original function must be copied out before the member is replaced, or the wrapper would
    // end up calling itself.
    auto real = services.next_message;
    services.next_message = [real, on_request](
                                Receiver<SorterMessage>& messages,
                                std::optional<TimePoint> deadline) -> std::expected<SorterMessage, ReceiveError> {
        // The real wait comes first, so timeouts and closing pass through unchanged and on_request
        // sees only requests that have arrived.
        auto message = real(messages, deadline);
        if (message)
            if (auto* request = std::get_if<SorterResort>(&*message); request && on_request(*request))
                return std::unexpected(ReceiveError::Closed);
        return message;
    };
    return services;
}

TEST(SortWarmUpTest, AStopBeforeTheScanEndsHandsOverTheScanAndTheKeptMessages) {
    auto [feed, scan_rx] = make_channel<fs::ScanMessage>(0);
    auto scan_cancel = std::make_shared<std::atomic<bool>>(false);
    // The callback moves the receiver out, so it can be called just once. It refers to locals of
    // this test, which is fine because sort_warm_up returns before they go out of scope.
    std::optional<Receiver<fs::ScanMessage>> scan_receiver(std::move(scan_rx));
    WarmUpRequest request;
    request.folder = "/start";
    request.start_scan = [&](fsys::path, std::uint64_t) {
        return fs::ScanHandle(std::move(*scan_receiver), scan_cancel);
    };
    // Another generation's batch and a cancelled scan are kept; the batch of generation 1
    // comes last, and its re-sort request stops the warm-up.
    (void)feed.send(fs::ScanBatch{{file_entry("x")}, 7});
    (void)feed.send(fs::ScanCancelled{5});
    (void)feed.send(fs::ScanBatch{{file_entry("a")}, 1});
    auto stop = request.stop;
    // Answering false lets the worker go on and apply the request, so the interruption comes from
    // the stop flag alone and not from a worker that went away.
    WarmListing warm = sort_warm_up(request, watching_requests([stop](const SorterResort&) {
                                        stop->store(true);
                                        return false;
                                    }));

    EXPECT_EQ(warm.outcome, WarmListing::Outcome::interrupted);
    EXPECT_FALSE(warm.scan_ended);
    ASSERT_TRUE(warm.scan);
    EXPECT_EQ(warm.scan->cancel, scan_cancel);
    // Stopping the warm-up must not cancel the scan, because whoever takes the result goes on
    // reading from it.
    EXPECT_FALSE(scan_cancel->load());
    ASSERT_EQ(warm.kept_messages.size(), 2u);
    EXPECT_EQ(fs::scan_generation(warm.kept_messages[0]), 7u);
    EXPECT_TRUE(std::holds_alternative<fs::ScanCancelled>(warm.kept_messages[1]));
    // Messages of other generations never reach the model: "x" from generation 7 waits in
    // kept_messages, in arrival order ahead of the cancelled scan.
    EXPECT_EQ(entry_names(warm.model), (std::vector<std::string>{"a"}));
    EXPECT_EQ(warm.requests_sent, 1u);
    // The taker reads on where the warm-up stopped.
    (void)feed.send(fs::ScanDone{1});
    auto next = warm.scan->receiver.try_receive();
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<fs::ScanDone>(*next));
}

TEST(SortWarmUpTest, AFinishedWarmUpKeepsTheCountOfUnreadableEntries) {
    auto [feed, scan_rx] = make_channel<fs::ScanMessage>(0);
    std::optional<Receiver<fs::ScanMessage>> scan_receiver(std::move(scan_rx));
    WarmUpRequest request;
    request.folder = "/start";
    request.start_scan = [&](fsys::path, std::uint64_t) {
        return fs::ScanHandle(std::move(*scan_receiver), std::make_shared<std::atomic<bool>>(false));
    };
    (void)feed.send(fs::ScanBatch{{file_entry("a")}, 1});
    (void)feed.send(fs::ScanUnreadable{1, 3});
    (void)feed.send(fs::ScanDone{1});
    const WarmListing warm = sort_warm_up(request);
    EXPECT_EQ(warm.outcome, WarmListing::Outcome::finished);
    EXPECT_EQ(warm.unreadable_count, 3u);
    EXPECT_TRUE(warm.kept_messages.empty());
}

TEST(SortWarmUpTest, AStopAfterTheScanEndedSaysSo) {
    TempTree tree;
    WarmUpRequest request;
    request.folder = tree.folder("start", {"a"});
    auto stop = request.stop;
    // The final request stops the warm-up before any listing answers it.
    const WarmListing warm = sort_warm_up(request, watching_requests([stop](const SorterResort& resort) {
                                              // Batch requests pass through and only the end's
                                              // forced request stops things. Answering true then
                                              // makes the worker quit before applying it, so no
                                              // listing can arrive for that request.
                                              if (!resort.flags.forced) return false;
                                              stop->store(true);
                                              return true;
                                          }));
    EXPECT_EQ(warm.outcome, WarmListing::Outcome::interrupted);
    // Lets the taker know that no end message will follow on the scan it receives, even though the
    // outcome is interrupted.
    EXPECT_TRUE(warm.scan_ended);
    EXPECT_TRUE(warm.scan);
    // The batch's earlier request may or may not have been answered before the stop, so either no
    // listing or an unforced one is accepted.
    EXPECT_TRUE(!warm.listing || !warm.listing->flags.forced);
}

}  // namespace
}  // namespace quillon::app::scan::testing
