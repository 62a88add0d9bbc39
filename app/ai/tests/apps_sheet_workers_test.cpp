/*
 * Runs the apps sheet's icon, installed-app and catalogue workers on the calling thread against
 * real files in temporary folders, then checks both the returned result and what is left on disk.
 * The outside world comes in through the workers' input: a fetch function and a clock for icons,
 * an environment block for installed apps, an overlay path for the catalogue. The fixtures hold
 * that state and wrap each worker in a short `run` or `save`, so a test writes files, calls the
 * wrapper and compares. Several tests call it more than once on the same folder, and there the
 * order of calls matters.
 */
#include "app/ai/apps_sheet/workers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ai/apps/overlay_file.h"
#include "app/tests/test_support.h"
#include "linux/desktop_entry.h"
#include "linux/mime_glob.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "tools/picture_codecs.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::ai::App;
using ::quillon::ai::AppKind;
using ::quillon::ai::app_change::Added;
using ::quillon::ai::app_change::Removed;
using ::quillon::ai::app_change::Updated;

// These samples are a format's leading bytes plus at most some filler, not decodable pictures.
// They suit tests that compare bytes, not ones that need pixels.
const std::string kWorkerPng = "\x89PNG\r\n\x1A\n png";
const std::string kWorkerJpeg = "\xFF\xD8\xFF\xE0 jpeg";
// The explicit length keeps the embedded NULs: 4 + 4 + 8 = 16 bytes. Built from the bare literal,
// the string would end at the first NUL, after five.
const std::string kWorkerWebP = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);

// A missing folder gives an empty list, because the error-code overload yields an end iterator
// instead of throwing. Empty therefore means "no entries or no folder". Names are sorted since
// directory order is unspecified.
std::vector<std::string> folder_names(const stdfs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : stdfs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

// Runs of the icons worker against a fetcher that records what it is sent and answers
// from a table, on a fixed clock.
class AppIconsRun : public ::testing::Test {
protected:
    // Cut to whole seconds because `mark` stamps files in whole seconds; an age of 604'799 is then
    // exactly that on the worker's clock.
    const std::chrono::system_clock::time_point now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Must stay declared before `folder`, whose initializer reads it; members are initialized in
    // declaration order.
    testing::TempDir dir;
    const stdfs::path folder = dir.path() / "ai/app-icons";
    // One list of names for each call of the fetcher, in the order asked, so its size also tells
    // how often the worker fetched.
    std::vector<std::vector<std::string>> sent;
    std::vector<hub::FetchedIcon> answers;

    AppIconsResult run(std::vector<hub::AppSite> requests, bool forced = false, bool with_folder = true) {
        AppIconsInput input;
        input.requests = std::move(requests);
        if (with_folder) input.icons_folder = folder;
        input.forced = forced;
        // Answers are matched by name for each request in turn. A name asked twice gets its answer
        // twice, and a name absent from the table gets nothing, which stands for a site without an
        // icon.
        input.fetch = [this](std::vector<hub::AppSite> asked) {
            std::vector<std::string> keys;
            std::vector<hub::FetchedIcon> given;
            for (const hub::AppSite& site : asked) {
                keys.push_back(site.name);
                for (const hub::FetchedIcon& answer : answers)
                    if (answer.name == site.name) given.push_back(answer);
            }
            sent.push_back(std::move(keys));
            return given;
        };
        input.now = [this] { return now; };
        return app_icons_worker(std::move(input));
    }

    // A miss marker for `key` last written `age` seconds before the clock's now.
    void mark(const std::string& key, std::int64_t age) {
        // The file has to exist before it can be stamped, and writing it sets the time to the
        // present, so the stamp comes second.
        testing::write_file(folder / (key + ".miss"), "");
        // A negative age puts the marker in the future: -1 gives one second after `now`.
        const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - age;
        const timespec times[2] = {{at, 0}, {at, 0}};
        // A failed assertion here returns from `mark` only; the calling test carries on, though it
        // is recorded as failed.
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / (key + ".miss")).c_str(), times, 0), 0);
    }
};

std::vector<hub::AppSite> sites(std::initializer_list<std::string> keys) {
    std::vector<hub::AppSite> requests;
    // The address is built from the key without any checking, so an empty key gives an odd one.
    // That does not matter to the fixture's fetcher, which looks at names alone.
    for (const std::string& key : keys) requests.push_back({key, "https://" + key + ".example/"});
    return requests;
}

