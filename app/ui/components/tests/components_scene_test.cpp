// The shared components drawn on the test platform: what lands in the scene (quads, radii,
// colours, sprites), on the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/circles.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::components;
using namespace quillon::app::ui::components;
using namespace quillon::uikit;
using namespace std::chrono_literals;

// The program's assets, noting every path asked for.
class RecordingAssets final : public AssetSource {
public:
    // Collects over the scene's whole life and drops repeats, so a test can ask whether a path was
    // loaded but not how often or in which frame.
    std::set<std::string> asked;
    std::optional<std::span<const std::uint8_t>> load(std::string_view path) override {
        // Noted before the load, so a path the program has no asset for is recorded as well. The
        // set keeps its own copy of the text.
        asked.emplace(path);
        return program.load(path);
    }
    std::vector<std::string> list(std::string_view dir) override { return program.list(dir); }

private:
    startup::program_assets::ProgramAssets program;
};

using View = quillon::uikit::testing::BuiltView;

// One window drawing whatever `build` gives, with text 10 px per character.
struct Scene {
    TestApp t;
    // Shared, because the app uses it as its asset source while the tests read `asked` from it.
    std::shared_ptr<RecordingAssets> assets = std::make_shared<RecordingAssets>();
    WindowId id;
    Window* window = nullptr;
    // Called whenever the view is drawn. The tests pass lambdas that hold their locals by
    // reference, so those locals are declared before the scene and outlive it.
    std::function<Element(Window&)> build;

