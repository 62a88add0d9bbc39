#pragma once

#include "app/ai/ai_events.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's answer to what its assistant's tasks ask of it through the assistant's
// record.
namespace quillon::app::window::hosts {

// The window redraws whenever the assistant's record tells it changed, and turns the
// record's events into `on_ai_event`, from now on (the window's chrome keeps the holds).
void hear_assistant(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx);

// Runs inside the window's update: each finished task's result goes to the assistant's own
// function of it with the window's host, a clean-up's to its sheet or line, a typed
// request's to its check and action, an organize request's to its plan or line, applied
// moves to their line and undo step, the provider form's listing, key store and check to
// the form, and a rename's answer to its review while its platform window is open.
void on_ai_event(QuillonWindow& w, const ai::AiEvent& event, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
