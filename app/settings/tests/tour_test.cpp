// The guided tour under a fake window and clock, its state.toml records, the one-time
// tips, the palette's subfolder listing and the desktop preference read from the
// environment.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/keybindings.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/state_file.h"
#include "app/settings/tour/tour.h"
#include "app/tests/test_support.h"
#include "fs/toml.h"

namespace {

using namespace quillon::app;
using namespace std::chrono_literals;
using quillon::app::testing::TempDir;
using quillon::app::testing::write_file;

// Loaded on the first call and shared by all later ones, so the returned reference stays valid for
// the rest of the run.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Main-thread timers run by hand, background jobs on real threads joined on demand.
class FakeTime {
public:
    // Starts an hour past the clock's epoch, so a default time point differs from the present.
    settings::tour::TourClock::time_point now{std::chrono::hours(1)};

    // The callbacks hold a pointer to this object, so it must outlive whatever keeps them. The
    // animation setting is copied and stays fixed for that set of timers.
    settings::tour::TourTimers timers(bool animations = true) {
        settings::tour::TourTimers t;
        t.now = [this] { return now; };
        // Even a zero delay is queued; the callback runs when advance reaches its time.
        t.after = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            pending_.push_back({now + delay, std::move(callback)});
        };
        // The job starts at once on its own thread, so a test has to call join before it looks at
        // what the job wrote.
        t.background = [this](std::function<void()> job) { threads_.emplace_back(std::move(job)); };
        t.animations_allowed = [animations] { return animations; };
        return t;
    }

    // Moves the clock on, running every timer that falls due in order.
    void advance(std::chrono::milliseconds by) {
        const settings::tour::TourClock::time_point end = now + by;
        // Looks for the earliest timer afresh each round, because a callback may queue another
        // that is due before end. A ticker of 16 ms thus fires six times in a 100 ms advance, at
        // 16 to 96. A timer due exactly at end still runs, and of two due together the one queued
        // first goes first.
        while (true) {
            auto due = std::ranges::min_element(pending_, {}, &Pending::at);
            if (due == pending_.end() || due->at > end) break;
            // The clock stands at the due time during the callback, so a delay requested there
            // counts from that moment and not from end.
            now = due->at;
            // The callback is moved out and its entry erased before the call: it may add to
            // pending_, which can invalidate due, and a timer must fire once.
            auto callback = std::move(due->callback);
            pending_.erase(due);
            callback();
        }
        now = end;
    }

    void join() {
        for (std::thread& thread : threads_) thread.join();
        // A thread can be joined once, so the list is emptied and join can be called again.
        threads_.clear();
    }

    std::size_t pending() const { return pending_.size(); }

    // Destroying a std::thread that is still joinable ends the process, so leftover jobs are
    // waited for here.
    ~FakeTime() { join(); }

private:
    struct Pending {
        settings::tour::TourClock::time_point at;
        std::function<void()> callback;
    };
    std::vector<Pending> pending_;
    std::vector<std::thread> threads_;
};

// Holds the window's state in plain fields. Tests change them directly to act as the user, while
// the tour works through the overrides, and both see the same values.
class FakeWindow : public settings::tour::TourHost {
public:
    std::vector<std::uint64_t> tabs{1};
    std::uint64_t active = 1;
    bool split = false;
    settings::ViewMode mode = settings::ViewMode::details;
    settings::ViewOptions options;
    std::string echo = "ready";
    bool dialog_open = false;
    bool jobs_open = false;
    bool assistant = false;
    std::optional<std::filesystem::path> state;
    int redraws = 0;
    int sort_orders = 0;

    // Acts as the user opening a tab: the new id is one above the last, and it becomes active.
    // tabs must not be empty.
    void open_tab() {
        const std::uint64_t id = tabs.back() + 1;
        tabs.push_back(id);
        active = id;
    }

