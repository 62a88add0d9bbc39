// The main window's frame on the test platform, over a folder named Documents: the
// housekeeping each frame runs (title, focus rules, eased scrolling, the pending rename,
// the caret's blink), the root with its regions, and the root's listener bodies (close,
// the pointer's history buttons, the sidebar drag's save, the drag-at-edge mark, the
// wheel point).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/drag_moves.h"
#include "app/files/files_record.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/settings/settings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/title_bar/search_field.h"
#include "app/ui/window/listeners.h"
#include "app/ui/window/window_render.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/window_listeners.h"
#include "core/entry.h"
#include "core/log.h"
#include "core/path.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using window::QuillonWindow;
namespace stdfs = std::filesystem;

// Draws real frames of one window on the test platform. Tests alter the window's state with
// `change`, move time with `next_frame` or send platform events with `input`, then look at the
// state, the drawn frame or what reached the fake platform.
class WindowRender : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set before the window opens, so that its first frame is already laid out with this text
        // system; the layout tests compare exact pixel sizes.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        stdfs::create_directories(documents() / "Letters");
        write_file(documents() / "a.txt", "a");
        // No tour offer and no first-run question in the way.
        write_file(state_file(), "tour = \"done\"\n");
        // Opened last: the folder's items and the state file have to be there when the window
        // starts.
        main_window = open(documents());
        // The typed handle of the window's root, which reading and updating the `QuillonWindow`
        // need; `main_window` gives the id for the platform's side.
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
    }

    stdfs::path documents() const { return work() / "Documents"; }
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& window() { return *t.app().window(main_window.id()); }
    const Frame& frame() { return window().frame(); }
    // The title the platform window was given, as opposed to `platform->title`, the window's own
    // cache of it.
    std::string platform_title() { return t.platform().fake_window(main_window.id())->title; }

    // Changes the window and draws the next frame.
    template <typename F>
    void change(F&& fn) {
        // The change and the notification belong to one update, so the frame drawn afterwards runs
        // its housekeeping over the changed state.
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            fn(win, cx);
            cx.notify();
        });
        t.run_until_parked();
    }
    // The next frame, `later` after the last one.
    void next_frame(Duration later = 16ms) {
        // The clock moves before the frame is asked for, so the frame sees `later` as the time
        // that has passed.
        t.platform().set_now(t.now() + later);
        window().request_frame();
        t.run_until_parked();
    }
    void input(const InputEvent& event) {
        t.platform().input(main_window.id(), event);
        t.run_until_parked();
    }
    bool logged(std::string_view text) { return logs.contains(text); }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Housekeeping.

TEST_F(WindowRender, TheTitleNamesTheFolderAndReachesThePlatformOnlyWhenItChanges) {
    // The title is the label of the last breadcrumb, a dash and the product's name; with no
    // breadcrumb the label is empty and the leading space stays.
    EXPECT_EQ(platform_title(), "Documents \u2014 Quillon");
    EXPECT_EQ(w().platform->title, "Documents \u2014 Quillon");
    EXPECT_EQ(ui::window::window_title(""), " \u2014 Quillon") << "no segments";

    // The cache already holds the new folder's title: the platform is not asked again.
    change([&](QuillonWindow& win, auto&) {
        // The title step compares the new text with the cache, not with the platform. As both say
        // "Letters", it returns before it calls the platform, which therefore still shows
        // "Documents".
        win.platform->title = "Letters \u2014 Quillon";
        scan::navigate_to(win, documents() / "Letters");
    });
    EXPECT_EQ(platform_title(), "Documents \u2014 Quillon");
    // A text that differs from the cache reaches the platform.
    change([&](QuillonWindow& win, auto&) { scan::navigate_to(win, documents()); });
    EXPECT_EQ(w().platform->title, "Documents \u2014 Quillon");
    // Cache and platform agree again after the step back to Documents, so this ordinary navigation
    // has to change both.
    change([&](QuillonWindow& win, auto&) { scan::navigate_to(win, documents() / "Letters"); });
    EXPECT_EQ(platform_title(), "Letters \u2014 Quillon");
}

