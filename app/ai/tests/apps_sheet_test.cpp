// The apps sheet in a main window with its hub over the fixture's settings folder: opening
// for a file's kind over a private desktop (MIME globs, a desktop entry, a theme icon), the
// icons through a recording fetcher whose answers wait until the test lets them through,
// the confirm with real saves of the overlay file, and results of an earlier sheet kept
// out of the one open now.
#include "app/ai/apps_sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/overlay_file.h"
#include "ai/config.h"
#include "app/ai/apps_sheet/tasks.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/dialogs/sheet_host.h"
#include "core/log.h"
#include "linux/desktop_entry.h"
#include "linux/mime_glob.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace sheets = ai::apps_sheet;
using namespace std::chrono_literals;
using ::quillon::ai::App;
using ::quillon::ai::AppKind;
using ::quillon::ai::app_change::Added;
using ::quillon::ai::app_change::Removed;
using ::quillon::ai::app_change::Updated;
using sheets::AppReviewRow;
using sheets::AppsSheet;
using window::QuillonWindow;
using SheetWindowCx = uikit::Ctx<QuillonWindow>;

// The three share the PNG signature and differ in the last word, so a comparison of bytes tells
// which source an icon came from.
const std::string kThemeIconPng = "\x89PNG\r\n\x1A\n theme";
const std::string kCachedIconPng = "\x89PNG\r\n\x1A\n cached";
const std::string kFetchedIconPng = "\x89PNG\r\n\x1A\n fetched";

// Three apps for the kind qzx (one installed, with a theme icon) and one for qyy.
const std::string kSheetOverlay = R"([[app]]
name = "Quill Draw"
kind = "open-source"
url = "https://quill.example/"
types = ["qzx"]

[[app]]
name = "Zeta Paint"
kind = "free"
url = "https://zeta.example/"
types = ["qzx"]

[[app]]
name = "Omega Sketch"
kind = "paid"
url = "https://omega.example/"
types = ["qzx"]

[[app]]
name = "Yak Viewer"
kind = "open-source"
url = "https://yak.example/"
types = ["qyy"]
)";

// A null image becomes "(none)", so a missing icon fails a comparison with readable text instead
// of being dereferenced.
std::string image_bytes(const sheets::SharedImage& image) {
    return image ? std::string(image->bytes.begin(), image->bytes.end()) : std::string("(none)");
}

// Takes the pointers that apps_on_view gives. They are followed without a check, so none may be
// null.
std::vector<std::string> app_names(std::span<const App* const> apps) {
    std::vector<std::string> names;
    for (const App* app : apps) names.push_back(app->name);
    return names;
}
std::vector<std::string> app_names(const std::vector<App>& apps) {
    std::vector<std::string> names;
    for (const App& app : apps) names.push_back(app.name);
    return names;
}

// The type is fixed to qzx, so an app made here joins the list of a .qzx file once its row is
// saved.
App qzx_app(std::string name, AppKind kind, std::string url) {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = std::move(url);
    app.types = {"qzx"};
    return app;
}

// The sites' side: every call is recorded and waits until the test lets it through; the
// icons it gives are those of `answers`.
struct HeldSites {
    // Guards the fields below: the fetcher uses them on a pool thread while the test reads and
    // sets them on its own.
    std::mutex mutex;
    std::condition_variable changed;
    // Filled before the call starts to wait, so a test can see that a download began while its
    // answer is still held back.
    std::vector<std::vector<std::string>> asked;  // the keys of each call
    // A count and not a flag, so calls can be released one by one: at 1, call 0 returns and call 1
    // still waits.
    std::size_t let_through = 0;                  // calls numbered below this return
    // Counts calls that have gathered their icons. The result must still travel back to the window
    // after that, so a test that waits for this count has to run the loop further before it looks
    // at the sheet.
    std::size_t returned = 0;
    std::map<std::string, std::string> answers;  // key → PNG bytes
};

// The function holds its own share of the state, so a call that is still waiting keeps the mutex
// and the condition alive whatever the fixture does with its pointer.
ai::hub::IconFetcher held_fetcher(std::shared_ptr<HeldSites> sites) {
    return [sites](std::span<const ai::hub::AppSite> items, const ai::hub::SiteIconWorker&) {
        std::unique_lock lock(sites->mutex);
        // The size before the push is this call's number. Both happen under one lock, so numbers
        // match places in `asked` even when two calls arrive together.
        const std::size_t call = sites->asked.size();
        std::vector<std::string> keys;
        for (const ai::hub::AppSite& item : items) keys.push_back(item.name);
        sites->asked.push_back(std::move(keys));
        // Waiting releases the lock, so the test can read and change the state meanwhile. The
        // condition is checked before sleeping too, so a call that was let through in advance
        // returns at once.
        sites->changed.wait(lock, [&] { return call < sites->let_through; });
        // Answers are looked up after the wait, so one set while the call was held still counts. A
        // key without an answer gives no icon at all, which is how a site that brings nothing is
        // played.
        std::vector<ai::hub::FetchedIcon> icons;
        for (const ai::hub::AppSite& item : items)
            if (const auto found = sites->answers.find(item.name); found != sites->answers.end())
                icons.push_back({item.name, ai::hub::IconImageKind::Png, found->second});
        ++sites->returned;
        return icons;
    };
}