    std::uint64_t active_tab_id() const override { return active; }
    bool two_panes_shown() const override { return split; }
    // Another tab must remain, because the new active tab is taken from the end of the list.
    void close_tab(std::uint64_t tab) override {
        std::erase(tabs, tab);
        active = tabs.back();
    }
    void toggle_split() override { split = !split; }
    settings::ViewMode view_mode() const override { return mode; }
    settings::ViewOptions view_options() const override { return options; }
    void set_view_mode(settings::ViewMode m) override { mode = m; }
    void set_sort_order(const settings::ViewOptions& o, std::string text) override {
        options = o;
        echo = std::move(text);
        // Counts the calls made through the host, which sets the tour's own restore apart from a
        // test writing to options directly.
        ++sort_orders;
    }
    std::string echo_text() const override { return echo; }
    bool dialog_slot_empty() const override { return !dialog_open; }
    bool jobs_list_open() const override { return jobs_open; }
    bool assistant_on() const override { return assistant; }
    std::optional<std::filesystem::path> state_path() const override { return state; }
    void redraw() override { ++redraws; }
};

// A file that cannot be read, a missing key and a value that is not a string all give nullopt.
std::optional<std::string> state_string(const std::filesystem::path& path, const std::string& key) {
    const auto table = settings::read_toml_file(path);
    if (!table) return std::nullopt;
    const auto found = table->find(key);
    if (found == table->end()) return std::nullopt;
    const std::string* text = found->second.get_if<std::string>();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Member order matters. The tour is built last from window and time and destroyed first, while dir
// goes last, after time has joined any job still writing into it.
struct Fixture {
    TempDir dir;
    FakeTime time;
    FakeWindow window;
    settings::tour::GuidedTour tour;

    explicit Fixture(bool animations = true) : tour(window, time.timers(animations)) {
        // Set after the tour is constructed, so the tour has to ask the window for the path when
        // it needs it.
        window.state = dir / "state.toml";
    }

    // Walks forward with next, so each stop on the way is left as a user would leave it. It does
    // nothing if the tour is already at or past the index.
    void go_to_stop(std::size_t index) {
        while (tour.state()->index < index) tour.next();
    }
    std::optional<std::string> stored(const std::string& key) {
        // Waits for background writes, which may still be under way when the tour ends.
        time.join();
        return state_string(*window.state, key);
    }
};

TEST(TourTable, StopsAndTours) {
    const auto table = settings::tour::tour_step_table();
    ASSERT_EQ(table.size(), 13u);
    EXPECT_EQ(table[1].anchor, "tour-back");
    EXPECT_TRUE(table[1].swipe_demo);
    EXPECT_TRUE(table[3].copy_list && table[4].copy_list);
    EXPECT_EQ(table[9].anchor, std::nullopt);
    EXPECT_EQ(table[12].awaited, settings::tour::TourAction::map_search);
    // Each stop's title and body key must lead to some text in the copy catalog.
    for (const settings::tour::TourStep& stop : table) {
        EXPECT_FALSE(settings::copy_str(catalog(), "tour", stop.title_key).empty());
        EXPECT_FALSE(settings::copy_str(catalog(), "tour", stop.body_key).empty());
    }
    EXPECT_EQ(settings::tour::tour_steps(false).size(), 13u);
    const auto assistant = settings::tour::tour_steps(true);
    ASSERT_EQ(assistant.size(), 2u);
    // Compares addresses: the short tour points at entries 9 and 10 of the main table and holds no
    // copies of them.
    EXPECT_EQ(assistant[0], &table[9]);
    EXPECT_EQ(assistant[1], &table[10]);
}

// How each ending leaves the window and state.toml.
TEST(GuidedTour, EndingsTable) {
    // One way to leave the tour and what must follow. An empty tour or ai_tour means that key must
    // be absent from the file; restored tells whether the sorting and view are put back.
    struct Ending {
        const char* name;
        bool assistant_only;
        bool from_offer;
        std::function<void(Fixture&)> during;  // what the user does before leaving
        std::function<void(Fixture&)> leave;
        std::optional<std::string> tour;
        std::optional<std::string> ai_tour;
        bool restored;
    };
    // Writes to the fields directly, so sort_orders stays 0 unless the tour itself restores the
    // sorting.
    auto change_sort_and_view = [](Fixture& f) {
        f.window.options.sort_key = quillon::SortKey::size;
        f.window.options.descending = true;
        f.window.mode = settings::ViewMode::grid;
        f.window.echo = "Sorted by Size";
    };
    // Calling next on the last stop finishes the tour: index 12 of the main one, index 1 of the
    // assistant one.
    auto last_stop_then_next = [](Fixture& f) {
        f.go_to_stop(f.tour.state()->stops.size() - 1);
        f.tour.next();
    };
    // Turning down an offer is stored as a skip but restores nothing, since nothing was saved yet.
    // The main tour also marks ai_tour as seen, as its stops include the assistant's two, whereas
    // the assistant tour leaves the tour key unwritten.
    const Ending endings[] = {
        {"not now on the offer", false, true, change_sort_and_view, [](Fixture& f) { f.tour.end(true); }, "skipped",
         "seen", false},
        {"escape on the offer",
         false,
         true,
         {},
         [](Fixture& f) { f.tour.handle_key("escape"); },
         "skipped",
         "seen",
         false},
        {"escape after sorting", false, false, change_sort_and_view,
         [](Fixture& f) { EXPECT_TRUE(f.tour.handle_key("escape")); }, "skipped", "seen", true},
        {"done keeps choices", false, false, change_sort_and_view, last_stop_then_next, "done", "seen", false},
        {"assistant tour done", true, false, change_sort_and_view, last_stop_then_next, std::nullopt, "seen", false},
        {"assistant tour skipped", true, false, change_sort_and_view, [](Fixture& f) { f.tour.end(true); },
         std::nullopt, "seen", true},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        Fixture f;
        if (e.from_offer) {
            ASSERT_TRUE(f.tour.offer_main_tour());
        } else {
            f.tour.start(e.assistant_only);
        }
        // Taken before the user's changes and again after them, so the end state can be matched
        // against either one.
        const settings::ViewOptions before = f.window.options;
        if (e.during) e.during(f);
        const settings::ViewOptions changed = f.window.options;
        e.leave(f);
        EXPECT_FALSE(f.tour.running());
        EXPECT_EQ(f.stored("tour"), e.tour);
        EXPECT_EQ(f.stored("ai_tour"), e.ai_tour);
        if (e.restored) {
            EXPECT_EQ(f.window.options, before);
            EXPECT_EQ(f.window.mode, settings::ViewMode::details);
            EXPECT_EQ(f.window.echo, "Sorted by Size");  // the result line stays
        } else {
            EXPECT_EQ(f.window.options, changed);
            EXPECT_EQ(f.window.sort_orders, 0);
        }
    }
}

TEST(GuidedTour, NothingIsWrittenWithoutASettingsPath) {
    Fixture f;
    f.window.state.reset();
    f.tour.start(false);
    f.tour.end(true);
    // Joins first, so a write on a background thread would already be visible to the check below.
    f.time.join();
    EXPECT_FALSE(std::filesystem::exists(f.dir / "state.toml"));
}

TEST(GuidedTour, OfferOnlyForNewUsersWithNoDialogOpen) {
    // Both endings count as finished for the main tour, yet the assistant tour can still be
    // offered because ai_tour is not in the file.
    for (const char* stored : {"done", "skipped"}) {
        Fixture f;
        write_file(*f.window.state, std::string("tour = \"") + stored + "\"\n");
        EXPECT_FALSE(f.tour.offer_main_tour()) << stored;
        EXPECT_TRUE(f.tour.offer_assistant_tour()) << stored;
        EXPECT_TRUE(f.tour.state()->offer);
        EXPECT_TRUE(f.tour.state()->assistant_only);
    }
    {
        Fixture f;
        f.window.dialog_open = true;
        EXPECT_FALSE(f.tour.offer_main_tour());
        f.window.dialog_open = false;
        write_file(*f.window.state, "tour = 3\n");  // not a string: not finished
        EXPECT_TRUE(f.tour.offer_main_tour());
        EXPECT_FALSE(f.tour.offer_main_tour());  // one at a time
        EXPECT_FALSE(f.tour.offer_assistant_tour());
    }
    {
        Fixture f;
        // With ai_tour stored as well, the assistant offer is refused too.
        write_file(*f.window.state, "tour = \"done\"\nai_tour = \"seen\"\n");
        EXPECT_FALSE(f.tour.offer_assistant_tour());
    }
}

TEST(GuidedTour, OfferTracksNothingAndStartsOnNext) {
    Fixture f;
    ASSERT_TRUE(f.tour.offer_main_tour());
    // The sorting is saved when the tour starts, not when it is offered, so changes made while the
    // offer is open belong to the state that is restored.
    EXPECT_FALSE(f.tour.state()->saved_sort);
    f.tour.note_action(settings::tour::TourAction::go_back);
    EXPECT_FALSE(f.tour.state()->step_done);
    // On an offer, next starts the tour at stop 0 instead of moving to stop 1.
    f.tour.next();
    ASSERT_TRUE(f.tour.running());
    EXPECT_FALSE(f.tour.state()->offer);
    EXPECT_EQ(f.tour.state()->index, 0u);
    EXPECT_TRUE(f.tour.state()->saved_sort);
}

TEST(GuidedTour, AwaitedActionAdvancesOnce600msLater) {
    Fixture f;
    f.tour.start(false);
    f.tour.note_action(settings::tour::TourAction::sort);  // not what the first stop waits for
    EXPECT_FALSE(f.tour.state()->step_done);
    f.tour.note_action(settings::tour::TourAction::go_back);
    f.time.advance(300ms);
    f.tour.note_action(settings::tour::TourAction::go_back);  // a second one counts no more
    // 300 and 299 make 599 ms since the first action, one short of the advance. Had the second
    // action restarted the wait, the move would come at 900 ms and the check after the next
    // millisecond would fail.
    f.time.advance(299ms);
    EXPECT_EQ(f.tour.state()->index, 0u);
    f.time.advance(1ms);
    EXPECT_EQ(f.tour.state()->index, 1u);
    // Passes the 900 ms mark, where an advance queued by the second action would have moved the
    // tour to stop 2.
    f.time.advance(2000ms);
    EXPECT_EQ(f.tour.state()->index, 1u);
}

TEST(GuidedTour, BackCancelsAPendingAdvance) {
    Fixture f;
    f.tour.start(false);
    f.tour.back();  // nothing at the first stop
    EXPECT_EQ(f.tour.state()->index, 0u);
    f.tour.next();
    // This is the action stop 1 waits for, so it queues an advance that going back has to make
    // void; otherwise the tour would jump forward 600 ms later.
    f.tour.note_action(settings::tour::TourAction::swipe);
    EXPECT_TRUE(f.tour.handle_key("left"));
    EXPECT_EQ(f.tour.state()->index, 0u);
    EXPECT_FALSE(f.tour.state()->step_done);
    f.time.advance(1000ms);
    EXPECT_EQ(f.tour.state()->index, 0u);
}

TEST(GuidedTour, TabsAndSplitOpenedOnTheTabsStopCloseOnNext) {
    Fixture f;
    f.tour.start(false);
    f.go_to_stop(5);
    ASSERT_EQ(f.tour.state()->current().awaited, settings::tour::TourAction::new_tab);
    // The window changes first and the action is reported afterwards, so the tour can find the new
    // tab as the active one.
    f.window.open_tab();
    f.tour.note_action(settings::tour::TourAction::new_tab);
    EXPECT_EQ(f.window.tabs.size(), 2u);
    // Leaving the stop closes the tab that was opened on it, which returns the window to tab 1.
    f.tour.next();
    EXPECT_EQ(f.window.tabs, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(f.tour.state()->current().awaited, settings::tour::TourAction::sort);

    f.tour.back();
    f.window.split = true;
    // The stop's awaited action is new_tab, but a split completes it as well.
    f.tour.note_action(settings::tour::TourAction::split);
    EXPECT_TRUE(f.tour.state()->step_done);
    // The timed advance must undo the split just as an explicit next does.
    f.time.advance(600ms);
    EXPECT_FALSE(f.window.split);
    EXPECT_EQ(f.tour.state()->index, 6u);
}

TEST(GuidedTour, EndingClosesWhatTheTabsStopOpened) {
    Fixture f;
    f.tour.start(false);
    f.go_to_stop(5);
    f.window.open_tab();
    f.tour.note_action(settings::tour::TourAction::new_tab);
    // Ending on the stop itself has to close the tab too, as no next will follow to do it.
    f.tour.end(true);
    EXPECT_EQ(f.window.tabs, (std::vector<std::uint64_t>{1}));
}

TEST(GuidedTour, KeysOnlyWithoutDialogOrJobsList) {
    Fixture f;
    EXPECT_FALSE(f.tour.handle_key("right"));  // no tour
    f.tour.start(false);
    f.window.dialog_open = true;
    EXPECT_FALSE(f.tour.handle_key("right"));
    f.window.dialog_open = false;
    f.window.jobs_open = true;
    EXPECT_FALSE(f.tour.handle_key("escape"));
    f.window.jobs_open = false;
    // An unhandled key returns false, which leaves it to the rest of the window.
    EXPECT_FALSE(f.tour.handle_key("a"));
    // Enter moves forward like next.
    EXPECT_TRUE(f.tour.handle_key("enter"));
    EXPECT_EQ(f.tour.state()->index, 1u);
}

TEST(GuidedTour, ShowTourRestartsWithoutWriting) {
    Fixture f;
    f.tour.start(false);
    f.go_to_stop(4);
    f.window.options.sort_key = quillon::SortKey::kind;
    // Starting again while running goes back to the first stop and saves the sorting anew, so the
    // baseline is now kind. It does not count as an ending, hence no state.toml.
    f.tour.start(false);
    EXPECT_EQ(f.tour.state()->index, 0u);
    EXPECT_EQ(f.tour.state()->saved_sort->sort_key, quillon::SortKey::kind);
    f.time.join();
    EXPECT_FALSE(std::filesystem::exists(f.dir / "state.toml"));
}

TEST(GuidedTour, TickersRunOnlyWhileSomethingMoves) {
    {
        Fixture f;
        f.tour.start(false);
        f.time.advance(1000ms);
        const int settled = f.window.redraws;
        EXPECT_GE(settled, 9);  // about 150 ms of 16 ms frames
        EXPECT_DOUBLE_EQ(f.tour.appear(), 1);
        f.tour.next();  // the swipe stop
        EXPECT_TRUE(f.tour.state()->swipe_demo_armed);
        f.time.advance(1000ms);
        // The swipe demo repeats for as long as its stop is shown: 1000 ms in 16 ms frames gives
        // about 62 redraws, against the handful of the appear effect.
        EXPECT_GE(f.window.redraws, settled + 60);
        f.tour.next();
        f.time.advance(100ms);
        EXPECT_FALSE(f.tour.state()->swipe_demo_armed);
        f.time.advance(1000ms);
        // An empty queue proves that each ticker stopped queuing its next frame.
        EXPECT_EQ(f.time.pending(), 0u);
    }
    {
        Fixture still(false);
        still.tour.start(false);
        still.tour.next();
        EXPECT_FALSE(still.tour.state()->swipe_demo_armed);
        // Without animations the card is fully shown at once, with no time having passed.
        EXPECT_DOUBLE_EQ(still.tour.appear(), 1);
        still.time.advance(1000ms);
        EXPECT_LE(still.window.redraws, 4);  // two moves, and one frame of each ticker
        EXPECT_EQ(still.time.pending(), 0u);
    }
}

TEST(GuidedTour, TimersOutlivingTheTourDoNothing) {
    FakeTime time;
    FakeWindow window;
    {
        // The inner scope destroys the tour while its advance and appear timers are still queued
        // in time.
        settings::tour::GuidedTour tour(window, time.timers());
        tour.start(false);
        tour.note_action(settings::tour::TourAction::go_back);
    }
    time.advance(1000ms);  // must not touch the destroyed tour
    SUCCEED();
}

// ---- Tips

struct TipFixture {
    TempDir dir;
    FakeTime time;
    // Initialised from dir, which therefore has to be declared before it.
    std::filesystem::path state = dir / "state.toml";

    // Reads the seen tips from the file on each call, so a second call acts as a restart. The
    // background function points at time and not at the temporary set of timers, so it stays valid
    // after that set is gone.
    settings::tour::TipMemory memory() {
        return settings::tour::TipMemory(settings::tour::TipMemory::load_seen(state), state, time.timers().background);
    }
    std::vector<std::string> first_use() {
        time.join();
        const auto table = settings::read_toml_file(state);
        if (!table || !table->contains("first_use")) return {};
        return settings::string_elements(&table->at("first_use"));
    }
};

TEST(OneTimeTips, ShownOnceAndRememberedAcrossRestarts) {
    TipFixture f;
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    {
        settings::tour::TipMemory tips = f.memory();
        const auto text = tips.mark_tip_seen(settings::tour::Tip::split, false, bindings, catalog());
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, "Two panels. F5 copies the selection to the other side, F6 moves it.");
        // Refused from the memory of this object; the file is not needed for the second answer.
        EXPECT_FALSE(tips.mark_tip_seen(settings::tour::Tip::split, false, bindings, catalog()));
    }
    EXPECT_EQ(f.first_use(), (std::vector<std::string>{"split"}));
    // This thread may still hold an older table for the path, and a restarted program has to get
    // its tips from the disk.
    settings::clear_state_cache();
    settings::tour::TipMemory restarted = f.memory();
    EXPECT_TRUE(restarted.seen().contains("split"));
    EXPECT_FALSE(restarted.mark_tip_seen(settings::tour::Tip::split, false, bindings, catalog()));
}

TEST(OneTimeTips, SilentDuringATourAndAfterAFinishedOne) {
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    {
        TipFixture f;
        settings::tour::TipMemory tips = f.memory();
        // A tip held back by a running tour is not marked as seen, so it can still appear
        // afterwards, as the last check of this block shows.
        EXPECT_FALSE(tips.mark_tip_seen(settings::tour::Tip::split, true, bindings, catalog()));
        EXPECT_TRUE(tips.seen().empty());
        EXPECT_TRUE(f.first_use().empty());
        EXPECT_TRUE(tips.mark_tip_seen(settings::tour::Tip::split, false, bindings, catalog()));
    }
    for (const char* ending : {"done", "skipped"}) {
        TipFixture f;
        write_file(f.state, std::string("tour = \"") + ending + "\"\nfirst_use = [\"old_tip\"]\n");
        settings::tour::TipMemory tips = f.memory();
        // A finished tour silences split and copy_list but not workspace. A skipped one silences
        // none of the three.
        const bool done = std::string(ending) == "done";
        EXPECT_EQ(tips.mark_tip_seen(settings::tour::Tip::split, false, bindings, catalog()).has_value(), !done)
            << ending;
        EXPECT_EQ(tips.mark_tip_seen(settings::tour::Tip::copy_list, false, bindings, catalog()).has_value(), !done)
            << ending;
        EXPECT_TRUE(tips.mark_tip_seen(settings::tour::Tip::workspace, false, bindings, catalog())) << ending;
        std::vector<std::string> expected = {"old_tip"};
        if (!done) expected.insert(expected.end(), {"copy_list", "split"});
        expected.push_back("workspace");
        // The stored old_tip stays in front. The others are added by separate background jobs in
        // no fixed order, so both lists are sorted before they are compared.
        std::vector<std::string> stored = f.first_use();
        EXPECT_EQ(stored.front(), "old_tip");
        std::ranges::sort(expected);
        std::ranges::sort(stored);
        EXPECT_EQ(stored, expected) << ending;
        // Recording tips must leave the tour key in the same file untouched.
        EXPECT_EQ(state_string(f.state, "tour"), ending);
    }
}

TEST(OneTimeTips, TextsFollowTheUsersKeys) {
    TipFixture f;
    settings::tour::TipMemory tips = f.memory();
    const settings::EffectiveBindings rebound =
        settings::effective_bindings({{"copy_to_other_pane", {"alt-c"}}, {"toggle_terminal", {}}});
    // The key in the text comes from the bindings, so "alt-c" is shown as "Alt+C" while F6 keeps
    // its default.
    EXPECT_EQ(tips.mark_tip_seen(settings::tour::Tip::split, false, rebound, catalog()),
              "Two panels. Alt+C copies the selection to the other side, F6 moves it.");
    // toggle_terminal has no key here, so the text leaves out any mention of one.
    EXPECT_EQ(tips.mark_tip_seen(settings::tour::Tip::terminal_collapse, false, rebound, catalog()),
              "Terminal keeps running");
    EXPECT_EQ(tips.mark_tip_seen(settings::tour::Tip::queued, false, rebound, catalog()),
              "Waiting for the drive. It starts when the drive is free.");
}

TEST(OneTimeTips, FirstUseOfAnotherTypeReadsAsEmpty) {
    TipFixture f;
    write_file(f.state, "first_use = 7\n");
    settings::tour::TipMemory tips = f.memory();
    EXPECT_TRUE(tips.seen().empty());
    EXPECT_TRUE(tips.mark_tip_seen(settings::tour::Tip::copy_list, false, settings::effective_bindings({}), catalog()));
    // The number 7 is replaced by a proper list on the first write.
    EXPECT_EQ(f.first_use(), (std::vector<std::string>{"copy_list"}));
}

// ---- Subfolders for the palette

// Thousands of folders are made and removed far faster in memory than on some disks.
class MemoryDir {
public:
    MemoryDir() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        // mkdtemp replaces the X's in place and creates the folder, so it needs a writable string;
        // the finished name is read back from it.
        std::string pattern = (base / "quillon-app-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~MemoryDir() {
        std::error_code ignored;
        // Passing an error code keeps remove_all from throwing file system errors out of a
        // destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

TEST(PaletteSubfolders, FirstFiveThousandFoldersInDirectoryOrder) {
    MemoryDir dir;
    for (int i = 0; i < 6000; ++i) std::filesystem::create_directory(dir / ("d" + std::to_string(i)));
    write_file(dir / "file.txt", "x");
    const std::string odd_name = std::string("odd\xff");
    std::filesystem::create_directory(dir.path() / odd_name);
    const auto names = settings::menus::subfolder_names(dir.path(), settings::menus::kPaletteSubfolderLimit);
    // 6001 folders exist, so the limit cuts the list to 5000; the plain file must not appear in
    // it.
    EXPECT_EQ(names.size(), 5000u);
    EXPECT_EQ(std::ranges::count(names, std::string("file.txt")), 0);

    const auto all = settings::menus::subfolder_names(dir.path(), 10000);
    EXPECT_EQ(all.size(), 6001u);
    // The byte 0xFF is not valid UTF-8 and comes back as the replacement character, three bytes
    // long, so the folder is listed and not dropped.
    EXPECT_EQ(std::ranges::count(all, std::string("odd\xEF\xBF\xBD")), 1);  // lossy text
    EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin()));       // same directory order
    EXPECT_TRUE(settings::menus::subfolder_names(dir / "missing", 10).empty());
}

// ---- The desktop preference from the environment

TEST(DesktopPreference, ReadsKdeglobalsFromTheConfigFolder) {
    // Runs in a child process, because the environment and the animations_off flag are shared by
    // the whole process and would affect other tests.
    quillon::app::testing::expect_in_child([] {
        TempDir dir;
        write_file(dir / "config" / "kdeglobals", "[KDE]\nAnimationDurationFactor=0\n");
        setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        int runs = 0;
        // Answers "true" and counts its calls. With a factor of 0 in kdeglobals the result must
        // still be false, with no program run.
        const settings::ProgramRunner runner = [&](std::string_view, std::span<const std::string_view>) {
            ++runs;
            return std::optional<std::string>("true");
        };
        EXPECT_FALSE(settings::desktop_animations_enabled(runner));
        // The call also stores its answer, inverted, in the shared flag.
        EXPECT_TRUE(quillon::app::settings::animations_off.load());
        EXPECT_EQ(runs, 0);

        // Without XDG_CONFIG_HOME the config folder is taken from HOME. The missing file then
        // means animations are enabled.
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", dir.path().c_str(), 1);  // ~/.config has no kdeglobals
        EXPECT_TRUE(settings::desktop_animations_enabled(runner));
        EXPECT_FALSE(quillon::app::settings::animations_off.load());

        // The variable is a list separated by colons, and GNOME has to be recognised as its second
        // entry.
        setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
        std::vector<std::string> asked;
        const settings::ProgramRunner gnome = [&](std::string_view program, std::span<const std::string_view> args) {
            asked.emplace_back(program);
            for (std::string_view arg : args) asked.emplace_back(arg);
            // Ends in a newline, as program output usually does, and must still be read as false.
            return std::optional<std::string>("false\n");
        };
        EXPECT_FALSE(settings::desktop_animations_enabled(gnome));
        // The whole list must match, so the program is run once with exactly these arguments.
        EXPECT_EQ(asked,
                  (std::vector<std::string>{"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"}));
        quillon::app::settings::animations_off.store(false);
    });
}

}  // namespace
