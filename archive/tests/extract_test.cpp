#include "archive/extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/tests/archive_test_support.h"
#include "archive/tests/zip_test_support.h"
#include "archive/zip.h"
#include "fs/system_calls.h"

namespace quillon::archive {
namespace {

using testing::build_zip;
using testing::read_file;
using testing::run_program;
using testing::sample_data;
using testing::tar_end;
using testing::tar_file;
using testing::tar_header;
using testing::TempDir;
using testing::write_file;
using testing::zip_file;
using testing::zip_folder;
using testing::zip_symlink;
using testing::ZipSpec;

// Every name below `folder`, as relative paths in order.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

mode_t process_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

ExtractOptions password(std::string text) {
    ExtractOptions options;
    options.password = std::move(text);
    return options;
}

ExtractOptions skipping_check(bool skip) {
    ExtractOptions options;
    options.skip_expansion_check = skip;
    return options;
}

ExtractSeams archive_size_seam(std::uint64_t size) {
    ExtractSeams seams;
    seams.archive_size = size;
    return seams;
}

ExtractSeams after_member_seam(std::function<void(const std::filesystem::path&, std::string_view)> hook) {
    ExtractSeams seams;
    seams.after_zip_member = std::move(hook);
    return seams;
}

ExtractSeams placing_seam(std::function<void(const std::filesystem::path&)> hook) {
    ExtractSeams seams;
    seams.before_placing = std::move(hook);
    return seams;
}

// Restores the ordinary run after a test that set seams.
struct SeamsReset {
    ~SeamsReset() { set_extract_seams({}); }
};

class Extract : public ::testing::Test {
protected:
    std::filesystem::path zip(std::string_view name, const std::vector<ZipSpec>& members, bool with_end = true) {
        write_file(src_ / name, build_zip(members, with_end));
        return src_ / name;
    }

    // A tar archive of `bytes`, gzip-compressed.
    std::filesystem::path tar_gz(std::string_view name, std::string_view bytes) {
        write_file(src_ / "plain.tar", bytes);
        EXPECT_TRUE(run_program(src_.path(), {"gzip", "-c", "plain.tar"}, src_ / name));
        std::filesystem::remove(src_ / "plain.tar");
        return src_ / name;
    }

    std::expected<ExtractOutcome, ArchiveError> extract(const std::filesystem::path& archive,
                                                        ExtractOptions options = {}) {
        progress_.bytes_done = 0;
        progress_.bytes_total = 0;
        progress_.items_done = 0;
        return extract_archive(archive, dest_.path(), options, progress_, cancel_);
    }

    std::vector<std::string> dest_names() const { return names_in(dest_.path()); }

    TempDir src_;
    TempDir dest_;
    ExtractProgress progress_;
    std::atomic<bool> cancel_{false};
    SeamsReset reset_;
};

TEST_F(Extract, RefusalsComeBeforeAnythingIsWritten) {
    write_file(src_ / "x.zip", "just some text, no archive at all\n");
    auto text = extract(src_ / "x.zip");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "This isn't a valid archive");
    EXPECT_TRUE(dest_names().empty());

