// The click, right, middle and drop handlers of the file list in a real main window on the
// test platform over a fixture folder: how clicks select and open, the folder's own menu
// with its cases, the items' menu and the selection it makes, drops on folder rows and the
// middle click.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/files/clipboard.h"
#include "app/files/files_record.h"
#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/file_list/row_handlers.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/log.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using window::QuillonWindow;
using window::commands::OverlayMenuItem;
using WindowCx = Ctx<QuillonWindow>;
namespace stdfs = std::filesystem;
using window::commands::command_call;
namespace payload = window::commands::payload;

Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// A menu's rows as text: "-" for a separator, the label, "(off)" when disabled, "[x]"
// when checked and the key label after a tab.
std::vector<std::string> rows_of(const std::vector<OverlayMenuItem>& items) {
    std::vector<std::string> out;
    for (const OverlayMenuItem& item : items) {
        if (!item.is_entry()) {
            out.emplace_back("-");
            continue;
        }
        std::string row = item.label;
        if (!item.enabled) row += " (off)";
        if (item.checked) row += " [x]";
        if (item.shortcut) row += "\t" + *item.shortcut;
        out.push_back(std::move(row));
    }
    return out;
}

class RowMenus : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        write_file(state_file(), "tour = \"done\"\n");
        folder = work() / "Project";
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(folder / name, name);
        stdfs::create_directories(folder / "Sub");
        main_window = open(folder);
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
        frame();
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& host() { return *t.app().window(main_window.id()); }
    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win, cx);
            win.take_redraw();
            cx.notify();
        });
        frame();
    }
    void frame() {
        t.run_until_parked();
        host().request_frame();
        t.run_until_parked();
    }
    void send(const InputEvent& event) {
        t.platform().input(main_window.id(), event);
        frame();
    }
    Bounds<float> bounds(const ElementId& id) {
        const FoundElement* f = host().frame().find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return f->bounds;
    }
    // The middle of the row that shows `name`.
    Point<float> row(const std::string& name) {
        for (std::size_t i = 0; i < 16; ++i)
            if (const FoundElement* f = host().frame().find(ElementId("row", i)); f && f->accessible_name == name)
                return middle(f->bounds);
        throw std::runtime_error("no row " + name);
    }
    // A point of the list below its last row.
    Point<float> empty_space() {
        const Bounds<float> area = bounds("list-area");
        return {area.origin.x + area.size.width / 2, area.origin.y + area.size.height - 10};
    }
    void press(MouseButton button, Point<float> at, Modifiers held = {}) {
        send(MouseDownEvent{button, at, held, 1});
        send(MouseUpEvent{button, at, held, 1});
    }
    const window::commands::OverlayMenu* menu() { return w().modal->get<window::commands::OverlayMenu>(); }
    std::vector<std::string> job_labels() { return taken_job_labels(w(), logs); }
    std::vector<std::string> menu_rows() { return menu() ? rows_of(menu()->items) : std::vector<std::string>{}; }
    std::vector<std::string> selection() {
        const auto& names = w().tab.model.selection();
        std::vector<std::string> out(names.begin(), names.end());
        std::ranges::sort(out);
        return out;
    }

    stdfs::path folder;
    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    log::ScopedLogCapture logs{log::Level::Debug};
};

const std::vector<std::string> kFullMenu = {
    "New Folder\tCtrl+Shift+N",
    "New File\tCtrl+Alt+Shift+N",
    "Paste (off)\tCtrl+V",
    "-",
    "Open in Terminal\tCtrl+Alt+T",
    "Open in New Tab",
    "-",
    "Copy Path\tCtrl+Alt+C",
    "Show in File Manager",
    "-",
    "Select All\tCtrl+A",
    "Show Hidden Files\tCtrl+Shift+.",
    "-",
    "Properties",
};

// ---- The folder menu.

