#pragma once

#include <absl/container/flat_hash_set.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/rename_pattern.h"

// The rule engine of batch renaming: from a rule record and the items of a batch to the
// name each item would get, and the name helpers that single renames share with it.
// Pure functions: no I/O and no state between calls.
namespace quillon {

// Where a Add rule inserts its text.
enum class AddPosition : std::uint8_t { before_name = 0, after_name = 1, at_index = 2 };

// What a Format rule builds the name from, besides its text.
enum class FormatContent : std::uint8_t { counter = 0, date = 1, date_and_counter = 2 };

// Which of an item's dates a Format rule writes.
enum class DateSource : std::uint8_t { modified = 0, created = 1, photo_taken = 2 };

// How a date is written: YYYY-MM-DD, YYYYMMDD, or YYYY-MM-DD HH.MM.
enum class DateStyle : std::uint8_t { dashed = 0, compact = 1, dashed_with_time = 2 };

// What the clean-up does with spaces and underscores.
enum class SpaceStyle : std::uint8_t {
    keep = 0,
    spaces_to_underscores = 1,
    spaces_to_hyphens = 2,
    underscores_to_spaces = 3
};

// The part of each name that the rule changes.
enum class ApplyScope : std::uint8_t { name = 0, extension = 1, name_and_extension = 2 };

// Which items of the batch the rule takes part in.
enum class IncludeFilter : std::uint8_t { files_and_folders = 0, files_only = 1, folders_only = 2 };

// A letter-case conversion.
enum class LetterCase : std::uint8_t { keep = 0, lower = 1, upper = 2, title = 3, sentence = 4 };

// Replace the matches of the find pattern (the pattern itself is RenameRules::pattern).
struct RenameReplace {
    std::string find;
    std::string replace_with;
    bool match_case = false;
    bool regex = false;  // find is a regular expression and the replacement may name its groups
    Occurrence occurrence = Occurrence::all;
};

// Insert a text into the name.
struct RenameAdd {
    std::string text;
    AddPosition position = AddPosition::before_name;
    std::uint64_t index = 0;  // characters, for AddPosition::at_index
    bool from_end = false;
};

// Build the name from a text, a counter and a date, or from a custom pattern of tokens.
struct RenameFormat {
    std::string text;
    std::string separator;
    std::string pattern;  // "{name}", "{n}", "{date}" and "{folder}" tokens; empty for none
    std::uint64_t start = 1;
    std::uint64_t step = 1;
    std::optional<std::uint8_t> digits;  // absent: as many as the largest number needs
    bool text_last = false;
    bool restart_per_folder = false;
    FormatContent content = FormatContent::counter;
    DateSource date_source = DateSource::modified;
    DateStyle date_style = DateStyle::dashed;
};

// Give each item, by position, a name from a list.
struct RenameNames {
    std::vector<std::string> names;
};

using RenameMode = std::variant<RenameReplace, RenameAdd, RenameFormat, RenameNames>;

// A whole batch-rename rule. Every text is UTF-8 in NFC.
struct RenameRules {
    RenameMode mode = RenameReplace{};
    bool join_spaces = false;
    bool trim = false;
    SpaceStyle spaces = SpaceStyle::keep;
    ApplyScope apply_to = ApplyScope::name;
    IncludeFilter include = IncludeFilter::files_and_folders;
    LetterCase letter_case = LetterCase::keep;
    LetterCase extension_case = LetterCase::keep;
    // Built by the caller from the Replace fields (RenamePattern::compile); absent when
    // the find text is empty or does not compile.
    std::optional<RenamePattern> pattern;
};

// A point in local calendar time, converted by the caller with the user's time zone.
struct LocalStamp {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1 to 12
    std::uint8_t day = 1;
    std::uint8_t hour = 0;  // 0 to 23
    std::uint8_t minute = 0;

    friend constexpr auto operator<=>(const LocalStamp&, const LocalStamp&) = default;
};

// How far reading an item's capture date has come.
enum class PhotoDateState : std::uint8_t { unknown = 0, reading = 1, absent = 2, found = 3 };

// An item's capture date, as far as it is known.
struct PhotoDate {
    PhotoDateState state = PhotoDateState::unknown;
    LocalStamp taken;  // meaningful only when found

