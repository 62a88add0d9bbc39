// The file list's body on the test platform: a main window opened on a fixture folder,
// its body drawn by a view of its own, states found by element id at fake-clock instants.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/list_glue.h"
#include "app/scan/navigation.h"
#include "app/settings/start_paths.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/file_list/file_list.h"
#include "app/ui/file_list/row_badges.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using window::QuillonWindow;
using WindowCx = Ctx<QuillonWindow>;

// Draws the main window's file list into a container filling the view.
struct ListView {
    // The window state under test stays with the main window. This view keeps only the handle and
    // copies nothing, so a frame drawn after a change shows the new state.
    Handle<QuillonWindow> main;
    // Drawing runs inside an update of the main window and passes on that window's context, not
    // this view's own. A caller must therefore not draw while it is itself inside an update of the
    // main window.
    Element render(Window& window, Ctx<ListView>&) {
        return window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) {
            Box container;
            container.size_full().flex_col();
            return ui::file_list::render_file_list(w, settings::theme_palette(w.theme), std::move(container), window,
                                                   cx);
        });
    }
};

// A box at (10, 20) of 100 by 24 gives (60, 32), a point well inside for presses and wheel turns.
Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// All four channels, alpha included, must lie within 0.001. An exact compare would be too strict
// for floats that went through a colour conversion.
bool near(Hsla a, Hsla b) {
    return std::abs(a.h - b.h) < 1e-3 && std::abs(a.s - b.s) < 1e-3 && std::abs(a.l - b.l) < 1e-3 &&
           std::abs(a.a - b.a) < 1e-3;
}

// Two windows work together here: the main window owns the state, and a second one draws nothing
// but its file list. Tests alter the first, then look for elements in the frame of the second.
// Input goes to the second too, so it reaches the main window's state through the list's own
// handlers.
class FileList : public WindowFixture {
protected:
    // The order matters: the text system and the state file are in place before the main window
    // opens, and the listing has settled before the view draws its first frame. Tests can
    // therefore rely on rows being there from the start.
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        write_file(state_file(), "tour = \"done\"\n");
        documents = work() / "Documents";
        // Other tests lean on these names: one starts with a digit and the rest with A, B and C,
        // which gives the position label a different group for each row.
        for (const char* name : {"2024 report.txt", "apple.txt", "banana.txt", "cherry.txt"})
            write_file(documents / name, name);
        // An ordinary empty folder beside Documents. Nothing about it is slow; tests fake the long
        // wait with loading_since().
        std::filesystem::create_directories(work() / "Slow");
        settings::StartPaths start = paths(documents);
        start.run_window_start_step = false;
        main_window = open_with(std::move(start));
        // Must be set before settle(), which reads the tab through this handle.
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        ASSERT_TRUE(settle());
        auto opened = t.app().open_window<ListView>({.title = "list", .size = {800, 600}}, [this](Window&, App& app) {
            return app.create<ListView>([this](Ctx<ListView>&) { return ListView{main}; });
        });
        view = opened->id();
        frame();
    }

    // The app hands out a const reference, and the cast lets tests call members that are not
    // const. Writing through it would notify nobody, so state is altered through change() or an
    // update instead.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& host() { return *t.app().window(view); }

    // Waits for the tab's scan and its listing.
    [[nodiscard]] ::testing::AssertionResult settle() {
        // Runs the app until the tab's listing has settled and gives up after 30 s, so a scan that
        // hangs fails the test instead of blocking it. The result has to be checked by the caller;
        // a wait that ran out does not stop the test by itself.
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "settle: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // Applies fn to the main window, marks it changed and draws. The frame comes after the update
    // has returned, because ListView::render opens an update on the same window.
    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win);
            cx.notify();
        });
        frame();
    }
    // Asks for the frame explicitly, so the view is drawn again even if only the clock has moved
    // and no state was changed.
    void frame() {
        host().request_frame();
        t.run_until_parked();
    }
    // A folder shown `ago` with no rows yet, its scan still running.
    void loading_since(Duration ago) {
        // Moves the start of the load into the past instead of advancing the clock, so the age
        // seen by the frame is exactly `ago` and limits such as 149 ms against 150 ms can be told
        // apart. Only the flag says that a scan runs; none is started here.
        change([&](QuillonWindow& win) {
            win.tab.shown_listing = scan::Listing();
            win.tab.load_started = t.now() - ago;
            win.tab.scanning = true;
        });
    }
    // Looks in the view's latest frame and gives null if the element was not drawn. The pointer
    // belongs to that frame, so look the element up again after a redraw.
    const FoundElement* find(const ElementId& id) { return host().frame().find(id); }
    // For elements that must be there: a missing one throws, which gtest reports as a failure of
    // this test, instead of a null being dereferenced.
    const FoundElement& found(const ElementId& id) {
        const FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    // A missing element reads as an empty string, so a table of cases can expect "" where no text
    // should be drawn.
    std::string name_of(const ElementId& id) {
        const FoundElement* f = find(id);
        return f ? f->accessible_name : std::string();
    }
    // Sends a real press and release through the platform, so the element must be in the last
    // frame and not be covered. The point is copied first, since the press itself may lead to a
    // new frame.
    void click(const ElementId& id) {
        const Point<float> p = middle(found(id).bounds);
        t.platform().input(view, MouseDownEvent{MouseButton::Left, p, {}, 1});
        t.platform().input(view, MouseUpEvent{MouseButton::Left, p, {}, 1});
        frame();
    }

    // The folder the main window opens on. Its last part, "Documents", is the name expected in the
    // waiting, failure and empty texts.
    std::filesystem::path documents;
    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view{};
};

