/*
 * Runs folder scans on real temporary folders and checks the messages that come back: batches of
 * entries, a count of unreadable ones, and a closing done, failed or cancelled. Simple cases call
 * `scan`, which starts a reader and drains it with `receive_all`; tests of a full channel,
 * cancelling and waiting keep the handle and choose when it is drained, stopped or dropped.
 * `injected` replaces the call that reads the next entry, so errors can be played on healthy
 * files. `folder_read_count` tells when a reader holds a folder and when it has let go. Tests of
 * permissions and process limits scan in a forked child that answers with text.
 */
#include "fs/scan.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// Everything a scan sent, up to and including its final message.
struct Received {
    std::vector<ScanMessage> messages;
    std::vector<FileEntry> entries;
    // Entries per batch in arrival order, kept apart because `entries` joins the batches and loses
    // their borders.
    std::vector<std::size_t> batch_sizes;

    // Null when nothing arrived and also when the last message has another type, so a scan that
    // went quiet after a batch fails a check for `ScanDone`.
    template <typename T>
    const T* final_as() const {
        return messages.empty() ? nullptr : std::get_if<T>(&messages.back());
    }
};

// Collects messages up to the final one, checking that each carries the scan's generation. It also
// stops when a receive gives nothing, after 20 seconds at the latest, so a lost final message
// shows up as a null `final_as` and not as a hanging test.
Received receive_all(ScanHandle& handle, std::uint64_t generation) {
    Received out;
    for (;;) {
        auto message = handle.receiver.receive_for(20s);
        if (!message) break;
        EXPECT_EQ(scan_generation(*message), generation);
        // `batch` points into `message`, so its entries must be copied out before the message is
        // moved into `out.messages`.
        if (auto* batch = std::get_if<ScanBatch>(&*message)) {
            out.batch_sizes.push_back(batch->entries.size());
            out.entries.insert(out.entries.end(), batch->entries.begin(), batch->entries.end());
        }
        out.messages.push_back(std::move(*message));
        if (is_final(out.messages.back())) break;
    }
    return out;
}

Received scan(const std::filesystem::path& folder, std::uint64_t generation = 7,
              ScanCalls calls = ScanCalls::system()) {
    auto handle = spawn_scan_threads(folder, generation, std::move(calls));
    return receive_all(handle, generation);
}

// Names are padded to five digits, so index 2 gives "f00002", the form in which `injected` is told
// which entries to fail. The folder is made even for a count of zero, which the empty-folder case
// needs.
void make_files(const std::filesystem::path& folder, std::size_t count) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) write_file(folder / fmt::format("f{:05}", i), "");
}

// Polls a condition that another thread brings about: 2000 tries with 5 ms between them, so at
// least 10 seconds, then one last look. Running out of time is told by the result alone, so
// callers must assert it.
[[nodiscard]] bool wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// A batch goes out at 256 entries and the rest follows at the end: 600 files give 256, 256 and 88.
// With exactly 256 files no empty batch may follow the full one, and an empty folder sends
// `ScanDone` alone, hence the message count of batches plus one.
TEST(ScanTest, BatchesAreFullExceptTheLastAndEndInDone) {
    struct Case {
        std::size_t files;
        std::vector<std::size_t> batches;
    };
    for (const Case& c :
         {Case{0, {}}, Case{1, {1}}, Case{256, {256}}, Case{257, {256, 1}}, Case{600, {256, 256, 88}}}) {
        TempDir dir;
        make_files(dir / "d", c.files);
        const Received got = scan(dir / "d", 41);
        EXPECT_EQ(got.batch_sizes, c.batches) << c.files;
        ASSERT_NE(got.final_as<ScanDone>(), nullptr) << c.files;
        EXPECT_EQ(got.messages.size(), c.batches.size() + 1);
    }
}

