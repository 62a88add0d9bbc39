/*
 * Takes batch renaming from the facts read off disk to a finished plan, on real files in temporary
 * folders. The state tests put a record in a modal slot, store items into it, set rules and texts,
 * then step the preview by hand and compare rows or plan with literal names. Each store call gets
 * the record that the slot holds at that moment plus a serial, so an answer meant for another
 * dialog is refused. The last fixture sends the same answers through tasks on a scan host, with a
 * slot that outlives the single test.
 */
#include "app/files/batch_rename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scan/tests/test_host.h"
#include "app/tests/test_support.h"
#include "app/window/modal.h"
#include "core/sys/thread.h"
#include "tools/tests/photo_fixtures.h"

namespace quillon::app::files::testing {
namespace {

namespace fsys = std::filesystem;
using app::testing::expect_in_child;
using app::testing::TempDir;

// The stream is a temporary, so the bytes are written and the file closed by the end of the
// statement. An existing file is truncated, which lets a test replace the content later.
void touch(const fsys::path& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sets the modification time of `path` itself (a link is not followed).
void set_modified(const fsys::path& path, std::int64_t seconds) {
    // Index 0 is the access time and index 1 the modification time; both get the same whole
    // second.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its body
    // goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The paths come back in the order of `names`. Tests rely on this, because the position here is
// the item index used in `order`, in lists of photo dates and in proposed names.
std::vector<fsys::path> files_in(const fsys::path& folder, const std::vector<std::string>& names) {
    std::vector<fsys::path> out;
    for (const std::string& name : names) {
        touch(folder / name);
        out.push_back(folder / name);
    }
    return out;
}

// The record the slot holds, null when it holds none.
BatchRenameState* open_in(window::Modal& slot) {
    // The payload keeps ownership. Callers ask again for each store, so they get the dialog that
    // is in the slot now and not the one they started with.
    auto* payload = slot.get<window::BatchRename>();
    return payload ? payload->state.get() : nullptr;
}

// A dialog in a slot of its own, its items read from disk.
struct Dialog {
    window::Modal slot;
    // Borrowed from the record that `slot` owns; it must not be used once another dialog has been
    // put in the slot.
    BatchRenameState* state = nullptr;
    // Stands in for the window's text inputs, indexed by the field constants such as kFindField.
    // All texts start empty.
    std::array<std::string, kFieldCount> texts;

    // With `load` false the record stays without items, for tests that look at the time before the
    // facts arrive.
    explicit Dialog(std::vector<fsys::path> paths, bool load = true) {
        // The payload's pointer has a deleter type of its own, so ownership passes through
        // release() into a new unique_ptr. `state` is taken before that, while `record` still
        // holds the pointer.
        auto record = std::make_unique<BatchRenameState>(make_batch_rename_state(paths, 1));
        state = record.get();
        slot =
            window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(record.release())};
        if (load) {
            // Has to be an EXPECT: gtest's fatal assertions return from the function and can't be
            // used in a constructor.
            EXPECT_TRUE(store_rename_items(open_in(slot), state->serial, read_rename_items(paths, UtcOffset{})));
        }
    }
    // One step of the preview as a window frame would run it. The returned step may ask for a
    // background computation or for photo dates; nothing here starts them, so the test decides
    // when, or whether, the answers arrive.
    PreviewStep frame() { return advance_batch_preview(*state, texts); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Names come in row order, which follows `order` and not the item index. There must
        // already be a preview, as the pointer is not checked.
        for (const PreviewRow& row : state->preview->rows) out.push_back(row.new_name);
        return out;
    }
};

// Pads to five digits, so 7 becomes "00007.txt". The number may have five digits at most, because
// the subtraction is unsigned.
std::string numbered(std::size_t i) {
    std::string text = std::to_string(i);
    return std::string(5 - text.size(), '0') + text + ".txt";
}

// ---- Item facts.

TEST(BatchRenameItems, FoldersAreListedOnceInFirstSeenOrder) {
    TempDir dir;
    std::vector<fsys::path> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(dir / ("f" + std::to_string(i)));
    for (const auto& path : ten) touch(path);
    const auto one = read_rename_items(ten, UtcOffset{});
    ASSERT_EQ(one.folder_names.size(), 1u);
    // Ten items of one folder share one listing, so there is a single set with all ten names in
    // it.
    EXPECT_EQ(one.folder_names[0].size(), 10u);

    for (const char* sub : {"b", "a", "c"}) fsys::create_directory(dir / sub);
    touch(dir / "b" / "x");
    touch(dir / "a" / "y");
    touch(dir / "c" / "z");
    touch(dir / "b" / "w");
    // The folders turn up as b, a, b, c. First seen means b is 0, a is 1 and c is 2, and the
    // second b reuses 0, which gives 0, 1, 0, 2. Sorting by name would have given a the 0.
    const auto three = read_rename_items(
        std::vector<fsys::path>{dir / "b" / "x", dir / "a" / "y", dir / "b" / "w", dir / "c" / "z"}, UtcOffset{});
    ASSERT_EQ(three.folder_names.size(), 3u);
    EXPECT_EQ((std::vector<std::uint64_t>{three.items[0].folder, three.items[1].folder, three.items[2].folder,
                                          three.items[3].folder}),
              (std::vector<std::uint64_t>{0, 1, 0, 2}));
    EXPECT_TRUE(three.folder_names[0].contains("w"));
    // Just the last part of the folder's path, not the whole path.
    EXPECT_EQ(three.items[1].folder_name, "a");
}

TEST(BatchRenameItems, LinksNamesAndUnreadableFolders) {
    TempDir dir;
    fsys::create_directory(dir / "target");
    fsys::create_directory_symlink(dir / "target", dir / "link");
    // One billion seconds after the epoch is 2001-09-09 01:46:40 UTC; the stamp compared below
    // keeps it to the minute.
    set_modified(dir / "link", 1'000'000'000);
    // The byte 0xFF can't occur in UTF-8, so this works as a file name on Linux but is not valid
    // text.
    const std::string bad_name = "bad\xff.txt";
    touch(dir / bad_name);

    const auto result = read_rename_items(
        std::vector<fsys::path>{dir / "link", dir / "target", dir / bad_name, dir / "gone" / "item"}, UtcOffset{});
    const quillon::RenameItem& link = result.items[0];
    // The link points to a folder, yet counts as none: the facts are those of the link itself. The
    // same folder given directly, as the next item, does count as one.
    EXPECT_FALSE(link.is_folder);
    EXPECT_EQ(link.size, (dir / "target").native().size());  // the link's own size: its target's text
    ASSERT_TRUE(link.modified);
    EXPECT_EQ(*link.modified, (LocalStamp{2001, 9, 9, 1, 46}));
    EXPECT_TRUE(result.items[1].is_folder);
    EXPECT_EQ(result.items[2].name, bad_name);
    // The unlistable folder gives an empty set; its item is still there, without facts.
    ASSERT_EQ(result.folder_names.size(), 2u);
    // The first three items share `dir` and take index 0, so the missing folder of the fourth is
    // index 1.
    EXPECT_TRUE(result.folder_names[1].empty());
    EXPECT_FALSE(result.items[3].size);
    EXPECT_FALSE(result.items[3].modified);

    // The name that is not UTF-8 keeps its bytes and shows as the unreadable row.
    Dialog dialog({dir / bad_name, dir / "target"});
    // Both names contain a "t", so the rule applies to the row checked below and its status comes
    // from the name itself.
    dialog.texts[kFindField] = "t";
    dialog.frame();
    ASSERT_TRUE(dialog.state->preview);
    const PreviewRow& row = dialog.state->preview->rows[0];
    EXPECT_EQ(row.status, RowStatus::problem_of(ProblemKind::unreadable));
    // These three bytes are U+FFFD, the replacement character, shown in place of the byte that
    // can't be decoded.
    EXPECT_NE(row.new_name.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(BatchRenameItems, NoBirthTimeMeansNoCreatedDate) {
    TempDir dir;
    touch(dir / "a");
    fs::StatCalls calls = fs::StatCalls::system();
    // Copied out before the member is overwritten; a wrapper that called `calls.statx` would end
    // up calling itself.
    const auto real = calls.statx;
    calls.statx = [real](const char* path, int flags, unsigned int mask, struct statx* out) {
        const int rc = real(path, flags, mask, out);
        // statx reports in stx_mask which fields it filled. Clearing the birth time bit after the
        // real call makes the file look as if its file system kept no such time, while the other
        // facts stay real.
        out->stx_mask &= ~STATX_BTIME;
        return rc;
    };
    const auto without = read_rename_items(std::vector<fsys::path>{dir / "a"}, UtcOffset{}, calls);
    EXPECT_FALSE(without.items[0].created);
    // One missing date does not take the others with it.
    EXPECT_TRUE(without.items[0].modified);
}

TEST(BatchRenameItems, LocalDatesFollowTheZoneAndStayInRange) {
    // 253'402'300'800 is the first second of the year 10000 in UTC, so this lies half an hour
    // before the four-digit years end.
    constexpr std::int64_t kLast = 253'402'300'800 - 1800;  // 9999-12-31 23:30 UTC
    // setenv and tzset change the zone of a whole process, so each zone is tried in a child and
    // the other tests keep theirs.
    expect_in_child([] {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        EXPECT_EQ(local_date_parts(FileTime{kLast, 0}, UtcOffset{}), (LocalStamp{9999, 12, 31, 23, 30}));
        // A day before the epoch plus one minute. Negative seconds have to round down to the
        // earlier day; rounding towards zero would land on 1970-01-01.
        EXPECT_EQ(local_date_parts(FileTime{-86'400 + 60, 0}, UtcOffset{}), (LocalStamp{1969, 12, 31, 0, 1}));
        EXPECT_EQ(local_date_parts(FileTime{253'402'300'800, 0}, UtcOffset{}), std::nullopt);
    });
    expect_in_child([] {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
        // In a POSIX zone string "-9" means nine hours east of UTC, so 23:30 becomes 08:30 on the
        // first day of the year 10000. The limit applies to the local date, not to the UTC one.
        EXPECT_EQ(local_date_parts(FileTime{kLast, 0}, UtcOffset{}), std::nullopt);
        EXPECT_EQ(local_date_parts(FileTime{0, 0}, UtcOffset{}), (LocalStamp{1970, 1, 1, 9, 0}));
    });
}

TEST(BatchRenamePhotoDates, ReadersAndTheirAnswers) {
    TempDir dir;
    // February 30 at 25:61 does not exist. The reader hands the digits on as they are, neither
    // refusing nor normalising them, and only the seconds are dropped.
    const std::string jpeg = tools::testing::jpeg_with(tools::testing::exif_tiff({"2023:02:30 25:61:00", {}, {}}));
    touch(dir / "a.jpg", jpeg);
    // The same bytes under another extension: they are reported as absent below, so the name
    // decides whether a file counts as a photo.
    touch(dir / "b.txt", jpeg);
    const auto one = read_photo_dates(std::vector<fsys::path>{dir / "a.jpg"});
    EXPECT_EQ(one.threads, 1u);
    EXPECT_EQ(one.dates[0], PhotoDate::found_at({2023, 2, 30, 25, 61}));

    std::vector<fsys::path> hundred;
    // One photo among a hundred entries, at index 57. It shows that each answer lands at the index
    // of its own path, even with the work spread over four threads.
    for (int i = 0; i < 100; ++i) hundred.push_back(i == 57 ? dir / "a.jpg" : dir / "b.txt");
    const auto many = read_photo_dates(hundred);
    EXPECT_EQ(many.threads, 4u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(many.dates[i].state, i == 57 ? PhotoDateState::found : PhotoDateState::absent);

    // Without a thread the caller reads them.
    ScopedThreadRefusal refusal("photo-dates", EAGAIN);
    // `refusal` acts until the end of the test, so starting a thread fails here. A count of 0
    // threads marks the reading done by the caller, and the answers still follow the order of the
    // paths.
    const auto inline_read = read_photo_dates(std::vector<fsys::path>{dir / "b.txt", dir / "a.jpg"});
    EXPECT_EQ(inline_read.threads, 0u);
    EXPECT_EQ(inline_read.dates[1].state, PhotoDateState::found);
}

TEST(BatchRenamePhotoDates, DatesWrittenWithTimeAsTheCameraWroteThem) {
    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a.jpg", "b.jpg"}));
    dialog.state->mode = RenameMode::format;
    dialog.state->content = FormatContent::date;
    dialog.state->date_source = DateSource::photo_taken;
    dialog.state->date_style = DateStyle::dashed_with_time;
    ASSERT_TRUE(
        store_photo_dates(open_in(dialog.slot), dialog.state->serial,
                          {PhotoDate::found_at({2023, 2, 30, 25, 61}), PhotoDate::found_at({2024, 1, 2, 3, 4})}));
    dialog.frame();
    // Hour and minute are joined by a dot, and the impossible day and hour come through unchanged.
    // Only a part of the name is searched for, since the rest is not the point here.
    EXPECT_NE(dialog.names()[0].find("2023-02-30 25.61"), std::string::npos);
}

// ---- State.

TEST(BatchRenameState, OpensEmptyAndReloadsKeepingWhatTheyShould) {
    TempDir dir;
    const auto paths = files_in(dir.path(), {"c", "a", "b"});
    Dialog dialog(paths, false);
    BatchRenameState& state = *dialog.state;
    // The order holds item indexes and starts out as the order in which the paths were given.
    EXPECT_EQ(state.order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(state.focused_field, kFindField);
    // Without items there is nothing to compute from, so the step leaves the preview unset instead
    // of storing an empty one.
    EXPECT_FALSE(dialog.frame().computed_in_frame);
    EXPECT_FALSE(state.preview);

    ASSERT_TRUE(store_rename_items(open_in(dialog.slot), state.serial, read_rename_items(paths, UtcOffset{})));
    ASSERT_TRUE(store_photo_dates(open_in(dialog.slot), state.serial,
                                  {PhotoDate::found_at({2020, 1, 1, 0, 0}), PhotoDate{PhotoDateState::absent, {}},
                                   PhotoDate::found_at({2021, 1, 1, 0, 0})}));
    // The items are c, a, b at indexes 0, 1, 2, so ordering by name gives 1, 2, 0 at the next
    // store.
    state.order_key = RenameOrderKey::name;
    state.selected_row = 1;
    const auto revision = state.items_revision;
    ASSERT_TRUE(store_rename_items(open_in(dialog.slot), state.serial, read_rename_items(paths, UtcOffset{})));
    // The revision grows on a reload even though the files are the same, so whoever compares
    // revisions sees new items.
    EXPECT_GT(state.items_revision, revision);
    // The facts just read carry no photo dates; those of the old items were kept because the count
    // is the same.
    EXPECT_EQ((*state.items)[0].photo, PhotoDate::found_at({2020, 1, 1, 0, 0}));
    EXPECT_EQ(state.order, (std::vector<std::size_t>{1, 2, 0}));
    // The selection is a row number, which could mean another item after sorting, so the reload
    // drops it.
    EXPECT_FALSE(state.selected_row);

    // A custom order stays; dates of another count are not carried over.
    state.order_key = RenameOrderKey::custom;
    state.order = {2, 0, 1};
    ASSERT_TRUE(store_rename_items(open_in(dialog.slot), state.serial, read_rename_items(paths, UtcOffset{})));
    EXPECT_EQ(state.order, (std::vector<std::size_t>{2, 0, 1}));
    // Two items against three: positions no longer tell which date belongs to which file, so the
    // dates go back to unknown.
    auto shorter = read_rename_items(std::vector<fsys::path>(paths.begin(), paths.begin() + 2), UtcOffset{});
    ASSERT_TRUE(store_rename_items(open_in(dialog.slot), state.serial, std::move(shorter)));
    EXPECT_EQ((*state.items)[0].photo.state, PhotoDateState::unknown);
}

// ---- Preview.

TEST(BatchRenamePreview, LargeBatchesMoveToTheBackgroundAndOvertakenOnesAreDropped) {
    TempDir dir;
    std::vector<std::string> names;
    // One more than the 2000 items that are still computed within a frame. Both sides of that
    // limit are tried below.
    for (std::size_t i = 0; i < 2001; ++i) names.push_back(numbered(i));
    auto paths = files_in(dir.path(), names);

    Dialog at_limit(std::vector<fsys::path>(paths.begin(), paths.begin() + 2000));
    // Padding puts a 0 in front of each number up to 2000, so the pattern matches all the names
    // and to_rename equals the item count.
    at_limit.texts[kFindField] = "0";
    at_limit.texts[kReplaceField] = "z";
    const PreviewStep in_frame = at_limit.frame();
    EXPECT_TRUE(in_frame.computed_in_frame);
    EXPECT_FALSE(in_frame.background);
    EXPECT_EQ(at_limit.state->preview->to_rename, 2000u);

    Dialog over(paths);
    over.texts[kFindField] = "0";
    PreviewStep first = over.frame();
    EXPECT_FALSE(first.computed_in_frame);
    ASSERT_TRUE(first.background);
    EXPECT_FALSE(over.state->preview);
    // A plan is built from a stored preview, so there is none while the work is still out.
    EXPECT_FALSE(finished_rename_plan(*over.state));

    // A changed text makes the next frame issue a new request with a later generation, which
    // overtakes the first.
    over.texts[kReplaceField] = "z";
    PreviewStep second = over.frame();
    ASSERT_TRUE(second.background);
    // The first is overtaken: it neither computes nor is stored.
    auto& [old_input, old_generation] = *first.background;
    EXPECT_FALSE(preview_worker(old_input, over.state->preview_generation, old_generation));
    // Computed in full all the same, to show that the store checks the generation too. A worker
    // that was overtaken after its own check still can't replace the newer result.
    EXPECT_FALSE(store_background_preview(open_in(over.slot), over.state->serial, old_generation,
                                          compute_rename_preview(old_input)));
    auto& [input, generation] = *second.background;
    auto preview = preview_worker(input, over.state->preview_generation, generation);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(store_background_preview(open_in(over.slot), over.state->serial, generation, std::move(*preview)));
    EXPECT_EQ(over.names()[0], "zzzzz.txt");
    EXPECT_TRUE(finished_rename_plan(*over.state));
}

TEST(BatchRenamePreview, NumberFields) {
    // Blanks around the number and a leading plus are accepted, while a sign alone or a blank
    // inside is not. The two long values are the largest 64-bit number, 2^64 - 1, and the one
    // after it, which overflows and counts as an error.
    struct Case {
        const char* text;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"abc", std::nullopt},
        {"+5", 5},
        {" 12 ", 12},
        {"-1", std::nullopt},
        {"", 1},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The second argument is the value of an empty field, hence 1 for "". Text that is present
        // but wrong gives an error and not this default.
        const auto got = parse_number_field(c.text, 1);
        if (c.want) {
            EXPECT_EQ(got, *c.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "Enter a whole number");
        }
    }

    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a", "b", "c"}));
    dialog.state->mode = RenameMode::format;
    dialog.texts[kFormatNameField] = "x";
    dialog.texts[kStartField] = "abc";
    dialog.frame();
    EXPECT_EQ(dialog.state->rules_error, "Enter a whole number");
    // A wrong number leaves no request recorded, so the next frame parses the fields again and
    // reports the error again.
    EXPECT_FALSE(dialog.state->preview_request);
    dialog.frame();  // still wrong: still the error
    EXPECT_EQ(dialog.state->rules_error, "Enter a whole number");
    dialog.texts[kStartField] = "";
    dialog.texts[kStepField] = "0";
    dialog.frame();
    EXPECT_FALSE(dialog.state->rules_error);
    // An empty start counts from 1, and a step of 0 acts as 1; taken literally it would give all
    // three files the name "x 1".
    EXPECT_EQ(dialog.names(), (std::vector<std::string>{"x 1", "x 2", "x 3"}));
}

TEST(BatchRenamePreview, AddAtSpacesUsesWhere) {
    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a.txt", "b.txt"}));
    dialog.state->mode = RenameMode::add;
    dialog.state->add_where = AddWhere::after_name;
    dialog.texts[kAddTextField] = "_z";
    // Only blanks count as an empty position. No number error arises, and add_where decides: after
    // the name and before the extension.
    dialog.texts[kPositionField] = "   ";
    dialog.frame();
    EXPECT_FALSE(dialog.state->rules_error);
    EXPECT_EQ(dialog.names(), (std::vector<std::string>{"a_z.txt", "b_z.txt"}));
}

TEST(BatchRenamePreview, FindPatternErrors) {
    struct Case {
        RenamePatternError error;
        const char* want;
    } cases[] = {
        {{"missing ): (", false}, "Missing ): ("},
        {{"first\n  error: error: bad thing  \n\n", false}, "Bad thing"},
        {{"\xC3\xA9tait faux", false}, "\xC3\x89tait faux"},
        {{"", false}, "The pattern isn't valid"},
        {{" \n error: \n", false}, "The pattern isn't valid"},
        {{"whatever", true}, "The pattern is too large"},
    };
    // The message is the last line with text in it, trimmed, without any leading "error:", and
    // with a capital first letter, also for a two-byte letter such as é. If nothing is left, or
    // the pattern is too large, a fixed sentence takes its place.
    for (const Case& c : cases) EXPECT_EQ(pattern_error_text(c.error), c.want);

    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a", "b"}));
    dialog.state->use_regex = true;
    dialog.texts[kFindField] = "(a";
    dialog.frame();
    ASSERT_TRUE(dialog.state->rules_error);
    // The wording belongs to the pattern engine, so just the clean-up is checked: a capital at the
    // start and no "error:" left.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(dialog.state->rules_error->front())));
    EXPECT_EQ(dialog.state->rules_error->find("error:"), std::string::npos);
    EXPECT_TRUE(dialog.state->preview_request);  // the same broken pattern is not compiled again
    // The syntax is valid, but a thousand repeats of the class of all Unicode letters compile to
    // more than the size limit allows.
    dialog.texts[kFindField] = "\\pL{1000}";
    dialog.frame();
    EXPECT_EQ(dialog.state->rules_error, "The pattern is too large");
    dialog.texts[kFindField] = "";
    dialog.frame();
    EXPECT_FALSE(dialog.state->rules_error);
}

TEST(BatchRenamePreview, AnUnchangedFrameRunsNoExpansion) {
    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a", "b"}));
    dialog.texts[kFindField] = "a";
    EXPECT_TRUE(dialog.frame().computed_in_frame);
    const auto generation = dialog.state->preview_generation->load();
    // With the same texts, rules and order the step does no work and leaves the generation alone;
    // a higher one would make a running worker drop its result.
    const PreviewStep again = dialog.frame();
    EXPECT_FALSE(again.computed_in_frame);
    EXPECT_FALSE(again.background);
    EXPECT_EQ(dialog.state->preview_generation->load(), generation);
    // The order belongs to the input that is compared, so changing it alone brings a new preview.
    dialog.state->order = {1, 0};
    EXPECT_TRUE(dialog.frame().computed_in_frame);
}

TEST(BatchRenamePreview, PhotoDatesAreReadOnceWhenNeeded) {
    for (const bool by_order : {true, false}) {
        SCOPED_TRACE(by_order ? "order" : "format date");
        TempDir dir;
        Dialog dialog(files_in(dir.path(), {"a.jpg", "b.jpg"}));
        BatchRenameState& state = *dialog.state;
        state.mode = RenameMode::format;
        state.content = FormatContent::date_and_counter;
        // Either the sort key or the date source is enough to need photo dates. Each round sets
        // one and leaves the other at its default.
        if (by_order)
            state.order_key = RenameOrderKey::photo_taken;
        else
            state.date_source = DateSource::photo_taken;
        const PreviewStep first = dialog.frame();
        ASSERT_TRUE(first.read_dates);
        EXPECT_EQ(*first.read_dates, state.paths);
        // The step marks the reading as begun when it hands out the paths; this is what keeps the
        // next frame from asking again.
        EXPECT_EQ(state.photo_dates, PhotoDatesProgress::reading);
        EXPECT_FALSE(dialog.frame().read_dates);  // never twice
        EXPECT_FALSE(finished_rename_plan(state));
        if (!by_order) {
            EXPECT_TRUE(state.preview->rows[0].status.warnings.date_pending);
        }
        ASSERT_TRUE(
            store_photo_dates(open_in(dialog.slot), state.serial,
                              {PhotoDate{PhotoDateState::absent, {}}, PhotoDate::found_at({2001, 2, 3, 4, 5})}));
        EXPECT_FALSE(dialog.frame().read_dates);
        if (by_order) {
            // The item without a date goes after the dated one, so b.jpg comes first.
            EXPECT_EQ(state.order, (std::vector<std::size_t>{1, 0}));
        } else {
            // Without a photo date the row uses another date and says so. That is a warning and
            // not a problem, so the plan is still given.
            EXPECT_TRUE(state.preview->rows[0].status.warnings.date_fallback);
            EXPECT_FALSE(state.preview->rows[1].status.warnings.date_fallback);
            EXPECT_TRUE(finished_rename_plan(state));
        }
    }
}

TEST(BatchRenamePlan, ProblemsUnchangedRowsAndOrder) {
    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"ab", "b", "cd"}));
    dialog.texts[kFindField] = "a";
    dialog.frame();  // "ab" would become "b": taken
    EXPECT_EQ(dialog.state->preview->problems, 1u);
    EXPECT_FALSE(finished_rename_plan(*dialog.state));
    // The flag is read when the plan is asked for, so no new frame is needed after setting it.
    dialog.state->skip_problems = true;
    EXPECT_FALSE(finished_rename_plan(*dialog.state));  // nothing else changes

    dialog.texts[kFindField] = "[bd]";
    dialog.state->use_regex = true;
    dialog.texts[kReplaceField] = "x";
    // Rows run cd, b, ab, and the plan keeps this order: "cd" to "cx" first, "ab" to "ax" last.
    dialog.state->order = {2, 1, 0};
    dialog.frame();
    const auto plan = finished_rename_plan(*dialog.state);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 3u);
    EXPECT_EQ((*plan)[0].source, dir / "cd");
    EXPECT_EQ((*plan)[0].target, dir / "cx");
    EXPECT_EQ((*plan)[2].target, dir / "ax");

    // One duplicate: skipped only with skip_problems.
    dialog.texts[kFindField] = "^[ac]";
    dialog.texts[kReplaceField] = "z";
    dialog.state->order = {0, 1, 2};
    dialog.state->skip_problems = false;
    dialog.frame();
    dialog.texts[kFindField] = "^(a|c)";
    dialog.texts[kReplaceField] = "";
    dialog.frame();  // "ab" → "b" (taken), "cd" → "d"
    EXPECT_FALSE(finished_rename_plan(*dialog.state));
    dialog.state->skip_problems = true;
    const auto skipped = finished_rename_plan(*dialog.state);
    ASSERT_TRUE(skipped);
    // The taken name is skipped and "b" itself does not change, which leaves "cd" alone.
    ASSERT_EQ(skipped->size(), 1u);
    EXPECT_EQ((*skipped)[0].target, dir / "d");
}

TEST(BatchRenamePreview, ProposedNamesStayWithTheirItemsInAnyOrder) {
    TempDir dir;
    Dialog dialog(files_in(dir.path(), {"a", "b", "c"}));
    dialog.state->mode = RenameMode::suggested;
    // Proposals are indexed by item, not by row. With the order 2, 0, 1 the first row is item 2,
    // so it must get "for-c".
    dialog.state->ai_names = std::vector<std::string>{"for-a", "for-b", "for-c"};
    dialog.state->order = {2, 0, 1};
    dialog.frame();
    EXPECT_EQ(dialog.names(), (std::vector<std::string>{"for-c", "for-a", "for-b"}));
    const auto plan = finished_rename_plan(*dialog.state);
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)[0].source, dir / "c");
    EXPECT_EQ((*plan)[0].target, dir / "for-c");
}

// ---- Answers for a dialog that is gone.

TEST(BatchRenameSerial, AnswersForAClosedDialogNeverReachTheNextOne) {
    TempDir dir;
    const auto first_paths = files_in(dir.path(), {"a", "b"});
    Dialog dialog(first_paths);
    // Saved now, because `dialog.state` points to a record that the slot gives up below.
    const std::uint64_t closed = dialog.state->serial;
    dialog.texts[kFindField] = "a";
    // These facts cover two files, just as the next dialog does, so their count can't be what gets
    // them refused; only the serial tells them apart.
    const auto stale_items = read_rename_items(first_paths, UtcOffset{});

    // A new dialog on other files replaces it in the slot.
    fsys::create_directory(dir / "other");
    const auto other = files_in(dir / "other", {"x", "y"});
    auto record = std::make_unique<BatchRenameState>(make_batch_rename_state(other, 1));
    BatchRenameState* next = record.get();
    dialog.slot =
        window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(record.release())};
    EXPECT_NE(next->serial, closed);

    EXPECT_FALSE(store_rename_items(open_in(dialog.slot), closed, stale_items));
    EXPECT_FALSE(store_photo_dates(open_in(dialog.slot), closed, {PhotoDate::found_at({2001, 1, 1, 0, 0})}));
    EXPECT_FALSE(store_background_preview(open_in(dialog.slot), closed, 0, RenamePreview{}));
    EXPECT_FALSE(next->items_loaded);
    EXPECT_FALSE(next->preview);
    EXPECT_EQ(next->photo_dates, PhotoDatesProgress::not_asked);
    // The same call with the right serial is accepted, so the refusals above were not due to the
    // state of the new record.
    EXPECT_TRUE(store_rename_items(open_in(dialog.slot), next->serial, read_rename_items(other, UtcOffset{})));
}

// ---- Through the window's tasks.

window::Modal test_slot;
// Where a test finds the dialog's record in its host (null when there is none).
using SlotOf = BatchRenameState* (*)(scan::TabHost& host);

// The slot `slot_of` finds in the test host behind a tab link: each answer is stored
// there in an update of the host, as the window's slot stores it.
SlotLink host_slot(const scan::HostLink& link, SlotOf slot_of) {
    // The callback runs after this function has returned, so it holds copies. The slot is looked
    // up when an answer arrives and not when the link is made, so the answer is checked against
    // the dialog that is open by then.
    return SlotLink(link.app(), [link, slot_of](BatchRenameAnswer answer) {
        (void)link.with([&](scan::TabHost& host) {
            // Only an answer that was taken asks for a redraw.
            if (store_batch_rename_answer(slot_of(host), std::move(answer))) host.redraw();
        });
    });
}

BatchRenameState* slot_of_test(scan::TabHost&) {
    return open_in(test_slot);
}

class BatchRenameTasks : public scan::testing::ScanFixture {};

TEST_F(BatchRenameTasks, BackgroundAnswersReachTheOpenDialogOnly) {
    const fsys::path folder = tree.root();
    const auto paths = files_in(folder, {"a.jpg", "b.txt"});
    // Replaces the single byte that files_in wrote, so the reader finds a real date in this file
    // and none in the other.
    touch(folder / "a.jpg", tools::testing::jpeg_with(tools::testing::exif_tiff({"2022:03:04 05:06:07", {}, {}})));
    auto record = std::make_unique<BatchRenameState>(make_batch_rename_state(paths, 1));
    BatchRenameState* state = record.get();
    test_slot =
        window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(record.release())};

    rename_items_task(host_slot(h().self, slot_of_test), state->serial, paths, UtcOffset{})
        .start_on(t.app().foreground())
        .detach();
    ASSERT_TRUE(t.run_until([&] { return state->items_loaded; }, std::chrono::seconds(30)));

    state->order_key = RenameOrderKey::photo_taken;
    std::array<std::string, kFieldCount> texts;
    // Ordering by photo date makes this step ask for the dates, and start_preview_work turns the
    // request into a task that answers through the slot.
    start_preview_work(advance_batch_preview(*state, texts), *state, host_slot(h().self, slot_of_test));
    ASSERT_TRUE(t.run_until([&] { return state->photo_dates == PhotoDatesProgress::read; }, std::chrono::seconds(30)));
    EXPECT_EQ((*state->items)[0].photo, PhotoDate::found_at({2022, 3, 4, 5, 6}));
    EXPECT_EQ((*state->items)[1].photo.state, PhotoDateState::absent);

    // A reading started for this dialog lands nowhere once another one is open.
    auto task = photo_dates_task(host_slot(h().self, slot_of_test), state->serial, paths);
    // The task above already carries the first dialog's serial. It is started only after the swap,
    // so its answer is sure to meet the second dialog; `state` must not be used from here on.
    test_slot = window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(
        new BatchRenameState(make_batch_rename_state(paths, 1)))};
    task.start_on(t.app().foreground());
    // A dropped answer changes nothing in the dialog, so the wait watches the task itself.
    ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
    EXPECT_EQ(open_in(test_slot)->photo_dates, PhotoDatesProgress::not_asked);
    // The slot is a global, so it is emptied here rather than left holding a record after the
    // test.
    test_slot.clear();
}

}  // namespace
}  // namespace quillon::app::files::testing
