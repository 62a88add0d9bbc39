// The cloud service of a connected-storage folder, the guard of whole-file commands on a
// main window, and closing terminal sessions by id.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/places/cloud_guard.h"
#include "app/settings/settings_page_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_sessions.h"
#include "app/window/state.h"
#include "terminal_support.h"
#include "window_fixture.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using places::CloudService;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The rows pin the order and the spelling of the matches. "/home/u/dropbox/onedrive" gives Dropbox
// although it also contains "box" and "onedrive", so a reordering of the checks shows up here.
// Letter case counts for the name "Box" ("box" on a neutral path gives nothing), while "OneDrive"
// and "ICLOUD Drive" in a path match in mixed case.
TEST(CloudService, NamesTheServiceOfAStorageFolder) {
    struct Case {
        std::string name;
        std::string path;
        std::optional<CloudService> service;
    };
    const Case cases[] = {
        {"Box", "/run/user/1/gvfs/google-drive:x", CloudService::GoogleDrive},  // earlier tests win
        {"Box", "/run/user/1/gvfs/x", CloudService::Box},
        {"box", "/run/user/1/gvfs/x", std::nullopt},
        {"files", "/run/user/1/gvfs/box-account", CloudService::Box},
        {"files", "/home/u/dropbox/onedrive", CloudService::Dropbox},
        {"files", "/home/u/OneDrive", CloudService::OneDrive},
        {"files", "/home/u/ICLOUD Drive", CloudService::ICloud},
        {"iCloud", "/x", CloudService::ICloud},
        {"docs", "/home/u/Library/com~apple~CloudDocs", CloudService::ICloud},
        {"GoogleDrive", "/x", CloudService::GoogleDrive},
        {"phone", "/run/user/1/gvfs/mtp:host=phone", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::is_cloud_synced_path({c.name, c.path}), c.service) << c.name << " " << c.path;
    EXPECT_EQ(places::cloud_service_icon(CloudService::Box), "box-logo");
    // No service still yields an icon, the one of a plain drive, so callers can pass the optional
    // on unchecked.
    EXPECT_EQ(places::cloud_service_icon(std::nullopt), "hard-drive");
}

// Opens a main window on the work folder and drives the guard in two halves: guard() starts a
// command and waits, answer() settles the question it may have opened. The commands that ran are
// read back from `runs`.
class CloudGuard : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Each file holds its own name as its content.
        for (const char* name : {"a.iso", "b.iso"}) app::testing::write_file(work() / name, name);
    }
    void TearDown() override {
        // The marker is set through a free function and not held by the fixture, so it is cleared
        // here; otherwise the next test would start with this one's cloud-only items.
        places::testing::set_cloud_only_marker({});
        WindowFixture::TearDown();
    }

    // Looks the window up again on each call, so the reference is best used at once and not kept
    // across an update.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }

    // Guards a command that records the items it ran with, and waits for the check.
    [[nodiscard]] ::testing::AssertionResult guard(std::vector<stdfs::path> items) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            places::guard_cloud_items(
                app::window::hosts::places_host(win, cx).ref(), std::move(items),
                [this](places::PlacesHost&, std::vector<stdfs::path> kept) { runs.push_back(std::move(kept)); });
        });
        // Either end counts: the command ran, or a question is open. A test that calls guard()
        // again must first clear `runs`, or the wait ends at once on the earlier run.
        if (!t.run_until([&] { return !runs.empty() || !w().modal->empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "guard: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // Answers the open question as its buttons do.
    void answer(bool download) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            // Taking the modal leaves the window without one before the answer is carried out,
            // which is why the tests can expect an empty modal afterwards. A failed assertion
            // below leaves only this lambda, not the test.
            window::Modal taken = win.modal->take();
            auto* question = taken.get<window::CloudOnly>();
            ASSERT_NE(question, nullptr);
            places::collect_action_paths(app::window::hosts::places_host(win, cx).ref(), std::move(question->outcome),
                                         download);
        });
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    // One entry for each run of the command, with the items it got. A run with no items would add
    // an empty list, so `runs` being empty means the command was not called at all.
    std::vector<std::vector<stdfs::path>> runs;
};

