// The outline in a main window on the test platform opened on a real folder: folders
// opened in place and read in the background, the arrow keys and the disclosure clicks,
// closing with the folder or the view, listings applied or dropped, option changes, the
// watches (real change notification, and polling on the fake clock) and tabs that are
// not active.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/outline/outline.h"
#include "app/browse/outline/outline_reads.h"
#include "app/browse/outline/outline_rows.h"
#include "app/browse/outline/outline_tasks.h"
#include "app/browse/tabs.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_outline.h"
#include "app/search/search.h"
#include "app/search/tests/search_window.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/platform_record.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::browse::outline::testing {
namespace {

using namespace std::chrono_literals;
using app::testing::write_file;
using scan::OutlineFolder;
using scan::OutlineState;
using search::testing::SearchWindow;
using window::QuillonWindow;
namespace stdfs = std::filesystem;

// A window opened on two files and three folders, with helpers that drive the outline either by
// calling its functions inside an update or by sending platform input. The helpers that read state
// look at the tab that is active when they are called, so after a tab switch they describe the new
// tab.
class OutlineWindow : public SearchWindow {
protected:
    std::vector<std::string> files() const override { return {"a.txt", "b.txt"}; }
    std::vector<std::string> folders() const override { return {"d1", "d2", "d3"}; }

    void SetUp() override {
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // No tour card over the rows.
        write_file(dir.path() / "config" / "state.toml", "tour = \"done\"\n");
        // Opens the window, so the text system and state.toml have to be in place before it.
        SearchWindow::SetUp();
        // d1 gets two files and a sub-folder holding one more, d2 a single dot file; d3 stays
        // empty for the tests that need an empty folder or fill it themselves.
        write_file(work() / "d1/x.txt", "x");
        write_file(work() / "d1/y.txt", "y");
        write_file(work() / "d1/sub/inner.txt", "i");
        write_file(work() / "d2/.dot", "");
    }