// The Trash's items live in a folder named "files" under the data folder: every place
// that names the folder shown names the Trash.
TEST_F(WindowRender, TheTrashOpenedFromTheSidebarIsNamedTrashInTheTitleTheSearchFieldAndTheBreadcrumb) {
    // Without this variable the data folder is .local/share under the home folder, which is where
    // the path below points.
    env.unset("XDG_DATA_HOME");
    const stdfs::path trash = home() / ".local/share/Trash/files";
    stdfs::create_directories(trash / "old");
    change([](QuillonWindow& win, auto& cx) {
        // Opened as a place, by its kind, the way the sidebar does it; the folder it leads to is
        // checked next.
        places::open_place(app::window::hosts::places_host(win, cx).ref(), settings::PlaceKind::Trash);
    });
    ASSERT_TRUE(same_path(w().tab.folder, trash));
    EXPECT_EQ(platform_title(), "Trash \u2014 Quillon");
    EXPECT_EQ(ui::title_bar::search_placeholder(w()), "Search in Trash");
    using Segments = std::vector<browse::BreadcrumbSegment>;
    // Worked out anew at each call, from the same function and arguments the title step uses, so
    // the crumbs and the title can be compared after each navigation.
    const auto crumbs = [&] {
        return browse::window_crumb_segments(*w().browse, w(), w().settings, *w().places, w().catalog);
    };
    // A single crumb: neither "files" nor the folders above it show.
    EXPECT_EQ(crumbs(), (Segments{{"Trash", trash}}));

    // A folder inside it keeps the Trash as the first crumb and shows its own name.
    change([&](QuillonWindow& win, auto&) { scan::navigate_to(win, trash / "old"); });
    EXPECT_EQ(crumbs(), (Segments{{"Trash", trash}, {"old", trash / "old"}}));
    // The title takes the last crumb's label, here "old", although the path still starts at the
    // Trash.
    EXPECT_EQ(platform_title(), "old \u2014 Quillon");
    EXPECT_EQ(ui::title_bar::search_placeholder(w()), "Search in old");
}

TEST_F(WindowRender, TheRootIsTheApplicationAndHoldsThePanesInTheMainRow) {
    // Elements are looked up by id in the last frame drawn; a missing one gives null, hence the
    // hard checks before its fields are read.
    const FoundElement* root = frame().find("quillon-window");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role, Role::Application);
    EXPECT_EQ(root->accessible_name, "Quillon");
    EXPECT_EQ(root->bounds.size, window().viewport_size());
    const FoundElement* row = frame().find("main-row");
    const FoundElement* panes = frame().find("panes");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(row->bounds.size.width, root->bounds.size.width) << "the row fills the window's width";
    // The title bar above it; the result strip (a 36 px bar with 8 px above and below) and
    // the 44 px footer row below it.
    EXPECT_EQ(row->bounds.size.height, root->bounds.size.height - 44 - 52 - 44) << "only the bars take room";

    change([](QuillonWindow& win, auto&) { win.settings_open = true; });
    // Looked up again because the change drew a new frame. The main row's body holds either the
    // settings page or the panes, never both.
    EXPECT_EQ(frame().find("panes"), nullptr) << "the settings page stands in for the panes";
}

TEST_F(WindowRender, TheTourCardsLayerCoversTheWindowOnlyWhileATourRuns) {
    EXPECT_EQ(frame().find("tour-layer"), nullptr);
    // The layer is added to the root only while the guide says it is running, so starting it is
    // enough to bring the layer into the next frame.
    change([](QuillonWindow& win, auto&) { win.tour->guide->start(false); });
    const FoundElement* layer = frame().find("tour-layer");
    ASSERT_NE(layer, nullptr);
    // A layer is placed against the window and not inside its parent, so it starts at 0, 0 and has
    // the size of the whole viewport.
    EXPECT_EQ(layer->bounds, (Bounds<float>{{0, 0}, window().viewport_size()}));
}

