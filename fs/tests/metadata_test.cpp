/*
 * Checks how one directory entry's metadata is read, and how lists of names are read in sequence
 * or split over worker threads. The tests work on real entries in temporary folders. System calls
 * are replaced through StatCalls and ListWorkerCalls, which start from the system versions so that
 * a test overrides just the call it studies. ThreadLog wraps statx to note the reading thread, and
 * make_names gives file i a size of i bytes, so a result can be matched to its name by size.
 */
#include "fs/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;

// A name must be one component once trailing slashes are dropped: "a//" still reads the five bytes
// of "a", while "a/." and "./x" are refused because "." counts as a second component.
TEST(MetadataTest, OnlyOneDirectoryRelativeNameIsRead) {
    TempDir dir;
    write_file(dir / "a", "hello");
    for (const char* name : {"a/b", "", ".", "..", "/x", "./x", "a/.", "//"}) {
        const auto got = read_entry_metadata(dir.path(), name);
        ASSERT_FALSE(got.has_value()) << name;
        EXPECT_EQ(got.error().kind, ErrorKind::InvalidInput) << name;
        EXPECT_EQ(got.error().text, "entry identity must be one directory-relative name") << name;
    }
    for (const char* name : {"a", "a/", "a//"}) {
        const auto got = read_entry_metadata(dir.path(), name);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(got->size, 5u);
        EXPECT_EQ(got->kind, EntryKind::file);
    }
}

