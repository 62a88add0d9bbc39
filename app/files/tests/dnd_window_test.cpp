// Dropping items in a main window on the test platform, over a real temp tree: drags
// and drops injected as pointer input onto file rows, panes, tab chips and sidebar rows,
// files dropped by another program, the transfers they start, and while items are
// dragged the spring-loaded folders and tabs on the fake clock, the edge scrolling and the
// window's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/dnd.h"
#include "app/files/files_record.h"
#include "app/files/tests/job_test_host.h"
#include "app/places/pins.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/scan/navigation.h"
#include "app/tests/window_fixture.h"
#include "app/ui/file_list/row_handlers.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using app::testing::write_file;
using uikit::ElementId;
using uikit::MouseButton;
using window::QuillonWindow;
using P = uikit::Point<float>;
using WindowCx = uikit::Ctx<QuillonWindow>;

P middle(uikit::Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

uikit::Modifiers alt() {
    uikit::Modifiers held;
    held.alt = true;
    return held;
}

class Dropping : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        write_file(state_file(), "tour = \"done\"\n");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(folder() / name, name);
        stdfs::create_directories(folder() / "Other");
        stdfs::create_directories(folder() / "Sub");
        main = open(folder());
        handle = *uikit::AnyWindowHandle(main.id()).root<QuillonWindow>(t.app());
        // Room for several tab chips in the title bar.
        t.platform().resize(main.id(), {1600, 900}, 1);
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
        // The sort thread hands the listing to the list after the scan.
        ASSERT_TRUE(wait_for([&] {
            frame();
            return shows_row("c.txt");
        }));
    }
    void TearDown() override {
        places::workspace_store().replace({});
        WindowFixture::TearDown();
    }

    stdfs::path folder() const { return work() / "Project"; }
    const QuillonWindow& w() { return t.app().read(handle); }
    uikit::Window& host() { return *t.app().window(main.id()); }

    template <typename F>
    void change(F&& fn) {
        t.app().update(handle, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win, cx);
            (void)win.take_redraw();
            (void)win.take_jobs_changed();
            cx.notify();
        });
        frame();
    }
    void frame() {
        t.run_until_parked();
        host().request_frame();
        t.run_until_parked();
    }
    void send(const uikit::InputEvent& event) {
        t.platform().input(main.id(), event);
        frame();
    }
    uikit::Bounds<float> bounds(const ElementId& id) {
        const uikit::FoundElement* f = host().frame().find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return f->bounds;
    }
    // The list row that shows `name` in this frame, if any, in either pane.
    const uikit::FoundElement* found_row(const std::string& name) {
        for (std::size_t i = 0; i < 64; ++i)
            for (const uikit::FoundElement* f : host().frame().find_all(ElementId("row", i)))
                if (f->accessible_name == name) return f;
        return nullptr;
    }
    bool shows_row(const std::string& name) { return found_row(name) != nullptr; }
    uikit::Bounds<float> row_bounds(const std::string& name) {
        if (const uikit::FoundElement* f = found_row(name)) return f->bounds;
        throw std::runtime_error("no row " + name);
    }
    P row(const std::string& name) { return middle(row_bounds(name)); }
    // A point of the list below its last row.
    P empty_space() {
        const uikit::Bounds<float> area = bounds("list-area");
        return {area.origin.x + area.size.width / 2, area.origin.y + area.size.height - 10};
    }

    // A point of the title bar that takes no drop.
    P nowhere() { return middle(bounds("title-spacer")); }

    // Presses at `from` and moves past the drag threshold: the items drag is under way.
    void start_drag(P from) {
        send(uikit::MouseDownEvent{MouseButton::Left, from, {}, 1});
        send(uikit::MouseMoveEvent{{from.x + 10, from.y}, MouseButton::Left, {}});
        ASSERT_TRUE(host().active_drag().has_value());
    }
    void move_to(P to, uikit::Modifiers held = {}) { send(uikit::MouseMoveEvent{to, MouseButton::Left, held}); }
    void release(P at, uikit::Modifiers held = {}) { send(uikit::MouseUpEvent{MouseButton::Left, at, held, 1}); }
    void drag(P from, P to, uikit::Modifiers held = {}) {
        start_drag(from);
        move_to(to, held);
        release(to, held);
    }

    std::vector<std::string> job_labels() { return app::testing::taken_job_labels(w(), logs); }
    bool jobs_done() { return w().jobs->lists.waiting.empty() && w().jobs->lists.running.empty(); }
    // Runs the loop until `done` holds, with a safety net for a hang.
    [[nodiscard]] bool wait_for(const std::function<bool()>& done) {
        return testing::eventually([&] {
            t.run_until_parked();
            return done();
        });
    }

    log::ScopedLogCapture logs{log::Level::Debug};
    window::MainWindowHandle main;
    uikit::Handle<QuillonWindow> handle;
};

