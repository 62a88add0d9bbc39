/*
 * Turns real files in a temporary folder into the item list for an organize request, and checks
 * which entries are listed, in what order, and which of them are read for text. Most tests call
 * organize_survey as a whole. Those that watch the reading run the flat stages themselves,
 * next_flat_entry and then build_survey_items, with a reader that notes each request before
 * passing it on to the real extraction. The tree walk that Reorganize uses is also tested alone
 * through walk_survey_tree. Since order depends on modification times, these are set by hand, and
 * only after the content is written, because writing changes them.
 */
#include "app/ai/organize/survey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ai/config.h"
#include "ai/tests/test_support.h"

namespace quillon::app::ai::organize {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;
using quillon::ai::OrganizeItem;
using quillon::ai::testing::TempDir;
using quillon::ai::testing::write_file;

// A fixed time in whole seconds that the tests count from, so that the order follows from the
// offsets and not from the clock.
constexpr std::int64_t kBase = 1'700'000'000;

// Sets the access and modification times alike. Links are not followed, so a link gets a time of
// its own and its target keeps the one it had. A failed assertion leaves only this helper; the
// calling test runs on.
void set_survey_time(const stdfs::path& path, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An empty file made without the helper's folder check, for trees of many files.
void touch_survey_file(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // On failure this returns before the close, which would have no valid descriptor to work on.
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the names.
std::vector<std::string> item_names(const std::vector<OrganizeItem>& items) {
    std::vector<std::string> names;
    for (const OrganizeItem& item : items) names.push_back(item.name);
    return names;
}

// Sorted, because the walk reads entries in whatever order the file system gives them.
std::vector<std::string> entry_names(const std::vector<SurveyEntry>& entries) {
    std::vector<std::string> names;
    for (const SurveyEntry& entry : entries) names.push_back(entry.name);
    std::ranges::sort(names);
    return names;
}

// The pointer refers into `items`, so it is valid only as long as that vector lives and does not
// change. Null means the name is not listed.
const OrganizeItem* find_item(const std::vector<OrganizeItem>& items, std::string_view name) {
    const auto found = std::ranges::find(items, name, &OrganizeItem::name);
    return found == items.end() ? nullptr : &*found;
}

// One text request as the survey made it.
struct TextAsk {
    stdfs::path path;
    std::size_t char_limit = 0;
    hub::PictureMode mode = hub::PictureMode::Attach;
    bool remote = false;
};

// Real extraction, with every request written down.
class SurveyTest : public ::testing::Test {
protected:
    // The time is set last, since writing the bytes would replace it with the current one.
    stdfs::path file(const std::string& name, std::string_view bytes, std::int64_t seconds) {
        const stdfs::path path = dir_ / name;
        write_file(path, bytes);
        set_survey_time(path, seconds);
        return path;
    }

    // An empty `folder` stands for the temporary folder. The text budget depends on the kind, so
    // both are filled from the same argument; changing only `kind` in the result would leave them
    // at odds. The provider counts as local until a test says otherwise.
    SurveyRequest request(OrganizeKind kind, stdfs::path folder = {}) const {
        SurveyRequest out;
        out.folder = folder.empty() ? dir_.path() : std::move(folder);
        out.policy = policy_;
        out.text_budget = survey_text_budget(kind);
        out.provider_is_remote = false;
        out.kind = kind;
        return out;
    }

    // One call may bring several paths, and each is noted by itself in the order asked, before
    // extraction starts. The reader holds `this`, so it must not outlive the fixture.
    SurveyTextReader recorder() {
        return [this](std::span<const stdfs::path> paths, const PrivacyPolicy& policy, bool remote,
                      std::size_t char_limit, hub::PictureMode mode) {
            for (const stdfs::path& path : paths) asked_.push_back({path, char_limit, mode, remote});
            return hub::start_text_extraction(paths, policy, remote, char_limit, mode);
        };
    }

    // The flat listing's entries made into items through the recorder.
    std::vector<OrganizeItem> surveyed(const SurveyRequest& req) {
        std::vector<SurveyEntry> entries;
        // `opened` owns the descriptor that both the reader and next_flat_entry work with, so it
        // has to stay alive until the loop has ended.
        auto opened = fs::open_dir_at(AT_FDCWD, req.folder.c_str(), fs::FollowLinks::Yes);
        // EXPECT and a separate return, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(opened.has_value());
        if (!opened) return {};
        fs::DirReader reader(opened->get());
        while (auto entry = next_flat_entry(opened->get(), reader, req.folder, req.only_names)) {
            entries.push_back(std::move(*entry));
        }
        return build_survey_items(std::move(entries), req.policy, req.provider_is_remote, req.text_budget, recorder());
    }

    // The order is the one in which the files were asked for, and the tests depend on it.
    std::vector<stdfs::path> asked_paths() const {
        std::vector<stdfs::path> paths;
        for (const TextAsk& ask : asked_) paths.push_back(ask.path);
        return paths;
    }

    TempDir dir_;
    // request() copies this, so a fixture with rules of its own must fill it in before a test
    // makes a request.
    PrivacyPolicy policy_;
    // Grows over repeated surveys within a test. A test that counts a second round clears it
    // first.
    std::vector<TextAsk> asked_;
};

TEST_F(SurveyTest, AnEmptyOrHiddenOrMissingFolderGivesNothing) {
    // Run before anything is written, so the folder is truly empty here.
    EXPECT_TRUE(organize_survey(request(OrganizeKind::Tidy)).empty());
    file(".hidden", "x", kBase);
    // The file inside has a visible name. It stays out because the folder above it is hidden, also
    // when Reorganize walks the tree.
    write_file(dir_ / ".cache/inner.txt", "x");
    for (const OrganizeKind kind : {OrganizeKind::Organize, OrganizeKind::Tidy, OrganizeKind::Reorganize}) {
        EXPECT_TRUE(organize_survey(request(kind)).empty());
        EXPECT_TRUE(organize_survey(request(kind, dir_ / "missing")).empty());
    }
}

TEST_F(SurveyTest, KeepsTheNewestFourHundredNewestFirst) {
    // One file more than the survey keeps. Numbering from 1000 gives names of equal length, f1000
    // to f1400, with f1000 the oldest and so the one to fall out.
    for (int i = 0; i < 401; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".bin";
        touch_survey_file(dir_ / name);
        // Almost a full second on top: the newest file must still read as kBase + 4000, so
        // fractions are dropped and not rounded up.
        set_survey_time(dir_ / name, kBase + i * 10, 999'999'999);
    }
    const std::vector<OrganizeItem> items = organize_survey(request(OrganizeKind::Organize));
    ASSERT_EQ(items.size(), 400u);
    EXPECT_EQ(items.front().name, "f1400.bin");
    EXPECT_EQ(items.front().modified, kBase + 4000);  // whole seconds
    EXPECT_EQ(items.back().name, "f1001.bin");
    EXPECT_FALSE(find_item(items, "f1000.bin"));
    EXPECT_TRUE(std::ranges::is_sorted(items, std::ranges::greater{}, &OrganizeItem::modified));
}

TEST_F(SurveyTest, TheSortIsStableOnWholeSecondsAndUnknownTimesGoLast) {
    // Builds an entry by hand without making a file, so a test can choose the order in which equal
    // times arrive.
    const auto entry = [this](std::string name, std::int64_t modified) {
        return SurveyEntry{dir_ / name, name, 1, modified, false};
    };
    std::vector<SurveyEntry> entries = {entry("old", 0),   entry("b", kBase), entry("c", kBase + 5),
                                        entry("a", kBase), entry("older", 0), entry("d", kBase + 5)};
    const std::vector<OrganizeItem> items =
        build_survey_items(std::move(entries), policy_, false, kGenericOnlyTextBudget, recorder());
    // c and d share the newest second, b and a the next, and each pair keeps the order it came in,
    // even where the names would sort the other way. The two entries with time 0 come last.
    EXPECT_EQ(item_names(items), (std::vector<std::string>{"c", "d", "b", "a", "old", "older"}));

    // Long enough that a sort which is not stable shows it.
    std::vector<SurveyEntry> many;
    std::vector<std::string> newer, older;
    // Every third entry is one second newer, which makes 67 newer and 133 older ones. The result
    // must be the 67 and then the 133, each group in the order it was added.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "n" + std::to_string(i);
        (i % 3 == 0 ? newer : older).push_back(name);
        many.push_back(entry(name, i % 3 == 0 ? kBase + 1 : kBase));
    }
    std::vector<std::string> expected = newer;
    expected.insert(expected.end(), older.begin(), older.end());
    EXPECT_EQ(item_names(build_survey_items(std::move(many), policy_, false, kGenericOnlyTextBudget, recorder())),
              expected);

    // A time before 1970 reads as 0; the fraction of a second counts for nothing.
    file("before-epoch.txt", "x", -86'400);
    file("late.txt", "x", kBase);
    set_survey_time(dir_ / "late.txt", kBase, 900'000'000);
    file("early.txt", "x", kBase);
    const std::vector<OrganizeItem> listed = organize_survey(request(OrganizeKind::Tidy));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back().name, "before-epoch.txt");
    // The file's time is one day before the epoch, and the negative value becomes 0, the same as
    // an unknown time.
    EXPECT_EQ(listed.back().modified, 0);
    // late.txt and early.txt differ by 0.9 seconds only, so they tie, and which comes first
    // depends on the listing. For that reason the names are not checked here.
    EXPECT_EQ(listed[0].modified, kBase);
    EXPECT_EQ(listed[1].modified, kBase);
}

TEST_F(SurveyTest, OnlyTheChosenNamesThatStillExist) {
    file("a.txt", "a", kBase);
    // Differs from the chosen name only in case, and must not be taken for it.
    file("A.txt", "a", kBase);
    file(".hidden", "h", kBase);
    file("b.txt", "b", kBase);
    SurveyRequest chosen = request(OrganizeKind::Organize);
    // Being chosen does not bring a hidden file into the survey, and a name that is gone is passed
    // over without an error.
    chosen.only_names = std::set<std::string>{"a.txt", ".hidden", "gone.txt"};
    EXPECT_EQ(item_names(organize_survey(chosen)), std::vector<std::string>{"a.txt"});
    // A choice of which nothing is left gives an empty survey; it does not fall back to the whole
    // folder.
    chosen.only_names = std::set<std::string>{"gone.txt"};
    EXPECT_TRUE(organize_survey(chosen).empty());
}

TEST_F(SurveyTest, AFolderIsOneItemAndALinkIsNoFolder) {
    write_file(dir_ / "Photos/scan_1.txt", "inside");
    // Creating the file inside changed the folder's own time, so this has to come after it.
    set_survey_time(dir_ / "Photos", kBase);
    ASSERT_EQ(::symlink("Photos", (dir_ / "link").c_str()), 0);
    set_survey_time(dir_ / "link", kBase - 10);
    // Tidy reads files whatever their names, so if Photos is not asked for text, that is because
    // it is a folder and not because of its name.
    const std::vector<OrganizeItem> items = surveyed(request(OrganizeKind::Tidy));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Photos");
    EXPECT_TRUE(items[0].is_folder);
    EXPECT_FALSE(items[0].excerpt);
    EXPECT_EQ(items[1].name, "link");
    EXPECT_FALSE(items[1].is_folder);
    EXPECT_EQ(items[1].size, 6u);  // the link's own size: its target's name
    EXPECT_EQ(items[1].modified, kBase - 10);
    // Only the link was asked for text; its folder was never looked into.
    EXPECT_EQ(asked_paths(), std::vector<stdfs::path>{dir_ / "link"});
}

TEST_F(SurveyTest, OrganizeReadsOnlyGenericNamesTidyReadsAny) {
    // The bytes need not be a real picture or PDF: what counts is which paths are asked for, not
    // what is read from them.
    file("IMG_0001.jpg", "not really a picture", kBase + 1);
    file("report.pdf", "not really a PDF", kBase);
    surveyed(request(OrganizeKind::Organize));
    // ASSERT, because the next lines index into the recorded requests. "IMG_0001" says nothing of
    // its content and is read, while "report" does and is skipped.
    ASSERT_EQ(asked_paths(), std::vector<stdfs::path>{dir_ / "IMG_0001.jpg"});
    EXPECT_EQ(asked_[0].char_limit, kSurveyReadChars);
    EXPECT_EQ(asked_[0].mode, hub::PictureMode::None);
    EXPECT_FALSE(asked_[0].remote);

    asked_.clear();
    SurveyRequest tidy = request(OrganizeKind::Tidy);
    tidy.provider_is_remote = true;
    surveyed(tidy);
    // Requests go out newest first: the picture is one second newer than the report.
    EXPECT_EQ(asked_paths(), (std::vector<stdfs::path>{dir_ / "IMG_0001.jpg", dir_ / "report.pdf"}));
    EXPECT_TRUE(asked_[1].remote);
}

TEST_F(SurveyTest, FilesWithoutTextDoNotUseUpTheBudget) {
    for (int i = 0; i < 50; ++i) {
        // The ten newest hold a zero byte and give no text.
        const std::string bytes = i >= 40 ? std::string("bin\0ary", 7) : "scanned page " + std::to_string(i);
        // The zero-byte text is built with its length of 7, as a plain literal would end at the
        // zero and look like ordinary text. Of the 50 files, 40 to 49 are the newest and come
        // first in the survey, before the 40 that do give text.
        file("Scan " + std::to_string(i) + ".txt", bytes, kBase + i);
    }
    const std::vector<OrganizeItem> items = surveyed(request(OrganizeKind::Organize));
    ASSERT_EQ(items.size(), 50u);
    EXPECT_EQ(asked_.size(), 50u);
    EXPECT_EQ(std::ranges::count_if(items, [](const OrganizeItem& item) { return item.excerpt.has_value(); }), 40);
    // Newest first, items 0 to 9 are scans 49 down to 40, which have no text, and item 10 is scan
    // 39.
    EXPECT_FALSE(items[0].excerpt);
    ASSERT_TRUE(items[10].excerpt);
    EXPECT_EQ(*items[10].excerpt, "scanned page 39");

    // Once the budget is spent, no more files are asked.
    asked_.clear();
    // Older than the rest, so its turn comes after the forty texts have been read. It is still
    // listed, which makes 51 items, but the number of requests stays at 50.
    file("Scan 99.txt", "one more", kBase - 1);
    EXPECT_EQ(surveyed(request(OrganizeKind::Organize)).size(), 51u);
    EXPECT_EQ(asked_.size(), 50u);
}

TEST_F(SurveyTest, ATextIsCutAtTwoHundredFortyCharacters) {
    // The text has 1,501 characters in 4,501 bytes. The single-byte letter in front puts the later
    // characters off multiples of three, so a cut counted in bytes would not match.
    std::string long_text = "a";
    for (int i = 0; i < 1'500; ++i) long_text += "\u20AC";  // three bytes each
    file("untitled.txt", long_text, kBase);
    // A name that is not UTF-8 is listed with U+FFFD, and its file still read.
    file("caf\xE9.txt", "coffee", kBase - 1);
    const std::vector<OrganizeItem> items = organize_survey(request(OrganizeKind::Tidy));
    ASSERT_EQ(items.size(), 2u);
    std::string expected = "a";
    // One letter and 239 signs make 240 characters, which is 718 bytes: the limit counts
    // characters, and none is cut in half.
    for (int i = 0; i < 239; ++i) expected += "\u20AC";
    EXPECT_EQ(items[0].excerpt, expected);
    EXPECT_EQ(items[1].name, "caf\uFFFD.txt");
    EXPECT_EQ(items[1].excerpt, "coffee");
}

TEST(SurveyGenericStem, NamesThatSayNothingOfTheirContent) {
    // Upper and lower case count the same, and digits may follow with spaces, underscores, hyphens
    // or brackets. Digits alone are enough too, as in "417".
    for (const std::string_view stem : {"IMG_2041", "DSC_0001", "Scan 3", "scan_2023-05-01_12-30", "Capture 12",
                                        "untitled", "Untitled (4)", "Document 1", "new", "417", "imgimg01", ""}) {
        EXPECT_TRUE(is_generic_stem(stem)) << stem;
    }
    // The whole stem has to fit, not just its start: "new" alone is generic, but "new folder" and
    // "newsletter" are not, and the letter in "img 4b" is enough to rule it out.
    for (const std::string_view stem :
         {"new folder", "newsletter", "Document final", "Screenshot 12", "img 4b", "report"}) {
        EXPECT_FALSE(is_generic_stem(stem)) << stem;
    }
}

TEST_F(SurveyTest, ReorganizeListsFilesBelowWithPackagesAndRepositoriesWhole) {
    write_file(dir_ / "a/b/c.txt", "c");
    // Folders that hold no files leave no trace in the list, at either level.
    stdfs::create_directories(dir_ / "empty/deeper");
    write_file(dir_ / "projects/tool/.git/HEAD", "ref");
    write_file(dir_ / "projects/tool/src/main.c", "int main;");
    // Here .git is a file and not a folder, and it marks a repository all the same, so lib.c is
    // not listed by itself.
    write_file(dir_ / "projects/lib/.git", "gitdir: elsewhere");
    write_file(dir_ / "projects/lib/lib.c", "x");
    write_file(dir_ / "Keynote Talk.key/Data/slide.xml", "x");
    // The package extension counts in any case, here as ".APP". The folder becomes one item and
    // its content is not listed.
    write_file(dir_ / "Old.APP/Contents/Info.plist", "x");
    write_file(dir_ / "Holiday.PhotosLibrary/database", "x");
    write_file(dir_ / "notes.ab/inner.txt", "x");  // an extension too short for a package
    write_file(dir_ / ".hidden/inside.txt", "x");
    // A backslash in a file name comes out as a slash in the item's name.
    write_file(dir_ / "odd\\name.txt", "x");
    // The tree walk leaves out links, whether they lead to a folder or to a file, while the flat
    // listing counts a link as a file.
    ASSERT_EQ(::symlink("a", (dir_ / "link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("a/b/c.txt", (dir_ / "link-to-file").c_str()), 0);

    const std::vector<OrganizeItem> items = organize_survey(request(OrganizeKind::Reorganize));
    std::vector<std::string> names = item_names(items);
    // The times are not set here, so the order among the files may vary and only the set of names
    // is compared.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Holiday.PhotosLibrary", "Keynote Talk.key", "Old.APP", "a/b/c.txt",
                                               "notes.ab/inner.txt", "odd/name.txt", "projects/lib", "projects/tool"}));
    EXPECT_TRUE(find_item(items, "projects/tool")->is_folder);
    EXPECT_TRUE(find_item(items, "Old.APP")->is_folder);
    EXPECT_FALSE(find_item(items, "a/b/c.txt")->is_folder);
    EXPECT_FALSE(find_item(items, "projects/tool")->excerpt);
}

TEST_F(SurveyTest, ReorganizeEntersEightLevels) {
    const stdfs::path eighth = dir_ / "d1/d2/d3/d4/d5/d6/d7/d8";
    write_file(eighth / "file.txt", "x");
    write_file(eighth / "d9/inner.txt", "x");
    // d8 is the eighth level and is still entered, so its file is listed. d9 would be the ninth:
    // it appears as one entry and inner.txt does not.
    EXPECT_EQ(entry_names(walk_survey_tree(dir_.path())),
              (std::vector<std::string>{"d1/d2/d3/d4/d5/d6/d7/d8/d9", "d1/d2/d3/d4/d5/d6/d7/d8/file.txt"}));
}

TEST_F(SurveyTest, ReorganizeReadsTwentyThousandEntriesOverTheWholeWalk) {
    // The root's 19,995 files and its one folder are all read before the folder's ten
    // files, of which four more are read.
    for (int i = 0; i < 19'995; ++i) touch_survey_file(dir_ / ("f" + std::to_string(i)));
    stdfs::create_directory(dir_ / "sub");
    for (int i = 0; i < 10; ++i) touch_survey_file(dir_ / "sub" / ("g" + std::to_string(i)));
    const std::vector<SurveyEntry> entries = walk_survey_tree(dir_.path());
    // 19,995 files and the folder make 19,996 entries read, which leaves four of the 20,000 for
    // the folder's files. The folder itself is entered rather than listed, so the result is 19,995
    // + 4.
    EXPECT_EQ(entries.size(), 19'999u);
    // Which four of the ten are read depends on the file system's order, so only their number is
    // checked.
    EXPECT_EQ(std::ranges::count_if(entries, [](const SurveyEntry& e) { return e.name.starts_with("sub/"); }), 4);
}

// The rules of the temporary folder: a "never" folder, a local-only folder, the
// program's own folder, and the folder itself as home.
class SurveyPrivacyTest : public SurveyTest {
protected:
    // The base class has already made the temporary folder, so its path can be used here. The
    // rules name folders that do not exist yet; the tests create them afterwards.
    SurveyPrivacyTest() {
        quillon::ai::AiSettings settings;
        settings.folder_rules = {{dir_ / "never", FolderAccess::Never}, {dir_ / "local", FolderAccess::LocalOnly}};
        policy_ = quillon::ai::privacy_policy_from_settings(settings, dir_.path(), {dir_ / "own"});
    }
};

TEST_F(SurveyPrivacyTest, ItemsKeptFromTheProviderMakeRoomForOlderOnes) {
    // These 399 files and oldest.txt make exactly 400, the most that a survey keeps. Anything more
    // that is let in pushes oldest.txt out.
    for (int i = 0; i < 399; ++i) {
        const std::string name = "f" + std::to_string(1000 + i);
        touch_survey_file(dir_ / name);
        set_survey_time(dir_ / name, kBase + i);
    }
    file("oldest.txt", "x", kBase - 100);
    for (const std::string name : {"never", "local", "own"}) {
        write_file(dir_ / name / "settings.toml", "x");
        // Newer than the files above, so these folders would take the first places. If they were
        // dropped only after the cut to 400, the list would come out short.
        set_survey_time(dir_ / name, kBase + 1000);
    }
    // No folder rule names this file, yet it is kept out for a remote and for a local provider
    // alike.
    file("id_rsa", "secret", kBase + 1000);

    SurveyRequest remote = request(OrganizeKind::Organize);
    remote.provider_is_remote = true;
    std::vector<OrganizeItem> items = organize_survey(remote);
    EXPECT_EQ(items.size(), 400u);
    EXPECT_TRUE(find_item(items, "oldest.txt"));
    for (const std::string_view name : {"never", "local", "own", "id_rsa"}) EXPECT_FALSE(find_item(items, name));

    // For a local provider the local-only folder is let in. That makes 401 candidates, and the
    // oldest one falls out.
    items = organize_survey(request(OrganizeKind::Organize));
    EXPECT_EQ(items.size(), 400u);
    EXPECT_TRUE(find_item(items, "local"));
    EXPECT_FALSE(find_item(items, "oldest.txt"));
    for (const std::string_view name : {"never", "own", "id_rsa"}) EXPECT_FALSE(find_item(items, name));
}

TEST_F(SurveyPrivacyTest, ReorganizeLeavesOutFilesBelowKeptFolders) {
    file("a.txt", "a", kBase);
    file("id_rsa", "secret", kBase);
    write_file(dir_ / "never/secret.txt", "x");
    write_file(dir_ / "own/settings.toml", "x");
    write_file(dir_ / "local/x.txt", "x");
    SurveyRequest remote = request(OrganizeKind::Reorganize);
    remote.provider_is_remote = true;
    // The rule on a folder reaches the files below it, so for a remote provider only the file at
    // the top that no rule covers is left.
    EXPECT_EQ(item_names(organize_survey(remote)), std::vector<std::string>{"a.txt"});
    std::vector<std::string> local = item_names(organize_survey(request(OrganizeKind::Reorganize)));
    std::ranges::sort(local);
    // With a local provider the local-only folder is walked as usual, and its file is named by its
    // path from the surveyed folder.
    EXPECT_EQ(local, (std::vector<std::string>{"a.txt", "local/x.txt"}));
}

TEST_F(SurveyPrivacyTest, AFolderKeptFromTheProviderGivesNoSurvey) {
    write_file(dir_ / "never/a.txt", "x");
    write_file(dir_ / "local/b.txt", "x");
    write_file(dir_ / "own/settings.toml", "x");
    for (const OrganizeKind kind : {OrganizeKind::Organize, OrganizeKind::Tidy, OrganizeKind::Reorganize}) {
        // Here the rule falls on the surveyed folder itself, and it holds for each kind, even with
        // a local provider.
        EXPECT_TRUE(organize_survey(request(kind, dir_ / "never")).empty());
        EXPECT_TRUE(organize_survey(request(kind, dir_ / "own")).empty());
        SurveyRequest remote = request(kind, dir_ / "local");
        remote.provider_is_remote = true;
        EXPECT_TRUE(organize_survey(remote).empty());
        // The same folder that gave nothing to the remote provider is surveyed for a local one,
        // with names counted from that folder.
        EXPECT_EQ(item_names(organize_survey(request(kind, dir_ / "local"))), std::vector<std::string>{"b.txt"});
    }
}

}  // namespace
}  // namespace quillon::app::ai::organize
