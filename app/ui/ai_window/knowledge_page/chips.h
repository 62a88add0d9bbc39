#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uikit/base/color.h"
#include "uikit/element/element.h"

// The progress line of a reading run the knowledge views share; it reads only its
// arguments. Their chip of a short label is the assistant's knowledge_card (app/ai/mark.h).
namespace quillon::app::ui::ai_window::knowledge_page {

// `fallback` while `total` is 0; else `pattern` with every "{done}" and then every
// "{total}" replaced by the counts written with "," between groups of three digits.
std::string progress_count_text(std::string_view pattern, std::string_view fallback, std::uint64_t done,
                                std::uint64_t total);

}  // namespace quillon::app::ui::ai_window::knowledge_page