TEST(MetadataTest, ReadsSizeTimesAndKindWithoutFollowingLinks) {
    TempDir dir;
    write_file(dir / "file", std::string(1000, 'x'));
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("file", dir / "link");
    // Opening a fifo for reading can block until a writer comes, so the entry must be examined
    // without being opened.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The first slot is the access time, left alone by UTIME_OMIT. The second has nanoseconds, so
    // a reader that kept whole seconds would fail the comparison below.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "file").c_str(), times, 0), 0);

    const auto file = read_entry_metadata(dir.path(), "file");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size, 1000u);
    EXPECT_EQ(file->modified, (FileTime{1'600'000'000, 123'456'789}));
    EXPECT_EQ(file->kind, EntryKind::file);

    const auto link = read_entry_metadata(dir.path(), "link");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, EntryKind::symlink);
    EXPECT_EQ(link->size, 4u);  // the link's own size: the length of "file"

    EXPECT_EQ(read_entry_metadata(dir.path(), "sub")->kind, EntryKind::directory);
    EXPECT_EQ(read_entry_metadata(dir.path(), "fifo")->kind, EntryKind::other);

    const auto missing = read_entry_metadata(dir.path(), "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

TEST(MetadataTest, FallsBackToLstatWithoutBirthTime) {
    TempDir dir;
    write_file(dir / "file", "abc");
    std::filesystem::create_symlink("file", dir / "link");
    StatCalls calls = StatCalls::system();
    int statx_calls = 0;
    // ENOSYS stands for a kernel without statx. errno must be set before the return, since it is
    // what separates a missing call from a real failure.
    calls.statx = [&](const char*, int, unsigned int, struct statx*) {
        ++statx_calls;
        errno = ENOSYS;
        return -1;
    };
    const auto file = read_entry_metadata(dir.path(), "file", calls);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(statx_calls, 1);
    EXPECT_EQ(file->size, 3u);
    EXPECT_TRUE(file->modified.has_value());
    EXPECT_FALSE(file->created.has_value());
    // The fallback has to be lstat and not stat, which would follow the link and report a file.
    EXPECT_EQ(read_entry_metadata(dir.path(), "link", calls)->kind, EntryKind::symlink);

    // Any other statx failure is the answer; lstat is not tried.
    calls.statx = [](const char*, int, unsigned int, struct statx*) {
        errno = EACCES;
        return -1;
    };
    calls.lstat = [](const char*, struct stat*) -> int {
        ADD_FAILURE() << "lstat called";
        return -1;
    };
    EXPECT_EQ(read_entry_metadata(dir.path(), "file", calls).error().os_error, EACCES);
}

TEST(MetadataTest, ListsAreReadInOrderUntilStopped) {
    TempDir dir;
    write_file(dir / "a", "1");
    write_file(dir / "c", "333");
    // The order is not alphabetical, and one name fails: it keeps its place with its own error,
    // and the name after it is still read.
    const std::vector<EntryName> names = {"c", "missing", "a"};
    std::atomic<bool> stop(false);
    const auto results = read_metadata_list(names, stop, dir.path(), 12);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].name, "c");
    EXPECT_EQ(results[0].result->size, 3u);
    EXPECT_EQ(results[1].result.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(results[2].result->size, 1u);
    for (const auto& r : results) EXPECT_EQ(r.generation, 12u);
    EXPECT_EQ(metadata_worker(names, dir.path(), 12).size(), 3u);

    // The flag is looked at before the first name, so a list stopped in advance yields no results.
    stop = true;
    EXPECT_TRUE(read_metadata_list(names, stop, dir.path(), 12).empty());
}

// The chunk size is the name count divided by the workers, rounded up. Ten names on four
// processors give 2.5, hence chunks of 3, 3, 3 and 1. An unknown processor count works as two
// workers. Sixteen processors give nine names the chunks that four workers would: 9/4 rounds up to
// 3, so three chunks are enough.
TEST(MetadataTest, ChunksFollowTheProcessorCount) {
    struct Case {
        std::size_t names;
        std::optional<std::size_t> processors;
        std::vector<std::size_t> sizes;
    };
    const std::vector<Case> cases = {
        {10, 4, {3, 3, 3, 1}},      {3, 4, {1, 1, 1}},  {1, 4, {1}}, {0, 4, {}},
        {10, std::nullopt, {5, 5}}, {9, 16, {3, 3, 3}}, {5, 1, {5}}, {8, 3, {3, 3, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(list_chunk_sizes(c.names, c.processors), c.sizes) << c.names << " names";
}

// Records which thread read each name.
struct ThreadLog {
    std::mutex mutex;
    std::map<std::string, std::thread::id> reader_of;

    // The returned calls hold this object's address, so the log must outlive the workers that use
    // them. The after callback runs on the reading thread once the real statx is done, and outside
    // the lock.
    ListWorkerCalls calls(std::optional<std::size_t> processors, std::function<void(const std::string&)> after = {}) {
        ListWorkerCalls calls = ListWorkerCalls::system();
        calls.processor_count = [processors] { return processors; };
        calls.stat.statx = [this, after](const char* path, int flags, unsigned int mask, struct statx* out) {
            const std::string name = std::filesystem::path(path).filename();
            {
                std::lock_guard lock(mutex);
                reader_of[name] = std::this_thread::get_id();
            }
            const int rc = StatCalls::system().statx(path, flags, mask, out);
            // The callback may change errno, and the reader still needs the value statx left to
            // report a failure such as a missing name.
            const int saved = errno;
            if (after) after(name);
            errno = saved;
            return rc;
        };
        return calls;
    }
    // Counts distinct readers without taking the lock, so it belongs after spawn_list_workers has
    // returned.
    std::size_t threads() {
        std::set<std::thread::id> ids;
        for (const auto& [name, id] : reader_of) ids.insert(id);
        return ids.size();
    }
};

std::vector<EntryName> make_names(const TempDir& dir, std::size_t count) {
    std::vector<EntryName> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(fmt::format("n{:02}", i));
        write_file(dir / names.back(), std::string(i, 'x'));
    }
    return names;
}

// The expected thread count equals the number of chunks: ten names on four processors make four,
// three names make three, and an empty list starts no thread.
TEST(MetadataTest, ListWorkersReadEveryNameInOrderOnTheirOwnThreads) {
    TempDir dir;
    const std::atomic<bool> cancel(false);
    for (const auto& [count, processors, threads] :
         std::vector<std::tuple<std::size_t, std::optional<std::size_t>, std::size_t>>{
             {10, 4, 4}, {3, 4, 3}, {1, 4, 1}, {10, std::nullopt, 2}, {0, 4, 0}}) {
        ThreadLog log;
        auto names = make_names(dir, count);
        const auto results = spawn_list_workers(dir.path(), 77, names, cancel, log.calls(processors));
        ASSERT_EQ(results.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(results[i].name, names[i]);
            // Results refer to the caller's strings, so names must stay alive and unchanged while
            // results is in use.
            EXPECT_EQ(results[i].name.data(), names[i].data()) << "the name's own bytes, not a copy";
            EXPECT_EQ(results[i].generation, 77u);
            EXPECT_EQ(results[i].result->size, i);
        }
        EXPECT_EQ(log.threads(), threads) << count << " names";
        for (const auto& [name, id] : log.reader_of) EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(MetadataTest, ListWorkersKeepErrorsAndStopOnCancel) {
    TempDir dir;
    // Twelve names over four workers make chunks of three, so index 4 lies in the middle of the
    // second chunk and n06 opens the third.
    auto names = make_names(dir, 12);
    names[4] = "gone";
    std::atomic<bool> cancel(false);
    ThreadLog log;
    const auto results = spawn_list_workers(dir.path(), 1, names, cancel, log.calls(4));
    ASSERT_EQ(results.size(), 12u);
    EXPECT_EQ(results[4].result.error().kind, ErrorKind::NotFound);
    EXPECT_TRUE(results[5].result.has_value());

    // One chunk's reader cancels after its first name; each chunk ends at its next check.
    ThreadLog cancelling;
    const auto partial =
        spawn_list_workers(dir.path(), 1, names, cancel, cancelling.calls(4, [&](const std::string& name) {
            // This runs inside the statx call for n06, so the flag is already set when the same
            // reader checks before n07. At least n07 and n08 are then absent from the results.
            if (name == "n06") cancel = true;
        }));
    ASSERT_LT(partial.size(), names.size());
    std::size_t next = 0;
    bool saw_trigger = false;
    for (const auto& r : partial) {
        // Names arrive in input order; a chunk's read names are a prefix of it.
        while (next < names.size() && names[next] != r.name) ++next;
        ASSERT_LT(next, names.size()) << r.name << " out of order";
        saw_trigger |= r.name == "n06";
    }
    EXPECT_TRUE(saw_trigger);
    EXPECT_FALSE(std::any_of(partial.begin(), partial.end(), [](const auto& r) { return r.name == "n07"; }));
}

}  // namespace
}  // namespace quillon::fs
