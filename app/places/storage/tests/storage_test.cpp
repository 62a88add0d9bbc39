// The drive and storage lists: discovery over fixture media folders and mount tables with
// a scripted lsblk, the window's refresh and its volume-gone check, the mounted volumes
// watch on the fake clock, the volume rows, and the drive watcher on a private system bus.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browser.h"
#include "app/places/places_record.h"
#include "app/places/storage/drives.h"
#include "app/places/storage/storage.h"
#include "app/settings/aliases.h"
#include "app/settings/start_paths.h"
#include "app/ui/sidebar/volume_rows.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/state.h"
#include "bus_support.h"
#include "core/log.h"
#include "fs/tests/support/fs_test_support.h"
#include "support/fake_udisks.h"
#include "window_fixture.h"

namespace quillon::app::places::storage {
namespace {

namespace stdfs = std::filesystem;
using places::storage::DriveInfo;
using places::storage::DriveKind;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
using RecordCx = uikit::Ctx<places::PlacesRecord>;

// The machine's drives as fixture folders: media roots, a mount table, fstab, the
// runtime folder with its gvfs mounts, and an lsblk that answers by device and notes
// each device it was asked about.
class StorageWorld : public testing::WindowFixture {
protected:
    // The order matters: the folders, the lsblk script and both tables exist before the sources
    // are registered at the end, so a window a test opens finds a complete world from its first
    // refresh.
    void SetUp() override {
        WindowFixture::SetUp();
        // USER and XDG_RUNTIME_DIR are overwritten below, and some tests unset them to see which
        // roots then drop out, so they are noted here before the first change.
        for (const char* name : {"USER", "XDG_RUNTIME_DIR", "DBUS_SYSTEM_BUS_ADDRESS"}) env.keep(name);
        ::setenv("USER", "alice", 1);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        // No system bus unless a test brings its own.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").native()).c_str(), 1);
        // media(), run_media(), mnt() and runtime() lie under root(), so this also makes root() as
        // a parent, where the mount table and fstab are written further down.
        for (const stdfs::path& folder : {media(), run_media(), mnt(), gvfs(), bin()})
            stdfs::create_directories(folder);
        // The script takes the device from its fourth argument, so discovery must keep passing it
        // there. A device without a case, such as /dev/same1, gets no output and exit status 0,
        // while /dev/broken gets status 3 and an empty stdout. The extra blanks for nvme and the
        // absent third word for hot make the parsing cope with uneven answers.
        testing::write_file(bin() / "lsblk",
                            "#!/bin/sh\n"
                            "echo \"$4\" >> '" +
                                (dir.path() / "lsblk.log").native() +
                                "'\n"
                                "case \"$4\" in\n"
                                "  /dev/usb) echo '1 1 usb';;\n"
                                "  /dev/nvme) echo ' 0  0 nvme ';;\n"
                                "  /dev/hot) echo '0 1';;\n"
                                "  /dev/card) echo '1 0 SD';;\n"
                                "  /dev/loop) echo '0 0 virtual';;\n"
                                "  /dev/broken) echo 'no' >&2; exit 3;;\n"
                                "esac\n");
        ::chmod((bin() / "lsblk").c_str(), 0755);
        // The fixture's folder goes in front, so its lsblk hides the machine's own, and the rest
        // of PATH stays for sh and the other tools. The fallback avoids building a string from a
        // null pointer when PATH is unset.
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin().native() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        // An empty table is a case of its own: with no line in it, each local folder under a root
        // counts as a volume. Tests that want unmounted folders left out must list at least one
        // mount.
        testing::write_file(mounts_file(), "");
        testing::write_file(fstab_file(), "");
        // discover() passes sources() itself. A test's window is handed none, so it reaches these
        // folders through the defaults.
        places::storage::set_default_storage_sources(sources());
    }
    void TearDown() override {
        // The defaults go back to an empty set of sources so that the next test does not start
        // with paths into this one's folder.
        places::storage::set_default_storage_sources({});
        // A refresh or a watch may still be reading these folders or running the script, so
        // background work ends before the base fixture tears down.
        stop_background_work();
        WindowFixture::TearDown();
    }

    stdfs::path root() const { return dir.path() / "sys"; }
    // The folder name must match the value SetUp gives USER, since discovery adds the user's name
    // to the media root by itself.
    stdfs::path media() const { return root() / "media" / "alice"; }
    stdfs::path run_media() const { return root() / "run-media" / "alice"; }
    stdfs::path mnt() const { return root() / "mnt"; }
    stdfs::path runtime() const { return root() / "runtime"; }
    stdfs::path gvfs() const { return runtime() / "gvfs"; }
    stdfs::path bin() const { return dir.path() / "bin"; }
    stdfs::path mounts_file() const { return root() / "mounts"; }
    stdfs::path fstab_file() const { return root() / "fstab"; }

