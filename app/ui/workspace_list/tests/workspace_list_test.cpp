// The rows of a workspace shown in a pane and what their elements do: the row order as
// tables, and in a main window on the test platform with real files, a small view that
// draws the active tab's workspace rows with a plain item row and the view's listener
// bodies attached by element id, the way the view's own drawing attaches them.
#include "app/ui/workspace_list/workspace_list.h"
#include "app/places/workspaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspace_view.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/ui/results_list/results_list.h"
#include "app/ui/workspace_list/workspace_actions.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::ui::workspace_list {
namespace {

namespace stdfs = std::filesystem;
using namespace quillon::uikit;
using app::window::QuillonWindow;
using places::Heading;
using places::Item;
using places::WorkspaceRow;

// ---- Row order.

browse::virtual_views::PathDetails entry(std::string path, std::string parent, std::string label,
                                         bool missing = false) {
    // Only the fields the row order reads are filled in. The parent decides which entries share a
    // group, and the label is the text its heading shows and sorts by. The root "/" has an empty
    // file name, so its name comes out empty too.
    browse::virtual_views::PathDetails d;
    d.path = path;
    d.name = stdfs::path(path).filename().string();
    d.parent = parent;
    d.parent_label = label;
    d.missing = missing;
    return d;
}

WorkspaceRow head(std::string label, std::uint64_t count) {
    return Heading{std::move(label), count};
}
// The index is a position in the entries, not in the rows, so item(2) still means the third entry
// after grouping has moved it elsewhere.
WorkspaceRow item(std::uint64_t index) {
    return Item{index};
}

TEST(WorkspaceRows, ListOrderOrOneHeadingPerParentFolder) {
    struct Case {
        const char* what;
        std::vector<browse::virtual_views::PathDetails> entries;
        std::vector<WorkspaceRow> grouped;
    };
    // Expected rows for grouped mode. In the "/ sorts before ~" case the labels are "/mnt/data",
    // "~" and "~/Music", and '/' comes before '~' in byte order, so entry 2 leads. Sorting by
    // parent path would have put "/h" first. Inside "~/Music" entries 0 and 3 keep their list
    // order, although entries 1 and 2 stood between them.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one folder",
         {entry("/w/c", "/w", "/w"), entry("/w/a", "/w", "/w"), entry("/w/b", "/w", "/w")},
         {head("/w", 3), item(0), item(1), item(2)}},
        {"/ sorts before ~, and the home folder before its folders",
         {entry("/h/Music/a", "/h/Music", "~/Music"), entry("/h/x", "/h", "~"),
          entry("/mnt/data/b", "/mnt/data", "/mnt/data"), entry("/h/Music/c", "/h/Music", "~/Music")},
         {head("/mnt/data", 1), item(2), head("~", 1), item(1), head("~/Music", 2), item(0), item(3)}},
        {"labels equal but for case stay two groups, the smaller parent first",
         {entry("/h/music/a", "/h/music", "~/music"), entry("/h/Music/b", "/h/Music", "~/Music")},
         {head("~/Music", 1), item(1), head("~/music", 1), item(0)}},
        {"the root under an empty heading",
         {entry("/a/x", "/a", "/a"), entry("/", "", "")},
         {head("", 1), item(1), head("/a", 1), item(0)}},
        {"a missing item keeps its place and its count",
         {entry("/a/x", "/a", "/a"), entry("/b/y", "/b", "/b", true), entry("/a/z", "/a", "/a", true)},
         {head("/a", 2), item(0), item(2), head("/b", 1), item(1)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(places::workspace_content_rows(c.entries, true), c.grouped) << c.what;
        // Without grouping the same entries give one item each, in list order and with no heading,
        // so every case checks both modes and needs a table only for the grouped one.
        std::vector<WorkspaceRow> plain;
        for (std::size_t i = 0; i < c.entries.size(); ++i) plain.push_back(item(i));
        EXPECT_EQ(places::workspace_content_rows(c.entries, false), plain) << c.what;
    }
}

TEST(WorkspaceRows, OnlyPresentItemsInViewAskForTagsAndOnlyFoldersAndPicturesForThumbnails) {
    std::vector<browse::virtual_views::PathDetails> entries = {
        entry("/w/a.JPG", "/w", "/w"),          entry("/w/a.txt", "/w", "/w"),      entry("/w/sub", "/w", "/w"),
        entry("/w/gone.png", "/w", "/w", true), entry("/w/gone", "/w", "/w", true),
    };
    // Entry 2 is a folder that exists and entry 4 a folder that is gone. The pair shows that being
    // missing outweighs being a folder.
    entries[2].is_dir = true;
    entries[4].is_dir = true;
    const std::vector<WorkspaceRow> rows = places::workspace_content_rows(entries, true);

    // All five entries share one parent, so there are six rows: the heading at 0 and items 0 to 4
    // at rows 1 to 5. An end of 100 runs past them and must be cut to the row count.
    const VisibleRequests all = visible_item_requests(rows, 0, 100, entries);
    EXPECT_EQ(all.tags, (std::vector<stdfs::path>{"/w/a.JPG", "/w/a.txt", "/w/sub"}));
    // The second value of a request says whether the path is a folder. The upper-case JPG counts
    // as a picture, the text file asks for nothing, and "gone.png" is left out because it is
    // missing.
    EXPECT_EQ(all.thumbnails,
              (std::vector<browse::thumbnails::ThumbnailRequest>{{"/w/a.JPG", false}, {"/w/sub", true}}));
    // The heading and rows out of range ask nothing.
    const VisibleRequests part = visible_item_requests(rows, 0, 2, entries);
    // Rows 0 to 2 with the end excluded are the heading and item 0. Were the end included,
    // "/w/a.txt" at row 2 would be asked for as well.
    EXPECT_EQ(part.tags, (std::vector<stdfs::path>{"/w/a.JPG"}));
    // Rows 3 to 5 name entries 2 to 4, but only the first two entries are passed. Rows can be out
    // of step with a shorter list of entries, and such indices must be skipped rather than read.
    EXPECT_TRUE(
        visible_item_requests(rows, 3, 100, std::span<const browse::virtual_views::PathDetails>(entries).first(2))
            .tags.empty());
}

TEST(WorkspaceRows, ItemCountsAreGroupedAndAlwaysSayItems) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(item_count_text(catalog, 1), "1 item");
    EXPECT_EQ(item_count_text(catalog, 0), "0 items");
    // The count is written with a comma between thousands, so 12500 reads "12,500".
    EXPECT_EQ(item_count_text(catalog, 12500), "12,500 items");
}

