// The workspace manager in a main window on the test platform: opened, keyed and edited
// through its operations, and clicked, dropped on and scrolled by element id in a small
// view that draws the manager's state the way its real drawing does (the per-frame
// update first, then the elements with their listeners). Real files in a temporary
// folder for the check of items no longer on disk.
#include "app/places/workspace_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/files/files_record.h"
#include "app/places/workspaces.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using namespace quillon::uikit;
using window::QuillonWindow;
using WindowCx = Ctx<QuillonWindow>;

// Height in pixels of the rows and of the small boxes inside them. Clicks are aimed at the middle
// of an element, so each one needs a real size.
constexpr float kRow = 16;

// What the drag source of the test view hands over when a drag starts from it.
struct DragSource {
    // Read when a drag starts, not when the view is drawn, so a test can set it right before the
    // press.
    std::vector<stdfs::path> items;
};

// Without shrink(0) a column taller than the window could squeeze the rows, and the points the
// tests aim at would move.
Box row(ElementId id) {
    Box box;
    box.id(std::move(id)).h(px(kRow)).w(px(300)).flex_row().shrink(0);
    return box;
}

// The manager's elements, one row each, with the listeners its drawing attaches.
Element draw_manager(QuillonWindow& w, WindowCx& cx, const std::shared_ptr<DragSource>& source) {
    // Has to run before manager_state is read below: the elements are then built from the state
    // this update leaves, not from the one before it.
    sync_workspace_manager(app::window::hosts::places_host(w, cx).ref());
    Box root;
    root.id("test-root").size_full().flex_col();
    Box drag;
    drag.id("drag-source")
        .h(px(kRow))
        .w(px(300))
        .shrink(0)
        .on_drag<scan::DraggedItems>([source](const DragStartEvent&, EventCx&) {
            // Copies the items into a new shared list, so a drag under way keeps its own paths
            // even if the source is refilled.
            return scan::DraggedItems{std::make_shared<const std::vector<stdfs::path>>(source->items), nullptr};
        });
    root.child(std::move(drag));
    const WorkspaceManagerState* m = manager_state(app::window::hosts::places_host(w).ref());
    // While the manager is closed only the root and the drag source are drawn. Looking up any
    // manager element then finds nothing, and at() throws.
    if (!m) return Element(std::move(root));
    const PlacesLink link = app::window::hosts::places_link(cx);

    root.child(row("workspace-manager-dim").on_click(manager_close_click(link)));
    root.child(row("manager-close").on_click(manager_close_click(link)));
    root.child(row("manager-new").on_click(manager_new_click(link)));
    Box strip = row("manager-strip");
    strip.on_scroll_wheel(manager_strip_wheel(link));
    for (const Workspace& workspace : workspace_list().list) {
        // The id pairs a name with the workspace's own id, not its position, so a test finds the
        // same workspace after others are added or deleted. Chip and row share one select
        // listener.
        strip.child(Box()
                        .id(ElementId("manager-chip", workspace.id))
                        .w(px(20))
                        .h(px(kRow))
                        .on_click(manager_select_click(link, workspace.id)));
        root.child(row(ElementId("manager-row", workspace.id))
                       .on_click(manager_select_click(link, workspace.id))
                       .on_drop<scan::DraggedItems>(manager_items_drop(link, workspace.id))
                       .on_drop<ExternalPaths>(manager_files_drop(link, workspace.id)));
    }
    root.child(std::move(strip));
    // Drawn only while a deleted name is held, so finding this row or not tells a test whether
    // undo is on offer.
    if (m->deleted_name) root.child(row("manager-undo").on_click(manager_undo_click(link)));

    Box icons = row("icon-grid");
    // Icons are identified by their position in kWorkspaceIcons. The tests click positions 0, 4
    // and 6, so reordering that list changes what they pick.
    for (std::size_t i = 0; i < fs::kWorkspaceIcons.size(); ++i)
        icons.child(Box()
                        .id(ElementId("manager-icons", i))
                        .w(px(10))
                        .h(px(kRow))
                        .on_click(manager_icon_click(link, fs::kWorkspaceIcons[i])));
    root.child(std::move(icons));
    Box colours = row("swatches");
    // The loop runs up to and including orange, and the id is the enum's number: casting a colour
    // to an integer gives the id of its swatch. A colour numbered after orange would get no swatch
    // here.
    for (std::uint64_t c = 0; c <= static_cast<std::uint64_t>(TagColor::orange); ++c)
        colours.child(Box()
                          .id(ElementId("manager-colours", c))
                          .w(px(20))
                          .h(px(kRow))
                          .on_click(manager_colour_click(link, static_cast<TagColor>(c))));
    root.child(std::move(colours));

    // A set new_color means the form for a new workspace is showing, and TagColor::none counts as
    // set. The return inside skips the editor, whose code dereferences the selection that the form
    // does not have.
    if (m->new_color) {
        for (std::size_t r = 0; r < kWorkspaceSuggestions.size(); ++r)
            root.child(row(ElementId("manager-suggestion", r)).on_click(manager_suggestion_click(link, r)));
        root.child(row("manager-cancel-new").on_click(manager_cancel_new_click(link)));
        root.child(row("manager-create").on_click(manager_create_click(link)));
        return Element(std::move(root));
    }

    Box buttons;
    buttons.id("editor-buttons").flex_row().shrink(0);
    buttons.child(workspace_manager_button("manager-open").w(px(60)).on_click(manager_open_click(link)));
    buttons.child(workspace_manager_button("manager-export").w(px(60)).on_click(manager_export_click(link)));
    // Both sides are optionals. With a delete pending for workspace 2 while 3 is selected they
    // differ, and the plain Delete button is drawn. Two empty optionals would compare equal, so
    // this counts on a selection being set once the form is ruled out.
    if (m->delete_pending == m->selected) {
        buttons.child(
            workspace_manager_button("manager-delete-keep").w(px(60)).on_click(manager_delete_keep_click(link)));
        buttons.child(
            workspace_manager_button("manager-delete-confirm").w(px(60)).on_click(manager_delete_confirm_click(link)));
    } else {
        buttons.child(workspace_manager_button("manager-delete").w(px(60)).on_click(manager_delete_click(link)));
    }
    root.child(std::move(buttons));

    Box contents;
    // The bottom padding of one row keeps the box 16 px high even without items, so a drop aimed
    // at its middle still lands on it.
    contents.id("manager-contents")
        .flex_col()
        .shrink(0)
        .w(px(300))
        .pb(px(kRow))
        .on_drop<scan::DraggedItems>(manager_items_drop(link, *m->selected))
        .on_drop<ExternalPaths>(manager_files_drop(link, *m->selected));
    // May be null if the selected id is not in the list; the loop condition tests it before
    // touching the items.
    const Workspace* shown = workspace_list().find(*m->selected);
    // Item ids are positions: with one.txt and two.txt, taking out item 0 makes two.txt the new
    // item 0. The remove button sits inside the row and covers its first 20 px, while a click on
    // the row aims at 150 of 300, clear of the button.
    for (std::size_t i = 0; shown && i < shown->items.size(); ++i)
        contents.child(row(ElementId("manager-item", i))
                           .on_click(manager_item_click(link, shown->items[i]))
                           .child(Box()
                                      .id(ElementId("manager-item-remove", i))
                                      .w(px(20))
                                      .h(px(kRow))
                                      .on_click(manager_item_remove_click(link, shown->items[i]))));
    root.child(std::move(contents));
    return Element(std::move(root));
}

