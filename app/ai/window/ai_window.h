#pragma once

#include <optional>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/chat_state.h"
#include "app/ai/window/state/ai_window.h"
#include "uikit/app.h"

// Opening the assistant's own window and finding it again. Its source also defines what
// state/ declares (the window's entity, its listeners and what its pages read), its render
// aside: the pages define that (app/ui/ai_window/pages/pages.cpp), so neither folder
// includes the other's.
namespace quillon::app::ai::window {

// Raises the open AI window, or opens one for the program-wide hub; nothing without that
// hub, or when the platform refuses the window.
void open_ai_window(uikit::App& app);

// The open AI window, when there is one.
std::optional<uikit::WindowHandle<state::AiWindow>> find_ai_window(uikit::App& app);

}  // namespace quillon::app::ai::window