TEST(ScanTest, NamesArriveAsRawBytesInStreamOrderWithKinds) {
    TempDir dir;
    // The lone byte E9 is "é" in Latin-1 but not valid UTF-8, so any conversion of names on the
    // way would change it.
    const std::string latin1 = "caf\xe9";
    write_file(dir / latin1, "x");
    std::filesystem::create_directory(dir / "sub");
    // The target does not exist, so the kind can only come from the link itself.
    std::filesystem::create_symlink("nowhere", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "sock").string();
    // Strictly shorter than the field, so that the zeroed `addr` still ends the copied path with a
    // NUL.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    sock_path.copy(addr.sun_path, sock_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // The socket's file stays in the folder after its descriptor is closed, so the listing made
    // below still finds the same names as the scan.
    const Received got = scan(dir.path());
    ::close(sock);
    ASSERT_NE(got.final_as<ScanDone>(), nullptr);

    std::vector<std::string> stream_order;
    // A second reading of the unchanged folder gives the order to expect; comparing the lists
    // unsorted shows that the scan did not sort.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        stream_order.push_back(entry.path().filename().string());
    std::vector<std::string> names;
    std::map<std::string, EntryKind> kinds;
    for (const FileEntry& e : got.entries) {
        names.emplace_back(e.name);
        kinds[std::string(e.name)] = e.kind;
        // A scan delivers name and kind without metadata or content size, which stay unset here.
        EXPECT_FALSE(e.metadata.has_value());
        EXPECT_FALSE(e.content_size.has_value());
    }
    EXPECT_EQ(names, stream_order);
    EXPECT_EQ(kinds[latin1], EntryKind::file);
    EXPECT_EQ(kinds["sub"], EntryKind::directory);
    EXPECT_EQ(kinds["link"], EntryKind::symlink);
    EXPECT_EQ(kinds["fifo"], EntryKind::other);
    EXPECT_EQ(kinds["sock"], EntryKind::other);
}

// Leading spaces belong to a name, trailing white space does not, and blank lines name nothing.
// One invalid byte sequence makes the whole text yield no names, as "x" in the second case shows.
TEST(ScanTest, HiddenFileLinesAreTrimmedAtTheEndOnly) {
    EXPECT_EQ(parse_hidden_names("a\r\n b \nc\t\n\n"), (std::vector<std::string>{"a", " b", "c"}));
    EXPECT_EQ(parse_hidden_names("x\xa0\xff\n"), std::vector<std::string>{});
    // U+3000 ideographic space is white space; U+200B is not.
    EXPECT_EQ(parse_hidden_names("d\xe3\x80\x80\ne\xe2\x80\x8b"), (std::vector<std::string>{"d", "e\xe2\x80\x8b"}));

    TempDir dir;
    // Near misses stand beside the listed names: "b" must stay visible because the list says " b",
    // and "c\t" because its line is trimmed to "c". The file ".hidden" itself is not flagged
    // either, so a leading dot does not set `hidden`.
    for (const char* name : {"a", " b", "b", "c", "d", "c\t"}) write_file(dir / name, "");
    write_file(dir / ".hidden", "a\r\n b \nc\t\n\n");
    std::set<std::string> hidden;
    for (const FileEntry& e : scan(dir.path()).entries)
        if (e.hidden) hidden.emplace(e.name);
    EXPECT_EQ(hidden, (std::set<std::string>{"a", " b", "c"}));
}

TEST(ScanTest, HiddenFileIsReadOnlyUpToItsLimit) {
    struct Case {
        std::string name;
        std::string bytes;
        std::set<std::string> hidden;
    };
    // Four bytes short of the limit, so the text after it decides what falls inside. "\na\nb"
    // fills the four bytes exactly. "\na\n" fills three, which leaves room for the first byte of
    // the two-byte "é" and turns the whole prefix invalid.
    const std::string pad(kHiddenFileLimit - 4, 'p');
    const std::vector<Case> cases = {
        {"not utf-8", "a\n\xff\n", {}},
        // "b" ends exactly at the limit; "c" lies beyond it.
        {"prefix", pad + "\na\nb" + "\nc\n", {"a", "b"}},
        // The limit cuts "é" in two: the prefix is not valid UTF-8.
        {"cut character", pad + "\na\n\xc3\xa9\nc\n", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const char* name : {"a", "b", "c"}) write_file(dir / name, "");
        write_file(dir / ".hidden", c.bytes);
        std::set<std::string> hidden;
        const Received got = scan(dir.path());
        ASSERT_NE(got.final_as<ScanDone>(), nullptr);
        for (const FileEntry& e : got.entries)
            if (e.hidden) hidden.emplace(e.name);
        EXPECT_EQ(hidden, c.hidden) << c.name;
    }
}