// Lives in a window of its own but draws the state of the main window's entity, so clicks arrive
// through one window and act on the entity of the other.
struct ManagerView {
    Handle<QuillonWindow> main;
    std::shared_ptr<DragSource> source;
    Element render(Window& window, Ctx<ManagerView>&) {
        // Uses update, not read, because drawing runs the manager's per-frame update, which needs
        // a mutable window and its context.
        return window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) { return draw_manager(w, cx, source); });
    }
};

// For a row at (0, 16) of 300 by 16 this gives (150, 24).
Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Sets up two windows: the main one, whose entity holds the manager, and a view that draws it.
// Operations go through act() to the main window, while clicks, drops and wheel events go through
// send() to the view. Both end by drawing a frame, so the next lookup sees the result.
class WorkspaceManagerOverlay : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set before either window below is opened, so both lay out their text with it.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        main_window = open();
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        auto opened =
            t.app().open_window<ManagerView>({.title = "manager", .size = {400, 1200}}, [this](Window&, App& app) {
                // The view gets a copy of the shared pointer, not of the items, so what
                // drag_onto() puts into `source` later is what the view hands over.
                return app.create<ManagerView>([this](Ctx<ManagerView>&) { return ManagerView{main, source}; });
            });
        view = opened->id();
        // Lets the work queued by opening finish, so the test body can look up elements at once.
        t.run_until_parked();
    }

    // Runs `fn` on the main window's entity, then draws a frame of the view.
    void act(const std::function<void(QuillonWindow&, Window&, WindowCx&)>& fn) {
        // The frame is drawn after this update has returned, since the view's render itself
        // updates the same entity.
        main_window.update(t.app(), [&](QuillonWindow& w, Window& ui, WindowCx& cx) { fn(w, ui, cx); });
        frame();
    }
    void frame() {
        t.app().window(view)->request_frame();
        t.run_until_parked();
    }

    // Workspaces made through the commit path, named in order.
    std::vector<std::uint64_t> make(const std::vector<std::string>& names,
                                    const std::vector<std::vector<stdfs::path>>& items = {}) {
        // Works on a copy of the current list and stores it once, so workspaces already there are
        // kept and all the new ones arrive in a single change. `items` may be shorter than
        // `names`; the names beyond it get no items.
        std::vector<std::uint64_t> ids;
        act([&](QuillonWindow& w, Window&, WindowCx& cx) {
            WorkspaceList next = workspace_list();
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The result is dereferenced unchecked, so the names passed in must be ones
                // push_workspace accepts.
                const std::uint64_t id = *push_workspace(next, names[i]);
                if (i < items.size()) next.find(id)->items = items[i];
                ids.push_back(id);
            }
            store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next), "made");
        });
        return ids;
    }
    void open_manager(std::optional<std::uint64_t> id = std::nullopt) {
        // Without an id the manager picks the workspace itself. The main window's `ui` is passed,
        // so the focus it sets is checked against that window.
        act([&](QuillonWindow& w, Window& ui, WindowCx& cx) {
            open_workspace_manager(app::window::hosts::places_host(w, cx).ref(), id, ui);
        });
    }

    // Reading yields a const reference, while the host and manager state calls here take a mutable
    // window; the cast spares each check an update.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    // Throws when the manager is closed, so a test fails with a message instead of following a
    // null pointer. Fetch it again after each step rather than keeping the reference, as closing
    // ends the state.
    const WorkspaceManagerState& m() {
        const WorkspaceManagerState* state = manager_state(app::window::hosts::places_host(w()).ref());
        if (!state) throw std::runtime_error("the manager is closed");
        return *state;
    }
    bool is_open() { return manager_state(app::window::hosts::places_host(w()).ref()) != nullptr; }
    // The reference points into the stored list, so it should not be held across a change to the
    // workspaces.
    const Workspace& ws(std::uint64_t id) {
        const Workspace* found = workspace_list().find(id);
        if (!found) throw std::runtime_error("no workspace " + std::to_string(id));
        return *found;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Workspace& workspace : workspace_list().list) out.push_back(workspace.name);
        return out;
    }
    std::string field() { return t.app().read(m().name_field).text; }
    // Replaces the whole text of the field, with no key events, and commits nothing by itself: the
    // tests follow it with the action that should store the name.
    void type(const std::string& text) {
        t.app().update(m().name_field, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text(text, icx);
        });
        frame();
    }
    // Asks the main window, even though the clicks come through the view's window.
    bool field_focused() {
        return t.app().read(m().name_field).focus_handle.is_focused(*t.app().window(main_window.id()));
    }
    const files::undo::UndoStep* undo_top() {
        const auto& top = w().files->undo_history.undo_top;
        return top ? &*top : nullptr;
    }

    // Searches the frame drawn last. The pointer belongs to that frame, so use it before the next
    // step draws another; null means the element was not drawn.
    const FoundElement* find(const ElementId& id) { return t.app().window(view)->frame().find(id); }
    // Draws a frame after each event, so listeners and positions are up to date before the next
    // one. WorkspaceManagerStale goes round this on purpose.
    void send(const InputEvent& event) {
        t.platform().input(view, event);
        t.run_until_parked();
        frame();
    }
    Point<float> at(const ElementId& id) {
        const FoundElement* found = find(id);
        if (!found) throw std::runtime_error("no element " + id.name);
        return middle(found->bounds);
    }
    // The point is taken once, before the press. send() draws between press and release, and a
    // second lookup could find the element moved or gone.
    void click(const ElementId& id) {
        const Point<float> p = at(id);
        send(MouseDownEvent{MouseButton::Left, p, {}, 1});
        send(MouseUpEvent{MouseButton::Left, p, {}, 1});
    }
    // Fills the source before the press and takes both points before anything moves. The first
    // move stays close to the source, from y 8 to y 16 with the source at the top, and the second
    // puts the pointer on the target before the release.
    void drag_onto(const ElementId& id, std::vector<stdfs::path> items) {
        source->items = std::move(items);
        const Point<float> from = at("drag-source");
        const Point<float> to = at(id);
        send(MouseDownEvent{MouseButton::Left, from, {}, 1});
        send(MouseMoveEvent{{from.x, from.y + 8}, MouseButton::Left, {}});
        send(MouseMoveEvent{to, MouseButton::Left, {}});
        send(MouseUpEvent{MouseButton::Left, to, {}, 1});
    }
    // Files from outside the app arrive as one event with their paths, so neither the drag source
    // nor a press takes part.
    void drop_files_on(const ElementId& id, std::vector<stdfs::path> paths) {
        send(FileDropEvent{at(id), std::move(paths), {}});
    }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view;
    // Made together with the fixture, so it is already there when SetUp hands it to the view.
    std::shared_ptr<DragSource> source = std::make_shared<DragSource>();
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Opening.

