/*
 * Fills the places in an answer card with neutral results: no element for the reasoning and the
 * steps, an empty element for the waiting indicator, the given body for the fade. Each function
 * passes its own static flag to note_once, so redrawing adds no further log lines.
 */
#include "app/pending/message_list_pending.h"

#include <atomic>
#include <utility>

#include "app/pending/note_once.h"

namespace quillon::app::pending {

using ::quillon::ai::ChatMessage;

std::optional<uikit::Element> render_reasoning_block(ai::ChatView&, std::size_t, const ChatMessage&,
                                                     const settings::ExtendedPalette&, ai::SelectionContext&,
                                                     uikit::Window&, uikit::Ctx<ai::ChatView>&) {
    // One flag serves all chats and messages; sharing it with the other functions would let the
    // first one drawn silence the rest.
    static std::atomic<bool> noted{false};
    note_once(noted, "render_reasoning_block");
    return std::nullopt;
}

std::optional<uikit::Element> render_answer_steps(ai::ChatView&, std::size_t, const ChatMessage&,
                                                  const settings::ExtendedPalette&, uikit::Window&,
                                                  uikit::Ctx<ai::ChatView>&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "render_answer_steps");
    return std::nullopt;
}

uikit::Element render_waiting_indicator(ai::ChatView&, std::size_t, const ChatMessage&,
                                        const std::optional<uikit::TimePoint>&, const settings::ExtendedPalette&,
                                        uikit::Window&, uikit::Ctx<ai::ChatView>&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "render_waiting_indicator");
    return {};
}

uikit::Element fade_answer_body(ai::ChatView&, std::size_t, uikit::Element body, uikit::Window&,
                                uikit::Ctx<ai::ChatView>&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "fade_answer_body");
    // An empty element here, as the waiting indicator returns, would drop the answer's content.
    return body;
}

}  // namespace quillon::app::pending
