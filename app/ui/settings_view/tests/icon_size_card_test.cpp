// The icon size card of the settings page in a main window on the test platform, driven
// by element id and keys on the fake clock: what its pills, keys and resets store in the
// window and in settings.toml, the thumb's slide, hovering rows, the live preview's
// samples in every view mode and style, and the names it gives its controls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/icon_sizes.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/window/panes/icon_size_change.h"
#include "app/window/state.h"
#include "title_bar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using settings::IconPillAnimation;
using uikit::ElementId;

constexpr const char* kLetters[] = {"S", "M", "L", "XL"};

std::string slug(settings::ViewMode mode) {
    return std::string(settings::setting_word(mode));
}

class IconSizeCard : public TitleBarFixture {
protected:
    // A window tall enough to show the whole page, opened on the settings page.
    [[nodiscard]] ::testing::AssertionResult open_page() {
        if (::testing::AssertionResult done(start()); !done) return done;
        // The welcome line's echo expires on the loop's clock, which the wait for the first
        // reading moves on by however long that reading took. It is let run out here, so
        // that its fade never asks for the frames the card's own tests count.
        t.advance(5s);
        t.platform().resize(id(), {1280, 2400}, 1);
        t.run_until_parked();
        ctrl_comma();
        return ::testing::AssertionSuccess();
    }
    void ctrl_comma() {
        uikit::Modifiers ctrl;
        ctrl.ctrl = true;
        press_key(",", ctrl);
    }
    void press_key(std::string key, uikit::Modifiers modifiers = {}) {
        input(uikit::KeyDownEvent{std::move(key), modifiers, std::nullopt, false});
    }
    void query(std::string text) {
        t.app().update(w().settings_page->search, [&](ui::components::TextInput& input,
                                                      ui::components::TextInput::Cx& cx) { input.set_text(text, cx); });
        t.run_until_parked();
        draw();
    }
    // Moves the pointer without drawing afterwards, so that a test can tell whether the
    // move asked for a frame.
    void move_only(Point<float> at) {
        t.platform().input(id(), uikit::MouseMoveEvent{at, std::nullopt, {}});
        t.run_until_parked();
    }
    void hover(const ElementId& el) { input(uikit::MouseMoveEvent{centre(el), std::nullopt, {}}); }
    // A point of the row's label, where no pill or button is.
    Point<float> label_of(settings::ViewMode mode) {
        const Bounds<float> row = found(ElementId("icon-row-" + slug(mode))).bounds;
        return {row.origin.x + 20, row.origin.y + row.size.height / 2};
    }
    ElementId pill(settings::ViewMode mode, int index) {
        return ElementId("icon-size-" + slug(mode) + "-" + kLetters[index]);
    }
    ElementId group(settings::ViewMode mode) { return ElementId("icon-size-" + slug(mode)); }

    settings::ThemePalette palette() { return settings::theme_palette(w().theme == settings::Theme::dark); }
    ino_t inode() {
        struct stat st {};
        return ::stat(settings_file().c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // The glyphs and icons drawn inside `b`, those faded out entirely left out.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(Bounds<float> b) {
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : window().frame().scene().monochrome_sprites())
            if (s.color.a > 0 && b.contains({s.bounds.origin.x + 0.5f, s.bounds.origin.y + 0.5f})) out.push_back(s);
        return out;
    }
    // The preview's frame; the preview row's pill group has the same id in another place.
    const FoundElement& preview_frame() {
        const Bounds<float> row = found("icon-row-preview").bounds;
        for (const FoundElement* f : window().frame().find_all("icon-size-preview"))
            if (!row.contains(f->bounds.origin)) return *f;
        throw std::runtime_error("no preview frame");
    }
    // The pill drawn as selected: its letter in the surface colour, over the thumb.
    std::optional<int> selected_pill(settings::ViewMode mode) {
        std::optional<int> out;
        for (int i = 0; i < 4; ++i) {
            const auto sprites = sprites_in(found(pill(mode, i)).bounds);
            if (!sprites.empty() && sprites.front().color == uikit::to_hsla(palette().surface)) {
                EXPECT_FALSE(out) << "two pills selected";
                out = i;
            }
        }
        return out;
    }
    // The thumb of the mode: at rest under its own id, sliding under the record's.
    const FoundElement& thumb(settings::ViewMode mode) {
        if (const FoundElement* rest = find(ElementId("icon-thumb-" + slug(mode)))) return *rest;
        return found(ElementId("icon-pill", w().settings_page->icon_pill_animation.generation));
    }
    bool sliding(settings::ViewMode mode) { return find(ElementId("icon-thumb-" + slug(mode))) == nullptr; }
    // The thumb's left edge from the pill group's outer edge.
    float thumb_left(settings::ViewMode mode) {
        return thumb(mode).bounds.origin.x - found(group(mode)).bounds.origin.x;
    }

