/*
 * Checks the background work behind a shown folder: the scan and its messages, the sort worker's
 * requests, the folder watch, the poller for shares and the ticker that redraws during a load.
 * Some tests read a real temporary tree, others switch the host to fed scans and hand in batches,
 * failures and the end themselves, so that a scan stays open as long as the test needs. Messages
 * carry a scan generation, and a test has to feed the one the tab is on unless it wants the
 * message ignored. Timers move only with `t.advance`, while watches and reader threads run in real
 * time and are waited for with `run_until`.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/scan/sorter.h"
#include "app/scan/tests/test_host.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::app::scan::testing {
namespace {

using namespace std::chrono_literals;

// Adds fed scans and repeated file changes to the shared fixture. The poller and ticker tests
// below build on it.
class ScanTasksTest : public ScanFixture {
protected:
    // Moves the tab to `folder` with a scan fed by the test; answers its generation.
    std::uint64_t navigate_fed(const fsys::path& folder) {
        // Has to be set before the visit, which starts the scan. It stays on, so later rescans in
        // the same test are fed as well.
        with([](TestHost& host) { host.feed_scans = true; });
        navigate(folder);
        const auto generation = tab().scan_generation;
        // The reading starts once the folder's watch is in place.
        if (!t.run_until([&] { return h().feeds.contains(generation); }, std::chrono::seconds(30)))
            throw std::runtime_error("the fed scan did not start reading in 30 s");
        return generation;
    }
    // Writes `file` until `done` holds: the watch of the folder starts in the background.
    template <typename F>
    void touch_until(const fsys::path& file, F done) {
        // One write is not enough: it may come before the watch is in place and go unnoticed.
        // `done` is asked twice in a round, so it should only look and change nothing. After
        // 10,000 rounds with 1 ms pauses, at least ten seconds, it gives up.
        for (int i = 0; i < 10'000 && !done(); ++i) {
            touch(file);
            t.run_until_parked();
            if (!done()) std::this_thread::sleep_for(1ms);
        }
        // ASSERT_TRUE needs a function that returns void and leaves only this one, so the calling
        // test runs on after a failure.
        ASSERT_TRUE(done());
    }
    // Makes one scan message with an entry for each name, marked with the generation it claims to
    // belong to.
    fs::ScanBatch batch(std::uint64_t generation, std::initializer_list<std::string> names) {
        fs::ScanBatch out;
        out.generation = generation;
        for (const auto& name : names) out.entries.push_back(file_entry(name));
        return out;
    }
};

TEST_F(ScanTasksTest, AScanFillsTheModelAndTellsTheSortWorker) {
    const auto a = tree.folder("a", {"one", "two"});
    log::ScopedLogCapture capture(log::Level::Debug);
    navigate(a);
    ASSERT_TRUE(settle());
    EXPECT_EQ(entry_names(tab().model), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(tab().model.scanning());
    EXPECT_EQ(h().git_refreshes, 1);
    EXPECT_EQ(h().outline_reloads, 1);
    EXPECT_EQ(h().forgotten_thumbnails, std::vector<fsys::path>{a});
    EXPECT_TRUE(capture.contains("listed " + a.string() + ": 2 entries", "quillon::scan"));

    const auto messages = sorter_messages();
    // Two names fit in one batch, and the generation ends once.
    EXPECT_EQ(count_of<SorterBatch>(messages), 1u);
    EXPECT_EQ(count_of<SorterEndGeneration>(messages), 1u);
    // Rows grow while the folder is read; the request after the end carries all flags.
    const auto& last = std::get<SorterResort>(messages.back());
    EXPECT_EQ(last.flags, ResortFlags::all());
    EXPECT_EQ(last.generation, tab().scan_generation);
    EXPECT_EQ(last.number, tab().resort_number);
    EXPECT_EQ(last.utc_offset_seconds, 3600);
    // Counted from the end: the last message is the final request, before it comes the end of the
    // generation, and before that the request made while reading. If the order changes, `std::get`
    // throws here.
    const auto& during = std::get<SorterResort>(messages[messages.size() - 3]);
    EXPECT_EQ(during.flags, ResortFlags::none());
}

// A tab whose sort thread could not be started shows a failed listing rather than rows
// that never come, and the next scan starts the thread once one can be made.
TEST_F(ScanTasksTest, ATabWithoutASortThreadFailsItsListingUntilOneStarts) {
    const auto a = tree.folder("a", {"one", "two"});
    {
        // Thread starts under this name fail with EAGAIN until the block ends. The rescan after
        // the block can therefore start a thread.
        const ScopedThreadRefusal refusal("quillon-sort", EAGAIN);
        log::ScopedLogCapture capture(log::Level::Warn);
        // Made under the refusal, so the tab gets a link with no thread behind it, the state the
        // next visit has to notice.
        with([](TestHost& host) { host.tab.sort_worker = spawn_sort_worker().link; });
        navigate(a);
        EXPECT_FALSE(tab().scanning);
        EXPECT_EQ(tab().scan_error, "a could not be opened: could not start sorting the folder");
        EXPECT_EQ(tab().failure_kind, FailureKind::other);
        EXPECT_TRUE(
            capture.contains("directory scan " + a.string() + ": could not start sorting the folder", "quillon::scan"));
        EXPECT_TRUE(h().engine_listings.empty());
    }
    with([](TestHost& host) { rescan_folder(host); });
    // Waits for a listing with the forced flag, since one asked for during the reading may come
    // first and hold fewer entries.
    ASSERT_TRUE(t.run_until([&] { return !h().engine_listings.empty() && h().engine_listings.back().flags.forced; },
                            std::chrono::seconds(30)));
    EXPECT_FALSE(tab().scan_error);
    EXPECT_EQ(h().engine_listings.back().listing.entry_count(), 2u);
}

TEST_F(ScanTasksTest, MessagesOfAnOlderGenerationChangeNothing) {
    const auto a = tree.folder("a");
    // The first scan is left open, so its feed can still deliver after the rescan has moved the
    // tab to a newer generation.
    const auto old = navigate_fed(a);
    with([](TestHost& host) { rescan_folder(host); });
    // The new scan starts reading once its watch is in place, in the background, and that
    // start redraws: it is waited for, so that only the old message's effect is counted.
    const auto current = tab().scan_generation;
    ASSERT_TRUE(t.run_until([&] { return h().feeds.contains(current); }, std::chrono::seconds(30)));
    t.run_until_parked();
    // Both counts are taken, and the sorter's messages emptied, after the new scan has come to
    // rest. What differs later can only come from the old batch.
    const auto redraws = h().redraw_count;
    const auto revision = tab().model.entries_revision();
    (void)sorter_messages();

    // The batch is delivered, not lost on the way. It is the mismatch of generations that makes
    // the tab drop it.
    ASSERT_TRUE(feed(old, batch(old, {"late"})));
    EXPECT_EQ(h().redraw_count, redraws);
    EXPECT_EQ(tab().model.entries_revision(), revision);
    EXPECT_TRUE(sorter_messages().empty());
    EXPECT_TRUE(tab().scanning);
}

TEST_F(ScanTasksTest, KeptRowsAskForNoResortUntilTheEnd) {
    const auto a = tree.folder("a");
    auto generation = navigate_fed(a);
    // An empty but complete first scan. The rescan after it keeps the rows on screen, which is the
    // state under test.
    ASSERT_TRUE(feed(generation, fs::ScanDone{generation}));
    with([](TestHost& host) { rescan_folder(host); });
    t.run_until_parked();
    generation = tab().scan_generation;
    EXPECT_TRUE(tab().keep_rows);
    (void)sorter_messages();
    // The sorter still gets the entries at once, but no request to sort them: rows that stay on
    // screen must not be replaced by a half-read folder.
    ASSERT_TRUE(feed(generation, batch(generation, {"x"})));
    ASSERT_TRUE(feed(generation, fs::ScanUnreadable{generation, 3}));
    EXPECT_EQ(tab().unreadable_count, 3u);
    auto messages = sorter_messages();
    EXPECT_EQ(count_of<SorterBatch>(messages), 1u);
    EXPECT_EQ(count_of<SorterResort>(messages), 0u);
    // The end brings the single request that swaps the kept rows for the new ones.
    ASSERT_TRUE(feed(generation, fs::ScanDone{generation}));
    EXPECT_EQ(count_of<SorterResort>(sorter_messages()), 1u);
}

TEST_F(ScanTasksTest, ADeletedFolderMovesTheTabToTheNearestExistingParent) {
    const auto deep = tree.folder("a/b/c", {"f"});
    navigate(deep);
    ASSERT_TRUE(list());
    // Removes b and c together, so the direct parent of the shown folder is gone too and the tab
    // has to climb two levels, to a.
    fsys::remove_all(tree.root() / "a" / "b");

    log::ScopedLogCapture capture(log::Level::Warn);
    with([](TestHost& host) { rescan_folder(host); });
    ASSERT_TRUE(t.run_until([&] { return tab().folder == tree.root() / "a"; }, std::chrono::seconds(30)));
    EXPECT_EQ(h().status_message, "c is no longer there. Showing a.");
    EXPECT_FALSE(tab().scan_error);
    EXPECT_FALSE(tab().failure_kind);
    // The vanished folder stays in the history although it can't be shown, which is what lets the
    // step back below reach it.
    EXPECT_EQ(tab().back.back(), deep);
    EXPECT_TRUE(capture.contains("directory scan " + deep.string() + ": ", "quillon::scan"));
    ASSERT_TRUE(list());

    // Going back returns to the vanished folder, which fails the same way.
    with([](TestHost& host) { go_back(host); });
    // The step back changes the folder at once. The move to a follows only when the new scan has
    // failed.
    EXPECT_EQ(tab().folder, deep);
    ASSERT_TRUE(t.run_until([&] { return tab().folder == tree.root() / "a"; }, std::chrono::seconds(30)));
    EXPECT_EQ(h().status_message, "c is no longer there. Showing a.");
    ASSERT_TRUE(settle());
}

TEST_F(ScanTasksTest, ATrashNeverUsedIsMadeAndShownEmpty) {
    // None of the three levels exists yet, so the visit has to make the whole path.
    const auto trash = tree.root() / "data" / "Trash" / "files";
    with([&](TestHost& host) { host.trash = trash; });
    navigate(trash);
    ASSERT_TRUE(settle());
    EXPECT_EQ(tab().folder, trash);
    EXPECT_TRUE(entry_names(tab().model).empty());
    EXPECT_FALSE(tab().scan_error);
    EXPECT_FALSE(tab().failure_kind);
    // A missing folder normally moves the tab to a parent and says so. An empty message shows that
    // this didn't happen for the Trash.
    EXPECT_TRUE(h().status_message.empty()) << h().status_message;
    // The sibling "info" must be made along with "files", both open to the owner alone. The mask
    // 0777 removes the file type bits from the mode before the comparison.
    for (const auto& folder : {trash, trash.parent_path() / "info"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(ScanTasksTest, FailuresShowTheirCatalogueTexts) {
    struct Case {
        const char* what;
        SystemError error;
        std::string text;
        FailureKind kind;
    };
    // Never made on disk: with fed scans the error handed in decides the outcome, not the real
    // folder.
    const auto folder = tree.root() / "share";
    // Expected texts that contain a system message take it from the same error, since its wording
    // depends on the platform.
    const std::vector<Case> cases = {
        {"host down", SystemError::from_errno(EHOSTDOWN),
         "share stopped answering. Check the connection and try again.", FailureKind::unreachable},
        {"timed out", SystemError::from_errno(ETIMEDOUT),
         "share stopped answering. Check the connection and try again.", FailureKind::unreachable},
        {"i/o", SystemError::from_errno(EIO), "share could not be opened: " + SystemError::from_errno(EIO).text,
         FailureKind::other},
        {"permission", SystemError::from_errno(EACCES), "Permission denied for share", FailureKind::permission},
        {"no reader thread", SystemError::make(ErrorKind::Other, std::string(fs::kReaderNotStarted)),
         "share could not be opened: could not start reading the folder", FailureKind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto generation = navigate_fed(folder);
        log::ScopedLogCapture capture(log::Level::Warn);
        ASSERT_TRUE(feed(generation, fs::ScanFailed{generation, c.error}));
        EXPECT_FALSE(tab().scanning);
        EXPECT_EQ(tab().scan_error, std::optional<std::string>(c.text));
        EXPECT_EQ(tab().failure_kind, std::optional<FailureKind>(c.kind));
        // Only a refused permission leaves a folder to ask access for.
        EXPECT_EQ(tab().needs_access.has_value(), c.kind == FailureKind::permission);
        // The log carries the plain error text, also where the tab shows a friendlier one.
        EXPECT_TRUE(capture.contains("directory scan " + folder.string() + ": " + c.error.text, "quillon::scan"));
        EXPECT_FALSE(tab().load_started);
        // Leaves the folder, so that the next round's visit is a real move with a new scan. A
        // visit to the folder already shown would start none unless it was stale.
        navigate(tree.root());
    }
}

TEST_F(ScanTasksTest, NotFoundWithNothingAboveItIsAnOrdinaryFailure) {
    with([](TestHost& host) { host.feed_scans = true; });
    // A relative name of one part has no parent path, so there is no existing folder to move to
    // and ENOENT is reported like other failures.
    navigate("relative-missing");
    const auto generation = tab().scan_generation;
    ASSERT_TRUE(feed(generation, fs::ScanFailed{generation, SystemError::from_errno(ENOENT)}));
    EXPECT_EQ(tab().failure_kind, std::optional<FailureKind>(FailureKind::other));
    EXPECT_EQ(tab().scan_error, "relative-missing could not be opened: " + SystemError::from_errno(ENOENT).text);
}

TEST_F(ScanTasksTest, AFailedScanOfANewFolderFilesTheOneLeft) {
    const auto a = tree.folder("a", {"x"});
    navigate(a);
    ASSERT_TRUE(list());
    // b is new to the tab, so the listing of a is held while b has no rows of its own.
    const auto generation = navigate_fed(tree.root() / "b");
    EXPECT_TRUE(tab().held_listing);
    // A failure ends the wait just as a first listing would: a is filed behind the root, and the
    // tab shows no rows, not those of the folder left.
    ASSERT_TRUE(feed(generation, fs::ScanFailed{generation, SystemError::from_errno(EIO)}));
    EXPECT_FALSE(tab().held_listing);
    EXPECT_EQ(cached_paths(), (std::vector<fsys::path>{tree.root(), a}));
    EXPECT_EQ(tab().shown_listing.entry_count(), 0u);
}

// Runs in a child that cannot read a locked folder even when the tests run as root.
TEST(ScanPermissionTest, LockedFoldersAndTheTrashSayWhyTheyCannotBeShown) {
    TempTree tree;
    // The child runs as another user and needs the execute bit on the root to reach the folders
    // below it.
    fsys::permissions(tree.root(), fsys::perms::owner_all | fsys::perms::group_exec | fsys::perms::others_exec);
    const auto locked = tree.folder("locked");
    const auto trash = tree.folder("Trash/files");
    // Execute for others lets the child pass through Trash, so the refusal comes from "files"
    // itself.
    fsys::permissions(tree.root() / "Trash", fsys::perms::owner_all | fsys::perms::others_exec);
    fsys::permissions(locked, fsys::perms::none);
    fsys::permissions(trash, fsys::perms::none);

    // Test assertions made in the child would not reach the parent's results. The child therefore
    // sends its findings through this pipe and tells trouble by exit status: 2 if it could not
    // give up its rights, 1 if a scan never ended, 0 if the report was written.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        if (!quillon::fs::testing::become_unprivileged()) _exit(2);
        std::string report;
        {
            // Made after the fork, because only the thread that called fork goes on in the child.
            // Threads of an app made earlier would be missing there.
            uikit::TestApp t;
            auto host = t.app().create<TestHost>([&](uikit::Ctx<TestHost>& cx) {
                TestHost made;
                made.self = HostLink::of(cx.app(), cx.weak_handle());
                made.tab.id = 1;
                made.tab.folder = tree.root();
                made.trash = trash;
                return made;
            });
            for (const auto& folder : {locked, trash}) {
                t.app().update(host, [&](TestHost& h, auto&) { navigate_to(h, folder); });
                // The parent sees the wait in vain in the exit status.
                if (!t.run_until([&] { return !t.app().read(host).tab.scanning; }, std::chrono::seconds(30))) _exit(1);
                const auto& tab = t.app().read(host).tab;
                report += tab.scan_error.value_or("-") + "|" + (tab.needs_access == folder ? "access" : "-") + "\n";
            }
        }
        (void)!write(out[1], report.data(), report.size());
        // `_exit` runs no destructors and no exit handlers, so the child's copy of `tree` can't
        // clean up a folder that still belongs to the parent.
        _exit(0);
    }
    // The parent has to close its own writing end, or `read` would never see the end of the data
    // and the loop below would hang.
    close(out[1]);
    std::string report;
    char buffer[512];
    // Ends on 0, the end of the data, and on -1, an error. Reading before `waitpid` also means
    // that the child can't block on a full pipe while the parent waits for it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report,
              "Permission denied for locked|access\n"
              "The Trash could not be read. Check the permissions of its folder.|access\n");
}

TEST_F(ScanTasksTest, ARefusedEntryEndsTheScanAndIgnoresTheRest) {
    const auto generation = navigate_fed(tree.folder("huge"));
    // Fill the model to its capacity, then one entry more.
    constexpr std::size_t kChunk = 65'536;
    // The inner bound stops at the capacity, so the last chunk is shorter if the capacity is not a
    // multiple of the chunk size.
    for (std::size_t from = 0; from < FolderModel::kCapacity; from += kChunk) {
        fs::ScanBatch chunk;
        chunk.generation = generation;
        for (std::size_t i = from; i < std::min(from + kChunk, FolderModel::kCapacity); ++i)
            chunk.entries.push_back(file_entry(std::to_string(i)));
        ASSERT_TRUE(feed(generation, std::move(chunk)));
        (void)sorter_messages();
    }
    ASSERT_TRUE(tab().scanning);
    // The model is full, so the first name is refused and the second is not tried. Neither is
    // stored, and the sorter hears nothing of the batch.
    ASSERT_TRUE(feed(generation, batch(generation, {"one too many", "and another"})));
    EXPECT_FALSE(tab().scanning);
    EXPECT_TRUE(tab().scan_aborted);
    EXPECT_EQ(tab().scan_error, std::optional<std::string>("Could not open this folder"));
    EXPECT_EQ(tab().model.entries().size(), FolderModel::kCapacity);
    EXPECT_TRUE(sorter_messages().empty());

    const auto revision = tab().model.entries_revision();
    // These carry the current generation, so the generation check would let them through. It is
    // the aborted scan that makes the tab ignore them.
    ASSERT_TRUE(feed(generation, batch(generation, {"later"})));
    ASSERT_TRUE(feed(generation, fs::ScanDone{generation}));
    EXPECT_EQ(tab().model.entries_revision(), revision);
    // finish_scan never ran: the model still counts the scan as running.
    EXPECT_TRUE(tab().model.scanning());
    EXPECT_TRUE(sorter_messages().empty());
    EXPECT_EQ(h().git_refreshes, 0);
}

TEST_F(ScanTasksTest, AChangeDuringAScanCausesExactlyOneMoreScanAfterDone) {
    const auto a = tree.folder("a", {"x"});
    // The fed scan stays open until the test ends it, which leaves time for the watch to start and
    // report a change.
    const auto generation = navigate_fed(a);
    // The watch starts in the background; change the folder until it notices.
    touch_until(a / "new", [&] { return tab().rescan_requested; });
    // The change is only noted while the scan runs. A scan started now would throw away what has
    // been read so far.
    EXPECT_EQ(tab().scan_generation, generation);
    ASSERT_TRUE(feed(generation, batch(generation, {"x"})));
    // The end uses up the note and starts one new scan, however many writes it took to be noticed.
    ASSERT_TRUE(feed(generation, fs::ScanDone{generation}));
    EXPECT_EQ(tab().scan_generation, generation + 1);
    EXPECT_FALSE(tab().rescan_requested);
    EXPECT_TRUE(tab().scanning);
    // A second of test time shows that no further scan was waiting behind a timer.
    t.advance(1s);
    EXPECT_EQ(tab().scan_generation, generation + 1);
}

TEST_F(ScanTasksTest, AFileMadeJustAfterTheFolderWasListedShowsUp) {
    const auto a = tree.folder("a", {"x"});
    // Runs the same check for both ways of noticing a change: the poller for a folder on a share,
    // the watch for the other.
    for (const bool on_share : {false, true}) {
        SCOPED_TRACE(on_share ? "polled share" : "watched folder");
        const auto folder = tree.folder(on_share ? "share/b" : "b", {"x"});
        // A time well before the file is made, so that the poller sees it change.
        const timespec long_ago[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), long_ago, 0), 0);
        with([&](TestHost& host) {
            if (on_share) host.shares = {tree.root() / "share"};
            // The file is made right after the folder was listed, so the first scan can't contain
            // it. Only a noticed change can bring it in.
            host.after_listing = [](const fsys::path& listed) { touch(listed / "late"); };
        });
        navigate(folder);
        ASSERT_TRUE(settle());
        const auto listed = [&] { return entry_names(tab().model) == std::vector<std::string>{"late", "x"}; };
        for (int i = 0; i < 10'000 && !listed(); ++i) {
            t.run_until_parked();
            // The poller sleeps on the test clock and has to be moved on, while watch events
            // arrive in real time, hence the real pause below.
            if (on_share) t.advance(kPollInterval);
            if (!listed()) std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(listed());
        ASSERT_TRUE(settle());
        navigate(a);
        ASSERT_TRUE(settle());
    }
}

TEST_F(ScanTasksTest, AChangeWhileIdleRescans) {
    const auto a = tree.folder("a", {"x"});
    navigate(a);
    ASSERT_TRUE(list());
    const auto generation = tab().scan_generation;
    // With no scan running, the change starts a new generation directly instead of leaving a note
    // for later.
    touch_until(a / "new", [&] { return tab().scan_generation != generation; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(entry_names(tab().model), (std::vector<std::string>{"new", "x"}));
}

// Treats the whole tree as a share, so its folders are polled. Scans are fed, so none ends by
// itself, and a new generation can be put down to the poller.
class PollTest : public ScanTasksTest {
protected:
    void SetUp() override {
        with([&](TestHost& host) {
            host.shares = {tree.root()};
            host.feed_scans = true;
        });
    }
    // Shows `folder` with its load settled, so that only the poller keeps a timer.
    [[nodiscard]] ::testing::AssertionResult show(const fsys::path& folder) {
        navigate(folder);
        // Without a pending load the ticker stops at its first wake-up after 150 ms. The 200 ms
        // that follow take the clock past that point, and the timer left over is the poller's.
        with([](TestHost& host) { host.tab.load_started.reset(); });
        t.advance(200ms);
        return wait_for_poll();
    }
    // Waits until the poller took its reading and sleeps again.
    [[nodiscard]] ::testing::AssertionResult wait_for_poll() {
        // Exactly one timer means that the poller sleeps. While it takes a reading, or is paused,
        // there is none.
        if (t.run_until([&] { return t.app().pending_timers() == 1; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the poller never slept again";
    }
    void set_time(const fsys::path& folder, std::int64_t seconds) {
        // The first value is the access time, the second the modification time. Both are set, so a
        // test controls the change the poller sees.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
};

TEST_F(PollTest, AChangedTimeRescansButNotWhilePaused) {
    const auto a = tree.folder("a");
    set_time(a, 1000);
    ASSERT_TRUE(show(a));
    const auto generation = tab().scan_generation;
    // One poll with the time still at 1000, which must not start a scan.
    t.advance(3s);
    ASSERT_TRUE(wait_for_poll());
    EXPECT_EQ(tab().scan_generation, generation);

    with([](TestHost& host) { host.set_background_paused(true); });
    set_time(a, 2000);
    // Lets the sleep already begun run out. A paused poller sets no new timer, so none is pending,
    // and the 30 s after it pass without a scan although the time is now 2000.
    t.advance(3s);
    t.run_until_parked();
    EXPECT_EQ(t.app().pending_timers(), 0u);
    t.advance(30s);
    EXPECT_EQ(tab().scan_generation, generation);

    with([](TestHost& host) { host.set_background_paused(false); });
    ASSERT_TRUE(t.run_until([&] { return tab().scan_generation != generation; }, std::chrono::seconds(30)));
}

TEST_F(PollTest, AFolderThatCannotBeReadAnyMoreRescans) {
    const auto a = tree.folder("a");
    ASSERT_TRUE(show(a));
    const auto generation = tab().scan_generation;
    // The poller has read this folder once, so a failing reading counts as a change, unlike a
    // folder it could never read.
    fsys::remove(a);
    t.advance(3s);
    ASSERT_TRUE(t.run_until([&] { return tab().scan_generation != generation; }, std::chrono::seconds(30)));
}

TEST_F(PollTest, AShareUnreadableFromTheStartWaitsAndRescansOnceBack) {
    const auto a = tree.root() / "later";
    // The folder doesn't exist. This works only because the scan is fed: a real one would fail and
    // move the tab to a parent.
    ASSERT_TRUE(show(a));
    const auto generation = tab().scan_generation;
    // Three failed readings in a row start no scan, since nothing has changed from the first one.
    for (int i = 0; i < 3; ++i) {
        t.advance(3s);
        ASSERT_TRUE(wait_for_poll());
        EXPECT_EQ(tab().scan_generation, generation);
    }
    // The first reading that succeeds is the change that brings the scan.
    tree.folder("later");
    t.advance(3s);
    ASSERT_TRUE(t.run_until([&] { return tab().scan_generation != generation; }, std::chrono::seconds(30)));
}

class TickerTest : public ScanTasksTest {
protected:
    void SetUp() override {
        with([](TestHost& host) { host.feed_scans = true; });
    }
    // Hands the host a listing made from its own model, with the current generation and all flags,
    // in place of the sort worker's answer. That ends the pending load.
    void deliver_listing() {
        with([](TestHost& host) {
            host.take_sorted_listing(
                SortedListing{listing_of(host.tab.model), host.tab.scan_generation, 0, ResortFlags::all()});
        });
    }
};

TEST_F(TickerTest, RedrawsOnceASecondWhileTheLoadIsPending) {
    navigate(tree.folder("a"));
    const auto redraws = h().redraw_count;
    // The first redraw comes 150 ms after the visit, so nothing may happen at 149. After that one
    // follows each second, at 1.15 s and 2.15 s.
    t.advance(149ms);
    EXPECT_EQ(h().redraw_count, redraws);
    t.advance(1ms);
    EXPECT_EQ(h().redraw_count, redraws + 1);
    t.advance(1s);
    EXPECT_EQ(h().redraw_count, redraws + 2);
    t.advance(1s);
    EXPECT_EQ(h().redraw_count, redraws + 3);
}

TEST_F(TickerTest, AListingWithinTheFirstDelayStopsIt) {
    navigate(tree.folder("a"));
    // 100 ms is inside the first delay of 150 ms, so the listing arrives before the ticker has
    // drawn once.
    t.advance(100ms);
    deliver_listing();
    // The folder's reading starts once its watch is in place, in the background: what
    // that start draws is not the ticker's.
    const auto generation = tab().scan_generation;
    ASSERT_TRUE(t.run_until([&] { return h().feeds.contains(generation); }, std::chrono::seconds(30)));
    t.run_until_parked();
    const auto redraws = h().redraw_count;
    // With the load still pending, five redraws would fall in this time, from 150 ms to 4.15 s
    // after the visit.
    t.advance(5s);
    EXPECT_EQ(h().redraw_count, redraws);
}

TEST_F(TickerTest, NeverStartedForACachedListing) {
    const auto a = tree.folder("a");
    const auto b = tree.folder("b");
    navigate(a);
    deliver_listing();
    navigate(b);
    deliver_listing();
    // Gives the tickers of the two earlier visits time to wake up and stop, so that they can't add
    // to the count below.
    t.advance(2s);
    with([](TestHost& host) { go_back(host); });
    // The cached listing shows at once and the folder is read again behind it, once its
    // watch is in place in the background: what that start draws is not the ticker's.
    const auto generation = tab().scan_generation;
    ASSERT_TRUE(t.run_until([&] { return h().feeds.contains(generation); }, std::chrono::seconds(30)));
    t.run_until_parked();
    EXPECT_FALSE(tab().load_started);
    const auto redraws = h().redraw_count;
    t.advance(5s);
    EXPECT_EQ(h().redraw_count, redraws);
}

TEST_F(ScanTasksTest, AWatchThatCannotStartIsLogged) {
    // Set up before the visit, because the watch starts with it and may fail at any moment
    // afterwards.
    log::ScopedLogCapture capture(log::Level::Warn);
    // The fed scan starts reading although the folder is missing, so a failed watch doesn't hold
    // the scan back.
    navigate_fed(tree.root() / "missing");
    ASSERT_TRUE(
        t.run_until([&] { return capture.contains("directory watch: ", "quillon::scan"); }, std::chrono::seconds(30)));
}

TEST_F(ScanTasksTest, MessagesAfterTheWindowWentAreLoggedUntilTheLast) {
    auto [tx, rx] = make_channel<fs::ScanMessage>(0);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto task = scan_receive_task(h().self, fs::ScanHandle(std::move(rx), cancel), 1);
    task.start_on(t.app().foreground());
    // Lets the task start and wait for messages while the window still exists.
    t.run_until_parked();
    // Drops the last hold on the host. From here on the task's link leads nowhere, and the test
    // must not call `h()` any more.
    host = {};
    log::ScopedLogCapture capture(log::Level::Warn);
    (void)tx.send(fs::ScanBatch{{}, 1});
    (void)tx.send(fs::ScanDone{1});
    // The task ends on the done message, not on the first failed update, so both messages are
    // logged.
    ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
    std::size_t logged = 0;
    for (const auto& record : capture.records()) logged += record.message == "scan update: entity released";
    EXPECT_EQ(logged, 2u);
    // The flag is shared with the scan handle, so the reading side learns that nobody listens any
    // more.
    EXPECT_TRUE(cancel->load());
}

TEST_F(ScanTasksTest, ItemNames) {
    EXPECT_EQ(folder_item_name("/home/user/Docs"), "Docs");
    EXPECT_EQ(folder_item_name("/home/user/Docs/"), "Docs");
    EXPECT_EQ(folder_item_name("/"), "/");
    // A lone byte E9 is not valid UTF-8. It is replaced with U+FFFD, whose UTF-8 form is EF BF BD,
    // so the name can still be shown.
    EXPECT_EQ(folder_item_name(std::string("/x/caf\xe9")), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillon::app::scan::testing