    explicit Scene(std::function<Element(Window&)> fn) : build(std::move(fn)) {
        // The text system and the assets have to be in place before the window opens, as its first
        // frame, drawn inside this constructor, already uses both.
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        set_asset_source(t.app(), assets);
        auto opened = t.app().open_window<View>({.title = "components", .size = {400, 300}}, [this](Window&, App& app) {
            // The view calls `build` through `this`, so the scene must not move once it is built.
            return app.create<View>([this](Ctx<View>&) { return View{[this](Window& w) { return build(w); }}; });
        });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }
    // With 0 ms this is a plain redraw: the way to show a changed local without letting an
    // animation move on.
    void frame_after(Duration d) {
        t.advance(d);
        window->request_frame();
        t.run_until_parked();
    }
    // Requests no frame of its own, so a look that changes after an event shows that the input
    // itself led to the redraw.
    void send(const InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    // No button is held here; a drag has to send its own move with the pressed button in it.
    void move(Point<float> p) { send(MouseMoveEvent{p, std::nullopt, {}}); }
    const FoundElement& found(const ElementId& element) const {
        const FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    bool has(const ElementId& element) const { return window->frame().find(element) != nullptr; }
    const quillon::uikit::scene::Quad& quad(const ElementId& element) const {
        const FoundElement& f = found(element);
        // Gives the first quad even if there are more; a test that depends on there being one
        // checks the count itself.
        if (f.quads.empty()) throw std::runtime_error("no quad at " + element.name);
        return f.quads.front();
    }
    const quillon::uikit::scene::Scene& drawn() const { return window->frame().scene(); }
    // The sprites (icons and glyphs) whose top left lies in the element's bounds.
    std::vector<quillon::uikit::scene::MonochromeSprite> sprites_in(const ElementId& element) const {
        // A sprite on the left or top edge counts as inside and one on the right or bottom edge
        // does not, so with tiles side by side a sprite belongs to one of them.
        const Bounds<float> b = found(element).bounds;
        std::vector<quillon::uikit::scene::MonochromeSprite> out;
        for (const auto& s : drawn().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height)
                out.push_back(s);
        return out;
    }
};

// Compares with a small tolerance because the expected and drawn colours can reach HSL by
// different sums, such as mixing or fading. The tolerance covers alpha too.
bool near(Hsla a, Hsla b) {
    return std::abs(a.h - b.h) < 1e-3 && std::abs(a.s - b.s) < 1e-3 && std::abs(a.l - b.l) < 1e-3 &&
           std::abs(a.a - b.a) < 1e-3;
}

TEST(Tooltip, InvertedAgainstTheLookFadingInAndMadeAnewEachTime) {
    std::string text = "Open";
    // Counts the builder's calls, which tells a tooltip made again from one that was kept.
    int built = 0;
    Scene s([&](Window& w) {
        Box target;
        target.id("target").w(px(100)).h(px(20));
        // The tooltip waits for 300 ms of hovering. The builder reads `text` by reference when it
        // runs, not when the target is drawn.
        tooltip(w, target, "target", 300ms, [&](App&) {
            ++built;
            return new_tooltip(text, settings::Theme::dark);
        });
        return Element(Box().size_full().child(std::move(target)));
    });
    const settings::ThemePalette dark = settings::theme_palette(true);

    s.move({50, 10});
    // Exactly the delay, so this frame is also the first of the fade.
    s.frame_after(300ms);
    ASSERT_EQ(built, 1);
    // Two elements carry the name: the layer's placement and the label; the label paints.
    const auto labels = s.window->frame().find_all("tooltip");
    ASSERT_FALSE(labels.empty());
    const FoundElement* label = labels.back();
    ASSERT_EQ(label->quads.size(), 1u);
    const quillon::uikit::scene::Quad& bg = label->quads.front();
    EXPECT_EQ(bg.background.solid.a, 0);  // the fade starts from nothing
    EXPECT_EQ(bg.corner_radii, Corners<float>::all(6));
    // 0.875 rem is 14 px, which makes the label 22 px high.
    EXPECT_EQ(label->bounds.size.height, 4 + 14 + 4);  // 0.875 rem line, 4 px above and below

    s.frame_after(65ms);
    const float halfway = s.window->frame().find_all("tooltip").back()->quads.front().background.solid.a;
    // Half of the 130 ms has passed, yet the alpha is already past a half: the fade starts fast
    // and slows down.
    EXPECT_GT(halfway, 0.5f);
    EXPECT_LT(halfway, 1);
    s.frame_after(65ms);  // 130 ms in
    const quillon::uikit::scene::Quad& shown = s.window->frame().find_all("tooltip").back()->quads.front();
    // The palette's roles are swapped: its text colour fills the label and its background colour
    // draws the letters.
    EXPECT_TRUE(near(shown.background.solid, to_hsla(dark.text)));
    const auto glyphs = s.sprites_in(ElementId("tooltip-fade"));
    ASSERT_EQ(glyphs.size(), 4u);  // "Open"
    EXPECT_TRUE(near(glyphs.front().color, to_hsla(dark.background)));

    // The text was copied: changing the caller's string leaves the shown tooltip as it is.
    text = "Close it";
    // Another frame is needed here, since a label that read the caller's string would show the
    // change at its next drawing.
    s.frame_after(16ms);
    EXPECT_EQ(s.sprites_in(ElementId("tooltip-fade")).size(), 4u);

    // Shown a second time: a new tooltip with the builder's text of then.
    s.move({300, 200});
    // The pointer has left the target and comes back, so the delay and the fade both have to pass
    // again before the label is shown in full.
    s.move({50, 10});
    s.frame_after(300ms);
    s.frame_after(130ms);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(s.sprites_in(ElementId("tooltip-fade")).size(), 7u);  // "Close it" without the space
}

TEST(IconElement, DrawsTheAssetOfIconAndWeightInItsColour) {
    const settings::Rgba red{1, 0, 0, 1};
    Scene s([&](Window&) {
        return Element(Box().flex_row().w(px(10)).child(Box().id("holder").child(
            icon(quillon::fs::Icon::Folder, quillon::fs::IconWeight::Light, red, 16).id("icon"))));
    });
    // The asset's name joins the icon and the weight with a hyphen.
    EXPECT_TRUE(s.assets->asked.contains("icons/Folder-Light.svg"));
    EXPECT_EQ(s.found("icon").bounds.size, (Size<float>{16, 16}));  // not shrunk by the 10 px row
    const auto sprites = s.sprites_in("icon");
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].color, to_hsla(red));
}

