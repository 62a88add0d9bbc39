// Folder sizes of a main window on the test platform: the visible-rows hookup queues real
// folders, measurements wait at a gate the test opens, and results reach the tabs.
#include "app/browse/folder_size_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/browse/visible_rows.h"
#include "app/scan/navigation.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "shown_listing.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using browse::folder_sizes::FolderSizeOutcome;
using browse::folder_sizes::FolderSizeResult;
using window::QuillonWindow;

// Measurements wait at their network test until the test lets their folder through.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    std::set<stdfs::path> through;
    std::set<stdfs::path> network;
    bool all = false;

    // Runs on a measuring thread in place of the network test and blocks it there. Waiting
    // releases the mutex, so the test can still call let, and each wake-up checks the condition
    // again, so only admitted folders go on. The return value is the answer to the network
    // question, not whether the folder passed.
    bool pass(const stdfs::path& folder) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return all || through.contains(folder); });
        return network.contains(folder);
    }
    void let(const stdfs::path& folder) {
        std::lock_guard lock(mutex);
        // The folder stays admitted until close, so measuring it again would not wait.
        through.insert(folder);
        opened.notify_all();
    }
    void let_all() {
        std::lock_guard lock(mutex);
        all = true;
        opened.notify_all();
    }
    // Holds back later arrivals only: a thread already past the gate goes on, and the network
    // folders are kept.
    void close() {
        std::lock_guard lock(mutex);
        all = false;
        through.clear();
    }
};

