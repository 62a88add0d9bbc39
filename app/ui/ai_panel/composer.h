#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"

// The foot of every chat view: the attached files, the ask field with its placeholder,
// the attach button, the Knowledge chip, the model pill with the model switcher above it,
// the "Enter to send" hint and the send (or stop) button. Built from the view and the
// chat body's copy of the hub on every frame; nothing of it lasts between frames.
namespace quillon::app::ui::ai_panel {

// The composer column for the open chat's `attachments`, while an answer is in flight or
// not, with the window's focus on the composer or not, and the model answering the chat
// (none: no provider answers it). The listeners it attaches act later as updates of the
// view.
uikit::Element render_composer(ai::ChatView& view, const settings::ExtendedPalette& palette,
                               const std::vector<std::filesystem::path>& attachments, bool answer_in_flight,
                               bool composer_focused, const std::optional<std::string>& chat_model,
                               uikit::Window& window, ai::ChatViewCx& cx);

// ---- What the composer decides.

// An attachment as its chip names it: the last name of the path, or the whole path when
// no component names anything ("/"); ill-formed bytes as U+FFFD.
std::string attachment_name(const std::filesystem::path& path);

// The text over an empty field: the suggestion at `tick` in turn, "Ask anything…" with
// no suggestions.
std::string composer_placeholder(const settings::CopyCatalog& catalog, std::span<const ai::SuggestionChip> suggestions,
                                 std::uint64_t tick);

// The three faces of the send button.
enum class SendFace : std::uint8_t {
    stop,  // an answer runs: "ai-stop", the breathing square
    send,  // text to send: the accent button with the filled arrow
    idle,  // nothing to send: outlined, the plain arrow, not clickable
};
SendFace send_face(bool answer_in_flight, bool text_empty);

// What the Knowledge chip says on hover: this chat's state, a space, what new chats do.
std::string knowledge_chip_text(const settings::CopyCatalog& catalog, bool knowledge_on, bool knowledge_default);

// Where the model switcher's top left goes: its bottom left 8 px above the top left of
// `anchor`, then moved back inside `window` with 8 px to spare on each side.
uikit::Point<float> switcher_popup_origin(uikit::Point<float> anchor, uikit::Size<float> popup,
                                          uikit::Size<float> window);

}  // namespace quillon::app::ui::ai_panel