TEST(KindTile, GradientBorderShadowGlossAndIconSizedByTheSide) {
    // One red pixel as four RGBA bytes: enough to make the tile draw a picture in place of an
    // icon.
    const auto picture = Image::raw(ImageFormat::Rgba, {1, 1}, {255, 0, 0, 255});
    Scene s([&](Window&) {
        return Element(Box()
                           .flex_row()
                           .child(kind_tile(7, 31, true, quillon::fs::Icon::FilePdf).id("dark-tile"))
                           .child(kind_tile(1, 32, false, quillon::fs::Icon::FileText).id("light-tile"))
                           .child(kind_tile(2, 10, false, picture).id("picture-tile")));
    });
    // Looked up with the same kind and look as the first tile, so the expected gradient and ink
    // follow the table if its colours change.
    const settings::icons::KindColours& pdf = settings::icons::kind_colours(7, true);
    const quillon::uikit::scene::Quad& dark = s.quad("dark-tile");
    EXPECT_EQ(dark.corner_radii, Corners<float>::all(0.24f * 31));
    EXPECT_EQ(dark.background.tag, quillon::uikit::scene::BackgroundTag::LinearGradient);
    EXPECT_EQ(dark.background.gradient_angle_or_pattern_height, 180);
    EXPECT_TRUE(near(dark.background.colors[0].color, to_hsla(pdf.top)));
    EXPECT_TRUE(near(dark.background.colors[1].color, to_hsla(pdf.bottom)));
    EXPECT_EQ(dark.border_widths, Edges<float>::all(1));
    EXPECT_TRUE(near(dark.border_color, to_hsla(settings::Rgba{1, 1, 1, 0.06f})));
    const auto& shadows = s.found("dark-tile").shadows;
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_TRUE(near(shadows[0].color, to_hsla(settings::Rgba{0, 0, 0, 0.3f})));
    // The blur is a tenth of the tile's side.
    EXPECT_FLOAT_EQ(shadows[0].blur_radius, 3.1f);
    const auto dark_icon = s.sprites_in("dark-tile");
    ASSERT_EQ(dark_icon.size(), 1u);
    // Icon sides are whole pixels: 22 in the 31 px tile, and 18 in the 32 px one further down.
    EXPECT_EQ(dark_icon[0].bounds.size.width, 22);
    EXPECT_TRUE(near(dark_icon[0].color, to_hsla(pdf.ink)));
    EXPECT_TRUE(s.assets->asked.contains("icons/FilePdf-Fill.svg"));

    const auto glosses = s.window->frame().find_all("tile-gloss");
    // The three tiles share this name, the one with a picture included, and are found in the order
    // they were added.
    ASSERT_EQ(glosses.size(), 3u);
    // The tile's radius, 7.44 px. The gloss starts 0.6 of it in, 4.464 px after the border, and is
    // 29 - 8.928 = 20.072 px wide, where 29 is the side less both borders.
    const float r = 0.24f * 31;
    // Placed inside the tile's 1 px border, as absolute boxes are.
    EXPECT_NEAR(glosses[0]->bounds.origin.x - s.found("dark-tile").bounds.origin.x, 1 + 0.6f * r, 1e-3);
    EXPECT_NEAR(glosses[0]->bounds.origin.y - s.found("dark-tile").bounds.origin.y, 1, 1e-3);
    EXPECT_NEAR(glosses[0]->bounds.size.width, 29 - 1.2f * r, 1e-3);
    EXPECT_EQ(glosses[0]->bounds.size.height, 1);
    EXPECT_TRUE(near(glosses[0]->quads.front().background.solid, to_hsla(settings::Rgba{1, 1, 1, 0.1f})));
    // The light tile's gloss is much stronger than the dark one's: 0.65 against 0.1.
    EXPECT_TRUE(near(glosses[1]->quads.front().background.solid, to_hsla(settings::Rgba{1, 1, 1, 0.65f})));

    // at() throws if the tile drew no sprite, where an index into the empty list would be
    // undefined.
    EXPECT_EQ(s.sprites_in("light-tile").at(0).bounds.size.width, 18);
    EXPECT_TRUE(near(s.found("light-tile").shadows.at(0).color, to_hsla(settings::Rgba{0, 0, 0, 0.08f})));
    EXPECT_TRUE(near(s.quad("light-tile").border_color, to_hsla(settings::Rgba{0, 0, 0, 0.06f})));

    const quillon::uikit::scene::Quad& with_picture = s.quad("picture-tile");
    // For a side of 10 px, 0.24 of it would give 2.4; the radius here is 4.
    EXPECT_EQ(with_picture.corner_radii, Corners<float>::all(4));
    EXPECT_EQ(with_picture.border_widths, Edges<float>::all(0));  // no border around a picture
}

