#pragma once

#include <expected>
#include <string>

#include "app/window/fwd.h"
#include "uikit/app.h"

// The default file manager switch as the window drives it: the work runs on the
// background executor and only its outcome reaches the window, on the UI thread.
namespace quillon::app::window::secondary {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// Turns the switch on or off; the outcome becomes the window's result line and the
// switch's position.
void spawn_default_manager_task(window::QuillonWindow& w, WindowCx& cx, bool on);

// Reads back from the desktop whether Quillon is the default folder handler.
void refresh_default_manager_state(window::QuillonWindow& w, WindowCx& cx);

// The start-up offer: checked once per process, and shown when Quillon could become the
// default and the window's dialog slot is free.
void start_default_manager_check(window::QuillonWindow& w, WindowCx& cx);

// The start-up's offer to become the default file manager: only into an empty slot, and
// then `default_manager_asked` is set and saved before the dialog opens. Answers whether
// it opened.
bool offer_default_manager(window::QuillonWindow& w, WindowCx& cx);

// Applies the outcome of a switch to the window.
void apply_default_manager_result(window::QuillonWindow& w, bool on, const std::expected<void, std::string>& result);

}  // namespace quillon::app::window::secondary
