// Mounting, unlocking and ejecting drives in a main window on the test platform: UDisks2
// served by a fake on a private system bus, the fake program as mount, umount and
// udisksctl, the fake gio for gvfs locations and server sign-ins, and mount tables of the
// test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/network/servers.h"
#include "app/places/places_record.h"
#include "app/places/storage/eject.h"
#include "app/places/storage/mount.h"
#include "app/places/storage/storage.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/modal.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "core/log.h"
#include "drive_world.h"

namespace quillon::app::places::storage {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using quillon_linux::DriveListEntry;
using quillon_linux::DriveListKind;
using quillon_linux::testing::block;
using quillon_linux::testing::encrypted;
using quillon_linux::testing::filesystem;
using quillon_linux::testing::kDev;
using quillon_linux::testing::obj;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// Stands for a refused Unlock as well as a refused Mount below; the text given beside it is what
// differs.
const std::string kFailed = "org.freedesktop.UDisks2.Error.Failed";

using DriveActions = testing::DriveWorld;

// The unmounted file system inside the encrypted container `container`.
quillon_linux::testing::Object cleartext(const std::string& name, const std::string& container) {
    // Points back to its container through CryptoBackingDevice, while encrypted() on the container
    // points forward to the cleartext. The empty mount point list makes it a file system still to
    // be mounted.
    return block(name, "", 1, {filesystem({})}, {{"CryptoBackingDevice", obj(kDev + container)}});
}

// An entry as the mountable list holds it. Its first field is the UDisks2 object path, the same
// string the fake is scripted with, so disk("sdc1", "Data") matches a script for kDev + "sdc1".
// The size in the text is fixed and unrelated to the served block.
DriveListEntry disk(const std::string& name, const std::string& label) {
    return {kDev + name, label, "/dev/" + name + " \u00b7 32 GB", DriveListKind::UnmountedFilesystem};
}
// Differs from disk() only in its kind, which makes a mount without a passphrase open the prompt
// instead of calling UDisks2.
DriveListEntry locked(const std::string& name, const std::string& label) {
    return {kDev + name, label, "/dev/" + name + " \u00b7 32 GB", DriveListKind::LockedEncrypted};
}

// ---- Mount.

TEST_F(DriveActions, TwoQuickMountsRunOneWorkerThatOpensTheMountedFolder) {
    const stdfs::path point = media() / "Data";
    stdfs::create_directories(point);
    serve({block("sdc1", "Data", 32'000'000'000, {filesystem({})})});
    // The 200 ms delay keeps the first mount in flight while the second is asked for. With an
    // instant answer the second could arrive after the first had ended and would prove nothing
    // about the guard.
    udisks->script(kDev + "sdc1", "Mount", {.value = point.native(), .delay = 200ms});
    open_window();
    listed(disk("sdc1", "Data"));

    mount(kDev + "sdc1");
    mount(kDev + "sdc1");
    EXPECT_EQ(w().echo(), "Mounting Data\u2026");
    // The result line has to outlast key presses while the mount runs; the flag is expected to be
    // down again once it has ended.
    EXPECT_TRUE(w().chrome->footer.echo_keep);
    ASSERT_TRUE(settle_mounts());
    // One call for two requests: the second was turned away while the entry's id was in flight.
    EXPECT_EQ(udisks_calls(), std::vector<std::string>{"Mount " + kDev + "sdc1"});
    EXPECT_EQ(w().echo(), "Mounted Data");
    EXPECT_FALSE(w().chrome->footer.echo_keep);
    EXPECT_EQ(w().tab.folder, point);

    // An id no longer listed does nothing.
    mount(kDev + "gone");
    EXPECT_EQ(w().echo(), "Mounted Data");
}

TEST_F(DriveActions, AMountedFileSystemOpensWithoutAMountCallAndADismissalLeavesNothing) {
    const stdfs::path point = media() / "Old";
    stdfs::create_directories(point);
    // Both entries are listed as unmounted, but the served sdb1 already has a mount point. That is
    // a list which has fallen behind, as when something else mounted the disk after the last
    // refresh.
    serve({block("sdb1", "Old", 1, {filesystem({point.native()})}), block("sdc1", "New", 1, {filesystem({})})});
    udisks->script(kDev + "sdc1", "Mount",
                   {.error = quillon_linux::BusError{"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", "no"}});
    open_window();
    listed(disk("sdb1", "Old"));
    listed(disk("sdc1", "New"));

    mount(kDev + "sdb1");
    ASSERT_TRUE(settle_mounts());
    EXPECT_EQ(w().tab.folder, point);
    EXPECT_EQ(w().echo(), "Mounted Old");
    // The mount point is taken from the served object, so the tab opens it and the result line
    // reads as after a real mount, with no Mount call made.
    EXPECT_TRUE(udisks_calls().empty());

    mount(kDev + "sdc1");
    ASSERT_TRUE(settle_mounts());
    // Dismissing the authorization dialog is the user's own choice, not an error: the "Mounting"
    // text is cleared, no dialog opens and the tab stays in the folder the first mount opened.
    EXPECT_EQ(w().echo(), "");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().tab.folder, point);
}

// ---- Unlock.

TEST_F(DriveActions, AWrongPassphraseAsksAgainAndTheRightOneMountsWithoutBeingLogged) {
    // Captures from the lowest level up and from before the first step, so a passphrase logged
    // anywhere on the way would be found at the end.
    log::ScopedLogCapture records{log::Level::Trace};
    const stdfs::path point = media() / "Vault";
    stdfs::create_directories(point);
    // "/" is how UDisks2 says that a container has no cleartext device, which means it is locked.
    serve({block("sdd1", "Vault", 1, {encrypted("/")}), cleartext("dm_0", "sdd1")});
    udisks->script(kDev + "sdd1", "Unlock", {.error = quillon_linux::BusError{kFailed, "Incorrect passphrase"}});
    udisks->script(kDev + "dm_0", "Mount", {.value = point.native()});
    open_window();
    listed(locked("sdd1", "Vault"));

    mount(kDev + "sdd1");
    // The mount came without a passphrase, so the prompt opens first, without an error text. The
    // call list further down starts with the Unlock of the first confirmed passphrase, which shows
    // that opening the prompt called nothing.
    const auto* asked = w().modal->get<window::UnlockDisk>();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->error);
    EXPECT_TRUE(t.app().read(asked->passphrase).masked);
    EXPECT_TRUE(w().chrome->focus_dialog_once);

    // Does what confirming the prompt does: it empties the dialog slot, then starts the mount with
    // the passphrase. The slot has to be empty, because a refusal that finds a dialog there is
    // only reported on the result line, as the last part of this test shows.
    const auto confirm = [&](const std::string& passphrase) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            win.modal->clear();
            window::hosts::WindowStorageHost host(win, cx);
            places::storage::start_mount(host, locked("sdd1", "Vault"), passphrase);
        });
        return settle_mounts();
    };
    ASSERT_TRUE(confirm("wr0ng-Secret"));
    const auto* again = w().modal->get<window::UnlockDisk>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, "That password was not accepted.");
    // The new prompt starts with an empty, masked field; the refused passphrase is not carried
    // over.
    EXPECT_EQ(field_text(again->passphrase), "");
    EXPECT_TRUE(t.app().read(again->passphrase).masked);
    EXPECT_EQ(w().echo(), "");

    // Replaces the scripted refusal: Unlock now answers with the path of the cleartext device, and
    // that device is the one to be mounted.
    udisks->script(kDev + "sdd1", "Unlock", {.value = kDev + "dm_0"});
    ASSERT_TRUE(confirm("r1ght-Secret"));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Mounted Vault");
    EXPECT_EQ(w().tab.folder, point);
    const std::vector<std::string> calls = udisks_calls();
    // Two Unlock calls, one for each passphrase, then a single Mount that goes to dm_0 and not to
    // the container.
    EXPECT_EQ(calls, (std::vector<std::string>{"Unlock " + kDev + "sdd1", "Unlock " + kDev + "sdd1",
                                               "Mount " + kDev + "dm_0"}));
    for (const std::string secret : {"wr0ng-Secret", "r1ght-Secret"}) EXPECT_FALSE(records.contains(secret)) << secret;

    // A wrong passphrase while another dialog is open only says so.
    udisks->script(kDev + "sdd1", "Unlock", {.error = quillon_linux::BusError{kFailed, "Incorrect passphrase"}});
    // The other dialog is put in the slot within the same update that starts the mount, so it is
    // already there when the refusal comes back.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::start_mount(host, locked("sdd1", "Vault"), std::string("x"));
        *win.modal = window::DeleteImmediately{{"/a"}};
    });
    ASSERT_TRUE(settle_mounts());
    EXPECT_EQ(w().echo(), "That password was not accepted.");
    // The open dialog survives; replacing it with the prompt would throw away a question the user
    // has yet to answer.
    EXPECT_EQ(w().modal->kind(), window::ModalKind::DeleteImmediately);
}