// ---- Loading phases.

TEST_F(FileList, TheLoadingFeedbackFollowsTheTimeSinceTheFolderWasShown) {
    // Fixes the row height for the skeleton checks below: compact with 16 px icons makes rows 30
    // px high.
    change([](QuillonWindow& win) {
        win.view_mode = settings::ViewMode::compact;
        win.settings.icon_size.compact = 16;
    });
    struct Case {
        Duration ago;
        bool skeleton, waiting, slow;
        std::string text;
    };
    // The cases sit on the limits: nothing before 150 ms, the skeleton from 150 ms, the waiting
    // text in its place from 1 s, and the slow block in addition from 10 s. Seconds are cut, not
    // rounded, so 9999 ms still reads 9 s.
    for (const Case& c : {Case{149ms, false, false, false, ""}, Case{150ms, true, false, false, ""},
                          Case{1s, false, true, false, "Waiting for Documents… 1 s"},
                          Case{9999ms, false, true, false, "Waiting for Documents… 9 s"},
                          Case{10s, false, true, true, "Waiting for Documents… 10 s"}}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.ago).count());
        loading_since(c.ago);
        EXPECT_EQ(find("list-skeleton") != nullptr, c.skeleton);
        EXPECT_EQ(name_of("waiting-text"), c.text);
        EXPECT_EQ(find("slow-drive-note") != nullptr, c.slow);
        EXPECT_EQ(find("slow-go-back") != nullptr, c.slow);
        EXPECT_EQ(find("slow-keep-waiting") != nullptr, c.slow);
        EXPECT_FALSE(find("empty-text")) << "a folder being read shows no empty text";
        EXPECT_FALSE(find("list-area"));
    }

    // The loop ended at 10 s, so the age is set back to where the skeleton shows.
    loading_since(150ms);
    EXPECT_EQ(found("list-skeleton").accessible_name, "Opening folder");
    // Rows count from 0: 17 is the last one drawn and 18 must be missing.
    for (std::size_t i = 0; i < 18; ++i) EXPECT_TRUE(find(ElementId("skeleton-row", i))) << i;
    EXPECT_FALSE(find(ElementId("skeleton-row", 18)));
    EXPECT_FLOAT_EQ(found(ElementId("skeleton-row", 0)).bounds.size.height, 30);
    EXPECT_FALSE(find(ElementId("skeleton-column", 0))) << "column bars only in details";
    change([](QuillonWindow& win) { win.view_mode = settings::ViewMode::details; });
    loading_since(150ms);
    EXPECT_TRUE(find(ElementId("skeleton-column", 2)));
}

