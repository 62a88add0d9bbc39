/*
 * Checks how directory entries are assigned to groups, how grouped lists are sorted, and which
 * labels and tag colour words belong to them. Small builders create entries that start without
 * metadata; group_key turns an entry, a mode and a clock into an optional key, which is either
 * compared directly or paired with a pointer to its entry. sort_entry_pairs then orders the pairs
 * by group first, and the SortSpec acts only inside a group. Because pairs point into the entry
 * list, that list must be complete before they are built and must outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/grouping.h"

namespace {

using namespace quillon;

constexpr std::int64_t kNewYear2024 = 1'704'067'200;  // 2024-01-01 00:00:00 UTC
constexpr std::int64_t kDay = 86400;

// Leaves metadata and content_size unset, so an entry straight from here stands for one whose
// details have not been read. Tests for missing dates and sizes depend on that.
FileEntry entry(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    return e;
}

// Nanoseconds count forward from the second, also below zero: {-1, 500'000'000} is half a second
// before the epoch, not one and a half.
FileEntry modified_at(std::int64_t seconds, std::uint32_t nanoseconds = 0) {
    FileEntry e = entry("f");
    e.metadata = EntryMetadata{1, FileTime{seconds, nanoseconds}, std::nullopt, EntryKind::file};
    return e;
}

// Passing nullopt gives metadata that is present but has no size, a different path from an entry
// with no metadata at all.
FileEntry sized(std::optional<std::uint64_t> size) {
    FileEntry e = entry("f");
    e.metadata = EntryMetadata{size, FileTime{0, 0}, std::nullopt, EntryKind::file};
    return e;
}

// For modes that must yield a group; GroupMode::none would fail the expectation. The check is
// EXPECT because ASSERT cannot be used in a function that returns a value, so execution continues
// after a failure and value_or keeps an empty optional from being dereferenced.
GroupKey key_of(const FileEntry& e, GroupMode mode, GroupClock clock = {}) {
    const auto key = group_key(e, mode, clock);
    EXPECT_TRUE(key.has_value());
    return key.value_or(GroupKey{});
}

TEST(Grouping, NoneGivesNoGroup) {
    EXPECT_FALSE(group_key(entry("a"), GroupMode::none, {}).has_value());
}

TEST(Grouping, DateGroupsAtTheirBoundaries) {
    // Groups follow calendar days, not elapsed hours. With the clock at noon, a file from one
    // second before midnight is only about twelve hours old, yet it must fall under yesterday.
    const GroupClock noon{FileTime{kNewYear2024 + 12 * 3600, 0}, 0};
    struct Case {
        std::int64_t seconds;
        DateGroup expected;
    };
    // Counting whole days back from today, 1 is yesterday, 2 to 6 are previous_7_days, 7 to 29 are
    // previous_30_days and 30 or more is earlier. Each limit is tested on both sides: midnight six
    // days back is still in the 7-day group, and one second before it belongs to day 7 and moves
    // on.
    const Case cases[] = {
        {kNewYear2024, DateGroup::today},
        {kNewYear2024 + 3 * kDay, DateGroup::today},  // from the future
        {kNewYear2024 - 1, DateGroup::yesterday},
        {kNewYear2024 - kDay, DateGroup::yesterday},
        {kNewYear2024 - kDay - 1, DateGroup::previous_7_days},
        {kNewYear2024 - 6 * kDay, DateGroup::previous_7_days},
        {kNewYear2024 - 6 * kDay - 1, DateGroup::previous_30_days},
        {kNewYear2024 - 29 * kDay, DateGroup::previous_30_days},
        {kNewYear2024 - 29 * kDay - 1, DateGroup::earlier},
        {0, DateGroup::earlier},
        {-1'000'000'000'000, DateGroup::earlier},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_of(modified_at(c.seconds), GroupMode::modified, noon), GroupKey(c.expected)) << c.seconds;

    // A date can be missing in two ways, and both must end in no_date: no metadata at all, or
    // metadata whose modified time is empty.
    FileEntry unread = entry("unread");
    FileEntry timeless = sized(1);
    EntryMetadata read = *timeless.metadata;
    read.modified.reset();
    read.created = FileTime{kNewYear2024, 0};  // the birth time never groups
    timeless.metadata = read;
    EXPECT_EQ(key_of(unread, GroupMode::modified, noon), GroupKey(DateGroup::no_date));
    EXPECT_EQ(key_of(timeless, GroupMode::modified, noon), GroupKey(DateGroup::no_date));
}

TEST(Grouping, DateGroupsFollowTheUtcOffset) {
    // 23:30 UTC on New Year's Eve, looked at ten minutes past midnight UTC.
    const FileEntry late = modified_at(kNewYear2024 - 1800);
    // Both the file time and the current time are shifted by the offset before their days are
    // compared. At +3600 they become 00:30 and 01:10 on 1 January, at -3600 they become 22:30 and
    // 23:10 on 31 December, so either shift puts them on one day while offset 0 leaves midnight
    // between them.
    const FileTime now{kNewYear2024 + 600, 0};
    EXPECT_EQ(key_of(late, GroupMode::modified, {now, 0}), GroupKey(DateGroup::yesterday));
    EXPECT_EQ(key_of(late, GroupMode::modified, {now, 3600}), GroupKey(DateGroup::today));
    EXPECT_EQ(key_of(late, GroupMode::modified, {now, -3600}), GroupKey(DateGroup::today));
    EXPECT_EQ(key_of(modified_at(kNewYear2024 + 1800), GroupMode::modified, {now, -3600}), GroupKey(DateGroup::today));
    // Here the offset moves only the current time across midnight: 00:30 UTC becomes 23:30 on 31
    // December, the same local day as the file at 21:00.
    EXPECT_EQ(key_of(modified_at(kNewYear2024 - 7200), GroupMode::modified, {FileTime{kNewYear2024 + 1800, 0}, -3600}),
              GroupKey(DateGroup::today));
    // With half an hour less offset and a later clock, local now is 00:30 on 1 January and the
    // file is at 21:30 the evening before, so the day boundary separates them again.
    EXPECT_EQ(key_of(modified_at(kNewYear2024 - 7200), GroupMode::modified, {FileTime{kNewYear2024 + 3600, 0}, -1800}),
              GroupKey(DateGroup::yesterday));
}

TEST(Grouping, DatesBeforeTheEpochTruncateTowardZeroThenFloor) {
    const GroupClock epoch{FileTime{0, 0}, 0};
    // Half a second before the epoch is second 0 (toward zero), the same day as the epoch.
    EXPECT_EQ(key_of(modified_at(-1, 500'000'000), GroupMode::modified, epoch), GroupKey(DateGroup::today));
    // A whole second before the epoch is day -1 only if the division by 86400 rounds down;
    // division toward zero would give day 0 and report today.
    EXPECT_EQ(key_of(modified_at(-1, 0), GroupMode::modified, epoch), GroupKey(DateGroup::yesterday));
    // Extreme times and offsets saturate rather than wrap.
    const GroupClock far{FileTime{INT64_MAX, 0}, INT32_MAX};
    // This is the case that exposes wrapping. INT64_MAX plus INT32_MAX would wrap to one second
    // before the file's shifted time, so the file would look newer than now and be grouped as
    // today instead of earlier.
    EXPECT_EQ(key_of(modified_at(INT64_MIN), GroupMode::modified, far), GroupKey(DateGroup::earlier));
    EXPECT_EQ(key_of(modified_at(INT64_MAX), GroupMode::modified, far), GroupKey(DateGroup::today));
}

TEST(Grouping, SizeBuckets) {
    struct Case {
        std::uint64_t size;
        SizeGroup expected;
    };
    // Limits are binary and each belongs to the larger group: small ends below 1 MiB (1'048'576),
    // medium below 100 MiB (104'857'600), large below 1 GiB (1'073'741'824). Zero has its own
    // group, and UINT64_MAX shows that the top one is open-ended.
    const Case cases[] = {
        {0, SizeGroup::empty},
        {1, SizeGroup::small},
        {1'048'575, SizeGroup::small},
        {1'048'576, SizeGroup::medium},
        {104'857'599, SizeGroup::medium},
        {104'857'600, SizeGroup::large},
        {1'073'741'823, SizeGroup::large},
        {1'073'741'824, SizeGroup::huge},
        {UINT64_MAX, SizeGroup::huge},
    };
    for (const Case& c : cases) EXPECT_EQ(key_of(sized(c.size), GroupMode::size), GroupKey(c.expected)) << c.size;
    EXPECT_EQ(key_of(entry("unread"), GroupMode::size), GroupKey(SizeGroup::unknown));
    EXPECT_EQ(key_of(sized(std::nullopt), GroupMode::size), GroupKey(SizeGroup::unknown));

    // A directory's group comes from its counted contents only, never its own metadata.
    FileEntry dir = entry("dir", EntryKind::directory);
    // If the directory's own 4096 bytes were used, the result would be small; unknown proves they
    // are ignored until content_size is set.
    dir.metadata = EntryMetadata{4096, FileTime{0, 0}, std::nullopt, EntryKind::directory};
    EXPECT_EQ(key_of(dir, GroupMode::size), GroupKey(SizeGroup::unknown));
    dir.content_size = 2'000'000'000;
    EXPECT_EQ(key_of(dir, GroupMode::size), GroupKey(SizeGroup::huge));
}

TEST(Grouping, InitialsByFullCaseMapping) {
    struct Case {
        std::string name;
        InitialGroup expected;
    };
    // The first code point is upper-cased with the full mapping and the first code point of that
    // result names the group, which is why ß lands under S. Some literals are split in two because
    // a hex escape takes every hex digit that follows: "\x9Feta" would swallow the e. The bytes
    // 0xFF and a lone 0xC3 are malformed UTF-8 and must fall into other rather than fail.
    const Case cases[] = {
        {"apple", InitialGroup::of_letter(U'A')},
        {"Apple", InitialGroup::of_letter(U'A')},
        {"\xC3\x9F"
         "eta",
         InitialGroup::of_letter(U'S')},                                   // ß upper-cases to "SS"
        {"\xC3\xA9lan", InitialGroup::of_letter(U'\u00C9')},               // é
        {"\xC3\xBF", InitialGroup::of_letter(U'\u0178')},                  // ÿ
        {"\xC2\xB5s", InitialGroup::of_letter(U'\u039C')},                 // micro sign
        {"\xE6\x97\xA5\xE6\x9C\xAC", InitialGroup::of_letter(U'\u65E5')},  // 日本, a letter without case
        {"\xC5\x89x", InitialGroup::of_letter(U'\u02BC')},                 // ŉ upper-cases to ʼN
        {"7up", InitialGroup::digit()},
        {"\xC2\xBD cup", InitialGroup::digit()},               // ½
        {"\xE2\x85\xAB", InitialGroup::of_letter(U'\u216B')},  // Roman numeral twelve: alphabetic before numeric
        {".bashrc", InitialGroup::other()},
        {"", InitialGroup::other()},
        {"\xFF"
         "abc",
         InitialGroup::other()},
        {"\xC3", InitialGroup::other()},
        {"\xF0\x9F\x98\x80", InitialGroup::other()},  // an emoji
    };
    for (const Case& c : cases) EXPECT_EQ(key_of(entry(c.name), GroupMode::initial), GroupKey(c.expected)) << c.name;
}

TEST(Grouping, KindAndCategoryGroups) {
    // An application needs both the .app ending and the directory kind; the next two checks remove
    // one condition each.
    EXPECT_EQ(key_of(entry("Photos.app", EntryKind::directory), GroupMode::kind), GroupKey(KindGroup::application));
    EXPECT_EQ(key_of(entry("Photos.app", EntryKind::file), GroupMode::kind), GroupKey(KindGroup::file));
    EXPECT_EQ(key_of(entry("src", EntryKind::directory), GroupMode::kind), GroupKey(KindGroup::folder));
    EXPECT_EQ(key_of(entry("ln", EntryKind::symlink), GroupMode::kind), GroupKey(KindGroup::symlink));
    EXPECT_EQ(key_of(entry("fifo", EntryKind::other), GroupMode::kind), GroupKey(KindGroup::other));
    // The extension is matched without regard to case, but a directory is a folder whatever its
    // name ends in.
    EXPECT_EQ(key_of(entry("a.PNG"), GroupMode::category), GroupKey(FileCategory::image));
    EXPECT_EQ(key_of(entry("a.PNG", EntryKind::directory), GroupMode::category), GroupKey(FileCategory::folder));
}

// Returns names as copies, so the result stays valid when the caller passed a temporary list,
// although the pairs inside only point to its entries.
std::vector<std::string> grouped_order(const std::vector<FileEntry>& entries, GroupMode mode, const SortSpec& spec,
                                       const GroupClock& clock = {}) {
    std::vector<EntryPair> pairs;
    for (const FileEntry& e : entries) pairs.push_back({group_key(e, mode, clock), &e});
    sort_entry_pairs(pairs, spec);
    std::vector<std::string> names;
    for (const EntryPair& p : pairs) names.emplace_back(p.entry->name);
    return names;
}

TEST(GroupedOrder, InitialGroupsKeepTheirOrderWhenDescending) {
    const std::vector<FileEntry> entries = {
        entry("banana"),  entry("7up"),          entry(".bashrc"), entry("Apple"),
        entry("apricot"), entry("\xC3\xA9lan"),  entry("zebra"),   entry("10 things"),
        entry("_tmp"),    entry("\xE6\x97\xA5"), entry("avocado"),
    };
    // Descending reverses names inside a group but not the groups themselves. Letters run by code
    // point, so É (U+00C9) follows Z and 日 (U+65E5) comes after it, then digits, then other.
    // Numbers in names compare by value, which puts 7up before "10 things" when ascending.
    SortSpec spec{.descending = true};
    EXPECT_EQ(grouped_order(entries, GroupMode::initial, spec),
              (std::vector<std::string>{"avocado", "apricot", "Apple", "banana", "zebra", "\xC3\xA9lan", "\xE6\x97\xA5",
                                        "10 things", "7up", "_tmp", ".bashrc"}));
    spec.descending = false;
    EXPECT_EQ(grouped_order(entries, GroupMode::initial, spec),
              (std::vector<std::string>{"Apple", "apricot", "avocado", "banana", "zebra", "\xC3\xA9lan", "\xE6\x97\xA5",
                                        "7up", "10 things", ".bashrc", "_tmp"}));
}

TEST(GroupedOrder, KindGroupsInBothDirections) {
    const std::vector<FileEntry> entries = {
        entry("pipe", EntryKind::other),         entry("b.txt"),
        entry("Tool.app", EntryKind::directory), entry("ln", EntryKind::symlink),
        entry("docs", EntryKind::directory),     entry("a.txt"),
        entry("src", EntryKind::directory),
    };
    // Tool.app is a directory but stays in its own group after the folders, so neither direction
    // mixes it with docs and src.
    SortSpec spec;
    EXPECT_EQ(grouped_order(entries, GroupMode::kind, spec),
              (std::vector<std::string>{"docs", "src", "Tool.app", "a.txt", "b.txt", "ln", "pipe"}));
    spec.descending = true;
    EXPECT_EQ(grouped_order(entries, GroupMode::kind, spec),
              (std::vector<std::string>{"src", "docs", "Tool.app", "b.txt", "a.txt", "ln", "pipe"}));
}

TEST(GroupedOrder, DateGroupsRunFromTodayToNoDateWithFoldersFirstInside) {
    const GroupClock noon{FileTime{kNewYear2024 + 12 * 3600, 0}, 0};
    FileEntry today_file = modified_at(kNewYear2024 + 60);
    today_file.name = "today.txt";
    FileEntry today_dir = modified_at(kNewYear2024 + 30);
    today_dir.name = "z-dir";
    // Only the entry's kind changes; the metadata still says file. The expected order therefore
    // also shows that folders_first looks at the entry's own kind.
    today_dir.kind = EntryKind::directory;
    FileEntry old = modified_at(kNewYear2024 - 100 * kDay);
    old.name = "old.txt";
    FileEntry yesterday = modified_at(kNewYear2024 - 10);
    yesterday.name = "yesterday.txt";
    const std::vector<FileEntry> entries = {old, entry("unread"), today_file, yesterday, today_dir};
    // Newest first would put today.txt (+60 s) ahead of z-dir (+30 s), so z-dir leads only because
    // folders_first outranks the sort key and is not reversed by descending.
    const SortSpec spec{.descending = true, .folders_first = true, .key = SortKey::modified};
    EXPECT_EQ(grouped_order(entries, GroupMode::modified, spec, noon),
              (std::vector<std::string>{"z-dir", "today.txt", "yesterday.txt", "old.txt", "unread"}));
}

TEST(GroupedOrder, UngroupedPairsComeFirstAndFollowTheEntryOrder) {
    const FileEntry a = entry("a");
    const FileEntry b = entry("b");
    const SortSpec spec;
    // The names are chosen against the expected result: b sorts after a, so only the missing group
    // can put it first.
    EXPECT_TRUE(compare_grouped_entries({std::nullopt, &b}, {GroupKey(KindGroup::folder), &a}, spec) < 0);
    EXPECT_TRUE(compare_grouped_entries({std::nullopt, &a}, {std::nullopt, &b}, spec) < 0);
    // Keys of different group types still need a defined order, and it too must be settled before
    // the names are looked at.
    EXPECT_TRUE(
        compare_grouped_entries({GroupKey(SizeGroup::unknown), &b}, {GroupKey(InitialGroup::digit()), &a}, spec) < 0);
    EXPECT_EQ(grouped_order({entry("file10"), entry("file2"), entry("File1")}, GroupMode::none, spec),
              (std::vector<std::string>{"File1", "file2", "file10"}));
}

TEST(GroupedOrder, LargeListingsSortTheSameAsOneThreadWould) {
    std::uint32_t state = 4242;
    // Unsigned arithmetic wraps by definition, and the fixed seed makes repeated runs of one build
    // use the same list. The shift drops the low bits, which vary least in this kind of generator.
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    std::vector<FileEntry> entries;
    for (int i = 0; i < 90'000; ++i) {
        // The index makes every name unique, so entries of equal size can still be told apart by
        // name. Without a full order, two correct sorts could place ties differently and the
        // pointer comparison below would fail.
        FileEntry e = entry("item " + std::to_string(next() % 50'000) + "-" + std::to_string(i),
                            static_cast<EntryKind>(next() % 4));
        // About a third of the entries get no metadata, and roughly half of the directories get no
        // counted size, so unknown sizes are mixed in with known ones.
        if (next() % 3) e.metadata = EntryMetadata{next() % 5'000'000, FileTime{next() % 100, 0}, {}, e.kind};
        if (e.kind == EntryKind::directory && next() % 2) e.content_size = next();
        entries.push_back(std::move(e));
    }
    const SortSpec spec{.descending = true, .folders_first = true, .key = SortKey::size};
    for (GroupMode mode : {GroupMode::none, GroupMode::size, GroupMode::kind}) {
        std::vector<EntryPair> pairs;
        for (const FileEntry& e : entries) pairs.push_back({group_key(e, mode, {}), &e});
        std::vector<EntryPair> expected = pairs;
        // A plain std::sort with the same comparison serves as the reference result.
        std::sort(expected.begin(), expected.end(),
                  [&spec](const EntryPair& a, const EntryPair& b) { return compare_grouped_entries(a, b, spec) < 0; });
        sort_entry_pairs(pairs, spec);
        // ASSERT stops the test here on a mismatch, so the loop below cannot index past the end of
        // expected.
        ASSERT_EQ(pairs.size(), expected.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(pairs[i].entry, expected[i].entry) << i;
    }
}

TEST(GroupLabels, CatalogueKeysAndLetters) {
    struct Case {
        GroupKey group;
        std::string_view section, key;
    };
    const Case cases[] = {
        {KindGroup::folder, "kinds", "directory"},
        {KindGroup::application, "kinds", "application_group"},
        {KindGroup::other, "kinds", "unknown"},
        {FileCategory::disk_image, "categories", "disk_image"},
        {DateGroup::previous_30_days, "groups", "previous_30_days"},
        {DateGroup::no_date, "groups", "no_date"},
        {SizeGroup::unknown, "groups", "size_unknown"},
        {SizeGroup::huge, "groups", "size_huge"},
        {InitialGroup::digit(), "groups", "digit"},
        {InitialGroup::other(), "groups", "other"},
    };
    // A group has either a catalogue section and key or a literal letter, so the letter must be
    // empty for all of these.
    for (const Case& c : cases) {
        const GroupLabel label = group_label(c.group);
        EXPECT_EQ(label.section, c.section);
        EXPECT_EQ(label.key, c.key);
        EXPECT_TRUE(label.letter.empty());
    }
    // A letter group carries its own text as UTF-8 instead of a catalogue section: U+0178 encodes
    // to the bytes C5 B8.
    const GroupLabel letter = group_label(InitialGroup::of_letter(U'\u0178'));
    EXPECT_TRUE(letter.section.empty());
    EXPECT_EQ(letter.letter, "\xC5\xB8");
}

TEST(TagColors, OnlyTheExactLowerCaseWords) {
    const std::pair<std::string_view, TagColor> words[] = {
        {"none", TagColor::none},     {"gray", TagColor::gray},     {"green", TagColor::green},
        {"purple", TagColor::purple}, {"blue", TagColor::blue},     {"yellow", TagColor::yellow},
        {"red", TagColor::red},       {"orange", TagColor::orange},
    };
    // Each word is checked in both directions, so the parser and the name function cannot drift
    // apart.
    for (const auto& [word, color] : words) {
        EXPECT_EQ(tag_color_from_name(word), color) << word;
        EXPECT_EQ(tag_color_name(color), word);
    }
    // Input is neither trimmed nor case-folded, and a trailing newline or the other spelling of
    // gray is refused as well.
    for (std::string_view word : {"Blue", "Red", " red", "red ", "grey", "", "NONE", "blue\n"})
        EXPECT_FALSE(tag_color_from_name(word).has_value()) << word;
    // The key differs from the name for this value: tag_color_name gives "none", while the key is
    // "no_color".
    EXPECT_EQ(tag_color_key(TagColor::none), "no_color");
    EXPECT_EQ(tag_color_key(TagColor::purple), "purple");
}

}  // namespace
