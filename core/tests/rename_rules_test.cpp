/*
 * Runs rename rules over in-memory items through expand_rename_template and checks the preview:
 * new name, status and changed span per row, and the counts for the batch. A test fills a
 * RenameRules with one mode (format, replace, add or names) and optional clean-up and scope
 * settings, then passes it to run together with the items. Where clashes with other names matter
 * it also passes folder name sets, which an item's folder number picks by position. The closing
 * tests call the name splitting, letter case, normalizing and validity helpers directly.
 */
#include "core/rename_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Kind = RowStatus::Kind;

// Items land in folder 0 unless told otherwise, so two items given the same new name clash by
// default; a test that wants them apart passes another number.
RenameItem file(std::string name, std::uint64_t folder = 0) {
    RenameItem item;
    item.name = std::move(name);
    item.folder = folder;
    item.folder_name = folder == 0 ? "Photos" : "Other";
    return item;
}

// The flag changes how the name is split: a folder has no extension, so all of "dir.d" is replaced
// when it is renamed.
RenameItem folder_item(std::string name) {
    RenameItem item = file(std::move(name));
    item.is_folder = true;
    return item;
}

std::vector<RenameItem> files(std::initializer_list<const char*> names) {
    std::vector<RenameItem> items;
    for (const char* name : names) items.push_back(file(name));
    return items;
}

std::vector<std::string> new_names(const RenamePreview& preview) {
    std::vector<std::string> names;
    for (const PreviewRow& row : preview.rows) names.push_back(row.new_name);
    return names;
}

RenamePreview run(const RenameRules& rules, const std::vector<RenameItem>& items,
                  const std::vector<FolderNameSet>& sets = {}) {
    return expand_rename_template(rules, items, sets);
}

RenameRules replace_rules(std::string find, std::string with, bool regex = false, bool match_case = false,
                          Occurrence occurrence = Occurrence::all) {
    RenameRules rules;
    // The braces take match_case before regex, the opposite of this function's and compile's
    // parameters. All are bool, so a swapped pair would still compile.
    rules.mode = RenameReplace{find, with, match_case, regex, occurrence};
    auto pattern = RenamePattern::compile(find, regex, match_case);
    // The message is evaluated just when the check fails, so error() is not read from a result
    // that holds a pattern.
    EXPECT_TRUE(pattern.has_value()) << pattern.error().message;
    // The search uses this compiled pattern, not the text stored in the mode; without it a replace
    // rule changes nothing. The dereferenced value is itself optional and is empty for an empty
    // find.
    if (pattern) rules.pattern = *pattern;
    return rules;
}

RenameRules format_rules(RenameFormat format) {
    RenameRules rules;
    rules.mode = std::move(format);
    return rules;
}

// Leaves content, start and step at their defaults, which give the text followed by a counter from
// 1 in steps of 1.
RenameFormat holiday() {
    RenameFormat format;
    format.text = "Holiday";
    format.separator = " ";
    return format;
}

// ---- Format ----

TEST(RenameFormat, TextSeparatorAndCounterWithAutomaticDigits) {
    EXPECT_EQ(new_names(run(format_rules(holiday()), files({"a.txt", "b.txt"}))),
              (std::vector<std::string>{"Holiday 1.txt", "Holiday 2.txt"}));

    // The largest counter sets the width for the whole batch: ten items end at 10, so the first is
    // padded to 01. With two items, as above, one digit is enough.
    std::vector<RenameItem> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(file("f" + std::to_string(i) + ".txt"));
    auto names = new_names(run(format_rules(holiday()), ten));
    EXPECT_EQ(names.front(), "Holiday 01.txt");
    EXPECT_EQ(names.back(), "Holiday 10.txt");

    RenameFormat spaced = holiday();
    // The last of ten items gets 5 + 9 * 10 = 95, so the width is two digits again and the first
    // number becomes 05.
    spaced.start = 5;
    spaced.step = 10;
    names = new_names(run(format_rules(spaced), ten));
    EXPECT_EQ(names.front(), "Holiday 05.txt");
    EXPECT_EQ(names.back(), "Holiday 95.txt");

    RenameFormat last = holiday();
    // With the text last the counter leads, and an empty separator joins the two directly.
    last.text_last = true;
    last.separator = "";
    last.digits = 0;
    EXPECT_EQ(new_names(run(format_rules(last), files({"a.txt"}))), std::vector<std::string>{"1Holiday.txt"});
}