TEST(ScanTest, MissingUnreadableOrOddHiddenFileIsNoError) {
    TempDir dir;
    write_file(dir / "a", "");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here. The
    // pipe is still listed as an entry, which with "a" makes the two expected below.
    ASSERT_EQ(::mkfifo((dir / ".hidden").c_str(), 0644), 0);  // must not stall the reader
    const Received got = scan(dir.path());
    ASSERT_NE(got.final_as<ScanDone>(), nullptr);
    EXPECT_EQ(got.entries.size(), 2u);
}

// Forked children run before any reader thread of the test process exists.
TEST(ScanTest, UnreadableHiddenFileIsNoError) {
    // `TempDir` makes its folder with mode 0700, so it is opened up for the unprivileged child;
    // otherwise the scan would fail on the folder and not get as far as the hidden file.
    TempDir other;
    ::chmod(other.path().c_str(), 0755);
    write_file(other / "a", "");
    write_file(other / ".hidden", "a\n");
    ::chmod((other / ".hidden").c_str(), 0);
    // Root passes permission bits, so the scan runs as another user. The child reports through its
    // returned text, because a failed expectation inside it would be recorded in the child's
    // memory alone.
    const std::string failure = testing::run_unprivileged([&]() -> std::string {
        const Received r = scan(other.path());
        if (!r.final_as<ScanDone>()) return "no Done";
        for (const FileEntry& e : r.entries)
            if (e.hidden) return "hidden by an unreadable file";
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST(ScanTest, FolderThatCannotBeOpenedFailsWithoutBatches) {
    TempDir dir;
    write_file(dir / "file", "");
    for (const auto& [path, error] :
         std::vector<std::pair<std::filesystem::path, int>>{{dir / "file", ENOTDIR}, {dir / "missing", ENOENT}}) {
        const Received got = scan(path);
        ASSERT_EQ(got.messages.size(), 1u) << path;
        const auto* failed = got.final_as<ScanFailed>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->error.os_error, error);
        // The count is polled because the reader may let go of the folder a little after its final
        // message has arrived.
        ASSERT_TRUE(wait_for([&] { return folder_read_count(path) == 0; }));
    }
}

TEST(ScanTest, UnreadableFolderFailsWithPermissionDenied) {
    // The outer folder must be open to the child, so that EACCES comes from "locked" and not from
    // the way to it.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    make_files(dir / "locked", 3);
    ::chmod((dir / "locked").c_str(), 0);
    const std::string failure = testing::run_unprivileged([&]() -> std::string {
        const Received r = scan(dir / "locked");
        if (r.messages.size() != 1) return fmt::format("{} messages", r.messages.size());
        const auto* failed = r.final_as<ScanFailed>();
        if (!failed || failed->error.os_error != EACCES) return "no EACCES";
        return "";
    });
    EXPECT_EQ(failure, "");
}

// A user allowed no more processes cannot start a reader: the scan fails as a folder that
// cannot be opened does, and the caller goes on.
TEST(ScanTest, AReaderThatCannotBeStartedFailsTheScan) {
    TempDir dir;
    make_files(dir / "folder", 3);
    // Privileges are dropped first because root is not held to the process limit.
    const std::string outcome = testing::run_unprivileged([&]() -> std::string {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return "skip: no process limit can be set";
        // A plain thread is tried before the scan: if it starts, the limit has no effect here and
        // the scan would prove nothing.
        pthread_t probe{};
        if (::pthread_create(
                &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
            ::pthread_join(probe, nullptr);
            return "skip: the process limit does not hold here";
        }
        const Received r = scan(dir / "folder", 5);
        if (r.messages.size() != 1) return fmt::format("{} messages", r.messages.size());
        const auto* failed = r.final_as<ScanFailed>();
        if (!failed) return "no failure";
        return "failed: " + failed->error.text;
    });
    // "skip: " is six characters long, so `substr(6)` leaves just the reason.
    if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, "failed: could not start reading the folder");
}

// Calls that fail, or hide the type of, the entries named in the tables.
ScanCalls injected(std::map<std::string, int> errors, std::set<std::string> untyped = {}) {
    ScanCalls calls = ScanCalls::system();
    calls.next_entry = [errors = std::move(errors), untyped = std::move(untyped)](
                           DirReader& reader) -> std::expected<std::optional<DirEntry>, SystemError> {
        auto entry = reader.next();
        if (!entry || !*entry) return entry;
        if (auto it = errors.find(std::string((*entry)->name)); it != errors.end())
            return std::unexpected(SystemError::from_errno(it->second));
        if (untyped.contains(std::string((*entry)->name))) (*entry)->type = EntryType::Unknown;
        return entry;
    };
    return calls;
}

// These three errors concern single entries, so reading goes on: ten files less three leave one
// batch of 7, then the count of 3, then `ScanDone`.
TEST(ScanTest, UnreadableEntriesAreCountedBeforeDone) {
    TempDir dir;
    make_files(dir.path(), 10);
    const Received got = scan(dir.path(), 3, injected({{"f00002", EACCES}, {"f00005", ENOENT}, {"f00007", EIO}}));
    ASSERT_EQ(got.messages.size(), 3u);
    EXPECT_EQ(got.batch_sizes, std::vector<std::size_t>{7});
    const auto* unreadable = std::get_if<ScanUnreadable>(&got.messages[1]);
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->count, 3u);
    EXPECT_NE(got.final_as<ScanDone>(), nullptr);
}

TEST(ScanTest, NetworkErrorMidReadFailsAndDropsThePartialBatch) {
    // Unlike the errors on single entries above, these end the scan with `ScanFailed`.
    for (const int error : {EHOSTDOWN, ECONNRESET}) {
        TempDir dir;
        make_files(dir.path(), 300);
        // The first entry the stream gives after 256 others.
        std::vector<std::string> order;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) order.push_back(e.path().filename());
        // Index 270 lies 14 entries into the second batch. The first 256 have been sent by then;
        // the 14 waiting ones must not arrive.
        const Received got = scan(dir.path(), 5, injected({{order[270], error}}));
        EXPECT_EQ(got.batch_sizes, std::vector<std::size_t>{256}) << error;
        const auto* failed = got.final_as<ScanFailed>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->error.os_error, error);
        ASSERT_TRUE(wait_for([&] { return folder_read_count(dir.path()) == 0; }));
    }
}

