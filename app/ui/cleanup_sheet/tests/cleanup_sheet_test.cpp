// The clean-up sheet drawn from a main window's dialog slot on the test platform, with
// text measured by hand: the ticks and the confirm count, the groups with their looks,
// counts and sizes, the summary, the notice, the rows' texts, and listeners that find
// the slot changed under them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/tasks/cluster.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/cleanup/sheet.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/tests/overlay_window.h"
#include "app/ui/cleanup_sheet/cleanup_sheet_view.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/hosts/ai_host.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::cleanup_sheet {

using ai::cleanup::cleanup_starts_ticked;

using ai::cleanup::CleanupSheet;
using ai::cleanup::toggle_cleanup_row;
using settings::EnterKeyAction::open;
namespace {

namespace reasons = ::quillon::ai::cleanup;
using ::quillon::ai::CleanupFind;
using ::quillon::ai::CleanupReason;
using window::QuillonWindow;
using SheetHostCx = uikit::Ctx<QuillonWindow>;

// Serves both as the size of the opened window and as the size passed to render_cleanup_sheet, so
// the sheet is laid out for the window it is really drawn in.
constexpr uikit::Size<float> kSheetWindow{1100, 900};

// Draws the clean-up sheet of the main window's slot, as the dialog host will.
struct CleanupSheetHostView {
    // A handle and not a copy of the window's state: each render reads the slot as it is at that
    // moment.
    uikit::Handle<QuillonWindow> main;
    bool dark = false;
    uikit::Element render(uikit::Window& window, uikit::Ctx<CleanupSheetHostView>&) {
        // The sheet is rendered inside the update because it needs the main window's context, and
        // because the pointer taken from the slot is good only while the slot stays unchanged.
        uikit::Element sheet = window.app().update(main, [&](QuillonWindow& w, SheetHostCx& cx) {
            // Null when the slot holds another kind of sheet; the view then returns an empty
            // element and draws its bare root.
            const CleanupSheet* open = ui::dialogs::open_ai_sheet<CleanupSheet>(*w.modal);
            return open ? render_cleanup_sheet(window, *open, w.catalog, dark,
                                               app::window::hosts::ai_host(w, cx).ref().link(), cx, kSheetWindow.width,
                                               kSheetWindow.height)
                        : uikit::Element();
        });
        uikit::Box root;
        root.size_full().flex_col().items_center().justify_center();
        if (sheet) root.child(std::move(sheet));
        return uikit::Element(std::move(root));
    }
};

// The scene keeps colours as HSLA, so the expected one is converted first and each channel may
// differ by less than 0.001 to allow for rounding. Alpha counts as well, which lets the tests tell
// a tinted border from a solid one.
bool same_colour(uikit::Hsla drawn, uikit::Rgba expected) {
    const uikit::Hsla e = uikit::to_hsla(expected);
    return std::abs(drawn.h - e.h) < 1e-3 && std::abs(drawn.s - e.s) < 1e-3 && std::abs(drawn.l - e.l) < 1e-3 &&
           std::abs(drawn.a - e.a) < 1e-3;
}

// By default a find is a file of 100 bytes. Passing a number of entries is what makes it a folder.
CleanupFind found_item(std::filesystem::path path, CleanupReason reason, std::optional<std::uint64_t> size = 100,
                       std::optional<std::uint64_t> entries = std::nullopt) {
    CleanupFind find;
    find.size = size;
    find.entries = entries;
    find.is_dir = entries.has_value();
    find.path = std::move(path);
    find.reason = std::move(reason);
    return find;
}

// Works with two windows: the main one owns the slot with the sheet, and a second one draws it.
// Tests change the slot through the main window, send input to the second, and read results from
// its last frame or from the slot.
class CleanupSheetView : public testing::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // The sheet is drawn in place, without its entrance; the desktop says the same, so
        // that the window's own look at it keeps that.
        animations_were_off = settings::animations_off.load();
        set_desktop_animations_off(true);
        // The main window has to be there before the host view is made, since the view keeps its
        // handle.
        ASSERT_TRUE(start());
        auto opened = t.app().open_window<CleanupSheetHostView>(
            {.title = "sheet", .size = kSheetWindow}, [this](uikit::Window&, uikit::App& app) {
                return app.create<CleanupSheetHostView>(
                    [this](uikit::Ctx<CleanupSheetHostView>&) { return CleanupSheetHostView{main}; });
            });
        // The window id serves for input and frames, the typed handle for changing the view
        // itself, as set_dark does.
        host = opened->id();
        host_handle = *uikit::AnyWindowHandle(host).root<CleanupSheetHostView>(t.app());
        // Lets the first frame finish, so that a test can rely on a window that has been laid out.
        t.run_until_parked();
    }

    void TearDown() override {
        // The flag is global and outlives the fixture, so the value found in SetUp is put back for
        // the tests that follow.
        settings::animations_off.store(animations_were_off);
        OverlayWindow::TearDown();
    }

    std::filesystem::path folder() const { return work() / "Downloads"; }

    // A sheet over `finds` with the ticks they open with and the window's unit labels.
    CleanupSheet sheet_of(std::vector<CleanupFind> finds) {
        CleanupSheet made;
        made.folder = folder();
        // Round totals well above what most tests tick, so a test sets them itself when its
        // summary depends on them.
        made.folder_items = 100;
        made.folder_size = 1'000'000;
        // The ticks are derived before the finds are moved into the sheet on the next line; the
        // other way round the loop would run over a moved-from vector. One tick per find keeps the
        // two lists parallel.
        for (const CleanupFind& find : finds) made.ticks.push_back(cleanup_starts_ticked(find.reason));
        made.finds = std::move(finds);
        const settings::SizeLabels units = settings::size_labels(w().catalog);
        // The labels are copied into strings of the sheet's own, in the ascending order that
        // cleanup_size_text reads them in.
        made.size_units = {std::string(units.bytes), std::string(units.kib), std::string(units.mib),
                           std::string(units.gib), std::string(units.tib)};
        return made;
    }

    // Stores the sheet in the slot through the window's entity and draws it.
    void show(CleanupSheet made) {
        // Whatever the slot held is replaced as a whole, so a test can call this several times and
        // start from a new sheet each time.
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            *win.modal = ui::dialogs::make_ai_sheet(std::move(made));
        });
        draw();
    }
    void draw() {
        // Set again before each frame, so that the sheet stands at its final place whatever has
        // run since the last draw.
        settings::animations_off.store(true);
        // The slot belongs to the main window, so the host window is asked for a frame by hand.
        // Elements and quads looked up earlier belong to the frame before; look them up again
        // after a draw.
        host_window().request_frame();
        t.run_until_parked();
    }
    void set_dark(bool dark) {
        t.app().update(host_handle, [&](CleanupSheetHostView& v, uikit::Ctx<CleanupSheetHostView>&) { v.dark = dark; });
        draw();
    }

    uikit::Window& host_window() { return *t.app().window(host); }
    // Points into the slot and is null when that holds anything but a clean-up sheet, so tests
    // that might lose the sheet assert on it first.
    const CleanupSheet* sheet() { return ui::dialogs::open_ai_sheet<CleanupSheet>(*w().modal); }
    const uikit::FoundElement* element(const std::string& id) {
        return host_window().frame().find(uikit::ElementId(id));
    }
    const uikit::FoundElement& at(const std::string& id) {
        // A missing element throws with its id, which fails the test by name instead of
        // dereferencing null. Use shows() where absence is the expected result.
        const uikit::FoundElement* f = element(id);
        if (!f) throw std::runtime_error("no element " + id);
        return *f;
    }
    bool shows(const std::string& id) { return element(id) != nullptr; }
    // Reads the accessible name, which line() and paragraph() set to the whole text, so a name cut
    // off on screen still compares in full.
    std::string text_of(const std::string& id) { return at(id).accessible_name; }
    float width_of(const std::string& id) { return at(id).bounds.size.width; }
    const uikit::scene::Quad& quad_of(const std::string& id) {
        // The first quad is taken as the element's own background and border; a box that paints
        // neither has none, and that is reported by id.
        const auto& quads = at(id).quads;
        if (quads.empty()) throw std::runtime_error("nothing painted for " + id);
        return quads.front();
    }
    // The colours of the glyphs drawn inside the element.
    std::vector<uikit::Hsla> glyph_colours(const std::string& id) {
        // Sprites are matched by where they start, with the right and bottom edges left out, so a
        // glyph of a neighbour that begins exactly at the edge is not counted.
        const uikit::Bounds<float> b = at(id).bounds;
        std::vector<uikit::Hsla> out;
        for (const auto& s : host_window().frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height)
                out.push_back(s.color);
        return out;
    }
    bool glyphs_in(const std::string& id, uikit::Rgba colour) {
        const std::vector<uikit::Hsla> colours = glyph_colours(id);
        // Without this an element with no glyphs at all would pass, since the loop below would
        // find nothing to object to.
        if (colours.empty()) return false;
        for (const uikit::Hsla& c : colours)
            if (!same_colour(c, colour)) return false;
        return true;
    }

    // The quads of `size` painted inside the element, its own included.
    std::vector<uikit::scene::Quad> quads_sized(const std::string& id, uikit::Size<float> size) {
        // Only the origin has to lie inside the element; the size may be off by less than 0.01 px.
        // That picks out the mixed tick's bar without an id of its own.
        const uikit::Bounds<float> b = at(id).bounds;
        std::vector<uikit::scene::Quad> out;
        for (const auto& q : host_window().frame().scene().quads())
            if (q.bounds.origin.x >= b.origin.x && q.bounds.origin.x < b.origin.x + b.size.width &&
                q.bounds.origin.y >= b.origin.y && q.bounds.origin.y < b.origin.y + b.size.height &&
                std::abs(q.bounds.size.width - size.width) < 0.01f &&
                std::abs(q.bounds.size.height - size.height) < 0.01f)
                out.push_back(q);
        return out;
    }

    void hover_over(const std::string& id) {
        // Moves the pointer without a button held, then draws again, because the hover colour
        // shows up in a frame painted after the move.
        t.platform().input(host, uikit::MouseMoveEvent{testing::middle(at(id).bounds), std::nullopt, {}});
        t.run_until_parked();
        draw();
    }

    void click_on(const std::string& id) {
        // The point comes from the last frame, so the sheet has to have been drawn since it last
        // changed. Press and release share the point, which makes them one click.
        const uikit::Point<float> p = testing::middle(at(id).bounds);
        t.platform().input(host, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        t.platform().input(host, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        t.run_until_parked();
        draw();
    }
    // Presses `id` as drawn, lets `replace` change the slot before anything is drawn
    // again, then releases: the click lands on the old frame's listener.
    void stale_click_on(const std::string& id, const std::function<void(QuillonWindow&)>& replace) {
        const uikit::Point<float> p = testing::middle(at(id).bounds);
        t.platform().input(host, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        // The slot is changed between press and release without running the loop or asking for a
        // frame, so the release still meets the elements of the old sheet. There is no draw
        // afterwards either: the caller looks at the slot itself.
        t.app().update(main, [&](QuillonWindow& win, SheetHostCx&) { replace(win); });
        t.platform().input(host, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        t.run_until_parked();
    }

    // Expected texts come from the window's own catalogue, so these checks are about which text is
    // shown and not about its wording.
    std::string ai(std::string_view key) { return settings::copy_text(w().catalog, "ai", key); }
    std::string confirm_text() { return text_of("dialog-confirm"); }
    std::string size_text(std::optional<std::uint64_t> size) {
        // Builds the expected text with the view's own formatter, so a comparison checks which
        // number is shown and not how it is written. It needs a clean-up sheet in the slot for the
        // unit labels.
        return cleanup_size_text(w().catalog, sheet()->size_units, size);
    }

    uikit::WindowId host;
    uikit::Handle<CleanupSheetHostView> host_handle;
    bool animations_were_off = false;
};

std::vector<CleanupFind> caches_installer_and_picks(const std::filesystem::path& folder) {
    // The positions matter to the tests: rows 0 to 2 are caches under code 0, row 3 is an
    // installer under code 4, and rows 4 and 5 are the model's picks under code 7. Of these, just
    // the caches open ticked.
    return {found_item(folder / ".cache/a", reasons::Cache{}),
            found_item(folder / ".cache/b", reasons::Cache{}),
            found_item(folder / ".cache/c", reasons::Cache{}),
            found_item(folder / "setup.deb", reasons::Installer{.app_installed = true}),
            found_item(folder / "old.log", reasons::Ai{"An old log nobody reads."}),
            found_item(folder / "draft.tmp", reasons::Ai{"A draft saved twice."})};
}

// ---- Ticks and the confirm button.

TEST_F(CleanupSheetView, CachesOpenTickedTheRestNotAndTheConfirmCountsTheTicks) {
    show(sheet_of(caches_installer_and_picks(folder())));
    // Only rows 0, 1 and 2 are expected to be selected; the streamed index names the row that
    // differs.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at("ai-clean-" + std::to_string(i)).selected, i < 3) << i;
    EXPECT_EQ(confirm_text(), "Move 3 Items to Trash");

    click_on("ai-clean-0");
    click_on("ai-clean-1");
    // Three ticks less two leave one, which takes the singular text; the zero further down goes
    // back to the plural.
    EXPECT_EQ(confirm_text(), "Move 1 Item to Trash");
    EXPECT_FALSE(at("ai-clean-0").selected);
    click_on("ai-clean-2");
    EXPECT_EQ(confirm_text(), "Move 0 Items to Trash");
    // Comparing the whole list also shows that the three clicks left the rows of the other groups
    // alone.
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{false, false, false, false, false, false}));
    // A row ticks again as it unticked.
    click_on("ai-clean-4");
    EXPECT_EQ(sheet()->ticks[4], true);
    EXPECT_TRUE(at("ai-clean-4").selected);
}

// Covers both ways in which the two lists can differ in length: more ticks than finds, then fewer.
TEST_F(CleanupSheetView, RowsCoverTheShorterListWhileTheConfirmCountsEveryTick) {
    CleanupSheet made =
        sheet_of({found_item(folder() / "a", reasons::Cache{}), found_item(folder() / "b", reasons::Cache{})});
    // Three ticks over two finds: the list and its header stop at two, while the button counts all
    // three.
    made.ticks = {true, true, true};
    show(std::move(made));
    EXPECT_TRUE(shows("ai-clean-1"));
    EXPECT_FALSE(shows("ai-clean-2"));
    EXPECT_EQ(text_of("ai-clean-group-0-count"), "2 items");
    EXPECT_EQ(confirm_text(), "Move 3 Items to Trash");

    made = sheet_of({found_item(folder() / "a", reasons::Cache{}), found_item(folder() / "b", reasons::Temp{})});
    // One tick over two finds: the second is not drawn, and since it was the sole one of its
    // reason, code 2, that group gets no header either.
    made.ticks = {true};
    show(std::move(made));
    EXPECT_TRUE(shows("ai-clean-0"));
    EXPECT_FALSE(shows("ai-clean-1"));
    EXPECT_FALSE(shows("ai-clean-group-2"));
}

// ---- Groups.

TEST_F(CleanupSheetView, GroupCountsArePlainDigitsAndTheSummaryGroupsThem) {
    struct Case {
        std::size_t rows;
        std::string count;
    };
    // One row for the singular, twelve for the plural, and 1234 to show that the header adds no
    // separator where the summary writes "1,234".
    for (const Case& c : {Case{1, "1 item"}, Case{12, "12 items"}, Case{1234, "1234 items"}}) {
        std::vector<CleanupFind> finds;
        for (std::size_t i = 0; i < c.rows; ++i)
            finds.push_back(found_item(folder() / ("f" + std::to_string(i) + ".tmp"), reasons::Temp{}));
        CleanupSheet made = sheet_of(std::move(finds));
        // Kept at one value for all cases, so the start of the summary can be compared with a
        // fixed text.
        made.folder_items = 1234;
        show(std::move(made));
        EXPECT_EQ(text_of("ai-clean-group-2-count"), c.count) << c.rows;
        EXPECT_TRUE(text_of("ai-clean-summary").starts_with("Now 1,234 items, ")) << text_of("ai-clean-summary");
    }
}

TEST_F(CleanupSheetView, AGroupHeaderTicksAllOfItsRowsThenNoneAndItsBoxFollows) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    CleanupSheet made =
        sheet_of({found_item(folder() / "a", reasons::Cache{}), found_item(folder() / "b", reasons::Cache{}),
                  found_item(folder() / "c", reasons::Cache{}), found_item(folder() / "d", reasons::Temp{})});
    // Group 0 has two of its three rows ticked and so is mixed; group 2 has its single row ticked
    // and so is full.
    made.ticks = {true, false, true, true};
    show(std::move(made));
    // Takes the fill and edge of the box's first quad, which separates the three looks: surface
    // with border, surface with accent, accent with accent.
    const auto looks = [&](const std::string& tick, uikit::Rgba fill, uikit::Rgba edge) {
        const uikit::scene::Quad& q = quad_of(tick);
        return same_colour(q.background.solid, fill) && same_colour(q.border_color, edge);
    };
    // Mixed: the empty box with an accent edge.
    EXPECT_TRUE(looks("ai-clean-group-0-tick", palette.surface, palette.accent_solid));
    EXPECT_TRUE(looks("ai-clean-group-2-tick", palette.accent_solid, palette.accent_solid));

    // The mixed box's 6 × 2 px bar, which neither other look has.
    const std::vector<uikit::scene::Quad> bars = quads_sized("ai-clean-group-0-tick", {6, 2});
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(same_colour(bars.front().background.solid, palette.accent_solid));
    EXPECT_TRUE(quads_sized("ai-clean-group-2-tick", {6, 2}).empty());

    // A click on a mixed group ticks the rows still missing instead of clearing the others.
    click_on("ai-clean-group-0");
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(quads_sized("ai-clean-group-0-tick", {6, 2}).empty());
    EXPECT_TRUE(looks("ai-clean-group-0-tick", palette.accent_solid, palette.accent_solid));
    EXPECT_TRUE(at("ai-clean-group-0").selected);

    // Now that the group is full, the same click clears it. Row 3 belongs to group 2 and keeps its
    // tick.
    click_on("ai-clean-group-0");
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(looks("ai-clean-group-0-tick", palette.surface, palette.border));
    EXPECT_TRUE(looks("ai-clean-1-tick", palette.surface, palette.border));
    EXPECT_TRUE(looks("ai-clean-3-tick", palette.accent_solid, palette.accent_solid));
    EXPECT_EQ(confirm_text(), "Move 1 Item to Trash");
}

