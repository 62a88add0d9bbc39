// The window's state methods and view options in a main window on the test platform,
// opened on a real folder: what each change leaves in the window, the active tab,
// settings.toml and the tab's sort-worker channel, and what it asks of the file list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/grid_lines.h"
#include "app/desktop/desktop_record.h"
#include "app/places/places_record.h"
#include "app/places/storage/drives.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/settings_store.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_texts.h"
#include "app/tests/listing_settled.h"
#include "app/tests/window_fixture.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/label_cache.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/settings_page.h"
#include "app/window/window_settings.h"
#include "core/log.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;
using window::WindowCx;
namespace stdfs = std::filesystem;

// Drives one window whose state is reached in two ways: tests write fields directly to set a
// starting point, then go through act for the change under test. What the change did is read back
// from the window, from settings.toml, from the count of store notifications and from the re-sort
// messages, which end up in this fixture's own receiver.
class ViewState : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The leading dot makes this the folder's one hidden item, so a change of hidden mode has
        // something to show or drop.
        write_file(work() / ".a", "a");
        write_file(work() / "b", "b");
        write_file(work() / "notes.txt", "n");
        stdfs::create_directories(work() / "d1");
        stdfs::create_directories(work() / "d2");
        stdfs::create_directory_symlink(work() / "d1", work() / "link-to-d1");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Checks for entries as well as for the end of scanning. ".a" must be in the model
        // although the window opens with hidden items hidden: the model holds the entry whatever
        // the mode shows.
        ASSERT_TRUE(t.run_until(
            [&] {
                const FolderModel& model = w().tab.model;
                return !w().tab.scanning && model.has_entry(".a") && model.has_entry("d2");
            },
            std::chrono::seconds(30)));
        // The sort worker's requests come here from now on.
        auto [sender, receiver] = make_channel<scan::SorterMessage>(0);
        // Replaced only after the scan has ended, so the real sorter has had the requests of the
        // opening. From here on a re-sort stays a message in the receiver and brings no new
        // listing.
        w().tab.sort_worker.channel = std::move(sender);
        resorts = std::move(receiver);
        // Observed last, so that whatever opening the window did to the store is not counted.
        subscription = settings::settings_store().observe([this](const settings::Settings&) { ++saves; });
    }

    // The app hands out a const reference. The cast lets a test set fields in place, but such a
    // write runs no update: it saves nothing, re-sorts nothing and leaves the echo as it was.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    // Dereferences the app's pointer, so the window must still be open. Expressions such as
    // window::toggle_theme still mean the namespace, because a name before :: is never looked up
    // as a function.
    uikit::Window& window() { return *t.app().window(handle.id()); }

    // Runs the change inside an app update and then lets the loop go idle, so effects queued by
    // the change have landed when the caller makes its checks.
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }

    // The re-sort requests sent since the last call.
    std::vector<scan::SorterResort> sent_resorts() {
        // Empties the channel without blocking and drops messages of other kinds. A test that only
        // cares about later requests calls this once beforehand and ignores the result.
        std::vector<scan::SorterResort> out;
        while (auto message = resorts.try_receive())
            if (auto* resort = std::get_if<scan::SorterResort>(&*message)) out.push_back(*resort);
        return out;
    }

    // Parses the file again on each call, so a check sees what was really written and not the
    // window's own copy in w().settings.
    settings::Settings on_disk() { return settings::read_settings_document(settings_file()).settings; }

    void select(std::vector<std::string> names) { w().tab.model.select_names(names); }
    // The names come in the set's own order, and they are compared as a vector, so an expected
    // list has to be written in that order: ".a" before "b".
    std::vector<std::string> selection() {
        const NameSet& set = w().tab.model.selection();
        return {set.begin(), set.end()};
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    Receiver<scan::SorterMessage> resorts;
    // Goes up once per notification from the settings store. Tests that make several changes set
    // it back to 0 before each.
    int saves = 0;
    // Declared after the counter and so destroyed before it, since members go in reverse order;
    // the observer's callback writes to that counter.
    settings::SettingsStore::Subscription subscription;
};

