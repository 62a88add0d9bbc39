/*
 * Runs the list, mount, unlock and lock calls against a fake UDisks2 service on a private bus, so
 * that no real disk is involved. The fixture starts the bus, points the system bus address at it
 * and writes its own fstab. A FakeUdisks then answers with the objects and scripted replies a test
 * gives it and records the calls it receives, so tests can check both the result and what was
 * sent. It has to be running before the code under test is called.
 */
#include "linux/udisks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "linux/tests/bus_support.h"
#include "linux/tests/support/fake_udisks.h"

namespace quillon_linux {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A private bus standing in for the system bus, and an fstab of the test's own.
class Udisks : public ::testing::Test {
protected:
    // The address must be set before a connection is opened, as open_system reads it to reach the
    // private bus. The fstab holds one network share, which the drive list puts ahead of the
    // UDisks volumes, and the mounts file is created empty, so nothing in it counts as mounted.
    void SetUp() override {
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1), 0);
        std::ofstream(bus.root() / "fstab") << "//server/zz /mnt/zz cifs user,noauto 0 0\n";
        std::ofstream(bus.root() / "mounts") << "";
        sources.fstab = bus.root() / "fstab";
        sources.mounts = bus.root() / "mounts";
        sources.gvfs_folder = bus.root() / "gvfs";
    }
    // Unset so that later code in this process does not look for a bus that ended with the test.
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    // A failure is recorded but does not stop the test, since gtest's ASSERT macros cannot be used
    // in a function that returns a value; the caller gets a default-constructed connection
    // instead.
    BusConnection connect() {
        auto connection = BusConnection::open_system();
        EXPECT_TRUE(connection.has_value()) << (connection ? "" : connection.error().message);
        return connection ? std::move(*connection) : BusConnection();
    }

    // The UDisks2 part of the drive list.
    std::vector<DriveListEntry> volumes(std::vector<Object> objects) {
        FakeUdisks fake(bus.address(), std::move(objects));
        EXPECT_TRUE(fake.running());
        std::vector<DriveListEntry> list = list_udisks_disks(sources);
        // The fstab shares stand first in the list, so dropping as many entries as read_fstab
        // finds leaves the UDisks part. With the fixture's one share, that is one entry.
        const std::size_t fstab = read_fstab(sources).size();
        EXPECT_GE(list.size(), fstab);
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(fstab));
        return list;
    }

    PrivateBus bus;
    FstabSources sources;
};

using Kind = DriveListKind;

