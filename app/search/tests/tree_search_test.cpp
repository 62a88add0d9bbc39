// The tree search in a main window opened on a real folder tree: when the name index is
// built, reused and renewed, and how its answers reach the tab that asked for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tests/search_window.h"
#include "app/search/tree_search.h"
#include "app/settings/command_table.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/platform_record.h"
#include "app/window/window_settings.h"
#include "core/path.h"
#include "search/walk_index.h"

namespace quillon::app::search::testing {
namespace {

using namespace std::chrono_literals;
using ::quillon::search::SearchHit;

// Holds walks at their first entry until opened: the first walk on one gate, every later
// one on another.
class WalkGates {
public:
    // Blocks the calling thread until the gate for this number is open: 0 waits on the first gate,
    // other numbers share the second. An opened gate stays open, so a later caller with the same
    // number passes straight through.
    void wait(std::size_t walk) {
        std::unique_lock lock(mutex_);
        const bool& open = walk == 0 ? first_open_ : rest_open_;
        // The flag is read under the mutex at each wake-up. Both gates share one condition
        // variable, so a waiter may be woken for the other gate and must then go back to sleep.
        changed_.wait(lock, [&] { return open; });
    }
    void open_first() { open(first_open_); }
    void open_rest() { open(rest_open_); }
    void open_all() {
        open_first();
        open_rest();
    }

private:
    // The flag changes under the mutex, so a waiter cannot test it, find it closed and then miss
    // the notification. Notifying after the unlock lets the woken threads take the mutex at once.
    void open(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool first_open_ = false;
    bool rest_open_ = false;
};

// A search window with folders to find and hooks in the tree search, so that tests can count walks
// and queries and hold them at a chosen point. The hooks run while the test thread goes on, hence
// the atomic counters and flags.
class TreeSearch : public SearchWindow {
protected:
    void SetUp() override {
        SearchWindow::SetUp();
        // The capital "D" decides the place: "Documents" goes under home(), both "deep" folders
        // under work(). A search for "zebra" therefore finds different items in the two scopes.
        for (const char* folder : {"deep/zoo/zebra_photos", "deep/lions", "Documents/animals/zebra_notes"})
            stdfs::create_directories(folder[0] == 'D' ? home() / folder : work() / folder);
        app::testing::write_file(home() / "Documents" / "zebra.txt", "z");
        set_tree_search_seams({.on_walk_entry = [this](std::uint64_t counted) { on_walk_entry(counted); },
                               .after_query_match =
                                   [this](std::size_t) {
                                       // Queries pass the number 0 whatever their order, so all of
                                       // them wait on the first gate. The count goes up after the
                                       // wait, which means a held query is not counted yet.
                                       if (holding_queries) query_gates->wait(0);
                                       ++queries;
                                   }});
    }
    // The gates open first, so that threads still waiting in a hook can finish. Then the hooks are
    // taken out, since they capture this fixture and must not be called once it is gone.
    void TearDown() override {
        gates->open_all();
        query_gates->open_all();
        set_tree_search_seams({});
        SearchWindow::TearDown();
    }

    // Acts on the first entry of a walk and ignores the rest, so walks counts walks and not
    // entries. The number before the increment picks the gate: the first walk of the test gets 0.
    // Walks are counted even when none are held.
    void on_walk_entry(std::uint64_t counted) {
        if (counted != 1) return;
        const std::size_t walk = walks++;
        if (holding) gates->wait(walk);
    }

    // Reports a changed text to the search directly, without going through the input element of
    // the search field.
    void type(std::string text) {
        act([&](QuillonWindow& win) {
            window::hosts::WindowSearchHost host(win);
            search_field_changed(host, std::move(text));
        });
    }
    void scope(settings::SearchScope value) {
        act([&](QuillonWindow& win) {
            window::hosts::WindowSearchHost host(win);
            set_search_scope(host, value);
        });
    }
    // Changes the mode through the window's settings function, then runs the loop so that the
    // search has reacted before the test looks.
    void hidden(settings::HiddenMode mode) {
        t.app().update(main, [&](QuillonWindow& win, window::WindowCx& cx) { window::set_hidden_mode(win, mode, cx); });
        t.run_until_parked();
    }
    // Runs the loop until `done` holds; false when it does not within about two seconds.
    // Waits for the walk on its own thread; a loaded machine may take seconds.
    bool settles(const std::function<bool()>& done) {
        // The limit is in real time, which passes independently of the test clock that t.advance()
        // moves, because the walk runs on a real thread.
        const auto limit = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < limit) {
            t.run_until_parked();
            if (done()) return true;
            // Gives the other threads time to work before the loop looks for their results again.
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Compares the query as well, since the hits of an earlier query may still be there while the
    // new one is under way.
    bool answered(std::string_view query) {
        return settles([&] { return w().tab.search.hits && w().tab.search.hits_query == query; });
    }
    // The generation goes up when a build is started, not when it ends, so a test can check it
    // right after the action that should have caused one.
    std::uint64_t builds() { return w().tab.search.build_generation->load(); }
    // The labels are paths relative to the root of the walk, in the order of the hits. The list is
    // empty while there are no hits.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        if (w().tab.search.hits)
            for (const SearchHit& hit : *w().tab.search.hits) out.push_back(hit.label);
        return out;
    }