// No marker is set here. "gone.iso" was never created, yet it reaches the command: the guard does
// not filter out missing files.
TEST_F(CloudGuard, OnLinuxTheCommandRunsAtOnceWithoutAQuestion) {
    ASSERT_TRUE(guard({work() / "a.iso", work() / "gone.iso"}));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<stdfs::path>{work() / "a.iso", work() / "gone.iso"}));
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(CloudGuard, MarkedItemsAreAskedAboutAndSkippingRunsTheOthers) {
    places::testing::set_cloud_only_marker([](const stdfs::path& item) { return item.filename() == "a.iso"; });
    ASSERT_TRUE(guard({work() / "a.iso", work() / "b.iso"}));
    EXPECT_TRUE(runs.empty());
    ASSERT_EQ(w().modal->kind(), window::ModalKind::CloudOnly);
    answer(false);
    // Checked without a wait, so the command has to have run by the time the update in answer()
    // returns.
    EXPECT_EQ(runs, (std::vector<std::vector<stdfs::path>>{{work() / "b.iso"}}));

    // Download keeps every item.
    runs.clear();
    ASSERT_TRUE(guard({work() / "a.iso", work() / "b.iso"}));
    answer(true);
    EXPECT_EQ(runs, (std::vector<std::vector<stdfs::path>>{{work() / "a.iso", work() / "b.iso"}}));

    // Skipping the only item runs nothing.
    runs.clear();
    ASSERT_TRUE(guard({work() / "a.iso"}));
    answer(false);
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(w().modal->empty());
}