TEST(TintedBadge, TransparentBaseTakesAFifthOfTheTint) {
    const settings::Rgba tint{1, 0.5f, 0, 1};
    Scene s([&](Window&) {
        return Element(tinted_badge(quillon::fs::Icon::Sparkle, tint, settings::Rgba{0, 0, 0, 0}, 20).id("badge"));
    });
    const quillon::uikit::scene::Quad& badge = s.quad("badge");
    // Mixing takes in the alpha along with the channels: a fifth of (1, 0.5, 0, 1) over nothing is
    // (0.2, 0.1, 0, 0.2).
    EXPECT_TRUE(near(badge.background.solid, to_hsla(settings::Rgba{0.2f, 0.1f, 0, 0.2f})));
    EXPECT_EQ(badge.corner_radii, Corners<float>::all(0.28f * 20));
    const auto glyph = s.sprites_in("badge");
    ASSERT_EQ(glyph.size(), 1u);
    // The icon takes 0.6 of the badge's side and the corner radius 0.28 of it, 5.6 px.
    EXPECT_EQ(glyph[0].bounds.size.width, 12);
    EXPECT_TRUE(near(glyph[0].color, to_hsla(tint)));
    EXPECT_TRUE(s.assets->asked.contains("icons/Sparkle-Fill.svg"));
}

TEST(RoundCorners, OverlayFollowsTheTilingAndSurfacesKeepTheirLook) {
    // Tiled on the left alone. The view holds this by reference, so resetting it later changes the
    // next frame.
    std::optional<Tiling> tiling = Tiling{.left = true};
    const settings::ThemePalette light = settings::theme_palette(false);
    Scene s([&](Window&) {
        Box button;
        button.id("button").w(px(40)).h(px(20));
        // Styles the button in place, so the returned reference can be dropped and the box moved
        // into the surface afterwards.
        hover_outline(button, settings::Rgba{0, 0, 1, 1});
        return Element(Box()
                           .relative()
                           .size_full()
                           .items_start()
                           .child(button_surface(light).id("surface").child(std::move(button)))
                           .child(round_corners(tiling).id("dim").bg(settings::Rgba{0, 0, 0, 0.3f})));
    });
    EXPECT_EQ(s.found("dim").bounds, (Bounds<float>{{0, 0}, {400, 300}}));
    // The radii run clockwise from the top left, so the two zeros are the left corners.
    EXPECT_EQ(s.quad("dim").corner_radii, (Corners<float>{0, 10, 10, 0}));
    tiling.reset();
    s.frame_after(0ms);
    EXPECT_EQ(s.quad("dim").corner_radii, Corners<float>::all(0));

    const quillon::uikit::scene::Quad& surface = s.quad("surface");
    // 0.5 rem is 8 px.
    EXPECT_EQ(surface.corner_radii, Corners<float>::all(8));
    EXPECT_TRUE(near(surface.background.solid, to_hsla(light.hover_wash)));
    // The surface's 3 px of padding moves the button in from the window's corner.
    EXPECT_EQ(s.found("button").bounds.origin, (Point<float>{3, 3}));

    // Without the pointer over it the button has neither fill nor border and so paints no quad;
    // the one that appears below comes from the hover alone.
    EXPECT_TRUE(s.found("button").quads.empty());
    // The overlay covers this point as well, and the button under it is still hovered: a plain
    // round_corners() box does not keep the pointer from what lies below.
    s.move({10, 10});
    ASSERT_EQ(s.found("button").quads.size(), 1u);
    EXPECT_EQ(s.quad("button").border_widths, Edges<float>::all(1));
    EXPECT_TRUE(near(s.quad("button").border_color, to_hsla(settings::Rgba{0, 0, 1, 1})));
}