TEST_F(RowMenus, ARightPressOnEmptySpaceOpensTheFolderMenuThere) {
    const Point<float> at = empty_space();
    press(MouseButton::Right, at);
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu_rows(), kFullMenu);
    EXPECT_EQ(menu()->anchor, at);
    EXPECT_EQ(w().chrome->menu.anchor, at);
    const std::vector<OverlayMenuItem>& items = menu()->items;
    EXPECT_EQ(items[4].command, window::commands::CommandCall(window::commands::command_call(
                                    "open_terminal", window::commands::payload::Entry{folder, false})));
    EXPECT_EQ(items[5].command, window::commands::CommandCall(window::commands::command_call(
                                    "open_folder_in_new_tab", window::commands::payload::Entry{folder})));
    EXPECT_EQ(items[8].command, window::commands::CommandCall(window::commands::command_call(
                                    "reveal_in_finder", window::commands::payload::Entry{folder, false})));
    EXPECT_EQ(items[11].command, window::commands::CommandCall(window::commands::command_call(
                                     "set_hidden_mode", window::commands::payload::Choice{1})));
    EXPECT_EQ(items[13].command, window::commands::CommandCall(window::commands::command_call(
                                     "properties", window::commands::payload::Entry{folder, false})));
}

TEST_F(RowMenus, ARightPressOnAnyEmptyAreaOfTheViewOpensTheFolderMenu) {
    const std::vector<std::string> short_menu = {"New Folder\tCtrl+Shift+N", "New File\tCtrl+Alt+Shift+N",
                                                 "Paste (off)\tCtrl+V"};
    using Kind = browse::VirtualView::Kind;
    const auto virtual_view = [](Kind kind) {
        return [kind](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{kind}; };
    };
    struct Case {
        std::string name;
        std::function<void(QuillonWindow&)> set;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"recents", virtual_view(Kind::recents), short_menu},
        {"network", virtual_view(Kind::network), short_menu},
        {"trash", virtual_view(Kind::trash), short_menu},
        {"tree results without a match",
         [](QuillonWindow& win) {
             win.tab.query = "nothing-matches-this";
             win.settings.search_scope = settings::SearchScope::subfolders;
         },
         short_menu},
        {"an empty folder", [&](QuillonWindow& win) { scan::navigate_to(win, folder / "Sub"); }, kFullMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](QuillonWindow& win, WindowCx&) { c.set(win); });
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
        frame();
        const Point<float> at = middle(bounds(ElementId("columns-scroll", 0)));
        press(MouseButton::Right, at);
        ASSERT_TRUE(menu());
        EXPECT_EQ(menu_rows(), c.rows);
        EXPECT_EQ(menu()->anchor, at);
        change([&](QuillonWindow& win, WindowCx&) {
            *win.modal = {};
            win.browse->virtual_views.clear();
            win.tab.query.clear();
            win.settings.search_scope = settings::SearchScope::folder;
        });
    }
    EXPECT_TRUE(host().frame().find("empty-text")) << "the empty folder's notice was shown";
}

TEST_F(RowMenus, TheEditorEntryFollowsTheSettingAmongTheInstalledEditors) {
    change([](QuillonWindow& win, WindowCx&) {
        win.desktop->code_editors = {quillon_linux::CodeEditor::VsCode};
        win.settings.editor = "zed";
    });
    std::vector<std::string> rows = rows_of(browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {}));
    std::vector<std::string> expected = kFullMenu;
    expected.insert(expected.begin() + 5, "Open in VS Code\tCtrl+E");
    EXPECT_EQ(rows, expected);

    change([](QuillonWindow& win, WindowCx&) {
        win.desktop->code_editors = {quillon_linux::CodeEditor::VsCode, quillon_linux::CodeEditor::Zed};
    });
    EXPECT_EQ(rows_of(browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {}))[5],
              "Open in Zed\tCtrl+E");
}

// The one table both menus, the footer and the settings read; a value outside the
// known kinds names kind 0, the editor whose program it would run.
TEST(CodeEditorNames, EachKindHasItsNameAndAnyOtherValueNamesTheFirst) {
    using quillon_linux::CodeEditor;
    const std::pair<CodeEditor, std::string_view> cases[] = {
        {CodeEditor::VsCode, "VS Code"},
        {CodeEditor::Zed, "Zed"},
        {CodeEditor::Cursor, "Cursor"},
        {static_cast<CodeEditor>(3), "VS Code"},
    };
    for (const auto& [editor, name] : cases)
        EXPECT_EQ(browse::code_editor_display_name(editor), name) << static_cast<int>(editor);
}

