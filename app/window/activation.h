#pragma once

#include "uikit/app.h"

namespace quillon::app::window {

class QuillonWindow;

// Registers `on_window_activation` as the platform window's activation observer.
void observe_window_activation(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

// The window became active or inactive. Becoming active re-reads, in this order, the
// desktop's animation preference, the cut marks, the git status, the pins, the copy list,
// the trash status and the paths the program changed; becoming inactive forgets a held
// key and closes the info card.
void on_window_activation(QuillonWindow& w, bool active, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window