    // The lines the page lays out when it is drawn afresh: a query that leaves nothing on
    // it first, so that no text of the page is kept from the frame before.
    std::set<std::string> drawn_lines() {
        query("no such setting anywhere");
        text->family_of.clear();
        query("");
        std::set<std::string> out;
        for (const auto& [line, family] : text->family_of) out.insert(line);
        return out;
    }
    std::set<std::string> points_texts() {
        std::set<std::string> out;
        for (const std::string& line : drawn_lines())
            if (line.ends_with(" pt") && line.find("·") == std::string::npos) out.insert(line);
        return out;
    }
    std::string previewed() {
        for (settings::ViewMode mode : {settings::ViewMode::compact, settings::ViewMode::details,
                                        settings::ViewMode::preview, settings::ViewMode::grid})
            if (find(ElementId("icon-preview-" + slug(mode)))) return slug(mode);
        return "";
    }
};

bool same_record(const IconPillAnimation& a, const IconPillAnimation& b) {
    return a.mode == b.mode && a.from == b.from && a.to == b.to && a.generation == b.generation;
}

TEST_F(IconSizeCard, AStoredSizeBetweenTwoPresetsReadsAsTheSmallerOne) {
    write_file(settings_file(), "[icon_size]\ncompact = 22\ndetails = 23\n");
    reload_settings();
    ASSERT_TRUE(open_page());
    EXPECT_EQ(w().settings.icon_size.compact, 20);
    EXPECT_EQ(w().settings.icon_size.details, 20) << "23 is nearer 20 than 26";
    EXPECT_EQ(selected_pill(settings::ViewMode::compact), 1) << "M";
    EXPECT_EQ(points_texts(), (std::set<std::string>{"20 pt", "40 pt", "64 pt"}));
}

TEST_F(IconSizeCard, PillsAndArrowKeysStoreTheNearestPresetSaveAndRecordTheSlide) {
    ASSERT_TRUE(open_page());
    constexpr IconPillAnimation kNone{};
    struct Case {
        const char* what;
        settings::ViewMode mode;
        std::uint16_t stored;
        std::optional<IconPillAnimation> before;  // the record before the input
        int pill;                                 // the pill clicked, which focuses its group
        std::string key;                          // then the key pressed on the group
        std::uint16_t expect;
        int selected;
        std::string points;
        IconPillAnimation record;
        bool saved;
    };
    const IconPillAnimation earlier{1, 2, 0, 6};
    for (const Case& c : {
             Case{"the selected pill", settings::ViewMode::grid, 64, {}, 1, "", 64, 1, "64 pt", kNone, false},
             Case{"left at S", settings::ViewMode::compact, 16, {}, 0, "left", 16, 0, "16 pt", kNone, false},
             Case{"down at S", settings::ViewMode::details, 16, {}, 0, "down", 16, 0, "16 pt", kNone, false},
             Case{"up at XL", settings::ViewMode::grid, 128, {}, 3, "up", 128, 3, "128 pt", kNone, false},
             Case{"XL from M", settings::ViewMode::grid, 64, {}, 3, "", 128, 3, "128 pt", {1, 3, 3, 0}, true},
             Case{"XL after a record",
                  settings::ViewMode::grid,
                  64,
                  earlier,
                  3,
                  "",
                  128,
                  3,
                  "128 pt",
                  {1, 3, 3, 7},
                  true},
             Case{"right from M", settings::ViewMode::preview, 40, {}, 1, "right", 52, 2, "52 pt", {1, 2, 2, 0}, true},
             Case{"up from S", settings::ViewMode::details, 16, {}, 0, "up", 20, 1, "20 pt", {0, 1, 1, 0}, true},
             Case{"down from XL", settings::ViewMode::compact, 28, {}, 3, "down", 24, 2, "24 pt", {3, 2, 0, 0}, true},
         }) {
        SCOPED_TRACE(c.what);
        settings::IconSizes sizes;
        sizes.of(c.mode) = c.stored;
        act([&](QuillonWindow& win, Window&, auto&) {
            win.settings.icon_size = sizes;
            win.settings_page->icon_pill_animation = c.before.value_or(kNone);
            win.settings_page->icon_preview_mode = settings::ViewMode::details;
        });
        const ino_t before = inode();
        click(pill(c.mode, c.pill));
        if (!c.key.empty()) press_key(c.key);
        EXPECT_EQ(w().settings.icon_size.of(c.mode), c.expect);
        EXPECT_EQ(selected_pill(c.mode), c.selected);
        EXPECT_TRUE(points_texts().contains(c.points));
        const IconPillAnimation& record = w().settings_page->icon_pill_animation;
        EXPECT_TRUE(same_record(record, c.record))
            << int(record.mode) << " " << int(record.from) << " " << int(record.to) << " " << record.generation;
        EXPECT_EQ(inode() != before, c.saved);
        if (c.saved) {
            EXPECT_EQ(saved().icon_size.of(c.mode), c.expect);
        }
        EXPECT_EQ(previewed(), slug(c.mode)) << "a click in a row makes it the previewed one";
        EXPECT_TRUE(w().settings_page->icon_size_focus[static_cast<std::size_t>(c.mode)].is_focused(window()))
            << "the click gave its group the keyboard";
    }
}

