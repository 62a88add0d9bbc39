// The application's own actions with main windows, the About window and real work on the
// test platform: Quit from a window no listener handles it in, the quit gate with real
// shells, About and its logo, the update check asked for by the user against a loopback
// feed, the web site, DockOpen and the actions that do nothing on Linux.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/hub/web_icon.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/update.h"
#include "app/settings/settings_types.h"
#include "app/startup/start_paths.h"
#include "app/ui/about/about_window.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/startup_host.h"
#include "app/window/modal.h"
#include "app/window/quit.h"
#include "app/window/secondary/about.h"
#include "app/window/tests/window_jobs.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "terminal_support.h"
#include "uikit/assets/assets.h"
#include "uikit/frame/frame.h"
#include "uikit/input/keymap.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;
using window::QuillonWindow;
using window::secondary::AboutWindow;

// Colours as painted, compared to a tolerance of a little under one step of 255.
bool near(uikit::Rgba a, uikit::Rgba b) {
    // One step is 1/255, about 0.0039, so two colours a single step apart in one channel already
    // count as different.
    return std::abs(a.r - b.r) < 0.003f && std::abs(a.g - b.g) < 0.003f && std::abs(a.b - b.b) < 0.003f &&
           std::abs(a.a - b.a) < 0.003f;
}

// Runs the application's actions against real main windows on the test platform, with the update
// check pointed at a local TLS server. GoogleTest builds a new fixture for each test, so the
// server's request count starts from zero every time.
class AppActions : public WindowJobs {
protected:
    // The base class goes first, because everything after it works on the application it prepares.
    void SetUp() override {
        WindowJobs::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        endpoints_.service_base = service_.base_url() + "/api/v1/";
        endpoints_.download_base = service_.base_url() + "/";
        endpoints_.site_host = "www.example";
        endpoints_.resolver_first = endpoints_.resolver_second = service_.base_url();
        // The server's certificate comes from the test authority, so the client has to be given
        // that authority's file or the connection would be refused.
        endpoints_.ca_file = test_ca_file();
        endpoints_.current_version = "1.7.1";
        // The default answer is a valid list with no releases in it, which a check reads as being
        // up to date.
        service_.set_responder([](const auto&) { return FakeAnswer::text(200, R"({"releases":[]})"); });
        // The update state is reached through free functions and belongs to no window, so it
        // outlives a test and is put back to idle here.
        desktop::set_update_state(desktop::update::Idle{});
        // The check is passed in as a callback, so the action runs the real update code with the
        // test's endpoints. The endpoints are read when the action fires, not when it is
        // registered.
        window::hosts::register_app_actions(
            t.app(),
            {[this](uikit::App& app) { desktop::start_update_check(app, false, endpoints_, desktop::InstallKind{}); }});
    }
    void TearDown() override {
        // A check still running would answer into the next test's state.
        ASSERT_TRUE(t.run_until(
            [] {
                // Beginning update work fails while other work holds it, so success proves that
                // the last check has ended. It is given back at once, or the next test could not
                // start a check.
                if (!desktop::try_begin_update_work()) return false;
                desktop::end_update_work();
                return true;
            },
            std::chrono::seconds(30)));
        WindowJobs::TearDown();
    }