TEST(Crossfade, StateSwitchFadesIn180MsAndANewKeyStartsAgain) {
    // Both are held by reference: `key` tells one crossfade from another and `state` picks the
    // layer to show, 0 for the first and 1 for the second.
    std::uint64_t key = 1;
    int state = 0;
    Scene s([&](Window& w) {
        return Element(Box().w(px(40)).h(px(40)).child(
            crossfade_layers(w, Box().id("a").size(px(10)).bg(settings::Rgba{1, 0, 0, 1}),
                             Box().id("b").size(px(10)).bg(settings::Rgba{0, 0, 1, 1}), key, state)
                .id("fade")
                .size_full()));
    });
    auto alpha = [&](const char* layer) { return s.quad(layer).background.solid.a; };
    // The first drawing fades too: it starts from the other layer, so the chosen one is still
    // invisible in this frame.
    EXPECT_EQ(alpha("a"), 0);
    EXPECT_EQ(alpha("b"), 1);
    // (40 - 10) / 2 = 15 px on both axes.
    EXPECT_EQ(s.found("a").bounds.origin, (Point<float>{15, 15}));  // centred in its layer
    s.frame_after(180ms);
    EXPECT_EQ(alpha("a"), 1);
    EXPECT_EQ(alpha("b"), 0);

    state = 1;  // same key: the switch still fades
    s.frame_after(0ms);
    // The clock has not moved since the switch, so the old layer is still fully shown and there is
    // no jump.
    EXPECT_EQ(alpha("a"), 1);
    EXPECT_EQ(alpha("b"), 0);
    s.frame_after(90ms);
    EXPECT_GT(alpha("b"), 0.9f);  // ease-out: most of the way at half time
    EXPECT_LT(alpha("b"), 1);
    s.frame_after(90ms);
    EXPECT_EQ(alpha("a"), 0);
    EXPECT_EQ(alpha("b"), 1);
    // With the fade over, no further frame is wanted; an animation that went on asking for frames
    // would leave the window dirty.
    EXPECT_FALSE(s.window->is_dirty());

    key = 2;  // a new key: both fades start again
    s.frame_after(0ms);
    // `state` is still 1, so the new key alone has sent the second layer back to the start of its
    // fade.
    EXPECT_EQ(alpha("b"), 0);
    EXPECT_EQ(alpha("a"), 1);
}

TEST(Crossfade, PairCentresTwentyPixelPictures) {
    const auto one = Image::raw(ImageFormat::Rgba, {1, 1}, {255, 0, 0, 255});
    const auto two = Image::raw(ImageFormat::Rgba, {1, 1}, {0, 0, 255, 255});
    Scene s([&](Window& w) { return Element(Box().child(crossfade_pair(w, one, two, 9, 0).id("pair"))); });
    EXPECT_EQ(s.found("pair").bounds.size, (Size<float>{20, 20}));
    // The layer's id carries the crossfade's key, so the same number has to be used to find it.
    EXPECT_EQ(s.found(ElementId("xfade-first", std::uint64_t{9})).bounds.size, (Size<float>{20, 20}));
}

TEST(AppearAnimation, IconGrowsInOrFadesOutAtFullSizeIn360Ms) {
    bool appearing = true;
    Scene s([&](Window& w) {
        // The two directions have different ids, so turning `appearing` over starts a new
        // animation instead of continuing the finished one.
        return Element(Box().child(with_appear_animation(
            w, icon(quillon::fs::Icon::Check, quillon::fs::IconWeight::Fill, settings::Rgba{0, 0, 0, 1}, 16),
            appearing ? "trash-check-in" : "trash-check-out", appearing)));
    });
    // Reads the list anew at each call, since every frame draws its own sprites. It needs at least
    // one to be there.
    auto sprite = [&] { return s.drawn().monochrome_sprites()[0]; };
    EXPECT_EQ(sprite().color.a, 0);
    // The first entry of the transform is the horizontal scale as long as nothing is rotated: the
    // icon starts at three quarters of its size.
    EXPECT_FLOAT_EQ(sprite().transformation.rotation_scale[0], 0.75f);
    s.frame_after(360ms);
    EXPECT_EQ(sprite().color.a, 1);
    EXPECT_FLOAT_EQ(sprite().transformation.rotation_scale[0], 1);

    appearing = false;
    s.frame_after(0ms);
    EXPECT_EQ(sprite().color.a, 1);
    // The way out is not the way in reversed: the scale stays at 1 and the alpha alone goes down.
    EXPECT_FLOAT_EQ(sprite().transformation.rotation_scale[0], 1);
    s.frame_after(360ms);
    // An invisible icon may be left out of the scene altogether. The emptiness is tested first, so
    // sprite() does not index an empty list.
    EXPECT_TRUE(s.drawn().monochrome_sprites().empty() || sprite().color.a == 0);
}

// Empty payloads: a drop zone tells drags apart by their type, so two distinct types are all that
// is needed.
struct ItemsDrag {};
struct OtherItemsDrag {};