// ---- Hidden items.

TEST_F(ViewState, TheCurrentHiddenModeShowsNothingAndSavesNothing) {
    // The window opens in hide mode, so asking for hide again is no change, and the setter must
    // leave even the echo line alone.
    const std::string echo = w().echo();
    act([](QuillonWindow& win, WindowCx& cx) { window::set_hidden_mode(win, settings::HiddenMode::hide, cx); });
    EXPECT_EQ(w().echo(), echo);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(sent_resorts().empty());
}

TEST_F(ViewState, AHiddenModeKeepsTheSelectionItShowsSavesAndResorts) {
    struct Case {
        settings::HiddenMode from, to;
        std::vector<std::string> kept;
        std::string echo;
    };
    // The selection is always ".a" and "b" beforehand. Going to hide drops ".a", going to only
    // drops "b", and going to show drops neither, since both items are then visible.
    const Case cases[] = {
        {settings::HiddenMode::show, settings::HiddenMode::hide, {"b"}, "Hidden items are hidden again"},
        {settings::HiddenMode::show, settings::HiddenMode::only, {".a"}, "Showing only hidden items"},
        {settings::HiddenMode::hide, settings::HiddenMode::show, {".a", "b"}, "Showing hidden items. They look faded"},
    };
    for (const Case& c : cases) {
        // Set directly so that each case really is a change. Without it the second case would
        // start from the hide mode left by the first, not from show.
        w().hidden = c.from;
        select({".a", "b"});
        const std::uint64_t before = w().tab.resort_number;
        saves = 0;
        act([&](QuillonWindow& win, WindowCx& cx) { window::set_hidden_mode(win, c.to, cx); });
        EXPECT_EQ(selection(), c.kept) << c.echo;
        EXPECT_EQ(w().echo(), c.echo);
        EXPECT_EQ(saves, 1) << c.echo;
        EXPECT_EQ(on_disk().hidden, c.to) << c.echo;
        // Reading the requests here also empties the channel, so the next case counts only its
        // own.
        const auto sent = sent_resorts();
        ASSERT_EQ(sent.size(), 1u) << c.echo;
        EXPECT_EQ(sent[0].hidden, c.to);
        // The number grows with the request, and the tab keeps the one it sent last, so the two
        // must agree after a single request.
        EXPECT_GT(sent[0].number, before);
        EXPECT_EQ(sent[0].number, w().tab.resort_number);
    }
}

TEST_F(ViewState, AHiddenModeRunsTheSearchAgainOnlyForAQueryWithText) {
    // Three spaces count as no text, the same as an empty query, while " b " still has a letter
    // once the blanks around it are disregarded.
    const std::pair<std::string, bool> cases[] = {{"   ", false}, {"", false}, {" b ", true}};
    // The mode has to differ from the current one each time, as a repeated mode does nothing. From
    // the opening hide mode the three rounds go to show, hide and show.
    settings::HiddenMode next = settings::HiddenMode::show;
    for (const auto& [query, searched] : cases) {
        w().tab.query = query;
        // A search that starts anew changes this counter, so comparing it before and after tells
        // whether one ran without waiting for results.
        const std::uint64_t before = w().tab.search.generation->load();
        act([&](QuillonWindow& win, WindowCx& cx) { window::set_hidden_mode(win, next, cx); });
        EXPECT_EQ(w().tab.search.generation->load() != before, searched) << '"' << query << '"';
        next = next == settings::HiddenMode::show ? settings::HiddenMode::hide : settings::HiddenMode::show;
    }
}

// ---- Theme, the assistant switch and the settings page.

