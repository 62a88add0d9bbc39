// The shared components' rules that need no window: shortening, corners, kind slots and
// tile sizes, prepared-icon keys, drop looks and the animation catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/icons/kind_colours.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/surfaces.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::components;
using namespace std::chrono_literals;
using quillon::app::settings::ai_mark_cycle_colour;
using quillon::app::settings::middle_ellipsis;
using quillon::app::settings::tilde_path;
using quillon::app::settings::icons::kind_colours;
using quillon::uikit::Rgba;

// `n` counts repetitions, not bytes: `repeat("ä", 40)` is 40 characters but 80 bytes in UTF-8.
// Zero gives an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(MiddleEllipsis, CutsCharactersNotBytesKeepingTheEndLonger) {
    const std::string digits = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK";  // 47
    // The offsets 22 and 24 below fit a text of exactly 47 characters, one over the limit, so the
    // test stops here if the literal is edited.
    ASSERT_EQ(digits.size(), 47u);
    // The limit counts the ellipsis as one character. Of 46, 45 remain for text, and the odd one
    // goes to the end: 22 in front, 23 behind. The two characters at 22 and 23 are dropped.
    EXPECT_EQ(middle_ellipsis(digits, 46), digits.substr(0, 22) + "…" + digits.substr(24));
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The split is the same for short limits: 6 leaves five characters, two in front and three
    // behind, while 5 leaves four, two on each side. A limit of 1 has room for the ellipsis alone,
    // and 0 does not even have that, so the result is empty.
    const std::vector<Case> cases = {
        {repeat("ä", 40), 46, repeat("ä", 40)},  // 80 bytes, 40 characters: fits
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "ab…efg"},
        {repeat("é", 10), 5, "éé…éé"},  // cut between characters, never inside one
        {"abc", 1, "…"},
        {"abc", 0, ""},
    };
    // The text and limit are printed because a failed expectation does not stop the loop, and the
    // values alone would not tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(middle_ellipsis(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

TEST(TildePath, HomeAndBelowItAreShortenedOnlyByWholeComponents) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        std::string path;
        std::string expected;
    };
    // A plain prefix test would turn `/home/anna` into `~na` or the like, so the match has to end
    // at a separator or at the end of the path. A trailing slash on the home folder itself is
    // dropped.
    const std::vector<Case> cases = {
        {"/home/ann", "~"},           {"/home/ann/", "~"},
        {"/home/ann/x", "~/x"},       {"/home/ann/a/b.txt", "~/a/b.txt"},
        {"/home/anna", "/home/anna"}, {"/home/annex/x", "/home/annex/x"},
        {"/etc/hosts", "/etc/hosts"}, {"/srv/caf\xe9", "/srv/caf\xef\xbf\xbd"},  // not UTF-8: shown with U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(tilde_path(c.path, home), c.expected) << c.path;
}

TEST(WindowCorners, OnlyCornersWithNoTiledEdgeAreRounded) {
    using quillon::uikit::Corners;
    using quillon::uikit::Tiling;
    // Corners run clockwise from the top left. A tiled left edge squares the first and last of
    // them, a tiled right edge the middle two. Top and bottom together touch all four, so nothing
    // stays round.
    EXPECT_EQ(window_corner_radii(Tiling{.left = true}), (Corners<float>{0, 10, 10, 0}));
    EXPECT_EQ(window_corner_radii(Tiling{}), Corners<float>::all(10));
    EXPECT_EQ(window_corner_radii(Tiling{.top = true, .bottom = true}), Corners<float>::all(0));
    EXPECT_EQ(window_corner_radii(Tiling{.right = true}), (Corners<float>{10, 0, 0, 10}));
    // No tiling at all is not the same as a tiling with no edge set: `std::nullopt` gives square
    // corners, `Tiling{}` gives 10 on each.
    EXPECT_EQ(window_corner_radii(std::nullopt), Corners<float>::all(0));

    // With server decorations the tiling is discarded even when an edge is set. Passed on to
    // `window_corner_radii`, the resulting `std::nullopt` means square corners.
    EXPECT_EQ(reported_tiling({quillon::uikit::Decorations::Kind::Server, Tiling{.left = true}}), std::nullopt);
    EXPECT_EQ(reported_tiling({quillon::uikit::Decorations::Kind::Client, Tiling{.left = true}}), Tiling{.left = true});
}

