// Main windows opening: the start routine's windows, their placement, open requests,
// what the entity holds after opening, and a window that cannot be had.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/ai/window/ai_window.h"
#include "app/browse/browse_record.h"
#include "app/files/files_record.h"
#include "app/scan/navigation.h"
#include "app/scan/sorter.h"
#include "app/settings/icons/logo.h"
#include "app/settings/process_cells.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/settings/tour/tour_record.h"
#include "app/startup/first_use.h"
#include "app/startup/open_targets.h"
#include "app/startup/perf/perf.h"
#include "app/startup/start_routine.h"
#include "app/window/chrome_record.h"
#include "app/window/dialogs/dialog_slot.h"
#include "app/window/hosts/startup_host.h"
#include "app/window/main_window.h"
#include "app/window/startup_record.h"
#include "app/window/window_callbacks.h"
#include "core/log.h"
#include "lumenforge-core/test-support/own_process.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using uikit::WindowOptions;

// Builds a start request whose channel already holds the queued requests and has lost its sender,
// because `sender` is destroyed on return. That suits a start that must finish by itself. Tests
// that send a request later make their own channel and keep the sender alive.
startup::StartRequest request_of(std::vector<stdfs::path> plans, std::vector<std::string> reveal = {},
                                 bool service = false, std::vector<startup::OpenRequest> queued = {}) {
    auto [sender, receiver] = startup::make_open_request_channel();
    // Each request is moved into the channel without waiting. The result of try_send is discarded,
    // so a request the channel refused would show only later, as a missing window or
    // acknowledgement.
    for (startup::OpenRequest& request : queued) (void)sender.try_send(std::move(request));
    // The sender goes: start_app must not wait for more.
    return startup::StartRequest{std::move(plans), std::move(reveal), std::move(receiver), service};
}

// Adds nothing to the fixture. It gives these tests their suite name and is the base that
// WindowFailure extends.
class MainWindow : public WindowFixture {};

// ---- The start routine's windows.

TEST_F(MainWindow, NoTargetsOpenOneCentredDefaultWindowAtHome) {
    startup::start_app(window::hosts::startup_host(), t.app(), request_of({}));
    t.run_until_parked();
    ASSERT_EQ(main_window_count(), 1u);
    const uikit::WindowId id = window::main_windows(t.app()).front().id();
    const auto* fake = t.platform().fake_window(id);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->options.size, (uikit::Size<float>{1100, 720}));
    EXPECT_EQ(fake->options.min_size, (uikit::Size<float>{720, 480}));
    EXPECT_EQ(fake->options.position, std::nullopt);  // centred
    EXPECT_EQ(fake->options.app_id, "quillon");
    EXPECT_EQ(fake->options.decorations, uikit::DecorationsRequest::Client);
    EXPECT_NE(fake->options.icon, nullptr);  // an X11 session
    // The request leaves the position open and the platform works it out: on a 1920 by 1080
    // display, (1920 - 1100) / 2 = 410 and (1080 - 720) / 2 = 180.
    EXPECT_EQ(fake->position, (uikit::Point<float>{410, 180}));
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{home()});
}

TEST_F(MainWindow, TwoPlansOpenTwoWindowsInPlanOrderAndNoDefault) {
    stdfs::create_directories(work() / "a");
    stdfs::create_directories(work() / "b");
    // The plans are given as b before a, the reverse of name order and of the order the folders
    // were made in, so a start that sorted them would fail the comparison below.
    startup::start_app(window::hosts::startup_host(), t.app(), request_of({work() / "b", work() / "a"}));
    t.run_until_parked();
    EXPECT_EQ(window_folders(), (std::vector<stdfs::path>{work() / "b", work() / "a"}));
}