    // The two media roots go out without the user's folder, unlike media() and run_media(): with
    // USER unset, discovery skips them altogether instead of listing the folders of users.
    places::storage::StorageSources sources() const {
        places::storage::StorageSources out;
        out.media = root() / "media";
        out.run_media = root() / "run-media";
        out.mnt = mnt();
        out.mounts = mounts_file();
        out.fstab.fstab = fstab_file();
        // The fstab reader gets the same mount table as discovery, so one mount() both adds a
        // volume and ends the idle state of the fstab entry for that point.
        out.fstab.mounts = mounts_file();
        // Setting the gvfs folder here does not make it a removable root. That root depends on
        // XDG_RUNTIME_DIR, so it disappears when the variable is unset even though this path
        // stays.
        out.fstab.gvfs_folder = gvfs();
        return out;
    }

    // Makes the folder and lists it in the mount table.
    void mount(const stdfs::path& point, const std::string& device, const std::string& type = "ext4") {
        // For a folder that already exists this does nothing, so such a mount changes the table
        // alone and gives a folder watch nothing to see.
        stdfs::create_directories(point);
        // One line has the form of /proc/mounts: mounting USB as vfat adds "/dev/usb <point> vfat
        // rw 0 0". Blanks separate the fields, so neither the device nor the mount point may hold
        // one. The type matters too, as cifs makes a volume a network share and autofs keeps it
        // out of the list.
        table_ += device + " " + point.native() + " " + type + " rw 0 0\n";
        testing::write_file(mounts_file(), table_);
    }
    void unmount_all() {
        table_.clear();
        testing::write_file(mounts_file(), table_);
    }
    // The script's first run creates the log. Where lsblk was not run at all, the tests expect an
    // empty string from here.
    std::string lsblk_log() const { return testing::read_file(dir.path() / "lsblk.log"); }

    // The volumes found, their room checked here and then left out of the comparisons:
    // every local volume is measured, a network share never.
    std::vector<DriveInfo> discover() {
        auto found = places::storage::discover_volumes(sources(), "{share} on {host}");
        EXPECT_TRUE(found.has_value());
        // A failed discovery has been recorded by the check above. The empty list lets the test go
        // on and show its own comparison as well, rather than read a value that is not there.
        std::vector<DriveInfo> drives = found.value_or(std::vector<DriveInfo>{});
        for (DriveInfo& drive : drives) {
            // Both directions are checked: a local volume without a capacity fails, and so does a
            // network share that has one.
            EXPECT_EQ(drive.capacity.has_value(), drive.kind != DriveKind::Network) << drive.path;
            if (drive.capacity) {
                EXPECT_LE(drive.capacity->free, drive.capacity->total) << drive.path;
                EXPECT_GT(drive.capacity->total, 0u) << drive.path;
            }
            // The amounts are those of whatever disk holds the fixture folder and differ between
            // machines, so the expected lists can write nullopt in this place.
            drive.capacity.reset();
        }
        return drives;
    }

