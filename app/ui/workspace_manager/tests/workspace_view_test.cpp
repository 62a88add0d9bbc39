// The workspace view in a main window on the test platform: workspaces kept in state.toml
// under a temporary home, over a tree of files of known sizes, a folder, a removed item
// and a dangling link; the view drawn in the pane as the program draws it, clicked,
// hovered, dragged onto and dropped on by element id, with the Add… chooser answered from
// the platform's queue. The summary and the size texts also as tables.
#include "app/ui/workspace_manager/view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/search/search.h"
#include "app/settings/format.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/state_file.h"
#include "app/settings/theme.h"
#include "app/ui/footer/status_line.h"
#include "app/ui/workspace_manager/item_row.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "recording_text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "workspace_window.h"

namespace quillon::app::ui::workspace_manager {
namespace {

namespace stdfs = std::filesystem;
using app::testing::P;
using app::window::QuillonWindow;
using uikit::ElementId;
using uikit::MouseButton;

// Builds the details of one item under /w by hand, so the summary and size texts can be tried
// without touching the disk. A size of nullopt stands for a size that is not known, as for
// folders. A folder can also be missing, since the two flags are set independently.
browse::virtual_views::PathDetails entry(std::string name, std::optional<std::uint64_t> size, bool folder = false,
                                         bool missing = false) {
    browse::virtual_views::PathDetails d;
    // The path is put together from the name before the name is moved into its own field; the
    // other way round it would be built from a moved-from string.
    d.path = "/w/" + name;
    d.name = std::move(name);
    d.parent = "/w";
    d.parent_label = "/w";
    d.parent_name = "w";
    d.size = size;
    d.is_dir = folder;
    d.missing = missing;
    return d;
}

// The summary is a count, then the sum of the known sizes, then the number of missing items,
// joined by middle dots. Each row of the table gives the entries and the exact text expected, and
// the case's description is printed on failure.
TEST(WorkspaceSummary, CountsSizesFoldersAndMissingItems) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    // These are 1234 existing folders without sizes, so the summary is the bare count and shows
    // that it has no thousands separator.
    const std::vector<browse::virtual_views::PathDetails> many(1234, entry("f", std::nullopt, true));
    struct Case {
        const char* what;
        std::vector<browse::virtual_views::PathDetails> entries;
        std::string summary;
    };
    // A total of 0 bytes gives no size part, as in "one". With 1536 bytes and an existing folder
    // the text is 1536 / 1024 = 1.5 KiB and "and folders"; the same folder marked missing loses
    // those words and is counted as not found instead. In the last case two missing files and a
    // missing folder make 3 not found, while the count still covers all 4.
    const std::vector<Case> cases = {
        {"nothing", {}, "Nothing in it yet"},
        {"one", {entry("a", 0)}, "1 item"},
        {"no group separator", many, "1234 items"},
        {"a file and an existing folder",
         {entry("a", 1536), entry("f", std::nullopt, true)},
         "2 items \u00B7 1.5 KiB and folders"},
        {"only folders: no size part", {entry("f", std::nullopt, true), entry("g", std::nullopt, true)}, "2 items"},
        {"a missing folder is no folder",
         {entry("a", 1536), entry("f", std::nullopt, true, true)},
         "2 items \u00B7 1.5 KiB \u00B7 1 not found"},
        {"missing items last",
         {entry("a", 100), entry("b", std::nullopt, false, true), entry("c", std::nullopt, false, true),
          entry("d", std::nullopt, true, true)},
         "4 items \u00B7 100 B \u00B7 3 not found"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary_of(catalog, c.entries), c.summary) << c.what;
}

// The count inside a folder follows other rules than the workspace summary: thousands are grouped,
// and 0 reads "0 items". The counting limit itself reads "10k+ items" while 10000 reads "10,000
// items", so a full count and a stopped one stay distinguishable.
TEST(WorkspaceSummary, FolderCountsSayOneItemAndGroupThousands) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(folder_count_text(catalog, 1), "1 item");
    EXPECT_EQ(folder_count_text(catalog, 0), "0 items");
    EXPECT_EQ(folder_count_text(catalog, 3), "3 items");
    EXPECT_EQ(folder_count_text(catalog, 10000), "10,000 items");
    EXPECT_EQ(folder_count_text(catalog, browse::thumbnails::kItemCountLimit), "10k+ items")
        << "the count stopped there";
}

// ---- In a main window.

using app::testing::inside;
using app::testing::middle;

// Adds the files these tests rely on and the two helpers most of them start from: show stores and
// opens a workspace, and settle waits until its items are gathered and draws them. Changes to the
// window's state go through act.
class WorkspaceView : public app::testing::WorkspaceWindow {
protected:
    // The sizes matter to the expected texts: notes.md is 1536 bytes, which reads 1.5 KiB,
    // empty.txt is a known size of 0, Projects holds three files and One holds one. Tests that
    // need a missing item remove gone.txt themselves.
    void prepare() override {
        app::testing::write_file(docs() / "notes.md", std::string(1536, 'n'));
        app::testing::write_file(docs() / "empty.txt", "");
        for (const char* name : {"a", "b", "c"}) app::testing::write_file(home() / "Projects" / name, "x");
        stdfs::create_directories(home() / "One");
        app::testing::write_file(home() / "One/only", "x");
        app::testing::write_file(home() / "gone.txt", "x");
        // Nothing creates the target, so the link exists while following it fails. Its own size is
        // the length of the target's path.
        stdfs::create_symlink(home() / "nowhere", home() / "dangling");
    }