// Goes through the real command dispatch, once for the desktop background with a question and once
// for the lock screen without one.
TEST_F(CloudGuard, SetAsPictureAsksAboutACloudOnlyPictureThenHandsItsCopyToTheDesktop) {
    // The desktops' tools as scripts that append their arguments, one a line, to a log.
    const stdfs::path bin = dir.path() / "bin";
    const stdfs::path tool_log = dir.path() / "tools.log";
    for (const char* tool : {"gsettings", "kwriteconfig6"}) {
        // The shell's printf repeats its format for each argument, so a call `gsettings set a b`
        // logs the four lines gsettings, set, a and b.
        app::testing::write_file(bin / tool, fmt::format("#!/bin/sh\necho {} >> '{}'\nprintf '%s\\n' \"$@\" >> '{}'\n",
                                                         tool, tool_log.native(), tool_log.native()));
        // Without the execute permission the scripts could not be started by name.
        stdfs::permissions(bin / tool, stdfs::perms::owner_all);
    }
    // The script folder comes first, so these scripts are found before installed tools of the same
    // name and the real desktop settings stay untouched.
    env.set("PATH", bin.native() + ":/usr/bin:/bin");
    // Keeps the copied picture inside the test's own folder, where the expected URI below looks
    // for it.
    env.set("XDG_DATA_HOME", dir.path() / "data");
    app::testing::write_file(work() / "sea.png", "picture bytes");
    const auto set_picture = [&](std::uint8_t where) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            // The wait below ends on any status text, so one left from an earlier call would end
            // it too soon.
            win.status_message.clear();
            window::commands::dispatch_command(
                win,
                window::commands::command_call("set_wallpaper",
                                               window::commands::payload::Choice{where, {work() / "sea.png"}}),
                app::settings::CommandFrom::context_menu, window(), cx);
        });
        return t.run_until([&] { return !w().status_message.empty() || !w().modal->empty(); },
                           std::chrono::seconds(30));
    };
    const auto tool_runs = [&] { return stdfs::exists(tool_log) ? app::testing::read_file(tool_log) : std::string(); };

    env.set("XDG_CURRENT_DESKTOP", "GNOME");
    places::testing::set_cloud_only_marker([](const stdfs::path& item) { return item.filename() == "sea.png"; });
    ASSERT_TRUE(set_picture(0));
    ASSERT_EQ(w().modal->kind(), window::ModalKind::CloudOnly);
    answer(false);
    // Lets work already queued finish first; otherwise the empty status and log would prove
    // nothing.
    t.run_until_parked();
    EXPECT_EQ(w().status_message, "");
    EXPECT_EQ(tool_runs(), "") << "skipped, the picture is not set";

    ASSERT_TRUE(set_picture(0));
    answer(true);
    ASSERT_TRUE(t.run_until([&] { return !w().status_message.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().status_message, "sea.png is the desktop picture on this desktop");
    const std::string desktop = tool_runs();
    // Only the start is compared, as the copy's file name is not fixed here. The folder shows that
    // the desktop got the copy and not the picture in the work folder.
    EXPECT_TRUE(desktop.starts_with("gsettings\nset\norg.gnome.desktop.background\npicture-uri\nfile://" +
                                    (dir.path() / "data/Quillon/wallpaper/").native()))
        << desktop;

    places::testing::set_cloud_only_marker({});
    env.set("XDG_CURRENT_DESKTOP", "KDE");
    // The scripts append, so the old gsettings lines would otherwise still stand first in the log.
    stdfs::remove(tool_log);
    ASSERT_TRUE(set_picture(1));
    EXPECT_EQ(w().status_message, "sea.png is the lock screen picture");
    EXPECT_TRUE(tool_runs().starts_with("kwriteconfig6\n")) << tool_runs();
}

TEST_F(CloudGuard, TheChecksumCommandAsksAboutCloudOnlyFilesBeforeItsDialogOpens) {
    app::testing::write_file(work() / "a.iso", "disc");
    const auto checksum = [&] {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(
                win, window::commands::command_call("checksum", window::commands::payload::Items{{work() / "a.iso"}}),
                app::settings::CommandFrom::context_menu, window(), cx);
        });
        return t.run_until([&] { return !w().modal->empty(); }, std::chrono::seconds(30));
    };
    places::testing::set_cloud_only_marker([](const stdfs::path& item) { return item.filename() == "a.iso"; });
    ASSERT_TRUE(checksum());
    ASSERT_EQ(w().modal->kind(), window::ModalKind::CloudOnly);
    answer(false);
    t.run_until_parked();
    EXPECT_TRUE(w().modal->empty()) << "skipped, no dialog for nothing";

    ASSERT_TRUE(checksum());
    answer(true);
    // The question is already taken, so the modal found after this is the one the command opened
    // itself.
    t.run_until_parked();
    EXPECT_EQ(w().modal->kind(), window::ModalKind::Checksum);
}

TEST_F(CloudGuard, ClosingTerminalSessionsSkipsUnknownIdsAndFocusesTheFileList) {
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        for (const std::uint64_t id : {1, 2, 3}) {
            win.desktop->terminal_panel.terminals.emplace(id, app::testing::idle_terminal(t.app(), home()));
            win.desktop->terminal_panel.open.insert(id);
        }
    });
    const auto close = [&](std::vector<std::uint64_t> ids) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            // Focus starts on the settings page, so finding it on the window's own handle
            // afterwards shows that closing moved it.
            window().focus(win.settings_page->focus);
            window::panes::close_terminal_sessions(win, ids, window(), cx);
        });
    };
    // The unknown 9 stands between two open ids: 1 must still close after it, and the order of the
    // ids does not matter.
    close({3, 9, 1});
    EXPECT_EQ(w().desktop->terminal_panel.open, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(w().desktop->terminal_panel.terminals.size(), 1u);
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.contains(2));
    EXPECT_TRUE(w().focus.is_focused(window()));

    // With no ids nothing closes, but the focus still moves to the file list.
    close({});
    EXPECT_EQ(w().desktop->terminal_panel.open, (std::set<std::uint64_t>{2}));
    EXPECT_TRUE(w().focus.is_focused(window()));
}

}  // namespace
}  // namespace quillon::app::places
