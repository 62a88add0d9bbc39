// The window's tabs and panes on the test platform over real folders: opening, showing,
// reordering, closing and moving tabs, the second pane, the search field on activation,
// the busy-terminal question and the split tip, with the invariants checked after each step.
#include "app/browse/tabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/search/search_field_record.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/path.h"
#include "terminal_support.h"
#include "window_fixture.h"

namespace quillon::app::browse {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using window::hosts::browse_host;
using Ids = std::vector<std::uint64_t>;

// Drives the tab and pane functions by tab id in a real window over four folders. The panes hold
// lists of ids and the index of the tab each one shows; the state of the current tab lives in
// win.tab, and the states of the rest in other_tabs. Activating a tab therefore exchanges states,
// and code that goes on using w.tab afterwards works on another tab. Changes go through act(),
// which lets the loop settle and then checks that the lists and the states still agree. Folders
// and the state file have to be in place before the window opens.
class Tabs : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"a", "b", "c", "d"}) stdfs::create_directories(work() / name);
        // A skipped tour offers nothing at opening and leaves the split tip to be shown.
        testing::write_file(state_file(), "tour = \"skipped\"\n");
        main = open(work() / "a");
    }
    // The invariants are checked after fn as a whole, so several calls inside one act may pass
    // through states that are not checked.
    void act(const std::function<void(QuillonWindow&)>& fn) {
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
            fn(w);
            // Turns a redraw that fn asked for into a notification, so the loop run below draws
            // it.
            if (w.take_redraw()) cx.notify();
        });
        t.run_until_parked();
        check_invariants();
    }
    const QuillonWindow& w() { return window(main); }

    // Every open tab stands in one pane once, has one state, and the current tab is the
    // focused pane's shown tab; no pane is empty.
    void check_invariants() {
        const QuillonWindow& win = w();
        // Multisets, because an id listed twice or in both panes would vanish in a plain set and
        // the comparison would still hold.
        std::multiset<std::uint64_t> listed;
        ASSERT_FALSE(win.panes.empty());
        ASSERT_LE(win.panes.size(), 2u);
        for (const Pane& pane : win.panes) {
            ASSERT_FALSE(pane.tabs.empty());
            // Has to hold before the index is used for the last check. A failing ASSERT leaves
            // this function but not the test that called act().
            ASSERT_LT(pane.active, pane.tabs.size());
            listed.insert(pane.tabs.begin(), pane.tabs.end());
        }
        // The current tab is kept apart from other_tabs, so it is added by hand.
        std::multiset<std::uint64_t> states{win.tab.id};
        for (const scan::TabState& tab : win.other_tabs) states.insert(tab.id);
        EXPECT_EQ(listed, states);
        ASSERT_LT(win.focused_pane, win.panes.size());
        const Pane& focused = win.panes[win.focused_pane];
        EXPECT_EQ(focused.tabs[focused.active], win.tab.id);
    }

    Ids pane(std::size_t index) { return w().panes.at(index).tabs; }
    std::uint64_t current() { return w().tab.id; }
    // Gives an empty path for an unknown id. The split test uses that to show that a dropped tab
    // is gone.
    stdfs::path folder_of(std::uint64_t id) {
        if (w().tab.id == id) return w().tab.folder;
        for (const scan::TabState& tab : w().other_tabs)
            if (tab.id == id) return tab.folder;
        return {};
    }
    // Reads the text field itself and not the tab's query, since the two may differ.
    std::string field_text() { return t.app().read(w().search_field->input).text; }

    // Opens tabs on the named folders, each right of the one shown before.
    Ids open_tabs(std::initializer_list<const char*> names) {
        Ids ids;
        for (const char* name : names) {
            // One act for each folder, so the new tab is the current one when its id is taken and
            // the next tab opens right of it.
            act([&](QuillonWindow& w) { open_in_new_tab(browse_host(w).ref(), work() / name); });
            ids.push_back(current());
        }
        return ids;
    }

    window::MainWindowHandle main;
};