TEST_F(FileList, RowHeightsFollowTheViewAndItsIconSize) {
    using ui::file_list::row_height;
    // The height is not the icon plus a fixed margin. In compact, 8 px more icon adds 4 px of row
    // (30 to 34); in preview, 32 px more adds 24 px (64 to 88).
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::compact, 16), 30);
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::compact, 24), 34);
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::details, 20), 38);
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::preview, 32), 64);
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::preview, 64), 88);
    EXPECT_FLOAT_EQ(row_height(settings::ViewMode::grid, 64), 124);
    // The first argument is the time the folder was shown and the second is now, so this age is -1
    // ms.
    const TimePoint at{};
    EXPECT_EQ(ui::file_list::loading_phase(at, at - 1ms), ui::file_list::LoadingPhase::none)
        << "a clock behind the shown time counts as not loading";
}

TEST_F(FileList, KeepWaitingHidesTheSlowBlockWhileTheSecondsGoOn) {
    // 10 s is the first age at which the buttons are drawn; any earlier, the click below would
    // throw.
    loading_since(10s);
    click("slow-keep-waiting");
    EXPECT_TRUE(w().tab.keep_waiting);
    EXPECT_FALSE(find("slow-drive-note"));
    EXPECT_FALSE(find("slow-go-back"));
    // The load began 10 s before the old time, so 2 s more must read 12 s. Hiding the block must
    // not restart the count.
    t.advance(2s);
    frame();
    EXPECT_EQ(name_of("waiting-text"), "Waiting for Documents… 12 s");
    EXPECT_TRUE(w().tab.scanning) << "the read goes on";

    // Another folder clears the choice.
    change([&](QuillonWindow& win) { scan::navigate_to(win, work() / "Slow"); });
    // The choice holds for one folder's wait. Left set, it would hide the slow block of the next
    // folder as well.
    EXPECT_FALSE(w().tab.keep_waiting);
}

// SetUp opens the window straight on Documents, so the tab has no earlier folder to return to and
// the button falls back to the home folder.
TEST_F(FileList, GoBackWithoutHistoryGoesHome) {
    loading_since(10s);
    click("slow-go-back");
    ASSERT_TRUE(settle());
    EXPECT_EQ(w().tab.folder, home());
}

TEST_F(FileList, GoBackShowsThePreviousFolderAndKeepsTheSlowOneForward) {
    change([&](QuillonWindow& win) { scan::navigate_to(win, work() / "Slow"); });
    // The real scan has to end first; its late result could otherwise replace the faked wait set
    // up on the next line.
    ASSERT_TRUE(settle());
    loading_since(11s);
    click("slow-go-back");
    // Either no load is running or it is a new one. The 11 s start of the folder left must not
    // carry over, or the slow block would show at once for the previous folder.
    EXPECT_FALSE(w().tab.load_started.has_value() && t.now() - *w().tab.load_started >= 10s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w().tab.folder, documents);
    ASSERT_FALSE(w().tab.forward.empty());
    EXPECT_EQ(w().tab.forward.back(), work() / "Slow");
    EXPECT_TRUE(w().tab.back.empty());
}

// ---- Failure.