TEST(KindTintIndex, OwnIconsWinOverTheCategory) {
    struct Case {
        std::string name;
        bool folder;
        int slot;
    };
    // Extensions match whatever their case. Several kinds share a slot, such as `.one` with `.mp4`
    // and `.jar` with `.tar`, so a slot does not identify a kind. The folder flag does not settle
    // the answer either: `Projects` gets 0, but the folder `Viewer.app` gets 6.
    const std::vector<Case> cases = {
        {"report.pdf", false, 7},  {"Report.PDF", false, 7}, {"letter.docx", false, 8}, {"setup.exe", false, 8},
        {"sheet.xlsx", false, 9},  {"app.apk", false, 9},    {"deck.pptx", false, 10},  {"mail.eml", false, 11},
        {"pkg.deb", false, 12},    {"disk.dmg", false, 13},  {"lib.jar", false, 14},    {"notes.one", false, 3},
        {"Projects", true, 0},     {"draft.txt", false, 1},  {"photo.png", false, 2},   {"clip.mp4", false, 3},
        {"song.mp3", false, 4},    {"main.rs", false, 5},    {"Inter.ttf", false, 6},   {"data.bin", false, 6},
        {"photos.tar", false, 14}, {"Viewer.app", true, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_tint_index(c.name, c.folder), c.slot) << c.name;
}

TEST(KindTile, IconSizeAndRadiusFollowTheTileSide) {
    // The icon takes 0.72 of the side below 32 and 0.56 from 32 on, rounded to whole pixels. It
    // therefore shrinks from 22 to 18 when the tile grows from 31 to 32; 64 gives 35.84, hence 36.
    EXPECT_EQ(kind_tile_icon_size(31), 22);  // 22.32
    EXPECT_EQ(kind_tile_icon_size(32), 18);  // 17.92
    EXPECT_EQ(kind_tile_icon_size(64), 36);
    // The radius is 0.24 of the side with a floor of 4, so a side of 50 gives 12.
    EXPECT_EQ(kind_tile_radius(10), 4);  // 2.4 raised
    EXPECT_FLOAT_EQ(kind_tile_radius(50), 12);
    // Slots 7 and 14 are also answers of `kind_tint_index`, so the colour table has to cover them
    // under both values of the flag.
    EXPECT_EQ(kind_colours(7, true).ink, quillon::uikit::rgb8(0xE8907F));
    EXPECT_EQ(kind_colours(14, false).top, quillon::uikit::rgb8(0xF2E5DB));
}

TEST(ThemedIcon, KeyFollowsLookAndAccentAndAMissingKeyGivesNothing) {
    // The flags after the icon are accent, then dark look.
    const settings::icons::IconKey dark_plain = themed_icon_key(quillon::fs::Icon::Folder, false, true);
    EXPECT_EQ(dark_plain.color, 0xa29a8cu);
    EXPECT_EQ(dark_plain.variant, 4);
    EXPECT_EQ(dark_plain.weight, quillon::fs::IconWeight::Light);
    EXPECT_EQ(dark_plain.size_step, 1);
    const settings::icons::IconKey light_accent = themed_icon_key(quillon::fs::Icon::Folder, true, false);
    EXPECT_EQ(light_accent.color, 0x3d6b55u);
    EXPECT_EQ(light_accent.variant, 7);
    EXPECT_EQ(light_accent.weight, quillon::fs::IconWeight::Fill);

    // The keys are the ones the window's preparation makes.
    const auto keys = settings::icons::prepared_icon_keys(true);
    EXPECT_NE(std::find(keys.begin(), keys.end(), dark_plain), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), themed_icon_key(quillon::fs::Icon::Trash, true, true)), keys.end());

    // One entry is enough, because the lookups below differ from it in one respect each: look,
    // accent or icon. Each then yields `nullptr` instead of the nearest image, so a caller has to
    // cope with having no icon.
    settings::icons::IconImages prepared;
    const auto image = quillon::uikit::Image::raw(quillon::uikit::ImageFormat::Rgba, {1, 1}, {0, 0, 0, 255});
    prepared[dark_plain] = image;
    EXPECT_EQ(themed_icon(prepared, settings::Theme::dark, quillon::fs::Icon::Folder, false), image);
    EXPECT_EQ(themed_icon(prepared, settings::Theme::light, quillon::fs::Icon::Folder, false), nullptr);
    EXPECT_EQ(themed_icon(prepared, settings::Theme::dark, quillon::fs::Icon::Folder, true), nullptr);
    EXPECT_EQ(themed_icon(prepared, settings::Theme::dark, quillon::fs::Icon::File, false), nullptr);
}

TEST(AiMark, HoverColourBlendsSmoothlyThroughTheThreeColoursAndBack) {
    // The third colour is half transparent so that blending of alpha can be seen as well.
    const Rgba a{1, 0, 0, 1}, b{0, 1, 0, 1}, c{0, 0, 1, 0.5f};
    // A tolerance is needed because thirds have no exact float value.
    auto near = [](Rgba x, Rgba y) {
        return std::abs(x.r - y.r) < 1e-5 && std::abs(x.g - y.g) < 1e-5 && std::abs(x.b - y.b) < 1e-5 &&
               std::abs(x.a - y.a) < 1e-5;
    };
    // The colours sit at 0, 1/3 and 2/3, and 1 returns to the first, so a repeating cycle has no
    // jump where it wraps.
    EXPECT_TRUE(near(ai_mark_cycle_colour(0, a, b, c), a));
    EXPECT_TRUE(near(ai_mark_cycle_colour(1.0f / 3, a, b, c), b));
    EXPECT_TRUE(near(ai_mark_cycle_colour(2.0f / 3, a, b, c), c));
    EXPECT_TRUE(near(ai_mark_cycle_colour(1, a, b, c), a));
    EXPECT_TRUE(near(ai_mark_cycle_colour(1.0f / 6, a, b, c), (Rgba{0.5f, 0.5f, 0, 1})));  // smoothstep(0.5) = 0.5
    // Smoothstep, not linear: a quarter of the way through a third is 15.6 % blended.
    EXPECT_NEAR(ai_mark_cycle_colour(1.0f / 12, a, b, c).g, 0.15625f, 1e-4);
    // 5/6 is halfway from the third colour back to the first: alpha goes from 0.5 to 1 and stands
    // at 0.75.
    EXPECT_NEAR(ai_mark_cycle_colour(5.0f / 6, a, b, c).a, 0.75f, 1e-5);  // alpha blends too
}

