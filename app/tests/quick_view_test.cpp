// The quick view over a main window on the test platform: nothing while loading, the text,
// picture and plain previews in their card, the title, and what keeps and closes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/panes/quick_view_state.h"
#include "overlay_window.h"
#include "recording_text.h"
#include "uikit/assets/assets.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace stdfs = std::filesystem;

// The filename() of "/" and of "/home/ann/" is empty, so the title falls back to the whole path.
// For "/home/ann/.." filename() is "..", not empty, so that case holds only if the title treats
// dot-dot as no name as well.
TEST(QuickViewTitle, TheFileNameOrTheWholePathWithoutOne) {
    struct Case {
        stdfs::path path;
        std::string title;
    };
    const Case cases[] = {
        {"/home/ann/notes.txt", "notes.txt"}, {"/home/ann/Projects", "Projects"}, {"/", "/"},
        {"/home/ann/..", "/home/ann/.."},     {"/home/ann/", "/home/ann/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::quick_view::quick_view_title(c.path), c.title) << c.path;
}

class QuickView : public OverlayWindow {
protected:
    // The recorder goes in before a test calls start(), so the lines laid out by the window's
    // first frame are noted too.
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
    }

    // Writes the record directly, so no loader runs and the file at `path` need not exist. An
    // omitted size clears the one from an earlier call, while is_folder is left as it was. The
    // space marks are all set here so that space_marks_clear() can hold only after closing has
    // reset them.
    void show(stdfs::path path, ui::quick_view::QuickViewContent content,
              std::optional<std::uint64_t> size = std::nullopt) {
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.browse->quick_view.path = std::move(path);
            win.browse->quick_view.content = std::move(content);
            win.browse->quick_view.size = size;
            win.browse->quick_view.space_peek = {true, true, true};
        });
    }
    // Entries stay in the recorder for the whole test, so this tells that a line was laid out at
    // some time, not that it is still on screen. Checks that something has gone use find()
    // instead.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }
    // Both halves count: a view that is still loading holds QuickViewLoading too, but has its path
    // set.
    bool closed() {
        return !w().browse->quick_view.path &&
               std::holds_alternative<ui::quick_view::QuickViewLoading>(w().browse->quick_view.content);
    }
    bool space_marks_clear() {
        return !w().browse->quick_view.space_peek.opened_by_space && !w().browse->quick_view.space_peek.space_held;
    }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

TEST_F(QuickView, NothingIsDrawnWhileTheItemLoads) {
    ASSERT_TRUE(start());
    show(work() / "notes.txt", ui::quick_view::QuickViewLoading{});
    EXPECT_EQ(find("quick-view-dim"), nullptr);
    EXPECT_EQ(find("quick-view"), nullptr);
    // The path alone makes the view open, even though no element exists for it yet.
    EXPECT_TRUE(window::panes::quick_view_open(w()));
}

TEST_F(QuickView, ALongTextShowsInAMonospacedScrollingAreaUnderTheFileName) {
    ASSERT_TRUE(start());
    std::string long_text;
    // Two hundred lines are far taller than the card, which gives the area a scroll range.
    for (int i = 1; i <= 200; ++i) long_text += "line " + std::to_string(i) + "\n";
    show(work() / "notes.txt", ui::quick_view::QuickViewText{long_text});
    const FoundElement& card = found("quick-view");
    EXPECT_EQ(card.role, Role::Dialog);
    EXPECT_EQ(card.accessible_name, "notes.txt");
    EXPECT_EQ(text->family_of["notes.txt"], "Inter");
    // The key is a single line, so this also needs the text to be laid out line by line; one
    // layout of the whole string would leave no such entry.
    EXPECT_EQ(text->family_of["line 1"], "DejaVu Sans Mono");

    // The card is 70 % by 80 % of the dimmed window, centred.
    const Bounds<float> dim = found("quick-view-dim").bounds;
    // With this window size the card comes to 1100 × 0.7 = 770 by 720 × 0.8 = 576.
    EXPECT_EQ(dim, (Bounds<float>{{0, 0}, {1100, 720}}));
    EXPECT_FLOAT_EQ(card.bounds.size.width, 770);
    EXPECT_FLOAT_EQ(card.bounds.size.height, 576);
    EXPECT_EQ(middle(card.bounds), middle(dim));

    const Bounds<float> area = found("quick-view-text").bounds;
    EXPECT_GT(w().browse->quick_view.scroll.max_offset(), 0);
    EXPECT_NE(find("quick-view-text-rail"), nullptr);
    // A negative wheel delta moves towards the end of the text, and the offset counts down from
    // the top as a positive number: -60 pixels gives 60, provided the range is at least that long.
    input(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -60}}, middle(area), {}});
    EXPECT_EQ(w().browse->quick_view.scroll.offset(), 60);

    // A short text has nothing to scroll and no rail.
    show(work() / "short.txt", ui::quick_view::QuickViewText{"one line"});
    // The view was not closed in between, so the range of the long text has to be worked out anew
    // for the short one.
    EXPECT_EQ(w().browse->quick_view.scroll.max_offset(), 0);
    EXPECT_EQ(find("quick-view-text-rail"), nullptr);
}