TEST(RenameFormat, CustomPatternTokens) {
    RenameFormat format;
    // A custom pattern takes the place of the text, separator and counter layout. The extension is
    // no part of it and is put back afterwards.
    format.pattern = "{folder} {n}";
    format.digits = 3;
    std::vector<RenameItem> items{file("x.jpg"), file("y.jpg")};
    EXPECT_EQ(new_names(run(format_rules(format), items)),
              (std::vector<std::string>{"Photos 001.jpg", "Photos 002.jpg"}));

    format.pattern = "{name}-{date}";
    format.date_style = DateStyle::compact;
    RenameItem photo = file("IMG_4711.jpg");
    photo.modified = LocalStamp{2023, 7, 4, 9, 5};
    auto preview = run(format_rules(format), {photo});
    EXPECT_EQ(preview.rows[0].new_name, "IMG_4711-20230704.jpg");
    EXPECT_EQ(preview.rows[0].status, RowStatus::rename({}));

    // Tokens inside the name or folder name are not filled in again.
    format.pattern = "{name} {folder} {n}";
    RenameItem braces = file("Notes {n}{date}.txt");
    braces.folder_name = "{name}";
    EXPECT_EQ(run(format_rules(format), {braces}).rows[0].new_name, "Notes {n}{date} {name} 001.txt");

    // Other braces stay; a missing date gives nothing.
    format.pattern = "{x}{{date}{name}}{";
    photo.modified.reset();
    // Read left to right: {x} is no known token and stays, the next { is plain text, {date} gives
    // nothing, {name} gives IMG_4711, and the closing } and { stay. The extension then follows the
    // last brace.
    EXPECT_EQ(run(format_rules(format), {photo}).rows[0].new_name, "{x}{IMG_4711}{.jpg");
}

TEST(RenameFormat, DateStylesAndSources) {
    RenameItem item = file("a.txt");
    // Year, month, day, hour and minute are padded, so year 987 becomes 0987 and the 3rd becomes
    // 03.
    item.modified = LocalStamp{987, 12, 3, 7, 9};
    item.created = LocalStamp{2001, 2, 3, 23, 59};
    struct Case {
        DateSource source;
        DateStyle style;
        const char* expected;
    } cases[] = {
        {DateSource::modified, DateStyle::dashed, "0987-12-03.txt"},
        {DateSource::modified, DateStyle::compact, "09871203.txt"},
        {DateSource::created, DateStyle::dashed_with_time, "2001-02-03 23.59.txt"},
    };
    for (const Case& c : cases) {
        RenameFormat format;
        format.content = FormatContent::date;
        format.date_source = c.source;
        format.date_style = c.style;
        EXPECT_EQ(run(format_rules(format), {item}).rows[0].new_name, c.expected);
    }

    RenameFormat both = holiday();
    // The parts come as text, date, counter. The separator goes between parts, so the dashes
    // inside the date stay as they are.
    both.content = FormatContent::date_and_counter;
    both.separator = "_";
    EXPECT_EQ(run(format_rules(both), {item}).rows[0].new_name, "Holiday_0987-12-03_1.txt");
}

