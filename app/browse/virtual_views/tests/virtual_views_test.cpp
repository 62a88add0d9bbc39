// Virtual views in a main window on the test platform: entering, reloading and leaving a
// view, its rows reaching only the view that asked, the pending selection, the timers of
// the gathering redraw and the Network refresh (the fake gio of linux/tests/support,
// scripted per run), and the menu of a result row.
#include "app/browse/virtual_views/virtual_views.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "core/tests/support/test_paths.h"
#include "linux/network_places.h"
#include "window_fixture.h"

namespace quillon::app::browse::virtual_views {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using ::quillon::search::SearchHit;
using window::QuillonWindow;
using Kind = browse::VirtualView::Kind;
using WindowCx = uikit::Ctx<QuillonWindow>;

constexpr std::string_view kListing = "list -l -a standard::target-uri network://";

// The text is a tag, a workspace name or a server address depending on the kind; the number tells
// workspaces of the same name apart.
browse::VirtualView view_of(Kind kind, std::string text = {}, std::uint64_t id = 0) {
    return browse::VirtualView{kind, std::move(text), id};
}

SearchHit row(const stdfs::path& path, bool is_dir = false) {
    return ::quillon::search::hit_from_path(path, is_dir, "");
}

// The gio answers of one scenario entry: the places of each run of the listing, the
// last one repeating, each run first sleeping `sleep` seconds.
std::string listing_runs(const std::vector<std::vector<std::string>>& runs, double sleep = 0) {
    std::string out = "[";
    // Two runs become two objects in one array, each with a sleep step followed by an output step.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::string text;
        // The line break is written as a backslash and an n, because the text goes into a JSON
        // string where a real line break is not allowed.
        for (const std::string& uri : runs[i]) text += uri + " standard::target-uri=" + uri + "\\n";
        out += (i ? "," : "") + std::string(R"({"steps": [{"sleep": )") + std::to_string(sleep) + R"(}, {"out": ")" +
               text + R"("}]})";
    }
    return out + "]";
}

