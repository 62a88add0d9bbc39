/*
 * Runs write_output_file, free_output_path and write_at_free_name against real files in a
 * temporary folder, checking both the result and the names left behind. A write goes through a
 * partial file beside the target, which is then published under the final name by hard link or,
 * where links are refused, by rename. Two seams steer this: a hook that runs just before
 * publishing, and a replacement for the linkat system call. Hooks capture locals of a test by
 * reference, so they must be cleared before the next one.
 */
#include "tools/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::read_file;
using fs::testing::TempDir;
using fs::testing::write_file;

// Entries are listed without being followed, hidden ones included, so a leftover partial file or a
// dangling link shows up.
std::set<std::string> names_in(const stdfs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Has the parameters of linkat so that it can replace it, and fails with EPERM, as Linux does on a
// file system without hard links.
int refuse_link(int, const char*, int, const char*, int) {
    errno = EPERM;
    return -1;
}

class OutputTest : public ::testing::Test {
protected:
    // Fixes the mask so that the mode check does not depend on the calling shell: 0666 & ~022
    // gives the expected 0644.
    void SetUp() override { old_umask_ = ::umask(022); }
    // Runs after a failed ASSERT too, so neither the hook, whose captures die with the test body,
    // nor the changed mask reaches the next test.
    void TearDown() override {
        set_output_publish_hook({});
        ::umask(old_umask_);
    }

    TempDir dir_;
    mode_t old_umask_ = 0;
};

TEST_F(OutputTest, writes_a_new_file_and_leaves_only_the_target) {
    const std::string content(3 * 1024 * 1024 + 1, 'q');
    ASSERT_TRUE(write_output_file(dir_ / "picture.webp", content).has_value());
    EXPECT_EQ(read_file(dir_ / "picture.webp"), content);
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"picture.webp"});
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "picture.webp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // One link means the partial name is gone; after publishing by hard link the count is 2 until
    // that name is removed.
    EXPECT_EQ(st.st_nlink, 1u);

    ASSERT_TRUE(write_output_file(dir_ / "empty.txt", "").has_value());
    EXPECT_EQ(stdfs::file_size(dir_ / "empty.txt"), 0u);
}

TEST_F(OutputTest, a_taken_name_is_refused_before_anything_is_written) {
    write_file(dir_ / "file", "old");
    stdfs::create_directory(dir_ / "folder");
    // exists() follows links and would call this name free, so the refusal has to rest on the
    // entry itself.
    stdfs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    for (const char* name : {"file", "folder", "dangling"}) {
        const auto written = write_output_file(dir_ / name, "new");
        ASSERT_FALSE(written.has_value()) << name;
        EXPECT_EQ(written.error().kind, ErrorKind::AlreadyExists);
        EXPECT_EQ(written.error().text, "the target already exists");
    }
    EXPECT_EQ(read_file(dir_ / "file"), "old");
    EXPECT_FALSE(stdfs::exists(dir_ / "nowhere"));
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"file", "folder", "dangling"}));
}

TEST_F(OutputTest, a_folder_that_cannot_take_the_file_gives_the_system_error_and_no_partial) {
    const auto missing = write_output_file(dir_ / "no-such-folder/out.png", "x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

    // The closed folder may be entered but not written to; its parent gets 0755 so that an
    // unprivileged caller can reach it.
    stdfs::create_directory(dir_ / "closed");
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "closed").c_str(), 0555);
    // Root ignores permission bits, hence the unprivileged run. The callback returns an empty
    // string for the expected error and a description for anything else.
    EXPECT_EQ(fs::testing::run_unprivileged([&] {
                  const auto written = write_output_file(dir_ / "closed/out.png", "x");
                  return !written && written.error().text == "Permission denied (os error 13)"
                             ? std::string()
                             : "unexpected " + (written ? std::string("success") : written.error().text);
              }),
              "");
    EXPECT_TRUE(names_in(dir_ / "closed").empty());
}