TEST_F(WindowRender, AfterTheSettingsPageClosesTheWindowNotTheHiddenPageHasTheFocus) {
    change([](QuillonWindow& win, auto&) { win.settings_open = true; });
    window().focus(w().settings_page->focus);
    // An empty change just draws a frame: the housekeeping must leave the page's focus alone as
    // long as the settings are open.
    change([](QuillonWindow&, auto&) {});
    EXPECT_TRUE(w().settings_page->focus.is_focused(window())) << "kept while the page shows";
    // In the first frame without the page the housekeeping finds the focus still on it and moves
    // it to the window's own handle. Otherwise the keys would go to something that is no longer
    // drawn.
    change([](QuillonWindow& win, auto&) { win.settings_open = false; });
    EXPECT_TRUE(w().focus.is_focused(window()));
}

TEST_F(WindowRender, TheDialogsInputTakesTheFocusOnceAndOnlyForADialog) {
    change([](QuillonWindow& win, auto&) {
        *win.modal = window::commands::new_overlay_menu({}, {});
        // The one-shot is cleared before the housekeeping asks whether the modal is a dialog. A
        // popup menu thus uses it up, and it can't move the focus later when some dialog opens.
        win.chrome->focus_dialog_once = true;
    });
    EXPECT_FALSE(w().chrome->focus_dialog_once) << "a popup menu takes the one-shot without a focus change";
    EXPECT_TRUE(w().focus.is_focused(window()));
}

