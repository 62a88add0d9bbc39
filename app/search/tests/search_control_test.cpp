// The search control in a main window opened on a real folder: typing into the file
// list, the title-bar field, the scopes, when the results area shows, and the folder
// filter's real worker answering through the window.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tests/search_window.h"
#include "app/settings/settings.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "search/walk_index.h"

namespace quillon::app::search::testing {
namespace {

// Each test drives the window through act() with a WindowSearchHost built for that one callback,
// then reads the outcome from the window. shown() gives the list as it stands at that moment,
// while shows() waits for a worker's answer.
class SearchControl : public SearchWindow {
protected:
    void SetUp() override {
        SearchWindow::SetUp();
        // The window's own first listing started the filter on the folder as opened.
        ASSERT_TRUE(w().tab.search.engine.has_value());
        // The unfiltered rows in display order, taken before any query. Tests compare shown() with
        // this to prove that a filter is gone, so it must not be taken again later.
        kAll = shown();
        ASSERT_EQ(kAll.size(), 3u);
    }

    // A key that reached the file list while it holds the keyboard; answers whether the
    // quick filter used it.
    bool key(std::string name, std::optional<std::string> typed, KeyModifiers held = {}) {
        // The key's name and the text it types travel separately: key("r", "R") is the r key
        // producing a capital, and the query receives the typed text. Keys such as escape pass
        // nullopt.
        uikit::KeyDownEvent event;
        event.key = std::move(name);
        event.typed_text = std::move(typed);
        event.modifiers = held;
        bool used = false;
        act([&](QuillonWindow& win) {
            window::hosts::WindowSearchHost host(win);
            used = quick_filter_key(host, event, true);
        });
        return used;
    }
    // Reports a change the way the field would, without putting the text into the input itself. A
    // test that checks field_text() has to fill the input first.
    void type_in_field(std::string text) {
        act([&](QuillonWindow& win) {
            window::hosts::WindowSearchHost host(win);
            search_field_changed(host, std::move(text));
        });
    }
    std::string field_text() { return t.app().read(w().search_field->input).text; }
    // The name must be in kAll; for an unknown name the result is kAll.size(), one past the last
    // row.
    std::size_t row_of(std::string_view name) {
        return static_cast<std::size_t>(std::ranges::find(kAll, name) - kAll.begin());
    }