TEST_F(MainWindow, AServiceStartOpensNothingUntilAnOpenRequestComes) {
    // The sender stays in scope for the whole test, unlike in request_of, so the channel is still
    // open when the request is sent after the start.
    auto [sender, receiver] = startup::make_open_request_channel();
    startup::start_app(window::hosts::startup_host(), t.app(),
                       startup::StartRequest{{}, {}, std::move(receiver), true});
    t.run_until_parked();
    EXPECT_EQ(main_window_count(), 0u);

    // The capture must exist before the request is sent, or the log line checked at the end could
    // be written before anything listens.
    log::ScopedLogCapture capture(log::Level::Info);
    (void)sender.try_send(startup::OpenRequest{startup::OpenRequest::Kind::Open, {work().native()}, {}});
    ASSERT_TRUE(t.run_until([&] { return main_window_count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{work()});
    EXPECT_TRUE(capture.contains("incoming request: Open([\"" + work().native() + "\"])", "quillon"));
}

TEST_F(MainWindow, AQueuedRequestThatOpenedAWindowLeavesOutTheDefaultAndIsAcknowledged) {
    bool acknowledged = false;
    std::vector<startup::OpenRequest> queued;
    // The callback holds `acknowledged` by reference, so that flag must outlive the request, which
    // it does as a local of the test.
    queued.push_back(
        startup::OpenRequest{startup::OpenRequest::Kind::Open, {work().native()}, [&] { acknowledged = true; }});
    // This is not a service start, so an empty queue would give the default window at home. The
    // exact comparison of folders below shows that only the requested window opened.
    startup::start_app(window::hosts::startup_host(), t.app(), request_of({}, {}, false, std::move(queued)));
    t.run_until_parked();
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{work()});
}

// The marks are the process's start-up, each taken once: the test starts in a process of
// its own, where no other test's window has taken any.
TEST_F(MainWindow, StartUpMarksComeInOrder) {
    if (lumenforge::test_support::ran_in_own_process()) return;
    (void)startup::perf::process_start_instant();
    // The test takes the first mark itself, since it hands start_app a finished app. The other six
    // names in the expected list must come from start_app.
    startup::perf::perf_mark("platform");
    startup::start_app(window::hosts::startup_host(), t.app(), request_of({}));
    // Nothing runs the loop between the start and this reading, so every expected mark must
    // already be taken when start_app returns. A mark moved into later work would be absent here.
    std::vector<std::string> names;
    for (const startup::perf::PerfMark& mark : startup::perf::perf_marks()) names.emplace_back(mark.name);
    EXPECT_EQ(names, (std::vector<std::string>{"platform", "fonts", "before_window", "window_open",
                                               "environment_before_icons", "icons", "environment"}));
}

// ---- Placement.

TEST(WindowPlacement, SavedGeometryIsRaisedKeptOrDroppedForTheCentredDefault) {
    const std::vector<uikit::Display> one = {{1, {{0, 0}, {1920, 1080}}, true}};
    // The second display continues the first to the right, covering x from 1920 up to 3840. A
    // window at x = 2200 therefore lies wholly on it, and on no display at all in `one`.
    const std::vector<uikit::Display> two = {{1, {{0, 0}, {1920, 1080}}, true}, {2, {{1920, 0}, {1920, 1080}}, false}};
    struct Case {
        const char* name;
        std::optional<settings::WindowGeometry> saved;
        std::vector<uikit::Display> displays;
        window::WindowPlacement expected;
    };
    // A default-constructed placement stands for the centred default. A dropped geometry must
    // compare equal to it as a whole, so no part of the saved size, position or state may survive.
    const window::WindowPlacement centred{};
    // The edge cases turn on an overlap of 100 with a display. At x = 1821 a window shares 1920 -
    // 1821 = 99 columns and is dropped, while at x = 1820 it shares 100 and is kept. At y = 981 it
    // shares 1080 - 981 = 99 rows and is dropped. A saved 500 by 300 is raised to 720 by 480 at
    // its own position, and full screen comes back as maximized.
    const Case cases[] = {
        {"none saved", std::nullopt, one, centred},
        {"too small",
         settings::WindowGeometry{50, 60, 500, 300, settings::WindowState::windowed},
         one,
         {{720, 480}, uikit::Point<float>{50, 60}, WindowOptions::State::Windowed}},
        {"full screen",
         settings::WindowGeometry{0, 0, 1920, 1080, settings::WindowState::fullscreen},
         one,
         {{1920, 1080}, uikit::Point<float>{0, 0}, WindowOptions::State::Maximized}},
        {"maximized",
         settings::WindowGeometry{10, 10, 800, 600, settings::WindowState::maximized},
         one,
         {{800, 600}, uikit::Point<float>{10, 10}, WindowOptions::State::Maximized}},
        {"overlap 99 wide", settings::WindowGeometry{1821, 100, 800, 600, settings::WindowState::windowed}, one,
         centred},
        {"overlap 100 wide",
         settings::WindowGeometry{1820, 100, 800, 600, settings::WindowState::windowed},
         one,
         {{800, 600}, uikit::Point<float>{1820, 100}, WindowOptions::State::Windowed}},
        {"overlap 99 high", settings::WindowGeometry{100, 981, 800, 600, settings::WindowState::windowed}, one,
         centred},
        {"display gone", settings::WindowGeometry{2200, 100, 800, 600, settings::WindowState::windowed}, one, centred},
        {"second display",
         settings::WindowGeometry{2200, 100, 800, 600, settings::WindowState::windowed},
         two,
         {{800, 600}, uikit::Point<float>{2200, 100}, WindowOptions::State::Windowed}},
    };
    for (const Case& c : cases) EXPECT_EQ(window::window_placement(c.saved, c.displays), c.expected) << c.name;
}

TEST_F(MainWindow, ASavedWindowOnAnUnpluggedDisplayOpensCentredOnTheOneLeft) {
    write_file(settings_file(),
               "[window]\nx = 2500.0\ny = 200.0\nwidth = 500.0\nheight = 300.0\nstate = \"windowed\"\n");
    reload_settings();
    // The displays are set before the window opens, because placement is decided on opening. The
    // saved x = 2500 falls on the second display, which starts at 1920, so the position holds and
    // only the size is raised to the minimum.
    t.platform().set_displays({{{{0, 0}, {1920, 1080}}}, {{{1920, 0}, {1920, 1080}}}});
    auto on_two = open();
    EXPECT_EQ(t.platform().fake_window(on_two.id())->options.position, (uikit::Point<float>{2500, 200}));
    EXPECT_EQ(t.platform().fake_window(on_two.id())->options.size, (uikit::Size<float>{720, 480}));

    t.platform().set_displays({{{{0, 0}, {1920, 1080}}}});
    auto on_one = open();
    EXPECT_EQ(t.platform().fake_window(on_one.id())->options.position, std::nullopt);
    // The saved size goes along with the saved position: the window gets the default 1100 by 720,
    // not the 720 by 480 that the same settings gave with two displays.
    EXPECT_EQ(t.platform().fake_window(on_one.id())->options.size, (uikit::Size<float>{1100, 720}));
}

TEST(WindowIcon, OnlyAnX11SessionGetsTheLogo) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    // The values are copied into strings because the pointers from getenv may become invalid once
    // setenv or unsetenv changes the same variable.
    const std::optional<std::string> saved_display = display ? std::optional<std::string>(display) : std::nullopt;
    const std::optional<std::string> saved_socket = socket ? std::optional<std::string>(socket) : std::nullopt;
    ::setenv("WAYLAND_DISPLAY", "", 1);
    ::unsetenv("WAYLAND_SOCKET");
    // WAYLAND_DISPLAY is set but empty here and WAYLAND_SOCKET is absent. An empty value must
    // count as no Wayland session, so the icon is given.
    const auto icon = settings::icons::x11_window_icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 256u);
    // Four bytes for each pixel with no padding between rows: 256 * 256 * 4 = 262144.
    EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(settings::icons::x11_window_icon(), nullptr);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("WAYLAND_SOCKET", "5", 1);
    // Here only the socket variable is set, so either variable alone is enough to withhold the
    // icon.
    EXPECT_EQ(settings::icons::x11_window_icon(), nullptr);
    ::unsetenv("WAYLAND_SOCKET");
    // Both variables are unset by now, so only those that had a value need putting back. One that
    // was absent before stays absent, rather than becoming an empty string.
    if (saved_display) ::setenv("WAYLAND_DISPLAY", saved_display->c_str(), 1);
    if (saved_socket) ::setenv("WAYLAND_SOCKET", saved_socket->c_str(), 1);
}