TEST_F(ViewState, ToggleThemeTwiceGivesTheFirstThemeBackWithTwoSavesOfTheLiveView) {
    const settings::Theme first = w().theme;
    // A live value the record does not hold yet goes into both saves.
    w().view_options.sort_key = SortKey::size;
    act([](QuillonWindow& win, WindowCx& cx) { window::toggle_theme(win, cx); });
    EXPECT_NE(w().theme, first);
    EXPECT_EQ(on_disk().theme, w().theme);
    EXPECT_EQ(on_disk().sort, SortKey::size);
    act([](QuillonWindow& win, WindowCx& cx) { window::toggle_theme(win, cx); });
    EXPECT_EQ(w().theme, first);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(on_disk().theme, first);
    EXPECT_EQ(on_disk().sort, SortKey::size);
}

TEST_F(ViewState, TheAssistantSwitchSavesOnlyItself) {
    // The same unsaved live key as in the theme test, with the opposite outcome: this switch
    // writes its own field alone, so the file must still say name at the end.
    w().view_options.sort_key = SortKey::size;
    act([](QuillonWindow& win, WindowCx& cx) { window::set_ai_enabled(win, true, cx); });
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(on_disk().ai_enabled);
    EXPECT_TRUE(w().settings.ai_enabled);
    EXPECT_EQ(on_disk().sort, SortKey::name);
}

TEST_F(ViewState, WithoutASettingsPathChangesStayInMemory) {
    // With no path the window's record still follows the change, but the store is never told.
    w().settings_path.reset();
    const settings::Theme first = w().theme;
    act([](QuillonWindow& win, WindowCx& cx) { window::toggle_theme(win, cx); });
    EXPECT_NE(w().theme, first);
    EXPECT_NE(w().settings.theme, first);
    EXPECT_EQ(saves, 0);
    // This also relies on the opening of the window not having written the file.
    EXPECT_FALSE(stdfs::exists(settings_file()));
}

TEST_F(ViewState, TheSettingsPageOpensAtTheAssistantSection) {
    // Puts the page in the state that must be undone: already open, showing the shortcuts editor
    // and filtered by a search. On a fresh page the checks for the list and the empty search would
    // pass without show_settings_page doing anything.
    act([](QuillonWindow& win, WindowCx& cx) {
        win.settings_open = true;
        win.settings_page->shortcuts_editor_open = true;
        cx.update(win.settings_page->search, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text("theme", icx);
        });
    });
    act([&](QuillonWindow& win, WindowCx& cx) { window::show_settings_page(win, window(), cx); });
    // The outer dereference reaches the section value, which is itself optional, hence the
    // comparison with an optional holding 4.
    EXPECT_EQ(*w().settings_page->section, std::optional<std::uint8_t>(4));
    EXPECT_TRUE(w().settings_open);
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open) << "the list, not the editor";
    EXPECT_EQ(t.app().read(w().settings_page->search).text, "");
}

// ---- View options.