    std::vector<std::string> kAll;
};

// ---- Typing into the file list.

TEST_F(SearchControl, ASpaceCannotStartTheQuickFilterButStaysInItUntrimmed) {
    // With no filter running the space is left unused, so the caller can still give it another
    // meaning, and the query stays empty.
    EXPECT_FALSE(key("space", " "));
    EXPECT_EQ(w().tab.query, "");
    EXPECT_FALSE(w().tab.query_typed_in_list);

    EXPECT_TRUE(key("n", "n"));
    EXPECT_TRUE(key("space", " "));
    // The trailing space is kept in the stored query, yet notes.txt, which contains no space, must
    // still match.
    EXPECT_EQ(w().tab.query, "n ");
    EXPECT_TRUE(w().tab.query_typed_in_list);
    EXPECT_TRUE(shows({"notes.txt"}));
}

TEST_F(SearchControl, ShiftedCapitalsStartTheFilterWhereControlAltAndBusyViewsDoNot) {
    // An empty setup means the case changes only the modifiers; the loop tests for that before
    // calling it.
    struct Case {
        const char* what;
        KeyModifiers held;
        std::function<void(QuillonWindow&)> setup;
        bool used;
    };
    const Case cases[] = {
        {"shift", {.shift = true}, {}, true},
        {"ctrl", {.ctrl = true}, {}, false},
        {"alt", {.alt = true}, {}, false},
        {"super", {.platform = true}, {}, false},
        {"settings page", {}, [](QuillonWindow& win) { win.settings_open = true; }, false},
        {"leaving folder", {}, [](QuillonWindow& win) { win.tab.load_started = win.self.app().now(); }, false},
        {"typing in the field", {}, [](QuillonWindow& win) { win.search_field->active = true; }, false},
    };
    for (const Case& c : cases) {
        act([&](QuillonWindow& win) {
            window::hosts::WindowSearchHost host(win);
            // An accepted key leaves its text behind: after the shift case the query is "R", which
            // would spoil the next case's check. The resets must come before setup, because setup
            // sets the same flags that they clear.
            clear_quick_filter(host);
            win.settings_open = false;
            win.search_field->active = false;
            win.tab.load_started.reset();
            if (c.setup) c.setup(win);
        });
        EXPECT_EQ(key("r", "R", c.held), c.used) << c.what;
        EXPECT_EQ(w().tab.query, c.used ? "R" : "") << c.what;
        EXPECT_EQ(w().tab.query_typed_in_list, c.used) << c.what;
    }
    // Smart case: the capital matches only the capitalised name.
    act([](QuillonWindow& win) { win.search_field->active = false; });
    // The query is empty again and the field is no longer active, so this key starts a new filter.
    // "R" drops report.pdf, which has only a small r, and notes.txt.
    EXPECT_TRUE(key("r", "R", {.shift = true}));
    EXPECT_TRUE(shows({"Report-old.pdf"}));
}

TEST_F(SearchControl, BackspaceOnTheLastCharacterEndsTheFilterAndShowsTheFocusedRow) {
    act([](QuillonWindow& win) { win.tab.model.select_only("report.pdf"); });
    // Only notes.txt contains an n, so the selection has to move there from report.pdf, which the
    // filter hides.
    ASSERT_TRUE(key("n", "n"));
    ASSERT_TRUE(shows({"notes.txt"}));
    EXPECT_EQ(selection(), std::vector<std::string>{"notes.txt"});
    // The selected row is now one the filter is hiding, so ending the filter has to find it again
    // in the full list.
    act([](QuillonWindow& win) { win.tab.model.select_only("report.pdf"); });

    log::ScopedLogCapture logs(log::Level::Debug);
    // The request to bring the focused row into view is read as the key leaves it: the
    // window's next layout takes it.
    std::optional<uikit::ScrollHandle::Pending> asked;
    bool used = false;
    // key() would not do here: it returns only after act() has finished, when the layout may
    // already have taken the pending scroll request.
    act([&](QuillonWindow& win) {
        uikit::KeyDownEvent event;
        event.key = "backspace";
        window::hosts::WindowSearchHost host(win);
        used = quick_filter_key(host, event, true);
        asked = win.tab.list_scroll.state().pending;
    });
    EXPECT_TRUE(used);
    EXPECT_FALSE(w().tab.query_typed_in_list);
    EXPECT_EQ(w().tab.query, "");
    EXPECT_EQ(shown(), kAll);
    ASSERT_TRUE(asked.has_value()) << "the focused row is brought into view at the next layout";
    // The index counts rows of the full list, not of the one-row filtered list that was on screen
    // when the key arrived.
    EXPECT_EQ(asked->index, row_of("report.pdf"));
    // The filter is over: Backspace is not the list's any more.
    EXPECT_FALSE(key("backspace", std::nullopt));
}

TEST_F(SearchControl, TheBestMatchOfTheQuickFilterIsSelectedAndTheQuickViewFollowsIt) {
    // The preview key's quick view is open on another item.
    act([&](QuillonWindow& win) {
        // Starting on notes.txt, which "rep" does not match, makes a quick view that failed to
        // follow the selection visible in the path check below.
        win.browse->quick_view.space_peek.opened_by_space = true;
        win.browse->quick_view.path = work() / "notes.txt";
    });
    ASSERT_TRUE(key("r", "r"));
    ASSERT_TRUE(key("e", "e"));
    ASSERT_TRUE(key("p", "p"));
    ASSERT_TRUE(shows({"report.pdf", "Report-old.pdf"}));
    EXPECT_EQ(selection(), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(w().browse->quick_view.path, work() / "report.pdf");
    // One Escape drops all three typed characters, where Backspace takes them off one at a time.
    EXPECT_TRUE(key("escape", std::nullopt));
    EXPECT_EQ(shown(), kAll);
}

// ---- The title-bar field and the scopes.

TEST_F(SearchControl, AQueryOfSpacesShowsTheWholeListingAndSendsNothing) {
    // With the folder scope the field's query narrows the open folder's list through the filter
    // worker instead of opening the results area.
    act([](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::folder; });
    type_in_field("notes");
    ASSERT_TRUE(shows({"notes.txt"}));
    type_in_field("   ");
    // Read without waiting: the full list is back as soon as the change has been handled, not
    // after an answer from the worker.
    EXPECT_EQ(shown(), kAll);
    EXPECT_FALSE(app::window::hosts::search_active(w()));
    // Nothing was sent that could narrow the list again.
    EXPECT_FALSE(shows({"notes.txt"}, 60));
}

TEST_F(SearchControl, InsideConnectedStorageTheHomeScopeFiltersTheFolderAndStaysHome) {
    act([&](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::home;
        // The connected root is the parent of the open folder, so being anywhere below such a root
        // is enough, not only being at the root itself.
        win.places->storage.connected = {{"storage", work().parent_path()}};
    });
    type_in_field("notes");
    EXPECT_FALSE(app::window::hosts::search_active(w()));
    EXPECT_TRUE(shows({"notes.txt"}));
    EXPECT_EQ(w().settings.search_scope, settings::SearchScope::home);
    // The assignment above changed the scope in memory only. The file still reading subfolders
    // shows that typing a query here does not save a scope; set_search_scope is what writes one.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.search_scope,
              settings::SearchScope::subfolders);
}

TEST_F(SearchControl, AScopeChangeWithoutQuerySavesShowsItsEchoAndPreparesTheIndex) {
    act([](QuillonWindow& win) {
        // A refusal left over from an earlier tree search would keep the results area closed, so a
        // scope change has to clear it. It is planted here to prove that.
        win.tab.search.tree_refusal = 1;
        window::hosts::WindowSearchHost host(win);
        set_search_scope(host, settings::SearchScope::home);
    });
    EXPECT_EQ(w().echo(), "Searching your Home folders");
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.search_scope, settings::SearchScope::home);
    EXPECT_FALSE(w().tab.search.tree_refusal.has_value());
    // The index build is requested by the scope change alone; no query has been typed at this
    // point.
    EXPECT_EQ(w().tab.search.build_generation->load(), 1u);
    EXPECT_EQ(shown(), kAll);
}

TEST_F(SearchControl, EscapeInTheFieldEmptiesItEndsTheSearchAndFocusesTheList) {
    act([](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::folder; });
    // type_in_field leaves the input's own text alone, so without this the field would be empty
    // from the start and the check that Escape empties it would prove nothing.
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        input.set_text_quietly("no", cx);
    });
    type_in_field("no");
    ASSERT_TRUE(shows({"notes.txt"}));
    ASSERT_TRUE(w().search_field->active);
    uikit::Window& window = *t.app().window(handle.id());
    act([&](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        cancel_search_command(host, window);
    });
    EXPECT_EQ(field_text(), "");
    EXPECT_EQ(w().tab.query, "");
    EXPECT_FALSE(w().search_field->active);
    EXPECT_TRUE(w().focus.is_focused(window));
    EXPECT_EQ(shown(), kAll);
}