TEST_F(WorkspaceManagerOverlay, OpensOnTheFormWithoutWorkspacesAndDropsWhatTheSlotHeld) {
    // Another dialog fills the modal slot first, so the kind checked below proves that opening
    // replaces it.
    act([](QuillonWindow& w, Window&, WindowCx&) { *w.modal = window::DeleteWorkspace{"Old", 9, 0}; });
    open_manager();
    ASSERT_EQ(w().modal->kind(), window::ModalKind::WorkspaceManager);
    EXPECT_FALSE(m().selected);
    // An empty optional does not equal TagColor::none, so this also proves that the form is
    // showing.
    EXPECT_EQ(m().new_color, TagColor::none);
    EXPECT_FALSE(m().new_icon);
    EXPECT_EQ(field(), "");
    EXPECT_TRUE(field_focused());
    EXPECT_TRUE(find(ElementId("manager-create")));

    // Cancel has no workspace to go back to: the form stays.
    click("manager-cancel-new");
    EXPECT_EQ(m().new_color, TagColor::none);
    EXPECT_FALSE(m().selected);
}

TEST_F(WorkspaceManagerOverlay, OpensOnTheGivenWorkspaceElseTheShownOneElseTheFirst) {
    const auto ids = make({"Alpha", "Beta", "Gamma"});
    open_manager();
    EXPECT_EQ(m().selected, ids[0]);
    EXPECT_EQ(field(), "Alpha");
    EXPECT_FALSE(m().new_color);

    // Makes the current tab show Gamma, the last workspace, so that the shown one and the first
    // one are different answers.
    act([&](QuillonWindow& w, Window&, WindowCx&) {
        w.browse->virtual_views[w.tab.id] = browse::VirtualView{browse::VirtualView::Kind::workspace, "Gamma", ids[2]};
    });
    // The manager is still open on Alpha here. Opening it again chooses afresh and does not keep
    // the old selection.
    open_manager();
    EXPECT_EQ(m().selected, ids[2]);
    EXPECT_EQ(field(), "Gamma");
    open_manager(ids[1]);
    EXPECT_EQ(m().selected, ids[1]);
    // An id that is not in the list counts as none given, and the choice falls to the shown Gamma
    // before the first, Alpha.
    open_manager(999);
    EXPECT_EQ(m().selected, ids[2]);
    EXPECT_TRUE(field_focused());
}

