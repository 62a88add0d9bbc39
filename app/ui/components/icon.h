#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "app/settings/fwd.h"
#include "app/settings/settings_types.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/element/image.h"
#include "uikit/fwd.h"

// The one icon element every view draws its pictograms with, and the builders on top of
// it: the tinted badge, the kind tile that stands for a file's kind, and the assistant's
// mark and emblem.
namespace quillon::app::ui::components {

// An embedded icon in one colour: the asset "icons/{Icon}-{Weight}.svg", `size` px
// square, never shrunk by a flex row.
uikit::Svg icon(fs::Icon icon, fs::IconWeight weight, uikit::Rgba colour, float size);

// ---- Kind tiles.

// The kind slot of an item: a few icons (PDF, office documents, platform packages,
// archives, notebooks) pick their own slot; every other item goes by its category.
std::uint8_t kind_tint_index(std::string_view name, bool is_folder);

// What a kind tile shows: a picture of the item, or its icon.
using TileContent = std::variant<std::shared_ptr<const uikit::Image>, fs::Icon>;

// The tile's corner radius: 24 % of its side, at least 4 px.
float kind_tile_radius(float size);
// The side of the icon inside a tile: 72 % of small tiles (under 32 px), 56 % of others.
float kind_tile_icon_size(float size);

// The tile that stands for an item's kind in previews, cards, peeks and drag previews:
// a `size` px square with the slot's gradient, a faint border (not around pictures), a
// soft shadow and a gloss line at the top, holding the picture or the icon.
uikit::Box kind_tile(std::size_t slot, float size, bool dark, TileContent content);

// An icon on a rounded square tinted 20 % of the way from `base` to `tint`.
uikit::Box tinted_badge(fs::Icon icon, uikit::Rgba tint, uikit::Rgba base, float size);

// The icon element in the look `settings::kind_icon_look` gives it in `theme`, `size` px
// square.
uikit::Svg kind_icon(settings::Theme theme, fs::Icon icon, bool accent, float size);

// ---- The assistant's mark and emblem.

// The colours of the mark and its side in px. `gold` is the dot ring's colour and starts
// the hover cycle, `gold_surface` and `accent_solid` are the cycle's second and third
// colours, `text` is the letters' colour at rest.
struct AiMarkColours {
    uikit::Rgba gold;
    uikit::Rgba gold_surface;
    uikit::Rgba accent_solid;
    uikit::Rgba text;
    float size = 16;
};

// The mark, `size` px square: the dot ring ("ai/mark/mark-dots.svg") under the letters
// ("ai/mark/mark-letters.svg"). At rest the letters are in `text` and the dots in `gold`
// whatever `t`; animated, the letters take the cycle's colour at `t` and the dots fade
// in from 70 % of their alpha at `t` = 0 to all of it at 1.
uikit::Box ai_mark_letters(const AiMarkColours& colours, bool animated, float t);

// The assistant's mark, `size` px square under `id`: its letters in the text colour over
// the gold ring of dots. When `hover_aware`, it remembers whether the pointer is over it
// and, while it is and animations are allowed, its letters cycle through the palette's
// gold, gold surface and accent while the ring fades in.
uikit::Element ai_mark_icon(uikit::Window& window, uikit::ElementId id, const settings::ExtendedPalette& palette,
                            bool hover_aware, float size);

// What paints the emblem: its bounds, the text and the accent colours and the phase.
using EmblemPainter = std::function<void(uikit::Bounds<float> bounds, uikit::Rgba text, uikit::Rgba accent, float phase,
                                         uikit::PaintCx&)>;

// The 64 px emblem of the assistant, painted by `painter` at a phase that runs once every
// 24 s under the animation `id`, or still at phase 0 when animations are off.
uikit::Element ai_emblem(uikit::Window& window, const settings::ThemePalette& palette, EmblemPainter painter,
                         uikit::ElementId id = "ai-emblem");

}  // namespace quillon::app::ui::components
