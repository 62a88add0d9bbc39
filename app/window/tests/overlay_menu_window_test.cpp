// The popup menu in a main window on the test platform: opening and replacing, submenus
// by hover, keys and clicks, the close timer on the fake clock, choosing entries, and the
// drawn boxes, placed at fixed points by a view of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/desktop/desktop_record.h"
#include "app/settings/menus/palette_commands.h"
#include "app/ui/menus/context_menu.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::window {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using Item = commands::OverlayMenuItem;

// At the minimum width of 260 the menu ends at x 280, which leaves a gap of 40 before the submenu.
// The two boxes then don't overlap, and a point in one is never a point in the other.
constexpr float kMenuX = 20;
constexpr float kSubmenuX = 320;

// Draws the main window's open menu: the menu at (20, 20), its submenu at (320, 20).
struct MenuView {
    // The menu's state lives in this main window. The view holds only the handle and the icon
    // cache, and reads the state anew at each render.
    Handle<QuillonWindow> main;
    ui::menus::AppIconCache icons;
    Element render(Window& window, Ctx<MenuView>&) {
        Box root;
        root.size_full().relative();
        // Rendering goes through an update of the main window because the boxes need that window's
        // context, so their handlers act on the main window and not on this view. With no menu
        // open the result is an empty element, and the root then gets no child.
        Element boxes = window.app().update(main, [&](QuillonWindow& w, commands::MenuWindowCx& cx) -> Element {
            const commands::OverlayMenu* open = w.modal->get<commands::OverlayMenu>();
            if (!open) return {};
            // A copy with icons filled in from the cache. The boxes are drawn from the copy, and
            // the menu held by the modal stays as it is.
            const commands::OverlayMenu menu = ui::menus::resolve_menu_icons(*open, icons);
            const bool dark = w.theme == settings::Theme::dark;
            Box layer;
            layer.size_full().relative();
            // False and nullopt mark this box as the main menu. The submenu below is drawn with
            // true and the index of the row it belongs to.
            layer.child(ui::menus::render_context_menu(menu, false, std::nullopt, dark, kMenuX, 20, 560, cx));
            if (const commands::OverlayMenu* child = menu.child())
                layer.child(
                    ui::menus::render_context_menu(*child, true, menu.submenu->parent, dark, kSubmenuX, 20, 560, cx));
            return layer;
        });
        if (boxes) root.child(std::move(boxes));
        return root;
    }
};

Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Colours are compared with a tolerance because both sides are floating-point values, and the
// expected one goes through a conversion from RGB to HSL.
bool near(Hsla a, Hsla b) {
    return std::abs(a.h - b.h) < 1e-3 && std::abs(a.s - b.s) < 1e-3 && std::abs(a.l - b.l) < 1e-3 &&
           std::abs(a.a - b.a) < 1e-3;
}

// Unlike a bare Item::entry, this also sets the enabled flag. The command is up to the caller
// here, since these tests check which command runs.
Item entry(std::string label, commands::CommandCall command, bool enabled = true) {
    Item item = Item::entry(std::move(label), std::move(command));
    item.enabled = enabled;
    return item;
}