TEST_F(DriveActions, AContainerUnlockedMeanwhileMountsItsCleartextWithoutUnlocking) {
    const stdfs::path point = media() / "Open";
    stdfs::create_directories(point);
    // The entry still says locked, but the served container already names dm_1 as its cleartext
    // device, so something unlocked it after it was listed.
    serve({block("sde1", "Open", 1, {encrypted(kDev + "dm_1")}), cleartext("dm_1", "sde1")});
    udisks->script(kDev + "dm_1", "Mount", {.value = point.native()});
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::start_mount(host, locked("sde1", "Open"), "unused");
    });
    ASSERT_TRUE(settle_mounts());
    // The cleartext device is mounted directly. No Unlock is scripted or called, and the
    // passphrase passed in goes unused.
    EXPECT_EQ(udisks_calls(), std::vector<std::string>{"Mount " + kDev + "dm_1"});
    EXPECT_EQ(w().tab.folder, point);
}

// The unlock was only a step towards the mount. When the mount fails the container must not stay
// open, so it is locked again.
TEST_F(DriveActions, AnUnlockWhoseMountFailsLocksTheContainerAgain) {
    serve({block("sdf1", "Broken", 1, {encrypted("/")}), cleartext("dm_2", "sdf1")});
    udisks->script(kDev + "sdf1", "Unlock", {.value = kDev + "dm_2"});
    udisks->script(kDev + "dm_2", "Mount", {.error = quillon_linux::BusError{kFailed, "wrong fs type"}});
    udisks->script(kDev + "sdf1", "Lock", {});
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::start_mount(host, locked("sdf1", "Broken"), "pw");
    });
    ASSERT_TRUE(settle_mounts());
    // The order matters: Lock goes to the container sdf1, not to dm_2, and only after the Mount
    // has failed.
    EXPECT_EQ(udisks_calls(),
              (std::vector<std::string>{"Unlock " + kDev + "sdf1", "Mount " + kDev + "dm_2", "Lock " + kDev + "sdf1"}));
    // The result line shows the error of the failed mount; the Lock that follows does not replace
    // it.
    EXPECT_EQ(w().echo(), "Could not mount Broken: wrong fs type");
    EXPECT_EQ(w().tab.folder, work());
}

