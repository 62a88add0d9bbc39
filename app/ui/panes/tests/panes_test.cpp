// The pane area on the test platform: a window whose root draws a main window's panes row
// as the window render does, over a temp folder opened in one or two panes, driven by
// injected pointer input. Element ids, bounds and looks, the window's state, and what the
// stand-ins of the file list, the terminal panel and the drop are handed, and the transfers
// the transfer bar starts.
#include "app/ui/panes/panes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/dnd.h"
#include "app/files/files_record.h"
#include "app/settings/theme.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "core/entry.h"
#include "core/log.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using uikit::ElementId;
using window::QuillonWindow;
using P = uikit::Point<float>;

constexpr float kWidth = 1000;
constexpr float kHeight = 600;
constexpr float kSourceHeight = 30;

// The panes row filling a window above a strip that drags files, under a root that
// counts the wheel events reaching it (the main window's root swipes with them).
struct PanesView {
    uikit::Handle<QuillonWindow> main;
    std::shared_ptr<scan::DraggedItems> files;
    std::shared_ptr<int> root_wheels;

    uikit::Element render(uikit::Window& window, uikit::Ctx<PanesView>& cx) {
        uikit::Box root;
        root.size_full().flex_col().on_scroll_wheel(
            [wheels = root_wheels](const uikit::ScrollWheelEvent&, uikit::EventCx&) { ++*wheels; });
        cx.app().update(main, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
            root.child(ui::panes::render_panes(w, settings::theme_palette(w.theme), window.viewport_size().height,
                                               window, wcx));
        });
        uikit::Box source;
        source.id("drag-source")
            .w(uikit::px(100))
            .h(uikit::px(kSourceHeight))
            .shrink_0()
            .on_drag<scan::DraggedItems>(
                [files = files](const uikit::DragStartEvent&, uikit::EventCx&) { return *files; });
        root.child(std::move(source));
        return root;
    }
};