// Works with two windows. The main window owns the modal, the focus and the menu state; a second
// window of 800 by 600 draws the menu through MenuView. Pointer input goes to the second window,
// and results are read from the main window's state, the drawn frame or the log.
class MenuWindow : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set before the two windows below are opened, so that their text is laid out by the fixed
        // system from the start.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        main_window = open();
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The view starts with an empty icon cache, so an image icon stays unloaded in every test
        // that draws through it.
        auto opened = t.app().open_window<MenuView>({.title = "menus", .size = {800, 600}}, [this](Window&, App& app) {
            return app.create<MenuView>([this](Ctx<MenuView>&) { return MenuView{main, {}}; });
        });
        // Just the id is kept, and menu_window() looks the window up by it at each use.
        view = opened->id();
        t.run_until_parked();
    }

    Window& menu_window() { return *t.app().window(view); }
    // App::read gives a const reference. The cast is there so that helpers can return plain
    // pointers into the state; the tests make their changes inside an update.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    // Null when the modal is empty or holds something other than a menu. The pointer leads into
    // the modal's own storage, so ask again after each step that may close or replace the menu.
    commands::OverlayMenu* menu() { return w().modal->get<commands::OverlayMenu>(); }

    // A main menu: two application-menu groups, a plain entry, a disabled one.
    void open_main_menu(settings::Theme theme = settings::Theme::light) {
        // The payload picks the application-menu group that the submenu shows. Row indices matter
        // to the tests below: 0 and 1 open submenus, 2 is the only plain entry that can be chosen,
        // and 3 is disabled.
        show({entry("File", commands::command_call("app_menu", commands::payload::Choice{0})),
              entry("Edit", commands::command_call("app_menu", commands::payload::Choice{1})),
              entry("Copy", commands::command_call("copy_pathname")),
              entry("Cut", commands::command_call("cut_items"), false)},
             theme);
    }
    // The anchor has to be in place before the rows are shown, since the new menu takes its anchor
    // from there. It does not move the drawn box, which MenuView puts at fixed coordinates.
    void show(std::vector<Item> rows, settings::Theme theme = settings::Theme::light) {
        t.app().update(main, [&](QuillonWindow& win, commands::MenuWindowCx& cx) {
            win.theme = theme;
            win.chrome->menu.anchor = {40, 50};
            commands::show_menu_rows(win, std::move(rows), cx);
        });
        frame();
    }
    // Asks for the frame explicitly, because the state that changed belongs to another window than
    // the one that draws it. Lookups and pointer helpers use the last drawn frame, so a change has
    // to be followed by this call before its effect can be found.
    void frame() {
        menu_window().request_frame();
        t.run_until_parked();
    }
    // Hands the event straight to menu_key instead of sending it through the platform, and returns
    // whether the menu took the key. The optional text is the character typed, which may differ
    // from the key's name, as "C" does for the key "c".
    bool key(std::string name, bool ctrl = false, std::optional<std::string> text = std::nullopt) {
        KeyDownEvent event{std::move(name), {}, std::move(text), false};
        event.modifiers.ctrl = ctrl;
        bool taken = false;
        t.app().update(main, [&](QuillonWindow& win, commands::MenuWindowCx& cx) {
            taken = commands::menu_key(win, event, menu_window(), cx);
        });
        frame();
        return taken;
    }
    const FoundElement* find(const ElementId& id) { return menu_window().frame().find(id); }
    // Throws when the element is missing, so the test fails with the element's name instead of
    // going on with a null pointer. The reference belongs to the current frame: look the element
    // up again after drawing another.
    const FoundElement& found(const ElementId& id) {
        const FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    // The target comes from the last frame, so the element must be drawn already. The frame at the
    // end makes a submenu opened by the hover available to the next lookup.
    void hover(const ElementId& id) {
        t.platform().input(view, MouseMoveEvent{middle(found(id).bounds), std::nullopt, {}});
        t.run_until_parked();
        frame();
    }
    void click(const ElementId& id) {
        // The point is worked out once, before the press, so that press and release land on the
        // same spot whatever the press changes.
        const Point<float> p = middle(found(id).bounds);
        t.platform().input(view, MouseDownEvent{MouseButton::Left, p, {}, 1});
        t.platform().input(view, MouseUpEvent{MouseButton::Left, p, {}, 1});
        t.run_until_parked();
        frame();
    }
    // Gives nullopt both when there is no menu and when the menu has no submenu. Tests that tell
    // the two apart check menu() as well.
    std::optional<std::size_t> submenu_parent() {
        return menu() && menu()->submenu ? std::optional(menu()->submenu->parent) : std::nullopt;
    }
    // Asks the main window's focus handle about the window that draws the menu, because that is
    // the window key() passes to menu_key.
    bool main_focus_has_it() { return w().focus.is_focused(menu_window()); }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view;
    // Captures from Debug level up for the length of the test, so the choosing tests can look for
    // the line logged when a command runs.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Opening.

TEST_F(MenuWindow, RowsOpenAtTheAnchorReplacingADialogAndBecomeTheSubmenuOfTheBuildingRow) {
    // Dialogs and menus share the modal slot. Filling it first shows that opening a menu replaces
    // what was there.
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx&) { *win.modal = DeleteImmediately{{"/w/a"}}; });
    Item app = entry("Firefox", commands::command_call("copy_items"));
    app.icon = commands::MenuImage{"/usr/share/icons/firefox.png", nullptr};
    show({app, entry("Other", commands::command_call("cut_items"))});
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->anchor, (Point<float>{40, 50}));
    EXPECT_FALSE(menu()->highlighted);
    // Its application's icon is being looked up.
    EXPECT_TRUE(w().desktop->app_icons.contains("/usr/share/icons/firefox.png") ||
                w().desktop->app_icons_pending.contains("/usr/share/icons/firefox.png"));

    // While a row's command runs, rows shown become that row's submenu.
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) {
        // Setting the parent by hand puts the window in the state it has while row 1's command
        // builds its rows. It is reset afterwards, or rows shown later would still be taken for a
        // submenu of row 1.
        win.chrome->menu.parent = 1;
        commands::show_menu_rows(win, {entry("Inner", commands::command_call("paste_items"))}, cx);
        win.chrome->menu.parent.reset();
    });
    ASSERT_TRUE(menu() && menu()->child());
    EXPECT_EQ(submenu_parent(), 1u);
    EXPECT_EQ(menu()->child()->items[0].label, "Inner");
    EXPECT_EQ(menu()->child()->anchor, menu()->anchor);

    // With no menu open they open as a menu of their own.
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) {
        // The parent index is set but there is no open menu for it to refer to, so the rows must
        // fall back to a menu at the top level.
        win.modal->clear();
        win.chrome->menu.parent = 1;
        commands::show_menu_rows(win, {entry("Alone", commands::command_call("paste_items"))}, cx);
        win.chrome->menu.parent.reset();
    });
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->items[0].label, "Alone");
    EXPECT_FALSE(menu()->submenu);
}