    // A window that discovers drives over this world, its first refresh applied.
    [[nodiscard]] ::testing::AssertionResult open_discovering() {
        settings::StartPaths start = paths(work());
        // Turns on the refresh that settle() waits for. Tests that need no drives open their
        // window with open() instead.
        start.refresh_network_mounts = true;
        handle = open_with(std::move(start));
        // main has to be set before settle(), because w() reads the window through it.
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        return settle();
    }
    // Runs until the running refresh has applied all it found.
    [[nodiscard]] ::testing::AssertionResult settle() {
        // This waits for the task the record holds at the moment, so the refresh must have been
        // started before the call. Discovery runs real lsblk processes, hence a limit in real
        // seconds that merely bounds a hang.
        if (t.run_until([&] { return w().places->storage.task.is_ready(); }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the drives' refresh still ran after 30 s";
    }
    // Call this anew for each look instead of keeping the reference across an update. Tests change
    // the window through act(), which supplies the context an update needs.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    template <typename F>
    void act(F f) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { f(win, cx); });
    }
    // Runs `f(StorageRecord&, StorageUpdate&)` in an update of the window's places record,
    // as the refresh's hand-backs do; what it asks of the window follows as it ends.
    template <typename F>
    void update_storage(F f) {
        t.app().update(w().places.handle(), [&](places::PlacesRecord& record, RecordCx& cx) {
            // The update object lives on this record's context and ends with the lambda, so `f`
            // must not keep a reference to it.
            window::hosts::RecordStorageUpdate update(cx);
            f(record.storage, update);
        });
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;

private:
    // The whole text of the mount table. mount() appends to it and rewrites the file, so earlier
    // mounts stay listed.
    std::string table_;
};

// ---- Discovery.

TEST_F(StorageWorld, DiscoveryOrdersAndClassifiesTheMountedVolumes) {
    // The mounts below take one path each through the classification. Those missing from the
    // expected list are the point as much as those in it: the dot folder, the folder absent from
    // the table, the autofs mount, the symlink and the phone.
    mount(media() / "USB", "/dev/usb", "vfat");
    // lsblk knows neither same1 nor same2 and answers with nothing, which yields an internal
    // drive. A failing lsblk, as for /dev/broken, yields an external one.
    mount(media() / "Same", "/dev/same1");
    mount(media() / ".hidden", "/dev/usb");
    // It stays out because the table has lines but none for this folder. With an empty table the
    // same folder would be listed.
    stdfs::create_directories(media() / "Stale");
    mount(run_media() / "Card", "/dev/card");
    mount(run_media() / "Hot", "/dev/hot");
    mount(mnt() / "Same", "/dev/same2");
    mount(mnt() / "nvme", "/dev/nvme");
    mount(mnt() / "image", "/dev/loop");
    mount(mnt() / "odd", "/dev/broken");
    mount(mnt() / "share", "//nas/x", "cifs");
    mount(mnt() / "fused", "gvfsd-fuse", "fuse.gvfsd-fuse");
    mount(mnt() / "auto", "systemd-1", "autofs");
    // The link leads to a volume that is mounted and listed. Following it would show USB twice.
    stdfs::create_directory_symlink(media() / "USB", mnt() / "link");
    // The smb and sftp folders become network volumes, while the mtp one is left for the connected
    // storage list.
    for (const char* name : {"smb-share:server=nas,share=media", "sftp:host=box", "mtp:host=phone"})
        stdfs::create_directories(gvfs() / name);

    // Local mounts come first, ordered by name with capitals before small letters, so USB stands
    // before fused. The gvfs shares follow as a group of their own, which is why box comes after
    // share. Of the two volumes named Same, the one under media precedes the one under /mnt. The
    // flag is true for mounts in the user's media folders and for network shares, and false for
    // local ones under /mnt.
    const std::vector<DriveInfo> expected = {
        {"Card", run_media() / "Card", true, DriveKind::MemoryCard, std::nullopt},
        {"Hot", run_media() / "Hot", true, DriveKind::External, std::nullopt},
        {"Same", media() / "Same", true, DriveKind::Internal, std::nullopt},
        {"Same", mnt() / "Same", false, DriveKind::Internal, std::nullopt},
        {"USB", media() / "USB", true, DriveKind::Usb, std::nullopt},
        {"fused", mnt() / "fused", true, DriveKind::Network, std::nullopt},
        {"image", mnt() / "image", false, DriveKind::DiskImage, std::nullopt},
        {"nvme", mnt() / "nvme", false, DriveKind::Internal, std::nullopt},
        {"odd", mnt() / "odd", false, DriveKind::External, std::nullopt},
        {"share", mnt() / "share", true, DriveKind::Network, std::nullopt},
        {"box", gvfs() / "sftp:host=box", true, DriveKind::Network, std::nullopt},
        {"media on nas", gvfs() / "smb-share:server=nas,share=media", true, DriveKind::Network, std::nullopt},
    };
    EXPECT_EQ(discover(), expected);
    // Network file systems are never asked about.
    EXPECT_EQ(lsblk_log().find("nas"), std::string::npos) << lsblk_log();
    // The log holds the devices exactly as passed, so a query for the fused mount would have left
    // "gvfsd-fuse" in it.
    EXPECT_EQ(lsblk_log().find("gvfsd"), std::string::npos) << lsblk_log();

    // Without USER only /mnt and gvfs are looked at.
    ::unsetenv("USER");
    const std::vector<DriveInfo> without_user = discover();
    // Of the twelve volumes above, Card, Hot, USB and the Same under media lie in the user's
    // folders; eight remain.
    ASSERT_EQ(without_user.size(), 8u);
    EXPECT_EQ(without_user.front().path, mnt() / "Same");
}

// With no line in the table there is no device to ask about, so the kind falls back to external,
// the flag stays false and lsblk is not run.
TEST_F(StorageWorld, WithoutAMountTableEveryLocalFolderIsAnExternalVolume) {
    stdfs::create_directories(media() / "Stale");
    stdfs::create_directories(mnt() / "disk");
    EXPECT_EQ(discover(),
              (std::vector<DriveInfo>{{"Stale", media() / "Stale", false, DriveKind::External, std::nullopt},
                                      {"disk", mnt() / "disk", false, DriveKind::External, std::nullopt}}));
    EXPECT_EQ(lsblk_log(), "");
}

TEST_F(StorageWorld, AnUnreadableMntFailsTheWholeDiscovery) {
    // A volume that can be found in another root shows that a partial result is not returned: the
    // closed /mnt makes the whole call an error.
    mount(media() / "USB", "/dev/usb");
    ::chmod(mnt().c_str(), 0);
    // The unprivileged child must get through each folder from root() up to the fixture's own, so
    // that the closed /mnt is the one thing in its way. The loop stops before the parent, which is
    // not the fixture's to change.
    for (stdfs::path p = root(); p != dir.path().parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
    // A forked child, not a re-run of the test: a re-run would make the fixture's folder
    // again and, unprivileged, could not take it away.
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        // The child reports through its string: empty means the expected error came, other texts
        // say what happened instead. Root passes permission bits, so without dropping privileges
        // the folder would still be readable.
        auto found = places::storage::discover_volumes(sources(), "{share} on {host}");
        if (found) return "the discovery went through";
        if (found.error().kind != ErrorKind::PermissionDenied) return "it failed for another reason";
        return {};
    });
    // This check must not end the test, since the line after it gives /mnt its mode back so that
    // the folder can be read and cleared again.
    EXPECT_EQ(failure, "");
    ::chmod(mnt().c_str(), 0755);
}

TEST_F(StorageWorld, ConnectedStorageIsWhatGvfsHoldsBesideNetworkMounts) {
    // sftp is missing from the result because it already counts as a network volume; listing it
    // here too would show it twice. Unlike in the media folders, a leading dot does not hide an
    // entry.
    for (const char* name : {"sftp:host=box", "mtp:host=phone", ".account", "google-drive:host=x"})
        stdfs::create_directories(gvfs() / name);
    // A plain file in the gvfs folder is skipped.
    testing::write_file(gvfs() / "file", "");
    auto listed = places::storage::list_connected_storage(runtime().native());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed,
              (std::vector<places::storage::ConnectedStorage>{{".account", gvfs() / ".account"},
                                                              {"google-drive:host=x", gvfs() / "google-drive:host=x"},
                                                              {"mtp:host=phone", gvfs() / "mtp:host=phone"}}));
    // No runtime folder, an empty one and one that does not exist all give an empty list and no
    // error, as a machine without gvfs is an ordinary case.
    EXPECT_EQ(places::storage::list_connected_storage(std::nullopt), std::vector<places::storage::ConnectedStorage>{});
    EXPECT_EQ(places::storage::list_connected_storage(std::string()), std::vector<places::storage::ConnectedStorage>{});
    EXPECT_EQ(places::storage::list_connected_storage((dir.path() / "none").native()),
              std::vector<places::storage::ConnectedStorage>{});
}

TEST_F(StorageWorld, RemovableRootsAndShareLabels) {
    EXPECT_EQ(places::storage::removable_media_roots(sources()),
              (std::vector<stdfs::path>{mnt(), media(), run_media(), gvfs()}));
    ::unsetenv("USER");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The sources still name the gvfs folder and both media parents, yet without the two variables
    // /mnt alone remains.
    EXPECT_EQ(places::storage::removable_media_roots(sources()), std::vector<stdfs::path>{mnt()});

    // The label comes from the folder name alone, so these paths need not exist. The name is split
    // into its keys and the values are put into the pattern.
    EXPECT_EQ(places::storage::share_label("/r/gvfs/smb-share:server=nas,share=media", "{share} on {host}"),
              "media on nas");
    // afp calls the share "volume", and it fills the same {share} place. The pattern belongs to
    // the caller, here with @ instead of "on".
    EXPECT_EQ(places::storage::share_label("/r/gvfs/afp-volume:host=mac,volume=Time", "{share} @ {host}"),
              "Time @ mac");
    // Without a share name the host stands alone and the pattern is not used.
    EXPECT_EQ(places::storage::share_label("/r/gvfs/sftp:host=box", "{share} on {host}"), "box");
    EXPECT_EQ(places::storage::share_label("/r/gvfs/mtp:host=phone", "{share} on {host}"), std::nullopt);
    // The same folder name counts as a share only directly below a folder called gvfs.
    EXPECT_EQ(places::storage::share_label("/r/other/sftp:host=box", "{share} on {host}"), std::nullopt);
}

// ---- The mounted volumes snapshot.

TEST_F(StorageWorld, TheSnapshotChangesWithMountsThatMatterOnly) {
    // An fstab entry that is not mounted still appears in the snapshot, as "idle" and its mount
    // point, so that mounting it later changes the text.
    testing::write_file(fstab_file(), "//nas/share " + (mnt() / "nas").native() + " cifs user,noauto 0 0\n");
    const places::storage::VolumeSnapshot before = places::storage::list_mounted_volumes(sources());
    EXPECT_EQ(before.mount_texts, std::vector<std::string>{"idle " + (mnt() / "nas").native()});

    // Deeper mounts and phones do not count.
    mount(mnt() / "a" / "b", "/dev/usb");
    stdfs::create_directories(gvfs() / "mtp:host=phone");
    // mount() also made the folder `a` directly under /mnt, so equality shows as well that a
    // folder without a mount of its own does not alter the snapshot.
    EXPECT_EQ(places::storage::list_mounted_volumes(sources()), before);

    // The fstab entry mounted: its idle line leaves, the mount point comes.
    mount(mnt() / "nas", "//nas/share", "cifs");
    const places::storage::VolumeSnapshot mounted = places::storage::list_mounted_volumes(sources());
    EXPECT_EQ(mounted.mount_texts, std::vector<std::string>{(mnt() / "nas").native()});

    stdfs::create_directories(gvfs() / "sftp:host=box");
    // The snapshot keeps the raw gvfs folder name, not the label, since it serves for comparison
    // and not for display.
    EXPECT_EQ(places::storage::list_mounted_volumes(sources()).network_mounts,
              std::vector<std::string>{"sftp:host=box"});
}

// ---- The window's refresh.

TEST_F(StorageWorld, TheWindowListsDrivesAndStorageWithoutASystemBus) {
    mount(media() / "USB", "/dev/usb");
    stdfs::create_directories(gvfs() / "mtp:host=phone");
    ASSERT_TRUE(open_discovering());
    // A copy, so that clearing the capacity for the comparison leaves the window's own list alone.
    std::vector<DriveInfo> drives = w().places->storage.drives;
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_TRUE(drives.front().capacity.has_value()) << "a local volume is measured";
    drives.front().capacity.reset();
    EXPECT_EQ(drives, (std::vector<DriveInfo>{{"USB", media() / "USB", true, DriveKind::Usb, std::nullopt}}));
    EXPECT_EQ(w().places->storage.connected,
              (std::vector<places::storage::ConnectedStorage>{{"mtp:host=phone", gvfs() / "mtp:host=phone"}}));
    EXPECT_FALSE(w().places->storage.pending);
    EXPECT_FALSE(w().places->storage.volumes_failed);
    EXPECT_EQ(places::storage::ejectable_mount_points(w().places->storage), std::vector<stdfs::path>{media() / "USB"});

    // Two refreshes in a row: the first one is dropped, and a late result of it would be
    // too.
    const std::uint64_t generation = w().places->storage.generation;
    mount(media() / "Second", "/dev/usb");
    // Both calls fall into one update, so the second starts before the first can hand anything
    // back. If the generation was 1, they take 2 and 3.
    act([](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowStorageHost host(win, cx);
        places::storage::refresh_network_shares(host);
        places::storage::refresh_network_shares(host);
    });
    ASSERT_TRUE(settle());
    // At least two and not exactly two: the new mount and its folder may also make a watch start a
    // refresh of its own.
    EXPECT_GE(w().places->storage.generation, generation + 2);
    EXPECT_EQ(w().places->storage.drives.size(), 2u);
    update_storage([&](places::storage::StorageRecord& storage, places::storage::StorageUpdate& update) {
        // generation + 1 is the number of the dropped refresh. If its empty list were accepted,
        // the two drives would vanish.
        places::storage::drives_result(storage, update, generation + 1, std::vector<DriveInfo>{});
    });
    EXPECT_EQ(w().places->storage.drives.size(), 2u);
}

TEST_F(StorageWorld, WithoutARuntimeFolderTheStorageListIsEmptyAndNoError) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(open_discovering());
    EXPECT_TRUE(w().places->storage.connected.empty());
    // An empty list and a failed one are kept apart, so a missing runtime folder must not set this
    // flag.
    EXPECT_FALSE(w().places->storage.connected_failed);
    EXPECT_FALSE(w().places->storage.pending);
}