    const OutlineState& outline() { return w().tab.outline; }
    // Null when the folder is closed. The pointer leads into the map of open folders, so it must
    // not be kept across an update that may close the folder; look it up again instead.
    const OutlineFolder* folder(const std::string& relative) {
        auto found = outline().open_folders.find(relative);
        return found == outline().open_folders.end() ? nullptr : &found->second;
    }
    bool is_open(const std::string& relative) { return folder(relative) != nullptr; }
    // Waits until the open folder's newest read has been applied.
    [[nodiscard]] ::testing::AssertionResult wait_loaded(const std::string& relative) {
        // A failed read counts as loaded too, since it also ends loading; tests that expect one
        // check unreadable afterwards. A folder that is not open never satisfies the wait and uses
        // up the full 30 s.
        if (t.run_until(
                [&] {
                    const OutlineFolder* f = folder(relative);
                    return f && !f->loading;
                },
                30s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << relative << (is_open(relative) ? " still loads" : " is not open") << " after 30 s";
    }
    // The read starts inside one update and is awaited outside it, because the listing can only be
    // applied once the update has returned.
    [[nodiscard]] ::testing::AssertionResult expand(const std::string& relative) {
        act([&](QuillonWindow& win) {
            window::panes::WindowOutlineHost host(win);
            expand_outline_folder(host, relative);
        });
        return wait_loaded(relative);
    }
    // Answers an empty list for a closed folder as well as for an empty one; is_open() tells them
    // apart.
    std::vector<std::string> children(const std::string& relative) {
        const OutlineFolder* f = folder(relative);
        return f ? f->children : std::vector<std::string>{};
    }
    // The shown rows: names, and "!" before the folder of an unreadable notice.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        const scan::Listing& listing = w().tab.shown_listing;
        for (const scan::DisplayRow& row : *listing.rows) {
            // The row's kind decides which array its index counts into, notices or entries; rows
            // of other kinds are left out.
            if (row.kind == scan::DisplayRow::Kind::notice) out.push_back("!" + (*listing.notices)[row.index]);
            if (row.kind == scan::DisplayRow::Kind::entry) out.emplace_back((*listing.entries)[row.index].name);
        }
        return out;
    }
    std::string focus() { return w().tab.model.focus().value_or(""); }
    void select(const std::string& name) {
        act([&](QuillonWindow& win) { win.tab.model.select_only(name); });
    }
    // Goes through the platform, so the window's key bindings take part, unlike arrow(), which
    // calls the outline directly.
    void press(std::string key) {
        uikit::KeyDownEvent event;
        event.key = std::move(key);
        t.platform().input(handle.id(), event);
        t.run_until_parked();
    }
    // Returns whether the outline handled the key, which press() cannot show.
    bool arrow(bool right) {
        bool handled = false;
        act([&](QuillonWindow& win) {
            window::panes::WindowOutlineHost host(win);
            handled = outline_arrow_key(host, right);
        });
        return handled;
    }
    // Calls the toggle with an event built here, so a test can mark the click as made from the
    // keyboard, the case in which Alt must not open the subtree.
    void click(const std::string& relative, bool alt, bool keyboard = false) {
        uikit::ClickEvent event;
        event.modifiers.alt = alt;
        event.keyboard = keyboard;
        act([&](QuillonWindow& win) {
            window::panes::WindowOutlineHost host(win);
            toggle_outline_folder(host, relative, event);
        });
    }
    // A pointer click on the row's disclosure arrow as drawn in the last frame; the
    // modifiers are those of the button's release.
    void pointer_click(const std::string& relative, bool alt) {
        // The arrow's element id is made from the row's index, so the row has to be among the
        // shown rows and drawn in the last frame.
        const auto row = scan::find_row_by_name(w().tab.shown_listing, relative);
        ASSERT_TRUE(row.has_value());
        const uikit::FoundElement* caret =
            t.app().window(handle.id())->frame().find(uikit::ElementId("disclosure", *row));
        ASSERT_NE(caret, nullptr);
        // A point slightly inside the arrow's corner, so that the arrow is hit and not the row
        // around it.
        const uikit::Point<float> p{caret->bounds.origin.x + 4, caret->bounds.origin.y + 4};
        t.platform().input(handle.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        t.platform().input(handle.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, p, {.alt = alt}, 1});
        t.run_until_parked();
    }
    // Lets background work and its hand-backs run for a while, for things that must not
    // happen.
    void linger() {
        // Forty rounds of 5 ms make at least 200 ms of real time. The fake clock does not move, so
        // polling stays still unless a test advances it.
        for (int i = 0; i < 40; ++i) {
            t.run_until_parked();
            std::this_thread::sleep_for(5ms);
        }
    }
    // Counts the open folders that hold a running watch, which can be fewer than the folders that
    // are open.
    std::size_t watched() {
        return static_cast<std::size_t>(std::ranges::count_if(
            outline().open_folders, [](const auto& item) { return item.second.watch_task.is_valid(); }));
    }
};

// The rows with nothing open: folders first, then files, each group by name.
const std::vector<std::string> kTop = {"d1", "d2", "d3", "a.txt", "b.txt"};

// ---- Opening in place and the rows.

TEST_F(OutlineWindow, AnOpenFolderShowsItsItemsAfterItsRowDepthFirst) {
    EXPECT_EQ(rows(), kTop);
    // Timings are recorded only when the window has a perf record, so it is created before the
    // first folder opens.
    act([](QuillonWindow& win) { win.platform->perf.emplace(); });
    ASSERT_TRUE(expand("d1"));
    EXPECT_EQ(children("d1"), (std::vector<std::string>{"d1/sub", "d1/x.txt", "d1/y.txt"}));
    // One folder has been read so far, hence one sample of each kind.
    EXPECT_EQ(w().platform->perf->outline_expand.size(), 1u);
    EXPECT_EQ(w().platform->perf->outline_apply_ui_thread.size(), 1u);
    ASSERT_TRUE(expand("d1/sub"));
    // inner.txt comes between d1/sub and d1/x.txt: an open folder's items are finished before its
    // next sibling follows.
    EXPECT_EQ(rows(), (std::vector<std::string>{"d1", "d1/sub", "d1/sub/inner.txt", "d1/x.txt", "d1/y.txt", "d2", "d3",
                                                "a.txt", "b.txt"}));
    // find_entry also finds items that only the outline holds, while entries() below covers just
    // the scan of the tab's own folder.
    const FileEntry* inner = w().tab.model.find_entry("d1/sub/inner.txt");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->metadata.has_value());
    EXPECT_EQ(inner->kind, EntryKind::file);
    EXPECT_TRUE(w().tab.model.entries().contains("d1")) << "the scan's own entries are untouched";
    EXPECT_FALSE(w().tab.model.entries().contains("d1/x.txt"));