// ---- Pointer.

TEST_F(MenuWindow, HoverOpensSubmenusAtOnceAndKeepsTheOpenOne) {
    open_main_menu();
    hover({"menu-row", 0});
    ASSERT_EQ(submenu_parent(), 0u);
    // The expected rows are built from the window's own catalog and bindings, so the test does not
    // depend on what the group contains.
    const auto file_rows = settings::menus::menu_as_popup(0, w().catalog, w().bindings);
    ASSERT_EQ(menu()->child()->items.size(), file_rows.size());
    EXPECT_EQ(menu()->child()->items[0].label, file_rows[0].label);
    EXPECT_TRUE(find("context-submenu"));

    // Kept only to compare identity: a rebuilt submenu could show the same rows, but this test
    // requires the very same object. The clock is not advanced between the hovers, so the wait
    // started on row 2 cannot run out.
    const commands::OverlayMenu* first = menu()->child();
    hover({"menu-row", 2});
    hover({"menu-row", 0});
    EXPECT_EQ(menu()->child(), first);  // the same submenu, not rebuilt

    // Another row with a submenu replaces the open one without any wait.
    hover({"menu-row", 1});
    EXPECT_EQ(submenu_parent(), 1u);
    EXPECT_EQ(menu()->child()->items[0].label, settings::menus::menu_as_popup(1, w().catalog, w().bindings)[0].label);
}