// ---- Selection and the name field.

TEST_F(WorkspaceManagerOverlay, UpAndDownStopAtTheEndsAndStartFromTheEndsWithoutSelection) {
    const auto ids = make({"A", "B", "C"});
    open_manager();
    // Returns the selection after the step and its frame. From A the calls below give A, B, C and
    // C again: neither end wraps round.
    const auto step = [&](ManagerStep s) {
        act([&](QuillonWindow& w, Window& ui, WindowCx& cx) {
            step_manager_selection(app::window::hosts::places_host(w, cx).ref(), s, ui);
        });
        return m().selected;
    };
    EXPECT_EQ(step(ManagerStep::up), ids[0]);
    EXPECT_EQ(step(ManagerStep::down), ids[1]);
    EXPECT_EQ(step(ManagerStep::down), ids[2]);
    EXPECT_EQ(step(ManagerStep::down), ids[2]);
    EXPECT_EQ(field(), "C");

    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        show_new_workspace_form(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    // The form has no selection, so up enters the list from its bottom, at C, and the step also
    // leaves the form.
    EXPECT_EQ(step(ManagerStep::up), ids[2]);
    EXPECT_FALSE(m().new_color);
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        show_new_workspace_form(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    EXPECT_EQ(step(ManagerStep::down), ids[0]);
}

TEST_F(WorkspaceManagerOverlay, ChoosingAnotherWorkspaceCommitsTheTypedNameUnlessTheFieldIsBlank) {
    const auto ids = make({"A", "B", "C"});
    open_manager();
    // The blanks around the name are cut off when it is stored, and the click on the other row is
    // what stores it.
    type("  Apples ");
    click(ElementId("manager-row", ids[1]));
    EXPECT_EQ(names(), (std::vector<std::string>{"Apples", "B", "C"}));
    EXPECT_EQ(w().echo(), "Renamed the workspace to Apples");
    EXPECT_EQ(m().selected, ids[1]);
    EXPECT_EQ(field(), "B");
    EXPECT_TRUE(field_focused());

    // Both the label and the number of undo steps are kept, because a step with the same label
    // would show in the count alone.
    const std::string before = w().files->undo_history.undo_top_label;
    const std::size_t steps = w().files->undo_history.undo_history.size();
    type("   ");
    click(ElementId("manager-chip", ids[2]));
    EXPECT_EQ(names(), (std::vector<std::string>{"Apples", "B", "C"}));
    EXPECT_EQ(w().files->undo_history.undo_top_label, before);
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps);
    EXPECT_EQ(m().selected, ids[2]);
    // The blank text is gone as well: the field shows the newly chosen workspace, and B kept its
    // name.
    EXPECT_EQ(field(), "C");

    // The same name again stores nothing either.
    type("C");
    click(ElementId("manager-row", ids[0]));
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps);
}

TEST_F(WorkspaceManagerOverlay, EscapeRenamesBeforeClosingAndSuperEnterOpensTheWorkspace) {
    const auto ids = make({"A", "B"});
    open_manager();
    type("Work");
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        close_workspace_manager(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    EXPECT_FALSE(is_open());
    // Looked up in the workspace list, since the manager's own state no longer exists after
    // closing.
    EXPECT_EQ(ws(ids[0]).name, "Work");
    EXPECT_TRUE(w().focus.is_focused(*t.app().window(main_window.id())));

    // Enter alone renames and stays; with Super it also closes and opens the workspace.
    open_manager(ids[1]);
    type("Books");
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        confirm_manager_name(app::window::hosts::places_host(w, cx).ref(), false, ui);
    });
    EXPECT_TRUE(is_open());
    EXPECT_EQ(ws(ids[1]).name, "Books");
    type("Reading");
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        confirm_manager_name(app::window::hosts::places_host(w, cx).ref(), true, ui);
    });
    EXPECT_FALSE(is_open());
    EXPECT_EQ(ws(ids[1]).name, "Reading");
    // Opening a workspace is recorded as the virtual view of the current tab. The local `view`
    // hides the fixture's window id of that name in the rest of this test.
    const auto view = w().browse->virtual_views.find(w().tab.id);
    ASSERT_NE(view, w().browse->virtual_views.end());
    EXPECT_EQ(view->second.workspace_id, ids[1]);
    EXPECT_TRUE(ws(ids[1]).opened.has_value());
}

