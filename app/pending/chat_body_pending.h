#pragma once

#include "uikit/element/element.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::ai {
struct ChatView;
}  // namespace quillon::app::ai

// The chat body that later work supplies: the chat view's whole frame. It logs its first
// call at debug level under quillon::pending and draws nothing.
namespace quillon::app::pending {

// The chat view's header, messages, knowledge line and composer. [CV20]
uikit::Element render_chat_body(ai::ChatView& view, uikit::Window& window, uikit::Ctx<ai::ChatView>& cx);

}  // namespace quillon::app::pending