class WindowFolderSizes : public WindowFixture {
protected:
    // The order matters: files first, then the window, then the gate, and the setting last, so
    // that no measurement can start before the gate is in its way.
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        // The folders the tests list are made before the window reads and watches the work
        // folder: made later, they would make it read the folder again and sort anew.
        for (std::size_t i = 0; i < kMostFolders; ++i)
            write_file(work() / std::string(1, static_cast<char>('a' + i)) / "file", std::string(100, 'x'));
        handle = open(work());
        // The window's root as a typed handle, through which the tests read and update the
        // window's own state.
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        change([&](QuillonWindow& win) {
            // The settings page hides the window's own list: only the tests lay rows out.
            win.settings_open = true;
            win.view_mode = settings::ViewMode::details;
            // The lambda holds its own share of the gate, so the gate lives as long as the
            // window's environment can still call it.
            win.browse->folder_size_state.environment.is_on_network_mount = [gate = gate](const stdfs::path& folder) {
                return gate->pass(folder);
            };
            browse::folder_sizes::set_folder_sizes(app::window::hosts::browse_host(win).ref(), true);
        });
        // The tests put their own entries into the tab; waiting for the first scan and load to end
        // keeps that listing from arriving on top of them.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
    }
    void TearDown() override {
        // Comes before the wait below: a thread held at the gate never finishes, and in_flight
        // would never reach zero. A test that alters in_flight by hand must leave it equal to the
        // real number of running measurements.
        gate->let_all();
        ASSERT_TRUE(
            t.run_until([&] { return w().browse->folder_size_state.in_flight == 0; }, std::chrono::seconds(30)));
        WindowFixture::TearDown();
    }

    // The cast drops the const of the read access, and nothing here marks the window for a redraw,
    // so tests make their changes through change() instead.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    const browse::folder_sizes::FolderSizeState& sizes() { return w().browse->folder_size_state; }

    template <typename F>
    void change(F&& fn) {
        // Applies the change, asks for a redraw and then runs the main thread's work until none is
        // ready, so its effects are visible on return. Measurements held at the gate do not keep
        // it from returning.
        t.app().update(main, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
            fn(win);
            cx.notify();
        });
        t.run_until_parked();
    }

    // The first `count` of the real folders a, b, c, ... in the work folder, each holding
    // one file of 100 bytes, listed in the active tab.
    static constexpr std::size_t kMostFolders = 10;
    // The returned paths are in listing order, so index 2 is folder c. Only the rows are made up;
    // the folders are on disk since SetUp, and for that reason the count is limited.
    std::vector<stdfs::path> show_folders(std::size_t count) {
        EXPECT_LE(count, kMostFolders);
        std::vector<FileEntry> entries;
        std::vector<stdfs::path> paths;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name(1, static_cast<char>('a' + i));
            entries.push_back(listed_entry(name, EntryKind::directory));
            paths.push_back(work() / name);
        }
        change([&](QuillonWindow& win) { show_entries(win, entries); });
        return paths;
    }
    // Acts as a layout of the rows from `first` up to but not including `end`. The remembered rows
    // are cleared first so that a repeated call with the same range is handled again and not
    // passed over as unchanged.
    void prepare(std::size_t first, std::size_t end) {
        change([&](QuillonWindow& win) {
            win.tab.laid_out_rows.reset();
            browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), first, end);
        });
    }
    // A folder is pending from being queued until its result is stored, so its leaving the set
    // means the result has reached the main thread. It must already be measuring, or get a free
    // slot, for the wait to end.
    [[nodiscard]] ::testing::AssertionResult let_and_wait(const stdfs::path& folder) {
        gate->let(folder);
        return wait_in_place([&] { return !sizes().pending.contains(folder); });
    }
    // Waits for the measuring threads with the clock standing still: the window's own
    // timers (its 20 s refresh among them) would otherwise move it on and age every size.
    [[nodiscard]] ::testing::AssertionResult wait_in_place(const std::function<bool()>& done) {
        // At least ten seconds in all, 2000 rounds of 5 ms. Real sleeping gives the threads time
        // without moving the test clock.
        for (int round = 0; round < 2000 && !done(); ++round) {
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        t.run_until_parked();
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain";
    }

    // Shared with the window's environment, whose calls come from the measuring threads.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

TEST_F(WindowFolderSizes, WithTheSettingOffNothingIsQueued) {
    show_folders(3);
    change([](QuillonWindow& win) {
        browse::folder_sizes::set_folder_sizes(app::window::hosts::browse_host(win).ref(), false);
    });
    prepare(0, 3);
    EXPECT_TRUE(sizes().pending.empty());
    EXPECT_EQ(sizes().in_flight, 0u);
    // Nor in another view with the setting on.
    change([](QuillonWindow& win) {
        browse::folder_sizes::set_folder_sizes(app::window::hosts::browse_host(win).ref(), true);
        // SetUp chose the details view; with the setting on again, the view is the only thing left
        // that can keep the queue empty.
        win.view_mode = settings::ViewMode::preview;
    });
    prepare(0, 3);
    EXPECT_TRUE(sizes().pending.empty());
}

// With a and b at the gate and c queued, three are pending and two in flight. Letting a through
// frees its slot and c takes it, so in_flight is back at two while the queue is empty.
TEST_F(WindowFolderSizes, TwoMeasureAtOnceAndTheThirdStartsAfterTheFirstResult) {
    const auto folders = show_folders(3);
    prepare(0, 3);
    EXPECT_EQ(sizes().in_flight, 2u);
    ASSERT_EQ(sizes().queue.size(), 1u);
    EXPECT_EQ(sizes().queue.front().folder, folders[2]);
    EXPECT_EQ(sizes().pending.size(), 3u);

    ASSERT_TRUE(let_and_wait(folders[0]));
    EXPECT_EQ(sizes().in_flight, 2u);
    EXPECT_TRUE(sizes().queue.empty());
    ASSERT_TRUE(sizes().cache.contains(folders[0]));
    // The one file that SetUp wrote into each folder has 100 bytes.
    EXPECT_EQ(sizes().cache.at(folders[0]).bytes, 100u);
    EXPECT_TRUE(w().tab.sizes_sent.contains("a"));

    // Known, fresh sizes are not measured again; a stale one waits five seconds.
    gate->let_all();
    ASSERT_TRUE(wait_in_place([&] { return sizes().in_flight == 0; }));
    // Makes the known sizes under the work folder stale. The clock has not moved since they were
    // measured, so the next prepare queues nothing.
    change(
        [&](QuillonWindow& win) { browse::folder_sizes::collect_children_in(win.browse->folder_size_state, work()); });
    prepare(0, 3);
    EXPECT_TRUE(sizes().pending.empty());
    gate->close();  // the new measurements wait, so none ends before it is counted
    // Moves the test clock, not real time; now all three sizes are old enough to be measured
    // again.
    t.advance(std::chrono::seconds(5));
    prepare(0, 3);
    EXPECT_EQ(sizes().pending.size(), 3u);
}

// Sets up by hand two flights, of which only the count exists, and one queued folder, then
// delivers a result that no longer belongs to the tab.
TEST_F(WindowFolderSizes, AStaleResultOnlyEndsItsFlightAndStartsTheNext) {
    const auto folders = show_folders(2);
    change([&](QuillonWindow& win) {
        auto& state = win.browse->folder_size_state;
        state.in_flight = 2;
        state.pending = {folders[0], folders[1]};
        state.queue.push_back({folders[1], win.tab.id, browse::folder_sizes::token_for(state, win.tab.id).first});
        // The token 99 is not the one the tab has now, so the 5 bytes are dropped. The result
        // still takes its folder out of pending and lowers in_flight from 2 to 1, and starting the
        // queued folder raises it to 2 again.
        browse::folder_sizes::store_folder_sizes(app::window::hosts::browse_host(win).ref(),
                                                 {{folders[0], win.tab.id, 99}, 5, FolderSizeOutcome::complete});
    });
    EXPECT_FALSE(sizes().cache.contains(folders[0]));
    EXPECT_FALSE(sizes().pending.contains(folders[0]));
    EXPECT_TRUE(sizes().queue.empty());  // the next one started
    EXPECT_EQ(sizes().in_flight, 2u);
    // Only the second folder has a real thread; with the count left at 2, TearDown would wait for
    // a flight that never lands.
    change([&](QuillonWindow& win) { win.browse->folder_size_state.in_flight = 1; });  // the made-up flight ends
}

TEST_F(WindowFolderSizes, ANetworkFolderIsCachedUnmeasuredAndSentNowhere) {
    const auto folders = show_folders(1);
    // Set before prepare starts a measurement, so no measuring thread is reading the set yet.
    gate->network.insert(folders[0]);
    prepare(0, 1);
    ASSERT_TRUE(let_and_wait(folders[0]));
    ASSERT_TRUE(sizes().cache.contains(folders[0]));
    // The cached entry records that the folder was looked at, which keeps the second prepare from
    // queueing it again.
    EXPECT_EQ(sizes().cache.at(folders[0]).outcome, FolderSizeOutcome::unmeasured);
    EXPECT_FALSE(w().tab.sizes_sent.contains("a"));
    prepare(0, 1);
    EXPECT_TRUE(sizes().pending.empty());
    EXPECT_FALSE(w().tab.sizes_sent.contains("a"));  // not sorted as an empty folder either
}

// One row is laid out, but an order by size needs the size of every folder, so all ten are queued:
// two in flight and eight waiting. The second prepare finds all_folders_queued set and adds none.
TEST_F(WindowFolderSizes, SortingBySizeQueuesEveryFolderOfTheListingOnce) {
    const auto folders = show_folders(10);
    change([](QuillonWindow& win) { win.view_options.sort_key = SortKey::size; });
    prepare(0, 1);
    EXPECT_TRUE(w().tab.all_folders_queued);
    EXPECT_EQ(sizes().pending.size(), 10u);
    EXPECT_EQ(sizes().queue.size(), 8u);
    prepare(0, 1);
    EXPECT_EQ(sizes().queue.size(), 8u);

    // Each stored size asks the sort thread for a new order.
    const std::uint64_t resorts = w().tab.resort_number;
    // Only this folder passes the gate, so exactly one size is stored and the request number grows
    // by exactly one.
    ASSERT_TRUE(let_and_wait(folders[0]));
    EXPECT_EQ(w().tab.resort_number, resorts + 1);
}

TEST_F(WindowFolderSizes, TurningTheSettingOffStopsRunningMeasurementsAndForgetsEverySize) {
    const auto folders = show_folders(3);
    change([](QuillonWindow& win) { win.view_options.sort_key = SortKey::size; });
    prepare(0, 3);
    // Taken before the setting goes off, so this is the flag that the running measurements hold;
    // once it is true, they are told to stop.
    const auto flag = browse::folder_sizes::token_for(w().browse->folder_size_state, w().tab.id).second;
    const std::uint64_t resorts = w().tab.resort_number;
    change([](QuillonWindow& win) {
        browse::folder_sizes::set_folder_sizes(app::window::hosts::browse_host(win).ref(), false);
    });
    EXPECT_TRUE(flag->load());
    // The list is sorted by size, so forgetting the sizes changes the order without waiting for
    // any measurement to end.
    EXPECT_EQ(w().tab.resort_number, resorts + 1);  // at once
    EXPECT_TRUE(w().tab.sizes_sent.empty());
    EXPECT_FALSE(w().tab.all_folders_queued);
    EXPECT_TRUE(sizes().pending.empty() && sizes().queue.empty());

    // The two measurements still at the gate now finish, and their late results must not fill the
    // cache that was just emptied.
    gate->let_all();
    ASSERT_TRUE(t.run_until([&] { return sizes().in_flight == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(sizes().cache.empty());
}

// Navigation keeps the tab and its id, so the id alone cannot tell old results from new ones. The
// stop flag taken before the move must be set by it, and what the two measurements deliver
// afterwards is dropped.
TEST_F(WindowFolderSizes, AnotherFolderInTheTabDropsTheResultsOfTheOldOne) {
    const auto folders = show_folders(2);
    prepare(0, 2);
    const auto flag = browse::folder_sizes::token_for(w().browse->folder_size_state, w().tab.id).second;
    stdfs::create_directories(work() / "elsewhere");
    change([&](QuillonWindow& win) { scan::navigate_to(win, work() / "elsewhere"); });
    EXPECT_TRUE(flag->load());
    gate->let_all();
    ASSERT_TRUE(t.run_until([&] { return sizes().in_flight == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(sizes().cache.empty());
}

// The gate keeps the measurement running while a new tab becomes the current one, so the result
// arrives when its own tab is in the background.
TEST_F(WindowFolderSizes, ASizeForABackgroundTabReachesThatTab) {
    const auto folders = show_folders(1);
    prepare(0, 1);
    const std::uint64_t first_tab = w().tab.id;
    stdfs::create_directories(work() / "other");
    change([&](QuillonWindow& win) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "other");
    });
    ASSERT_NE(w().tab.id, first_tab);
    ASSERT_TRUE(let_and_wait(folders[0]));
    EXPECT_NE(w().tab.id, first_tab);
    // The background tabs are in no order, so the tab is looked up by its id.
    const auto background =
        std::ranges::find_if(w().other_tabs, [&](const scan::TabState& tab) { return tab.id == first_tab; });
    ASSERT_NE(background, w().other_tabs.end());
    EXPECT_TRUE(background->sizes_sent.contains("a"));
    // The new tab is on another folder; a size for the name a must not be recorded there.
    EXPECT_FALSE(w().tab.sizes_sent.contains("a"));
}

}  // namespace
}  // namespace quillon::app::testing