    // With hide, a folder of dot files shows nothing below it: no children, no notice.
    ASSERT_TRUE(expand("d2"));
    EXPECT_TRUE(children("d2").empty());
    EXPECT_FALSE(folder("d2")->unreadable);
    EXPECT_EQ(std::ranges::count(rows(), std::string("!d2")), 0);

    // A file is not opened.
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        expand_outline_folder(host, "a.txt");
    });
    EXPECT_FALSE(is_open("a.txt"));
}

TEST_F(OutlineWindow, TheArrowKeysWalkAndFoldTheTree) {
    select("d1");
    // Right on a closed folder opens it; right again does nothing while it loads.
    bool again = true;
    act([&](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        EXPECT_TRUE(outline_arrow_key(host, true));
        // Pressed within the same update as the first, so the listing cannot have been applied in
        // between and the folder is sure to be loading.
        again = outline_arrow_key(host, true);
    });
    EXPECT_TRUE(is_open("d1"));
    EXPECT_FALSE(again);
    EXPECT_EQ(focus(), "d1");
    ASSERT_TRUE(wait_loaded("d1"));

    // Through the window's key bindings: right moves to the first child, left back to
    // the parent, left again closes it.
    press("right");
    EXPECT_EQ(focus(), "d1/sub");
    press("down");
    // d1/sub is closed, so the next row down is its sibling x.txt, and left from there leads to
    // the parent d1.
    EXPECT_EQ(focus(), "d1/x.txt");
    press("left");
    EXPECT_EQ(focus(), "d1");
    press("left");
    EXPECT_FALSE(is_open("d1"));
    EXPECT_EQ(rows(), kTop);

    // Left on a top-level file and right on a file are not handled.
    select("a.txt");
    EXPECT_FALSE(arrow(false));
    EXPECT_FALSE(arrow(true));
    // Right on an empty open folder has nowhere to go.
    ASSERT_TRUE(expand("d3"));
    select("d3");
    EXPECT_FALSE(arrow(true));
}

TEST_F(OutlineWindow, WithAQuickFilterTheKeysDoNothingAndTheFoldersComeBackAfterIt) {
    ASSERT_TRUE(expand("d1"));
    select("d2");
    act([](QuillonWindow& win) {
        win.tab.query = "d";
        win.tab.query_typed_in_list = true;
        app::window::hosts::WindowSearchHost host(win);
        search::run_search(host);
    });
    // a.txt holds no "d", so its leaving the shown rows tells that the filter has taken effect.
    ASSERT_TRUE(t.run_until([&] { return std::ranges::count(shown(), std::string("a.txt")) == 0; }, 30s));
    EXPECT_FALSE(arrow(true));
    EXPECT_FALSE(arrow(false));
    EXPECT_FALSE(is_open("d2"));
    // The filter hides the nested rows but leaves the record of d1 alone, which is what brings
    // them back later.
    EXPECT_TRUE(is_open("d1"));
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        expand_outline_folder(host, "d2");
    });
    EXPECT_FALSE(is_open("d2")) << "nothing opens under a filter";

    act([](QuillonWindow& win) {
        app::window::hosts::WindowSearchHost host(win);
        search::clear_quick_filter(host);
    });
    // Checked without waiting for a read: d1 kept its children under the filter, so the rows are
    // rebuilt from memory.
    EXPECT_EQ(rows(), (std::vector<std::string>{"d1", "d1/sub", "d1/x.txt", "d1/y.txt", "d2", "d3", "a.txt", "b.txt"}));
}

// ---- Collapsing and closing.