    const auto good = zip("good.zip", {zip_file("a.txt", "a")});
    cancel_ = true;
    auto cancelled = extract(good);
    cancel_ = false;
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), ArchiveError::cancelled());
    EXPECT_TRUE(dest_names().empty());

    // A 7z archive whose start header fails its CRC.
    write_file(src_ / "set.7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(100, '\0'));
    auto seven = extract(src_ / "set.7z");
    ASSERT_FALSE(seven);
    EXPECT_EQ(seven.error().kind, ArchiveErrorKind::Damaged);
    EXPECT_TRUE(dest_names().empty());

    // The unprivileged child reads the archive and reaches the folder.
    ::chmod(src_.path().c_str(), 0755);
    ::chmod(good.c_str(), 0644);
    ::chmod(dest_.path().c_str(), 0755);
    const auto locked = dest_ / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    const std::string failure = fs::testing::run_unprivileged([&]() -> std::string {
        ExtractProgress progress;
        std::atomic<bool> cancel{false};
        auto result = extract_archive(good, locked, {}, progress, cancel);
        if (result) return "extracted into a folder it cannot write";
        if (result.error().message() != "Can't write in " + locked.native()) return result.error().message();
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(names_in(locked).empty());

    // Without a destination the archive's own folder takes the result.
    ExtractProgress progress;
    auto beside = extract_archive(good, std::nullopt, {}, progress, cancel_);
    ASSERT_TRUE(beside) << beside.error().message();
    EXPECT_EQ(beside->path, src_ / "a.txt");
}

TEST_F(Extract, DeclaredSizesAgainstTheArchiveSize) {
    // Two members that together declare 20,000,000,000 bytes and hold a few.
    auto first = zip_file("one.bin", "first", zip::kMethodStored);
    first.size = 12'000'000'000;
    auto second = zip_file("two.bin", "second", zip::kMethodStored);
    second.size = 8'000'000'000;
    const auto bomb = zip("bomb.zip", {first, second});

    struct Case {
        std::uint64_t archive_size;
        bool skip;
        bool refused;
    };
    for (const auto& c : {Case{10'000'000, false, true}, Case{30'000'000, false, false}, Case{10'000'000, true, false},
                          Case{30'000'000, true, false}}) {
        SCOPED_TRACE(c.archive_size);
        set_extract_seams(archive_size_seam(c.archive_size));
        auto result = extract(bomb, skipping_check(c.skip));
        if (c.refused) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), ArchiveError::suspicious_ratio(2000));
            EXPECT_EQ(result.error().message(), "This archive expands 2000 times its size, which is suspicious");
            EXPECT_TRUE(dest_names().empty());
            EXPECT_EQ(progress_.items_done.load(), 0u);
        } else {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(progress_.bytes_total.load(), 20'000'000'000u);
            std::filesystem::remove_all(result->path);
        }
    }

    // Exactly 10,000,000,000 declared is never refused, whatever the archive's size.
    auto exact = zip_file("exact.bin", "x", zip::kMethodStored);
    exact.size = 10'000'000'000;
    set_extract_seams(archive_size_seam(1));
    auto result = extract(zip("exact.zip", {exact}));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->path, dest_ / "exact.bin");
}

TEST_F(Extract, ResultNames) {
    struct Case {
        std::string archive;
        std::vector<ZipSpec> members;
        std::string first;
        std::string second;
    };
    const std::vector<Case> cases = {
        {"photos.zip", {zip_folder("photos/"), zip_file("photos/a.jpg", "a")}, "photos", "photos 2"},
        {"photos.zip", {zip_file("report.pdf", "pdf")}, "report.pdf", "report 2.pdf"},
        {"photos.zip", {zip_file("a.jpg", "a"), zip_file("b.jpg", "b")}, "photos", "photos 2"},
        {"photos.zip", {}, "photos", "photos 2"},
        {"dots.zip", {zip_file(".bashrc", "alias")}, ".bashrc", ".bashrc 2"},
        {"Archive.Name.ZIP", {zip_file("x", "1"), zip_file("y", "2")}, "Archive.Name", "Archive.Name 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto archive = zip(c.archive, c.members);
        auto first = extract(archive);
        ASSERT_TRUE(first) << first.error().message();
        EXPECT_EQ(first->path, dest_ / c.first);
        auto second = extract(archive);
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_EQ(second->path, dest_ / c.second);
        if (std::filesystem::is_directory(first->path)) {
            EXPECT_EQ(names_in(first->path), names_in(second->path));
        }
        std::filesystem::remove_all(first->path);
        std::filesystem::remove_all(second->path);
    }
    EXPECT_TRUE(dest_names().empty());

    // The same for the tar family.
    const auto both = tar_gz("photos.tar.gz", tar_header("a/", '5', 0, {}, 0755) + tar_file("b.txt", "b") + tar_end());
    auto folder = extract(both);
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(folder->path, dest_ / "photos");
    EXPECT_EQ(names_in(folder->path), (std::vector<std::string>{"a", "b.txt"}));

    const auto only = tar_gz("photos.tar.gz", tar_header("a/", '5', 0, {}, 0755) + tar_end());
    auto a = extract(only);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->path, dest_ / "a");
    auto a2 = extract(only);
    ASSERT_TRUE(a2) << a2.error().message();
    EXPECT_EQ(a2->path, dest_ / "a 2");
}

TEST_F(Extract, PasswordsAndMethods) {
    const std::string content = sample_data(300'000, 3);
    // A zip without encrypted members takes no notice of a password.
    const auto plain =
        zip("plain.zip", {zip_file("x.txt", content, zip::kMethodXz), zip_file("y.txt", content, zip::kMethodZstd)});
    auto ignored = extract(plain, password("whatever"));
    ASSERT_TRUE(ignored) << ignored.error().message();
    EXPECT_TRUE(read_file(ignored->path / "x.txt") == content);
    EXPECT_TRUE(read_file(ignored->path / "y.txt") == content);

    auto unknown = zip_file("m.bin", "data", zip::kMethodStored);
    unknown.method = 98;
    auto method = extract(zip("method.zip", {zip_file("ok", "fine"), unknown}));
    ASSERT_FALSE(method);
    EXPECT_EQ(method.error().message(), "Not supported: zip compression method 98");

    auto cut = extract(zip("cut.zip", {zip_file("a", content)}, false));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "The archive ends early. It's probably an unfinished download");
    EXPECT_EQ(dest_names(), (std::vector<std::string>{"plain", "plain/x.txt", "plain/y.txt"}));

    if (::access("/usr/bin/7zz", X_OK) != 0) GTEST_SKIP() << "7zz is not installed";
    write_file(src_ / "in/data.bin", content);
    write_file(src_ / "in/note.txt", "note");
    for (const std::string method : {"ZipCrypto", "AES256"}) {
        SCOPED_TRACE(method);
        const auto archive = src_ / (method + ".zip");
        ASSERT_TRUE(run_program(src_ / "in",
                                {"7zz", "a", "-tzip", "-bd", "-psecret", "-mem=" + method, "-mm=Deflate64",
                                 archive.native(), "data.bin", "note.txt"},
                                src_ / "7zz.log"));
        auto none = extract(archive);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error(), ArchiveError::needs_password());
        auto wrong = extract(archive, password("not it"));
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error(), ArchiveError::wrong_password());
        EXPECT_EQ(dest_names(), (std::vector<std::string>{"plain", "plain/x.txt", "plain/y.txt"}));
        if (method == "ZipCrypto") {
            // One wrong password in 256 passes ZipCrypto's check byte; the data then goes
            // wrong while it is read, which is the same wrong password.
            auto opened = ZipArchive::open(archive);
            ASSERT_TRUE(opened);
            std::string lucky;
            for (int n = 0; n < 100'000 && lucky.empty(); ++n) {
                const std::string guess = "guess " + std::to_string(n);
                if (opened->open_member(0, guess)) lucky = guess;
            }
            ASSERT_FALSE(lucky.empty());
            auto late = extract(archive, password(lucky));
            ASSERT_FALSE(late);
            EXPECT_EQ(late.error(), ArchiveError::wrong_password());
        }
        auto right = extract(archive, password("secret"));
        ASSERT_TRUE(right) << right.error().message();
        EXPECT_TRUE(read_file(right->path / "data.bin") == content);
        EXPECT_EQ(read_file(right->path / "note.txt"), "note");
        std::filesystem::remove_all(right->path);
    }
}

TEST_F(Extract, MembersFoldersLinksAndModes) {
    auto dir_without_mode = zip_folder("dir/", 0);
    auto folder_mode_file = zip_file("looks-like-a-folder", "file after all", zip::kMethodStored);
    folder_mode_file.external = 040755u << 16;
    auto private_file = zip_file("dir/secret", "s");
    private_file.external = 0100600u << 16;
    const auto archive = zip("mixed.zip", {dir_without_mode, folder_mode_file, private_file, zip_file("same", "first"),
                                           zip_file("same", "second one"), zip_symlink("dir/link", "secret")});
    auto result = extract(archive);
    ASSERT_TRUE(result) << result.error().message();
    const auto& root = result->path;
    EXPECT_EQ(root, dest_ / "mixed");
    EXPECT_EQ(names_in(root),
              (std::vector<std::string>{"dir", "dir/link", "dir/secret", "looks-like-a-folder", "same"}));
    EXPECT_TRUE(std::filesystem::is_directory(root / "dir"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "looks-like-a-folder"));
    EXPECT_EQ(read_file(root / "same"), "second one");
    EXPECT_EQ(std::filesystem::read_symlink(root / "dir/link"), "secret");
    EXPECT_EQ(mode_of(root / "dir/secret"), 0600u);
    // The result that was the staging folder has the mode of any new folder.
    EXPECT_EQ(mode_of(root), 0777u & ~process_umask());
    EXPECT_EQ(progress_.bytes_total.load(), 1u + 14u + 5u + 10u);
    EXPECT_EQ(result->items, 5u);
    EXPECT_EQ(result->bytes, 1u + 14u + 10u);
    EXPECT_TRUE(result->skipped.empty());
    // DOS times are read as UTC.
    struct stat st {};
    ASSERT_EQ(::stat((root / "same").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1'704'110'400);  // 2024-01-01 12:00:00 UTC

    for (const auto& bad :
         {std::vector<ZipSpec>{zip_file("../evil", "x")}, std::vector<ZipSpec>{zip_file("C:\\evil", "x")},
          std::vector<ZipSpec>{zip_symlink("l", "../../etc/passwd")},
          std::vector<ZipSpec>{zip_symlink("l", "/etc"), zip_file("l/x", "through the link")}}) {
        auto refused = extract(zip("bad.zip", bad));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ArchiveErrorKind::OutsideDestination) << refused.error().message();
    }
    EXPECT_EQ(dest_names().size(), names_in(root).size() + 1);
}

TEST_F(Extract, NamesThatDifferInCaseOnAFileSystemThatIgnoresIt) {
    const std::string big_a = sample_data(6'000'000, 1);
    const std::string big_b = sample_data(6'000'001, 2);
    const auto archive = zip("case.zip", {zip_file("Notes.txt", big_a), zip_file("notes.txt", big_b)});
    const auto outcome =
        fs::testing::with_case_insensitive_mount(dest_.path(), [&](const std::filesystem::path& mount) -> std::string {
            ExtractSeams seams;
            seams.zip_pool_width = 2;
            set_extract_seams(seams);
            ExtractProgress progress;
            std::atomic<bool> cancel{false};
            auto result = extract_archive(archive, mount, {}, progress, cancel);
            if (!result) return result.error().message();
            const auto names = names_in(result->path);
            if (names.size() != 1) return "expected one file";
            const std::string got = read_file(result->path / names[0]);
            if (got != big_a && got != big_b) return "the file is neither member";
            // Met at the same moment, the later one is left out and listed; one after the
            // other, the later one replaces the first.
            if (!result->skipped.empty()) {
                if (result->skipped.size() != 1 || result->skipped[0].reason != "another entry has the same name")
                    return "unexpected left-out list";
                if (result->items != 1) return "a left-out member counted as made";
            } else if (result->items != 2) {
                return "two members written one after the other count as two";
            }
            if (progress.items_done.load() != 2) return "both members count as done";
            return {};
        });
    if (!outcome) GTEST_SKIP() << "no file system that ignores case can be mounted here";
    EXPECT_EQ(*outcome, "");
}

TEST_F(Extract, EndingsCancelTruncationAndTakenNames) {
    const auto archive = zip("three.zip", {zip_file("a", "1"), zip_file("b", "22"), zip_file("c", "333")});
    {
        // A cancel after the last member still wins.
        std::atomic<int> written{0};
        set_extract_seams(after_member_seam([&](const std::filesystem::path&, std::string_view) {
            if (++written == 3) cancel_ = true;
        }));
        auto result = extract(archive);
        cancel_ = false;
        set_extract_seams({});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ArchiveError::cancelled());
        EXPECT_EQ(written.load(), 3);
        EXPECT_TRUE(dest_names().empty());
    }
    {
        // While members are written the staging folder is its owner's alone.
        std::mutex mutex;
        std::vector<mode_t> modes;
        // An item that appears at the chosen name before the move stays as it is.
        auto seams = after_member_seam([&](const std::filesystem::path& staging, std::string_view) {
            std::lock_guard lock(mutex);
            modes.push_back(mode_of(staging));
        });
        seams.before_placing = [&](const std::filesystem::path& target) {
            if (target == dest_ / "three") std::filesystem::create_directory(target);
        };
        set_extract_seams(seams);
        auto result = extract(archive);
        set_extract_seams({});
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->path, dest_ / "three 2");
        EXPECT_TRUE(std::filesystem::is_empty(dest_ / "three"));
        EXPECT_EQ(names_in(result->path), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(modes, (std::vector<mode_t>{0700, 0700, 0700}));
        std::filesystem::remove_all(dest_ / "three");
        std::filesystem::remove_all(dest_ / "three 2");
    }
    {
        // The same for a single file.
        set_extract_seams(placing_seam([&](const std::filesystem::path& target) {
            if (target == dest_ / "report.pdf") write_file(target, "mine");
        }));
        auto result = extract(zip("one.zip", {zip_file("report.pdf", "theirs")}));
        set_extract_seams({});
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->path, dest_ / "report 2.pdf");
        EXPECT_EQ(read_file(dest_ / "report.pdf"), "mine");
        EXPECT_EQ(read_file(dest_ / "report 2.pdf"), "theirs");
        std::filesystem::remove(dest_ / "report.pdf");
        std::filesystem::remove(dest_ / "report 2.pdf");
    }

    // A tar.gz cut after three complete files keeps them for the user.
    const std::string files = tar_file("f1", std::string(600, '1')) + tar_file("f2", std::string(700, '2')) +
                              tar_file("f3", std::string(800, '3'));
    const std::string fourth = tar_file("f4", std::string(5000, '4'));
    auto cut = extract(tar_gz("cut.tar.gz", files + fourth.substr(0, 2000)));
    ASSERT_FALSE(cut);
    ASSERT_EQ(cut.error().kind, ArchiveErrorKind::Truncated);
    ASSERT_TRUE(cut.error().recovered);
    EXPECT_EQ(cut.error().recovered->items, 3u);
    const auto kept = cut.error().recovered->staging;
    EXPECT_EQ(kept.parent_path(), dest_.path());
    EXPECT_EQ(names_in(kept), (std::vector<std::string>{"f1", "f2", "f3"}));
    std::filesystem::remove_all(kept);

    auto early = extract(tar_gz("early.tar.gz", files.substr(0, 700)));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), ArchiveError::truncated());
    EXPECT_TRUE(dest_names().empty());
}

// The flushes an extraction asks for through the system-call table, in order: which call,
// the folder it was given, and whether the result had been given its name by then.
struct Flush {
    std::string call;
    std::string folder;
    bool placed = false;
};
std::vector<Flush> flushes;
bool result_placed = false;

std::string folder_of_fd(int fd) {
    char target[4096];
    const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return std::string(target, got < 0 ? 0 : static_cast<std::size_t>(got));
}

int recording_syncfs(int fd) {
    flushes.push_back({"syncfs", folder_of_fd(fd), result_placed});
    return ::syncfs(fd);
}

int recording_fsync(int fd) {
    flushes.push_back({"fsync", folder_of_fd(fd), result_placed});
    return ::fsync(fd);
}

TEST_F(Extract, EverythingIsOnTheDiskBeforeItTakesARealName) {
    const std::string folder = std::filesystem::canonical(dest_.path()).native();
    const fs::ScopedSystemCall syncfs_seam(&fs::SystemCalls::syncfs, &recording_syncfs);
    const fs::ScopedSystemCall fsync_seam(&fs::SystemCalls::fsync, &recording_fsync);
    set_extract_seams(placing_seam([](const std::filesystem::path&) { result_placed = true; }));
    const auto one = zip("one.zip", {zip_file("report.pdf", "pages")});
    const auto two = zip("two.zip", {zip_file("a", "1"), zip_folder("inner/"), zip_file("inner/b", "22")});
    for (const auto& archive : {one, two}) {
        SCOPED_TRACE(archive.filename().native());
        flushes.clear();
        result_placed = false;
        auto result = extract(archive);
        ASSERT_TRUE(result) << result.error().message();
        ASSERT_EQ(flushes.size(), 2u);
        EXPECT_EQ(flushes[0].call, "syncfs");
        EXPECT_TRUE(
            flushes[0].folder.starts_with(folder + "/." + archive.filename().native() + std::string(kPartialMarker)))
            << "the staging folder, " << flushes[0].folder;
        EXPECT_FALSE(flushes[0].placed) << "before the rename";
        EXPECT_EQ(flushes[1].call, "fsync");
        EXPECT_EQ(flushes[1].folder, folder);
        EXPECT_TRUE(flushes[1].placed) << "the destination after it";
        std::filesystem::remove_all(result->path);
    }

    // A flush that fails fails the extraction, and nothing takes a name.
    const fs::ScopedSystemCall failing(
        &fs::SystemCalls::syncfs, +[](int) {
            errno = EIO;
            return -1;
        });
    auto failed = extract(two);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ArchiveErrorKind::Io);
    EXPECT_TRUE(dest_names().empty());
}

}  // namespace
}  // namespace quillon::archive
