// The quick view in a main window on the test platform over a real folder, loaded by its
// real loader: Space, the arrow keys and Escape; the Properties command; the opening
// rules; results that arrive too late; a vanished item; the folder total; the buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ai/tests/picture_support.h"
#include "app/browse/browse_record.h"
#include "app/browse/quick_view.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/state.h"
#include "core/log.h"
#include "overlay_window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;

// Drives the quick view inside a running window and reads the outcome from w().browse->quick_view,
// the state the tests share. The fixture writes its settings and files first, then starts the
// window and waits for the listing. A test opens the view with a key or with open_quick_view; the
// load then runs on its own, so loaded() has to come before any look at the content. The last part
// of the folder test leaves the loop out and hands results to the store functions itself, which
// fixes the order in which they arrive.
class QuickViewLoad : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Written and reloaded before start(), so the window opens with this setting in force. The
        // arrow test needs a.txt, b.txt and huge.png to stand in just that order.
        write_file(settings_file(), "group = \"none\"\n");
        reload_settings();
        write_file(docs() / "b.txt", "second file");
        write_file(docs() / "huge.png", ::quillon::ai::testing::png_header_only(50'000, 50'000));
        ASSERT_TRUE(start());
        // The third entry is a.txt, which the tests use without writing it here. The listing fills
        // while the loop runs, so a test that selected or moved before this point could miss its
        // item.
        ASSERT_TRUE(t.run_until([&] { return w().tab.shown_listing.entry_count() == 3; }, std::chrono::seconds(30)));
    }

    stdfs::path docs() { return work() / "Documents"; }

    // Sends the press and its release. Space carries typed text as well, while the arrows and
    // Escape pass none.
    void key(std::string name) {
        std::optional<std::string> typed;
        if (name == "space") typed = " ";
        input(uikit::KeyDownEvent{name, {}, typed, false});
        input(uikit::KeyUpEvent{name, {}});
    }
    // Returns before the load has to be finished; callers wait with loaded() or with a condition
    // of their own.
    void open(const stdfs::path& path, bool detailed) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            browse::open_quick_view(app::window::hosts::browse_host(win).ref(), path, detailed);
        });
    }
    // Runs the loop until the quick view holds more than its loading mark.
    [[nodiscard]] ::testing::AssertionResult loaded() {
        // A closed view ends the wait too, since it has nothing more to load. Success therefore
        // does not mean that something is shown: the deleted-item test gets past here with no path
        // at all.
        if (!t.run_until(
                [&] {
                    return !w().browse->quick_view.path ||
                           !std::holds_alternative<browse::QuickViewLoading>(w().browse->quick_view.content);
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "loaded: the wait did not end in 30 s";
        // Draws once more with the new content, so that find() and found() look at the loaded view
        // and not at its loading mark.
        window().request_frame();
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    // Gives nothing when the content is of another kind, so a comparison with the expected text
    // fails plainly where std::get would throw.
    std::optional<std::string> text() {
        if (const auto* shown = std::get_if<browse::QuickViewText>(&w().browse->quick_view.content)) return shown->text;
        return std::nullopt;
    }
    // Past the entrance of the file peek, so that it is drawn at rest.
    void settle() {
        // The clock moves before the frame is asked for, so that frame is laid out for the later
        // time. The clicks take their positions from it.
        t.advance(std::chrono::milliseconds(180));
        window().request_frame();
        t.run_until_parked();
    }
};

TEST_F(QuickViewLoad, SpaceShowsTheTextTheArrowFollowsOntoEachItemAndEscapeCloses) {
    // Space acts on the selection, so an item has to be selected first.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.select_only("a.txt"); });
    key("space");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(w().browse->quick_view.path, docs() / "a.txt");
    EXPECT_EQ(text(), "a");
    EXPECT_NE(find("quick-view"), nullptr);

    // No second Space is sent: the open view moves along with the selection and loads the next
    // item.
    key("down");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(w().browse->quick_view.path, docs() / "b.txt");
    EXPECT_EQ(text(), "second file");

    // Following onto a picture whose header claims 2.5 billion pixels shows its placeholder.
    key("down");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(w().browse->quick_view.path, docs() / "huge.png");
    EXPECT_TRUE(std::holds_alternative<browse::QuickViewPlain>(w().browse->quick_view.content));
    EXPECT_NE(find("quick-view-size"), nullptr);

    key("escape");
    EXPECT_FALSE(w().browse->quick_view.path.has_value());
    // The mark left by Space has to go together with the path, or the closed view would still
    // count as opened by Space.
    EXPECT_FALSE(w().browse->quick_view.space_peek.opened_by_space);
}

TEST_F(QuickViewLoad, PropertiesShowsTheFactsAndOpeningRulesKeepWhatIsShown) {
    open(docs() / "a.txt", false);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(text(), "a");
    // The check stands in the same act as the request. A new load would put QuickViewLoading in
    // place at once, as the Properties step below shows, so finding the text still there means
    // that none was started.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "a.txt", false);
        EXPECT_EQ(text(), "a") << "a plain request for the item shown changes nothing";
    });

    act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        // Same item, but now in detail: the request has to replace the plain content that is
        // already shown.
        window::commands::dispatch_command(
            win, window::commands::command_call("properties", window::commands::payload::Entry{docs() / "a.txt", true}),
            app::settings::CommandFrom::context_menu, ui, cx);
        EXPECT_TRUE(std::holds_alternative<browse::QuickViewLoading>(win.browse->quick_view.content))
            << "reloaded in detail";
        EXPECT_TRUE(win.browse->quick_view.detailed);
        // The first request spells the same item as ./a.txt, the second asks for less detail.
        // Neither may turn the detailed load back into a plain one.
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "./a.txt", true);
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "a.txt", false);
        EXPECT_TRUE(std::holds_alternative<browse::QuickViewLoading>(win.browse->quick_view.content));
        EXPECT_TRUE(win.browse->quick_view.detailed) << "the running detailed load is left alone";
    });
    ASSERT_TRUE(loaded());
    const auto* facts = std::get_if<browse::PeekFacts>(&w().browse->quick_view.content);
    ASSERT_NE(facts, nullptr);
    // a.txt holds the single letter "a", hence one byte, both in the facts and in the view's own
    // size.
    EXPECT_EQ(facts->info.size, 1u);
    EXPECT_EQ(w().browse->quick_view.size, 1u);
    EXPECT_TRUE(window::panes::file_peek_shown(w()));

    // The preview key closes a view the command opened.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.select_only("a.txt"); });
    key("space");
    EXPECT_FALSE(w().browse->quick_view.path.has_value());
}