    std::shared_ptr<WalkGates> gates = std::make_shared<WalkGates>();
    // Set this before the action that starts a build. A walk that has passed its first entry is
    // not held any more.
    std::atomic<bool> holding = false;
    std::shared_ptr<WalkGates> query_gates = std::make_shared<WalkGates>();
    std::atomic<bool> holding_queries = false;
    std::atomic<std::size_t> walks = 0;
    std::atomic<std::size_t> queries = 0;
};

TEST_F(TreeSearch, FastKeysBeforeTheIndexStartOneBuildAndOneQueryForTheWholeText) {
    act([](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::home;
        win.platform->perf.emplace().measuring = true;
    });
    // With the walk held, the three keys all arrive before there is an index to ask. The first one
    // starts the build, and the others find it pending.
    holding = true;
    for (const char* text : {"z", "ze", "zeb"}) type(text);
    EXPECT_EQ(builds(), 1u);
    EXPECT_TRUE(w().tab.search.pending_build.has_value());
    EXPECT_TRUE(tree_search_looking(w().tab));
    EXPECT_TRUE(app::window::hosts::search_active(w()));

    gates->open_all();
    ASSERT_TRUE(answered("zeb"));
    EXPECT_EQ(walks, 1u);
    // The texts "z" and "ze" are never matched: the query is made when the index arrives, with the
    // text of that moment.
    EXPECT_EQ(queries, 1u);
    // The measuring harness took one sample, for the one query shown.
    EXPECT_EQ(w().platform->perf->keystroke_to_results.size(), 1u);
    EXPECT_FALSE(tree_search_looking(w().tab));
    EXPECT_EQ(w().tab.search.selected_hit, std::optional<std::size_t>(0));
    std::vector<std::string> found = labels();
    // Sorted because the order of the hits is not the point here.
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"Documents/animals/zebra_notes", "Documents/zebra.txt"}));
}

TEST_F(TreeSearch, ShowingHiddenItemsRebuildsTheIndexAndOnlyHiddenKeepsItFilteringTheHits) {
    app::testing::write_file(work() / "deep" / ".zebra_secret", "z");
    type("zebra");
    ASSERT_TRUE(answered("zebra"));
    EXPECT_EQ(builds(), 1u);
    EXPECT_EQ(labels(), std::vector<std::string>{"deep/zoo/zebra_photos"});

    hidden(settings::HiddenMode::show);
    // The first index was built without hidden items, so a filter over it could not bring them up.
    // A second walk is needed.
    EXPECT_EQ(builds(), 2u);
    ASSERT_TRUE(settles([&] { return labels().size() == 2; }));
    EXPECT_TRUE(w().tab.search.walk_index->include_hidden);

    hidden(settings::HiddenMode::only);
    ASSERT_TRUE(settles([&] { return labels() == std::vector<std::string>{"deep/.zebra_secret"}; }));
    // The second index already contains the hidden items, so this mode picks them from it without
    // a third walk.
    EXPECT_EQ(builds(), 2u);
}

// A rescan of the shown folder stops its filter worker, while a query of the tree index,
// which the rescan leaves as it is, is still being matched: its answer lands all the same.
TEST_F(TreeSearch, StoppingTheFolderFilterLeavesTheTreeQueryOnItsWayToLand) {
    type("zebra");
    ASSERT_TRUE(answered("zebra"));
    // Set after the first answer, so that the query for "zebr" is the one to wait. It needs no
    // walk, as the index is there.
    holding_queries = true;
    type("zebr");
    EXPECT_TRUE(tree_search_looking(w().tab));
    act([](QuillonWindow& win) { stop_search_engine(win.tab); });
    query_gates->open_all();
    ASSERT_TRUE(answered("zebr"));
    EXPECT_EQ(labels(), std::vector<std::string>{"deep/zoo/zebra_photos"});
    // One query for each of the two texts. A third would mean that the held one was thrown away
    // and asked again.
    EXPECT_EQ(queries, 2u);
}

