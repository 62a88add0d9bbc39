/*
 * Turns icons, pictures and palette colours into ready-made uikit elements. The single-colour SVG
 * built by icon() is the base that the tile, badge and themed icon put their own size, weight and
 * colour on, while the mark stacks two SVG layers and the emblem hands a canvas to a painter. The
 * builders keep nothing between frames except the mark's hover flags, which live in an app global:
 * a listener sets a flag and asks for a frame, and the next build reads it. Both animated builders
 * check the animations switch at build time and fall back to a still drawing.
 */
#include "app/ui/components/icon.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/settings_ops.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "core/categories.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {

using fs::Icon;
using uikit::px;
using uikit::Rgba;

namespace {

// The fallback for items whose icon has no slot of its own. Categories without a case share slot
// 6, so a newly added category lands there until it is given one.
std::uint8_t slot_of_category(FileCategory category) {
    switch (category) {
        case FileCategory::folder:
            return 0;
        case FileCategory::document:
            return 1;
        case FileCategory::image:
            return 2;
        case FileCategory::video:
            return 3;
        case FileCategory::audio:
            return 4;
        case FileCategory::code:
            return 5;
        default:
            return 6;
    }
}

// Whether the pointer is over each hover-aware mark, by window and element id. The flag
// outlives the frame that drew the mark: the next frame reads what the listener set.
struct MarkHovers {
    // The window is part of the key because two windows may show a mark under the same id. The
    // bool is shared so that a listener still attached to a drawn mark and the next build use the
    // same one.
    std::map<std::pair<std::uint64_t, uikit::ElementId>, std::shared_ptr<bool>> flags;
};

// One drawing of the mark, size × size over the mark's top left corner.
uikit::Box mark_layer(const char* asset, Rgba colour, float size) {
    uikit::Box layer;
    // Absolute, so that several layers cover each other instead of standing side by side; the
    // parent has to be relative for the corner to be its own.
    layer.absolute().top(px(0)).left(px(0)).size(px(size)).child(
        uikit::Svg(asset).size(px(size)).shrink_0().text_color(colour));
    return layer;
}

std::shared_ptr<bool> mark_hover_flag(uikit::Window& window, const uikit::ElementId& id) {
    uikit::App& app = window.app();
    if (!app.has_global<MarkHovers>()) app.set_global(MarkHovers{});
    // Looking up a new key inserts an empty pointer, which the next line fills; `flag` refers to
    // the map's entry, so the new bool is stored there as well as returned.
    auto& flag = app.global<MarkHovers>().flags[{window.id().value, id}];
    if (!flag) flag = std::make_shared<bool>(false);
    return flag;
}

}  // namespace

uikit::Svg icon(Icon icon, fs::IconWeight weight, Rgba colour, float size) {
    uikit::Svg svg(fs::icon_asset_path(icon, weight));
    svg.size(px(size)).shrink_0().text_color(colour);
    return svg;
}

std::uint8_t kind_tint_index(std::string_view name, bool is_folder) {
    const EntryKind kind = is_folder ? EntryKind::directory : EntryKind::file;
    // A slot tied to the icon wins over the category. An image whose icon has none goes on to its
    // category and gets 2.
    if (auto slot = settings::icons::icon_kind_slot(fs::icon_for_path(name, kind))) return *slot;
    return slot_of_category(category_of(name, kind));
}

float kind_tile_radius(float size) {
    // The floor applies below about 17 px: a 16 px tile would get 3.84 and takes 4, a 50 px tile
    // gets 12.
    return std::max(0.24f * size, 4.0f);
}

float kind_tile_icon_size(float size) {
    // Rounded to whole pixels. The share drops at 32, so a 31 px tile holds a 22 px icon and a 32
    // px tile an 18 px one.
    return std::round(size * (size < 32 ? 0.72f : 0.56f));
}

uikit::Box kind_tile(std::size_t slot, float size, bool dark, TileContent content) {
    const settings::icons::KindColours& colours = settings::icons::kind_colours(slot, dark);
    const float r = kind_tile_radius(size);
    const bool picture = std::holds_alternative<std::shared_ptr<const uikit::Image>>(content);

    uikit::Box tile;
    // Relative, so that the gloss line is placed against the tile. The shadow's offset and the
    // figure after it scale with the side but stop at 1 and 2, which keeps a shadow under small
    // tiles: at 50 px they are 2 and 5, at 16 px both are at their floors.
    tile.relative()
        .size(px(size))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(r)
        .bg(uikit::LinearGradient{180, colours.top, 0, colours.bottom, 1})
        .shadow({uikit::BoxShadow{
            Rgba{0, 0, 0, dark ? 0.3f : 0.08f}, {0, std::max(0.04f * size, 1.0f)}, std::max(0.1f * size, 2.0f), 0}});
    if (!picture) tile.border(1).border_color(dark ? Rgba{1, 1, 1, 0.06f} : Rgba{0, 0, 0, 0.06f});

    if (picture) {
        // `r` is at least 4, so the picture's radius, one less than the tile's, stays at 3 or
        // more.
        tile.child(
            uikit::Img(std::get<std::shared_ptr<const uikit::Image>>(std::move(content))).size_full().rounded(r - 1));
    } else {
        tile.child(app::ui::components::icon(std::get<Icon>(content), fs::IconWeight::Fill, colours.ink,
                                             kind_tile_icon_size(size)));
    }
    // Added after the content so that it lies over it. The inset of 0.6 of the radius keeps the
    // line's ends away from the rounded corners: at 50 px, 7.2 px on either side.
    tile.child(uikit::Box()
                   .id("tile-gloss")
                   .absolute()
                   .top(px(0))
                   .left(px(0.6f * r))
                   .right(px(0.6f * r))
                   .h(px(1))
                   .bg(Rgba{1, 1, 1, dark ? 0.1f : 0.65f}));
    return tile;
}