TEST_F(StorageWorld, AFailedDiscoveryKeepsTheDrivesAndSaysSo) {
    mount(media() / "USB", "/dev/usb");
    ASSERT_TRUE(open_discovering());
    // Capturing starts after the first refresh, so the warning found below comes from the failure
    // handed in here.
    log::ScopedLogCapture logs{log::Level::Warn};
    update_storage([&](places::storage::StorageRecord& storage, places::storage::StorageUpdate& update) {
        // The current generation makes the record accept this result; with an older one the error
        // would be dropped and the test would show nothing.
        places::storage::drives_result(storage, update, storage.generation,
                                       std::unexpected(SystemError::make(ErrorKind::PermissionDenied, "denied")));
    });
    EXPECT_TRUE(w().places->storage.volumes_failed);
    EXPECT_EQ(w().places->storage.drives.size(), 1u);
    EXPECT_TRUE(logs.contains("mounted volume discovery failed: PermissionDenied", "quillon::storage"));
}

TEST_F(StorageWorld, AShownFolderOnAVanishedVolumeSendsTheTabHome) {
    // The autofs mount is in the mount table but not among the discovered drives, so the absence
    // of a volume from the list is not proof enough that it went away.
    mount(mnt() / "auto", "systemd-1", "autofs");
    stdfs::create_directories(media() / "Kept");
    ASSERT_TRUE(open_discovering());
    struct Case {
        stdfs::path folder;
        std::vector<DriveInfo> drives;
        std::string echo;  // empty: the tab stays
    };
    // The tab leaves when its folder lies on a volume under a removable root that is neither
    // listed nor present. The echo names the volume and not the folder: STICK for STICK/photos,
    // and the share's label for a gvfs path. Kept stays because it still exists, Listed because
    // the result holds it, and work() because it is under no removable root.
    const std::vector<Case> cases = {
        {media() / "STICK" / "photos", {}, "STICK was disconnected. Showing your home folder."},
        {gvfs() / "smb-share:server=nas,share=media" / "docs",
         {},
         "media on nas was disconnected. Showing your home folder."},
        {mnt() / "auto" / "inner", {}, ""},
        {media() / "Listed" / "x", {{"Listed", media() / "Listed", true, DriveKind::Usb, std::nullopt}}, ""},
        {media() / "Kept", {}, ""},
        {work() / "gone", {}, ""},
    };
    for (const Case& c : cases) {
        act([&](QuillonWindow& win, WindowCx&) {
            // The folder is set directly, as several of these do not exist and could not be
            // opened. Clearing the message keeps the echo of one case from passing for that of the
            // next.
            win.tab.folder = c.folder;
            win.status_message.clear();
        });
        update_storage([&](places::storage::StorageRecord& storage, places::storage::StorageUpdate& update) {
            // The generation is read inside the update, so the result is current. The window's
            // reaction follows as the update ends and can be checked straight afterwards.
            places::storage::drives_result(storage, update, storage.generation, c.drives);
        });
        if (c.echo.empty()) {
            EXPECT_EQ(w().tab.folder, c.folder);
            EXPECT_EQ(w().status_message, "") << c.folder;
        } else {
            EXPECT_EQ(w().tab.folder, home()) << c.folder;
            EXPECT_EQ(w().status_message, c.echo);
        }
    }
}