// ---- In a window.

constexpr float kRow = 16;

// Root of a second window that draws the main window's active tab. It holds no copy of the tab:
// each drawing reads the main window's state through the handle, and the listeners attached here
// act on that same state.
struct DrawnView {
    Handle<QuillonWindow> main;
    // The listeners take this id when they are built, so a change reaches them only with the next
    // drawing.
    std::uint64_t workspace = 0;
    // One flag for each item row built in the latest drawing of the entries, in the order drawn.
    // It records the hover argument the row was given, which lets a test see a pause without
    // comparing colours.
    std::vector<bool> hover_flags;
    bool on = false;

    Element render(Window& window, Ctx<DrawnView>&) {
        // Drawing runs inside an update of the main window's entity, because the listener
        // factories need its context. The window passed on is still this view's own, so pointer
        // and layout come from here.
        return window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) { return draw(w, window, cx); });
    }

    Element draw(QuillonWindow& w, Window& window, WindowCx& cx) {
        Box root;
        root.id("test-root").size_full().flex_col();
        const PillColours colours{rgb8(0x3D6B55), rgb8(0x686053), rgb8(0xE3E0DA)};
        root.child(header_pill("ws-group", fs::Icon::Folder, "Group by folder",
                               w.settings.workspace_group == settings::WorkspaceGroup::folder, colours)
                       .on_click(toggle_workspace_group(cx, w.tab.id)));
        root.child(
            header_pill("ws-add", fs::Icon::Plus, "Add…", false, colours).on_click(click_workspace_add(cx, workspace)));
        // The area accepts two kinds of drop: items dragged inside the app and paths coming from
        // outside it. The rows are its children, so a drop over a row is still taken by the area.
        Box area;
        area.id("results-area")
            .flex_col()
            .w(px(300))
            .on_drop<scan::DraggedItems>(drop_items_on_workspace(cx, workspace))
            .on_drop<ExternalPaths>(drop_files_on_workspace(cx, workspace));
        const auto fields = w.browse->virtual_view_fields.find(w.tab.id);
        // The record may not exist yet, and its details stay empty until the entries have been
        // read. Until both are there, only the pills and an empty area are drawn.
        if (fields != w.browse->virtual_view_fields.end() && fields->second.view_details) {
            const auto& entries = *fields->second.view_details;
            const auto rows =
                places::workspace_content_rows(entries, w.settings.workspace_group == settings::WorkspaceGroup::folder);
            // Cleared before the rows are built, so that flags do not pile up from one drawing to
            // the next.
            hover_flags.clear();
            const std::uint64_t id = workspace;
            auto plain_row = [this, id](QuillonWindow& win, std::size_t index, const ListColours&, bool hover, Window&,
                                        WindowCx& wcx) -> std::optional<Element> {
                const auto hits = win.tab.search.hits;
                // The index points into the tab's hits, while the rows were made from the view's
                // details. If the hits are absent or shorter, no element is returned instead of
                // reading past their end.
                if (!hits || index >= hits->size()) return std::nullopt;
                hover_flags.push_back(hover);
                const stdfs::path path = (*hits)[index].path;
                // Whether the item is missing is settled when the row is built and handed to the
                // click listener. A file deleted later counts as present until the view is
                // reloaded and drawn again.
                const bool missing = win.browse->virtual_view_fields[win.tab.id].is_missing(path);
                Box row;
                // The id carries the entry index, so a row keeps its id when grouping moves it.
                // The chip covers x 0 to 20 and the remove button 20 to 40 of a row 300 wide, so a
                // click on the row's middle at 150 lands on neither of them.
                row.id(ElementId("ws-item", index))
                    .h(px(kRow))
                    .w(px(300))
                    .flex_row()
                    .shrink(0)
                    .on_click(click_workspace_item(wcx, win.tab.id, index, missing))
                    .child(Box()
                               .id(ElementId("ws-chip", index))
                               .w(px(20))
                               .h(px(kRow))
                               .on_click(reveal_workspace_item(wcx, path)))
                    .child(Box()
                               .id(ElementId("ws-remove", index))
                               .w(px(20))
                               .h(px(kRow))
                               .on_click(take_item_out_of_workspace(wcx, path, id)));
                return Element(std::move(row));
            };
            const ListColours list_colours{settings::theme_palette(w.theme), rgb8(0x686053)};
            // The full range of rows is asked for, whatever the scroll offset, so tests can find
            // any row by its id.
            for (Element& e :
                 workspace_list_rows(w, w.tab, *w.browse, 0, rows.size(), rows, list_colours, window, cx, plain_row))
                area.child(std::move(e));
        }
        root.child(std::move(area));
        return Element(std::move(root));
    }
};

Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Opens two windows: the real main window, which owns the state, and the view, which draws the
// rows and receives the input. Tests change the first through act(), send events to the second,
// and read both back after a frame.
class WorkspaceViewRows : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Installed before either window opens, so both lay out their text with it.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        main_window = open();
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The workspace id starts at 0 because none exists yet; show() fills it in.
        auto opened = t.app().open_window<DrawnView>({.title = "view", .size = {400, 1200}}, [this](Window&, App& app) {
            return app.create<DrawnView>([this](Ctx<DrawnView>&) { return DrawnView{main, 0, {}, false}; });
        });
        view = opened->id();
        view_entity = *AnyWindowHandle(view).root<DrawnView>(t.app());
        t.run_until_parked();
    }

    // Runs a change in the main window's context and then draws the view. The explicit frame
    // matters because the rows are in another window, and assertions read that window's last
    // frame.
    void act(const std::function<void(QuillonWindow&, Window&, WindowCx&)>& fn) {
        main_window.update(t.app(), [&](QuillonWindow& w, Window& ui, WindowCx& cx) { fn(w, ui, cx); });
        frame();
    }
    void frame() {
        t.app().window(view)->request_frame();
        t.run_until_parked();
    }

    // A workspace of the items, shown in the active tab once its entries are read.
    std::uint64_t show(const std::string& name, std::vector<stdfs::path> items) {
        std::uint64_t id = 0;
        act([&](QuillonWindow& w, Window&, WindowCx& cx) {
            // The list is edited as a copy and then stored whole. Storing has to come before
            // opening, since opening looks the workspace up by its id.
            places::WorkspaceList next = places::workspace_list();
            id = *places::push_workspace(next, name);
            next.find(id)->items = std::move(items);
            places::store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next), "made");
            places::open_workspace(app::window::hosts::places_host(w, cx).ref(), id);
        });
        // The act() above has already drawn a frame with the previous id. The view learns the new
        // one here, and the frame at the end of this method rebuilds the add, drop and remove
        // listeners with it.
        t.app().update(view_entity, [&](DrawnView& v, Ctx<DrawnView>&) { v.workspace = id; });
        // Waits for the record to exist, its loading to end and its details to be present. A
        // timeout throws because the fatal gtest assertions cannot be used in a function that
        // returns a value.
        if (!t.run_until(
                [&] {
                    const auto found = w().browse->virtual_view_fields.find(w().tab.id);
                    return found != w().browse->virtual_view_fields.end() && !found->second.virtual_view_loading &&
                           found->second.view_details;
                },
                std::chrono::seconds(30)))
            throw std::runtime_error("the workspace " + name + " did not load in 30 s");
        frame();
        return id;
    }

    // Lets a reload of the active tab's view finish and draws it.
    [[nodiscard]] ::testing::AssertionResult settle() {
        // Looser than the wait in show(): a tab that no longer has a record also counts as
        // finished, and details are not required.
        if (!t.run_until(
                [&] {
                    const auto found = w().browse->virtual_view_fields.find(w().tab.id);
                    return found == w().browse->virtual_view_fields.end() || !found->second.virtual_view_loading;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "settle: the wait did not end in 30 s";
        frame();
        return ::testing::AssertionSuccess();
    }

    const QuillonWindow& w() { return t.app().read(main); }
    const DrawnView& v() { return t.app().read(view_entity); }
    const places::Workspace& ws(std::uint64_t id) { return *places::workspace_list().find(id); }

    // Looks in the view's latest frame and gives null when no such element was drawn. Look an
    // element up again after anything that draws.
    const FoundElement* find(const ElementId& id) { return t.app().window(view)->frame().find(id); }
    void send(const InputEvent& event) {
        t.platform().input(view, event);
        t.run_until_parked();
        frame();
    }
    // A count of 2 sends a single press and release marked as the second of a double click, with
    // no single click before it.
    void click(const ElementId& id, int count = 1) {
        const FoundElement* found = find(id);
        if (!found) throw std::runtime_error("no element " + id.name);
        // The point is worked out before the first event, because send() draws a new frame and the
        // found element belongs to the old one.
        const Point<float> p = middle(found->bounds);
        send(MouseDownEvent{MouseButton::Left, p, {}, count});
        send(MouseUpEvent{MouseButton::Left, p, {}, count});
    }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view;
    Handle<DrawnView> view_entity;
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(WorkspaceViewRows, GroupingTwiceGoesBackToListOrderUnselectedAtTheTopAndSavesEachTime) {
    stdfs::create_directories(work() / "b");
    for (const char* name : {"b/1.txt", "2.txt", "b/3.txt"}) testing::write_file(work() / name, "x");
    // Entries 0 and 2 lie in "b" and entry 1 in its parent, so list order and grouped order differ
    // and a wrong order shows.
    show("Mixed", {work() / "b/1.txt", work() / "2.txt", work() / "b/3.txt"});
    const auto entries_before = w().browse->virtual_view_fields.at(w().tab.id).view_details;
    ASSERT_TRUE(find(ElementId("ws-item", 2)));
    EXPECT_FALSE(find(ElementId("ws-heading", 0)));

    // Something has to be selected first, or the later check that grouping clears the selection
    // would pass by itself.
    click(ElementId("ws-item", 2));
    ASSERT_EQ(w().tab.search.selected_hit, 2u);
    click("ws-group");
    EXPECT_EQ(w().settings.workspace_group, settings::WorkspaceGroup::folder);
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.workspace_group,
              settings::WorkspaceGroup::folder);
    EXPECT_FALSE(w().tab.search.selected_hit);
    // work() sorts before work()/b: its one item, then b's two.
    EXPECT_TRUE(find(ElementId("ws-heading", 0)));
    // Heading ids use the row position, unlike item ids. The rows are heading, item 1, heading,
    // item 0, item 2, which puts the headings at 0 and 2.
    EXPECT_TRUE(find(ElementId("ws-heading", 2)));
    EXPECT_LT(find(ElementId("ws-item", 1))->bounds.origin.y, find(ElementId("ws-item", 0))->bounds.origin.y);

    click(ElementId("ws-item", 0));
    // Moves the list away from the top, so that the return to it on the second toggle can be seen.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(30); });
    click("ws-group");
    EXPECT_EQ(w().settings.workspace_group, settings::WorkspaceGroup::none);
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.workspace_group,
              settings::WorkspaceGroup::none);
    EXPECT_FALSE(w().tab.search.selected_hit);
    // The pane's own list may already have taken the scroll to the top.
    if (const auto pending = w().tab.search.results_scroll.state().pending) {
        EXPECT_EQ(pending->index, 0u);
        EXPECT_EQ(pending->strategy, ScrollStrategy::Top);
    } else {
        EXPECT_EQ(w().tab.search.results_scroll.offset(), 0);
    }
    EXPECT_FALSE(find(ElementId("ws-heading", 0)));
    EXPECT_LT(find(ElementId("ws-item", 0))->bounds.origin.y, find(ElementId("ws-item", 1))->bounds.origin.y);
    EXPECT_EQ(w().browse->virtual_view_fields.at(w().tab.id).view_details, entries_before)
        << "the entries never change";
}

TEST_F(WorkspaceViewRows, ClicksSelectAndDoubleClicksOpenOnlyWhatIsThere) {
    stdfs::create_directories(work() / "folder");
    testing::write_file(work() / "gone.txt", "x");
    const std::uint64_t id = show("Clicks", {work() / "folder", work() / "gone.txt"});
    // The file is removed only after the workspace has loaded, so it takes the refresh below to
    // mark the entry as missing.
    stdfs::remove(work() / "gone.txt");
    act([&](QuillonWindow& win, Window&, WindowCx& cx) {
        places::refresh_workspace_views(app::window::hosts::places_host(win, cx).ref());
    });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(w().browse->virtual_view_fields.at(w().tab.id).is_missing(work() / "gone.txt"));

    const stdfs::path shown = w().tab.folder;
    // The double click on the missing item still selects it, but no open command may appear in the
    // log.
    click(ElementId("ws-item", 1), 2);
    EXPECT_EQ(w().tab.search.selected_hit, 1u);
    EXPECT_FALSE(logs.contains("open external", "quillon::commands"));

    // A click the keyboard makes only selects.
    act([&](QuillonWindow& win, Window& ui, WindowCx& cx) {
        // The last value marks the click as made by the keyboard. The count is 2 and the item is
        // an existing folder, so a pointer click would enter it; here the tab must stay where it
        // is.
        select_workspace_item(win, 0, false, ClickEvent{MouseButton::Left, {}, {}, 2, true}, ui, cx);
    });
    EXPECT_EQ(w().tab.search.selected_hit, 0u);
    EXPECT_EQ(w().tab.folder, shown);

    // The chip and the remove button keep their clicks from the row.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.tab.search.selected_hit.reset(); });
    // Makes sure the tab is not already in this folder, since the chip's reveal is recognised
    // below by the tab arriving there.
    ASSERT_NE(w().tab.folder, work());
    click(ElementId("ws-remove", 1));
    // Taking an item out reloads the view. The chip is clicked only after that, on rows drawn from
    // the shortened list.
    ASSERT_TRUE(settle());
    EXPECT_EQ(ws(id).items, (std::vector<stdfs::path>{work() / "folder"}));
    EXPECT_FALSE(w().tab.search.selected_hit);
    click(ElementId("ws-chip", 0));
    EXPECT_FALSE(w().tab.search.selected_hit);
    EXPECT_EQ(w().tab.folder, work()) << "revealed in its folder";
    // Once the folder is listed, the item is selected there.
    ASSERT_TRUE(t.run_until([&] { return !w().tab.search.reveal_name && w().tab.model.selection().contains("folder"); },
                            std::chrono::seconds(30)));
    EXPECT_TRUE(w().tab.model.selection().contains("folder"));
}

TEST_F(WorkspaceViewRows, ADoubleClickOnAFolderEntersIt) {
    stdfs::create_directories(work() / "folder");
    show("Enter", {work() / "folder"});
    click(ElementId("ws-item", 0), 2);
    EXPECT_EQ(w().tab.folder, work() / "folder");
}

TEST_F(WorkspaceViewRows, DroppingTheViewsOwnItemAddsNothingAndSaysSo) {
    testing::write_file(work() / "a.txt", "x");
    const std::uint64_t id = show("Drops", {work() / "a.txt"});
    send(FileDropEvent{middle(find(ElementId("ws-item", 0))->bounds), {work() / "a.txt"}, {}});
    EXPECT_EQ(w().echo(), "Nothing new for Drops. 1 already there");
    EXPECT_EQ(ws(id).items.size(), 1u);
    // "b.txt" was never written to disk, and the drop adds it all the same. The row is looked up
    // again because the first drop drew a new frame.
    send(FileDropEvent{middle(find(ElementId("ws-item", 0))->bounds), {work() / "b.txt"}, {}});
    EXPECT_EQ(ws(id).items, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt"}));
}

TEST_F(WorkspaceViewRows, ScrollingMoreThanHalfAPixelPausesHoverUntilThePointerMovesTwo) {
    testing::write_file(work() / "a.txt", "x");
    show("Hover", {work() / "a.txt"});
    // The flag says whether hover may show at all, not whether the pointer is on the row: it is
    // true although the test has sent no pointer event.
    ASSERT_EQ(v().hover_flags, std::vector<bool>{true});
    const std::uint64_t tab = w().tab.id;

    act([](QuillonWindow& win, Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(0.5f); });
    EXPECT_EQ(v().hover_flags, std::vector<bool>{true}) << "half a pixel keeps hover";

    // Read from the view's window, the one the rows are drawn with. It is the position from which
    // the pointer's movement is measured below.
    const Point<float> pointer = t.app().window(view)->mouse_position();
    // The offset goes from 0.5 to 2, a step of 1.5, which is past the half pixel allowed.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(2.0f); });
    EXPECT_EQ(v().hover_flags, std::vector<bool>{false});
    // Nothing scrolls before this frame, so the pause has to be remembered and not worked out from
    // the latest scroll step alone.
    frame();
    EXPECT_EQ(v().hover_flags, std::vector<bool>{false}) << "paused while the pointer stays";

    act([&](QuillonWindow& win, Window&, WindowCx&) {
        // Moving 1.5 along both axes is about 2.12 in a straight line, yet hover stays paused: the
        // distance is judged for each axis on its own.
        results_list::end_hover_suppression(win, tab, {pointer.x + 1.5f, pointer.y + 1.5f});
    });
    EXPECT_EQ(v().hover_flags, std::vector<bool>{false});
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        // Exactly 2 on one axis is enough, even with no movement on the other.
        results_list::end_hover_suppression(win, tab, {pointer.x, pointer.y + 2});
    });
    EXPECT_EQ(v().hover_flags, std::vector<bool>{true});
}