class Panes : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* folder : {"left", "right"}) {
            stdfs::create_directories(work() / folder);
            for (const char* name : {"a.txt", "b.txt"}) write_file(work() / folder / name, name);
        }
        write_file(state_file(), "tour = \"done\"\n");
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        main = open(work() / "left");
        handle = *uikit::AnyWindowHandle(main.id()).root<QuillonWindow>(t.app());
        // The listing of "left" comes from another thread: tests select in it.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
        files->items = std::make_shared<const std::vector<stdfs::path>>(std::vector<stdfs::path>{work() / "x"});
        auto opened = t.app().open_window<PanesView>({.title = "panes", .size = {kWidth, kHeight}},
                                                     [this](uikit::Window&, uikit::App& app) {
                                                         return app.create<PanesView>([this](uikit::Ctx<PanesView>&) {
                                                             return PanesView{handle, files, root_wheels};
                                                         });
                                                     });
        ASSERT_TRUE(opened.has_value());
        view_id = opened->id();
        view = t.app().window(view_id);
        redraw();
    }

    void act(const std::function<void(QuillonWindow&)>& fn) {
        t.app().update(handle, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            fn(w);
            w.take_redraw();
            cx.notify();
        });
        redraw();
    }
    void redraw() {
        t.run_until_parked();
        view->request_frame();
        t.run_until_parked();
    }
    const QuillonWindow& w() { return t.app().read(handle); }
    // The labels of the window's transfers, sorted.
    std::vector<std::string> job_labels() { return taken_job_labels(w(), logs); }

    // Two panes: the left on "left", the right on "right" and focused.
    void split() {
        act([&](QuillonWindow& w) {
            browse::open_in_other_pane(app::window::hosts::browse_host(w).ref(), work() / "right");
        });
        ASSERT_EQ(w().panes.size(), 2u);
        left_tab = w().panes[0].tabs[0];
        right_tab = w().panes[1].tabs[0];
    }
    std::uint64_t other_tab_of(std::size_t pane) { return w().panes[pane].tabs[w().panes[pane].active]; }

    void send(const uikit::InputEvent& event) {
        t.platform().input(view_id, event);
        redraw();
    }
    void click(P p, uikit::MouseButton button = uikit::MouseButton::Left) {
        send(uikit::MouseDownEvent{button, p, {}, 1});
        send(uikit::MouseUpEvent{button, p, {}, 1});
    }
    // A press on `from`, past the drag threshold, over each of `path`, and the release on
    // its last point with `held`.
    void drag(P from, const std::vector<P>& path, uikit::Modifiers held = {}) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, from, {}, 1});
        send(uikit::MouseMoveEvent{{from.x + 10, from.y}, uikit::MouseButton::Left, {}});
        for (P p : path) send(uikit::MouseMoveEvent{p, uikit::MouseButton::Left, {}});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, path.back(), held, 1});
    }

    const uikit::FoundElement* find(const ElementId& id) { return view->frame().find(id); }
    uikit::Bounds<float> bounds(const ElementId& id) {
        const uikit::FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return f->bounds;
    }
    static P centre(uikit::Bounds<float> b) { return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; }
    // The background alpha of a button as painted, its opacity included.
    float painted_alpha(const ElementId& id) {
        const uikit::FoundElement* f = find(id);
        if (!f || f->quads.empty()) throw std::runtime_error("nothing painted for " + id.name);
        return f->quads.front().background.solid.a;
    }

    window::MainWindowHandle main;
    uikit::Handle<QuillonWindow> handle;
    std::shared_ptr<scan::DraggedItems> files = std::make_shared<scan::DraggedItems>();
    std::shared_ptr<int> root_wheels = std::make_shared<int>(0);
    uikit::WindowId view_id;
    uikit::Window* view = nullptr;
    std::uint64_t left_tab = 0;
    std::uint64_t right_tab = 0;
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(Panes, OnePaneFillsTheRowWithoutStripDividerFocusBarOrTransferBar) {
    const uikit::Bounds<float> row = bounds("panes");
    EXPECT_EQ(row.size.width, kWidth);
    EXPECT_EQ(row.size.height, kHeight - kSourceHeight);
    EXPECT_EQ(bounds(ElementId("pane", 0)), row);
    EXPECT_EQ(bounds(ElementId("columns-scroll", 0)), row);
    for (const ElementId& absent : {ElementId("pane", 1), ElementId("pane-tabs", 0), ElementId("pane-divider"),
                                    ElementId("pane-focus-bar"), ElementId("pane-transfer")})
        EXPECT_EQ(find(absent), nullptr) << absent.name;
    // The folder is read in the background; its rows then fill the pane.
    for (int tries = 0; tries < 500 && !find("list-area"); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        redraw();
    }
    EXPECT_NE(find("list-area"), nullptr);
}

TEST_F(Panes, TheMainWindowDrawsItsPanesAndTheirListeners) {
    uikit::Window& main_window = *t.app().window(main.id());
    const auto main_frame = [&]() -> const uikit::Frame& {
        main_window.request_frame();
        t.run_until_parked();
        return main_window.frame();
    };
    ASSERT_NE(main_frame().find(ElementId("pane", 0)), nullptr);
    EXPECT_EQ(main_frame().find("pane-divider"), nullptr);

    split();
    ASSERT_NE(main_frame().find("pane-divider"), nullptr);
    EXPECT_EQ(main_frame().find("transfer-copy")->accessible_name, "Copy to Left Panel");
    const P left_list = centre(main_frame().find(ElementId("columns-scroll", 0))->bounds);
    t.platform().input(main.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, left_list, {}, 1});
    t.platform().input(main.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, left_list, {}, 1});
    t.run_until_parked();
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(main_frame().find("transfer-copy")->accessible_name, "Copy to Right Panel");
}