// Tests call open_window first, since SetUp only prepares files and settings; w(), ui() and
// sheet() depend on the handle it sets. Changes then go through act or a helper built on it, and
// background results are awaited with wait_for.
class AppsSheetWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            env.keep(name);
        // The search folders all point into the test's directory, so apps installed on the machine
        // running the tests cannot match. XDG_DATA_DIRS gets a folder of its own instead of being
        // unset, because unset means the system's default folders.
        env.set("XDG_DATA_HOME", data());
        env.set("XDG_DATA_DIRS", dir.path() / "sys");
        env.set("XDG_CONFIG_HOME", dir.path() / "xdg-config");
        env.set("XDG_CONFIG_DIRS", dir.path() / "etc");
        // Ties .qzx to the MIME type that the desktop entry below names, which is what makes Quill
        // Draw count as installed for that kind. No entry here names the type of .qyy.
        write_file(data() / "mime/globs2", "50:application/x-qzx:*.qzx\n50:application/x-qyy:*.qyy\n");
        // The file's base name "quilldraw" is also the key of the app "Quill Draw", and its Icon
        // line leads to the theme image written next.
        write_file(data() / "applications/quilldraw.desktop",
                   "[Desktop Entry]\nType=Application\nName=Quill Draw\nExec=quill %f\n"
                   "MimeType=application/x-qzx;\nIcon=quilldraw\n");
        write_file(data() / "icons/hicolor/64x64/apps/quilldraw.png", kThemeIconPng);
        // Done once the folders and files are in place: what an earlier test left cached would
        // describe other folders.
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
        write_file(state_file(), "tour = \"done\"\n");
        write_file(settings_file(), "ai_enabled = true\n");
        // The setting has to be in force before open_window, which asserts that the assistant is
        // on.
        reload_settings();
        write_file(overlay(), kSheetOverlay);
    }

    void TearDown() override {
        // The held calls run on the background pool, which must be able to end.
        pass_all();
        WindowFixture::TearDown();
        // Cleared once more, so that a later test does not get entries pointing into this test's
        // directory.
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
    }

    stdfs::path data() const { return dir.path() / "data"; }
    stdfs::path overlay() const { return dir.path() / "config/ai/apps-overlay.toml"; }
    stdfs::path icons() const { return dir.path() / "config/ai/app-icons"; }

    // The settings file is written before the window opens, because privacy mode comes from it,
    // and the fetcher is put in afterwards, because the hub exists only then. A failed ASSERT
    // leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void open_window(bool privacy = false) {
        ::quillon::ai::AiSettings settings;
        settings.privacy_mode = privacy;
        ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config/ai.toml", settings).has_value());
        handle = open(work());
        ASSERT_EQ(ai::assistant_state(*w().assistant), ai::kAssistantOn);
        t.app().update(w().assistant->hub.value(),
                       [&](ai::hub::AiHub& hub, ai::hub::HubCx&) { hub.http_client = held_fetcher(sites); });
    }

    const QuillonWindow& w() { return window(handle); }
    uikit::Window* ui() { return t.app().window(handle.id()); }
    // Points into the window's modal slot, and is null when no apps sheet is open. A pointer kept
    // while the loop runs can go stale, so tests ask again after waiting.
    const AppsSheet* sheet() { return window::dialogs::apps_sheet_in(*w().modal); }

    // Runs fn inside one window update and then the loop until it parks. Background results can
    // land before this returns, so a state that lasts only briefly must be looked at inside fn.
    void act(const std::function<void(QuillonWindow&, uikit::Window&, SheetWindowCx&)>& fn) {
        (void)handle.update(
            t.app(), [&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) { fn(win, platform, cx); });
        t.run_until_parked();
    }
    // The ASSERT leaves only the inner lambda. Callers that go on to use the sheet need
    // ASSERT_NO_FATAL_FAILURE around the call to stop there.
    void edit(const std::function<void(AppsSheet&)>& fn) {
        act([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
            AppsSheet* open = window::dialogs::apps_sheet_in(*win.modal);
            ASSERT_NE(open, nullptr) << "no apps sheet to edit";
            fn(*open);
        });
    }
    void open_for(const stdfs::path& file) {
        act([&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
            window::dialogs::open_apps_sheet(win, file, platform, cx);
        });
    }
    // The dialog host's confirm: the sheet is taken out of the slot and handed over.
    static void confirm_in(QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
        // From here the slot is empty, and it stays so unless apply_app_changes puts the sheet
        // back. That is why an empty slot after a confirm means that the sheet closed. `held`
        // points into `taken`, which must therefore outlive the call.
        window::Modal taken = win.modal->take();
        AppsSheet* held = window::dialogs::apps_sheet_in(taken);
        ASSERT_NE(held, nullptr);
        window::dialogs::WindowSheetHost host(win, platform, cx);
        sheets::apply_app_changes(host, std::move(*held));
    }
    void confirm() { act(confirm_in); }
    // Confirms, and tells whether a save was under way as the confirm returned: a small
    // save can end before the loop parks, so the sheet is looked at in the same update.
    bool confirm_starts_a_save() {
        bool applying = false;
        act([&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
            confirm_in(win, platform, cx);
            const AppsSheet* s = window::dialogs::apps_sheet_in(*win.modal);
            applying = s != nullptr && s->applying;
        });
        return applying;
    }
    // The forced way is the refresh, which asks again for keys already tried; the other is the
    // automatic load, which leaves them out.
    void load_icons(bool forced) {
        act([&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
            window::dialogs::WindowSheetHost host(win, platform, cx);
            if (forced)
                sheets::refresh_app_icons(host);
            else
                sheets::load_app_icons(host, false);
        });
    }
    // Puts the rows straight into the open sheet and switches it to the review. The flag in each
    // row tells whether it is chosen.
    void review(std::vector<AppReviewRow> rows) {
        edit([&](AppsSheet& s) {
            s.review_rows = std::move(rows);
            s.reviewing = true;
        });
    }

    // Runs the loop without moving the clock until `done` holds.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done, const char* what) {
        // Up to 5000 rounds of at least 2 ms, so ten seconds or more before giving up. The sleep
        // is real time because the work runs on real threads, and a condition that already holds
        // costs no round.
        for (int round = 0; round < 5000 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain: " << what;
    }
    // Lets a while of real time pass with the loop running.
    void drain() {
        // At least 80 ms in total, for checks that something does not happen, where there is no
        // condition to wait for. It shows only that nothing came within that time.
        for (int round = 0; round < 40; ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
    }

    // Gives a copy made under the lock, so the caller can compare it while further calls are being
    // recorded.
    std::vector<std::vector<std::string>> asked() {
        std::lock_guard lock(sites->mutex);
        return sites->asked;
    }
    std::size_t returned() {
        std::lock_guard lock(sites->mutex);
        return sites->returned;
    }
    void let_through(std::size_t calls) {
        {
            // The count changes under the lock; otherwise a call that had just checked it and was
            // about to sleep could miss the wake-up.
            std::lock_guard lock(sites->mutex);
            // The count never goes down, so a smaller number after pass_all does not hold calls
            // back again.
            sites->let_through = std::max(sites->let_through, calls);
        }
        // Wakes every waiting call, since each compares the count with its own number and those
        // not yet due go back to sleep.
        sites->changed.notify_all();
    }
    // For tests about other things: no call waits, so none holds a thread of the pool.
    void pass_all() { let_through(std::numeric_limits<std::size_t>::max()); }
    // Has to be set before the call is let through, because the fetcher reads the answers once its
    // wait is over.
    void answer(const std::string& key, const std::string& bytes) {
        std::lock_guard lock(sites->mutex);
        sites->answers[key] = bytes;
    }
    // Opens the sheet for a qzx file and waits for the download its lookup starts.
    [[nodiscard]] ::testing::AssertionResult open_qzx() {
        // Waits for exactly one recorded call, so it fits only the first download of a test.
        open_for(work() / "drawing.qzx");
        return wait_for([&] { return asked().size() == 1; }, "the first download started");
    }

    // The result line starts empty, so that what an action leaves there shows.
    void clear_echo() {
        act([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) { win.status_message.clear(); });
    }

    std::string copy(std::string_view key) { return settings::copy_text(w().catalog, "ai", key); }

    std::shared_ptr<HeldSites> sites = std::make_shared<HeldSites>();
    window::MainWindowHandle handle;
};