TEST_F(OutlineWindow, CollapsingSelectsTheFolderOnlyWhenTheSelectionWasInsideIt) {
    ASSERT_TRUE(expand("d1"));
    ASSERT_TRUE(expand("d1/sub"));
    select("d1/sub/inner.txt");
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        collapse_outline_folder(host, "d1");
    });
    // The selection was two levels down and moves to the folder that was collapsed, not to its
    // nearest parent d1/sub, which has closed as well.
    EXPECT_EQ(selection(), std::vector<std::string>{"d1"});
    EXPECT_TRUE(outline().open_folders.empty()) << "everything below closes too";
    // Items of closed folders must leave the model too, or lookups would still find entries that
    // no row shows.
    EXPECT_TRUE(w().tab.model.outline_entries.empty());
    EXPECT_EQ(rows(), kTop);

    ASSERT_TRUE(expand("d1"));
    select("a.txt");
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        collapse_outline_folder(host, "d1");
    });
    // a.txt lies outside d1, so the same collapse leaves the selection as it was.
    EXPECT_EQ(selection(), std::vector<std::string>{"a.txt"});
}

TEST_F(OutlineWindow, TheOutlineClosesWithTheViewAndWithTheFolder) {
    ASSERT_TRUE(expand("d1"));
    select("d1/x.txt");
    act([](QuillonWindow& win) { window::panes::set_view_mode(win, settings::ViewMode::grid); });
    EXPECT_TRUE(outline().open_folders.empty());
    // The selected item was shown only by the outline. Closing the whole outline drops the
    // selection, while collapsing one folder would have moved it to that folder.
    EXPECT_TRUE(selection().empty());
    act([](QuillonWindow& win) { window::panes::set_view_mode(win, settings::ViewMode::details); });
    // Going back to details starts with everything closed; the folders open before the switch are
    // not remembered.
    EXPECT_TRUE(outline().open_folders.empty());
    EXPECT_EQ(rows(), kTop);

    ASSERT_TRUE(expand("d1"));
    act([&](QuillonWindow& win) { scan::navigate_to(win, work() / "d2"); });
    EXPECT_TRUE(outline().open_folders.empty());
    // Leaving the folder also clears the options the outline was last ordered under, so nothing of
    // the old outline carries over.
    EXPECT_FALSE(outline().options_snapshot.has_value());
}

// Seventeen folders made before the window opens, so that no late change of the folder
// reads it again, and its open folders with it, while a test waits.
class SeventeenFolders : public OutlineWindow {
protected:
    std::vector<std::string> folders() const override {
        std::vector<std::string> names = OutlineWindow::folders();
        // Gives f100 to f116; with three digits throughout, the order by name is also the order by
        // number.
        for (int i = 0; i < 17; ++i) names.push_back("f" + std::to_string(100 + i));
        return names;
    }
};

TEST_F(SeventeenFolders, OnlySixteenOpenFoldersAreWatched) {
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(expand("f" + std::to_string(100 + i)));
    EXPECT_EQ(outline().open_folders.size(), 17u);
    // The limit applies to the watches and not to the open folders: all seventeen are open, and
    // f116, opened last, is the one left without a watch.
    EXPECT_EQ(watched(), kMaxWatchedFolders);
    EXPECT_FALSE(folder("f116")->watch_task.is_valid());
    // Shown all the same, and read again with the others.
    write_file(work() / "f116/late.txt", "");
    // Time in which a watch would have reported the new file; the list staying empty shows that
    // there is none.
    linger();
    EXPECT_TRUE(children("f116").empty());
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        // Puts every open folder back to loading within this update, so the wait that follows is
        // for the new listing and cannot end on the old one.
        reload_outline(host);
    });
    ASSERT_TRUE(wait_loaded("f116"));
    EXPECT_EQ(children("f116"), std::vector<std::string>{"f116/late.txt"});
}

// ---- The disclosure clicks.