TEST_F(Tabs, NewTabsOpenRightOfTheShownOneWithGrowingIdsThatAreNeverGivenAgain) {
    const std::uint64_t first = current();
    const Ids opened = open_tabs({"b", "c"});
    // Ids grow by one with each tab opened.
    EXPECT_EQ(opened, (Ids{first + 1, first + 2}));
    EXPECT_EQ(pane(0), (Ids{first, first + 1, first + 2}));
    EXPECT_EQ(w().echo(), "New tab. Ctrl+W closes it");
    EXPECT_EQ(folder_of(first + 2), work() / "c");

    // Two new tabs from the first tab stand right of it, next to each other.
    act([&](QuillonWindow& w) {
        // The first new tab, first + 3, becomes the shown one, so the second opens right of that
        // and not right of the first.
        activate_tab(browse_host(w).ref(), first);
        new_tab(browse_host(w).ref());
        new_tab(browse_host(w).ref());
    });
    EXPECT_EQ(pane(0), (Ids{first, first + 3, first + 4, first + 1, first + 2}));
    EXPECT_EQ(folder_of(first + 4), work() / "a") << "a new tab opens the current folder";

    // Duplicating a tab that is not shown shows it, then opens the copy right of it.
    act([&](QuillonWindow& w) { ASSERT_TRUE(close_tab(browse_host(w).ref(), first + 4)); });
    act([&](QuillonWindow& w) { duplicate_tab(browse_host(w).ref(), first + 1); });
    EXPECT_EQ(pane(0), (Ids{first, first + 3, first + 1, first + 5, first + 2})) << "a closed id is not given again";
    EXPECT_EQ(current(), first + 5);
    EXPECT_EQ(folder_of(first + 5), work() / "b");
}

TEST_F(Tabs, ClosingShowsTheNeighbourAndTheWindowsLastTabStays) {
    const std::uint64_t a = current();
    const Ids bc = open_tabs({"b", "c"});
    const std::uint64_t b = bc[0], c = bc[1];

    // Closing a tab left of the shown one moves c from place 2 to place 1. The active index has to
    // follow, which the invariants check.
    act([&](QuillonWindow& w) { EXPECT_TRUE(close_tab(browse_host(w).ref(), a)); });
    EXPECT_EQ(pane(0), (Ids{b, c}));
    EXPECT_EQ(current(), c);
    EXPECT_EQ(w().echo(), "Closed the tab");
    act([&](QuillonWindow& w) { EXPECT_TRUE(close_tab(browse_host(w).ref(), c)); });
    EXPECT_EQ(current(), b) << "the shown last tab gives way to the one before";

    const Ids more = open_tabs({"c"});
    act([&](QuillonWindow& w) {
        // The pane is now b and the new tab. With b shown and closed, the new tab slides into
        // place 0 and is shown.
        activate_tab(browse_host(w).ref(), b);
        EXPECT_TRUE(close_tab(browse_host(w).ref(), b));
    });
    EXPECT_EQ(current(), more[0]) << "the tab that moves into the place shows";

    act([&](QuillonWindow& w) {
        // A text set beforehand shows that neither call writes a message.
        w.status_message = "before";
        // The result is false for the window's last tab, which stays open. An unknown id gives
        // true, as there is nothing left for the caller to do.
        EXPECT_FALSE(close_tab(browse_host(w).ref(), more[0]));
        EXPECT_TRUE(close_tab(browse_host(w).ref(), 999'999)) << "an unknown id is handled by doing nothing";
    });
    EXPECT_EQ(pane(0), (Ids{more[0]}));
    EXPECT_EQ(w().echo(), "before");
}

TEST_F(Tabs, ClosingAPanesOnlyTabClosesThePaneWithoutTheSplitText) {
    const std::uint64_t left = current();
    // The split opens with the focus on the new right pane, so current() gives the right tab
    // afterwards.
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    const std::uint64_t right = current();
    act([&](QuillonWindow& w) {
        // The focus goes left first, so the tab being closed is not the current one.
        activate_tab(browse_host(w).ref(), left);
        close_tab(browse_host(w).ref(), right);
    });
    EXPECT_EQ(w().panes.size(), 1u);
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(current(), left);
    // The pane goes away as a result of closing the tab, so the message is about the tab and not
    // "One panel again".
    EXPECT_EQ(w().echo(), "Closed the tab");

    // The left pane's only tab: the right pane becomes pane 0 with the focus.
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    const std::uint64_t new_right = current();
    act([&](QuillonWindow& w) { close_tab(browse_host(w).ref(), left); });
    // The focus was on pane 1, which no longer exists; it has to move to 0 along with the
    // remaining pane.
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{new_right}, 0}}));
    EXPECT_EQ(current(), new_right);
}