TEST_F(WorkspaceManagerOverlay, TheFormMakesNothingOfBlanksAndMakesTheWorkspaceWithItsColourAndIcon) {
    open_manager();
    type("   ");
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        confirm_manager_name(app::window::hosts::places_host(w, cx).ref(), false, ui);
    });
    // A blank name makes no workspace and raises a flag instead. The form stays open, so the
    // clicks below fill in the same one.
    EXPECT_TRUE(workspace_list().list.empty());
    EXPECT_TRUE(m().name_missing);

    // Colour and icon are chosen before the name is typed; the frames drawn after these clicks
    // must not lose them, since all three are checked on the workspace made.
    click(ElementId("manager-colours", static_cast<std::uint64_t>(TagColor::green)));
    click(ElementId("manager-icons", 6));  // Code
    type(" Project ");
    click("manager-create");
    ASSERT_EQ(workspace_list().list.size(), 1u);
    // Refers into the stored list, so it is used only up to the point where the second workspace
    // is made.
    const Workspace& made = workspace_list().list.front();
    EXPECT_EQ(made.name, "Project");
    EXPECT_EQ(made.color, TagColor::green);
    EXPECT_EQ(made.icon, fs::Icon::Code);
    EXPECT_EQ(w().echo(), "Made the workspace Project");
    EXPECT_EQ(m().selected, made.id);
    EXPECT_EQ(m().last_created, made.id);
    EXPECT_FALSE(m().new_color);
    EXPECT_FALSE(m().name_missing);
    // The count runs on while the manager stays open: 1 here, 2 after the second workspace.
    EXPECT_EQ(m().created_count, 1u);
    EXPECT_TRUE(field_focused());

    // A second one through the New button and Enter.
    click("manager-new");
    // A new form starts blank. Green and the Code icon from the first one are not carried over, as
    // the second workspace shows below.
    EXPECT_EQ(m().new_color, TagColor::none);
    EXPECT_EQ(field(), "");
    type("Later");
    act([](QuillonWindow& w, Window& ui, WindowCx& cx) {
        confirm_manager_name(app::window::hosts::places_host(w, cx).ref(), false, ui);
    });
    EXPECT_EQ(names(), (std::vector<std::string>{"Project", "Later"}));
    EXPECT_EQ(ws(*m().selected).color, TagColor::none);
    EXPECT_FALSE(ws(*m().selected).icon);
    EXPECT_EQ(m().created_count, 2u);
}

TEST_F(WorkspaceManagerOverlay, SuggestionsFillTheForm) {
    struct Case {
        std::uint64_t row;
        TagColor color;
        fs::Icon icon;
        std::string text;
    };
    const Case cases[] = {{0, TagColor::blue, fs::Icon::Code, "Current project"},
                          {1, TagColor::purple, fs::Icon::BookOpen, "Reading list"},
                          {2, TagColor::orange, fs::Icon::Tray, "To sort"}};
    open_manager();
    // Set by hand, so the first suggestion has a flag to clear. The form stays open after each
    // click, so every case overwrites the one before it.
    act([](QuillonWindow& w, Window&, WindowCx&) {
        manager_state(app::window::hosts::places_host(w).ref())->name_missing = true;
    });
    for (const Case& c : cases) {
        click(ElementId("manager-suggestion", c.row));
        EXPECT_EQ(m().new_color, c.color) << c.text;
        EXPECT_EQ(m().new_icon, c.icon) << c.text;
        EXPECT_EQ(field(), c.text);
        EXPECT_FALSE(m().name_missing);
    }
}

TEST_F(WorkspaceManagerOverlay, NamesChangedElsewhereReachTheFieldAndAGoneSelectionFallsToTheFirst) {
    const auto ids = make({"A", "B"});
    open_manager(ids[1]);
    // Renames through the list, not through the field. The field holds no unsaved text, so it has
    // to follow, and loaded_name with it.
    act([&](QuillonWindow& w, Window&, WindowCx& cx) {
        WorkspaceList next = workspace_list();
        next.find(ids[1])->name = "Renamed";
        store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next), "");
    });
    EXPECT_EQ(field(), "Renamed");
    EXPECT_EQ(m().loaded_name, "Renamed");

    // Deleted directly, not with the manager's buttons, so the open manager is left with a
    // selected id that no longer exists and has to move to A.
    act([&](QuillonWindow& w, Window&, WindowCx& cx) {
        delete_workspace(app::window::hosts::places_host(w, cx).ref(), ids[1]);
    });
    EXPECT_EQ(m().selected, ids[0]);
    EXPECT_EQ(field(), "A");
}

// ---- Look.

TEST_F(WorkspaceManagerOverlay, IconAndColourChangesStoreOnlyRealChanges) {
    const auto ids = make({"Plain"});
    open_manager();
    // The counts below are relative to this one, as making the workspace may already have left a
    // step.
    const std::size_t steps = w().files->undo_history.undo_history.size();
    const std::string echo = w().echo();
    // The stack look is stored as no icon at all, so choosing it for a workspace without an icon
    // is no change.
    click(ElementId("manager-icons", 0));  // Stack: the look it has
    click(ElementId("manager-colours", static_cast<std::uint64_t>(TagColor::none)));
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps);
    EXPECT_EQ(w().echo(), echo);
    EXPECT_FALSE(ws(ids[0]).icon);

    click(ElementId("manager-icons", 4));  // BookOpen
    EXPECT_EQ(ws(ids[0]).icon, fs::Icon::BookOpen);
    EXPECT_EQ(w().echo(), "Changed how Plain looks");
    click(ElementId("manager-colours", static_cast<std::uint64_t>(TagColor::red)));
    EXPECT_EQ(ws(ids[0]).color, TagColor::red);
    click(ElementId("manager-colours", static_cast<std::uint64_t>(TagColor::red)));
    // Four clicks on real or repeated choices are not four steps: BookOpen and the first red add
    // one each, the second red adds none.
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps + 2);

    // "stack" takes another icon away.
    click(ElementId("manager-icons", 0));
    EXPECT_FALSE(ws(ids[0]).icon);
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps + 3);
    // No workspace has this id, so the name comes out empty and leaves two spaces in the text.
    EXPECT_EQ(workspace_restyled_text(w().catalog, 12345), "Changed how  looks");
}