// ---- Drops.

TEST_F(Dropping, AFileDroppedOnAFolderRowMovesIntoItAndWithAltIsCopied) {
    drag(row("a.txt"), row("Sub"));
    ASSERT_TRUE(wait_for([&] { return jobs_done() && stdfs::exists(folder() / "Sub" / "a.txt"); }));
    EXPECT_FALSE(stdfs::exists(folder() / "a.txt"));
    // The rows move up once the list no longer shows the moved file.
    ASSERT_TRUE(wait_for([&] {
        frame();
        return !shows_row("a.txt");
    }));

    drag(row("b.txt"), row("Sub"), alt());
    ASSERT_TRUE(wait_for([&] { return jobs_done() && stdfs::exists(folder() / "Sub" / "b.txt"); }));
    EXPECT_TRUE(stdfs::exists(folder() / "b.txt"));
    EXPECT_FALSE(stdfs::exists(folder() / "b copy.txt")) << "only the row takes the drop, not the pane around it";
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Copying b.txt to Sub", "Moving a.txt to Sub"}));
}

TEST_F(Dropping, AFolderIntoItselfIsRefusedAndItemsWhereTheyAreStayUnlessAltDuplicatesThem) {
    drag(row("Sub"), row("Sub"), alt());
    EXPECT_EQ(w().echo(), "A folder can't go inside itself. Nothing was moved");
    EXPECT_TRUE(job_labels().empty());

    // Onto the pane around the rows, which shows their own folder: nothing at all.
    change([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    drag(row("a.txt"), empty_space());
    EXPECT_EQ(w().echo(), "");
    EXPECT_TRUE(job_labels().empty());

    drag(row("a.txt"), empty_space(), alt());
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Duplicating a.txt"}));
    ASSERT_TRUE(wait_for([&] { return jobs_done() && stdfs::exists(folder() / "a copy.txt"); }));
}

TEST_F(Dropping, ADropOnATabGoesByWhatTheTabShows) {
    places::WorkspaceList list;
    list.next_id = 1;
    list.list.push_back(places::Workspace{1, "Work", {}, TagColor::none, std::nullopt, std::nullopt});
    places::workspace_store().replace(std::move(list));
    const std::uint64_t first = w().tab.id;
    change([&](QuillonWindow& win, WindowCx&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), folder() / "Other");
    });
    const std::uint64_t other = w().tab.id;
    change([&](QuillonWindow& win, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
    });
    const std::vector<stdfs::path> items{folder() / "a.txt"};
    const auto drop = [&](std::uint64_t tab, uikit::Modifiers held) {
        change([&](QuillonWindow& win, WindowCx&) {
            drop_on_tab(app::window::hosts::files_host(win).ref(), tab, items, held);
        });
    };

    // A tab gone, and another virtual view: nothing, not a word.
    change([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    drop(999'999, {});
    change([&](QuillonWindow& win, WindowCx&) {
        win.browse->virtual_views[first] = browse::VirtualView{browse::VirtualView::Kind::recents, {}, 0};
    });
    drop(first, alt());
    EXPECT_TRUE(job_labels().empty());
    EXPECT_EQ(w().echo(), "");

    // A workspace view takes the items whatever the keys.
    change([&](QuillonWindow& win, WindowCx&) {
        win.browse->virtual_views[first] = browse::VirtualView{browse::VirtualView::Kind::workspace, "Work", 1};
    });
    uikit::Modifiers both = alt();
    both.platform = true;
    drop(first, both);
    EXPECT_EQ(places::workspace_list().list.front().items, items);
    EXPECT_TRUE(job_labels().empty());

    // A folder tab in the background: into its folder by the drop rule.
    drop(other, {});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Moving a.txt to Other"}));
    EXPECT_EQ(w().tab.id, first) << "the shown tab stays";
}

TEST_F(Dropping, SidebarRowsTakeItemsAndOutsideFilesButAPinLeavesOutsideFilesToThePinZone) {
    change([&](QuillonWindow& win, WindowCx& cx) {
        places::pin_items(app::window::hosts::places_host(win, cx).ref(), {folder() / "Other"});
    });
    ASSERT_TRUE(wait_for([&] { return places::holds_path(places::pin_store().pinned_folders(), folder() / "Other"); }));
    frame();

    drag(row("a.txt"), middle(bounds(ElementId("pin-0"))));
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Moving a.txt to Other"}));

    // From another program onto the pin: pinned, not moved.
    send(uikit::FileDropEvent{middle(bounds(ElementId("pin-0"))), {folder() / "b.txt"}, {}});
    ASSERT_EQ(places::pin_store().pins().size(), 2u);
    EXPECT_EQ(places::pin_store().pins()[1].path, folder() / "b.txt");
    EXPECT_EQ(job_labels().size(), 1u);

    // From another program onto a place: into its folder.
    send(uikit::FileDropEvent{middle(bounds(ElementId("place-home"))), {folder() / "c.txt"}, {}});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Moving a.txt to Other", "Moving c.txt to home"}));
    ASSERT_TRUE(wait_for([&] { return jobs_done(); }));
    EXPECT_TRUE(stdfs::exists(home() / "c.txt"));
    EXPECT_TRUE(stdfs::exists(folder() / "Other" / "a.txt"));
    EXPECT_TRUE(stdfs::exists(folder() / "b.txt"));
}

// ---- Spring loading, on the fake clock.

TEST_F(Dropping, AFolderRowHoveredForEightTenthsOfASecondOpensOnce) {
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    t.advance(799ms);
    EXPECT_EQ(w().tab.folder, folder());
    t.advance(1ms);
    EXPECT_EQ(w().tab.folder, folder() / "Sub");
    // Staying where it opened opens nothing more.
    t.advance(2s);
    EXPECT_EQ(w().tab.folder, folder() / "Sub");
    EXPECT_EQ(w().tab.back.size(), 1u);
    release(nowhere());
}

TEST_F(Dropping, LeavingAndComingBackRestartsTheDelayAndAReplacedTargetsTimerDoesNothing) {
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    t.advance(500ms);
    move_to(row("b.txt"));  // no folder: nothing hovered
    EXPECT_FALSE(w().files->drag.spring.current);
    t.advance(100ms);
    move_to(row("Sub"));  // hovered again from 600 ms
    t.advance(799ms);
    EXPECT_EQ(w().tab.folder, folder());
    t.advance(1ms);
    EXPECT_EQ(w().tab.folder, folder() / "Sub");
    release(nowhere());

    change([&](QuillonWindow& win, WindowCx&) { scan::go_back(win); });
    ASSERT_TRUE(wait_for([&] {
        frame();
        return shows_row("a.txt");
    }));
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    t.advance(400ms);
    move_to(row("Other"));  // Sub's timer is left without its target
    t.advance(400ms);
    EXPECT_EQ(w().tab.folder, folder());
    t.advance(400ms);
    EXPECT_EQ(w().tab.folder, folder() / "Other");
    release(nowhere());
}

TEST_F(Dropping, AFolderHoveredInThePaneWithoutTheFocusOpensInThatPane) {
    write_file(folder() / "Other" / "o.txt", "o");
    change([&](QuillonWindow& win, WindowCx&) {
        browse::open_in_other_pane(app::window::hosts::browse_host(win).ref(), folder() / "Other");
    });
    ASSERT_EQ(w().panes.size(), 2u);
    const std::uint64_t left = w().panes[0].tabs[0];
    const std::uint64_t right = w().panes[1].tabs[0];
    ASSERT_EQ(w().tab.id, right);
    ASSERT_TRUE(wait_for([&] {
        frame();
        return shows_row("o.txt");
    }));

    // Dragged from the focused right pane over a folder row of the left one.
    start_drag(row("o.txt"));
    move_to(row("Sub"));
    t.advance(800ms);
    EXPECT_EQ(w().tab.id, right) << "the focus stays";
    EXPECT_EQ(w().tab.folder, folder() / "Other");
    const scan::TabState* other = nullptr;
    for (const scan::TabState& tab : w().other_tabs)
        if (tab.id == left) other = &tab;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->folder, folder() / "Sub");
    release(nowhere());
}

TEST_F(Dropping, ATabChipHoveredForSixTenthsOfASecondIsShown) {
    const std::uint64_t first = w().tab.id;
    change([&](QuillonWindow& win, WindowCx&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), folder() / "Other");
    });
    const std::uint64_t second = w().tab.id;
    change([&](QuillonWindow& win, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
    });
    ASSERT_EQ(w().panes.size(), 1u) << "the chips sit in the title bar, outside the pane";

    start_drag(row("a.txt"));
    move_to(middle(bounds(ElementId("tab", second))));
    t.advance(599ms);
    EXPECT_EQ(w().tab.id, first);
    t.advance(1ms);
    EXPECT_EQ(w().tab.id, second);
    release(middle(bounds(ElementId("tab", second))));
}