TEST_F(ViewState, EverySetterKeepsWindowTabAndFileEqualAndResortsOnce) {
    struct Step {
        std::function<void(QuillonWindow&, WindowCx&)> run;
        std::string echo;
    };
    using namespace window;
    using namespace window::panes;
    // The steps run in order on one window, each from the state the last one left. Setting size
    // twice keeps largest first, so choosing a key again does not flip the direction. Cycling goes
    // from size to kind to name, and leaves behind the smallest first set just before.
    const Step steps[] = {
        {[](auto& win, auto& cx) { set_sort_key(win, SortKey::size, cx); },
         "Sorted by Size, largest first. Applies to every folder."},
        {[](auto& win, auto& cx) { set_sort_key(win, SortKey::size, cx); },
         "Sorted by Size, largest first. Applies to every folder."},
        {[](auto& win, auto& cx) { set_sort_direction(win, false, cx); },
         "Sorted by Size, smallest first. Applies to every folder."},
        {[](auto& win, auto& cx) { cycle_sort_key(win, cx); }, "Sorted by Kind, A to Z. Applies to every folder."},
        {[](auto& win, auto& cx) { cycle_sort_key(win, cx); }, "Sorted by Name, A to Z. Applies to every folder."},
        {[](auto& win, auto& cx) { toggle_folders_first(win, cx); },
         "Folders sort with files. Applies to every folder."},
        {[](auto& win, auto& cx) { cycle_group_mode(win, GroupMode::initial, cx); },
         "Grouped by Name. Applies to every folder."},
        {[](auto& win, auto& cx) { cycle_group_mode(win, GroupMode::none, cx); },
         "Grouping off. Applies to every folder."},
        {[](auto& win, auto& cx) { reset_view(win, cx); }, "Back to the default view."},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = w().tab.resort_number;
        saves = 0;
        act(step.run);
        // Taken once after the step as the reference value. The tab's model, the file, the
        // window's record and the request sent to the sorter are each compared with it, so one
        // that lags behind is caught.
        const settings::ViewOptions live = w().view_options;
        EXPECT_EQ(w().echo(), step.echo);
        EXPECT_EQ(w().tab.model.sort, live.sort_spec()) << step.echo;
        EXPECT_EQ(w().tab.model.group, live.group_mode) << step.echo;
        EXPECT_EQ(settings::view_options_of(on_disk()), live) << step.echo;
        EXPECT_EQ(settings::view_options_of(w().settings), live) << step.echo;
        // The repeated size step counts too: unlike the hidden mode, a setter of the view saves
        // and re-sorts even when nothing changes.
        EXPECT_EQ(saves, 1) << step.echo;
        const auto sent = sent_resorts();
        ASSERT_EQ(sent.size(), 1u) << step.echo;
        EXPECT_GT(sent[0].number, before);
        EXPECT_EQ(sent[0].sort, live.sort_spec());
        EXPECT_EQ(sent[0].group, live.group_mode);
        EXPECT_EQ(sent[0].flags, scan::ResortFlags::order_changed());
    }
    // The last step was the reset, so the view ends at the default however far the earlier steps
    // moved it.
    EXPECT_EQ(w().view_options, settings::kDefaultView);
}

TEST_F(ViewState, CyclingSortKeyOrGroupModeCountsForTheTourSortStop) {
    // Each generic lambda has a type of its own; std::function lets both sit in one array and
    // settles their auto parameters.
    const std::function<void(QuillonWindow&, WindowCx&)> cycles[] = {
        [](auto& win, auto& cx) { window::panes::cycle_sort_key(win, cx); },
        [](auto& win, auto& cx) { window::panes::cycle_group_mode(win, GroupMode::kind, cx); },
    };
    for (const auto& cycle : cycles) {
        settings::tour::GuidedTour& tour = *w().tour->guide;
        // Each cycle gets a tour started afresh. The walk to the sort stop ends only there, so the
        // tour must have a stop that awaits this action.
        tour.start(false);
        while (tour.state()->current().awaited != settings::tour::TourAction::sort) tour.next();
        act(cycle);
        // The tour moves on 600 ms after the action, and act does not advance the fake clock, so
        // the finished step is still recorded on the same stop.
        EXPECT_TRUE(tour.state()->step_done.has_value());
        tour.end(true);
    }
}

TEST_F(ViewState, SkippingTheTourPutsItsViewBackThroughTheWindow) {
    settings::tour::GuidedTour& tour = *w().tour->guide;
    // The tour has to start before the view is changed: the view in force at this moment is the
    // one that comes back when it is skipped.
    tour.start(false);
    act([](QuillonWindow& win, WindowCx& cx) {
        window::panes::set_sort_key(win, SortKey::size, cx);
        window::panes::set_view_mode(win, settings::ViewMode::grid);
    });
    (void)sent_resorts();
    act([](QuillonWindow& win, WindowCx&) { win.tour->guide->end(true); });
    EXPECT_EQ(w().view_options, settings::kDefaultView);
    EXPECT_EQ(w().view_mode, settings::ViewMode::details);
    EXPECT_EQ(settings::view_options_of(on_disk()), settings::kDefaultView);
    EXPECT_EQ(on_disk().view, settings::ViewMode::details);
    // The requests from setting up the view were drained before the tour ended, so this counts the
    // restoring alone: one re-sort, although both the sort key and the view mode went back.
    EXPECT_EQ(sent_resorts().size(), 1u);
}