TEST_F(SearchControl, TheResultsAreaShowsForATreeQueryOrASpecialViewOnly) {
    struct Case {
        const char* what;
        std::function<void(QuillonWindow&)> setup;
        bool active;
    };
    // The loop's starting state already counts as active, and each later case alters it in one
    // respect, so a false result points to that condition. The special view also clears the query,
    // to show that the view is enough by itself.
    const Case cases[] = {
        {"tree query", [](QuillonWindow&) {}, true},
        {"special view",
         [](QuillonWindow& win) {
             win.tab.query.clear();
             win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
         },
         true},
        {"blank query", [](QuillonWindow& win) { win.tab.query = " \t "; }, false},
        {"connected storage",
         [&](QuillonWindow& win) {
             win.places->storage.connected = {{"storage", work()}};
         },
         false},
        {"quick filter", [](QuillonWindow& win) { win.tab.query_typed_in_list = true; }, false},
        {"scope Folder", [](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::folder; }, false},
        {"refused", [](QuillonWindow& win) { win.tab.search.tree_refusal = 0; }, false},
    };
    for (const Case& c : cases) {
        QuillonWindow& win = w();
        win.tab.query = "rep";
        win.tab.query_typed_in_list = false;
        // Refusal is a matter of the optional holding a value, not of the number: the last case
        // stores 0 and still counts as refused. Setting it to 0 here instead of resetting would
        // therefore break the other cases.
        win.tab.search.tree_refusal.reset();
        win.settings.search_scope = settings::SearchScope::subfolders;
        win.places->storage.connected.clear();
        win.browse->virtual_views.clear();
        c.setup(win);
        EXPECT_EQ(app::window::hosts::search_active(win), c.active) << c.what;
    }
}