TEST_F(Panes, TwoPanesShareTheRowAroundTheDividerEachWithItsOwnTabs) {
    split();
    act([&](QuillonWindow& w) { browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work() / "left"); });
    const std::uint64_t third = w().tab.id;
    const uikit::Bounds<float> row = bounds("panes");
    const uikit::Bounds<float> left = bounds(ElementId("pane", 0));
    const uikit::Bounds<float> divider = bounds("pane-divider");
    const uikit::Bounds<float> right = bounds(ElementId("pane", 1));
    EXPECT_FLOAT_EQ(left.size.width, kWidth * 0.5f);
    EXPECT_EQ(divider.origin.x, left.right());
    EXPECT_EQ(divider.size.width, 7);
    EXPECT_EQ(divider.size.height, row.size.height);
    EXPECT_EQ(right.origin.x, divider.right());
    EXPECT_EQ(right.right(), row.right());

    // Each strip holds its own pane's chips; the list sits under it.
    for (std::size_t pane = 0; pane < 2; ++pane) {
        SCOPED_TRACE(pane);
        const uikit::Bounds<float> strip = bounds(ElementId("pane-tabs", pane));
        EXPECT_EQ(strip.size.height, 36);
        EXPECT_EQ(strip.size.width, bounds(ElementId("pane", pane)).size.width);
        EXPECT_EQ(bounds(ElementId("columns-scroll", pane)).origin.y, strip.bottom());
        for (std::uint64_t tab : w().panes[pane].tabs)
            EXPECT_TRUE(strip.contains(centre(bounds(ElementId("tab", tab))))) << tab;
    }
    EXPECT_EQ(w().panes[1].tabs, (std::vector<std::uint64_t>{right_tab, third}));
    EXPECT_EQ(view->frame().find_all("new-tab").size(), 2u);
    EXPECT_NE(find(ElementId("tab-mark", left_tab)), nullptr);
    EXPECT_NE(find(ElementId("tab-mark", third)), nullptr);
    EXPECT_EQ(find(ElementId("tab-mark", right_tab)), nullptr);

    // The focus bar tops the focused pane only.
    const uikit::Bounds<float> bar = bounds("pane-focus-bar");
    EXPECT_EQ(view->frame().find_all("pane-focus-bar").size(), 1u);
    EXPECT_EQ(bar.origin, right.origin);
    EXPECT_EQ(bar.size.width, right.size.width);
    EXPECT_EQ(bar.size.height, 2);

    // Drawing the left pane from the current tab's place puts the current tab back.
    EXPECT_EQ(w().tab.id, third);
    EXPECT_EQ(w().focused_pane, 1u);
}

TEST_F(Panes, TheDividerStopsAtAFifthOfTheRowEitherWayAndCarriesTheTransferBar) {
    split();
    struct Case {
        float pointer_x;
        float share;
    };
    // Past the window's edges too, where the release reaches no element.
    for (const Case& c : {Case{5, 0.2f}, Case{300, 0.3f}, Case{995, 0.8f}, Case{600, 0.6f}, Case{-80, 0.2f},
                          Case{kWidth + 300, 0.8f}, Case{450, 0.45f}}) {
        SCOPED_TRACE(c.pointer_x);
        drag(centre(bounds("pane-divider")), {{c.pointer_x, 200}});
        EXPECT_FLOAT_EQ(w().split_share, c.share);
        EXPECT_NEAR(bounds(ElementId("pane", 0)).size.width, kWidth * c.share, 0.01);
        // The bar's middle stays on the divider's middle, halfway down the row.
        const P bar = centre(bounds("pane-transfer"));
        EXPECT_NEAR(bar.x, centre(bounds("pane-divider")).x, 0.01);
        EXPECT_NEAR(bar.y, centre(bounds("panes")).y, 0.01);
        EXPECT_EQ(bounds("pane-transfer").size.height, 56);
    }
}

TEST_F(Panes, APressInTheOtherPaneShowsItsTabBeforeTheElementUnderThePointerActs) {
    split();
    // Pane 0's new-tab button: the press makes pane 0 the focused pane first, so the
    // button's click opens the new tab there and not in the right pane.
    const P new_tab = centre(view->frame().find_all("new-tab").front()->bounds);
    click(new_tab);
    EXPECT_EQ(w().focused_pane, 0u);
    ASSERT_EQ(w().panes[0].tabs.size(), 2u);
    EXPECT_EQ(w().panes[1].tabs, (std::vector<std::uint64_t>{right_tab}));

    // Even where the element keeps the press to itself: the close button of pane 0's
    // hidden tab, with the right pane focused.
    const std::uint64_t shown = w().tab.id;
    act([&](QuillonWindow& w) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), right_tab); });
    click(centre(bounds(ElementId("tab-close", left_tab))));
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(w().tab.id, shown);
    EXPECT_EQ(w().panes[0].tabs, (std::vector<std::uint64_t>{shown}));

    // Any button does it, anywhere in the pane.
    const P right_list = centre(bounds(ElementId("columns-scroll", 1)));
    click(right_list, uikit::MouseButton::Right);
    EXPECT_EQ(w().focused_pane, 1u);
    EXPECT_EQ(w().tab.id, right_tab);
    click(right_list);
    EXPECT_EQ(w().tab.id, right_tab) << "its tab already shows";
}