TEST_F(QuickViewLoad, AResultForAnItemNoLongerShownIsDropped) {
    // Has to exist before the first request and take Debug records, because the log line is how
    // this test learns that a late result came in and was refused.
    log::ScopedLogCapture logs{log::Level::Debug};
    // Counts over the whole test, so the second part waits for 2 and not for 1.
    const auto dropped = [&] {
        return std::ranges::count_if(logs.records(), [&](const log::CapturedRecord& r) {
            return r.target == "quillon::quick_view" &&
                   r.message.find("moved on from " + (docs() / "a.txt").native()) != std::string::npos;
        });
    };
    // Both requests fall into one act, so b.txt has replaced a.txt before the first result can be
    // handed in.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "a.txt", false);
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "b.txt", false);
    });
    ASSERT_TRUE(loaded());
    // loaded() may end as soon as b.txt is in, with the result for a.txt still on its way. Without
    // this wait the checks below could pass before the late result had its chance to overwrite the
    // text.
    ASSERT_TRUE(t.run_until([&] { return dropped() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(w().browse->quick_view.path, docs() / "b.txt");
    EXPECT_EQ(text(), "second file");

    // Closed before its load came back: it stays closed.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "a.txt", true);
        window::panes::close_quick_view(win);
    });
    ASSERT_TRUE(t.run_until([&] { return dropped() == 2; }, std::chrono::seconds(30)));
    EXPECT_FALSE(w().browse->quick_view.path.has_value());
}

TEST_F(QuickViewLoad, AnItemDeletedBeforeItsDetailedLoadClosesTheViewWithItsName) {
    write_file(docs() / "notes.txt", "soon gone");
    // A detailed load of a missing item gives no result, where a plain one would give a
    // placeholder. The view answers that by closing, and the message names the file.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), docs() / "notes.txt", true);
        stdfs::remove(docs() / "notes.txt");
    });
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(w().browse->quick_view.path.has_value());
    EXPECT_EQ(w().echo(), "notes.txt is no longer there");
}

