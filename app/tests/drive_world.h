#pragma once

// A machine of the test's own for drives and servers: a private system bus that a fake
// UDisks2 can serve, the fake program as mount, umount, udisksctl and lsblk and the fake
// gio first on PATH, media folders and a mount table, and a main window over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/places/places_record.h"
#include "app/places/storage/mount.h"
#include "app/places/storage/storage.h"
#include "app/settings/start_paths.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/storage_host.h"
#include "bus_support.h"
#include "core/tests/support/test_paths.h"
#include "linux/network_places.h"
#include "support/fake_system.h"
#include "support/fake_udisks.h"
#include "window_fixture.h"

namespace quillon::app::testing {

// A machine of the test's own: a private system bus, a folder of fake programs first on
// PATH, a mount table and media folders, and the fake gio with its scenario.
class DriveWorld : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        for (const char* name :
             {"USER", "XDG_RUNTIME_DIR", "DBUS_SYSTEM_BUS_ADDRESS", "FAKE_LOG", "FAKE_GIO_SCENARIO", "FAKE_GIO_LOG",
              "FAKE_EXIT_udisksctl", "FAKE_EXIT_umount", "FAKE_STDERR_umount", "FAKE_STDERR_mount", "FAKE_EXIT_mount"})
            env.unset(name);
        ::setenv("USER", "alice", 1);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        ::setenv("FAKE_LOG", (dir.path() / "fake.log").c_str(), 1);
        ::setenv("FAKE_GIO_SCENARIO", (dir.path() / "gio.json").c_str(), 1);
        ::setenv("FAKE_GIO_LOG", gio_log().c_str(), 1);
        for (const std::filesystem::path& folder : {media(), gvfs(), bin()})
            std::filesystem::create_directories(folder);
        for (const char* name : {"mount", "umount", "udisksctl", "lsblk"}) {
            std::filesystem::copy_file(QUILLON_FAKE_PROGRAM, bin() / name);
            std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
        }
        std::filesystem::copy_file(QUILLON_FAKE_GIO, bin() / "gio");
        std::filesystem::permissions(bin() / "gio", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin().native() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        gio_scenario("{}");
        quillon_linux::forget_gio();
        ASSERT_EQ(quillon_linux::find_gio({{(bin() / "gio").string()}, std::nullopt}), (bin() / "gio").string());
        write_file(mounts_file(), "");
        write_file(dir.path() / "fstab", "");
        places::storage::StorageSources sources;
        sources.media = dir.path() / "media";
        sources.run_media = dir.path() / "run-media";
        sources.mnt = dir.path() / "mnt";
        sources.mounts = mounts_file();
        sources.fstab.fstab = dir.path() / "fstab";
        sources.fstab.mounts = mounts_file();
        sources.fstab.gvfs_folder = gvfs();
        places::storage::set_default_storage_sources(sources);
    }
    void TearDown() override {
        stop_background_work();
        udisks.reset();
        quillon_linux::forget_gio();
        places::storage::set_default_storage_sources({});
        WindowFixture::TearDown();
    }

    std::filesystem::path media() const { return dir.path() / "media" / "alice"; }
    std::filesystem::path runtime() const { return dir.path() / "runtime"; }
    std::filesystem::path gvfs() const { return runtime() / "gvfs"; }
    std::filesystem::path bin() const { return dir.path() / "bin"; }
    std::filesystem::path mounts_file() const { return dir.path() / "mounts"; }
    std::filesystem::path gio_log() const { return dir.path() / "gio.log"; }

    void serve(std::vector<quillon_linux::testing::Object> objects) {
        udisks.emplace(bus.address(), std::move(objects));
        ASSERT_TRUE(udisks->running());
    }
    // The calls UDisks2 saw, as "Member path", listings left out.
    std::vector<std::string> udisks_calls() const {
        std::vector<std::string> out;
        for (const auto& call : udisks->calls())
            if (call.member != "GetManagedObjects") out.push_back(call.member + " " + call.path);
        return out;
    }
    void gio_scenario(const std::string& json) { write_file(dir.path() / "gio.json", json); }
    std::string gio_runs() const { return std::filesystem::exists(gio_log()) ? read_file(gio_log()) : std::string(); }
    // The fake program's starts, each as its name and arguments joined by blanks.
    std::vector<std::string> program_runs() const {
        std::vector<std::string> out;
        for (const quillon_linux::testing::FakeRun& run :
             quillon_linux::testing::read_fake_log(dir.path() / "fake.log"))
            out.push_back(run.command_line());
        std::erase_if(out, [](const std::string& run) { return run.starts_with("lsblk"); });
        return out;
    }
    void mount_table(const std::string& text) { write_file(mounts_file(), text); }

    void open_window() {
        // Without the start-up offer of the default file manager, which takes the dialog slot.
        settings::StartPaths start = paths(work());
        start.run_window_start_step = false;
        handle = open_with(std::move(start));
        main = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
    }
    window::QuillonWindow& w() { return const_cast<window::QuillonWindow&>(t.app().read(main)); }
    template <typename F>
    void act(F f) {
        t.app().update(main, [&](window::QuillonWindow& win, uikit::Ctx<window::QuillonWindow>& cx) { f(win, cx); });
    }
    // Runs until no mount is in flight; what the outcome started goes on.
    [[nodiscard]] ::testing::AssertionResult settle_mounts() {
        if (t.run_until([&] { return w().places->storage.mounts_in_flight.empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << w().places->storage.mounts_in_flight.size() << " mounts still in flight after 30 s";
    }
    // Runs until the footer no longer holds a connection's announcement.
    [[nodiscard]] ::testing::AssertionResult settle_connection() {
        if (!t.run_until([&] { return !w().chrome->footer.echo_keep; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the footer still holds \"" << w().echo() << "\" after 30 s";
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    // Runs until the eject's outcome replaced its announcement.
    [[nodiscard]] ::testing::AssertionResult settle_eject() {
        // The progress line may time out on the test clock before the outcome replaces it.
        if (!t.run_until([&] { return !w().echo().empty() && !w().echo().starts_with("Ejecting"); },
                         std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the eject still shows \"" << w().echo() << "\" after 30 s";
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    void listed(quillon_linux::DriveListEntry entry) {
        act([&](window::QuillonWindow& win, uikit::Ctx<window::QuillonWindow>&) {
            win.places->storage.mountable_drives.push_back(std::move(entry));
        });
    }
    void mount(const std::string& id) {
        act([&](window::QuillonWindow& win, uikit::Ctx<window::QuillonWindow>& cx) {
            window::hosts::WindowStorageHost host(win, cx);
            places::storage::mount_volume(host, id);
        });
    }
    std::string field_text(const uikit::Handle<ui::components::TextInput>& input) { return t.app().read(input).text; }

    quillon_linux::testing::PrivateBus bus;
    std::optional<quillon_linux::testing::FakeUdisks> udisks;
    window::MainWindowHandle handle;
    uikit::Handle<window::QuillonWindow> main;
};

}  // namespace quillon::app::testing