// ---- Fstab entries.

TEST_F(DriveActions, ARefusedSavedLoginHandsOverToTheServerSignIn) {
    serve({});
    // For an fstab entry the first field is the mount point, not an object path, and it is the
    // only argument `mount` is run with.
    const DriveListEntry share{(dir.path() / "mnt/share").native(), "Team", "//server/share",
                               DriveListKind::FstabNetwork};
    ::setenv("FAKE_STDERR_mount", "mount error(13): Permission denied\n", 1);
    ::setenv("FAKE_EXIT_mount", "32", 1);
    // The fake gio asks for a password and then waits for input, which is what brings up the
    // sign-in dialog.
    gio_scenario(R"({"mount smb://server/share": {"steps": [{"out": "Password: "}, {"read": true}]}})");
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::start_mount(host, share, std::nullopt);
    });
    ASSERT_TRUE(settle_mounts());
    EXPECT_EQ(program_runs(), std::vector<std::string>{"mount " + share.path});
    // The mount is over at this point and a server connection has taken its place, so the test
    // waits for that one separately.
    EXPECT_EQ(w().echo(), "Connecting to server\u2026");
    ASSERT_TRUE(settle_connection());
    const auto* login = w().modal->get<window::NetworkCredentials>();
    ASSERT_TRUE(login);
    // The address is made from the entry's "//server/share", and the error text names the entry by
    // its label, Team.
    EXPECT_EQ(login->address, "smb://server/share");
    EXPECT_EQ(login->error, "The login saved for Team did not work. Sign in to connect.");

    // With a dialog open the refusal is only reported.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::start_mount(host, share, std::nullopt);
    });
    ASSERT_TRUE(settle_mounts());
    // The sign-in dialog of the first attempt is still in the slot, so this refusal starts no
    // second one.
    EXPECT_EQ(w().echo(), "Could not mount Team. The server or its saved login refused the connection.");
}