TEST_F(Udisks, DriveListShowsUnmountedFileSystemsAndLockedContainers) {
    // Sizes are cut to whole decimal gigabytes: 15'931'539'456 bytes give 15 GB and 512'000'000
    // give 0 GB. A volume without a label takes its device's name, a mounted one is left out, and
    // encrypted("/") stands for a container with no cleartext device, so it is locked. Names sort
    // by byte, which puts sdb2 after Stick.
    const auto list = volumes({
        block("sdb1", "BACKUP", 15'931'539'456, {filesystem({})}),
        block("sdb2", "", 15'931'539'456, {filesystem({})}),
        block("sdd1", "Stick", 512'000'000, {filesystem({})}),
        block("sdd2", "One", 1'000'000'000, {filesystem({})}),
        block("sdb3", "Mounted", 1, {filesystem({"/media/x"})}),
        block("sdc1", "Locked", 2'000'000'000, {encrypted("/")}),
    });
    const std::vector<DriveListEntry> expected = {
        {kDev + "sdb1", "BACKUP", "/dev/sdb1 \u00b7 15 GB", Kind::UnmountedFilesystem},
        {kDev + "sdc1", "Locked", "/dev/sdc1 \u00b7 2 GB", Kind::LockedEncrypted},
        {kDev + "sdd2", "One", "/dev/sdd2 \u00b7 1 GB", Kind::UnmountedFilesystem},
        {kDev + "sdd1", "Stick", "/dev/sdd1 \u00b7 0 GB", Kind::UnmountedFilesystem},
        {kDev + "sdb2", "sdb2", "/dev/sdb2 \u00b7 15 GB", Kind::UnmountedFilesystem},
    };
    EXPECT_EQ(list, expected);
}

TEST_F(Udisks, UnlockedContainerGivesWayToItsCleartextFileSystem) {
    const std::vector<std::pair<std::string, Value>> backed_by_sdc2 = {{"CryptoBackingDevice", obj(kDev + "sdc2")}};
    // An object path cannot contain '-', so dm-0 is found at dm_2d0, 2d being the hex code of '-';
    // hence the interfaces of block() are placed under another path. Without a label, dm-0 takes
    // the name Vault and the device /dev/sdc2 from its container, but keeps its own path and size,
    // 8 GB and not 9. dm-1 has a label and appears under its own device.
    const auto list = volumes({
        block("sdc2", "Vault", 9'000'000'000, {encrypted(kDev + "dm_2d0")},
              {{"HintIgnore", boolean(true)}}),  // the backing record's hint hides nothing
        {kDev + "dm_2d0", block("dm-0", "", 8'000'000'000, {filesystem({})}, backed_by_sdc2).interfaces},
        {kDev + "dm_2d1", block("dm-1", "Own", 3'000'000'000, {filesystem({})}, backed_by_sdc2).interfaces},
        // Loop devices and what they back never show.
        block("loop0", "Image", 1, {filesystem({}), {std::string(kLoop), {}}}),
        block("loop1", "", 1, {encrypted(kDev + "dm_2d2"), {std::string(kLoop), {}}}),
        {kDev + "dm_2d2",
         block("dm-2", "", 1, {filesystem({})}, {{"CryptoBackingDevice", obj(kDev + "loop1")}}).interfaces},
        block("sde1", "Hidden", 1, {filesystem({})}, {{"HintIgnore", boolean(true)}}),
        // A whole disk, swap and an empty partition: neither file system nor container.
        block("sde", "", 1),
        // Objects without a Block interface.
        {"/org/freedesktop/UDisks2/drives/Disk", {{"org.freedesktop.UDisks2.Drive", {{"Size", u64(1)}}}}},
        {"/org/freedesktop/UDisks2/Manager", {{"org.freedesktop.UDisks2.Manager", {}}}},
    });
    const std::vector<DriveListEntry> expected = {
        {kDev + "dm_2d1", "Own", "/dev/dm-1 \u00b7 3 GB", Kind::UnmountedFilesystem},
        {kDev + "dm_2d0", "Vault", "/dev/sdc2 \u00b7 8 GB", Kind::UnmountedFilesystem},
    };
    EXPECT_EQ(list, expected);
}

TEST_F(Udisks, PropertiesOfAnotherTypeTakeTheirDefaults) {
    // Device is built with an explicit length, ten bytes of text and one NUL, because a string
    // made from the literal alone would end before the NUL. The literal is split after \xff since
    // b1 would be read as further hex digits. Size has 32 bits where 64 are expected, so it
    // becomes 0 and not 3'000'000'000. A mixed MountPoints array is dropped whole, including its
    // valid first entry.
    FakeUdisks fake(
        bus.address(),
        {
            block("sdb1", "", 0, {filesystem({})},
                  {{"IdLabel", i32(5)},
                   {"Size", u32(3'000'000'000u)},
                   {"HintIgnore", str("true")},
                   {"Device", ay(std::string("/dev/sd\xff"
                                             "b1\0\0",
                                             11))}}),
            {kDev + "nomp", {{std::string(kBlock), {}}, {std::string(kFs), {}}}},
            {kDev + "badmp",
             {{std::string(kBlock), {}}, {std::string(kFs), {{"MountPoints", av({ay("/media/a"), str("/media/b")})}}}}},
            {kDev + "enc", {{std::string(kBlock), {}}, {std::string(kEnc), {{"CleartextDevice", str("/x")}}}}},
        });
    ASSERT_TRUE(fake.running());
    BusConnection connection = connect();
    auto blocks = list_udisks_objects(connection);
    ASSERT_TRUE(blocks.has_value()) << blocks.error().message;
    ASSERT_EQ(blocks->size(), 4u);
    std::map<std::string, UdisksBlock> by_path;
    for (const UdisksBlock& b : *blocks) by_path[b.object_path] = b;

    const UdisksBlock& odd = by_path[kDev + "sdb1"];
    EXPECT_EQ(odd.device, "/dev/sd\uFFFDb1");
    EXPECT_EQ(odd.id_label, "");
    EXPECT_EQ(odd.size, 0u);
    EXPECT_FALSE(odd.hint_ignore);
    EXPECT_EQ(odd.crypto_backing_device, std::nullopt);
    // An empty list means a file system that is not mounted, while nullopt, as for enc below,
    // means that the object has no file system interface.
    EXPECT_EQ(by_path[kDev + "nomp"].mount_points, std::vector<std::string>{});
    EXPECT_EQ(by_path[kDev + "badmp"].mount_points, std::vector<std::string>{});
    EXPECT_EQ(by_path[kDev + "enc"].cleartext_state, CleartextState::Locked);
    EXPECT_EQ(by_path[kDev + "enc"].mount_points, std::nullopt);

    std::size_t position = 0;
    std::vector<DriveListEntry> entries;
    while (auto e = next_visible_volume(*blocks, position)) entries.push_back(*e);
    EXPECT_EQ(entries.size(), 4u);  // both odd file systems count as not mounted
}

TEST_F(Udisks, DriveListSortsByNameBytesThenPathAfterTheFstabShares) {
    // The volumes are given in the reverse of the expected order, so that order has to come from
    // sorting. Capitals come before small letters, hence DATA, Data, Zip, data, and the two named
    // DATA are ordered by path.
    const auto list = volumes({
        block("sdb5", "data", 1, {filesystem({})}),
        block("sdb4", "Zip", 1, {filesystem({})}),
        block("sdb3", "Data", 1, {filesystem({})}),
        block("sdb2", "DATA", 1, {filesystem({})}),
        block("sdb1", "DATA", 1, {filesystem({})}),
    });
    std::vector<std::string> order;
    for (const DriveListEntry& e : list) order.push_back(e.path.substr(kDev.size()));
    EXPECT_EQ(order, (std::vector<std::string>{"sdb1", "sdb2", "sdb3", "sdb4", "sdb5"}));

    FakeUdisks fake(bus.address(), {block("sdb1", "AAA", 1, {filesystem({})})});
    ASSERT_TRUE(fake.running());
    const auto whole = list_udisks_disks(sources);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].kind, Kind::FstabNetwork);  // "zz" still comes first
    EXPECT_EQ(whole[1].name, "AAA");
}

TEST_F(Udisks, WithoutUdisksTheListIsFstabsAndSaysWhy) {
    const auto fstab = read_fstab(sources);
    ASSERT_EQ(fstab.size(), 1u);
    const auto check = [&](const char* situation) {
        // A new capture for each situation keeps the counts apart, so each listing must log the
        // line exactly once. Just the start of the message is compared, as the reason after it
        // depends on the bus.
        quillon::log::ScopedLogCapture capture;
        EXPECT_EQ(list_udisks_disks(sources), fstab) << situation;
        std::size_t lines = 0;
        for (const auto& record : capture.records()) {
            if (record.message.starts_with("disks: UDisks is not reachable: ") &&
                record.target == "quillon_linux::mountable::disks" && record.level == quillon::log::Level::Info) {
                ++lines;
            }
        }
        EXPECT_EQ(lines, 1u) << situation;
    };
    check("no service on the bus");
    // No socket exists at this path, so the connection itself fails, while in the first situation
    // the bus answers but nothing owns the service name.
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (bus.root() / "none").string()).c_str(), 1), 0);
    check("no bus at all");
}

// --- mount, unlock, lock ---

TEST_F(Udisks, MountAnswersAnExistingMountPointWithoutMounting) {
    const std::string odd = "/media/\xff\xfe";
    FakeUdisks fake(bus.address(), {
                                       block("sdb1", "", 1, {filesystem({odd + std::string(1, '\0'), "/second"})}),
                                       block("sdb2", "", 1, {filesystem({})}),
                                   });
    ASSERT_TRUE(fake.running());
    fake.script(kDev + "sdb2", "Mount", {.value = "/media/sdb2"});
    BusConnection connection = connect();

    // sdb1 has two mount points and the first is the answer, with its trailing NUL removed and its
    // bytes unchanged although they are not UTF-8. Both calls ask for the listing, but the Mount
    // call is sent for sdb2 alone.
    EXPECT_EQ(mount_filesystem(connection, kDev + "sdb1"), odd);
    EXPECT_EQ(mount_filesystem(connection, kDev + "sdb2"), "/media/sdb2");

    std::vector<std::string> members;
    for (const SeenCall& c : fake.calls()) members.push_back(c.member + " " + c.path);
    EXPECT_EQ(members,
              (std::vector<std::string>{"GetManagedObjects /org/freedesktop/UDisks2",
                                        "GetManagedObjects /org/freedesktop/UDisks2", "Mount " + kDev + "sdb2"}));
}

TEST_F(Udisks, MountGoesOnWhenTheListingFailsAndRefusesInvalidPaths) {
    FakeUdisks fake(bus.address(), {});
    ASSERT_TRUE(fake.running());
    fake.fail_listing({"org.freedesktop.UDisks2.Error.Failed", "busy"});
    fake.script(kDev + "scripted", "Mount", {.value = "/media/s"});
    BusConnection connection = connect();
    EXPECT_EQ(mount_filesystem(connection, kDev + "scripted"), "/media/s");

    const std::string invalid_text = BusError::from_errno(-EINVAL).message;
    // Each of these breaks a rule of D-Bus object paths: no leading slash, a slash at the end, an
    // empty element, a '-' and no text at all. The expected reason is the text for EINVAL, taken
    // from from_errno so that the wordings agree.
    for (const std::string path : {"a/b", "/a/", "/a//b", "/a-b", ""}) {
        const auto before = fake.calls().size();
        EXPECT_EQ(mount_filesystem(connection, path),
                  std::unexpected(MountError{MountError::Kind::Other, invalid_text}))
            << path;
        EXPECT_EQ(unlock_encrypted(connection, path, "pw"),
                  std::unexpected(MountError{MountError::Kind::Other, invalid_text}))
            << path;
        EXPECT_FALSE(lock_encrypted(connection, path).has_value()) << path;
        // Only mount's own listing reached the service.
        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), before + 1) << path;
        EXPECT_EQ(calls.back().member, "GetManagedObjects");
    }

    const auto unknown = mount_filesystem(connection, "/org/freedesktop/UDisks2/block_devices/unknown");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, MountError::Kind::Other);
    EXPECT_NE(unknown.error().reason.find("/org/freedesktop/UDisks2/block_devices/unknown"), std::string::npos)
        << unknown.error().reason;
}

TEST_F(Udisks, CallsAllowInteractiveAuthorizationAndWaitWithoutLimit) {
    FakeUdisks fake(bus.address(), {});
    ASSERT_TRUE(fake.running());
    const std::string path = kDev + "scripted";
    fake.script(path, "Mount", {.value = "/media/late", .delay = 700ms});
    fake.script(path, "Unlock", {.value = kDev + "dm_2d0"});
    fake.script(path, "Lock", {});
    BusConnection connection = connect();
    // Mount's scripted reply takes 700 ms, seven times this limit, so mounting succeeds only if
    // the call does not use the connection's timeout. A user may need far longer to answer an
    // authorization prompt.
    ASSERT_TRUE(connection.set_method_call_timeout(100ms).has_value());

    EXPECT_EQ(mount_filesystem(connection, path), "/media/late");
    EXPECT_EQ(unlock_encrypted(connection, path, "pass wörd"), kDev + "dm_2d0");
    EXPECT_EQ(unlock_encrypted(connection, path, ""), kDev + "dm_2d0");
    EXPECT_TRUE(lock_encrypted(connection, path).has_value());

    std::vector<SeenCall> calls = fake.calls();
    std::erase_if(calls, [](const SeenCall& c) { return c.member == "GetManagedObjects"; });
    ASSERT_EQ(calls.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Mount", "a{sv}"}, {"Unlock", "sa{sv}"}, {"Unlock", "sa{sv}"}, {"Lock", "a{sv}"}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].member, expected[i].first);
        EXPECT_EQ(calls[i].signature, expected[i].second);
        EXPECT_TRUE(calls[i].interactive) << i;
        EXPECT_TRUE(calls[i].expects_reply) << i;
        EXPECT_TRUE(calls[i].auto_start) << i;
        EXPECT_EQ(calls[i].options, 0u) << i;
    }
    EXPECT_EQ(calls[1].first_string, "pass wörd");
    EXPECT_EQ(calls[2].first_string, "");

    // Lock returns the bus error as it came. The same error from an unlock would be a wrong
    // passphrase, but locking takes none, so nothing is classified.
    fake.script(path, "Lock", {.error = BusError{"org.freedesktop.UDisks2.Error.Failed", "Incorrect passphrase"}});
    EXPECT_EQ(lock_encrypted(connection, path),
              std::unexpected(BusError{"org.freedesktop.UDisks2.Error.Failed", "Incorrect passphrase"}));
}

TEST_F(Udisks, FailedCallsAreClassified) {
    FakeUdisks fake(bus.address(), {});
    ASSERT_TRUE(fake.running());
    const std::string path = kDev + "scripted";
    BusConnection connection = connect();
    using K = MountError::Kind;
    struct Case {
        BusError error;
        MountError unlock;
        MountError mount;
    };
    const std::string failed = "org.freedesktop.UDisks2.Error.Failed";
    // An unlock error is a wrong passphrase when its name is Failed and its text contains a known
    // phrase, with letter case compared: "incorrect password" matches, "incorrect Password" does
    // not. From Mount the same errors stay Other and keep their text. NotAuthorized with a
    // matching text is Other too, so the name counts as well. Dismissed and WrongPassphrase carry
    // no reason.
    const std::vector<Case> cases = {
        {{"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", "dismissed"}, {K::Dismissed, ""}, {K::Dismissed, ""}},
        {{failed, "Error unlocking: Incorrect passphrase."},
         {K::WrongPassphrase, ""},
         {K::Other, "Error unlocking: Incorrect passphrase."}},
        {{failed, "Operation not permitted"}, {K::WrongPassphrase, ""}, {K::Other, "Operation not permitted"}},
        {{failed, "x No key available y"}, {K::WrongPassphrase, ""}, {K::Other, "x No key available y"}},
        {{failed, "incorrect password"}, {K::WrongPassphrase, ""}, {K::Other, "incorrect password"}},
        {{failed, "incorrect Password"}, {K::Other, "incorrect Password"}, {K::Other, "incorrect Password"}},
        {{failed, "INCORRECT PASSPHRASE"}, {K::Other, "INCORRECT PASSPHRASE"}, {K::Other, "INCORRECT PASSPHRASE"}},
        {{"org.freedesktop.UDisks2.Error.NotAuthorized", "Incorrect passphrase"},
         {K::Other, "Incorrect passphrase"},
         {K::Other, "Incorrect passphrase"}},
        {{failed, ""}, {K::Other, ""}, {K::Other, ""}},
    };
    for (const Case& c : cases) {
        fake.script(path, "Unlock", {.error = c.error});
        fake.script(path, "Mount", {.error = c.error});
        EXPECT_EQ(unlock_encrypted(connection, path, "secret"), std::unexpected(c.unlock)) << c.error.message;
        EXPECT_EQ(mount_filesystem(connection, path), std::unexpected(c.mount)) << c.error.message;
        EXPECT_EQ(classify_unlock_error(c.error, true), c.unlock);
    }
    // Dismissal is recognised by the end of the error name, dot included, whatever the flag says.
    // Without the dot the name does not match and the kind is Other.
    EXPECT_EQ(classify_unlock_error({".NotAuthorizedDismissed", ""}, false).kind, K::Dismissed);
    EXPECT_EQ(classify_unlock_error({"NotAuthorizedDismissed", ""}, false).kind, K::Other);
}

TEST_F(Udisks, WithoutTheServiceTheBusErrorIsTheReason) {
    BusConnection connection = connect();
    const auto unlocked = unlock_encrypted(connection, kDev + "sdb1", "secret");
    ASSERT_FALSE(unlocked.has_value());
    EXPECT_EQ(unlocked.error().kind, MountError::Kind::Other);
    EXPECT_NE(unlocked.error().reason.find("org.freedesktop.UDisks2"), std::string::npos) << unlocked.error().reason;
    // A reason can end up in a message or a log, so the passphrase handed to the call must not
    // turn up in it.
    EXPECT_EQ(unlocked.error().reason.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace quillon_linux
