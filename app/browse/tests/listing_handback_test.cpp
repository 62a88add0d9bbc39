// The sorted listing's hand-back and the selection of items once they are listed, in a
// main window opened on a real folder whose listings the test hands back as the tab's sort
// thread would: which listings are taken, the outline kept in step, the performance
// harness's expansion, revealing items and showing items after a job, and the hits'
// keyboard selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/browse/browser.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tests/search_window.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/platform_record.h"
#include "core/log.h"
#include "search/walk_index.h"

namespace quillon::app::browse::testing {
namespace {

using search::testing::SearchWindow;
using window::QuillonWindow;
namespace stdfs = std::filesystem;

// Sets a name and a kind and leaves the other fields at their defaults, so the order in these
// tests rests on those two.
FileEntry entry(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry out;
    out.name = std::move(name);
    out.kind = kind;
    return out;
}

std::vector<std::string> names_in(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const FileEntry& e : entries) out.emplace_back(e.name);
    return out;
}

TEST(SortedEntryNames, OrdersLikeTheViewAndKeepsOneRecordPerName) {
    const SortSpec by_name{false, true, true, SortKey::name};
    const std::vector<FileEntry> input = {entry("b10"), entry("a"), entry("b9"), entry("z", EntryKind::directory)};
    // Digits compare as numbers, which puts b9 before b10, and the folder z leads although its
    // name sorts last.
    EXPECT_EQ(names_in(sorted_entry_names(input, by_name)), (std::vector<std::string>{"z", "a", "b9", "b10"}));
    const SortSpec descending{true, false, true, SortKey::name};
    // The folder stays on top while the files turn round. Compared as plain text, b9 would come
    // before b10 in this direction.
    EXPECT_EQ(names_in(sorted_entry_names(input, descending)), (std::vector<std::string>{"z", "b10", "b9", "a"}));

    // A name twice: the place of its first record in order, the last record of the input.
    std::vector<FileEntry> twice = {entry("m", EntryKind::directory), entry("a"), entry("m")};
    const auto sorted = sorted_entry_names(twice, by_name);
    ASSERT_EQ(names_in(sorted), (std::vector<std::string>{"m", "a"}));
    // The first m is a folder and so earns the place ahead of a; the later m is a file and
    // replaces the record without moving it. Sorting by the final records would give a, m instead.
    EXPECT_EQ(sorted[0].kind, EntryKind::file);
    EXPECT_TRUE(sorted_entry_names({}, by_name).empty());
}

TEST(PerfExpandCount, ReadsADecimalCountWithAnOptionalPlus) {
    const std::pair<const char*, std::size_t> cases[] = {{"3", 3}, {"+3", 3}, {"x", 0},   {"", 0},
                                                         {"+", 0}, {"3x", 0}, {"12", 12}, {"-3", 0}};
    // The whole text has to be a number: a lone plus, a minus sign or a trailing letter gives 0,
    // the same as no text.
    for (const auto& [text, count] : cases) EXPECT_EQ(perf_expand_count(text), count) << text;
}

// Fills the work folder with two files and four subfolders. Tests read state through the const
// tab() and change it inside act(), then pass a listing to hand_back() to play the sort thread's
// part.
class HandBack : public SearchWindow {
protected:
    std::vector<std::string> files() const override { return {"a.txt", "b.txt"}; }
    std::vector<std::string> folders() const override { return {"d1", "d2", "d3", "d4"}; }