TEST_F(WorkspaceViewRows, TheGroupPillWhenOnIsInkedAndWashedInItsFirstColour) {
    const auto pill_fill = [&] {
        const FoundElement* pill = find("ws-group");
        // Gives the fill of the pill's first quad, or nothing when the pill is absent or drew no
        // quad. The second case is how an off pill is told apart.
        return pill && !pill->quads.empty() ? std::optional(pill->quads.front().background.solid) : std::nullopt;
    };
    EXPECT_FALSE(pill_fill()) << "off: no background";
    act([](QuillonWindow& win, Window&, WindowCx&) {
        win.settings.workspace_group = settings::WorkspaceGroup::folder;
    });
    ASSERT_TRUE(pill_fill());
    // The wash is the first colour with its red, green and blue kept and its alpha set to 0.12.
    EXPECT_EQ(*pill_fill(), to_hsla(Rgba{rgb8(0x3D6B55).r, rgb8(0x3D6B55).g, rgb8(0x3D6B55).b, 0.12f}));
    std::size_t inked = 0;
    // Icons and glyphs are drawn as single-colour sprites, so counting those in the exact opaque
    // colour measures the ink and leaves out the wash, which is a quad.
    for (const scene::MonochromeSprite& sprite : t.app().window(view)->frame().scene().monochrome_sprites())
        if (sprite.color == to_hsla(rgb8(0x3D6B55))) ++inked;
    EXPECT_GE(inked, 2u) << "the icon and the label";
}