TEST_F(Panes, TheWheelOverATabStripReachesNothingBehindIt) {
    split();
    const uikit::Bounds<float> strip = bounds(ElementId("pane-tabs", 1));
    const auto wheel = [&](P at) {
        send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Lines, {0, 3}}, at, {}, uikit::TouchPhase::None});
    };
    wheel({strip.right() - 4, strip.origin.y + 18});
    wheel(centre(bounds(ElementId("tab", right_tab))));
    EXPECT_EQ(*root_wheels, 0);
    wheel(centre(bounds(ElementId("columns-scroll", 1))));
    EXPECT_EQ(*root_wheels, 1);
}

TEST_F(Panes, AWheelOverTheOtherPanesGridChangesThatTabOnly) {
    split();
    act([](QuillonWindow& w) { w.view_mode = settings::ViewMode::grid; });
    ASSERT_NE(find(ElementId("columns-scroll", 0)), nullptr);
    const P left = centre(bounds(ElementId("columns-scroll", 0)));
    send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Lines, {0, -3}}, left, {}, uikit::TouchPhase::None});
    EXPECT_EQ(w().focused_pane, 1u) << "a wheel moves no focus";
    EXPECT_EQ(w().tab.id, right_tab);
    EXPECT_FALSE(w().tab.wheel_point);
    EXPECT_FALSE(w().tab.wheel_in_lines);
    const auto other = std::ranges::find(w().other_tabs, left_tab, &scan::TabState::id);
    ASSERT_NE(other, w().other_tabs.end());
    EXPECT_EQ(other->wheel_point, std::optional<P>(left));
    EXPECT_TRUE(other->wheel_in_lines);
}

