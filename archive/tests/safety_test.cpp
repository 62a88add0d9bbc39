/*
 * Checks the rules that keep extracted members inside the staging folder: how names are cleaned,
 * which link targets are accepted, how links are made on disk and how modes and times are applied.
 * The first two are tables of plain strings; the Links tests work on a real staging folder made
 * for each test. Refusals are compared as whole ArchiveError values that carry the entry's name.
 * The last test covers how a read failure is worded with and without a password.
 */
#include "archive/safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/staging.h"
#include "archive/tests/archive_test_support.h"

namespace quillon::archive {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// "-" for a refusal, "" for nothing to write.
std::string sanitized(std::string_view name, BackslashSeparates backslash) {
    auto result = sanitize_entry_name(name, backslash);
    if (!result) {
        // The error must carry the name as it came in, not a cleaned form.
        EXPECT_EQ(result.error(), ArchiveError::outside_destination(std::string(name)));
        return "-";
    }
    // An accepted name may still be empty, as for "./", which leaves no path to write.
    return result->value_or("");
}

// "a/../b" is refused although it would stay inside: any ".." part is enough. A drive prefix
// counts only at the start, so "x/C:" is kept. A backslash is an ordinary character unless the
// caller says it separates, and then the result uses "/". The name with a zero byte needs its
// explicit length, or the test would only see "a".
TEST(SanitizeEntryName, KeepsPlainNamesAndRefusesEveryWayOut) {
    using B = BackslashSeparates;
    const std::vector<std::tuple<std::string, B, std::string>> cases = {
        {"a/./b", B::No, "a/b"},
        {"a//b", B::No, "a/b"},
        {"./a/b", B::No, "a/b"},
        {"dir/", B::No, "dir"},
        {"", B::No, ""},
        {".", B::No, ""},
        {"./", B::No, ""},
        {"../a", B::No, "-"},
        {"a/../b", B::No, "-"},
        {"/etc/x", B::No, "-"},
        {"C:/x", B::No, "-"},
        {"x/C:", B::No, "x/C:"},
        {":/x", B::No, ":/x"},
        {"a\\b", B::No, "a\\b"},
        {"a\\b", B::Yes, "a/b"},
        {"\\x", B::Yes, "-"},
        {"C:\\x", B::Yes, "-"},
        {"a\\..\\b", B::Yes, "-"},
        {std::string("a\0b", 3), B::No, "-"},
        {"caf\xE9", B::No, "caf\xE9"},
    };
    for (const auto& [name, backslash, expected] : cases) EXPECT_EQ(sanitized(name, backslash), expected) << name;
}

// The allowed climb is the number of folders above the link: "a/b/l" may go up twice, and a third
// ".." leaves the root. A ".." after a name is refused even when the path would stay inside, while
// "." parts do not count, so "./../x/./y" passes for "a/l".
TEST(CheckLinkTarget, ClimbsOnlyAtTheStartAndNeverPastTheStagingFolder) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"a/b/l", "../../x", true},
        {"a/b/l", "../../../x", false},
        {"a/b/l", "x/../y", false},
        {"l", "./x", true},
        {"l", "../x", false},
        {"l", "/etc/passwd", false},
        {"l", "C:/x", false},
        {"l", "C:x", true},
        {"l", ":", false},
        {"l", "", false},
        {"a/l", "..", true},
        {"a/l", "./../x/./y", true},
        {"l", std::string("x\0", 2), false},
    };
    for (const auto& [link, target, accepted] : cases) {
        auto checked = check_link_target(link, target);
        EXPECT_EQ(checked.has_value(), accepted) << link << " -> " << target;
        if (!checked) {
            EXPECT_EQ(checked.error(), ArchiveError::outside_destination(link));
        }
    }
}

// Gives each test its own staging folder. dir_ must be declared before guard_, since members are
// built in that order and guard_ needs its path; it is also destroyed after guard_.
class Links : public ::testing::Test {
protected:
    Links() : guard_(std::move(*create_staging_folder(dir_.path(), "a.tar"))) {}
    const std::filesystem::path& root() const { return guard_.staging(); }

    TempDir dir_;
    StagingGuard guard_;
};

