#pragma once

#include <optional>
#include <string>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/window/state/ai_window.h"
#include "uikit/element/element.h"

// The assistant's window drawn: the chats list beside the page on the right.
namespace quillon::app::ui::ai_window::pages {

// The whole window for one frame: the chats list, the page on the right (the locked page
// while the assistant is off) and, with client-side decorations, the window buttons.
uikit::Element render_ai_window_pages(ai::window::state::AiWindow& w, uikit::Window& window,
                                      ai::window::state::AiWindowCx& cx);

// The settings other AI applications add to start this program as their MCP server:
// eight lines, no line feed after the last; `executable` written as a JSON string, and
// "quillon" when it is missing or not UTF-8.
std::string mcp_snippet(const std::optional<std::string>& executable);

}  // namespace quillon::app::ui::ai_window::pages
