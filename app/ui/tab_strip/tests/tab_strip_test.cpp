// The tab strip on the test platform: a window drawing a main window's strips (chips and
// new-tab buttons) the way the layout does, driven by injected pointer input; the tab
// menu's entries; the new-tab button's label.
#include "app/ui/tab_strip/tab_strip.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/scan/drags.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "app/window/tests/window_jobs.h"
#include "core/log.h"
#include "terminal_support.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::tab_strip {
namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::ElementId;
using P = uikit::Point<float>;
using Ids = std::vector<std::uint64_t>;

constexpr float kStripWidth = 900;

// Each pane's strip in a row of its own, 36 px high and clipped, as the layout draws
// them, above a source of dragged files.
struct StripView {
    uikit::Handle<QuillonWindow> main;
    std::shared_ptr<scan::DraggedItems> files;

    uikit::Element render(uikit::Window& window, uikit::Ctx<StripView>& cx) {
        uikit::Box root;
        root.size_full().flex_col();
        // render_tab_chip and render_new_tab_button take the main window's root and its own
        // context, so the rows are built inside an update of that entity rather than with
        // StripView's context.
        cx.app().update(main, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
            const settings::ThemePalette palette = settings::theme_palette(w.theme);
            for (std::size_t p = 0; p < w.panes.size(); ++p) {
                uikit::Box row;
                row.id(ElementId("strip", p)).flex_row().items_center().w(uikit::px(kStripWidth)).h(uikit::px(36));
                row.overflow_hidden();
                const browse::Pane& pane = w.panes[p];
                // `active` is an index into this pane's tabs, not a tab id, so it is compared with
                // `i`; a pane therefore has at most one shown chip.
                for (std::size_t i = 0; i < pane.tabs.size(); ++i)
                    row.child(render_tab_chip(w, wcx, window, i, pane.tabs[i], i == pane.active, palette));
                row.child(render_new_tab_button(w, wcx, window));
                root.child(std::move(row));
            }
        });
        uikit::Box source;
        // The drag handler returns a copy of the list as it is when the drag starts. The shared
        // pointer lets the fixture fill the list without touching the view.
        source.id("files")
            .w(uikit::px(100))
            .h(uikit::px(30))
            .on_drag<scan::DraggedItems>(
                [files = files](const uikit::DragStartEvent&, uikit::EventCx&) { return *files; });
        root.child(std::move(source));
        return root;
    }
};

// Uses two windows: `main` owns the tabs under test and `strip` draws them. Input goes to the
// strip window, and checks read the main window's root through w().
class TabStrip : public testing::WindowJobs {
protected:
    void SetUp() override {
        WindowJobs::SetUp();
        for (const char* name : {"a", "b", "c", "d"}) stdfs::create_directories(work() / name);
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        main = open(work() / "a");
        handle = *uikit::AnyWindowHandle(main.id()).root<QuillonWindow>(t.app());
        files->items = std::make_shared<const std::vector<stdfs::path>>(std::vector<stdfs::path>{work() / "d"});
        auto opened = t.app().open_window<StripView>(
            {.title = "strip", .size = {1000, 300}}, [this](uikit::Window&, uikit::App& app) {
                return app.create<StripView>([this](uikit::Ctx<StripView>&) { return StripView{handle, files}; });
            });
        ASSERT_TRUE(opened.has_value());
        strip_id = opened->id();
        strip = t.app().window(strip_id);
        redraw();
    }