    stdfs::path docs() const { return home() / "Documents"; }
    // Lets the active tab's view finish gathering, then draws it.
    [[nodiscard]] ::testing::AssertionResult settle() {
        // The tab's entry is looked up afresh on every poll, because it may not exist at first. It
        // counts as ready when it is no longer loading and its details are set; one without the
        // other is not enough.
        if (!t.run_until(
                [&] {
                    const auto found = w().browse->virtual_view_fields.find(w().tab.id);
                    return found != w().browse->virtual_view_fields.end() && !found->second.virtual_view_loading &&
                           found->second.view_details;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "settle: the wait did not end in 30 s";
        frame();
        return ::testing::AssertionSuccess();
    }

    // A workspace of the items, shown in the active tab.
    std::uint64_t show(const std::string& name, std::vector<stdfs::path> items) {
        // Edits its own list value, stores it whole, and then opens the workspace by id, so the
        // store has to come before the open. The id is filled in inside act and returned for later
        // lookups.
        std::uint64_t id = 0;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            places::WorkspaceList next = places::workspace_list();
            id = *places::push_workspace(next, name);
            next.find(id)->items = std::move(items);
            places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "made");
            places::open_workspace(app::window::hosts::places_host(win, cx).ref(), id);
        });
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // an id, so a failed wait is thrown and ends the test that way.
        if (::testing::AssertionResult settled = settle(); !settled) throw std::runtime_error(settled.message());
        return id;
    }
    // The id must be in the current list, as the lookup is dereferenced without a check.
    const places::Workspace& ws(std::uint64_t id) { return *places::workspace_list().find(id); }
};

// An empty workspace that has finished gathering shows a card with its own add button in place of
// the list. While it is gathering, neither the card nor the list is there, so the card does not
// appear before it is known that there is nothing to show.
TEST_F(WorkspaceView, AnEmptyWorkspaceShowsTheCardAndGatheringShowsNothing) {
    const std::uint64_t id = show("Empty", {});
    EXPECT_EQ(name_of("workspace-title"), "Empty");
    EXPECT_EQ(name_of("workspace-summary"), "Nothing in it yet");
    ASSERT_TRUE(find("results-empty"));
    EXPECT_TRUE(text->family_of.contains("Nothing in this workspace yet"));
    EXPECT_EQ(text->weight_of["Nothing in this workspace yet"], 600);
    EXPECT_TRUE(find("ws-empty-add"));
    EXPECT_FALSE(find("results"));

    // Still gathering, with nothing arrived: a blank body under an empty summary.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Setting the flag alone is enough: the details gathered by show are still the empty list,
        // yet the summary changes from "Nothing in it yet" to an empty text. The title stays,
        // since it does not depend on the gathering.
        win.browse->virtual_view_fields[win.tab.id].virtual_view_loading = true;
    });
    EXPECT_EQ(workspace_summary(w()), "");
    EXPECT_EQ(name_of("workspace-summary"), "");
    EXPECT_FALSE(find("results-empty"));
    EXPECT_FALSE(find("results"));
    EXPECT_TRUE(find("workspace-title"));
    (void)id;
}