class VirtualViews : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"XDG_DATA_HOME", "FAKE_GIO_SCENARIO", "FAKE_GIO_LOG"}) env.keep(name);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("FAKE_GIO_SCENARIO", scenario_file().c_str(), 1);
        ::setenv("FAKE_GIO_LOG", gio_log().c_str(), 1);
        const stdfs::path gio = dir.path() / "bin/gio";
        stdfs::create_directories(gio.parent_path());
        stdfs::copy_file(QUILLON_FAKE_GIO, gio);
        stdfs::permissions(gio, stdfs::perms::owner_all);
        // One run without any place, so a test that does not set up a network sees an empty one.
        set_network({{}});
        // The lookup starts afresh, and the check below makes sure that it takes the copy and not
        // a gio installed on the machine.
        quillon_linux::forget_gio();
        ASSERT_EQ(quillon_linux::find_gio({{gio.string()}, std::nullopt}), gio.string());

        stdfs::create_directories(work() / "sub");
        testing::write_file(home() / "Documents/report.pdf", "pdf");
        testing::write_file(dir.path() / "data/recently-used.xbel",
                            "<xbel><bookmark href=\"file://" + (home() / "Documents/report.pdf").string() +
                                "\" visited=\"2025-01-01T00:00:00Z\"></bookmark></xbel>");
        // No tour card over the window.
        testing::write_file(state_file(), "tour = \"done\"\n");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // The first scan of the folder has to be over, or its end would change the window in the
        // middle of a test.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
        // The window's opening line times out and fades here, before the tests count redraws.
        t.advance(5s);
        t.run_until_parked();
    }
    // The workspace store and the gio lookup are shared by the tests of this process, so both are
    // reset here. Background work is stopped before the base fixture takes down what it may still
    // use.
    void TearDown() override {
        places::workspace_store().replace({});
        quillon_linux::forget_gio();
        stop_background_work();
        WindowFixture::TearDown();
    }

    stdfs::path scenario_file() const { return dir.path() / "gio.json"; }
    stdfs::path gio_log() const { return dir.path() / "gio.log"; }

    // The places the network listing answers, run by run.
    void set_network(const std::vector<std::vector<std::string>>& runs, double sleep = 0) {
        testing::write_file(scenario_file(), R"({"list network://": {"exit": 0}, ")" + std::string(kListing) +
                                                 "\": " + listing_runs(runs, sleep) + "}");
    }
    // How often gio listed the network.
    std::size_t listings() const {
        // The log separates arguments by the byte 1f. Looking for "list" followed by "-l" leaves
        // out the plain list call, which the scenario answers as well.
        std::istringstream lines(testing::read_file(gio_log()));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find("list\x1f-l") != std::string::npos) ++count;
        return count;
    }

    // Reading gives a const window; the cast spares the tests a second accessor for calls that
    // want a mutable one. Changes that should be drawn go through act.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    template <typename Fn>
    void act(Fn fn) {
        // Runs the function inside an update of the window. A redraw it asked for is passed on as
        // a notification, without which the request would stay set and nothing would be drawn.
        // Work that is ready afterwards runs before act returns.
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win, cx);
            if (win.take_redraw()) cx.notify();
        });
        t.run_until_parked();
    }
    void enter(const browse::VirtualView& view) {
        // Goes the same way for a first visit and for a reload, so entering a shown view again
        // reloads it.
        act([&](QuillonWindow& win, WindowCx& cx) { window::panes::reload_virtual_view(win, view, cx); });
    }

    const browse::virtual_views::VirtualViewFields* fields() {
        // The record is kept per tab, and a tab may have none, which the callers have to expect as
        // a null pointer.
        const auto found = w().browse->virtual_view_fields.find(w().tab.id);
        return found == w().browse->virtual_view_fields.end() ? nullptr : &found->second;
    }
    bool loading() { return fields() && fields()->virtual_view_loading; }
    // Runs the loop without moving its clock until the view's rows are in.
    [[nodiscard]] ::testing::AssertionResult settle() {
        // The rows come from background work that takes real time, so the deadline is on the real
        // clock. The loop's own clock stands still, which keeps the timers of the redraw and of
        // the network refresh from firing while a test waits.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (loading() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        // Tells rows that arrived from a wait that ran out, so the caller can stop with an
        // assertion.
        if ((loading())) return ::testing::AssertionFailure() << "the view's rows never came";
        return ::testing::AssertionSuccess();
    }
    // Lets the window's own background work (the folder's metadata, icons) come in, so
    // that the redraws counted next are the view's: until the count has held still for a
    // fifth of a second, however long a loaded machine takes to bring the work in.
    void quiet() {
        // This moves the loop's clock by a second, which counts towards any timer already running.
        t.advance(1s);
        std::uint64_t last = w().redraw_count;
        // A round takes at least 5 ms, so 40 quiet rounds make the 200 ms and the cap of 2000
        // rounds ends the wait after some 10 seconds even if the window never settles.
        for (int still = 0, round = 0; still < 40 && round < 2000; ++round) {
            std::this_thread::sleep_for(5ms);
            t.run_until_parked();
            // A single redraw starts the count of quiet rounds again from 0.
            still = w().redraw_count == last ? still + 1 : 0;
            last = w().redraw_count;
        }
    }
    // Gives an empty list both when there are no hits and when the hits are an empty list; tests
    // that need the difference look at the hits themselves.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        if (w().tab.search.hits)
            for (const SearchHit& hit : *w().tab.search.hits) out.push_back(hit.label);
        return out;
    }
    // Answers a copy, so a view taken here stays the same when the tab moves on.
    std::optional<browse::VirtualView> shown() {
        const auto found = w().browse->virtual_views.find(w().tab.id);
        if (found == w().browse->virtual_views.end()) return std::nullopt;
        return found->second;
    }

    // Takes the current list, adds to it and puts it back as a whole. The counter is raised before
    // it is used, so with next_id at 0 the first workspace gets 1 and two calls in one test give
    // different ids.
    std::uint64_t add_workspace(std::string name, std::vector<stdfs::path> items) {
        places::WorkspaceList list = places::workspace_list();
        const std::uint64_t id = ++list.next_id;
        list.list.push_back(
            places::Workspace{id, std::move(name), std::move(items), TagColor::none, std::nullopt, std::nullopt});
        places::workspace_store().replace(std::move(list));
        return id;
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

// The text is typed into the field itself, so the query is set the way a user sets it.
TEST_F(VirtualViews, EnteringClearsTheSearchAndShowsTheViewsRows) {
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        input.insert_text("zzz", cx);
    });
    t.run_until_parked();
    // Without this check the empty query at the end would prove nothing, as it might never have
    // been set.
    ASSERT_EQ(w().tab.query, "zzz");
    enter(view_of(Kind::recents));
    EXPECT_EQ(shown(), view_of(Kind::recents));
    ASSERT_TRUE(settle());
    // The row is the one bookmark of the fixture, whose file lies in the home folder and is
    // therefore shown from the tilde.
    EXPECT_EQ(labels(), (std::vector<std::string>{"~/Documents/report.pdf"}));
    EXPECT_EQ(w().tab.query, "");
}

