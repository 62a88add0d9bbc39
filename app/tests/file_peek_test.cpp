// The file peek: its header, figures and facts for constructed peek facts as tables, and
// the panel drawn over a main window on the test platform, on the fake clock, with text
// measured by hand: its size and entrance, copying a fact, its three actions, and what
// closes it.
#include "app/ui/quick_view/file_peek.h"
#include "app/places/places_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/tag_cache.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/commands/commands.h"
#include "app/window/modal.h"
#include "app/window/panes/quick_view_state.h"
#include "core/log.h"
#include "quick_view_window.h"
#include "uikit/assets/assets.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui {
namespace {

namespace stdfs = std::filesystem;
using app::testing::middle;
using app::window::QuillonWindow;
using uikit::ElementId;

// Far from the facts' times: every age is written as a date or "Just now".
constexpr FileTime kNow{1'800'000'000, 0};

// Checks the peek at two levels: the text functions are called directly with hand-made facts, and
// the panel is drawn, clicked and scrolled through a test window. The fixture feeds both from one
// window, because the fact rows also read the window's tag cache. Panel tests run in a fixed
// order: start the window, show facts for a path, let the entrance end, then look elements up by
// id. A derived fixture puts a script in place of the desktop's opener, and since that script is a
// process of its own, its effects are waited for in real time.
std::vector<std::string> keys_of(const std::vector<quick_view::PeekFactRow>& rows) {
    std::vector<std::string> out;
    for (const quick_view::PeekFactRow& row : rows) out.push_back(row.key);
    return out;
}

// Holds the steps the tests share. The window must be started in the test body before any of these
// helpers is used, since they read the window, its frame or the app.
class FilePeek : public app::testing::QuickViewWindow {
protected:
    // Past the entrance, so that the panel is drawn at rest and at full opacity.
    void settle() {
        // The clock is fake, so no time passes by itself: it is moved on first, then a frame is
        // asked for, then the loop draws it. Without the frame request the test would rely on
        // something else asking for a redraw.
        t.advance(std::chrono::milliseconds(180));
        window().request_frame();
        t.run_until_parked();
    }
    // Passes the fixed time instead of the real one, so that ages such as "3 h ago" come out the
    // same on each run.
    quick_view::FilePeekTexts texts(const stdfs::path& path, const browse::PeekFacts& facts) {
        return quick_view::file_peek_texts(w(), path, facts, kNow);
    }
    std::optional<std::string> clipboard() { return uikit::clipboard(t.app()).read_text(); }
    // The strongest ink of the glyphs and icons painted inside the element.
    float ink_alpha(const ElementId& id) {
        // A sprite counts when its middle lies in the element's bounds, so a glyph that hangs over
        // the edge is still counted. The result is 0 when nothing is painted there, which is how a
        // hidden mark is told from a visible one.
        const uikit::Bounds<float> area = found(id).bounds;
        float alpha = 0;
        for (const auto& sprite : frame().scene().monochrome_sprites())
            if (area.contains(middle(sprite.bounds))) alpha = std::max(alpha, sprite.color.a);
        return alpha;
    }
};

// The title, kind and place are worked out from the path and the facts alone, so most of these
// paths need not exist on disk.
TEST_F(FilePeek, HeaderTextsNameTheKindAndThePlace) {
    ASSERT_TRUE(start());
    browse::PeekFacts link;
    link.info.link_target = "/srv/photo.png";
    // With "~/" in front, the place is 62 characters long. It is cut to 46: the first 22 ("~/" and
    // 20 letters), the ellipsis, and the last 23.
    const std::string deep(60, 'd');
    struct Case {
        const char* name;
        stdfs::path path;
        browse::PeekFacts facts;
        std::string title;
        std::string kind;
        std::optional<std::string> location;
    };
    // The edge cases are in the kinds: a set link target wins over the extension, so photo.png is
    // "Link" and not "PNG"; no extension gives "File", while a name ending in a dot has an empty
    // one and gives an empty kind. The root has no place line, although the standard library names
    // "/" as its own parent. A byte that is not UTF-8 becomes the replacement character, and the
    // extension after it is still found.
    const Case cases[] = {
        {"a link keeps its own kind", home() / "photo.png", link, "photo.png", "Link", "in ~"},
        {"the last extension", "/srv/archive.tar.gz", {}, "archive.tar.gz", "GZ", "in /srv"},
        {"a leading dot is no extension", "/srv/.bashrc", {}, ".bashrc", "File", "in /srv"},
        {"no dot", "/srv/Makefile", {}, "Makefile", "File", "in /srv"},
        {"an empty extension", "/srv/notes.", {}, "notes.", "", "in /srv"},
        {"in a folder below home", home() / "a" / "b" / "c.pdf", {}, "c.pdf", "PDF", "in ~/a/b"},
        {"a deep place, cut in the middle",
         home() / deep / "x.txt",
         {},
         "x.txt",
         "TXT",
         "in ~/" + std::string(20, 'd') + "\u2026" + std::string(23, 'd')},
        {"no parent", "/", {}, "/", "File", std::nullopt},
        {"a name that is not UTF-8", "/srv/bad\xff.txt", {}, "bad\uFFFD.txt", "TXT", "in /srv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quick_view::FilePeekTexts got = texts(c.path, c.facts);
        EXPECT_EQ(got.name, c.title);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.location, c.location);
    }
}

TEST_F(FilePeek, FiguresShowTheSizeAndTheAgesOrADash) {
    ASSERT_TRUE(start());
    browse::PeekFacts known;
    // 1536 / 1024 = 1.5, so the size is written in binary units with one decimal.
    known.info.size = 1536;
    // Thirty seconds back is still "Just now", while three hours back is counted in hours.
    known.info.modified = FileTime{kNow.seconds - 30, 0};
    known.info.created = FileTime{kNow.seconds - 3 * 3600, 0};
    const quick_view::FilePeekTexts got = texts("/srv/a.txt", known);
    EXPECT_EQ(got.size, "1.5 KiB");
    EXPECT_EQ(got.modified, "Just now");
    EXPECT_EQ(got.created, "3 h ago");

    // Facts left at their defaults are unknown, and an unknown figure is a dash, not a zero or an
    // empty text.
    const quick_view::FilePeekTexts none = texts("/srv/a.txt", browse::PeekFacts{});
    EXPECT_EQ(none.size, "\u2014");
    EXPECT_EQ(none.modified, "\u2014");
    EXPECT_EQ(none.created, "\u2014");
    // A size of zero is a known size: an empty file must read "0 B" and not take the dash of an
    // unknown one.
    browse::PeekFacts empty;
    empty.info.size = 0;
    EXPECT_EQ(texts("/srv/a.txt", empty).size, "0 B");
}

// Each row carries two texts: a value that may be shortened for display and a copy that is always
// checked against the full original here. Mixing them up would put an ellipsis on the clipboard.
TEST_F(FilePeek, FactsComeInTheirOrderWithShortValuesAndWholeCopies) {
    ASSERT_TRUE(start());
    const stdfs::path item = home() / "Pictures" / "photo.jpg";

    // Nothing else known: only where it is, under home with "~/", copied absolute.
    const std::vector<quick_view::PeekFactRow> bare = quick_view::peek_fact_rows(w(), item, browse::PeekFacts{});
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].key, "path");
    EXPECT_EQ(bare[0].label, "Where");
    EXPECT_EQ(bare[0].value, "~/Pictures/photo.jpg");
    EXPECT_EQ(bare[0].copy, item.native());