TEST_F(RowMenus, PasteIsEnabledByTheClipboardOrByTheAnswerForTheSameMenu) {
    change([&](QuillonWindow& win, WindowCx&) {
        win.browse->row_data.clipboard = browse::ClipboardItems{{folder / "a.txt"}, false};
    });
    EXPECT_EQ(rows_of(browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {}))[2], "Paste\tCtrl+V");
    change([](QuillonWindow& win, WindowCx&) { win.browse->row_data.clipboard.reset(); });

    const Point<float> first{100, 300};
    const Point<float> second{120, 300};
    struct Step {
        std::vector<Point<float>> opened;  // menus opened in turn before the answer
        bool found;
        bool enabled;
    };
    for (const Step& step : {Step{{first}, true, true}, Step{{first}, false, false}, Step{{first, second}, true, false},
                             Step{{first, second, first}, true, true}}) {
        SCOPED_TRACE(step.opened.size());
        change([&](QuillonWindow& win, WindowCx&) {
            for (Point<float> at : step.opened)
                browse::folder_background_menu(app::window::hosts::browse_host(win).ref(), at);
        });
        ASSERT_TRUE(menu());
        EXPECT_FALSE(menu()->items[2].enabled);
        change([&](QuillonWindow& win, WindowCx&) {
            if (step.found) browse::enable_menu_paste(app::window::hosts::browse_host(win).ref(), first);
        });
        EXPECT_EQ(menu()->items[2].enabled, step.enabled);
    }

    // A closed menu takes no answer.
    change([](QuillonWindow& win, WindowCx&) {
        *win.modal = {};
        EXPECT_FALSE(browse::enable_menu_paste(app::window::hosts::browse_host(win).ref(), {100, 300}));
    });
}

TEST_F(RowMenus, TheFolderMenuFollowsTheViewTheSearchAndTheHiddenMode) {
    const std::vector<std::string> short_menu = {"New Folder\tCtrl+Shift+N", "New File\tCtrl+Alt+Shift+N",
                                                 "Paste (off)\tCtrl+V"};
    struct Case {
        std::string name;
        std::function<void(QuillonWindow&)> set;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"virtual view", [](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; },
         short_menu},
        {"tree results",
         [](QuillonWindow& win) {
             win.tab.query = "a";
             win.settings.search_scope = settings::SearchScope::subfolders;
         },
         short_menu},
        {"type-ahead filter",
         [](QuillonWindow& win) {
             win.tab.query = "a";
             win.tab.query_typed_in_list = true;
             win.settings.search_scope = settings::SearchScope::home;
         },
         kFullMenu},
        {"blank query", [](QuillonWindow& win) { win.tab.query = "  "; }, kFullMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuillonWindow& win = w();
        const auto saved_query = win.tab.query;
        c.set(win);
        EXPECT_EQ(rows_of(browse::folder_menu_items(app::window::hosts::browse_host(win).ref(), {})), c.rows);
        win.browse->virtual_views.clear();
        win.tab.query = saved_query;
        win.tab.query_typed_in_list = false;
        win.settings.search_scope = settings::SearchScope::folder;
    }

    change([](QuillonWindow& win, WindowCx&) { win.hidden = settings::HiddenMode::only; });
    const std::vector<OverlayMenuItem> items =
        browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {});
    EXPECT_TRUE(items[11].checked);
    EXPECT_EQ(items[11].command, window::commands::CommandCall(window::commands::command_call(
                                     "set_hidden_mode", window::commands::payload::Choice{0})))
        << "choosing it hides";
}