TEST_F(FileList, TheFailureViewWinsOverSearchResultsAndTryAgainReadsTheFolderAgain) {
    // An empty set of search results for this tab, left in place during the loop below, so that
    // the failure view has something to win over.
    change([](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; });
    EXPECT_TRUE(find("results-empty"));
    EXPECT_FALSE(find("list-area"));

    // The expected borders come from the light palette, so these checks hold only while the window
    // draws with that theme.
    const settings::ThemePalette palette = settings::theme_palette(settings::Theme::light);
    // The kind of failure changes only the button's border here: plain for a denied permission,
    // the second accent for a folder out of reach. Message and label are the same for both.
    for (auto [kind, border] : {std::pair{scan::FailureKind::permission, palette.border},
                                std::pair{scan::FailureKind::unreachable, palette.accent_alt()}}) {
        change([&](QuillonWindow& win) {
            win.tab.scan_error = "Quillon can’t open Documents.";
            win.tab.failure_kind = kind;
            win.tab.needs_access = documents;
        });
        EXPECT_EQ(found("load-failure").accessible_name, "Quillon can’t open Documents.");
        const FoundElement& button = found("allow-access");
        EXPECT_EQ(button.accessible_name, "Try Again");
        // Stops the test before front(), which is undefined on an empty vector.
        ASSERT_FALSE(button.quads.empty());
        EXPECT_TRUE(near(button.quads.front().border_color, to_hsla(border)));
    }

    change([](QuillonWindow& win) { win.browse->virtual_views.clear(); });
    // The folder stays the same on a retry, so the rising generation is what proves that a new
    // scan was started.
    const std::uint64_t generation = w().tab.scan_generation;
    click("allow-access");
    // Checked before the wait below: the old failure has to go when the retry begins, not when its
    // scan ends.
    EXPECT_FALSE(w().tab.needs_access);
    EXPECT_FALSE(w().tab.scan_error);
    EXPECT_GT(w().tab.scan_generation, generation);
    EXPECT_EQ(w().tab.folder, documents);
    ASSERT_TRUE(settle());
}

// ---- Empty texts.

TEST_F(FileList, TheEmptyTextSaysWhyNothingIsListed) {
    struct Case {
        // An empty path means "stay in the current folder". The "/" set by the second case
        // therefore remains for the last two, whose texts name no folder.
        std::filesystem::path folder;
        std::string query;
        settings::HiddenMode hidden;
        std::string text;
    };
    // A query wins over the other reasons and names the folder. The root has no last path part to
    // show, so it appears as "/" itself.
    for (const Case& c : {Case{"", "zzz", settings::HiddenMode::hide, "No matches in Documents"},
                          Case{"/", "zzz", settings::HiddenMode::hide, "No matches in /"},
                          Case{"", "", settings::HiddenMode::only, "No hidden items here"},
                          Case{"", "", settings::HiddenMode::show, "This folder is empty"}}) {
        SCOPED_TRACE(c.text);
        change([&](QuillonWindow& win) {
            if (!c.folder.empty()) win.tab.folder = c.folder;
            win.tab.shown_listing = scan::Listing();
            win.tab.query = c.query;
            win.tab.query_typed_in_list = !c.query.empty();
            win.hidden = c.hidden;
        });
        EXPECT_EQ(name_of("empty-text"), c.text);
    }
    // Everything else is left as in the last case, so the missing text is due to the running scan
    // alone.
    change([](QuillonWindow& win) { win.tab.scanning = true; });
    EXPECT_FALSE(find("empty-text")) << "no empty text while the scan runs";
}

// ---- The list area.