    // The target has 13 + 80 + 10 = 103 characters and the title 70, so both are longer than the
    // 60 that the cut values below come to.
    const std::string target = "/mnt/archive/" + std::string(80, 't') + "/photo.jpg";
    const std::string long_title(70, 'T');
    browse::PeekFacts all;
    all.pixels = browse::PeekPixels{4000, 3000};
    all.metadata = {{"title", long_title}, {"artist", "Ann"}, {"date_taken", "2024-05-01 10:00"}};
    all.info.link_target = target;
    all.info.came_from = "https://example.org/photo.jpg";
    all.info.opened = FileTime{1'700'000'000, 0};
    all.info.permissions = "rw-r--r--";
    all.info.owner = "root";
    all.info.group = "wheel";
    // Tags are no part of the peek facts: the rows take them from the window's cache under the
    // item's path, so they must be stored before the rows are built.
    act([&](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
        const std::vector<places::ItemTag> tags = {{"Work", TagColor::blue}, {"Holiday", TagColor::green}};
        places::set_cached_tags(win.places->tag_cache, item, tags);
    });
    const std::vector<quick_view::PeekFactRow> rows = quick_view::peek_fact_rows(w(), item, all);
    // Comparing the whole list of keys checks the order and also that no row is missing, doubled
    // or added. Owner and group are two facts but share the one "owner" row.
    EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"dimensions", "title", "artist", "date_taken", "tags", "path",
                                                       "points_to", "came_from", "opened", "permissions", "owner"}));
    // Gives a copy of the row, or an empty row for an unknown key, so a missing row fails the
    // comparison that asked for it and the other checks still run.
    const auto row = [&](std::string_view key) {
        for (const quick_view::PeekFactRow& r : rows)
            if (r.key == key) return r;
        return quick_view::PeekFactRow{};
    };
    EXPECT_EQ(row("dimensions").label, "Pixels");
    EXPECT_EQ(row("dimensions").value, "4000 \u00D7 3000");
    EXPECT_EQ(row("title").label, "Title");
    // 70 letters are cut to 60 characters: 29 in front, the ellipsis, and 30 behind. The odd
    // character goes to the end.
    EXPECT_EQ(row("title").value, std::string(29, 'T') + "\u2026" + std::string(30, 'T'));
    EXPECT_EQ(row("title").copy, long_title);
    EXPECT_EQ(row("date_taken").label, "Date taken");
    EXPECT_EQ(row("tags").value, "Work, Holiday");
    EXPECT_EQ(row("points_to").label, "Points to");
    // The same cut as for the title, 29 + 1 + 30. Keeping the end leaves the file name "photo.jpg"
    // readable.
    EXPECT_EQ(row("points_to").value, target.substr(0, 29) + "\u2026" + target.substr(target.size() - 30));
    EXPECT_EQ(row("points_to").copy, target);
    EXPECT_EQ(row("came_from").value, "https://example.org/photo.jpg");
    EXPECT_EQ(row("opened").label, "Opened");
    // The wording of the time is left open; what is fixed is that there is one, and that it is
    // copied exactly as shown.
    EXPECT_FALSE(row("opened").value.empty());
    EXPECT_EQ(row("opened").value, row("opened").copy);
    EXPECT_EQ(row("permissions").value, "rw-r--r--");
    EXPECT_EQ(row("owner").label, "Owner");
    EXPECT_EQ(row("owner").value, "root, group wheel");
}