    // Sends the action along the window's focus path, then to the application's handlers.
    void dispatch(uikit::WindowId window, const uikit::AnyAction& action) {
        ASSERT_NE(t.app().window(window), nullptr);
        uikit::dispatch_action(*t.app().window(window), action);
        // Runs the loop until it is idle, so that callers can look at the effects as soon as this
        // returns.
        t.run_until_parked();
    }
    // Control is held for every key sent here: "q" arrives as Ctrl+Q. The key goes in as platform
    // input, so the key bindings are tested along with the action.
    void press_key(uikit::WindowId window, std::string key) {
        uikit::KeyDownEvent down{std::move(key), {}, std::nullopt, false};
        down.modifiers.ctrl = true;
        t.platform().input(window, down);
        t.run_until_parked();
    }
    // Finds the windows by the type of their root view, so neither the title nor the order of
    // opening matters.
    std::vector<uikit::WindowId> about_windows() {
        std::vector<uikit::WindowId> out;
        for (const uikit::AnyWindowHandle& handle : t.app().windows())
            if (handle.root<AboutWindow>(t.app())) out.push_back(handle.id());
        return out;
    }
    uikit::WindowId open_about() {
        window::secondary::open_about_window(t.app());
        t.run_until_parked();
        const std::vector<uikit::WindowId> found = about_windows();
        // Throws instead of asserting, because GoogleTest's fatal assertions can only be used in
        // functions that return nothing.
        if (found.size() != 1) throw std::runtime_error("no single About window");
        return found.front();
    }
    const AboutWindow& about_view(uikit::WindowId id) {
        return t.app().read(*uikit::AnyWindowHandle(id).root<AboutWindow>(t.app()));
    }
    const uikit::FoundElement* find(uikit::WindowId window, std::string_view id) {
        uikit::Window* w = t.app().window(window);
        // A new frame is asked for before the lookup, so state changed since the last one, such as
        // tiling, shows in the result. The result is null when no element has the id, which tests
        // use to check for absence.
        w->request_frame();
        t.run_until_parked();
        return w->frame().find(uikit::ElementId(id));
    }
    void click(uikit::WindowId window, std::string_view id) {
        const uikit::FoundElement* element = find(window, id);
        ASSERT_NE(element, nullptr) << id;
        // The click is aimed at the middle of the painted bounds and enters through the platform,
        // so an element that is laid out wrongly can fail the test too.
        t.platform().system_click(window, middle(element->bounds));
        t.run_until_parked();
    }
    static uikit::Point<float> middle(uikit::Bounds<float> b) {
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    // Null when no dialog is open and also when the open one is of another kind.
    const window::QuitWhileBusy* busy_dialog(const window::MainWindowHandle& handle) {
        return window(handle).modal->get<window::QuitWhileBusy>();
    }
    // Closes the window as its window manager's close button does; nothing may be busy.
    void close_from_manager(const window::MainWindowHandle& handle) {
        // The platform reports whether the window agreed to close. With a busy job the gate would
        // keep it open and this assertion would fail.
        ASSERT_TRUE(t.platform().request_close(handle.id()));
        t.run_until_parked();
    }

    FakeHttpServer service_{"127.0.0.1", Transport::Tls};
    desktop::UpdateEndpoints endpoints_;
};

// ---- Quit and the gate

TEST_F(AppActions, CtrlQInTheAboutWindowAsksTheGateOfTheMainWindowThatCopies) {
    const window::MainWindowHandle main = open(work());
    // The running copy is what closes the gate; without it Ctrl+Q would quit at once.
    add_job(main, "Copying a");
    dispatch(main.id(), window::commands::About{});
    const uikit::WindowId about = about_windows().at(0);
    // Taken before the key press, since opening the windows may already have activated this one.
    // Only the increase is checked below.
    const std::size_t activations = t.platform().fake_window(main.id())->activations;

    press_key(about, "q");
    // The key was pressed in the About window, yet the dialog has to appear in the main window
    // that owns the copy.
    ASSERT_NE(busy_dialog(main), nullptr) << "the quit went past the gate";
    EXPECT_EQ(busy_dialog(main)->items, std::vector<std::string>{"Copying a"});
    EXPECT_FALSE(t.app().is_quitting());
    // The session is written on the way out, so a file at this point would mean that quitting had
    // gone ahead behind the dialog.
    EXPECT_FALSE(stdfs::exists(session_file()));
    EXPECT_GT(t.platform().fake_window(main.id())->activations, activations) << "the dialog's window comes forward";
    EXPECT_EQ(about_windows().size(), 1u);
}

// The counterpart of the test above: with an empty gate, the same key in the same window goes
// straight through and writes the session.
TEST_F(AppActions, CtrlQInTheAboutWindowWithNothingRunningSavesTheSessionAndQuits) {
    open(work());
    const uikit::WindowId about = open_about();
    press_key(about, "q");
    EXPECT_TRUE(t.app().is_quitting());
    EXPECT_TRUE(stdfs::exists(session_file())) << "the main window's session is saved on the way out";
}

TEST_F(AppActions, WithNoMainWindowLeftQuitEndsTheProgram) {
    const window::MainWindowHandle main = open(work());
    const uikit::WindowId about = open_about();
    // The main window has to go while About stays open, so that the quit finds no main window to
    // ask and must still end the program.
    close_from_manager(main);
    ASSERT_EQ(main_window_count(), 0u);
    press_key(about, "q");
    EXPECT_TRUE(t.app().is_quitting());
}

// Sets up three kinds of work over two windows: a shell running a command, a shell at its prompt
// and a copy. The dialog has to list the first and the last, wherever they run.
TEST_F(AppActions, TheGateNamesBusyShellsOnlyAndStopAndQuitEndsEveryWindowsWork) {
    stdfs::create_directories(work() / "src");
    stdfs::create_directories(work() / "idle");
    const window::MainWindowHandle first = open(work() / "src");
    const window::MainWindowHandle second = open(work() / "idle");
    desktop::TabTerminal busy = busy_terminal(t.app(), work() / "src");
    desktop::TabTerminal idle = idle_terminal(t.app(), work() / "idle");
    // A terminal belongs to a tab, so each is stored under the id of its window's tab. They are
    // started beforehand and moved in, which leaves the panel as their owner.
    with(first, [&](QuillonWindow& w, auto&, auto&) {
        w.desktop->terminal_panel.terminals.emplace(w.tab.id, std::move(busy));
    });
    with(second, [&](QuillonWindow& w, auto&, auto&) {
        w.desktop->terminal_panel.terminals.emplace(w.tab.id, std::move(idle));
    });
    const std::uint64_t copy = add_job(second, "Copying b");

    press_key(first.id(), "q");
    ASSERT_NE(busy_dialog(first), nullptr);
    // The copy runs in the second window but is listed in the first one's dialog, so the gate
    // gathers work from every main window. The shell is named after its folder, "src".
    EXPECT_EQ(busy_dialog(first)->items, (std::vector<std::string>{"A command is running in src", "Copying b"}))
        << "the shell at its prompt holds nothing back";
    EXPECT_FALSE(t.app().is_quitting());

    // Stands for the dialog's Stop and Quit button by calling its handler directly.
    with(first, [&](QuillonWindow& w, uikit::Window& window, auto& cx) {
        window::confirm_quit_while_busy(w, window, cx, window::Leaving::quit);
    });
    EXPECT_TRUE(t.app().is_quitting());
    EXPECT_TRUE(stdfs::exists(session_file()));
    const files::JobEntry* job = files::find_running(window(second).jobs->lists, copy);
    // Either outcome is right: the stopped job may have left the running list already, or still be
    // in it with its stop flag set.
    EXPECT_TRUE(job == nullptr || job->control.is_stopping()) << "the other window's copy is told to stop";
}

// Closing the only tab would take the window and its shell with it, so Ctrl+W has to pass the same
// gate as quitting. Until the user answers, the window stays and no session is written.
TEST_F(AppActions, CtrlWOnTheOneTabWithABusyShellAsksAndKeepsTheWindow) {
    stdfs::create_directories(work() / "src");
    const window::MainWindowHandle main = open(work() / "src");
    desktop::TabTerminal busy = busy_terminal(t.app(), work() / "src");
    with(main, [&](QuillonWindow& w, auto&, auto&) {
        w.desktop->terminal_panel.terminals.emplace(w.tab.id, std::move(busy));
    });

    press_key(main.id(), "w");
    ASSERT_NE(busy_dialog(main), nullptr);
    EXPECT_EQ(busy_dialog(main)->items, std::vector<std::string>{"A command is running in src"});
    EXPECT_EQ(main_window_count(), 1u);
    EXPECT_FALSE(stdfs::exists(session_file()));
}

// ---- About

TEST_F(AppActions, AboutTwiceIsOneWindowBroughtForward) {
    const window::MainWindowHandle main = open(work());
    dispatch(main.id(), window::commands::About{});
    const std::vector<uikit::WindowId> first = about_windows();
    ASSERT_EQ(first.size(), 1u);
    const auto* fake = t.platform().fake_window(first[0]);
    EXPECT_EQ(fake->title, "About Quillon");
    EXPECT_EQ(fake->size, (uikit::Size<float>{362, 402}));
    EXPECT_FALSE(fake->options.resizable);
    EXPECT_FALSE(fake->options.minimizable);
    EXPECT_EQ(fake->options.app_id, "quillon");
    // Opening the window does not count as an activation, so the single one after the second
    // request can only come from bringing it forward.
    EXPECT_EQ(fake->activations, 0u);

    dispatch(main.id(), window::commands::About{});
    // The same id as before shows that the first window was kept and not closed and replaced.
    EXPECT_EQ(about_windows(), first);
    EXPECT_EQ(t.platform().fake_window(first[0])->activations, 1u);
}

TEST_F(AppActions, TheAboutWindowDrawsItsLinesAndFollowsTheDecorations) {
    const uikit::WindowId about = open_about();
    // X11: the window manager draws the frame, so the root has its own border and no close.
    const uikit::FoundElement* root = find(about, "about");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(find(about, "about-close"), nullptr);
    ASSERT_FALSE(root->quads.empty());
    // Without decorations of its own the window paints a border one unit wide, and its close
    // button is missing altogether.
    EXPECT_EQ(root->quads.front().border_widths.top, 1);
    const auto text_of = [&](std::string_view id) {
        const uikit::FoundElement* found = find(about, id);
        // The placeholder matches none of the expected texts, so a missing element fails the
        // comparison with a readable message instead of a null access.
        return found ? found->accessible_name : std::string("(none)");
    };
    EXPECT_EQ(text_of("about-name"), "Quillon");
    EXPECT_EQ(text_of("about-version"), std::string("Version ") + QUILLON_VERSION);
    EXPECT_EQ(text_of("about-made-by"), "Made by LumenForge");
    EXPECT_EQ(text_of("about-website"), "lumenforge.com");
    EXPECT_NE(find(about, "about-update-action"), nullptr) << "the update section is embedded";

    // Its own frame: the close strip, its top-right corner round until tiled on the right.
    t.platform().set_wayland(about, true);
    // Tells three outcomes apart: nothing when there is no close button, -1 when it paints no
    // background under the pointer, and otherwise the radius of its top-right corner.
    const auto close_corner = [&]() -> std::optional<float> {
        const uikit::FoundElement* close = find(about, "about-close");
        if (close == nullptr) return std::nullopt;
        // The red background is checked with the pointer on the button. The element is looked up
        // again afterwards, because the first result describes the frame before the move.
        t.platform().input(about, uikit::MouseMoveEvent{middle(close->bounds), std::nullopt, {}});
        t.run_until_parked();
        close = find(about, "about-close");
        if (close == nullptr || close->quads.empty()) return -1.0f;
        EXPECT_TRUE(near(uikit::to_rgba(close->quads.front().background.solid), uikit::rgb8(0xC42B1C)));
        return close->quads.front().corner_radii.top_right;
    };
    EXPECT_EQ(close_corner(), 10.0f);
    // The strip moves the window; its button does not.
    const uikit::FoundElement* strip = find(about, "about-close-strip");
    ASSERT_NE(strip, nullptr);
    // The point 40 across and 16 down from the strip's corner is meant to miss the button. The
    // middle of the button has to report a normal hit, or pressing it would start a window move
    // instead of a click.
    EXPECT_EQ(t.platform().hit_test(about, {strip->bounds.origin.x + 40, strip->bounds.origin.y + 16}),
              uikit::WindowHit::Draggable);
    EXPECT_EQ(t.platform().hit_test(about, middle(find(about, "about-close")->bounds)), uikit::WindowHit::Normal);
    t.platform().set_tiling(about, uikit::Tiling{.right = true});
    // Tiled on the right, the corner touches the screen edge or a neighbour, so its radius drops
    // from 10 to 0.
    EXPECT_EQ(close_corner(), 0.0f);

    click(about, "about-close");
    EXPECT_TRUE(about_windows().empty());
}

TEST_F(AppActions, AtScaleTwoTheLogoIsDrawnOnceAt168By136AndReused) {
    // The scale is set before the window opens, so the logo's first drawing already uses it: 84 by
    // 68 units at scale 2 make 168 by 136 pixels.
    t.platform().set_displays({uikit::TestPlatform::FakeDisplay{.scale = 2}});
    const uikit::WindowId about = open_about();
    ASSERT_NE(find(about, "product-logo"), nullptr);
    const ui::about::LogoCache& cache = ui::about::logo_cache(t.app());
    ASSERT_EQ(cache.images.size(), 1u);
    const auto& [key, image] = *cache.images.begin();
    // The key holds the dark flag, then the width and height in device pixels, so another theme or
    // scale gets an entry of its own.
    EXPECT_EQ(key, std::make_tuple(false, 168, 136));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size, (uikit::Size<std::int32_t>{168, 136}));
    const auto decoded = uikit::decode_image(*image);
    ASSERT_TRUE(decoded.has_value());
    bool marked = false;
    // Starts at 3 and steps by 4 to read only the alpha bytes of the RGBA pixels. One fully opaque
    // pixel is enough to show that the picture is not blank.
    for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) marked = marked || decoded->rgba[i] == 255;
    EXPECT_TRUE(marked) << "the mark is drawn";

    t.platform().close_from_system(about);
    t.run_until_parked();
    ASSERT_TRUE(about_windows().empty());
    const uikit::WindowId again = open_about();
    ASSERT_NE(find(again, "product-logo"), nullptr);
    EXPECT_EQ(cache.images.size(), 1u);
    // Counts drawings rather than entries. It is still 1 after the window was closed and opened
    // again, so the cache belongs to the application and not to the window.
    EXPECT_EQ(cache.rasterised, 1u);
}