    // Changes the main window's root without going through input. The strips live in another
    // window, so a frame of that window is asked for afterwards; without it the next lookup could
    // find the old chips.
    void act(const std::function<void(QuillonWindow&)>& fn) {
        t.app().update(handle, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            fn(w);
            if (w.take_redraw()) cx.notify();
        });
        redraw();
    }
    void redraw() {
        // Work already queued runs first, so the requested frame shows its results; the second run
        // lets that frame be drawn before a test looks at it.
        t.run_until_parked();
        strip->request_frame();
        t.run_until_parked();
    }
    const QuillonWindow& w() { return t.app().read(handle); }

    // A frame is drawn after the event, so the next one meets elements in their new state. A press
    // on a close button, for example, comes after the frame in which a move made the button
    // visible.
    void send(const uikit::InputEvent& event) {
        t.platform().input(strip_id, event);
        redraw();
    }
    void move(P p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    void click(P p, uikit::MouseButton button = uikit::MouseButton::Left) {
        send(uikit::MouseDownEvent{button, p, {}, 1});
        send(uikit::MouseUpEvent{button, p, {}, 1});
    }
    // The first move goes 10 px right and 2 px down with the button held, so the drag begins near
    // its source; the second carries it to the target, and the release there is the drop.
    void drag(P from, P to) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, from, {}, 1});
        send(uikit::MouseMoveEvent{{from.x + 10, from.y + 2}, uikit::MouseButton::Left, {}});
        send(uikit::MouseMoveEvent{to, uikit::MouseButton::Left, {}});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, to, {}, 1});
    }

    // Throws instead of recording a failure because it must return a reference; GoogleTest reports
    // the exception as a failed test. The element belongs to the current frame, so take what you
    // need from it before the next redraw.
    const uikit::FoundElement& found(const ElementId& id) {
        const uikit::FoundElement* f = strip->frame().find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    uikit::Bounds<float> bounds(const ElementId& id) { return found(id).bounds; }
    P centre(const ElementId& id) {
        const auto b = bounds(id);
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    // The close button's background under the pointer tells whether it is drawn at all.
    bool close_button_painted(std::uint64_t tab) { return !found(ElementId("tab-close", tab)).quads.empty(); }

    // Returns the ids in the order of the names. It relies on a new tab becoming the shown one:
    // the id is read from `tab` after the change has settled, so each folder is opened in an act
    // of its own.
    Ids open_tabs(std::initializer_list<const char*> names) {
        Ids ids;
        for (const char* name : names) {
            act([&](QuillonWindow& w) {
                browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work() / name);
            });
            ids.push_back(w().tab.id);
        }
        return ids;
    }

    window::MainWindowHandle main;
    uikit::Handle<QuillonWindow> handle;
    std::shared_ptr<scan::DraggedItems> files = std::make_shared<scan::DraggedItems>();
    uikit::WindowId strip_id;
    uikit::Window* strip = nullptr;
};

struct Entry {
    std::string label;
    bool enabled = true;
    bool operator==(const Entry&) const = default;
};
// A separator becomes {"-", false} and keeps its place, so the indexes in the menu test count
// separators: with one pane, 1 and 5 are separators and 8 is the last entry.
std::vector<Entry> entries(const std::vector<app::window::commands::OverlayMenuItem>& items) {
    std::vector<Entry> out;
    for (const app::window::commands::OverlayMenuItem& item : items)
        out.push_back(item.is_entry() ? Entry{item.label, item.enabled} : Entry{"-", false});
    return out;
}

