#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/settings/settings_types.h"
#include "uikit/entity/entity.h"
#include "uikit/exec/task.h"
#include "uikit/fwd.h"
#include "uikit/platform/platform.h"

// The main window's remembered place, size and state, kept in the settings: saved half
// a second after the window last moved or changed size, and at once when the window
// goes away together with session.toml.
namespace quillon::app::window {

class QuillonWindow;

// How long the window must stay put before its geometry is saved.
inline constexpr std::chrono::milliseconds kGeometrySaveDelay{500};

// What to remember of the window's bounds: full screen is state 2, maximised (reported
// so, or windowed while the maximised query says yes) state 1, else 0. A maximised or
// full-screen window keeps the normal bounds saved before; with none saved yet its
// current rectangle is taken.
settings::WindowGeometry geometry_to_remember(const uikit::WindowBounds& bounds, bool maximized,
                                              const std::optional<settings::WindowGeometry>& saved);

// The observer of the main window's bounds: raises the window's generation and starts a
// detached task that saves the geometry after kGeometrySaveDelay, unless a later change
// came meanwhile, the window went away, or the settings already hold exactly that.
void on_window_bounds_changed(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

// The save itself, kGeometrySaveDelay after the change that gave the window `generation`;
// it ends silently when the window or its entity is gone meanwhile.
uikit::Task<void> save_window_geometry_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                            uikit::WindowId window_id, std::uint64_t generation,
                                            settings::WindowGeometry geometry);

// Registers on_window_bounds_changed for the window's whole life.
void observe_window_bounds(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

// Before a main window goes away: its geometry into the settings at once when it
// changed, then its panes and tabs into session.toml beside the settings file (nothing
// without a settings path). Failures are logged; quitting and closing go on.
void save_session(QuillonWindow& window, uikit::Window& platform_window);

}  // namespace quillon::app::window