// ---- Requests.

TEST_F(MainWindow, ARequestForAnItemOfADeletedFolderOpensItsNearestExistingAncestor) {
    stdfs::create_directories(work() / "kept");
    auto [sender, receiver] = startup::make_open_request_channel();
    startup::start_app(window::hosts::startup_host(), t.app(),
                       startup::StartRequest{{}, {}, std::move(receiver), true});
    log::ScopedLogCapture capture(log::Level::Info);
    bool acknowledged = false;
    // Only `kept` exists. Neither `gone` nor `deeper` was made, so the search has to climb past
    // two missing folders from the file before it reaches one it can open.
    const std::string target = (work() / "kept/gone/deeper/file.txt").native();
    (void)sender.try_send(
        startup::OpenRequest{startup::OpenRequest::Kind::Open, {target}, [&] { acknowledged = true; }});
    // The wait is for the acknowledgement and not for a window, which shows that a request naming
    // nothing on disk is still answered. The window must be there by then, as the folders are
    // compared without running the loop again.
    ASSERT_TRUE(t.run_until([&] { return acknowledged; }, std::chrono::seconds(30)));
    EXPECT_TRUE(capture.contains("open request named nothing on disk: [\"" + target + "\"]", "quillon"));
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{work() / "kept"});
}

TEST_F(MainWindow, AnEmptyOpenBringsTheFirstWindowForwardOrOpensOne) {
    EXPECT_TRUE(startup::open_targets(window::hosts::startup_host(), t.app(),
                                      startup::OpenRequest{startup::OpenRequest::Kind::Open, {}, {}}));
    t.run_until_parked();
    EXPECT_EQ(main_window_count(), 1u);
    // The same request is made with a window open. It still reports success, but the count stays
    // at one because the existing window is used.
    EXPECT_TRUE(startup::open_targets(window::hosts::startup_host(), t.app(),
                                      startup::OpenRequest{startup::OpenRequest::Kind::Open, {}, {}}));
    EXPECT_EQ(main_window_count(), 1u);
}