TEST_F(OutlineWindow, APlainClickTogglesAndAKeyboardClickNeverOpensTheSubtree) {
    pointer_click("d1", false);
    EXPECT_TRUE(is_open("d1"));
    EXPECT_TRUE(selection().empty()) << "the click does not reach the row";
    ASSERT_TRUE(wait_loaded("d1"));

    ASSERT_TRUE(expand("d1/sub"));
    click("d1", false);
    EXPECT_TRUE(outline().open_folders.empty()) << "closed with everything below it";

    // From the keyboard, Alt held: one folder toggles, nothing below it opens.
    click("d1", true, true);
    ASSERT_TRUE(wait_loaded("d1"));
    // Time for a subtree read to open d1/sub, had the click started one.
    linger();
    EXPECT_EQ(outline().open_folders.size(), 1u);
    // Folders opened by a subtree read get no watch, so a valid one shows that d1 was opened
    // singly.
    EXPECT_TRUE(folder("d1")->watch_task.is_valid());
    click("d1", true, true);
    EXPECT_FALSE(is_open("d1"));
}

// d3 gets three sub-folders of 1000 files each. The read lists 3 items in d3, 1000 in s1 and 1000
// in s2, 2003 in all, which passes 2000 and leaves s3 closed.
TEST_F(OutlineWindow, AnAltClickOpensTheSubtreeWithinTwoThousandRows) {
    for (const char* sub : {"s1", "s2", "s3"}) {
        stdfs::create_directories(work() / "d3" / sub);
        for (int i = 0; i < 1000; ++i) std::ofstream(work() / "d3" / sub / ("f" + std::to_string(i)));
    }
    pointer_click("d3", true);
    // s2 is the last folder the read reaches, and the whole result is applied in one go, so once
    // it is open the others can be checked without waiting.
    ASSERT_TRUE(t.run_until([&] { return is_open("d3/s2"); }, 30s));
    EXPECT_TRUE(is_open("d3"));
    EXPECT_TRUE(is_open("d3/s1"));
    EXPECT_FALSE(is_open("d3/s3"));
    EXPECT_EQ(w().echo(), "Showing the first 2000 items");
    EXPECT_EQ(watched(), 0u) << "walked folders are not watched";
    EXPECT_EQ(children("d3/s2").size(), 1000u);

    // With 2000 rows open already, nothing more opens and the message shows again.
    act([](QuillonWindow& win) { win.status_message.clear(); });
    click("d1", true);
    // The message was cleared before the click, so any text that appears now comes from this
    // second attempt.
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, 30s));
    EXPECT_FALSE(is_open("d1"));
    EXPECT_EQ(w().echo(), "Showing the first 2000 items");

    // A walk that ends with the queue shows no message.
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        // Takes the rows below d3 out of the count, which makes room for opening d1 in full.
        collapse_outline_folder(host, "d3");
        win.status_message.clear();
    });
    click("d1", true);
    ASSERT_TRUE(t.run_until([&] { return is_open("d1/sub") && !folder("d1/sub")->loading; }, 30s));
    // Lets a late message arrive before the check that there is none.
    linger();
    EXPECT_EQ(w().echo(), "");

    // Nothing in the grid view.
    act([](QuillonWindow& win) { window::panes::set_view_mode(win, settings::ViewMode::grid); });
    // An Alt click and a plain one are both tried, since they start different reads.
    click("d1", true);
    click("d2", false);
    linger();
    EXPECT_TRUE(outline().open_folders.empty());
}

// ---- Listings.

TEST_F(OutlineWindow, ListingsOfClosedFoldersAndOlderReadsChangeNothing) {
    // Read directly, outside the outline's tasks, so that the test can hand the listing over at a
    // chosen moment and under a chosen generation.
    const OutlineListing read = read_outline_folder(work(), "d1", w().view_options.sort_spec(), w().hidden);
    std::uint64_t first = 0, second = 0;
    // Everything happens in one update, so the reads that the expansions really start cannot
    // deliver their listings in between.
    act([&](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        expand_outline_folder(host, "d1");
        first = win.tab.outline.open_folders.at("d1").generation;
        collapse_outline_folder(host, "d1");
        // Arriving after the collapse.
        const auto redraws = win.redraw_count;
        apply_outline_listing(host, "d1", first, read);
        EXPECT_EQ(win.redraw_count, redraws);
        EXPECT_TRUE(win.tab.outline.open_folders.empty());
        EXPECT_TRUE(win.tab.model.outline_entries.empty());
        // Opened again before the first read returned: only the second read counts.
        expand_outline_folder(host, "d1");
        second = win.tab.outline.open_folders.at("d1").generation;
        // The folder is open again, but its record now carries the second generation. A listing
        // stamped with the first does not match, so loading stays set and no children appear.
        apply_outline_listing(host, "d1", first, read);
        EXPECT_TRUE(win.tab.outline.open_folders.at("d1").loading);
        EXPECT_TRUE(win.tab.outline.open_folders.at("d1").children.empty());
    });
    EXPECT_GT(second, first);
    ASSERT_TRUE(wait_loaded("d1"));
    EXPECT_EQ(folder("d1")->generation, second);
    // The three are sub, x.txt and y.txt, brought by the second read.
    EXPECT_EQ(children("d1").size(), 3u);
}