TEST_F(IconSizeCard, TheThumbSlidesWithTheEasingAndRestsAtItsEnd) {
    ASSERT_TRUE(open_page());
    for (settings::ViewMode mode : {settings::ViewMode::compact, settings::ViewMode::details,
                                    settings::ViewMode::preview, settings::ViewMode::grid}) {
        EXPECT_FALSE(sliding(mode));
        EXPECT_EQ(thumb_left(mode), 2 + 40 * 1) << "at rest under M";
        EXPECT_EQ(thumb(mode).bounds.size.width, 40);
    }
    const auto eased = [](float t) { return 1 - std::pow(1 - t, 5.0f); };

    click(pill(settings::ViewMode::grid, 3));
    ASSERT_TRUE(sliding(settings::ViewMode::grid));
    EXPECT_EQ(thumb_left(settings::ViewMode::grid), 2 + 40 * 1) << "the slide starts at M";
    t.advance(30ms);
    draw();
    EXPECT_NEAR(thumb_left(settings::ViewMode::grid), 2 + 40 * (1 + eased(0.25f) * 2), 0.01);
    t.advance(100ms);
    draw();
    EXPECT_EQ(thumb_left(settings::ViewMode::grid), 2 + 40 * 3);
    EXPECT_FALSE(window().is_dirty()) << "a finished slide asks for no frame";
    hover(ElementId("icon-row-compact"));
    EXPECT_EQ(thumb_left(settings::ViewMode::grid), 2 + 40 * 3) << "the same generation stays at its end";
    EXPECT_EQ(thumb_left(settings::ViewMode::compact), 2 + 40 * 1);

    // A new generation slides again, from where the last one ended.
    click(pill(settings::ViewMode::grid, 0));
    EXPECT_EQ(w().settings_page->icon_pill_animation.generation, 1u);
    EXPECT_EQ(thumb_left(settings::ViewMode::grid), 2 + 40 * 3);
    t.advance(60ms);
    draw();
    EXPECT_NEAR(thumb_left(settings::ViewMode::grid), 2 + 40 * (3 - eased(0.5f) * 3), 0.01);

    // Closed mid-slide and opened again later, the page shows the thumb at rest.
    ctrl_comma();
    t.advance(1s);
    ctrl_comma();
    EXPECT_FALSE(sliding(settings::ViewMode::grid));
    EXPECT_EQ(thumb_left(settings::ViewMode::grid), 2);
    EXPECT_FALSE(window().is_dirty());
}

TEST_F(IconSizeCard, EachModesResetPutsItsOwnDefaultBack) {
    ASSERT_TRUE(open_page());
    const std::pair<settings::ViewMode, std::uint16_t> defaults[] = {{settings::ViewMode::compact, 20},
                                                                     {settings::ViewMode::details, 20},
                                                                     {settings::ViewMode::preview, 40},
                                                                     {settings::ViewMode::grid, 64}};
    for (const auto& [mode, standard] : defaults) {
        SCOPED_TRACE(slug(mode));
        click(pill(mode, 3));
        EXPECT_EQ(w().settings.icon_size.of(mode), settings::icon_size_steps(mode)[3]);
        click(ElementId("icon-reset-" + slug(mode)));
        EXPECT_EQ(w().settings.icon_size.of(mode), standard);
        EXPECT_EQ(saved().icon_size.of(mode), standard);
    }
}