TEST_F(QuickView, AFileWithoutPreviewShowsItsKindAndItsSizeWhenKnown) {
    ASSERT_TRUE(start());
    struct Case {
        std::optional<std::uint64_t> size;
        std::optional<std::string> line;
    };
    // 1536 / 1024 is 1.5 KiB, and 1023 is the last size still given in bytes. The case without a
    // size comes last, so the size element drawn for the earlier ones has to disappear again.
    const Case cases[] = {{1536, "1.5 KiB"}, {1023, "1023 B"}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        show(work() / "data.bin", ui::quick_view::QuickViewPlain{}, c.size);
        ASSERT_NE(find("quick-view-plain"), nullptr);
        EXPECT_NE(find("quick-view-kind"), nullptr);
        EXPECT_EQ(find("quick-view-size") != nullptr, c.line.has_value());
        if (c.line) {
            EXPECT_TRUE(drawn(*c.line)) << *c.line;
        }
    }
    EXPECT_TRUE(drawn("File"));
    // show() does not touch this flag, so it is set on the view already open; the kind must follow
    // from it with the content unchanged.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.browse->quick_view.is_folder = true; });
    EXPECT_TRUE(drawn("Folder"));
}

TEST_F(QuickView, APictureFitsInsideTheBody) {
    ASSERT_TRUE(start());
    // At 2000 pixels the picture is wider than the whole window, so it fits only when scaled down.
    // The buffer holds four bytes for each pixel.
    const auto image = Image::raw(ImageFormat::Rgba, {2000, 100}, std::vector<std::uint8_t>(2000u * 100u * 4u, 255));
    show(work() / "photo.png", ui::quick_view::QuickViewPicture{image});
    const Bounds<float> picture = found("quick-view-picture").bounds;
    const Bounds<float> body = found("quick-view-body").bounds;
    EXPECT_TRUE(body.contains(picture.origin));
    EXPECT_LE(picture.size.width, body.size.width);
    EXPECT_LE(picture.size.height, body.size.height);
}

TEST_F(QuickView, PressesOnTheCardKeepItAndAPressBesideItClosesIt) {
    ASSERT_TRUE(start());
    std::string long_text;
    for (int i = 1; i <= 200; ++i) long_text += "line " + std::to_string(i) + "\n";
    show(work() / "notes.txt", ui::quick_view::QuickViewText{long_text});
    const Bounds<float> card = found("quick-view").bounds;
    for (const char* part : {"quick-view", "quick-view-title", "quick-view-text"}) {
        click(middle(found(part).bounds));
        EXPECT_TRUE(w().browse->quick_view.path) << part;
    }
    // A point just inside the bottom left corner: for a 770 by 576 card centred in 1100 by 720,
    // which starts at (165, 72), that is (169, 644). The card's margin must hold a press as its
    // contents do.
    click({card.origin.x + 4, card.origin.y + card.size.height - 4});
    EXPECT_TRUE(w().browse->quick_view.path);

    // Outside the card the press reaches the dimmed layer, and nothing under it.
    EXPECT_FALSE(hits_reach({20, 20}, "quillon-window"));
    // The state is checked between press and release because the press alone closes the view. (20,
    // 20) lies left of and above the card.
    press({20, 20});
    EXPECT_TRUE(closed());
    EXPECT_TRUE(space_marks_clear());
    release({20, 20});
    EXPECT_EQ(find("quick-view-dim"), nullptr);
}

TEST_F(QuickView, EscapeClosesIt) {
    ASSERT_TRUE(start());
    show(work() / "data.bin", ui::quick_view::QuickViewPlain{}, 10);
    // No click goes into the card first, so the key has to work without one.
    input(KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(closed());
    EXPECT_TRUE(space_marks_clear());
    EXPECT_EQ(find("quick-view-dim"), nullptr);
}

TEST_F(QuickView, FoldersAndFactsGoToTheirCards) {
    ASSERT_TRUE(start());
    // Default-made contents are enough, since the type held in the record picks the card.
    show(work(), browse::FolderPeek{});
    EXPECT_NE(find("peek-header"), nullptr) << "the folder card";
    show(work() / "a.txt", browse::PeekFacts{});
    EXPECT_NE(find("peek-fact-path"), nullptr) << "the file peek";
    EXPECT_EQ(find("peek-inside"), nullptr);
    // Closing works the same for them.
    act([](QuillonWindow& win, Window&, WindowCx&) { window::panes::close_quick_view(win); });
    EXPECT_TRUE(closed());
}

}  // namespace
}  // namespace quillon::app::testing