TEST_F(RowMenus, EjectEndsTheMenuOfAnEjectableVolumesMountPointOnly) {
    const auto last_two = [&](const std::vector<stdfs::path>& ejectable) {
        const std::vector<std::string> rows =
            rows_of(browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), ejectable));
        return std::vector<std::string>(rows.end() - 2, rows.end());
    };
    const std::vector<std::string> eject = {"-", "Eject"};
    EXPECT_EQ(last_two({work(), folder}), eject);
    EXPECT_EQ(last_two({folder.string() + "//"}), eject) << "compared by components";
    EXPECT_NE(last_two({work()}), eject) << "the folder lies below the mount point";
    EXPECT_NE(last_two({folder / "Sub"}), eject);
    EXPECT_NE(last_two({}), eject);

    const std::vector<OverlayMenuItem> items =
        browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {folder, folder});
    EXPECT_EQ(std::ranges::count_if(items, [](const OverlayMenuItem& i) { return i.label == "Eject"; }), 1);
    EXPECT_EQ(items.back().command, window::commands::CommandCall(window::commands::command_call(
                                        "eject_drive", window::commands::payload::Named{folder.string()})));

    // In a virtual view only the first three entries and Eject.
    change([](QuillonWindow& win, WindowCx&) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; });
    EXPECT_EQ(rows_of(browse::folder_menu_items(app::window::hosts::browse_host(w()).ref(), {folder})),
              (std::vector<std::string>{"New Folder\tCtrl+Shift+N", "New File\tCtrl+Alt+Shift+N", "Paste (off)\tCtrl+V",
                                        "-", "Eject"}));
}

// ---- The items' menu.

TEST_F(RowMenus, ARightPressOnARowOpensTheItemsMenuAndSelectsTheRowWhenNeeded) {
    change([](QuillonWindow& win, WindowCx&) {
        const std::vector<std::string> three = {"b.txt", "c.txt", "d.txt"};
        win.tab.model.select_names(three);
    });
    const Point<float> at = row("a.txt");
    press(MouseButton::Right, at);
    EXPECT_EQ(selection(), (std::vector<std::string>{"a.txt"}));
    ASSERT_TRUE(menu());
    const std::vector<std::string> rows = menu_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Open") << "the items' rows, not the folder's";
    EXPECT_TRUE(rows[1].starts_with("Open With"));
    EXPECT_EQ(menu()->items.back().command,
              window::commands::CommandCall(window::commands::command_call(
                  "properties", window::commands::payload::Entry{folder / "a.txt", true})));
    EXPECT_EQ(menu()->anchor, at);
    EXPECT_EQ(w().chrome->menu.anchor, at) << "the press is the last context point";

    change([](QuillonWindow& win, WindowCx&) {
        *win.modal = {};
        const std::vector<std::string> three = {"b.txt", "c.txt", "d.txt"};
        win.tab.model.clear_selection();
        win.tab.model.select_names(three);
    });
    logs.clear();
    press(MouseButton::Right, row("c.txt"), Modifiers{.alt = true});
    EXPECT_EQ(selection(), (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}))
        << "neither the press nor the right release selects the row alone";
    ASSERT_TRUE(menu());
    const std::vector<std::string> three = menu_rows();
    EXPECT_TRUE(std::ranges::any_of(three, [](const std::string& r) { return r.starts_with("Delete 3 items"); }));
    EXPECT_TRUE(std::ranges::any_of(three, [](const std::string& r) { return r.starts_with("Secure Delete…"); }))
        << "Alt was held";
}