TEST(ScanTest, UntypedEntriesAreTypedByLstat) {
    TempDir dir;
    write_file(dir / "file", "");
    std::filesystem::create_directory(dir / "sub");
    // The link leads to a real folder, so looking at its target would wrongly give `directory`.
    std::filesystem::create_symlink("sub", dir / "link");
    const Received got = scan(dir.path(), 1, injected({}, {"file", "sub", "link"}));
    std::map<std::string, EntryKind> kinds;
    for (const FileEntry& e : got.entries) kinds[std::string(e.name)] = e.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{
                         {"file", EntryKind::file}, {"sub", EntryKind::directory}, {"link", EntryKind::symlink}}));
}

TEST(ScanTest, LaggingConsumerHoldsTheReaderAtEightMessages) {
    TempDir dir;
    // 4000 files make 15 batches of 256, one of 160 and a final message, 17 in all. That is more
    // than the channel holds, so an undrained reader stays blocked and its count stays at 1 long
    // enough to be seen.
    make_files(dir / "big", 4000);
    auto handle = spawn_scan_threads(dir / "big", 9);
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "big") == 1; }));
    // Gives the reader time to fill the channel before it is stopped; stopping sooner would leave
    // fewer messages queued.
    std::this_thread::sleep_for(500ms);
    // Closing keeps what was sent: exactly the messages the channel had room for.
    handle.stop();
    std::size_t queued = 0;
    // Ends once the closed channel is empty. All that was queued must be batches, as the reader
    // never got to a final message.
    while (auto message = handle.receiver.receive_for(5s)) {
        EXPECT_TRUE(std::holds_alternative<ScanBatch>(*message));
        ++queued;
    }
    EXPECT_EQ(queued, kScanChannelCapacity);
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "big") == 0; }));
}