TEST_F(FilePeek, ThePanelShowsItsPartsWithTheKindTileOrThePicture) {
    ASSERT_TRUE(start());
    browse::PeekFacts facts;
    facts.info.size = 2048;
    facts.info.permissions = "rw-r--r--";
    show(work() / "report.pdf", facts);
    settle();

    const uikit::FoundElement& panel = found("quick-view");
    EXPECT_EQ(panel.role, uikit::Role::Dialog);
    EXPECT_EQ(panel.accessible_name, "report.pdf");
    EXPECT_FLOAT_EQ(panel.bounds.size.width, quick_view::kFilePeekWidth);
    // The dimmed layer is the reference for the centre, so this holds for whatever window size the
    // fixture starts with.
    EXPECT_EQ(middle(panel.bounds), middle(found("quick-view-dim").bounds));
    // The header, the figures, the facts and the actions, top to bottom.
    float previous = panel.bounds.origin.y;
    // Each part's top is compared with the one before it, starting from the panel's own top. Equal
    // tops pass, so this checks the order and not the gaps.
    for (const char* part : {"peek-header", "peek-figures", "peek-facts", "peek-actions"}) {
        const float top = found(part).bounds.origin.y;
        EXPECT_GE(top, previous) << part;
        previous = top;
    }
    for (const char* line : {"report.pdf", "PDF", "2.0 KiB", "SIZE", "MODIFIED", "CREATED", "Where", "Permissions",
                             "Open", "Show in File Manager", "Copy Path"})
        EXPECT_TRUE(drawn(line)) << line;
    EXPECT_EQ(text->weight_of["report.pdf"], 600);
    ASSERT_NE(find("peek-fact-path"), nullptr);
    ASSERT_NE(find("peek-fact-permissions"), nullptr);

    // The big kind tile on the kind's tint.
    const uikit::FoundElement& tile = found("peek-kind-tile");
    EXPECT_FLOAT_EQ(tile.bounds.size.width, 88);
    EXPECT_FLOAT_EQ(tile.bounds.size.height, 88);
    const bool dark = w().theme == settings::Theme::dark;
    // The expected colour is worked out from the file name through the same tint functions and the
    // current theme, so a changed palette does not break the test.
    const std::size_t slot = components::kind_tint_index("report.pdf", false);
    EXPECT_EQ(found("peek-header").quads.front().background.colors[0].color,
              uikit::to_hsla(quick_view::peek_tint(slot, dark)));
    EXPECT_EQ(find("peek-thumbnail"), nullptr);
    // The three buttons share the bar.
    for (const char* button : {"peek-open", "peek-reveal", "peek-copy-path"})
        EXPECT_NEAR(found(button).bounds.size.width, (quick_view::kFilePeekWidth - 2) / 3, 1) << button;

    // A picture in place of the tile, fitted into 356 × 150 with its proportions.
    facts.thumbnail =
        uikit::Image::raw(uikit::ImageFormat::Rgba, {600, 200}, std::vector<std::uint8_t>(600u * 200u * 4u));
    // The size of the original picture is a fact of its own, apart from the 600 × 200 thumbnail
    // that is drawn.
    facts.pixels = browse::PeekPixels{6000, 2000};
    show(work() / "wide.png", facts);
    EXPECT_EQ(find("peek-kind-tile"), nullptr);
    EXPECT_FLOAT_EQ(found("peek-thumbnail").bounds.size.width, 356);
    // The width is the tighter limit: 356 / 600 is less than 150 / 200, so the height becomes 200
    // × 356 / 600, about 118.7.
    EXPECT_NEAR(found("peek-thumbnail").bounds.size.height, 356.0f / 3, 1);
    facts.thumbnail =
        uikit::Image::raw(uikit::ImageFormat::Rgba, {100, 400}, std::vector<std::uint8_t>(100u * 400u * 4u));
    show(work() / "tall.png", facts);
    // Here the height is the tighter limit: 150 / 400 = 0.375, which makes the width 100 × 0.375 =
    // 37.5.
    EXPECT_FLOAT_EQ(found("peek-thumbnail").bounds.size.height, 150);
    EXPECT_NEAR(found("peek-thumbnail").bounds.size.width, 37.5f, 1);
    // The row reads the pixel facts, still set from the wide picture, and not the size of either
    // thumbnail.
    EXPECT_TRUE(drawn("6000 \u00D7 2000"));
}