TEST_F(MainWindow, TheKnowledgeLinkWithAFolderOpensNoWindowForTheFolder) {
    open();
    // The link has spaces around it, capitals and a trailing slash, so it must be trimmed and
    // matched without regard to case. The folder beside it is a real one that would otherwise be
    // opened, which makes the unchanged window count meaningful.
    EXPECT_TRUE(startup::open_targets(
        window::hosts::startup_host(), t.app(),
        startup::OpenRequest{startup::OpenRequest::Kind::Open, {work().native(), "  QUILLON://KNOWLEDGE/ "}, {}}));
    EXPECT_EQ(main_window_count(), 1u);
    const auto ai_window = ai::window::find_ai_window(t.app());
    // This has to stop the test on failure, since the next statement dereferences the handle.
    ASSERT_TRUE(ai_window) << "the assistant's window opened";
    EXPECT_EQ(t.app().read(*uikit::AnyWindowHandle(ai_window->id()).root<ai::window::state::AiWindow>(t.app())).page,
              ai::window::state::kKnowledgePage);

    // A query or any run of trailing slashes after the name is accepted.
    for (const char* link : {"quillon://knowledge", "Quillon://Knowledge?page=1", "quillon://knowledge///"})
        EXPECT_TRUE(startup::is_knowledge_link(link)) << link;
    // A longer name, a shorter name and a link that stands inside another address are all refused,
    // so neither a prefix match nor a plain search for the text would pass.
    for (const char* other : {"quillon://knowledgebase", "quillon://know", "file:///quillon://knowledge"})
        EXPECT_FALSE(startup::is_knowledge_link(other)) << other;
}

TEST_F(MainWindow, ItemsOfTwoFoldersWithNoWindowOpenTwoWindowsAndWithOneGoToIt) {
    stdfs::create_directories(work() / "a");
    stdfs::create_directories(work() / "b");
    write_file(work() / "a/one.txt", "1");
    write_file(work() / "b/two.txt", "2");
    const std::vector<std::string> items = {(work() / "a/one.txt").native(), (work() / "b/two.txt").native()};
    EXPECT_TRUE(startup::reveal_items(window::hosts::startup_host(), t.app(), items));
    t.run_until_parked();
    EXPECT_EQ(window_folders(), (std::vector<stdfs::path>{work() / "a", work() / "b"}));

    // With windows open, the active one goes to each folder in turn.
    EXPECT_TRUE(startup::reveal_items(window::hosts::startup_host(), t.app(),
                                      std::vector<std::string>{(work() / "b/two.txt").native()}));
    EXPECT_EQ(main_window_count(), 2u);
    // An item that does not exist makes the call report false even though windows are open to show
    // it.
    EXPECT_FALSE(startup::reveal_items(window::hosts::startup_host(), t.app(),
                                       std::vector<std::string>{(work() / "nothing").native()}));
}

// ---- After opening.