TEST(RenameFormat, DateFallbackAndPendingWarnings) {
    RenameFormat format;
    format.content = FormatContent::date;
    format.date_source = DateSource::photo_taken;
    const LocalStamp modified{2020, 1, 2, 3, 4};

    RenameItem item = file("p.jpg");
    item.modified = modified;
    // While the photo date is unknown or still being read, the modified date stands in and the row
    // is marked pending. Once the photo is known to have no date, the same name is marked as a
    // fallback instead. With no modified date either, nothing is left before the extension and the
    // row becomes a problem.
    struct Case {
        PhotoDateState state;
        bool has_modified;
        const char* name;
        RowStatus status;
    } cases[] = {
        {PhotoDateState::unknown, true, "2020-01-02.jpg", RowStatus::rename({.date_pending = true})},
        {PhotoDateState::reading, true, "2020-01-02.jpg", RowStatus::rename({.date_pending = true})},
        {PhotoDateState::absent, true, "2020-01-02.jpg", RowStatus::rename({.date_fallback = true})},
        {PhotoDateState::found, true, "2022-08-09.jpg", RowStatus::rename({})},
        {PhotoDateState::absent, false, ".jpg", RowStatus::problem_of(ProblemKind::empty)},
    };
    for (const Case& c : cases) {
        // The 2022 stamp is set in all the cases, but it may show up just for the found state; a
        // name with 2022 in another case would mean the state was ignored.
        item.photo = {c.state, LocalStamp{2022, 8, 9, 0, 0}};
        item.modified = c.has_modified ? std::optional(modified) : std::nullopt;
        const auto preview = run(format_rules(format), {item});
        EXPECT_EQ(preview.rows[0].new_name, c.name);
        EXPECT_EQ(preview.rows[0].status, c.status) << c.name;
    }

    // Created falls back to modified; a counter-only rule never reads dates.
    format.date_source = DateSource::created;
    item.modified = modified;
    EXPECT_EQ(run(format_rules(format), {item}).rows[0].status, RowStatus::rename({.date_fallback = true}));
    format.content = FormatContent::counter;
    item.photo.state = PhotoDateState::reading;
    EXPECT_EQ(run(format_rules(format), {item}).rows[0].status, RowStatus::rename({}));
}

TEST(RenameFormat, FilesOnlyLeavesFoldersOutWithoutANumber) {
    RenameFormat format = holiday();
    RenameRules rules = format_rules(format);
    rules.include = IncludeFilter::files_only;
    const auto preview = run(rules, {file("a.txt"), folder_item("dir.d"), file("b.txt")});
    EXPECT_EQ(new_names(preview), (std::vector<std::string>{"Holiday 1.txt", "dir.d", "Holiday 2.txt"}));
    EXPECT_EQ(preview.rows[1].status, RowStatus::left_out());
    // A row that is left out has an empty changed span, so nothing in it is marked as new.
    EXPECT_EQ(preview.rows[1].change_end, 0u);
    EXPECT_EQ(preview.to_rename, 2u);
    // The count of unchanged rows takes in those left out by the filter.
    EXPECT_EQ(preview.unchanged, 1u);

    rules.include = IncludeFilter::folders_only;
    EXPECT_EQ(new_names(run(rules, {file("a.txt"), folder_item("dir.d")})),
              (std::vector<std::string>{"a.txt", "Holiday 1"}));
}

TEST(RenameFormat, RestartPerFolderAndSaturatingCounters) {
    RenameFormat format = holiday();
    format.restart_per_folder = true;
    // Each folder keeps its own counter, so items of two folders may alternate. Restarting
    // whenever the folder changes from one row to the next would give 1 four times.
    EXPECT_EQ(new_names(run(format_rules(format), {file("a", 0), file("b", 1), file("c", 0), file("d", 1)})),
              (std::vector<std::string>{"Holiday 1", "Holiday 1", "Holiday 2", "Holiday 2"}));

    format.restart_per_folder = false;
    // The first counter is the maximum less 1. Adding the step would overflow, so the second stops
    // at the maximum and the third stays there instead of wrapping round to a small number.
    format.start = std::numeric_limits<std::uint64_t>::max() - 1;
    format.step = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_EQ(new_names(run(format_rules(format), files({"a", "b", "c"}))),
              (std::vector<std::string>{"Holiday 18446744073709551614", "Holiday 18446744073709551615",
                                        "Holiday 18446744073709551615"}));
}

TEST(RenameFormat, EmptyTextAndNoDateIsAnEmptyName) {
    RenameFormat format;
    format.content = FormatContent::date;
    const auto preview = run(format_rules(format), files({"a.txt"}));
    // The name shown is still what the rule produced, but it is reported as empty rather than
    // accepted as a hidden file called ".txt".
    EXPECT_EQ(preview.rows[0].new_name, ".txt");
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::empty));
    EXPECT_EQ(preview.problems, 1u);
}

// ---- Replace, Add, Names ----

