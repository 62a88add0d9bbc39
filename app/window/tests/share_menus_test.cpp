// The Share and Services menus in a main window on the test platform, over fixture data
// folders and a program folder of small scripts: the context menu's entries, the
// asynchronous menu filling its popup or submenu and dropping stale results (works gated
// by the test), the result lines of the commands, and the application icon cache.
#include "app/desktop/app_icons.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/modal.h"
#include "app/window/secondary/share_services_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/window_fixture.h"
#include "app/desktop/desktop_record.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/startup_record.h"
#include "app/window/startup_warm_up.h"
#include "uikit/assets/assets.h"

namespace quillon::app::window {
namespace {

using namespace quillon::app::desktop;

namespace stdfs = std::filesystem;
using window::commands::command_call;
namespace payload = window::commands::payload;
using window::QuillonWindow;
using window::commands::CommandCall;
using window::commands::OverlayMenu;
using window::commands::OverlayMenuItem;
using window::secondary::MenuPaths;
using window::secondary::MenuRows;
using WindowCx = window::commands::MenuWindowCx;

// Passed to permissions(), which by default replaces the whole mode, so a file ends up with read,
// write and run for its owner and nothing for others.
constexpr auto kExecutable = stdfs::perms::owner_all;

// Joins the rows' labels so a test can compare a whole menu as one string, in order. The heading
// is a row too: a "Services" heading with one entry "x.sh" gives "Services, x.sh", which is why
// the tests look for the first choice at items[1].
std::string labels(const secondary::MenuRows& rows) {
    std::string out;
    for (const commands::OverlayMenuItem& row : rows) {
        if (!out.empty()) out += ", ";
        out += row.label;
    }
    return out;
}

// Each test decides which programs and service menus exist by writing files under its own folder,
// then opens a window with open_main(). Menus are read back as label strings, and the window is
// changed inside act(), run() or run_and_look().
class ShareMenus : public app::testing::WindowFixture {
protected:
    // The base SetUp runs before bin() and scripts() are used, and the two XDG names go to env
    // before they are overwritten. PATH is replaced rather than extended, so a program looked up
    // there exists only if the test wrote it into bin().
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) env.keep(name);
        WindowFixture::SetUp();
        stdfs::create_directories(bin());
        stdfs::create_directories(scripts());
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "sys").c_str(), 1);
        // open_main() waits for this entry, so the file has to exist before a window opens.
        app::testing::write_file(work() / "a.txt", "a");
    }

    stdfs::path bin() const { return dir.path() / "bin"; }
    stdfs::path scripts() const { return dir.path() / "data/nautilus/scripts"; }
    stdfs::path user_menus() const { return dir.path() / "data/kio/servicemenus"; }
    // The default text is a script that succeeds at once. It names its shell by absolute path, so
    // it does not depend on the replaced PATH.
    void program(const stdfs::path& path, const std::string& text = "#!/bin/sh\nexit 0\n") {
        app::testing::write_file(path, text);
        stdfs::permissions(path, kExecutable);
    }

    // Opens one more window on each call and points `handle` and `main` at it, so the helpers
    // below then read the newest window. It answers an AssertionResult because a fatal assertion
    // inside a helper would leave only the helper; ASSERT_TRUE(open_main()) ends the test itself.
    [[nodiscard]] ::testing::AssertionResult open_main() {
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Waits for both conditions, so a test starts from a folder whose listing is finished and
        // holds a.txt.
        if (!t.run_until([&] { return !w().tab.scanning && w().tab.model.has_entry("a.txt"); },
                         std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_main: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }
    // Changes the window inside an app update, then lets the follow-up work run. It returns even
    // while a background work is blocked on a gate, which the gated tests rely on: they open the
    // gate after act() has returned.
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    void run(commands::CommandCall c) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(c), app::settings::CommandFrom::context_menu, window(),
                                               cx);
        });
    }
    // Runs the command and answers the popup's rows as the command left them, before a
    // background result could arrive.
    std::string run_and_look(commands::CommandCall c) {
        // Filled inside the update. Read after run_until_parked() instead, the "Looking…" row
        // could already have been replaced by the result.
        std::string shown;
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(c), app::settings::CommandFrom::context_menu, window(),
                                               cx);
            const commands::OverlayMenu* menu = win.modal->get<commands::OverlayMenu>();
            // "(none)" tells a command that opened no popup from one that opened a popup without
            // rows, which would give an empty string.
            shown = menu ? labels(menu->items) : "(none)";
        });
        // The result may already arrive here, so a caller's later wait for the rows to change can
        // be true on its first try.
        t.run_until_parked();
        return shown;
    }
    // Null when the modal holds no overlay menu. The tests fetch it again after each step instead
    // of keeping the pointer, as a command can replace the menu.
    const commands::OverlayMenu* popup() { return w().modal->get<commands::OverlayMenu>(); }
    const commands::OverlayMenu* submenu() { return popup() ? popup()->child() : nullptr; }
    std::string popup_labels() { return popup() ? labels(popup()->items) : "(none)"; }
    std::string submenu_labels() { return submenu() ? labels(submenu()->items) : "(none)"; }

    // Both are set by open_main(); the helpers above have no window to read before that call.
    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