TEST_F(MenuWindow, RestingOnAnotherRowClosesTheSubmenuAfter250ms) {
    open_main_menu();
    hover({"menu-row", 0});
    hover({"menu-row", 2});
    EXPECT_TRUE(w().chrome->menu.submenu_grace);
    // Stops short of the 250 ms limit. Moving to row 3 starts the wait again, so 200 ms later the
    // submenu is still open, although 350 ms have passed since row 2 was entered. The last 60 ms
    // bring the new wait to 260 ms, and it closes.
    t.advance(150ms);
    hover({"menu-row", 3});  // a disabled row counts too, and restarts the wait
    t.advance(200ms);
    EXPECT_EQ(submenu_parent(), 0u);
    t.advance(60ms);
    EXPECT_FALSE(submenu_parent());
    // The timer is dropped together with the submenu, so nothing is left waiting.
    EXPECT_FALSE(w().chrome->menu.submenu_grace);
    EXPECT_TRUE(menu());  // only the submenu closed

    // Resting in the submenu keeps it.
    hover({"menu-row", 0});
    hover({"menu-row", 2});
    t.app().update(main,
                   [](QuillonWindow& win, commands::MenuWindowCx&) { win.chrome->menu.pointer_in_submenu = true; });
    // Longer than the full wait, so the timer does run out here. The submenu stays because the
    // pointer is marked as being inside it at that moment.
    t.advance(300ms);
    EXPECT_EQ(submenu_parent(), 0u);
}

TEST_F(MenuWindow, PointerLeavingTowardsElsewhereClosesAtOnce) {
    open_main_menu();
    hover({"menu-row", 0});
    // The pointer came from the far right of the submenu's row and now goes down-left.
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx&) {
        // The last position is x 310, just short of the submenu's near edge at 320. The middle of
        // row 2 is at x 150, so the move goes away from the submenu and falls outside the safe
        // triangle.
        win.chrome->menu.last_pointer = Point<float>{kSubmenuX - 10, 30};
        win.chrome->menu.submenu_bounds = Bounds<float>{{kSubmenuX, 20}, {260, 300}};
    });
    hover({"menu-row", 2});
    // The clock has not been advanced, so this close cannot come from the timer.
    EXPECT_FALSE(submenu_parent());
}

// ---- Keys.

TEST_F(MenuWindow, KeysWalkIntoTheSubmenuAndBackOut) {
    open_main_menu();
    // The menu takes Enter even with nothing to run, so the key does not pass on to what lies
    // behind.
    EXPECT_TRUE(key("enter"));  // nothing highlighted: nothing happens
    EXPECT_TRUE(menu());

    EXPECT_TRUE(key("down"));
    EXPECT_EQ(menu()->highlighted, 0u);
    // Right opens the submenu, moves the keyboard into it and highlights its first enabled row. A
    // hover only opens it, as the next test shows.
    EXPECT_TRUE(key("right"));
    ASSERT_EQ(submenu_parent(), 0u);
    EXPECT_TRUE(menu()->submenu_focused);
    // The submenu comes from the application menu and may hold rows that can't be selected, so the
    // expected rows are taken from its enabled indices and not assumed to be 0 and 1.
    const auto enabled = commands::menu_enabled_indices(menu()->child()->items);
    ASSERT_GE(enabled.size(), 2u);
    EXPECT_EQ(menu()->child()->highlighted, enabled[0]);
    EXPECT_TRUE(key("down"));
    EXPECT_EQ(menu()->child()->highlighted, enabled[1]);
    // The parent row keeps its highlight while the arrow keys work in the submenu, which is why
    // Left returns to the same row.
    EXPECT_EQ(menu()->highlighted, 0u);

    EXPECT_TRUE(key("left"));
    EXPECT_FALSE(submenu_parent());
    EXPECT_EQ(menu()->highlighted, 0u);

    EXPECT_TRUE(key("space"));  // opens it as Right does
    EXPECT_TRUE(menu()->submenu_focused);
    // Escape closes one level at a time: first the submenu, with the menu still open, then the
    // menu itself, which gives focus back to the main window.
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(submenu_parent());
    ASSERT_TRUE(menu());
    EXPECT_TRUE(key("escape"));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
}