TEST(RenameReplace, OccurrencesRegexAndLiteralFinds) {
    // The group case matches "ab1" in "ab12" and leaves the 2. ${word} and $word give ab, $2 gives
    // 1, $$ gives a dollar sign. $3 took no part, $9 does not exist, and $1a is read as a group
    // named 1a, so these give nothing; $- is no reference and stays. In "aéb", a* matches the a,
    // and the empty match right after it is skipped, so the result starts with one dash, not two.
    struct Case {
        const char* name;
        RenameRules rules;
        const char* expected;
    } cases[] = {
        {"Banana", replace_rules("a", "o", false, false, Occurrence::last), "Banano"},
        {"Banana", replace_rules("a", "o", false, false, Occurrence::first), "Bonana"},
        {"Banana", replace_rules("a", "o"), "Bonono"},
        {"BANANA", replace_rules("a", "o"), "BoNoNo"},
        {"BANANA", replace_rules("a", "o", false, true), "BANANA"},
        {"track7", replace_rules("(\\d+)", "#$1", true), "track#7"},
        {"track7", replace_rules("(\\d+)", "#$1"), "track7"},
        {"a(\\d+)b", replace_rules("(\\d+)", "#$1"), "a#$1b"},
        {"a.b.txt", replace_rules(".", "-"), "a-b.txt"},
        {"a.b.txt", replace_rules(".", "-", true), "---.txt"},
        // Group references: named, braced, dollar, missing, not taking part, no name.
        {"ab12", replace_rules("(?P<word>[a-z]+)(\\d)?(x)?", "${word}:$2:$3:$$:$9:$word:$1a:$-", true),
         "ab:1::$::ab::$-2"},
        {"ab", replace_rules("(a)", "${1", true), "${1b"},
        // Empty matches: not where the previous match ended, one character at a time.
        {"abc", replace_rules("x*", "-", true), "-a-b-c-"},
        {"aéb", replace_rules("a*", "-", true), "-é-b-"},
        {"été", replace_rules("É", "e"), "ete"},
        // Later searches still see the text before them: '^' holds only at the start.
        {"aaa", replace_rules("^a", "-", true), "-aa"},
        {"ab ab", replace_rules("\\bab", "X", true), "X X"},
    };
    for (const Case& c : cases) {
        const auto preview = run(c.rules, files({c.name}));
        EXPECT_EQ(preview.rows[0].new_name, c.expected) << c.name << " " << std::get<RenameReplace>(c.rules.mode).find;
    }
}

TEST(RenameReplace, EmptyOrInvalidFindChangesNothing) {
    // There are two levels to the result: an empty find succeeds but holds no pattern, while a
    // broken regex is an error. The same "(" is fine as literal text.
    EXPECT_FALSE(RenamePattern::compile("", true, false).value().has_value());
    EXPECT_FALSE(RenamePattern::compile("(", true, false).has_value());
    EXPECT_TRUE(RenamePattern::compile("(", false, false).has_value());

    // The nested repeats multiply to 100 * 100 * 100 * 100 copies of one letter, so the pattern is
    // refused although its syntax is correct.
    const auto oversized = RenamePattern::compile("((((a{100}){100}){100}){100})", true, false);
    ASSERT_FALSE(oversized.has_value());
    EXPECT_FALSE(oversized.error().message.empty());
    EXPECT_FALSE(RenamePattern::compile("(", true, false).error().too_large);
    // too_large separates a valid pattern that grows beyond the limit from a syntax error such as
    // "(", where the flag stays false.
    const auto too_large = RenamePattern::compile("\\pL{1000}", true, false);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_TRUE(too_large.error().too_large);

    RenameRules rules;
    // The mode is set without a compiled pattern, so "a(b" keeps its name even though it contains
    // the text to find.
    rules.mode = RenameReplace{"(", "x", false, true, Occurrence::all};
    const auto preview = run(rules, files({"a(b", "c"}));
    EXPECT_EQ(new_names(preview), (std::vector<std::string>{"a(b", "c"}));
    EXPECT_EQ(preview.unchanged, 2u);
}