// With items, the status line repeats the header's summary and adds the place; 1536 + 0 bytes give
// 1.5 KiB. An empty workspace reads "0 results" here, not the header's "Nothing in it yet".
TEST_F(WorkspaceView, TheStatusLineGivesTheSummaryOrNoResults) {
    app::window::ResultBar bar;
    show("Work", {docs() / "notes.md", docs() / "empty.txt"});
    EXPECT_EQ(footer::search_status_line(w(), bar), "2 items \u00B7 1.5 KiB \u00B7 Local");
    show("Empty", {});
    EXPECT_EQ(footer::search_status_line(w(), bar), "0 results \u00B7 Local");
}

TEST_F(WorkspaceView, TheHeaderNamesTheWorkspaceAndSumsItsItems) {
    // Removed before the workspace is shown, so that the gathering already finds it gone.
    stdfs::remove(home() / "gone.txt");
    // One item of each kind: a file, a folder, a removed file and a dangling link. The link adds
    // the length of its target path to the 1536 bytes of notes.md, and that length depends on the
    // temporary home, so the expected size is computed and formatted rather than written out.
    show("Work", {docs() / "notes.md", home() / "Projects", home() / "gone.txt", home() / "dangling"});
    EXPECT_EQ(name_of("workspace-title"), "Work");
    // The dangling link is there: only the removed file is not found.
    EXPECT_EQ(name_of("workspace-summary"), "4 items \u00B7 " +
                                                settings::format_size(1536 + (home() / "nowhere").string().size(),
                                                                      settings::size_labels(w().catalog), "") +
                                                " and folders \u00B7 1 not found");
    // The name is laid out elsewhere in the window too, in another weight; the header's is
    // semibold.
    EXPECT_TRUE(std::ranges::find(text->weights_of["Work"], 600.0f) != text->weights_of["Work"].end());
    for (const char* pill : {"ws-group", "ws-add", "ws-export", "ws-manage"})
        EXPECT_EQ(bounds(pill).size.height, 28) << pill;
    EXPECT_EQ(name_of("ws-add"), "Add…");
    EXPECT_EQ(name_of("ws-manage"), "Manage");

    // A workspace gone from the list: the header is empty, the rows stay.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Changes only which workspace the tab refers to. The gathered rows are kept apart from
        // that, in virtual_view_fields, which is why they outlive the header.
        win.browse->virtual_views[win.tab.id].workspace_id = 999;
    });
    EXPECT_FALSE(find("workspace-title"));
    EXPECT_FALSE(find("ws-group"));
    EXPECT_TRUE(find(ElementId("hit", std::size_t{0})));
}

// The button toggles one setting that is both applied in the window and written to the settings
// file. The test reads the effect from both places, then from the button's colours and the order
// of the rows.
TEST_F(WorkspaceView, GroupByFolderLooksActiveExactlyWhileOnAndItsClickRegroups) {
    show("Mixed", {home() / "Projects/a", docs() / "notes.md", home() / "Projects/b"});
    const uikit::Rgba accent = palette().accent_text();
    EXPECT_FALSE(fill_of("ws-group")) << "off: no fill";

    // Selects a row beforehand, so that the click can be seen to clear the selection when it
    // regroups.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.search.selected_hit = 2; });
    click("ws-group");
    EXPECT_EQ(w().settings.workspace_group, settings::WorkspaceGroup::folder);
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.workspace_group,
              settings::WorkspaceGroup::folder);
    EXPECT_FALSE(w().tab.search.selected_hit);
    // Away from the pill, whose hover fill would cover the active one.
    move_to(middle(bounds("workspace-title")));
    EXPECT_EQ(fill_of("ws-group"), uikit::to_hsla(settings::with_alpha(accent, 0.12f)));
    EXPECT_TRUE(inked_in("ws-group", accent)) << "the icon and label in the accent";
    // ~/Documents before ~/Projects: a heading, notes.md, a heading, a and b.
    EXPECT_TRUE(find(ElementId("ws-heading", std::size_t{0})));
    // A heading's id is its position in the list, not its number among the headings. The positions
    // are 0 heading, 1 notes.md, 2 heading, 3 a, 4 b, so the second heading has id 2.
    EXPECT_TRUE(find(ElementId("ws-heading", std::size_t{2})));
    // A row's id stays the item's index in the workspace however the list is grouped. Here
    // notes.md, hit 1, is drawn above a, hit 0.
    EXPECT_LT(bounds(ElementId("hit", std::size_t{1})).origin.y, bounds(ElementId("hit", std::size_t{0})).origin.y);

    click("ws-group");
    EXPECT_EQ(w().settings.workspace_group, settings::WorkspaceGroup::none);
    move_to(middle(bounds("workspace-title")));
    EXPECT_FALSE(fill_of("ws-group"));
    EXPECT_FALSE(inked_in("ws-group", accent));
    EXPECT_FALSE(find(ElementId("ws-heading", std::size_t{0})));
}

