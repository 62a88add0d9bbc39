/*
 * Checks the way from a mount table's text to the answer whether a path lies on a network mount.
 * parse_mounts turns usable lines into a map from mount point to type and device, and path_key
 * gives paths that differ only in spelling one key. MountTableCache keeps the table for a while
 * and lets the nearest mount point decide. FakeMountTable supplies it with a table and a clock
 * that a test can change between questions.
 */
#include "fs/mounts.h"

#include <vector>

#include <gtest/gtest.h>

#include "fs/network_mount.h"
#include "fs/path_key.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

// The whole name has to match: a blank at either end or an added "2" makes it another type.
TEST(NetworkFsType, OnlyTheListedNamesIgnoringAsciiCase) {
    for (const char* name : {"nfs", "NFS4", "cifs", "smbfs", "smb3", "afpfs", "ftp", "webdav", "Fuse.SSHFS"})
        EXPECT_TRUE(is_network_fs_type(name)) << name;
    for (const char* name : {"smb2", "ceph", "9p", "fuse.gvfs", "", " nfs", "nfs ", "ext4", "fuse.sshfs2"})
        EXPECT_FALSE(is_network_fs_type(name)) << name;
}

// An escape is a backslash and three octal digits that fit in one byte. \040 is 32, a space, and
// \351 is 0xE9, but \400 would be 256 and stays as written, as does \04 at the end with only two
// digits.
TEST(UnescapeOctal, DecodesByteEscapesAndKeepsEverythingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"My\\040Disk", "My Disk"},
        {"tab\\011nl\\012", "tab\tnl\n"},
        {"back\\134slash", "back\\slash"},
        {"\\400", "\\400"},
        {"\\9", "\\9"},
        {"end\\04", "end\\04"},
        {"caf\\351", "caf\xE9"},  // a name in another encoding stays the byte it is
        {"\\", "\\"},
    };
    for (const auto& [escaped, bytes] : cases) EXPECT_EQ(unescape_octal(escaped), bytes) << escaped;
}

TEST(ParseMounts, FieldsAreUnescapedAndKeptAsBytes) {
    const MountMap mounts = parse_mounts(
        "/dev/sdb1 /media/user/My\\040Disk vfat rw 0 0\n"
        "/dev/sdc1 /media/user/caf\\351 ext4 rw 0 0\r\n"
        "short line\n"
        "\n"
        "\\134\\134srv\\134x\t/mnt/x  cifs rw\n");
    // Five lines give three entries, because the empty line and the one with two fields are
    // skipped.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts.at("/media/user/My Disk"), (MountEntry{"vfat", "/dev/sdb1"}));
    EXPECT_EQ(mounts.at("/media/user/caf\xE9"), (MountEntry{"ext4", "/dev/sdc1"}));
    EXPECT_EQ(mounts.at("/mnt/x"), (MountEntry{"cifs", "\\\\srv\\x"}));
}

TEST(ParseMounts, AutofsNeverHidesAMountAndTheLaterOrdinaryLineCounts) {
    EXPECT_EQ(
        parse_mounts("systemd-1 /mnt/nas autofs rw 0 0\n//nas/share /mnt/nas cifs rw 0 0\n").at("/mnt/nas").fs_type,
        "cifs");
    EXPECT_EQ(
        parse_mounts("//nas/share /mnt/nas cifs rw 0 0\nsystemd-1 /mnt/nas autofs rw 0 0\n").at("/mnt/nas").fs_type,
        "cifs");
    EXPECT_EQ(parse_mounts("a /m ext4 rw 0 0\nb /m/ xfs rw 0 0\n").at("/m"), (MountEntry{"xfs", "b"}));
}

TEST(ReadMounts, MissingTableIsEmptyAndARealTableIsRead) {
    testing::TempDir dir;
    EXPECT_TRUE(read_mounts(dir / "no-such-table").empty());
    testing::write_file(dir / "mounts", "/dev/sdb1 /media/user/My\\040Disk vfat rw 0 0\n");
    EXPECT_EQ(read_mounts(dir / "mounts").at("/media/user/My Disk").fs_type, "vfat");
    EXPECT_TRUE(read_mounts().contains("/"));
}