TEST_F(DriveActions, FstabMountsCountOnlyWhenTheTableListsThePoint) {
    const stdfs::path point = dir.path() / "mnt/share";
    stdfs::create_directories(point);
    // Calls the worker directly with a mount table of its own, without a window, so each case is
    // judged by its return value alone.
    const auto run = [&](const std::string& table) {
        mount_table(table);
        return places::storage::mount_worker(
            {{point.native(), "Share", "/srv/share", DriveListKind::FstabNetwork}, std::nullopt, mounts_file()});
    };
    using Kind = quillon_linux::MountError::Kind;
    // `mount` succeeds but nothing shows up in the table.
    EXPECT_EQ(run(""), std::unexpected(quillon_linux::MountError{Kind::LoginRefused, {}}));
    // Listed with a real type: mounted.
    EXPECT_EQ(run("//srv/share " + point.native() + " cifs rw 0 0\n"), point.native());
    // An automount point that opens but stays a placeholder is refused without `mount`.
    const std::size_t mount_runs = program_runs().size();
    // The count of program runs is taken just before and compared after, since the earlier cases
    // have already run `mount`.
    EXPECT_EQ(run("systemd-1 " + point.native() + " autofs rw 0 0\n"),
              std::unexpected(quillon_linux::MountError{Kind::LoginRefused, {}}));
    EXPECT_EQ(program_runs().size(), mount_runs);
    // `mount` failing for another reason reports its text.
    ::setenv("FAKE_STDERR_mount", "mount: /x: no such device\n", 1);
    ::setenv("FAKE_EXIT_mount", "32", 1);
    // The program's error text comes back without its trailing line break, ready for the result
    // line.
    EXPECT_EQ(run(""), std::unexpected(quillon_linux::MountError{Kind::Other, "mount: /x: no such device"}));
}

// ---- Eject.

TEST_F(DriveActions, AStickIsUnmountedAndPoweredOffUnderItsAlias) {
    const stdfs::path stick = media() / "STICK";
    stdfs::create_directories(stick);
    mount_table("/dev/sdb1 " + stick.native() + " vfat rw 0 0\n");
    serve({block("sdb1", "STICK", 1, {filesystem({stick.native()})})});
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        // The list is filled by hand because eject_volume acts only on a path that is a listed
        // volume.
        win.places->storage.drives = {{"STICK", stick, true, places::storage::DriveKind::Usb, std::nullopt}};
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::eject_volume(host, stick);
    });
    EXPECT_EQ(w().echo(), "Ejecting STICK");
    // Unlike a mount, an eject does not hold its text on the result line.
    EXPECT_FALSE(w().chrome->footer.echo_keep);
    ASSERT_TRUE(settle_eject());
    EXPECT_EQ(w().echo(), "Ejected STICK");
    // Unmount comes first, then power-off. Both name the device, which is found by looking up the
    // mount point in the mount table.
    EXPECT_EQ(program_runs(), (std::vector<std::string>{"udisksctl unmount --no-user-interaction -b /dev/sdb1",
                                                        "udisksctl power-off --no-user-interaction -b /dev/sdb1"}));

    act([&](QuillonWindow& win, WindowCx& cx) {
        // Aliases are keyed by mount path and win over the drive's label, so the same stick is now
        // reported as Holiday. The drive is listed again because the end of an eject has the lists
        // read anew.
        win.settings.aliases[stick.native()] = "Holiday";
        win.places->storage.drives = {{"STICK", stick, true, places::storage::DriveKind::Usb, std::nullopt}};
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::eject_volume(host, stick);
    });
    ASSERT_TRUE(settle_eject());
    EXPECT_EQ(w().echo(), "Ejected Holiday");

    // A path that is no listed volume does nothing.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::eject_volume(host, media() / "Other");
    });
    EXPECT_EQ(w().echo(), "Ejected Holiday");
}

TEST_F(DriveActions, AnUnlockedContainerIsLockedAndNotPoweredOff) {
    const stdfs::path point = media() / "Secret";
    mount_table("/dev/dm-0 " + point.native() + " ext4 rw 0 0\n");
    // UDisks2 writes the "-" of dm-0 as "_2d" in object paths, so the path alone does not spell
    // the device. The Device property does, as bytes that end in a NUL, and it is what ties this
    // object to "/dev/dm-0" in the mount table.
    serve({block("dm_2d0", "Secret", 1, {filesystem({point.native()})},
                 {{"CryptoBackingDevice", obj(kDev + "sdc1")},
                  {"Device", quillon_linux::testing::ay(std::string("/dev/dm-0") + '\0')}}),
           block("sdc1", "", 1, {encrypted(kDev + "dm_2d0")})});
    udisks->script(kDev + "sdc1", "Lock", {});
    EXPECT_TRUE(places::storage::eject_worker({point, false, mounts_file()}));
    // Lock goes to the backing container sdc1, reached through CryptoBackingDevice, and not to the
    // cleartext device that was unmounted.
    EXPECT_EQ(udisks_calls(), std::vector<std::string>{"Lock " + kDev + "sdc1"});
    // Unmounting is the only program run: locking takes the place of the power-off that ends the
    // eject of a plain stick.
    EXPECT_EQ(program_runs(), std::vector<std::string>{"udisksctl unmount --no-user-interaction -b /dev/dm-0"});
}