TEST_F(MainWindow, AfterOpeningTheSlotIsEmptyTheEchoIsReadyAndTheTabHasItsTitle) {
    const auto& w = window(open());
    EXPECT_TRUE(window::dialogs::slot_is_empty(*w.modal));
    EXPECT_EQ(w.echo(), "Browse local files and folders");
    EXPECT_FALSE(w.settings_open);
    ASSERT_EQ(w.panes.size(), 1u);
    // The window's current tab is the only tab of its only pane, and the two are tied by the tab's
    // id.
    EXPECT_EQ(w.panes[0].tabs, std::vector<std::uint64_t>{w.tab.id});
    EXPECT_EQ(w.chrome->icons.size(), 253u);
    EXPECT_EQ(w.labels.categories[static_cast<std::size_t>(FileCategory::disk_image)], "Disk Images & Installers");
    EXPECT_EQ(window::tab_title(w, w.tab.id), "home");
    // An id that belongs to no tab gives an empty title instead of failing.
    EXPECT_EQ(window::tab_title(w, w.tab.id + 1000), "");
}

TEST_F(MainWindow, AnUnparsableSettingsFileShowsTheUnreadableText) {
    write_file(settings_file(), "this is = = not toml");
    settings::StartPaths start = paths();
    // The window is pointed at a second broken file through its start paths, apart from the one at
    // settings_file().
    start.settings_file = dir.path() / "config" / "other" / "settings.toml";
    stdfs::create_directories(start.settings_file->parent_path());
    write_file(*start.settings_file, "this is = = not toml");
    const auto& w = window(open_with(start));
    // The placeholder takes the bare name of the file kept aside, with `.bad` added, and not its
    // full path.
    EXPECT_EQ(w.echo(), settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "settings_unreadable"),
                                                   "{file}", "settings.toml.bad"));
}

// The session and state.toml are read before the first result line: a file kept aside
// is told there, once, and the next window opens as usual.
TEST_F(MainWindow, ADamagedSessionIsKeptAsideAndToldOnce) {
    // The array of tabs is never closed, which makes the whole document invalid TOML although its
    // first line is sound.
    const std::string damaged = "[[panes]]\ntabs = [\"" + work().native() + "\"\n";
    write_file(session_file(), damaged);
    // The text is copied out before the second window opens, so the comparison at the end does not
    // depend on what happens to the first window later.
    const std::string first = window(open()).echo();
    EXPECT_EQ(read_file(dir.path() / "config/session.toml.bad"), damaged);
    const std::string next = window(open()).echo();
    // A second file kept aside would need a new name, as `.bad` is taken. The absence of `.bad-1`
    // shows that the second opening found nothing damaged.
    EXPECT_FALSE(stdfs::exists(dir.path() / "config/session.toml.bad-1"));

    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(first, settings::fill_placeholder(settings::copy_str(catalog, "errors", "session_unreadable"), "{file}",
                                                "session.toml.bad"));
    EXPECT_EQ(next, settings::copy_text(catalog, "echo", "ready"));
}

TEST_F(MainWindow, AStateFileThatIsNotUtf8IsKeptAsideAndTheTourAnswerIsKept) {
    // The byte E9 begins a three-byte sequence in UTF-8, but a quotation mark follows it, so the
    // file is not valid UTF-8. The check has to catch this in the bytes, since the text has the
    // shape of a proper TOML line.
    const std::string damaged = "tour = \"caf\xE9\"\n";
    write_file(state_file(), damaged);
    const auto& opened = window(open());
    ASSERT_NE(opened.tour->guide, nullptr);
    // An unreadable state file counts as no answer, so the tour is offered as on a first run.
    EXPECT_TRUE(opened.tour->guide->running());
    const std::string first = opened.echo();
    EXPECT_EQ(read_file(dir.path() / "config/state.toml.bad"), damaged);

    // The tour skipped: the answer is written, so the next window does not ask again.
    startup::save_tour_state(state_file(), {.write_tour = true, .skipped = true, .write_ai_tour = false});
    const auto& again = window(open());
    EXPECT_FALSE(again.tour->guide->running());
    const std::string next = again.echo();
    EXPECT_FALSE(stdfs::exists(dir.path() / "config/state.toml.bad-1"));

    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(first, settings::fill_placeholder(settings::copy_str(catalog, "errors", "state_unreadable"), "{file}",
                                                "state.toml.bad"));
    EXPECT_EQ(next, settings::copy_text(catalog, "echo", "ready"));
}