TEST(DragHighlights, BothPayloadsOfAZoneGiveTheSameLook) {
    bool other = false;
    const settings::Rgba wash{0.1f, 0.2f, 0.3f, 0.4f}, edge{0, 0, 0, 1};
    Scene s([&](Window&) {
        Box source;
        // The source covers y from 0 to 20 and the zone below it y from 20 to 60, so a press at
        // (10, 10) and a move to (10, 40) carry the drag from one to the other.
        source.id("source").w(px(50)).h(px(20));
        if (other)
            source.on_drag<OtherItemsDrag>([](const DragStartEvent&, EventCx&) { return OtherItemsDrag{}; });
        else
            source.on_drag<ItemsDrag>([](const DragStartEvent&, EventCx&) { return ItemsDrag{}; });
        Box zone;
        zone.id("zone").w(px(100)).h(px(40));
        highlight_drops<ItemsDrag, OtherItemsDrag, ExternalPaths>(zone, DropLook::row(wash, edge));
        return Element(Box().flex_col().child(std::move(source)).child(std::move(zone)));
    });
    for (bool second : {false, true}) {
        other = second;
        s.frame_after(0ms);
        // The zone has no look of its own, so the quad found during the drag is the highlight and
        // nothing else.
        EXPECT_TRUE(s.found("zone").quads.empty());
        s.send(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1});
        // The held button is part of the event: this one move both starts the drag and brings it
        // over the zone.
        s.send(MouseMoveEvent{{10, 40}, MouseButton::Left, {}});
        ASSERT_EQ(s.found("zone").quads.size(), 1u) << second;
        EXPECT_TRUE(near(s.quad("zone").background.solid, to_hsla(wash)));
        EXPECT_EQ(s.quad("zone").border_widths, Edges<float>::all(1));
        // Ends the drag, so the next round starts with a plain zone and its own payload type.
        s.send(MouseUpEvent{MouseButton::Left, {10, 40}, {}, 1});
        s.frame_after(0ms);
    }
}

TEST(TextField, PlaceholderLiesOverAnEmptyInputOnly) {
    std::optional<Handle<TextInput>> input;
    const settings::ThemePalette light = settings::theme_palette(false);
    Scene s([&](Window& w) {
        // The scene draws a first frame in its constructor, before the input exists, so the empty
        // optional has to be handled.
        if (!input) return Element(Box());
        return Element(Box().flex_row().w(px(300)).h(px(20)).child(
            text_field(w.app(), *input, false, Element(Text("Search").id("placeholder")), light).id("field")));
    });
    // The input is made after the window so the view can read it from its first frame on.
    input = new_text_input(s.t.app());
    s.frame_after(0ms);
    EXPECT_TRUE(s.has("placeholder"));
    EXPECT_EQ(s.found("field").bounds.size.width, 300);  // grows to take the row
    // At the field's left edge, where an empty input takes no room from the placeholder.
    EXPECT_EQ(s.found("placeholder").bounds.origin.x, 0);
    // Goes through the app because set_text() needs the input's context, which update() supplies.
    s.t.app().update(*input, [](TextInput& in, TextInput::Cx& cx) { in.set_text("x", cx); });
    s.frame_after(0ms);
    EXPECT_FALSE(s.has("placeholder"));
}

TEST(Circles, DotAndRingPaintPathsAroundTheCentre) {
    // Held by reference by both painters, so the change to 0 below reaches them with the next
    // frame.
    float radius = 5;
    Scene s([&](Window&) {
        return Element(Box()
                           .flex_row()
                           .child(Canvas([&](Bounds<float>, PaintCx& cx) {
                                      // The centre is in window coordinates, not the canvas's own:
                                      // the ring's canvas starts at x = 100, so its middle is at
                                      // 150.
                                      paint_dot(cx, settings::Rgba{1, 0, 0, 1}, {50, 50}, radius);
                                  })
                                      .id("dot")
                                      .size(px(100)))
                           .child(Canvas([&](Bounds<float>, PaintCx& cx) {
                                      paint_ring(cx, settings::Rgba{0, 1, 0, 1}, {150, 50}, radius, 2);
                                  })
                                      .id("ring")
                                      .size(px(100))));
    });
    const auto& dot = s.found("dot").paths;
    ASSERT_EQ(dot.size(), 1u);
    // 50 - 5 = 45 for the left edge and twice the radius for the width; the tolerances allow for a
    // circle drawn as a path.
    EXPECT_NEAR(dot[0].bounds.origin.x, 45, 0.05);
    EXPECT_NEAR(dot[0].bounds.size.width, 10, 0.1);
    EXPECT_TRUE(near(dot[0].color.solid, to_hsla(settings::Rgba{1, 0, 0, 1})));
    const auto& ring = s.found("ring").paths;
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(ring[0].bounds.origin.x, 144, 0.05);  // the band reaches half the line width out
    // From 144 to 156: the radius of 5 plus half of the 2 px line on both sides.
    EXPECT_NEAR(ring[0].bounds.size.width, 12, 0.1);

    radius = 0;
    s.frame_after(0ms);
    // A dot of radius 0 paints no path at all, not an empty one.
    EXPECT_TRUE(s.found("dot").paths.empty());
}