uikit::Box tinted_badge(Icon icon, Rgba tint, Rgba base, float size) {
    uikit::Box badge;
    // The radius and the icon scale with the side: 14 and 30 at 50 px. The parameter `icon` hides
    // the function of that name, hence the qualified call.
    badge.size(px(size))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(0.28f * size)
        .bg(settings::mix(base, tint, 0.2f))
        .child(app::ui::components::icon(icon, fs::IconWeight::Fill, tint, 0.6f * size));
    return badge;
}

uikit::Svg kind_icon(settings::Theme theme, Icon icon, bool accent, float size) {
    const settings::KindIconLook look = settings::kind_icon_look(icon, accent, theme == settings::Theme::dark);
    return app::ui::components::icon(icon, look.weight, look.colour, size);
}

uikit::Box ai_mark_letters(const AiMarkColours& colours, bool animated, float t) {
    const Rgba letters =
        animated ? settings::ai_mark_cycle_colour(t, colours.gold, colours.gold_surface, colours.accent_solid)
                 : colours.text;
    // The fade multiplies the alpha the gold already has: at `t` = 0.5 it is 0.85, so a gold of
    // alpha 0.8 is drawn at 0.68.
    const float fade = animated ? 0.7f + 0.3f * t : 1.0f;
    uikit::Box mark;
    mark.relative()
        .size(px(colours.size))
        .shrink_0()
        .child(mark_layer("ai/mark/mark-dots.svg", settings::with_alpha(colours.gold, colours.gold.a * fade),
                          colours.size))
        .child(mark_layer("ai/mark/mark-letters.svg", letters, colours.size));
    return mark;
}

uikit::Element ai_mark_icon(uikit::Window& window, uikit::ElementId id, const settings::ExtendedPalette& palette,
                            bool hover_aware, float size) {
    // Filled by position: the order here has to follow the fields of AiMarkColours, since swapped
    // colours would still compile.
    const AiMarkColours colours{palette.gold, palette.gold_surface, palette.accent_solid, palette.text, size};
    uikit::Box mark;
    mark.id(id).size(px(size)).shrink_0().flex_row().items_center().justify_center();
    bool hovered = false;
    if (hover_aware) {
        std::shared_ptr<bool> flag = mark_hover_flag(window, id);
        hovered = *flag;
        // The listener holds its own reference to the flag, so it stays valid after this call
        // returns.
        mark.on_hover([flag](bool over, uikit::EventCx& cx) {
            // Only a change is worth a redraw; a repeated report of the same state ends here.
            if (*flag == over) return;
            *flag = over;
            cx.window().request_frame();
        });
    }
    // Relaxed is enough, as no other data is read on the strength of this switch.
    if (hovered && !app::settings::animations_off.load(std::memory_order_relaxed)) {
        mark.child(animate(window, uikit::Box(), anim::ai_mark_hover.id, anim::ai_mark_hover.spec,
                           [colours](uikit::Box inner, float t) {
                               inner.child(ai_mark_letters(colours, true, t));
                               return inner;
                           }));
    } else {
        mark.child(ai_mark_letters(colours, false, 0));
    }
    return uikit::Element(std::move(mark));
}

uikit::Element ai_emblem(uikit::Window& window, const settings::ThemePalette& palette, EmblemPainter painter,
                         uikit::ElementId id) {
    const Rgba text = palette.text, accent = palette.accent_solid;
    // Called once per animation step, so each canvas gets its own copy of the painter; the colours
    // are copied too, leaving no reference to the palette.
    auto with_phase = [text, accent, painter = std::move(painter)](uikit::Box box, float phase) {
        box.child(uikit::Canvas([text, accent, painter, phase](uikit::Bounds<float> bounds, uikit::PaintCx& cx) {
                      // An empty painter leaves the emblem's 64 px blank rather than throwing.
                      if (painter) painter(bounds, text, accent, phase, cx);
                  }).size_full());
        return box;
    };
    uikit::Box emblem;
    emblem.size(px(64)).shrink_0();
    if (app::settings::animations_off.load(std::memory_order_relaxed))
        return uikit::Element(with_phase(std::move(emblem), 0));
    return animate(window, std::move(emblem), std::move(id), anim::ai_emblem.spec, std::move(with_phase));
}

}  // namespace quillon::app::ui::components