TEST_F(Dropping, ADropOnARowOrPaneEndsTheHoverAndATimerAfterTheDragDoesNothing) {
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    ASSERT_TRUE(w().files->drag.spring.current);
    release(empty_space());
    EXPECT_FALSE(w().files->drag.spring.current);
    t.advance(1s);
    EXPECT_EQ(w().tab.folder, folder());

    // Let go over the title bar, which takes nothing: the hover stays, but no drag is
    // under way when its timer ends.
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    release(nowhere());
    ASSERT_FALSE(host().active_drag().has_value());
    t.advance(1s);
    EXPECT_EQ(w().tab.folder, folder());
    EXPECT_TRUE(job_labels().empty());
}

TEST_F(Dropping, ATargetNotedInTheMoveCountsWhateverTheListenerOrderAndAnEarlierOneCountsAsNone) {
    const std::uint64_t tab = w().tab.id;
    const SpringTarget sub = SpringFolder{folder() / "Sub", tab};
    const SpringTarget chip = SpringTab{tab};
    // The row before the window's update, as the listeners of one move may run.
    change([&](QuillonWindow& win, WindowCx&) {
        note_spring_target(app::window::hosts::files_host(win).ref(), sub, 7);
        update_spring_target(app::window::hosts::files_host(win).ref(), 7, host());
    });
    ASSERT_TRUE(w().files->drag.spring.current);
    EXPECT_TRUE(same_spring_target(w().files->drag.spring.current->target, sub));
    // The update asked for before the chip noted itself in the same move.
    change([&](QuillonWindow& win, WindowCx&) {
        schedule_spring_update(app::window::hosts::files_host(win).ref(), 8, host());
        note_spring_target(app::window::hosts::files_host(win).ref(), chip, 8);
    });
    ASSERT_TRUE(w().files->drag.spring.current);
    EXPECT_TRUE(same_spring_target(w().files->drag.spring.current->target, chip));
    // Noted in move 8 and not again: move 9 found nothing under the pointer.
    change([&](QuillonWindow& win, WindowCx&) {
        note_spring_target(app::window::hosts::files_host(win).ref(), chip, 8);
        update_spring_target(app::window::hosts::files_host(win).ref(), 9, host());
    });
    EXPECT_FALSE(w().files->drag.spring.current);
    EXPECT_FALSE(w().files->drag.spring.pending) << "taken, not left for the next move";

    // The same through the pointer: off every row, nothing stays hovered.
    start_drag(row("a.txt"));
    move_to(row("Sub"));
    ASSERT_TRUE(w().files->drag.spring.current);
    move_to(empty_space());
    EXPECT_FALSE(w().files->drag.spring.current);
    release(empty_space());

    // Folders compare by their components, and a folder of another tab is another target.
    EXPECT_TRUE(same_spring_target(SpringFolder{folder() / "Sub/", tab}, sub));
    EXPECT_FALSE(same_spring_target(SpringFolder{folder() / "Sub", tab + 1}, sub));
    EXPECT_FALSE(same_spring_target(SpringTab{tab + 1}, chip));
}