// Switches one open sheet between light and dark, so the colours have to come from the draw and
// not from the sheet. Codes 0 and 4 stand for the groups with the plain text colour.
TEST_F(CleanupSheetView, TheModelsGroupLabelIsTealInBothLooksAndTheOthersTakeTheTextColour) {
    show(sheet_of(caches_installer_and_picks(folder())));
    for (const bool dark : {false, true}) {
        set_dark(dark);
        const settings::ExtendedPalette palette = settings::extended_palette(dark);
        EXPECT_TRUE(glyphs_in("ai-clean-group-7-label", cleanup_accents(dark).teal)) << dark;
        EXPECT_TRUE(glyphs_in("ai-clean-group-0-label", palette.text)) << dark;
        EXPECT_TRUE(glyphs_in("ai-clean-group-4-label", palette.text)) << dark;
        EXPECT_EQ(text_of("ai-clean-group-7-label"), ai("clean_ai"));
    }
    // The values are written out here, apart from the view's constants, so a change to those shows
    // up as a failure.
    EXPECT_EQ(cleanup_accents(false).teal, uikit::rgb8(0x1C5C7A));
    EXPECT_EQ(cleanup_accents(true).teal, uikit::rgb8(0x448AA8));
}

TEST_F(CleanupSheetView, AnUnknownSizeShowsItsTextAndAddsNothingToTheGroupOrTheFreedSize) {
    // Known sizes of 3000 and 2000 with an unknown one between them: the group has to come to 5000
    // and not turn unknown itself.
    CleanupSheet made = sheet_of({found_item(folder() / "a", reasons::Cache{}, 3000),
                                  found_item(folder() / "b", reasons::Cache{}, std::nullopt),
                                  found_item(folder() / "c", reasons::Cache{}, 2000)});
    // With the folder's size unknown, the summary has to say so both for now and for afterwards.
    made.folder_size = std::nullopt;
    show(std::move(made));
    EXPECT_EQ(text_of("ai-clean-1-size"), ai("clean_size_unknown"));
    EXPECT_EQ(text_of("ai-clean-0-size"), size_text(3000));
    EXPECT_EQ(text_of("ai-clean-group-0-size"), size_text(5000));
    const std::string unknown = ai("clean_size_unknown");
    // The find of unknown size still counts as an item: three ticked caches take 100 items down to
    // 97.
    EXPECT_EQ(text_of("ai-clean-summary"),
              "Now 100 items, " + unknown + ". After: 97 items, " + unknown + ". Frees " + size_text(5000) + ".");
    // Unticked rows still count in the group's size; nothing is freed then.
    click_on("ai-clean-group-0");
    EXPECT_EQ(text_of("ai-clean-group-0-size"), size_text(5000));
    EXPECT_TRUE(text_of("ai-clean-summary").ends_with("Frees " + size_text(0) + ".")) << text_of("ai-clean-summary");
}