TEST_F(Tabs, ABusyTerminalAsksBeforeItsTabClosesUnlessItIsTheWindowsLastTab) {
    const std::uint64_t a = current();
    const std::uint64_t b = open_tabs({"b"})[0];
    act([&](QuillonWindow& w) {
        // Terminals are stored under their tab's id, so these entries tie an idle one to a and a
        // busy one to b.
        w.desktop->terminal_panel.terminals.emplace(a, testing::idle_terminal(t.app(), work() / "a"));
        w.desktop->terminal_panel.terminals.emplace(b, testing::busy_terminal(t.app(), work() / "b"));
        // True although the tab stays: asking the question counts as having dealt with the
        // request.
        EXPECT_TRUE(close_tab(browse_host(w).ref(), b));
    });
    EXPECT_EQ(pane(0), (Ids{a, b})) << "the tab stays";
    // The question carries the tab and the busy terminals, so that the answer can be acted on
    // later.
    const auto* asked = w().modal->get<window::CloseTerminal>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->closing, window::TerminalClosing::Tab);
    EXPECT_EQ(asked->tab, b);
    ASSERT_EQ(asked->busy_terminals.size(), 1u);
    EXPECT_EQ(asked->busy_terminals[0].terminal, b);
    EXPECT_EQ(asked->busy_terminals[0].folder, "b");

    // A tab whose terminal is idle closes and its terminal ends with it.
    act([&](QuillonWindow& w) {
        // The question from the step before is taken away first; otherwise the last check could
        // not tell an old one from a new one.
        w.modal->clear();
        EXPECT_TRUE(close_tab(browse_host(w).ref(), a));
    });
    EXPECT_FALSE(w().desktop->terminal_panel.terminals.contains(a));
    // As the window's last tab it goes the last-tab way: the window's quit gate asks.
    act([&](QuillonWindow& w) { EXPECT_FALSE(close_tab(browse_host(w).ref(), b)); });
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(Tabs, ClosingOthersOrThoseToTheRightCountsTheListedTabs) {
    const std::uint64_t a = current();
    const Ids rest = open_tabs({"b", "c", "d"});
    // Closes a, c and d and keeps b, which was not shown and now is.
    act([&](QuillonWindow& w) { close_other_tabs(browse_host(w).ref(), rest[0]); });
    EXPECT_EQ(pane(0), (Ids{rest[0]}));
    EXPECT_EQ(current(), rest[0]);
    EXPECT_EQ(w().echo(), "Closed 3 tabs");

    // A message from this call would replace the text set here.
    act([&](QuillonWindow& w) {
        w.status_message = "before";
        close_other_tabs(browse_host(w).ref(), rest[0]);
    });
    EXPECT_EQ(w().echo(), "before") << "alone in its pane: no change and no text";

    const Ids more = open_tabs({"c", "d"});
    act([&](QuillonWindow& w) {
        // The pane is b, c, d with d shown. Closing what stands right of b takes the shown tab
        // with it, so b has to take over.
        activate_tab(browse_host(w).ref(), more[1]);
        close_tabs_right(browse_host(w).ref(), rest[0]);
    });
    EXPECT_EQ(pane(0), (Ids{rest[0]}));
    EXPECT_EQ(current(), rest[0]) << "the kept tab shows";
    EXPECT_EQ(w().echo(), "Closed 2 tabs");
    (void)a;
}