// With one pane the menu has the same nine entries wherever the tab stands; what changes is
// whether they are enabled, so the checks can go by index.
TEST_F(TabStrip, TheMenuEnablesWhatTheTabsPlaceAllows) {
    const std::uint64_t a = w().tab.id;
    EXPECT_EQ(entries(tab_menu_items(w(), a)), (std::vector<Entry>{{"Duplicate Tab", true},
                                                                   {"-", false},
                                                                   {"Move Tab Left", false},
                                                                   {"Move Tab Right", false},
                                                                   {"Open Side by Side", false},
                                                                   {"-", false},
                                                                   {"Close Tab", true},
                                                                   {"Close Other Tabs", false},
                                                                   {"Close Tabs to the Right", false}}));
    EXPECT_TRUE(tab_menu_items(w(), 999'999).empty());

    // The pane now holds a, b, c, so `a` has neighbours to its right alone and bc[1], which is c,
    // to its left alone.
    const Ids bc = open_tabs({"b", "c"});
    const auto first = entries(tab_menu_items(w(), a));
    EXPECT_EQ(first[2], (Entry{"Move Tab Left", false}));
    EXPECT_EQ(first[3], (Entry{"Move Tab Right", true}));
    EXPECT_EQ(first[4], (Entry{"Open Side by Side", true}));
    EXPECT_EQ(first[8], (Entry{"Close Tabs to the Right", true}));
    const auto last = entries(tab_menu_items(w(), bc[1]));
    EXPECT_EQ(last[2], (Entry{"Move Tab Left", true}));
    EXPECT_EQ(last[3], (Entry{"Move Tab Right", false}));
    EXPECT_EQ(last[8], (Entry{"Close Tabs to the Right", false}));
    const std::vector<app::window::commands::OverlayMenuItem> items = tab_menu_items(w(), bc[1]);
    EXPECT_EQ(items[2].shortcut, settings::keystroke_label("cmd-alt-left"));
    EXPECT_EQ(items[4].shortcut, "Ctrl+Shift+J");
    EXPECT_EQ(items[7].shortcut, "Ctrl+Alt+W");
    // The command carries the id of the tab whose menu was asked for, so it does not depend on
    // which tab is shown.
    EXPECT_EQ(items[3].command, app::window::commands::CommandCall(app::window::commands::command_call(
                                    "move_tab_right", app::window::commands::payload::Numbered{bc[1]})));

    // Two panes: entry 5 moves to the other panel, even for a lone tab, then the merge.
    act([&](QuillonWindow& w) { browse::move_tab_to_other_pane(app::window::hosts::browse_host(w).ref(), bc[1]); });
    // Merge Panels adds an entry at index 5, which shifts the rest by one: the last entry is now
    // at 9 instead of 8.
    const auto lone = entries(tab_menu_items(w(), bc[1]));
    ASSERT_EQ(lone.size(), 10u);
    EXPECT_EQ(lone[4], (Entry{"Move to Other Panel", true}));
    EXPECT_EQ(lone[5], (Entry{"Merge Panels", true}));
    EXPECT_EQ(lone[9], (Entry{"Close Tabs to the Right", false}));
}

TEST_F(TabStrip, ARightClickOpensTheMenuAtThePointerInTheDialogSlot) {
    const std::uint64_t a = w().tab.id;
    click(centre(ElementId("tab", a)), uikit::MouseButton::Right);
    const app::window::commands::OverlayMenu* menu = w().modal->get<app::window::commands::OverlayMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->items.size(), 9u);
    EXPECT_EQ(menu->anchor, centre(ElementId("tab", a)));
    EXPECT_FALSE(menu->highlighted.has_value());
}

TEST_F(TabStrip, ChipsShareTheStripBetweenTheirLimitsAndTheShownOneCarriesTheMark) {
    const std::uint64_t a = w().tab.id;
    EXPECT_EQ(bounds(ElementId("tab", a)).size.width, kChipMaxWidth) << "one chip stops at its widest";
    EXPECT_EQ(bounds(ElementId("tab", a)).size.height, kChipHeight);
    EXPECT_EQ(found(ElementId("tab", a)).accessible_name, "a");
    ASSERT_NE(strip->frame().find(ElementId("tab-mark", a)), nullptr);

    // Ten more tabs make eleven, the last of them shown. At 96 px each they take 1056 px of a 900
    // px strip, so no chip can be wider than its minimum.
    const Ids more = open_tabs({"b", "c", "d", "a", "b", "c", "d", "a", "b", "c"});
    for (std::uint64_t id : w().panes[0].tabs) {
        EXPECT_EQ(bounds(ElementId("tab", id)).size.width, kChipMinWidth) << "eleven chips keep their least width";
        EXPECT_EQ(strip->frame().find(ElementId("tab-mark", id)) != nullptr, id == more.back());
    }
    // The button comes after the chips, so it starts at 1056 px or further. The row clips it, but
    // its bounds are still in the frame.
    const auto clipped = bounds("new-tab");
    EXPECT_GT(clipped.origin.x, kStripWidth) << "what does not fit lies past the strip's edge";
}

TEST_F(TabStrip, TheCloseButtonShowsOnlyOverItsChipAndItsClickDoesNotActivateTheChip) {
    const std::uint64_t a = w().tab.id;
    const std::uint64_t b = open_tabs({"b"})[0];
    const auto chip_a = bounds(ElementId("tab", a));
    move({chip_a.origin.x + 20, chip_a.origin.y + 5});
    EXPECT_FALSE(close_button_painted(a));
    move(centre(ElementId("tab-close", a)));
    EXPECT_TRUE(close_button_painted(a)) << "under the pointer it takes its background";

    // A busy terminal keeps the tab open: the click must not go on to show it.
    act([&](QuillonWindow& w) {
        // Terminals are keyed by tab id, which ties this busy one to the chip of `a` while b is
        // shown.
        w.desktop->terminal_panel.terminals.emplace(a, testing::busy_terminal(t.app(), home()));
    });
    click(centre(ElementId("tab-close", a)));
    EXPECT_NE(w().modal->get<app::window::CloseTerminal>(), nullptr);
    EXPECT_EQ(w().tab.id, b) << "the shown tab did not change";
    act([&](QuillonWindow& w) {
        quillon::terminal::TerminalSession& session = *w.desktop->terminal_panel.terminals.at(a).session;
        ASSERT_TRUE(quillon::terminal::session_write(session, "\x03").has_value());  // Ctrl+C
        ASSERT_TRUE(testing::eventually([&] { return !quillon::terminal::session_is_busy(session); }));
        // The question from the first click is dismissed by hand; left open, it would still hold
        // the dialog slot at the second click.
        w.modal->clear();
    });
    click(centre(ElementId("tab-close", a)));
    EXPECT_EQ(w().panes[0].tabs, (Ids{b}));
    EXPECT_EQ(w().tab.id, b);

    const std::uint64_t c = open_tabs({"c"})[0];
    click(centre(ElementId("tab", b)));
    EXPECT_EQ(w().tab.id, b);
    click(centre(ElementId("tab", c)), uikit::MouseButton::Middle);
    EXPECT_EQ(w().panes[0].tabs, (Ids{b}));
}

TEST_F(TabStrip, ADraggedTabMovesWithinItsOwnPaneAndFilesGoToTheChipsFolder) {
    const std::uint64_t a = w().tab.id;
    const Ids bcd = open_tabs({"b", "c", "d"});
    act([&](QuillonWindow& w) { browse::move_tab_to_other_pane(app::window::hosts::browse_host(w).ref(), bcd[2]); });
    act([&](QuillonWindow& w) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), bcd[0]); });
    // Pane 0: a, b, c with b shown; pane 1: d. The tab c dropped on d (index 0 of the
    // other pane) goes to index 0 of its own pane.
    drag(centre(ElementId("tab", bcd[1])), centre(ElementId("tab", bcd[2])));
    EXPECT_EQ(w().panes[0].tabs, (Ids{bcd[1], a, bcd[0]}));
    // `active` went from 1 to 2 because c now stands before the shown tab b: the index changed so
    // that the shown tab did not.
    EXPECT_EQ(w().panes[0].active, 2u);
    EXPECT_EQ(w().panes[1].tabs, (Ids{bcd[2]}));

    // The folder d dropped on tab a's chip moves into a: same drive, no keys.
    log::ScopedLogCapture logs(log::Level::Debug);
    // The source drags the folder d, and `a` is not the shown tab, so the label proves that the
    // target was the chip's folder and not the shown one.
    drag(centre("files"), centre(ElementId("tab", a)));
    EXPECT_EQ(testing::taken_job_labels(w(), logs), (std::vector<std::string>{"Moving d to a"}));
    EXPECT_EQ(w().tab.id, bcd[0]) << "the shown tab stays";
}