TEST_F(IconSizeCard, ResetButtonsShowOnlyForChangedSizesAndResetAllPutsEveryDefaultBack) {
    ASSERT_TRUE(open_page());
    const ElementId all("icon-reset-all");
    for (settings::ViewMode mode : {settings::ViewMode::compact, settings::ViewMode::details,
                                    settings::ViewMode::preview, settings::ViewMode::grid}) {
        EXPECT_EQ(find(ElementId("icon-reset-" + slug(mode))), nullptr);
        const Bounds<float> slot = found(ElementId("icon-slot-" + slug(mode))).bounds;
        EXPECT_EQ(slot.size.width, 28) << "an empty slot keeps the rows aligned";
        EXPECT_EQ(slot.size.height, 28);
        EXPECT_LE(right_of(slot), right_of(found(ElementId("icon-row-" + slug(mode))).bounds) - 8)
            << "the slot fits inside the row's padding beside the preview";
    }
    EXPECT_TRUE(sprites_in(found(all).bounds).empty()) << "invisible";
    EXPECT_EQ(found(all).role, uikit::Role::None);
    const float width = found(all).bounds.size.width;
    EXPECT_GT(width, 0) << "yet in its place";
    click(all);
    EXPECT_EQ(inode(), 0u) << "inactive: nothing saved";

    act([](QuillonWindow& win, Window&, auto&) { win.view_mode = settings::ViewMode::preview; });
    click(pill(settings::ViewMode::grid, 3));
    click(pill(settings::ViewMode::compact, 0));
    const FoundElement& reset = found("icon-reset-grid");
    EXPECT_EQ(reset.bounds.size.width, 28);
    EXPECT_EQ(reset.bounds.size.height, 28);
    EXPECT_EQ(reset.bounds.origin.x, found("icon-slot-details").bounds.origin.x);
    EXPECT_EQ(found(all).bounds.size.width, width);
    EXPECT_EQ(found(all).accessible_name, "Reset all");
    EXPECT_FALSE(sprites_in(found(all).bounds).empty());

    click("icon-reset-grid");
    EXPECT_EQ(w().settings.icon_size.grid, 64);
    EXPECT_EQ(saved().icon_size.grid, 64);
    EXPECT_EQ(find("icon-reset-grid"), nullptr);
    EXPECT_EQ(w().settings.icon_size.compact, 16) << "the other row keeps its size";

    click(pill(settings::ViewMode::details, 2));
    click(pill(settings::ViewMode::preview, 3));
    const ino_t before = inode();
    click(all);
    EXPECT_EQ(w().settings.icon_size, (settings::IconSizes{20, 20, 40, 64}));
    EXPECT_EQ(saved().icon_size, (settings::IconSizes{20, 20, 40, 64}));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(w().settings_page->icon_pill_animation.mode, settings::kNoPillAnimation);
    EXPECT_EQ(previewed(), "preview") << "the window's view mode";
    for (settings::ViewMode mode : {settings::ViewMode::compact, settings::ViewMode::details,
                                    settings::ViewMode::preview, settings::ViewMode::grid}) {
        SCOPED_TRACE(slug(mode));
        EXPECT_FALSE(sliding(mode)) << "all at once, without a slide";
        EXPECT_EQ(thumb_left(mode), 2 + 40 * 1);
        EXPECT_EQ(selected_pill(mode), 1);
    }
    EXPECT_TRUE(sprites_in(found(all).bounds).empty());
}

TEST_F(IconSizeCard, ResetAllWithEveryDefaultStillWritesTheSettings) {
    ASSERT_TRUE(open_page());
    ASSERT_EQ(w().settings.icon_size, settings::IconSizes{});
    ASSERT_EQ(inode(), 0u) << "no settings file yet";
    act([](QuillonWindow& win, Window&, auto& cx) { app::window::panes::reset_all_icon_sizes(win, cx); });
    EXPECT_NE(inode(), 0u) << "written all the same";
    EXPECT_EQ(saved().icon_size, settings::IconSizes{});
}