// ---- Watches.

TEST_F(StorageWorld, TheMountWatchRefreshesOncePerChangeAndWaitsWhilePaused) {
    // The mount point exists from the start, so that only the mount table changes.
    stdfs::create_directories(mnt() / "nas");
    testing::write_file(fstab_file(), "//nas/share " + (mnt() / "nas").native() + " cifs user,noauto 0 0\n");
    ASSERT_TRUE(open_discovering());
    // The count is read before the clock moves, so a snapshot taken during the advance is not
    // missed. Five seconds on the fake clock make the next poll due, but the snapshot itself is
    // taken in the background and has to be waited for.
    const auto next_snapshot = [&] {
        const std::uint64_t taken = w().places->storage.volume_snapshots;
        t.advance(std::chrono::seconds(5));
        return t.run_until([&] { return w().places->storage.volume_snapshots > taken; }, std::chrono::seconds(30));
    };
    // The first snapshot is what later ones are compared with, so it must be in before the test
    // changes a mount or notes the generation.
    ASSERT_TRUE(t.run_until([&] { return w().places->storage.volume_snapshots >= 1; }, std::chrono::seconds(30)));
    const std::uint64_t generation = w().places->storage.generation;

    // Nothing changed: no refresh.
    ASSERT_TRUE(next_snapshot()) << "no snapshot of the volumes after 30 s";
    EXPECT_EQ(w().places->storage.generation, generation);

    // Paused: no snapshot; the change made meanwhile is seen after the pause.
    act([](QuillonWindow& win, WindowCx&) { win.set_background_paused(true); });
    mount(mnt() / "nas", "//nas/share", "cifs");
    const std::uint64_t before_pause = w().places->storage.volume_snapshots;
    // A poll falls due during the pause. Running until nothing is left to do gives a wrongly
    // started snapshot the chance to show up in the count.
    t.advance(std::chrono::seconds(5));
    t.run_until_parked();
    EXPECT_EQ(w().places->storage.volume_snapshots, before_pause);
    EXPECT_EQ(w().places->storage.generation, generation);
    act([](QuillonWindow& win, WindowCx&) { win.set_background_paused(false); });
    ASSERT_TRUE(next_snapshot()) << "no snapshot of the volumes after 30 s";
    // Exactly one more: the mount made during the pause is found by comparing with the last
    // snapshot before it, and leads to a single refresh.
    EXPECT_EQ(w().places->storage.generation, generation + 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w().places->storage.drives,
              (std::vector<DriveInfo>{{"nas", mnt() / "nas", true, DriveKind::Network, std::nullopt}}));

    // One refresh per change, not one per poll.
    ASSERT_TRUE(next_snapshot()) << "no snapshot of the volumes after 30 s";
    // The new snapshot replaced the old one for comparison, so the same mount does not count as a
    // change again.
    EXPECT_EQ(w().places->storage.generation, generation + 1);
}