TEST_F(Panes, DraggedItemsNearAPanesEdgeScrollItsListAndTheOtherPaneKeepsItsFocus) {
    split();
    // Once both folders are read and their last sort is shown (a later one would replace the
    // rows set here), lists long enough to scroll both ways from where they stand.
    const auto settled = [](const scan::TabState& tab) {
        return listing_settled(tab) && tab.shown_listing.entry_count() > 0;
    };
    const auto listed = [&] { return settled(w().tab) && settled(w().other_tabs.front()); };
    for (int tries = 0; tries < 500 && !listed(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        redraw();
    }
    ASSERT_TRUE(listed());
    act([&](QuillonWindow& w) {
        for (scan::TabState* tab : {&w.tab, &w.other_tabs.front()}) {
            const FileEntry shown = tab->shown_listing.entries->front();
            std::vector<FileEntry> entries(200, shown);
            std::vector<scan::DisplayRow> rows;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                entries[i].name = "f" + std::to_string(1000 + i);
                rows.push_back(scan::DisplayRow::entry_at(i));
            }
            tab->shown_listing.entries = std::make_shared<const scan::ListedEntries>(std::move(entries));
            tab->shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(std::move(rows));
            tab->list_scroll.state().max_offset = 100'000;
            tab->list_scroll.state().offset = 100;
        }
    });
    const auto offset_of = [&](std::uint64_t tab) {
        if (w().tab.id == tab) return w().tab.list_scroll.offset();
        for (const scan::TabState& other : w().other_tabs)
            if (other.id == tab) return other.list_scroll.offset();
        throw std::runtime_error("no tab");
    };
    struct Case {
        std::size_t pane;
        float from_top;  // negative: from the bottom edge
        float scrolled;
    };
    const Case cases[] = {
        {1, 39, -0.5f}, {1, 40, 0},     {1, 20, -10},   {1, 0, -20},  {1, -39, 0.5f},
        {1, -40, 0},    {1, -1, 19.5f}, {0, 39, -0.5f}, {0, -10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pane " << c.pane << " at " << c.from_top);
        const uikit::Bounds<float> pane = bounds(ElementId("pane", c.pane));
        const std::uint64_t tab = c.pane == 0 ? left_tab : right_tab;
        const float y = c.from_top >= 0 ? pane.origin.y + c.from_top : pane.bottom() + c.from_top;
        const float before = offset_of(tab);
        drag(centre(bounds("drag-source")), {{pane.origin.x + 50, y}});
        EXPECT_NEAR(offset_of(tab), before + c.scrolled, 1e-4);
        EXPECT_EQ(w().tab.id, right_tab) << "a drag moves no focus";
        EXPECT_EQ(w().focused_pane, 1u);
    }

    // Every move steps once; the list stops at its ends.
    const uikit::Bounds<float> pane = bounds(ElementId("pane", 1));
    const float before = offset_of(right_tab);
    drag(centre(bounds("drag-source")), {{pane.origin.x + 50, pane.bottom() - 20},
                                         {pane.origin.x + 60, pane.bottom() - 20},
                                         {pane.origin.x + 70, pane.bottom() - 20}});
    EXPECT_NEAR(offset_of(right_tab), before + 30, 1e-4);
    drag(centre(bounds("drag-source")), std::vector<P>(12, P{pane.origin.x + 50, pane.origin.y}));
    EXPECT_EQ(offset_of(right_tab), 0);
}

TEST_F(Panes, ItemsDroppedOnAPaneGoToItsTabWithTheKeysHeldAtTheDrop) {
    split();
    act([](QuillonWindow& w) {
        w.files->drag.spring.current = files::SpringState::Hovered{files::SpringTab{w.tab.id}, {}};
    });
    uikit::Modifiers ctrl;
    ctrl.ctrl = true;
    const P source = centre(bounds("drag-source"));
    const P left_list = centre(bounds(ElementId("columns-scroll", 0)));
    // While the items are over the pane it takes the accent at 4 %; the other pane stays bare.
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, source, {}, 1});
    send(uikit::MouseMoveEvent{{source.x + 10, source.y}, uikit::MouseButton::Left, {}});
    send(uikit::MouseMoveEvent{left_list, uikit::MouseButton::Left, {}});
    ASSERT_FALSE(find(ElementId("pane", 0))->quads.empty());
    const uikit::Hsla wash = find(ElementId("pane", 0))->quads.front().background.solid;
    const uikit::Hsla accent = uikit::to_hsla(settings::theme_palette(w().theme).accent_focus());
    EXPECT_NEAR(wash.a, 0.04f, 1e-6);
    EXPECT_NEAR(wash.h, accent.h, 1e-6);
    EXPECT_TRUE(find(ElementId("pane", 1))->quads.empty());
    // The missing item's drive cannot be read: copied, Ctrl meaning nothing to a drop.
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, left_list, ctrl, 1});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Copying x to left"}));
    EXPECT_FALSE(w().files->drag.spring.current) << "the drop ends the hover";
    EXPECT_EQ(w().tab.id, right_tab) << "the drop leaves the focus where it was";

    // Files from another program: the same, into the pane under the pointer; Alt copies.
    uikit::Modifiers alt_shift;
    alt_shift.alt = alt_shift.shift = true;
    send(uikit::FileDropEvent{centre(bounds(ElementId("columns-scroll", 1))), {work() / "y", work() / "z"}, alt_shift});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Copying 2 items to right", "Copying x to left"}));
}