TEST_F(FileList, TheListAreaBlocksTheLeftRowsAndFadesInEachSwap) {
    ASSERT_TRUE(find("list-area"));
    EXPECT_TRUE(find("files"));
    EXPECT_TRUE(w().tour->anchors.contains("tour-list"));
    EXPECT_FALSE(find("list-blocker"));
    EXPECT_FALSE(find("quick-filter"));
    EXPECT_TRUE(find(ElementId("list-swap", w().tab.swap_count))) << "the fade is keyed by the swap count";

    // While the rows of the folder left still show, nothing reaches them. A late listing
    // of the fixture's own scan would settle the held rows, so it is kept out by generation.
    const std::uint64_t generation = w().tab.scan_generation;
    change([](QuillonWindow& win) {
        win.tab.held_listing = scan::CachedListing{win.tab.folder, FolderModel(), win.tab.shown_listing, {}};
        win.tab.scan_generation += 1000;
    });
    const FoundElement& blocker = found("list-blocker");
    // The blocker has to cover the whole area; a gap would let presses through to rows of the
    // folder already left.
    EXPECT_EQ(blocker.bounds, found("list-area").bounds);
    log::ScopedLogCapture logs(log::Level::Debug);
    const Point<float> p = middle(blocker.bounds);
    // A right press on the rows would open a menu and a wheel turn would set the wheel point, so
    // both staying unset shows that neither event got through.
    t.platform().input(view, MouseDownEvent{MouseButton::Right, p, {}, 1});
    t.platform().input(view, ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -40}}, p, {}});
    frame();
    EXPECT_FALSE(w().modal->holds_menu()) << "the press reached the list";
    EXPECT_FALSE(w().tab.wheel_point) << "the wheel reached the list";
    // Both go back in one change, so that no frame sees the rows released while the generation is
    // still raised.
    change([&](QuillonWindow& win) {
        win.tab.held_listing.reset();
        win.tab.scan_generation = generation;
    });

    // The filter field needs text typed in the list; with the empty query earlier in this test it
    // was not drawn.
    change([](QuillonWindow& win) {
        win.tab.query = "an";
        win.tab.query_typed_in_list = true;
    });
    EXPECT_EQ(found("quick-filter").accessible_name, "Filter this folder");
}

// Each swap restarts the list's fade, so the count may rise once per folder shown and not again
// when the same folder is read anew.
TEST_F(FileList, TheSwapCountRisesWhenAnotherFolderReplacesTheRows) {
    const std::uint64_t before = w().tab.swap_count;
    change([&](QuillonWindow& win) { scan::navigate_to(win, work() / "Slow"); });
    // Slow has no entries, yet its first result counts as a swap, since it replaces the rows of
    // Documents.
    ASSERT_TRUE(settle());
    EXPECT_EQ(w().tab.swap_count, before + 1) << "the first results of the folder";
    change([](QuillonWindow& win) { scan::go_back(win); });
    EXPECT_FALSE(w().tab.load_started) << "shown from the cache of left folders";
    EXPECT_EQ(w().tab.swap_count, before + 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w().tab.swap_count, before + 2) << "a rescan of the same folder is no swap";
}

TEST_F(FileList, APressOutsideTheRenameFieldCommitsTheRename) {
    // A window with just the field and a neighbour, so a press outside the field lands on a known
    // element.
    struct FieldView {
        Handle<QuillonWindow> main;
        std::uint64_t tab = 0;
        Element render(Window&, Ctx<FieldView>& cx) {
            Box root;
            // Side by side from the left edge, the two boxes have their middles at x 50 and x 150
            // in a window 300 px wide.
            root.size_full().flex_row();
            Box field;
            field.id("rename-field").w(px(100)).h(px(24));
            // The field has to be wired up before it is moved into the root; after the move, the
            // local no longer stands for the element drawn.
            ui::file_list::confirm_rename_field(field, main.downgrade(), tab);
            root.child(std::move(field)).child(Box().id("other-row").w(px(100)).h(px(24)));
            (void)cx;
            return root;
        }
    };
    auto opened = t.app().open_window<FieldView>({.title = "field", .size = {300, 100}}, [this](Window&, App& app) {
        return app.create<FieldView>([this](Ctx<FieldView>&) { return FieldView{main, w().tab.id}; });
    });
    t.run_until_parked();
    change([&](QuillonWindow& win) {
        // The text equals the file's present name, so the commit has nothing to rename and the
        // test can look at the closing alone.
        win.tab.rename_field = scan::RenameField{ui::components::new_text_input_with_text(t.app(), "apple.txt"),
                                                 documents / "apple.txt", "apple.txt", std::nullopt};
    });
    ASSERT_TRUE(w().tab.rename_field);
    Window& field_window = *t.app().window(opened->id());
    // click() sends to the list's view, so this window needs a press of its own.
    const auto press = [&](const char* id) {
        const Point<float> p = middle(field_window.frame().find(id)->bounds);
        t.platform().input(opened->id(), MouseDownEvent{MouseButton::Left, p, {}, 1});
        t.platform().input(opened->id(), MouseUpEvent{MouseButton::Left, p, {}, 1});
        t.run_until_parked();
    };
    // The inside press comes first, while the rename is still open; the press outside ends it.
    press("rename-field");
    EXPECT_TRUE(w().tab.rename_field) << "a press inside is the field's";
    press("other-row");
    EXPECT_FALSE(w().tab.rename_field) << "committed unchanged, so closed";
}