// A result whose last copy, dropped on the main thread, raises `dropped`.
using Tracked = std::shared_ptr<int>;
// The custom deleter runs when the last copy goes, so a test can wait for the moment a background
// result has been used up or thrown away. `dropped` is held by reference and must outlive every
// copy.
Tracked tracked(std::atomic<bool>& dropped) {
    return Tracked(new int(0), [&dropped](int* value) {
        delete value;
        dropped = true;
    });
}

// ---- The context menu's entries and the start-up answers.

TEST_F(ShareMenus, TheContextMenuOffersWhatTheProbeFound) {
    // Nothing has been written to bin() or the menu folders yet, so both answers start out false
    // and neither entry is offered.
    ASSERT_TRUE(open_main());
    EXPECT_FALSE(w().desktop->share_senders_available);
    EXPECT_FALSE(w().desktop->services_available);
    std::string rows = labels(window::commands::file_context_menu(w(), work() / "a.txt", 0, false));
    EXPECT_EQ(rows.find("Share…"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("Services"), std::string::npos) << rows;

    // Only a Bluetooth sender, and an empty, unusable service menu.
    program(bin() / "bluedevil-sendfile");
    // An empty file is enough to make services_available true: the probe goes by the file being
    // there, while the list built later finds no usable service in it.
    app::testing::write_file(user_menus() / "x.desktop", "");
    // The first window keeps the answers from its own opening, so the new files show only in a
    // window opened after they were written.
    ASSERT_TRUE(open_main());
    EXPECT_TRUE(w().desktop->share_senders_available);
    EXPECT_TRUE(w().desktop->services_available);
    rows = labels(window::commands::file_context_menu(w(), work() / "a.txt", 0, false));
    EXPECT_NE(rows.find("Share…"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Services"), std::string::npos) << rows;

    // The Share with list then holds Bluetooth alone; Services finds nothing usable.
    EXPECT_EQ(run_and_look(window::commands::command_call("share_with_menu",
                                                          window::commands::payload::Items{{work() / "a.txt"}})),
              "Share with, Looking…");
    // Waits for the placeholder to go, not for the expected text, so a wrong list ends the wait
    // and the next line prints it.
    ASSERT_TRUE(t.run_until([&] { return popup_labels() != "Share with, Looking…"; }, std::chrono::seconds(30)));
    EXPECT_EQ(popup_labels(), "Share with, Bluetooth");
    // Index 1 is the first row under the heading. Its command carries the sender's id together
    // with the paths the menu was opened for.
    EXPECT_EQ(popup()->items[1].command,
              commands::CommandCall(window::commands::command_call(
                  "send_to_sender", window::commands::payload::Named{"bluetooth", {work() / "a.txt"}})));

    EXPECT_EQ(run_and_look(window::commands::command_call("services_menu",
                                                          window::commands::payload::Items{{work() / "a.txt"}})),
              "Services, Looking…");
    ASSERT_TRUE(t.run_until([&] { return popup_labels() != "Services, Looking…"; }, std::chrono::seconds(30)));
    EXPECT_EQ(popup_labels(), "Services, No services for this item");
    // The row that reports an empty result is a message and cannot be chosen.
    EXPECT_FALSE(popup()->items[1].enabled);
}

// The start-up probe's answer is handed over through the startup slot. Removing the program
// between the probe and the opening makes the two sources differ: true can come only from the
// earlier probe, false only from a fresh one.
TEST_F(ShareMenus, TheFirstWindowTakesTheStartUpProbe) {
    program(bin() / "xdg-email");
    window::StateWarmUp warm = window::start_state_warm_up(std::nullopt);
    window::StartupRecord record;
    record.settings_file = settings_file();
    record.start_folder = work();
    record.state_document = warm.state_document;
    // Copied, not moved, so `warm.probe` can still be waited on after the record has gone into the
    // slot.
    record.probe = warm.probe;
    window::fill_startup_slot(std::move(record));
    // Gone before the window opens: only the probe can have seen it.
    warm.probe.wait();
    // Must come after the wait; removed earlier, the file could be gone before the probe looked
    // for it.
    stdfs::remove(bin() / "xdg-email");
    ASSERT_TRUE(open_main());
    EXPECT_TRUE(w().desktop->share_senders_available);
    // A later window probes by itself.
    ASSERT_TRUE(open_main());
    // The program is gone and the slot's answer was used by the first window, so this one's own
    // probe finds no sender.
    EXPECT_FALSE(w().desktop->share_senders_available);
}

// ---- The asynchronous menu.

TEST_F(ShareMenus, TheServicesChoicesFillTheEntrysSubmenu) {
    program(scripts() / "x.sh");
    ASSERT_TRUE(open_main());
    std::string at_once;
    // Opening the menu, opening the submenu and reading its rows share one update, so no result
    // can arrive between them and `at_once` holds the placeholder.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::show_menu_rows(
            win,
            {commands::OverlayMenuItem::entry(
                 "Services",
                 window::commands::command_call("services_menu", window::commands::payload::Items{{work() / "a.txt"}})),
             commands::OverlayMenuItem::entry(
                 "Copy as Text", window::commands::command_call("copy_path_menu",
                                                                window::commands::payload::Items{{work() / "a.txt"}}))},
            cx);
        // Opens row 0's submenu with the same command the row itself carries, as the rows above
        // were built.
        window::commands::open_row_submenu(
            win, 0,
            window::commands::command_call("services_menu", window::commands::payload::Items{{work() / "a.txt"}}),
            window(), cx);
        // The child menu exists as soon as the call returns, already holding the heading and the
        // placeholder.
        at_once = labels(win.modal->get<commands::OverlayMenu>()->child()->items);
    });
    EXPECT_EQ(at_once, "Services, Looking…");
    ASSERT_TRUE(t.run_until([&] { return submenu_labels() != "Services, Looking…"; }, std::chrono::seconds(30)));
    EXPECT_EQ(submenu_labels(), "Services, x.sh");
    EXPECT_EQ(popup()->submenu->parent, 0u);
    // The main menu keeps its two rows: the result went into the submenu and did not replace the
    // popup.
    EXPECT_EQ(popup_labels(), "Services, Copy as Text");
    // The parent row is set only while a submenu is being opened. Left set, it would send the next
    // menu into a submenu as well.
    EXPECT_FALSE(w().chrome->menu.parent);
    // The service id is "script:" followed by the script's full path, so for x.sh in the scripts
    // folder it ends in "nautilus/scripts/x.sh".
    EXPECT_EQ(submenu()->items[1].command,
              commands::CommandCall(window::commands::command_call(
                  "run_service",
                  window::commands::payload::Named{"script:" + (scripts() / "x.sh").native(), {work() / "a.txt"}})));
}