TEST_F(RowMenus, TheMenuKeyAndShiftF10OpenTheCursorItemsMenuAtItOrTheFolderMenuAndTakeArrowsAndEnter) {
    host().focus(w().focus);
    const auto key = [&](std::string name, Modifiers held = {}) {
        send(KeyDownEvent{std::move(name), held, std::nullopt, false});
    };
    // No cursor item: the folder's menu, at the top left of the view.
    ASSERT_FALSE(w().tab.model.focus());
    key("f10", Modifiers{.shift = true});
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu_rows(), kFullMenu);
    const Bounds<float> body = bounds("file-view-body");
    EXPECT_EQ(menu()->anchor, (Point<float>{body.origin.x + 16, body.origin.y + 16}));
    key("down");
    EXPECT_EQ(menu()->highlighted, 0u);
    key("enter");
    EXPECT_FALSE(w().modal->holds_menu());
    // The folder is made in the background; once the folder's model holds it, it is
    // selected alone with its name field open, and the sorted rows show it a moment later.
    // All of that is over before the next steps: their selection, their rows' places and
    // their keys must be theirs alone.
    ASSERT_TRUE(t.run_until([&] { return w().tab.rename_field.has_value() && listing_settled(w().tab); },
                            std::chrono::seconds(30)));
    std::size_t folders = 0;
    for (const auto& entry : stdfs::directory_iterator(folder)) folders += entry.is_directory();
    EXPECT_EQ(folders, 2u) << "Enter ran New Folder";

    // The cursor's item: its menu at its row, for the selection it is part of.
    change([](QuillonWindow& win, WindowCx&) {
        *win.modal = {};
        win.tab.rename_field.reset();
        win.tab.model.clear_selection();
        const std::vector<std::string> two = {"a.txt", "c.txt"};
        win.tab.model.select_names(two);
    });
    host().focus(w().focus);
    ASSERT_EQ(w().tab.model.focus(), std::optional<std::string>("c.txt"));
    Bounds<float> item{};
    for (std::size_t i = 0; i < 16; ++i)
        if (const FoundElement* f = host().frame().find(ElementId("row", i)); f && f->accessible_name == "c.txt")
            item = f->bounds;
    key("menu");
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu_rows().front(), "Open");
    const std::vector<std::string> rows = menu_rows();
    EXPECT_TRUE(std::ranges::any_of(rows, [](const std::string& r) { return r.starts_with("Delete 2 items"); }))
        << "both selected items";
    EXPECT_EQ(menu()->anchor, window::commands::keyboard_menu_point(item));
    EXPECT_EQ(menu()->anchor, (Point<float>{item.origin.x + 24, item.origin.y + item.size.height}));
    EXPECT_EQ(selection(), (std::vector<std::string>{"a.txt", "c.txt"}));
    key("down");
    key("down");
    EXPECT_EQ(menu()->highlighted, 1u);
    key("escape");
    EXPECT_FALSE(w().modal->holds_menu());
    // With a modifier the keys are not the menu's.
    key("menu", Modifiers{.ctrl = true});
    EXPECT_FALSE(w().modal->holds_menu());
}

// ---- Clicks.

