/*
 * Drives a folder model through the life of a listing: a scan begins with a generation newer than
 * the last, reports entries, and on finishing removes the names it did not report. Metadata,
 * folder sizes and selection are laid over what the model holds, and revision numbers tell a
 * reader of changes. The store underneath keeps its entries in an array that can be shared or
 * taken over from another store, so many checks compare addresses and not just contents. Name
 * lists are often sorted before comparing, because removals move entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_model.h"

namespace {

using namespace quillon;

// Sets no metadata or folder size, so a rescan that reports such an entry brings none along.
FileEntry entry(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    return e;
}

// The modification time is fixed, so records from here are equal exactly when size and kind are.
EntryMetadata metadata(std::uint64_t size, EntryKind kind = EntryKind::file) {
    return EntryMetadata{size, FileTime{1'700'000'000, 0}, std::nullopt, kind};
}

// Runs one whole scan that reports `names` in order.
void scan(FolderModel& model, std::uint64_t generation, const std::vector<std::string>& names) {
    // A failing ASSERT_TRUE leaves this helper but not the test that called it; the failure is
    // still recorded.
    ASSERT_TRUE(model.begin_scan(generation).has_value());
    for (const std::string& name : names) ASSERT_TRUE(model.apply_scan_batch(generation, entry(name)).has_value());
    ASSERT_TRUE(model.finish_scan(generation).has_value());
}

std::vector<std::string> names_of(const EntryStore& entries) {
    std::vector<std::string> names;
    for (const FileEntry& e : entries) names.emplace_back(e.name);
    // The order in the store changes with removals. std::string compares as unsigned bytes, so the
    // expected lists are written in that order.
    std::ranges::sort(names);
    return names;
}

std::vector<std::string> names_of(const NameSet& set) {
    return {set.begin(), set.end()};
}

// The names as they come, in their order.
std::vector<std::string> names_of(std::span<const EntryName> names) {
    return {names.begin(), names.end()};
}

// Each case is stored packed and read back whole and field by field; the extreme values would show
// a field that lost bits or its sign.
TEST(FileEntry, PackedMetadataAndSizesGiveBackWhatWasStored) {
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    const std::vector<EntryMetadata> cases = {
        {kLargest, FileTime{kEarliest, 999'999'999}, FileTime{std::numeric_limits<std::int64_t>::max(), 1},
         EntryKind::symlink},
        {0, std::nullopt, FileTime{-1, 0}, EntryKind::directory},
        {std::nullopt, FileTime{1'700'000'000, 5}, std::nullopt, EntryKind::other},
        {},  // read, but nothing known: still unlike metadata never read
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        FileEntry e = entry("a");
        e.metadata = cases[i];
        ASSERT_TRUE(e.metadata.has_value()) << i;
        EXPECT_EQ(*e.metadata, cases[i]) << i;
        EXPECT_EQ(e.metadata->size, cases[i].size) << i;
        EXPECT_EQ(e.metadata.modified(), cases[i].modified) << i;
        EXPECT_EQ(e.metadata.created(), cases[i].created) << i;
        EXPECT_EQ(e.metadata.kind(), cases[i].kind) << i;
        EXPECT_EQ(std::optional<EntryMetadata>(e.metadata), cases[i]) << i;
        for (std::size_t j = 0; j < cases.size(); ++j)
            EXPECT_EQ(PackedMetadata(cases[j]) == e.metadata, i == j) << i << " against " << j;
        EXPECT_NE(e, entry("a")) << i;
        e.metadata.reset();
        EXPECT_EQ(e, entry("a")) << "a reset leaves no trace of what was held";
    }

    for (const std::optional<std::uint64_t> size :
         {std::optional<std::uint64_t>(0), std::optional(kLargest), std::optional<std::uint64_t>(1ull << 32),
          std::optional<std::uint64_t>()}) {
        FileEntry e = entry("dir", EntryKind::directory);
        e.content_size = size;
        // Zero and no size are different answers: value_or(7) gives 0 for the first and 7 for the
        // second. The value 1ull << 32 is the first that does not fit in 32 bits.
        EXPECT_EQ(std::optional<std::uint64_t>(e.content_size), size);
        EXPECT_EQ(e.content_size.has_value(), size.has_value());
        EXPECT_EQ(e.content_size.value_or(7), size.value_or(7));
    }
}

TEST(FolderModel, NewModelDefaults) {
    const FolderModel model;
    EXPECT_EQ(model.generation(), 0u);
    EXPECT_EQ(model.capacity(), 1'000'000u);
    EXPECT_FALSE(model.scanning());
    EXPECT_EQ(model.sort, SortSpec{});
    EXPECT_TRUE(model.sort.natural);
    EXPECT_FALSE(model.sort.descending);
    EXPECT_FALSE(model.sort.folders_first);
    EXPECT_EQ(model.sort.key, SortKey::name);
    EXPECT_EQ(model.group, GroupMode::none);
    // The selection's revision is drawn just before the entries' one. The difference of one holds
    // as long as nothing else draws a revision in between.
    EXPECT_EQ(model.entries_revision(), model.selection_revision() + 1);
}

TEST(FolderModel, RefusesGenerationsThatAreNotNewer) {
    FolderModel model;
    // A new model is at generation 0, so the first scan needs at least 1; an equal number is
    // refused like an older one.
    EXPECT_EQ(model.begin_scan(0).error(), ModelError::InvalidGeneration);
    EXPECT_FALSE(model.scanning());
    scan(model, 5, {"a", "b"});
    ASSERT_TRUE(model.begin_scan(7).has_value());
    ASSERT_TRUE(model.apply_scan_batch(7, entry("a")).has_value());
    // A refused begin leaves the running scan exactly as it was.
    EXPECT_EQ(model.begin_scan(7).error(), ModelError::InvalidGeneration);
    EXPECT_EQ(model.begin_scan(5).error(), ModelError::InvalidGeneration);
    EXPECT_TRUE(model.scanning());
    // Had a refused begin started the scan over, "a" would be unseen again.
    EXPECT_EQ(names_of(model.unseen()), std::vector<std::string>{"b"});
    // A newer generation may begin while 7 is still running, and takes its place.
    EXPECT_TRUE(model.begin_scan(8).has_value());
    EXPECT_EQ(model_error_name(ModelError::InvalidGeneration), "InvalidGeneration");
}

TEST(FolderModel, RefusesStaleEntriesAndEnds) {
    FolderModel model;
    ASSERT_TRUE(model.begin_scan(5).has_value());
    const auto revision = model.entries_revision();
    EXPECT_EQ(model.apply_scan_batch(4, entry("old")).error(), ModelError::StaleGeneration);
    EXPECT_EQ(model.finish_scan(4).error(), ModelError::StaleGeneration);
    // A refused call leaves the revision alone, so a reader is not told of a change that never
    // happened.
    EXPECT_EQ(model.entries_revision(), revision);
    ASSERT_TRUE(model.apply_scan_batch(5, entry("a")).has_value());
    ASSERT_TRUE(model.finish_scan(5).has_value());
    // Finishing closes the generation: entries for 5 are now as stale as those for 4 were, though
    // no newer scan has begun.
    EXPECT_EQ(model.apply_scan_batch(5, entry("late")).error(), ModelError::StaleGeneration);
    EXPECT_EQ(model.finish_scan(5).error(), ModelError::StaleGeneration);
    EXPECT_EQ(names_of(model.entries()), std::vector<std::string>{"a"});
}

TEST(FolderModel, AbandonedScanLeavesOnlyWhatItApplied) {
    FolderModel model;
    scan(model, 1, {"a", "b", "c"});
    ASSERT_TRUE(model.begin_scan(2).has_value());
    ASSERT_TRUE(model.apply_scan_batch(2, entry("d")).has_value());
    // Scan 2 is given up without a finish, so nothing is removed for it and its "d" stays next to
    // the names of scan 1.
    ASSERT_TRUE(model.begin_scan(3).has_value());
    EXPECT_EQ(model.apply_scan_batch(2, entry("e")).error(), ModelError::StaleGeneration);
    EXPECT_EQ(model.finish_scan(2).error(), ModelError::StaleGeneration);
    // What is unseen starts afresh from the names held when 3 begins, "d" included. Only "b" is
    // then reported, so the finish removes the other three.
    EXPECT_EQ(names_of(model.unseen()), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_TRUE(model.apply_scan_batch(3, entry("b")).has_value());
    ASSERT_TRUE(model.finish_scan(3).has_value());
    EXPECT_EQ(names_of(model.entries()), std::vector<std::string>{"b"});
}

TEST(FolderModel, RescanKeepsMetadataTakesKindAndMarksItStale) {
    FolderModel model;
    scan(model, 1, {"a", "b"});
    EXPECT_EQ(names_of(model.names_needing_metadata()), (std::vector<std::string>{"a", "b"}));
    model.set_entry_metadata(1, "a", metadata(42));
    model.set_entry_metadata(1, "b", metadata(7));
    EXPECT_TRUE(model.names_needing_metadata().empty());

    ASSERT_TRUE(model.begin_scan(2).has_value());
    // The same name with another kind and flag shows what a rescan takes over: the kind becomes
    // symlink, hidden stays false, and the metadata of size 42 is kept.
    FileEntry again = entry("a", EntryKind::symlink);
    again.hidden = true;
    ASSERT_TRUE(model.apply_scan_batch(2, again).has_value());
    ASSERT_TRUE(model.finish_scan(2).has_value());

    const FileEntry* a = model.find_entry("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, EntryKind::symlink);
    EXPECT_FALSE(a->hidden);
    ASSERT_TRUE(a->metadata.has_value());
    EXPECT_EQ(a->metadata->size, 42u);
    EXPECT_EQ(model.find_entry("b"), nullptr);
    // Kept metadata counts as out of date after the rescan, so "a" is asked for again although it
    // has a value.
    EXPECT_EQ(names_of(model.names_needing_metadata()), std::vector<std::string>{"a"});

    // Metadata carries a kind of its own, which replaces the one the scan reported: symlink turns
    // back into file.
    model.set_entry_metadata(2, "a", metadata(43, EntryKind::file));
    EXPECT_TRUE(model.names_needing_metadata().empty());
    EXPECT_EQ(model.find_entry("a")->kind, EntryKind::file);
}

TEST(FolderModel, NamesForTheMetadataPhaseShareTheEntriesBytesAndOutliveARescan) {
    const std::string long_name = "a name too long for any short string to keep in place";
    std::vector<EntryName> names;
    {
        // The inner scope destroys the model while `names` lives on, so the last check reads names
        // whose entries are gone.
        FolderModel model;
        scan(model, 1, {"bb", long_name, "a"});
        // The names come out sorted as "a", the long one, "bb", which is why index 1 below is the
        // long name.
        names = model.names_needing_metadata();
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[1].data(), model.find_entry(long_name)->name.data()) << "the entry's own bytes";

        // The folder is read again while the names are out; one of them is gone.
        model.set_entry_metadata(1, "bb", metadata(2));
        ASSERT_TRUE(model.begin_scan(2).has_value());
        for (const char* name : {"a", "bb"}) ASSERT_TRUE(model.apply_scan_batch(2, entry(name)).has_value());
        ASSERT_TRUE(model.finish_scan(2).has_value());
        // "bb" had metadata when it was reported again, so it is stale; "a" never had any to
        // become stale.
        EXPECT_EQ(names_of(model.stale_metadata()), std::vector<std::string>{"bb"});

        // What the older read brings back is ignored, and so is a name no entry holds.
        model.set_entry_metadata(1, names[0], metadata(1));
        model.set_entry_metadata(2, names[1], metadata(1));
        EXPECT_FALSE(model.find_entry("a")->metadata.has_value());
        EXPECT_FALSE(model.has_entry(long_name));
        // Both reasons to read meet here: "a" has no metadata, and that of "bb" is stale.
        EXPECT_EQ(names_of(model.names_needing_metadata()), (std::vector<std::string>{"a", "bb"}));
    }
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"a", long_name, "bb"})) << "read after the model is gone";
}

TEST(FolderModel, StaleMarksOfRemovedNamesAreDropped) {
    FolderModel model;
    scan(model, 1, {"a", "b"});
    model.set_entry_metadata(1, "b", metadata(1));
    ASSERT_TRUE(model.begin_scan(2).has_value());
    ASSERT_TRUE(model.apply_scan_batch(2, entry("b")).has_value());
    ASSERT_TRUE(model.begin_scan(3).has_value());  // b stays marked stale from the abandoned scan
    // Scan 3 reports nothing, so its finish removes both names. The mark on "b" must go with the
    // entry, or it would name something the model does not hold.
    ASSERT_TRUE(model.finish_scan(3).has_value());
    EXPECT_TRUE(model.entries().empty());
    EXPECT_TRUE(model.stale_metadata().empty());
}

TEST(FolderModel, MetadataIsTakenUntilANewerScanBegins) {
    FolderModel model;
    scan(model, 5, {"a"});
    const auto before = model.entries_revision();
    // Generation 5 is finished but still the newest, so its metadata is accepted.
    model.set_entry_metadata(5, "a", metadata(1));
    EXPECT_NE(model.entries_revision(), before);
    ASSERT_TRUE(model.find_entry("a")->metadata.has_value());

    ASSERT_TRUE(model.begin_scan(6).has_value());
    const auto revision = model.entries_revision();
    // Beginning 6 is enough to shut out metadata read for 5, even before 6 has reported anything:
    // the size stays 1, not 99.
    model.set_entry_metadata(5, "a", metadata(99));
    // The right generation but no such entry: nothing is added and the revision stays.
    model.set_entry_metadata(6, "gone", metadata(99));
    EXPECT_EQ(model.find_entry("a")->metadata->size, 1u);
    EXPECT_EQ(model.entries_revision(), revision);
}

TEST(FolderModel, FolderSizesAndOutlineLookups) {
    FolderModel model;
    scan(model, 1, {"dir"});
    // An outline entry is found by its key, "dir/sub", while its own name is just "sub".
    model.outline_entries.emplace("dir/sub", entry("sub", EntryKind::directory));
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> sizes = {
        {"dir", 100}, {"dir/sub", 5}, {"missing", 1}};
    // One call reaches both the listing and the outline, and "missing" must not become an entry.
    model.set_folder_sizes(sizes);
    EXPECT_EQ(model.find_entry("dir")->content_size, 100u);
    EXPECT_EQ(model.find_entry("dir/sub")->content_size, 5u);
    EXPECT_FALSE(model.has_entry("missing"));

    const auto revision = model.entries_revision();
    // Even an empty list moves the revision.
    model.set_folder_sizes({});
    EXPECT_NE(model.entries_revision(), revision);
    // A pair without a value clears the size the entry had.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cleared = {{"dir", std::nullopt}};
    model.set_folder_sizes(cleared);
    EXPECT_FALSE(model.find_entry("dir")->content_size.has_value());
    // The outline's entries are the view's: never asked for metadata by the model.
    EXPECT_EQ(names_of(model.names_needing_metadata()), std::vector<std::string>{"dir"});
}

TEST(FolderModel, NamesAreBytes) {
    FolderModel model;
    // The last two names read the same on screen but differ in bytes, one with a single code point
    // and one with "e" and a combining accent, so they are two entries, as "A" and "a" are.
    scan(model, 1, {"A", "a", "\xFF\xFE", "caf\xC3\xA9", "cafe\xCC\x81"});
    EXPECT_EQ(names_of(model.entries()),
              (std::vector<std::string>{"A", "a", "cafe\xCC\x81", "caf\xC3\xA9", "\xFF\xFE"}));
    EXPECT_TRUE(model.has_entry("\xFF\xFE"));
}

TEST(FolderModel, FinishScanPrunesSelectionAnchorFocusAndTrackedName) {
    FolderModel model;
    scan(model, 1, {"a", "b", "c", "d"});
    model.outline_entries.emplace("d/inner", entry("inner"));
    const std::vector<std::string> picked = {"b", "d/inner", "a"};
    // Anchor and focus are put on names that the next scan drops, while the selection also takes
    // in an item that only the outline holds.
    model.select_range("b", "a", picked);
    model.tracked_name = "b";
    model.tracked_value = 3;

    const auto revision = model.selection_revision();
    scan(model, 2, {"c", "d"});
    // A finish keeps a selected name that the outline still holds, so "d/inner" outlives "b" and
    // "a".
    EXPECT_EQ(names_of(model.selection()), std::vector<std::string>{"d/inner"});
    EXPECT_FALSE(model.anchor().has_value());
    EXPECT_FALSE(model.focus().has_value());
    EXPECT_FALSE(model.tracked_name.has_value());
    // The value belongs to the tracked name and falls back to zero with it.
    EXPECT_EQ(model.tracked_value, 0u);
    EXPECT_NE(model.selection_revision(), revision);

    // The selection revision moves at every finish, even when nothing was pruned.
    model.tracked_name = "c";
    model.tracked_value = 9;
    const auto quiet = model.selection_revision();
    const auto entries = model.entries_revision();
    ASSERT_TRUE(model.begin_scan(3).has_value());
    ASSERT_TRUE(model.finish_scan(3).has_value());
    EXPECT_NE(model.selection_revision(), quiet);
    // The entries revision stays where it was although "c" and "d" were just removed; it is the
    // selection revision that shows this finish.
    EXPECT_EQ(model.entries_revision(), entries);
    EXPECT_TRUE(model.entries().empty());
    EXPECT_EQ(names_of(model.selection()), std::vector<std::string>{"d/inner"});
    EXPECT_FALSE(model.tracked_name.has_value());
}

TEST(FolderModel, SelectionOperations) {
    FolderModel model;
    scan(model, 1, {"a", "b", "c", "d"});

    model.select_only("b");
    EXPECT_EQ(names_of(model.selection()), std::vector<std::string>{"b"});
    EXPECT_EQ(model.anchor(), "b");
    EXPECT_EQ(model.focus(), "b");

    auto revision = model.selection_revision();
    model.select_only("missing");
    const std::vector<std::string> with_missing = {"c", "missing"};
    // One unknown name refuses the whole call: "c" exists but is not selected. The same goes for a
    // range whose end is unknown, and no refused call moves the revision.
    model.select_names(with_missing);
    model.select_range("b", "missing", std::vector<std::string>{"b"});
    model.toggle_selected("missing");
    EXPECT_EQ(model.selection_revision(), revision);
    EXPECT_EQ(names_of(model.selection()), std::vector<std::string>{"b"});

    model.select_only("a");
    const std::vector<std::string> more = {"b", "c"};
    // This adds to the selection, where select_only and select_range replace it; the last name
    // given becomes anchor and focus.
    model.select_names(more);
    EXPECT_EQ(names_of(model.selection()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model.anchor(), "c");
    EXPECT_EQ(model.focus(), "c");
    // An empty list leaves the selection as it is, but has no last name, so anchor and focus are
    // cleared.
    model.select_names({});
    EXPECT_EQ(model.selection().size(), 3u);
    EXPECT_FALSE(model.anchor().has_value());
    EXPECT_FALSE(model.focus().has_value());

    const std::vector<std::string> range = {"d", "c", "d"};
    // The repeated "d" counts once, and the earlier "a" and "b" are dropped. The first argument
    // becomes the anchor, the second the focus.
    model.select_range("d", "c", range);
    EXPECT_EQ(names_of(model.selection()), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(model.anchor(), "d");
    EXPECT_EQ(model.focus(), "c");

    // Toggling the anchor off clears the anchor but not a different focus.
    model.toggle_selected("d");
    EXPECT_EQ(names_of(model.selection()), std::vector<std::string>{"c"});
    EXPECT_FALSE(model.anchor().has_value());
    EXPECT_EQ(model.focus(), "c");
    // Toggling a name on moves both anchor and focus to it.
    model.toggle_selected("a");
    EXPECT_EQ(names_of(model.selection()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model.anchor(), "a");
    EXPECT_EQ(model.focus(), "a");

    model.clear_selection();
    EXPECT_TRUE(model.selection().empty());
    EXPECT_FALSE(model.anchor().has_value());
    revision = model.selection_revision();
    // Clearing an empty selection still draws a new revision; the thread test at the end relies on
    // this for its third number.
    model.clear_selection();
    EXPECT_NE(model.selection_revision(), revision);
}

// The listing's marked names, sorted, each as often as it was visited.
std::vector<std::string> marked_names(const EntryStore& entries) {
    // A vector keeps repeats, so an entry visited twice makes the list longer than expected.
    std::vector<std::string> names;
    entries.for_each_marked([&](const FileEntry& e) { names.emplace_back(e.name); });
    std::ranges::sort(names);
    return names;
}

// The selected names the listing holds: exactly the entries that must be marked.
std::vector<std::string> selected_in_listing(const FolderModel& model) {
    std::vector<std::string> names;
    // The selection iterates in sorted order, so the result compares with marked_names as it is.
    // Names that only the outline holds drop out, since no listed entry could bear their mark.
    for (const std::string& name : model.selection())
        if (model.entries().contains(name)) names.push_back(name);
    return names;
}

// The selection's entries are marked in the listing for one walk over the array; the marks
// must follow them through selection changes, removals that move the last entry into the
// gap, a shared array of another order, and copies, and name nothing else.
TEST(FolderModel, TheSelectedEntriesAreMarkedWhereverTheyMove) {
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("n" + std::to_string(i));
    FolderModel model;
    scan(model, 1, names);
    // Compares the marks with a list worked out afresh from the selection, so it fits whatever
    // change came before.
    auto expect_marks = [&](const FolderModel& m, const char* what) {
        EXPECT_EQ(marked_names(m.entries()), selected_in_listing(m)) << what;
    };

    model.select_names(std::vector<std::string>{"n3", "n70", "n149"});
    // Sorted as text, which puts "n149" before "n3".
    EXPECT_EQ(marked_names(model.entries()), (std::vector<std::string>{"n149", "n3", "n70"}));
    model.toggle_selected("n70");
    model.toggle_selected("n100");
    EXPECT_EQ(marked_names(model.entries()), (std::vector<std::string>{"n100", "n149", "n3"}));
    model.select_names(std::vector<std::string>{"n5", "missing"});
    EXPECT_EQ(marked_names(model.entries()), (std::vector<std::string>{"n100", "n149", "n3"})) << "refused";
    model.select_range("n1", "n2", std::vector<std::string>{"n1", "n2"});
    EXPECT_EQ(marked_names(model.entries()), (std::vector<std::string>{"n1", "n2"}));
    model.select_only("n64");
    EXPECT_EQ(marked_names(model.entries()), std::vector<std::string>{"n64"});
    model.clear_selection();
    EXPECT_TRUE(marked_names(model.entries()).empty());

    // A rescan keeps the odd names and one new one: the removals move entries around.
    model.select_names(names);
    std::vector<std::string> odd;
    // The odd numbers up to 149 make 75 names, all selected above. "new" is listed but not
    // selected, hence 75 marks and not 76.
    for (int i = 1; i < 150; i += 2) odd.push_back("n" + std::to_string(i));
    odd.push_back("new");
    scan(model, 2, odd);
    EXPECT_EQ(model.selection().size(), 75u);
    expect_marks(model, "after the rescan");
    EXPECT_EQ(marked_names(model.entries()).size(), 75u);

    // A selected item of the outline that the listing then holds is marked there.
    model.outline_entries.emplace("x", entry("x"));
    // "x" is selected while only the outline holds it, so the listing bears no mark for it until
    // the next scan reports it.
    model.toggle_selected("x");
    expect_marks(model, "an item of the outline");
    odd.push_back("x");
    scan(model, 3, odd);
    // The outline is cleared only once the scan has listed "x", so the selected name is never
    // without an entry.
    model.outline_entries.clear();
    EXPECT_EQ(std::ranges::count(marked_names(model.entries()), "x"), 1);
    expect_marks(model, "the outline's item listed");

    // The sort worker's array holds the same names in another order.
    FolderModel worker;
    // The reversed list puts names at other positions than the model has them: marks simply
    // carried over by position would point at the wrong entries.
    scan(worker, 1, std::vector<std::string>(odd.rbegin(), odd.rend()));
    ASSERT_TRUE(model.share_entries(worker.entries().share()));
    expect_marks(model, "an adopted array");
    // The array is shared and must not be written, so the changed "n7" is kept beside it, and the
    // walk over marked entries has to hand out that one.
    model.set_entry_metadata(3, "n7", metadata(7));
    ASSERT_GT(model.entries().kept_apart(), 0u);
    std::optional<EntryMetadata> seen;
    model.entries().for_each_marked([&](const FileEntry& e) {
        if (e.name == "n7") seen = e.metadata;
    });
    EXPECT_EQ(seen, metadata(7)) << "a marked entry kept beside the array is the kept one";
    expect_marks(model, "an entry kept apart");

    const FolderModel copy = model;
    // Clearing the original must not reach the copy, which still marks the 75 odd names and "x",
    // 76 in all.
    model.clear_selection();
    EXPECT_TRUE(marked_names(model.entries()).empty());
    expect_marks(copy, "a copy");
    EXPECT_EQ(marked_names(copy.entries()).size(), 76u);
}

TEST(FolderModel, FullModelEvictsSmallestUnseenThenRefuses) {
    FolderModel model;
    constexpr std::uint64_t kFull = FolderModel::kCapacity;
    auto name_of = [](std::uint64_t i) {
        std::string name = "f0000000";
        // Digits are written from the right over the zeros: 42 gives "f0000042". The padding makes
        // byte order the same as number order, so name_of(0) is the smallest name.
        for (std::size_t pos = name.size(); i; i /= 10) name[--pos] = static_cast<char>('0' + i % 10);
        return name;
    };
    ASSERT_TRUE(model.begin_scan(1).has_value());
    for (std::uint64_t i = 0; i < kFull; ++i) ASSERT_TRUE(model.apply_scan_batch(1, entry(name_of(i))).has_value());
    ASSERT_TRUE(model.finish_scan(1).has_value());
    ASSERT_EQ(model.entries().size(), kFull);
    // Selects the very entry that the next scan will evict.
    model.select_only(name_of(0));

    // A new name arriving before any old one takes the place of the smallest unseen name.
    ASSERT_TRUE(model.begin_scan(2).has_value());
    // The model is full and "new-1" is unknown to it, so "f0000000", the smallest name this scan
    // has not reported, makes room and the size stays the same.
    ASSERT_TRUE(model.apply_scan_batch(2, entry("new-1")).has_value());
    EXPECT_FALSE(model.has_entry(name_of(0)));
    EXPECT_TRUE(model.has_entry("new-1"));
    EXPECT_EQ(model.entries().size(), kFull);
    EXPECT_EQ(*model.unseen().begin(), name_of(1));

    // Once every old name has been reported, a further new name has nowhere to go.
    for (std::uint64_t i = 1; i < kFull; ++i) ASSERT_TRUE(model.apply_scan_batch(2, entry(name_of(i))).has_value());
    const auto revision = model.entries_revision();
    EXPECT_EQ(model.apply_scan_batch(2, entry("new-2")).error(), ModelError::CapacityExceeded);
    EXPECT_EQ(model.apply_scan_batch(2, entry("new-3")).error(), ModelError::CapacityExceeded);
    EXPECT_FALSE(model.has_entry("new-2"));
    // Refused names change neither the entries nor the revision, and the scan can go on.
    EXPECT_EQ(model.entries_revision(), revision);
    ASSERT_TRUE(model.apply_scan_batch(2, entry(name_of(5))).has_value());  // known names still update
    ASSERT_TRUE(model.finish_scan(2).has_value());
    EXPECT_EQ(model.entries().size(), kFull);
    // The selected "f0000000" was evicted in mid-scan; after the finish neither selection nor
    // anchor may still name it.
    EXPECT_TRUE(model.selection().empty());
    EXPECT_FALSE(model.anchor().has_value());
}

// Removals move the last entry into the gap: every name left must still be found, with its
// own entry, and a copied or moved store must find them through its own index.
TEST(EntryStore, LookupsSurviveRemovalsCopiesAndMoves) {
    EntryStore store;
    for (int i = 0; i < 200; ++i) {
        FileEntry e = entry("n" + std::to_string(i));
        // Each entry carries its number as its size, so a name paired with another entry's data is
        // caught.
        e.content_size = static_cast<std::uint64_t>(i);
        store.add(std::move(e));
    }
    // Takes out 0, 3 and so on up to 198, which is 67 names; once "n199" is gone as well, 132 are
    // left.
    for (int i = 0; i < 200; i += 3) ASSERT_TRUE(store.erase("n" + std::to_string(i)));
    EXPECT_FALSE(store.erase("n0"));
    // This name was never added, though it begins with one that is there.
    EXPECT_FALSE(store.erase("n1999"));
    store.erase("n199");  // the last one
    auto check = [](const EntryStore& s, const char* what) {
        std::size_t found = 0;
        for (int i = 0; i < 200; ++i) {
            const std::string name = "n" + std::to_string(i);
            const bool kept = i % 3 != 0 && i != 199;
            const FileEntry* e = s.find(name);
            ASSERT_EQ(e != nullptr, kept) << what << " " << name;
            EXPECT_EQ(s.contains(name), kept) << what << " " << name;
            if (!e) continue;
            ++found;
            EXPECT_EQ(e->name, name) << what;
            EXPECT_EQ(e->content_size, static_cast<std::uint64_t>(i)) << what;
        }
        // The names found must account for the whole size, or the store holds an entry nobody
        // expects.
        EXPECT_EQ(found, s.size()) << what;
    };
    check(store, "after removals");
    store.trim();
    check(store, "after trimming");
    EntryStore copy = store;
    // The copy loses "n1" and gets it back with its size of 1, so the same check fits it later.
    copy.erase("n1");
    EXPECT_TRUE(store.contains("n1")) << "a copy has entries of its own";
    copy.add(entry("n1"));
    copy.find("n1")->content_size = 1;
    EntryStore moved = std::move(store);
    check(moved, "moved");
    check(copy, "copied");
    EXPECT_TRUE(store.empty());
    store.add(entry("again"));
    EXPECT_TRUE(store.contains("again")) << "a moved-from store is usable";
    // The assignment must replace the lone "again"; were it still there, the size would be 133
    // against 132 names found.
    store = moved;
    check(store, "copy-assigned");
    // After the assignment the two stores may share an array, so clearing one must leave the other
    // whole.
    moved.clear();
    EXPECT_FALSE(moved.contains("n2"));
    check(store, "after the source was cleared");
}

// A listing shares the store's array without a copy; whatever the store does next, the
// shared array stays as it was, and a copied store shares it until either changes.
TEST(EntryStore, ASharedArrayStaysAsItWasWhateverTheStoreDoesNext) {
    EntryStore store;
    for (const char* name : {"a", "b", "c"}) store.add(entry(name));
    const auto shared = store.share();
    ASSERT_EQ(shared->size(), 3u);
    EXPECT_EQ(shared->data(), &*store.begin()) << "sharing copies nothing";
    // Left unsorted, so that a changed order in the shared array shows as well.
    auto shared_names = [&] {
        std::vector<std::string> names;
        for (const FileEntry& e : *shared) names.emplace_back(e.name);
        return names;
    };
    const std::vector<std::string> before = {"a", "b", "c"};

    store.find("b")->content_size = 7;
    EXPECT_EQ(shared_names(), before);
    EXPECT_FALSE((*shared)[1].content_size.has_value()) << "a change through find";
    EXPECT_EQ(store.find("b")->content_size, 7u);
    // Adding and erasing change which entries there are, which a shared array must not show, so
    // the store has to go on with one of its own.
    store.add(entry("d"));
    EXPECT_TRUE(store.erase("a"));
    store.trim();
    EXPECT_EQ(shared_names(), before);
    EXPECT_EQ(names_of(store), (std::vector<std::string>{"b", "c", "d"}));

    EntryStore copy = store;
    EXPECT_EQ(&*copy.begin(), &*store.begin()) << "a copy shares the array";
    // The first change to the copy ends the sharing without touching the store's entries.
    ASSERT_TRUE(copy.erase("b"));
    copy.find("c")->content_size = 3;
    EXPECT_EQ(names_of(store), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_FALSE(store.find("c")->content_size.has_value());
    EXPECT_EQ(copy.find("c")->content_size, 3u);

    // Unshared, the store changes its array in place.
    const FileEntry* own = &*store.begin();
    // The copy has parted and `shared` holds the older array, so nobody else reads this one and
    // its address must stay the same.
    store.find("d")->content_size = 4;
    EXPECT_EQ(&*store.begin(), own);

    const auto second = store.share();
    // Clearing lets go of the array without emptying it: `second` still has its three entries, and
    // `shared` the three it had from the start.
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_FALSE(store.contains("b"));
    EXPECT_EQ(second->size(), 3u);
    EXPECT_EQ(shared_names(), before);
}

TEST(EntryStore, AnAdoptedArrayAnswersAsTheStoresOwnEntriesDid) {
    auto filled = [](std::initializer_list<const char*> names) {
        EntryStore store;
        for (const char* name : names) store.add(entry(name));
        return store;
    };
    EntryStore theirs = filled({"a", "b", "c", "d"});
    // Only this side has metadata for "c", and below only `mine` has some for "b", which gives a
    // difference in each direction.
    theirs.find("c")->metadata = metadata(3);
    const auto array = theirs.share();

    // Same names, same places: only the entries that differ are kept beside the array.
    EntryStore mine = filled({"a", "b", "c", "d"});
    mine.find("b")->metadata = metadata(2);
    ASSERT_TRUE(mine.adopt(array));
    EXPECT_EQ(&*mine.begin(), array->data()) << "the array is taken, not copied";
    // Kept apart are "b" and "c", whose metadata differs; "a" and "d" are equal on both sides and
    // need no entry of their own.
    EXPECT_EQ(mine.kept_apart(), 2u);
    EXPECT_EQ(mine.find("b")->metadata, metadata(2));
    EXPECT_FALSE(mine.find("c")->metadata.has_value()) << "their metadata is not taken";
    EXPECT_EQ(names_of(mine), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A walk must show the kept entries in place of the array's: one with metadata, "b", and three
    // without, "c" among them.
    std::vector<std::optional<EntryMetadata>> walked;
    for (const FileEntry& e : mine) walked.push_back(e.metadata);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), std::optional(metadata(2))), 1)
        << "iteration sees the kept entries";
    EXPECT_EQ(std::count(walked.begin(), walked.end(), std::nullopt), 3);

    // A change to one entry while the array is shared leaves the array as it was.
    mine.find("a")->content_size = 9;
    EXPECT_EQ(mine.find("a")->content_size, 9u);
    EXPECT_FALSE((*array)[0].content_size.has_value());
    EXPECT_TRUE(mine.shares_array());
    // A holder of the shared array sees nothing but the array, so the kept entries must be in it;
    // `array` is in other hands and cannot take them, hence a copy.
    const auto folded = mine.share();
    EXPECT_EQ((*folded)[0].content_size, 9u) << "sharing folds the kept entries into a copy";
    EXPECT_FALSE((*folded)[2].metadata.has_value());

    // A new entry makes the array the store's own again, with its changes in it.
    mine.add(entry("e"));
    // The store now has an array it may write, so its differences are merged in and none is kept
    // apart, while `array` stays at four entries.
    EXPECT_EQ(mine.kept_apart(), 0u);
    EXPECT_NE(&*mine.begin(), array->data());
    EXPECT_EQ(mine.find("b")->metadata, metadata(2));
    EXPECT_EQ(mine.find("a")->content_size, 9u);
    EXPECT_EQ(array->size(), 4u);
    EXPECT_FALSE((*array)[1].metadata.has_value());

    // The same names in another order: positions follow the array.
    EntryStore shuffled = filled({"d", "b", "a", "c"});
    // Adoption matches entries by name, not by place; lookups must then use the array's positions,
    // or find would return another entry.
    ASSERT_TRUE(shuffled.adopt(array));
    for (const char* name : {"a", "b", "d"}) {
        ASSERT_NE(shuffled.find(name), nullptr) << name;
        EXPECT_EQ(shuffled.find(name)->name, name);
    }
    EXPECT_FALSE(shuffled.find("c")->metadata.has_value());
    EXPECT_TRUE(shuffled.erase("a"));
    EXPECT_EQ(names_of(shuffled), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(array->size(), 4u);

    // Other names, another count, a name twice, too many differences: refused, unchanged.
    for (EntryStore refused : {filled({"a", "b", "c", "x"}), filled({"a", "b", "c"})}) {
        // A refusal must leave the store as it was; the address shows that it still reads its old
        // array.
        const FileEntry* before = &*refused.begin();
        EXPECT_FALSE(refused.adopt(array));
        EXPECT_EQ(&*refused.begin(), before);
    }
    EntryStore pair = filled({"a", "b"});
    // Both sides count two and the store knows each name in the array, so only noticing that "a"
    // comes twice and "b" not at all leads to the refusal.
    EXPECT_FALSE(pair.adopt(std::make_shared<const std::vector<FileEntry>>(std::vector{entry("a"), entry("a")})));
    EXPECT_EQ(names_of(pair), (std::vector<std::string>{"a", "b"}));
    EntryStore many;
    std::vector<FileEntry> read;
    // All 100 entries differ in their metadata, so every one would have to be kept apart and the
    // array is refused; above, two of four were still accepted.
    for (int i = 0; i < 100; ++i) {
        many.add(entry("n" + std::to_string(i)));
        read.push_back(entry("n" + std::to_string(i)));
        read.back().metadata = metadata(i);
    }
    EXPECT_FALSE(many.adopt(std::make_shared<const std::vector<FileEntry>>(std::move(read))));
    EXPECT_FALSE(many.find("n5")->metadata.has_value());
}

TEST(FolderModel, SharesTheListedEntriesOnlyOnceItsScanIsOver) {
    FolderModel worker;
    scan(worker, 1, {"a", "b"});
    const auto array = worker.entries().share();
    FolderModel model;
    ASSERT_TRUE(model.begin_scan(1).has_value());
    for (const char* name : {"a", "b"}) ASSERT_TRUE(model.apply_scan_batch(1, entry(name)).has_value());
    // The names already match, so the running scan alone is the reason for the refusal.
    EXPECT_FALSE(model.share_entries(array)) << "still scanning";
    ASSERT_TRUE(model.finish_scan(1).has_value());
    const std::uint64_t revision = model.entries_revision();
    EXPECT_TRUE(model.share_entries(array));
    EXPECT_EQ(&*model.entries().begin(), array->data());
    EXPECT_EQ(model.entries_revision(), revision) << "the entries are as they were";

    // The change is kept beside the array: the model answers with the new metadata, the worker's
    // array stays without it, and just "b" is left to read.
    model.set_entry_metadata(1, "a", metadata(5));
    EXPECT_EQ(model.find_entry("a")->metadata, metadata(5));
    EXPECT_FALSE((*array)[0].metadata.has_value());
    EXPECT_EQ(names_of(model.names_needing_metadata()), (std::vector<std::string>{"b"}));
}

TEST(FolderModel, MetadataReadForManyRowsOfASharedArrayStaysBesideIt) {
    // A scroll through a large folder reads the metadata of many of its rows, one by one.
    std::vector<std::string> names;
    for (int i = 0; i < 20'000; ++i) names.push_back("entry " + std::to_string(i));
    FolderModel worker;
    scan(worker, 1, names);
    const auto array = worker.entries().share();
    FolderModel model;
    scan(model, 1, names);
    ASSERT_TRUE(model.share_entries(array));

    // Two fifths of 20,000 are 8,000 entries kept beside the array, which leaves 12,000 names
    // needing metadata.
    const std::size_t read = names.size() * 2 / 5;
    for (std::size_t i = 0; i < read; ++i) model.set_entry_metadata(1, names[i], metadata(i));
    EXPECT_TRUE(model.entries().shares_array()) << "two fifths of the rows read: the array is not copied";
    EXPECT_EQ(model.entries().kept_apart(), read);
    EXPECT_EQ(model.find_entry(names.back()), &array->back()) << "an entry not read is the array's own";
    // Both sides of the edge: row 7,999 has been read, row 8,000 has not.
    EXPECT_EQ(model.find_entry(names[read - 1])->metadata, metadata(read - 1));
    EXPECT_FALSE(model.find_entry(names[read])->metadata.has_value());
    EXPECT_EQ(model.names_needing_metadata().size(), names.size() - read);
    EXPECT_TRUE(std::ranges::none_of(*array, [](const FileEntry& e) { return e.metadata.has_value(); }));

    // Every row read: kept apart, they would take more room than a copy; the store copies.
    for (std::size_t i = read; i < names.size(); ++i) model.set_entry_metadata(1, names[i], metadata(i));
    // Somewhere between two fifths and all of the rows the store changes to an array of its own
    // with the kept entries merged in. The exact point is left open here.
    EXPECT_FALSE(model.entries().shares_array());
    EXPECT_EQ(model.entries().kept_apart(), 0u);
    EXPECT_EQ(model.find_entry(names[7])->metadata, metadata(7));
    EXPECT_EQ(model.find_entry(names.back())->metadata, metadata(names.size() - 1));
    EXPECT_TRUE(model.names_needing_metadata().empty());
    EXPECT_TRUE(std::ranges::none_of(*array, [](const FileEntry& e) { return e.metadata.has_value(); }));
}

TEST(FolderModel, RevisionsAreUniqueAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kModels = 2000;
    // One list per thread, all in place before the threads start, so each thread appends to its
    // own without a lock.
    std::vector<std::vector<std::uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kModels; ++i) {
                // A new model has two revisions and clearing its selection draws a third, so each
                // round records three numbers.
                FolderModel model;
                seen[t].push_back(model.selection_revision());
                seen[t].push_back(model.entries_revision());
                model.clear_selection();
                seen[t].push_back(model.selection_revision());
            }
        });
    for (auto& thread : threads) thread.join();
    std::vector<std::uint64_t> all;
    for (const auto& values : seen) {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));  // a thread only ever sees them grow
        all.insert(all.end(), values.begin(), values.end());
    }
    // Once sorted, a number given out twice would stand next to itself, where adjacent_find
    // reports it. Eight threads with 2,000 models and three numbers each make 48,000 values.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kModels * 3));
}

}  // namespace