TEST_F(ViewState, ResetViewIsOfferedOnlyOffTheDefaultView) {
    std::vector<window::commands::OverlayMenuItem> rows;
    // The function appends to the caller's rows, so on the default view it must leave the list as
    // it found it.
    window::panes::reset_view_item(w(), rows);
    EXPECT_TRUE(rows.empty());
    // Turning grouping off is by itself a departure from the default view, which is enough to have
    // the row offered.
    act([](QuillonWindow& win, WindowCx& cx) { window::panes::cycle_group_mode(win, GroupMode::none, cx); });
    window::panes::reset_view_item(w(), rows);
    // Two rows for one command: the separator comes along with it, so a menu without the reset has
    // no stray line at its end.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, window::commands::OverlayMenuItem::Kind::Separator);
    EXPECT_EQ(rows[1].label, "Reset view");
    EXPECT_EQ(rows[1].command, window::commands::CommandCall(window::commands::command_call("reset_view")));
}

TEST_F(ViewState, TheHiddenItemsMenuReplacesAnOpenDialogWithTheModeChecked) {
    *w().modal = window::DeleteImmediately{{work() / "b"}};
    w().hidden = settings::HiddenMode::show;
    act([](QuillonWindow& win, WindowCx& cx) { window::panes::hidden_items_menu(win, {120, 44}, cx); });
    // The modal holds one thing at a time, and get gives null when that is of another type. A menu
    // found here therefore means the delete dialog has gone.
    const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->anchor, (uikit::Point<float>{120, 44}));
    ASSERT_EQ(menu->items.size(), 3u);
    const std::string labels[] = {"Hide", "Show", "Only hidden"};
    // The row's position doubles as the command's payload: 0 for Hide, 1 for Show, 2 for Only
    // hidden. With show in force, row 1 alone is checked.
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        const window::commands::OverlayMenuItem& row = menu->items[mode];
        EXPECT_EQ(row.label, labels[mode]);
        EXPECT_EQ(row.command, window::commands::CommandCall(window::commands::command_call(
                                   "set_hidden_mode", window::commands::payload::Choice{mode})));
        EXPECT_EQ(row.checked, mode == 1) << row.label;
        EXPECT_TRUE(row.enabled);
        EXPECT_FALSE(row.shortcut);
    }
}

TEST_F(ViewState, AStoredColumnWidthBelowTheMinimumCountsAsNone) {
    // One width on each side of its minimum. For date, 120 is below 132, so 148 is given and the
    // last field is false; for size, 70 is above 64, so it stands and the field is true.
    w().settings.column_widths = {{"date", 120}, {"size", 70}};
    EXPECT_EQ(window::panes::column_width(w(), settings::FixedColumn::date), (settings::ColumnWidth{148, 132, false}));
    EXPECT_EQ(window::panes::column_width(w(), settings::FixedColumn::size), (settings::ColumnWidth{70, 64, true}));
}

// ---- View functions.