// ---- Scrolling near the pane's edges, and the window's edges.

class DroppingInALongList : public Dropping {
protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) write_file(work() / "Project" / ("z" + std::to_string(100 + i) + ".txt"), "z");
        Dropping::SetUp();
    }
    float offset() { return w().tab.list_scroll.offset(); }
};

TEST_F(DroppingInALongList, NearTheEdgesTheListScrollsAndAwayFromThemNothingIsRedrawn) {
    const uikit::Bounds<float> pane = bounds(ElementId("pane", 0));
    start_drag(row("a.txt"));
    move_to({pane.origin.x + 200, pane.bottom() - 10});
    EXPECT_FLOAT_EQ(offset(), 15);
    move_to({pane.origin.x + 200, pane.origin.y + 10});
    EXPECT_FLOAT_EQ(offset(), 0);

    // In the middle, moving inside one row: no scroll and no redraw.
    const uikit::Bounds<float> b = row_bounds("b.txt");
    move_to({b.origin.x + 20, b.origin.y + 2});
    const std::uint64_t redraws = w().redraw_count;
    move_to({b.origin.x + 60, b.origin.y + 4});
    EXPECT_EQ(w().redraw_count, redraws);
    EXPECT_FLOAT_EQ(offset(), 0);

    // A folder row in the edge band is still hovered as the spring target. In the compact
    // view the rows start right below the pane's top, with no headings above them.
    release(empty_space());
    change([](QuillonWindow& win, WindowCx&) { window::panes::set_view_mode(win, settings::ViewMode::compact); });
    frame();
    start_drag(row("a.txt"));
    const uikit::Bounds<float> other = row_bounds("Other");
    ASSERT_LT(other.origin.y + 1 - pane.origin.y, 40) << "the first row lies in the top band";
    move_to({other.origin.x + 20, other.origin.y + 1});
    ASSERT_TRUE(w().files->drag.spring.current);
    EXPECT_TRUE(
        same_spring_target(w().files->drag.spring.current->target, SpringFolder{folder() / "Other", w().tab.id}));
    release(empty_space());
}

