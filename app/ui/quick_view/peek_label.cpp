#include "app/ui/quick_view/peek_label.h"

#include <utility>

#include "app/copy.h"
#include "app/theme.h"
#include "app/window/state.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::quick_view {

using uikit::px;
using uikit::rem;

uikit::Box peek_label(const ThemePalette& palette, const state::QuillonWindow& w, std::string_view key,
                      std::string value, bool first) {
    uikit::Box value_line;
    value_line.max_w(uikit::frac(1))
        .overflow_hidden()
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(600)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(uikit::Text(std::move(value)).truncate());
    uikit::Box label;
    label.font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.text_muted)
        .child(uikit::Text(copy_text(w.catalog, "peek", key)).whitespace_nowrap());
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

}  // namespace quillon::app::ui::quick_view