TEST_F(ViewState, ViewModeKeepsTheFocusedItemInViewAndAlwaysSaves) {
    struct Case {
        settings::ViewMode from, to;
        // Whether the list or grid must move to bring the focused item back, and whether an open
        // outline is dropped by the new mode.
        bool scrolls, closes_outline;
    };
    // Grid and preview close the outline and compact keeps it. Compact to compact is no change of
    // mode: nothing scrolls and the outline stays, yet a save is still expected.
    const Case cases[] = {
        {settings::ViewMode::details, settings::ViewMode::grid, true, true},
        {settings::ViewMode::details, settings::ViewMode::compact, true, false},
        {settings::ViewMode::compact, settings::ViewMode::compact, false, false},
        {settings::ViewMode::grid, settings::ViewMode::preview, true, true},
    };
    // The row to keep in view heads a listing long enough to scroll far past it, put in
    // place of the sort worker's once its last came.
    for (int tries = 0; tries < 500 && !(listing_settled(w().tab) && w().tab.shown_listing.rows &&
                                         w().tab.shown_listing.rows->size() == 8);
         ++tries) {
        // The listing comes from the worker in real time, which the fake clock cannot hurry, so
        // this sleeps for real: at most 500 times 10 ms, about 5 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.run_until_parked();
    }
    // The wait gives up quietly when its tries run out; this is what turns a listing that never
    // came into a failure.
    ASSERT_EQ(w().tab.shown_listing.rows ? w().tab.shown_listing.rows->size() : 0, 8u);
    const FileEntry* notes = w().tab.model.find_entry("notes.txt");
    ASSERT_TRUE(notes);
    std::vector<FileEntry> entries{*notes};
    std::vector<scan::DisplayRow> rows{scan::DisplayRow::entry_at(0)};
    // Adds 399 fillers, zz1001 to zz1399, for 400 rows in all. The fixed number of digits keeps
    // name order equal to row order, and "zz" puts them after notes.txt, which stays at row 0.
    for (std::size_t i = 1; i < 400; ++i) {
        FileEntry filler = *notes;
        filler.name = "zz" + std::to_string(1000 + i);
        entries.push_back(std::move(filler));
        // A row refers to its entry by index, so entries and rows have to grow in step.
        rows.push_back(scan::DisplayRow::entry_at(i));
    }
    // Both lists are shared as const, so they are replaced whole and not edited. They must be
    // replaced together, as the rows index into the entries.
    w().tab.shown_listing.entries = std::make_shared<const scan::ListedEntries>(std::move(entries));
    w().tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(std::move(rows));
    // The sorted rows too: closing the outline shows them again.
    w().tab.listing = w().tab.shown_listing;
    // A list offset well past row 0, so the focused item starts out of view above. Any offset
    // below this afterwards means the list was scrolled back.
    constexpr float kFarDown = 2000;
    for (const Case& c : cases) {
        w().view_mode = c.from;
        w().tab.model.select_only("notes.txt");
        // Clears a scroll request the previous case may have left waiting, which would otherwise
        // blur whether this one scrolled.
        w().tab.list_scroll.state().pending.reset();
        // Makes room for the offset set next, whatever range the last layout gave.
        w().tab.list_scroll.state().max_offset = 100'000;
        w().tab.list_scroll.state().offset = kFarDown;
        (void)browse::grid_lines(w().tab, w().settings);
        // The grid's counterpart of the far offset: its top starts at item 30, and a smaller one
        // afterwards counts as scrolled.
        w().tab.grid_scroll.scroll_to({30, 0});
        saves = 0;
        // An item of an open outline folder: gone once the outline closes.
        w().tab.model.outline_entries.insert_or_assign("notes.txt/inner", *notes);
        log::ScopedLogCapture capture(log::Level::Debug);
        act([&](QuillonWindow& win, WindowCx&) { window::panes::set_view_mode(win, c.to); });
        // Two digits for the failure message: the tens are the mode left, the units the mode
        // entered.
        const auto label = static_cast<int>(c.from) * 10 + static_cast<int>(c.to);
        // The grid keeps a scroll position of its own, so the mode entered decides which of the
        // two is looked at.
        const bool scrolled = c.to == settings::ViewMode::grid ? w().tab.grid_scroll.logical_top().item < 30
                                                               : w().tab.list_scroll.offset() < kFarDown;
        EXPECT_EQ(scrolled, c.scrolls) << label;
        EXPECT_EQ(w().tab.model.outline_entries.empty(), c.closes_outline) << label;
        EXPECT_EQ(saves, 1) << label;
        EXPECT_EQ(on_disk().view, c.to) << label;
    }
}