TEST_F(Tabs, GoingCyclingAndMovingStayWithinTheFocusedPane) {
    const std::uint64_t a = current();
    const Ids bc = open_tabs({"b", "c"});
    const Ids all{a, bc[0], bc[1]};

    act([&](QuillonWindow& w) {
        activate_tab(browse_host(w).ref(), a);
        // Positions count from 1, so with three tabs there is no fifth and the call does nothing.
        go_to_tab(browse_host(w).ref(), 5);
    });
    EXPECT_EQ(current(), a) << "no fifth tab";
    // Nine means the last tab, however many there are, and is not ignored as five is.
    act([&](QuillonWindow& w) { go_to_tab(browse_host(w).ref(), 9); });
    EXPECT_EQ(current(), all[2]);
    act([&](QuillonWindow& w) { go_to_tab(browse_host(w).ref(), 2); });
    EXPECT_EQ(current(), all[1]);

    act([&](QuillonWindow& w) {
        go_to_tab(browse_host(w).ref(), 3);
        // Starts from the third and last tab, so next has to go round to the first.
        cycle_tab(browse_host(w).ref(), TabCycle::next);
    });
    EXPECT_EQ(current(), a) << "next on the last wraps to the first";
    act([&](QuillonWindow& w) { cycle_tab(browse_host(w).ref(), TabCycle::previous); });
    EXPECT_EQ(current(), all[2]);

    // Moving keeps the shown tab; the edges say so.
    act([&](QuillonWindow& w) { move_tab(browse_host(w).ref(), all[2], TabSide::right); });
    EXPECT_EQ(w().echo(), "The tab is already at the end");
    act([&](QuillonWindow& w) {
        // Cleared because both ends give the same text; otherwise the message from the right end
        // would still satisfy the check.
        w.status_message.clear();
        move_tab(browse_host(w).ref(), a, TabSide::left);
    });
    EXPECT_EQ(w().echo(), "The tab is already at the end");
    EXPECT_EQ(pane(0), all);
    // Moves a tab that is not shown past the one that is. The shown tab slides from place 2 to
    // place 1, and the active index follows the tab, not the place.
    act([&](QuillonWindow& w) { move_tab(browse_host(w).ref(), all[1], TabSide::right); });
    EXPECT_EQ(pane(0), (Ids{a, all[2], all[1]})) << "the second of three moves last";
    EXPECT_EQ(current(), all[2]);
    EXPECT_EQ(w().panes[0].active, 1u);
    // Place 7 is beyond the three tabs and is taken as the last one. The others move up, so the
    // shown tab is now at place 0.
    act([&](QuillonWindow& w) { move_tab_within_pane(browse_host(w).ref(), a, 7); });
    EXPECT_EQ(pane(0), (Ids{all[2], all[1], a})) << "past the end is last";
    EXPECT_EQ(current(), all[2]);

    // One tab ignores cycling.
    act([&](QuillonWindow& w) {
        // With one tab in one pane, neither cycling nor switching panes has anywhere to go.
        close_other_tabs(browse_host(w).ref(), a);
        cycle_tab(browse_host(w).ref(), TabCycle::next);
        switch_pane(browse_host(w).ref());
    });
    EXPECT_EQ(current(), a);
}

TEST_F(Tabs, ActivationLoadsTheFieldWithAQueryTypedThereButNotOneTypedIntoTheList) {
    const std::uint64_t a = current();
    const std::uint64_t b = open_tabs({"b"})[0];
    act([&](QuillonWindow& w) {
        // Tab b is current here, so this query belongs to b, with the mark that it was typed into
        // the list.
        w.tab.query = "list";
        w.tab.query_typed_in_list = true;
        activate_tab(browse_host(w).ref(), a);
        // w.tab is now the state of a, so this query belongs to a and comes without the mark.
        w.tab.query = "field";
        w.tab.pending_press = true;
        activate_tab(browse_host(w).ref(), b);
    });
    // b has a query, but one typed into the list, so the field stays empty on return.
    EXPECT_EQ(field_text(), "");
    act([&](QuillonWindow& w) { activate_tab(browse_host(w).ref(), a); });
    EXPECT_EQ(field_text(), "field");
    // A press left pending when its tab was left must not take effect on coming back.
    EXPECT_FALSE(w().tab.pending_press);
    act([&](QuillonWindow& w) { new_tab(browse_host(w).ref()); });
    EXPECT_EQ(field_text(), "") << "a new tab starts with an empty field";
}