// Export stops before asking for a target when there are no items, so the platform records no
// prompt. The manager opens with the workspace of the current view already selected.
TEST_F(WorkspaceView, ExportOfAnEmptyWorkspaceOnlySaysSoAndManageOpensTheManagerOnIt) {
    const std::uint64_t id = show("Empty", {});
    click("ws-export");
    EXPECT_EQ(w().echo(), "Nothing to export yet. Add items to the workspace first");
    EXPECT_TRUE(t.platform().path_prompts().empty()) << "no chooser";

    click("ws-manage");
    const places::WorkspaceManagerState* manager = places::manager_state(app::window::hosts::places_host(w()).ref());
    // The state is a pointer that may be null, so this has to stop the test before the next line
    // reads through it.
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->selected, id);
}

TEST_F(WorkspaceView, AddAsksForFilesAndAddsWhatWasChosenOrNothing) {
    const std::uint64_t id = show("Reading", {});
    // The answer is queued before the click, because the chooser that the click opens takes it
    // from the queue.
    t.platform().queue_path_answer(std::vector<stdfs::path>{docs() / "notes.md", docs() / "empty.txt"});
    click("ws-empty-add");
    ASSERT_EQ(t.platform().path_prompts().size(), 1u);
    const uikit::PathPromptOptions& asked = t.platform().path_prompts().front();
    EXPECT_TRUE(asked.files);
    EXPECT_FALSE(asked.dirs);
    EXPECT_TRUE(asked.multiple);
    EXPECT_EQ(asked.prompt, "Add");
    EXPECT_EQ(w().echo(), "Added 2 to Reading");
    // The items are stored in the order in which they were chosen.
    EXPECT_EQ(saved().find(id)->items, (std::vector<stdfs::path>{docs() / "notes.md", docs() / "empty.txt"}));
    // The added items have to be gathered before they have rows. Finding hit 1 shows that both
    // arrived.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(find(ElementId("hit", std::size_t{1})));

    // Cancelled: nothing changes and nothing is said.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message = "before"; });
    // An optional without a value is a cancelled chooser, which differs from a chosen list that
    // happens to be empty. The message set just before makes it visible that cancelling writes
    // none of its own.
    t.platform().queue_path_answer(std::optional<std::vector<stdfs::path>>());
    click("ws-add");
    EXPECT_EQ(w().echo(), "before");
    EXPECT_EQ(ws(id).items.size(), 2u);

    // A relative path is not accepted: it is counted as left out, and the workspace keeps its 2
    // items.
    t.platform().queue_path_answer(std::vector<stdfs::path>{"relative/file.txt"});
    click("ws-add");
    EXPECT_EQ(w().echo(), "Nothing new for Reading. 1 left out");
    EXPECT_EQ(ws(id).items.size(), 2u);
}

