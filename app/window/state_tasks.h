#pragma once

#include "uikit/app.h"
#include "uikit/frame/window.h"

// The window's own timed tasks that keep its state current without input: the folder
// refresh every 20 s, the other theme's icons 250 ms after opening, and the visibility
// callback that the refresh and the scans read. Each task holds a weak handle of the
// window and ends by itself once the window is gone.
namespace quillon::app::window {

class QuillonWindow;

// Registers the visibility callback and starts the other-theme icon task and the folder
// refresh task; called once, as the window opens.
void start_window_state_tasks(QuillonWindow& w, uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);

// One pass of the folder refresh: while the window is visible and folder sizes are on, the
// open folders' thumbnails and measured sizes are asked for again.
void folder_refresh_pass(QuillonWindow& w);

}  // namespace quillon::app::window