TEST_F(OutlineWindow, AFolderDeletedWhileOpenGoesWithEverythingBelowIt) {
    ASSERT_TRUE(expand("d1"));
    ASSERT_TRUE(expand("d1/sub"));
    const std::uint64_t generation = folder("d1")->generation;
    // The watch of d1 sees the removal and reads d1 again.
    stdfs::remove_all(work() / "d1/sub");
    // d1 is already loaded, so waiting for loading to end would succeed at once on the old
    // listing; a changed generation proves that a new read took place.
    ASSERT_TRUE(t.run_until([&] { return folder("d1")->generation != generation && !folder("d1")->loading; }, 30s));
    EXPECT_FALSE(is_open("d1/sub"));
    // The item was two levels below the folder that was read again, so this shows that closing
    // d1/sub also took its entries out of the model.
    EXPECT_FALSE(w().tab.model.find_entry("d1/sub/inner.txt"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"d1", "d1/x.txt", "d1/y.txt", "d2", "d3", "a.txt", "b.txt"}));
}

TEST_F(OutlineWindow, AnUnreadableFolderShowsOneNoticeUntilItCanBeReadAgain) {
    ASSERT_TRUE(expand("d1"));
    ASSERT_TRUE(expand("d1/sub"));
    // Not a folder any more: its read fails.
    stdfs::remove_all(work() / "d1/sub");
    // A plain file under the same name keeps d1/sub listed in d1 while making a read of it as a
    // folder fail.
    write_file(work() / "d1/sub", "");
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        refresh_outline_folder(host, win.tab.folder / "d1/sub");
    });
    ASSERT_TRUE(t.run_until([&] { return folder("d1/sub") && folder("d1/sub")->unreadable; }, 30s));
    EXPECT_TRUE(children("d1/sub").empty());
    const auto shown_rows = rows();
    ASSERT_EQ(std::ranges::count(shown_rows, std::string("!d1/sub")), 1);
    // The notice stands directly below its folder's row. The count asserted above makes sure that
    // find does not answer the end.
    EXPECT_EQ(*(std::ranges::find(shown_rows, std::string("!d1/sub")) - 1), "d1/sub");

    stdfs::remove(work() / "d1/sub");
    write_file(work() / "d1/sub/back.txt", "");
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        refresh_outline_folder(host, win.tab.folder / "d1/sub");
    });
    // Children come only with a successful read, so this wait passes over the failed state still
    // shown at first.
    ASSERT_TRUE(t.run_until([&] { return !children("d1/sub").empty(); }, 30s));
    EXPECT_FALSE(folder("d1/sub")->unreadable);
    EXPECT_EQ(std::ranges::count(rows(), std::string("!d1/sub")), 0);
    EXPECT_EQ(children("d1/sub"), std::vector<std::string>{"d1/sub/back.txt"});

    // A path outside the tab's folder, or one that is not open, starts nothing. (Counted
    // within one update: the watches of the open folders may still report the changes above.)
    std::uint64_t next = 0;
    std::uint64_t after = 0;
    act([&](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        // Each read that begins takes a new generation from this counter, so an unchanged value
        // means that no read was started.
        next = win.tab.outline.next_generation;
        refresh_outline_folder(host, "/elsewhere/d1");
        refresh_outline_folder(host, win.tab.folder / "d2");
        after = win.tab.outline.next_generation;
    });
    EXPECT_EQ(after, next);
}