// A view is not a step in the folder history. The first step back closes it and stays in sub, and
// the second one goes from sub to its parent.
TEST_F(VirtualViews, GoingBackLeavesTheViewBeforeSteppingBack) {
    act([&](QuillonWindow& win, WindowCx&) { scan::navigate_to(win, work() / "sub"); });
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    enter(view_of(Kind::recents));
    ASSERT_TRUE(settle());

    act([](QuillonWindow& win, WindowCx&) { scan::go_back(win); });
    EXPECT_FALSE(shown());
    // The hits have to be gone altogether; an empty list would still be shown as a result.
    EXPECT_FALSE(w().tab.search.hits);
    EXPECT_EQ(w().tab.folder, work() / "sub");
    act([](QuillonWindow& win, WindowCx&) { scan::go_back(win); });
    EXPECT_EQ(w().tab.folder, work());
}

// Entering a view clears the status text of the folder, and that text can be had back only by
// scanning again. The generation goes up with a new scan, so it has to change in the round with a
// status and stay the same in the round without.
TEST_F(VirtualViews, LeavingRescansOnlyAFolderWhoseStatusTheViewCleared) {
    for (const bool had_status : {false, true}) {
        SCOPED_TRACE(had_status);
        act([&](QuillonWindow& win, WindowCx&) {
            // Set by hand in place of a failed scan, in the second round.
            if (had_status) win.tab.scan_error = "Quillon can’t open work.";
        });
        enter(view_of(Kind::recents));
        EXPECT_FALSE(w().tab.scan_error);
        // Taken after entering, so that only a scan started by leaving can change it.
        const std::uint64_t generation = w().tab.scan_generation;
        bool left = false;
        act([&](QuillonWindow& win, WindowCx&) { left = win.leave_virtual_view(); });
        EXPECT_TRUE(left);
        EXPECT_EQ(w().tab.scan_generation != generation, had_status);
        // The rescan has to end before the next round begins, or it could disturb what that round
        // compares.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    }
    bool left = true;
    act([&](QuillonWindow& win, WindowCx&) { left = win.leave_virtual_view(); });
    // Leaving reports whether there was a view to leave; a second call finds none.
    EXPECT_FALSE(left) << "no view is shown";
}

// With a selection pending, the old rows stay on screen until the new ones replace them. Without
// one, the hits are dropped as soon as the reload starts.
TEST_F(VirtualViews, AReloadKeepsItsRowsOnlyWhileASelectionIsPending) {
    const stdfs::path a = work() / "a.txt";
    testing::write_file(a, "a");
    const std::uint64_t id = add_workspace("Work", {a, work() / "sub"});
    const browse::VirtualView view = view_of(Kind::workspace, "Work", id);
    enter(view);
    ASSERT_TRUE(settle());
    ASSERT_EQ(labels().size(), 2u);

    act([&](QuillonWindow& win, WindowCx& cx) {
        win.browse->virtual_view_fields[win.tab.id].pending_view_selection =
            browse::virtual_views::PendingViewSelection::select(a, 0);
        // The rows are checked inside the same update, before any background work can have
        // delivered new ones.
        window::panes::reload_virtual_view(win, view, cx);
        EXPECT_EQ(win.tab.search.hits->size(), 2u) << "the rows stay until the new ones arrive";
    });
    ASSERT_TRUE(settle());
    // The file is the first item of the workspace, so the pending path is found again at index 0.
    EXPECT_EQ(w().tab.search.selected_hit, std::optional<std::size_t>(0));

    // The pending selection was used up by the reload before, so this one starts without any.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::panes::reload_virtual_view(win, view, cx);
        EXPECT_FALSE(win.tab.search.hits) << "the rows go at once";
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(labels().size(), 2u);
}

// With a, b and c in the list and b selected at index 1, removing b leaves a and c. The selection
// stays at index 1, which is now c.
TEST_F(VirtualViews, RemovingAWorkspaceItemSelectsTheRowInItsPlace) {
    std::vector<stdfs::path> items;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        items.push_back(work() / name);
        testing::write_file(items.back(), name);
    }
    const std::uint64_t id = add_workspace("Work", items);
    enter(view_of(Kind::workspace, "Work", id));
    ASSERT_TRUE(settle());
    act([&](QuillonWindow& win, WindowCx& cx) {
        win.tab.search.selected_hit = 1;
        // The removal starts the reload of the shown view by itself, so the test only waits for
        // the rows.
        places::remove_from_workspace(app::window::hosts::places_host(win, cx).ref(), id, {items[1]});
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(labels().size(), 2u);
    EXPECT_EQ(w().tab.search.selected_hit, std::optional<std::size_t>(1));
}

// Rows carry the view they were gathered for and are dropped when the tab shows another one by the
// time they arrive.
TEST_F(VirtualViews, RowsReachOnlyTheViewThatAskedForThem) {
    set_network({{"smb://nas/"}});
    // Network is opened before the rows of Recents arrive.
    act([](QuillonWindow& win, WindowCx& cx) {
        // Both calls are made in one update, so the first view has no chance to deliver its rows
        // before the second replaces it.
        window::panes::reload_virtual_view(win, view_of(Kind::recents), cx);
        window::panes::reload_virtual_view(win, view_of(Kind::network), cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(labels(), (std::vector<std::string>{"Found on network · SMB/nas"}));

    // Views that differ only in their payload are different views.
    const std::vector<std::pair<browse::VirtualView, browse::VirtualView>> pairs = {
        {view_of(Kind::tag, "Red"), view_of(Kind::tag, "Blue")},
        {view_of(Kind::workspace, "Work", 1), view_of(Kind::workspace, "Work", 2)},
        {view_of(Kind::network), view_of(Kind::recents)},
    };
    for (const auto& [shown_view, other] : pairs) {
        act([&](QuillonWindow& win, WindowCx&) {
            // The view and an empty list of hits are set by hand, so a row that gets in from the
            // other view shows at once.
            win.browse->virtual_views[win.tab.id] = shown_view;
            win.tab.search.hits = std::make_shared<const std::vector<SearchHit>>();
            // Rows for the other view must change nothing. The same rows for the shown view are
            // applied right after, which proves that the first call failed to match and not that
            // the rows were unusable.
            window::panes::apply_view_rows(win, win.tab.id, other,
                                           browse::virtual_views::ViewRows{{row(work() / "x")}, {}, {}});
            EXPECT_TRUE(win.tab.search.hits->empty()) << browse::virtual_view_label(other, {});
            window::panes::apply_view_rows(win, win.tab.id, shown_view,
                                           browse::virtual_views::ViewRows{{row(work() / "x")}, {}, {}});
            EXPECT_EQ(win.tab.search.hits->size(), 1u);
        });
    }
}

// The stored path is looked for first and the stored index is the fallback, cut to the last row.
TEST_F(VirtualViews, APendingSelectionFindsItsRowOrTheRowInItsPlace) {
    const stdfs::path gone = work() / "gone";
    std::vector<SearchHit> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(row(work() / ("r" + std::to_string(i))));
    const std::vector<SearchHit> three(ten.begin(), ten.begin() + 3);
    struct Case {
        const char* name;
        browse::virtual_views::PendingViewSelection pending;
        std::vector<SearchHit> rows;
        std::optional<std::size_t> expected;
    };
    // In the first case r7 is at 7 now, which wins over its old index 2. A path that is gone takes
    // index 5 among ten rows, and 2, the last one, among three. No rows give no selection, clear
    // removes the one there was, and with nothing pending the selection of 4 stays.
    const std::vector<Case> cases = {
        {"found", browse::virtual_views::PendingViewSelection::select(work() / "r7", 2), ten, 7},
        {"gone, at its index", browse::virtual_views::PendingViewSelection::select(gone, 5), ten, 5},
        {"gone, list got shorter", browse::virtual_views::PendingViewSelection::select(gone, 5), three, 2},
        {"gone, no rows", browse::virtual_views::PendingViewSelection::select(gone, 5), {}, std::nullopt},
        {"clear", browse::virtual_views::PendingViewSelection::clear(), ten, std::nullopt},
        {"nothing pending", browse::virtual_views::PendingViewSelection{}, ten, 4},
    };
    const browse::VirtualView view = view_of(Kind::recents);
    for (const Case& c : cases) {
        act([&](QuillonWindow& win, WindowCx&) {
            win.browse->virtual_views[win.tab.id] = view;
            // A selection that differs from the expected results, except where it has to survive.
            win.tab.search.selected_hit = 4;
            win.browse->virtual_view_fields[win.tab.id].pending_view_selection = c.pending;
            window::panes::apply_view_rows(win, win.tab.id, view, browse::virtual_views::ViewRows{c.rows, {}, {}});
            EXPECT_EQ(win.tab.search.selected_hit, c.expected) << c.name;
            // The pending selection is used once; left in place, it would move the selection again
            // at the next refresh.
            EXPECT_EQ(win.browse->virtual_view_fields[win.tab.id].pending_view_selection.kind,
                      browse::virtual_views::PendingViewSelection::Kind::nothing);
        });
    }
}

// The delay of gio runs in real time, while advance moves the loop's clock. A second can therefore
// pass for the timer while the listing is still on its way.
TEST_F(VirtualViews, AViewStillGatheringAfterASecondIsRedrawnOnce) {
    set_network({{"smb://nas/"}}, 0.5);
    quiet();
    enter(view_of(Kind::network));
    // Read after entering, so that the redraw of entering itself is not counted.
    std::uint64_t redraws = w().redraw_count;
    t.advance(1s);
    // If the rows were in already, the redraw below could be theirs and not the timer's.
    ASSERT_TRUE(loading()) << "gio answers after half a second of real time";
    EXPECT_EQ(w().redraw_count, redraws + 1);
    ASSERT_TRUE(settle());

    // One that arrived within the second is not redrawn by its timer.
    const stdfs::path a = work() / "a.txt";
    testing::write_file(a, "a");
    enter(view_of(Kind::workspace, "Work", add_workspace("Work", {a})));
    ASSERT_TRUE(settle());
    // The redraws that came with the rows have to be over before the count is read again.
    quiet();
    redraws = w().redraw_count;
    t.advance(1s);
    EXPECT_EQ(w().redraw_count, redraws);
}

// Entering makes the first listing and the timer makes the others. A refresh replaces the rows
// only if they differ, so an unchanged network causes no redraw.
TEST_F(VirtualViews, TheNetworkViewRefreshesEveryEightSecondsWhileShown) {
    // The first two runs are the same and the third adds box; the last run repeats if gio is asked
    // more often.
    set_network({{"smb://nas/"}, {"smb://nas/"}, {"smb://nas/", "smb://box/"}});
    enter(view_of(Kind::network));
    ASSERT_TRUE(settle());
    ASSERT_EQ(labels(), (std::vector<std::string>{"Found on network · SMB/nas"}));
    quiet();
    const std::uint64_t redraws = w().redraw_count;

    // The second listing is the same: no redraw; the third has a new place.
    t.advance(8s);
    ASSERT_TRUE(t.run_until([&] { return labels().size() == 2; }, std::chrono::seconds(30)));
    // The listing names nas before box, but the rows are in order of name.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Found on network · SMB/box", "Found on network · SMB/nas"}));
    EXPECT_EQ(listings(), 3u);
    // Three listings but one redraw: the second brought the same rows, the third a new one.
    EXPECT_EQ(w().redraw_count, redraws + 1);

    act([](QuillonWindow& win, WindowCx&) { win.leave_virtual_view(); });
    // Sixteen seconds are room for two more refreshes, so a timer still running would show in the
    // count.
    t.advance(8s);
    t.advance(8s);
    EXPECT_EQ(listings(), 3u) << "no listing after the view was left";
}

// Sources are gathered from the window's state before the background work starts. The test fills
// in drives, aliases, servers, a cached tag and a workspace, and checks that each view takes just
// its own part.
TEST_F(VirtualViews, SourcesTakeAliasesTaggedPathsAndWorkspaceItems) {
    const stdfs::path share = "/run/user/1/gvfs/smb-share:server=nas,share=music";
    const stdfs::path a = work() / "a.txt";
    const std::uint64_t id = add_workspace("Work", {a, work() / "sub"});
    act([&](QuillonWindow& win, WindowCx&) {
        win.places->storage.drives.push_back(
            {"stick", "/media/stick", true, places::storage::DriveKind::Usb, std::nullopt});
        win.places->storage.drives.push_back({"music", share, true, places::storage::DriveKind::Network, std::nullopt});
        win.places->storage.drives.push_back(
            {"films", "/mnt/films", true, places::storage::DriveKind::Network, std::nullopt});
        win.settings.aliases[share.string()] = "Living room";
        win.settings.recent_servers = {"smb://nas/music", "sftp://box"};
        // The tag is put into the cache and not on the file, so finding it below shows that the
        // paths come from the cache.
        places::set_cached_tags(win.places->tag_cache, a, std::vector<places::ItemTag>{{"Red", TagColor::red}});
    });
    const browse::virtual_views::ViewSources network = window::panes::view_sources(w(), view_of(Kind::network));
    // The USB stick is left out, as it is no network drive. The music share takes its alias, and
    // films, which has none, keeps the name of the drive.
    EXPECT_EQ(network.rows.mounted_shares,
              (std::vector<browse::virtual_views::MountedShare>{{share, "Living room"}, {"/mnt/films", "films"}}));
    EXPECT_EQ(network.rows.recent_servers, (std::vector<std::string>{"smb://nas/music", "sftp://box"}));
    EXPECT_EQ(network.rows.labels.discovered, "Found on network · {protocol}");
    // The tagged file and the workspace items are known to the window at this point but have no
    // place in the network view.
    EXPECT_TRUE(network.rows.paths.empty());

    EXPECT_EQ(window::panes::view_sources(w(), view_of(Kind::tag, "Red")).rows.paths, (std::vector<stdfs::path>{a}));
    EXPECT_TRUE(window::panes::view_sources(w(), view_of(Kind::tag, "Blue")).rows.paths.empty());
    EXPECT_EQ(window::panes::view_sources(w(), view_of(Kind::workspace, "Work", id)).rows.paths,
              (std::vector<stdfs::path>{a, work() / "sub"}));
    // A workspace is found by its id: the name is right here, but the id after the last one
    // belongs to none.
    EXPECT_TRUE(window::panes::view_sources(w(), view_of(Kind::workspace, "Work", id + 1)).rows.paths.empty());
}

// ---- The menu of a result row.

std::vector<std::string> entry_labels(const std::vector<window::commands::OverlayMenuItem>& items) {
    std::vector<std::string> out;
    // Separators have no label, so a dash stands for them and the expected lists can show the
    // grouping.
    for (const window::commands::OverlayMenuItem& item : items) out.push_back(item.is_entry() ? item.label : "-");
    return out;
}

// The menu is made of blocks: the common entries, then Disconnect for a network drive, then the
// workspace entries, then Properties. The expected lists are put together from the same blocks.
TEST_F(VirtualViews, ARowsMenuGrowsWithTheShareAndTheWorkspace) {
    const stdfs::path share = "/run/user/1/gvfs/smb-share:server=nas,share=music";
    const std::vector<std::string> item = {"Open", "Show in folder",  "Quick View", "Copy Path",
                                           "-",    "Add to Copy List"};
    const std::vector<std::string> properties = {"-", "Properties"};
    const std::vector<std::string> disconnect = {"-", "Disconnect"};
    const std::vector<std::string> workspace = {"-", "Organize", "-", "Delete"};
    // Joins the blocks in the order given; their separators are part of them.
    const auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };

    act([&](QuillonWindow& win, WindowCx&) {
        win.places->storage.drives.push_back({"music", share, true, places::storage::DriveKind::Network, std::nullopt});
        win.places->storage.drives.push_back(
            {"stick", "/media/stick", true, places::storage::DriveKind::Usb, std::nullopt});
    });
    EXPECT_EQ(entry_labels(window::panes::network_item_menu(w(), row(work() / "a.txt"))), join({item, properties}));
    // The stick is a known drive too, but a USB one, and gets no Disconnect.
    EXPECT_EQ(entry_labels(window::panes::network_item_menu(w(), row("/media/stick", true))), join({item, properties}));
    const auto on_share = window::panes::network_item_menu(w(), row(share, true));
    EXPECT_EQ(entry_labels(on_share), join({item, disconnect, properties}));
    // The common block fills 0 to 5 and a separator is at 6, so Disconnect is at 7. It carries the
    // path of the mounted share.
    EXPECT_EQ(on_share[7].command, window::commands::CommandCall(window::commands::command_call(
                                       "eject_drive", window::commands::payload::Named{share.string()})));

    act([&](QuillonWindow& win, WindowCx&) {
        // The view is set on the tab without adding workspace 9 to the store: the menu goes by the
        // view that is shown.
        win.browse->virtual_views[win.tab.id] = view_of(Kind::workspace, "Work", 9);
    });
    const auto in_workspace = window::panes::network_item_menu(w(), row(work() / "a.txt"));
    EXPECT_EQ(entry_labels(in_workspace), join({item, workspace, properties}));
    // After the six common entries come a separator, Organize, a second separator and, at 9,
    // Delete. It takes the workspace's id from the view and the path from the row.
    EXPECT_EQ(in_workspace[9].command,
              window::commands::CommandCall(window::commands::command_call(
                  "delete_workspace_items", window::commands::payload::Numbered{9, {work() / "a.txt"}})));
    EXPECT_EQ(entry_labels(window::panes::network_item_menu(w(), row(share, true))),
              join({item, disconnect, workspace, properties}));
    // Six common entries, two for Disconnect, four for the workspace and two for Properties make
    // 14.
    EXPECT_EQ(window::panes::network_item_menu(w(), row(share, true)).size(), 14u);
}

// A row whose path is an address has no local file behind it, so the entries for files are
// replaced by those for a server.
TEST_F(VirtualViews, AnAddressRowGetsTheServerMenu) {
    browse::VirtualView server = view_of(Kind::server, "smb://nas");
    server.shares = {{"music", "smb://nas/music"}};
    act([&](QuillonWindow& win, WindowCx&) { win.browse->virtual_views[win.tab.id] = server; });
    // The first address is a share of the server shown, the second belongs to another server and
    // protocol. Both get the same menu, so it depends on the address form and not on the view's
    // list.
    for (const std::string address : {"smb://nas/music", "sftp://box"}) {
        const auto items = window::panes::network_item_menu(w(), row(address, true));
        EXPECT_EQ(entry_labels(items), (std::vector<std::string>{"Connect", "Copy Address", "-", "Forget Server"}));
        ASSERT_EQ(items.size(), 4u);
        // Connect opens the address like any item, but with the flag false although the row is
        // marked as a folder.
        EXPECT_EQ(items[0].command, window::commands::CommandCall(window::commands::command_call(
                                        "open_item", window::commands::payload::Entry{address, false})));
        // The whole address is passed on, with the share's name in the first case, and not just
        // the server.
        EXPECT_EQ(items[3].command, window::commands::CommandCall(window::commands::command_call(
                                        "forget_server", window::commands::payload::Named{address})));
    }
}

}  // namespace
}  // namespace quillon::app::browse::virtual_views
