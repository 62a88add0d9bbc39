// The preview key in a main window on the test platform over a real folder: Space and the
// arrow keys go through the window's key listeners and the dispatcher; the quick view is
// seen through the item it shows and through its closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/outline/outline.h"
#include "app/scan/navigation.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/panes/outline_host.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "search/walk_index.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;
using window::commands::WindowCx;
namespace stdfs = std::filesystem;

// Fixture that opens a real window over a small folder and keeps its own log of previews. The log
// is filled only by press, so a preview brought up through change or a release never enters it.
class PreviewKey : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        write_file(state_file(), "tour = \"done\"\n");
        write_file(settings_file(), "group = \"none\"\n");
        reload_settings();
        // The top level comes to four entries: a.txt, b.txt, c.txt and the folder d1. The two
        // files inside d1 are not counted until a test expands it.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d1/x.txt", "d1/y.txt"}) write_file(work() / name, name);
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // The listing arrives asynchronously, so no key may be sent before all four entries are
        // in. A timeout fails the ASSERT, and gtest then skips the test body.
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab) && w().tab.shown_listing.entry_count() == 4; },
                                std::chrono::seconds(30)));
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    // Edits the window inside an update, notifies and runs the pending work, so the next key meets
    // a window that has already reacted to the edit.
    template <typename Fn>
    void change(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win);
            cx.notify();
        });
        t.run_until_parked();
    }

    // Sends one key-down and logs the previewed item if the key changed it. With a.txt showing,
    // Down logs b.txt; a key that closes the preview or leaves the same item in it logs nothing.
    void press(std::string key, bool repeat = false) {
        std::optional<std::string> typed;
        if (key == "space") typed = " ";
        // This has to be a copy: the input below changes the same field, and a reference would
        // compare the new value with itself.
        const std::optional<stdfs::path> before = w().browse->quick_view.path;
        t.platform().input(handle.id(), uikit::KeyDownEvent{std::move(key), {}, std::move(typed), repeat});
        t.run_until_parked();
        const std::optional<stdfs::path>& after = w().browse->quick_view.path;
        if (after && after != before) {
            opened.push_back(*after);
            EXPECT_FALSE(w().browse->quick_view.detailed) << "opened in the detailed form: " << *after;
        }
    }
    void release(std::string key) {
        t.platform().input(handle.id(), uikit::KeyUpEvent{std::move(key), {}});
        t.run_until_parked();
    }

    // The items the quick view came to show after each key, in order.
    std::vector<stdfs::path> previewed() { return opened; }
    bool quick_view_closed() { return !w().browse->quick_view.path.has_value(); }
    // Clear means that all three marks are off; a closed quick view alone does not prove it,
    // because the marks are stored apart from the path.
    bool peek_clear() {
        const browse::SpacePeek& peek = w().browse->quick_view.space_peek;
        return !peek.opened_by_space && !peek.space_down && !peek.space_held;
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    std::vector<stdfs::path> opened;
};

TEST_F(PreviewKey, SpaceWithNoFocusedItemDoesNothing) {
    ASSERT_FALSE(w().tab.model.focus().has_value());
    press("space");
    release("space");
    EXPECT_TRUE(previewed().empty());
    EXPECT_TRUE(peek_clear());
}