TEST(AiMark, RestsInTheTextColourAndCyclesWhileHovered) {
    const settings::ExtendedPalette dark = settings::extended_palette(true);
    Scene s([&](Window& w) { return Element(Box().child(ai_mark_icon(w, "title-mark", dark, true, 16))); });
    EXPECT_TRUE(s.assets->asked.contains("ai/mark/mark-dots.svg"));
    EXPECT_TRUE(s.assets->asked.contains("ai/mark/mark-letters.svg"));
    // Both layers, the dot ring first and the letters over it.
    auto layers_are = [&](settings::Rgba dots, settings::Rgba letters) {
        const auto sprites = s.sprites_in("title-mark");
        // The count is checked before the two sprites are indexed, and the message says which
        // layer was wrong, which a plain bool would hide.
        if (sprites.size() != 2) return ::testing::AssertionFailure() << sprites.size() << " sprites";
        if (!near(sprites[0].color, to_hsla(dots))) return ::testing::AssertionFailure() << "dots";
        if (!near(sprites[1].color, to_hsla(letters))) return ::testing::AssertionFailure() << "letters";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(layers_are(dark.gold, dark.text));
    EXPECT_FALSE(s.has("ai-mark-hover"));

    // The middle of the 16 px mark.
    s.move({8, 8});
    EXPECT_TRUE(s.has("ai-mark-hover"));
    EXPECT_TRUE(layers_are(settings::with_alpha(dark.gold, 0.7f), dark.gold));  // phase 0: dots at 70 %
    // Half of the cycle, which makes one round 1600 ms long; the dots have gone from 70 % to 85 %
    // by then.
    s.frame_after(800ms);
    const settings::Rgba halfway =
        settings::ai_mark_cycle_colour(0.5f, dark.gold, dark.gold_surface, dark.accent_solid);
    EXPECT_TRUE(layers_are(settings::with_alpha(dark.gold, 0.85f), halfway));
    EXPECT_TRUE(s.window->is_dirty());  // it loops

    // A flag shared by the whole program, so it has to be set back before the test ends. The check
    // in between is an EXPECT, which does not leave the test early.
    quillon::app::settings::animations_off = true;
    s.frame_after(16ms);
    // The pointer is still over the mark, and with animations off it shows its resting colours.
    EXPECT_TRUE(layers_are(dark.gold, dark.text));
    quillon::app::settings::animations_off = false;

    s.move({300, 200});
    EXPECT_FALSE(s.has("ai-mark-hover"));
    EXPECT_TRUE(layers_are(dark.gold, dark.text));
}

TEST(AiEmblem, PainterGetsThePhaseOrZeroWhenAnimationsAreOff) {
    const settings::ThemePalette dark = settings::theme_palette(true);
    // Gets an entry for every painting, so back() is the phase of the latest frame.
    std::vector<float> phases;
    settings::Rgba seen_text, seen_accent;
    Scene s([&](Window& w) {
        return Element(Box().child(
            ai_emblem(w, dark, [&](Bounds<float> b, settings::Rgba text, settings::Rgba accent, float phase, PaintCx&) {
                // Runs while the frame is painted; the emblem is given a square of 64 px.
                EXPECT_EQ(b.size, (Size<float>{64, 64}));
                seen_text = text;
                seen_accent = accent;
                phases.push_back(phase);
            })));
    });
    s.frame_after(6s);
    ASSERT_FALSE(phases.empty());
    // 6 s is a quarter of a round, so one round takes 24 s.
    EXPECT_NEAR(phases.back(), 0.25f, 1e-4);
    EXPECT_EQ(seen_text, dark.text);
    EXPECT_EQ(seen_accent, dark.accent_solid);

    quillon::app::settings::animations_off = true;
    s.frame_after(6s);
    // The painter is still called, with the phase held at 0, and the animated element around it is
    // gone from the frame. The time that has passed no longer counts.
    EXPECT_EQ(phases.back(), 0);
    EXPECT_FALSE(s.has("ai-emblem"));
    quillon::app::settings::animations_off = false;
}

}  // namespace