TEST(RenameAdd, InsertionPoints) {
    // The index counts within the stem "abcd": 2 from the end lands between b and c. An index past
    // either end is clamped, so 10 goes to the end, or to the start when counted from the end.
    struct Case {
        AddPosition position;
        std::uint64_t index;
        bool from_end;
        const char* expected;
    } cases[] = {
        {AddPosition::before_name, 0, false, "xabcd.txt"}, {AddPosition::after_name, 0, false, "abcdx.txt"},
        {AddPosition::at_index, 2, true, "abxcd.txt"},     {AddPosition::at_index, 10, false, "abcdx.txt"},
        {AddPosition::at_index, 10, true, "xabcd.txt"},    {AddPosition::at_index, 1, false, "axbcd.txt"},
    };
    for (const Case& c : cases) {
        RenameRules rules;
        rules.mode = RenameAdd{"x", c.position, c.index, c.from_end};
        EXPECT_EQ(run(rules, files({"abcd.txt"})).rows[0].new_name, c.expected);
    }
    RenameRules rules;
    // The index counts characters, not bytes. One from the end is before the last é, which takes
    // two bytes; counting bytes would cut it in half.
    rules.mode = RenameAdd{"-", AddPosition::at_index, 1, true};
    EXPECT_EQ(run(rules, files({"ébé"})).rows[0].new_name, "éb-é");
}