// ---- Viewport reports.

TEST_F(FileList, GridColumnsFollowTheWidth) {
    using browse::grid_column_count;
    struct Case {
        float width;
        std::uint16_t icon;
        std::size_t columns;
    };
    // Width 0 is a case of its own and not a very narrow list: with 64 px icons it gives 5
    // columns, while 10 px gives 1. A width above 0 too small for one card still yields one
    // column.
    for (const Case& c :
         {Case{0, 96, 4}, Case{0, 64, 5}, Case{10, 64, 1}, Case{23.9f, 48, 1}, Case{100, 128, 1}, Case{1000, 64, 8}})
        EXPECT_EQ(grid_column_count(c.width, c.icon), c.columns) << c.width << " " << c.icon;
}

TEST_F(FileList, ViewportReportsAreStoredWhenTheyMatter) {
    using browse::viewport_resized;
    const std::uint64_t id = w().tab.id;
    // Everything happens within one update and no frame is drawn in between, so the sizes reported
    // are only those passed here and the real view cannot add its own.
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        win.view_mode = settings::ViewMode::details;
        win.tab.list_viewport = {500, 400};
        const std::uint64_t redraws = win.redraw_count;
        viewport_resized(win, win.view_mode, win.settings, id, {500.4f, 400.4f});
        EXPECT_FLOAT_EQ(win.tab.list_viewport.width, 500) << "under half a pixel both ways is not stored";
        // A change along one side is enough: the width grows by 10 px while the height stays at
        // 400.
        viewport_resized(win, win.view_mode, win.settings, id, {510, 400});
        EXPECT_FLOAT_EQ(win.tab.list_viewport.width, 510);
        EXPECT_EQ(win.redraw_count, redraws) << "the list follows its size without a redraw";
        viewport_resized(win, win.view_mode, win.settings, 999'999, {700, 400});
        EXPECT_FLOAT_EQ(win.tab.list_viewport.width, 510) << "a closed tab changes nothing";
    });

    // Grid with 96 px cards: 3 columns at 480 px, 4 at 640 px. Bringing the focused item
    // into view cuts the grid's lines for the new width.
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        win.view_mode = settings::ViewMode::grid;
        win.settings.icon_size.grid = 96;
        // Gives the grid a focused item; it is what the step from 3 to 4 columns has to keep in
        // view.
        win.tab.model.select_only("banana.txt");
        win.tab.list_viewport = {480, 400};
        // Cleared so that lines found later can only have been cut by the reports below.
        win.tab.grid_lines.reset();
        const std::uint64_t redraws = win.redraw_count;
        viewport_resized(win, win.view_mode, win.settings, id, {500, 400});
        EXPECT_FALSE(win.tab.grid_lines) << "same column count: no scroll";
        // Unlike details, the grid redraws for a new width even when the number of columns stays
        // at 3.
        EXPECT_EQ(win.redraw_count, redraws + 1);
        viewport_resized(win, win.view_mode, win.settings, id, {640, 400});
        ASSERT_TRUE(win.tab.grid_lines) << "3 to 4 columns keeps the focused item in view";
        EXPECT_EQ(win.tab.grid_lines->columns, 4u);
        win.view_mode = settings::ViewMode::details;
    });
}