TEST_F(Panes, TheTransferButtonsPointFromTheFocusedPaneToTheOther) {
    split();
    struct Case {
        std::size_t focused;
        const char* copy;
        const char* move;
        const char* arrow;
        const char* other_arrow;
    };
    for (const Case& c : {Case{0, "Copy to Right Panel", "Move to Right Panel", "ArrowRight", "ArrowLeft"},
                          Case{1, "Copy to Left Panel", "Move to Left Panel", "ArrowLeft", "ArrowRight"}}) {
        SCOPED_TRACE(c.focused);
        act([&](QuillonWindow& w) {
            browse::activate_tab(app::window::hosts::browse_host(w).ref(), other_tab_of(c.focused));
        });
        ASSERT_EQ(w().focused_pane, c.focused);
        EXPECT_EQ(find("transfer-copy")->accessible_name, c.copy);
        EXPECT_EQ(find("transfer-copy")->role, uikit::Role::Button);
        EXPECT_EQ(find("transfer-move")->accessible_name, c.move);
        // Copy: the copy icon, then the arrow; move: the arrow alone.
        const uikit::Bounds<float> copy_icon = bounds(ElementId("transfer-copy-icon", "Copy"));
        const uikit::Bounds<float> copy_arrow = bounds(ElementId("transfer-copy-icon", c.arrow));
        EXPECT_LT(copy_icon.right(), copy_arrow.origin.x + 0.01f);
        EXPECT_EQ(copy_icon.size.width, 13);
        EXPECT_NE(find(ElementId("transfer-move-icon", c.arrow)), nullptr);
        EXPECT_EQ(find(ElementId("transfer-move-icon", "Copy")), nullptr);
        EXPECT_EQ(find(ElementId("transfer-copy-icon", c.other_arrow)), nullptr);
        EXPECT_EQ(bounds("transfer-copy").size, (uikit::Size<float>{36, 26}));
        EXPECT_EQ(bounds("transfer-move").origin.y, bounds("transfer-copy").bottom() + 4);
    }
}

TEST_F(Panes, WithNothingSelectedTheButtonsFadeButStillAskForTheTransfer) {
    split();
    ASSERT_TRUE(w().tab.model.selection().empty());
    EXPECT_FLOAT_EQ(painted_alpha("transfer-copy"), 0.5f);
    EXPECT_FLOAT_EQ(painted_alpha("transfer-move"), 0.5f);
    click(centre(bounds("transfer-move")));
    EXPECT_TRUE(job_labels().empty());

    act([&](QuillonWindow& w) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), left_tab); });
    act([](QuillonWindow& w) { w.tab.model.select_only("a.txt"); });
    ASSERT_FALSE(w().tab.model.selection().empty());
    EXPECT_FLOAT_EQ(painted_alpha("transfer-copy"), 1);
    EXPECT_FLOAT_EQ(painted_alpha("transfer-move"), 1);
    click(centre(bounds("transfer-copy")));
    EXPECT_EQ(job_labels(), std::vector<std::string>{"Copying a.txt to right"});
}

// The bar's buttons are the four pane-transfer commands: while the focused pane's folder is
// still loading they are dropped as the commands are, and run once it has loaded.
TEST_F(Panes, TheTransferButtonsDoNothingWhileTheFolderIsLoading) {
    split();
    act([&](QuillonWindow& w) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), left_tab); });
    act([&](QuillonWindow& w) {
        w.tab.model.select_only("a.txt");
        w.tab.load_started = t.app().now();
    });
    click(centre(bounds("transfer-copy")));
    click(centre(bounds("transfer-move")));
    EXPECT_TRUE(job_labels().empty());
    act([](QuillonWindow& w) { w.tab.load_started.reset(); });
    click(centre(bounds("transfer-copy")));
    EXPECT_EQ(job_labels(), std::vector<std::string>{"Copying a.txt to right"});
}

TEST_F(Panes, APressOnTheTransferBarOverTheOtherPaneLeavesTheFocusAlone) {
    split();
    act([&](QuillonWindow& w) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), left_tab); });
    act([](QuillonWindow& w) { w.tab.model.select_only("b.txt"); });
    // The button's right part lies over the right pane.
    const uikit::Bounds<float> copy = bounds("transfer-copy");
    const P over_right{copy.right() - 3, copy.origin.y + copy.size.height / 2};
    ASSERT_TRUE(bounds(ElementId("pane", 1)).contains(over_right));
    click(over_right);
    EXPECT_EQ(w().focused_pane, 0u);
    EXPECT_EQ(w().tab.id, left_tab);
    EXPECT_EQ(job_labels(), std::vector<std::string>{"Copying b.txt to right"});
}

}  // namespace
}  // namespace quillon::app::testing