TEST_F(OutputTest, without_hard_links_the_file_is_published_by_a_rename) {
    fs::ScopedSystemCall no_links(&fs::SystemCalls::linkat, &refuse_link);
    ASSERT_TRUE(write_output_file(dir_ / "out.pdf", "document").has_value());
    EXPECT_EQ(read_file(dir_ / "out.pdf"), "document");
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"out.pdf"});
}

TEST_F(OutputTest, a_target_made_meanwhile_stays_untouched_and_the_call_fails) {
    // The first round publishes by hard link, the second, with linkat refused, by rename. A plain
    // rename replaces an existing target, so the fallback has to refuse one as linkat would.
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard link" : "rename");
        const stdfs::path target = dir_ / (links ? "a.jpg" : "b.jpg");
        // Creates the target after write_output_file has found the name free, when its early check
        // can no longer help.
        set_output_publish_hook([&](const stdfs::path& about_to_publish) {
            EXPECT_EQ(about_to_publish, target);
            write_file(target, "theirs");
        });
        std::optional<fs::ScopedSystemCall<decltype(fs::SystemCalls::linkat)>> no_links;
        if (!links) no_links.emplace(&fs::SystemCalls::linkat, &refuse_link);
        const auto written = write_output_file(target, "ours");
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind, ErrorKind::AlreadyExists);
        EXPECT_EQ(read_file(target), "theirs");
    }
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(OutputTest, a_link_planted_at_the_partial_name_is_not_followed) {
    write_file(dir_ / "victim", "precious");
    // An open that followed this link would overwrite victim. The write has to pass over the name,
    // leave the link in place and still succeed.
    stdfs::create_symlink(dir_ / "victim", dir_ / ".out.png.quillon-partial");
    ASSERT_TRUE(write_output_file(dir_ / "out.png", "new picture").has_value());
    EXPECT_EQ(read_file(dir_ / "out.png"), "new picture");
    EXPECT_EQ(read_file(dir_ / "victim"), "precious");
    EXPECT_TRUE(stdfs::is_symlink(dir_ / ".out.png.quillon-partial"));
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"victim", ".out.png.quillon-partial", "out.png"}));
}

TEST_F(OutputTest, a_partial_file_left_by_a_crash_is_swept) {
    const stdfs::path partial = dir_ / ".out.png.quillon-partial";
    // 16 bytes against the 5 of the new content, so reusing the file without truncating it would
    // leave a visible tail.
    write_file(partial, "stale and longer");
    struct stat made {};
    ASSERT_EQ(::lstat(partial.c_str(), &made), 0);
    const std::optional<fs::PartialOwner> self = fs::PartialOwner::current();
    ASSERT_TRUE(self);
    // The pid and start ticks are those of this running process and would describe a live owner,
    // so the first field has to tell that the owner is gone.
    const fs::PartialOwner earlier_boot{"00000000-0000-0000-0000-000000000000", self->pid, self->start_ticks};
    ASSERT_TRUE(fs::write_partial_owner(partial, made, earlier_boot));

    ASSERT_TRUE(write_output_file(dir_ / "out.png", "fresh").has_value());
    EXPECT_EQ(read_file(dir_ / "out.png"), "fresh");
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"out.png"});
}

