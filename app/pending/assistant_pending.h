#pragma once

#include "app/ai/chat_view.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// Stand-ins for what the assistant's panel and menu hand on before their owners land.
// Each logs its call at debug level under quillon::pending and does nothing else; the tag
// names the work that replaces it.
namespace quillon::app::pending {

// The window's handler of what the panel's chat view asks of it. [WA10]
void on_chat_view_event(window::QuillonWindow& w, const ai::ChatViewEvent& event,
                        uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::pending
