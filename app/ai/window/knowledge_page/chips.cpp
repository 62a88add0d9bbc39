/*
 * Turns plain arguments into two finished pieces for the knowledge views, a styled pill and a
 * progress text, and keeps no state between calls.
 */
#include "app/ai/window/knowledge_page/chips.h"

#include <utility>

#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"

namespace quillon::app::ai::window::knowledge_page {

uikit::Box knowledge_card(std::string text, uikit::Rgba text_colour, uikit::Rgba fill) {
    uikit::Box chip;
    chip.grow(0)
        .shrink_0()
        .basis(uikit::auto_())
        .rounded(9999)
        .padding_y(uikit::px(1))
        .padding_x(uikit::rem(0.5f))
        .bg(fill)
        .text_color(text_colour)
        .font_family("Inter")
        .text_size(uikit::rem(0.625f))
        .font_weight(500)
        .line_height(uikit::rem(0.875f))
        .whitespace_nowrap()
        .child(uikit::Text(std::move(text)));
    return chip;
}

std::string progress_count_text(std::string_view pattern, std::string_view fallback, std::uint64_t done,
                                std::uint64_t total) {
    // With no total there is nothing to measure against, so `done` is ignored here even when it
    // isn't zero.
    if (total == 0) return std::string(fallback);
    // With the pattern "{done} of {total}", 1200 and 15000, this step gives "1,200 of {total}" and
    // the next "1,200 of 15,000".
    const std::string with_done = settings::fill_placeholder(pattern, "{done}", settings::format_count(done));
    return settings::fill_placeholder(with_done, "{total}", settings::format_count(total));
}

}  // namespace quillon::app::ai::window::knowledge_page