TEST_F(MenuWindow, NavigationOutsideTheSubmenuClosesItAndLettersNeedNoControl) {
    open_main_menu();
    hover({"menu-row", 0});
    ASSERT_EQ(submenu_parent(), 0u);
    // Contrast this with the submenu opened by Right, where Down moves inside it and leaves it
    // open.
    EXPECT_TRUE(key("down"));  // the keyboard is in the main menu: the hover submenu closes
    EXPECT_FALSE(submenu_parent());

    EXPECT_TRUE(key("e"));
    EXPECT_EQ(menu()->highlighted, 1u);
    // With Control held, the letter is no jump: the key is reported as not taken and the highlight
    // stays on "Edit".
    EXPECT_FALSE(key("c", true));
    EXPECT_EQ(menu()->highlighted, 1u);
    EXPECT_TRUE(key("c", false, "C"));
    EXPECT_EQ(menu()->highlighted, 2u);  // "Cut" is disabled
    // A key the menu has no use for is also reported as not taken.
    EXPECT_FALSE(key("f5"));
    // End gives row 2 because row 3 is disabled, so the edge is the last enabled entry here too.
    EXPECT_TRUE(key("end"));
    EXPECT_EQ(menu()->highlighted, 2u);
    EXPECT_TRUE(key("home"));
    EXPECT_EQ(menu()->highlighted, 0u);
}

// ---- Choosing.

TEST_F(MenuWindow, AChosenEntryRunsWithTheMenuClosedAndFocusBack) {
    open_main_menu();
    hover({"menu-row", 0});
    // Row elements are numbered by their place among all items, so the first enabled index is also
    // the id to click.
    click({"submenu-row", commands::menu_enabled_indices(menu()->child()->items)[0]});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    // "over None" in the log line shows that the modal was already empty when the command ran. The
    // menu is closed first, so that a command can open something of its own in the same slot.
    EXPECT_TRUE(logs.contains("menu command menu_bar_action over None", "quillon::commands"));

    open_main_menu();
    // From no highlight, three steps down give rows 0, 1 and 2, which is the plain "Copy" entry.
    key("down");
    key("down");
    key("down");
    EXPECT_TRUE(key("enter"));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(logs.contains("menu command copy_pathname over None", "quillon::commands"));

    // A click on a submenu entry of the main menu opens it instead of running it.
    open_main_menu();
    click({"menu-row", 1});
    EXPECT_EQ(submenu_parent(), 1u);
}

// The command "pick_type_app" runs with the menu still open, unlike the entries in the test
// before. The log line tells the cases apart: it names the parent row for a choice made in a
// submenu, and names none for a choice in the main menu.
TEST_F(MenuWindow, TheApplicationListRunsWithTheMenuLeftOpenInTheRowsPlace) {
    show({entry("Open With", commands::command_call("open_with_menu", commands::payload::Entry{"/w/a.txt", true})),
          entry("Copy", commands::command_call("copy_items"))});
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) {
        win.chrome->menu.parent = 0;
        commands::show_menu_rows(
            win,
            {entry("Always Open .txt in Quillon With…",
                   commands::command_call("pick_type_app", commands::payload::Choice{false, {"/w/a.txt"}}))},
            cx);
        win.chrome->menu.parent.reset();
    });
    frame();
    click({"submenu-row", 0});
    EXPECT_TRUE(menu());
    EXPECT_TRUE(logs.contains("menu command pick_type_app over Menu for row 0", "quillon::commands"));
    // The parent row is set only while the command runs. Left behind, it would turn the next rows
    // shown into a submenu, and the menu opened below would not be one of its own.
    EXPECT_FALSE(w().chrome->menu.parent);

    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) {
        commands::show_menu_rows(win,
                                 {entry("Make Default for .txt on This Computer…",
                                        commands::command_call("pick_type_app", commands::payload::Choice{true, {}}))},
                                 cx);
    });
    frame();
    // The first half logged a line with "for row" in it, which the last check would find if the
    // capture were not emptied here.
    logs.clear();
    click({"menu-row", 0});
    EXPECT_TRUE(menu());
    EXPECT_TRUE(logs.contains("menu command pick_type_app over Menu", "quillon::commands"));
    EXPECT_FALSE(logs.contains("for row"));
}