TEST_F(Tabs, TheSplitOpensClosesMergesAndSwaps) {
    const std::uint64_t a = current();
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    const std::uint64_t right = current();
    ASSERT_EQ(w().panes.size(), 2u);
    EXPECT_EQ(w().focused_pane, 1u);
    // The new pane opens on the folder that was current.
    EXPECT_EQ(folder_of(right), work() / "a");
    // The first split shows the tip with the F5 and F6 keys; later ones give the shorter text.
    EXPECT_EQ(w().echo(), "Two panels. F5 copies the selection to the other side, F6 moves it.");

    // Toggling again with the focus on the new right pane drops the left one.
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{right}, 0}}));
    EXPECT_EQ(folder_of(a), stdfs::path()) << "the left pane's tab is gone";
    EXPECT_EQ(w().echo(), "One panel again");
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    EXPECT_EQ(w().echo(), "Two panels. Drag between them, or press F5 to copy across") << "the tip shows once";

    // Merging with the focus on the right keeps the current tab shown, now last.
    const std::uint64_t second_right = current();
    const Ids left_tabs = pane(0);
    // The right pane's tabs are added behind the left one's, so the current tab ends up second and
    // stays shown.
    act([&](QuillonWindow& w) { merge_panes(browse_host(w).ref()); });
    ASSERT_EQ(w().panes.size(), 1u);
    EXPECT_EQ(pane(0), (Ids{left_tabs[0], second_right}));
    EXPECT_EQ(current(), second_right);
    EXPECT_EQ(w().echo(), "One panel again");

    // Swapping: one pane explains, with or without a key to split.
    act([&](QuillonWindow& w) { swap_panes(browse_host(w).ref()); });
    EXPECT_EQ(w().echo(), "Only one panel. Split with Ctrl+Alt+S to copy across");
    act([&](QuillonWindow& w) {
        // An empty key list takes the shortcut away, and the message then leaves out its hint
        // about splitting.
        w.bindings = settings::effective_bindings({{"toggle_split", {}}});
        swap_panes(browse_host(w).ref());
    });
    EXPECT_EQ(w().echo(), "Only one panel");

    act([&](QuillonWindow& w) {
        // Opens the split again with second_right on the left and this tab, focused, in pane 1.
        move_tab_to_other_pane(browse_host(w).ref(), left_tabs[0]);
        w.split_share = 0.3f;
        swap_panes(browse_host(w).ref());
    });
    // The share turns into 1 - 0.3 = 0.7, so both panes keep their widths while changing sides.
    // The focus goes from pane 1 to pane 0 with its tab.
    EXPECT_FLOAT_EQ(w().split_share, 0.7f);
    EXPECT_EQ(pane(0), (Ids{left_tabs[0]}));
    EXPECT_EQ(current(), left_tabs[0]) << "the focus stays on the same tab";
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(w().echo(), "Swapped the panels");
}

TEST_F(Tabs, TheSplitTipWaitsForTheEndOfAGuidedTour) {
    act([&](QuillonWindow& w) {
        // While the guide runs, a split gives the ordinary text and the tip is not used up.
        w.tour->guide->start(false);
        toggle_split(browse_host(w).ref());
    });
    EXPECT_EQ(w().echo(), "Two panels. Drag between them, or press F5 to copy across");
    act([&](QuillonWindow& w) {
        // Closes the split, ends the guide and splits again, which now brings the tip that was
        // held back.
        toggle_split(browse_host(w).ref());
        w.tour->guide->end(true);
        toggle_split(browse_host(w).ref());
    });
    EXPECT_EQ(w().echo(), "Two panels. F5 copies the selection to the other side, F6 moves it.");
}