TEST(RenameNames, ItemsBeyondTheListKeepTheirName) {
    RenameRules rules;
    // The texts pair with the items by position and replace the stem, so the extensions stay. The
    // third item has no text and counts as unchanged rather than empty.
    rules.mode = RenameNames{{"one", "two"}};
    const auto preview = run(rules, files({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(new_names(preview), (std::vector<std::string>{"one.txt", "two.txt", "c.txt"}));
    EXPECT_EQ(preview.rows[2].status, RowStatus::unchanged());
}

// ---- Clean-up, scopes and warnings ----

TEST(RenameCleanUp, SpacesJoinTrimAndCase) {
    // Spaces are converted before runs are joined: in the hyphen case both leading spaces have
    // already become hyphens, so join finds nothing to shorten. With spaces kept, join turns a run
    // into one space but does not remove it at the ends; that is left to trim.
    struct Case {
        SpaceStyle spaces;
        bool join;
        bool trim;
        LetterCase letter_case;
        const char* expected;
    } cases[] = {
        {SpaceStyle::spaces_to_underscores, false, false, LetterCase::keep, "__my__FIRST_trip_.txt"},
        {SpaceStyle::spaces_to_hyphens, true, false, LetterCase::keep, "--my--FIRST-trip-.txt"},
        {SpaceStyle::keep, true, false, LetterCase::keep, " my FIRST trip .txt"},
        {SpaceStyle::keep, true, true, LetterCase::lower, "my first trip.txt"},
        {SpaceStyle::keep, false, false, LetterCase::sentence, "  My  first trip .txt"},
    };
    for (const Case& c : cases) {
        RenameRules rules;
        rules.spaces = c.spaces;
        rules.join_spaces = c.join;
        rules.trim = c.trim;
        rules.letter_case = c.letter_case;
        EXPECT_EQ(run(rules, files({"  my  FIRST trip .txt"})).rows[0].new_name, c.expected);
    }
    RenameRules rules;
    rules.spaces = SpaceStyle::underscores_to_spaces;
    rules.trim = true;
    // Trimming must follow the conversion, or the space made from the last underscore would stay
    // behind. It also removes the ideographic and no-break spaces, not just the ASCII one.
    EXPECT_EQ(run(rules, files({"\u3000a_b_\u00a0.txt"})).rows[0].new_name, "a b.txt");
}

TEST(RenameScope, ExtensionWarnings) {
    RenameRules upper;
    upper.apply_to = ApplyScope::extension;
    upper.letter_case = LetterCase::upper;
    auto preview = run(upper, files({"photo.jpeg"}));
    EXPECT_EQ(preview.rows[0].new_name, "photo.JPEG");
    // Changing just the letter case of an extension does not count as a different extension, so
    // there is no warning.
    EXPECT_EQ(preview.rows[0].status, RowStatus::rename({}));
    EXPECT_EQ(preview.with_warnings, 0u);

    RenameRules shorter = replace_rules("jpeg", "jpg");
    shorter.apply_to = ApplyScope::extension;
    preview = run(shorter, files({"photo.jpeg"}));
    EXPECT_EQ(preview.rows[0].new_name, "photo.jpg");
    EXPECT_EQ(preview.rows[0].status, RowStatus::rename({.extension_changes = true}));
    // A row with a warning is still renamed; the warning is counted separately from problems.
    EXPECT_EQ(preview.with_warnings, 1u);

    RenameRules whole = replace_rules("tar.gz", "zip");
    whole.apply_to = ApplyScope::name_and_extension;
    // In this scope the find text may cross dots, and the old extension is the pair "tar.gz", so
    // "zip" counts as a change.
    preview = run(whole, files({"backup.tar.gz"}));
    EXPECT_EQ(preview.rows[0].new_name, "backup.zip");
    EXPECT_EQ(preview.rows[0].status, RowStatus::rename({.extension_changes = true}));

    // The extension scope gives an extensionless item one; folders never warn.
    RenameRules add;
    add.apply_to = ApplyScope::extension;
    add.mode = RenameAdd{"bak", AddPosition::after_name, 0, false};
    preview = run(add, {file("notes"), folder_item("dir")});
    // The dot is supplied along with the new extension; the rule adds just "bak".
    EXPECT_EQ(new_names(preview), (std::vector<std::string>{"notes.bak", "dir.bak"}));
    EXPECT_EQ(preview.rows[0].status, RowStatus::rename({.extension_changes = true}));
    EXPECT_EQ(preview.rows[1].status, RowStatus::rename({}));

    // The extension case applies to the final extension only.
    RenameRules extension_case;
    extension_case.extension_case = LetterCase::lower;
    EXPECT_EQ(run(extension_case, files({"IMG.JPG"})).rows[0].new_name, "IMG.jpg");
}

TEST(RenameProblems, EmptyInvalidAndTooLongNames) {
    // In Names mode a text of nothing but dots, or nothing but blanks, counts as empty, while ".
    // ." mixes the two and passes with the hidden warning. Going from ".a" to ".b" gives no such
    // warning, since the item was hidden already.
    struct Case {
        const char* name;
        std::vector<std::string> names;  // Names mode texts
        RowStatus status;
    };
    // 251 bytes plus the 4 of ".txt" make 255, the longest name accepted; one more letter makes
    // 256. The length covers the extension too.
    const std::string long_stem(251, 'x');
    const Case cases[] = {
        {"a", {"..."}, RowStatus::problem_of(ProblemKind::empty)},
        {"a", {".."}, RowStatus::problem_of(ProblemKind::empty)},
        {"a", {"."}, RowStatus::problem_of(ProblemKind::empty)},
        {"a", {" "}, RowStatus::problem_of(ProblemKind::empty)},
        {"a", {". ."}, RowStatus::rename({.hidden = true})},
        {"a", {"x/y"}, RowStatus::problem_of(ProblemKind::invalid)},
        {"a", {"x\\y"}, RowStatus::problem_of(ProblemKind::invalid)},
        {"a", {std::string("x\0y", 3)}, RowStatus::problem_of(ProblemKind::invalid)},
        {"a.txt", {long_stem}, RowStatus::rename({})},                               // 255 bytes
        {"a.txt", {long_stem + "y"}, RowStatus::problem_of(ProblemKind::too_long)},  // 256 bytes
        {".a", {".b"}, RowStatus::rename({})},
    };
    for (const Case& c : cases) {
        RenameRules rules;
        rules.mode = RenameNames{c.names};
        const auto preview = run(rules, files({c.name}));
        EXPECT_EQ(preview.rows[0].status, c.status) << c.names[0];
    }

    RenameRules removal = replace_rules("report", "");
    // Removing the whole stem is reported as empty, not as a hidden file named ".pdf".
    const auto preview = run(removal, files({"report.pdf"}));
    EXPECT_EQ(preview.rows[0].new_name, ".pdf");
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::empty));
}

TEST(RenameProblems, DuplicatesTakenNamesAndKnockOns) {
    RenameRules rules;
    rules.apply_to = ApplyScope::name_and_extension;
    rules.mode = RenameNames{{"a.txt", "a.txt"}};
    auto preview = run(rules, {file("x.txt", 0), file("y.txt", 0)});
    // Neither row wins: both are marked, and both keep showing the name they asked for. In
    // different folders the same two names do not clash.
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::duplicate));
    EXPECT_EQ(preview.rows[1].status, RowStatus::problem_of(ProblemKind::duplicate));
    EXPECT_EQ(preview.rows[1].new_name, "a.txt");
    EXPECT_EQ(preview.problems, 2u);
    preview = run(rules, {file("x.txt", 0), file("y.txt", 1)});
    EXPECT_EQ(preview.to_rename, 2u);

    // Onto a batch item that keeps its name; a swap; onto a name outside the batch.
    rules.mode = RenameNames{{"b.txt"}};
    // The second item has no text and keeps "b.txt", so the first cannot have it. Just the item
    // that wanted to move is marked.
    preview = run(rules, files({"a.txt", "b.txt"}));
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::duplicate));
    EXPECT_EQ(preview.rows[1].status, RowStatus::unchanged());
    rules.mode = RenameNames{{"b.txt", "a.txt"}};
    const std::vector<FolderNameSet> folder{{"a.txt", "b.txt", "c.txt"}};
    // The set lists both names, but they belong to batch items that are giving them up, so a swap
    // is allowed. The check compares final names, not the names at the start.
    preview = run(rules, files({"a.txt", "b.txt"}), folder);
    EXPECT_EQ(preview.to_rename, 2u);
    rules.mode = RenameNames{{"c.txt"}};
    preview = run(rules, files({"a.txt"}), folder);
    // "taken" means a name held by something outside the batch; a clash between batch items is
    // "duplicate".
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::taken));
    // Only that folder's set counts, and a folder without a set has no names.
    preview = run(rules, {file("a.txt", 1)}, folder);
    EXPECT_EQ(preview.to_rename, 1u);

    // 'x' cannot become 'y', so it stays, and then 'w' cannot become 'x' either.
    rules.mode = RenameNames{{"y", "x", "w"}};
    preview = run(rules, files({"x", "w", "v"}), {FolderNameSet{"x", "w", "v", "y"}});
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::taken));
    EXPECT_EQ(preview.rows[1].status, RowStatus::problem_of(ProblemKind::duplicate));
    // The refusal travels on down the chain: 'w' has to stay, so 'v' cannot become 'w'.
    EXPECT_EQ(preview.rows[2].status, RowStatus::problem_of(ProblemKind::duplicate));
    EXPECT_EQ(preview.problems, 3u);

    // A left-out item keeps its name, which no other item can take.
    rules.mode = RenameNames{{"dir"}};
    rules.include = IncludeFilter::files_only;
    preview = run(rules, {file("a"), folder_item("dir")});
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::duplicate));
}