TEST_F(OutlineWindow, ARenamedItemIsSelectedAndShownOnceItsFolderIsListed) {
    ASSERT_TRUE(expand("d1"));
    stdfs::rename(work() / "d1/x.txt", work() / "d1/z.txt");
    // Taken after the rename, so the listing holds z.txt and no longer x.txt.
    const OutlineListing read = read_outline_folder(work(), "d1", w().view_options.sort_spec(), w().hidden);
    act([&](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        win.tab.outline.pending_select = "d1/z.txt";
        // The newest generation makes the listing below acceptable, and a read that the watch
        // started earlier is now outdated and cannot interfere.
        const std::uint64_t generation = begin_outline_read(host, "d1");
        apply_outline_listing(host, "d1", generation, read);
        // Selecting the item must also ask the list to scroll to it, at its index in the rows that
        // the apply has just rebuilt.
        const auto& asked = win.tab.list_scroll.state().pending;
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->index, *scan::find_row_by_name(win.tab.shown_listing, "d1/z.txt"));
    });
    EXPECT_EQ(selection(), std::vector<std::string>{"d1/z.txt"});
    EXPECT_FALSE(outline().pending_select.has_value());
    // The listing replaces the folder's items and does not add to them, so the old name is gone
    // from the model.
    EXPECT_FALSE(w().tab.model.find_entry("d1/x.txt"));

    // A name not listed yet stays waiting.
    act([](QuillonWindow& win) { win.tab.outline.pending_select = "d1/later.txt"; });
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        refresh_outline_folder(host, win.tab.folder / "d1");
    });
    ASSERT_TRUE(wait_loaded("d1"));
    // The folder was read again without this name, so the request is neither fulfilled nor
    // dropped.
    EXPECT_EQ(outline().pending_select, "d1/later.txt");
}

// ---- View options.

TEST_F(OutlineWindow, ASortChangeReordersInMemoryAndAHiddenModeChangeReadsAgain) {
    ASSERT_TRUE(expand("d1"));
    ASSERT_TRUE(expand("d2"));
    const std::uint64_t generation = folder("d1")->generation;
    act([](QuillonWindow& win) { win.view_options.descending = true; });
    hand_back(listing());
    // Descending swaps the files, y before x, while sub stays in front because folders still come
    // first.
    EXPECT_EQ(children("d1"), (std::vector<std::string>{"d1/sub", "d1/y.txt", "d1/x.txt"}));
    EXPECT_EQ(folder("d1")->generation, generation) << "nothing read again";
    // The snapshot has to follow the options that the children are now ordered by.
    EXPECT_EQ(outline().options_snapshot->view, w().view_options);

    act([](QuillonWindow& win) { win.hidden = settings::HiddenMode::only; });
    hand_back(listing());
    // A listing holds only what its hidden mode let through, so items for another mode cannot be
    // taken from memory and each open folder needs a new read.
    EXPECT_GT(folder("d1")->generation, generation);
    ASSERT_TRUE(wait_loaded("d1"));
    ASSERT_TRUE(wait_loaded("d2"));
    // Nothing in d1 is hidden, so it becomes empty under only, while d2 changes from empty to its
    // one dot file.
    EXPECT_TRUE(children("d1").empty());
    EXPECT_EQ(children("d2"), std::vector<std::string>{"d2/.dot"});
}

// ---- The tasks.

TEST_F(OutlineWindow, AResultForAnotherTabGoesToThatTabWithoutActivatingIt) {
    const std::uint64_t first = w().tab.id;
    act([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        expand_outline_folder(host, "d1");
        // The new tab opens in the same update as the expansion, so the read of d1 is still under
        // way when its tab stops being the active one.
        new_tab(app::window::hosts::browse_host(win).ref());
    });
    const std::uint64_t second = w().tab.id;
    ASSERT_NE(second, first);
    // Looks the first tab up by id on every call, as the list of tabs may change between updates.
    // Use it only while that tab is open and not active.
    const auto stored = [&]() -> const scan::TabState& {
        return *std::ranges::find(w().other_tabs, first, &scan::TabState::id);
    };
    ASSERT_TRUE(t.run_until([&] { return !stored().outline.open_folders.at("d1").loading; }, 30s));
    EXPECT_EQ(w().tab.id, second);
    EXPECT_EQ(stored().outline.open_folders.at("d1").children.size(), 3u);
    // The outline's entries go into the stored tab's own model, so they are ready when it is shown
    // again.
    EXPECT_TRUE(stored().model.outline_entries.contains("d1/x.txt"));
    EXPECT_TRUE(w().tab.outline.open_folders.empty());

    // Closing a tab while its folders are read drops their results.
    act([&](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        go_to_tab(app::window::hosts::browse_host(win).ref(), 1);
        expand_outline_folder(host, "d2");
        uikit::ClickEvent alt;
        alt.modifiers.alt = true;
        toggle_outline_folder(host, "d1", alt);
        // Closed in the same update that started a folder read for d2, so the result comes back to
        // a tab id that no longer exists.
        EXPECT_TRUE(browse::close_tab(app::window::hosts::browse_host(win).ref(), first));
    });
    linger();
    EXPECT_EQ(w().tab.id, second);
}