TEST_F(ViewState, TheTerminalSettingPicksAnInstalledTerminalOrNone) {
    using quillon_linux::TerminalApp;
    // Sets the installed terminals by hand, so the outcome does not depend on the machine running
    // the test.
    w().desktop->terminal_apps = {TerminalApp::Default, TerminalApp::Foot};
    // A missing setting and a named terminal that is not installed, here kitty, both give the
    // automatic choice. An installed one gives its enum value, and "default" gives 0.
    const std::pair<std::optional<std::string>, std::uint8_t> cases[] = {
        {std::nullopt, window::panes::kAutomaticTerminal},
        {"kitty", window::panes::kAutomaticTerminal},
        {"foot", static_cast<std::uint8_t>(TerminalApp::Foot)},
        {"default", 0},
    };
    for (const auto& [setting, expected] : cases) {
        w().settings.terminal = setting;
        EXPECT_EQ(window::panes::preferred_terminal(w()), expected) << setting.value_or("(none)");
    }
}

TEST_F(ViewState, AMissingNamedEditorGivesTheFirstInstalled) {
    using quillon_linux::CodeEditor;
    struct Case {
        std::vector<CodeEditor> installed;
        std::optional<std::string> setting;
        std::optional<CodeEditor> chosen;
    };
    // A name that matches nothing installed falls back to the head of the list, Zed. A match wins
    // from second place too, as Cursor does, and with nothing installed even a named editor gives
    // none.
    const Case cases[] = {
        {{CodeEditor::Zed, CodeEditor::Cursor}, "code", CodeEditor::Zed},
        {{CodeEditor::Zed, CodeEditor::Cursor}, "cursor", CodeEditor::Cursor},
        {{CodeEditor::Zed, CodeEditor::Cursor}, std::nullopt, CodeEditor::Zed},
        {{CodeEditor::Zed, CodeEditor::VsCode}, "vscode", CodeEditor::VsCode},
        {{}, "zed", std::nullopt},
    };
    for (const Case& c : cases) {
        w().desktop->code_editors = c.installed;
        w().settings.editor = c.setting;
        EXPECT_EQ(window::panes::editor_choice(w()), c.chosen) << c.setting.value_or("(none)");
    }
}

TEST_F(ViewState, OnlyOneSelectedFolderIsASingleSelectedFolder) {
    struct Case {
        std::vector<std::string> selected;
        std::vector<std::string> folders;
        std::optional<std::string> single;
    };
    // The link to d1 counts as a folder, and the path expected back is the link's own, not its
    // target's. With d1 and notes.txt selected, d1 is still listed among the folders, but it is
    // not single because two items are selected.
    const Case cases[] = {
        {{"notes.txt"}, {}, std::nullopt},
        {{"d1", "d2"}, {"d1", "d2"}, std::nullopt},
        {{"d2"}, {"d2"}, "d2"},
        {{"link-to-d1"}, {"link-to-d1"}, "link-to-d1"},
        {{"d1", "notes.txt"}, {"d1"}, std::nullopt},
    };
    for (const Case& c : cases) {
        w().tab.model.clear_selection();
        select(c.selected);
        std::vector<stdfs::path> expected;
        for (const std::string& name : c.folders) expected.push_back(work() / name);
        // The message reads the first selected name, so a case must select at least one item.
        EXPECT_EQ(window::panes::selected_folders(w()), expected) << c.selected.front();
        const auto single = window::panes::single_selected_folder(w());
        EXPECT_EQ(single, c.single ? std::optional(work() / *c.single) : std::nullopt) << c.selected.front();
    }
}

