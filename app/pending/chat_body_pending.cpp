/*
 * Returns a default-constructed element and ignores its arguments; one static flag serves all chat
 * views in the process.
 */
#include "app/pending/chat_body_pending.h"

#include <atomic>

#include "app/pending/note_once.h"

namespace quillon::app::pending {

uikit::Element render_chat_body(ai::ChatView&, uikit::Window&, uikit::Ctx<ai::ChatView>&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "render_chat_body");
    return {};
}

}  // namespace quillon::app::pending