TEST_F(AppActions, ADarkThemeInTheSettingsGivesADarkAboutWhileTheMainWindowIsLight) {
    // The settings say dark while the one main window is set to light below, so the result shows
    // which of the two About follows.
    write_file(settings_file(), "theme = \"dark\"\n");
    reload_settings();
    const window::MainWindowHandle main = open(work());
    // Changes only this window's theme; the loaded settings stay dark.
    with(main, [](QuillonWindow& w, auto&, auto&) { w.theme = settings::Theme::light; });
    const uikit::WindowId about = open_about();
    EXPECT_TRUE(about_view(about).dark);
    const uikit::FoundElement* root = find(about, "about");
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->quads.empty());
    EXPECT_TRUE(near(uikit::to_rgba(root->quads.front().background.solid), settings::theme_palette(true).window_bg()));
    // The logo must follow the same choice as the window, so the dark flag in its cache key is
    // checked along with the background.
    EXPECT_EQ(std::get<0>(ui::about::logo_cache(t.app()).images.begin()->first), true);
}

TEST_F(AppActions, TheLogoDocumentsDifferInTheMarkColourAndRoundPixelsWithSaturation) {
    const std::string light = ui::about::logo_document(false);
    const std::string dark = ui::about::logo_document(true);
    EXPECT_NE(light.find("#344F39"), std::string::npos);
    EXPECT_NE(dark.find("#C7D6C4"), std::string::npos);
    EXPECT_NE(light.find(R"(viewBox="200 260 624 504")"), std::string::npos);
    // Replaces only the first occurrence. That the result equals the dark document proves that the
    // mark's colour is the single difference between the two.
    std::string swapped = light;
    swapped.replace(swapped.find("#344F39"), 7, "#C7D6C4");
    EXPECT_EQ(swapped, dark);

    // 84 times 1.5 is exactly 126. The last two cases cover input that no integer can hold: a huge
    // product stops at the largest value and a NaN gives 0, where a plain conversion would be
    // undefined.
    EXPECT_EQ(ui::about::logo_device_pixels(84, 1.5f), 126);
    EXPECT_EQ(ui::about::logo_device_pixels(58, 1.25f), 73);  // 72.5 rounds away from zero
    EXPECT_EQ(ui::about::logo_device_pixels(1e30f, 1), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ui::about::logo_device_pixels(std::nanf(""), 2), 0);
}