// Three days is 259'200 seconds, inside the 604'800 second hold. The held key is missing from the
// fetch yet still reported in `tried_keys`, so a caller cannot read that list as the keys actually
// sent.
TEST_F(AppIconsRun, ARecentMarkerHoldsBackOnlyAutomaticRunsAndTheKeyIsTriedEitherWay) {
    mark("gimp", 3 * 24 * 60 * 60);
    answers = {{"inkscape", hub::IconImageKind::Png, kWorkerPng}};

    const AppIconsResult automatic = run(sites({"gimp", "inkscape"}));
    EXPECT_EQ(automatic.tried_keys, (std::vector<std::string>{"gimp", "inkscape"}));
    const AppIconsResult forced = run(sites({"gimp", "inkscape"}), true);
    EXPECT_EQ(forced.tried_keys, (std::vector<std::string>{"gimp", "inkscape"}));

    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::vector<std::string>{"inkscape"});
    // Inkscape is asked for again although the first run cached its picture: a cached file does
    // not hold back a request here.
    EXPECT_EQ(sent[1], (std::vector<std::string>{"gimp", "inkscape"}));
    EXPECT_EQ(automatic.downloads, answers);
    EXPECT_EQ(testing::read_file(folder / "inkscape.png"), kWorkerPng);
}

TEST_F(AppIconsRun, AMarkerHoldsBackForUnderSevenDaysAndNotFromTheFuture) {
    const struct {
        std::int64_t age;
        bool held;
    } cases[] = {{0, true}, {604'799, true}, {604'800, false}, {2'000'000, false}, {-1, false}, {-86'400, false}};
    // `other` never gets a marker, so each run has something to fetch and `sent[0]` exists even
    // when krita is held back.
    answers = {{"other", hub::IconImageKind::Png, kWorkerPng}};
    for (const auto& c : cases) {
        sent.clear();
        // Rewrites the marker for each case, since the run before may have renewed it after krita
        // was asked for without an answer.
        mark("krita", c.age);
        run(sites({"krita", "other"}));
        ASSERT_EQ(sent.size(), 1u);
        // Held means absent from the request. At 604'799 the count is 0 and matches `held`; at
        // 604'800 it is 1 and the marker no longer counts.
        EXPECT_EQ(std::ranges::count(sent[0], "krita") == 0, c.held) << c.age;
    }
}

TEST_F(AppIconsRun, ADownloadLeavesOnlyItsOwnFileAndSitesWithoutOneGetAMarker) {
    testing::write_file(folder / "krita.png", kWorkerPng);
    testing::write_file(folder / "krita.ico", "old");
    mark("darktable", 700'000);  // old enough to be asked again
    answers = {{"krita", hub::IconImageKind::WebP, kWorkerWebP}};

    const AppIconsResult result = run(sites({"krita", "darktable"}));
    EXPECT_EQ(result.downloads, answers);
    // The new format replaces krita's `.png` and `.ico`; otherwise several pictures for one key
    // would lie side by side.
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"darktable.miss", "krita.webp"}));
    EXPECT_EQ(testing::read_file(folder / "krita.webp"), kWorkerWebP);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "darktable.miss").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // The marker started 700'000 seconds old, so a time later than 600'000 seconds ago can only
    // come from a rewrite during the run.
    EXPECT_GT(info.st_mtim.tv_sec, std::chrono::system_clock::to_time_t(now) - 600'000);  // renewed
}

// A download under a code that names no cacheable format is an answer all the same: it is
// handed back, and neither cached nor marked.
TEST_F(AppIconsRun, ADownloadOfAnotherKindIsReturnedButNeitherCachedNorMarked) {
    for (const std::uint8_t code : {4, 5, 6, 255}) {
        const auto kind = static_cast<hub::IconImageKind>(code);
        answers = {{"krita", kind, "odd picture"}, {"gimp", hub::IconImageKind::Png, kWorkerPng}};
        const AppIconsResult result = run(sites({"krita", "gimp"}));
        // The cast makes the code print as a number; a `std::uint8_t` would be streamed as a
        // character.
        EXPECT_EQ(result.downloads, answers) << int(code);
        // Gimp's file shows that the run did cache what it could, so krita's absence, both as
        // picture and as `.miss`, is due to its kind.
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"gimp.png"}) << int(code);
    }
}