TEST_F(IconSizeCard, HoveringARowPreviewsItsModeAndLeavingItKeepsIt) {
    ASSERT_TRUE(open_page());
    EXPECT_EQ(previewed(), "details") << "the window's view mode until a row is chosen";
    act([](QuillonWindow& win, Window&, auto&) { win.settings_page->icon_preview_mode = settings::ViewMode::compact; });
    const auto fill = [&](settings::ViewMode mode) {
        for (const uikit::scene::Quad& q : found(ElementId("icon-row-" + slug(mode))).quads)
            if (q.background.solid.a > 0) return std::optional<uikit::Hsla>(q.background.solid);
        return std::optional<uikit::Hsla>();
    };
    EXPECT_EQ(fill(settings::ViewMode::compact), uikit::to_hsla(palette().surface_hover()));
    EXPECT_EQ(fill(settings::ViewMode::grid), std::nullopt);

    input(uikit::MouseMoveEvent{label_of(settings::ViewMode::grid), std::nullopt, {}});
    EXPECT_EQ(w().settings_page->icon_preview_mode, settings::ViewMode::grid);
    EXPECT_EQ(previewed(), "grid");
    EXPECT_EQ(fill(settings::ViewMode::grid), uikit::to_hsla(palette().surface_hover()));
    EXPECT_EQ(fill(settings::ViewMode::compact), std::nullopt);

    input(uikit::MouseMoveEvent{{5, 5}, std::nullopt, {}});
    EXPECT_EQ(previewed(), "grid") << "leaving changes nothing";

    input(uikit::MouseMoveEvent{centre("icon-size-note"), std::nullopt, {}});
    const std::uint64_t frames = window().frame_number();
    move_only(label_of(settings::ViewMode::grid));
    EXPECT_EQ(window().frame_number(), frames) << "entering the previewed row draws nothing";
    EXPECT_EQ(w().settings_page->icon_preview_mode, settings::ViewMode::grid);
}

TEST_F(IconSizeCard, ArrowKeysReachAFocusedGroupByTabAndGoNoFurther) {
    ASSERT_TRUE(open_page());
    const std::optional<std::string> cursor = w().tab.model.focus();
    // Tab walks the page's focus stops; the groups are among them, with their ring.
    for (int i = 0; i < 40 && !w().settings_page->icon_size_focus[1].is_focused(window()); ++i) press_key("tab");
    ASSERT_TRUE(w().settings_page->icon_size_focus[1].is_focused(window()));
    EXPECT_EQ(found(group(settings::ViewMode::details)).quads.front().border_color, uikit::to_hsla(palette().accent));
    EXPECT_EQ(found(group(settings::ViewMode::compact)).quads.front().border_color, uikit::to_hsla(palette().border));

    press_key("right");
    press_key("right");
    EXPECT_EQ(w().settings.icon_size.details, 32);
    press_key("down");
    EXPECT_EQ(w().settings.icon_size.details, 26);
    EXPECT_EQ(w().tab.model.focus(), cursor) << "the file list saw no arrow";
    press_key("escape");
    EXPECT_FALSE(w().settings_open) << "other keys go on to the window";
}

TEST_F(IconSizeCard, ThePreviewDrawsTheSamplesAsEachViewModeDoes) {
    ASSERT_TRUE(open_page());
    const auto show = [&](settings::ViewMode mode, std::uint16_t size) {
        act([=](QuillonWindow& win, Window&, auto&) {
            win.settings_page->icon_preview_mode = mode;
            win.settings.icon_size.of(mode) = size;
        });
    };
    const auto row_height = [&](std::size_t i) { return found(ElementId("preview-row", i)).bounds.size.height; };
    const Bounds<float> frame = preview_frame().bounds;
    EXPECT_EQ(frame.size.width, 260);
    EXPECT_GE(frame.size.height, 168);

    show(settings::ViewMode::compact, 16);
    EXPECT_EQ(row_height(0), 30);
    show(settings::ViewMode::compact, 28);
    EXPECT_EQ(row_height(2), 38);
    EXPECT_EQ(found("preview-2").bounds.size.height, 28) << "the list's icon box at the size";
    show(settings::ViewMode::details, 16);
    EXPECT_EQ(row_height(1), 38);

    show(settings::ViewMode::details, 20);
    std::set<std::string> lines = drawn_lines();
    for (const char* shown :
         {"Projects", "photo.jpg", "notes.md", "Folder", "JPEG image", "Document", "Details · 20 pt"})
        EXPECT_TRUE(lines.contains(shown)) << shown;
    for (const char* size : {"12 items", "2.4 MB", "8 KB"}) EXPECT_FALSE(lines.contains(size)) << size;
    EXPECT_GT(found(ElementId("preview-kind", 1)).bounds.origin.x, found("preview-1").bounds.origin.x);

    show(settings::ViewMode::preview, 40);
    lines = drawn_lines();
    EXPECT_TRUE(lines.contains("Folder · 12 items"));
    EXPECT_TRUE(lines.contains("JPEG image · 2.4 MB"));
    EXPECT_FALSE(lines.contains("notes.md"));
    EXPECT_EQ(find(ElementId("preview-row", 2)), nullptr);
    EXPECT_EQ(row_height(0), 64);

    show(settings::ViewMode::grid, 128);
    lines = drawn_lines();
    EXPECT_TRUE(lines.contains("Grid · 128 pt"));
    const Bounds<float> clipped = preview_frame().bounds;
    EXPECT_EQ(clipped.size.width, 260) << "the frame does not grow";
    EXPECT_EQ(clipped.size.height, frame.size.height) << "nor does it get taller";
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(found(ElementId("preview-cell", i)).bounds.size.width, 184);
    EXPECT_GT(right_of(found(ElementId("preview-cell", 2)).bounds), right_of(clipped));
    for (const auto& s : window().frame().scene().monochrome_sprites()) {
        const float y = s.bounds.origin.y;
        if (s.bounds.origin.x >= right_of(clipped) && y >= clipped.origin.y &&
            y < clipped.origin.y + clipped.size.height) {
            EXPECT_LE(s.content_mask.origin.x + s.content_mask.size.width, right_of(clipped)) << "clipped";
        }
    }
    EXPECT_NE(find(ElementId("folder-card", 0)), nullptr) << "the glass style's folder card";
}