TEST_F(AppActions, TheWebsiteLinkAndOpenWebsiteOpenTheFullAddress) {
    const uikit::WindowId about = open_about();
    // Uses both ways to the web site, the link in the window and the action. Each has to open one
    // address, with the scheme that the visible link text leaves out.
    click(about, "about-website");
    dispatch(about, window::commands::OpenWebsite{});
    EXPECT_EQ(t.platform().opened_urls(),
              (std::vector<std::string>{"https://lumenforge.com", "https://lumenforge.com"}));
}

TEST_F(AppActions, CheckForUpdatesOpensAboutAndStartsOneCheckAskedForByTheUser) {
    const window::MainWindowHandle main = open(work());
    // Dispatched directly and not through the fixture's helper, which runs the loop until it is
    // idle and could let the check finish before its running state is seen.
    uikit::dispatch_action(*t.app().window(main.id()), window::commands::CheckForUpdates{});
    EXPECT_EQ(desktop::current_update_state(), desktop::UpdateState(desktop::update::Checking{}));
    // The second request comes while the first check is still running. It must add neither a
    // window nor a request to the server.
    uikit::dispatch_action(*t.app().window(main.id()), window::commands::CheckForUpdates{});
    EXPECT_EQ(about_windows().size(), 1u);
    // The answer comes from a real server, so the loop gets up to 30 seconds of running time
    // before the test gives up.
    ASSERT_TRUE(
        t.run_until([] { return !std::holds_alternative<desktop::update::Checking>(desktop::current_update_state()); },
                    std::chrono::seconds(30)));
    EXPECT_EQ(desktop::current_update_state(), desktop::UpdateState(desktop::update::UpToDate{}));
    EXPECT_EQ(service_.request_count(), 1u) << "a check already running is not started again";
}