TEST_F(SearchControl, TheSearchedPlaceIsHomeOnlyForTheHomeScopeOutsideStorageAndTheList) {
    struct Case {
        const char* what;
        std::function<void(QuillonWindow&)> setup;
        // Also selects the expected root below: "Home" stands for home(), and any other label for
        // the tab's folder. A case whose folder is itself labelled "Home" would be checked against
        // the wrong root.
        std::string label;
    };
    const Case cases[] = {
        {"subfolders", [](QuillonWindow&) {}, "work"},
        {"home", [](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::home; }, "Home"},
        {"home, typed into the list",
         [](QuillonWindow& win) {
             win.settings.search_scope = settings::SearchScope::home;
             win.tab.query_typed_in_list = true;
         },
         "work"},
        {"home, in connected storage",
         [&](QuillonWindow& win) {
             win.settings.search_scope = settings::SearchScope::home;
             win.places->storage.connected = {{"storage", work()}};
         },
         "work"},
        {"the root", [](QuillonWindow& win) { win.tab.folder = "/"; }, "/"},
    };
    // The root case overwrites the tab's folder, so the real one is kept to start each case from
    // and to put back at the end.
    const stdfs::path folder = w().tab.folder;
    for (const Case& c : cases) {
        QuillonWindow& win = w();
        win.tab.folder = folder;
        win.settings.search_scope = settings::SearchScope::subfolders;
        win.tab.query_typed_in_list = false;
        win.places->storage.connected.clear();
        c.setup(win);
        // The label is the folder's last path component, as in "work"; "/" has no such component
        // and is shown whole.
        EXPECT_EQ(search_place_label(window::hosts::search_place(win), win.catalog), c.label) << c.what;
        EXPECT_EQ(search_root(window::hosts::search_place(win)), c.label == "Home" ? home() : win.tab.folder) << c.what;
    }
    w().tab.folder = folder;
}

// ---- The folder filter's worker.

TEST_F(SearchControl, AQueryTypedDuringARescanIsSentOnceTheCompleteListingStartsTheFilter) {
    act([](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::folder;
        scan::rescan_folder(win);
    });
    // The rescan drops the running filter, so the query typed next has no worker to go to and must
    // wait in the tab.
    EXPECT_FALSE(w().tab.search.engine.has_value());
    type_in_field("notes");
    EXPECT_FALSE(shows({"notes.txt"}, 60));
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    // Handing over the complete listing starts a new filter, which must pick up the waiting query;
    // nothing is typed again.
    hand_back(listing());
    EXPECT_TRUE(shows({"notes.txt"}));
}

TEST_F(SearchControl, OfTwoQuickQueriesOnlyTheSecondIsShown) {
    act([](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::folder;
        window::hosts::WindowSearchHost host(win);
        // Both changes happen inside one act() callback, so the window cannot apply an answer to
        // "rep" before "notes" replaces it.
        search_field_changed(host, "rep");
        search_field_changed(host, "notes");
    });
    EXPECT_TRUE(shows({"notes.txt"}));
    EXPECT_FALSE(shows({"report.pdf", "Report-old.pdf"}, 60));
}

TEST_F(SearchControl, AnAnswerForAnotherListingOrAnOlderQueryIsDropped) {
    // An answer is accepted only if two stamps match: the listing it was computed from and the
    // query it belongs to. Each rejected call below gets exactly one of them wrong, and the
    // accepted one has both right.
    const std::uint64_t listing_generation = w().tab.scan_generation;
    const std::uint64_t current = w().tab.search.generation->load();
    act([&](QuillonWindow& win) {
        // The tab moved on to another folder since the answer's query was sent.
        window::hosts::WindowSearchHost host(win);
        apply_engine_result(host, {current, {"notes.txt"}}, listing_generation + 1);
        apply_engine_result(host, {current - 1, {"notes.txt"}}, listing_generation);
    });
    EXPECT_EQ(shown(), kAll);
    act([&](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        apply_engine_result(host, {current, {"notes.txt"}}, listing_generation);
    });
    EXPECT_EQ(shown(), std::vector<std::string>{"notes.txt"});
}

