/*
 * Checks how system facts are read: graphics cards, gvfs mounts, fstab lines and file tags. Pure
 * parsers are tested with tables of cases, while code that reads files is pointed at small trees
 * below the fixture's temporary root. Tests that depend on an environment variable go through
 * handed_to_child, so their expectations run in a child process. The tag tests use real extended
 * attributes where the file system has them and tables of failing calls for the refusals.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/network_path.h"
#include "linux/fstab.h"
#include "linux/gpu_driver.h"
#include "linux/gvfs.h"
#include "linux/tags.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace stdfs = std::filesystem;
using testing::FakeSystemTest;

void put(const stdfs::path& path, std::string_view text) {
    stdfs::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the code under test opens it.
    std::ofstream(path, std::ios::binary) << text;
}

using SystemFacts = FakeSystemTest;

// --- GPU driver choice ---

void add_card(const stdfs::path& drm, const std::string& card, std::string_view vendor,
              std::string_view status = "active\n") {
    put(drm / card / "device/vendor", vendor);
    // An empty status leaves the file out, which stands for a card without power information. An
    // empty vendor still creates an empty vendor file.
    if (!status.empty()) put(drm / card / "device/power/runtime_status", status);
}

TEST_F(SystemFacts, DetectsCardsInNameOrderAndReadsTheirVendors) {
    const stdfs::path drm = root / "drm";
    add_card(drm, "card2", "0x10de\n");
    add_card(drm, "card10", "8086", "suspended\n");
    add_card(drm, "card0", "0X1002");
    add_card(drm, "card3", "x8086");
    add_card(drm, "card4", "");
    add_card(drm, "card5", "0x123456789");
    add_card(drm, "card0-DP-1", "0x8086");
    add_card(drm, "renderD128", "0x8086");
    add_card(drm, "card", "0x8086");
    add_card(drm, "card6", "0xabcd", "");
    // The order is that of the names as text: card0, card10, card2, card6. Prefix "0x" or "0X" is
    // optional, and only the "suspended" card gets true; card6, without a status file, counts as
    // awake. Dropped are card3 to card5 for their vendor text (a stray "x", nothing, nine digits),
    // and the connector, the render node and the bare "card" for their names.
    const std::vector<GpuDevice> expected = {{0x1002, false}, {0x8086, true}, {0x10de, false}, {0xabcd, false}};
    EXPECT_EQ(detect_gpus(drm), expected);
    EXPECT_TRUE(detect_gpus(root / "missing").empty());
}

TEST(GpuDriverChoice, FollowsTheAwakeVendors) {
    const GpuDevice intel{0x8086, false}, nvidia{0x10de, false}, virtio{0x1af4, false}, vmware{0x15ad, false},
        arm{0x13b5, false}, qualcomm{0x5143, false}, unknown{0x1234, false};
    const std::string nv = "*nvidia*,*nouveau*,*nvk*";
    const std::string mesa = kMesaEglVendorFile;
    struct Case {
        std::vector<GpuDevice> devices;
        bool mesa_file;
        GpuDriverChoice expected;
    };
    // Sleeping cards are left out, so Intel with a sleeping NVIDIA card is treated as Intel alone.
    // Patterns follow the order of the devices and appear once per vendor. An awake vendor that
    // isn't known makes the whole choice empty, as do a list with no awake card and an empty list.
    // The Mesa file is named only if it is present and no NVIDIA card is awake. For virtio and
    // VMware "*lvp*" moves into the first list, so the second stays unset.
    const Case cases[] = {
        {{intel, {0x10de, true}}, true, {"*intel*", "*lvp*", mesa}},
        {{intel, nvidia}, true, {"*intel*," + nv, "*lvp*", std::nullopt}},
        {{virtio}, true, {"*virtio*,*gfxstream*,*lvp*", std::nullopt, mesa}},
        {{virtio, vmware}, false, {"*virtio*,*gfxstream*,*lvp*", std::nullopt, std::nullopt}},
        {{intel, intel}, false, {"*intel*", "*lvp*", std::nullopt}},
        {{arm, qualcomm}, false, {"*panfrost*,*panvk*,*turnip*,*broadcom*,*v3dv*", "*lvp*", std::nullopt}},
        {{nvidia, intel}, true, {nv + ",*intel*", "*lvp*", std::nullopt}},
        {{intel, unknown}, true, {}},
        {{{0x1234, true}, intel}, true, {"*intel*", "*lvp*", mesa}},
        {{{0x8086, true}, {0x10de, true}}, true, {}},
        {{}, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(driver_globs(c.devices, c.mesa_file), c.expected) << c.devices.size();
}

// --- gvfs ---

TEST(Gvfs, ReadsMountNames) {
    struct Case {
        std::string_view name;
        std::optional<GvfsMount> mount;
    };
    // The list is split at commas before percent-decoding, so "n%2Cas" stays one value and becomes
    // "n,as". Where both host and server appear, the later one wins, and pieces that are empty or
    // lack "=" are skipped. An empty share counts as absent while an empty user is kept as "".
    // ssl=true changes dav to davs but leaves ftp alone. A mount without a server, an unknown type
    // or a type in capitals gives nothing.
    const Case cases[] = {
        {"smb-share:server=nas,share=media,user=guest", GvfsMount{"smb", "nas", "media", "guest"}},
        {"smb-server:server=nas", GvfsMount{"smb", "nas", std::nullopt, std::nullopt}},
        {"dav:host=example,ssl=true,prefix=%2Fdav", GvfsMount{"davs", "example", std::nullopt, std::nullopt}},
        {"dav:host=example,ssl=false", GvfsMount{"dav", "example", std::nullopt, std::nullopt}},
        {"ftp:host=files,ssl=true", GvfsMount{"ftp", "files", std::nullopt, std::nullopt}},
        {"afp-volume:host=mac,volume=Data", GvfsMount{"afp", "mac", "Data", std::nullopt}},
        {"smb-share:server=nas,share=", GvfsMount{"smb", "nas", std::nullopt, std::nullopt}},
        {"sftp:host=a,server=b,,junk,user=", GvfsMount{"sftp", "b", std::nullopt, ""}},
        {"smb-share:server=n%2Cas,share=My%20Files", GvfsMount{"smb", "n,as", "My Files", std::nullopt}},
        {"sftp:host=box,share=x", GvfsMount{"sftp", "box", std::nullopt, std::nullopt}},
        {"smb-share:share=media", std::nullopt},
        {"sftp:host=", std::nullopt},
        {"SMB-SHARE:server=nas", std::nullopt},
        {"mtp:host=phone", std::nullopt},
        {"no-colon", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_gvfs_mount_name(c.name), c.mount) << c.name;
}

TEST(Gvfs, PercentDecodesToLossyText) {
    // Hex digits of either case decode. Escapes that are incomplete or not hex stay as written,
    // and "+" is no blank. Decoded bytes that aren't valid UTF-8 turn into U+FFFD, so "%FF" gives
    // the three bytes EF BF BD.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a%2Cb", "a,b"},        {"%41%4a", "AJ"}, {"100%zz", "100%zz"}, {"%C3%A9", "\xC3\xA9"},
        {"%FF", "\xEF\xBF\xBD"}, {"a+b", "a+b"},   {"50%", "50%"},       {"%4", "%4"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(percent_decode(text), expected) << text;
}

TEST(Gvfs, TellsMountFoldersByTheirNameAndParent) {
    // The direct parent has to be called gvfs, wherever it lies, and the name itself has to parse.
    // A folder inside a mount, the gvfs folder itself and a name that isn't UTF-8 are therefore no
    // mounts.
    EXPECT_TRUE(gvfs_mount_of("/run/user/1000/gvfs/sftp:host=box"));
    EXPECT_TRUE(gvfs_mount_of("/tmp/gvfs/sftp:host=box"));
    EXPECT_FALSE(gvfs_mount_of("/run/user/1000/gvfs/sftp:host=box/docs"));
    EXPECT_FALSE(gvfs_mount_of("/run/user/1000/gvfs"));
    EXPECT_FALSE(gvfs_mount_of("/tmp/gvfs/not-a-mount"));
    EXPECT_FALSE(gvfs_mount_of("/tmp/gvfs/sftp:host=\xFF"));
}

TEST_F(SystemFacts, ListsMountFoldersInByteOrder) {
    const stdfs::path gvfs = root / "run/gvfs";
    for (const char* name : {"sftp:host=box", "dav:host=web,ssl=true", "other", "mtp:host=phone",
                             "smb-share:server=nas,share=b", "smb-share:server=nas,share=a"}) {
        stdfs::create_directories(gvfs / name);
    }
    const auto mounts = list_gvfs_mounts(gvfs);
    std::vector<std::string> names;
    for (const auto& m : mounts) names.push_back(m.path.filename().string());
    // "other" and the mtp folder exist on disk but are left out, because their names don't parse
    // as supported mounts.
    EXPECT_EQ(names, (std::vector<std::string>{"dav:host=web,ssl=true", "sftp:host=box", "smb-share:server=nas,share=a",
                                               "smb-share:server=nas,share=b"}));
    EXPECT_EQ(mounts[0].mount.protocol, "davs");
    EXPECT_EQ(mounts[0].path, gvfs / "dav:host=web,ssl=true");

    std::vector<std::string> walked;
    gvfs_mount_names(gvfs, [&](std::string_view name) { walked.emplace_back(name); });
    // Sorted here because the walk promises no order of its own; the set of names must still equal
    // the list's.
    std::ranges::sort(walked);
    EXPECT_EQ(walked, names);
    EXPECT_TRUE(list_gvfs_mounts(root / "missing").empty());
}

TEST_F(SystemFacts, GvfsRootFollowsTheRuntimeFolder) {
    // The parent returns here with the child's verdict. Only the child, which was started with the
    // variable set, reaches the expectation.
    if (handed_to_child({.env = {{"XDG_RUNTIME_DIR", "/run/user/1000"}}})) return;
    EXPECT_EQ(gvfs_root(), stdfs::path("/run/user/1000/gvfs"));
}

TEST_F(SystemFacts, NoRuntimeFolderMeansNoGvfsRoot) {
    if (handed_to_child({.env = {{"XDG_RUNTIME_DIR", ""}}})) return;
    EXPECT_EQ(gvfs_root(), std::nullopt);
    if (handed_to_child({.env = {{"XDG_RUNTIME_DIR", std::nullopt}}})) return;
}

// --- fstab ---

TEST(Fstab, SplitsNetworkPaths) {
    // Everything below the share is cut off, so "//nas/media/sub" leads to the share itself.
    EXPECT_EQ(quillon::split_network_path("//nas/media/sub", false), "smb://nas/media");
    EXPECT_EQ(quillon::split_network_path("//nas/media", true), std::nullopt);
    // A share needs both a server and a share name after two slashes; the NFS form and a device
    // path aren't split.
    for (const char* source : {"//nas", "//nas/", "///media", "nas:/export", "/dev/sda1"}) {
        EXPECT_EQ(quillon::split_network_path(source, false), std::nullopt) << source;
    }
    // The overload for drive entries looks at the kind too: the same source text gives a link for
    // an fstab entry and nothing for an unmounted file system.
    EXPECT_EQ(split_network_path(DriveListEntry{"/mnt/m", "m", "//nas/m", DriveListKind::FstabNetwork}), "smb://nas/m");
    EXPECT_EQ(split_network_path(DriveListEntry{"/x", "x", "//nas/m", DriveListKind::UnmountedFilesystem}),
              std::nullopt);
}

TEST(Fstab, KeepsNetworkLinesWithUsableMountPoints) {
    struct Case {
        std::string_view line;
        std::optional<FstabEntry> entry;
    };
    // The last field tells whether a plain user may mount the entry: the options "user" and
    // "users" grant it, while "user=guest" is a different option and doesn't. A local type such as
    // ext4 counts as network only with _netdev. The escape \351 is octal for 3*64 + 5*8 + 1 = 233,
    // the byte E9. The root, /boot and folders below /boot are refused, but /bootstrap is not, so
    // whole path components are compared.
    const Case cases[] = {
        {"//nas/media /mnt/media cifs user,noauto 0 0", FstabEntry{"//nas/media", "/mnt/media", true}},
        {"  //nas/media\t/mnt/media  cifs  noauto,user=guest", FstabEntry{"//nas/media", "/mnt/media", false}},
        {"nas:/export /mnt/export nfs", FstabEntry{"nas:/export", "/mnt/export", false}},
        {"/dev/sda1 /data ext4 defaults,_netdev,user", FstabEntry{"/dev/sda1", "/data", true}},
        {"/dev/sda1 /mnt/caf\\351 ext4 _netdev,users", FstabEntry{"/dev/sda1", "/mnt/caf\xE9", true}},
        {"//nas/a /bootstrap cifs user", FstabEntry{"//nas/a", "/bootstrap", true}},
        {"/dev/sda1 /data ext4 defaults,user", std::nullopt},
        {"//nas/a / cifs user", std::nullopt},
        {"//nas/a /boot cifs user", std::nullopt},
        {"//nas/a /boot/efi cifs user", std::nullopt},
        {"//nas/a mnt/a cifs user", std::nullopt},
        {"//nas/a /mnt/a", std::nullopt},
        {"", std::nullopt},
        {"   # //nas/a /mnt/a cifs user", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_fstab_line(c.line), c.entry) << c.line;
}

TEST_F(SystemFacts, OffersOnlySharesTheUserCanMountNow) {
    put(root / "fstab",
        "# shares\n"
        "//nas/media /mnt/media cifs user,noauto 0 0\r\n"
        "//nas/music /mnt/music cifs noauto 0 0\n"
        "//nas/auto /mnt/auto cifs noauto 0 0\n"
        "//nas/busy /mnt/busy cifs user 0 0\n"
        "//nas/photos /mnt/photos/ cifs user 0 0\n"
        "/dev/sda1 /mnt/caf\\351 ext4 defaults,_netdev,user\n");
    put(root / "mounts",
        "systemd-1 /mnt/auto autofs rw 0 0\n"
        "//nas/busy /mnt/busy cifs rw 0 0\n");
    const stdfs::path gvfs = root / "gvfs";
    stdfs::create_directories(gvfs / "smb-share:server=nas,share=photos");
    stdfs::create_directories(gvfs / "smb-share:server=NAS,share=media");

    // Media passes although its line ends in \r\n, and the gvfs mount of "NAS" doesn't hide it
    // because the server's case differs. Music drops out for lack of "user". Auto lacks it too,
    // but an autofs entry waits at its mount point, so it is offered. Busy is already mounted, and
    // photos is already open through gvfs.
    const std::vector<DriveListEntry> expected = {
        {"/mnt/media", "media", "//nas/media", DriveListKind::FstabNetwork},
        {"/mnt/auto", "auto", "//nas/auto", DriveListKind::FstabNetwork},
        {"/mnt/caf\xE9", "caf\xE9", "/dev/sda1", DriveListKind::FstabNetwork},
    };
    EXPECT_EQ(read_fstab({root / "fstab", root / "mounts", gvfs}), expected);

    // Nothing to read: no entries; no mount table: nothing counts as mounted.
    EXPECT_TRUE(read_fstab({root / "none", root / "mounts", gvfs}).empty());
    // Without the two tables busy and photos come back, and auto goes because no autofs entry
    // speaks for it: media, busy, photos and the \351 entry make four.
    EXPECT_EQ(read_fstab({root / "fstab", root / "none", root / "no-gvfs"}).size(), 4u);
}

// --- tags ---

class Tags : public FakeSystemTest {
protected:
    void SetUp() override {
        // The base has to run first, since it creates root.
        FakeSystemTest::SetUp();
        item = root / "item";
        put(item, "x");
        // The probe uses an attribute of its own, so the item still starts without tags. Skipping
        // in SetUp keeps the test body from running on a file system that can't store user
        // attributes.
        if (::lsetxattr(item.c_str(), "user.probe", "1", 1, 0) != 0) {
            GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
        }
    }

    // Writes raw bytes past write_tags, so that a test can plant text which write_tags would have
    // changed.
    void store(const stdfs::path& path, std::string_view value) {
        ASSERT_EQ(::lsetxattr(path.c_str(), "user.xdg.tags", value.data(), value.size(), 0), 0);
    }

    std::optional<std::string> stored(const stdfs::path& path) {
        char buffer[256];
        // A missing attribute and any other failure both read as nothing, as does a value above
        // 256 bytes, which the call refuses with ERANGE. Test values have to stay within that
        // size.
        const ssize_t size = ::lgetxattr(path.c_str(), "user.xdg.tags", buffer, sizeof buffer);
        if (size < 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(size));
    }

    static std::vector<std::string> names(const std::vector<Tag>& tags) {
        std::vector<std::string> out;
        for (const Tag& tag : tags) out.push_back(tag.name);
        return out;
    }

    stdfs::path item;
};

TEST_F(Tags, ReadsAndWritesTheAttribute) {
    // No attribute means no tags, which is a successful read and not an error.
    EXPECT_EQ(read_tags(item), std::vector<Tag>{});
    store(item, ",work,,home,work,");
    EXPECT_EQ(names(*read_tags(item)), (std::vector<std::string>{"work", "home"}));
    EXPECT_EQ((*read_tags(item))[0].color, quillon::TagColor::none);
    store(item, "caf\xE9");
    EXPECT_EQ(names(*read_tags(item)), std::vector<std::string>{"caf\xEF\xBF\xBD"});

    // Commas separate tags, so the one in "a,b" is removed and "ab" is stored. "Work" and "work"
    // are different tags, and the second "Work" is dropped although its color differs. The
    // attribute holds names only.
    ASSERT_TRUE(write_tags(item, {{"Work", quillon::TagColor::red}, {"work", {}}, {"a,b", {}}, {"Work", {}}}));
    EXPECT_EQ(stored(item), "Work,work,ab");

    // Nothing is left of ",," without its commas, so the attribute is removed instead of being
    // stored empty. The empty write after it then succeeds with no attribute there.
    ASSERT_TRUE(write_tags(item, {{",,", {}}}));
    EXPECT_EQ(stored(item), std::nullopt);
    EXPECT_TRUE(write_tags(item, {}));
}

TEST_F(Tags, PiecesKeepTheirStoredBytes) {
    store(item, "caf\xE9,,caf\xE8,caf\xE9,Work");
    EXPECT_EQ(names(*read_tag_pieces(item)), (std::vector<std::string>{"caf\xE9", "caf\xE8", "Work"}));
    // As text the two pieces read alike and are one tag.
    EXPECT_EQ(names(*read_tags(item)), (std::vector<std::string>{"caf\xEF\xBF\xBD", "Work"}));
    // Writing the pieces back keeps E9 and E8 apart. Had the text from read_tags been written
    // instead, both names would have become one and their bytes would be lost.
    ASSERT_TRUE(write_tags(item, *read_tag_pieces(item)));
    EXPECT_EQ(stored(item), "caf\xE9,caf\xE8,Work");
    EXPECT_EQ(read_tag_pieces(root / "missing").error().kind, ErrorKind::NotFound);
}

TEST_F(Tags, ALinkIsItsOwnItem) {
    store(item, "work");
    const stdfs::path link = root / "link";
    stdfs::create_symlink(item, link);
    EXPECT_EQ(read_tags(link), std::vector<Tag>{});
    // Linux allows user attributes only on regular files and folders, so a write to the link
    // itself has to fail. The item's unchanged "work" shows that the write didn't follow the link.
    const auto written = write_tags(link, {{"home", {}}});
    EXPECT_FALSE(written);
    EXPECT_EQ(stored(item), "work");
    EXPECT_FALSE(read_tags(root / "missing"));
}

// A file system without extended attributes, as each of its refusals reads.
template <int Errno>
const XattrCalls& refusing_calls() {
    // The lambdas have to convert to plain function pointers and so can't capture; the error
    // number comes in as a template parameter instead. Each number gets its own static table,
    // which keeps the returned reference valid for the whole run.
    static const XattrCalls calls{
        [](const char*, const char*, void*, size_t) -> ssize_t { return errno = Errno, -1; },
        [](const char*, const char*, const void*, size_t, int) { return errno = Errno, -1; },
        [](const char*, const char*) { return errno = Errno, -1; },
    };
    return calls;
}

TEST_F(Tags, APlaceWithoutAttributesIsUnsupported) {
    // Both numbers have to lead to the same Unsupported error, for reading, for writing and for
    // the empty write, which takes the removal path.
    for (const XattrCalls* calls : {&refusing_calls<EOPNOTSUPP>(), &refusing_calls<ENOSYS>()}) {
        const auto read = read_tags(item, *calls);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, ErrorKind::Unsupported);
        const auto written = write_tags(item, {{"a", {}}}, *calls);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, ErrorKind::Unsupported);
        EXPECT_EQ(write_tags(item, {}, *calls).error().kind, ErrorKind::Unsupported);
    }
    // EACCES is a refusal for this item and has to stay distinct from a place that has no
    // attributes at all.
    const auto denied = read_tags(item, refusing_calls<EACCES>());
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind, ErrorKind::PermissionDenied);
    // Removing an attribute that is already gone succeeds.
    EXPECT_TRUE(write_tags(item, {}, refusing_calls<ENODATA>()));
}

}  // namespace
}  // namespace quillon_linux
