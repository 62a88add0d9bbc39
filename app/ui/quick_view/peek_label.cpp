#include "app/ui/quick_view/peek_label.h"

#include <utility>

#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "core/unicode.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::quick_view {

using uikit::px;
using uikit::rem;

namespace {

// How far a card rises as it fades in.
constexpr double kRise = 10;

}  // namespace

uikit::Box peek_label(const settings::ThemePalette& palette, const settings::CopyCatalog& catalog, std::string_view key,
                      std::string value, bool first, LabelCase label_case) {
    uikit::Box value_line;
    value_line.max_w(uikit::frac(1))
        .overflow_hidden()
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(600)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(uikit::Text(std::move(value)).truncate());
    std::string label_text = settings::copy_text(catalog, "peek", key);
    if (label_case == LabelCase::upper) label_text = unicode::to_upper_full(label_text);
    uikit::Box label;
    label.font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.text_muted)
        .child(uikit::Text(std::move(label_text)).whitespace_nowrap());
    uikit::Box cell;
    cell.flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .items_center()
        .gap(px(2))
        .padding_y(rem(0.75f))
        .padding_x(rem(0.5f))
        .child(std::move(value_line))
        .child(std::move(label));
    if (!first) cell.border_l(1).border_color(palette.border);
    return cell;
}

uikit::Box peek_line(std::string text, float size, float weight, float line_height, uikit::Rgba colour) {
    uikit::Box line;
    line.max_w(uikit::frac(1))
        .min_w(px(0))
        .overflow_hidden()
        .font_family("Inter")
        .text_size(rem(size))
        .font_weight(weight)
        .line_height(rem(line_height))
        .text_color(colour)
        .child(uikit::Text(std::move(text)).truncate());
    return line;
}

std::vector<uikit::BoxShadow> peek_card_shadows(bool dark) {
    return {{uikit::Rgba{0, 0, 0, dark ? 0.45f : 0.16f}, {0, 24}, 48, 0},
            {uikit::Rgba{0, 0, 0, dark ? 0.30f : 0.06f}, {0, 2}, 6, 0}};
}

uikit::Element peek_entrance(uikit::Window& window, uikit::Box holder, const components::NamedAnimation& entrance) {
    return components::animate(
        window, std::move(holder), uikit::ElementId(entrance.id), entrance.spec, [](uikit::Box b, float t) {
            const app::settings::FadeOffset look = app::settings::fade_and_rise(t, kRise);
            // Offset, not pushed by a margin: the centred card sits
            // exactly that far below its place.
            b.opacity(static_cast<float>(look.opacity)).relative().top(px(static_cast<float>(look.offset)));
            return b;
        });
}

}  // namespace quillon::app::ui::quick_view