TEST_F(MainWindow, TheSessionShareIsClampedAndIgnoredWithoutReopenedTabs) {
    struct Case {
        float share;
        bool reopen_tabs;
        float expected;
    };
    // The share is held between 0.2 and 0.8: 0.95 becomes 0.8 and 0.1 becomes 0.2. With tabs not
    // reopened, 0.7 lies within the range and still gives 0.5, so the saved value is ignored there
    // and not merely clamped.
    for (const Case& c :
         {Case{0.95f, true, 0.8f}, Case{0.1f, true, 0.2f}, Case{0.5f, false, 0.5f}, Case{0.7f, false, 0.5f}}) {
        write_file(settings_file(), c.reopen_tabs ? "" : "reopen_last_tabs = false\n");
        reload_settings();
        // The top-level keys must come before `[[panes]]`, because TOML assigns any key after that
        // header to the pane.
        write_file(session_file(), "focused = 0\nshare = " + std::to_string(c.share) + "\n[[panes]]\ntabs = [\"" +
                                       work().native() + "\"]\nactive = 0\n");
        const auto& w = window(open());
        EXPECT_FLOAT_EQ(w.split_share, c.expected) << c.share;
        // The folder comes from the session in all four cases. Turning off reopen_last_tabs drops
        // the saved share but not the folder of the active tab.
        EXPECT_EQ(w.tab.folder, work()) << c.share;
    }
}

TEST_F(MainWindow, AStartFolderReadsNoSession) {
    write_file(session_file(),
               "focused = 0\nshare = 0.7\n[[panes]]\ntabs = [\"" + work().native() + "\"]\nactive = 0\n");
    stdfs::create_directories(home() / "start");
    // The session names another folder and a share of 0.7, both valid, so taking either one would
    // show in the checks below.
    const auto& w = window(open_with(paths(home() / "start")));
    EXPECT_EQ(w.tab.folder, home() / "start");
    EXPECT_FLOAT_EQ(w.split_share, 0.5f);
}

TEST_F(MainWindow, WithoutASettingsPathTheWindowOpensAtHomeAndWritesNothing) {
    settings::StartPaths start = paths();
    // With no settings path the window has nowhere to derive its state path from either, so
    // state_path() must be empty too.
    start.settings_file.reset();
    const auto& w = window(open_with(start));
    EXPECT_EQ(w.tab.folder, home());
    EXPECT_FALSE(w.state_path().has_value());
    EXPECT_TRUE(places::pin_store().pins().empty());
    EXPECT_TRUE(w.files->copy_list.items.empty());
    // The config folder is checked last, after the window is open, so a settings, state or session
    // file written there on opening would be found.
    EXPECT_TRUE(stdfs::is_empty(dir.path() / "config"));
}

TEST_F(MainWindow, AFinishedTourIsNotOfferedAndAnUnfinishedOneIs) {
    write_file(state_file(), "tour = \"done\"\n");
    const auto& done = window(open());
    ASSERT_NE(done.tour->guide, nullptr);
    EXPECT_FALSE(done.tour->guide->running());

    write_file(state_file(), "tour = \"started\"\n");
    // Only `done` ends the matter: a tour recorded as `started` leads to the offer again, not to a
    // resumed step.
    const auto& started = window(open());
    ASSERT_TRUE(started.tour->guide->running());
    EXPECT_TRUE(started.tour->guide->state()->offer);
}

TEST_F(MainWindow, TheFirstWindowTakesTheStartUpRecordOnlyWhenItsPathsMatch) {
    stdfs::create_directories(work() / "warm");
    write_file(work() / "warm/a.txt", "a");
    write_file(work() / "warm/b.txt", "b");
    window::StartupRecord record;
    record.settings = settings::settings_store().settings();
    // Grid marks the record, since a window that takes its settings from the store shows details.
    // The view mode therefore tells which source a window used.
    record.settings.view = settings::ViewMode::grid;
    // The start folder matches the window opened below and only the settings path differs, so the
    // path alone must be enough to refuse the record.
    record.settings_file = dir.path() / "config" / "elsewhere.toml";
    record.start_folder = work() / "warm";
    window::fill_startup_slot(std::move(record));

    // Another settings file: the record stays where it is.
    const auto& other = window(open(work() / "warm"));
    EXPECT_EQ(other.view_mode, settings::ViewMode::details);
    // The record must still be in the slot, and the test stops if it is not, because the next step
    // dereferences what it takes out.
    ASSERT_TRUE(window::peek_startup_settings().has_value());

    // Taking the record empties the slot, so it is changed outside and put back with a matching
    // settings path. Its start folder and grid view are kept from before.
    window::StartupRecord matching = *window::take_startup_slot();
    matching.settings_file = settings_file();
    scan::WarmUpRequest warm_up;
    warm_up.folder = work() / "warm";
    matching.sort_warm_up = scan::SortWarmUp::start(std::move(warm_up));
    window::fill_startup_slot(std::move(matching));
    const auto& taken = window(open(work() / "warm"));
    EXPECT_EQ(taken.view_mode, settings::ViewMode::grid);
    EXPECT_FALSE(window::peek_startup_settings().has_value());
    EXPECT_EQ(taken.tab.folder, work() / "warm");
    // The generation shows that the tab adopted the listing of the warm-up. The view mode alone
    // would prove only that the settings were taken.
    EXPECT_EQ(taken.tab.scan_generation, scan::kWarmUpGeneration);
}