TEST_F(MenuWindow, ADismissPressClosesTheMenuWithoutMovingFocus) {
    open_main_menu();
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) { commands::dismiss_menu(win, cx); });
    EXPECT_TRUE(w().modal->empty());
    // Closing by a dismiss press runs no entry, so no command line may appear in the log.
    EXPECT_FALSE(logs.contains("menu command"));
}

// ---- Drawing.

TEST_F(MenuWindow, BoxesInBothLooks) {
    // Each tuple gives a theme with its expected background and border. The main menu and the
    // submenu are held to the same pair.
    for (const auto& [theme, background, border] : {std::tuple{settings::Theme::dark, 0x34312Bu, 0x35312Bu},
                                                    std::tuple{settings::Theme::light, 0xFFFDFAu, 0xE3E0DAu}}) {
        open_main_menu(theme);
        t.platform().input(view, MouseMoveEvent{{790, 590}, std::nullopt, {}});  // off the rows, to enter one again
        hover({"menu-row", 0});
        for (const char* id : {"context-menu", "context-submenu"}) {
            const FoundElement& box = found(id);
            // Stops the test here if the box painted nothing, because front() on an empty list is
            // undefined.
            ASSERT_FALSE(box.quads.empty()) << id;
            EXPECT_TRUE(near(box.quads.front().background.solid, to_hsla(rgb8(background)))) << id;
            EXPECT_TRUE(near(box.quads.front().border_color, to_hsla(rgb8(border)))) << id;
        }
        // The four short labels need less than the minimum width, so the box gets 260. Its height
        // is four rows of 30 plus 10 of padding, 130 in all.
        EXPECT_FLOAT_EQ(found("context-menu").bounds.size.width, 260);
        EXPECT_FLOAT_EQ(found("context-menu").bounds.size.height, 4 * 30 + 10);
    }
}

TEST_F(MenuWindow, RowsShowChecksIconsChevronsAndDisabledEntriesInert) {
    Item checked = entry("Name", commands::command_call("sort_by", commands::payload::Choice{0}));
    checked.checked = true;
    Item ring = entry("Red", commands::command_call("copy_items"));
    // A dot without a colour set is drawn as a ring: the checks below expect a fully transparent
    // fill and a visible border.
    ring.icon = commands::MenuColorDot{};
    Item picture = entry("Viewer", commands::command_call("copy_items"));
    picture.icon = commands::MenuImage{"/apps/viewer.png", nullptr};
    Item keys = entry("Copy", commands::command_call("copy_items"));
    keys.shortcut = "Ctrl+C";
    // The rows are numbered 0 checked, 1 "Size", 2 ring, 3 picture, 4 shortcut, 5 "Tags" and 6
    // disabled. The checks below use these indices.
    show({checked, entry("Size", commands::command_call("sort_by", commands::payload::Choice{1})), ring, picture, keys,
          entry("Tags", commands::command_call("tags_menu", commands::payload::Items{{}})),
          entry("Off", commands::command_call("cut_items"), false)});

    const FoundElement& row0 = found({"menu-row", 0});
    EXPECT_EQ(row0.accessible_name, "Name");
    EXPECT_EQ(row0.role, Role::MenuItem);

    // Every entry keeps the 14 px check column, so labels line up.
    const auto checks = menu_window().frame().find_all("menu-check");
    // Only row 0 is checked, yet all seven entries have the element, the disabled one included.
    ASSERT_EQ(checks.size(), 7u);
    for (const FoundElement* c : checks) EXPECT_FLOAT_EQ(c->bounds.size.width, 14);

    const FoundElement& dot = found("menu-dot");
    EXPECT_FLOAT_EQ(dot.bounds.size.width, 10);
    ASSERT_FALSE(dot.quads.empty());
    EXPECT_EQ(dot.quads.front().background.solid.a, 0);
    EXPECT_TRUE(near(dot.quads.front().border_color, to_hsla(rgb8(0x686053))));

    // An image not loaded yet leaves its 16 px slot empty; the label stays where it will be.
    const FoundElement& slot = found("menu-icon");
    EXPECT_FLOAT_EQ(slot.bounds.size.width, 16);
    EXPECT_TRUE(find("menu-shortcut"));
    const auto chevrons = menu_window().frame().find_all("menu-chevron");
    // "Tags" at row 5 is the one entry whose command opens a submenu. The chevron's top has to lie
    // between the tops of rows 5 and 6; the 1 px taken off allows for one level with the top of
    // its row.
    ASSERT_EQ(chevrons.size(), 1u);
    EXPECT_GT(chevrons[0]->bounds.origin.y, found({"menu-row", 5}).bounds.origin.y - 1);
    EXPECT_LT(chevrons[0]->bounds.origin.y, found({"menu-row", 6}).bounds.origin.y);

    // A disabled entry: no hover colour, no hand, no click.
    hover({"menu-row", 6});
    // No quads means that no background was painted, even with the pointer over the row. The
    // element is looked up again because hover() has drawn a new frame.
    EXPECT_TRUE(found({"menu-row", 6}).quads.empty());
    EXPECT_EQ(menu_window().cursor_style(), CursorStyle::Arrow);
    click({"menu-row", 6});
    // Choosing a plain entry closes the menu, so a menu that is still open shows that the click
    // ran nothing.
    EXPECT_TRUE(menu());
    hover({"menu-row", 1});
    ASSERT_FALSE(found({"menu-row", 1}).quads.empty());
    EXPECT_TRUE(near(found({"menu-row", 1}).quads.front().background.solid, to_hsla(rgb8(0xEAE6DF))));
    EXPECT_EQ(menu_window().cursor_style(), CursorStyle::PointingHand);
}