TEST_F(StorageWorld, AFolderAppearingUnderAMediaRootRefreshes) {
    // A mount table that lists something, so that unmounted folders are not volumes.
    mount(dir.path() / "elsewhere", "/dev/other");
    ASSERT_TRUE(open_discovering());
    const std::uint64_t generation = w().places->storage.generation;
    // The root's watch starts in the background: new folders come until one is seen.
    int made = 0;
    // A folder made before the watch is in place raises no event, and making an existing one
    // raises none either. Hence a new name, new0, new1 and so on, for each try until the
    // generation moves.
    ASSERT_TRUE(t.run_until(
        [&] {
            if (w().places->storage.generation > generation) return true;
            stdfs::create_directories(mnt() / ("new" + std::to_string(made++)));
            return false;
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(settle());
    // The event starts a refresh but does not itself make a volume: the new folders are not in the
    // mount table, so the list stays empty.
    EXPECT_TRUE(w().places->storage.drives.empty());
    EXPECT_FALSE(w().places->storage.volumes_failed);
}

// ---- Rows.

TEST_F(StorageWorld, VolumeRowsShowTheAliasOverTheLabel) {
    // A plain open, since the rows are built straight from settings, catalog and the arguments
    // given here.
    handle = open(work());
    main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
    const stdfs::path stick = media() / "USB";
    const auto labels = [](const std::vector<window::commands::OverlayMenuItem>& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu) out.push_back(item.label);
        return out;
    };
    // Aliases are stored under the path's text, here without a trailing slash.
    act([&](QuillonWindow& win, WindowCx&) { win.settings.aliases[stick.native()] = "Photos"; });
    ui::sidebar::VolumeRowParts row = ui::sidebar::volume_row_parts(w().settings, w().catalog, stick, "USB",
                                                                    "storage-mounted-volume-0", std::nullopt, true);
    EXPECT_EQ(row.id, "storage-mounted-volume-0");
    EXPECT_EQ(row.name, "Photos");
    // The alias has taken the place of the label in the row, so the tooltip gives the label back,
    // followed by the path as no capacity is known.
    EXPECT_EQ(row.tooltip, "USB \u00b7 " + stick.native());
    EXPECT_EQ(row.long_name, "Photos (USB)");
    // Eject depends on the last argument being true, Remove alias on there being an alias.
    EXPECT_EQ(labels(row.menu), (std::vector<std::string>{"Eject", "Rename…", "Remove alias"}));
    EXPECT_EQ(row.menu[0].command, window::commands::CommandCall(window::commands::command_call(
                                       "eject_drive", window::commands::payload::Named{stick.native()})));
    // Appending an empty path adds a trailing slash, and the lookup must still find the entry
    // stored without one.
    EXPECT_EQ(settings::alias_or_default(w().settings.aliases, stick / "", "USB"), "Photos");
    // A measured volume tells its room, after its label while an alias stands over it.
    const fs::VolumeSpace room{1536, 3u << 30};
    // 1536 bytes divided by 1024 give 1.5 KiB, and 3 times 2 to the 30th gives 3.0 GiB. The room
    // takes the place of the path in the tooltip.
    EXPECT_EQ(ui::sidebar::volume_row_parts(w().settings, w().catalog, stick, "USB", "v", room, true).tooltip,
              "USB \u00b7 1.5 KiB free of 3.0 GiB");

    act([&](QuillonWindow& win, WindowCx&) { win.settings.aliases.clear(); });
    row = ui::sidebar::volume_row_parts(w().settings, w().catalog, stick, "USB", "storage-connected-storage-0",
                                        std::nullopt, false);
    EXPECT_EQ(row.name, "USB");
    EXPECT_EQ(row.tooltip, "USB");
    EXPECT_EQ(row.long_name, "USB");
    // Without an alias the row already shows the label, so the tooltip holds the room alone.
    EXPECT_EQ(ui::sidebar::volume_row_parts(w().settings, w().catalog, stick, "USB", "v", room, true).tooltip,
              "1.5 KiB free of 3.0 GiB");
    EXPECT_EQ(labels(row.menu), std::vector<std::string>{"Rename…"});

    // Both lists get the same path under different names, to show which of them is asked first:
    // the connected storage wins.
    act([&](QuillonWindow& win, WindowCx&) {
        win.places->storage.drives = {{"USB", stick, true, DriveKind::Usb, std::nullopt}};
        win.places->storage.connected = {{"phone", stick}};
    });
    EXPECT_EQ(places::storage::volume_label_for_path(w().places->storage, stick), "phone");
    // A path on no known volume is called by its last component. The root has none, so the next
    // check gets the path itself.
    EXPECT_EQ(places::storage::volume_label_for_path(w().places->storage, "/srv/data"), "data");
    EXPECT_EQ(places::storage::volume_label_for_path(w().places->storage, "/"), "/");
}

// ---- The drive watcher.

class DriveWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        ASSERT_TRUE(udisks.running());
        // Room for a single notice: while one waits, further ones add nothing, which is how a
        // burst shrinks to one.
        auto [sender, receiver] = make_channel<places::storage::DrivesChanged>(1);
        notices = std::move(receiver);
        // The sender moves into the thread, so the channel's sending end lives there. The launch
        // policy forces a real thread; a deferred call would not start until someone waited for
        // it.
        ended = std::async(std::launch::async, [this, sender = std::move(sender)]() mutable {
            // The callback runs on the watcher's thread for signals that leave no notice too, so
            // tests can wait until an ignored signal has been dealt with.
            places::storage::udisks_watch_thread(std::move(sender), [this] {
                std::lock_guard lock(mutex);
                ++seen;
                cv.notify_all();
            });
        });
        // The subscription is in place once a first signal comes through.
        while (!wait_seen(1, std::chrono::milliseconds(100)))
            ASSERT_TRUE(udisks.signal(kManager, "InterfacesAdded", "/org/freedesktop/UDisks2/jobs/0"));
        std::lock_guard lock(mutex);
        // The signals used to find out that the subscription works are not the test's own. Their
        // path is a job and not a block device, so they leave no notice in the channel.
        seen = 0;
    }
    void TearDown() override {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Closing comes before the signal: the thread notices a closed channel when it tries to
        // send, and it tries that for block devices.
        notices.close();
        // A block-device signal lets the thread see the closed channel and end.
        (void)udisks.signal(kManager, "InterfacesRemoved", quillon_linux::testing::kDev + "sda");
        // The future is not valid if SetUp stopped before starting the thread, and waiting on it
        // then would be undefined.
        if (ended.valid()) ended.wait();
    }

    // The count is checked before sleeping, so signals that came before the call are included.
    // False means the limit passed first.
    bool wait_seen(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return seen >= count; });
    }
    // Counting takes the notices out, so a second call reports just what arrived since the first.
    int queued() {
        int n = 0;
        while (notices.try_receive()) ++n;
        return n;
    }

    static constexpr std::string_view kManager = "org.freedesktop.DBus.ObjectManager";
    // Declared before udisks, whose initializer asks this bus for its address.
    quillon_linux::testing::PrivateBus bus;
    quillon_linux::testing::FakeUdisks udisks{bus.address(), {}};
    Receiver<places::storage::DrivesChanged> notices;
    // Members go in reverse order, so the mutex and the condition variable the thread uses are
    // destroyed before this future. TearDown therefore has to wait for the thread and cannot leave
    // that to the destructor.
    std::future<void> ended;
    std::mutex mutex;
    std::condition_variable cv;
    // Written on the watcher's thread and read by the test, so it is touched under the mutex.
    int seen = 0;
};