class RowClicks : public RowMenus {
protected:
    void SetUp() override {
        RowMenus::SetUp();
        write_file(folder / "run.sh", "#!/bin/sh\nexit 0\n");
        stdfs::permissions(folder / "run.sh", stdfs::perms::owner_all);
        // One heading per initial: headings stand between the files.
        change([](QuillonWindow& win, WindowCx&) {
            settings::ViewOptions options = win.view_options;
            options.group_mode = GroupMode::initial;
            window::panes::set_sort_order(win, options, "");
            scan::rescan_folder(win);
        });
        ASSERT_TRUE(t.run_until(
            [&] {
                const auto& rows = w().tab.shown_listing.rows;
                return !w().tab.scanning && rows && !rows->empty() &&
                       rows->front().kind == scan::DisplayRow::Kind::group_heading &&
                       scan::find_row_by_name(w().tab.shown_listing, "run.sh");
            },
            std::chrono::seconds(30)));
        frame();
    }
    // Selects `names` one by one with Ctrl, as clicks would: the last one is the anchor.
    void select(const std::vector<std::string>& names) {
        change([&](QuillonWindow& win, WindowCx&) {
            win.tab.model.clear_selection();
            for (const std::string& name : names) win.tab.model.toggle_selected(name);
        });
    }
    void click_row(const std::string& name, Modifiers held, int clicks = 1) {
        const Point<float> at = row(name);
        for (int count = 1; count <= clicks; ++count) {
            send(MouseDownEvent{MouseButton::Left, at, held, count});
            send(MouseUpEvent{MouseButton::Left, at, held, count});
        }
    }
    // A click made by the keyboard, as the framework hands it to the row.
    void keyboard_click(const std::string& name, Modifiers held, int clicks = 1) {
        const bool is_folder = name == "Sub";
        change([&](QuillonWindow& win, WindowCx& cx) {
            ui::file_list::row_click(win, name, is_folder, ClickEvent{MouseButton::Left, {}, held, clicks, true},
                                     host(), cx);
        });
    }
    // Back to one tab on the fixture folder, with no dialog.
    [[nodiscard]] ::testing::AssertionResult reset() {
        change([&](QuillonWindow& win, WindowCx&) {
            win.modal->clear();
            while (win.panes[0].tabs.size() > 1)
                (void)browse::close_tab(app::window::hosts::browse_host(win).ref(), win.panes[0].tabs.back());
            if (win.tab.folder != folder) scan::navigate_to(win, folder);
        });
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "reset: the wait did not end in 30 s";
        frame();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(RowClicks, TheKeysHeldChooseHowAClickSelectsAndAKeyboardClickSelectsTheRowAlone) {
    const Modifiers ctrl{.ctrl = true};
    const Modifiers shift{.shift = true};
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        Names before;  // the last is the anchor
        std::string clicked;
        Modifiers held;
        bool keyboard;
        Names after;
        std::optional<std::string> anchor;
    } cases[] = {
        {"plain", {"b.txt", "c.txt"}, "a.txt", {}, false, {"a.txt"}, "a.txt"},
        {"ctrl on a selected row", {"b.txt", "c.txt"}, "c.txt", ctrl, false, {"b.txt"}, std::nullopt},
        {"ctrl on another row", {"b.txt"}, "d.txt", ctrl, false, {"b.txt", "d.txt"}, "d.txt"},
        {"ctrl and shift toggle",
         {"b.txt"},
         "d.txt",
         {.ctrl = true, .shift = true},
         false,
         {"b.txt", "d.txt"},
         "d.txt"},
        {"shift without an anchor", {}, "c.txt", shift, false, {"c.txt"}, "c.txt"},
        {"shift above the anchor", {"d.txt"}, "b.txt", shift, false, {"b.txt", "c.txt", "d.txt"}, "d.txt"},
        {"shift below the anchor", {"a.txt"}, "c.txt", shift, false, {"a.txt", "b.txt", "c.txt"}, "a.txt"},
        {"keyboard with ctrl", {"b.txt", "c.txt"}, "c.txt", ctrl, true, {"c.txt"}, "c.txt"},
        {"keyboard with shift", {"a.txt"}, "c.txt", shift, true, {"c.txt"}, "c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.before);
        if (c.keyboard)
            keyboard_click(c.clicked, c.held);
        else
            click_row(c.clicked, c.held);
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(w().tab.model.anchor(), c.anchor);
        EXPECT_EQ(w().tab.folder, folder);
    }
}

TEST_F(RowClicks, AClickOnARowLetsTheKeysTypeIntoTheList) {
    // The search field held the keyboard before the click.
    change([&](QuillonWindow& win, WindowCx&) { host().focus(t.app().read(win.search_field->input).focus_handle); });
    click_row("b.txt", {});
    EXPECT_EQ(host().focused(), w().focus.id());
    ASSERT_TRUE(t.platform().text_input(main_window.id()).has_value()) << "keys turn into text for the list";

    send(KeyDownEvent{"c", {}, std::string("c")});
    EXPECT_EQ(w().tab.query, "c");
    EXPECT_TRUE(w().tab.query_typed_in_list);
    // Text an input method commits apart from a key is typed into the list too.
    send(TextInputEvent{".t"});
    EXPECT_EQ(w().tab.query, "c.t");
}

TEST_F(RowClicks, AClickOnAGroupHeadingSelectsNothing) {
    select({"b.txt"});
    // The heading of "c.txt" stands right above its row.
    const Bounds<float> below = bounds(ElementId("row", *scan::find_row_by_name(w().tab.shown_listing, "c.txt")));
    const Point<float> heading{below.origin.x + below.size.width / 2, below.origin.y - below.size.height / 2};
    for (Modifiers held : {Modifiers{}, Modifiers{.ctrl = true}, Modifiers{.shift = true}}) {
        press(MouseButton::Left, heading, held);
        EXPECT_EQ(selection(), (std::vector<std::string>{"b.txt"}));
    }
}

TEST_F(RowClicks, ADoubleClickOpensTheRowAndWithCtrlAFolderOpensInANewTab) {
    enum class Opened { entered, new_tab, asked_to_run, nothing };
    const struct {
        const char* what;
        std::string name;
        Modifiers held;
        bool keyboard;
        Opened opened;
    } cases[] = {
        {"plain on a folder", "Sub", {}, false, Opened::entered},
        {"shift on a folder", "Sub", {.shift = true}, false, Opened::entered},
        {"ctrl on a folder", "Sub", {.ctrl = true}, false, Opened::new_tab},
        {"plain on a file", "run.sh", {}, false, Opened::asked_to_run},
        {"ctrl on a file", "run.sh", {.ctrl = true}, false, Opened::asked_to_run},
        {"keyboard on a folder", "Sub", {}, true, Opened::nothing},
        {"keyboard on a file", "run.sh", {}, true, Opened::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reset());
        if (c.keyboard)
            keyboard_click(c.name, c.held, 2);
        else
            click_row(c.name, c.held, 2);
        const auto* asked = w().modal->get<window::RunProgram>();
        switch (c.opened) {
            case Opened::entered:
                EXPECT_EQ(w().tab.folder, folder / "Sub");
                EXPECT_EQ(w().panes[0].tabs.size(), 1u);
                break;
            case Opened::new_tab:
                EXPECT_EQ(w().tab.folder, folder / "Sub");
                ASSERT_EQ(w().panes[0].tabs.size(), 2u);
                EXPECT_EQ(w().other_tabs.front().folder, folder) << "the first tab stays where it was";
                break;
            case Opened::asked_to_run:
                ASSERT_NE(asked, nullptr);
                EXPECT_EQ(asked->path, folder / "run.sh");
                EXPECT_EQ(w().tab.folder, folder);
                EXPECT_EQ(w().panes[0].tabs.size(), 1u);
                break;
            case Opened::nothing:
                EXPECT_TRUE(w().modal->empty());
                EXPECT_EQ(w().tab.folder, folder);
                EXPECT_EQ(w().panes[0].tabs.size(), 1u);
                EXPECT_EQ(selection(), (std::vector<std::string>{c.name}));
                break;
        }
    }
}

// ---- Drops and the middle click.

TEST_F(RowMenus, ItemsDroppedOnAFolderRowGoIntoItAndEndTheHover) {
    // Dragged from the list onto the folder's row: moved, on the same drive.
    const Point<float> from = row("a.txt");
    const Point<float> to = row("Sub");
    send(MouseDownEvent{MouseButton::Left, from, {}, 1});
    send(MouseMoveEvent{{from.x + 10, from.y}, MouseButton::Left, {}});
    send(MouseMoveEvent{to, MouseButton::Left, {}});
    ASSERT_TRUE(w().files->drag.spring.current) << "the row is hovered";
    send(MouseUpEvent{MouseButton::Left, to, {}, 1});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Moving a.txt to Sub"}));
    EXPECT_FALSE(w().files->drag.spring.current);

    // Files from another program reach the same rule: these cannot be read, so they are copied.
    send(FileDropEvent{to, {work() / "x.txt", work() / "y.txt"}, {}});
    EXPECT_EQ(job_labels(), (std::vector<std::string>{"Copying 2 items to Sub", "Moving a.txt to Sub"}));

    // The copy-list pill takes the dropped items in one call (a.txt went into Sub).
    logs.clear();
    change([&](QuillonWindow& win, WindowCx&) {
        ui::file_list::drop_on_copy_list_pill(win, {folder / "b.txt", folder / "c.txt"});
    });
    EXPECT_EQ(w().files->copy_list.items, (std::vector<stdfs::path>{folder / "b.txt", folder / "c.txt"}));
}

TEST_F(RowMenus, AMiddleClickOnAFolderRowOpensOneNewTabAndNothingElse) {
    ASSERT_EQ(w().panes.size(), 1u);
    const std::size_t tabs = w().panes[0].tabs.size();
    change([](QuillonWindow& win, WindowCx&) { win.tab.model.select_only("a.txt"); });
    press(MouseButton::Middle, row("Sub"));
    EXPECT_EQ(w().panes[0].tabs.size(), tabs + 1);
    EXPECT_EQ(w().tab.folder, folder / "Sub");
    EXPECT_FALSE(w().modal->holds_menu());
    ASSERT_EQ(w().other_tabs.size(), 1u);
    EXPECT_EQ(w().other_tabs.front().model.anchor(), std::optional<std::string>("a.txt"))
        << "the middle release clicks no row";

    change([&](QuillonWindow& win, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), win.panes[0].tabs[0]);
    });
    press(MouseButton::Middle, row("a.txt"));
    EXPECT_EQ(w().panes[0].tabs.size(), tabs + 1) << "files open no tab";
}

}  // namespace
}  // namespace quillon::app::testing