    static constexpr PhotoDate found_at(LocalStamp stamp) { return {PhotoDateState::found, stamp}; }
    friend constexpr bool operator==(const PhotoDate&, const PhotoDate&) = default;
};

// One item of a batch, in the order the caller wants them numbered.
struct RenameItem {
    std::optional<std::uint64_t> size;
    std::string name;  // the file system's bytes, not necessarily UTF-8
    std::string folder_name;
    std::uint64_t folder = 0;  // index into the batch's folders (and its name sets)
    std::optional<LocalStamp> modified;
    std::optional<LocalStamp> created;
    PhotoDate photo;
    bool is_folder = false;
};

// The names present in one folder, each as lossy UTF-8 in NFC.
using FolderNameSet = absl::flat_hash_set<std::string>;

// Why an item cannot be renamed as the rule says.
enum class ProblemKind : std::uint8_t {
    empty = 0,
    invalid = 1,
    too_long = 2,
    duplicate = 3,
    taken = 4,
    unreadable = 5
};

// The warnings of an item that will be renamed.
struct RenameWarnings {
    bool hidden = false;             // the new name starts with '.', the old one does not
    bool extension_changes = false;  // beyond ASCII letter case
    bool date_fallback = false;      // the modified date stands in for a date the item lacks
    bool date_pending = false;       // the modified date stands in until the photo date is read

    bool any() const { return hidden || extension_changes || date_fallback || date_pending; }
    friend bool operator==(const RenameWarnings&, const RenameWarnings&) = default;
};

// What happens to one row of the batch.
struct RowStatus {
    enum class Kind : std::uint8_t { rename = 0, unchanged = 1, left_out = 2, problem = 3 };

    Kind kind = Kind::unchanged;
    RenameWarnings warnings;                   // for rename
    ProblemKind problem = ProblemKind::empty;  // for problem

    static RowStatus rename(RenameWarnings warnings) { return {Kind::rename, warnings, ProblemKind::empty}; }
    static RowStatus unchanged() { return {Kind::unchanged, {}, ProblemKind::empty}; }
    static RowStatus left_out() { return {Kind::left_out, {}, ProblemKind::empty}; }
    static RowStatus problem_of(ProblemKind problem) { return {Kind::problem, {}, problem}; }
    friend bool operator==(const RowStatus&, const RowStatus&) = default;
};

// The outcome for one item, in item order.
struct PreviewRow {
    std::string new_name;
    std::size_t change_start = 0;  // byte offsets into new_name, on character boundaries
    std::size_t change_end = 0;
    RowStatus status;
};

// All rows of a batch and how many there are of each kind.
struct RenamePreview {
    std::vector<PreviewRow> rows;
    std::size_t to_rename = 0;
    std::size_t unchanged = 0;  // unchanged and left out
    std::size_t problems = 0;
    std::size_t with_warnings = 0;
};

// Every item's new name and status under `rules`. `folder_names[i]` holds the names now
// in folder i; a folder without a set counts as empty. Never fails: each difficulty of
// an item is its row's status.
RenamePreview expand_rename_template(const RenameRules& rules, std::span<const RenameItem> items,
                                     std::span<const FolderNameSet> folder_names);

// A name cut into its stem and its extension (without the dot between them).
struct NameParts {
    std::string_view stem;
    std::string_view extension;  // empty when the name has none
};

// The stem and extension of `name`; folders and names such as ".bashrc" or "name." have
// no extension, and compressed tar archives keep "tar.gz" and the like whole.
NameParts split_name_extension(std::string_view name, bool is_folder);

// `text` in the letter case `letter_case`, with full Unicode case mappings.
std::string apply_letter_case(std::string_view text, LetterCase letter_case);

// The NFC form of `text`; pure ASCII is copied without consulting the normaliser.
std::string normalize_unicode(std::string_view text);

// Whether `name` can name an item: not empty, not "." or "..", and without '/', '\' or NUL.
bool is_valid_name(std::string_view name);

}  // namespace quillon