TEST_F(IconSizeCard, TheFlatStyleDrawsTheGridsLineIconsInItsFixedColour) {
    ASSERT_TRUE(open_page());
    for (const settings::Theme theme : {settings::Theme::dark, settings::Theme::light}) {
        SCOPED_TRACE(theme == settings::Theme::dark ? "dark" : "light");
        act([theme](QuillonWindow& win, Window&, auto&) {
            win.theme = theme;
            win.settings.icon_style = settings::IconStyle::flat;
            win.settings_page->icon_preview_mode = settings::ViewMode::grid;
        });
        EXPECT_EQ(find(ElementId("folder-card", 0)), nullptr);
        const uikit::Rgba ink = uikit::rgb8(theme == settings::Theme::dark ? 0xA29A8C : 0x88806F);
        // The third card lies past the frame's edge at this size.
        for (std::size_t i = 0; i < 2; ++i) {
            const Bounds<float> icon = found(ElementId("card-icon", i)).bounds;
            const auto sprites = sprites_in(icon);
            ASSERT_FALSE(sprites.empty());
            EXPECT_EQ(sprites.front().color, uikit::to_hsla(ink));
            EXPECT_NEAR(sprites.front().bounds.size.width, std::round(0.62f * 64), 1) << "the icon at 0.62 × 64";
        }
    }
}

TEST_F(IconSizeCard, ControlsCarryTheirNamesAndTheSearchKeepsOrDropsTheWholeCard) {
    ASSERT_TRUE(open_page());
    EXPECT_EQ(found(group(settings::ViewMode::grid)).accessible_name, "Grid icon size");
    EXPECT_EQ(found(group(settings::ViewMode::grid)).role, uikit::Role::Group);
    EXPECT_EQ(found(pill(settings::ViewMode::grid, 3)).accessible_name, "XL, 128 pt");
    EXPECT_EQ(found(pill(settings::ViewMode::compact, 0)).accessible_name, "S, 16 pt");

    click(pill(settings::ViewMode::grid, 2));
    const FoundElement& reset = found("icon-reset-grid");
    EXPECT_EQ(reset.accessible_name, "Reset Grid to its default");
    EXPECT_EQ(reset.role, uikit::Role::Button);
    hover("icon-reset-grid");
    t.advance(300ms);
    draw();
    EXPECT_NE(find("tooltip"), nullptr);
    EXPECT_TRUE(text->family_of.contains("Reset Grid to its default")) << "the tooltip's text";

    const float card = found("icon-size-card").bounds.origin.y;
    EXPECT_GT(card, found(ElementId("settings-section", "Browsing")).bounds.origin.y);
    EXPECT_LT(card, found(ElementId("settings-section", "Search")).bounds.origin.y);

    query("grid");
    EXPECT_NE(find("icon-size-card"), nullptr);
    query("each view");
    EXPECT_NE(find("icon-size-card"), nullptr);
    query("sort");
    EXPECT_EQ(find("icon-size-card"), nullptr);
    query("");
    EXPECT_NE(find("icon-size-card"), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing
