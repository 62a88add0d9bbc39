#include "archive/staging.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/detect.h"
#include "archive/tests/archive_test_support.h"
#include "fs/system_calls.h"

namespace quillon::archive {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Clock = std::chrono::system_clock;

bool is_there(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

void set_mtime(const std::filesystem::path& path, Clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {secs.count(), static_cast<long>(std::chrono::nanoseconds(since - secs).count())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class FixedClock {
public:
    explicit FixedClock(Clock::time_point now) {
        set_partial_clock([now] { return now; });
    }
    ~FixedClock() { set_partial_clock(nullptr); }
};

TEST(PartialName, CarriesTheMarkerTheProcessAndTheTime) {
    {
        FixedClock clock(Clock::time_point(1'700'000'000s + 42ns));
        EXPECT_EQ(partial_name("probe"),
                  ".probe.quillon-partial-" + std::to_string(::getpid()) + "-1700000000000000042");
    }
    {
        FixedClock clock(Clock::time_point(-5s));
        EXPECT_TRUE(partial_name("x").ends_with("-0"));
    }
    // An archive name near the limit still leaves room for the marker.
    const std::string label(250, 'n');
    const std::string name = partial_name(label);
    EXPECT_LE(name.size(), 255u);
    EXPECT_NE(name.find(kPartialMarker), std::string::npos);
}

TEST(ProbeDestination, LeavesNothingAndRefusesAMissingFolder) {
    TempDir dir;
    ASSERT_TRUE(probe_destination(dir.path()));
    EXPECT_TRUE(list_folder(dir.path())->empty());
    auto missing = probe_destination(dir / "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Can't write in " + (dir / "gone").string());

    ::chmod(dir.path().c_str(), 0555);
    const std::string result = fs::testing::run_unprivileged([&] {
        auto probed = probe_destination(dir.path());
        return !probed && probed.error() == ArchiveError::cant_write(dir.path()) ? "" : "probe was not refused";
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, "");
}

TEST(RemoveStalePartials, RemovesOnlyHiddenMarkedLeftoversOlderThanADay) {
    TempDir dir;
    const Clock::time_point now(1'800'000'000s);
    const auto marked = [](std::string_view label) { return "." + std::string(label) + ".quillon-partial-1-2"; };
    struct Leftover {
        std::string name;
        Clock::time_point mtime;
        bool folder;
        bool stays;
    };
    const std::vector<Leftover> leftovers = {
        {marked("day"), now - 86'400s, false, true},
        {marked("older"), now - 86'400s - 1ns, false, false},
        {marked("tree"), now - 90'000s, true, false},
        {marked("future"), now + 1'000'000s, false, true},
        {"plain.quillon-partial-1-2", now - 900'000s, false, true},
        {".hidden-without-marker", now - 900'000s, false, true},
        {"caf\xE9" + marked("x"), now - 900'000s, false, true},
    };
    for (const auto& leftover : leftovers) {
        if (leftover.folder) {
            write_file(dir / leftover.name / "inner" / "f", "x");
        } else {
            write_file(dir / leftover.name, "x");
        }
        set_mtime(dir / leftover.name, leftover.mtime);
    }
    // A link left behind goes as a link; what it points at stays.
    write_file(dir / "keep" / "target", "precious");
    ASSERT_EQ(::symlink((dir / "keep").c_str(), (dir / marked("link")).c_str()), 0);
    set_mtime(dir / marked("link"), now - 200'000s);

    FixedClock clock(now);
    remove_stale_partials(dir.path());
    for (const auto& leftover : leftovers) EXPECT_EQ(is_there(dir / leftover.name), leftover.stays) << leftover.name;
    EXPECT_FALSE(is_there(dir / marked("link")));
    EXPECT_EQ(read_file(dir / "keep" / "target"), "precious");
    remove_stale_partials(dir / "missing");  // silent
}

// Listing reads that fail the first `failing` times they are asked for, then read.
int failing_reads = 0;
long flaky_getdents(int fd, void* buffer, std::size_t size) {
    if (failing_reads > 0) {
        --failing_reads;
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

TEST(RemoveStalePartials, AReadThatFailsIsSkippedAndCounted) {
    const auto now = Clock::now();
    const fs::ScopedSystemCall seam(&fs::SystemCalls::getdents64, &flaky_getdents);
    struct Case {
        int failing;
        std::size_t counted;
        bool removed;
    };
    // Fewer failures in a row than the tries: the listing reads on past them. As many:
    // the folder cannot be read, and the cleanup ends without a word.
    for (const Case c : {Case{1, 1, true}, Case{fs::kListingReadTries - 1, fs::kListingReadTries - 1u, true},
                         Case{fs::kListingReadTries, fs::kListingReadTries, false}}) {
        SCOPED_TRACE(c.failing);
        TempDir dir;
        const std::string stale = ".old.quillon-partial-1-2";
        write_file(dir / stale / "inner", "x");
        set_mtime(dir / stale, now - 200'000s);
        FixedClock clock(now);
        failing_reads = c.failing;
        EXPECT_EQ(remove_stale_partials(dir.path()), c.counted);
        EXPECT_EQ(is_there(dir / stale), !c.removed);
    }
    failing_reads = 0;
}

TEST(StagingFolder, IsPrivateAndRemovedUnlessKept) {
    TempDir dir;
    std::filesystem::path staging;
    {
        auto guard = create_staging_folder(dir.path(), "/x/photos.tar.gz");
        ASSERT_TRUE(guard);
        staging = guard->staging();
        EXPECT_EQ(guard->label(), "photos.tar.gz");
        EXPECT_TRUE(plain_file_name(staging)->starts_with(".photos.tar.gz.quillon-partial-"));
        EXPECT_EQ(mode_of(staging), 0700u);
        write_file(staging / "a" / "b", "data");
    }
    EXPECT_FALSE(is_there(staging));
    {
        auto guard = create_staging_folder(dir.path(), "/x/caf\xE9.tar");
        ASSERT_TRUE(guard);
        EXPECT_EQ(guard->label(), "archive");
        guard->keep();
        staging = guard->staging();
    }
    EXPECT_TRUE(is_there(staging));
    auto missing = create_staging_folder(dir / "gone", "/x/a.tar");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ArchiveErrorKind::Io);
}

class InsideStaging : public ::testing::Test {
protected:
    InsideStaging() : guard_(std::move(*create_staging_folder(dir_.path(), "a.tar"))) {}
    const std::filesystem::path& root() const { return guard_.staging(); }

    TempDir dir_;
    StagingGuard guard_;
};

TEST_F(InsideStaging, FoldersAreMadeLevelByLevelNeverThroughALink) {
    auto made = make_dirs_within(root(), "a/b/c");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, root() / "a/b/c");
    EXPECT_TRUE(std::filesystem::is_directory(root() / "a/b/c"));
    EXPECT_TRUE(make_dirs_within(root(), "a/b"));

    write_file(root() / "file", "x");
    EXPECT_EQ(make_dirs_within(root(), "file/sub").error(), ArchiveError::outside_destination("file/sub"));
    // A link inside the staging folder is refused even when it leads to a folder there.
    ASSERT_EQ(::symlink("a", (root() / "inner-link").c_str()), 0);
    ASSERT_EQ(::symlink(dir_.path().c_str(), (root() / "outer-link").c_str()), 0);
    EXPECT_EQ(make_dirs_within(root(), "inner-link/x").error(), ArchiveError::outside_destination("inner-link/x"));
    EXPECT_EQ(create_output_file(root(), "outer-link/x").error(), ArchiveError::outside_destination("outer-link"));
    EXPECT_FALSE(is_there(dir_ / "x"));
    EXPECT_EQ(make_dirs_within(root(), "a/../b").error().kind, ArchiveErrorKind::OutsideDestination);
}

TEST_F(InsideStaging, AnOutputFileReplacesOnlyARegularFile) {
    write_file(root() / "same", "old");
    auto file = create_output_file(root(), "same");
    ASSERT_TRUE(file);
    EXPECT_EQ(read_file(root() / "same"), "");

    write_file(dir_ / "outside", "keep");
    ASSERT_EQ(::symlink((dir_ / "outside").c_str(), (root() / "link").c_str()), 0);
    EXPECT_EQ(create_output_file(root(), "link").error(), ArchiveError::outside_destination("link"));
    ASSERT_TRUE(make_dirs_within(root(), "folder"));
    EXPECT_EQ(create_output_file(root(), "folder").error(), ArchiveError::outside_destination("folder"));
    EXPECT_EQ(read_file(dir_ / "outside"), "keep");
}

// Hands out scripted pieces, then a failure or the end.
class ScriptedReader final : public ByteReader {
public:
    ScriptedReader(std::deque<std::string> pieces, std::optional<ReadError> failure)
        : pieces_(std::move(pieces)), failure_(std::move(failure)) {}
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (pieces_.empty()) {
            if (failure_) return std::unexpected(*failure_);
            return 0;
        }
        const std::string piece = pieces_.front();
        pieces_.pop_front();
        EXPECT_LE(piece.size(), count);
        std::copy(piece.begin(), piece.end(), buffer);
        return piece.size();
    }

private:
    std::deque<std::string> pieces_;
    std::optional<ReadError> failure_;
};

TEST_F(InsideStaging, CopyWritesCountsAndRemovesWhatAFailedReadLeft) {
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> cancel{false};
    const ReadErrorMapper mapper = [](const ReadError& failure) { return archive_error_from_io(failure); };

    ScriptedReader whole({"abc", "", "def"}, std::nullopt);
    auto written = copy_with_guard(root(), "d/out.txt", whole, &progress, cancel, mapper);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, 3u);  // an empty read is the end
    EXPECT_EQ(progress.load(), 3u);

    ScriptedReader cut({"abc"}, ReadError::make(ReadErrorKind::UnexpectedEof, "premature eof"));
    EXPECT_EQ(copy_with_guard(root(), "cut.txt", cut, nullptr, cancel, mapper).error(), ArchiveError::truncated());
    EXPECT_FALSE(is_there(root() / "cut.txt"));

    ScriptedReader interrupted({"ab"}, std::nullopt);
    cancel = true;
    EXPECT_EQ(copy_with_guard(root(), "stopped.txt", interrupted, nullptr, cancel, mapper).error(),
              ArchiveError::cancelled());
    EXPECT_TRUE(is_there(root() / "stopped.txt"));  // left for the staging folder's removal
    EXPECT_TRUE(remove_output(root(), "stopped.txt"));
    EXPECT_FALSE(remove_output(root(), "stopped.txt"));
}

TEST(UniquePathIn, TakesTheFirstFreeNumberedName) {
    TempDir dir;
    EXPECT_EQ(unique_path_in(dir.path(), "photos", ""), dir / "photos");
    write_file(dir / "photos", "");
    std::filesystem::create_directory(dir / "photos 2");
    EXPECT_EQ(unique_path_in(dir.path(), "photos", ""), dir / "photos 3");
    write_file(dir / "notes.txt", "");
    EXPECT_EQ(unique_path_in(dir.path(), "notes", ".txt"), dir / "notes 2.txt");
    ASSERT_EQ(::symlink("nowhere", (dir / "report.pdf").c_str()), 0);
    EXPECT_EQ(unique_path_in(dir.path(), "report", ".pdf"), dir / "report 2.pdf");
}

TEST(StagingFolderParent, AcceptsOnlyARealStagingFolder) {
    TempDir dir;
    const auto staging = dir / ".photos.zip.quillon-partial-123-456";
    std::filesystem::create_directory(staging);
    EXPECT_EQ(staging_folder_parent(staging), dir.path());
    EXPECT_EQ(staging_folder_parent(staging.string() + "/"), dir.path());

    ASSERT_EQ(::symlink(staging.c_str(), (dir / ".l.quillon-partial-1-2").c_str()), 0);
    write_file(dir / ".f.quillon-partial-1-2", "");
    std::filesystem::create_directory(dir / "photos");
    for (const auto& refused : {dir / ".l.quillon-partial-1-2", dir / ".f.quillon-partial-1-2", dir / "photos"})
        EXPECT_EQ(staging_folder_parent(refused).error(), ArchiveError::outside_destination(refused.native()));
}

TEST(ListFolder, GivesEveryName) {
    TempDir dir;
    write_file(dir / "a", "");
    write_file(dir / "b\xFF", "");
    auto names = list_folder(dir.path());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "b\xFF"}));
    EXPECT_FALSE(list_folder(dir / "missing"));
}

TEST(UmaskFromStatus, ReadsTheOctalLineAndFallsBackWithoutThrowing) {
    struct Case {
        const char* status;
        mode_t mask;
    };
    for (const Case& c : std::vector<Case>{
             {"Name:\tquillon\nUmask:\t0027\nState:\tR\n", 027},
             {"Umask:\t0077", 077},
             {"Name:\tquillon\n", 022},
             {"Umask:\n", 022},
             {"Umask:\tzz\n", 022},
             {"Umask:\t0028\n", 022},
             {"Umask:\t07777\n", 022},
             {"Umask:\t99999999999999999999999\n", 022},
             {"Umask:\t-1\n", 022},
         }) {
        EXPECT_NO_THROW(EXPECT_EQ(umask_from_status(c.status), c.mask) << c.status);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(current_umask(), mask);
}

}  // namespace
}  // namespace quillon::archive
