#pragma once

#include "app/ai/chat_state.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's answer to what its assistant panel's chat view asks of it.
namespace quillon::app::window::hosts {

// Runs inside the window's update: a question or its retry goes to the hub with the
// folder in view (none in a virtual view), Close hides the panel, Escape gives the
// keyboard back to the window, the settings buttons open the settings page at its
// assistant section, a setting card's answer runs here, Pop out hides the panel and opens
// or raises the assistant window, Expand widens or restores the card, a task chip starts
// its folder task (nothing in a virtual view) and a source is shown selected in its
// folder, the settings page closed first.
void on_chat_view_event(QuillonWindow& w, const ai::ChatViewEvent& event, uikit::Window& platform_window,
                        uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