    const scan::TabState& tab() { return w().tab; }
};

// ---- Which listings are taken.

TEST_F(HandBack, OfTwoListingsOutOfOrderTheLowerRevisionIsIgnored) {
    // The two listings are made in order and handed back in reverse, so the one with the lower
    // number arrives last.
    scan::SortedListing older = listing();
    scan::SortedListing newer = listing();
    // Kept aside because newer is moved from on the next line.
    const auto newer_rows = newer.listing.rows;
    hand_back(std::move(newer));
    hand_back(std::move(older));
    EXPECT_EQ(tab().shown_listing.rows, newer_rows);
    EXPECT_EQ(tab().applied_request, tab().resort_number);
    // The same revision again is taken.
    scan::SortedListing again = listing();
    // An equal number must still pass: the check turns away lower numbers, not repeated ones.
    again.request_number = tab().applied_request;
    const auto again_rows = again.listing.rows;
    hand_back(std::move(again));
    EXPECT_EQ(tab().shown_listing.rows, again_rows);
}

TEST_F(HandBack, WithAQueryOnlyTheFullListingChanges) {
    act([](QuillonWindow& win) {
        // Folder scope makes the query filter this folder's rows instead of starting a tree
        // search.
        win.settings.search_scope = settings::SearchScope::folder;
        app::window::hosts::WindowSearchHost host(win);
        search::search_field_changed(host, "a.t");
    });
    ASSERT_TRUE(shows({"a.txt"}));
    scan::SortedListing next = listing();
    const auto rows = next.listing.rows;
    hand_back(std::move(next));
    // The full listing takes the new rows while the shown names stay filtered to a.txt, so
    // clearing the query later has current rows to fall back on.
    EXPECT_EQ(tab().listing.rows, rows);
    EXPECT_EQ(shown(), std::vector<std::string>{"a.txt"});
}

TEST_F(HandBack, ARefreshKeepsTheOldListingUntilTheCompleteOneWhileAnotherFolderShowsBatches) {
    const auto before = tab().shown_listing.rows;
    act([](QuillonWindow& win) { scan::rescan_folder(win); });
    // The scan has to end first, so that the next hand-back meets a settled tab and the flags of
    // the listing alone decide.
    ASSERT_TRUE(t.run_until([&] { return !tab().scanning; }, std::chrono::seconds(30)));
    // Empty flags mark a listing that is not the complete one. During a refresh of the same folder
    // such a part would make rows vanish for a moment, so the old rows stay.
    hand_back(listing(scan::ResortFlags::none()));
    EXPECT_EQ(tab().shown_listing.rows, before);
    scan::SortedListing complete = listing();
    const auto complete_rows = complete.listing.rows;
    hand_back(std::move(complete));
    EXPECT_EQ(tab().shown_listing.rows, complete_rows);
    // Taking the complete listing ends the keeping of old rows; if the flag stayed set, later
    // batches would be held back too.
    EXPECT_FALSE(tab().keep_rows);

    act([&](QuillonWindow& win) { scan::navigate_to(win, work() / "d1"); });
    // Made after the navigation, so that it belongs to the new folder. There are no old rows worth
    // keeping there, and the same empty flags now let the batch show at once.
    scan::SortedListing batch = listing(scan::ResortFlags::none());
    const auto batch_rows = batch.listing.rows;
    hand_back(std::move(batch));
    EXPECT_EQ(tab().shown_listing.rows, batch_rows);
}

// ---- The outline.

TEST_F(HandBack, ASortChangeReordersOpenOutlineFoldersAndAHiddenChangeReloadsThem) {
    act([](QuillonWindow& win) {
        win.tab.model.outline_entries.emplace("d1/x", entry("d1/x"));
        win.tab.model.outline_entries.emplace("d1/y", entry("d1/y"));
        // The children are out of order, and d1/gone has no entry in the model. Reordering looks
        // each child up by its path, so the one without a record drops out.
        win.tab.outline.open_folders["d1"].children = {"d1/y", "d1/gone", "d1/x"};
        scan::ListingOptions built = win.listing_options();
        // The snapshot tells which options the outline was last ordered by. Making it descending
        // while the window is ascending is what lets the hand-back see a changed sort.
        built.view.descending = true;
        win.tab.outline.options_snapshot = built;
    });
    hand_back(listing());
    const auto& d1 = tab().outline.open_folders.at("d1");
    EXPECT_EQ(d1.children, (std::vector<std::string>{"d1/x", "d1/y"}));
    // Reading a folder again would raise this number, so 0 shows that the children came from the
    // entries already held.
    EXPECT_EQ(d1.generation, 0u) << "ordered in memory, not read again";
    EXPECT_EQ(tab().outline.options_snapshot->view, w().view_options);
    const auto rows = shown();
    const auto at = std::ranges::find(rows, std::string("d1"));
    ASSERT_NE(at, rows.end());
    // The children must follow their folder directly in the shown rows, ahead of d2.
    EXPECT_EQ(std::vector<std::string>(at, at + 3), (std::vector<std::string>{"d1", "d1/x", "d1/y"}));

    // Another sort can be done from the entries in memory, but hidden items may not be among them,
    // so this change needs the folder read from disk.
    act([](QuillonWindow& win) { win.hidden = settings::HiddenMode::show; });
    hand_back(listing());
    EXPECT_GT(tab().outline.open_folders.at("d1").generation, 0u) << "read again";
    EXPECT_EQ(tab().outline.options_snapshot->hidden, settings::HiddenMode::show);
}

TEST_F(HandBack, ThePerformanceHarnessExpandsItsFoldersAndTakesItsHoverTargetOncePerProcess) {
    ::setenv("QUILLON_PERF_EXPAND", "3", 1);
    ::setenv("QUILLON_PERF_HOVER", "1", 1);
    // The harness state has to exist before the hand-back, and so do the two variables set above,
    // since the hand-back is what acts on them.
    act([](QuillonWindow& win) { win.platform->perf.emplace(); });
    const auto before = std::chrono::steady_clock::now();
    hand_back(listing());
    std::vector<std::string> open;
    for (const auto& [relative, folder] : tab().outline.open_folders) open.push_back(relative);
    // With four folders in the listing and a count of 3, d4 stays closed.
    EXPECT_EQ(open, (std::vector<std::string>{"d1", "d2", "d3"}));
    ASSERT_TRUE(w().platform->perf->hover_target);
    EXPECT_EQ(w().platform->perf->hover_target->first, "d1") << "the first folder shown";
    EXPECT_GE(w().platform->perf->hover_target->second, before);
    // Undoes both results but leaves the variables set. If the next hand-back acted on them again,
    // the folders and the target would come back.
    act([](QuillonWindow& win) {
        win.close_outline();
        win.platform->perf->hover_target.reset();
    });
    hand_back(listing());
    ::unsetenv("QUILLON_PERF_EXPAND");
    ::unsetenv("QUILLON_PERF_HOVER");
    EXPECT_TRUE(tab().outline.open_folders.empty()) << "not opened again";
    EXPECT_FALSE(w().platform->perf->hover_target) << "not taken again";
}

// ---- The hits of a tree search.

TEST_F(HandBack, HitSelectionStopsAtTheEndsAndStartsAtTheFirstRow) {
    act([](QuillonWindow& win) {
        std::vector<::quillon::search::SearchHit> hits(3);
        // The hits are shared as a const vector, so they are filled first and then swapped in
        // whole rather than edited in place.
        win.tab.search.hits = std::make_shared<const std::vector<::quillon::search::SearchHit>>(std::move(hits));
        win.tab.query = "hit";
        win.settings.search_scope = settings::SearchScope::subfolders;
    });
    ASSERT_TRUE(app::window::hosts::search_active(w()));
    auto step = [&](search::HitStep direction) {
        // Tells whether the search used the key; false leaves it to the file list.
        bool taken = false;
        act([&](QuillonWindow& win) {
            app::window::hosts::WindowSearchHost host(win);
            taken = search::step_search_command(host, direction);
        });
        return taken;
    };
    EXPECT_TRUE(step(search::HitStep::down));
    // With nothing selected, a step down lands on index 0 rather than on 1.
    EXPECT_EQ(tab().search.selected_hit, 0u);
    act([](QuillonWindow& win) {
        app::window::hosts::WindowSearchHost host(win);
        search::select_edge_hit(host, true);
    });
    EXPECT_EQ(tab().search.selected_hit, 2u);
    // Three hits end at index 2. The step changes nothing there but is still taken, or the key
    // would go on to move the selection in the file list behind the search.
    EXPECT_TRUE(step(search::HitStep::down));
    EXPECT_EQ(tab().search.selected_hit, 2u);
    act([](QuillonWindow& win) {
        app::window::hosts::WindowSearchHost host(win);
        search::select_edge_hit(host, false);
    });
    // The same holds at the top: from index 0 a step up stays at 0 and is taken.
    EXPECT_TRUE(step(search::HitStep::up));
    EXPECT_EQ(tab().search.selected_hit, 0u);

    // Without a search showing the keys are the file list's.
    act([](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::folder; });
    EXPECT_FALSE(step(search::HitStep::down));
}

// ---- Selecting items once they are listed.

TEST_F(HandBack, ThreeItemsShownInTheirFolderAreSelectedOnlyOnceAllAreListed) {
    act([&](QuillonWindow& win) {
        // c.txt is not on disk yet, so the request has to wait although the other two names are
        // listed.
        show_items_in_folder(app::window::hosts::browse_host(win).ref(), work(), {"a.txt", "b.txt", "c.txt"});
    });
    EXPECT_TRUE(selection().empty());
    // The waiting list keeps the three names together, including the two that could be selected
    // now, so the selection later appears in one go.
    EXPECT_EQ(tab().search.pending_select.size(), 3u);

    app::testing::write_file(work() / "c.txt", "c");
    act([](QuillonWindow& win) { scan::rescan_folder(win); });
    ASSERT_TRUE(
        t.run_until([&] { return !tab().scanning && tab().model.has_entry("c.txt"); }, std::chrono::seconds(30)));
    // The scan brings c.txt into the model, but the selection is made when the sorted listing
    // arrives.
    hand_back(listing());
    EXPECT_EQ(selection(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // The focus goes to the last of the names asked for.
    EXPECT_EQ(tab().model.focus(), "c.txt");
    EXPECT_TRUE(tab().search.pending_select.empty());
    EXPECT_EQ(tab().glow_names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << "the three rows glow";
    // The request to glow is used up once the names are handed to the rows; left in place it could
    // light up a later selection.
    EXPECT_FALSE(tab().glow_request);
}

TEST_F(HandBack, RevealingSelectsAListedItemAtOnceAndAnotherOnceListedAndEndsTheSearch) {
    // Sets the field's text quietly and then reports the change by hand, so that the field and the
    // tab's query hold the same text as they would after typing.
    auto set_field = [&](std::string text) {
        t.app().update(w().search_field->input,
                       [&](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
                           input.set_text_quietly(text, cx);
                       });
        act([&](QuillonWindow& win) {
            app::window::hosts::WindowSearchHost host(win);
            search::search_field_changed(host, text);
        });
    };
    // This query matches none of the files, so b.txt can be shown only if the reveal ends the
    // search.
    set_field("zzz");
    const std::uint64_t generation = tab().scan_generation;
    act([&](QuillonWindow& win) { reveal_in_folder(app::window::hosts::browse_host(win).ref(), work() / "b.txt"); });
    EXPECT_EQ(selection(), std::vector<std::string>{"b.txt"});
    // An unchanged generation shows that an item already listed in this folder is selected without
    // a new scan.
    EXPECT_EQ(tab().scan_generation, generation);
    EXPECT_EQ(t.app().read(w().search_field->input).text, "");
    EXPECT_EQ(tab().query, "");
    EXPECT_FALSE(w().search_field->active);

    // Just made, not listed yet.
    app::testing::write_file(work() / "new.txt", "n");
    act([&](QuillonWindow& win) { reveal_in_folder(app::window::hosts::browse_host(win).ref(), work() / "new.txt"); });
    // Until new.txt is listed the earlier selection stands, instead of being cleared for an item
    // that has no row.
    EXPECT_EQ(selection(), std::vector<std::string>{"b.txt"});
    act([](QuillonWindow& win) { scan::rescan_folder(win); });
    ASSERT_TRUE(
        t.run_until([&] { return !tab().scanning && tab().model.has_entry("new.txt"); }, std::chrono::seconds(30)));
    hand_back(listing());
    EXPECT_EQ(selection(), std::vector<std::string>{"new.txt"});
    // The remembered name is cleared once used, so a later listing does not pull the selection
    // back to it.
    EXPECT_FALSE(tab().search.reveal_name.has_value());

    // The root has no folder to show it in.
    set_field("kept");
    act([](QuillonWindow& win) { reveal_in_folder(app::window::hosts::browse_host(win).ref(), "/"); });
    // "/" has no parent, so the reveal stops before it touches anything: the query survives and
    // the folder stays the same.
    EXPECT_EQ(tab().query, "kept");
    EXPECT_EQ(tab().folder, work());
}

TEST_F(HandBack, RevealingAnItemOfAnotherFolderGoesThereAndSelectsItOnceListed) {
    // Written before the navigation, so that the scan of d2 finds it.
    app::testing::write_file(work() / "d2" / "inner.txt", "i");
    act([&](QuillonWindow& win) {
        reveal_in_folder(app::window::hosts::browse_host(win).ref(), work() / "d2" / "inner.txt");
    });
    EXPECT_EQ(tab().folder, work() / "d2");
    ASSERT_TRUE(t.run_until([&] { return !tab().scanning; }, std::chrono::seconds(30)));
    // The folder changes at once, but the item can be selected only when the rows of d2 arrive
    // after the scan.
    hand_back(listing());
    EXPECT_EQ(selection(), std::vector<std::string>{"inner.txt"});
}

TEST_F(HandBack, ShowingOneItemClosesTheSettingsPageAndRevealsItNoneOnlyGoesThere) {
    act([&](QuillonWindow& win) {
        win.settings_open = true;
        show_items_in_folder(app::window::hosts::browse_host(win).ref(), work(), {"a.txt"});
    });
    // The settings page gives way to the file list, where the selected row is to be seen.
    EXPECT_FALSE(w().settings_open);
    EXPECT_EQ(selection(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(tab().glow_names, std::vector<std::string>{"a.txt"}) << "its row glows";

    act([&](QuillonWindow& win) {
        // The query is set directly on the tab, without the field, to show that going to another
        // folder clears it.
        win.tab.query = "left over";
        show_items_in_folder(app::window::hosts::browse_host(win).ref(), work() / "d3", {});
    });
    EXPECT_EQ(tab().folder, work() / "d3");
    EXPECT_EQ(tab().query, "");
    // With no names there is nothing to light up, and a request left behind would make the next
    // item selected in d3 glow.
    EXPECT_FALSE(tab().glow_request) << "no glow waits for a later selection";
}

}  // namespace
}  // namespace quillon::app::browse::testing