TEST_F(DroppingInALongList, TheGridsTopNeverRisesAboveItsFirstRow) {
    change([](QuillonWindow& win, WindowCx&) { window::panes::set_view_mode(win, settings::ViewMode::grid); });
    frame();
    change([](QuillonWindow& win, WindowCx&) { win.tab.grid_scroll.scroll_to({0, 5}); });
    const uikit::Bounds<float> pane = bounds(ElementId("pane", 0));
    start_drag(middle(bounds(ElementId("row", std::size_t{5}))));  // a card: rows 0 and 3 head groups
    move_to({pane.origin.x + 200, pane.origin.y});                 // at the very edge: 20 px up
    EXPECT_EQ(w().tab.grid_scroll.logical_top(), (uikit::VarListState::LogicalTop{0, 0}));
    move_to({pane.origin.x + 200, pane.bottom() - 1});  // 19.5 px down
    EXPECT_FLOAT_EQ(w().tab.grid_scroll.offset(), 19.5f);
    release(nowhere());
}

TEST_F(Dropping, AtTheWindowsEdgeOneMoveLeavesWithTheKeysHeldUntilTheMainAreaIsHoveredAgain) {
    const uikit::Size<float> size = host().viewport_size();
    const float y = size.height / 2;
    start_drag(row("a.txt"));
    // Alt goes down after the move that reached the edge, before the next frame hands
    // the window its move outside.
    t.platform().input(main.id(), uikit::MouseMoveEvent{{1, y}, MouseButton::Left, {}});
    t.platform().input(main.id(), uikit::ModifiersChangedEvent{alt()});
    frame();
    EXPECT_TRUE(w().files->drag.edge_mark);
    EXPECT_EQ(host().mouse_position(), (P{-1, y}));
    EXPECT_TRUE(host().modifiers().alt);

    // Along the top edge, over the title bar: marked already, nothing more.
    move_to({300, 1}, alt());
    EXPECT_EQ(host().mouse_position(), (P{300, 1}));
    // Over the main area again, then at its right edge: once more.
    move_to({size.width - 1, y}, alt());
    EXPECT_EQ(host().mouse_position(), (P{size.width + 1, y}));
    release(empty_space());

    // Items dropped on a folder row or a pane take the mark down as well.
    for (int target = 0; target < 2; ++target) {
        change([&](QuillonWindow& win, WindowCx&) {
            win.files->drag.edge_mark = true;
            if (target == 0)
                ui::file_list::drop_on_folder_row(win, {}, folder() / "Sub", {});
            else
                files::drop_on_pane(app::window::hosts::files_host(win).ref(), 0, {}, {});
        });
        EXPECT_FALSE(w().files->drag.edge_mark) << target;
    }
}

}  // namespace
}  // namespace quillon::app::files