// The start-up reads its folder before the window exists; a file made after that reading,
// before the window watches the folder, is listed all the same, as after a cold open.
TEST_F(MainWindow, AFileMadeAfterTheWarmUpReadTheFolderIsListed) {
    const stdfs::path folder = work() / "warm";
    write_file(folder / "a.txt", "a");
    window::StartupRecord record;
    record.settings = settings::settings_store().settings();
    record.settings_file = settings_file();
    record.start_folder = folder;
    scan::WarmUpRequest warm_up;
    warm_up.folder = folder;
    // Replaces the warm-up's scan with one that fixes the order of events: the real scan is read
    // to its end, the new file is made, and only then are the stored messages handed over. The
    // warm listing therefore cannot contain late.txt.
    warm_up.start_scan = [](stdfs::path read, std::uint64_t generation) {
        // The folder read to its end, and only then the new file.
        fs::ScanHandle real = fs::spawn_scan_threads(read, generation);
        // Nothing reads this channel until the function returns, so it must have room for every
        // message of the scan. If it filled up, a send that waits for room would never return.
        auto [sender, receiver] = make_channel<fs::ScanMessage>(fs::kScanChannelCapacity * 4);
        while (auto message = real.receiver.receive()) {
            // This is decided before the message is moved away on the next line, after which its
            // content can no longer be relied on.
            const bool last = fs::is_final(*message);
            (void)sender.send(std::move(*message));
            if (last) break;
        }
        write_file(read / "late.txt", "late");
        return fs::ScanHandle(std::move(receiver), std::make_shared<std::atomic<bool>>(false));
    };
    record.sort_warm_up = scan::SortWarmUp::start(std::move(warm_up));
    window::fill_startup_slot(std::move(record));

    const auto handle = open(folder);
    const window::QuillonWindow& w = window(handle);
    // The test stops here if the record was refused, because a cold scan would find late.txt by
    // itself and the rest would prove nothing.
    ASSERT_EQ(w.tab.scan_generation, scan::kWarmUpGeneration) << "the window took the warm listing";
    // The watch's events come from its own thread; a generous bound only against a hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool listed = false;
    while (!listed && std::chrono::steady_clock::now() < give_up) {
        // The loop has to run on each pass, since an event from the watch reaches the listing only
        // through work done here. `w` is a reference, so the next line reads the listing as it
        // stands after that work.
        t.run_until_parked();
        listed = scan::find_row_by_name(w.tab.shown_listing, "late.txt").has_value();
        if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(listed);
    // The file from the warm listing must survive the update that brings in the new one.
    EXPECT_TRUE(scan::find_row_by_name(w.tab.shown_listing, "a.txt").has_value());
}

TEST_F(MainWindow, ATabShowingAVirtualViewIsTitledByItsLabel) {
    auto handle = open(stdfs::path("/"));
    (void)handle.update(t.app(), [&](window::QuillonWindow& w, uikit::Window&, uikit::Ctx<window::QuillonWindow>&) {
        // The root folder has no last path component to use as a title, so the path itself is
        // shown.
        EXPECT_EQ(window::tab_title(w, w.tab.id), "/");
        // The view is entered under the tab's id while the folder stays `/`, so the changed title
        // can come only from the view.
        w.browse->virtual_views[w.tab.id] = browse::VirtualView{browse::VirtualView::Kind::recents, {}, 0};
        EXPECT_EQ(window::tab_title(w, w.tab.id), settings::copy_text(w.catalog, "places", "recents"));
        w.tab.folder = std::string("/tmp/caf\xe9");
        // The view has to go first, as its label would otherwise still take precedence over the
        // folder set above.
        w.browse->virtual_views.clear();
        // Only the last component is used, and the lone byte E9, invalid in UTF-8, becomes U+FFFD,
        // whose encoding is EF BF BD.
        EXPECT_EQ(window::tab_title(w, w.tab.id), "caf\xef\xbf\xbd");
    });
}

// ---- A window that cannot be had.

class WindowFailure : public MainWindow {
protected:
    // A zenity that writes its arguments, one a line, to a file. The file is moved into
    // place whole, as the script's last act: once it shows, the dialog writes no more.
    void install_fake_zenity() {
        const stdfs::path bin = dir.path() / "bin";
        stdfs::create_directories(bin);
        const std::string part = dialog_file().native() + ".part";
        // The move runs only if the write succeeded, and within one folder it is a rename, so the
        // final name never shows a half-written file.
        write_file(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + part + "\" && mv \"" + part + "\" \"" +
                                       dialog_file().native() + "\"\n");
        ::chmod((bin / "zenity").c_str(), 0755);
        const char* path = std::getenv("PATH");
        // The folder goes in front of the existing path, so this zenity is found before an
        // installed one while the shell and mv can still be found.
        env.set("PATH", bin.native() + ":" + (path ? path : "/usr/bin:/bin"));
        env.set("QUILLON_LOGS_DIR", (dir.path() / "logs").native());
    }
    stdfs::path dialog_file() const { return dir.path() / "dialog.txt"; }
    // Until the dialog a background thread shows has been written, so that no dialog
    // outlives the test and writes into its folder as the folder goes.
    [[nodiscard]] ::testing::AssertionResult wait_for_dialog() {
        // At most 1000 waits of 10 ms, about ten seconds. The file is looked for once more
        // afterwards, to tell a dialog from a timeout.
        for (int i = 0; i < 1000 && !stdfs::exists(dialog_file()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stdfs::exists(dialog_file())) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no dialog was shown";
    }
};

TEST_F(WindowFailure, WithoutAnyWindowTheProgramTellsTheUserAndEndsWithOne) {
    install_fake_zenity();
    // The statement runs in a child process, so its exit leaves this one running and the failure
    // is armed only there. The dialog's text comes back through the file on disk. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
            t.platform().fail_next_open("no display");
            (void)window::open_main_window(t.app(), std::nullopt);
        },
        ::testing::ExitedWithCode(1), "");
    // Read without waiting: with no window to keep the program alive, the dialog must have been
    // shown before the process ended.
    const std::string dialog = read_file(dialog_file());
    EXPECT_NE(dialog.find("Quillon could not open its window.\n\nno display\n"), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("Log folder: " + (dir.path() / "logs").native()), std::string::npos) << dialog;
}