TEST_F(TabStrip, ATabDroppedOnItselfKeepsTheOrderAndTheShownTab) {
    const std::uint64_t a = w().tab.id;
    const Ids bc = open_tabs({"b", "c"});
    const P b = centre(ElementId("tab", bc[0]));
    // A chip is at least 96 px wide, so 14 px from its centre is still on the same chip and the
    // drop lands on its own source.
    drag(b, {b.x + 14, b.y});
    EXPECT_EQ(w().panes[0].tabs, (Ids{a, bc[0], bc[1]}));
    // c stays shown: the release that ends a drag does not count as a click on b.
    EXPECT_EQ(w().tab.id, bc[1]);
}

TEST_F(TabStrip, ClosingTheOnlyTabWhileAJobRunsAsksTheQuitQuestionAndTheWindowStays) {
    const std::uint64_t only = w().tab.id;
    add_job(main, "Copying a");
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    const struct {
        const char* how;
        uikit::MouseButton button;
        ElementId target;
    } cases[] = {
        {"close button", uikit::MouseButton::Left, ElementId("tab-close", only)},
        {"middle press", uikit::MouseButton::Middle, ElementId("tab", only)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Clears the question left by the case before, so the check below can't pass on it.
        act([](QuillonWindow& w) { w.modal->clear(); });
        move(centre(ElementId("tab", only)));
        click(centre(c.target), c.button);
        EXPECT_EQ(w().modal->kind(), app::window::ModalKind::QuitWhileBusy);
        EXPECT_EQ(w().panes[0].tabs, (Ids{only}));
        EXPECT_NE(t.app().window(main.id()), nullptr);
        EXPECT_FALSE(stdfs::exists(session_file())) << "nothing is saved before the answer";
    }
}

TEST_F(TabStrip, TheNewTabButtonNamesItsKeyAndOpensATab) {
    EXPECT_EQ(new_tab_label(w()), "New Tab Ctrl+T");
    EXPECT_EQ(found("new-tab").accessible_name, "New Tab Ctrl+T");
    click(centre("new-tab"));
    EXPECT_EQ(w().panes[0].tabs.size(), 2u);
    EXPECT_EQ(w().echo(), "New tab. Ctrl+W closes it");
    // An empty list of keys unbinds the command. The label then keeps the space before the missing
    // key, which the next check spells out.
    act([&](QuillonWindow& w) { w.bindings = settings::effective_bindings({{"new_tab", {}}}); });
    EXPECT_EQ(new_tab_label(w()), "New Tab ");
}

}  // namespace
}  // namespace quillon::app::ui::tab_strip