TEST_F(Links, HardLinksComeFirstAndPointOnlyAtWrittenFiles) {
    write_file(root() / "data.txt", "payload");
    write_file(root() / "h", "replaced by the link");
    // The symbolic link stands first in the list, yet the hard links must be made before it. "sub"
    // and "deep" do not exist beforehand, so the call has to create them, and the file already at
    // "h" gives way to the hard link.
    auto made = create_links(root(), {{LinkKind::Symbolic, "sub/s", "../data.txt"},
                                      {LinkKind::Hard, "h", "data.txt"},
                                      {LinkKind::Hard, "deep/h2", "data.txt"}});
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(read_file(root() / "h"), "payload");
    EXPECT_EQ(read_file(root() / "deep/h2"), "payload");
    EXPECT_EQ(read_file(root() / "sub/s"), "payload");
    EXPECT_EQ(std::filesystem::read_symlink(root() / "sub/s"), "../data.txt");

    // A hard link to a member that became a symbolic link: the link does not exist yet
    // when hard links are made, and would not be a regular file if it did.
    EXPECT_EQ(create_links(root(), {{LinkKind::Symbolic, "s2", "data.txt"}, {LinkKind::Hard, "h3", "s2"}}).error(),
              ArchiveError::outside_destination("h3"));
    // "sub/s" does exist by now, from the first call, but it is a symbolic link and so no valid
    // target for a hard link.
    EXPECT_EQ(create_links(root(), {{LinkKind::Hard, "h4", "sub/s"}}).error(), ArchiveError::outside_destination("h4"));
    EXPECT_EQ(create_links(root(), {{LinkKind::Hard, "h5", "missing"}}).error(),
              ArchiveError::outside_destination("h5"));
}

TEST_F(Links, ASymbolicLinkNeverTakesATakenPlaceNorLeaves) {
    write_file(root() / "taken", "file");
    EXPECT_EQ(create_links(root(), {{LinkKind::Symbolic, "taken", "x"}}).error(),
              ArchiveError::outside_destination("taken"));
    EXPECT_EQ(read_file(root() / "taken"), "file");
    EXPECT_EQ(create_links(root(), {{LinkKind::Symbolic, "l", "../../etc/passwd"}}).error(),
              ArchiveError::outside_destination("l"));
    // Links are made one after another: a later link cannot use an earlier one as a door.
    ASSERT_TRUE(create_links(root(), {{LinkKind::Symbolic, "up", "."}}));
    EXPECT_EQ(create_links(root(), {{LinkKind::Symbolic, "up/x", "y"}}).error().kind,
              ArchiveErrorKind::OutsideDestination);
}

// Files come before folders, and a folder comes after the folders within it, since later changes
// inside a folder could alter its time. Modes are adjusted: 040500 ends as 0700, so the owner can
// still write there, and 0104755 ends as 0755, without the set-user-ID bit.
TEST_F(Links, MetadataIsAppliedDeepestFilesFirstWithSafeModes) {
    std::vector<MemberMetadata> records;
    const auto record = [](std::string name, bool folder, std::uint32_t mode) {
        MemberMetadata m;
        m.name = std::move(name);
        m.is_folder = folder;
        m.has_mode = true;
        m.mode = mode;
        m.mtime_secs = 1'000'000'000;
        m.mtime_nanos = 5;
        return m;
    };
    records.push_back(record("a", true, 040500));
    records.push_back(record("a/b", true, 040755));
    records.push_back(record("a/b/c.txt", false, 0104755));
    records.push_back(record("a/d.txt", false, 0100600));
    auto order = records;
    sort_metadata(order);
    std::vector<std::string> names;
    for (const auto& r : order) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a/b/c.txt", "a/d.txt", "a/b", "a"}));

    write_file(root() / "a/b/c.txt", "c");
    write_file(root() / "a/d.txt", "d");
    // The link points to a/d.txt and its record asks for mode 0777. That file must still have 0600
    // afterwards, which shows that the link was not followed.
    ASSERT_EQ(::symlink("a/d.txt", (root() / "l").c_str()), 0);
    records.push_back(record("l", false, 0100777));
    // A record without a file must not stop the others from being applied.
    records.push_back(record("missing", false, 0100777));
    apply_entry_metadata(root(), records);

    struct stat st {};
    ASSERT_EQ(::lstat((root() / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
    ASSERT_EQ(::lstat((root() / "a/b/c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::lstat((root() / "a/d.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat((root() / "l").c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, 1'000'000'000);  // links are left as made
}

TEST(MemberReadError, BlamesThePasswordOnlyWhenOneWasGiven) {
    const auto failure = ReadError::make(ReadErrorKind::InvalidData, "Invalid checksum");
    EXPECT_EQ(member_read_error(true, failure), ArchiveError::wrong_password());
    // The same failure counts as damage when no password was given, and the reader's own text is
    // kept in the message.
    EXPECT_EQ(member_read_error(false, failure).message(), "The archive is damaged: Invalid checksum");
    EXPECT_EQ(damaged_from_io(failure), ArchiveError::damaged("Invalid checksum"));
}

}  // namespace
}  // namespace quillon::archive