// Applying an empty overlay leaves the built-in list, so the expectations follow that list and
// need no change when apps are added to it.
std::vector<App> builtin_apps_for(std::string_view kind) {
    return ::quillon::ai::apps_for_type(::quillon::ai::apply_apps_refresh({}).app, kind);
}

TEST(AppsSheetKind, IsTheFinalNamesTextAfterItsLastDotLowerCasedInFull) {
    const struct {
        const char* path;
        // An empty kind and no kind are different answers: "notes." has a dot with nothing after
        // it and gives "", while the leading dot of ".bashrc" starts the name and gives none. A
        // byte that is not UTF-8 turns into U+FFFD, EF BF BD.
        std::optional<std::string> kind;
    } cases[] = {
        {"/w/report.PDF", "pdf"},      {"/w/archive.tar.gz", "gz"},     {"/w/notes.", ""},
        {"/w/Été.ÉTÉ", "été"},         {"/w/odd.\xFF", "\xEF\xBF\xBD"}, {"/w/.bashrc", std::nullopt},
        {"/w/Makefile", std::nullopt}, {"/w/..", std::nullopt},         {"/w/.", std::nullopt},
        {"/", std::nullopt},           {"/w/folder/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sheets::apps_kind_of(c.path), c.kind) << c.path;
}

TEST_F(AppsSheetWindow, OpensForTheFilesKindOrSaysItHasNone) {
    pass_all();
    ASSERT_NO_FATAL_FAILURE(open_window());
    const struct {
        const char* name;
        std::optional<std::string> kind;
    } cases[] = {
        {"report.PDF", "pdf"},     {"archive.tar.gz", "gz"},   {"notes.", ""},
        {".bashrc", std::nullopt}, {"Makefile", std::nullopt}, {"..", std::nullopt},
    };
    for (const auto& c : cases) {
        // Whatever the slot held goes either way.
        act([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
            AppsSheet old;
            old.ext = "old";
            *win.modal = ui::dialogs::make_ai_sheet(std::move(old));
            win.status_message.clear();
        });
        bool fresh = false;  // as opened, before its lookup can end
        act([&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
            window::dialogs::open_apps_sheet(win, work() / c.name, platform, cx);
            const AppsSheet* opened = window::dialogs::apps_sheet_in(*win.modal);
            fresh = opened && opened->icons_allowed && !opened->reviewing && !opened->applying && !opened->asking &&
                    !opened->icons_loading && opened->installed.empty() && opened->icon_tries.empty() &&
                    opened->hover_gate.hover_enabled() && !opened->saved_count && !opened->note && !opened->error;
        });
        if (!c.kind) {
            EXPECT_TRUE(w().modal->empty()) << c.name;
            EXPECT_EQ(w().echo(), "This file has no type to look up.") << c.name;
            continue;
        }
        ASSERT_NE(sheet(), nullptr) << c.name;
        EXPECT_EQ(sheet()->ext, *c.kind);
        EXPECT_EQ(sheet()->apps, builtin_apps_for(*c.kind)) << c.name;
        EXPECT_EQ(sheet()->icons_dir, icons());
        EXPECT_TRUE(fresh) << c.name;
        EXPECT_EQ(w().echo(), "") << c.name;
    }
    // Gives the comparison for report.PDF its weight: with no built-in app for pdf, two empty
    // lists would have been equal.
    EXPECT_FALSE(builtin_apps_for("pdf").empty());
    // The empty kind still opens a sheet, unlike a missing one, but no app is listed under it.
    open_for(work() / "notes.");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->apps.empty());
}

TEST_F(AppsSheetWindow, TheOverlayIsLaidOverTheBuiltInListAndOneThatCannotBeReadIsPassedOverSilently) {
    pass_all();
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::string pdf_reader =
        "[[app]]\nname = \"Leaf Reader\"\nkind = \"free\"\nurl = \"https://leaf.example/\"\ntypes = [\"pdf\"]\n";
    write_file(overlay(), pdf_reader);
    clear_echo();
    open_for(work() / "report.pdf");
    ASSERT_NE(sheet(), nullptr);
    // Leaf Reader is a new name, so it adds one app and replaces none.
    EXPECT_EQ(sheet()->apps.size(), builtin_apps_for("pdf").size() + 1);
    EXPECT_TRUE(std::ranges::any_of(sheet()->apps, [](const App& app) { return app.name == "Leaf Reader"; }));

    // Not UTF-8, then a folder where the file should be.
    write_file(overlay(),
               "[[app]]\nname = \"Leaf \xFF Reader\"\nkind = \"free\"\nurl = \"https://leaf.example/\"\n"
               "types = [\"pdf\"]\n");
    open_for(work() / "report.pdf");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->apps, builtin_apps_for("pdf"));
    // The file has to go first, since a folder cannot be created over it. Opening then meets a
    // path that exists but cannot be read as a file.
    stdfs::remove(overlay());
    stdfs::create_directories(overlay());
    open_for(work() / "report.pdf");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->apps, builtin_apps_for("pdf"));
    // The line was cleared before the first opening, so it being empty here covers the two
    // unreadable overlays as well.
    EXPECT_EQ(w().echo(), "");
}