TEST_F(FileList, TheFocusedRowIsBroughtIntoView) {
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        win.view_mode = settings::ViewMode::compact;
        win.tab.model.select_only("cherry.txt");
        // The scroll is only requested here and waits in the list's state until the list is drawn.
        // Inside this update no frame runs, so the request can still be read.
        browse::scroll_to_focus(win, win.view_mode, win.settings);
        const auto& asked = win.tab.list_scroll.state().pending;
        ASSERT_TRUE(asked);
        // The row is looked up by name, so the check does not depend on the sort order.
        EXPECT_EQ(asked->index, *scan::find_row_by_name(win.tab.shown_listing, "cherry.txt"));
        EXPECT_EQ(asked->strategy, ScrollStrategy::Nearest);
        EXPECT_TRUE(asked->force);

        // A later request takes the place of the waiting one, and unlike the scroll to the focus
        // it is not forced.
        win.scroll_to_row(1);
        EXPECT_EQ(win.tab.list_scroll.state().pending->index, 1u);
        EXPECT_FALSE(win.tab.list_scroll.state().pending->force);
        // Dropping the request matters as much as the offset: one left behind would move the list
        // away from the top at the next draw.
        win.reset_scroll();
        EXPECT_FALSE(win.tab.list_scroll.state().pending);
        EXPECT_EQ(win.tab.list_scroll.offset(), 0);
    });
}

// ---- The wheel.

TEST_F(FileList, AWheelOverTheListClosesTheInfoCardAndPausesHover) {
    // The card is pinned as well, since the wheel has to close even a pinned one and clear the pin
    // with it.
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        win.browse->info_card.card = browse::InfoCard{};
        win.browse->info_card.pinned = true;
    });
    const Point<float> p = middle(found("list-area").bounds);
    t.platform().input(view, ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -40}}, p, {}});
    frame();
    EXPECT_FALSE(w().browse->info_card.card);
    EXPECT_FALSE(w().browse->info_card.pinned);
    ASSERT_TRUE(w().tab.wheel_point);
    EXPECT_FALSE(w().tab.wheel_in_lines) << "a touchpad scrolls in pixels";
    // Distance is measured from the wheel point and along each axis separately: 1.5 px both ways
    // is about 2.1 px in a straight line, yet it is kept.
    for (const Point<float> kept : {Point<float>{p.x + 1, p.y}, Point<float>{p.x + 1.5f, p.y - 1.5f}}) {
        t.platform().input(view, MouseMoveEvent{kept, std::nullopt, {}});
        frame();
        EXPECT_TRUE(w().tab.wheel_point) << "less than 2 px keeps it";
    }
    // The limit itself counts as moved: exactly 2 px on one axis is enough.
    t.platform().input(view, MouseMoveEvent{{p.x, p.y + 2}, std::nullopt, {}});
    frame();
    EXPECT_FALSE(w().tab.wheel_point) << "2 px drops it";

    t.platform().input(view, ScrollWheelEvent{{ScrollDelta::Unit::Lines, {0, -3}}, p, {}});
    frame();
    EXPECT_TRUE(w().tab.wheel_point);
    EXPECT_TRUE(w().tab.wheel_in_lines) << "a mouse wheel turns in lines";
}

// ---- The rail's name and its position label.