TEST_F(AppIconsRun, WithoutAnIconsFolderTheDownloadsAreReturnedAndNothingIsWritten) {
    answers = {{"gimp", hub::IconImageKind::Png, kWorkerPng}};
    const AppIconsResult result = run(sites({"gimp", "krita"}), false, false);
    EXPECT_EQ(result.downloads, answers);
    EXPECT_EQ(sent.size(), 1u);
    // Looks at the temporary root rather than `folder`, so a write anywhere directly or deeper
    // beneath it would show. Krita had no answer and still leaves no marker.
    EXPECT_TRUE(folder_names(dir.path()).empty());
}

// The unusable names are one of 81 letters, an empty one and one with a space. None is filtered
// out before the fetch, and the repeated empty key is not merged either.
TEST_F(AppIconsRun, KeysThatCannotNameAFileAreFetchedButNeverCachedOrMarked) {
    const std::string long_key(81, 'a');
    answers = {{long_key, hub::IconImageKind::Png, kWorkerPng}, {"", hub::IconImageKind::Jpeg, kWorkerJpeg}};
    const AppIconsResult result = run(sites({long_key, "", "", "b c"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 4u);
    // One for the long key plus two for the empty key; `b c` has no answer. As the run did get
    // downloads, `b c` would have been marked if its key allowed it.
    EXPECT_EQ(result.downloads.size(), 3u);  // the empty key's answer comes for both of its requests
    EXPECT_TRUE(folder_names(folder).empty());
}

// With no download at all, a run cannot tell missing icons from a lost connection. Marking then
// would hold every site back for days, so even the folder is not created.
TEST_F(AppIconsRun, ARunThatReachedNoSiteMarksNothing) {
    const AppIconsResult result = run(sites({"gimp", "krita"}));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(result.downloads.empty());
    EXPECT_FALSE(stdfs::exists(folder));
}

TEST(AppIconsThroughThePool, RealDownloadsAreCachedAndTheSiteWithoutOneIsMarked) {
    using lumenforge::test_support::FakeAnswer;
    using lumenforge::test_support::FakeHttpServer;
    using lumenforge::test_support::RecordedRequest;
    using lumenforge::test_support::Transport;
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    // Just these two paths give a picture; any other icon address the fetch tries gets a 404.
    server.set_responder([](const RecordedRequest& request) {
        if (request.target == "/has/apple-touch-icon.png" || request.target == "/apple-touch-icon.png")
            return FakeAnswer::text(200, kWorkerPng, "image/png");
        return FakeAnswer::text(404, "no", "text/plain");
    });
    testing::TempDir dir;
    const stdfs::path folder = dir.path() / "app-icons";
    AppIconsInput input;
    input.requests = {{"gimp", server.base_url() + "/has/"}};
    input.icons_folder = folder;
    input.fetch = [](std::vector<hub::AppSite> requests) {
        // Each client is made to trust the test authority, without which the TLS connection to the
        // fake server would be refused.
        const auto trusting = [](desktop::HttpClientOptions options) {
            options.ca_file = lumenforge::test_support::test_ca_file();
            return desktop::HttpClient::create(std::move(options));
        };
        return hub::fetch_app_icons(requests, hub::web_icon_worker, trusting);
    };
    // Passed without a move, unlike in the fixture, because the same input is used again below
    // with other requests.
    AppIconsResult result = app_icons_worker(input);
    ASSERT_EQ(result.downloads.size(), 1u);
    EXPECT_EQ(result.downloads[0], (hub::FetchedIcon{"gimp", hub::IconImageKind::Png, kWorkerPng}));
    EXPECT_EQ(testing::read_file(folder / "gimp.png"), kWorkerPng);

    // A site that answers nothing but 404, beside one that gives its icon.
    server.set_responder([](const RecordedRequest& request) {
        if (request.target == "/apple-touch-icon.png") return FakeAnswer::text(200, kWorkerPng, "image/png");
        return FakeAnswer::text(404, "no", "text/plain");
    });
    // `none` points at port 1 instead of the fake server, so its failure is not the responder's
    // 404. Krita's download in the same run is what lets `none` be marked.
    input.requests = {{"krita", "https://127.0.0.1:" + std::to_string(server.port()) + "/"},
                      {"none", "https://127.0.0.1:1/"}};
    result = app_icons_worker(input);
    EXPECT_EQ(result.downloads.size(), 1u);
    // Gimp was not requested the second time, and its file from the first run is left alone.
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"gimp.png", "krita.png", "none.miss"}));
}