TEST_F(AppsSheetWindow, WithoutASettingsPathTheBuiltInListOpensAndASaveHasNoPlace) {
    pass_all();
    ASSERT_NO_FATAL_FAILURE(open_window());
    // Takes the path from the running hub while the overlay file stays on disk, so an app from it
    // turning up below would show that it was read from somewhere else.
    t.app().update(w().assistant->hub.value(), [](ai::hub::AiHub& hub, ai::hub::HubCx&) { hub.settings_path.reset(); });
    open_for(work() / "drawing.qzx");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->apps.empty());  // the overlay's apps are not read
    EXPECT_EQ(sheet()->icons_dir, std::nullopt);
    open_for(work() / "report.pdf");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->apps, builtin_apps_for("pdf"));

    ASSERT_NO_FATAL_FAILURE(review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, true},
                                    {Removed{qzx_app("Zeta Paint", AppKind::Free, "https://zeta.example/")}, false}}));
    confirm();
    // The refusal is on the sheet without waiting for a save. The review stays open with both rows
    // and their choices, one on and one off.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->error, "There is no place on this computer to keep the list.");
    EXPECT_TRUE(sheet()->reviewing);
    EXPECT_FALSE(sheet()->applying);
    ASSERT_EQ(sheet()->review_rows.size(), 2u);
    EXPECT_TRUE(sheet()->review_rows[0].selected);
    EXPECT_FALSE(sheet()->review_rows[1].selected);
    EXPECT_EQ(read_file(overlay()), kSheetOverlay);
}