// The bare prefix is no valid object path on the bus, so only the test itself sees it.
TEST(DrivePaths, TheBlockDevicePrefixIsComparedByBytes) {
    // The closing slash is part of the prefix: with it the bare prefix passes, without it the path
    // fails.
    EXPECT_TRUE(places::storage::is_block_device_path("/org/freedesktop/UDisks2/block_devices/"));
    EXPECT_TRUE(places::storage::is_block_device_path("/org/freedesktop/UDisks2/block_devices/sda1"));
    EXPECT_FALSE(places::storage::is_block_device_path("/org/freedesktop/UDisks2/block_devices"));
    EXPECT_FALSE(places::storage::is_block_device_path("/org/freedesktop/UDisks2/drives/Disk"));
}

TEST_F(DriveWatcher, ABurstOfBlockDevicesLeavesOneNotice) {
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(
            udisks.signal(kManager, "InterfacesAdded", quillon_linux::testing::kDev + "sd" + std::to_string(i)));
    // All ten must have reached the thread before the channel is counted. Nothing is received in
    // between, so nine of them find a notice already waiting.
    ASSERT_TRUE(wait_seen(10));
    EXPECT_EQ(queued(), 1);
}

TEST_F(DriveWatcher, OtherObjectsAndPropertyChangesLeaveNone) {
    // The path is a block device, so it is the kind of signal and not the object that keeps this
    // one out.
    ASSERT_TRUE(
        udisks.signal("org.freedesktop.DBus.Properties", "PropertiesChanged", quillon_linux::testing::kDev + "sda"));
    ASSERT_TRUE(udisks.signal(kManager, "InterfacesRemoved", "/org/freedesktop/UDisks2/drives/Disk"));
    ASSERT_TRUE(wait_seen(1));
    EXPECT_EQ(queued(), 0);
    {
        std::lock_guard lock(mutex);
        // The properties signal was sent before the drive's, so had it been delivered it would
        // have been counted by now and this would be 2.
        EXPECT_EQ(seen, 1);  // the properties signal never reached the thread
    }
    // A block device after the ignored signals shows that the thread is still listening and that
    // the empty channel above was not due to a dead watcher.
    ASSERT_TRUE(udisks.signal(kManager, "InterfacesAdded", quillon_linux::testing::kDev + "sdc"));
    ASSERT_TRUE(wait_seen(2));
    EXPECT_EQ(queued(), 1);
}

TEST_F(DriveWatcher, TheThreadEndsAtTheFirstBlockSignalAfterTheReceiverWent) {
    notices.close();
    // A drive is no block device, so the thread sends nothing and does not find out that the
    // channel is closed.
    ASSERT_TRUE(udisks.signal(kManager, "InterfacesAdded", "/org/freedesktop/UDisks2/drives/Disk"));
    ASSERT_TRUE(wait_seen(1));
    // A wait of zero only asks for the state; timeout means that the thread is still running.
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_TRUE(udisks.signal(kManager, "InterfacesAdded", quillon_linux::testing::kDev + "sdb"));
    // The attempt to send this notice meets the closed channel and ends the thread. The limit is
    // wide because the signal first has to cross the bus.
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace
}  // namespace quillon::app::places::storage