TEST_F(Tabs, TheSplitStaysWhileATerminalOfItsDroppedTabsRunsACommand) {
    const std::uint64_t left = current();
    act([&](QuillonWindow& w) { toggle_split(browse_host(w).ref()); });
    std::shared_ptr<terminal::TerminalSession> session;
    act([&](QuillonWindow& w) {
        // Keeps a share of the session, because the test has to write to it and watch it after
        // this act.
        session = w.desktop->terminal_panel.terminals.emplace(left, testing::busy_terminal(t.app(), work() / "a"))
                      .first->second.session;
        // The focus is on the right, so toggling would drop the left pane and end its running
        // command. The panes stay and the question is asked instead.
        toggle_split(browse_host(w).ref());
    });
    EXPECT_EQ(w().panes.size(), 2u);
    const auto* asked = w().modal->get<window::CloseTerminal>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->closing, window::TerminalClosing::Panel);
    ASSERT_EQ(asked->busy_terminals.size(), 1u);
    EXPECT_EQ(asked->busy_terminals[0].terminal, left);

    // Once the command ended, the split closes and the terminal ends with its tab.
    ASSERT_TRUE(terminal::session_write(*session, "\x03").has_value());  // Ctrl+C
    // The command ends some time after the write, so its state is polled and not read once.
    ASSERT_TRUE(testing::eventually([&] { return !terminal::session_is_busy(*session); }));
    // Lets go of the test's own share, so that closing the tab can really end the session.
    session.reset();
    act([&](QuillonWindow& w) {
        w.modal->clear();
        toggle_split(browse_host(w).ref());
    });
    EXPECT_EQ(w().panes.size(), 1u);
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.empty());
}

TEST_F(Tabs, MovingATabToTheOtherPaneOpensAndClosesTheSplit) {
    const std::uint64_t a = current();
    act([&](QuillonWindow& w) {
        w.status_message = "before";
        // Moving the only tab would leave its pane empty, so nothing happens and no text is
        // written.
        move_tab_to_other_pane(browse_host(w).ref(), a);
    });
    EXPECT_EQ(w().panes.size(), 1u) << "a lone tab stays";
    EXPECT_EQ(w().echo(), "before");

    const std::uint64_t b = open_tabs({"b"})[0];
    // The tab moved is not the shown one, yet it gets the focus in the new pane while b stays
    // shown on the left.
    act([&](QuillonWindow& w) { move_tab_to_other_pane(browse_host(w).ref(), a); });
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{b}, 0}, Pane{{a}, 0}}));
    EXPECT_EQ(w().focused_pane, 1u);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(w().echo(), "Two panels. Drag between them, or press F5 to copy across");

    // Opens right of a in the focused pane, making the panes {b} and {a, c}.
    const std::uint64_t c = open_tabs({"c"})[0];
    act([&](QuillonWindow& w) { move_tab_to_other_pane(browse_host(w).ref(), c); });
    // c goes behind b and is shown there; a is again alone on the right.
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{b, c}, 1}, Pane{{a}, 0}}));
    EXPECT_EQ(w().echo(), "Moved the tab to the other panel");

    // The last tab of a pane closes the split; it ends shown at the end of the one pane.
    act([&](QuillonWindow& w) { move_tab_to_other_pane(browse_host(w).ref(), a); });
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{b, c, a}, 2}}));
    EXPECT_EQ(current(), a);
    EXPECT_EQ(w().echo(), "One panel again");
}

TEST_F(Tabs, OpeningInTheOtherPaneReusesItsShownTabAndRecordsTheStep) {
    const std::uint64_t a = current();
    // With one pane there is no other side yet, so the call opens one.
    act([&](QuillonWindow& w) { open_in_other_pane(browse_host(w).ref(), work() / "b"); });
    ASSERT_EQ(w().panes.size(), 2u);
    const std::uint64_t right = current();
    EXPECT_EQ(folder_of(right), work() / "b");

    act([&](QuillonWindow& w) {
        // The focus goes back to the left, which makes the right pane the other side again.
        activate_tab(browse_host(w).ref(), a);
        open_in_other_pane(browse_host(w).ref(), work() / "c");
    });
    EXPECT_EQ(w().panes, (std::vector<Pane>{Pane{{a}, 0}, Pane{{right}, 0}})) << "no new tab";
    EXPECT_EQ(current(), right);
    EXPECT_EQ(w().tab.folder, work() / "c");
    // The reused tab goes to c as in ordinary navigation, with b kept as the step back.
    EXPECT_EQ(w().tab.back, std::vector<stdfs::path>{work() / "b"});
}