TEST_F(WorkspaceViewRows, AnAddChooserDismissedChangesNothingAndOneAnsweredAdds) {
    testing::write_file(work() / "a.txt", "x");
    const std::uint64_t id = show("Chooser", {work() / "a.txt"});
    // With no answer queued the chooser fails, which shows nothing either.
    click("ws-add");
    ASSERT_EQ(t.platform().path_prompts().size(), 1u);

    // The answer is queued before the prompt is made, so that the prompt finds it waiting. The
    // task is started directly instead of through the pill, and the frame in act() lets it finish
    // before this returns.
    const auto answer_with = [&](PathPromptAnswer answer) {
        t.platform().queue_path_answer(std::move(answer));
        act([&](QuillonWindow&, Window&, WindowCx& cx) {
            App& app = cx.app();
            add_prompt_task(app, cx.weak_handle(), id, app.prompt_for_paths({})).start_on(app.foreground()).detach();
        });
    };
    const std::string before = w().echo();
    // Three answers that must change nothing: a chooser closed without a choice, one that failed
    // with an error, and one confirmed with no paths.
    answer_with(std::optional<std::vector<stdfs::path>>());
    answer_with(std::unexpected(std::string("no chooser")));
    answer_with(std::vector<stdfs::path>{});
    EXPECT_EQ(w().echo(), before);
    EXPECT_EQ(ws(id).items.size(), 1u);

    answer_with(std::vector<stdfs::path>{work() / "b.txt", work() / "c.txt"});
    // One item from the start plus the two chosen makes three; neither new path exists on disk.
    EXPECT_EQ(ws(id).items.size(), 3u);
    EXPECT_EQ(w().echo(), "Added 2 to Chooser");
}

}  // namespace
}  // namespace quillon::app::ui::workspace_list
