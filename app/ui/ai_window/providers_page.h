#pragma once

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/window/state/ai_window.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant window's "Providers and models" page: one row per configured provider,
// the mark on the one that answers the open chat and a button on the others that moves
// the chat there, the two answer switches, and the way to the settings page where
// providers are added and removed. The page keeps nothing between frames: it draws from a
// fresh read of the hub, and every click goes back to the hub, whose change redraws it.
namespace quillon::app::ui::ai_window {

// The page, from a fresh read of the window's hub.
uikit::Box render_providers_page(ai::window::state::AiWindow& w, uikit::Window& window,
                                 const settings::ThemePalette& palette, ai::window::state::AiWindowCx& cx);

}  // namespace quillon::app::ui::ai_window