TEST_F(FilePeek, ALinkTakesALinksIconAndTint) {
    ASSERT_TRUE(start());
    browse::PeekFacts link;
    // A set link target is all that makes the item a link here. The kind then reads "Link"
    // although the name ends in .pdf, and the target gets a row of its own.
    link.info.link_target = "notes.pdf";
    show(work() / "shortcut.pdf", link);
    settle();
    const bool dark = w().theme == settings::Theme::dark;
    const std::size_t slot = components::kind_tint_index("shortcut.pdf", false);
    EXPECT_EQ(found("peek-header").quads.front().background.colors[0].color,
              uikit::to_hsla(quick_view::peek_tint(slot, dark)));
    EXPECT_TRUE(drawn("Link"));
    ASSERT_NE(find("peek-fact-points_to"), nullptr);
}

TEST_F(FilePeek, AShortWindowScrollsOnlyTheFacts) {
    ASSERT_TRUE(start(false, {900, 420}));
    browse::PeekFacts facts;
    // Eight metadata rows, with the path, permissions and owner, make eleven rows, more than the
    // low window has room for.
    for (const char* key : {"title", "creator", "subject", "keywords", "description", "artist", "album", "year"})
        facts.metadata.push_back({key, std::string("value of ") + key});
    facts.info.permissions = "rw-r--r--";
    facts.info.owner = "1000";
    show(work() / "long.docx", facts);
    settle();

    const uikit::Bounds<float> panel = found("quick-view").bounds;
    // The panel may take 90 % of the window's height: 420 × 0.9 = 378, with half a pixel for
    // rounding.
    EXPECT_LE(panel.size.height, 420 * 0.9f + 0.5f);
    EXPECT_FLOAT_EQ(panel.size.width, quick_view::kFilePeekWidth);
    // The header, figures and actions keep their heights; the list gives way and scrolls.
    EXPECT_FLOAT_EQ(found("peek-open").bounds.size.height, 40);
    // At least 134 px, so the 88 px tile still fits whole with the space around it.
    EXPECT_GE(found("peek-header").bounds.size.height, 28 + 18 + 88);
    // A largest offset above zero means that the rows are taller than the list, which the wheel
    // step below depends on.
    EXPECT_GT(w().browse->quick_view.scroll.max_offset(), 0);
    const uikit::Bounds<float> list = found("peek-facts").bounds;
    EXPECT_GT(list.size.height, 28);
    // The list ends where the actions begin, so the rows that do not fit are cut off there and do
    // not run under the buttons.
    EXPECT_NEAR(list.origin.y + list.size.height, found("peek-actions").bounds.origin.y, 1);
    // A negative wheel delta moves towards the end of the list, so the offset grows from 0.
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -40}}, middle(list), {}});
    EXPECT_GT(w().browse->quick_view.scroll.offset(), 0);

    // A narrow window holds the panel to 90 % of its width.
    t.platform().resize(main_window.id(), {400, 700}, 1);
    t.run_until_parked();
    // 400 × 0.9 = 360, which also shows that the width follows a resize while the peek is open.
    EXPECT_FLOAT_EQ(found("quick-view").bounds.size.width, 360);
}