TEST_F(AppsSheetWindow, TheThemeIconWinsAndDownloadsAskOnlyForWhatIsDue) {
    // Gives the installed app a site icon besides its theme icon. Both are loaded, and app_icon
    // has to choose the theme's.
    write_file(icons() / "quilldraw.png", kCachedIconPng);
    ASSERT_NO_FATAL_FAILURE(open_window());
    answer("zetapaint", kFetchedIconPng);
    ASSERT_TRUE(open_qzx());
    const AppsSheet* s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->installed, (sheets::InstalledApps{{"quilldraw", data() / "applications/quilldraw.desktop"}}));
    EXPECT_EQ(image_bytes(sheets::app_icon(*s, "Quill Draw")), kThemeIconPng);
    EXPECT_EQ(image_bytes(s->web_icons.at("quilldraw")), kCachedIconPng);
    // The automatic download asks for the apps without any icon.
    EXPECT_EQ(asked()[0], (std::vector<std::string>{"zetapaint", "omegasketch"}));
    EXPECT_TRUE(s->icons_loading);

    let_through(1);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->icons_loading; }, "the download ended"));
    s = sheet();
    ASSERT_NE(s, nullptr);
    // Both keys count as tried although only Zeta Paint had an answer; otherwise a site without an
    // icon would be asked on each load.
    EXPECT_TRUE(s->icon_tries.contains("zetapaint") && s->icon_tries.contains("omegasketch"));
    EXPECT_EQ(image_bytes(sheets::app_icon(*s, "Zeta Paint")), kFetchedIconPng);
    EXPECT_EQ(sheets::app_icon(*s, "Omega Sketch"), nullptr);

    // Tried keys are not asked again, not even one that brought nothing.
    load_icons(false);
    drain();
    EXPECT_EQ(asked().size(), 1u);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_FALSE(sheet()->icons_loading);

    // Refresh asks for every app without a theme icon, a site icon or not.
    load_icons(true);
    ASSERT_TRUE(wait_for([&] { return asked().size() == 2; }, "the refresh started"));
    // Zeta Paint has its fetched icon by now and is asked for again, while Quill Draw is left out
    // for its theme icon.
    EXPECT_EQ(asked()[1], (std::vector<std::string>{"zetapaint", "omegasketch"}));
    // Call 1 is held because the count is still 1, so the next refresh surely meets a download
    // that is running.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->icons_loading);
    // One download at a time.
    load_icons(true);
    drain();
    EXPECT_EQ(asked().size(), 2u);
}