// ---- Delete.

TEST_F(WorkspaceManagerOverlay, DeleteSelectsTheNextElseThePreviousElseTheForm) {
    const auto ids = make({"A", "B", "C"});
    open_manager(ids[1]);
    // The first click only marks the workspace. Keep removes the mark and deletes nothing, so
    // Delete has to be pressed again before it can be confirmed.
    click("manager-delete");
    EXPECT_EQ(m().delete_pending, ids[1]);
    click("manager-delete-keep");
    EXPECT_FALSE(m().delete_pending);
    click("manager-delete");
    click("manager-delete-confirm");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    // B had C after it, so C is chosen. C then has nothing after it and the choice goes back to A;
    // deleting A leaves the form.
    EXPECT_EQ(m().selected, ids[2]);
    EXPECT_EQ(m().deleted_name, "B");
    EXPECT_EQ(field(), "C");
    EXPECT_TRUE(find("manager-undo"));

    click("manager-delete");
    click("manager-delete-confirm");
    EXPECT_EQ(m().selected, ids[0]);
    EXPECT_EQ(m().deleted_name, "C");

    click("manager-delete");
    click("manager-delete-confirm");
    EXPECT_TRUE(workspace_list().list.empty());
    EXPECT_FALSE(m().selected);
    EXPECT_EQ(m().new_color, TagColor::none);
    EXPECT_FALSE(m().new_icon);
    EXPECT_EQ(m().deleted_name, "A");
    EXPECT_EQ(field(), "");

    // Taken just before the undo. With 4 steps here, 3 must remain, and 3 + 1 equals 4; adding on
    // that side avoids subtracting from an unsigned size.
    const std::size_t older = w().files->undo_history.undo_history.size();
    click("manager-undo");
    EXPECT_EQ(w().files->undo_history.undo_history.size() + 1, older) << "the newest step was taken back";
    EXPECT_FALSE(m().deleted_name);
    EXPECT_FALSE(find("manager-undo"));
}

// ---- Items no longer on disk.