TEST(RenameProblems, NamesCompareInNfc) {
    RenameRules rules;
    rules.mode = RenameNames{{"Cafe\u0301"}};
    // The wanted name spells é as e plus a combining accent and the folder holds the single
    // character. The bytes differ, but both normalize to the same name.
    const auto preview = run(rules, files({"x"}), {FolderNameSet{"Caf\u00e9"}});
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::taken));
}

// ---- Encoding ----

TEST(RenameEncoding, UnreadableAndDecomposedNames) {
    RenameRules rules = format_rules(holiday());
    // The byte E9 starts a longer UTF-8 sequence that the dot breaks off, so the name cannot be
    // decoded. The row shows a replacement character in its place, and the rule is not applied to
    // it.
    auto preview = run(rules, files({"caf\xe9.txt", "b.txt"}));
    EXPECT_EQ(preview.rows[0].new_name, "caf\uFFFD.txt");
    EXPECT_EQ(preview.rows[0].status, RowStatus::problem_of(ProblemKind::unreadable));
    EXPECT_EQ(preview.rows[0].change_end, 0u);
    // The unreadable item still took its number.
    EXPECT_EQ(preview.rows[1].new_name, "Holiday 2.txt");

    const std::string decomposed = "Cafe\u0301.txt";
    // A rule that does nothing must not rename an item merely to compose its accents, so the
    // decomposed bytes come back untouched.
    preview = run(RenameRules{}, files({decomposed.c_str()}));
    EXPECT_EQ(preview.rows[0].new_name, decomposed);
    EXPECT_EQ(preview.rows[0].status, RowStatus::unchanged());
    EXPECT_EQ(preview.unchanged, 1u);

    // Renaming it compares against its composed form.
    RenameRules upper;
    upper.letter_case = LetterCase::upper;
    preview = run(upper, files({decomposed.c_str()}));
    // Once a rule does change the name, the result is in composed form.
    EXPECT_EQ(preview.rows[0].new_name, "CAF\u00c9.txt");
}