TEST_F(AppsSheetWindow, PrivacyModeFetchesNothingButShowsWhatIsOnThisComputer) {
    write_file(icons() / "zetapaint.png", kCachedIconPng);
    ASSERT_NO_FATAL_FAILURE(open_window(true));
    open_for(work() / "drawing.qzx");
    // Waits for both results of the lookup, the installed entries and the cached site icons,
    // before any icon is compared.
    ASSERT_TRUE(
        wait_for([&] { return sheet() != nullptr && !sheet()->installed.empty() && !sheet()->web_icons.empty(); },
                 "the lookup ended"));
    EXPECT_FALSE(sheet()->icons_allowed);
    EXPECT_EQ(image_bytes(sheets::app_icon(*sheet(), "Quill Draw")), kThemeIconPng);
    EXPECT_EQ(image_bytes(sheets::app_icon(*sheet(), "Zeta Paint")), kCachedIconPng);
    // Even the refresh, which passes over earlier tries, must not get past privacy mode.
    load_icons(true);
    drain();
    EXPECT_TRUE(asked().empty());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_FALSE(sheet()->icons_loading);

    t.app().update(w().assistant->hub.value(),
                   [](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) { ai::hub::set_privacy_mode(hub, hcx, false); });
    t.run_until_parked();
    // The refused refresh must not have marked keys as tried, or this unforced load would leave
    // Omega Sketch out. The other two have their theme and cached icons.
    load_icons(false);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->icons_allowed);
    ASSERT_TRUE(wait_for([&] { return asked().size() == 1; }, "a download started"));
    EXPECT_EQ(asked()[0], (std::vector<std::string>{"omegasketch"}));
}

TEST_F(AppsSheetWindow, WithoutTheHubsFetcherNoDownloadStarts) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    t.app().update(w().assistant->hub.value(), [](ai::hub::AiHub& hub, ai::hub::HubCx&) { hub.http_client = nullptr; });
    open_for(work() / "drawing.qzx");
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->installed.empty(); }, "the lookup ended"));
    load_icons(true);
    drain();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->icons_allowed);
    EXPECT_FALSE(sheet()->icons_loading);
    // With nothing to fetch through, no key is marked as tried, so the apps stay due for a load
    // that can fetch.
    EXPECT_TRUE(sheet()->icon_tries.empty());
    EXPECT_TRUE(asked().empty());
}

TEST_F(AppsSheetWindow, InTheReviewTheAddedAppsAndReplacementsAreOnViewAndGetIcons) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_TRUE(open_qzx());
    let_through(1);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->icons_loading; }, "the first download ended"));
    // An Updated row holds the app as it was and then its replacement. The replacement has a new
    // name here, and so a new key.
    ASSERT_NO_FATAL_FAILURE(
        review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, true},
                {Updated{qzx_app("Zeta Paint", AppKind::Free, "https://zeta.example/"),
                         qzx_app("Zeta Paint Pro", AppKind::Paid, "https://zeta.example/pro")},
                 true},
                {Removed{qzx_app("Omega Sketch", AppKind::Paid, "https://omega.example/")}, false}}));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(app_names(sheets::apps_on_view(*sheet())), (std::vector<std::string>{"New Brush", "Zeta Paint Pro"}));
    load_icons(false);
    ASSERT_TRUE(wait_for([&] { return asked().size() == 2; }, "the review's download started"));
    // "zetapaint" was tried in the first download, but that does not cover "zetapaintpro": tries
    // are kept by whole key. The removed app is not on view and is not asked for.
    EXPECT_EQ(asked()[1], (std::vector<std::string>{"newbrush", "zetapaintpro"}));
}

TEST_F(AppsSheetWindow, ConfirmInTheListClosesAndGivesTheKeyboardBack) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    open_for(work() / "report.pdf");
    ASSERT_NE(sheet(), nullptr);
    // Without a review there is nothing to save, so the confirm only closes the sheet.
    confirm();
    EXPECT_TRUE(w().modal->empty());
    ASSERT_NE(ui(), nullptr);
    EXPECT_EQ(ui()->focused(), w().focus.id());
}

TEST_F(AppsSheetWindow, ConfirmWithNoRowChosenGoesBackToTheListWithoutSaving) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    open_for(work() / "drawing.qzx");
    ASSERT_NO_FATAL_FAILURE(review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, false}}));
    clear_echo();
    confirm();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_FALSE(sheet()->reviewing);
    EXPECT_FALSE(sheet()->applying);
    EXPECT_EQ(sheet()->error, std::nullopt);
    EXPECT_EQ(sheet()->saved_count, std::nullopt);
    // A save started by mistake would run in the background, so it gets time to show before the
    // result line and the file are checked.
    drain();
    EXPECT_EQ(w().echo(), "");
    EXPECT_EQ(read_file(overlay()), kSheetOverlay);
}