// A ".." is kept, since removing it together with the component before it would name another place
// when that component is a symbolic link.
TEST(PathKey, ComparesByComponents) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/", "/a/b"}, {"/a//b", "/a/b"}, {"/a/./b", "/a/b"},     {"/", "/"}, {"//", "/"},
        {"a/b", "a/b"},    {"./a", "a"},      {"/a/../b", "/a/../b"}, {"", ""},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(path_key(path), key) << path;
}

TEST(PathKey, FinalComponentAndParentPart) {
    struct Case {
        std::string path, name, parent;
    };
    const std::vector<Case> cases = {
        {"/tmp/cfg/settings.toml", "settings.toml", "/tmp/cfg"},
        {"settings.toml", "settings.toml", ""},
        {"/settings.toml", "settings.toml", "/"},
        {"a//b//", "b", "a"},
        {"/", "", ""},
        {"/a/..", "", "/a"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(final_component(c.path), c.name) << c.path;
        EXPECT_EQ(parent_part(c.path), c.parent) << c.path;
    }
}

struct FakeMountTable {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    int reads = 0;
    MountMap table = parse_mounts(
        "/dev/vda / ext4 rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
        "/dev/sdb1 /mnt/nfs/usb ext4 rw 0 0\n"
        "/dev/sdc1 /media/caf\\351 ext4 rw 0 0\n"
        "host:/share /media/caf\\351/nas nfs rw 0 0\n");

    // Both callbacks point into this object, so it must outlive the cache. The comma expression
    // counts the read and returns a copy of table, so later edits stay unseen until the next read.
    MountTableCache cache() {
        return MountTableCache([this] { return ++reads, table; }, [this] { return now; });
    }
};

// /mnt/nfs/usb is an ext4 disk mounted inside an NFS mount, so the longer mount point must win
// over /mnt/nfs. The path with the bytes EF BF BD is not the one with E9: the nearest mount it
// matches is /, which is ext4.
TEST(IsOnNetworkMount, NearestMountPointDecides) {
    FakeMountTable fake;
    MountTableCache cache = fake.cache();
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/mnt/nfs", true},
        {"/mnt/nfs/deep/file.txt", true},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=x/f", true},
        {"/mnt/nfs/usb/file", false},
        {"/home/user", false},
        {"/media/caf\xE9/nas/film.mkv", true},
        {"/media/caf\xEF\xBF\xBD/nas/film.mkv", false},
        {"relative/mnt/nfs", false},
    };
    for (const auto& [path, network] : cases) EXPECT_EQ(cache.is_on_network_mount(path), network) << path;
    EXPECT_FALSE(is_on_network_mount(MountMap{}, "/mnt/nfs"));
}

// The first read happens at 1000 s. At 1001.999 s the table is 1.999 s old and kept, and at
// 991.999 s the clock is behind the read. At 1003.999 s the age is 3.999 s, so the table is read
// again and the erased mount no longer counts.
TEST(IsOnNetworkMount, TableIsReadAgainOnlyAfterTwoSeconds) {
    FakeMountTable fake;
    MountTableCache cache = fake.cache();
    EXPECT_TRUE(cache.is_on_network_mount("/mnt/nfs/a"));
    EXPECT_EQ(fake.reads, 1);
    fake.table.erase("/mnt/nfs");
    fake.now += std::chrono::milliseconds(1999);
    EXPECT_TRUE(cache.is_on_network_mount("/mnt/nfs/a"));
    EXPECT_EQ(fake.reads, 1);
    fake.now -= std::chrono::seconds(10);  // a clock that went back keeps the table
    EXPECT_TRUE(cache.is_on_network_mount("/mnt/nfs/a"));
    EXPECT_EQ(fake.reads, 1);
    fake.now += std::chrono::seconds(12);
    EXPECT_FALSE(cache.is_on_network_mount("/mnt/nfs/a"));
    EXPECT_EQ(fake.reads, 2);
}

TEST(IsOnNetworkMount, SharedCacheReadsTheSystemTable) {
    EXPECT_FALSE(is_on_network_mount("/proc/self"));
}

}  // namespace
}  // namespace quillon::fs