TEST(IconFileImage, AnIcoShowsItsLargestPngFrameOrNothing) {
    EXPECT_EQ(icon_file_image(hub::IconImageKind::Png, kWorkerPng)->bytes,
              std::vector<std::uint8_t>(kWorkerPng.begin(), kWorkerPng.end()));
    // One 16 px frame stored as a bitmap: no PNG to show.
    std::string bitmap_ico("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x16\0\0\0", 22);
    bitmap_ico += std::string(40, '\0');
    EXPECT_EQ(icon_file_image(hub::IconImageKind::Ico, bitmap_ico), nullptr);
    // Wrapping the sample in an icon file and reading it back must give the same bytes, so the
    // frame is passed on as stored and not encoded again.
    const std::string png_ico = tools::codecs::ico_encode_png(kWorkerPng, 16, 16);
    const auto shown = icon_file_image(hub::IconImageKind::Ico, png_ico);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bytes, std::vector<std::uint8_t>(kWorkerPng.begin(), kWorkerPng.end()));
}

// A desktop of its own: MIME globs, desktop entries and hicolor icons in a data home,
// given to the worker through an environment block. The MIME guess reads the process's
// environment, which points at the same tree for the test.
class InstalledAppsRun : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::ScopedEnv process_env;
    const stdfs::path data = dir.path() / "data";
    // One list feeds both the worker's block and the process environment, so the two cannot
    // disagree. All the paths lie under the temporary folder, which keeps the machine's own apps
    // out of the results.
    std::vector<std::string> entries{
        "HOME=" + (dir.path() / "home").native(), "XDG_CONFIG_HOME=" + (dir.path() / "config").native(),
        "XDG_CONFIG_DIRS=" + (dir.path() / "etc").native(), "XDG_DATA_HOME=" + data.native(),
        "XDG_DATA_DIRS=" + (dir.path() / "sys").native()};
    // Points into the strings of `entries`, which must not be changed after `SetUp`.
    std::vector<const char*> block;

    void SetUp() override {
        for (const std::string& entry : entries) {
            const auto equals = entry.find('=');
            process_env.set(entry.substr(0, equals), entry.substr(equals + 1));
            block.push_back(entry.c_str());
        }
        // A null pointer ends the block, as in a process's own environment.
        block.push_back(nullptr);
        testing::write_file(data / "mime/globs2", "50:image/x-xcf:*.xcf\n50:text/x-doc:*.odt\n");
        // Both caches are dropped after the variables and globs are in place, so the next lookup
        // reads this tree and not one left by an earlier test.
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
    }
    void TearDown() override {
        // The environment is restored before the caches are dropped, so nothing can refill them
        // from the temporary tree in between.
        process_env.restore();
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
    }

    stdfs::path entry(const std::string& file, const std::string& name, const std::string& type,
                      const std::string& icon) {
        const stdfs::path path = data / "applications" / file;
        testing::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name +
                                      "\nExec=run %f\nMimeType=" + type + ";\nIcon=" + icon + "\n");
        return path;
    }

    // The named file is never created by these tests; its type comes from the name's extension
    // through the globs.
    InstalledAppsResult run(const std::string& file, std::vector<std::string> names,
                            std::optional<stdfs::path> icons = std::nullopt) {
        return installed_apps_worker(
            {dir.path() / file, std::move(names), std::move(icons), quillon_linux::EnvironmentView(block.data())});
    }
};

TEST_F(InstalledAppsRun, EntriesAreKeyedByTheirStemAndOnlyMatchedOnesGetTheirIcon) {
    const stdfs::path writer = entry("org.example.Writer.desktop", "Writer", "text/x-doc", "writer");
    testing::write_file(data / "icons/hicolor/64x64/apps/writer.png", kWorkerPng);

    InstalledAppsResult result = run("letter.odt", {"Writer"});
    // The key is the stem with dots removed and letters lowered: `org.example.Writer` becomes
    // `orgexamplewriter`. The entry's display name plays no part, so `Writer` finds nothing.
    EXPECT_EQ(result.installed, (InstalledApps{{"orgexamplewriter", writer}}));
    EXPECT_FALSE(find_app_by_key(result.installed, "Writer"));
    EXPECT_TRUE(result.system_icons.empty());  // no listed app matches it

    result = run("letter.odt", {"Writer", "Org Example"});
    EXPECT_EQ(find_app_by_key(result.installed, "Org Example")->second, writer);
    ASSERT_TRUE(result.system_icons.contains("orgexamplewriter"));
    EXPECT_EQ(result.system_icons.at("orgexamplewriter")->bytes,
              std::vector<std::uint8_t>(kWorkerPng.begin(), kWorkerPng.end()));
    EXPECT_TRUE(result.cached_icons.empty());  // no icons folder
}