TEST_F(AppsSheetWindow, ASavedReviewShowsTheListAsItNowStands) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_TRUE(open_qzx());
    let_through(1);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->icons_loading; }, "the first download ended"));
    ASSERT_NO_FATAL_FAILURE(
        review({{Added{qzx_app("New Brush", AppKind::OpenSource, "https://brush.example/")}, true},
                {Updated{qzx_app("Zeta Paint", AppKind::Free, "https://zeta.example/"),
                         qzx_app("Zeta Paint", AppKind::Paid, "https://zeta.example/pro")},
                 true},
                {Removed{qzx_app("Omega Sketch", AppKind::Paid, "https://omega.example/")}, true}}));
    clear_echo();
    // Planted so that the check after the confirm proves something: a new save has to clear the
    // message of the last one as it starts.
    ASSERT_NO_FATAL_FAILURE(edit([](AppsSheet& s) { s.error = "an earlier failure"; }));
    EXPECT_TRUE(confirm_starts_a_save());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->error, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->applying; }, "the save ended"));
    const AppsSheet* s = sheet();
    ASSERT_NE(s, nullptr);
    // Counts the chosen rows of all three sorts: one added, one updated, one removed.
    EXPECT_EQ(s->saved_count, 3u);
    EXPECT_FALSE(s->reviewing);
    EXPECT_TRUE(s->review_rows.empty());
    EXPECT_EQ(app_names(s->apps), (std::vector<std::string>{"New Brush", "Quill Draw", "Zeta Paint"}));
    // The name is unchanged, so it is the address that shows the replacement took effect.
    EXPECT_EQ(s->apps.back().url, "https://zeta.example/pro");
    EXPECT_EQ(w().echo(), "Kept the changes for next time.");
    // Reads the file back, so the result is proved on disk and not just in the sheet. The removed
    // app is recorded there by name.
    const auto kept = ::quillon::ai::read_app_catalog(read_file(overlay()));
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->removed, (std::vector<std::string>{"Omega Sketch"}));
    // The new app's icon is asked for next.
    ASSERT_TRUE(wait_for([&] { return asked().size() == 2; }, "the saved list's download started"));
    // Zeta Paint is not asked for again, although it still has no icon: its key was tried in the
    // first download.
    EXPECT_EQ(asked()[1], (std::vector<std::string>{"newbrush"}));
}

TEST_F(AppsSheetWindow, AFailedSaveKeepsTheReviewAndConfirmingAgainRetries) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    open_for(work() / "drawing.qzx");
    // A kind the overlay's reader does not know: the save refuses to replace the file.
    const std::string broken = "[[app]]\nname = \"Old\"\nkind = \"Free\"\nurl = \"https://old.example/\"\ntypes = []\n";
    // Broken only after the sheet has opened, so the sheet itself still came from a readable
    // overlay.
    write_file(overlay(), broken);
    ASSERT_NO_FATAL_FAILURE(review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, true},
                                    {Removed{qzx_app("Zeta Paint", AppKind::Free, "https://zeta.example/")}, false}}));
    // Capture starts before the confirm, so the warning that the failed save writes cannot slip
    // past.
    log::ScopedLogCapture logs(log::Level::Warn);
    clear_echo();
    confirm();
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->applying; }, "the save ended"));
    const AppsSheet* s = sheet();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->error.has_value());
    EXPECT_NE(s->error->find("unknown variant `Free`"), std::string::npos) << *s->error;
    EXPECT_TRUE(logs.contains("apps overlay not saved: " + *s->error, "quillon::ai"));
    EXPECT_TRUE(s->reviewing);
    ASSERT_EQ(s->review_rows.size(), 2u);
    EXPECT_TRUE(s->review_rows[0].selected);
    EXPECT_FALSE(s->review_rows[1].selected);
    EXPECT_EQ(s->saved_count, std::nullopt);
    EXPECT_EQ(w().echo(), "");
    // The unreadable file is left exactly as it was, so the user's text in it is not lost to the
    // save.
    EXPECT_EQ(read_file(overlay()), broken);

    write_file(overlay(), kSheetOverlay);
    // The same review is confirmed again without being rebuilt. One of its two rows is chosen,
    // hence the count of 1 below.
    EXPECT_TRUE(confirm_starts_a_save());
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->applying; }, "the second save ended"));
    EXPECT_EQ(sheet()->saved_count, 1u);
    EXPECT_EQ(sheet()->error, std::nullopt);
    EXPECT_EQ(w().echo(), "Kept the changes for next time.");
}

TEST_F(AppsSheetWindow, AConfirmWhileSavingClosesTheSheetAndTheSaveStillEnds) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    open_for(work() / "drawing.qzx");
    ASSERT_NO_FATAL_FAILURE(review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, true}}));
    // Both confirms run in one update because a small save can end before the loop parks; in a
    // second update the sheet might no longer be saving.
    act([](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
        confirm_in(win, platform, cx);
        const AppsSheet* saving = window::dialogs::apps_sheet_in(*win.modal);
        ASSERT_NE(saving, nullptr) << "the first confirm closed the sheet";
        ASSERT_TRUE(saving->applying);
        confirm_in(win, platform, cx);
    });
    EXPECT_TRUE(w().modal->empty());
    ASSERT_NE(ui(), nullptr);
    EXPECT_EQ(ui()->focused(), w().focus.id());
    // The sheet is gone, so the end of the save shows in the window's result line, and it must not
    // bring the sheet back.
    ASSERT_TRUE(wait_for([&] { return w().echo() == "Kept the changes for next time."; }, "the save ended"));
    EXPECT_TRUE(w().modal->empty());
    const auto kept = ::quillon::ai::read_app_catalog(read_file(overlay()));
    ASSERT_TRUE(kept.has_value());
    // The added app stands after those the overlay already held.
    EXPECT_EQ(kept->app.back().name, "New Brush");
}

