/*
 * Fills a progress pattern with two formatted counts, or gives the fallback when there is no
 * total.
 */
#include "app/ui/ai_window/knowledge_page/chips.h"

#include "app/settings/copy.h"
#include "app/settings/format.h"

namespace quillon::app::ui::ai_window::knowledge_page {

std::string progress_count_text(std::string_view pattern, std::string_view fallback, std::uint64_t done,
                                std::uint64_t total) {
    if (total == 0) return std::string(fallback);
    // With 1200 of 5000, "{done} of {total}" becomes "1,200 of {total}" here and "1,200 of 5,000"
    // below.
    const std::string with_done = settings::fill_placeholder(pattern, "{done}", settings::format_count(done));
    return settings::fill_placeholder(with_done, "{total}", settings::format_count(total));
}

}  // namespace quillon::app::ui::ai_window::knowledge_page