TEST_F(MenuWindow, ALoadedIconFillsItsSlotAndSubmenuRowsCarryNoChevron) {
    Item picture = entry("Viewer", commands::command_call("copy_items"));
    picture.icon = commands::MenuImage{"/apps/viewer.png", nullptr};
    show({picture, entry("Tags", commands::command_call("tags_menu", commands::payload::Items{{}}))});
    const float label_x_before = found({"menu-row", 0}).bounds.origin.x;

    // A single red pixel is enough, as the test asks whether an image is attached and not what it
    // looks like. The key has to equal the path in the item's icon, since that is how the image is
    // found.
    ui::menus::AppIconCache cache{{"/apps/viewer.png", Image::raw(ImageFormat::Rgba, {1, 1}, {255, 0, 0, 255})}};
    const commands::OverlayMenu resolved = ui::menus::resolve_menu_icons(*menu(), cache);
    ASSERT_TRUE(std::get<commands::MenuImage>(*resolved.items[0].icon).loaded);
    EXPECT_FALSE(std::get<commands::MenuImage>(*menu()->items[0].icon).loaded);  // the open menu is not changed
    EXPECT_EQ(found({"menu-row", 0}).bounds.origin.x, label_x_before);

    // The same submenu command inside a submenu shows no chevron.
    t.app().update(main, [](QuillonWindow& win, commands::MenuWindowCx& cx) {
        // Row 1 is "Tags" itself, so the same command now stands both in the main menu and in the
        // submenu.
        win.chrome->menu.parent = 1;
        commands::show_menu_rows(
            win, {entry("Tags", commands::command_call("tags_menu", commands::payload::Items{{}}))}, cx);
        win.chrome->menu.parent.reset();
    });
    frame();
    // The one chevron belongs to the main menu's row. The lookup after it makes sure that the
    // submenu's row was drawn at all; otherwise the count would be one for the wrong reason.
    EXPECT_EQ(menu_window().frame().find_all("menu-chevron").size(), 1u);
    EXPECT_TRUE(find({"submenu-row", 0}));
}

}  // namespace
}  // namespace quillon::app::window