TEST_F(AppsSheetWindow, ADownloadThatEndsAfterTheSheetClosedIsDroppedAndTheNextSheetAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_TRUE(open_qzx());  // its sites give nothing, so no file holds them back
    // Empties the slot while call 0 is still held, so its result comes back to a window without a
    // sheet.
    act([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) { win.modal->clear(); });
    let_through(1);
    ASSERT_TRUE(wait_for([&] { return returned() == 1; }, "the download ended"));
    // The count shows that the fetcher is done, not that its result has reached the window; this
    // gives it time to arrive and be dropped.
    drain();
    EXPECT_TRUE(w().modal->empty());

    open_for(work() / "drawing.qzx");
    ASSERT_TRUE(wait_for([&] { return asked().size() == 2; }, "the new sheet's download started"));
    // The same keys as before: tries belong to a sheet, and the dropped download left no trace
    // that would hold them back.
    EXPECT_EQ(asked()[1], asked()[0]);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->icon_tries.empty());
    EXPECT_TRUE(sheet()->icons_loading);
}

TEST_F(AppsSheetWindow, AnEarlierSheetsSaveAndDownloadLeaveTheOpenSheetAlone) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    answer("zetapaint", kFetchedIconPng);
    answer("yakviewer", kFetchedIconPng);
    ASSERT_TRUE(open_qzx());  // its download waits
    ASSERT_NO_FATAL_FAILURE(review({{Added{qzx_app("New Brush", AppKind::Free, "https://brush.example/")}, true}}));
    // Confirm and opening share one update, so the first sheet's save cannot report back before
    // the second sheet has taken the slot.
    act([&](QuillonWindow& win, uikit::Window& platform, SheetWindowCx& cx) {
        confirm_in(win, platform, cx);  // its save starts
        window::dialogs::open_apps_sheet(win, work() / "viewer.qyy", platform, cx);
    });
    // The first sheet's download is still held here, so the limit of one download at a time holds
    // within a sheet and not across two.
    ASSERT_TRUE(wait_for([&] { return asked().size() == 2; }, "the second sheet's download started"));
    EXPECT_EQ(asked()[1], (std::vector<std::string>{"yakviewer"}));
    // Set by hand as a trap: if the first sheet's save were taken for this one's, its end would
    // clear the flag checked below.
    ASSERT_NO_FATAL_FAILURE(edit([](AppsSheet& s) { s.applying = true; }));  // as while a save of its own runs
    ASSERT_NE(sheet(), nullptr);
    // Kept to show later that the same sheet is still open, and not one put in its place when the
    // save ended.
    const std::uint64_t second = sheet()->sheet_id;

    ASSERT_TRUE(
        wait_for([&] { return w().echo() == "Kept the changes for next time."; }, "the first sheet's save ended"));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->sheet_id, second);
    EXPECT_EQ(app_names(sheet()->apps), (std::vector<std::string>{"Yak Viewer"}));
    EXPECT_TRUE(sheet()->applying);
    EXPECT_EQ(sheet()->saved_count, std::nullopt);

    // Releases call 0, which belongs to the first sheet, while the second sheet's call 1 goes on
    // waiting.
    let_through(1);
    ASSERT_TRUE(wait_for([&] { return returned() == 1; }, "the first sheet's download ended"));
    drain();
    ASSERT_NE(sheet(), nullptr);
    // Had the first result been taken in here, loading would have ended, and zetapaint would stand
    // among the tries and the site icons.
    EXPECT_TRUE(sheet()->icons_loading);
    EXPECT_TRUE(sheet()->icon_tries.empty());
    EXPECT_TRUE(sheet()->web_icons.empty());
    EXPECT_EQ(asked().size(), 2u);

    // Its own download still lands.
    let_through(2);
    ASSERT_TRUE(
        wait_for([&] { return sheet() != nullptr && !sheet()->icons_loading; }, "the second sheet's download ended"));
    EXPECT_TRUE(sheet()->icon_tries.contains("yakviewer"));
    EXPECT_EQ(image_bytes(sheets::app_icon(*sheet(), "Yak Viewer")), kFetchedIconPng);
}

}  // namespace
}  // namespace quillon::app::testing