TEST_F(FilePeek, ItFadesInWhileRisingTenPixelsEachTimeItIsShown) {
    ASSERT_TRUE(start());
    // Looks the panel up again at each call, so the value belongs to the frame drawn last.
    const auto surface_alpha = [&] { return found("quick-view").quads.front().background.solid.a; };
    // The second round shows that the entrance starts over after a close and is not left at its
    // finished state.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        show(work() / "a.txt", browse::PeekFacts{});
        // Read before the clock moves, so this is the first position of the entrance.
        const float start_y = found("quick-view").bounds.origin.y;
        EXPECT_NEAR(surface_alpha(), 0, 1e-4);
        settle();
        const float rest_y = found("quick-view").bounds.origin.y;
        // The vertical axis points down, so a larger y at the start means that the panel came up
        // from below.
        EXPECT_NEAR(start_y - rest_y, 10, 1e-3);
        // The end value is the theme's own surface alpha, which need not be 1.
        EXPECT_NEAR(surface_alpha(), settings::theme_palette(w().theme).surface.a, 1e-4);
        // Well past the end of the entrance the panel must stay where it is, so the movement
        // neither overshoots nor runs on.
        t.advance(std::chrono::milliseconds(500));
        window().request_frame();
        t.run_until_parked();
        EXPECT_FLOAT_EQ(found("quick-view").bounds.origin.y, rest_y);
        act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
            app::window::panes::close_quick_view(win);
        });
    }
}