// Both stems reduce to `gimp`, so only one entry can stay. `gimp.desktop` comes last by file name,
// by display name and by time of writing.
TEST_F(InstalledAppsRun, TheLaterOfTwoEntriesWithOneKeyStaysAndSvgIconsAreDrawn) {
    entry("GIMP.desktop", "Alpha", "image/x-xcf", "gimp");
    const stdfs::path later = entry("gimp.desktop", "Beta", "image/x-xcf", "gimp");
    testing::write_file(data / "icons/hicolor/scalable/apps/gimp.svg",
                        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                        "<rect width='8' height='8' fill='red'/></svg>");

    const InstalledAppsResult result = run("picture.xcf", {"GIMP"});
    EXPECT_EQ(result.installed, (InstalledApps{{"gimp", later}}));
    ASSERT_TRUE(result.system_icons.contains("gimp"));
    // The drawing is 8 by 8 but comes out at 64 by 64, so a vector icon is scaled up when drawn,
    // not afterwards.
    EXPECT_EQ(result.system_icons.at("gimp")->size, (uikit::Size<std::int32_t>{64, 64}));
}

TEST_F(InstalledAppsRun, ATypeWithoutMimeMatchGivesNothingInstalled) {
    // An entry is installed, so an empty result comes from the file's unknown type and not from an
    // empty desktop.
    entry("gimp.desktop", "GIMP", "image/x-xcf", "gimp");
    for (const char* file : {"notes.unknownkind", "no-extension"}) {
        const InstalledAppsResult result = run(file, {"GIMP"});
        EXPECT_TRUE(result.installed.empty()) << file;
        EXPECT_TRUE(result.system_icons.empty()) << file;
    }
}

TEST_F(InstalledAppsRun, CachedIconsAreTheFilesWhoseBytesShowTheirFormat) {
    const stdfs::path icons = dir.path() / "app-icons";
    testing::write_file(icons / "gimp.png", kWorkerJpeg);
    testing::write_file(icons / "gimp.jpg", kWorkerJpeg);
    testing::write_file(icons / "krita.webp", kWorkerWebP);

    const InstalledAppsResult result = run("picture.xcf", {"Krita", "Inkscape", "GIMP"}, icons);
    // Results keep the order of the names asked for, with lowered keys, and Inkscape, which has no
    // file, is left out rather than given as null.
    ASSERT_EQ(result.cached_icons.size(), 2u);
    EXPECT_EQ(result.cached_icons[0].first, "krita");
    EXPECT_EQ(result.cached_icons[1].first, "gimp");
    EXPECT_EQ(result.cached_icons[1].second->bytes, std::vector<std::uint8_t>(kWorkerJpeg.begin(), kWorkerJpeg.end()));
    EXPECT_TRUE(result.installed.empty());
}

App overlay_app(std::string name, AppKind kind = AppKind::OpenSource, std::string url = "https://app.example/") {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = std::move(url);
    // The same kind that `save` asks for; an app with other types would be written but not come
    // back in the result.
    app.types = {"qzx"};
    return app;
}

// Saves into an overlay file of a temporary settings folder, for a kind only the
// overlay lists, so the result is the overlay's own apps.
class AppsSave : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The `ai` folder does not exist at first, so the first save has to create it as well as the
    // file.
    const stdfs::path overlay = dir.path() / "ai/apps-overlay.toml";

    std::expected<std::vector<App>, std::string> save(std::vector<::quillon::ai::AppChange> changes,
                                                      const stdfs::path& path) {
        return apps_catalogue_worker({path, std::move(changes), "qzx"});
    }
    std::expected<std::vector<App>, std::string> save(std::vector<::quillon::ai::AppChange> changes) {
        return save(std::move(changes), overlay);
    }
    ::quillon::ai::AppCatalog on_disk() const {
        // `value()` throws if the saved text does not parse, so a damaged overlay fails the test
        // instead of looking empty.
        return ::quillon::ai::read_app_catalog(testing::read_file(overlay)).value();
    }
    void write_overlay(const ::quillon::ai::AppCatalog& catalog) const {
        testing::write_file(overlay, ::quillon::ai::write_app_catalog(catalog).value());
    }
};