TEST_F(OutlineWindow, AFileCreatedInAWatchedFolderReadsItAgain) {
    ASSERT_TRUE(expand("d1"));
    write_file(work() / "d1/new.txt", "");
    // The test calls no refresh, so the new file can only appear because a change was noticed and
    // the folder read again.
    ASSERT_TRUE(t.run_until([&] { return std::ranges::count(children("d1"), std::string("d1/new.txt")) == 1; }, 30s));
}

TEST_F(OutlineWindow, APolledFolderIsReadAgainWhenItsTimeChangesOrOnceWhenItGoes) {
    ASSERT_TRUE(expand("d1"));
    ASSERT_TRUE(expand("d1/sub"));
    const stdfs::path sub = work() / "d1/sub";
    const auto set_time = [&](std::int64_t seconds) {
        // Sets access and modification time alike to a whole number of seconds, so that two
        // settings compare as equal or different without doubt.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), times, 0), 0);
    };
    set_time(1000);
    // The folder polled as on a network share; its parent's watch, which would see the
    // folder go, is stopped.
    act([&](QuillonWindow& win) {
        // Assigning an empty task stops the watch that was running.
        win.tab.outline.open_folders.at("d1").watch_task = {};
        auto task = outline_watch_task(window::panes::WindowOutlineHost(win).link(), win.tab.id, "d1/sub", sub, true);
        task.start_on(win.self.app().foreground());
        // Takes the place of the folder's ordinary watch, which stops, and ties the polling to the
        // record: closing the folder ends it.
        win.tab.outline.open_folders.at("d1/sub").watch_task = std::move(task);
    });
    // Lets the polling take its first reading, the time 1000, before the clock moves; later
    // readings are compared with it.
    linger();
    const auto generation = [&] { return folder("d1/sub")->generation; };
    const std::uint64_t before = generation();
    // One polling interval on the fake clock; the real time spent afterwards lets the reading and
    // any load it starts finish.
    t.advance(3s);
    linger();
    EXPECT_EQ(generation(), before) << "the same time again";

    set_time(2000);
    t.advance(3s);
    // The time went from 1000 to 2000, so this reading differs and the folder is read again.
    ASSERT_TRUE(t.run_until([&] { return generation() != before; }, 30s));
    ASSERT_TRUE(wait_loaded("d1/sub"));

    // Gone: one read, which fails; further failed readings read nothing.
    const std::uint64_t present = generation();
    // Moved out of the window's folder, whose own watch would notice a new item.
    stdfs::rename(sub, dir.path() / "moved");
    t.advance(3s);
    // The first reading that fails counts as a change, which is how the folder comes to show that
    // it is gone.
    ASSERT_TRUE(t.run_until([&] { return generation() != present; }, 30s));
    ASSERT_TRUE(wait_loaded("d1/sub"));
    EXPECT_TRUE(folder("d1/sub")->unreadable);
    const std::uint64_t gone = generation();
    // Three more intervals, each with a reading that fails like the one before; since nothing
    // changes from one to the next, the generation has to stay the same.
    for (int i = 0; i < 3; ++i) {
        t.advance(3s);
        linger();
    }
    EXPECT_EQ(generation(), gone);
}

}  // namespace
}  // namespace quillon::app::browse::outline::testing