TEST_F(FilePeek, AClickOnAFactCopiesItsWholeValueAndKeepsThePeek) {
    ASSERT_TRUE(start());
    const stdfs::path item = home() / "Documents" / "notes.txt";
    // 105 characters, long enough to be shown cut, so a copy taken from the visible text would
    // fail the comparison below.
    const std::string target = "/srv/" + std::string(90, 'x') + "/notes.txt";
    browse::PeekFacts facts;
    facts.info.link_target = target;
    facts.info.permissions = "rw-r--r--";
    show(item, facts);
    settle();

    click(middle(found("peek-fact-path").bounds));
    EXPECT_EQ(clipboard(), item.native());
    // The message is built from the row's label in lower case: "Where" gives "Copied the where",
    // and "Points to" gives "Copied the points to".
    EXPECT_EQ(w().echo(), "Copied the where");
    EXPECT_TRUE(app::window::panes::file_peek_shown(w()));

    click(middle(found("peek-fact-points_to").bounds));
    EXPECT_EQ(clipboard(), target);
    EXPECT_EQ(w().echo(), "Copied the points to");
    EXPECT_TRUE(app::window::panes::file_peek_shown(w()));

    // The copy mark shows on the hovered row only.
    move(middle(found("peek-fact-path").bounds));
    EXPECT_GT(ink_alpha("peek-copy-mark-path"), 0.5f);
    // Both marks are looked up while only one row is hovered, so the idle mark keeps its element
    // and merely has no ink.
    EXPECT_EQ(ink_alpha("peek-copy-mark-permissions"), 0);
    move(middle(found("peek-fact-permissions").bounds));
    EXPECT_EQ(ink_alpha("peek-copy-mark-path"), 0);
    EXPECT_GT(ink_alpha("peek-copy-mark-permissions"), 0.5f);
}

TEST_F(FilePeek, PressesOnThePanelKeepItAndALeftPressBesideItClosesIt) {
    ASSERT_TRUE(start());
    show(work() / "a.txt", browse::PeekFacts{});
    settle();
    // The middle of the panel, the header and the figures each get a full press and release, as a
    // press that reached the dimmed layer would close the peek.
    for (const char* part : {"quick-view", "peek-header", "peek-figures"}) {
        press(middle(found(part).bounds));
        release(middle(found(part).bounds));
        EXPECT_TRUE(app::window::panes::file_peek_shown(w())) << part;
    }
    EXPECT_FALSE(hits_reach({20, 20}, "quillon-window")) << "the dimmed layer keeps presses from the window";
    press({20, 20}, uikit::MouseButton::Right);
    release({20, 20}, uikit::MouseButton::Right);
    EXPECT_TRUE(app::window::panes::file_peek_shown(w())) << "a right press does nothing";
    press({20, 20});
    // The peek is closed by the press already, before the release. An unset path is what tells
    // that no peek is open.
    EXPECT_FALSE(w().browse->quick_view.path);
    release({20, 20});
    EXPECT_EQ(find("quick-view-dim"), nullptr);
}