TEST_F(Tabs, TheDividerKeepsTheShareWithinItsLimits) {
    // Without a positive width there is nothing to divide by, so no share is given.
    EXPECT_EQ(divider_share(100, 0, 0), std::nullopt);
    EXPECT_EQ(divider_share(100, 0, -5), std::nullopt);
    // The pointer is measured from the left edge: (400 - 100) / 1000 = 0.3. The next two give -0.1
    // and 1.9 and are held at the limits.
    EXPECT_FLOAT_EQ(*divider_share(400, 100, 1000), 0.3f);
    EXPECT_FLOAT_EQ(*divider_share(0, 100, 1000), kMinSplitShare);
    EXPECT_FLOAT_EQ(*divider_share(2000, 100, 1000), kMaxSplitShare);
}

TEST_F(Tabs, ASessionReopensItsPanesAroundTheFirstTab) {
    settings::Session session;
    // Place 7 does not exist among three tabs, so a session that does not fit its own tabs is
    // covered too.
    session.panes = {settings::SessionPane{{work() / "a", work() / "b", work() / "c"}, 7},
                     settings::SessionPane{{work() / "d"}, 0}};
    session.focused = 0;
    // The window already has a tab on folder a. The first pane ends with three tabs and not four,
    // so that tab is used again.
    act([&](QuillonWindow& w) { restore_session_tabs(browse_host(w).ref(), session); });
    ASSERT_EQ(w().panes.size(), 2u);
    std::vector<stdfs::path> folders;
    for (std::uint64_t id : pane(0)) folders.push_back(folder_of(id));
    EXPECT_EQ(folders, (std::vector<stdfs::path>{work() / "a", work() / "b", work() / "c"}));
    EXPECT_EQ(folder_of(pane(1)[0]), work() / "d");
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(w().panes[0].active, 2u) << "limited to the last tab";
    EXPECT_EQ(current(), pane(0)[2]);
}

// A window opened without a folder reopens the last session's panes and tabs.
class TabsAtOpening : public testing::WindowFixture {};

TEST_F(TabsAtOpening, TheLastSessionsPanesComeBackWithTheirShownTabsAndShare) {
    for (const char* name : {"a", "b", "c"}) stdfs::create_directories(work() / name);
    // Paths have to stand as quoted strings in the session file.
    auto quoted = [&](const char* name) { return "\"" + (work() / name).string() + "\""; };
    // Has to be written before open(), which reads it as no folder is given. The share of 0.9 is
    // beyond the limit and is expected back as kMaxSplitShare.
    testing::write_file(session_file(), "focused = 1\nshare = 0.9\n[[panes]]\ntabs = [" + quoted("a") + ", " +
                                            quoted("b") + "]\nactive = 1\n[[panes]]\ntabs = [" + quoted("c") +
                                            "]\nactive = 0\n");
    const window::MainWindowHandle main = open();
    const QuillonWindow& w = window(main);
    ASSERT_EQ(w.panes.size(), 2u);
    EXPECT_EQ(w.panes[0].tabs.size(), 2u);
    EXPECT_EQ(w.panes[0].active, 1u);
    EXPECT_EQ(w.focused_pane, 1u);
    EXPECT_EQ(w.tab.folder, work() / "c");
    EXPECT_FLOAT_EQ(w.split_share, kMaxSplitShare);
    std::vector<stdfs::path> others;
    for (const scan::TabState& tab : w.other_tabs) others.push_back(tab.folder);
    // Sorted, so the test does not depend on the order in which tabs that are not current are
    // kept.
    std::ranges::sort(others);
    EXPECT_EQ(others, (std::vector<stdfs::path>{work() / "a", work() / "b"}));
}

}  // namespace
}  // namespace quillon::app::browse