TEST_F(WindowFailure, WithAWindowOpenTheRequestFailsAndTheProgramGoesOn) {
    install_fake_zenity();
    // This window is what separates the case from the one above: the same failure now returns an
    // empty result and the process carries on.
    open();
    log::ScopedLogCapture capture(log::Level::Error);
    t.platform().fail_next_open("the display went away");
    EXPECT_FALSE(window::open_main_window(t.app(), work()).has_value());
    EXPECT_TRUE(capture.contains("the window could not be opened: the display went away", "quillon"));
    EXPECT_EQ(main_window_count(), 1u);
    ASSERT_TRUE(wait_for_dialog());
    EXPECT_NE(read_file(dialog_file()).find("the display went away"), std::string::npos);

    // A request that opened nothing falls back to bringing the program forward.
    stdfs::remove(dialog_file());
    // The earlier dialog file is gone by now, so the next wait can be satisfied only by a new
    // dialog. The different reason confirms which failure it reports.
    t.platform().fail_next_open("the display gone again");
    EXPECT_FALSE(startup::open_targets(window::hosts::startup_host(), t.app(),
                                       startup::OpenRequest{startup::OpenRequest::Kind::Open, {work().native()}, {}}));
    ASSERT_TRUE(wait_for_dialog());
    EXPECT_NE(read_file(dialog_file()).find("the display gone again"), std::string::npos);
}

}  // namespace
}  // namespace quillon::app::testing