// The name the folder's notices use ("Waiting for {item}", the unreachable folder): the
// innermost mounted drive's alias or label, for every folder inside it.
TEST_F(ViewState, TheFoldersNoticeNameIsThatOfTheDriveHoldingIt) {
    // No drive gives its name here, so the folder's own is used.
    EXPECT_EQ(w().folder_display_name(), work().filename().string());
    const auto drive = [](std::string label, stdfs::path root) {
        places::storage::DriveInfo info;
        info.label = std::move(label);
        info.path = std::move(root);
        return info;
    };
    // The folder d1 lies inside both Outer and Backup, and Backup's root is the deeper of the two.
    // Other comes last in the list but holds only d2, so neither the last drive nor just any drive
    // will do.
    act([&](QuillonWindow& win, WindowCx&) {
        win.places->storage.drives = {drive("Outer", work().parent_path()), drive("Backup", work()),
                                      drive("Other", work() / "d2")};
        win.tab.folder = work() / "d1";
    });
    EXPECT_EQ(w().folder_display_name(), "Backup");
    // Aliases are keyed by the path of the drive's root, not by the open folder, and one that is
    // set comes before the drive's label.
    act([&](QuillonWindow& win, WindowCx&) { win.settings.aliases[work().string()] = "Photos"; });
    EXPECT_EQ(w().folder_display_name(), "Photos");
    // The alias is still in the settings, but with no drive holding d1 it no longer applies and
    // the folder's own name returns.
    act([&](QuillonWindow& win, WindowCx&) { win.places->storage.drives.clear(); });
    EXPECT_EQ(w().folder_display_name(), "d1");
}

TEST_F(ViewState, KindIconsTakeTheirSlotInkUnlessAccented) {
    using fs::Icon;
    using fs::IconWeight;
    struct Case {
        Icon icon;
        bool accent, dark;
        settings::KindIconLook look;
    };
    // Without accent the icon is Light and takes the ink of its slot, 7 for the PDF and 3 for the
    // notebook. With accent it turns to Fill in one colour for light and another for dark. The
    // folder has a plain colour for each theme instead of a slot.
    const Case cases[] = {
        {Icon::FilePdf, false, false, {IconWeight::Light, settings::icons::kind_colours(7, false).ink}},
        {Icon::FilePdf, false, true, {IconWeight::Light, settings::icons::kind_colours(7, true).ink}},
        {Icon::FilePdf, true, false, {IconWeight::Fill, uikit::rgb8(0x3d6b55)}},
        {Icon::FilePdf, true, true, {IconWeight::Fill, uikit::rgb8(0x9fbfae)}},
        {Icon::Notebook, false, false, {IconWeight::Light, settings::icons::kind_colours(3, false).ink}},
        {Icon::Folder, false, false, {IconWeight::Light, uikit::rgb8(0x88806f)}},
        {Icon::Folder, false, true, {IconWeight::Light, uikit::rgb8(0xa29a8c)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings::kind_icon_look(c.icon, c.accent, c.dark), c.look)
            << static_cast<int>(c.icon) << c.accent << c.dark;

    w().theme = settings::Theme::light;
    // Goes through the component that draws the icon, to see that the colour chosen above also
    // reaches the drawn element; an Svg carries it as its text colour.
    uikit::Svg pdf = ui::components::kind_icon(w().theme, Icon::FilePdf, false, 16);
    EXPECT_EQ(pdf.style().text.color, settings::icons::kind_colours(7, false).ink);
}

TEST_F(ViewState, GroupHeadingsReadTheirLabels) {
    const window::LabelCache& labels = w().labels;
    // Letters stand for themselves, É beyond ASCII included, while the other groups read their
    // text from the window's label cache. A key missing there makes at throw, which fails the
    // test.
    const std::pair<GroupKey, std::string> cases[] = {
        {KindGroup::folder, labels.kinds.at("directory")},
        {FileCategory::image, labels.categories[static_cast<std::size_t>(FileCategory::image)]},
        {DateGroup::yesterday, labels.groups.at("yesterday")},
        {SizeGroup::empty, labels.groups.at("size_empty")},
        {InitialGroup::of_letter(U'Q'), "Q"},
        {InitialGroup::of_letter(U'É'), "É"},
        {InitialGroup::digit(), labels.groups.at("digit")},
        {InitialGroup::other(), labels.groups.at("other")},
    };
    for (const auto& [group, text] : cases) {
        // Without this, an empty cached label would match an empty heading and pass.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(window::name_initial_label(labels, group), text);
    }
}

}  // namespace
}  // namespace quillon::app::testing