// Drops on the empty card, on a row of the list, and from a row dragged inside the program all add
// to the same workspace, and a path it already holds is counted instead of being added again.
TEST_F(WorkspaceView, DropsJoinTheWorkspaceOnTheCardAndOnTheListButNotTwice) {
    const std::uint64_t id = show("Drops", {});
    // The same path comes twice in one drop. The first is added and the second then finds it
    // there, which gives 1 added and 1 already there.
    send(uikit::FileDropEvent{middle(bounds("results-empty")), {docs() / "notes.md", docs() / "notes.md"}, {}});
    EXPECT_EQ(w().echo(), "Added 1 to Drops. 1 already there");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(find(ElementId("hit", std::size_t{0})));
    send(uikit::FileDropEvent{middle(bounds(ElementId("hit", std::size_t{0}))), {docs() / "notes.md"}, {}});
    EXPECT_EQ(w().echo(), "Nothing new for Drops. 1 already there");

    // A row dragged inside the program: the area takes the faint wash while it is over it.
    const P from = middle(bounds(ElementId("hit", std::size_t{0})));
    send(uikit::MouseDownEvent{MouseButton::Left, from, {}, 1});
    // Moving with the button held starts the drag. A row is 48 high, so 30 down from its middle is
    // 6 past its lower edge, and the pointer is over the area below the row.
    send(uikit::MouseMoveEvent{{from.x + 12, from.y + 30}, MouseButton::Left, {}});
    ASSERT_TRUE(host().active_drag().has_value());
    EXPECT_EQ(fill_of("results-area"), uikit::to_hsla(settings::with_alpha(palette().accent_text(), 0.05f)));
    // Letting go drops the row's own item on its own workspace, so nothing is added and the wash
    // goes away.
    send(uikit::MouseUpEvent{MouseButton::Left, {from.x + 12, from.y + 30}, {}, 1});
    EXPECT_EQ(w().echo(), "Nothing new for Drops. 1 already there");
    EXPECT_EQ(ws(id).items, (std::vector<stdfs::path>{docs() / "notes.md"}));
    EXPECT_FALSE(fill_of("results-area"));
}

TEST_F(WorkspaceView, RowsShowTheirItemAndDimWhatIsGone) {
    const std::string arabic = "\u062A\u0642\u0631\u064A\u0631.txt";
    app::testing::write_file(docs() / arabic, "x");
    stdfs::remove(home() / "gone.txt");
    // The row indexes used below follow this order: 0 notes.md, 1 the removed file, 2 the empty
    // file, 3 the Arabic name, 4 the folder One.
    show("Rows", {docs() / "notes.md", home() / "gone.txt", docs() / "empty.txt", docs() / arabic, home() / "One"});
    const auto row = [](std::size_t i) { return ElementId("hit", i); };

    EXPECT_EQ(name_of(row(0)), "notes.md, in ~/Documents");
    EXPECT_EQ(name_of(ElementId("ws-size", std::size_t{0})), "1.5 KiB");
    EXPECT_EQ(name_of(ElementId("ws-date", std::size_t{0})), "Just now");
    EXPECT_EQ(name_of(ElementId("ws-chip", std::size_t{0})), "~/Documents");
    EXPECT_TRUE(text->family_of.contains("Documents")) << "the chip shows the folder's own name";
    EXPECT_EQ(bounds(row(0)).size.height, 48);
    EXPECT_EQ(text->family_of["notes.md"], "Inter");
    // The font family follows the letters of the name: the Arabic name is laid out in another
    // family than the Latin one.
    EXPECT_EQ(text->family_of[arabic], "Vazirmatn");
    // A size of 0 is a known size and is written out; the dash is kept for sizes that are not
    // known.
    EXPECT_EQ(name_of(ElementId("ws-size", std::size_t{2})), "0 B");

    // The missing item: dimmed, "Not found", no date.
    EXPECT_EQ(name_of(ElementId("ws-size", std::size_t{1})), "Not found");
    EXPECT_EQ(name_of(ElementId("ws-date", std::size_t{1})), "");
    EXPECT_NEAR(ink_alpha(row(1)), 0.6f, 0.01f);
    EXPECT_NEAR(ink_alpha(row(0)), 1.0f, 0.01f);

    // The folder's count arrives from the thumbnail worker.
    ASSERT_TRUE(t.run_until([&] { return name_of(ElementId("ws-size", std::size_t{4})) != "—" || (frame(), false); },
                            std::chrono::seconds(30)));
    // One holds a single file. The wait above draws a frame after each failed poll, since the text
    // is read from the drawn row and would not change without a new drawing.
    EXPECT_EQ(name_of(ElementId("ws-size", std::size_t{4})), "1 item");

    // An index past the entries builds nothing.
    act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        // The five items have the indexes 0 to 4, so 5 is the first one past the end, and the row
        // builder must return an empty result for it.
        EXPECT_FALSE(render_workspace_item_row(win, 5, palette(), 0, true, ui, cx));
    });
}