TEST_F(FileList, ThePositionLabelNamesTheGroupAtTheTop) {
    using ui::file_list::position_text;
    t.app().update(main, [&](QuillonWindow& win, WindowCx&) {
        // The listing's entries in name order, first without headings.
        scan::Listing listing = win.tab.shown_listing;
        // The listing shares its entries as const, so they are copied, changed and put back as a
        // new shared vector.
        std::vector<FileEntry> entries(listing.entries->begin(), listing.entries->end());
        std::ranges::sort(entries, {}, &FileEntry::name);
        // Read from the listing itself, all modified just now.
        win.tab.model = FolderModel();
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        for (FileEntry& entry : entries) {
            EntryMetadata read;
            // Only the modified time is filled in. The later check under the created sort
            // therefore has no created date to draw on and must get "Today" from this one.
            read.modified = FileTime{std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count(), 0};
            entry.metadata = read;
        }
        // Guards the row numbers used below: row 0 is the name with a digit, row 1 is apple.txt
        // and row 3 is cherry.txt.
        ASSERT_EQ(entries.front().name, "2024 report.txt");
        listing.entries = std::make_shared<const scan::ListedEntries>(entries);
        std::vector<scan::DisplayRow> plain;
        for (std::size_t i = 0; i < entries.size(); ++i) plain.push_back(scan::DisplayRow::entry_at(i));
        listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(plain);
        win.tab.shown_listing = listing;

        win.view_options.sort_key = SortKey::name;
        EXPECT_EQ(position_text(win, 0), "0–9");
        EXPECT_EQ(position_text(win, 1), "A");
        EXPECT_EQ(position_text(win, plain.size() - 1), "C") << "at the bottom, the last rows' group";
        EXPECT_FALSE(position_text(win, std::nullopt));
        win.view_options.sort_key = SortKey::created;
        EXPECT_EQ(position_text(win, 1), "Today") << "sorted by created: the modified-date group";

        // Grouped by date: the nearest heading at or above the top row.
        std::vector<scan::DisplayRow> grouped = {scan::DisplayRow::heading(DateGroup::today),
                                                 scan::DisplayRow::entry_at(0),
                                                 scan::DisplayRow::heading(DateGroup::yesterday),
                                                 scan::DisplayRow::entry_at(1), scan::DisplayRow::entry_at(2)};
        // Row 4 has no heading of its own, so the search goes up past row 3 to the heading at row
        // 2; at row 2 the heading counts itself. All entries were modified just now, so
        // "Yesterday" can only come from the heading, and it wins although the sort is by name.
        listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(grouped);
        win.tab.shown_listing = listing;
        win.view_options.sort_key = SortKey::name;
        EXPECT_EQ(position_text(win, 1), "Today");
        EXPECT_EQ(position_text(win, 2), "Yesterday");
        EXPECT_EQ(position_text(win, 4), "Yesterday");
    });
}

TEST_F(FileList, TheLabelShowsWhileDraggingAndAfterAFastScrollOnly) {
    using ui::scrollbar::position_label_wanted;
    ScrollbarRail::State s;
    const TimePoint now = t.now();
    EXPECT_FALSE(position_label_wanted(s, now));
    s.drag = 4;
    EXPECT_TRUE(position_label_wanted(s, now)) << "dragged, even without moving";
    // With the drag ended, the checks that follow depend on the scroll alone.
    s.drag.reset();
    // Already 100 ms old at `now`, so 150 ms more makes exactly 250 ms, where the label is gone.
    s.last_scroll = now - 100ms;
    s.velocity = 3.5f;
    EXPECT_TRUE(position_label_wanted(s, now));
    EXPECT_FALSE(position_label_wanted(s, now + 150ms)) << "0.25 s after the last scroll";
    // The scroll is as recent as in the first check, so only the speed can turn the answer: 3.5
    // shows the label, 2.9 does not.
    s.velocity = 2.9f;
    EXPECT_FALSE(position_label_wanted(s, now)) << "a slow scroll";

    EXPECT_EQ(ui::scrollbar::files_rail_id(7), "rail-files-7");
    // The arguments are offset, row height and row count. 1000 / 30 would be row 33, which is held
    // to 19, the last of 20; 95 / 30 is cut to 3. With no rows there is no last row to fall back
    // on, so the result is empty.
    EXPECT_EQ(ui::scrollbar::top_row(1000, 30, 20), 19u) << "past the end names the last row";
    EXPECT_EQ(ui::scrollbar::top_row(95, 30, 20), 3u);
    EXPECT_FALSE(ui::scrollbar::top_row(0, 30, 0));
}

}  // namespace
}  // namespace quillon::app::testing
