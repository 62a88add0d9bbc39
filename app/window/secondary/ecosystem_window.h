#pragma once

#include "app/desktop/tarnwel_presence.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The sibling application as a main window knows it: the probe runs on the background
// executor and its answer reaches the window on the UI thread.
namespace quillon::app::window::secondary {

// Probes for the sibling application and stores the answer in the window; dropped when
// the window is gone by then. The settings view starts it each time it shows.
void detect_tarnwel(window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx);

// Replaces the window's presence and redraws it.
void store_tarnwel_presence(window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx,
                            desktop::TarnwelPresence presence);

}  // namespace quillon::app::window::secondary
