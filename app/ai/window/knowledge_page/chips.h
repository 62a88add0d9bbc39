#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uikit/base/color.h"
#include "uikit/element/element.h"

// The small pieces the knowledge views share: the pill-shaped chip of a short label, and
// the progress line of a reading run. Both read only their arguments.
namespace quillon::app::ai::window::knowledge_page {

// A chip around `text`: fully round ends, 1 px above and below and 0.5 rem beside the
// text, filled with `fill`, no border; Inter at 0.625 rem, weight 500, line height
// 0.875 rem, in `text_colour`. It keeps its natural width in a row: it neither grows nor
// shrinks, and its text stays on one line, so a long text is never cut.
uikit::Box knowledge_card(std::string text, uikit::Rgba text_colour, uikit::Rgba fill);

// `fallback` while `total` is 0; else `pattern` with every "{done}" and then every
// "{total}" replaced by the counts written with "," between groups of three digits.
std::string progress_count_text(std::string_view pattern, std::string_view fallback, std::uint64_t done,
                                std::uint64_t total);

}  // namespace quillon::app::ai::window::knowledge_page