// ---- DockOpen and the actions Linux does not have

TEST_F(AppActions, DockOpenWithNoMainWindowOpensOneThenThePlace) {
    // The folder has to exist on disk for the new window to be able to show it.
    stdfs::create_directories(home() / "Documents");
    const window::MainWindowHandle main = open(work());
    const uikit::WindowId about = open_about();
    close_from_manager(main);
    ASSERT_EQ(main_window_count(), 0u);

    // Sent from the About window, the only one left, so the action cannot rely on a main window
    // having the focus.
    dispatch(about, window::commands::DockOpen{window::DockLine{startup::PlaceKind::Documents}});
    ASSERT_EQ(main_window_count(), 1u);
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{home() / "Documents"});

    // With one open, the line goes to it.
    dispatch(about, window::commands::DockOpen{window::DockLine{work()}});
    EXPECT_EQ(main_window_count(), 1u);
    EXPECT_EQ(window_folders(), std::vector<stdfs::path>{work()});
}

TEST_F(AppActions, HideHideOthersAndShowAllChangeNothing) {
    const window::MainWindowHandle main = open(work());
    const uikit::WindowId about = open_about();
    // Copied by value on purpose: a reference would follow the window's later changes, and the
    // comparison below would always hold.
    const auto before = *t.platform().fake_window(main.id());
    for (const uikit::AnyAction& action :
         {uikit::AnyAction(window::commands::Hide{}), uikit::AnyAction(window::commands::HideOthers{}),
          uikit::AnyAction(window::commands::ShowAll{})}) {
        // Each action is sent from both windows, since it could be handled differently along
        // either one's focus path.
        dispatch(about, action);
        dispatch(main.id(), action);
    }
    const auto& after = *t.platform().fake_window(main.id());
    EXPECT_EQ(after.minimized, before.minimized);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.activations, before.activations);
    // The two are the main window and About, so none of the actions closed or opened one.
    EXPECT_EQ(t.platform().open_window_count(), 2u);
    EXPECT_TRUE(window(main).modal->empty());
}