TEST_F(OutputTest, files_of_the_users_under_partial_names_stay_and_the_write_takes_a_free_one) {
    // Unlike the swept partial, these have no owner record written for them, so they count as the
    // user's and the write moves on to number 3.
    write_file(dir_ / ".out.png.quillon-partial", "the user's first");
    write_file(dir_ / ".out.png.2.quillon-partial", "the user's second");
    std::optional<stdfs::path> partial_seen;
    set_output_publish_hook([&](const stdfs::path&) {
        for (const std::string& name : names_in(dir_.path()))
            if (name == ".out.png.3.quillon-partial") partial_seen = dir_ / name;
    });
    ASSERT_TRUE(write_output_file(dir_ / "out.png", "fresh").has_value());
    EXPECT_EQ(partial_seen, dir_ / ".out.png.3.quillon-partial");
    EXPECT_EQ(read_file(dir_ / "out.png"), "fresh");
    EXPECT_EQ(read_file(dir_ / ".out.png.quillon-partial"), "the user's first");
    EXPECT_EQ(read_file(dir_ / ".out.png.2.quillon-partial"), "the user's second");
    EXPECT_EQ(names_in(dir_.path()),
              (std::set<std::string>{".out.png.quillon-partial", ".out.png.2.quillon-partial", "out.png"}));

    // Every name held: nothing is written and nothing removed.
    for (int n = 3; n <= kPartialNameAttempts; ++n)
        write_file(dir_ / (".out.png." + std::to_string(n) + ".quillon-partial"), "held");
    // With the old target still there, the call would stop at the taken name and never look for a
    // partial one.
    stdfs::remove(dir_ / "out.png");
    const auto written = write_output_file(dir_ / "out.png", "fresh");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, kNoPartialNameText);
    EXPECT_FALSE(stdfs::exists(dir_ / "out.png"));
    // The plain name, number 2 and the numbers from 3 to kPartialNameAttempts make exactly this
    // many files, so a new or lost file changes the count.
    EXPECT_EQ(names_in(dir_.path()).size(), static_cast<std::size_t>(kPartialNameAttempts));
    EXPECT_EQ(read_file(dir_ / ".out.png.quillon-partial"), "the user's first");
}

TEST_F(OutputTest, free_names_count_up_from_two_and_any_entry_takes_a_name) {
    EXPECT_EQ(free_output_path(dir_.path(), "report", "docx"), dir_ / "report.docx");
    write_file(dir_ / "report.docx", "");
    EXPECT_EQ(free_output_path(dir_.path(), "report", "docx"), dir_ / "report 2.docx");
    stdfs::create_symlink("nowhere", dir_ / "report 2.docx");
    stdfs::create_directory(dir_ / "report 3.docx");
    EXPECT_EQ(free_output_path(dir_.path(), "report", "docx"), dir_ / "report 4.docx");
    // A dotted stem keeps its dots.
    EXPECT_EQ(free_output_path(dir_.path(), "notes.final", "html"), dir_ / "notes.final.html");
}

TEST_F(OutputTest, a_name_taken_meanwhile_moves_the_write_on_at_most_eight_times) {
    std::vector<stdfs::path> tried;
    // Plays a rival who takes the name in each attempt before number free_at. With 3, a.png and a
    // 2.png are lost and the third attempt succeeds; with 100, none of the eight allowed attempts
    // does.
    const auto taken_until = [&](std::size_t free_at) {
        tried.clear();
        return write_at_free_name(dir_.path(), "a", "png",
                                  [&](const stdfs::path& target) -> std::expected<void, ToolError> {
                                      tried.push_back(target);
                                      // Taken between the choice of the name and the write.
                                      if (tried.size() < free_at) write_file(target, "someone else's");
                                      auto written = write_output_file(target, "mine");
                                      // from_io carries the AlreadyExists error on, the failure
                                      // that makes write_at_free_name choose another name.
                                      if (!written) return std::unexpected(ToolError::from_io(written.error()));
                                      return {};
                                  });
    };
    const auto third = taken_until(3);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(*third, dir_ / "a 3.png");
    EXPECT_EQ(read_file(dir_ / "a 3.png"), "mine");
    EXPECT_EQ(tried, (std::vector<stdfs::path>{dir_ / "a.png", dir_ / "a 2.png", dir_ / "a 3.png"}));

    const auto never = taken_until(100);
    ASSERT_FALSE(never.has_value());
    EXPECT_EQ(never.error().text(), kNoFreeNameText);
    EXPECT_EQ(tried.size(), 8u);

    // Any other failure ends it at once, as it came.
    const auto refused = write_at_free_name(dir_.path(), "b", "png", [&](const stdfs::path&) {
        return std::expected<void, ToolError>(std::unexpected(ToolError::failed("the encoder failed")));
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the encoder failed");
}

}  // namespace
}  // namespace quillon::tools