TEST_F(TreeSearch, PreparingTheFieldKeepsAnIndexFor59SecondsAndRenewsItAt60) {
    act([](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        // No text has been typed, so this builds the index without a query.
        run_tree_search(host);
    });
    EXPECT_EQ(builds(), 1u);
    ASSERT_TRUE(settles([&] { return w().tab.search.walk_index.has_value(); }));
    EXPECT_FALSE(w().tab.search.pending_build.has_value());
    // Ages are counted from the start of the walk, so the times below are set relative to this
    // one.
    const auto started = w().tab.search.walk_index->started_at;

    // A search typed meanwhile queries the index it finds, however old.
    t.advance(started + 30s - t.now());
    type("zebra");
    ASSERT_TRUE(answered("zebra"));
    // The clock moves by a difference, so subtracting the present time puts it at an age of
    // exactly 59 seconds, whatever has passed before.
    t.advance(started + 59s - t.now());
    act([](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        run_tree_search(host);
    });
    EXPECT_EQ(builds(), 1u);

    t.advance(started + 60s - t.now());
    act([](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        run_tree_search(host);
    });
    EXPECT_EQ(builds(), 2u);
    // The old index is still readable while the new walk runs, so the changed starting time is
    // what shows that the new one has arrived.
    ASSERT_TRUE(settles([&] { return w().tab.search.walk_index->started_at == started + 60s; }));

    // "Refresh index" drops it at any age and searches again on a new one.
    const auto renewed = w().tab.search.walk_index->index;
    act([](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        rerun_search(host);
    });
    EXPECT_EQ(builds(), 3u);
    // The index may be absent between the drop and the end of the new walk, so it is checked
    // before it is read.
    ASSERT_TRUE(settles([&] {
        return w().tab.search.walk_index && w().tab.search.walk_index->index != renewed &&
               !tree_search_looking(w().tab);
    }));
    EXPECT_EQ(labels(), std::vector<std::string>{"deep/zoo/zebra_photos"});
}

TEST_F(TreeSearch, AnAnswerAfterASwitchOfTabsLandsInTheTabThatAsked) {
    // Holding the walk makes sure that the tabs change places before an answer can arrive.
    holding = true;
    const std::uint64_t searched = w().tab.id;
    type("zebra");
    act([&](QuillonWindow& win) {
        scan::TabState other;
        // A different id, as the answer has to find its tab among the others after the move.
        other.id = searched + 1000;
        other.folder = home();
        // The asking tab moves to the list with its search still pending, and the new tab takes
        // its place in front.
        win.other_tabs.push_back(std::exchange(win.tab, std::move(other)));
    });
    gates->open_all();
    auto asked = [&]() -> const scan::TabState& { return w().other_tabs.back(); };
    ASSERT_TRUE(settles([&] { return asked().search.hits_query == "zebra"; }));
    EXPECT_EQ(asked().id, searched);
    ASSERT_TRUE(asked().search.hits);
    EXPECT_EQ(asked().search.hits->size(), 1u);
    EXPECT_FALSE(asked().search.pending_build.has_value());
    // The tab now in front gets neither the hits nor the index, though it holds the place the
    // asking tab had.
    EXPECT_FALSE(w().tab.search.hits);
    EXPECT_FALSE(w().tab.search.walk_index.has_value());
}

TEST_F(TreeSearch, TheSubfoldersOfTheRootAreRefusedAndTheRootIsFiltered) {
    act([](QuillonWindow& win) { scan::navigate_to(win, "/"); });
    // The scan runs in the background, so both conditions are needed: an empty model may just mean
    // that nothing has arrived yet.
    ASSERT_TRUE(settles([&] { return !w().tab.scanning && !w().tab.model.entries().empty(); }));
    hand_back(listing());
    ASSERT_TRUE(w().tab.search.engine.has_value());
    // Taken before typing, as the measure for whether the filter has removed anything. This reads
    // the real root of the machine, which must contain "usr" and something that does not match it.
    const std::size_t all = shown().size();

    type("usr");
    // The refusal is kept as a plain byte, hence the cast of the enum value.
    EXPECT_EQ(w().tab.search.tree_refusal,
              std::optional<std::uint8_t>(static_cast<std::uint8_t>(::quillon::search::TreeRefusal::RootHasNoParent)));
    EXPECT_FALSE(app::window::hosts::search_active(w()));
    // No walk was started. The text filters the entries of the folder itself instead, as the
    // shorter list below shows.
    EXPECT_EQ(builds(), 0u);
    ASSERT_TRUE(settles([&] { return shown().size() < all; }));
    const std::vector<std::string> names = shown();
    EXPECT_NE(std::ranges::find(names, "usr"), names.end());
}

