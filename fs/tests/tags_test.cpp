/*
 * Checks how file tags, kept in the extended attribute `user.xdg.tags`, are copied from one file
 * to another. `set_tags` and `tags_of` go straight to the system calls, so `copy_tags` is judged
 * by the bytes on disk and not by its own reading. The last test covers `mark_unsupported`, which
 * sorts out errors that mean a place has no such attributes.
 */
#include "fs/tags.h"

#include <sys/mount.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;

// Works on a link itself, not its target. The value has no closing NUL, so its length comes from
// the call. Nothing is returned for an absent attribute, nor for one above 1024 bytes.
std::optional<std::string> tags_of(const std::filesystem::path& path) {
    char buffer[1024];
    const ssize_t size = ::lgetxattr(path.c_str(), "user.xdg.tags", buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(size));
}

void set_tags(const std::filesystem::path& path, std::string_view value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.xdg.tags", value.data(), value.size(), 0), 0) << path;
}

TEST(CopyTags, CarriesTheExactBytes) {
    TempDir dir;
    write_file(dir / "source", "s");
    write_file(dir / "destination", "d");
    const std::string value = "work,,home,caf\xE9,";  // stored as found, not cleaned
    set_tags(dir / "source", value);
    ASSERT_TRUE(copy_tags(dir / "source", dir / "destination").has_value());
    EXPECT_EQ(tags_of(dir / "destination"), value);
}

// Copying from an untagged file is a success that does nothing; it does not clear the
// destination's tags.
TEST(CopyTags, UntaggedSourceLeavesTheDestinationAlone) {
    TempDir dir;
    write_file(dir / "source", "s");
    write_file(dir / "destination", "d");
    set_tags(dir / "destination", "kept");
    ASSERT_TRUE(copy_tags(dir / "source", dir / "destination").has_value());
    EXPECT_EQ(tags_of(dir / "destination"), "kept");
}

TEST(CopyTags, OtherFailuresAreReturned) {
    TempDir dir;
    write_file(dir / "source", "s");
    // The source needs a tag here, or there would be nothing to write and the missing destination
    // would go unnoticed.
    set_tags(dir / "source", "a");
    auto copied = copy_tags(dir / "source", dir / "missing");
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().kind, ErrorKind::NotFound);
    // A missing source must not be taken for an untagged one, which would succeed.
    copied = copy_tags(dir / "missing", dir / "source");
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().kind, ErrorKind::NotFound);
}

// ramfs keeps no user attributes, like vfat and many network file systems.
TEST(CopyTags, PlaceWithoutExtendedAttributesCountsAsSuccess) {
    TempDir dir;
    write_file(dir / "tagged", "t");
    set_tags(dir / "tagged", "work");
    std::filesystem::create_directory(dir / "ramfs");
    const auto outcome = testing::run_in_mount_namespace([&]() -> std::string {
        if (::mount("ramfs", (dir / "ramfs").c_str(), "ramfs", 0, nullptr) != 0) return "mount failed";
        write_file(dir / "ramfs/file", "f");
        // Confirms first that ramfs really refuses the attribute, since the copies below would
        // otherwise prove nothing. They then try it as destination and as source.
        if (::lsetxattr((dir / "ramfs/file").c_str(), "user.xdg.tags", "x", 1, 0) == 0)
            return "ramfs took a user attribute";
        if (auto copied = copy_tags(dir / "tagged", dir / "ramfs/file"); !copied) return "to: " + copied.error().text;
        if (auto copied = copy_tags(dir / "ramfs/file", dir / "tagged"); !copied) return "from: " + copied.error().text;
        if (tags_of(dir / "tagged") != "work") return "destination changed";
        return {};
    });
    if (!outcome) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*outcome, "");
}

TEST(MarkUnsupported, OnlyUnsupportedErrorsChangeKind) {
    EXPECT_EQ(mark_unsupported(SystemError::from_errno(EOPNOTSUPP)).kind, ErrorKind::Unsupported);
    EXPECT_EQ(mark_unsupported(SystemError::from_errno(ENOSYS)).kind, ErrorKind::Unsupported);
    // The kind is `Other`, so the change must come from the error number; number and text stay as
    // they were. EACCES below comes back wholly unchanged.
    SystemError numbered{ErrorKind::Other, EOPNOTSUPP, "Operation not supported (os error 95)"};
    EXPECT_EQ(mark_unsupported(numbered), (SystemError{ErrorKind::Unsupported, EOPNOTSUPP, numbered.text}));
    EXPECT_EQ(mark_unsupported(SystemError::from_errno(EACCES)), SystemError::from_errno(EACCES));
}

}  // namespace
}  // namespace quillon::fs