TEST(ScanTest, DroppingTheHandleEndsTheReaderAndFreesTheFolder) {
    TempDir dir;
    make_files(dir / "big", 4000);
    {
        auto handle = spawn_scan_threads(dir / "big", 9);
        // Leaving the block before the reader has the folder would let the check for zero below
        // pass without testing anything.
        ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "big") == 1; }));
    }
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "big") == 0; }));
}

TEST(ScanTest, OneReaderPerFolderAtATime) {
    TempDir dir;
    // Needs a file system that tells letter case apart, since "Big" and "big" must be two folders.
    make_files(dir / "Big", 4000);
    make_files(dir / "big", 2);
    auto first = spawn_scan_threads(dir / "Big", 1);
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "Big") == 1; }));

    // Another letter case is another folder: it is read at once.
    const Received other = scan(dir / "big", 2);
    EXPECT_NE(other.final_as<ScanDone>(), nullptr);

    // The same folder spelled differently waits for the first reader.
    auto second = spawn_scan_threads(dir.path().string() + "//./Big/", 3);
    std::this_thread::sleep_for(300ms);
    // An empty channel, as opposed to a closed one, shows that the second scan is alive but still
    // waiting.
    EXPECT_EQ(second.receiver.try_receive().error(), ReceiveError::Empty);
    EXPECT_EQ(folder_read_count(dir / "Big"), 1u);

    first = spawn_scan_threads(dir / "missing", 4);  // drops the first reader's handle
    // Dropping the first handle lets the second scan begin, and it must read all 4000 files from
    // the start.
    const Received got = receive_all(second, 3);
    EXPECT_EQ(got.entries.size(), 4000u);
    EXPECT_NE(got.final_as<ScanDone>(), nullptr);
}

TEST(ScanTest, ScanCancelledWhileWaitingSendsOnlyCancelled) {
    TempDir dir;
    make_files(dir / "big", 4000);
    auto first = spawn_scan_threads(dir / "big", 1);
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir / "big") == 1; }));

    auto second = spawn_scan_threads(dir / "big", 2);
    // Time for the second scan to begin waiting behind the first, whose undrained reader keeps the
    // folder.
    std::this_thread::sleep_for(50ms);
    second.cancel->store(true);
    const Received got = receive_all(second, 2);
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_NE(got.final_as<ScanCancelled>(), nullptr);
    // The channel closes after the final message, and the first reader is left undisturbed by the
    // other scan's cancel.
    EXPECT_EQ(second.receiver.receive_for(5s).error(), ReceiveError::Closed);
    EXPECT_EQ(folder_read_count(dir / "big"), 1u);
}

TEST(ScanTest, CancelWhileReadingEndsInCancelled) {
    TempDir dir;
    make_files(dir.path(), 4000);
    auto handle = spawn_scan_threads(dir.path(), 8);
    // One received message proves that reading is under way. Most of the 17 messages are still to
    // come, so the flag is set before the reader can finish. Batches already queued may still
    // arrive, which is why just the last message is checked.
    ASSERT_TRUE(handle.receiver.receive_for(20s).has_value());
    handle.cancel->store(true);
    const Received rest = receive_all(handle, 8);
    EXPECT_NE(rest.final_as<ScanCancelled>(), nullptr);
    ASSERT_TRUE(wait_for([&] { return folder_read_count(dir.path()) == 0; }));
}

}  // namespace
}  // namespace quillon::fs