// Two requests start in one update. The older one is held back until the newer has filled its
// menu, so its result is certain to be late.
TEST_F(ShareMenus, OnlyTheNewestRequestFillsItsMenu) {
    ASSERT_TRUE(open_main());
    std::promise<void> release;
    // A shared future can be copied, so the work holds its own copy of the gate while the test
    // keeps the promise that opens it.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> dropped{false};
    bool built_first = false;
    act([&](QuillonWindow& win, WindowCx& cx) {
        secondary::open_async_menu<Tracked>(
            win, "Services", {},
            [&, gate](const secondary::MenuPaths&) {
                gate.wait();
                return tracked(dropped);
            },
            [&](const QuillonWindow&, const Tracked&, const secondary::MenuPaths&) {
                // Set if the rows of the first request are ever built. A stale result has to be
                // thrown away before this function is called.
                built_first = true;
                return secondary::MenuRows{
                    commands::OverlayMenuItem::heading("Services"),
                    commands::OverlayMenuItem::entry("late", window::commands::command_call("paste_items"))};
            },
            cx);
        // Takes over the popup from the request above. Its work has no gate, and the rows ignore
        // the value 1 it returns.
        secondary::open_async_menu<int>(
            win, "Share with", {}, [](const secondary::MenuPaths&) { return 1; },
            [](const QuillonWindow&, const int&, const secondary::MenuPaths&) {
                return secondary::MenuRows{
                    commands::OverlayMenuItem::heading("Share with"),
                    commands::OverlayMenuItem::entry("Email", window::commands::command_call("paste_items"))};
            },
            cx);
    });
    // Reached while the first work is still blocked, so the newer request does not wait for the
    // older one to end.
    ASSERT_TRUE(t.run_until([&] { return popup_labels() == "Share with, Email"; }, std::chrono::seconds(30)));
    release.set_value();
    // Without this wait the checks below could pass merely because the late result had not arrived
    // yet. It also keeps the captured locals alive until that result is gone.
    ASSERT_TRUE(t.run_until([&] { return dropped.load(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(built_first);
    EXPECT_EQ(popup_labels(), "Share with, Email");
}

// The same gated request runs twice, first with the submenu left open, then with another row's
// submenu opened before the release.
TEST_F(ShareMenus, ASubmenuResultIsDroppedOnceTheUserMovedOn) {
    ASSERT_TRUE(open_main());
    const secondary::MenuRows main_rows = {
        commands::OverlayMenuItem::entry(
            "Services", window::commands::command_call("services_menu", window::commands::payload::Items{{}})),
        commands::OverlayMenuItem::entry(
            "Copy as Text",
            window::commands::command_call("copy_path_menu", window::commands::payload::Items{{work() / "a.txt"}}))};
    // Opens a gated request as row 0's submenu; answers its release.
    std::atomic<bool> dropped{false};
    bool built = false;
    // Starts over with a fresh main menu on each call. The promise is shared so that it outlives
    // this function and the caller decides when the work may end.
    auto request = [&]() {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> gate = release->get_future().share();
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::show_menu_rows(win, main_rows, cx);
            // Makes the next asynchronous menu open as row 0's submenu instead of as a new popup.
            // It is reset right after the call, so later menus are not affected.
            win.chrome->menu.parent = 0;
            secondary::open_async_menu<Tracked>(
                win, "Services", {work() / "a.txt"},
                [&, gate](const secondary::MenuPaths&) {
                    gate.wait();
                    return tracked(dropped);
                },
                [&](const QuillonWindow&, const Tracked&, const secondary::MenuPaths& paths) {
                    built = true;
                    // The row is named after the first path, so "a.txt" in the submenu shows that
                    // the request's paths reached this function.
                    return secondary::MenuRows{
                        commands::OverlayMenuItem::heading("Services"),
                        commands::OverlayMenuItem::entry(paths.front().filename().string(),
                                                         window::commands::command_call("paste_items"))};
                },
                cx);
            win.chrome->menu.parent.reset();
        });
        return release;
    };

    // Left alone, the result fills row 0's submenu.
    request()->set_value();
    // The result is passed in by reference while the rows are built, so once its last copy is gone
    // `built` has its final value.
    ASSERT_TRUE(t.run_until([&] { return dropped.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(built);
    EXPECT_EQ(submenu_labels(), "Services, a.txt");

    // Moved to another row's submenu first: the result is dropped.
    dropped = false;
    // Both flags are shared by the two rounds and have to be cleared before the second request
    // starts.
    built = false;
    auto release = request();
    EXPECT_EQ(submenu_labels(), "Services, Looking…");
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::open_row_submenu(
            win, 1,
            window::commands::command_call("copy_path_menu", window::commands::payload::Items{{work() / "a.txt"}}),
            window(), cx);
    });
    EXPECT_EQ(popup()->submenu->parent, 1u);
    // Taken before the release, so the comparison at the end holds whatever rows this menu has.
    const std::string copy_rows = submenu_labels();
    release->set_value();
    ASSERT_TRUE(t.run_until([&] { return dropped.load(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(built);
    EXPECT_EQ(submenu_labels(), copy_rows);
}

TEST_F(ShareMenus, TheShareMenuOffersMore) {
    ASSERT_TRUE(open_main());
    run(window::commands::command_call("share_menu"));
    EXPECT_EQ(popup_labels(), "Share, More…");
    // The entry opens the Share with list with an empty item list, as share_menu was itself run
    // without items.
    EXPECT_EQ(popup()->items[1].command, commands::CommandCall(window::commands::command_call(
                                             "share_with_menu", window::commands::payload::Items{{}})));
}

// ---- Result lines.

TEST_F(ShareMenus, FailuresNameWhatDidNotRun) {
    program(scripts() / "x.sh");
    // Takes away the run permission that program() gave, so the script is there but cannot be
    // started.
    stdfs::permissions(scripts() / "x.sh", stdfs::perms::owner_read | stdfs::perms::owner_write);
    ASSERT_TRUE(open_main());
    const std::vector<stdfs::path> items = {work() / "a.txt"};
    // Each command is paired with its expected line. A script is named by its file name and a
    // service menu action by file name and action, so ".../open.desktop#view" becomes
    // "open.desktop#view". The sharing commands have one line in common.
    const std::pair<commands::CommandCall, std::string> cases[] = {
        {window::commands::command_call(
             "run_service", window::commands::payload::Named{"script:" + (scripts() / "x.sh").native(), items}),
         "x.sh did not run"},
        {window::commands::command_call(
             "run_service",
             window::commands::payload::Named{"menu:" + (user_menus() / "open.desktop").native() + "#view", items}),
         "open.desktop#view did not run"},
        {window::commands::command_call("service_settings"), "Services Settings… did not run"},
        {window::commands::command_call("send_to_sender", window::commands::payload::Named{"kdeconnect:abc", {}}),
         "Sharing did not open"},
        {window::commands::command_call("send_bluetooth", window::commands::payload::Items{items}),
         "Sharing did not open"},
        {window::commands::command_call("share_failed", window::commands::payload::Named{"anything"}),
         "Sharing did not open"},
    };
    for (const auto& [c, echo] : cases) {
        // Several cases in a row expect "Sharing did not open". Without this reset, a command that
        // left the line untouched would pass on the text of the case before it.
        act([](QuillonWindow& win, WindowCx&) { win.status_message = "before"; });
        run(c);
        EXPECT_EQ(w().echo(), echo) << window::commands::command_name(c);
    }
}

// ---- Application icons.

TEST_F(ShareMenus, IconsAreStoredBatchByBatch) {
    // Twenty paths are asked for, with a loader that stops at one gate per batch, so the stored
    // and pending counts can be checked after each batch.
    ASSERT_TRUE(open_main());
    std::mutex mutex;
    std::vector<std::size_t> batches;
    std::vector<std::shared_ptr<std::promise<void>>> gates;
    // Three batches are expected. The fourth gate keeps opened[index] in range should one more
    // batch start.
    for (int i = 0; i < 4; ++i) gates.push_back(std::make_shared<std::promise<void>>());
    std::vector<std::shared_future<void>> opened;
    for (auto& gate : gates) opened.push_back(gate->get_future().share());
    // Runs off the main thread, hence the mutex. A batch takes its number from how many came
    // before it, so batch 0 waits for gate 0, batch 1 for gate 1 and so on.
    AppIconLoader loader = [&](const std::vector<std::string>& paths) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            index = batches.size();
            batches.push_back(paths.size());
        }
        // Waits after the lock is released, so a blocked batch does not hold the mutex.
        opened[index].wait();
        std::vector<LoadedAppIcon> out;
        // A null picture is a full answer as well: it is stored and counted like any other.
        for (const std::string& path : paths) out.push_back({path, nullptr});
        return out;
    };
    std::vector<stdfs::path> paths;
    for (int i = 0; i < 20; ++i) paths.push_back("/apps/app" + std::to_string(i) + ".desktop");
    act([&](QuillonWindow& win, WindowCx& cx) {
        commands::request_app_icons(win, paths, cx, loader);
        // Asked again while pending, and an empty request: nothing more starts.
        commands::request_app_icons(win, {paths[0], paths[0]}, cx, loader);
        commands::request_app_icons(win, {}, cx, loader);
    });
    // All 20 count as pending from the start, not just the first batch of 8, and the repeated
    // paths add nothing.
    EXPECT_EQ(w().desktop->app_icons_pending.size(), 20u);
    // Running totals after each batch: 8, then 8 + 8 = 16, then 16 + 4 = 20. The pending count
    // falls to 12, 4 and 0 in step.
    const std::size_t steps[] = {8, 16, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t stored = steps[i];
        gates[i]->set_value();
        ASSERT_TRUE(t.run_until([&] { return w().desktop->app_icons.size() == stored; }, std::chrono::seconds(30)));
        EXPECT_EQ(w().desktop->app_icons_pending.size(), 20 - stored);
    }
    EXPECT_EQ(batches, (std::vector<std::size_t>{8, 8, 4}));
    EXPECT_EQ(w().desktop->app_icon_order.front(), paths[0].native());
    // at() would throw for a path that was not stored, so this shows an entry that exists and
    // holds no picture.
    EXPECT_FALSE(w().desktop->app_icons.at(paths[0].native()));

    // Everything cached: nothing starts.
    act([&](QuillonWindow& win, WindowCx& cx) { commands::request_app_icons(win, paths, cx, loader); });
    // Icons without a picture count as cached too; otherwise these 20 would be asked for again
    // each time.
    EXPECT_TRUE(w().desktop->app_icons_pending.empty());
    EXPECT_EQ(batches.size(), 3u);
}

TEST_F(ShareMenus, TheCacheDropsItsFirstStoredBeyondSixHundred) {
    ASSERT_TRUE(open_main());
    std::vector<std::uint64_t> evicted;
    std::shared_ptr<const uikit::Image> first;
    act([&](QuillonWindow& win, WindowCx&) {
        // The bound is inclusive, so one icon more than the limit is stored and exactly one has to
        // go.
        for (std::size_t i = 0; i <= kAppIconLimit; ++i) {
            // The pixel's first two bytes spell out i, so pictures differ: i = 300 gives 44 and 1,
            // as 300 = 256 + 44.
            auto picture =
                uikit::Image::raw(uikit::ImageFormat::Rgba, {1, 1},
                                  {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 256), 0, 255});
            // Keeps the first picture alive after the cache lets go of it, so its id can be
            // compared below.
            if (i == 0) first = picture;
            // The first is looked at again before the last arrives; that does not keep it.
            if (i == kAppIconLimit) (void)win.desktop->app_icons.find("/apps/0.desktop");
            store_app_icon(*win.desktop, {"/apps/" + std::to_string(i) + ".desktop", picture},
                           [&](std::uint64_t id) { evicted.push_back(id); });
        }
    });
    EXPECT_EQ(w().desktop->app_icons.size(), kAppIconLimit);
    EXPECT_FALSE(w().desktop->app_icons.contains("/apps/0.desktop"));
    EXPECT_TRUE(w().desktop->app_icons.contains("/apps/1.desktop"));
    // The callback gets the picture's id, not its path, and is called once, for the oldest entry.
    EXPECT_EQ(evicted, std::vector<std::uint64_t>{first->id});
}

TEST_F(ShareMenus, IconFilesBecomePicturesAndXpmGivesNone) {
    const stdfs::path data = dir.path() / "data";
    const stdfs::path apps = data / "applications";
    // Writes a minimal application entry and answers its path, the form in which load_app_icons()
    // takes its input.
    auto entry = [&](const std::string& name, const std::string& icon) {
        app::testing::write_file(apps / (name + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name +
                                                                 "\nExec=" + name + "\nIcon=" + icon + "\n");
        return (apps / (name + ".desktop")).native();
    };
    // Only the start looks like a PNG; the rest is plain text. Loading it shows that the bytes are
    // passed on without being decoded.
    const std::string png_bytes = "\x89PNG\r\n\x1a\nnot decoded here";
    // `data` is the folder XDG_DATA_HOME points to, so an icon given by name alone, such as
    // "viewer", is found in the theme folders below it.
    app::testing::write_file(data / "icons/hicolor/48x48/apps/viewer.png", png_bytes);
    app::testing::write_file(data / "icons/hicolor/scalable/apps/drawer.svg",
                             "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                             "<rect width='8' height='8' fill='red'/></svg>");
    app::testing::write_file(dir.path() / "old.xpm", "/* XPM */");

    // The third entry names its icon by absolute path, and the fourth desktop file is never
    // written.
    const auto loaded =
        load_app_icons({entry("viewer", "viewer"), entry("drawer", "drawer"),
                        entry("old", (dir.path() / "old.xpm").native()), (apps / "none.desktop").native()});
    // Each path gets an answer in the order asked, including those without a picture; the indexes
    // below rely on that.
    ASSERT_EQ(loaded.size(), 4u);
    ASSERT_TRUE(loaded[0].picture);
    EXPECT_EQ(loaded[0].picture->format, uikit::ImageFormat::Encoded);
    EXPECT_EQ(std::string(loaded[0].picture->bytes.begin(), loaded[0].picture->bytes.end()), png_bytes);
    ASSERT_TRUE(loaded[1].picture);
    // The drawing is 8 by 8 by its own account but comes out at the fixed icon size.
    EXPECT_EQ(loaded[1].picture->size, (uikit::Size<std::int32_t>{kAppIconSvgSize, kAppIconSvgSize}));
    EXPECT_FALSE(loaded[2].picture);
    EXPECT_FALSE(loaded[3].picture);
    // The path stays with a failed result, so the missing picture can be stored under it.
    EXPECT_EQ(loaded[2].path, (apps / "old.desktop").native());
}

}  // namespace
}  // namespace quillon::app::window
