#pragma once

#include <optional>
#include <vector>

#include "ai/chats/chat.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::ai {
struct ChatView;
}  // namespace quillon::app::ai
namespace quillon::app::settings {
struct ExtendedPalette;
}  // namespace quillon::app::settings

// The chat body's part that later work draws: the folder task's card. It logs its first
// call at debug level under quillon::pending and draws nothing.
namespace quillon::app::pending {

// The card of the hub's folder task, none without one. [CV23]
std::optional<uikit::Element> render_task_card(ai::ChatView& view, const settings::ExtendedPalette& palette,
                                               uikit::Window& window, uikit::Ctx<ai::ChatView>& cx);

}  // namespace quillon::app::pending