// Actions without data can be built from their name alone. DockOpen carries the line to open, so
// building it by name has to fail with a message instead of giving an action without a target.
TEST_F(AppActions, OnlyTheUnitActionsCanBeBuiltByName) {
    const uikit::ActionRegistry& names = uikit::keymap(t.app()).actions();
    for (std::string_view unit : {"quillon::About", "quillon::CheckForUpdates", "quillon::OpenWebsite", "quillon::Hide",
                                  "quillon::HideOthers", "quillon::ShowAll", "quillon::Quit"})
        EXPECT_TRUE(names.build(unit).has_value()) << unit;
    const auto dock = names.build("quillon::DockOpen");
    ASSERT_FALSE(dock.has_value());
    EXPECT_EQ(dock.error(), "quillon::DockOpen cannot be built from JSON");
}

TEST(RedirectRule, OnlyHttpsIsFollowedAndNoMoreThanTwoRedirects) {
    struct Case {
        std::vector<std::string> visited;
        std::string next;
        bool followed;
    };
    // The visited list includes the starting address: one entry means the first redirect is being
    // decided, two the second, and with three entries the next is refused. The scheme is compared
    // by letter case, so one in capitals is refused as well.
    const Case cases[] = {
        {{"https://a.example/"}, "https://b.example/", true},
        {{"https://a.example/"}, "http://b.example/", false},
        {{"https://a.example/"}, "HTTPS://b.example/", false},
        {{"https://a.example/", "https://b.example/"}, "https://c.example/", true},
        {{"https://a.example/", "https://b.example/", "https://c.example/"}, "https://d.example/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ai::hub::https_redirect_rule(c.visited, c.next), c.followed) << c.next;
}

}  // namespace
}  // namespace quillon::app::testing