TEST_F(TreeSearch, ABuildReplacedByAnotherRootAndBackIsDroppedWithoutLosingTheNewestOne) {
    holding = true;
    type("zebra");  // this folder's tree
    // The first walk must have reached its gate before the scope changes. Otherwise a later walk
    // could take the number 0, and open_first() would release the wrong one.
    ASSERT_TRUE(settles([&] { return walks == 1; }));
    scope(settings::SearchScope::home);
    scope(settings::SearchScope::subfolders);  // this folder's tree again, while the first walk runs
    // Each change of root starts a build of its own, and so does coming back to the first root
    // while its old walk is still held.
    EXPECT_EQ(builds(), 3u);

    // The first walk ends, superseded, and hands back before the newest one.
    gates->open_first();
    // The expected result is that nothing changes, which gives no condition to wait for. The loop
    // therefore runs for at least 200 ms, 40 rounds of 5 ms, to let the old walk end and report.
    for (int round = 0; round < 40; ++round) {
        t.run_until_parked();
        std::this_thread::sleep_for(5ms);
    }
    // The first and the newest build have the same root, so the root alone cannot tell whether a
    // result is the one awaited. Taking the old one for it would clear the pending build here.
    EXPECT_TRUE(w().tab.search.pending_build.has_value());
    EXPECT_TRUE(tree_search_looking(w().tab));

    gates->open_rest();
    ASSERT_TRUE(answered("zebra"));
    EXPECT_EQ(labels(), std::vector<std::string>{"deep/zoo/zebra_photos"});
    EXPECT_FALSE(tree_search_looking(w().tab));
    EXPECT_TRUE(same_path(w().tab.search.walk_index->root, work()));
}

// ---- The whole road.

TEST_F(TreeSearch, FocusingTypingAndShowInFolderLeaveTheTabOnTheHitSelected) {
    uikit::Window& window = *t.app().window(handle.id());
    // Sends a command by name as if a key had triggered it, then runs the loop so that its effects
    // are in place.
    auto command = [&](std::string_view name) {
        t.app().update(main, [&](QuillonWindow& win, window::WindowCx& cx) {
            window::commands::dispatch_command(win, settings::command_named(name), settings::CommandFrom::key, window,
                                               cx);
        });
        t.run_until_parked();
    };
    auto field_text = [&] { return t.app().read(w().search_field->input).text; };

    holding = true;
    command("search");  // focus the search field: the folder's index is built ahead of the keys
    EXPECT_TRUE(w().search_field->active);
    EXPECT_EQ(builds(), 1u);
    // The letters go into the input one by one, without a range to replace, so this covers the way
    // from the field to the search that type() skips.
    for (const char key : std::string_view("zebra"))
        t.app().update(w().search_field->input,
                       [&](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
                           input.replace_text_in_range(std::nullopt, std::string(1, key), cx);
                       });
    t.run_until_parked();
    EXPECT_EQ(w().tab.query, "zebra");
    EXPECT_EQ(builds(), 1u) << "the keys wait for the build the field started";

    command("reveal_selected");  // Ctrl+Enter before the hit arrived
    // There is no hit to show yet, so the command leaves the folder and the typed text alone.
    EXPECT_EQ(w().tab.folder, work());
    EXPECT_EQ(field_text(), "zebra");

    gates->open_all();
    ASSERT_TRUE(answered("zebra"));
    ASSERT_EQ(labels(), std::vector<std::string>{"deep/zoo/zebra_photos"});
    command("reveal_selected");
    EXPECT_EQ(field_text(), "");
    EXPECT_FALSE(app::window::hosts::search_active(w()));
    // The tab opens the folder that contains the hit, not the hit itself, although that is a
    // folder too.
    ASSERT_EQ(w().tab.folder, work() / "deep" / "zoo");
    // The new folder is scanned in the background, and the entry has to be in the model before it
    // can be seen as selected.
    ASSERT_TRUE(settles([&] { return !w().tab.scanning && w().tab.model.has_entry("zebra_photos"); }));
    hand_back(listing());
    EXPECT_EQ(selection(), std::vector<std::string>{"zebra_photos"});
}

}  // namespace
}  // namespace quillon::app::search::testing