TEST_F(QuickViewLoad, AFolderShowsItsPeekThenItsTotalWhileItIsStillShown) {
    write_file(docs() / "Album" / "one.jpg", "12345");
    write_file(docs() / "Album" / "deeper" / "two.jpg", "123");
    open(docs() / "Album", false);
    // Waits for the exact size instead of using loaded(), because the peek is shown first and its
    // total comes in later.
    ASSERT_TRUE(t.run_until(
        [&] {
            const auto* peek = std::get_if<browse::FolderPeek>(&w().browse->quick_view.content);
            return peek && peek->size_state == browse::PeekSizeState::exact;
        },
        std::chrono::seconds(30)));
    const auto& peek = std::get<browse::FolderPeek>(w().browse->quick_view.content);
    // The two numbers count differently: total is the direct children, one.jpg and deeper, while
    // size adds up all depths, 5 + 3 = 8 bytes.
    EXPECT_EQ(peek.total, 2u);
    EXPECT_EQ(peek.size, 8u);
    EXPECT_TRUE(w().browse->quick_view.is_folder);

    // A count that comes back once the view moved on, or for a folder no longer peeked, is dropped.
    t.app().update(w().browse.handle(), [&](browse::BrowseRecord& record, uikit::Ctx<browse::BrowseRecord>& cx) {
        // Storing the peek again puts the size back to pending, although it was exact a moment
        // ago.
        EXPECT_TRUE(browse::store_quick_view(record, cx, docs() / "Album",
                                             {browse::list_folder_peek(docs() / "Album", std::nullopt), {}}));
        EXPECT_EQ(std::get<browse::FolderPeek>(record.quick_view.content).size_state, browse::PeekSizeState::pending);
        // Names another item than the one shown, so the peek stays pending.
        browse::store_quick_view_total(record, cx, docs() / "b.txt", {9, 900, false});
        EXPECT_EQ(std::get<browse::FolderPeek>(record.quick_view.content).size_state, browse::PeekSizeState::pending);
        // The trailing slash still names the folder shown. The true marks a partial count, so 900
        // bytes is stored as a lower bound.
        browse::store_quick_view_total(record, cx, docs() / "Album/", {9, 900, true});
        EXPECT_EQ(std::get<browse::FolderPeek>(record.quick_view.content).size_state, browse::PeekSizeState::at_least);
        EXPECT_EQ(std::get<browse::FolderPeek>(record.quick_view.content).size, 900u);
        EXPECT_FALSE(browse::store_quick_view(record, cx, docs() / "b.txt", {browse::QuickViewText{"late"}, 4}));
        EXPECT_TRUE(browse::store_quick_view(record, cx, docs() / "Album", {browse::QuickViewText{"changed"}, 7}));
        // The path matches, but the content is text by now and has no total to fill in, so nothing
        // changes.
        browse::store_quick_view_total(record, cx, docs() / "Album", {1, 1, false});
        EXPECT_EQ(std::get<browse::QuickViewText>(record.quick_view.content).text, "changed");
    });
}

TEST_F(QuickViewLoad, CopyPathKeepsTheLoadedPeekAndOpenEntersAFolderWithThePlainModeOff) {
    const stdfs::path item = docs() / "later";
    write_file(item, "a file for now");
    open(item, true);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(window::panes::file_peek_shown(w()));
    settle();
    click(middle(found("peek-copy-path").bounds));
    EXPECT_EQ(uikit::clipboard(t.app()).read_text(), item.native());
    EXPECT_EQ(w().echo(), "Path copied");
    EXPECT_TRUE(window::panes::file_peek_shown(w()));

    // The item became a folder while its peek was shown.
    stdfs::remove(item);
    write_file(item / "inside.txt", "x");
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Set by hand because this view was opened by a request; otherwise the check that Open
        // clears the mark would prove nothing.
        win.browse->quick_view.space_peek.opened_by_space = true;
    });
    // The peek was loaded while the item was a file. Open has to go by what is there at the click
    // and enter the folder.
    click(middle(found("peek-open").bounds));
    EXPECT_FALSE(w().browse->quick_view.path.has_value());
    EXPECT_FALSE(w().browse->quick_view.space_peek.opened_by_space);
    // Entering starts a scan, so the wait covers both the new folder and the end of its listing.
    ASSERT_TRUE(t.run_until([&] { return w().tab.folder == item && !w().tab.scanning; }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace quillon::app::testing
