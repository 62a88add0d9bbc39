/*
 * Answers nullopt, not an empty element, so a caller can tell that there is no card to place; the
 * log flag is shared by all chat views.
 */
#include "app/pending/chat_parts_pending.h"

#include <atomic>

#include "app/pending/note_once.h"

namespace quillon::app::pending {

std::optional<uikit::Element> render_task_card(ai::ChatView&, const settings::ExtendedPalette&, uikit::Window&,
                                               uikit::Ctx<ai::ChatView>&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "render_task_card");
    return std::nullopt;
}

}  // namespace quillon::app::pending