TEST_F(AppsSave, AMissingOverlayIsCreatedWithJustTheChangesAndTheResultIsInDisplayOrder) {
    const App zeta = overlay_app("zeta"), alpha = overlay_app("Alpha", AppKind::Paid), beta = overlay_app("beta");
    const auto result = save({Added{zeta}, Added{alpha}, Added{beta}});
    ASSERT_TRUE(result) << result.error();
    // The result puts the open-source apps before the paid one and sorts by name within a kind,
    // while the file keeps the order of the changes: zeta, Alpha, beta.
    EXPECT_EQ(*result, (std::vector<App>{beta, zeta, alpha}));
    EXPECT_EQ(on_disk(), (::quillon::ai::AppCatalog{{zeta, alpha, beta}, {}}));
}

TEST_F(AppsSave, ChangesApplyInOrderByExactName) {
    const App mine = overlay_app("Mine"), gone = overlay_app("Gone");
    write_overlay({{mine, overlay_app("mine")}, {"Gone", "Other"}});
    const App first = overlay_app("Twice", AppKind::OpenSource, "https://first.example/");
    const App second = overlay_app("Twice", AppKind::Free, "https://second.example/");

    const auto result = save({Removed{mine}, Added{gone}, Added{first}, Updated{first, second}});
    ASSERT_TRUE(result) << result.error();
    // Removing `Mine` spares `mine` and lists the name as removed; adding `Gone` takes it off that
    // list; the update replaces `Twice` where it stands. `Other` is untouched and stays ahead of
    // the newly listed `Mine`.
    EXPECT_EQ(on_disk(), (::quillon::ai::AppCatalog{{overlay_app("mine"), gone, second}, {"Other", "Mine"}}));

    // Removing twice lists the name once; a removal after an addition wins.
    ASSERT_TRUE(save({Removed{mine}, Added{mine}, Removed{mine}}));
    EXPECT_EQ(on_disk().removed, (std::vector<std::string>{"Other", "Mine"}));
    EXPECT_EQ(on_disk().app.size(), 3u);
}

TEST_F(AppsSave, AnOverlayThatCannotBeReadIsNeverOverwritten) {
    std::string free_kind = ::quillon::ai::write_app_catalog({{overlay_app("Odd")}, {}}).value();
    // The quoted value is 13 characters, 11 plus two quotes. `Free` differs from the accepted
    // `free` only by its capital, so the kinds are case-sensitive.
    free_kind.replace(free_kind.find("\"open-source\""), 13, "\"Free\"");
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {free_kind, "unknown variant `Free`, expected one of `free`, `freemium`, `open-source`, `paid`"},
        {"app = [\n", ""},
        {"\xFF\xFE", "the file is not valid UTF-8 text"},
    };
    for (const auto& c : cases) {
        testing::write_file(overlay, c.bytes);
        // The second attempt shows that a refused save leaves nothing behind that would let the
        // next one through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto result = save({Added{overlay_app("New")}});
            ASSERT_FALSE(result);
            // An empty expected text means the wording is left open; that there is some message is
            // still checked below.
            if (!c.error.empty()) {
                EXPECT_EQ(result.error(), c.error);
            }
            EXPECT_FALSE(result.error().empty());
        }
        EXPECT_EQ(testing::read_file(overlay), c.bytes);
    }
    stdfs::remove(overlay);
    // A folder in the overlay's place makes the read itself fail. Unlike a missing file, this must
    // not be taken for an empty overlay.
    stdfs::create_directories(overlay);
    const auto folder = save({Added{overlay_app("New")}});
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().find("os error"), std::string::npos) << folder.error();
}

TEST_F(AppsSave, AWriteThatFailsGivesTheSystemsText) {
    // `/proc` does not let folders be created, even by root, so the failure does not depend on who
    // runs the test.
    const auto result = save({Added{overlay_app("New")}}, "/proc/self/no-such-folder/apps-overlay.toml");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
}

TEST_F(AppsSave, TwoSavesAtOnceKeepBothChanges) {
    // Two saves need not collide in a given round, so the attempt is repeated. If both read the
    // overlay before either wrote, the later write would drop the other's app and leave one.
    for (int round = 0; round < 20; ++round) {
        stdfs::remove(overlay);
        // A latch cannot be reset, so each round makes its own; it lets both threads go only once
        // both have arrived.
        std::latch start(2);
        const auto saver = [&](std::string name) {
            start.arrive_and_wait();
            EXPECT_TRUE(save({Added{overlay_app(std::move(name))}}));
        };
        std::thread one(saver, "One"), two(saver, "Two");
        one.join();
        two.join();
        // Checked after both joins: returning early with a thread still joinable would end the
        // process.
        ASSERT_EQ(on_disk().app.size(), 2u) << round;
    }
}

}  // namespace
}  // namespace quillon::app::ai::apps_sheet