TEST_F(CleanupSheetView, HeadersAndRowsTakeTheHoverColourUnderThePointer) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    show(sheet_of(caches_installer_and_picks(folder())));
    // One group header and one row, as each sets up its hover colour separately.
    for (const std::string id : {"ai-clean-group-4", "ai-clean-3"}) {
        // Before the pointer arrives the element may have painted nothing at all, which is
        // accepted here; after the move quad_of demands a quad.
        EXPECT_TRUE(at(id).quads.empty() || !same_colour(at(id).quads.front().background.solid, palette.hover())) << id;
        hover_over(id);
        EXPECT_TRUE(same_colour(quad_of(id).background.solid, palette.hover())) << id;
    }
}

// ---- Summary.

TEST_F(CleanupSheetView, TheSummaryCountsAFolderWithItsItemsAndNeverGoesBelowZero) {
    // The cache folder opens ticked and counts as 42 items, itself and the 41 inside, so 100
    // becomes 58. The installer opens unticked, so its 1000 bytes are neither freed nor taken off.
    CleanupSheet made = sheet_of({found_item(folder() / "node_cache", reasons::Cache{}, 4096, 41),
                                  found_item(folder() / "setup.deb", reasons::Installer{}, 1000)});
    made.folder_items = 100;
    made.folder_size = 10'000;
    show(std::move(made));
    EXPECT_EQ(text_of("ai-clean-summary"), "Now 100 items, " + size_text(10'000) + ". After: 58 items, " +
                                               size_text(10'000 - 4096) + ". Frees " + size_text(4096) + ".");
    EXPECT_EQ(text_of("ai-clean-0-note"), "folder, 41 items inside");
    EXPECT_FALSE(shows("ai-clean-1-note"));

    // Ticked items and bytes beyond the folder's totals, as after a walk that stopped.
    made = sheet_of({found_item(folder() / "big", reasons::Cache{}, 50'000, 14)});
    made.folder_items = 10;
    made.folder_size = 20'000;
    show(std::move(made));
    EXPECT_EQ(text_of("ai-clean-summary"), "Now 10 items, " + size_text(20'000) + ". After: 0 items, " + size_text(0) +
                                               ". Frees " + size_text(50'000) + ".");

    // One of a thing reads in the singular.
    made = sheet_of({found_item(folder() / "cache", reasons::Cache{}, 100, 1)});
    made.folder_items = 3;
    made.folder_size = 1000;
    show(std::move(made));
    EXPECT_EQ(text_of("ai-clean-0-note"), "folder, 1 item inside");
    EXPECT_EQ(text_of("ai-clean-summary"), "Now 3 items, " + size_text(1000) + ". After: 1 item, " + size_text(900) +
                                               ". Frees " + size_text(100) + ".");
}

// ---- The notice.

TEST_F(CleanupSheetView, AConfirmWithoutTheNoticeKeepsTheSheetAndPointsAtTheNotice) {
    const CleanupAccents accents = cleanup_accents(false);
    show(sheet_of(caches_installer_and_picks(folder())));
    EXPECT_TRUE(same_colour(quad_of("ai-cleanup-ack").border_color, settings::with_alpha(accents.steel_blue, 0.5f)));
    EXPECT_TRUE(
        same_colour(quad_of("ai-cleanup-ack").background.solid, settings::with_alpha(accents.steel_blue, 0.08f)));
    EXPECT_EQ(text_of("ai-cleanup-notice-title"), ai("cleanup_notice_title"));
    EXPECT_FALSE(shows("ai-cleanup-ack-needed"));
    // Kept for comparison: the button's look is judged by the opacity of its fill before and after
    // the notice is ticked.
    const float dimmed = quad_of("dialog-confirm").background.solid.a;

    // The dimmed button still takes the click, and the apply step refuses it.
    click_on("dialog-confirm");
    // Stops the test here if the confirm closed the sheet, as the lines below read through the
    // pointer.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->ack_needed);
    // The refused confirm leaves the ticks as they opened, so the user loses no choices by it.
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(text_of("ai-cleanup-ack-needed"), ai("cleanup_ack_first"));
    EXPECT_TRUE(glyphs_in("ai-cleanup-ack-needed", accents.blue));
    // The border turns from half-transparent steel blue to solid blue, and goes back once the
    // notice is ticked.
    EXPECT_TRUE(same_colour(quad_of("ai-cleanup-ack").border_color, accents.blue));

    click_on("ai-cleanup-ack");
    EXPECT_TRUE(sheet()->acknowledged);
    EXPECT_FALSE(shows("ai-cleanup-ack-needed"));
    EXPECT_TRUE(same_colour(quad_of("ai-cleanup-ack").border_color, settings::with_alpha(accents.steel_blue, 0.5f)));
    EXPECT_GT(quad_of("dialog-confirm").background.solid.a, dimmed);

    // Unticking does not bring the pointing line back: ack_needed was cleared on the way, and it
    // takes another refused confirm to set it.
    click_on("ai-cleanup-ack");
    EXPECT_FALSE(sheet()->acknowledged);
    EXPECT_FALSE(sheet()->ack_needed);
    EXPECT_FALSE(shows("ai-cleanup-ack-needed"));
    // The button is as dim as at the start, so its look follows the notice in both directions.
    EXPECT_NEAR(quad_of("dialog-confirm").background.solid.a, dimmed, 1e-4);
}

TEST_F(CleanupSheetView, TheLinePointingAtTheNoticeTicksItToo) {
    CleanupSheet made = sheet_of(caches_installer_and_picks(folder()));
    // Sets the state a refused confirm leaves behind directly, which keeps this test independent
    // of the confirm button.
    made.ack_needed = true;
    show(std::move(made));
    click_on("ai-cleanup-ack-needed");
    EXPECT_TRUE(sheet()->acknowledged);
    EXPECT_FALSE(sheet()->ack_needed);
    EXPECT_FALSE(shows("ai-cleanup-ack-needed"));
    EXPECT_TRUE(at("ai-cleanup-ack").selected);
}

// ---- Rows.

TEST_F(CleanupSheetView, RowsNameTheirPathBelowTheFolderAndSayWhy) {
    CleanupSheet made = sheet_of({
        found_item(folder() / "app/target", reasons::Build{"Cargo.toml"}, 5000, 3),
        found_item(folder() / "partial.crdownload", reasons::Partial{}),
        found_item(folder() / "setup.deb", reasons::Installer{.app_installed = false}),
        found_item(folder() / "a copy.pdf", reasons::Duplicate{"a.pdf"}),
        found_item("/elsewhere/stray.tmp", reasons::Temp{}),
        found_item(folder() / "notes-\xff.txt", reasons::Ai{"Looks like a scratch file."}),
    });
    // Replaces the opening ticks with a mixture; names, notes and why texts must not depend on
    // them.
    made.ticks = {true, true, false, false, true, false};
    show(std::move(made));
    EXPECT_EQ(text_of("ai-clean-0-name"), "app/target");
    EXPECT_EQ(text_of("ai-clean-0-why"), "Made from the project (Cargo.toml) and made again on the next build.");
    EXPECT_EQ(text_of("ai-clean-0-note"), "folder, 3 items inside");
    EXPECT_EQ(text_of("ai-clean-1-why"), ai("clean_partial_why"));
    EXPECT_EQ(text_of("ai-clean-2-why"), ai("clean_installer_old"));
    EXPECT_EQ(text_of("ai-clean-3-name"), "a copy.pdf");
    EXPECT_EQ(text_of("ai-clean-3-why"), "Same content as a.pdf, which stays.");
    EXPECT_EQ(text_of("ai-clean-4-name"), "/elsewhere/stray.tmp");
    EXPECT_EQ(text_of("ai-clean-5-name"), "notes-\xEF\xBF\xBD.txt");
    EXPECT_EQ(text_of("ai-clean-5-why"), "Looks like a scratch file.");
    // A header before each change of reason; rows of a reason share one.
    for (int code : {1, 2, 3, 4, 5, 7}) EXPECT_TRUE(shows("ai-clean-group-" + std::to_string(code))) << code;
    EXPECT_FALSE(shows("ai-clean-group-0"));
    // A smaller y is higher up: row 1 is a partial download and has to stand between the header of
    // its own group, 3, and that of the next, 4.
    EXPECT_LT(at("ai-clean-group-3").bounds.origin.y, at("ai-clean-1").bounds.origin.y);
    EXPECT_GT(at("ai-clean-group-4").bounds.origin.y, at("ai-clean-1").bounds.origin.y);
}

TEST_F(CleanupSheetView, TheSheetAndItsColumnsKeepTheirWidths) {
    show(sheet_of(caches_installer_and_picks(folder())));
    EXPECT_FLOAT_EQ(width_of("ai-cleanup-sheet"), 760);
    EXPECT_EQ(text_of("ai-sheet-title"), ai("cleanup_title"));
    EXPECT_EQ(text_of("dialog-cancel"), settings::copy_text(w().catalog, "dialogs", "cancel"));
    // The heading, a row and a group header are built by different functions but have to share one
    // column width.
    for (const char* id : {"ai-clean-col-size", "ai-clean-0-size", "ai-clean-group-0-size"})
        EXPECT_FLOAT_EQ(width_of(id), 80) << id;
    // Group headers are missing here because their why box is empty and has no id to look up.
    for (const char* id : {"ai-clean-col-why", "ai-clean-0-why"}) EXPECT_FLOAT_EQ(width_of(id), 260) << id;
    EXPECT_EQ(text_of("ai-clean-col-name"), ai("clean_col_name"));
    EXPECT_FLOAT_EQ(width_of("ai-clean-0-tick"), 14);
    EXPECT_TRUE(shows("ai-mark-sheet"));
}

// Rebuilds what a failed review leaves: a note, and finds without any from the model.
TEST_F(CleanupSheetView, AfterAFailedReviewItsNoteStandsAboveTheListWithoutAnAiGroup) {
    CleanupSheet made = sheet_of({found_item(folder() / ".cache", reasons::Cache{}, 10, 2)});
    made.note = settings::fill_placeholder(ai("cleanup_review_failed"), "{reason}", "no provider");
    show(std::move(made));
    EXPECT_EQ(text_of("ai-cleanup-ai-note"), sheet()->note);
    // Together these two place the note below the notice and above the list.
    EXPECT_LT(at("ai-cleanup-ai-note").bounds.origin.y, at("ai-clean-list").bounds.origin.y);
    EXPECT_GT(at("ai-cleanup-ai-note").bounds.origin.y, at("ai-cleanup-ack").bounds.origin.y);
    EXPECT_FALSE(shows("ai-clean-group-7"));

    // A sheet without a note replaces the one before, so the line has to go with the sheet it
    // belonged to.
    show(sheet_of(caches_installer_and_picks(folder())));
    EXPECT_FALSE(shows("ai-cleanup-ai-note"));
}

// ---- Listeners that find the slot changed.

TEST_F(CleanupSheetView, AListenerChangesNothingOnceTheSlotHoldsSomethingElse) {
    show(sheet_of(caches_installer_and_picks(folder())));
    // One control for each kind of listener: a row, a group header and the notice.
    for (const char* control : {"ai-clean-0", "ai-clean-group-0", "ai-cleanup-ack"}) {
        stale_click_on(control, [](QuillonWindow& win) {
            *win.modal = ui::dialogs::make_ai_sheet(ui::dialogs::IntentTrash{{"/tmp/x"}, {}});
        });
        // The slot now holds another kind of sheet, so the old listener has to leave both its type
        // and its paths as they are.
        const auto* kept = ui::dialogs::open_ai_sheet<ui::dialogs::IntentTrash>(*w().modal);
        ASSERT_NE(kept, nullptr) << control;
        EXPECT_EQ(kept->paths, (std::vector<std::filesystem::path>{"/tmp/x"})) << control;
        // Puts a clean-up sheet back and draws it, since the next round looks up its control in
        // the drawn frame.
        show(sheet_of(caches_installer_and_picks(folder())));
    }

    // A row drawn for a longer sheet than the slot now holds.
    CleanupSheet shorter = sheet_of({found_item(folder() / "a", reasons::Cache{})});
    stale_click_on("ai-clean-4",
                   [&](QuillonWindow& win) { *win.modal = ui::dialogs::make_ai_sheet(std::move(shorter)); });
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{true}));
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        // Index 1 is the first past the end of a one-row sheet, which tests the limit itself after
        // the far miss before it.
        toggle_cleanup_row(app::window::hosts::ai_host(win, cx).ref(), 1);
    });
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{true}));
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        // Index 0 is the last valid one and does toggle: the cache opened ticked, so it ends
        // unticked. That shows the calls above were refused for their index and not for some other
        // reason.
        toggle_cleanup_row(app::window::hosts::ai_host(win, cx).ref(), 0);
    });
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{false}));
}

}  // namespace
}  // namespace quillon::app::ui::cleanup_sheet