// The size text is asked for directly with hand-made entries. Being missing comes first, then a
// folder's cached count, and the dash is what remains when neither a size nor a count is known.
TEST_F(WorkspaceView, SizesOfFoldersWaitForTheCacheAndUnknownSizesShowADash) {
    show("Sizes", {});
    browse::virtual_views::PathDetails folder = entry("Projects", std::nullopt, true);
    // The cached count is found by the folder's path, so the entry has to carry the same path that
    // is stored below.
    folder.path = home() / "Projects";
    browse::virtual_views::PathDetails unknown = entry("odd", std::nullopt);
    EXPECT_EQ(item_size_text(w(), folder), "—");
    EXPECT_EQ(item_size_text(w(), unknown), "—");
    // Puts a count of 3 into the cache directly, so the text changes without waiting for the
    // worker.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        (void)browse::thumbnails::store_thumbnails(win.browse->thumbnail_cache,
                                                   {{folder.path, browse::thumbnails::ThumbnailEntry{3, {}, {}}}});
    });
    EXPECT_EQ(item_size_text(w(), folder), "3 items");
    // The count is still in the cache, but a missing folder no longer shows it.
    folder.missing = true;
    EXPECT_EQ(item_size_text(w(), folder), "Not found");
}

// Goes through the mouse actions on one list, where each step relies on the state left by the one
// before: the selection, the pointer's place and the number of rows.
TEST_F(WorkspaceView, ClicksSelectOpenRevealTakeOutAndOpenTheMenu) {
    stdfs::remove(home() / "gone.txt");
    const std::uint64_t id = show("Clicks", {home() / "Projects", home() / "gone.txt", docs() / "notes.md"});
    const auto row = [](std::size_t i) { return ElementId("hit", i); };

    click(row(2));
    EXPECT_EQ(w().tab.search.selected_hit, 2u);
    EXPECT_TRUE(w().focus.is_focused(host()));
    // The selection fill stays under the pointer.
    EXPECT_TRUE(find(row(2))->hovered);
    EXPECT_EQ(fill_of(row(2)), uikit::to_hsla(palette().selection));

    // The missing item is selected by a double click and opens nothing.
    const stdfs::path shown = w().tab.folder;
    click(row(1), 2);
    EXPECT_EQ(w().tab.search.selected_hit, 1u);
    EXPECT_EQ(w().tab.folder, shown);

    // A right press selects the row and opens its menu where the pointer is.
    const P at = middle(bounds(row(2)));
    click(row(2), 1, MouseButton::Right);
    EXPECT_EQ(w().tab.search.selected_hit, 2u);
    const app::window::commands::OverlayMenu* menu = w().modal->get<app::window::commands::OverlayMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->anchor, at);
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });

    // The remove button: hidden but laid out until the row is hovered; its click takes the
    // missing item out without selecting its row.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.search.selected_hit.reset(); });
    move_to(middle(bounds("workspace-title")));
    const ElementId remove("ws-remove", std::size_t{1});
    EXPECT_EQ(bounds(remove).size.width, 24);
    // The hidden button keeps its width and its name and is merely drawn without ink, so the row's
    // layout does not shift when hovering reveals it.
    EXPECT_EQ(ink_alpha(remove), 0);
    EXPECT_EQ(name_of(remove), "Take out of workspace");
    move_to(middle(bounds(row(1))));
    EXPECT_GT(ink_alpha(remove), 0);
    click(remove);
    EXPECT_EQ(w().echo(), "Took 1 out of Clicks. The files stay where they are");
    EXPECT_FALSE(w().tab.search.selected_hit);
    EXPECT_EQ(w().tab.folder, shown) << "taking out reveals nothing";
    EXPECT_FALSE(w().tab.search.reveal_name);
    // The saved list has lost just the removed entry, and the other two keep their order.
    EXPECT_EQ(saved().find(id)->items, (std::vector<stdfs::path>{home() / "Projects", docs() / "notes.md"}));
    // Taking out item 1 moves notes.md from index 2 to 1, so the rows are gathered again before
    // the chip with index 1 is clicked.
    ASSERT_TRUE(settle());

    // The chip shows the item selected in its folder.
    click(ElementId("ws-chip", std::size_t{1}));
    EXPECT_EQ(w().tab.folder, docs());
    // The folder changes at once, but the selection can only be made after notes.md has been
    // listed, so this part is waited for.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.selection().contains("notes.md") || (frame(), false); },
                            std::chrono::seconds(30)));
}

TEST_F(WorkspaceView, ADoubleClickOnAPresentFolderEntersIt) {
    show("Enter", {home() / "Projects"});
    click(ElementId("hit", std::size_t{0}), 2);
    EXPECT_EQ(w().tab.folder, home() / "Projects");
}