TEST_F(SearchControl, AnAnswerForABackgroundTabLandsInThatTab) {
    const std::uint64_t searched = w().tab.id;
    act([&](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::folder;
        window::hosts::WindowSearchHost host(win);
        search_field_changed(host, "notes");
        // Another tab becomes the active one before the answer arrives.
        scan::TabState other;
        // The id has to differ from the searched tab's, since the two tabs must be told apart when
        // the answer arrives.
        other.id = searched + 1000;
        other.folder = home();
        // The searched tab moves into other_tabs whole, with its running filter, and the new one
        // takes its place. Doing this in the callback that sent the query ensures the answer finds
        // the tab already in the background.
        win.other_tabs.push_back(std::exchange(win.tab, std::move(other)));
    });
    auto background = [&]() -> const scan::TabState& { return w().other_tabs.back(); };
    // shown() reads the active tab, so the background tab is polled by hand: up to 400 rounds of 5
    // ms, about two seconds of sleeping, ending early once one row is left.
    for (int round = 0; round < 400 && names_of(background().shown_listing).size() != 1; ++round) {
        t.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(background().id, searched);
    EXPECT_EQ(names_of(background().shown_listing), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(shown().empty());
}

class HiddenItems : public SearchControl {
protected:
    std::vector<std::string> files() const override { return {"report.pdf", ".report-x", "notes.txt"}; }
    // Skips SearchControl's own set-up on purpose: .report-x starts hidden, so only two rows are
    // listed and the check for three would fail. kAll stays empty, so row_of() is of no use in
    // these tests.
    void SetUp() override { SearchWindow::SetUp(); }
};

TEST_F(HiddenItems, ShowingHiddenItemsRestartsTheFilterAndRunsTheQueryAgain) {
    act([](QuillonWindow& win) { win.settings.search_scope = settings::SearchScope::folder; });
    type_in_field("rep");
    ASSERT_TRUE(shows({"report.pdf"}));
    act([](QuillonWindow& win) { win.hidden = settings::HiddenMode::show; });
    hand_back(listing(scan::ResortFlags::order_changed()));
    // Either order of the two matches is accepted. The second wait runs only when the first has
    // given up.
    EXPECT_TRUE(shows({"report.pdf", ".report-x"}) || shows({".report-x", "report.pdf"}));
    // The filter remembers the hidden mode it was started with, which is how a change of mode can
    // be noticed.
    EXPECT_EQ(w().tab.search.engine_hidden, settings::HiddenMode::show);
}

TEST_F(SearchControl, GroupedByDateMatchesStandUnderTheirHeadingsBestFirst) {
    act([](QuillonWindow& win) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        EntryMetadata dated;
        dated.size = 1;
        // Only the two reports get a date; every other name falls under the no-date heading.
        dated.modified = FileTime{std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0};
        dated.kind = EntryKind::file;
        for (const char* name : {"report.pdf", "Report-old.pdf"})
            win.tab.model.set_entry_metadata(win.tab.model.generation(), name, dated);
        win.view_options.group_mode = GroupMode::modified;
    });
    const std::uint64_t current = w().tab.search.generation->load();
    act([&](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        // gone.txt is not in the folder and has no metadata, yet it keeps its row. It is ranked
        // second, but grouping moves it below both dated files, which keep the answer's order
        // between themselves. notes.txt is not in the answer and is not drawn.
        apply_engine_result(host, {current, {"Report-old.pdf", "gone.txt", "report.pdf"}}, win.tab.scan_generation);
    });
    const scan::Listing& rows = w().tab.shown_listing;
    std::vector<std::string> drawn;
    for (const scan::DisplayRow& row : *rows.rows) {
        // A heading carries its date group and no file; only the other rows have an index into
        // entries.
        if (row.kind == scan::DisplayRow::Kind::group_heading)
            drawn.push_back(std::get<DateGroup>(*row.group) == DateGroup::no_date ? "[no date]" : "[dated]");
        else
            drawn.emplace_back((*rows.entries)[row.index].name);
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"[dated]", "Report-old.pdf", "report.pdf", "[no date]", "gone.txt"}));
}

TEST_F(SearchControl, AWorkerThatCannotStartOrHasEndedLeavesSearchCouldNotBeCompleted) {
    {
        // Starting a thread of this name fails with EAGAIN, the system's error for lacking thread
        // resources, until the block ends. The rescan then forces a new worker to be started while
        // the refusal holds.
        ScopedThreadRefusal refusal("quillon-search", EAGAIN);
        log::ScopedLogCapture logs(log::Level::Warn);
        act([](QuillonWindow& win) { scan::rescan_folder(win); });
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
        hand_back(listing());
        EXPECT_TRUE(logs.contains("search worker: ", "quillon::search"));
        EXPECT_EQ(w().echo(), "Search could not be completed");
        EXPECT_FALSE(w().tab.search.engine.has_value());
    }
    // The next complete listing tries again.
    hand_back(listing());
    ASSERT_TRUE(w().tab.search.engine.has_value());

    // Without its task the worker ends at its next answer; a query after that fails.
    act([](QuillonWindow& win) {
        // The first failure left the same message on show, which would let the final check pass
        // without a second failure.
        win.status_message.clear();
        win.settings.search_scope = settings::SearchScope::folder;
        win.tab.search.engine_task = uikit::Task<void>();
        window::hosts::WindowSearchHost host(win);
        search_field_changed(host, "notes");
    });
    // The worker notices the missing task only when it tries to deliver the answer to "notes", so
    // the next query has to wait until the engine reports itself closed.
    ASSERT_TRUE(t.run_until([&] { return w().tab.search.engine->is_closed(); }, std::chrono::seconds(30)));
    type_in_field("rep");
    EXPECT_EQ(w().echo(), "Search could not be completed");
}

}  // namespace
}  // namespace quillon::app::search::testing