TEST_F(DriveActions, NetworkAndFuseMountsGoThroughGioThenUmount) {
    gio_scenario(R"({"mount -u smb://nas/media": {"exit": 0}, "mount -u smb://nas/": {"exit": 0}})");
    const auto gio_unmounts = [&] {
        std::vector<std::string> out;
        std::ifstream in(gio_log());
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("run ")) continue;
            std::string args = line.substr(line.find(' ', 4) + 1);
            std::replace(args.begin(), args.end(), '\x1f', ' ');
            if (args.starts_with("mount")) out.push_back(args);
        }
        return out;
    };
    EXPECT_TRUE(places::storage::eject_worker({gvfs() / "smb-share:server=nas,share=media", true, mounts_file()}));
    EXPECT_TRUE(places::storage::eject_worker({gvfs() / "smb-share:server=nas", true, mounts_file()}));
    EXPECT_EQ(gio_unmounts(), (std::vector<std::string>{"mount -u smb://nas/media", "mount -u smb://nas/"}));
    EXPECT_TRUE(program_runs().empty());

    // A FUSE mount skips the disk steps; a silent gio gives way at its limit to umount.
    const stdfs::path fused = dir.path() / "mnt/fused";
    mount_table("gvfsd-fuse " + fused.native() + " fuse.gvfsd-fuse rw 0 0\n");
    gio_scenario(R"({"mount": {"steps": [{"sleep": 30}]}})");
    // The last argument limits the wait for gio to 2, far below the 30 the fake sleeps, so the
    // fallback is reached without waiting for gio to end.
    EXPECT_TRUE(places::storage::eject_worker({fused, false, mounts_file(), 2}));
    // No udisksctl run appears, since a FUSE mount has no block device to unmount or power off.
    EXPECT_EQ(program_runs(), std::vector<std::string>{"umount " + fused.native()});
}

TEST_F(DriveActions, WhenEveryStepFailsUmountsTextIsShownAndTheNetworkViewReloads) {
    const stdfs::path stick = media() / "Busy";
    stdfs::create_directories(stick);
    mount_table("/dev/sdb1 " + stick.native() + " vfat rw 0 0\n");
    ::setenv("FAKE_EXIT_udisksctl", "1", 1);
    ::setenv("FAKE_EXIT_umount", "32", 1);
    ::setenv("FAKE_STDERR_umount", "umount: target is busy.\n", 1);
    serve({});
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        win.places->storage.drives = {{"Busy", stick, true, places::storage::DriveKind::Usb, std::nullopt}};
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::eject_volume(host, stick);
    });
    ASSERT_TRUE(settle_eject());
    // The text is from umount, the last step tried, and not from udisksctl, which failed before
    // it.
    EXPECT_EQ(w().echo(), "Busy could not be ejected: umount: target is busy.");
    // With the unmount refused there is no power-off: the worker goes on to umount and stops when
    // that fails too.
    EXPECT_EQ(program_runs(), (std::vector<std::string>{"udisksctl unmount --no-user-interaction -b /dev/sdb1",
                                                        "umount " + stick.native()}));

    // A shown Network view is gathered again after any outcome.
    gio_scenario(R"({"list": {"steps": []}})");
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::panes::reload_virtual_view(win, browse::VirtualView{browse::VirtualView::Kind::network}, cx);
    });
    // The first load has to finish before the eject ends; otherwise the loading flag checked below
    // could still be left over from it.
    ASSERT_TRUE(t.run_until([&] { return !w().browse->virtual_view_fields[w().tab.id].virtual_view_loading; },
                            std::chrono::seconds(30)));
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::eject_finished(host, std::unexpected(SystemError::make(ErrorKind::Other, "x")), "Busy");
        // Checked inside the same update, before the new load can finish and clear the flag again.
        EXPECT_TRUE(win.browse->virtual_view_fields[win.tab.id].virtual_view_loading);
    });
}

}  // namespace
}  // namespace quillon::app::places::storage