TEST_F(WindowRender, TheCaretFlipsEvery530MsWhileAnInputShouldHoldTheKeysAndEndsShown) {
    EXPECT_FALSE(w().chrome->caret.blinking);
    // An active search field is an input that should hold the keys, so the next frame starts the
    // blinking with the caret shown.
    change([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    ASSERT_TRUE(w().chrome->caret.blinking);
    EXPECT_TRUE(w().chrome->caret.visible);
    // 529 ms is one short of the 530 ms period; the single millisecond after it brings the first
    // flip.
    t.advance(529ms);
    EXPECT_TRUE(w().chrome->caret.visible);
    t.advance(1ms);
    EXPECT_FALSE(w().chrome->caret.visible);
    t.advance(530ms);
    EXPECT_TRUE(w().chrome->caret.visible);
    t.advance(530ms);
    EXPECT_FALSE(w().chrome->caret.visible);

    // The field is left while the caret is hidden. The frame doesn't stop the blinking: the task's
    // next tick finds no input that should hold the keys, shows the caret and ends.
    change([](QuillonWindow& win, auto&) { win.search_field->active = false; });
    t.advance(530ms);
    EXPECT_FALSE(w().chrome->caret.blinking) << "the task ended at its next tick";
    EXPECT_TRUE(w().chrome->caret.visible);
    const std::size_t timers = t.app().pending_timers();
    // Two seconds hold three full periods of 530 ms. A task still running would flip the shown
    // caret three times and leave it hidden.
    t.advance(2s);
    EXPECT_TRUE(w().chrome->caret.visible);
    EXPECT_LE(t.app().pending_timers(), timers);
}

TEST_F(WindowRender, TheRenameStartsOnTheFirstFrameThatListsTheNameWithAFoldersWholeNameSelected) {
    // The wanted name is set before the folder exists, so the frame finds no entry for it and has
    // to keep it for a later frame.
    change([](QuillonWindow& win, auto&) { win.tab.rename_when_listed = "New.Folder"; });
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_EQ(w().tab.rename_when_listed, "New.Folder") << "waits while the name is not listed";

    stdfs::create_directories(documents() / "New.Folder");
    change([](QuillonWindow& win, auto&) { scan::rescan_folder(win); });
    // The name is taken out in the same step that selects the item and opens the rename field, so
    // once it is gone the field can be checked.
    ASSERT_TRUE(t.run_until([&] { return !w().tab.rename_when_listed.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(w().tab.rename_field);
    EXPECT_EQ(w().tab.rename_field->path, documents() / "New.Folder");
    const ui::components::TextInput& input = t.app().read(w().tab.rename_field->input);
    EXPECT_EQ(input.text, "New.Folder");
    // "New.Folder" is 10 bytes and all of it is selected: for a folder, the part after the dot is
    // not held back as an extension.
    EXPECT_EQ(input.selected_range, (uikit::ByteRange{0, 10}));
    EXPECT_EQ(w().tab.model.selection().size(), 1u);
    EXPECT_TRUE(w().tab.model.selection().contains("New.Folder"));
}

// ---- Eased scrolling through the window.

TEST_F(WindowRender, TheOtherPanesTabScrollsEasedAndFramesAreAskedOnlyWhileItMoves) {
    change([](QuillonWindow& win, auto&) { browse::toggle_split(app::window::hosts::browse_host(win).ref()); });
    ASSERT_EQ(w().panes.size(), 2u);
    // With two panes, 1 minus the focused index is the index of the other one; its active tab is
    // the tab on show there.
    const std::uint64_t other = w().panes[1 - w().focused_pane].tabs[w().panes[1 - w().focused_pane].active];
    ASSERT_NE(other, w().tab.id);
    // Finds the tab by its id at each call instead of holding a reference across frames, during
    // which the list of tabs might change.
    auto other_tab = [&]() -> scan::TabState& {
        for (scan::TabState& tab : w().other_tabs)
            if (tab.id == other) return tab;
        throw std::runtime_error("no other tab");
    };
    // Once its folder is read, the pane's list holds rows enough to scroll 500 px and more.
    ASSERT_TRUE(t.run_until([&] { return listing_settled(other_tab()); }, std::chrono::seconds(30)));
    // The opening result line has left and its fade has ended: the scroll is the only motion.
    t.advance(5s);
    next_frame();
    t.advance(300ms);
    next_frame();
    {
        // Two hundred made-up entries, f1000 to f1199. All names have the same length, so their
        // text order is also their number order.
        std::vector<FileEntry> entries(200);
        std::vector<scan::DisplayRow> rows;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].name = "f" + std::to_string(1000 + i);
            rows.push_back(scan::DisplayRow::entry_at(i));
        }
        // Rows refer to entries by index, so both lists are replaced between the same two frames;
        // a frame with new rows over old entries would point at the wrong ones.
        other_tab().shown_listing.entries = std::make_shared<const scan::ListedEntries>(std::move(entries));
        other_tab().shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(std::move(rows));
    }
    next_frame();
    // A wheel notch of 60 px over that pane's list.
    other_tab().list_scroll.state().max_offset = 500;
    // Stands in for the framework's jump: the handle's offset counts positive downwards, and
    // `wheel_pending` tells the next frame that the wheel moved it. Without the mark the jump
    // would be followed at once, with no easing.
    other_tab().list_scroll.set_offset(60);
    other_tab().list_smooth.wheel_pending = true;
    next_frame();
    EXPECT_TRUE(other_tab().list_smooth.animating);
    EXPECT_LT(other_tab().list_scroll.offset(), 60) << "pulled back to the eased position";
    // While either list of a shown tab still moves, the housekeeping asks for another frame, which
    // leaves the window dirty after this one.
    EXPECT_TRUE(window().is_dirty()) << "another frame is asked for";
    // The loop ends after 100 frames, 1.6 s of motion, so a scroll that never comes to rest fails
    // the next check and doesn't hang the test.
    for (int i = 0; i < 100 && other_tab().list_smooth.animating; ++i) next_frame();
    EXPECT_FALSE(other_tab().list_smooth.animating);
    EXPECT_FLOAT_EQ(other_tab().list_scroll.offset(), 60);
    // The last moving frame may have asked for one more; after that one nothing may ask again.
    next_frame();
    EXPECT_FALSE(window().is_dirty()) << "no frames once it rests";
}

// ---- Listener bodies.

TEST_F(WindowRender, TheSidebarDragStopsAt160And360AndSavesSettingsOnceAtTheRelease) {
    const FoundElement* row = frame().find("main-row");
    ASSERT_NE(row, nullptr);
    const Bounds<float> bounds = row->bounds;
    // Calls the listener's body with a made-up event, so no drag has to be started. As in the
    // window, a redraw is asked for only when the move called for one.
    auto drag_to = [&](float x) {
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            const scan::SidebarDrag payload;
            files::sidebar_resize_move(DragMoveEvent<scan::SidebarDrag>{{x, 100}, bounds, {}, &payload},
                                       app::window::hosts::files_host(win).ref());
            if (win.take_redraw()) cx.notify();
        });
        t.run_until_parked();
    };
    // The width is the pointer's distance from the row's left edge: 20 is raised to 160, 900 is
    // cut to 360, and 250.4 becomes 250.
    drag_to(bounds.origin.x + 20);
    EXPECT_EQ(w().settings.sidebar_width, 160);
    drag_to(bounds.origin.x + 900);
    EXPECT_EQ(w().settings.sidebar_width, 360);
    drag_to(bounds.origin.x + 250.4f);
    EXPECT_EQ(w().settings.sidebar_width, 250);
    // The settings file may exist for other reasons, so the check looks for the width's key and
    // not just for the file.
    EXPECT_FALSE(stdfs::exists(settings_file()) &&
                 read_file(settings_file()).find("sidebar_width") != std::string::npos)
        << "nothing written while the pointer moves";

    input(MouseUpEvent{MouseButton::Left, {400, 300}, {}, 1});
    // Read back from the disk, since the window's own settings already held 250 before the
    // release.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.sidebar_width, 250);
    const auto written = stdfs::last_write_time(settings_file());
    // With the file removed, a second save would show by bringing it back; two writes close
    // together could carry the same time stamp.
    stdfs::remove(settings_file());
    input(MouseUpEvent{MouseButton::Left, {400, 300}, {}, 1});
    EXPECT_FALSE(stdfs::exists(settings_file()))
        << "a second release writes nothing; first at " << written.time_since_epoch().count();
}

TEST_F(WindowRender, CtrlWClosesTheActiveTabThenTheWindowWithItsSession) {
    change([](QuillonWindow& win, auto&) { browse::new_tab(app::window::hosts::browse_host(win).ref()); });
    ASSERT_EQ(w().panes[0].tabs.size(), 2u);
    // With two tabs open the key closes just the active one: the window stays and no session is
    // written yet.
    input(KeyDownEvent{"w", Modifiers{.ctrl = true}, std::nullopt, false});
    EXPECT_EQ(main_window_count(), 1u);
    EXPECT_EQ(w().panes[0].tabs.size(), 1u);
    EXPECT_FALSE(stdfs::exists(session_file()));

    // The same key on the last tab closes the window, and the session file that was absent a
    // moment ago is now there.
    input(KeyDownEvent{"w", Modifiers{.ctrl = true}, std::nullopt, false});
    EXPECT_EQ(main_window_count(), 0u);
    EXPECT_TRUE(stdfs::exists(session_file()));
}

TEST_F(WindowRender, TheForwardButtonGoesForwardOnTheReleaseUnlessAnInputOrAPopupMenuHasIt) {
    // Going into Letters and back leaves one step in the forward history, which the button needs
    // to have any effect.
    change([&](QuillonWindow& win, auto&) { scan::navigate_to(win, documents() / "Letters"); });
    change([&](QuillonWindow& win, auto&) { scan::go_back(win); });
    ASSERT_EQ(w().tab.folder, documents());
    ASSERT_FALSE(w().tab.forward.empty());
    const stdfs::path before = w().tab.folder;

    input(MouseDownEvent{MouseButton::Forward, {400, 300}, {}, 1});
    EXPECT_EQ(w().tab.folder, before) << "nothing on the press";

    // A popup menu open: nothing navigates.
    change([](QuillonWindow& win, auto&) { *win.modal = window::commands::new_overlay_menu({}, {}); });
    input(MouseUpEvent{MouseButton::Forward, {400, 300}, {}, 1});
    EXPECT_EQ(w().tab.folder, before);
    // An empty modal puts the menu away, so that the next release is held back by the search field
    // alone.
    change([](QuillonWindow& win, auto&) { *win.modal = std::monostate{}; });

    // The search field should hold the keys: it gets them back, and nothing navigates.
    change([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    input(MouseUpEvent{MouseButton::Forward, {400, 300}, {}, 1});
    EXPECT_EQ(w().tab.folder, before);
    // The input that should hold the keys is asked for and compared with the real focus: the
    // release must have given the focus back to it.
    const auto target = window::commands::focus_target(w());
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->is_focused(window()));
    // With neither a menu nor an active field left, the same release now navigates.
    change([](QuillonWindow& win, auto&) { win.search_field->active = false; });

    input(MouseUpEvent{MouseButton::Forward, {400, 300}, {}, 1});
    EXPECT_NE(w().tab.folder, before) << "went forward";
    input(MouseUpEvent{MouseButton::Back, {400, 300}, {}, 1});
    EXPECT_EQ(w().tab.folder, before) << "and back";
}

TEST_F(WindowRender, AfterAWheelScrollAMoveOf15PxKeepsTheWheelPointAnd2PxDropsIt) {
    struct Case {
        Point<float> pointer;
        bool kept;
    };
    const Point<float> wheel{100, 100};
    // Each axis is compared by itself: 1.9 px on both keeps the point although the pointer is
    // about 2.7 px away, while exactly 2 px on one axis drops it, in either direction.
    for (const Case& c : {Case{{101.5f, 100}, true}, Case{{100, 98.5f}, true}, Case{{101.9f, 101.9f}, true},
                          Case{{102, 100}, false}, Case{{100, 98}, false}})
        EXPECT_EQ(ui::window::keeps_wheel_point(wheel, c.pointer), c.kept) << c.pointer.x << "," << c.pointer.y;

    // Through the window, on the active tab and on a tab in the background.
    change([](QuillonWindow& win, auto&) { browse::new_tab(app::window::hosts::browse_host(win).ref()); });
    // The new tab is the active one and the first tab has moved to `other_tabs`, so there is one
    // tab of each kind.
    const std::uint64_t active = w().tab.id;
    const std::uint64_t background = w().other_tabs.front().id;
    change([&](QuillonWindow& win, auto&) {
        win.tab.wheel_point = wheel;
        win.other_tabs.front().wheel_point = wheel;
    });
    auto moved = [&](std::uint64_t tab, Point<float> p) {
        t.app().update(
            main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) { ui::window::reset_wheel_point(win, tab, p, cx); });
    };
    moved(active, {101.5f, 100});
    EXPECT_TRUE(w().tab.wheel_point);
    moved(active, {102, 100});
    EXPECT_FALSE(w().tab.wheel_point);
    // The vertical axis this time, on the tab in the background, which has to be found by its id
    // without being made the active one.
    moved(background, {100, 102});
    EXPECT_EQ(w().tab.id, active) << "the active tab stays in place";
    EXPECT_FALSE(w().other_tabs.front().wheel_point);
    moved(999'999, {0, 0});  // a closed tab changes nothing
}

TEST_F(WindowRender, AnItemsDragAtTheEdgeIsMarkedOnceAndTakenJustOutsideUntilTheNextPress) {
    const Size<float> view{800, 600};
    struct Case {
        Point<float> pointer;
        std::optional<Point<float>> outside;
    };
    // Less than 2 px from an edge counts as at it, and the answer lies 1 px outside: 798.5 in a
    // width of 800 gives 801. In the corner at 1, 1 the left edge wins and y stays; at exactly 2
    // there is no answer.
    for (const Case& c : {Case{{1.9f, 300}, Point<float>{-1, 300}}, Case{{798.5f, 300}, Point<float>{801, 300}},
                          Case{{400, 1}, Point<float>{400, -1}}, Case{{400, 599}, Point<float>{400, 601}},
                          Case{{1, 1}, Point<float>{-1, 1}}, Case{{2, 300}, std::nullopt}})
        EXPECT_EQ(window::point_beyond_edge(c.pointer, view), c.outside) << c.pointer.x << "," << c.pointer.y;

    const Size<float> size = window().viewport_size();
    // One px from the right edge of the real viewport, so the move leaves a mark for the drag.
    change([&](QuillonWindow& win, auto&) { window::items_drag_moved(win, {size.width - 1, 200}, window()); });
    EXPECT_TRUE(w().files->drag.edge_mark);
    // A right press will do, though items are not dragged with that button: the mark must not
    // outlast the press that follows the drag.
    input(MouseDownEvent{MouseButton::Right, {400, 300}, {}, 1});
    EXPECT_FALSE(w().files->drag.edge_mark) << "any press clears it";
}

}  // namespace
}  // namespace quillon::app::testing