class WorkspaceManagerMissing : public WorkspaceManagerOverlay {
protected:
    void SetUp() override {
        WorkspaceManagerOverlay::SetUp();
        testing::write_file(work() / "kept.txt", "x");
        testing::write_file(work() / "doomed.txt", "x");
        // The link exists but its target was never made. A check that followed links would report
        // it as missing.
        stdfs::create_symlink(work() / "nowhere", work() / "dangling");
        // The order counts: the tests take out item 2, the dangling link. gone.txt is never
        // created, so it is missing from the start.
        items = {work() / "kept.txt", work() / "doomed.txt", work() / "dangling", work() / "gone.txt"};
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_missing(const std::set<stdfs::path>& want) {
        // The marks do not appear at once, so this keeps running work until the set matches
        // exactly or 30 seconds pass. is_open() comes first because m() throws while the manager
        // is closed.
        if (t.run_until([&] { return is_open() && m().missing == want; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the manager never marked the items wanted as missing";
    }
    std::vector<stdfs::path> items;
};

TEST_F(WorkspaceManagerMissing, TheCheckMarksDeletedItemsButNotDanglingLinks) {
    // Called directly first: doomed.txt still exists at this point, so gone.txt is the only path
    // returned.
    EXPECT_EQ(check_missing_items(items), (std::set<stdfs::path>{work() / "gone.txt"}));
    EXPECT_TRUE(check_missing_items({}).empty());

    const auto ids = make({"Files", "Other"}, {items, {}});
    open_manager();
    ASSERT_TRUE(wait_for_missing({work() / "gone.txt"}));
    EXPECT_EQ(m().missing_checked_for, ids[0]);

    // An answer for another selection, or once the manager is closed, is dropped.
    act([&](QuillonWindow& w, Window&, WindowCx& cx) {
        // Files is selected but the answer names Other. Taking it would mark kept.txt, which is on
        // disk, as missing.
        apply_missing_items(app::window::hosts::places_host(w, cx).ref(), ids[1], {work() / "kept.txt"});
    });
    EXPECT_EQ(m().missing, (std::set<stdfs::path>{work() / "gone.txt"}));
    act([&](QuillonWindow& w, Window& ui, WindowCx& cx) {
        close_workspace_manager(app::window::hosts::places_host(w, cx).ref(), ui);
        // Runs with the manager already closed, so it must cope with there being no state and must
        // not open it again.
        apply_missing_items(app::window::hosts::places_host(w, cx).ref(), ids[0], {work() / "kept.txt"});
    });
    EXPECT_FALSE(is_open());
}

TEST_F(WorkspaceManagerMissing, AnItemDeletedWhileShownIsMarkedOnlyAfterAnEditOrAnotherSelection) {
    using Ids = std::vector<std::uint64_t>;
    // Each entry must cause a new check by itself. The ids are passed in because every round makes
    // new workspaces.
    const std::vector<std::pair<std::string, std::function<void(const Ids&)>>> triggers = {
        {"selection",
         [&](const Ids& ids) {
             // Leaves Files and comes back, so the selection ends where it started and the marks
             // awaited are for the same items.
             click(ElementId("manager-row", ids[1]));
             click(ElementId("manager-row", ids[0]));
         }},
        {"drop",
         [&](const Ids&) {
             // The dropped file is really written, otherwise it would join the missing set and the
             // exact comparison would fail.
             testing::write_file(work() / "new.txt", "x");
             drag_onto("manager-contents", {work() / "new.txt"});
         }},
        {"take out", [&](const Ids&) { click(ElementId("manager-item-remove", 2)); }},
        {"undo", [&](const Ids&) { click("manager-undo"); }},
    };
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        // The round before deleted this file, so it is written again to start each round with
        // gone.txt alone missing.
        testing::write_file(work() / "doomed.txt", "x");
        act([](QuillonWindow& w, Window&, WindowCx& cx) {
            // Empties the list so that no workspace of the previous round is left; the manager may
            // still be open from it.
            store_workspaces(app::window::hosts::places_host(w, cx).ref(), WorkspaceList{}, "");
        });
        const Ids ids = make({"Files", "Other"}, {items, {}});
        if (name == "undo") {
            // The Undo link shows after a delete, which itself moves the selection.
            open_manager(ids[1]);
            // Other is last in the list, so deleting it selects Files, and both branches arrive at
            // the same selection.
            click("manager-delete");
            click("manager-delete-confirm");
        } else {
            open_manager(ids[0]);
        }
        ASSERT_EQ(m().selected, ids[0]);
        // The first answer must be in before the file is removed below, or that check could
        // already find it gone.
        ASSERT_TRUE(wait_for_missing({work() / "gone.txt"}));

        stdfs::remove(work() / "doomed.txt");
        // Several frames with nothing changed must not start another check: the old marks stay
        // although doomed.txt is gone.
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(m().missing, (std::set<stdfs::path>{work() / "gone.txt"}));
        EXPECT_EQ(m().missing_checked_for, ids[0]);

        trigger(ids);
        ASSERT_TRUE(wait_for_missing({work() / "gone.txt", work() / "doomed.txt"}));
    }
}

// ---- Listeners.

TEST_F(WorkspaceManagerOverlay, DropsGoToTheWorkspaceOfTheRowOrOfTheContents) {
    const auto ids = make({"Selected", "Other"});
    open_manager(ids[0]);
    // None of these files exists on disk; a drop stores the paths all the same. The row is not the
    // selected one, so the items must go by the row and not by the selection.
    drop_files_on(ElementId("manager-row", ids[1]), {work() / "a.txt", work() / "b.txt"});
    EXPECT_EQ(ws(ids[1]).items, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt"}));
    EXPECT_TRUE(ws(ids[0]).items.empty());
    EXPECT_EQ(m().selected, ids[0]);

    drag_onto(ElementId("manager-row", ids[1]), {work() / "c.txt"});
    EXPECT_EQ(ws(ids[1]).items.size(), 3u);
    // The contents area stands for the selected workspace, so both kinds of drop end up in ids[0],
    // in the order they were made.
    drag_onto("manager-contents", {work() / "d.txt"});
    drop_files_on("manager-contents", {work() / "e.txt"});
    EXPECT_EQ(ws(ids[0]).items, (std::vector<stdfs::path>{work() / "d.txt", work() / "e.txt"}));
}

TEST_F(WorkspaceManagerOverlay, AnItemClickRevealsItButItsRemoveButtonOnlyTakesItOut) {
    const auto ids = make({"Files"}, {{work() / "one.txt", work() / "two.txt"}});
    const stdfs::path start = w().tab.folder;
    // If the tab already showed this folder, the check after the item click could not tell whether
    // it had moved.
    ASSERT_NE(start, work());
    open_manager();
    type("Renamed");
    // The button lies inside the item's row. If the click also reached the row, the manager would
    // close and the tab would change folder.
    click(ElementId("manager-item-remove", 0));
    EXPECT_EQ(ws(ids[0]).items, (std::vector<stdfs::path>{work() / "two.txt"}));
    EXPECT_TRUE(is_open());
    EXPECT_EQ(w().tab.folder, start);
    EXPECT_FALSE(w().tab.search.reveal_name);

    click(ElementId("manager-item", 0));
    EXPECT_FALSE(is_open());
    EXPECT_EQ(ws(ids[0]).name, "Renamed");
    // Not listed there: selected once a listing shows it.
    EXPECT_EQ(w().tab.folder, work());
    EXPECT_EQ(w().tab.search.reveal_name, "two.txt");
}

TEST_F(WorkspaceManagerOverlay, TheEditorButtonsOpenExportAndClose) {
    const auto ids = make({"A", "B"});
    open_manager(ids[1]);
    // Checked before the next click, since the pointer belongs to the frame just drawn. The 32 px
    // height comes from workspace_manager_button; the view sets the width alone.
    const FoundElement* open_button = find("manager-open");
    ASSERT_TRUE(open_button);
    EXPECT_EQ(open_button->bounds.size.height, 32);
    EXPECT_EQ(open_button->role, Role::Button);

    // B has no items, so the export ends in a message, without asking for a path and without
    // closing the manager.
    click("manager-export");
    EXPECT_EQ(w().echo(), "Nothing to export yet. Add items to the workspace first");
    EXPECT_TRUE(t.platform().path_prompts().empty());
    EXPECT_TRUE(is_open());

    type("Bee");
    click("manager-open");
    EXPECT_FALSE(is_open());
    EXPECT_EQ(ws(ids[1]).name, "Bee");
    EXPECT_EQ(w().browse->virtual_views.at(w().tab.id).workspace_id, ids[1]);

    // Each round types a name made from its own closer, so the second cannot pass on the name
    // stored by the first.
    for (const char* closer : {"manager-close", "workspace-manager-dim"}) {
        open_manager(ids[0]);
        type(std::string("by ") + closer);
        click(closer);
        EXPECT_FALSE(is_open());
        EXPECT_EQ(ws(ids[0]).name, std::string("by ") + closer);
    }
}

TEST_F(WorkspaceManagerOverlay, CancellingTheFormGoesBackToTheFirstWorkspace) {
    const auto ids = make({"A", "B"});
    open_manager(ids[1]);
    // The form drops the selection of B, so cancelling has nothing to return to and takes the
    // first workspace, A.
    click("manager-new");
    EXPECT_FALSE(m().selected);
    click("manager-cancel-new");
    EXPECT_FALSE(m().new_color);
    EXPECT_EQ(m().selected, ids[0]);
    EXPECT_EQ(field(), "A");
}

TEST_F(WorkspaceManagerOverlay, AWheelOverTheStripBlocksTheSwipe) {
    make({"A"});
    open_manager();
    EXPECT_FALSE(w().platform->swipe_blocked);
    // Sent at the strip because that is the element carrying the wheel listener; the same movement
    // elsewhere would not exercise it.
    send(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {12.5f, 0}}, at("manager-strip"), {}, TouchPhase::Moved});
    EXPECT_TRUE(w().platform->swipe_blocked);
}

// A press on `id`, then `meanwhile` before anything is drawn again, then the release: the
// click lands on the frame drawn before the change.
class WorkspaceManagerStale : public WorkspaceManagerOverlay {
protected:
    void click_after(const ElementId& id, const std::function<void(QuillonWindow&, WindowCx&)>& meanwhile) {
        // Sends the events straight to the platform instead of through send(), which would draw a
        // frame after the press and replace the listeners this fixture needs to keep.
        const Point<float> p = at(id);
        t.platform().input(view, MouseDownEvent{MouseButton::Left, p, {}, 1});
        main_window.update(t.app(), [&](QuillonWindow& w, Window&, WindowCx& cx) { meanwhile(w, cx); });
        t.platform().input(view, MouseUpEvent{MouseButton::Left, p, {}, 1});
        t.run_until_parked();
        frame();
    }
};

TEST_F(WorkspaceManagerStale, CancelWithNoWorkspaceLeftStaysOnTheNewPage) {
    make({"Only"});
    open_manager();
    // Opens the form first, as the Cancel row is drawn only there.
    click("manager-new");
    ASSERT_FALSE(m().selected);
    click_after("manager-cancel-new", [](QuillonWindow& w, WindowCx& cx) {
        // Cancel was drawn while Only still existed, but its listener now runs with an empty list
        // and has no first workspace to choose.
        store_workspaces(app::window::hosts::places_host(w, cx).ref(), WorkspaceList{}, "emptied");
    });
    ASSERT_TRUE(is_open());
    EXPECT_FALSE(m().selected) << "the welcome page stays";
    EXPECT_NE(find("manager-create"), nullptr);
}

TEST_F(WorkspaceManagerStale, OpenWithNothingSelectedChangesNothing) {
    const auto ids = make({"A"});
    open_manager(ids[0]);
    const std::uint64_t tab = w().tab.id;
    click_after("manager-open", [](QuillonWindow& w, WindowCx&) {
        // Clears the selection by hand after the press, so the Open button drawn for A is released
        // with nothing to open.
        manager_state(app::window::hosts::places_host(w).ref())->selected.reset();
    });
    EXPECT_TRUE(is_open());
    EXPECT_FALSE(w().browse->virtual_views.contains(tab)) << "no workspace opened";
}

TEST_F(WorkspaceManagerOverlay, CloseCommitsTheNameAndGivesTheListTheKeyboard) {
    const auto ids = make({"A"});
    open_manager(ids[0]);
    type("Renamed");
    ASSERT_TRUE(field_focused());
    click("manager-close");
    EXPECT_FALSE(is_open());
    EXPECT_EQ(ws(ids[0]).name, "Renamed");
    // The close came through the view's window, so the focus is checked there; the Escape test
    // passes the main window and checks that one.
    EXPECT_TRUE(w().focus.is_focused(*t.app().window(view)));
}

TEST_F(WorkspaceManagerOverlay, DropsOnAnotherRowAddEachPathOnce) {
    const auto ids = make({"Selected", "Other"}, {{}, {work() / "a.txt"}});
    open_manager(ids[0]);
    // a.txt is already in the workspace and b.txt comes twice in one drop, so this covers repeats
    // against the stored items and within the drop itself.
    drop_files_on(ElementId("manager-row", ids[1]), {work() / "a.txt", work() / "b.txt", work() / "b.txt"});
    EXPECT_EQ(ws(ids[1]).items, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt"}));
    // b.txt is skipped and c.txt is still added after it: a path already present does not turn
    // away the rest of the drop.
    drag_onto(ElementId("manager-row", ids[1]), {work() / "b.txt", work() / "c.txt"});
    EXPECT_EQ(ws(ids[1]).items, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt", work() / "c.txt"}));
    EXPECT_EQ(m().selected, ids[0]) << "the drop leaves the choice";
}

}  // namespace
}  // namespace quillon::app::places