// Stepping follows the order on screen, while the selection is kept as the item's index in the
// workspace. The test checks the mapping both ways: from list order to items, and from an item to
// its position with headings counted.
TEST_F(WorkspaceView, KeyboardStepsFollowTheGroupedOrderAndScrollCountsHeadings) {
    show("Order", {home() / "Projects/a", docs() / "notes.md", home() / "Projects/b"});
    // Makes the given number of steps and collects the selection after each. The selection is read
    // without a check, so every step must leave a row selected.
    const auto steps = [&](search::HitStep step, int count) {
        std::vector<std::size_t> seen;
        for (int i = 0; i < count; ++i) {
            act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
                app::window::hosts::WindowSearchHost host(win);
                search::select_adjacent_hit(host, step);
            });
            seen.push_back(*w().tab.search.selected_hit);
        }
        return seen;
    };
    // Works out the order anew at each call from the current setting and entries, so the same
    // helper serves before and after the changes below.
    const auto order = [&] {
        return places::list_row_order(places::grouped_workspace_entries(app::window::hosts::places_host(w()).ref()),
                                      places::shown_result_count(w().tab));
    };
    const auto position = [&](std::size_t hit) {
        return places::list_row_position(places::grouped_workspace_entries(app::window::hosts::places_host(w()).ref()),
                                         places::shown_result_count(w().tab), hit);
    };
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));
    // With nothing selected, the first step down takes the first row; the fourth step finds no
    // further row and stays on 2.
    EXPECT_EQ(steps(search::HitStep::down, 4), (std::vector<std::size_t>{0, 1, 2, 2}));

    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.settings.workspace_group = settings::WorkspaceGroup::folder;
        // The setting is changed directly and not through the button, so the selection has to be
        // cleared by hand for the steps to start from the top again.
        win.tab.search.selected_hit.reset();
    });
    // Documents comes before Projects, so item 1 leads, followed by items 0 and 2 in their own
    // order.
    EXPECT_EQ(order(), (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(steps(search::HitStep::down, 4), (std::vector<std::size_t>{1, 0, 2, 2}));
    // Starts from item 2, where the steps down ended: up to 0, then to 1, and there it stays, as
    // no row is above.
    EXPECT_EQ(steps(search::HitStep::up, 3), (std::vector<std::size_t>{0, 1, 1}));
    // Item 2 sits at list position 4, under two headings.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        app::window::hosts::WindowSearchHost host(win);
        search::select_edge_hit(host, true);
    });
    EXPECT_EQ(w().tab.search.selected_hit, 2u);
    // The positions are 0 heading, 1 item 1, 2 heading, 3 item 0, 4 item 2.
    EXPECT_EQ(position(2), 4u);

    // Rows and entries that disagree in number: plain row order.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The shared details are const, so a shortened copy takes their place. That leaves 2
        // entries against 3 rows, and the grouping can no longer be matched to the rows.
        auto fewer = *win.browse->virtual_view_fields[win.tab.id].view_details;
        fewer.pop_back();
        win.browse->virtual_view_fields[win.tab.id].view_details =
            std::make_shared<const std::vector<browse::virtual_views::PathDetails>>(std::move(fewer));
    });
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));
    // Without headings an item's position is its own index again.
    EXPECT_EQ(position(2), 2u);
}

// When the list scrolls under a resting pointer, rows passing beneath it must not light up. Hover
// fills come back once the pointer has moved 2 pixels along one axis, measured from where it
// rested.
TEST_F(WorkspaceView, ScrollingPausesRowHoverUntilThePointerMovesTwoPixels) {
    std::vector<stdfs::path> items;
    // Forty rows of 48 pixels make a list 1920 high, which leaves room to scroll.
    for (int i = 0; i < 40; ++i) {
        items.push_back(work() / ("f" + std::to_string(i)));
        app::testing::write_file(items.back(), "x");
    }
    show("Hover", items);
    const uikit::Hsla hover = uikit::to_hsla(palette().surface_hover());
    const P at = middle(bounds(ElementId("hit", std::size_t{2})));
    move_to(at);
    EXPECT_EQ(fill_of(ElementId("hit", std::size_t{2})), hover);

    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(0.5f); });
    EXPECT_EQ(fill_of(ElementId("hit", std::size_t{2})), hover) << "half a pixel keeps hover";

    // One row further down: the row now under the pointer stays plain.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(48.5f); });
    const ElementId under("hit", std::size_t{3});
    // The framework does count the row as hovered; it is the view that withholds the fill.
    ASSERT_TRUE(find(under)->hovered);
    EXPECT_FALSE(fill_of(under));
    // The move is about 2.1 pixels in a straight line but 1.5 along each axis, so the pause holds:
    // the axes are judged separately.
    move_to({at.x + 1.5f, at.y + 1.5f});
    EXPECT_FALSE(fill_of(under)) << "still paused";
    // This is 2 pixels down from the resting place, though just 0.5 down from the previous move,
    // so the distance is not taken from the last event.
    move_to({at.x, at.y + 2});
    EXPECT_EQ(fill_of(under), hover);
}