TEST(RenameEncoding, ChangedSpansFallOnCharacterBoundaries) {
    // Start and end are byte offsets into the new name, with the end excluded. Inserting d into
    // "abc" gives 3 to 4. é and è are C3 A9 and C3 A8, so a plain byte comparison would start at
    // 1, inside the character; the span is widened to 0 to 2. A removal leaves nothing to mark, so
    // both ends meet where the text was.
    struct Case {
        const char* old_name;
        const char* new_stem;
        std::size_t start;
        std::size_t end;
    } cases[] = {
        {"abc.txt", "axc", 1, 2},
        {"abc.txt", "abcd", 3, 4},
        {"\u00e9t\u00e9.txt", "\u00e8t\u00e9", 0, 2},  // é and è share their first byte
        {"x\u00e9.txt", "x\u00e8", 1, 3},              // and differ in their last
        {"aaa.txt", "aa", 2, 2},                       // a pure removal
    };
    for (const Case& c : cases) {
        RenameRules rules;
        rules.mode = RenameNames{{c.new_stem}};
        const auto row = run(rules, files({c.old_name})).rows[0];
        EXPECT_EQ(row.change_start, c.start) << c.new_stem;
        EXPECT_EQ(row.change_end, c.end) << c.new_stem;
    }
}

// ---- Helpers ----

TEST(RenameHelpers, SplitNameExtension) {
    // "tar" joins a following gz or zst in any letter case, but not zip, and it must be a whole
    // part, so "x.star.gz" splits at the last dot. In ".tar.gz" the pair would leave an empty
    // stem, so just gz is split off. A leading dot or a final dot starts no extension.
    struct Case {
        const char* name;
        bool folder;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"archive.TAR.GZ", false, "archive", "TAR.GZ"},
        {".tar.gz", false, ".tar", "gz"},
        {"name.", false, "name.", ""},
        {"a.b.c", false, "a.b", "c"},
        {".bashrc", false, ".bashrc", ""},
        {"x.tar.zst", false, "x", "tar.zst"},
        {"x.star.gz", false, "x.star", "gz"},
        {"x.tar.zip", false, "x.tar", "zip"},
        {"dir.d", true, "dir.d", ""},
        {"a..gz", false, "a.", "gz"},
    };
    for (const Case& c : cases) {
        const NameParts parts = split_name_extension(c.name, c.folder);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

TEST(RenameHelpers, LetterCases) {
    // Case mapping can change the length (ß becomes SS) and depends on position: a capital sigma
    // at the end of a word becomes the final form. In title case a hyphen starts a new word but an
    // apostrophe does not, and a leading digit uses up the word's capital, so "2nd" stays.
    // Sentence case skips blanks and digits to reach the first letter and lowers the rest.
    struct Case {
        const char* text;
        LetterCase letter_case;
        const char* expected;
    } cases[] = {
        {"stra\u00dfe", LetterCase::upper, "STRASSE"},
        {"\u039f\u0394\u039f\u03a3", LetterCase::lower, "\u03bf\u03b4\u03bf\u03c2"},
        {"o'neil's rock-n-roll", LetterCase::title, "O'neil's Rock-N-Roll"},
        {"o\u2019neil", LetterCase::title, "O\u2019neil"},
        {"2nd place", LetterCase::title, "2nd Place"},
        {"\u00dfa b", LetterCase::title, "SSa B"},
        {"  my FIRST trip", LetterCase::sentence, "  My first trip"},
        {"12 \u00c9T\u00c9", LetterCase::sentence, "12 \u00c9t\u00e9"},
        {"MiXeD", LetterCase::keep, "MiXeD"},
    };
    for (const Case& c : cases) EXPECT_EQ(apply_letter_case(c.text, c.letter_case), c.expected) << c.text;
}

TEST(RenameHelpers, NormalizeAndValidNames) {
    EXPECT_EQ(normalize_unicode("plain"), "plain");
    EXPECT_EQ(normalize_unicode("Cafe\u0301"), "Caf\u00e9");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(is_valid_name(bad)) << bad;
    // The explicit length is needed to carry the zero byte; built from the literal alone, the view
    // would end after "a" and be valid.
    EXPECT_FALSE(is_valid_name(std::string_view("a\0b", 3)));
    // Three dots are a valid name here, although the preview reports the same text as empty in
    // Names mode; the two checks are separate.
    for (const char* good : {"...", ". .", "a", ".hidden"}) EXPECT_TRUE(is_valid_name(good)) << good;
}

}  // namespace
}  // namespace quillon
