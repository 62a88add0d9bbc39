/*
 * Checks the order of file names and of whole entries. Names are compared naturally (digit runs by
 * value, ASCII case ignored) or byte by byte, first on fixed pairs and then on generated names
 * against a slow reference and against std::sort. Entries are then sorted by each key through
 * compare_entries, where direction, folders first and missing metadata interact. The expected
 * lists rely on ties being settled inside the comparison, because the sort underneath is not
 * stable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ordering.h"

namespace {

using namespace quillon;
using namespace std::string_literals;

// Natural order alone can call two different names equivalent, such as "A" and "a", so a stable
// sort keeps those in input order and the result stays predictable.
std::vector<std::string> sorted_natural(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return compare_names_natural(a, b) < 0; });
    return names;
}

// No stability is needed here, since only identical strings compare equal bytewise.
std::vector<std::string> sorted_bytewise(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compare_names_bytewise(a, b) < 0; });
    return names;
}

TEST(NameOrder, NaturalAndBytewisePairs) {
    struct Case {
        std::string a, b;
        // Weak, because names that differ can tie; the bytewise order is strong, because there a
        // tie means the same bytes.
        std::weak_ordering natural;
        std::strong_ordering bytewise;
    };
    const std::string digits29(29, '9');
    // This is 10^29, one more than the 29 nines above. By value it is greater, but bytewise it
    // comes first because '1' is below '9'.
    const std::string digits30 = "1" + std::string(29, '0');
    // Pairs where the two columns disagree show the rules best. "_a" against "B" folds B to b
    // (0x62), so the underscore (0x5F) comes first naturally, while bytewise it follows B (0x42).
    // "z" against byte 0x80 holds only if bytes compare as unsigned.
    const Case cases[] = {
        {"file2", "file10", std::weak_ordering::less, std::strong_ordering::greater},
        {"x", "x1", std::weak_ordering::less, std::strong_ordering::less},
        {"x1", "x1a", std::weak_ordering::less, std::strong_ordering::less},
        {"x1a", "x2", std::weak_ordering::less, std::strong_ordering::less},
        {"a01", "a1", std::weak_ordering::equivalent, std::strong_ordering::less},
        {"A", "a", std::weak_ordering::equivalent, std::strong_ordering::less},
        {"0", "00", std::weak_ordering::equivalent, std::strong_ordering::less},
        {"abc", "ABD", std::weak_ordering::less, std::strong_ordering::greater},
        {"_a", "a", std::weak_ordering::less, std::strong_ordering::less},
        {"_a", "B", std::weak_ordering::less, std::strong_ordering::greater},
        {"a" + digits30, "a" + digits29, std::weak_ordering::greater, std::strong_ordering::less},
        {"a0000000000000000000001", "a1", std::weak_ordering::equivalent, std::strong_ordering::less},
        {"\xC3\xA9t\xC3\xA9", "zebra", std::weak_ordering::greater, std::strong_ordering::greater},
        {"z", "\x80", std::weak_ordering::less, std::strong_ordering::less},
        {"", "a", std::weak_ordering::less, std::strong_ordering::less},
        {"", "0", std::weak_ordering::less, std::strong_ordering::less},
        {"", "", std::weak_ordering::equivalent, std::strong_ordering::equal},
        {"a-1", "a1", std::weak_ordering::less, std::strong_ordering::less},   // hyphen before digit
        {"a1", "aa", std::weak_ordering::less, std::strong_ordering::less},    // digit before letter
        {"a00", "a0b", std::weak_ordering::less, std::strong_ordering::less},  // zero runs are equal, then length
        {"v1.10", "v1.9", std::weak_ordering::greater, std::strong_ordering::less},
        {"img007b", "IMG7a", std::weak_ordering::greater, std::strong_ordering::greater},
        {"a105", "a1005", std::weak_ordering::less, std::strong_ordering::greater},  // shared digits, then zeros
        {"photo-2024-01-0010", "photo-2024-01-009", std::weak_ordering::greater, std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_names_natural(c.a, c.b), c.natural) << c.a << " vs " << c.b;
        // Swapping the arguments must mirror the answer: 0 <=> less gives greater, and equivalent
        // stays as it is. A comparison without this symmetry would break std::sort.
        EXPECT_EQ(compare_names_natural(c.b, c.a), 0 <=> c.natural) << c.b << " vs " << c.a;
        EXPECT_EQ(compare_names_bytewise(c.a, c.b), c.bytewise) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_names_bytewise(c.b, c.a), 0 <=> c.bytewise) << c.b << " vs " << c.a;
    }
}

TEST(NameOrder, SortsListsBothWays) {
    const std::vector<std::string> names = {"x2", "B", "file10", "x1a", "_a", "a", "x", "file2", "x1", "\xC3\xA9"};
    EXPECT_EQ(sorted_natural(names),
              (std::vector<std::string>{"_a", "a", "B", "file2", "file10", "x", "x1", "x1a", "x2", "\xC3\xA9"}));
    EXPECT_EQ(sorted_bytewise(names),
              (std::vector<std::string>{"B", "_a", "a", "file10", "file2", "x", "x1", "x1a", "x2", "\xC3\xA9"}));
}

TEST(NameOrder, NumbersLongerThanAnyIntegerCompareByValue) {
    // Forty digits do not fit a 64-bit integer, so runs cannot be compared by converting them. The
    // second name holds 10^40, one more than the first, and the third is the first with a hundred
    // leading zeros.
    const std::string big = "n" + std::string(40, '9');
    const std::string bigger = "n1" + std::string(40, '0');
    const std::string padded = "n" + std::string(100, '0') + std::string(40, '9');
    EXPECT_TRUE(compare_names_natural(big, bigger) < 0);
    EXPECT_TRUE(compare_names_natural(big, padded) == 0);
    EXPECT_TRUE(compare_names_natural(padded, bigger) < 0);
}

// The natural order walked byte by byte, exactly as defined, to check the optimised one.
std::weak_ordering reference_natural(std::string_view a, std::string_view b) {
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    // Only ASCII capitals fold; the bytes of an accented letter pass through unchanged.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (digit(x) && digit(y)) {
            // Both runs are taken whole before their leading zeros are dropped. "007" against "12"
            // becomes "7" against "12", and the shorter one is the smaller number. A run of zeros
            // alone becomes empty, so "0" and "00" are equal.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            while (!ra.empty() && ra.front() == '0') ra.remove_prefix(1);
            while (!rb.empty() && rb.front() == '0') rb.remove_prefix(1);
            if (ra.size() != rb.size()) return ra.size() <=> rb.size();
            // With equal lengths and no leading zeros, comparing the digits as text gives their
            // numeric order.
            if (ra != rb) return ra.compare(rb) <=> 0;
            // Both positions move past the full runs, zeros included, so "a01b" and "a1b" go on
            // together at the b.
            i = ei;
            j = ej;
        } else {
            if (fold(x) != fold(y)) return fold(x) <=> fold(y);
            ++i;
            ++j;
        }
    }
    // The name that ran out first is less, because false orders before true; if both ended, they
    // are equivalent.
    return (i < a.size()) <=> (j < b.size());
}

TEST(NameOrder, AgreesWithTheByteByByteDefinition) {
    // A small alphabet makes long shared prefixes, digit runs with zeros and case pairs common.
    const std::string alphabet = "0019aAbB-_.\xC3\xA9";
    // The fixed seed repeats the same names on every run, so a failure can be reproduced. The
    // arithmetic is meant to wrap at 32 bits.
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    auto random_name = [&] {
        // The low bits of this kind of generator repeat after a few steps (the lowest simply
        // alternates), so they are shifted out before the remainder is taken.
        std::string name = (next() >> 8) % 2 ? "IMG_20240101_" : "";
        for (std::uint32_t n = (next() >> 8) % 12; n > 0; --n)
            name.push_back(alphabet[(next() >> 8) % alphabet.size()]);
        return name;
    };
    for (int i = 0; i < 200000; ++i) {
        const std::string a = random_name();
        // About one time in four the second name begins with the whole first one, which exercises
        // the case where one name ends inside the other.
        const std::string b = (next() >> 8) % 4 ? random_name() : a + random_name();
        ASSERT_EQ(compare_names_natural(a, b), reference_natural(a, b)) << a << " vs " << b;
    }
}

TEST(NameOrder, SortNamesGivesTheOneTotalOrder) {
    // Large enough to be sorted in parts on several threads; names are built to share
    // long prefixes, digit runs (some longer than 255 digits), case pairs and NUL bytes.
    std::uint32_t state = 777;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    const std::string_view pieces[] = {
        "IMG_", "img_", "0", "007", "12", "9", "a", "B", "-", "_", ".", "\xC3\xA9", std::string_view("\0", 1)};
    std::vector<std::string> storage;
    for (int i = 0; i < 100000; ++i) {
        std::string name;
        for (std::uint32_t n = next() % 7; n > 0; --n) name += pieces[next() % std::size(pieces)];
        // About one name in 500 gets a run of 250 to 259 equal digits, so lengths fall on both
        // sides of 255.
        if (next() % 500 == 0) name += std::string(250 + next() % 10, static_cast<char>('1' + next() % 9));
        storage.push_back(std::move(name));
    }
    // The views point into storage, so they are made only after it has stopped growing: a
    // reallocation could move the characters of short strings.
    std::vector<std::string_view> names(storage.begin(), storage.end());
    for (bool natural : {true, false}) {
        std::vector<std::string_view> expected = names;
        // Bytewise order settles natural ties, so only identical names compare equal. That leaves
        // one correct result, and the outcome of sort_names can be compared with it element by
        // element.
        std::sort(expected.begin(), expected.end(), [natural](std::string_view a, std::string_view b) {
            if (natural)
                if (const auto order = compare_names_natural(a, b); order != 0) return order < 0;
            return compare_names_bytewise(a, b) < 0;
        });
        std::vector<std::string_view> sorted = names;
        sort_names(sorted, natural);
        EXPECT_EQ(sorted, expected) << "natural " << natural;
    }
    // A list this short also checks the order when there is little to split: the empty name comes
    // first, and "File2" goes before "file2" because 'F' is the lower byte.
    std::vector<std::string_view> few = {"file10", "File2", "file2", ""};
    sort_names(few, true);
    EXPECT_EQ(few, (std::vector<std::string_view>{"", "File2", "file2", "file10"}));
}

FileEntry entry(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    return e;
}

FileEntry with_metadata(FileEntry e, std::optional<std::uint64_t> size, std::optional<FileTime> modified,
                        std::optional<FileTime> created = std::nullopt) {
    // An entry passed through here has metadata even when the size or time inside is empty, which
    // differs from an entry whose metadata was never read. The kind is copied so that both places
    // agree.
    e.metadata = EntryMetadata{size, modified, created, e.kind};
    return e;
}

// std::sort may reorder equal elements, so callers can expect one exact list only where
// compare_entries separates the names by itself.
std::vector<std::string> sorted_names(std::vector<FileEntry> entries, const SortSpec& spec) {
    std::sort(entries.begin(), entries.end(),
              [&spec](const FileEntry& a, const FileEntry& b) { return compare_entries(a, b, spec) < 0; });
    std::vector<std::string> names;
    for (const FileEntry& e : entries) names.emplace_back(e.name);
    return names;
}

TEST(EntryOrder, NaturalTiesBreakBytewiseAscendingInBothDirections) {
    const std::vector<FileEntry> entries = {entry("a1"), entry("a"), entry("a01"), entry("A"), entry("b")};
    SortSpec spec;
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"A", "a", "a01", "a1", "b"}));
    spec.descending = true;
    // Descending reverses the natural order, but tied pairs keep their ascending bytes: "a01"
    // still comes before "a1", and "A" before "a".
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"b", "a01", "a1", "A", "a"}));
    spec.natural = false;
    // Without natural order there are no ties between these names, so the whole bytewise list is
    // reversed.
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"b", "a1", "a01", "a", "A"}));
}

TEST(EntryOrder, ModifiedPutsUnknownTimesLastInBothDirections) {
    // "new" and "newer" share their first time field, so the second one, 5 against 6, must decide.
    // "no_time" has metadata without a time and the unread entries have none at all; both sorts
    // treat them alike, by ascending name at the end.
    const std::vector<FileEntry> entries = {
        with_metadata(entry("old"), 1, FileTime{100, 0}),         entry("unread_b"),
        with_metadata(entry("new"), 1, FileTime{200, 5}),         with_metadata(entry("no_time"), 1, std::nullopt),
        with_metadata(entry("newer"), 1, FileTime{200, 6}),       entry("unread_a"),
        with_metadata(entry("before_epoch"), 1, FileTime{-5, 0}),
    };
    SortSpec spec{.key = SortKey::modified};
    EXPECT_EQ(sorted_names(entries, spec),
              (std::vector<std::string>{"before_epoch", "old", "new", "newer", "no_time", "unread_a", "unread_b"}));
    spec.descending = true;
    EXPECT_EQ(sorted_names(entries, spec),
              (std::vector<std::string>{"newer", "new", "old", "before_epoch", "no_time", "unread_a", "unread_b"}));
}

TEST(EntryOrder, CreatedUsesOnlyTheBirthTime) {
    // Modified times run a, b, c, so falling back to them would change the result. The birth times
    // are 300, none and 100, which puts c first and b last.
    const std::vector<FileEntry> entries = {
        with_metadata(entry("a"), 1, FileTime{1, 0}, FileTime{300, 0}),
        with_metadata(entry("b"), 1, FileTime{2, 0}, std::nullopt),
        with_metadata(entry("c"), 1, FileTime{3, 0}, FileTime{100, 0}),
    };
    EXPECT_EQ(sorted_names(entries, SortSpec{.key = SortKey::created}), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(EntryOrder, SizeWithFoldersFirst) {
    FileEntry counted_big = entry("Big", EntryKind::directory);
    counted_big.content_size = 5000;
    FileEntry counted_small = entry("small", EntryKind::directory);
    counted_small.content_size = 10;
    // A directory's own metadata size never counts: only its counted contents do.
    FileEntry uncounted = with_metadata(entry("uncounted", EntryKind::directory), 4096, FileTime{1, 0});
    const std::vector<FileEntry> entries = {
        with_metadata(entry("z.bin"), 7, FileTime{1, 0}),
        uncounted,
        entry("unread.txt"),
        counted_big,
        with_metadata(entry("a.bin"), 9000, FileTime{1, 0}),
        counted_small,
        with_metadata(entry("link", EntryKind::symlink), 7, FileTime{1, 0}),
    };
    // Folders order by counted contents, 10 before 5000, and the uncounted one closes their group.
    // Among the rest, "link" and "z.bin" tie at 7 bytes and go by name, and the unread file comes
    // last.
    SortSpec spec{.folders_first = true, .key = SortKey::size};
    EXPECT_EQ(sorted_names(entries, spec),
              (std::vector<std::string>{"small", "Big", "uncounted", "link", "z.bin", "a.bin", "unread.txt"}));
    spec.descending = true;
    // Known sizes turn round inside each group, but the folder group stays in front, unknown sizes
    // stay last in their group, and the 7-byte tie still reads "link", "z.bin".
    EXPECT_EQ(sorted_names(entries, spec),
              (std::vector<std::string>{"Big", "small", "uncounted", "a.bin", "link", "z.bin", "unread.txt"}));
}

TEST(EntryOrder, KindInBothDirectionsWithNamesAlwaysAscending) {
    const std::vector<FileEntry> entries = {
        entry("pipe", EntryKind::other), entry("b", EntryKind::file), entry("dir2", EntryKind::directory),
        entry("ln", EntryKind::symlink), entry("a", EntryKind::file), entry("Dir1", EntryKind::directory),
    };
    // Ascending order is folders, files, links, then other. Descending reverses these groups while
    // the names within each still ascend.
    SortSpec spec{.key = SortKey::kind};
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"Dir1", "dir2", "a", "b", "ln", "pipe"}));
    spec.descending = true;
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"pipe", "ln", "a", "b", "Dir1", "dir2"}));
}

// The Kind column shows a category for files and folders that have one: the sort keeps
// each category together, in the categories' order, between plain folders and plain files.
TEST(EntryOrder, KindSortsByWhatTheKindColumnShows) {
    const std::vector<FileEntry> entries = {
        entry("b.jpg"),
        entry("notes"),
        entry("a.zip"),
        entry("z.pdf"),
        entry("a.png"),
        entry("Tools.app", EntryKind::directory),
        entry("c.pdf"),
        entry("ln", EntryKind::symlink),
        entry("plain", EntryKind::directory),
    };
    SortSpec spec{.key = SortKey::kind};
    // The name decides inside a category, not the extension, so "a.png" goes before "b.jpg".
    // "notes" has no category and follows the files that have one; "Tools.app" is a directory but
    // sorts after the plain folder.
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"plain", "Tools.app", "c.pdf", "z.pdf", "a.png",
                                                                     "b.jpg", "a.zip", "notes", "ln"}));
    spec.descending = true;
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"ln", "notes", "a.zip", "a.png", "b.jpg", "c.pdf",
                                                                     "z.pdf", "Tools.app", "plain"}));
}

TEST(EntryOrder, FoldersFirstIgnoresTheDirection) {
    const std::vector<FileEntry> entries = {entry("b"), entry("z", EntryKind::directory), entry("a"),
                                            entry("c", EntryKind::directory)};
    SortSpec spec{.descending = true, .folders_first = true};
    // The direction still applies inside each group, which is why z comes before c and b before a.
    EXPECT_EQ(sorted_names(entries, spec), (std::vector<std::string>{"z", "c", "b", "a"}));
}

TEST(SortWords, RoundTrip) {
    for (auto key : {SortKey::name, SortKey::modified, SortKey::created, SortKey::size, SortKey::kind})
        EXPECT_EQ(sort_key_from_word(sort_key_word(key)), key);
    for (auto mode : {GroupMode::none, GroupMode::kind, GroupMode::category, GroupMode::modified, GroupMode::size,
                      GroupMode::initial})
        EXPECT_EQ(group_mode_from_word(group_mode_word(mode)), mode);
    EXPECT_EQ(sort_key_word(SortKey::modified), "modified");
    EXPECT_EQ(group_mode_word(GroupMode::initial), "initial");
    // Words match by exact case, and an unknown or empty one gives no value instead of a default.
    EXPECT_FALSE(sort_key_from_word("Name").has_value());
    EXPECT_FALSE(group_mode_from_word("").has_value());
}

}  // namespace