// The view notes on the tab whether the wheel reports lines or pixels and still lets the event
// scroll the list. A scroll made by the wheel pauses hover just as one set directly does.
TEST_F(WorkspaceView, AWheelInLinesMarksTheTabAndItsScrollPausesHoverUntilAMoveOfTwoPixels) {
    std::vector<stdfs::path> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(work() / ("f" + std::to_string(i)));
        app::testing::write_file(items.back(), "x");
    }
    show("Wheel", items);
    const uikit::Hsla hover = uikit::to_hsla(palette().surface_hover());
    const P at = middle(bounds(ElementId("hit", std::size_t{2})));
    move_to(at);
    send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -12}}, at, {}});
    EXPECT_FALSE(w().tab.wheel_in_lines) << "a touchpad moves in pixels";
    send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Lines, {0, -2}}, at, {}});
    EXPECT_TRUE(w().tab.wheel_in_lines);
    // The pixel event accounts for at most 12, so an offset above that must come from the wheel in
    // lines.
    EXPECT_GT(w().tab.search.results_scroll.offset(), 12) << "the wheel went on to the list";

    // The test does not assume how far two lines scroll, so it looks for the row that ended up
    // under the pointer. Rows scrolled out of view may not be found and are passed over.
    std::optional<ElementId> under;
    for (std::size_t i = 0; i < items.size() && !under; ++i)
        if (const uikit::FoundElement* row = find(ElementId("hit", i)); row && row->hovered) under = row->id;
    ASSERT_TRUE(under);
    EXPECT_FALSE(fill_of(*under)) << "paused";
    move_to({at.x + 1, at.y + 1});
    EXPECT_FALSE(fill_of(*under)) << "1 px keeps the pause";
    // Two pixels across from the resting place are enough, although this is a single pixel from
    // the previous move.
    move_to({at.x + 2, at.y + 1});
    EXPECT_EQ(fill_of(*under), hover);
}

// The scroll offset belongs to the tab's own search state, so it survives a switch to another tab
// and back. Regrouping changes what lies at each offset, and the list returns to its top.
TEST_F(WorkspaceView, EachTabKeepsItsOwnScrollOffsetAndGroupingScrollsToTheTop) {
    std::vector<stdfs::path> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(work() / ("f" + std::to_string(i)));
        app::testing::write_file(items.back(), "x");
    }
    show("Long", items);
    const std::uint64_t first = w().tab.id;
    // At 48 pixels a row, 300 lies a quarter of the way into the seventh row, so the first one is
    // well out of view and is not drawn.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.search.results_scroll.set_offset(300); });
    EXPECT_EQ(w().tab.search.results_scroll.offset(), 300);
    EXPECT_FALSE(find(ElementId("hit", std::size_t{0}))) << "scrolled past the first row";

    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), docs());
    });
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    // The new tab becomes the active one, so w().tab now means another tab than the one that was
    // scrolled.
    EXPECT_NE(w().tab.id, first);
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
    });
    EXPECT_EQ(w().tab.search.results_scroll.offset(), 300);
    EXPECT_FALSE(find(ElementId("hit", std::size_t{0})));

    // Grouping by folder starts the list again from its top.
    click("ws-group");
    EXPECT_EQ(w().tab.search.results_scroll.offset(), 0);
    // The first heading is at position 0, so finding it shows that the top of the regrouped list
    // is really drawn.
    EXPECT_TRUE(find(ElementId("ws-heading", std::size_t{0})));
}

}  // namespace
}  // namespace quillon::app::ui::workspace_manager