class FilePeekActions : public FilePeek {
protected:
    void SetUp() override {
        FilePeek::SetUp();
        // The desktop's opener: a script that notes what it was given.
        const stdfs::path bin = dir.path() / "bin";
        stdfs::create_directories(bin);
        // Each call appends its first argument as one line, so the file keeps the order of all
        // calls. The shell is named by its full path and printf is built into it, so the script
        // runs with the narrow search path set below.
        app::testing::write_file(bin / "xdg-open",
                                 "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened().native() + "\"\n");
        // The script must be executable, or it could not be started as a program.
        stdfs::permissions(bin / "xdg-open", stdfs::perms::owner_all);
        env.set("PATH", bin.native());
        // These settings are made through a free function and would outlast the fixture, so the
        // teardown has to put the defaults back.
        app::window::commands::testing::set_exec_request_seams(
            {.xdg_open_watch = std::chrono::milliseconds(0), .fixed_dirs = {}});
    }
    void TearDown() override {
        app::window::commands::testing::set_exec_request_seams({});
        FilePeek::TearDown();
    }
    stdfs::path opened() const { return dir.path() / "opened"; }
    // Waits, running the loop, for what the opener's own process does.
    bool eventually(const std::function<bool()>& done) {
        // The limit is measured on the real clock, because the fake one does not move while
        // another process works.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            // The loop has to run between checks so that work queued for the window gets done; the
            // short sleep then leaves the processor to the script.
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(FilePeekActions, CopyPathKeepsThePeekAndOpenAndRevealCloseItFirst) {
    ASSERT_TRUE(start());
    const stdfs::path item = work() / "Documents" / "a.txt";
    show(item, browse::PeekFacts{});
    settle();
    click(middle(found("peek-copy-path").bounds));
    EXPECT_EQ(clipboard(), item.native());
    EXPECT_EQ(w().echo(), "Path copied");
    EXPECT_TRUE(app::window::panes::file_peek_shown(w()));

    // Show in File Manager: the peek goes, and the desktop opens the item's folder.
    log::ScopedLogCapture logs{log::Level::Debug};
    click(middle(found("peek-reveal").bounds));
    EXPECT_FALSE(w().browse->quick_view.path);
    EXPECT_EQ(find("quick-view"), nullptr);
    EXPECT_TRUE(logs.contains("open reveal " + item.native()));
    EXPECT_EQ(w().echo(), "Showing a.txt in the file manager");
    // Revealing hands over the folder and not the file. The wait must succeed before the test goes
    // on, since the last comparison expects this line to come first.
    ASSERT_TRUE(eventually([&] { return app::testing::read_file(opened()) == item.parent_path().native() + "\n"; }));

    // Open on a "#!" script: the peek goes, and the program is not run before the user agrees.
    const stdfs::path script = work() / "Documents" / "run.sh";
    // Both the "#!" line and the permission to execute are set, which makes this a program and not
    // a text to open.
    app::testing::write_file(script, "#!/bin/sh\nexit 0\n");
    stdfs::permissions(script, stdfs::perms::owner_all);
    show(script, browse::PeekFacts{});
    settle();
    click(middle(found("peek-open").bounds));
    EXPECT_FALSE(w().browse->quick_view.path);
    ASSERT_TRUE(eventually([&] { return w().modal->get<app::window::RunProgram>() != nullptr; }));

    // Open on a plain file: the default application gets it.
    const stdfs::path plain = work() / "Documents" / "a.txt";
    // The question about running the script is still open and is cleared first, so that the next
    // peek is not shown under a dialog.
    act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) { win.modal->clear(); });
    show(plain, browse::PeekFacts{});
    settle();
    click(middle(found("peek-open").bounds));
    EXPECT_FALSE(w().browse->quick_view.path);
    ASSERT_TRUE(eventually([&] {
        // The file holds exactly two lines, the revealed folder and the plain file. A line for
        // run.sh in between would break the equality, so this also proves that the script was not
        // handed to the opener.
        return app::testing::read_file(opened()) == item.parent_path().native() + "\n" + plain.native() + "\n";
    }));
}

}  // namespace
}  // namespace quillon::app::ui