TEST(DropLook, EachZoneLaysItsOwnLookOverAFreshStyle) {
    // The two alphas differ, so a result shows which colour its alpha came from.
    const Rgba accent{0.2f, 0.4f, 0.6f, 0.3f}, edge{0.9f, 0.8f, 0.7f, 0.5f};
    // Each look is applied to a new default style, so nothing set by an earlier look can show up
    // in the result.
    auto styled = [](const DropLook& look) {
        quillon::uikit::Style style;
        quillon::uikit::StylePatch patch(style);
        look.apply(patch);
        return style;
    };
    // Use this on looks that set a plain colour; the optional is dereferenced without a check,
    // which is why the insertion line below tests `has_value()` instead.
    auto background = [](const quillon::uikit::Style& s) { return std::get<Rgba>(*s.background); };

    const quillon::uikit::Style fill = styled(DropLook::fill(accent));
    EXPECT_EQ(background(fill), accent);
    EXPECT_EQ(fill.layout.border, quillon::uikit::Edges<float>::all(0));

    const quillon::uikit::Style row = styled(DropLook::row(accent, edge));
    EXPECT_EQ(background(row), accent);
    EXPECT_EQ(row.layout.border, quillon::uikit::Edges<float>::all(1));
    EXPECT_EQ(*row.border_color, edge);

    // These looks keep the accent's red, green and blue but come out at their own faint alpha,
    // 0.05 and 0.04 here, not the 0.3 passed in.
    EXPECT_EQ(background(styled(DropLook::workspace_view(accent))), (Rgba{0.2f, 0.4f, 0.6f, 0.05f}));
    EXPECT_EQ(background(styled(DropLook::window(accent))), (Rgba{0.2f, 0.4f, 0.6f, 0.04f}));

    const quillon::uikit::Style contents = styled(DropLook::contents_list(accent, edge));
    EXPECT_EQ(background(contents), (Rgba{0.2f, 0.4f, 0.6f, 0.06f}));
    EXPECT_EQ(*contents.border_color, (Rgba{0.9f, 0.8f, 0.7f, 0.3f}));  // the first colour's alpha

    const quillon::uikit::Style line = styled(DropLook::insertion_line(accent));
    EXPECT_FALSE(line.background.has_value());
    // Edges start at the top, so the line is a 2 px top border with no fill behind it.
    EXPECT_EQ(line.layout.border, (quillon::uikit::Edges<float>{2, 0, 0, 0}));
    EXPECT_EQ(*line.border_color, accent);
}

TEST(AnimationCatalogue, DescriptionsBecomeTheFrameworksWithTheirCurves) {
    const quillon::uikit::AnimationSpec tooltip = framework_spec(anim::tooltip_fade.spec);
    EXPECT_EQ(anim::tooltip_fade.id, "tooltip-fade");
    EXPECT_EQ(tooltip.duration, 130ms);
    EXPECT_FALSE(tooltip.repeat);
    // The curve is 1 - (1 - t)^5: fast at first, then settling. Halfway through the time it has
    // already reached 0.96875.
    EXPECT_FLOAT_EQ(tooltip.easing(0.5f), 1 - std::pow(0.5f, 5));

    const quillon::uikit::AnimationSpec breath = framework_spec(anim::trash_breath.spec);
    EXPECT_EQ(breath.duration, 1800ms);
    EXPECT_TRUE(breath.repeat);
    EXPECT_FLOAT_EQ(breath.easing(0.3f), 0.3f);

    const quillon::uikit::AnimationSpec waiting = framework_spec(anim::waiting_pulse.spec);
    EXPECT_TRUE(waiting.repeat);
    // The midpoint is (0.35 + 1) / 2 = 0.675. The curve's output is the pulsing value itself, so
    // it need not begin at 0.
    EXPECT_NEAR(waiting.easing(0), 0.675f, 1e-6);  // starts between 0.35 and 1

    EXPECT_EQ(anim::crossfade.spec.duration, 180ms);
    EXPECT_EQ(anim::appear.spec.duration, 360ms);
    // These ids are built from the caller's key, so different keys give different ids.
    EXPECT_EQ(info_card_id("42"), "info-card-42");
    EXPECT_EQ(scroll_bar_fade_id("list-scroll"), "list-scroll-fade");
    EXPECT_EQ(sheet_enter_id("ai-organize"), "ai-organize-enter");
}

}  // namespace