TEST_F(PreviewKey, ATapOpensTheFocusedFileWhichFollowsTheArrowKeysAndStaysOpen) {
    change([](QuillonWindow& win) { win.tab.model.select_only("a.txt"); });
    press("space");
    EXPECT_TRUE(w().browse->quick_view.space_peek.opened_by_space);
    EXPECT_TRUE(w().browse->quick_view.space_peek.space_down);
    release("space");
    // The release ends only the pressed state. The mark that Space opened the preview outlives it,
    // which tells a finished tap from a preview that was never opened by the key.
    EXPECT_FALSE(w().browse->quick_view.space_peek.space_down);
    EXPECT_TRUE(w().browse->quick_view.space_peek.opened_by_space);

    press("down");
    press("down");
    press("up");
    // The cursor starts on a.txt, so Down, Down, Up gives b, c and b again. The second b.txt is
    // logged because c.txt was showing before it.
    EXPECT_EQ(previewed(),
              (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt", work() / "c.txt", work() / "b.txt"}));
    EXPECT_FALSE(quick_view_closed()) << "a tap leaves the preview open";
}

TEST_F(PreviewKey, HoldingSpaceWhileMovingShowsThePreviewOnlyUntilTheRelease) {
    change([](QuillonWindow& win) { win.tab.model.select_only("a.txt"); });
    press("space");
    // The repeat flag is what turns a press into a hold; the first press alone would count as a
    // tap, and the release would leave the preview open.
    press("space", true);
    press("space", true);
    EXPECT_TRUE(w().browse->quick_view.space_peek.space_held);
    EXPECT_EQ(previewed().size(), 1u) << "a repeat is swallowed";
    press("down");
    press("down");
    EXPECT_EQ(previewed(), (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt", work() / "c.txt"}));
    release("space");
    EXPECT_TRUE(quick_view_closed());
    EXPECT_TRUE(peek_clear());

    // Moving the cursor once the hold closed the preview opens nothing.
    press("up");
    // The log still holds a, b and c from the hold; a fourth entry would mean that the arrow key
    // had reopened the preview.
    EXPECT_EQ(previewed().size(), 3u);
}

TEST_F(PreviewKey, APreviewThatWentAwayMeanwhileIsOpenedAfreshByTheNextPress) {
    // The quick view went away by other means while the key's marks stayed: the next press
    // opens the cursor item again.
    change([](QuillonWindow& win) { win.tab.model.select_only("b.txt"); });
    press("space");
    release("space");
    // Only the path is reset, so opened_by_space is still set when Space comes again. The empty
    // path also lets press log b.txt a second time.
    change([](QuillonWindow& win) { win.browse->quick_view.path.reset(); });
    press("space");
    EXPECT_EQ(previewed(), (std::vector<stdfs::path>{work() / "b.txt", work() / "b.txt"}));
    EXPECT_TRUE(w().browse->quick_view.space_peek.opened_by_space);
    EXPECT_TRUE(w().browse->quick_view.space_peek.space_down);
}

TEST_F(PreviewKey, AnOutlineRowIsPreviewedAtItsRealPathInsideTheOpenFolder) {
    change([](QuillonWindow& win) {
        window::panes::WindowOutlineHost host(win);
        browse::outline::expand_outline_folder(host, "d1");
        win.tab.model.select_only("d1");
    });
    // Expanding d1 adds its two files to the four entries, which makes six. Nested rows are named
    // relative to the open folder, hence the lookup of "d1/x.txt".
    ASSERT_TRUE(t.run_until(
        [&] {
            const scan::Listing& listing = w().tab.shown_listing;
            return listing.entry_count() == 6 && scan::find_row_by_name(listing, "d1/x.txt").has_value();
        },
        std::chrono::seconds(30)));
    // The cursor is on d1, so the folder itself is previewed first, and Down goes to its first
    // child row. The expected path joins the open folder with the row's relative name.
    press("space");
    press("down");
    EXPECT_EQ(previewed(), (std::vector<stdfs::path>{work() / "d1", work() / "d1" / "x.txt"}));
}

TEST_F(PreviewKey, WithSearchResultsTheResultUnderTheResultsCursorIsPreviewed) {
    // Builds a hit whose path is absolute, since that is what the preview has to show, while the
    // label stays relative to the folder.
    const auto hit = [&](const std::string& label) {
        ::quillon::search::SearchHit out;
        out.path = work() / label;
        out.label = label;
        return out;
    };
    change([&](QuillonWindow& win) {
        win.settings.search_scope = settings::SearchScope::subfolders;
        win.tab.query = "x";
        win.tab.search.hits_query = "x";
        win.tab.search.hits = std::make_shared<const std::vector<::quillon::search::SearchHit>>(
            std::vector{hit("d1/x.txt"), hit("b.txt")});
        win.tab.search.selected_hit.reset();
        win.tab.model.select_only("a.txt");  // the list's cursor, hidden under the results
    });
    press("space");
    // Had the key fallen back to the list, a.txt would have been logged here.
    EXPECT_TRUE(previewed().empty()) << "no result under the cursor";

    // Index 0 is d1/x.txt and Down moves to index 1, b.txt: the order is that of the hits, not of
    // the folder's rows.
    change([](QuillonWindow& win) { win.tab.search.selected_hit = 0; });
    press("space");
    press("down");
    EXPECT_EQ(previewed(), (std::vector<stdfs::path>{work() / "d1" / "x.txt", work() / "b.txt"}));
}

}  // namespace
}  // namespace quillon::app::testing
